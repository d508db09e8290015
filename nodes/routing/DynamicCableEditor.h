#pragma once

// cable::dynamic::editor: the editor a "send" or "receive" node of the
// "routing" library shows inside its node component: a level meter of the
// cable it writes or reads and a drag handle. Dragging one node's editor
// onto the editor of a node of the other kind connects the two; a right
// click or a double click on a connected receive disconnects it.
//
// Terms: a send editor shows a routing::send<cable::dynamic>, anything else
// (a receive, or a node object that is gone) is a receive editor. A
// receive editor is connected while its receive reads another cable than
// its own empty one, a send editor while its cable's "Connection" text is
// not empty. Two editors are compatible when they are different and
// exactly one of them is a send editor.
//
// - Construction: 100 x 18, the modulation drag cursor, the pooled timer
//   started, the meter (stereo, linear: v shows as v x 100 - 100 dB,
//   background 0xff383838, LED 0xffaaaaaa, deaf to clicks) visible exactly
//   while the editor is connected (refreshed at construction, after a drop
//   and after a disconnect from the editor, not otherwise). It carries the
//   component property "dynamicCableEditor", by which the graph view finds
//   the editors to join with cables.
// - Tick: the meter takes (left x gain, right x gain): the meter values the
//   audio side published for the cable (a receive's own copy of what its
//   last block read, with its "Feedback" as gain; a send's cable with gain
//   1), right = left for a cable that is not stereo, each limited to -1 ... 1
//   (nan as 0: a blown-up cable shows full scale and falls back like any
//   other); (0, 0) without a node object. The timer never reads the cable's buffers or follows a
//   receive's cable pointer.
// - Layout (w x h): the meter the local bounds less 15 px right and left,
//   shrunk by 1 (at 100 x 18: (16, 1, 68, 16)); the icon rebuilt and fitted
//   into (x + 2, 2, max (s - 4, 0), max (h - 4, 0)), s = min (w, h), x =
//   w - s for a send editor, 0 for a receive editor (no icon when that
//   area has no size); the properties
//   "circleOffsetX" 41 (send) / -41 (receive) and "circleOffsetY" -11.5 put
//   the graph's cable end at the send's right end and the receive's left.
// - Paint: a rounded outline (corner h / 2) and the icon in 0x80ffffff;
//   without the meter "Drag to receive" (send) or "Drag to send" (receive)
//   in Lato Bold 12 centred in the meter's area; while an acceptable drag
//   hovers, a 1 px frame, 0xffff0000 when the settings check failed, else
//   0xff90ffb1. Over the children: 0x1a90ffb1 while highlighted; red at
//   alpha 0x33 while the mouse is over a connected receive editor.
// - Mouse: a right button on a connected receive disconnects it; another
//   press starts a drag in the drag container (the outermost enclosing
//   node component that is a drag container, else the nearest enclosing
//   drag container: the graph view) and highlights every compatible editor
//   under it (a full depth-first visit); the release clears the highlight
//   of every editor there. A double click on a connected receive
//   disconnects it. Drags let the enclosing zoomable viewport scroll; the
//   graph view repaints.
// - Drop target: interested in compatible editors; a drop connects the
//   receive to the send's cable. Entering checks the send's recorded
//   settings (checkSpecs): channel counts {3, send, receive}, then sample
//   rates {7, ...}, then block sizes {4, ...}; either side empty or all
//   equal gives code 0. Without a node object on either side a drop
//   connects nothing.
//
// Threads: the message thread. The meter values are relaxed atomics the
// audio thread writes; no lock is taken that the audio thread takes.

#include "nodes/graph/NodalisExtraComponent.h"
#include "nodes/routing/DynamicCable.h"
#include "ui/views/displays/VuMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nodalis
{
class NodeBase;
}

namespace nodalis::cable
{

class dynamic::editor : public NodalisExtraComponent<routing::base>,
                        public juce::DragAndDropTarget
{
public:
    using SendType = routing::send<cable::dynamic>;
    using ReceiveType = routing::receive<cable::dynamic>;

    static constexpr int DefaultWidth = 100;
    static constexpr int DefaultHeight = 18;

    // The send and receive nodes' editor factory.
    static juce::Component* createExtraComponentForObject (NodeBase& n, mothernode* object, vantor::PooledUIUpdater* updater);

    editor (routing::base* object, vantor::PooledUIUpdater* updater);
    ~editor() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    //==========================================================================
    SendType* getSend() const { return dynamic_cast<SendType*> (getObject()); }
    ReceiveType* getReceive() const { return dynamic_cast<ReceiveType*> (getObject()); }
    bool isSendEditor() const { return getSend() != nullptr; }
    bool isConnected() const;
    bool isCompatibleWith (const editor& other) const { return &other != this && other.isSendEditor() != isSendEditor(); }

    // Shows the meter exactly while connected; repaints.
    void updateConnectedState();

    // The settings check of a send's cable (see the header comment).
    static Error checkSpecs (const dynamic& sendCable);

    // The drag container for this editor's drags (null when none).
    juce::Component* findDragContainer() const;

    bool isDragOver() const noexcept { return dragOver; }
    bool isHighlighted() const noexcept { return highlight; }
    Error getDragError() const noexcept { return dragError; }
    const juce::Path& getIcon() const noexcept { return icon; }
    vantor::VuMeter& getMeter() noexcept { return meter; }

    static juce::String getDragText (bool sendEditor) { return sendEditor ? "Drag to receive" : "Drag to send"; }

    // The drag handle's glyph: a four-pointed star inside four corner arcs.
    static juce::Path createIconPath();

private:
    // Disconnects a connected receive; true when it did.
    bool disconnectReceive();

    void repaintGraph();

    // Calls f on every cable editor under the drag container, depth first,
    // the whole tree.
    template <typename F>
    void forEachEditorInContainer (F&& f);

    bool dragOver = false;
    bool highlight = false;
    juce::Path icon;
    vantor::VuMeter meter;
    Error dragError;

    JUCE_DECLARE_WEAK_REFERENCEABLE (editor)
};

} // namespace nodalis::cable

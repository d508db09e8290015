#pragma once

// The editors that the envelope nodes show inside their node component.
//
// - dynamic::envelope_display_base: the base of the two envelope displays,
//   over the node object seen as its envelope base (a weak reference): the
//   drag handles of output 0, "CV" (the envelope value), and output 1, "GT"
//   (the gate). Its pooled tick does nothing.
// - dynamic::ahdsr_display ("ahdsr"), 200 x 100: the graph editor
//   (ahdsr_display::DisplayType, the in-node data editor of the node's
//   display-buffer slot hosting vantor::AhdsrGraph) at
//   (0, 0, b - min (b, 10), a), "CV" at (b, 0, m, min (a, 32)) and "GT" at
//   (b, a - c, m, c), with m = min (w, 100), b = w - m, a = h - min (h, 10),
//   c = min (a - min (a, 32), 32). The graph editor (w x h) puts its link
//   button at (w - m + 3, h - n + 3, max (0, m - 6), max (0, n - 6)) with
//   m = min (w, 28), n = min (h, 28), and the graph at (0, 0, w - m, h);
//   while its slot is bound to external slot i it draws "#" + (i + 1) in
//   the top-right corner of the graph less 5 px (white at 0xe6, 14 px).
// - dynamic::env_display ("simple_ar"), 300 x 84: the visualiser at
//   (0, 0, w - m, a), "CV" at (w - m + m2, 0, m - m2, c) and "GT" at
//   (w - m + m2, c + d, m - m2, min (a2 - d, 32)), with m = min (w, 100),
//   a = h - min (h, 10), m2 = min (m, 10), c = min (a, 32), a2 = a - c,
//   d = min (a2, 10). The visualiser's path (every pooled tick): from
//   (0, 1) through (i, 1 - e_i) for each sample of the display buffer's read
//   buffer (the 1024-point preview its property object renders); with the
//   node's value v (the last value of output 0) and the buffer's last
//   display value g (the gate), the first and the last index whose e_i lies
//   within 0.01 of v (both the index of a rising sample while v > 0.999);
//   for v > 0 and a last index other than 0 a marker from (x, 1 - v) to
//   (x, 1), x the first index while g > 0.5 (attack), the last one else.
// - voice_manager_base::editor ("voice_manager", "silent_killer"),
//   256 x 42: a "panic" button with the tooltip "Send a reset message for
//   all active voices" at (4, 4, w < 32 ? w - 8 : 24, max (h - min (h, 10)
//   - 8, 0)); a click asks the voice resetter of the node's voice handler
//   (when there is one) to reset all voices. Tick: the resetter's active
//   voice count (0 without one) and whether there is one; a change of
//   either repaints. Paint: the area (0, 0, w, h - min (h, 10)) as a
//   rounded bar in 0xff262626 outlined in 0xff060609, and centred in 14 px
//   "<n> active voice" + "s" unless n is 1, or "    Add a
//   NodalisVoiceKillerEnvelope." without a resetter, in white at alpha 0.4
//   (0.5 with the mouse over it, 0.1 more while pressed, 0.2 more with a
//   voice active).
//
// The voice handler is the one the node was last prepared with, read at
// each tick (the editor may come before the first prepare; the node keeps
// it as an atomic, for prepares on other threads).
//
// Threads: the message thread. The resetter's count is read without a lock
// and a panic click asks the resetter for the reset of all voices on the
// message thread: every resetter takes both from any thread (the killer's
// flags are atomic exchanges; a module with an audio-thread voice list has
// its audio thread empty the list).

#include "nodes/envelope/EnvelopeNodes.h"
#include "nodes/graph/editors/InNodeDataEditor.h"
#include "nodes/graph/NodalisExtraComponent.h"
#include "nodes/graph/OutputDragHandle.h"
#include "nodes/graph/SimpleVisualiser.h"
#include "ui/views/displays/AhdsrGraph.h"

#include <memory>

namespace nodalis::envelope
{

namespace dynamic
{

using envelope_node_base = pimpl::envelope_base<parameter::dynamic_list>;

//==============================================================================
class envelope_display_base : public NodalisExtraComponent<envelope_node_base>
{
public:
    envelope_display_base (NodeBase* node, envelope_node_base* envelope, vantor::PooledUIUpdater* updater);
    ~envelope_display_base() override;

    // The label of an output: "GT" for 1, "CV" for 0.
    static juce::String getOutputLabel (int index);

    void timerCallback() override {}

    OutputDragHandle& getHandle (int index) noexcept { return index == 1 ? gtHandle : cvHandle; }
    NodeBase* getNode() const { return node.get(); }

protected:
    juce::WeakReference<NodeBase> node;
    OutputDragHandle cvHandle, gtHandle;
};

//==============================================================================
class ahdsr_display : public envelope_display_base
{
public:
    static constexpr int DefaultWidth = 200;
    static constexpr int DefaultHeight = 100;

    using EditorBase = data::ui::pimpl::editorT<data::dynamic::displaybuffer, vantor::SimpleRingBuffer, vantor::AhdsrGraph, 0>;

    class DisplayType : public EditorBase
    {
    public:
        DisplayType (vantor::PooledUIUpdater* updater, data::dynamic::displaybuffer* slot);

        void resized() override;
        void paintOverChildren (juce::Graphics& g) override;

        // The graph's area less 5 px where the slot's label goes.
        juce::Rectangle<int> getLabelArea() const;

        // "#" + (index + 1) while bound to an external slot, else empty.
        juce::String getLabel() const;
    };

    // The factory of the wrapped ahdsr types (their object and display
    // slot).
    static juce::Component* createExtraComponentForObject (NodeBase& n, mothernode* object, vantor::PooledUIUpdater* updater);

    ahdsr_display (NodeBase* node, envelope_node_base* envelope, data::dynamic::displaybuffer* slot,
                   vantor::PooledUIUpdater* updater);
    ~ahdsr_display() override;

    void resized() override;

    DisplayType& getGraphEditor() noexcept { return graphEditor; }

private:
    DisplayType graphEditor;
};

//==============================================================================
class env_display : public envelope_display_base
{
public:
    static constexpr int DefaultWidth = 300;
    static constexpr int DefaultHeight = 84;

    class visualiser : public simple_visualiser
    {
    public:
        visualiser (NodeBase* node, envelope_node_base* envelope, pimpl::simple_ar_base* display, vantor::PooledUIUpdater* updater);

        void rebuildPath (juce::Path& p) override;

        // The path of a preview with the value and the gate (see the header
        // comment).
        static void buildPath (juce::Path& p, const float* preview, int numValues, double value, double gate);

    private:
        juce::WeakReference<envelope_node_base> envelope;
        juce::WeakReference<pimpl::simple_ar_base> display;
    };

    // The factory of the wrapped simple_ar types.
    static juce::Component* createExtraComponentForObject (NodeBase& n, mothernode* object, vantor::PooledUIUpdater* updater);

    env_display (NodeBase* node, envelope_node_base* envelope, pimpl::simple_ar_base* display, vantor::PooledUIUpdater* updater);
    ~env_display() override;

    void resized() override;

    visualiser& getVisualiser() noexcept { return view; }

private:
    visualiser view;
};

} // namespace dynamic

//==============================================================================
class voice_manager_base::editor : public juce::Component,
                                   public vantor::PooledUIUpdater::SimpleTimer
{
public:
    static constexpr int DefaultWidth = 256;
    static constexpr int DefaultHeight = 42;

    static juce::Component* createExtraComponentForObject (NodeBase& n, mothernode* object, vantor::PooledUIUpdater* updater);

    editor (voice_manager_base* node, vantor::PooledUIUpdater* updater);
    ~editor() override;

    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    // The click on "panic".
    void sendPanic();

    juce::String getText() const;
    float getTextAlpha() const;
    int getNumActiveVoices() const noexcept { return numActiveVoices; }
    bool hasResetter() const noexcept { return resetterPresent; }

    // The repaints the ticks asked for.
    int getNumTickRepaints() const noexcept { return numTickRepaints; }

    juce::Button& getPanicButton() noexcept { return panic; }

    static juce::String getText (bool withResetter, int numVoices);

private:
    ostrin::Types::VoiceResetter* getResetter() const;

    juce::WeakReference<mothernode> object;
    juce::ShapeButton panic;
    int numActiveVoices = 0;
    bool resetterPresent = false;
    int numTickRepaints = 0;
};

} // namespace nodalis::envelope

#pragma once

// MidiFileDragAndDropper ("Drag 'n Drop" of the MIDI overlay panel): a drop
// target for MIDI files that also drags the player's current track out of
// the plug-in as a file.
//
// - One file from outside whose extension contains "mid" (any case) is
//   accepted; dropped, it becomes a MIDI-file pool reference and is loaded
//   as the player's new, selected sequence.
// - An item dragged inside the editor is accepted when its description is
//   a pool reference of a MIDI file that names an existing file (absolute
//   references) or a project or expansion entry. Its reference text is
//   parsed anew against the engine's folders, so the file loaded is the
//   one the reference names, never a path the description carries.
// - A right click opens "Open MIDI File" (*.mid) in the project's MIDI-file
//   folder through the dialog seam; the file chosen is loaded the same way.
// - A left click with a sequence writes a copy trimmed to the player's
//   current track to a temporary file and hands it to the system's file
//   drag (never moved); the file is deleted 2000 ms after the drag ended,
//   also when the system's drag lets go of its end without telling it (the
//   window closed during the drag), and at once when a deletion still
//   waits at shut-down.
//
// Drawing goes through a temporary script-drawn look-and-feel of the main
// controller (ScriptedLookAndFeel::Laf, "drawMidiDropper") while the
// controller has a global script look-and-feel, whatever look-and-feel the
// component itself has; else through the default drawing: the background
// (colour id 0xff123532), a 3-pixel frame while a drag hovers (0xff123535)
// and the text centred in the view's font (0xff123536): "Drop MIDI file
// here", or "Drop MIDI file or Drag to external target" with a sequence.
//
// Threads: the message thread only.

#include "modules/midi/MidiPlayerBaseType.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

class MidiFileDragAndDropper : public juce::Component,
                               public MidiPlayerBaseType,
                               public juce::FileDragAndDropTarget,
                               public juce::DragAndDropContainer,
                               public juce::DragAndDropTarget
{
public:
    enum ColourIds
    {
        bgColour = 0xff123532,
        itemColour = 0xff123535,
        textColour = 0xff123536
    };

    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods();

        // Fills the clip, frames the area while hovering and draws the text.
        virtual void drawMidiDropper (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text,
                                      MidiFileDragAndDropper& dropper);
    };

    explicit MidiFileDragAndDropper (MidiPlayer* player);
    ~MidiFileDragAndDropper() override;

    int getPreferredHeight() const override { return 40; }

    // The text the view shows now.
    juce::String getText() const;

    bool isHovering() const noexcept { return hover; }
    bool isExternalDragActive() const noexcept { return externalDrag; }
    bool isActive() const noexcept { return currentSequence != nullptr; }
    const juce::String& getCurrentSequenceId() const noexcept { return currentSequenceId; }

    // What an item dragged inside the editor must describe (see above).
    static bool isMidiFileDescription (const juce::var& description);

    // Loads the file as the player's new, selected sequence; false when the
    // pool gave no MIDI file.
    bool loadFile (const juce::File& file);

    // The temporary file of the current track (an invalid file when there is
    // no sequence or it could not be written), as the left click makes it.
    juce::File writeCurrentTrackToTempFile() const;

    void sequenceLoaded (VantorMidiSequence::Ptr newSequence) override;
    void sequencesCleared() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    // How long the temporary file outlives the drag.
    static constexpr int tempFileLifetimeMs = 2000;

private:
    void setHover (bool shouldHover);
    void startExternalDrag();
    void chooseFile();
    bool loadReference (const class PoolReference& reference);

    bool hover = false;
    bool externalDrag = false;
    VantorMidiSequence::Ptr currentSequence;
    juce::String currentSequenceId;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MidiFileDragAndDropper)
    JUCE_DECLARE_NON_COPYABLE (MidiFileDragAndDropper)
};

} // namespace vantor

#pragma once

// MidiLooper ("Looper" of the MIDI overlay panel): a bar of loop controls
// over the player's current track.
//
// - "Loop Length" chooses 1, 2 or 4 bars (4, 8 or 16 quarters) for the
//   current sequence; "Add" appends a new selected sequence "Loop 1",
//   "Loop 2", ... with one empty track of that length; "Clear" empties the
//   current track (dropping what was recorded and not yet merged); "Undo"
//   undoes the player's last edit when it has an undo manager.
// - Layout: the combo box at (0, 0, min (w, 128), min (h, 32)), then "Add",
//   "Clear" and "Undo", each at most 70 pixels wide.
// - Painting: the background (colour id 0xff123532), below the top 32
//   pixels the notes (0xff123533) and a 2-pixel playhead in the same colour.
//   A 30 ms timer repaints while the player runs with a sequence.
//
// Threads: the message thread only.

#include "modules/midi/MidiPlayerBaseType.h"
#include "ui/lookandfeel/BlackTextButtonLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

class MidiLooper : public juce::Component,
                   public MidiPlayerBaseType,
                   public juce::Timer,
                   public juce::ComboBox::Listener,
                   public juce::Button::Listener
{
public:
    enum ColourIds
    {
        bgColour = 0xff123532,
        itemColour = 0xff123533,
        itemColour2 = 0xff123534,
        textColour = 0xff123536
    };

    explicit MidiLooper (MidiPlayer* player);
    ~MidiLooper() override;

    int getPreferredHeight() const override { return 92; }

    juce::ComboBox& getLengthSelector() noexcept { return lengthSelector; }
    juce::TextButton& getAddButton() noexcept { return addButton; }
    juce::TextButton& getClearButton() noexcept { return clearButton; }
    juce::TextButton& getUndoButton() noexcept { return undoButton; }

    // The selected loop length in quarters.
    double getLoopLengthInQuarters() const;

    void sequenceLoaded (VantorMidiSequence::Ptr) override { repaint(); }
    void sequencesCleared() override { repaint(); }

    void timerCallback() override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* b) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int timerIntervalMs = 30;

private:
    void addLoop();
    void clearTrack();
    void undo();

    BlackTextButtonLookAndFeel buttonLookAndFeel;
    juce::ComboBox lengthSelector { "Loop Length" };
    juce::TextButton clearButton { "Clear" };
    juce::TextButton addButton { "Add" };
    juce::TextButton undoButton { "Undo" };
    int loopCounter = 1;

    JUCE_DECLARE_NON_COPYABLE (MidiLooper)
};

} // namespace vantor

#pragma once

// SimpleMidiViewer ("Midi Viewer" of the MIDI overlay panel): the notes of
// the player's current track as rectangles and a playhead that seeks.
//
// - The rectangles are rebuilt for the whole view on every new or cleared
//   sequence and on every resize.
// - Painting: the background (colour id 0xff123532), each note filled
//   (0xff123533) with a 1-pixel outline (0xff123535), and a 1-pixel
//   playhead (0xff123534) at round (width x p), p being the seek position
//   while the mouse seeks, else the player's position (0 when that is no
//   number).
// - A press stops the player (a player synchronised to the master clock
//   only forgets a pending record start) and seeks; a drag seeks; the
//   release seeks and, when the player was playing, starts it again (unless
//   it follows the master clock and is not recording) at the position
//   released.
// - A 50 ms timer repaints the view.
//
// Threads: the message thread only.

#include "modules/midi/MidiPlayerBaseType.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

class SimpleMidiViewer : public juce::Component,
                         public MidiPlayerBaseType,
                         public juce::Timer
{
public:
    enum ColourIds
    {
        bgColour = 0xff123532,
        noteFillColour = 0xff123533,
        playheadColour = 0xff123534,
        noteOutlineColour = 0xff123535
    };

    explicit SimpleMidiViewer (MidiPlayer* player);
    ~SimpleMidiViewer() override;

    int getPreferredHeight() const override { return 80; }

    // Rebuilds the note rectangles for the current size and repaints.
    void rebuild();

    const juce::RectangleList<float>& getNoteRectangles() const noexcept { return rectangles; }

    // -1 while the mouse does not seek.
    double getSeekPosition() const noexcept { return seekPosition; }

    // The x of the playhead's left edge.
    int getPlayheadX() const;

    void sequenceLoaded (VantorMidiSequence::Ptr newSequence) override;
    void sequencesCleared() override;

    void timerCallback() override { repaint(); }

    void paint (juce::Graphics& g) override;
    void resized() override { rebuild(); }
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    static constexpr int timerIntervalMs = 50;

private:
    double positionOf (const juce::MouseEvent& e) const;

    juce::RectangleList<float> rectangles;
    double seekPosition = -1.0;
    bool wasPlaying = false;

    JUCE_DECLARE_NON_COPYABLE (SimpleMidiViewer)
};

// The player's position as a fraction (0 when it is no number), the
// playhead's position in the player views.
double getPlayheadFraction (const MidiPlayer* player);

} // namespace vantor

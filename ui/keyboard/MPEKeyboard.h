#pragma once

// MPEKeyboard: a two-octave touch surface for MPE playing, the keyboard the
// keyboard panel shows while its layout asks for one and MPE is on. It
// always shows 24 keys from its lowest key (36 at first, always 0 ... 127), each a 24th of its
// width, side by side (black keys, by their place from the lowest key, are
// half as high). Every press plays its note through the main controller's
// keyboard state on a channel of its own (the first press channel 1, then
// the channel range in turn, 2 ... 16 at first); dragging sends pitch bend
// (one key width a semitone, +-48 semitones over the whole bend range),
// controller 74 (the "slide": up raises it) and, where the source reports a
// pressure, channel pressure, all queued into the keyboard state for the
// next audio block. Releasing a press ends its note; a release whose source
// holds no note ends every held note, unless its press was refused (a press
// on a note already held on its channel, say from the host, plays nothing
// and its release ends nothing).
//
// Notes that the keyboard state reports on the channels of the range (the
// host's, other keyboards') are shown at their key's centre until their
// note-off; pitch bend, channel pressure and controller 74 handed to
// handleIncomingMessage move and shade the notes of their channel.
//
// The held notes are a fixed array of 256 records (at most 255 kept).
//
// Threads: the keyboard state's listener calls and handleIncomingMessage
// from any thread, the audio thread included: they only copy the message
// into a fixed lock-free queue (1024 messages; a full queue drops it) and
// set the updater's flag, without allocating or locking. Everything else
// (mouse, paint, the queue's drain, the held notes) on the message thread.

#include "ui/infrastructure/lockfree/FixedMultiProducerQueue.h"
#include "ui/infrastructure/lockfree/LockfreeAsyncUpdater.h"
#include "ui/keyboard/KeyboardBase.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace vantor
{

class CustomKeyboardState;
class MainController;

class MPEKeyboard : public juce::Component,
                    public juce::MidiKeyboardState::Listener,
                    public LockfreeAsyncUpdater,
                    public juce::Button::Listener,
                    public KeyboardBase
{
public:
    static constexpr int numKeys = 24;
    static constexpr int maxNotes = 256;
    static constexpr int queueCapacity = 1024;

    // Component colour ids.
    enum ColourIds
    {
        bgColour = 0,
        keyColour,
        pressureColour,
        trackColour
    };

    struct Note
    {
        int isTouch = 0;
        int fingerIndex = -1;
        int channel = 1;
        int noteNumber = 0;
        int slide = 64;
        int glide = 8192;
        int stroke = 127;
        int lift = 127;
        int pressure = 0;
        juce::Point<int> startPosition;
        juce::Point<int> currentPosition;
    };

    class MPEKeyboardLookAndFeel : public juce::LookAndFeel_V3
    {
    public:
        virtual void drawKeyboard (MPEKeyboard& keyboard, juce::Graphics& g) = 0;
        virtual void drawNote (MPEKeyboard& keyboard, const Note& note, juce::Graphics& g, juce::Rectangle<float> area) = 0;
    };

    class DefaultLookAndFeel : public MPEKeyboardLookAndFeel
    {
    public:
        void drawKeyboard (MPEKeyboard& keyboard, juce::Graphics& g) override;
        void drawNote (MPEKeyboard& keyboard, const Note& note, juce::Graphics& g, juce::Rectangle<float> area) override;
    };

    explicit MPEKeyboard (MainController* mc);
    ~MPEKeyboard() override;

    //==========================================================================
    bool isMPEKeyboard() const override { return true; }
    // Within MIDI's notes 0 ... 127 (a layout may carry any number; keys
    // beyond 127 play nothing).
    void setLowestKey (int noteNumber) override { lowKey = juce::jlimit (0, 127, noteNumber); }
    float getKeyWidth() const override { return (float) getWidth() / (float) numKeys; }
    bool isShowingOctaveNumbers() const override { return showOctaveNumber; }
    int getRangeStart() const override { return lowKey; }
    int getRangeEnd() const override { return lowKey + numKeys; }
    bool isUsingCustomGraphics() const override { return false; }
    float getBlackNoteLengthProportion() const override { return 0.5f; }
    bool isToggleModeEnabled() const override { return false; }
    int getMidiChannel() const override { return -1; }

    void setUseCustomGraphics (bool) override {}
    void setRange (int low, int) override { setLowestKey (low); }
    void setKeyWidth (float) override {}
    void setShowOctaveNumber (bool shouldShow) override { showOctaveNumber = shouldShow; }
    void setBlackNoteLengthProportion (float) override {}
    void setEnableToggleMode (bool) override {}
    void setMidiChannel (int) override {}
    void setUseVectorGraphics (bool, bool) override {}
    bool isUsingFlatStyle() const override { return false; }

    //==========================================================================
    // The channels presses take after the first, and notes are shown on.
    void setChannelRange (int startChannel, int endChannel);
    juce::Range<int> getChannelRange() const noexcept { return { channelStart, channelEnd }; }

    int getNumHeldNotes() const noexcept { return numNotes; }
    const Note& getHeldNote (int index) const { return notes[(size_t) index]; }

    // Whether the key at that offset from the lowest key is black.
    static bool isBlackKey (int offset) noexcept;

    // The key of a note; empty outside the 24 keys shown.
    juce::Rectangle<float> getKeyRectangle (int noteNumber) const;

    //==========================================================================
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void buttonClicked (juce::Button*) override {}

    // Any thread: queue the message for the message thread.
    void handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleIncomingMessage (const juce::MidiMessage& m) noexcept;

    // Message thread: the queued messages, in order, then one repaint.
    void handleAsyncUpdate() override;

private:
    struct QueuedMessage
    {
        juce::uint8 bytes[3] = {};
        juce::uint8 numBytes = 0;
    };

    void push (const juce::uint8* data, int numBytes) noexcept;
    void handleMessage (const juce::MidiMessage& m);

    bool insertNote (const Note& n);
    void removeNote (int index);

    // Queues a gesture message for the next audio block.
    void sendGesture (const juce::MidiMessage& m);

    DefaultLookAndFeel defaultLookAndFeel;
    FixedMultiProducerQueue<QueuedMessage> queue { (size_t) queueCapacity };
    int channelStart = 2;
    int channelEnd = 16;
    bool showOctaveNumber = false;
    std::array<Note, maxNotes> notes {};
    int numNotes = 0;
    int nextChannel = 1;
    CustomKeyboardState* keyboardState;
    int lowKey = 36;

    // Sources whose press was refused: their release ends nothing.
    juce::Array<int> refusedSources;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MPEKeyboard)
};

} // namespace vantor

#pragma once

// KeyboardBase: what an on-screen keyboard offers the keyboard panel
// (ui/floating/midi/MidiKeyboardPanel.h), which applies and reads back its
// properties through it without knowing which keyboard it holds: the plain
// CustomKeyboard (ui/keyboard/CustomKeyboard.h) or an MPE keyboard.
//
// ComponentWithKeyboard: how other parts of the editor find the keyboard of
// a component that hosts one.
//
// Threads: message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

class KeyboardBase
{
public:
    virtual bool isMPEKeyboard() const = 0;

    // The first visible key.
    virtual void setLowestKey (int noteNumber) = 0;

    virtual float getKeyWidth() const = 0;
    virtual bool isShowingOctaveNumbers() const = 0;

    // The range as stored (a high key of 128 reads back as 128).
    virtual int getRangeStart() const = 0;
    virtual int getRangeEnd() const = 0;

    virtual bool isUsingCustomGraphics() const = 0;
    virtual float getBlackNoteLengthProportion() const = 0;
    virtual bool isToggleModeEnabled() const = 0;
    virtual int getMidiChannel() const = 0;

    virtual void setUseCustomGraphics (bool shouldUseCustomGraphics) = 0;
    virtual void setRange (int lowKey, int highKey) = 0;
    virtual void setKeyWidth (float widthInPixels) = 0;
    virtual void setShowOctaveNumber (bool shouldDisplayOctaveNumber) = 0;
    virtual void setBlackNoteLengthProportion (float ratio) = 0;
    virtual void setEnableToggleMode (bool isOn) = 0;
    virtual void setMidiChannel (int midiChannel) = 0;

    // The first argument is kept for the layouts that store it; both
    // keyboards always draw vectors.
    virtual void setUseVectorGraphics (bool useVectorGraphics, bool useFlatStyle) = 0;
    virtual bool isUsingVectorGraphics() const { return true; }
    virtual bool isUsingFlatStyle() const = 0;

    virtual ~KeyboardBase() = default;

    // The keyboard as a component (both keyboards are components).
    juce::Component* asComponent() { return dynamic_cast<juce::Component*> (this); }
};

class ComponentWithKeyboard
{
public:
    virtual ~ComponentWithKeyboard() = default;

    // The keyboard as a component, or none.
    virtual juce::Component* keyboardComponent() const = 0;
};

} // namespace vantor

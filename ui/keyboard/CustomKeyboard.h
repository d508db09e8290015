#pragma once

// The plain on-screen keyboard and its drawing.
//
// - CustomKeyboardLookAndFeelBase: the keyboard's three drawing operations
//   (background, white key, black key) with a shaded and a flat default
//   style and the four colours of the flat style (white-key fill, outline,
//   black-key fill, overlay of a pressed key), which the keyboard panel
//   sets from its panel colours. A look-and-feel that wants to draw the
//   keyboard derives from it as well.
// - CustomKeyboardLookAndFeel: a LookAndFeel_V3 with that default drawing.
// - CustomKeyboard: a juce::MidiKeyboardComponent on the main controller's
//   keyboard state (frontend/controller/CustomKeyboardState.h): clicked keys
//   go to the state, from where the next audio block takes them; notes the
//   state holds (other keyboards, the host) light up. On top of the JUCE
//   keyboard: a stored key range (low 0 ... 100, high 10 ... 128; the
//   component shows low ... max (low, high) within 0 ... 127), a toggle mode
//   (a press latches its note until the next press on it; drags and releases
//   play nothing), octave labels on the C keys ("C3" on note 60), the key
//   colours that scripts set in the keyboard state (repainted on its change
//   messages), and keys drawn from twelve image pairs of the project's image
//   pool ("keyboard/up_0.png" ... "keyboard/down_11.png", from the current
//   expansion when one is current; a missing image switches the images off
//   again, keeping what was loaded). It draws through the look-and-feel it
//   owns, the script-drawn one of its main controller
//   (scripting/graphics/ScriptedLookAndFeel.h: "drawKeyboardBackground",
//   "drawWhiteNote" and "drawBlackNote", the default drawing above where a
//   script registers none), or through any other look-and-feel it is given
//   that derives from CustomKeyboardLookAndFeelBase. Built with key width 14, range
//   9 ... 127 shown, the computer keys starting at note 60 and opaque black
//   behind the keys; the flat style makes it transparent.
//
// Threads: message thread only.

#include "core/pools/SharedPool.h"
#include "ui/infrastructure/messaging/SafeChangeBroadcaster.h"
#include "ui/keyboard/KeyboardBase.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>
#include <vector>

namespace vantor
{

class CustomKeyboardState;
class MainController;

class CustomKeyboardLookAndFeelBase
{
public:
    virtual ~CustomKeyboardLookAndFeelBase() = default;

    // Edge shadows in the shaded style, nothing in the flat style.
    virtual void drawKeyboardBackground (juce::Graphics& g, juce::Component* keyboard, int width, int height);

    virtual void drawWhiteNote (CustomKeyboardState* state, juce::Component* keyboard, int midiNoteNumber, juce::Graphics& g,
                                int x, int y, int w, int h, bool isDown, bool isOver, juce::Colour lineColour,
                                juce::Colour textColour);

    virtual void drawBlackNote (CustomKeyboardState* state, juce::Component* keyboard, int midiNoteNumber, juce::Graphics& g,
                                int x, int y, int w, int h, bool isDown, bool isOver, juce::Colour noteFillColour);

    bool useFlatStyle = false;
    juce::Colour flatWhiteKeyColour { 0xff646464 };
    juce::Colour flatBlackKeyColour { 0xff8b0000 };
    juce::Colour overlayColour { juce::Colour (0xffff0000).withAlpha ((juce::uint8) 0x1f) };
    juce::Colour downColour { 0x00000000 };
};

class CustomKeyboardLookAndFeel : public CustomKeyboardLookAndFeelBase,
                                  public juce::LookAndFeel_V3
{
};

class CustomKeyboard : public juce::MidiKeyboardComponent,
                       public SafeChangeListener,
                       public juce::Button::Listener,
                       public KeyboardBase
{
public:
    static constexpr int numKeyImages = 12;

    CustomKeyboard (MainController* mc, juce::KeyboardComponentBase::Orientation o = horizontalKeyboard);
    ~CustomKeyboard() override;

    //==========================================================================
    bool isMPEKeyboard() const override { return false; }
    void setLowestKey (int noteNumber) override { setLowestVisibleKey (noteNumber); }
    float getKeyWidth() const override { return juce::MidiKeyboardComponent::getKeyWidth(); }
    bool isShowingOctaveNumbers() const override { return showOctaveNumber; }
    int getRangeStart() const override { return lowKey; }
    int getRangeEnd() const override { return hiKey; }
    bool isUsingCustomGraphics() const override { return useCustomGraphics; }
    float getBlackNoteLengthProportion() const override { return juce::MidiKeyboardComponent::getBlackNoteLengthProportion(); }
    bool isToggleModeEnabled() const override { return toggleMode; }
    int getMidiChannel() const override { return juce::MidiKeyboardComponent::getMidiChannel(); }

    void setUseCustomGraphics (bool shouldUseCustomGraphics) override;

    // Stores low within 0 ... 100 and high within 10 ... 128; the component
    // shows low ... max (low, high), which JUCE limits to 0 ... 127.
    void setRange (int low, int high) override;

    void setKeyWidth (float widthInPixels) override;
    void setShowOctaveNumber (bool shouldDisplayOctaveNumber) override { showOctaveNumber = shouldDisplayOctaveNumber; }
    void setBlackNoteLengthProportion (float ratio) override;
    void setEnableToggleMode (bool isOn) override { toggleMode = isOn; }

    // The same channel changes nothing; another releases the keys the mouse
    // holds and is stored within 1 ... 16.
    void setMidiChannel (int channel) override;

    void setUseVectorGraphics (bool useVectorGraphics, bool useFlatStyle) override;
    bool isUsingFlatStyle() const override;

    //==========================================================================
    // The images loaded so far (index = key within the octave).
    int getNumUpImages() const noexcept { return (int) upImages.size(); }
    int getNumDownImages() const noexcept { return (int) downImages.size(); }
    juce::Image getUpImage (int index) const;
    juce::Image getDownImage (int index) const;

    // The text drawn at the bottom of a white key: "C3" on note 60 while the
    // labels are on, nothing on other keys.
    juce::String getOctaveLabel (int midiNoteNumber) const;

    CustomKeyboardState& getKeyboardState() const noexcept { return *keyboardState; }

    //==========================================================================
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    void changeListenerCallback (SafeChangeBroadcaster*) override { repaint(); }
    void buttonClicked (juce::Button*) override {}

private:
    void drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour noteFillColour) override;

    // Draws the key's image; false without custom graphics or image.
    bool drawKeyImage (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<int> area, bool isDown);

    CustomKeyboardLookAndFeelBase* getKeyboardLookAndFeel() const;

    // The image of the reference from its expansion's pool or the project's.
    ImagePool::ManagedPtr loadKeyImage (const juce::String& reference);

    std::vector<ImagePool::ManagedPtr> upImages;
    std::vector<ImagePool::ManagedPtr> downImages;

    MainController* mc;
    std::unique_ptr<juce::LookAndFeel> ownedLookAndFeel;
    CustomKeyboardState* keyboardState;

    bool useCustomGraphics = false;
    int lowKey = 12;
    int hiKey = 127;
    bool showOctaveNumber = false;
    bool toggleMode = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomKeyboard)
};

} // namespace vantor

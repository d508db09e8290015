#pragma once

// MidiKeyboardPanel ("Keyboard"): the floating-tile panel that shows an
// on-screen keyboard playing the main controller's keyboard state. It holds
// a plain keyboard (ui/keyboard/CustomKeyboard.h), or an MPE keyboard
// (ui/keyboard/MPEKeyboard.h) while the layout asks for one ("MPEKeyboard")
// and MPE is switched on in the main controller's MPE data; it listens to
// that switch and swaps the keyboard on the message thread (only once it has
// read properties). Besides the seven base properties it stores fourteen
// keyboard properties ("CustomGraphics" ... "UseFlatStyle", 21 in all),
// each written only where it differs from its default, read through the
// checked conversions and applied through KeyboardBase. "BlackKeyRatio" is
// kept in single precision, so its default 0.7 reads back as
// 0.699999988079071 and is written. With the default appearance the
// keyboard is at most 868 pixels wide, 72 high, centred at the top (the
// tile's fixed height is 72); otherwise, and for an MPE keyboard, it fills
// the panel. A transparent bgColour hides the key separators and shadow;
// the flat style and the MPE keyboard take the panel colours.
//
// Threads: the message thread, except the MPE switch's callback, which may
// come from any thread and only stores the state and triggers the updater.

#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "ui/floating/tiles/FloatingTileContent.h"
#include "ui/keyboard/KeyboardBase.h"

#include <atomic>
#include <memory>

namespace vantor
{

class MidiKeyboardPanel : public FloatingTileContent,
                          public juce::Component,
                          public ComponentWithKeyboard,
                          public MidiControllerAutomationHandler::MPEData::Listener
{
public:
    enum SpecialPanelIds
    {
        CustomGraphics = FloatingTileContent::numPropertyIds,
        KeyWidth,
        LowKey,
        HiKey,
        BlackKeyRatio,
        DefaultAppearance,
        DisplayOctaveNumber,
        ToggleMode,
        MidiChannel,
        MPEKeyboard,
        MPEStartChannel,
        MPEEndChannel,
        UseVectorGraphics,
        UseFlatStyle,
        numSpecialPanelIds
    };

    static constexpr int defaultWidth = 868;
    static constexpr int defaultHeight = 72;

    explicit MidiKeyboardPanel (FloatingTile* parent);
    ~MidiKeyboardPanel() override;

    static juce::Identifier getPanelId() { return "Keyboard"; }
    juce::Identifier getTypeId() const override { return getPanelId(); }
    bool wantsTitleBar() const override { return false; }
    int getFixedHeight() const override { return defaultAppearance ? defaultHeight : 0; }

    juce::var toDynamicObject() const override;
    void fromDynamicObject (const juce::var& object) override;
    juce::var getDefaultProperty (int index) const override;
    int getNumDefaultableProperties() const override { return numSpecialPanelIds; }
    juce::Identifier getDefaultablePropertyId (int index) const override;

    juce::Component* keyboardComponent() const override;
    KeyboardBase* getKeyboard() const noexcept { return keyboard.get(); }

    // The channels an MPE keyboard plays on, start ... end.
    juce::Range<int> getMPEChannelRange() const noexcept { return { mpeStart, mpeEnd }; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Any thread.
    void enabledStateChanged (bool isEnabled) override;
    void connectionChanged (Processor*, bool) override {}
    void stateRestored() override {}

private:
    struct Updater : public juce::AsyncUpdater
    {
        explicit Updater (MidiKeyboardPanel& p) : parent (p) {}
        void handleAsyncUpdate() override;
        MidiKeyboardPanel& parent;
    };

    void applyProperties (const juce::var& object);
    void setKeyboard (std::unique_ptr<KeyboardBase> newKeyboard);

    Updater updater { *this };
    juce::var storedProperties;
    std::atomic<bool> mpeEnabled { false };
    bool mpeRequested = false;
    bool defaultAppearance = true;
    std::unique_ptr<KeyboardBase> keyboard;
    int mpeStart = 2;
    int mpeEnd = 16;
};

} // namespace vantor

#pragma once

// The editor's tooltip strip and the help hooks.
//
// - TooltipBar: shows the tooltip of whatever component of the editor lies
//   under the mouse, in place of JUCE's floating tooltip windows. Every
//   30 ms it asks for the component under the main mouse source; while that
//   component (inside the nearest ModalBaseWindow above the bar) gives a
//   tooltip, the text shows at full strength (fade value 3); once it gives
//   none, the value drops by 0.1 a tick (single precision) and the text is
//   cleared when it reaches 0: opaque through tick 21, cleared on tick 32.
//   A mouse outside the editor window, or a bar without a ModalBaseWindow
//   above it, freezes the state. An empty tooltip counts as none.
//   Colours: backgroundColour 0x100 (0xff383838), iconColour 0x1
//   (0x33ffffff), textColour 0x10 (0xccffffff); each drawn with its alpha
//   multiplied by the fade value and limited to 255. The font is the
//   embedded Lato Bold at 14.
// - TooltipBar::LookAndFeelMethods: drawTooltipBar; a look-and-feel of the
//   bar (its own DefaultLookAndFeel unless replaced, else a parent's) that
//   implements it draws the bar.
// - ComponentWithHelp and ComponentWithHelp::GlobalHandler: the interfaces
//   of components that offer a help text and of the handler that shows it.
//   Nothing in the product implements them.
//
// Threads: the message thread.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantor
{

class ComponentWithHelp
{
public:
    virtual ~ComponentWithHelp() = default;

    // The address of the component's help page.
    virtual juce::String getMarkdownHelpUrl() const = 0;

    class GlobalHandler
    {
    public:
        virtual ~GlobalHandler();

        // Shows the help of the component.
        virtual void showHelp (ComponentWithHelp* component) = 0;

    protected:
        juce::ReferenceCountedArray<juce::ReferenceCountedObject> entries;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (GlobalHandler)
    };
};

class TooltipBar : public juce::Component,
                   public juce::Timer
{
public:
    enum ColourIds
    {
        iconColour = 0x1,
        textColour = 0x10,
        backgroundColour = 0x100
    };

    static constexpr int intervalMs = 30;
    static constexpr float fullFade = 3.0f;
    static constexpr float fadeStep = 0.1f;

    struct LookAndFeelMethods
    {
        virtual ~LookAndFeelMethods() = default;

        virtual void drawTooltipBar (juce::Graphics& g, TooltipBar& bar, float fadeValue, const juce::String& text);
    };

    class DefaultLookAndFeel : public juce::LookAndFeel_V3,
                               public LookAndFeelMethods
    {
    public:
        DefaultLookAndFeel();

        void drawTooltipBar (juce::Graphics& g, TooltipBar& bar, float fadeValue, const juce::String& text) override;

        const juce::Path& getIconPath() const noexcept { return icon; }

    private:
        juce::Path icon;
    };

    // Where the bar asks for the component under the mouse: the main mouse
    // source's component unless a test sets another function.
    using ComponentFinder = std::function<juce::Component*()>;

    TooltipBar();
    ~TooltipBar() override;

    void setFont (const juce::Font& newFont);
    const juce::Font& getFont() const noexcept { return font; }

    void setShowIcon (bool shouldShow);
    bool isShowingIcon() const noexcept { return showIcon; }

    void setComponentFinder (ComponentFinder f) { finder = std::move (f); }

    const juce::String& getCurrentText() const noexcept { return currentText; }
    float getFadeValue() const noexcept { return fadeValue; }
    bool isFading() const noexcept { return fading; }

    // The colour with its alpha multiplied by the fade value, at most 255.
    static juce::Colour fadedColour (juce::Colour c, float fadeValue);

    void timerCallback() override;
    void paint (juce::Graphics& g) override;

private:
    juce::Component* findComponentUnderMouse() const;

    DefaultLookAndFeel defaultLookAndFeel;
    juce::Font font;
    float fadeValue = 0.0f;
    bool showIcon = true;
    juce::String currentText;
    bool fading = false;
    ComponentFinder finder;

    JUCE_DECLARE_NON_COPYABLE (TooltipBar)
};

} // namespace vantor

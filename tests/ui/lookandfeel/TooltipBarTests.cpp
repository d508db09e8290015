// The tooltip strip: its timer steps driven tick by tick with a component
// under the mouse that the test chooses, the fade applied to its colours,
// and its default drawing.

#include "tests/ui/lookandfeel/LookAndFeelTestSupport.h"
#include "ui/dialogs/ModalBaseWindow.h"
#include "ui/lookandfeel/TooltipBar.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

struct Window : public juce::Component,
                public ModalBaseWindow
{
};

struct Tip : public juce::Component,
             public juce::SettableTooltipClient
{
    explicit Tip (const juce::String& text) { setTooltip (text); }
};

// An editor window holding the bar and three components, one of them
// without a tooltip client; a component outside the window.
struct BarFixture
{
    BarFixture()
    {
        window.setSize (400, 200);
        window.addAndMakeVisible (bar);
        bar.setBounds (0, 170, 400, 30);
        bar.stopTimer();

        for (auto* c : { (juce::Component*) &gain, (juce::Component*) &pan, (juce::Component*) &plain, (juce::Component*) &empty })
            window.addAndMakeVisible (c);

        bar.setComponentFinder ([this] { return under; });
    }

    void tick (int n = 1)
    {
        for (int i = 0; i < n; ++i)
            bar.timerCallback();
    }

    Window window;
    TooltipBar bar;
    Tip gain { "Gain" }, pan { "Pan" }, empty { "" };
    juce::Component plain, outside;
    juce::Component* under = nullptr;
};

TEST (TooltipBar, TimerStepsFromTooltipToTooltipAndAway)
{
    BarFixture f;

    f.under = &f.gain;
    f.tick();
    EXPECT_EQ (f.bar.getCurrentText(), "Gain");
    EXPECT_FLOAT_EQ (f.bar.getFadeValue(), 3.0f);

    // Another tooltip: at once, unfaded.
    f.under = &f.pan;
    f.tick();
    EXPECT_EQ (f.bar.getCurrentText(), "Pan");
    EXPECT_FLOAT_EQ (f.bar.getFadeValue(), 3.0f);
    EXPECT_FALSE (f.bar.isFading());

    // Away onto a component without a tooltip (or with an empty one), tick
    // by tick: tick 1 starts the fade at 3, the colours stay opaque through
    // tick 21, the text goes on tick 32 (single-precision steps of 0.1).
    for (auto* target : { &f.plain, (juce::Component*) &f.empty })
    {
        f.under = &f.gain;
        f.tick();
        ASSERT_EQ (f.bar.getCurrentText(), "Gain");

        f.under = target;
        const juce::Colour opaque (0xff383838);

        for (int tick = 1; tick <= 32; ++tick)
        {
            f.tick();
            SCOPED_TRACE (tick);

            if (tick == 1)
                EXPECT_FLOAT_EQ (f.bar.getFadeValue(), 3.0f);

            if (tick == 21)
            {
                EXPECT_GE (f.bar.getFadeValue(), 1.0f);
                EXPECT_EQ (TooltipBar::fadedColour (opaque, f.bar.getFadeValue()).getAlpha(), 255);
            }

            if (tick == 22)
                EXPECT_LT (TooltipBar::fadedColour (opaque, f.bar.getFadeValue()).getAlpha(), 255);

            EXPECT_EQ (f.bar.getCurrentText().isEmpty(), tick == 32);
        }

        EXPECT_FLOAT_EQ (f.bar.getFadeValue(), 0.0f);
        EXPECT_FALSE (f.bar.isFading());

        // Nothing more happens while nothing shows.
        f.tick (3);
        EXPECT_TRUE (f.bar.getCurrentText().isEmpty());
        EXPECT_FLOAT_EQ (f.bar.getFadeValue(), 0.0f);
    }

    // Back onto a tooltip in the middle of a fade: shown again at full
    // strength.
    f.under = &f.gain;
    f.tick();
    f.under = &f.plain;
    f.tick (10);
    ASSERT_TRUE (f.bar.isFading());
    f.under = &f.pan;
    f.tick();
    EXPECT_EQ (f.bar.getCurrentText(), "Pan");
    EXPECT_FALSE (f.bar.isFading());
    EXPECT_FLOAT_EQ (f.bar.getFadeValue(), 3.0f);
}

TEST (TooltipBar, OutsideTheEditorOrWithoutAWindowTheStateFreezes)
{
    BarFixture f;
    f.under = &f.gain;
    f.tick();
    f.under = &f.plain;
    f.tick (5);
    const auto fade = f.bar.getFadeValue();
    ASSERT_TRUE (f.bar.isFading());

    // A component outside the window, or none at all.
    for (auto* target : { &f.outside, (juce::Component*) nullptr })
    {
        f.under = target;
        f.tick (40);
        EXPECT_EQ (f.bar.getCurrentText(), "Gain");
        EXPECT_FLOAT_EQ (f.bar.getFadeValue(), fade);
    }

    // A bar that no ModalBaseWindow holds changes nothing, whatever lies
    // under the mouse.
    juce::Component plainParent;
    TooltipBar loose;
    loose.stopTimer();
    plainParent.addAndMakeVisible (loose);
    Tip tip ("Gain");
    plainParent.addAndMakeVisible (tip);
    loose.setComponentFinder ([&tip] { return &tip; });
    loose.timerCallback();
    EXPECT_TRUE (loose.getCurrentText().isEmpty());
    EXPECT_FLOAT_EQ (loose.getFadeValue(), 0.0f);
}

TEST (TooltipBar, TheFadeScalesEachAlphaAndCapsIt)
{
    const struct
    {
        juce::uint32 colour;
        float fade;
        int alpha;
    } cases[] = {
        { 0xccffffff, 1.5f, 255 }, { 0xccffffff, 0.5f, 102 }, { 0xccffffff, 3.0f, 255 }, { 0x33ffffff, 3.0f, 153 },
        { 0xff383838, 0.5f, 128 }, { 0xff383838, 0.0f, 0 },
    };

    for (const auto& c : cases)
    {
        const auto faded = TooltipBar::fadedColour (juce::Colour (c.colour), c.fade);
        EXPECT_EQ (faded.getAlpha(), c.alpha) << juce::String::toHexString ((int) c.colour) << " at " << c.fade;
        EXPECT_EQ (faded.withAlpha ((juce::uint8) 0xff), juce::Colour (c.colour).withAlpha ((juce::uint8) 0xff));
    }

    // The default colours and font.
    TooltipBar bar;
    EXPECT_EQ (bar.findColour (TooltipBar::backgroundColour).getARGB(), 0xff383838u);
    EXPECT_EQ (bar.findColour (TooltipBar::iconColour).getARGB(), 0x33ffffffu);
    EXPECT_EQ (bar.findColour (TooltipBar::textColour).getARGB(), 0xccffffffu);
    EXPECT_FLOAT_EQ (bar.getFont().getHeight(), 14.0f);
    EXPECT_TRUE (bar.getFont().isBold());
    EXPECT_TRUE (bar.isTimerRunning());
    EXPECT_EQ (bar.getTimerInterval(), 30);
}

TEST (TooltipBar, DrawsTheTextWithItsIconAndFadesIt)
{
    BarFixture f;

    // Nothing is drawn without a text.
    EXPECT_TRUE (isEmptyImage (renderComponent (f.bar)));

    f.under = &f.gain;
    f.tick();
    const auto shown = renderComponent (f.bar);
    EXPECT_EQ (matchesReference (shown, "tooltip-bar-gain"), "");
    EXPECT_EQ (shown.getPixelAt (399, 0).getARGB(), 0xff383838u);

    // Half way through the fade (tick 26, value 0.5): the background at
    // alpha 128.
    f.under = &f.plain;
    f.tick (26);
    ASSERT_NEAR (f.bar.getFadeValue(), 0.5f, 1.0e-4f);
    EXPECT_NEAR (renderComponent (f.bar).getPixelAt (399, 0).getAlpha(), 128, 1);

    // A look-and-feel without the bar's methods draws nothing; a parent's
    // that has them draws.
    juce::LookAndFeel_V3 plainLaf;
    f.under = &f.gain;
    f.tick();
    f.bar.setLookAndFeel (&plainLaf);
    EXPECT_TRUE (isEmptyImage (renderComponent (f.bar)));

    TooltipBar::DefaultLookAndFeel parentLaf;
    f.bar.setLookAndFeel (nullptr);
    f.window.setLookAndFeel (&parentLaf);
    EXPECT_FALSE (isEmptyImage (renderComponent (f.bar)));
    f.window.setLookAndFeel (nullptr);
}

} // namespace
} // namespace vantor::test

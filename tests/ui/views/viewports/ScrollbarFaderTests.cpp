// The scroll-bar fader: opacity on movement, the 500 ms wait, the 30 ms fade
// steps down to 0.1 (read back at 8 bits), dead bars, the look-and-feel
// handed back; and the fading look's drawing against stored PNGs in
// tests/ui/views/images (per channel within 8, at most 0.5 % of the pixels
// outside).

#include "ui/views/viewports/ScrollbarFader.h"

#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/lookandfeel/LookAndFeelTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantor
{
namespace
{

// A 14 x 200 vertical bar that shows a fifth of its range.
std::unique_ptr<juce::ScrollBar> makeBar()
{
    auto bar = std::make_unique<juce::ScrollBar> (true);
    bar->setBounds (0, 0, 14, 200);
    bar->setRangeLimits (0.0, 10.0, juce::dontSendNotification);
    bar->setCurrentRange (0.0, 2.0, juce::dontSendNotification);
    return bar;
}

void move (juce::ScrollBar& bar)
{
    bar.setCurrentRangeStart (bar.getCurrentRangeStart() + 0.5, juce::sendNotificationSync);
}

// A fader with two registered bars, a first and b.
struct TwoBars
{
    TwoBars()
    {
        fader.addScrollBarToAnimate (*a);
        fader.addScrollBarToAnimate (*b);
    }

    ScrollbarFader fader;
    std::unique_ptr<juce::ScrollBar> a = makeBar(), b = makeBar();
};

// The alpha a component reads back after setAlpha (a).
float stored (float a)
{
    juce::Component c;
    c.setAlpha (a);
    return c.getAlpha();
}

TEST (ScrollbarFader, AMoveOnABarThatShowsEverythingChangesNoAlpha)
{
    ScrollbarFader fader;
    auto whole = makeBar();
    whole->setCurrentRange (0.0, 10.0, juce::dontSendNotification);
    auto other = makeBar();
    fader.addScrollBarToAnimate (*whole);
    fader.addScrollBarToAnimate (*other);
    whole->setAlpha (0.3f);
    other->setAlpha (0.3f);

    fader.scrollBarMoved (whole.get(), 0.0);

    EXPECT_FLOAT_EQ (whole->getAlpha(), stored (0.3f));
    EXPECT_FLOAT_EQ (other->getAlpha(), stored (0.3f));
    EXPECT_FALSE (fader.isTimerRunning());
}

TEST (ScrollbarFader, AMoveMakesEveryBarOpaqueThenTheFadeReachesTheFloorAfter18Steps)
{
    TwoBars bars;
    auto& fader = bars.fader;
    auto& a = bars.a;
    auto& b = bars.b;
    a->setAlpha (0.1f);
    b->setAlpha (0.1f);

    move (*b);
    EXPECT_FLOAT_EQ (a->getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (b->getAlpha(), 1.0f);
    EXPECT_TRUE (fader.isTimerRunning());
    EXPECT_EQ (fader.getTimerInterval(), 500);
    EXPECT_FALSE (fader.isFading());

    // Each step subtracts 0.05 from the rounded alpha the first bar reads.
    auto expected = 1.0f;

    for (int step = 1; step <= 18; ++step)
    {
        SCOPED_TRACE (step);
        fader.timerCallback();
        expected = stored (juce::jmax (0.1f, expected - 0.05f));
        EXPECT_FLOAT_EQ (a->getAlpha(), expected);
        EXPECT_FLOAT_EQ (b->getAlpha(), expected);

        if (step < 18)
        {
            EXPECT_GT (a->getAlpha(), 0.11f);
            EXPECT_TRUE (fader.isTimerRunning());
            EXPECT_EQ (fader.getTimerInterval(), 30);
            EXPECT_TRUE (fader.isFading());
        }
    }

    EXPECT_FLOAT_EQ (a->getAlpha(), stored (0.1f));
    EXPECT_FALSE (fader.isTimerRunning());
    EXPECT_FALSE (fader.isFading());
}

TEST (ScrollbarFader, AMoveDuringTheFadeMakesAllBarsOpaqueAndWaitsAgain)
{
    TwoBars bars;
    auto& fader = bars.fader;
    auto& a = bars.a;
    auto& b = bars.b;

    move (*a);

    for (int i = 0; i < 5; ++i)
        fader.timerCallback();

    ASSERT_LT (b->getAlpha(), 0.8f);
    ASSERT_TRUE (fader.isFading());

    move (*a);
    EXPECT_FLOAT_EQ (a->getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (b->getAlpha(), 1.0f);
    EXPECT_EQ (fader.getTimerInterval(), 500);
    EXPECT_FALSE (fader.isFading());
}

TEST (ScrollbarFader, DestroyedBarsAreSkippedAndTheFirstOneLeadsTheFade)
{
    {
        // A later bar destroyed: the others fade on.
        TwoBars bars;
        bars.b.reset();
        EXPECT_EQ (bars.fader.getNumLiveScrollBars(), 1);

        move (*bars.a);
        bars.fader.timerCallback();
        EXPECT_FLOAT_EQ (bars.a->getAlpha(), stored (0.95f));
    }

    {
        // The first bar destroyed: the fade changes nothing more.
        TwoBars bars;
        bars.a.reset();

        move (*bars.b);
        EXPECT_FLOAT_EQ (bars.b->getAlpha(), 1.0f);

        for (int i = 0; i < 3; ++i)
            bars.fader.timerCallback();

        EXPECT_FLOAT_EQ (bars.b->getAlpha(), 1.0f);
        EXPECT_FALSE (bars.fader.isTimerRunning());
    }
}

TEST (ScrollbarFader, RegistersABarOnceAndHandsItsParentsLookAndFeelBack)
{
    juce::LookAndFeel_V4 parentLook;
    juce::Component parent;
    parent.setLookAndFeel (&parentLook);
    auto bar = makeBar();
    parent.addAndMakeVisible (*bar);

    {
        ScrollbarFader fader;
        fader.addScrollBarToAnimate (*bar);
        fader.addScrollBarToAnimate (*bar);
        EXPECT_EQ (fader.getNumLiveScrollBars(), 1);
        EXPECT_EQ (&bar->getLookAndFeel(), &fader.getLookAndFeel());

        move (*bar);
        fader.timerCallback();
        EXPECT_FLOAT_EQ (bar->getAlpha(), stored (0.95f));
    }

    EXPECT_EQ (&bar->getLookAndFeel(), &parentLook);

    // No listener is left behind: a move after the fader's end reaches
    // nothing.
    bar->setAlpha (0.5f);
    move (*bar);
    EXPECT_FLOAT_EQ (bar->getAlpha(), stored (0.5f));

    parent.removeChildComponent (bar.get());
    parent.setLookAndFeel (nullptr);
}

TEST (ScrollbarFader, TheMessageLoopRunsTheWaitAndTheFade)
{
    // What the loop runs is read off the timer's interval and the alpha at
    // each turn, not off the clock: a loaded machine may run any timer late.
    ScrollbarFader fader;
    auto bar = makeBar();
    fader.addScrollBarToAnimate (*bar);
    bar->setAlpha (0.1f);

    bar->setCurrentRangeStart (1.0); // notifies asynchronously
    ASSERT_TRUE (test::pumpUntil ([&] { return bar->getAlpha() == 1.0f; })) << "the move never reached the fader";

    // The wait comes first, the whole alpha held through it.
    EXPECT_TRUE (fader.isTimerRunning());
    EXPECT_EQ (fader.getTimerInterval(), ScrollbarFader::waitMs);

    // Then the fade: the alpha only falls, in the fade's steps, until the
    // timer stops at the floor.
    auto last = bar->getAlpha();
    auto steps = 0;
    auto sawFadeInterval = false;
    auto rose = false;

    ASSERT_TRUE (test::pumpUntil ([&]
    {
        const auto a = bar->getAlpha();
        rose = rose || a > last;
        steps += a < last ? 1 : 0;
        sawFadeInterval = sawFadeInterval || fader.getTimerInterval() == ScrollbarFader::fadeIntervalMs;
        last = a;
        return ! fader.isTimerRunning();
    }, 30000)) << "the fade never ended";

    EXPECT_FALSE (rose);
    EXPECT_TRUE (sawFadeInterval) << "the fade never ran at its own interval";
    EXPECT_GT (steps, 1) << "the alpha jumped to the floor instead of fading";
    EXPECT_FLOAT_EQ (bar->getAlpha(), stored (0.1f));
}

//==============================================================================
// The stored picture shows the drawing over the viewport's dark background
// (translucent white on nothing would show nothing to the eye); the pixel
// checks read the drawing on transparent pixels.
juce::String matchesViewImage (const juce::Image& image, const juce::String& name)
{
    const auto onDark = test::renderImage (image.getWidth(), image.getHeight(), [&image] (juce::Graphics& g)
    {
        g.fillAll (juce::Colour (0xff1d1d1d));
        g.drawImageAt (image, 0, 0);
    });

    return test::checkAgainstReference (onDark, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/views/images"),
                                        test::testHome().getChildFile ("views-renders"), name);
}

TEST (ScrollbarFader, TheLafDrawsPillsWithTheStatesAlphaAndPadding)
{
    ScrollbarFader::Laf laf;
    juce::ScrollBar vertical (true), horizontal (false);

    struct State
    {
        bool over, down;
        int alpha; // of the thumb's white, 8 bits
    };

    const State states[] = { { false, false, 77 }, { true, false, 102 }, { true, true, 128 } };

    // Three vertical 14 x 200 bars side by side: thumb from 20, 80 long.
    const auto verticals = test::renderImage (54, 200, [&] (juce::Graphics& g)
    {
        for (int i = 0; i < 3; ++i)
            laf.drawScrollbar (g, vertical, i * 20, 0, 14, 200, true, 20, 80, states[i].over, states[i].down);
    });

    // Three horizontal 200 x 14 bars one below the other: thumb from 50, 100 long.
    const auto horizontals = test::renderImage (200, 54, [&] (juce::Graphics& g)
    {
        for (int i = 0; i < 3; ++i)
            laf.drawScrollbar (g, horizontal, 0, i * 20, 200, 14, false, 50, 100, states[i].over, states[i].down);
    });

    EXPECT_EQ (matchesViewImage (verticals, "scrollbar-vertical-states"), "");
    EXPECT_EQ (matchesViewImage (horizontals, "scrollbar-horizontal-states"), "");

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        const auto v = verticals.getPixelAt (i * 20 + 7, 60);
        const auto h = horizontals.getPixelAt (100, i * 20 + 7);
        EXPECT_NEAR (v.getAlpha(), states[i].alpha, 1);
        EXPECT_NEAR (h.getAlpha(), states[i].alpha, 1);
        EXPECT_GE (v.getRed(), 250); // white, within the premultiplied rounding
        EXPECT_GE (h.getBlue(), 250);
    }

    // Padding 4 of a 14-pixel thumb: columns 0 ... 3 and 10 ... 13 stay
    // clear, as do the 4 pixels before the thumb's start.
    EXPECT_EQ (verticals.getPixelAt (3, 60).getAlpha(), 0);
    EXPECT_GT (verticals.getPixelAt (4, 60).getAlpha(), 60);
    EXPECT_GT (verticals.getPixelAt (9, 60).getAlpha(), 60);
    EXPECT_EQ (verticals.getPixelAt (10, 60).getAlpha(), 0);
    EXPECT_EQ (verticals.getPixelAt (7, 23).getAlpha(), 0);
    EXPECT_EQ (horizontals.getPixelAt (100, 3).getAlpha(), 0);
    EXPECT_EQ (horizontals.getPixelAt (53, 7).getAlpha(), 0);
}

TEST (ScrollbarFader, TheLafPadsNarrowThumbsBy2LimitsTheStartAndDrawsNoEmptyThumb)
{
    ScrollbarFader::Laf laf;
    juce::ScrollBar vertical (true);

    // Left: an 8-pixel bar (padding 2). Right: a 14 x 200 bar whose thumb
    // starts at 260, limited to 200, drawn in an image 240 high to show it.
    const auto image = test::renderImage (34, 240, [&] (juce::Graphics& g)
    {
        laf.drawScrollbar (g, vertical, 0, 0, 8, 200, true, 20, 80, false, false);
        laf.drawScrollbar (g, vertical, 20, 0, 14, 200, true, 260, 40, false, false);
    });

    EXPECT_EQ (matchesViewImage (image, "scrollbar-narrow-and-limited"), "");

    EXPECT_EQ (image.getPixelAt (1, 60).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (2, 60).getAlpha(), 60);
    EXPECT_GT (image.getPixelAt (5, 60).getAlpha(), 60);
    EXPECT_EQ (image.getPixelAt (6, 60).getAlpha(), 0);

    EXPECT_EQ (image.getPixelAt (27, 203).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (27, 220).getAlpha(), 60);
    EXPECT_EQ (image.getPixelAt (27, 237).getAlpha(), 0);

    const auto empty = test::renderImage (14, 200, [&] (juce::Graphics& g)
    {
        laf.drawScrollbar (g, vertical, 0, 0, 14, 200, true, 20, 0, true, true);
    });
    EXPECT_TRUE (test::isEmptyImage (empty));
}

} // namespace
} // namespace vantor

// The widgets of script panels and images, drawn: border and fill, the
// gradient, the popup panel's inset and close button, the paint routine's
// black background, the animation painter, and the image's filmstrip frame.

#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"
#include "ui/controls/BorderPanel.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{
juce::File controlImageFolder()
{
    return juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/controls/images");
}

juce::File controlRenderFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("renders");
}

juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

const juce::Colour red (0xffff0000), blue (0xff0000ff), green (0xff00ff00);

// Equal within 3 per channel (edges are anti-aliased or resampled).
::testing::AssertionResult near (juce::Colour actual, juce::Colour expected)
{
    const auto d = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b); };

    if (d (actual.getAlpha(), expected.getAlpha()) <= 3 && d (actual.getRed(), expected.getRed()) <= 3
        && d (actual.getGreen(), expected.getGreen()) <= 3 && d (actual.getBlue(), expected.getBlue()) <= 3)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not " << expected.toDisplayString (true);
}
} // namespace

TEST (BorderPanel, StartState)
{
    BorderPanel p (nullptr);
    EXPECT_EQ (p.itemColour, juce::Colour (0xffffffff));
    EXPECT_EQ (p.itemColour2, juce::Colour (0xffffffff));
    EXPECT_EQ (p.borderColour, juce::Colour (0xff000000));
    EXPECT_FLOAT_EQ (p.borderSize, 1.0f);
    EXPECT_EQ (p.getCloseButton().getParentComponent(), &p);
    EXPECT_TRUE (p.getCloseButton().getNormalImage().isValid());
    EXPECT_EQ (p.getCloseButton().getNormalImage().getWidth(), 48);
}

TEST (BorderPanel, BorderOfTwoAroundAFillInsetByOne)
{
    BorderPanel p (nullptr);
    p.itemColour = p.itemColour2 = red;
    p.borderColour = blue;
    p.borderSize = 2.0f;
    p.borderRadius = 0.0f;
    p.setSize (20, 20);

    const auto image = snapshot (p);

    // The rectangle (1, 1, 18, 18) is filled, its 2-pixel outline covers
    // the pixels 0 and 1 (and 18 and 19) of each side.
    for (const auto& pt : { juce::Point<int> (0, 10), { 1, 10 }, { 19, 10 }, { 18, 10 }, { 10, 0 }, { 10, 1 }, { 10, 19 } })
        EXPECT_TRUE (near (image.getPixelAt (pt.x, pt.y), blue)) << pt.toString();

    for (const auto& pt : { juce::Point<int> (2, 10), { 10, 10 }, { 17, 17 }, { 2, 2 } })
        EXPECT_TRUE (near (image.getPixelAt (pt.x, pt.y), red)) << pt.toString();
}

TEST (BorderPanel, DifferentColoursGiveAVerticalGradient)
{
    BorderPanel p (nullptr);
    p.itemColour = red;
    p.itemColour2 = blue;
    p.borderSize = 0.0f;
    p.setSize (10, 100);

    const auto image = snapshot (p);
    const auto top = image.getPixelAt (5, 0), middle = image.getPixelAt (5, 50), bottom = image.getPixelAt (5, 99);

    EXPECT_GT (top.getRed(), 245);
    EXPECT_LT (top.getBlue(), 10);
    EXPECT_GT (bottom.getBlue(), 245);
    EXPECT_LT (bottom.getRed(), 10);
    EXPECT_NEAR (middle.getRed(), 127, 6);
    EXPECT_NEAR (middle.getBlue(), 127, 6);

    // Equal colours with a border of 0 fill the whole panel.
    p.itemColour2 = red;
    const auto flat = snapshot (p);
    EXPECT_EQ (flat.getPixelAt (0, 0), red);
    EXPECT_EQ (flat.getPixelAt (9, 99), red);
}

TEST (BorderPanel, SmallPopupPanelDrawsNoFillButItsCloseButton)
{
    BorderPanel p (nullptr);
    p.itemColour = p.itemColour2 = red;
    p.borderSize = 0.0f;
    p.isPopupPanel = true;
    p.setSize (24, 24);

    EXPECT_TRUE (p.getCloseButton().isVisible());
    EXPECT_EQ (p.getCloseButton().getBounds(), juce::Rectangle<int> (0, 0, 24, 24));

    const auto image = snapshot (p);

    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            ASSERT_LE (image.getPixelAt (x, y).getRed(), image.getPixelAt (x, y).getGreen()) << x << ", " << y;

    // A larger popup panel with a border: the fill 12 pixels inside, the
    // button at the top right.
    p.borderSize = 2.0f;
    p.setSize (100, 60);
    EXPECT_EQ (p.getCloseButton().getBounds(), juce::Rectangle<int> (76, 0, 24, 24));
    const auto larger = snapshot (p);
    EXPECT_EQ (larger.getPixelAt (50, 30), red);
    EXPECT_EQ (larger.getPixelAt (5, 30).getAlpha(), 0);
    EXPECT_EQ (larger.getPixelAt (11, 30).getAlpha(), 0);

    // Without a border a popup panel is filled whole (only the inner size
    // decides whether anything is drawn).
    p.borderSize = 0.0f;
    EXPECT_EQ (snapshot (p).getPixelAt (5, 30), red);

    // Not a popup panel: the button goes.
    p.isPopupPanel = false;
    p.setSize (90, 60);
    EXPECT_FALSE (p.getCloseButton().isVisible());

    int closes = 0;
    p.onClose = [&closes] { ++closes; };
    p.buttonClicked (&p.getCloseButton());
    EXPECT_EQ (closes, 1);
}

TEST (BorderPanel, OpaquePanelWithAPaintRoutineAndNoActionsIsBlack)
{
    DrawActions::Handler handler;
    BorderPanel p (&handler);
    p.itemColour = p.itemColour2 = red;
    p.usePaintRoutine = true;
    p.setOpaque (true);
    p.setSize (30, 30);

    const auto image = snapshot (p);
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0xff000000));
    EXPECT_EQ (image.getPixelAt (15, 15), juce::Colour (0xff000000));

    // Not opaque: nothing at all.
    p.setOpaque (false);
    EXPECT_EQ (snapshot (p).getPixelAt (15, 15).getAlpha(), 0);
}

TEST (BorderPanel, AnAnimationPainterAlonePaintsThePanel)
{
    DrawActions::Handler handler;
    BorderPanel p (&handler);
    p.itemColour = p.itemColour2 = red;
    p.borderSize = 0.0f;
    p.setSize (30, 30);

    bool animationExists = true;
    p.animationPainter = [&animationExists] (juce::Graphics& g, juce::Rectangle<int>)
    {
        if (animationExists)
            g.fillAll (green);

        return animationExists;
    };

    EXPECT_EQ (snapshot (p).getPixelAt (15, 15), green);

    animationExists = false;
    EXPECT_EQ (snapshot (p).getPixelAt (15, 15), red);
}

TEST (BorderPanel, StoredLookOfFourPanels)
{
    // Border with radius, gradient with border, popup panel, plain fill
    // (tolerance: ImageComparison.h's 8 per channel on 0.5 % of the pixels).
    juce::Component canvas;
    canvas.setSize (260, 80);

    struct Background : public juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff252525)); }
    } background;

    canvas.addAndMakeVisible (background);
    background.setBounds (canvas.getLocalBounds());

    BorderPanel a (nullptr), b (nullptr), c (nullptr), d (nullptr);
    a.itemColour = a.itemColour2 = juce::Colour (0xff406080);
    a.borderColour = juce::Colours::white;
    a.borderSize = 2.0f;
    a.borderRadius = 6.0f;
    b.itemColour = juce::Colour (0xffa04040);
    b.itemColour2 = juce::Colour (0xff202020);
    b.borderColour = juce::Colour (0xffffc000);
    b.borderSize = 3.0f;
    c.isPopupPanel = true;
    c.itemColour = c.itemColour2 = juce::Colour (0xff308030);
    c.borderSize = 1.0f;
    c.borderRadius = 3.0f;
    d.itemColour = d.itemColour2 = juce::Colour (0x80ffffff);
    d.borderSize = 0.0f;

    int x = 5;

    for (auto* p : { &a, &b, &c, &d })
    {
        canvas.addAndMakeVisible (p);
        p->setBounds (x, 10, 60, 60);
        x += 64;
    }

    EXPECT_EQ (checkAgainstReference (snapshot (canvas), controlImageFolder(), controlRenderFolder(), "border-panels"), juce::String());
}

//==============================================================================
TEST (ImageComponentWithMouseCallback, OffsetDrawsTheRowsOfTheComponentsAspect)
{
    // 100 x 400: rows 0 ... 99 red, 100 ... 149 green, 150 ... blue.
    juce::Image strip (juce::Image::ARGB, 100, 400, true);
    {
        juce::Graphics g (strip);
        g.setColour (red);
        g.fillRect (0, 0, 100, 100);
        g.setColour (green);
        g.fillRect (0, 100, 100, 50);
        g.setColour (blue);
        g.fillRect (0, 150, 100, 250);
    }

    ImageComponentWithMouseCallback c;
    c.setSize (200, 100);
    c.setImage (strip);
    c.setOffset (100);

    EXPECT_EQ (c.getSourceArea(), juce::Rectangle<int> (0, 100, 100, 50));

    const auto image = snapshot (c);

    for (const auto& pt : { juce::Point<int> (0, 0), { 199, 0 }, { 100, 50 }, { 0, 97 }, { 199, 97 } })
        EXPECT_TRUE (near (image.getPixelAt (pt.x, pt.y), green)) << pt.toString();

    // Half the alpha; an alpha outside 0 ... 1 is drawn clamped.
    c.setAlpha (0.5f);
    EXPECT_NEAR (snapshot (c).getPixelAt (100, 50).getAlpha(), 128, 2);
    c.setAlpha (3.0f);
    EXPECT_EQ (snapshot (c).getPixelAt (100, 50).getAlpha(), 255);

    // No image: nothing drawn.
    c.setImage ({});
    EXPECT_EQ (snapshot (c).getPixelAt (100, 50).getAlpha(), 0);
}

TEST (ImageComponentWithMouseCallback, StartStateAndScaleAtLeastATenth)
{
    ImageComponentWithMouseCallback c;
    EXPECT_FLOAT_EQ (c.getImageAlpha(), 1.0f);
    EXPECT_EQ (c.getOffset(), 0);
    EXPECT_DOUBLE_EQ (c.getScale(), 1.0);

    for (const auto& [given, stored] : { std::pair<double, double> { 0.01, 0.1 }, { -3.0, 0.1 }, { 0.1, 0.1 }, { 2.5, 2.5 } })
    {
        c.setScale (given);
        EXPECT_DOUBLE_EQ (c.getScale(), stored) << given;
    }
}

// Buffered, a panel keeps its picture in an image of its size, as JUCE's
// buffering does; a panel too large for one (a long list in a viewport)
// paints unbuffered instead of asking for an image without pixels.
TEST (BorderPanel, ABufferedPanelKeepsAnImageOnlyWithinTheBound)
{
    for (const auto side : { 50, 100000 })
    {
        juce::Component window;
        window.setSize (60, 40);
        BorderPanel p (nullptr);
        p.itemColour = p.itemColour2 = red;
        p.borderSize = 0.0f;
        window.addAndMakeVisible (p);
        p.setBounds (0, 0, side, side);

        p.setBuffered (true);
        EXPECT_TRUE (p.isBuffered());

        const auto image = snapshot (window);
        EXPECT_TRUE (near (image.getPixelAt (20, 20), red)) << side;

        p.setBuffered (false);
        EXPECT_FALSE (p.isBuffered());
    }
}

} // namespace vantor::test

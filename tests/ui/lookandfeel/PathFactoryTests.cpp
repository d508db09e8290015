// Icon sets, the path fitting helpers and the icon button.

#include "ui/lookandfeel/ChainBarPathFactory.h"
#include "ui/lookandfeel/VantorShapeButton.h"

#include "tests/ui/lookandfeel/LookAndFeelTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantor
{
namespace
{

// Checks how icon names become paths, how paths are fitted into an area, and how an icon button
// picks its shape and colour. The button tests use a factory of plain rectangles and call the
// painting directly, so a single pixel tells which colour or shape is shown. Clicks go through the
// message loop instead and must be pumped before their effect can be read. The icon drawings
// themselves are held against a stored picture.
TEST (ChainBarPathFactory, NamesAreNormalisedAndListedAfterTheFirstCall)
{
    ChainBarPathFactory factory;
    EXPECT_EQ (factory.getId(), "Processor Icons");
    EXPECT_TRUE (factory.getIdList().isEmpty());

    // An unknown name gives an empty path, yet the call has a side effect: it fills the id list,
    // which was empty until now. The list can therefore be compared only after this line.
    EXPECT_TRUE (factory.createPath ("no such icon").isEmpty());

    const juce::StringArray expected { "midi", "gain", "pitch", "fx", "sample-start", "group-fade", "speaker",
                                       "fft", "stereo", "osc", "cpu", "master-effects", "script",
                                       "polyphonic-effects", "voice-start-modulator", "time-variant-modulator",
                                       "envelope" };
    EXPECT_EQ (factory.getIdList(), expected);

    const auto sampleStart = factory.createPath ("sample-start");
    EXPECT_FALSE (sampleStart.isEmpty());
    // Upper case and the space are mapped, so "Sample Start" finds "sample-start"; an underscore
    // is not mapped, and that name finds nothing.
    EXPECT_TRUE (factory.createPath ("Sample Start") == sampleStart);
    EXPECT_TRUE (factory.createPath ("sample_start").isEmpty());
    EXPECT_TRUE (factory.createPath ("pitch") == factory.createPath ("osc"));
    EXPECT_EQ (factory.getIdList(), expected);

    // Every icon has a shape of its own (apart from the shared pair).
    juce::Array<juce::Path> shapes;

    for (const auto& name : expected)
    {
        SCOPED_TRACE (name);
        const auto p = factory.createPath (name);
        EXPECT_FALSE (p.isEmpty());

        // Each icon is compared with the ones before it, so a pair is tested once. osc has the
        // same path as pitch, which stands earlier in the list, and would fail here.
        if (name != "osc")
        {
            for (const auto& other : shapes)
                EXPECT_FALSE (p == other);
        }

        shapes.add (p);
    }

    EXPECT_TRUE (factory.getFirstList().isEmpty());
    EXPECT_TRUE (factory.getSecondList().isEmpty());

    // The drawings themselves: all seventeen in a row, each fitted into 32 x 32.
    const auto sheet = test::renderImage (17 * 36, 36, [&] (juce::Graphics& g)
    {
        g.setColour (juce::Colours::white);

        for (int i = 0; i < expected.size(); ++i)
        {
            auto p = factory.createPath (expected[i]);
            // Cells are 36 pixels apart with a margin of 2: the last icon, index 16, starts at 2 +
            // 36 x 16 = 578 and ends at 610 of the 612 pixels.
            PathHelpers::scalePathIntoArea (p, { 2.0f + 36.0f * (float) i, 2.0f, 32.0f, 32.0f });
            g.fillPath (p);
        }
    });
    EXPECT_EQ (test::matchesReference (sheet, "chain-icons"), "");
}

TEST (PathHelpers, CanScaleToFit)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    // The smallest positive float is finite but not a normal number. It separates the two guards:
    // canScaleToFit refuses it as a position, canFitInto accepts it.
    constexpr auto denormal = std::numeric_limits<float>::denorm_min();

    juce::Path finitePath;
    finitePath.addRectangle (1.0f, 2.0f, 10.0f, 5.0f);

    juce::Path nanPath;
    nanPath.startNewSubPath (nan, 0.0f);
    nanPath.lineTo (5.0f, 5.0f);

    struct Case
    {
        const juce::Path* path;
        juce::Rectangle<float> area;
        bool expected;
    };

    // An area of no width passes even when its x is NaN, so emptiness outweighs a bad position. A
    // path with a NaN point is refused even for an empty area, so the path is judged whatever the
    // area is.
    const Case cases[] = {
        { &finitePath, { 0.0f, 0.0f, 20.0f, 20.0f }, true },
        { &finitePath, { 0.0f, 0.0f, 0.0f, 20.0f }, true },
        { &finitePath, { nan, 0.0f, 0.0f, 20.0f }, true },
        { &finitePath, { nan, 0.0f, 20.0f, 20.0f }, false },
        { &finitePath, { 0.0f, inf, 20.0f, 20.0f }, false },
        { &finitePath, { denormal, 0.0f, 20.0f, 20.0f }, false },
        { &nanPath, { 0.0f, 0.0f, 20.0f, 20.0f }, false },
        { &nanPath, { 0.0f, 0.0f, 0.0f, 0.0f }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.area.toString().toStdString());
        EXPECT_EQ (PathHelpers::canScaleToFit (*c.path, c.area), c.expected);
    }

    // The strict guard refuses an empty area too.
    const Case strict[] = {
        { &finitePath, { 0.0f, 0.0f, 20.0f, 20.0f }, true },
        { &finitePath, { denormal, 0.0f, 20.0f, 20.0f }, true },
        { &finitePath, { 0.0f, 0.0f, 0.0f, 20.0f }, false },
        { &finitePath, { 0.0f, 0.0f, 20.0f, -1.0f }, false },
        { &finitePath, { nan, 0.0f, 20.0f, 20.0f }, false },
        { &finitePath, { 0.0f, inf, 20.0f, 20.0f }, false },
        { &nanPath, { 0.0f, 0.0f, 20.0f, 20.0f }, false },
    };

    for (const auto& c : strict)
    {
        SCOPED_TRACE ("strict " + c.area.toString().toStdString());
        EXPECT_EQ (PathHelpers::canFitInto (*c.path, c.area), c.expected);
    }

    // Fitting keeps proportions and centres; a path that cannot be fitted
    // stays as it is.
    auto p = finitePath;
    // The path is 10 x 5, so the scale is the smaller of 40 / 10 = 4 and 40 / 5 = 8. That gives 40
    // x 20, and half of the 20 spare rows puts its top at y = 10.
    PathHelpers::scalePathIntoArea (p, { 0.0f, 0.0f, 40.0f, 40.0f });
    EXPECT_EQ (p.getBounds(), juce::Rectangle<float> (0.0f, 10.0f, 40.0f, 20.0f));

    p = finitePath;
    PathHelpers::scalePathIntoArea (p, { nan, 0.0f, 40.0f, 40.0f });
    EXPECT_TRUE (p == finitePath);
}

// An icon set of solid squares, so that a pixel in the middle shows the
// button's current colour.
struct SquareFactory : public PathFactory
{
    juce::Path createPath (const juce::String& name) const override
    {
        juce::Path p;

        if (name == "square")
            p.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
        else if (name == "wide")
            p.addRectangle (0.0f, 0.0f, 20.0f, 5.0f);

        return p;
    }
};

// Paints the button itself (without its drop-shadow effect) at rest, under
// the mouse or pressed.
struct ProbeButton : public VantorShapeButton
{
    using VantorShapeButton::VantorShapeButton;

    // The mouse state comes in as arguments, so no mouse events are needed. Set the button's size
    // first, since the image takes it.
    juce::Image draw (bool over = false, bool down = false)
    {
        return test::renderImage (getWidth(), getHeight(), [&] (juce::Graphics& g) { paintButton (g, over, down); });
    }
};

// Colours read back from premultiplied pixels may be one step off.
::testing::AssertionResult closeTo (juce::Colour actual, juce::uint32 expected)
{
    const juce::Colour e (expected);

    // Turning a premultiplied value back multiplies it by 255 / alpha, so at alpha 0x80 one step
    // of rounding grows to about 2. Hence the wider tolerance for the colours than for alpha.
    if (std::abs (actual.getAlpha() - e.getAlpha()) <= 1 && std::abs (actual.getRed() - e.getRed()) <= 2
        && std::abs (actual.getGreen() - e.getGreen()) <= 2 && std::abs (actual.getBlue() - e.getBlue()) <= 2)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << actual.toString() << " is not " << e.toString();
}

constexpr juce::uint32 onAtRest = 0xcc90ffb1;

juce::Colour middleOf (ProbeButton& b, bool over = false)
{
    return b.draw (over).getPixelAt (b.getWidth() / 2, b.getHeight() / 2);
}

TEST (VantorShapeButton, ColoursFollowTheToggleState)
{
    SquareFactory factory;
    ProbeButton button ("square", nullptr, factory, "wide");
    button.setSize (24, 24);

    EXPECT_TRUE (closeTo (middleOf (button), 0x80ffffff));
    EXPECT_TRUE (closeTo (middleOf (button, true), 0xccffffff));

    button.setToggleStateAndUpdateIcon (true);
    EXPECT_TRUE (button.getToggleState());
    EXPECT_TRUE (closeTo (middleOf (button), onAtRest));

    // Off again: back to the colours right after construction.
    EXPECT_TRUE (closeTo (middleOf (button, true), 0xff90ffb1));

    button.setToggleStateAndUpdateIcon (false);
    EXPECT_TRUE (closeTo (middleOf (button), 0x80ffffff));
    EXPECT_TRUE (closeTo (middleOf (button, true), 0xccffffff));

    // Already on and not forced: nothing changes (here: colours set by hand
    // stay); forced: recoloured.
    button.setToggleStateAndUpdateIcon (true);
    // Red belongs to neither the on nor the off colours, so the pixel shows whether the calls
    // below assigned colours again.
    button.setColours (juce::Colours::red, juce::Colours::red, juce::Colours::red);
    button.setToggleStateAndUpdateIcon (true, false);
    EXPECT_TRUE (closeTo (middleOf (button), 0xffff0000));
    button.setToggleStateAndUpdateIcon (true, true);
    EXPECT_TRUE (closeTo (middleOf (button), onAtRest));
}

TEST (VantorShapeButton, ToggleModeSwitchesShapeAndColoursOnClicks)
{
    SquareFactory factory;

    struct Counter : public juce::Button::Listener
    {
        void buttonClicked (juce::Button*) override { ++clicks; }
        int clicks = 0;
    } listener;

    ProbeButton button ("square", &listener, factory, "wide");
    button.setSize (40, 40);
    button.setToggleModeWithColourChange();
    // The second call must add nothing. If it made each click flip the state twice, the button
    // would be off again after the first click and the check for the on state would fail.
    button.setToggleModeWithColourChange();

    // Off shows the wide shape: the top rows of the button stay empty.
    auto image = button.draw();
    // Kept in proportion, the 20 x 5 shape is at most 10 pixels high in a 40 pixel square, so in
    // the middle it stays well clear of row 4, which the square shape covers.
    EXPECT_EQ (image.getPixelAt (20, 4).getAlpha(), 0);

    // triggerClick only posts a message and returns before the click is handled, so the state may
    // not be read until the loop has run and the listener has counted.
    button.triggerClick();
    EXPECT_TRUE (test::pumpUntil ([&] { return listener.clicks == 1; }));
    EXPECT_TRUE (button.getToggleState());
    image = button.draw();
    EXPECT_TRUE (closeTo (image.getPixelAt (20, 4), onAtRest));

    button.triggerClick();
    EXPECT_TRUE (test::pumpUntil ([&] { return listener.clicks == 2; }));
    EXPECT_FALSE (button.getToggleState());
    EXPECT_TRUE (closeTo (middleOf (button), 0x80ffffff));
}

} // namespace
} // namespace vantor

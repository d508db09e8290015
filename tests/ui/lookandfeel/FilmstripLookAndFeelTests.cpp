// The filmstrip look-and-feel: frame choice for sliders and toggles, the
// frame's place, size and opacity, and the filmstrips that are drawn like
// the base look-and-feel (counts or sizes that leave no whole frame).

#include "ui/lookandfeel/FilmstripLookAndFeel.h"

#include "tests/ui/lookandfeel/LookAndFeelTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantor
{
namespace
{

using test::renderImage;

// A strip of `frames` frames of 4 x 4 pixels, top to bottom; frame i is
// filled with the colour (i, 255 - i, 7).
juce::Image makeStrip (int frames, bool vertical = true)
{
    juce::Image image (juce::Image::ARGB, vertical ? 4 : 4 * frames, vertical ? 4 * frames : 4, true,
                       juce::SoftwareImageType());

    for (int i = 0; i < frames; ++i)
        image.clear (vertical ? juce::Rectangle<int> (0, 4 * i, 4, 4) : juce::Rectangle<int> (4 * i, 0, 4, 4),
                     juce::Colour ((juce::uint8) i, (juce::uint8) (255 - i), (juce::uint8) 7));

    return image;
}

int frameShown (const juce::Image& render)
{
    const auto c = render.getPixelAt (1, 1);
    return c.getAlpha() == 0 ? -1 : c.getRed();
}

juce::Image paintSlider (juce::LookAndFeel_V2& laf, juce::Slider& slider)
{
    return renderImage (slider.getWidth(), slider.getHeight(), [&] (juce::Graphics& g)
    {
        laf.drawRotarySlider (g, 0, 0, slider.getWidth(), slider.getHeight(), 0.0f, 0.0f, 1.0f, slider);
    });
}

juce::Image paintToggle (juce::LookAndFeel_V2& laf, juce::ToggleButton& button, bool highlighted, bool down)
{
    return renderImage (button.getWidth(), button.getHeight(), [&] (juce::Graphics& g)
    {
        laf.drawToggleButton (g, button, highlighted, down);
    });
}

TEST (FilmstripLookAndFeel, SliderFramesFollowTheValue)
{
    FilmstripLookAndFeel laf;
    laf.setFilmstripImage (makeStrip (128), 128, true);

    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    slider.setSize (40, 40);

    struct Case
    {
        double value;
        int frame;
    };

    for (const auto& c : { Case { 1.0, 127 }, Case { 1.0 - 1.0e-6, 126 }, Case { 0.0, 0 }, Case { 0.5, 63 } })
    {
        slider.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (frameShown (paintSlider (laf, slider)), c.frame) << c.value;
    }

    // Side by side works the same way.
    laf.setFilmstripImage (makeStrip (128, false), 128, false);
    slider.setValue (1.0, juce::dontSendNotification);
    EXPECT_EQ (frameShown (paintSlider (laf, slider)), 127);
}

TEST (FilmstripLookAndFeel, FrameSizeTimesScaleFromTheTopLeftAndHalfOpacityWhenDisabled)
{
    FilmstripLookAndFeel laf;
    laf.setFilmstripImage (makeStrip (10), 10, true);
    laf.setScaleFactor (2.5f);

    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    slider.setSize (40, 30);

    auto image = paintSlider (laf, slider);

    // 4 x 2.5 = 10 pixels of frame 0, nothing beyond, whatever the size.
    EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), 0xff00ff07u);
    EXPECT_EQ (image.getPixelAt (9, 9).getARGB(), 0xff00ff07u);
    EXPECT_EQ (image.getPixelAt (10, 5).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (5, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (39, 29).getAlpha(), 0);

    slider.setEnabled (false);
    image = paintSlider (laf, slider);
    EXPECT_NEAR (image.getPixelAt (5, 5).getAlpha(), 0x80, 1);
    EXPECT_EQ (image.getPixelAt (5, 5).getGreen(), 0xff);
}

TEST (FilmstripLookAndFeel, ScriptScalesOutsideAnyZoomAreLimited)
{
    // The drawn size (frame size times scale) becomes whole pixels: a scale
    // that is no number draws the frame at its own size, one beyond any zoom
    // at most 16 times it, a negative one draws nothing.
    FilmstripLookAndFeel laf;
    laf.setFilmstripImage (makeStrip (10), 10, true);

    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    slider.setSize (80, 80);

    struct Case
    {
        float scale;
        int drawnSize;
    };

    const auto inf = std::numeric_limits<float>::infinity();

    for (const auto& c : { Case { std::numeric_limits<float>::quiet_NaN(), 4 }, Case { inf, 64 }, Case { 1.0e30f, 64 },
                           Case { -inf, 0 }, Case { -2.0f, 0 } })
    {
        SCOPED_TRACE (c.scale);
        laf.setScaleFactor (c.scale);
        const auto image = paintSlider (laf, slider);

        if (c.drawnSize > 0)
            EXPECT_EQ (image.getPixelAt (c.drawnSize - 1, c.drawnSize - 1).getARGB(), 0xff00ff07u);

        EXPECT_EQ (image.getPixelAt (c.drawnSize, c.drawnSize).getAlpha(), 0);
    }
}

TEST (FilmstripLookAndFeel, ToggleFrames)
{
    FilmstripLookAndFeel laf;
    juce::ToggleButton button ("Sustain");
    button.setSize (40, 30);

    laf.setFilmstripImage (makeStrip (2), 2, true);

    for (const auto on : { false, true })
    {
        button.setToggleState (on, juce::dontSendNotification);
        EXPECT_EQ (frameShown (paintToggle (laf, button, true, true)), on ? 1 : 0);
    }

    // Off, on, down off, down on, hover off, hover on; down wins over hover.
    laf.setFilmstripImage (makeStrip (6), 6, true);

    struct Case
    {
        bool on, highlighted, down;
        int frame;
    };

    for (const auto& c : { Case { false, false, false, 0 }, Case { true, false, false, 1 }, Case { false, false, true, 2 },
                           Case { true, true, true, 3 }, Case { false, true, false, 4 }, Case { true, true, false, 5 } })
    {
        button.setToggleState (c.on, juce::dontSendNotification);
        EXPECT_EQ (frameShown (paintToggle (laf, button, c.highlighted, c.down)), c.frame)
            << c.on << c.highlighted << c.down;
    }

    // Three frames are not a toggle strip: the base draws the button.
    GlobalVantorLookAndFeel base;
    laf.setFilmstripImage (makeStrip (3), 3, true);
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (test::sameImage (paintToggle (laf, button, false, false), paintToggle (base, button, false, false)));
}

TEST (FilmstripLookAndFeel, StripCountsThatLeaveNoWholeFrameDrawLikeTheBase)
{
    GlobalVantorLookAndFeel base;

    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.7, juce::dontSendNotification);
    slider.setSize (60, 48);

    juce::ToggleButton button ("Mono");
    button.setSize (60, 28);

    // A 10-pixel image: counts below one or above the height; and no image.
    const juce::Image tenPixels = makeStrip (1).rescaled (4, 10);

    struct Case
    {
        juce::Image image;
        int strips;
    };

    for (const auto& c : { Case { tenPixels, -3 }, Case { tenPixels, 0 }, Case { tenPixels, 500 }, Case { {}, 2 } })
    {
        SCOPED_TRACE (c.strips);
        FilmstripLookAndFeel laf;
        laf.setFilmstripImage (c.image, c.strips, true);

        EXPECT_TRUE (test::sameImage (paintSlider (laf, slider), paintSlider (base, slider)));
        EXPECT_TRUE (test::sameImage (paintToggle (laf, button, false, false), paintToggle (base, button, false, false)));
    }

    // The frame sizes: integer division, the remainder rows lost; a null
    // image gives 0 x 0; a count of 0 keeps the previous size.
    FilmstripLookAndFeel laf;
    laf.setFilmstripImage (tenPixels, 3, true);
    EXPECT_EQ (laf.getFrameHeight(), 3);
    EXPECT_EQ (laf.getFrameWidth(), 4);
    laf.setFilmstripImage (tenPixels, 0, true);
    EXPECT_EQ (laf.getFrameHeight(), 3);
    laf.setFilmstripImage ({}, 2, true);
    EXPECT_EQ (laf.getFrameHeight(), 0);
    EXPECT_EQ (laf.getFrameWidth(), 0);
}

TEST (FilmstripLookAndFeel, AnEmptyRangeDrawsLikeTheBase)
{
    // A script may give a range of no length, also with a skew: there is no
    // position to pick a frame by, so the knob is the base's.
    GlobalVantorLookAndFeel base;
    FilmstripLookAndFeel laf;
    laf.setFilmstripImage (makeStrip (16), 16, true);

    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setSize (40, 40);
    slider.setRange (2.0, 2.0);
    EXPECT_TRUE (test::sameImage (paintSlider (laf, slider), paintSlider (base, slider)));

    slider.setSkewFactor (0.3);
    EXPECT_TRUE (test::sameImage (paintSlider (laf, slider), paintSlider (base, slider)));

    // A range of some length shows its frames again.
    slider.setRange (0.0, 1.0);
    slider.setValue (1.0, juce::dontSendNotification);
    EXPECT_EQ (frameShown (paintSlider (laf, slider)), 15);
}

} // namespace
} // namespace vantor

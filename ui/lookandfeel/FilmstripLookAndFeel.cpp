#include "ui/lookandfeel/FilmstripLookAndFeel.h"

#include <cmath>

namespace vantor
{

void FilmstripLookAndFeel::setFilmstripImage (const juce::Image& image, int newNumStrips, bool shouldBeVertical)
{
    filmstrip = image;
    numStrips = newNumStrips;
    isVertical = shouldBeVertical;

    if (numStrips == 0)
        return;

    if (! filmstrip.isValid())
    {
        heightOfEachStrip = 0;
        widthOfEachStrip = 0;
        return;
    }

    heightOfEachStrip = isVertical ? filmstrip.getHeight() / numStrips : filmstrip.getHeight();
    widthOfEachStrip = isVertical ? filmstrip.getWidth() : filmstrip.getWidth() / numStrips;
}

void FilmstripLookAndFeel::setScaleFactor (float newScaleFactor)
{
    // The drawn size is cast to whole pixels: a scale from a script that is
    // no number or beyond any interface's zoom must not reach that cast.
    scaleFactor = std::isnan (newScaleFactor) ? 1.0f : juce::jlimit (0.0f, maxScaleFactor, newScaleFactor);
}

bool FilmstripLookAndFeel::hasUsableFilmstrip() const noexcept
{
    // A strip count or image that leaves no whole frame (counts below one or
    // above the image size come from scripts) is drawn like the base.
    return filmstrip.isValid() && numStrips >= 1 && widthOfEachStrip >= 1 && heightOfEachStrip >= 1;
}

void FilmstripLookAndFeel::drawFrame (juce::Graphics& g, const juce::Component& c, int index) const
{
    const auto source = isVertical ? juce::Rectangle<int> (0, index * heightOfEachStrip, widthOfEachStrip, heightOfEachStrip)
                                   : juce::Rectangle<int> (index * widthOfEachStrip, 0, widthOfEachStrip, heightOfEachStrip);
    const auto frame = filmstrip.getClippedImage (source);

    g.setColour (c.isEnabled() ? juce::Colours::black : juce::Colours::black.withAlpha ((juce::uint8) 0x80));

    const auto tw = (int) ((float) widthOfEachStrip * scaleFactor);
    const auto th = (int) ((float) heightOfEachStrip * scaleFactor);

    if (frame.isValid() && g.getClipBounds().intersects (juce::Rectangle<int> (0, 0, tw, th)))
        g.drawImageTransformed (frame, juce::AffineTransform::scale ((float) tw / (float) widthOfEachStrip,
                                                                     (float) th / (float) heightOfEachStrip));
}

void FilmstripLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                             float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // A range of no length (or none at all) has no position to show a frame
    // for: the knob is drawn as the base draws it.
    const auto length = slider.getMaximum() - slider.getMinimum();

    if (! hasUsableFilmstrip() || ! std::isfinite (length) || length <= 0.0)
    {
        GlobalVantorLookAndFeel::drawRotarySlider (g, x, y, width, height, sliderPos, rotaryStartAngle,
                                                   rotaryEndAngle, slider);
        return;
    }

    const auto p = getNormalisedValue (slider);
    drawFrame (g, slider, (int) (p * (numStrips - 1)));
}

void FilmstripLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                             bool shouldDrawAsHighlighted, bool shouldDrawAsDown)
{
    if (! hasUsableFilmstrip() || (numStrips != 2 && numStrips != 6))
    {
        GlobalVantorLookAndFeel::drawToggleButton (g, button, shouldDrawAsHighlighted, shouldDrawAsDown);
        return;
    }

    const auto on = button.getToggleState() ? 1 : 0;

    if (numStrips == 2)
    {
        drawFrame (g, button, on);
        return;
    }

    const auto base = shouldDrawAsDown ? 2 : (shouldDrawAsHighlighted ? 4 : 0);
    drawFrame (g, button, base + on);
}

} // namespace vantor

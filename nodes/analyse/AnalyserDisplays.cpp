/*
 * Sizes, colours and paints the three analyser displays, leaving the curves themselves to their
 * drawing bases. Each constructor ends in setUp, so a display has its look-and-feel and its fixed
 * size before it is first painted.
 */
#include "nodes/analyse/AnalyserDisplays.h"

namespace nodalis::analyse::ui
{

namespace
{

// Must be called from the display's own constructor: getFixedBounds is virtual and would not reach
// the display's version while a base is still being constructed.
template <typename C>
void setUp (C& c)
{
    // The base's own look-and-feel, now that the component exists.
    c.setSpecialLookAndFeel (c.getSpecialLookAndFeel(), false);
    const auto b = c.getFixedBounds();
    c.setSize (b.getWidth(), b.getHeight());
}

} // namespace

juce::Colour getSimpleDisplayColour (int colourType)
{
    switch (colourType)
    {
        case vantor::RingBufferComponentBase::bgColour: return juce::Colour (0xff333333);
        case vantor::RingBufferComponentBase::fillColour: return juce::Colours::white.withAlpha ((juce::uint8) 0xb2);
        case vantor::RingBufferComponentBase::lineColour: return juce::Colours::white;
        default: return juce::Colours::transparentBlack;
    }
}

simple_osc_display::simple_osc_display() { setUp (*this); }

simple_fft_display::simple_fft_display()
{
    fftProperties.domain = 1;
    setUp (*this);
}

double simple_fft_display::getSamplerate() const
{
    // The comparison also fails for a rate that is not a number, so the spectrum is drawn with a
    // positive rate in each case.
    const auto rate = rb != nullptr ? rb->getSamplerate() : 0.0;
    return rate > 0.0 ? rate : 44100.0;
}

void simple_fft_display::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff717171));
    g.drawRect (getLocalBounds(), 1);
    drawSpectrum (g);
}

simple_gon_display::simple_gon_display() { setUp (*this); }

juce::Colour simple_gon_display::getColourForAnalyserBase (int colourType)
{
    if (usesOwnColours())
        return isColourSpecified (colourType) ? findColour (colourType) : juce::Colours::transparentBlack;

    return getSimpleDisplayColour (colourType);
}

void simple_gon_display::paint (juce::Graphics& g)
{
    getDrawingMethods().drawAnalyserBackground (g, *this, getLocalBounds().toFloat());
    paintSpacialDots (g);
}

} // namespace nodalis::analyse::ui

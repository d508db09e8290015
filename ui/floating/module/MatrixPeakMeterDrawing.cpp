/*
 * Paints one peak bar or segment column per channel and finds the colours for them. The drawing
 * resolves its colours first, fills the background, cuts the padded area into equal tracks and
 * then walks the channels once. Continuous bars are painted inside that loop, while segments are
 * gathered in rectangle lists that are painted together after it.
 */
#include "ui/floating/module/MatrixPeakMeter.h"

namespace vantor
{

namespace
{

juce::Colour getDefaultMeterColour (int colourId)
{
    switch (colourId)
    {
        case MatrixPeakMeter::bgColour:      return juce::Colour (0xff161616);
        case MatrixPeakMeter::trackColour:   return juce::Colour (0xff333333);
        case MatrixPeakMeter::peakColour:    return juce::Colour (0xff90ffb1);
        case MatrixPeakMeter::maxPeakColour: return juce::Colour (0xffff5b5b);
        default:                             return juce::Colours::transparentBlack;
    }
}

} // namespace

juce::Colour MatrixPeakMeter::getMeterColour (juce::Component& c, int colourId)
{
    // findColour() is called here without its parent search, so a colour set on a parent component
    // has no effect. The look-and-feel is asked whether it knows the id first, because JUCE
    // asserts when findColour() gets an unregistered one.
    if (c.isColourSpecified (colourId))
        return c.findColour (colourId);

    auto& laf = c.getLookAndFeel();

    if (laf.isColourSpecified (colourId))
        return laf.findColour (colourId);

    return getDefaultMeterColour (colourId);
}

void MatrixPeakMeter::LookAndFeelMethods::drawMatrixPeakMeter (juce::Graphics& g, const float* peakValues,
                                                               const float* maxPeakValues, int numChannels,
                                                               bool isVertical, float segmentSize, float padding,
                                                               juce::Component* c)
{
    if (c == nullptr)
        return;

    const auto bgColour = getMeterColour (*c, MatrixPeakMeter::bgColour);
    const auto trackColour = getMeterColour (*c, MatrixPeakMeter::trackColour);
    const auto valueColour = getMeterColour (*c, MatrixPeakMeter::peakColour);
    const auto markerColour = getMeterColour (*c, MatrixPeakMeter::maxPeakColour);

    g.fillAll (bgColour);

    if (numChannels <= 0 || peakValues == nullptr)
        return;

    // A negative padding would make reduced() enlarge the area and let neighbouring tracks
    // overlap.
    padding = juce::jmax (0.0f, padding);

    const auto area = c->getLocalBounds().toFloat().reduced (padding);
    const auto across = isVertical ? area.getWidth() : area.getHeight();
    const auto length = isVertical ? area.getHeight() : area.getWidth();
    // A height of 100 with padding 2 leaves 96; four channels get (96 - 3 x 2) / 4 = 22.5 each, at
    // offsets 0, 24.5, 49 and 73.5. When the gaps need more than the room there is, the thickness
    // becomes 0, not negative.
    const auto thickness = juce::jmax (0.0f, (across - (float) (numChannels - 1) * padding) / (float) numChannels);

    // A piece of the track from `start` to `end` along the meter (0 at the
    // left, or at the bottom when vertical).
    auto part = [&] (const juce::Rectangle<float>& track, float start, float end)
    {
        // Component y grows downwards: on a track from y 0 to 100, the part 0 to 30 covers y 70 to
        // 100.
        if (isVertical)
            return juce::Rectangle<float> (track.getX(), track.getBottom() - end, track.getWidth(), end - start);

        return juce::Rectangle<float> (track.getX() + start, track.getY(), end - start, track.getHeight());
    };

    juce::RectangleList<float> inactive, active, markers;

    for (int i = 0; i < numChannels; ++i)
    {
        const auto offset = (float) i * (thickness + padding);
        const auto track = isVertical ? juce::Rectangle<float> (area.getX() + offset, area.getY(), thickness, length)
                                      : juce::Rectangle<float> (area.getX(), area.getY() + offset, length, thickness);

        const auto peak = juce::jlimit (0.0f, 1.0f, peakValues[i]);
        const auto maxPeak = maxPeakValues != nullptr ? juce::jlimit (0.0f, 1.0f, maxPeakValues[i]) : 0.0f;

        if (segmentSize < 1.0f)
        {
            g.setColour (trackColour);
            g.fillRect (track);

            g.setColour (valueColour);
            g.fillRect (part (track, 0.0f, length * peak));

            if (maxPeak > 0.0f)
            {
                // At length 100 a maximum of 0.5 marks 48 to 50; at 0.01 the start is held at 0
                // and the marker is only 1 pixel long.
                const auto end = length * maxPeak;
                g.setColour (markerColour);
                g.fillRect (part (track, juce::jmax (0.0f, end - 2.0f), end));
            }

            continue;
        }

        // Sizes below 1 were handled above and the padding is not negative, so the step cannot be
        // 0.
        const auto step = segmentSize + padding;
        const auto numSegments = juce::roundToInt (length / step);
        const auto numActive = juce::roundToInt ((float) numSegments * peak);
        // Segments are compared as s + 1, so 0 matches none: with 10 segments a maximum of 0.04
        // rounds to 0 and draws no marker.
        const auto markerNumber = maxPeak > 0.0f ? juce::roundToInt ((float) numSegments * maxPeak) : 0;

        for (int s = 0; s < numSegments; ++s)
        {
            const auto segment = part (track, (float) s * step, (float) s * step + segmentSize);
            (s < numActive ? active : inactive).addWithoutMerging (segment);

            if (s + 1 == markerNumber)
                markers.addWithoutMerging (segment);
        }
    }

    // A marker segment is also in one of the other two lists, so the markers must be filled last
    // to stay visible. For continuous meters the lists are empty and nothing is drawn here.
    g.setColour (trackColour);
    g.fillRectList (inactive);
    g.setColour (valueColour);
    g.fillRectList (active);
    g.setColour (markerColour);
    g.fillRectList (markers);
}

} // namespace vantor

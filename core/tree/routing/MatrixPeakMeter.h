#pragma once

// MatrixPeakMeter: the meter that shows the peak values of a routing matrix's
// channels. So far it offers the drawing interface its panels paint through
// (LookAndFeelMethods, with the default drawing) and its colour ids; the
// meter component and its panel join it with the floating-tile panels.
//
// The default drawing: the whole component in the background colour; inside
// it, shrunk by the padding, one track per channel (stacked top to bottom for
// horizontal meters, side by side for vertical ones, with the padding between
// them). Continuous meters (segment size below 1) fill the track in the track
// colour and the value part (from the left, or from the bottom when
// vertical) in the value colour, plus a 2-pixel marker in the peak colour
// that ends at the maximum peak when one is given and above 0. Segmented
// meters draw round(length / (segment size + padding)) segments, the first
// round(segments x peak) in the value colour, the others in the track colour,
// and segment number round(segments x maximum peak) (counted from 1) in the
// peak colour.
//
// Colours come from the component (colour ids below); an id the component
// does not set comes from the component's look-and-feel, else from a built-in
// default.
//
// Threads: drawing on the message thread.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

class MatrixPeakMeter
{
public:
    enum ColourIds
    {
        bgColour = 0,
        trackColour,
        peakColour,
        maxPeakColour,
        numColourIds
    };

    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        // peakValues and (when not null) maxPeakValues hold numChannels
        // values 0 ... 1.
        virtual void drawMatrixPeakMeter (juce::Graphics& g, const float* peakValues, const float* maxPeakValues,
                                          int numChannels, bool isVertical, float segmentSize, float padding,
                                          juce::Component* c);
    };

    // The colour the drawing uses for the id (see the header comment).
    static juce::Colour getMeterColour (juce::Component& c, int colourId);
};

} // namespace vantor

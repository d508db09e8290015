#include "ui/floating/module/MatrixPeakMeter.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

const juce::Colour background (0xff000000), track (0xff404040), value (0xff00ff00), marker (0xffff0000);

// Draws the meter into an image of the component's size and answers the
// pixel colours.
struct MeterDrawing
{
    MeterDrawing (int width, int height) : image (juce::Image::ARGB, width, height, true)
    {
        component.setSize (width, height);
        component.setColour (MatrixPeakMeter::bgColour, background);
        component.setColour (MatrixPeakMeter::trackColour, track);
        component.setColour (MatrixPeakMeter::peakColour, value);
        component.setColour (MatrixPeakMeter::maxPeakColour, marker);
    }

    void draw (const float* peaks, const float* maxPeaks, int numChannels, bool vertical, float segmentSize, float padding)
    {
        juce::Graphics g (image);
        MatrixPeakMeter::LookAndFeelMethods laf;
        laf.drawMatrixPeakMeter (g, peaks, maxPeaks, numChannels, vertical, segmentSize, padding, &component);
    }

    juce::Colour at (int x, int y) const { return image.getPixelAt (x, y); }

    juce::Component component;
    juce::Image image;
};

TEST (MatrixPeakMeter, ContinuousHorizontalChannelsAreStacked)
{
    // 100 x 20, padding 2: the track runs from x 2 to 98 (96 pixels); the
    // two channels are 7 pixels thick (rows 2-8 and 11-17).
    MeterDrawing d (100, 20);
    const float peaks[] = { 1.0f, 0.5f };
    const float maxPeaks[] = { 0.0f, 0.75f };
    d.draw (peaks, maxPeaks, 2, false, 0.0f, 2.0f);

    EXPECT_EQ (d.at (1, 1), background);
    EXPECT_EQ (d.at (50, 9), background); // the padding between channels
    EXPECT_EQ (d.at (3, 5), value);
    EXPECT_EQ (d.at (96, 5), value);

    EXPECT_EQ (d.at (3, 14), value);
    EXPECT_EQ (d.at (48, 14), value);
    EXPECT_EQ (d.at (51, 14), track);
    EXPECT_EQ (d.at (96, 14), track);

    // The maximum-peak marker ends at 2 + 96 x 0.75 = 74.
    EXPECT_EQ (d.at (72, 14), marker);
    EXPECT_EQ (d.at (73, 14), marker);
    EXPECT_EQ (d.at (74, 14), track);
    EXPECT_EQ (d.at (71, 14), track);

    // No marker for a maximum of 0.
    for (int x = 2; x < 98; ++x)
        EXPECT_NE (d.at (x, 5), marker) << x;
}

TEST (MatrixPeakMeter, ContinuousVerticalMetersRiseFromTheBottom)
{
    // 20 x 100, padding 2: the track runs from y 98 up to 2.
    MeterDrawing d (20, 100);
    const float peaks[] = { 0.25f, 0.0f };
    d.draw (peaks, nullptr, 2, true, 0.0f, 2.0f);

    EXPECT_EQ (d.at (5, 96), value);
    EXPECT_EQ (d.at (5, 75), value); // 98 - 24 = 74 is the top of the value
    EXPECT_EQ (d.at (5, 73), track);
    EXPECT_EQ (d.at (14, 96), track);
    EXPECT_EQ (d.at (5, 99), background);
}

TEST (MatrixPeakMeter, SegmentsLightUpToThePeak)
{
    // Track length 96, segment 4 + padding 2: 16 segments starting at
    // x = 2 + 6k. A peak of 0.5 lights 8; a maximum of 0.75 marks segment 12
    // (index 11).
    MeterDrawing d (100, 12);
    const float peaks[] = { 0.5f };
    const float maxPeaks[] = { 0.75f };
    d.draw (peaks, maxPeaks, 1, false, 4.0f, 2.0f);

    auto segmentX = [] (int k) { return 2 + 6 * k + 2; };

    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (d.at (segmentX (k), 6), value) << k;

    for (int k : { 8, 9, 10, 12, 15 })
        EXPECT_EQ (d.at (segmentX (k), 6), track) << k;

    EXPECT_EQ (d.at (segmentX (11), 6), marker);
    EXPECT_EQ (d.at (2 + 6 * 3 + 5, 6), background); // the gap after segment 3

    // Vertical segments count from the bottom.
    MeterDrawing v (12, 100);
    v.draw (peaks, nullptr, 1, true, 4.0f, 2.0f);
    EXPECT_EQ (v.at (6, 96), value);  // segment 0: y 94-97
    EXPECT_EQ (v.at (6, 4), track);   // segment 15: y 4-7
}

TEST (MatrixPeakMeter, UnsetColoursComeFromTheLookAndFeelOrTheDefaults)
{
    juce::Component c;
    juce::LookAndFeel_V4 laf;
    laf.setColour (MatrixPeakMeter::trackColour, juce::Colours::blue);
    c.setLookAndFeel (&laf);
    c.setColour (MatrixPeakMeter::peakColour, juce::Colours::white);

    EXPECT_EQ (MatrixPeakMeter::getMeterColour (c, MatrixPeakMeter::peakColour), juce::Colours::white);
    EXPECT_EQ (MatrixPeakMeter::getMeterColour (c, MatrixPeakMeter::trackColour), juce::Colours::blue);
    EXPECT_TRUE (MatrixPeakMeter::getMeterColour (c, MatrixPeakMeter::bgColour).isOpaque());

    c.setLookAndFeel (nullptr);
}

} // namespace
} // namespace vantor::test

/*
 * Feeds peaks to a level meter and reads back its levels, its repaint count and its painted
 * pixels. The stereo styles report levels on a scale from -100 to 0, the mono ones the plain
 * value. A stereo meter's fall starts from the level it already holds, so the order of the setPeak
 * calls matters and each expectation builds on the calls before it.
 */
#include "ui/views/displays/VuMeter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

using vantor::VuMeter;

TEST (VuMeter, StereoLevelsRiseAtOnceAndFallThreeDecibelsPerPeak)
{
    VuMeter meter (0.0f, 0.0f, VuMeter::StereoHorizontal);
    meter.setType (VuMeter::StereoHorizontal);
    EXPECT_FLOAT_EQ (meter.getLeft(), -100.0f);
    EXPECT_FLOAT_EQ (meter.getRight(), -100.0f);

    // Full scale is 0 dB, and half of it is 20 * log10 (0.5) = -6.0206 dB.
    meter.setPeak (1.0f, 0.5f);
    EXPECT_FLOAT_EQ (meter.getLeft(), 0.0f);
    EXPECT_NEAR (meter.getRight(), -6.0206f, 1.0e-3);

    meter.setPeak (0.0f, -1.0f);
    EXPECT_FLOAT_EQ (meter.getLeft(), -3.0f);
    meter.setPeak (0.0f, 0.0f);
    EXPECT_FLOAT_EQ (meter.getLeft(), -6.0f);

    VuMeter linear (0.0f, 0.0f, VuMeter::StereoVertical);
    linear.setType (VuMeter::StereoVertical);
    // Linear mode spreads 0 ... 1 evenly over the same scale: 0.5 * 100 - 100 = -50.
    linear.setLinearMode();
    linear.setPeak (0.5f, 0.5f);
    EXPECT_FLOAT_EQ (linear.getLeft(), -50.0f);
}

// A peak that is no number, infinite or far beyond full scale shows as the
// scale's end and falls off as any other: one such sample never holds the
// meter at its top.
TEST (VuMeter, StereoPeaksBeyondTheScaleShowAtItsEndAndFallOffAgain)
{
    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        float peak;
        bool linear;
        float expected;
    };

    // Unclamped, 1.0e30 would be 600 dB and need 200 silent peaks at 3 dB each just to come back
    // to 0. Negative infinity and NaN have to land on the floor instead.
    for (const auto& c : { Case { inf, false, 0.0f }, Case { -inf, false, -100.0f }, Case { nan, false, -100.0f },
                           Case { 1.0e30f, false, 0.0f }, Case { 0.5f, false, -6.0206f }, Case { inf, true, 0.0f },
                           Case { -inf, true, -100.0f }, Case { nan, true, -100.0f }, Case { 1.0e30f, true, 0.0f },
                           Case { 0.5f, true, -50.0f } })
    {
        SCOPED_TRACE (std::to_string (c.peak) + (c.linear ? ", linear" : ", decibels"));
        VuMeter meter (0.0f, 0.0f, VuMeter::StereoVertical);
        meter.setType (VuMeter::StereoVertical);

        if (c.linear)
            meter.setLinearMode();

        meter.setPeak (c.peak, c.peak);
        EXPECT_NEAR (meter.getLeft(), c.expected, 1.0e-3);
        EXPECT_NEAR (meter.getRight(), c.expected, 1.0e-3);

        // Silence after it (0 is the floor in both modes): 3 dB per peak
        // down to the floor.
        for (int i = 1; i <= 34; ++i)
        {
            meter.setPeak (0.0f, 0.0f);
            // From the top, 33 steps reach -99 and the 34th would pass the floor, so the last
            // round also checks the clamp at -100.
            ASSERT_NEAR (meter.getLeft(), std::max (-100.0f, c.expected - 3.0f * (float) i), 1.0e-3) << "after " << i << " silent peaks";
        }

        EXPECT_FLOAT_EQ (meter.getRight(), -100.0f);
    }
}

TEST (VuMeter, MonoValuesAreNeverNegativeAndRepaintOnlyWhenTheyChange)
{
    VuMeter meter (0.5f, 0.0f, VuMeter::MonoHorizontal);
    meter.setPeak (-0.2f);
    EXPECT_FLOAT_EQ (meter.getLeft(), 0.0f);
    // The change from 0.5 to the clamped 0 counts as one repaint; the same peak again adds none.
    EXPECT_EQ (meter.getNumRepaints(), 1);
    meter.setPeak (-0.2f);
    EXPECT_EQ (meter.getNumRepaints(), 1);
    meter.setPeak (0.7f, 0.9f);
    EXPECT_FLOAT_EQ (meter.getLeft(), 0.7f);
    EXPECT_EQ (meter.getNumRepaints(), 2);
}

TEST (VuMeter, TheDefaultDrawingFillsTheVerticalBarFromItsLevel)
{
    VuMeter meter (0.25f, 0.0f, VuMeter::MonoVertical);
    meter.setColour (VuMeter::ledColour, juce::Colours::red);
    meter.setColour (VuMeter::backgroundColour, juce::Colours::black);
    meter.setSize (10, 100);

    juce::Image image (juce::Image::ARGB, 10, 100, true);
    {
        // The inner scope ends the Graphics object before the pixels are read.
        juce::Graphics g (image);
        meter.paint (g);
    }

    // The bar covers y = 75 ... 99 (x = 2 ... 7), the rest is background.
    EXPECT_GT (image.getPixelAt (5, 80).getRed(), 100);
    EXPECT_EQ (image.getPixelAt (5, 70).getRed(), 0);
    // Rows 74 and 76 bracket the bar's top edge: a level of 0.25 fills 25 of the 100 rows, so it
    // starts at 100 - 25 = 75.
    EXPECT_EQ (image.getPixelAt (5, 74).getRed(), 0);
    EXPECT_GT (image.getPixelAt (5, 76).getRed(), 100);
}

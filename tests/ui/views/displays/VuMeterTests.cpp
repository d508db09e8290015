#include "ui/views/displays/VuMeter.h"

#include <gtest/gtest.h>

using vantor::VuMeter;

TEST (VuMeter, StereoLevelsRiseAtOnceAndFallThreeDecibelsPerPeak)
{
    VuMeter meter (0.0f, 0.0f, VuMeter::StereoHorizontal);
    meter.setType (VuMeter::StereoHorizontal);
    EXPECT_FLOAT_EQ (meter.getLeft(), -100.0f);
    EXPECT_FLOAT_EQ (meter.getRight(), -100.0f);

    meter.setPeak (1.0f, 0.5f);
    EXPECT_FLOAT_EQ (meter.getLeft(), 0.0f);
    EXPECT_NEAR (meter.getRight(), -6.0206f, 1.0e-3);

    meter.setPeak (0.0f, -1.0f);
    EXPECT_FLOAT_EQ (meter.getLeft(), -3.0f);
    meter.setPeak (0.0f, 0.0f);
    EXPECT_FLOAT_EQ (meter.getLeft(), -6.0f);

    VuMeter linear (0.0f, 0.0f, VuMeter::StereoVertical);
    linear.setType (VuMeter::StereoVertical);
    linear.setLinearMode();
    linear.setPeak (0.5f, 0.5f);
    EXPECT_FLOAT_EQ (linear.getLeft(), -50.0f);
}

TEST (VuMeter, MonoValuesAreNeverNegativeAndRepaintOnlyWhenTheyChange)
{
    VuMeter meter (0.5f, 0.0f, VuMeter::MonoHorizontal);
    meter.setPeak (-0.2f);
    EXPECT_FLOAT_EQ (meter.getLeft(), 0.0f);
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
        juce::Graphics g (image);
        meter.paint (g);
    }

    // The bar covers y = 75 ... 99 (x = 2 ... 7), the rest is background.
    EXPECT_GT (image.getPixelAt (5, 80).getRed(), 100);
    EXPECT_EQ (image.getPixelAt (5, 70).getRed(), 0);
    EXPECT_EQ (image.getPixelAt (5, 74).getRed(), 0);
    EXPECT_GT (image.getPixelAt (5, 76).getRed(), 100);
}

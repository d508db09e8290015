#pragma once

// VuMeter: a small level meter. Types: 0 MonoHorizontal and 1 MonoVertical
// show one value 0 ... 1 as a bar; 2 StereoHorizontal and 3 StereoVertical
// show two levels in decibels (-100 ... 0 dB) as segmented bars that fall
// back by at most 3 dB per setPeak and rise at once. In linear mode a stereo
// value v stands for v * 100 - 100 dB. Drawing goes through
// LookAndFeelMethods: a look-and-feel of the meter that implements them
// draws, else the meter's own default.
//
// Colours (setColour): 0 outline (transparent black), 1 LED (0x0090bbb8),
// 2 background (black).
//
// Threads: the message thread.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

class VuMeter : public juce::Component,
                public juce::SettableTooltipClient
{
public:
    enum Type
    {
        MonoHorizontal = 0,
        MonoVertical = 1,
        StereoHorizontal = 2,
        StereoVertical = 3
    };

    enum ColourId
    {
        outlineColour = 0,
        ledColour = 1,
        backgroundColour = 2
    };

    struct LookAndFeelMethods
    {
        virtual ~LookAndFeelMethods() = default;

        // value 0 ... 1.
        virtual void drawMonoMeter (juce::Graphics& g, VuMeter& meter, int type, float value);

        // left and right 0 ... 1 (the level on the decibel scale).
        virtual void drawStereoMeter (juce::Graphics& g, VuMeter& meter, int type, float left, float right);
    };

    VuMeter (float left = 0.0f, float right = 0.0f, int type = StereoHorizontal);
    ~VuMeter() override;

    // The stereo types start again at -100 dB on both channels.
    void setType (int newType);
    int getType() const noexcept { return type; }

    // Mono: the left value (negative gives 0), repainting only when it
    // changed. Stereo: each level becomes max(new level, level - 3 dB), the
    // new level taken within -100 ... 0 dB (a NaN as -100 dB, an infinity
    // as 0 dB).
    void setPeak (float left, float right = 0.0f);

    void setColour (int index, juce::Colour c);
    juce::Colour getColour (int index) const;

    void setLinearMode() noexcept { linear = true; }
    void setFillFromRight (bool shouldFillFromRight) noexcept { fillFromRight = shouldFillFromRight; }
    bool isFilledFromRight() const noexcept { return fillFromRight; }

    // The mono value, or the levels in dB.
    float getLeft() const noexcept { return left; }
    float getRight() const noexcept { return right; }

    int getNumRepaints() const noexcept { return numRepaints; }

    void paint (juce::Graphics& g) override;

private:
    void requestRepaint();

    LookAndFeelMethods defaultMethods;
    bool linear = false;
    bool fillFromRight = false;
    juce::Colour colours[3];
    float left = 0.0f, right = 0.0f;
    int type = StereoHorizontal;
    int numRepaints = 0;

    JUCE_DECLARE_NON_COPYABLE (VuMeter)
};

} // namespace vantor

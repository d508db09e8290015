/*
 * Keeps one or two levels and draws them as bars. setPeak stores a level, mono on its own scale
 * and stereo as decibels with a limited fall-off, and asks for a repaint; paint later maps what is
 * stored to 0 ... 1 and passes it to the drawing methods in use. The fall-off advances only in
 * setPeak, so a caller has to keep calling it, during silence too, for a stereo meter to sink to
 * its floor.
 */
#include "ui/views/displays/VuMeter.h"

#include <cmath>

namespace vantor
{
namespace
{
// paint relies on the same 100 dB span and linear mode maps 0 to this value, so a different floor
// needs both of them changed too.
constexpr float floorDb = -100.0f;
constexpr float fallbackDb = 3.0f;

bool isStereo (int type)
{
    return type == VuMeter::StereoHorizontal || type == VuMeter::StereoVertical;
}

void drawFrame (juce::Graphics& g, VuMeter& meter)
{
    g.setColour (meter.getColour (VuMeter::backgroundColour));
    g.fillRect (g.getClipBounds());
    g.setColour (meter.getColour (VuMeter::outlineColour));
    g.drawRect (meter.getLocalBounds(), 1);
}
} // namespace

VuMeter::VuMeter (float l, float r, int t) : left (l), right (r), type (t)
{
    // JUCE then paints nothing behind the meter, so the drawing methods in use have to cover its
    // whole area; the default ones fill it in drawFrame.
    setOpaque (true);
    colours[outlineColour] = juce::Colours::transparentBlack;
    colours[ledColour] = juce::Colour (0x0090bbb8);
    colours[backgroundColour] = juce::Colour (0xff000000);
}

VuMeter::~VuMeter() = default;

void VuMeter::setType (int newType)
{
    type = newType;

    if (isStereo (type))
        left = right = floorDb;
}

void VuMeter::setPeak (float l, float r)
{
    if (isStereo (type))
    {
        // Within the scale: a NaN counts as silence, anything at or above
        // full scale (an infinity too) as 0 dB, so that the fall-off always
        // brings the level down again.
        auto toDb = [this] (float v)
        {
            if (std::isnan (v))
                return floorDb;

            // Linear 0.5 gives -50 dB. Otherwise 0.1 gives -20 dB, and zero or less takes the
            // floor without reaching log10.
            const auto db = linear ? v * 100.0f - 100.0f : (v > 0.0f ? 20.0f * std::log10 (v) : floorDb);
            return juce::jlimit (floorDb, 0.0f, db);
        };

        // From -10 dB, a repeated new level of -20 dB shows as -13, -16, -19 and then -20 dB.
        left = juce::jmax (toDb (l), left - fallbackDb);
        right = juce::jmax (toDb (r), right - fallbackDb);
        requestRepaint();
        return;
    }

    // A value above 1 is stored as it is and limited only in paint.
    const auto value = juce::jmax (0.0f, l);

    if (l == left || value == left)
        return;

    left = value;
    requestRepaint();
}

void VuMeter::setColour (int index, juce::Colour c)
{
    if (juce::isPositiveAndBelow (index, 3))
        colours[index] = c;
}

juce::Colour VuMeter::getColour (int index) const
{
    return juce::isPositiveAndBelow (index, 3) ? colours[index] : juce::Colour();
}

void VuMeter::requestRepaint()
{
    ++numRepaints;
    repaint();
}

void VuMeter::paint (juce::Graphics& g)
{
    auto* methods = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel());

    if (methods == nullptr)
        methods = &defaultMethods;

    // A stereo level of -50 dB is passed on as 0.5.
    if (type == MonoHorizontal || type == MonoVertical)
        methods->drawMonoMeter (g, *this, type, juce::jlimit (0.0f, 1.0f, left));
    else if (isStereo (type))
        methods->drawStereoMeter (g, *this, type, juce::jmin ((left + 100.0f) / 100.0f, 1.0f),
                                  juce::jmin ((right + 100.0f) / 100.0f, 1.0f));
}

//==============================================================================
void VuMeter::LookAndFeelMethods::drawMonoMeter (juce::Graphics& g, VuMeter& meter, int type, float value)
{
    drawFrame (g, meter);

    const auto w = (float) meter.getWidth();
    const auto h = (float) meter.getHeight();
    const auto led = meter.getColour (ledColour);

    if (type == MonoHorizontal)
    {
        // At width 104 and value 0.5 the bar is 50 wide and starts at x = 2, or at x = 52 when
        // filled from the right.
        const auto barWidth = value * (w - 4.0f);
        const auto x = meter.isFilledFromRight() ? w - barWidth - 2.0f : 2.0f;
        g.setGradientFill (juce::ColourGradient (led.withMultipliedAlpha (0.5f), 0.0f, 0.0f,
                                                 led.withMultipliedAlpha (0.2f), 0.0f, h, false));
        g.fillRect (x, 2.0f, barWidth, h - 4.0f);
        return;
    }

    // The bar stands on the bottom edge: at height 100 and value 0.25 it starts at y = 75 and is
    // 25 high.
    const juce::Rectangle<int> bar (2, juce::roundToInt ((1.0f - value) * h), meter.getWidth() - 4, juce::roundToInt (value * h));

    if (meter.getWidth() >= 16)
    {
        juce::DropShadow shadow (juce::Colours::white.withAlpha ((juce::uint8) 0x33), 5, {});
        shadow.drawForRectangle (g, bar);
    }

    g.setGradientFill (juce::ColourGradient (led, 0.0f, 0.0f, led.withMultipliedAlpha (0.5f), 0.0f, h, false));
    g.fillRect (bar);
}

void VuMeter::LookAndFeelMethods::drawStereoMeter (juce::Graphics& g, VuMeter& meter, int type, float l, float r)
{
    drawFrame (g, meter);

    const auto w = meter.getWidth();
    const auto h = meter.getHeight();
    const auto led = meter.getColour (ledColour);

    // withAlpha replaces the LED colour's own alpha, so a fully transparent LED colour still shows
    // here, while the mono meter only scales that alpha.
    const juce::ColourGradient track (led.withAlpha ((juce::uint8) 0x33), 0.0f, 0.0f, led.withAlpha ((juce::uint8) 0x0d), 0.0f,
                                      (float) h, false);
    const juce::ColourGradient segments (led.withAlpha (1.0f).withBrightness (juce::jmin (1.0f, led.getBrightness() * 1.4f)), 0.0f,
                                         0.0f, led.withAlpha (1.0f).withBrightness (led.getBrightness() * 0.7f), 0.0f, (float) h,
                                         false);

    if (type == StereoHorizontal)
    {
        g.setGradientFill (track);
        g.fillRect (2, 2, w - 4, h / 2 - 3);
        g.fillRect (2, h / 2 + 1, w - 4, h / 2 - 3);
        g.setGradientFill (segments);

        // One line every 3 pixels: at width 100 and level 0.5 they run from x = 3 to x = 48, 16 in
        // all.
        for (int x = 3; (float) x < juce::jmin ((float) w * l, (float) w); x += 3)
            g.drawVerticalLine (x, 2.0f, (float) (h / 2 - 1));

        for (int x = 3; (float) x < juce::jmin ((float) w * r, (float) w); x += 3)
            g.drawVerticalLine (x, (float) (h / 2 + 1), (float) (h - 2));

        return;
    }

    g.setGradientFill (track);
    g.fillRect (2, 2, w / 2 - 3, h - 4);
    g.fillRect (w / 2 + 1, 2, w / 2 - 3, h - 4);
    g.setGradientFill (segments);

    // Counts upwards from the bottom: at height 100 and level 0.5 the lines run from y = 96 to y =
    // 51.
    for (int y = h - 4; (float) y > juce::jmin ((float) h - (float) h * l, (float) h); y -= 3)
        g.drawHorizontalLine (y, 2.0f, (float) (w / 2 - 1));

    for (int y = h - 4; (float) y > juce::jmin ((float) h - (float) h * r, (float) h); y -= 3)
        g.drawHorizontalLine (y, (float) (w / 2 + 1), (float) (w - 2));
}

} // namespace vantor

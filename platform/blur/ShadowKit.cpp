#include "platform/blur/ShadowKit.h"

#include "ui/drawing/ImagePostEffects.h"

namespace vantor::platform::blur
{

namespace
{

juce::Image newMask (int w, int h)
{
    return juce::Image (juce::Image::SingleChannel, w, h, true, juce::SoftwareImageType());
}

void fillInto (juce::Image& mask, const juce::Path& path)
{
    juce::Graphics g (mask);
    g.setColour (juce::Colours::white);
    g.fillPath (path);
}

// The coverage of the path grown by spread pixels (shrunk when negative).
juce::Image coverage (int w, int h, const juce::Path& path, float spread)
{
    auto mask = newMask (w, h);
    fillInto (mask, path);

    if (spread == 0.0f)
        return mask;

    juce::Path rim;
    juce::PathStrokeType (2.0f * std::abs (spread)).createStrokedPath (rim, path);

    if (spread > 0.0f)
    {
        fillInto (mask, rim);
        return mask;
    }

    auto cut = newMask (w, h);
    fillInto (cut, rim);

    juce::Image::BitmapData m (mask, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData c (cut, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            auto* p = m.getPixelPointer (x, y);
            *p = (juce::uint8) juce::jmax (0, (int) *p - (int) *c.getPixelPointer (x, y));
        }

    return mask;
}

// Script values: the blur radius is taken within 0 .. 254 (Stack Blur's
// largest) and the spread within +-maxSpread pixels, before either becomes
// a mask size. The mask only needs room for the blur: the spread grows or
// shrinks the shape's geometry, which the mask clips.
constexpr float maxBlurRadius = 254.0f;
constexpr float maxSpread = 32768.0f;

float limited (float v, float limit) noexcept { return v == v ? juce::jlimit (-limit, limit, v) : 0.0f; }

struct Geometry
{
    Geometry (const juce::Image& target, const ShadowParameters& s, float scale)
        : radius (juce::roundToInt (juce::jmax (0.0f, limited ((float) s.radius * scale, maxBlurRadius)))),
          spread (limited ((float) s.spread * scale, maxSpread)),
          pad (radius + 2),
          width (target.getWidth() + 2 * pad),
          height (target.getHeight() + 2 * pad),
          placement (juce::AffineTransform::scale (scale).translated ((float) pad, (float) pad)),
          offset (juce::AffineTransform::translation ((float) s.offset.x * scale, (float) s.offset.y * scale))
    {
    }

    const int radius;
    const float spread;
    const int pad, width, height;
    const juce::AffineTransform placement, offset;
};

juce::Path transformed (juce::Path p, const juce::AffineTransform& t)
{
    p.applyTransform (t);
    return p;
}

void blur (juce::Image& mask, int radius)
{
    if (radius > 0)
        stackBlur (mask, radius);
}

void layColour (juce::Image& target, const juce::Image& mask, int pad, juce::uint32 colour)
{
    juce::Graphics g (target);
    g.setColour (juce::Colour (colour));
    g.drawImageAt (mask, -pad, -pad, true);
}

} // namespace

void drawOuterShadow (juce::Image& target, const juce::Path& shape, const ShadowParameters& shadow, float scale)
{
    if (! target.isValid() || shape.isEmpty())
        return;

    const Geometry geo (target, shadow, scale);
    auto mask = coverage (geo.width, geo.height, transformed (shape, geo.placement.followedBy (geo.offset)), geo.spread);
    blur (mask, geo.radius);
    layColour (target, mask, geo.pad, shadow.colour);
}

void drawInnerShadow (juce::Image& target, const juce::Path& shape, const ShadowParameters& shadow, float scale)
{
    if (! target.isValid() || shape.isEmpty())
        return;

    const Geometry geo (target, shadow, scale);
    const auto placed = transformed (shape, geo.placement);

    // Outside the moved shape, shrunk by the spread: the inverse of its
    // coverage grown by minus the spread.
    auto mask = coverage (geo.width, geo.height, transformed (placed, geo.offset), -geo.spread);
    {
        juce::Image::BitmapData m (mask, juce::Image::BitmapData::readWrite);

        for (int y = 0; y < geo.height; ++y)
            for (int x = 0; x < geo.width; ++x)
            {
                auto* p = m.getPixelPointer (x, y);
                *p = (juce::uint8) (255 - *p);
            }
    }

    blur (mask, geo.radius);

    // Kept inside the unmoved shape only.
    const auto inside = coverage (geo.width, geo.height, placed, 0.0f);
    {
        juce::Image::BitmapData m (mask, juce::Image::BitmapData::readWrite);
        const juce::Image::BitmapData in (inside, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < geo.height; ++y)
            for (int x = 0; x < geo.width; ++x)
            {
                auto* p = m.getPixelPointer (x, y);
                *p = (juce::uint8) (((int) *p * (int) *in.getPixelPointer (x, y) + 127) / 255);
            }
    }

    layColour (target, mask, geo.pad, shadow.colour);
}

void drawShadow (juce::Image& target, const juce::Path& shape, const ShadowParameters& shadow, float scale)
{
    if (shadow.inner)
        drawInnerShadow (target, shape, shadow, scale);
    else
        drawOuterShadow (target, shape, shadow, scale);
}

juce::Path getTextPath (const juce::String& text, const juce::Font& font, juce::Rectangle<float> area,
                        juce::Justification justification)
{
    juce::GlyphArrangement glyphs;
    const int lines = juce::jmax (1, (int) (area.getHeight() / juce::jmax (1.0f, font.getHeight())));
    glyphs.addFittedText (font, text, area.getX(), area.getY(), area.getWidth(), area.getHeight(), justification, lines);

    juce::Path path;
    glyphs.createPath (path);
    return path;
}

} // namespace vantor::platform::blur

#include "platform/blur/ShadowKit.h"

#include "ui/drawing/ImagePostEffects.h"

#include <cmath>
#include <vector>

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

// Every part of the plane within d of the path's outline, with mitered
// corners on the outer side of each turn (bevelled beyond a miter of 2 d):
// a band along each edge of the flattened outline plus a wedge at each
// corner. Each piece is added in one orientation, so the non-zero fill is
// their union at any d. (A stroke's inner outline turns inside out once d
// passes half the shape's size and then cancels the outer one.)
juce::Path outlineBand (const juce::Path& path, float d)
{
    juce::Path band;

    auto addPolygon = [&band] (std::initializer_list<juce::Point<float>> points)
    {
        const auto* p = points.begin();
        const int n = (int) points.size();
        float area = 0.0f;

        for (int i = 0; i < n; ++i)
            area += p[i].x * p[(i + 1) % n].y - p[(i + 1) % n].x * p[i].y;

        if (area == 0.0f)
            return;

        band.startNewSubPath (p[area > 0.0f ? 0 : n - 1]);

        for (int i = 1; i < n; ++i)
            band.lineTo (p[area > 0.0f ? i : n - 1 - i]);

        band.closeSubPath();
    };

    auto addOutline = [&] (const std::vector<juce::Point<float>>& points)
    {
        const int n = (int) points.size();

        if (n < 2)
            return;

        auto normalOf = [d] (juce::Point<float> a, juce::Point<float> b)
        {
            const auto t = b - a;
            return juce::Point<float> (-t.y, t.x) * (d / std::hypot (t.x, t.y));
        };

        for (int i = 0; i < n; ++i)
        {
            const auto a = points[(size_t) i], b = points[(size_t) ((i + 1) % n)], c = points[(size_t) ((i + 2) % n)];
            const auto na = normalOf (a, b), nb = normalOf (b, c);
            addPolygon ({ a + na, b + na, b - na, a - na });

            // The corner at b: on the side away from the turn, the two bands'
            // ends and their miter point.
            const auto ta = b - a, tb = c - b;
            const float turn = ta.x * tb.y - ta.y * tb.x;
            const auto pa = turn > 0.0f ? b - na : b + na, pb = turn > 0.0f ? b - nb : b + nb;
            const auto bisector = (pa - b) + (pb - b);
            const float cosHalf = std::sqrt (juce::jmax (0.0f, 0.5f * (1.0f + (na.x * nb.x + na.y * nb.y) / (d * d))));

            if (cosHalf > 0.5f)
                addPolygon ({ b, pa, b + bisector * (1.0f / (2.0f * cosHalf * cosHalf)), pb });
            else
                addPolygon ({ b, pa, pb });
        }
    };

    // The outlines of the subpaths, closed as a fill closes them, without
    // repeated points.
    std::vector<juce::Point<float>> points;

    auto endOutline = [&]
    {
        if (points.size() > 1 && points.back() == points.front())
            points.pop_back();

        addOutline (points);
        points.clear();
    };

    for (juce::PathFlatteningIterator it (path); it.next();)
    {
        if (it.subPathIndex == 0)
        {
            endOutline();
            points.push_back ({ it.x1, it.y1 });
        }

        if (juce::Point<float> (it.x2, it.y2) != points.back())
            points.push_back ({ it.x2, it.y2 });
    }

    endOutline();
    return band;
}

// The coverage of the path grown by spread pixels (shrunk when negative).
juce::Image coverage (int w, int h, const juce::Path& path, float spread)
{
    auto mask = newMask (w, h);
    fillInto (mask, path);

    if (spread == 0.0f)
        return mask;

    const auto rim = outlineBand (path, std::abs (spread));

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
// The offset is taken within +-maxOffset: a shadow moved farther lies
// beyond any image (or, inside, covers all of a shape), and the path's
// coordinates stay in the range the edge table turns into whole pixels.
constexpr float maxBlurRadius = 254.0f;
constexpr float maxSpread = 32768.0f;
constexpr float maxOffset = 1 << 20;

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
          offset (juce::AffineTransform::translation (limited ((float) s.offset.x * scale, maxOffset),
                                                      limited ((float) s.offset.y * scale, maxOffset)))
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
    // A script's area may be of any size, or no number: the line count is
    // limited before it becomes an integer.
    const float fitting = area.getHeight() / juce::jmax (1.0f, font.getHeight());
    const int lines = fitting >= 1.0f ? (int) juce::jmin (65536.0f, fitting) : 1;
    glyphs.addFittedText (font, text, area.getX(), area.getY(), area.getWidth(), area.getHeight(), justification, lines);

    juce::Path path;
    glyphs.createPath (path);
    return path;
}

} // namespace vantor::platform::blur

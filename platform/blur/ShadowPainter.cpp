#include "platform/blur/ShadowPainter.h"

#include <cmath>

namespace vantor::platform::blur
{

bool ShadowPainter::sameList (const std::vector<ShadowParameters>& shadows) const
{
    if (shadows.size() != cachedShadows.size())
        return false;

    for (size_t i = 0; i < shadows.size(); ++i)
    {
        const auto& a = shadows[i];
        const auto& b = cachedShadows[i];

        if (a.colour != b.colour || a.radius != b.radius || a.offset != b.offset || a.spread != b.spread)
            return false;
    }

    return true;
}

void ShadowPainter::reset()
{
    image = {};
    cachedPath.clear();
    cachedShadows.clear();
    cachedScale = 0.0f;
    imageArea = {};
}

void ShadowPainter::render (const juce::Path& path, const std::vector<ShadowParameters>& shadows, float scale)
{
    cachedPath = path;
    cachedShadows = shadows;
    cachedScale = scale;
    image = {};
    imageArea = {};
    ++numRenders;

    auto area = path.getBounds();

    // An outer shadow reaches past the shape by its blur, spread and
    // offset; an inner one stays inside it.
    if (! inner)
    {
        float reach = 0.0f;

        for (auto& s : shadows)
        {
            const auto r = (float) juce::jlimit (0, 254, s.radius) + (float) std::abs (juce::jlimit (-32768, 32768, s.spread));
            reach = juce::jmax (reach, r + (float) std::abs (s.offset.x), r + (float) std::abs (s.offset.y));
        }

        area = area.expanded (reach + 1.0f);
    }

    // Checked before whole pixels are taken: a shape far away or far too
    // big (a script's values) has no image, and no int overflows.
    constexpr float farthest = 1 << 22;

    for (auto v : { area.getX(), area.getY(), area.getRight(), area.getBottom() })
        if (! (std::abs (v) < farthest))
            return;

    area = area.getSmallestIntegerContainer().toFloat();

    const auto w = (double) area.getWidth() * scale, h = (double) area.getHeight() * scale;

    if (! (w >= 1.0 && h >= 1.0 && w <= maxImageSide && h <= maxImageSide))
        return;

    image = juce::Image (juce::Image::ARGB, (int) std::ceil (w), (int) std::ceil (h), true, juce::SoftwareImageType());
    imageArea = area;

    auto moved = path;
    moved.applyTransform (juce::AffineTransform::translation (-area.getX(), -area.getY()));

    for (auto& s : shadows)
    {
        if (inner)
            drawInnerShadow (image, moved, s, scale);
        else
            drawOuterShadow (image, moved, s, scale);
    }
}

void ShadowPainter::draw (juce::Graphics& g, const juce::Path& path, const std::vector<ShadowParameters>& shadows)
{
    if (shadows.empty() || path.isEmpty())
        return;

    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (! (std::isfinite (scale) && scale > 0.0f))
        return;

    if (! (scale == cachedScale && path == cachedPath && sameList (shadows)))
        render (path, shadows, scale);

    if (image.isValid())
        g.drawImage (image, imageArea, juce::RectanglePlacement::stretchToFit);
}

void ShadowPainter::drawForText (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                                 juce::Rectangle<float> area, juce::Justification justification,
                                 const std::vector<ShadowParameters>& shadows)
{
    if (shadows.empty() || text.isEmpty())
        return;

    draw (g, getTextPath (text, font, area, justification), shadows);
}

} // namespace vantor::platform::blur

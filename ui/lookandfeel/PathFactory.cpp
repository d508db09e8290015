/*
 * Checks, fits and builds the vector paths that icons are made of. Fitting asks canScaleToFit
 * before it transforms the caller's path in place, while strokedOutline and joinPoints return new
 * paths. Nothing is kept between calls.
 */
#include "ui/lookandfeel/PathFactory.h"

#include <cmath>

namespace vantor::PathHelpers
{

namespace
{
    // std::isnormal is false for zero as well as for subnormals, infinities and NaN, so zero is
    // let in separately: a vertical line has a width of 0.
    bool isNormalOrZero (float v) { return v == 0.0f || std::isnormal (v); }
}

bool canScaleToFit (const juce::Path& path, juce::Rectangle<float> area)
{
    const auto b = path.getBounds();

    if (! (isNormalOrZero (b.getX()) && isNormalOrZero (b.getY()) && isNormalOrZero (b.getWidth())
           && isNormalOrZero (b.getHeight())))
        return false;

    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return true;

    return isNormalOrZero (area.getX()) && isNormalOrZero (area.getY()) && isNormalOrZero (area.getWidth())
           && isNormalOrZero (area.getHeight());
}

bool canFitInto (const juce::Path& path, juce::Rectangle<float> area)
{
    const auto b = path.getBounds();
    const auto finite = [] (juce::Rectangle<float> r)
    {
        return std::isfinite (r.getX()) && std::isfinite (r.getY()) && std::isfinite (r.getWidth())
               && std::isfinite (r.getHeight());
    };

    // Finite is looser than normal: a path 1e-40 wide passes here but fails canScaleToFit.
    return finite (b) && finite (area) && area.getWidth() > 0.0f && area.getHeight() > 0.0f;
}

void scalePathIntoArea (juce::Path& path, juce::Rectangle<float> area)
{
    if (canScaleToFit (path, area))
        path.applyTransform (path.getTransformToScaleToFit (area, true, juce::Justification::centred));
}

juce::Path strokedOutline (const juce::Path& path, float width)
{
    juce::Path stroked;
    juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (stroked, path);
    return stroked;
}

juce::Path joinPoints (std::initializer_list<juce::Point<float>> points, bool closed)
{
    juce::Path p;
    auto first = true;

    for (auto point : points)
    {
        // The first point must open the sub-path, or the line would start at the origin. An empty
        // list never gets here and gives an empty path.
        if (first)
            p.startNewSubPath (point);
        else
            p.lineTo (point);

        first = false;
    }

    if (closed && ! p.isEmpty())
        p.closeSubPath();

    return p;
}

} // namespace vantor::PathHelpers

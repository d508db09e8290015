#include "ui/infrastructure/PixelSnapGraphics.h"

#include <cmath>

namespace vantor
{

namespace
{
float scaleOf (const juce::AffineTransform& t)
{
    return (std::abs (t.mat00) + std::abs (t.mat11)) * 0.5f;
}
} // namespace

PixelSnapGraphics::PixelSnapGraphics (juce::Graphics& graphics, juce::Component& c, bool integerScaling)
    : g (graphics), component (c), top (c.getTopLevelComponent())
{
    auto physical = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (! (std::isfinite (physical) && physical > 0.0f))
        physical = 1.0f;

    if (integerScaling)
        physical = juce::jmax (1.0f, std::floor (physical));

    // The scale from this component to the screen, of which the physical
    // factor is the part below the top-level component.
    float belowTop = 1.0f;

    for (const juce::Component* p = &c; p != nullptr && p != top; p = p->getParentComponent())
        belowTop *= scaleOf (p->getTransform());

    if (! (std::isfinite (belowTop) && belowTop > 0.0f))
        belowTop = 1.0f;

    // The context's factor already holds the transforms down to this
    // component: one physical pixel is 1 / physical in local units.
    pixelSize = 1.0f / physical;
    topStep = belowTop / physical;
}

float PixelSnapGraphics::snap (float v, bool isX) const
{
    if (top == nullptr || top == &component || ! std::isfinite (v))
        return std::isfinite (v) ? std::round (v / pixelSize) * pixelSize : v;

    const auto onTop = top->getLocalPoint (&component, juce::Point<float> (isX ? v : 0.0f, isX ? 0.0f : v));
    const auto snapped = std::round ((isX ? onTop.x : onTop.y) / topStep) * topStep;
    const auto back = component.getLocalPoint (top, isX ? juce::Point<float> (snapped, onTop.y)
                                                        : juce::Point<float> (onTop.x, snapped));
    return isX ? back.x : back.y;
}

float PixelSnapGraphics::snapX (float x) const
{
    return snap (x, true);
}

float PixelSnapGraphics::snapY (float y) const
{
    return snap (y, false);
}

} // namespace vantor

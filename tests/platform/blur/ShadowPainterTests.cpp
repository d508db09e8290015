/*
 * Drives ShadowPainter on small in-memory images, checking how often it renders and which pixels
 * it shades. The two helpers build the path and the shadow list passed to draw; the flag given to
 * the painter's constructor picks outer (false) or inner (true) shadows. Caching is judged by the
 * render count, placement by the alpha read back from single pixels.
 */
#include "platform/blur/ShadowPainter.h"

#include <gtest/gtest.h>

namespace vantor::platform::blur
{
namespace
{

juce::Path box (float x, float y, float w, float h)
{
    juce::Path p;
    p.addRectangle (x, y, w, h);
    return p;
}

ShadowParameters shadow (int radius, juce::Point<int> offset)
{
    ShadowParameters s;
    // Opaque black, so full shading reads back as alpha 255 and any lower value comes from the
    // blur's falloff.
    s.colour = 0xff000000;
    s.radius = radius;
    s.offset = offset;
    return s;
}

TEST (ShadowPainter, RendersAgainOnlyWhenSomethingChanged)
{
    juce::Image image (juce::Image::ARGB, 60, 40, true, juce::SoftwareImageType());
    ShadowPainter painter (false);
    const std::vector<ShadowParameters> list { shadow (4, { 2, 2 }) };

    {
        juce::Graphics g (image);
        painter.draw (g, box (10, 10, 30, 15), list);
        // This path is a new object with equal contents, so the count stays at 1 only if paths are
        // compared by value.
        painter.draw (g, box (10, 10, 30, 15), list);
        EXPECT_EQ (painter.getNumRenders(), 1);

        painter.draw (g, box (10, 10, 31, 15), list);                        // another path
        painter.draw (g, box (10, 10, 31, 15), { shadow (3, { 2, 2 }) });     // another list
        EXPECT_EQ (painter.getNumRenders(), 3);

        painter.draw (g, box (10, 10, 31, 15), {});                           // nothing to draw
        EXPECT_EQ (painter.getNumRenders(), 3);
    }

    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        // Path and list equal those of the last shadow drawn, which leaves the scale as the reason
        // for a fourth render.
        painter.draw (g, box (10, 10, 31, 15), { shadow (3, { 2, 2 }) });     // another scale
        EXPECT_EQ (painter.getNumRenders(), 4);
    }
}

TEST (ShadowPainter, KindsStayOnTheirSide)
{
    const auto shape = box (20, 10, 20, 20);

    juce::Image outer (juce::Image::ARGB, 60, 40, true, juce::SoftwareImageType());
    {
        juce::Graphics g (outer);
        ShadowPainter (false).draw (g, shape, { shadow (3, { 3, 3 }) });
    }

    // The shape spans x 20 to 40 and its shadow, moved by 3, reaches 43 before blurring, so x = 42
    // is shaded yet uncovered.
    EXPECT_GT (outer.getPixelAt (42, 25).getAlpha(), 40);  // beside the shape
    EXPECT_EQ (outer.getPixelAt (5, 5).getAlpha(), 0);

    juce::Image inner (juce::Image::ARGB, 60, 40, true, juce::SoftwareImageType());
    {
        juce::Graphics g (inner);
        ShadowPainter (true).draw (g, shape, { shadow (3, { 3, 3 }) });
    }

    // The moved shape starts at (23, 13), leaving (21, 11) in the strip it uncovers.
    EXPECT_GT (inner.getPixelAt (21, 11).getAlpha(), 40);  // inside, at the lit edge
    EXPECT_EQ (inner.getPixelAt (42, 25).getAlpha(), 0);   // never outside
}

TEST (ShadowPainter, HugeShapesDrawNoShadow)
{
    juce::Image image (juce::Image::ARGB, 10, 10, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    ShadowPainter painter (false);
    painter.draw (g, box (0, 0, 100000, 100000), { shadow (4, { 1, 1 }) });
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0);

    // Far away, or reaching past the int range with its offset and spread:
    // no whole-pixel bounds are taken of it. An outer shadow moved that far
    // is nowhere; an inner one shades all of the shape it uncovers.
    ShadowParameters far = shadow (254, { 2147483520, -2147483520 });
    // 2147483520 + 32768 exceeds the largest int, 2147483647.
    far.spread = 32768;
    for (auto inner : { false, true })
    {
        // Wipes what the previous pass drew, since both kinds share one image.
        image.clear (image.getBounds());
        ShadowPainter p (inner);
        p.draw (g, box (-1.0e30f, 1.0e30f, 10, 10), { shadow (4, { 1, 1 }) });
        EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0) << inner;
        p.draw (g, box (0, 0, 5, 5), { far });
        EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), inner ? 255 : 0) << inner;
        EXPECT_EQ (image.getPixelAt (7, 7).getAlpha(), 0) << inner;
    }
}

} // namespace
} // namespace vantor::platform::blur

/*
 * Puts a child component at an offset inside its parent, scales the image context, and checks the
 * pixel size and snapped coordinates that PixelSnapGraphics derives from the two. The last checks
 * compare its integer scaling flag on and off at a fractional scale.
 */
#include "ui/infrastructure/PixelSnapGraphics.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

// A child at (10, 7) of a parent; the image context's scale stands for
// the display's.
TEST (PixelSnapGraphics, SnapsToPhysicalPixelsOfTheTopLevelComponent)
{
    juce::Component parent, child;
    parent.setSize (100, 100);
    parent.addAndMakeVisible (child);
    child.setBounds (10, 7, 50, 50);

    struct Case
    {
        float contextScale;
        float pixel;
        float x, snappedX;
        float y, snappedY;
    };

    // Coordinates go in and come back relative to the child. At scale 2, x 3.3 lies at 13.3 in the
    // parent, or 26.6 physical pixels; that rounds to 27, which is 13.5 in the parent and 3.5 in
    // the child.
    for (const auto& c : { Case { 1.0f, 1.0f, 3.4f, 3.0f, 2.6f, 3.0f }, Case { 2.0f, 0.5f, 3.3f, 3.5f, 2.2f, 2.0f },
                           Case { 4.0f, 0.25f, 1.1f, 1.0f, -0.9f, -1.0f } })
    {
        SCOPED_TRACE (c.contextScale);
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (c.contextScale));

        const PixelSnapGraphics snap (g, child, false);
        EXPECT_FLOAT_EQ (snap.getPixelSize(), c.pixel);
        EXPECT_FLOAT_EQ (snap.snapX (c.x), c.snappedX);
        EXPECT_FLOAT_EQ (snap.snapY (c.y), c.snappedY);
    }

    // Integer scaling keeps whole pixels of the component: 1.5 counts as 1.
    juce::Image image (juce::Image::ARGB, 8, 8, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (1.5f));
    EXPECT_FLOAT_EQ (PixelSnapGraphics (g, child, true).getPixelSize(), 1.0f);
    EXPECT_FLOAT_EQ (PixelSnapGraphics (g, child, false).getPixelSize(), 1.0f / 1.5f);
}

} // namespace
} // namespace vantor

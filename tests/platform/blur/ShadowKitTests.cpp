/*
 * Draws shadows of simple paths into small cleared images and reads back the alpha of single
 * pixels. The helpers supply the blank image, the path and opaque black parameters, so alpha
 * directly shows how much shadow a pixel received. With radius 0 the edges are hard, and whole
 * images can be compared with rectangles worked out by hand; blurred shadows are checked by
 * ordering, symmetry or equality with another rendering. Each test draws into images of its own,
 * so no order between the tests is needed.
 */
#include "platform/blur/ShadowKit.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantor::platform::blur
{
namespace
{

// The image starts fully transparent, so an alpha of 0 means that no shadow reached the pixel. The
// software type is named explicitly to keep pixel reads independent of the platform's native image
// type.
juce::Image blank (int w = 30, int h = 30)
{
    return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
}

int alphaAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getAlpha();
}

juce::Path rect (float x, float y, float w, float h)
{
    juce::Path p;
    p.addRectangle (x, y, w, h);
    return p;
}

// The inner flag matters to calls of drawShadow, which serves both kinds; the test that calls
// drawInnerShadow directly leaves it false.
ShadowParameters params (int radius, juce::Point<int> offset = {}, int spread = 0, bool inner = false)
{
    ShadowParameters s;
    s.colour = 0xff000000;
    s.radius = radius;
    s.offset = offset;
    s.spread = spread;
    s.inner = inner;
    return s;
}

TEST (ShadowKit, AHardOuterShadowIsTheShapeMovedByTheOffsetAndGrownByTheSpread)
{
    struct Case
    {
        int spread;
        juce::Rectangle<int> shaded; // the rectangle (5, 5, 10, 10) moved by (3, 2), grown
    };

    // The offset moves (5, 5) to (8, 7). The spread then moves each side, so the size changes by
    // twice its value: 2 gives (6, 5, 14, 14) and -2 gives (10, 9, 6, 6).
    for (const auto& c : { Case { 0, { 8, 7, 10, 10 } }, Case { 2, { 6, 5, 14, 14 } }, Case { -2, { 10, 9, 6, 6 } } })
    {
        auto image = blank();
        drawOuterShadow (image, rect (5, 5, 10, 10), params (0, { 3, 2 }, c.spread));

        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x)
                ASSERT_EQ (alphaAt (image, x, y), c.shaded.contains (x, y) ? 255 : 0)
                    << "spread " << c.spread << " at " << x << ", " << y;
    }

    // The colour is laid as given.
    auto image = blank();
    auto red = params (0);
    red.colour = 0x80ff0000;
    drawOuterShadow (image, rect (0, 0, 4, 4), red);
    const auto laid = image.getPixelAt (1, 1);
    EXPECT_EQ (laid.getAlpha(), 0x80);
    EXPECT_NEAR (laid.getRed(), 0xff, 2); // through the premultiplied pixel
    EXPECT_EQ (laid.getGreen(), 0);
}

TEST (ShadowKit, ABlurredOuterShadowFadesSymmetricallyAcrossTheEdges)
{
    auto image = blank (60, 40);
    drawOuterShadow (image, rect (20, 10, 20, 20), params (6));

    // The shape covers columns 20 to 39 and rows 10 to 29. Its centre is 10 pixels from each edge,
    // beyond the reach of radius 6, while columns 12 and 47 are both the eighth pixel outside.
    EXPECT_EQ (alphaAt (image, 30, 20), 255);
    EXPECT_EQ (alphaAt (image, 12, 20), 0);
    EXPECT_EQ (alphaAt (image, 47, 20), 0);

    const int justOutside = alphaAt (image, 18, 20), justInside = alphaAt (image, 21, 20);
    EXPECT_GT (justOutside, 0);
    EXPECT_LT (justOutside, justInside);
    EXPECT_LT (justInside, 255);
    // Column 41 and row 8 are, like column 18, the second pixel outside their edge, so the three
    // must match but for rounding.
    EXPECT_NEAR (alphaAt (image, 41, 20), justOutside, 1);
    EXPECT_NEAR (alphaAt (image, 30, 8), justOutside, 1);

    // At the image's edge a shape fades as it would on a larger image.
    auto edge = blank (20, 20);
    // Only columns 0 and 1 of the shape lie in the image. Column 0 is so close to the right edge
    // at x = 2 that the blur must lower it, although the shape continues past the image's border.
    drawOuterShadow (edge, rect (-10, 0, 12, 20), params (6));
    EXPECT_LT (alphaAt (edge, 0, 10), 255);
}

TEST (ShadowKit, AnInnerShadowShadesInsideTheShapeFromTheEdgesTheOffsetUncovers)
{
    // Offset (3, 0): the moved shape leaves the left 3 columns uncovered.
    auto image = blank();
    drawInnerShadow (image, rect (5, 5, 10, 10), params (0, { 3, 0 }));

    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
        {
            const bool shaded = x >= 5 && x < 8 && y >= 5 && y < 15;
            ASSERT_EQ (alphaAt (image, x, y), shaded ? 255 : 0) << x << ", " << y;
        }

    // A spread of 2 shades a 2-pixel rim all round; blurred it stays inside.
    auto rim = blank();
    drawShadow (rim, rect (5, 5, 10, 10), params (0, {}, 2, true));
    // The spread shrinks the unshaded middle to columns 7 to 12. Column 6 is therefore the last of
    // the left rim and 13 the first of the right one.
    EXPECT_EQ (alphaAt (rim, 6, 10), 255);
    EXPECT_EQ (alphaAt (rim, 13, 10), 255);
    EXPECT_EQ (alphaAt (rim, 10, 10), 0);
    EXPECT_EQ (alphaAt (rim, 4, 10), 0);

    auto soft = blank();
    drawShadow (soft, rect (5, 5, 10, 10), params (4, {}, 0, true));
    EXPECT_GT (alphaAt (soft, 5, 10), alphaAt (soft, 7, 10));
    EXPECT_EQ (alphaAt (soft, 4, 10), 0);
    EXPECT_EQ (alphaAt (soft, 16, 10), 0);
}

juce::Image shadowOfABar (ShadowParameters p)
{
    auto image = blank (40, 30);
    drawShadow (image, rect (10, 10, 10, 8), p);
    return image;
}

// The loops run over the size of the first image only, so both images must have the same size.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// Radius and spread come from scripts as any int: neither may overflow the
// mask's size nor ask for a mask of the value's size.
TEST (ShadowKit, ExtremeLengthsAreTakenWithinTheirLimits)
{
    // The ends of the int range must draw the same as the limits they are taken to: 254 and 0 for
    // the radius, 32768 and -32768 for the spread.
    constexpr int most = std::numeric_limits<int>::max(), least = std::numeric_limits<int>::min();

    EXPECT_TRUE (samePixels (shadowOfABar (params (most)), shadowOfABar (params (254))));
    EXPECT_TRUE (samePixels (shadowOfABar (params (most, {}, 0, true)), shadowOfABar (params (254, {}, 0, true))));
    EXPECT_TRUE (samePixels (shadowOfABar (params (least)), shadowOfABar (params (0))));
    EXPECT_TRUE (samePixels (shadowOfABar (params (3, {}, most)), shadowOfABar (params (3, {}, 32768))));
    EXPECT_TRUE (samePixels (shadowOfABar (params (3, {}, least, true)), shadowOfABar (params (3, {}, -32768, true))));
}

// A spread beyond half the shape's size grows or shrinks it like a small
// one; a hole closes once the spread passes half its size.
TEST (ShadowKit, ASpreadLargerThanTheShapeGrowsAndShrinksItAsASmallOneDoes)
{
    juce::Path ring;
    // Even-odd filling turns the second rectangle into a hole; with non-zero winding the two
    // rectangles, which run the same way round, would fill it.
    ring.setUsingNonZeroWinding (false);
    ring.addRectangle (5, 5, 30, 30);
    ring.addRectangle (15, 15, 10, 10);

    struct Case
    {
        juce::Path shape;
        int spread;
        // A pixel is expected opaque inside shaded but outside hole. An empty rectangle contains
        // no pixel, so {} means no shadow or no hole.
        juce::Rectangle<int> shaded, hole;
    };

    // At -3 the bar keeps 10 - 6 = 4 by 8 - 6 = 2 pixels; at -4 its height reaches 0 and nothing
    // is left. The ring's hole of 10 shrinks to 4 at spread 3, is closed at 6 and widens to 16 at
    // -3. For 32768 the expected rectangle merely has to cover the whole 40 by 40 image.
    const Case cases[] = {
        { rect (10, 10, 10, 8), 6, { 4, 4, 22, 20 }, {} },
        { rect (10, 10, 10, 8), 20, { -10, -10, 50, 48 }, {} },
        { rect (10, 10, 10, 8), 100, { -90, -90, 210, 208 }, {} },
        { rect (10, 10, 10, 8), 32768, { -50, -50, 200, 200 }, {} },
        { rect (10, 10, 10, 8), -3, { 13, 13, 4, 2 }, {} },
        { rect (10, 10, 10, 8), -4, {}, {} },
        { rect (10, 10, 10, 8), -100, {}, {} },
        { ring, 3, { 2, 2, 36, 36 }, { 18, 18, 4, 4 } },
        { ring, 6, { -1, -1, 42, 42 }, {} },
        { ring, -3, { 8, 8, 24, 24 }, { 12, 12, 16, 16 } },
    };

    for (const auto& c : cases)
    {
        auto image = blank (40, 40);
        drawOuterShadow (image, c.shape, params (0, {}, c.spread));

        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ (alphaAt (image, x, y), c.shaded.contains (x, y) && ! c.hole.contains (x, y) ? 255 : 0)
                    << "spread " << c.spread << " at " << x << ", " << y;
    }
}

TEST (ShadowKit, LengthsFollowTheScaleLikeThePath)
{
    auto image = blank (60, 60);
    drawOuterShadow (image, rect (5, 5, 10, 10), params (0, { 3, 2 }, 1), 2.0f);

    // (5, 5, 10, 10) x 2 moved by (6, 4), grown by 2: (14, 12) .. (38, 36).
    EXPECT_EQ (alphaAt (image, 14, 12), 255);
    // The right and bottom bounds are exclusive: column 37 and row 35 are the last shaded ones,
    // column 38 is already clear.
    EXPECT_EQ (alphaAt (image, 37, 35), 255);
    EXPECT_EQ (alphaAt (image, 13, 20), 0);
    EXPECT_EQ (alphaAt (image, 38, 20), 0);
}

TEST (ShadowKit, ATextShadowIsTheShadowOfTheTextsOutline)
{
    const juce::Font font (20.0f);
    const juce::Rectangle<float> area (0, 0, 80, 30);
    const auto outline = getTextPath ("Shade", font, area, juce::Justification::centred);
    ASSERT_FALSE (outline.isEmpty());
    EXPECT_TRUE (area.contains (outline.getBounds()));

    auto shadow = blank (80, 30), text = blank (80, 30);
    // Without blur, offset or spread the shadow must equal a plain black fill of the same outline,
    // antialiased edges included.
    drawOuterShadow (shadow, outline, params (0));
    {
        juce::Graphics g (text);
        g.setColour (juce::Colours::black);
        g.fillPath (outline);
    }

    int inked = 0;

    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x)
        {
            EXPECT_NEAR (alphaAt (shadow, x, y), alphaAt (text, x, y), 1) << x << ", " << y;
            inked += alphaAt (text, x, y) > 128 ? 1 : 0;
        }

    // Guards the comparison above, which two blank images would also pass.
    EXPECT_GT (inked, 50);

    // An area of any height, or of none that is a number, lays the text out
    // on a bounded number of lines.
    for (float h : { 3.0e38f, std::numeric_limits<float>::quiet_NaN() })
        getTextPath ("Shade", font, { 0.0f, 0.0f, 80.0f, h }, juce::Justification::centred);

    // Nothing to shade: the image stays as it was.
    auto untouched = blank (10, 10);
    // An empty path goes through the outer kind here, and the next call takes the inner kind.
    drawShadow (untouched, {}, params (3));
    drawShadow (untouched, getTextPath ("", font, area, juce::Justification::centred), params (3, {}, 0, true));
    EXPECT_EQ (alphaAt (untouched, 5, 5), 0);
}

} // namespace
} // namespace vantor::platform::blur

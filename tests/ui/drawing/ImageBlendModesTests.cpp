#include "ui/drawing/ImagePostEffects.h"

#include "tests/ui/drawing/DrawingTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantor::test
{
namespace
{

struct BlendCase
{
    const char* mode;
    std::array<int, 4> values; // for (128, 64), (64, 128), (200, 100), (100, 200)
};

const std::array<std::pair<int, int>, 4> pairs { { { 128, 64 }, { 64, 128 }, { 200, 100 }, { 100, 200 } } };

int indexOf (const char* name) { return getImageBlendModeIndex (juce::Identifier (name)); }

TEST (ImageBlendModes, BlendValuesOfEachModeForFourBytePairs)
{
    const BlendCase cases[] = {
        { "Overlay", { 64, 65, 156, 189 } },       { "HardLight", { 65, 64, 189, 156 } },
        { "SoftLight", { 64, 96, 128, 194 } },     { "ColorDodge", { 171, 129, 255, 255 } },
        { "ColorBurn", { 0, 0, 115, 57 } },        { "LinearLight", { 1, 64, 145, 244 } },
        { "VividLight", { 1, 64, 185, 230 } },     { "PinLight", { 128, 64, 200, 144 } },
        { "HardMix", { 0, 0, 255, 255 } },         { "Reflect", { 85, 32, 255, 181 } },
        { "Glow", { 32, 85, 181, 255 } },          { "Screen", { 161, 161, 222, 222 } },
        { "Exclusion", { 128, 128, 144, 144 } },   { "Negation", { 192, 192, 210, 210 } },
        { "Phoenix", { 191, 191, 155, 155 } },     { "Normal", { 128, 64, 200, 100 } },
        { "Lighten", { 128, 128, 200, 200 } },     { "Darken", { 64, 64, 100, 100 } },
        { "Multiply", { 32, 32, 78, 78 } },        { "Average", { 96, 96, 150, 150 } },
        { "Add", { 192, 192, 255, 255 } },         { "LinearDodge", { 192, 192, 255, 255 } },
        { "Subtract", { 0, 0, 45, 45 } },          { "LinearBurn", { 0, 0, 45, 45 } },
        { "Difference", { 64, 64, 100, 100 } },
    };

    for (const auto& c : cases)
    {
        const int mode = indexOf (c.mode);
        ASSERT_GE (mode, 0) << c.mode;

        for (size_t i = 0; i < pairs.size(); ++i)
            EXPECT_EQ (blendValue (mode, pairs[i].first, pairs[i].second), c.values[i])
                << c.mode << " (" << pairs[i].first << ", " << pairs[i].second << ")";
    }
}

TEST (ImageBlendModes, NamesAreTheTwentyFiveInIndexOrderMatchedExactly)
{
    const auto& names = getImageBlendModeNames();
    ASSERT_EQ (names.size(), 25);
    EXPECT_EQ (names[0].toString(), "Normal");
    EXPECT_EQ (names[11].toString(), "Overlay");
    EXPECT_EQ (names[24].toString(), "Phoenix");
    EXPECT_EQ (indexOf ("overlay"), -1);
    EXPECT_EQ (indexOf ("Glow"), 23);
}

TEST (ImageBlendModes, EveryBlendValueIsAByteForEveryInput)
{
    for (int mode = 0; mode < 25; ++mode)
        for (int s = 0; s < 256; ++s)
            for (int d = 0; d < 256; ++d)
            {
                const int b = blendValue (mode, s, d);

                if (b < 0 || b > 255)
                    FAIL() << "mode " << mode << " (" << s << ", " << d << ") gives " << b;
            }

    EXPECT_EQ (blendValue (25, 1, 2), -1);
}

// One source pixel (s, s, s, sA) blended onto one destination pixel.
Bytes blendOnePixel (juce::Image::PixelFormat format, const char* mode, Bytes source, Bytes destination, float opacity)
{
    auto dst = makeImage (format, 1, 1, destination);
    const auto src = makeImage (format, 1, 1, source);
    blendImages (dst, src, indexOf (mode), opacity, {});
    return getBytes (dst, 0, 0);
}

TEST (ImageBlendModes, PixelsMixByOpacityAndDestinationAlpha)
{
    EXPECT_EQ (blendOnePixel (juce::Image::ARGB, "Normal", { 200, 200, 200, 255 }, { 100, 100, 100, 255 }, 0.5f),
               (Bytes { 150, 150, 150, 255 }));


    EXPECT_EQ (blendOnePixel (juce::Image::ARGB, "Multiply", { 200, 200, 200, 255 }, { 100, 100, 100, 255 }, 0.75f),
               (Bytes { 83, 83, 83, 255 }));

    EXPECT_EQ (blendOnePixel (juce::Image::RGB, "Screen", { 200, 200, 200 }, { 100, 100, 100 }, 0.5f),
               (Bytes { 161, 161, 161, 0 }));

    // A transparent destination under a transparent source: colour 0.
    EXPECT_EQ (blendOnePixel (juce::Image::ARGB, "Add", { 200, 10, 30, 0 }, { 40, 50, 60, 0 }, 1.0f),
               (Bytes { 0, 0, 0, 0 }));

    // Opacity 0 over an opaque destination changes nothing.
    EXPECT_EQ (blendOnePixel (juce::Image::ARGB, "Difference", { 200, 10, 30, 255 }, { 40, 50, 60, 255 }, 0.0f),
               (Bytes { 40, 50, 60, 255 }));
}

// Over a destination that is not opaque the source is laid over it: a
// transparent destination takes the source (scaled by the opacity) whatever
// the mode, a partly covered one blends with its own colour, and the alpha
// grows to a + t (1 - a).
TEST (ImageBlendModes, ASourceIsLaidOverADestinationThatIsNotOpaque)
{
    struct Case
    {
        const char* mode;
        Bytes source, destination;
        float opacity;
        Bytes expected;
    };

    const Case cases[] = {
        { "Multiply", { 100, 60, 20, 128 }, { 0, 0, 0, 0 }, 1.0f, { 100, 60, 20, 128 } },
        { "Difference", { 200, 100, 50, 255 }, { 0, 0, 0, 0 }, 1.0f, { 200, 100, 50, 255 } },
        { "Screen", { 200, 100, 50, 255 }, { 0, 0, 0, 0 }, 0.5f, { 100, 50, 25, 128 } },
        // Both colours 200 (the destination's 40 at coverage 0.2): 200 again.
        { "Normal", { 200, 200, 200, 255 }, { 40, 40, 40, 51 }, 0.5f, { 120, 120, 120, 153 } },
        // Multiply of 200 with the destination's own 100 is 78, weighed by
        // its coverage 0.5; the rest of the source shows as it is.
        { "Multiply", { 200, 200, 200, 255 }, { 50, 50, 50, 128 }, 1.0f, { 139, 139, 139, 255 } },
        // A transparent source leaves the destination as it is.
        { "Overlay", { 0, 0, 0, 0 }, { 40, 30, 20, 51 }, 1.0f, { 40, 30, 20, 51 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (blendOnePixel (juce::Image::ARGB, c.mode, c.source, c.destination, c.opacity), c.expected) << c.mode;
}

TEST (ImageBlendModes, OpacityBeyondZeroToOneCountsAsTheNearerEnd)
{
    const Bytes s { 200, 30, 90, 255 }, d { 100, 140, 20, 128 };

    for (auto* mode : { "Normal", "Overlay", "ColorDodge" })
    {
        EXPECT_EQ (blendOnePixel (juce::Image::ARGB, mode, s, d, 2.0f), blendOnePixel (juce::Image::ARGB, mode, s, d, 1.0f)) << mode;
        EXPECT_EQ (blendOnePixel (juce::Image::ARGB, mode, s, d, -1.0f), blendOnePixel (juce::Image::ARGB, mode, s, d, 0.0f)) << mode;
        EXPECT_EQ (blendOnePixel (juce::Image::ARGB, mode, s, d, std::numeric_limits<float>::quiet_NaN()),
                   blendOnePixel (juce::Image::ARGB, mode, s, d, 0.0f)) << mode;
        EXPECT_EQ (blendOnePixel (juce::Image::RGB, mode, s, d, 2.0f), blendOnePixel (juce::Image::RGB, mode, s, d, 1.0f)) << mode;
        EXPECT_EQ (blendOnePixel (juce::Image::RGB, mode, s, d, -1.0f), blendOnePixel (juce::Image::RGB, mode, s, d, 0.0f)) << mode;
    }

    // Unclamped, an opacity of 2 would wrap a dark result to a bright one.
    EXPECT_EQ (blendOnePixel (juce::Image::RGB, "Normal", { 10, 10, 10 }, { 200, 200, 200 }, 2.0f), (Bytes { 10, 10, 10, 0 }));
}

// A source whose pixel (x, y) holds blue x and green y, opaque.
juce::Image coordinateImage (int w, int h)
{
    auto image = makeImage (juce::Image::ARGB, w, h);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            setBytes (image, x, y, { x, y, 0, 255 });

    return image;
}

TEST (ImageBlendModes, OnlyTheOverlapIsBlendedFromTheMatchingSourcePixels)
{
    const auto source = coordinateImage (100, 100);
    auto destination = makeImage (juce::Image::ARGB, 50, 50, { 7, 7, 7, 255 });

    blendImages (destination, source, indexOf ("Normal"), 1.0f, { -10, -10 });

    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ (getBytes (destination, x, y), (Bytes { x + 10, y + 10, 0, 255 })) << x << ", " << y;

    const auto before = copyOf (destination);

    blendImages (destination, source, indexOf ("Normal"), 1.0f, { 50, 0 });

    // Offsets at the ends of the int range overlap nothing (and overflow
    // nothing on the way).
    constexpr int most = std::numeric_limits<int>::max(), least = std::numeric_limits<int>::min();

    for (auto offset : { juce::Point<int> (most, 0), { 0, most }, { least, least }, { least, 0 } })
        blendImages (destination, source, indexOf ("Normal"), 1.0f, offset);

    blendImages (destination, source, 25, 1.0f, {});
    blendImages (destination, source, -1, 1.0f, {});
    blendImages (destination, juce::Image(), 0, 1.0f, {});

    EXPECT_EQ (largestByteDifference (destination, before), 0);

    // A source at (40, 45) covers only the destination's last 10 x 5 pixels.
    blendImages (destination, source, indexOf ("Normal"), 1.0f, { 40, 45 });
    EXPECT_EQ (getBytes (destination, 40, 45), (Bytes { 0, 0, 0, 255 }));
    EXPECT_EQ (getBytes (destination, 49, 49), (Bytes { 9, 4, 0, 255 }));
    EXPECT_EQ (getBytes (destination, 39, 45), getBytes (before, 39, 45));
    EXPECT_EQ (getBytes (destination, 40, 44), getBytes (before, 40, 44));
}

TEST (ImageBlendModes, SourcesOfAnotherFormatAreConvertedAndSingleChannelDestinationsLeftAlone)
{
    // A single-channel source repeats its byte into all four bytes.
    auto destination = makeImage (juce::Image::ARGB, 1, 1, { 0, 0, 0, 255 });
    blendImages (destination, makeImage (juce::Image::SingleChannel, 1, 1, { 200 }), indexOf ("Normal"), 1.0f, {});
    EXPECT_EQ (getBytes (destination, 0, 0), (Bytes { 156, 156, 156, 255 })); // trunc (200 x 200 / 255)

    // An opaque ARGB source drawn into RGB first.
    auto rgb = makeImage (juce::Image::RGB, 1, 1, { 10, 20, 30 });
    blendImages (rgb, makeImage (juce::Image::ARGB, 1, 1, { 100, 110, 120, 255 }), indexOf ("Normal"), 1.0f, {});
    EXPECT_EQ (getBytes (rgb, 0, 0), (Bytes { 100, 110, 120, 0 }));

    auto single = makeImage (juce::Image::SingleChannel, 1, 1, { 33 });
    blendImages (single, makeImage (juce::Image::ARGB, 1, 1, { 100, 110, 120, 255 }), indexOf ("Normal"), 1.0f, {});
    EXPECT_EQ (getBytes (single, 0, 0)[0], 33);
}

} // namespace
} // namespace vantor::test

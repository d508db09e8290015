/*
 * Checks the image effects by comparing bytes: the blur against a slow reference, the colour
 * effects against known pixels, and odd arguments against the ordinary value they must act like.
 * Most effects work in place, so small lambdas copy one shared source before each call and return
 * the result. Noise and desaturation take an open BitmapData, whereas the mask takes a Data object
 * tied to a DataStack, whose entries outlive a single call. The last tests rely on that to see
 * whether a mask image is reused.
 */
#include "ui/drawing/ImagePostEffects.h"

#include "tests/support/counting/HeapCounting.h"
#include "tests/ui/drawing/DrawingTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantor::test
{
namespace
{

// Stack Blur written out plainly: every output is the triangle-weighted sum
// of its window (ends repeated) times the multiplier, shifted; rows first,
// then the columns of the row pass's bytes.
juce::Image referenceBlur (const juce::Image& source, int radius)
{
    auto image = copyOf (source);
    juce::Image::BitmapData d (image, juce::Image::BitmapData::readWrite);
    // The 64-bit type leaves room for any product below. With full white at radius 254 it reaches
    // 255 x 65025 x 259 = 4294576125, only just under 2^32.
    const auto mul = (juce::uint64) getStackBlurMultiplier (radius);
    const int shift = getStackBlurShift (radius);

    auto blurLine = [&] (int n, auto&& at)
    {
        // The line is copied before anything is written, because at() points into the same image
        // and later windows still need the original bytes. Four slots per pixel cover the widest
        // stride, that of ARGB.
        std::vector<std::array<int, 4>> in ((size_t) n);

        for (int i = 0; i < n; ++i)
            for (int c = 0; c < d.pixelStride; ++c)
                in[(size_t) i][(size_t) c] = at (i)[c];

        for (int i = 0; i < n; ++i)
            for (int c = 0; c < d.pixelStride; ++c)
            {
                juce::uint64 sum = 0;

                // The weights rise to the centre and fall again: radius 2 gives 1, 2, 3, 2, 1,
                // with the sum 9 = (radius + 1)^2. Clamping the index repeats the end pixels, so
                // every window has its full weight even on a line shorter than the window.
                for (int k = -radius; k <= radius; ++k)
                    sum += (juce::uint64) in[(size_t) juce::jlimit (0, n - 1, i + k)][(size_t) c] * (juce::uint64) (radius + 1 - std::abs (k));

                // The shift rounds down: a uniform 100 at radius 2 gives 900 x 456 = 410400, and
                // >> 12 makes that 100.
                at (i)[c] = (juce::uint8) ((sum * mul) >> shift);
            }
    };

    // The first pass already rounds to bytes, so running the columns first could give slightly
    // different results, and the test allows no difference.
    for (int y = 0; y < d.height; ++y)
        blurLine (d.width, [&] (int i) { return d.getPixelPointer (i, y); });

    for (int x = 0; x < d.width; ++x)
        blurLine (d.height, [&] (int i) { return d.getPixelPointer (x, i); });

    return image;
}

TEST (ImagePostEffects, StackBlurMatchesItsPlainFormInEveryFormat)
{
    for (auto format : { juce::Image::ARGB, juce::Image::RGB, juce::Image::SingleChannel })
        for (int radius : { 2, 3, 5, 20 })
        {
            // At 13 x 9 pixels a radius of 20 reaches past both ends of every line, which puts the
            // repeated edges to the test as well as the inner pixels.
            const auto source = noiseImage (format, 13, 9, 1234 + radius);
            auto blurred = copyOf (source);
            stackBlur (blurred, radius);
            EXPECT_EQ (largestByteDifference (blurred, referenceBlur (source, radius)), 0)
                << "format " << (int) format << ", radius " << radius;
        }
}

TEST (ImagePostEffects, StackBlurTablesAndRadiusLimits)
{
    // Multiplier and shift stand for a division by (radius + 1)^2. Radius 3 is exact, 16 x 512 =
    // 2^13; radius 2 gives 9 x 456 = 4104 against 4096. A ratio slightly above 1 keeps the
    // rounding down from darkening a uniform area.
    EXPECT_EQ (getStackBlurMultiplier (2), 456u);
    EXPECT_EQ (getStackBlurShift (2), 12);
    EXPECT_EQ (getStackBlurMultiplier (3), 512u);
    EXPECT_EQ (getStackBlurShift (3), 13);
    EXPECT_EQ (getStackBlurMultiplier (4), 328u);
    EXPECT_EQ (getStackBlurShift (4), 13);
    EXPECT_EQ (getStackBlurMultiplier (254), 259u);
    EXPECT_EQ (getStackBlurShift (254), 24);

    const auto source = noiseImage (juce::Image::ARGB, 40, 30, 99);

    auto blur = [&source] (int radius)
    {
        auto image = copyOf (source);
        stackBlur (image, radius);
        return image;
    };

    // Radii below 2 act like 2 and radii above 254 like 254. The check of 3 against 2 shows that
    // the radius matters at all between those limits.
    EXPECT_EQ (largestByteDifference (blur (1), blur (2)), 0);
    EXPECT_EQ (largestByteDifference (blur (0), blur (2)), 0);
    EXPECT_EQ (largestByteDifference (blur (300), blur (254)), 0);
    EXPECT_NE (largestByteDifference (blur (3), blur (2)), 0);

    // A uniform image keeps its bytes at any radius, also full white.
    for (int radius : { 2, 77, 254 })
    {
        // White is the critical case for a ratio above 1: at radius 254 the result is 255.97
        // before rounding down, and a value of 256 would wrap to 0 in a byte.
        const auto white = makeImage (juce::Image::ARGB, 7, 5, { 255, 255, 255, 255 });
        auto image = copyOf (white);
        stackBlur (image, radius);
        EXPECT_EQ (largestByteDifference (image, white), 0) << radius;
    }

    juce::Image null;
    stackBlur (null, 4);
    EXPECT_FALSE (null.isValid());
}

TEST (ImagePostEffects, ColourEffectsOfKnownPixels)
{
    // Gradient map: white (l = 77 + 150 + 28 = 255) takes the colour at
    // 255 / 256, black colour 1; the alpha stays.
    const auto c1 = juce::Colour (0xffff0000), c2 = juce::Colour (0xff0000ff);
    auto map = makeImage (juce::Image::ARGB, 2, 1, { 255, 255, 255, 255 });
    setBytes (map, 1, 0, { 0, 0, 0, 255 });
    gradientMapImage (map, c1, c2);
    juce::ColourGradient gradient;
    gradient.addColour (0.0, c1);
    gradient.addColour (1.0, c2);
    const auto top = gradient.getColourAtPosition (255.0 / 256.0);
    // If both colours were equal, the test could not tell a lookup at 255 / 256 from one at the
    // very end of the gradient.
    ASSERT_NE (top, c2);
    EXPECT_EQ (getBytes (map, 0, 0), (Bytes { top.getBlue(), top.getGreen(), top.getRed(), 255 }));
    EXPECT_EQ (getBytes (map, 1, 0), (Bytes { 0, 0, 255, 255 }));

    // Gamma 2 maps 128 to 64; gamma 1 leaves every byte; alpha untouched.
    auto gamma = makeImage (juce::Image::ARGB, 1, 1, { 128, 128, 128, 200 });
    // 255 x (128 / 255)^2 is 64.25, which ends as 64.
    gammaImage (gamma, 2.0f);
    EXPECT_EQ (getBytes (gamma, 0, 0), (Bytes { 64, 64, 64, 200 }));

    const auto ramp = noiseImage (juce::Image::RGB, 32, 8, 5);
    auto same = copyOf (ramp);
    gammaImage (same, 1.0f);
    EXPECT_EQ (largestByteDifference (same, ramp), 0);

    // Sepia of white, desaturation of pure blue.
    auto sepia = makeImage (juce::Image::ARGB, 1, 1, { 255, 255, 255, 255 });
    sepiaImage (sepia);
    EXPECT_EQ (getBytes (sepia, 0, 0), (Bytes { 238, 255, 255, 255 }));

    auto grey = makeImage (juce::Image::RGB, 1, 1, { 255, 0, 0 });
    {
        // The inner scope closes the BitmapData before the pixel is read back.
        juce::Image::BitmapData d (grey, juce::Image::BitmapData::readWrite);
        desaturateImage (d);
    }
    // This is the plain mean, 255 / 3 = 85. The weights of the gradient map would give blue only
    // 255 x 28 >> 8 = 27.
    EXPECT_EQ (getBytes (grey, 0, 0), (Bytes { 85, 85, 85, 0 }));

    // Hue, saturation and lightness: 100 % saturation, no hue or lightness
    // change keeps the pixel (up to the conversion's rounding); 200 % counts
    // three times beyond 100, so k = 4096.
    const auto pixel = makeImage (juce::Image::ARGB, 1, 1, { 140, 120, 100, 255 });
    auto kept = copyOf (pixel);
    // These arguments are in the user's units, with saturation in percent, unlike the k of the row
    // task, where 1024 means unchanged.
    adjustHslImage (kept, 0.0f, 100.0f, 0.0f);
    EXPECT_LE (largestByteDifference (kept, pixel), 1);

    auto strong = copyOf (pixel);
    adjustHslImage (strong, 0.0f, 200.0f, 0.0f);
    const Bytes expected { 212, 132, 52, 255 };

    for (size_t c = 0; c < 4; ++c)
        EXPECT_NEAR (getBytes (strong, 0, 0)[c], expected[c], 1) << c;

    // Single-channel images are left alone.
    const auto single = makeImage (juce::Image::SingleChannel, 2, 2, { 77 });
    auto untouched = copyOf (single);
    gradientMapImage (untouched, c1, c2);
    gammaImage (untouched, 3.0f);
    sepiaImage (untouched);
    adjustHslImage (untouched, 90.0f, 10.0f, 50.0f);
    // The four effects ran one after another on the same image, so this one comparison covers them
    // all.
    EXPECT_EQ (largestByteDifference (untouched, single), 0);
}

// Script values reach the colour effects unchecked: no number, an infinity
// or a huge value must neither reach an integer conversion (undefined; the
// sanitizer build stops on it) nor stall, and gives what the named finite
// value gives.
TEST (ImagePostEffects, ColourEffectsTakeAnyFloat)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const auto source = noiseImage (juce::Image::ARGB, 16, 8, 77);

    auto hsl = [&source] (float h, float s, float l)
    {
        auto image = copyOf (source);
        adjustHslImage (image, h, s, l);
        return image;
    };

    auto gamma = [&source] (float g)
    {
        auto image = copyOf (source);
        gammaImage (image, g);
        return image;
    };

    struct Case
    {
        const char* name;
        juce::Image result, expected;
    };

    // Each entry pairs an extreme argument with the ordinary one it must match: a hue that is no
    // number or infinite acts as 0, a saturation that is no number as 100, a lightness that is no
    // number as 0, and a gamma that is no number leaves the image as it was.
    const Case cases[] = {
        { "hue NaN", hsl (nan, 100.0f, 0.0f), hsl (0.0f, 100.0f, 0.0f) },
        { "hue infinite", hsl (-inf, 100.0f, 0.0f), hsl (0.0f, 100.0f, 0.0f) },
        { "hue 10^9 turns", hsl (3.6e11f, 100.0f, 0.0f), hsl (0.0f, 100.0f, 0.0f) },
        { "saturation NaN", hsl (30.0f, nan, 0.0f), hsl (30.0f, 100.0f, 0.0f) },
        { "saturation huge", hsl (30.0f, 1.0e30f, 0.0f), hsl (30.0f, 20000.0f, 0.0f) },
        { "lightness NaN", hsl (30.0f, 150.0f, nan), hsl (30.0f, 150.0f, 0.0f) },
        { "lightness infinite", hsl (30.0f, 150.0f, inf), hsl (30.0f, 150.0f, 1.0e30f) },
        { "gamma NaN", gamma (nan), copyOf (source) },
        { "gamma -1", gamma (-1.0f), gamma (-2.0f) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (largestByteDifference (c.result, c.expected), 0) << c.name;

    // A negative gamma sends every colour byte, 0 included, to 255.
    const auto negative = gamma (-1.0f);

    for (int x = 0; x < 16; ++x)
        EXPECT_EQ (getBytes (negative, x, 3), (Bytes { 255, 255, 255, getBytes (source, x, 3)[3] })) << x;

    // Noise: no number adds none; a huge amount ends every colour byte at an
    // end of the range.
    auto noisy = [&source] (float amount)
    {
        auto image = copyOf (source);
        juce::Image::BitmapData d (image, juce::Image::BitmapData::readWrite);
        addNoiseToImage (d, amount);
        return image;
    };

    EXPECT_EQ (largestByteDifference (noisy (nan), source), 0);
    const auto loud = noisy (1.0e30f);

    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            for (size_t c = 0; c < 3; ++c)
                EXPECT_TRUE (getBytes (loud, x, y)[c] == 0 || getBytes (loud, x, y)[c] == 255) << x << ", " << y;
}

TEST (ImagePostEffects, SharpnessRunsPassesAndZeroAllocatesNothing)
{
    const auto source = noiseImage (juce::Image::ARGB, 8, 8, 3);

    auto softer = copyOf (source), softened = copyOf (source);
    // The sign picks the kind of pass and the size the number of passes: -2 equals two soften
    // passes, 1 equals one sharpen pass.
    applySharpnessToImage (softer, -2);
    softenImage (softened);
    softenImage (softened);
    EXPECT_EQ (largestByteDifference (softer, softened), 0);

    auto sharper = copyOf (source), sharpened = copyOf (source);
    applySharpnessToImage (sharper, 1);
    sharpenImage (sharpened);
    EXPECT_EQ (largestByteDifference (sharper, sharpened), 0);

    // A script's amount of any int runs at most the limit's passes.
    for (int amount : { std::numeric_limits<int>::max(), std::numeric_limits<int>::min() })
    {
        // The smallest int has no positive counterpart, so an amount has to be limited before its
        // sign is turned. Without a limit either extreme would also run about two thousand million
        // passes.
        auto limited = copyOf (source), bounded = copyOf (source);
        applySharpnessToImage (limited, amount);
        applySharpnessToImage (bounded, amount > 0 ? maxSharpnessPasses : -maxSharpnessPasses);
        EXPECT_EQ (largestByteDifference (limited, bounded), 0) << amount;
        // Guards against a limit that ends up running no pass at all, which the comparison above
        // could miss.
        EXPECT_NE (largestByteDifference (limited, source), 0) << amount;
    }

    auto unchanged = copyOf (source);
    const auto* pixels = unchanged.getPixelData();

    // Skipping leaves the test here, so the checks above still run in every build, while the ones
    // below run only where heap calls are counted.
    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "heap calls are not counted in sanitizer builds";

    const int before = getHeapOperationCount();
    {
        ScopedCounting counting;
        applySharpnessToImage (unchanged, 0);
    }
    EXPECT_EQ (getHeapOperationCount() - before, 0);
    // The same address shows that an amount of 0 keeps the pixel buffer, where a soften or sharpen
    // pass would put a new one in its place.
    EXPECT_EQ (unchanged.getPixelData(), pixels);
    EXPECT_EQ (largestByteDifference (unchanged, source), 0);
}

TEST (ImagePostEffects, NoiseChangesColourBytesOnlyWithinItsAmountAndDiffersEachCall)
{
    // Starting at 128, an amount of 0.5 moves a byte by at most 64, to between 64 and 192, so
    // neither end of the range cuts the noise off.
    const auto source = makeImage (juce::Image::ARGB, 16, 16, { 128, 128, 128, 200 });

    auto withNoise = [&source]
    {
        auto image = copyOf (source);
        juce::Image::BitmapData d (image, juce::Image::BitmapData::readWrite);
        addNoiseToImage (d, 0.5f);
        return image;
    };

    const auto first = withNoise(), second = withNoise();
    int changed = 0;

    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const auto b = getBytes (first, x, y);
            EXPECT_EQ (b[3], 200);
            // One noise value is added to all three colours of a pixel, so grey stays grey.
            EXPECT_EQ (b[0], b[1]);
            EXPECT_EQ (b[0], b[2]);
            EXPECT_LE (std::abs (b[0] - 128), 64);
            changed += b[0] != 128 ? 1 : 0;
        }

    EXPECT_GT (changed, 0);
    // A generator that started again from the same seed on each call would make both images equal.
    EXPECT_GT (largestByteDifference (first, second), 0);
}

TEST (ImagePostEffects, MaskKeepsThePathsCoverageOrItsInverseAndReusesItsImage)
{
    DrawActions::DataStack stack;
    const Bytes fill { 40, 80, 120, 200 };

    auto masked = [&stack, &fill] (const juce::Path& path, bool invert, int w = 8, int h = 4)
    {
        auto image = makeImage (juce::Image::ARGB, w, h, fill);
        // Data is made anew for each call and starts at the first stack entry, while the stack
        // lives on between calls. That is what lets the mask image be found again.
        DrawActions::PostActionBase::Data data (stack, image, 1.0f);
        applyMaskToImage (data, path, invert);
        return image;
    };

    // An empty path covers nothing: the plain mask clears the whole image and the inverted one
    // keeps it.
    EXPECT_EQ (largestByteDifference (masked ({}, false), makeImage (juce::Image::ARGB, 8, 4)), 0);
    EXPECT_EQ (largestByteDifference (masked ({}, true), makeImage (juce::Image::ARGB, 8, 4, fill)), 0);

    // The left half is covered: kept there, cleared on the right; inverted
    // the other way round.
    juce::Path left;
    // The edge at x = 4 falls between two pixels, so none is partly covered, and the samples at 1
    // and 6 stay well clear of it.
    left.addRectangle (0.0f, 0.0f, 4.0f, 4.0f);
    const auto half = masked (left, false), otherHalf = masked (left, true);
    EXPECT_EQ (getBytes (half, 1, 2), fill);
    EXPECT_EQ (getBytes (half, 6, 2), (Bytes { 0, 0, 0, 0 }));
    EXPECT_EQ (getBytes (otherHalf, 1, 2), (Bytes { 0, 0, 0, 0 }));
    EXPECT_EQ (getBytes (otherHalf, 6, 2), fill);

    // One entry, made once, reused at equal size and replaced at another.
    ASSERT_EQ (stack.size(), 1);
    const auto* maskPixels = stack[0]->image.getPixelData();
    masked (left, false);
    EXPECT_EQ (stack[0]->image.getPixelData(), maskPixels);
    EXPECT_EQ (stack[0]->image.getFormat(), juce::Image::SingleChannel);
    // The width is compared here, not the address, because a new buffer may land where a freed one
    // was.
    masked (left, false, 5, 5);
    EXPECT_EQ (stack[0]->image.getWidth(), 5);
    EXPECT_EQ (stack.size(), 1);
}

TEST (ImagePostEffects, DataStackEntriesAreTakenInOrderAndTheLastReusedWhenExhausted)
{
    DrawActions::DataStack stack;
    auto image = makeImage (juce::Image::ARGB, 2, 2);
    DrawActions::PostActionBase::Data data (stack, image, 2.0f);
    data.reserveStackEntries (2);

    EXPECT_EQ (data.width, 2);
    EXPECT_EQ (data.scaleFactor, 2.0f);
    ASSERT_EQ (stack.size(), 2);
    EXPECT_EQ (&data.takeNextStackEntry(), stack[0]);
    EXPECT_EQ (&data.takeNextStackEntry(), stack[1]);
    // Taking more entries than there are gives the last one again and does not read past the end.
    EXPECT_EQ (&data.takeNextStackEntry(), stack[1]);

    // Reserving fewer entries than exist does not shrink the stack.
    data.reserveStackEntries (1);
    EXPECT_EQ (stack.size(), 2);
}

} // namespace
} // namespace vantor::test

/*
 * Checks the image passes on tiny images whose results can be worked out by hand: the 3 x 3 soften
 * and sharpen passes, the hue, saturation and lightness step for one row, and the runners that
 * hand rows to a task. Expected bytes are listed blue, green, red, alpha, with 0 as the fourth
 * value for RGB images. Soften and sharpen change the image they are given, so a test copies its
 * source first when it needs it afterwards.
 */
#include "ui/drawing/ImagePostEffects.h"

#include "tests/ui/drawing/DrawingTestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vantor::test
{
namespace
{

using Pass = void (*) (juce::Image&);

TEST (ImageKernels, ASingleWhitePixelSoftensIntoItsBlockAndSharpensAgainstItsNeighbours)
{
    auto soft = makeImage (juce::Image::RGB, 5, 5);
    setBytes (soft, 2, 2, { 255, 255, 255 });
    auto sharp = copyOf (soft);

    softenImageRGB (soft);
    sharpenImageRGB (sharp);

    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
        {
            // The mean of nine pixels with a single 255 among them is 255 / 9 = 28, rounded down.
            // The outer ring must stay 0; a pass that read back its own output would carry the 28
            // further.
            const bool inBlock = std::abs (x - 2) <= 1 && std::abs (y - 2) <= 1;
            const int expected = inBlock ? 28 : 0;
            EXPECT_EQ (getBytes (soft, x, y), (Bytes { expected, expected, expected, 0 })) << x << ", " << y;
        }

    EXPECT_EQ (getBytes (sharp, 2, 2), (Bytes { 255, 255, 255, 0 }));

    // Next to the white pixel the sharpened value would fall below zero, so 0 means it is held
    // there and does not wrap round to a bright byte.
    for (auto [x, y] : { std::pair { 1, 2 }, { 3, 2 }, { 2, 1 }, { 2, 3 }, { 1, 1 } })
        EXPECT_EQ (getBytes (sharp, x, y), (Bytes { 0, 0, 0, 0 })) << x << ", " << y;
}

TEST (ImageKernels, UniformAndSinglePixelImagesComeThroughEveryPassUnchanged)
{
    const std::pair<juce::Image::PixelFormat, Pass> passes[] = {
        { juce::Image::ARGB, softenImageARGB }, { juce::Image::ARGB, sharpenImageARGB },
        { juce::Image::RGB, softenImageRGB },   { juce::Image::RGB, sharpenImageRGB },
    };

    for (const auto& [format, pass] : passes)
    {
        for (auto [w, h] : { std::pair { 6, 4 }, { 1, 1 } })
        {
            const auto original = makeImage (format, w, h, { 17, 130, 201, 222 });
            auto image = copyOf (original);
            pass (image);
            EXPECT_EQ (largestByteDifference (image, original), 0) << w << " x " << h;
        }

        // A 1 x 1 image of any bytes as well.
        const auto one = makeImage (format, 1, 1, { 3, 250, 99, 100 });
        auto image = copyOf (one);
        pass (image);
        EXPECT_EQ (largestByteDifference (image, one), 0);
    }
}

TEST (ImageKernels, SoftenAtTheCornerWeighsTheCornerFourTimesItsNeighboursTwiceAndTheDiagonalOnce)
{
    auto image = makeImage (juce::Image::ARGB, 3, 3, { 0, 0, 0, 255 });
    // Coordinates outside the image read the nearest edge pixel: around (0, 0) the offsets -1, 0
    // and 1 give 0, 0 and 1 on each axis, hence weights 2 and 1 per axis. The differing alphas
    // would expose a pass that averages them too.
    setBytes (image, 0, 0, { 90, 90, 90, 10 });
    setBytes (image, 1, 0, { 45, 45, 45, 20 });
    setBytes (image, 0, 1, { 18, 18, 18, 30 });
    setBytes (image, 1, 1, { 9, 9, 9, 40 });

    softenImageARGB (image);

    // (4 x 90 + 2 x 45 + 2 x 18 + 9) / 9 = 55; each pixel keeps its alpha.
    EXPECT_EQ (getBytes (image, 0, 0), (Bytes { 55, 55, 55, 10 }));
    EXPECT_EQ (getBytes (image, 1, 1)[3], 40);
    EXPECT_EQ (getBytes (image, 2, 2)[3], 255);
}

TEST (ImageKernels, APassMakesTheImageReferToANewOneAndLeavesTheOldPixels)
{
    auto image = makeImage (juce::Image::ARGB, 4, 4, { 10, 10, 10, 255 });
    setBytes (image, 1, 1, { 200, 200, 200, 255 });
    // Copying a juce::Image shares its pixels, so this keeps the old buffer alive, while the next
    // line makes separate pixels to compare it with.
    const auto held = image;
    const auto before = copyOf (image);

    sharpenImageARGB (image);

    EXPECT_NE (image.getPixelData(), held.getPixelData());
    EXPECT_EQ (image.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (image.getBounds(), held.getBounds());
    EXPECT_EQ (largestByteDifference (held, before), 0);
    EXPECT_NE (largestByteDifference (image, before), 0);

    juce::Image null;
    softenImageARGB (null);
    EXPECT_FALSE (null.isValid());
}

Bytes hslOfOnePixel (Bytes bytes, float k, float hue, float lightness, bool argb = true)
{
    auto image = makeImage (argb ? juce::Image::ARGB : juce::Image::RGB, 1, 1, bytes);
    juce::Image::BitmapData d (image, juce::Image::BitmapData::readWrite);
    // A k of 1024 keeps the saturation and 0 removes it; hue counts in turns, lightness from -100
    // to 100.
    HslRowTask (d, 1, k, hue, lightness, argb) (0);
    return getBytes (image, 0, 0);
}

TEST (ImageKernels, LightnessLightensAndDarkensWeighedByAlpha)
{
    // The blend is ((255 - D) c + 255 D) >> 8, so even D = 255 ends at 65025 >> 8 = 254, not 255.
    EXPECT_EQ (hslOfOnePixel ({ 10, 200, 50, 255 }, 1024.0f, 0.0f, 100.0f), (Bytes { 254, 254, 254, 255 }));
    EXPECT_EQ (hslOfOnePixel ({ 10, 200, 50, 255 }, 1024.0f, 0.0f, -100.0f), (Bytes { 0, 0, 0, 255 }));

    // L = 50 at alpha 128: D = 64, c -> (191 c + 16320) >> 8, alpha 64 + (192 x 128 >> 8).
    EXPECT_EQ (hslOfOnePixel ({ 100, 100, 100, 128 }, 1024.0f, 0.0f, 50.0f), (Bytes { 138, 138, 138, 160 }));

    // At alpha 255 D is 127 and the alpha stays.
    EXPECT_EQ (hslOfOnePixel ({ 100, 100, 100, 255 }, 1024.0f, 0.0f, 50.0f)[3], 255);

    // At alpha 0 D is 0: 255 -> 254, the alpha stays 0.
    EXPECT_EQ (hslOfOnePixel ({ 255, 255, 255, 0 }, 1024.0f, 0.0f, 30.0f), (Bytes { 254, 254, 254, 0 }));

    // RGB: D from the lightness alone.
    EXPECT_EQ (hslOfOnePixel ({ 100, 100, 100, 0 }, 1024.0f, 0.0f, 100.0f, false), (Bytes { 254, 254, 254, 0 }));
}

TEST (ImageKernels, SaturationScalesTheDistanceFromTheLuminance)
{
    // lum of (b 140, g 120, r 100) is 116.
    const Bytes pixel { 140, 120, 100, 255 };

    const auto grey = hslOfOnePixel (pixel, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ (grey, (Bytes { 116, 116, 116, 255 }));

    const auto kept = hslOfOnePixel (pixel, 1024.0f, 0.0f, 0.0f);
    const auto fourTimes = hslOfOnePixel (pixel, 4096.0f, 0.0f, 0.0f);
    // Four times each distance from 116: 116 + 4 x 24, 116 + 4 x 4 and 116 - 4 x 16.
    const Bytes expectedFourTimes { 212, 132, 52, 255 };

    for (size_t c = 0; c < 3; ++c)
    {
        EXPECT_NEAR (kept[c], pixel[c], 1) << c;
        EXPECT_NEAR (fourTimes[c], expectedFourTimes[c], 1) << c;
    }

    // A half turn of hue on pure red gives cyan.
    EXPECT_EQ (hslOfOnePixel ({ 0, 0, 255, 255 }, 1024.0f, 0.5f, 0.0f), (Bytes { 255, 255, 0, 255 }));
}

TEST (ImageKernels, RowRunnersVisitEveryRowOnce)
{
    std::vector<int> order;
    runForEachRow (5, [&order] (int y) { order.push_back (y); });
    EXPECT_EQ (order, (std::vector<int> { 0, 1, 2, 3, 4 }));

    constexpr int numWorkers = 3, numRows = 20;
    std::array<std::atomic<int>, numRows> visits {};
    RowRunnerCompletion completion;
    // The number of workers has to be in place before the first one runs, since done may turn true
    // only after the last.
    completion.remaining = numWorkers;
    const std::function<void (int)> task = [&visits] (int y) { visits[(size_t) y]++; };

    // The workers run one after another here; the last one signals.
    for (int w = 0; w < numWorkers; ++w)
    {
        EXPECT_FALSE (completion.done);
        // The workers share rows 0 to 19 in steps of 2: ten even rows, split among three without
        // overlap, and no odd row.
        runForEachRowThreaded (w, task, 0, numRows, 2, numWorkers, completion);
    }

    EXPECT_TRUE (completion.done);

    for (int y = 0; y < numRows; ++y)
        EXPECT_EQ (visits[(size_t) y].load(), y % 2 == 0 ? 1 : 0) << y;
}

} // namespace
} // namespace vantor::test

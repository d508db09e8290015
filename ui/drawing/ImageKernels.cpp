/*
 * Filters and recolours JUCE images at byte level. Softening and sharpening share one
 * neighbourhood pass that takes the arithmetic as a kernel and swaps in a freshly written image,
 * so no pixel is computed from an already changed neighbour. The hue, saturation and lightness
 * step needs no neighbours and therefore rewrites its row in place. A separate runner interleaves
 * rows among workers, which meet only in a shared completion object.
 */
#include "ui/drawing/ImageKernels.h"

#include <cmath>

namespace vantor
{

void runForEachRowThreaded (int workerIndex, const std::function<void (int)>& task, int start, int end,
                            int stride, int numWorkers, RowRunnerCompletion& completion)
{
    // At least 1, so a zero stride or worker count cannot leave the loop stuck on one row.
    const int step = juce::jmax (1, stride * numWorkers);

    // With start 0, stride 2 and three workers the step is 6, so worker 1 calls the task for 2, 8,
    // 14 and so on.
    for (int y = start + workerIndex * stride; y < end; y += step)
        task (y);

    // fetch_sub returns the value before the decrement, so 1 marks the last worker; remaining must
    // hold the number of workers before the first one gets here.
    if (completion.remaining.fetch_sub (1, std::memory_order_acq_rel) == 1)
    {
        {
            // Setting the flag under the mutex keeps a waiter from missing the wake-up between
            // testing done and going to sleep.
            const std::lock_guard<std::mutex> sl (completion.mutex);
            completion.done = true;
        }

        completion.finished.notify_all();
    }
}

namespace
{

// One soften or sharpen pass: reads the image through a read-only bitmap and
// writes a new cleared image of the same format and size, which the caller's
// image then refers to. Kernel (src, dst, x, y, w, h) writes pixel (x, y).
template <int NumColourBytes, bool HasAlpha, typename Kernel>
void runNeighbourPass (juce::Image& image, Kernel kernel)
{
    const int w = image.isValid() ? image.getWidth() : 0;
    const int h = image.isValid() ? image.getHeight() : 0;

    if (w <= 0 || h <= 0)
        return;

    juce::Image result (image.getFormat(), w, h, true, juce::NativeImageType());

    {
        // The inner scope ends both bitmap accesses before the caller's image is reassigned.
        const juce::Image::BitmapData src (image, 0, 0, w, h, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData dst (result, 0, 0, w, h, juce::Image::BitmapData::writeOnly);

        runForEachRow (h, [&] (int y)
        {
            const int up = juce::jmax (0, y - 1);
            const int down = juce::jmin (h - 1, y + 1);

            for (int x = 0; x < w; ++x)
            {
                const int left = juce::jmax (0, x - 1);
                const int right = juce::jmin (w - 1, x + 1);
                auto* out = dst.getPixelPointer (x, y);

                for (int c = 0; c < NumColourBytes; ++c)
                    out[c] = kernel (src, c, x, y, left, right, up, down);

                if constexpr (HasAlpha)
                    out[3] = src.getPixelPointer (x, y)[3];
            }
        });
    }

    // Only this handle moves to the new pixels; other juce::Image objects sharing the old ones
    // still show the unfiltered picture.
    image = result;
}

struct SoftenKernel
{
    juce::uint8 operator() (const juce::Image::BitmapData& src, int c, int x, int y, int left, int right, int up,
                            int down) const noexcept
    {
        const int xs[3] = { left, x, right };
        const int ys[3] = { up, y, down };
        int sum = 0;

        for (auto yy : ys)
            for (auto xx : xs)
                sum += src.getPixelPointer (xx, yy)[c];

        // Nine bytes add up to at most 2295, so the quotient fits a byte without clamping.
        return (juce::uint8) (sum / 9);
    }
};

struct SharpenKernel
{
    juce::uint8 operator() (const juce::Image::BitmapData& src, int c, int x, int y, int left, int right, int up,
                            int down) const noexcept
    {
        // The weights add up to 1, so flat areas keep their value; a centre of 100 among four
        // neighbours of 90 becomes 500 - 360 = 140.
        const int v = 5 * src.getPixelPointer (x, y)[c] - src.getPixelPointer (x, up)[c]
                      - src.getPixelPointer (left, y)[c] - src.getPixelPointer (right, y)[c]
                      - src.getPixelPointer (x, down)[c];

        return (juce::uint8) juce::jlimit (0, 255, v);
    }
};

} // namespace

// The format is not checked here: the ARGB form writes a fourth byte per pixel, so the caller has
// to pick the function that matches the image.
void softenImageARGB (juce::Image& image) { runNeighbourPass<3, true> (image, SoftenKernel()); }
void softenImageRGB (juce::Image& image) { runNeighbourPass<3, false> (image, SoftenKernel()); }
void sharpenImageARGB (juce::Image& image) { runNeighbourPass<3, true> (image, SharpenKernel()); }
void sharpenImageRGB (juce::Image& image) { runNeighbourPass<3, false> (image, SharpenKernel()); }

namespace
{

// The lightness amount D of a pixel: L percent of 255, weighed by the alpha
// for ARGB pixels, within 0 .. 255.
int lightnessAmount (float percent, int alpha, bool hasAlpha) noexcept
{
    const float x = (percent * 255.0f) / 100.0f;
    double v = (double) x;

    if (hasAlpha)
        v *= (double) alpha / 255.0;

    // Written as a negated comparison so that a NaN also ends here.
    if (! (v > 0.0))
        return 0;

    if (v > 255.0)
        return 255;

    // Truncates: 50 percent gives 127.5, hence 127, and at alpha 51 it gives 25.5, hence 25.
    return (int) v;
}

} // namespace

void HslRowTask::operator() (int y) const noexcept
{
    const int stride = data.pixelStride;
    auto* p = data.getLinePointer (y);

    for (int x = 0; x < width; ++x, p += stride)
    {
        const int b = p[0], g = p[1], r = p[2];
        const int a = hasAlpha ? p[3] : 255;

        // The weights add up to 65536, so white yields exactly 255.
        const int lum = (7471 * b + 19595 * r + 38470 * g) >> 16;

        // Beyond +-2^20 every colour that differs from the luminance ends at
        // 0 or 255 anyway: the limit keeps the sum within an int.
        auto saturate = [limitedK = k == k ? juce::jlimit (-1048576.0f, 1048576.0f, k) : 1024.0f, lum] (int c)
        {
            // Scales the distance from the luminance in 1/1024 steps: with c = 200 and lum = 100,
            // k = 512 gives 150, while k = 2048 gives 300, clamped to 255.
            const int v = (int) ((float) (c - lum) * limitedK + (float) (lum * 1024));
            return juce::jlimit (0, 255, v >> 10);
        };

        const auto c1 = juce::Colour ((juce::uint8) saturate (r), (juce::uint8) saturate (g), (juce::uint8) saturate (b));

        // Whole turns change nothing (a hue that is no finite number counts
        // as none).
        float h = (std::isfinite (hue) ? hue : 0.0f) + c1.getHue();
        // Subtracting the floor also wraps negative hues, so -0.25 becomes 0.75.
        h -= std::floor (h);

        const auto c2 = juce::Colour::fromHSV (h, c1.getSaturation(), c1.getBrightness(), 1.0f);
        int nb = c2.getBlue(), ng = c2.getGreen(), nr = c2.getRed();

        if (lightness == 0.0f || std::isnan (lightness))
        {
            p[0] = (juce::uint8) nb;
            p[1] = (juce::uint8) ng;
            p[2] = (juce::uint8) nr;
            continue;
        }

        const int d = lightnessAmount (lightness > 0.0f ? lightness : -lightness, a, hasAlpha);

        // Moves a byte towards white or black by d: for c = 100 and d = 127, lightening gives
        // 45185 >> 8 = 176 and darkening 12800 >> 8 = 50.
        auto lighten = [d, this] (int c)
        {
            if (lightness > 0.0f)
                return juce::jmin (255, (c * (255 - d) + 255 * d) >> 8);

            return (c * (255 - d)) >> 8;
        };

        p[0] = (juce::uint8) lighten (nb);
        p[1] = (juce::uint8) lighten (ng);
        p[2] = (juce::uint8) lighten (nr);

        // A fully transparent pixel has d = 0 and keeps alpha 0; at d = 255 the factor is 0 and
        // the alpha becomes 255.
        if (hasAlpha)
            p[3] = (juce::uint8) (d + (((256 - (d >> 7) - d) * a) >> 8));
    }
}

} // namespace vantor

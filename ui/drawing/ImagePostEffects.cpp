#include "ui/drawing/ImagePostEffects.h"

#include "ui/drawing/DrawActions.h"

#include <array>
#include <cmath>

namespace vantor
{

namespace DrawActions
{

void PostActionBase::Data::reserveStackEntries (int numEntries)
{
    while (dataStack->size() < numEntries)
        dataStack->add (new DataStackEntry());
}

DataStackEntry& PostActionBase::Data::takeNextStackEntry()
{
    if (dataStack->isEmpty())
        dataStack->add (new DataStackEntry());

    const int index = juce::jmin (stackPosition, dataStack->size() - 1);
    ++stackPosition;
    return *dataStack->getUnchecked (index);
}

} // namespace DrawActions

//==============================================================================
namespace
{

constexpr int minBlurRadius = 2;
constexpr int maxBlurRadius = 254;

// The window of radius r weighs 1, 2, .. r + 1, .. 2, 1: its weights add up
// to (r + 1)^2. The shift is the smallest that leaves 8 spare bits over that
// sum, the multiplier rounds 2^shift / (r + 1)^2 up, so a constant row keeps
// its value exactly.
struct StackBlurTables
{
    constexpr StackBlurTables()
    {
        for (int r = 0; r <= maxBlurRadius; ++r)
        {
            const juce::uint32 divisor = (juce::uint32) ((r + 1) * (r + 1));
            int log2 = 0;

            while ((divisor >> (log2 + 1)) != 0)
                ++log2;

            shift[r] = log2 + 9;
            const juce::uint64 power = (juce::uint64) 1 << shift[r];
            multiplier[r] = (juce::uint32) ((power + divisor - 1) / divisor);
        }
    }

    juce::uint32 multiplier[maxBlurRadius + 1] {};
    int shift[maxBlurRadius + 1] {};
};

constexpr StackBlurTables stackBlurTables;

// One pass of Stack Blur along lines of n pixels that lie step bytes apart,
// in place, for up to MaxLanes lines side by side (laneStep bytes apart):
// the column pass takes neighbouring columns together, so it walks memory
// row by row. Each line's stack holds the 2r + 1 pixels of its window
// (pixels beyond the ends repeat the end pixels); sumOut holds the window's
// left half with the centre, sumIn its right half.
constexpr int maxLanes = 16;

template <int N>
void stackBlurLines (juce::uint8* base, int lanes, int laneStep, int n, int step, int radius,
                     juce::uint8* stacks) noexcept
{
    const juce::uint64 mul = stackBlurTables.multiplier[radius];
    const int shift = stackBlurTables.shift[radius];
    const int div = 2 * radius + 1;

    juce::uint32 sum[maxLanes][N] = {}, sumIn[maxLanes][N] = {}, sumOut[maxLanes][N] = {};

    auto pixel = [base, n, step, laneStep] (int lane, int i)
    {
        return base + (size_t) lane * (size_t) laneStep + (size_t) juce::jlimit (0, n - 1, i) * (size_t) step;
    };

    for (int lane = 0; lane < lanes; ++lane)
    {
        auto* stack = stacks + (size_t) lane * (size_t) (div * N);

        for (int i = 0; i < div; ++i)
        {
            const auto* p = pixel (lane, i - radius);
            const juce::uint32 weight = (juce::uint32) (radius + 1 - std::abs (i - radius));
            auto* slot = stack + i * N;

            for (int c = 0; c < N; ++c)
            {
                slot[c] = p[c];
                sum[lane][c] += p[c] * weight;

                if (i <= radius)
                    sumOut[lane][c] += p[c];
                else
                    sumIn[lane][c] += p[c];
            }
        }
    }

    int oldest = 0;

    for (int x = 0; x < n; ++x)
    {
        const int next = oldest + 1 == div ? 0 : oldest + 1;
        const int centreIndex = next + radius >= div ? next + radius - div : next + radius;
        auto* outLine = base + (size_t) x * (size_t) step;
        const auto* inLine = base + (size_t) juce::jmin (n - 1, x + radius + 1) * (size_t) step;

        for (int lane = 0; lane < lanes; ++lane)
        {
            auto* stack = stacks + (size_t) lane * (size_t) (div * N);
            auto* out = outLine + (size_t) lane * (size_t) laneStep;

            for (int c = 0; c < N; ++c)
                out[c] = (juce::uint8) ((sum[lane][c] * mul) >> shift);

            auto* slot = stack + oldest * N;
            const auto* incoming = inLine + (size_t) lane * (size_t) laneStep;

            for (int c = 0; c < N; ++c)
            {
                sum[lane][c] -= sumOut[lane][c];
                sumOut[lane][c] -= slot[c];
                slot[c] = incoming[c];
                sumIn[lane][c] += incoming[c];
                sum[lane][c] += sumIn[lane][c];
            }

            const auto* centre = stack + centreIndex * N;

            for (int c = 0; c < N; ++c)
            {
                sumOut[lane][c] += centre[c];
                sumIn[lane][c] -= centre[c];
            }
        }

        oldest = next;
    }
}

template <int N>
void stackBlurChannels (juce::Image& image, int radius)
{
    if (! image.isValid())
        return;

    radius = juce::jlimit (minBlurRadius, maxBlurRadius, radius);

    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    std::array<juce::uint8, (size_t) maxLanes * (2 * maxBlurRadius + 1) * N> stacks;

    for (int y = 0; y < data.height; ++y)
        stackBlurLines<N> (data.getLinePointer (y), 1, 0, data.width, data.pixelStride, radius, stacks.data());

    for (int x = 0; x < data.width; x += maxLanes)
        stackBlurLines<N> (data.getPixelPointer (x, 0), juce::jmin (maxLanes, data.width - x), data.pixelStride,
                           data.height, data.lineStride, radius, stacks.data());
}

bool hasColourBytes (juce::Image::PixelFormat f) { return f == juce::Image::ARGB || f == juce::Image::RGB; }

// Calls f (pixel pointer) for every pixel of an ARGB or RGB bitmap, rows
// through the row runner.
template <typename Function>
void forEachColourPixel (juce::Image::BitmapData& data, Function&& f)
{
    if (! hasColourBytes (data.pixelFormat))
        return;

    runForEachRow (data.height, [&] (int y)
    {
        auto* p = data.getLinePointer (y);

        for (int x = 0; x < data.width; ++x, p += data.pixelStride)
            f (p);
    });
}

template <typename Function>
void forEachColourPixel (juce::Image& image, Function&& f)
{
    if (! image.isValid() || ! hasColourBytes (image.getFormat()))
        return;

    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    forEachColourPixel (data, std::forward<Function> (f));
}

juce::uint8 toByte (int v) noexcept { return (juce::uint8) juce::jlimit (0, 255, v); }

// The source in the destination's format: single channel to ARGB repeats the
// byte into all four, ARGB to single channel keeps the alpha, other
// conversions draw the source into a new image of that format.
juce::Image convertForBlend (const juce::Image& source, juce::Image::PixelFormat format)
{
    const int w = source.getWidth(), h = source.getHeight();
    juce::Image result (format, w, h, true, juce::NativeImageType());

    const juce::Image::BitmapData src (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (result, juce::Image::BitmapData::writeOnly);

    if (source.getFormat() == juce::Image::SingleChannel && format == juce::Image::ARGB)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                std::fill_n (dst.getPixelPointer (x, y), 4, *src.getPixelPointer (x, y));

        return result;
    }

    if (source.getFormat() == juce::Image::ARGB && format == juce::Image::SingleChannel)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                *dst.getPixelPointer (x, y) = src.getPixelPointer (x, y)[3];

        return result;
    }

    juce::Graphics g (result);
    g.drawImageAt (source, 0, 0);
    return result;
}

} // namespace

juce::uint32 getStackBlurMultiplier (int radius) noexcept
{
    return stackBlurTables.multiplier[juce::jlimit (minBlurRadius, maxBlurRadius, radius)];
}

int getStackBlurShift (int radius) noexcept
{
    return stackBlurTables.shift[juce::jlimit (minBlurRadius, maxBlurRadius, radius)];
}

void stackBlurARGB (juce::Image& image, int radius) { stackBlurChannels<4> (image, radius); }
void stackBlurRGB (juce::Image& image, int radius) { stackBlurChannels<3> (image, radius); }
void stackBlurSingleChannel (juce::Image& image, int radius) { stackBlurChannels<1> (image, radius); }

void stackBlur (juce::Image& image, int radius)
{
    if (! image.isValid())
        return;

    switch (image.getFormat())
    {
        case juce::Image::ARGB: stackBlurARGB (image, radius); break;
        case juce::Image::RGB: stackBlurRGB (image, radius); break;
        case juce::Image::SingleChannel: stackBlurSingleChannel (image, radius); break;
        case juce::Image::UnknownFormat:
        default: break;
    }
}

void blendImages (juce::Image& destination, const juce::Image& source, int mode, float opacity,
                  juce::Point<int> offset)
{
    if (! destination.isValid() || ! source.isValid())
        return;

    const auto format = destination.getFormat();

    if (format != juce::Image::ARGB && format != juce::Image::RGB)
        return;

    const auto converted = source.getFormat() == format ? source : convertForBlend (source, format);

    if (format == juce::Image::ARGB)
        blendImagesARGB (destination, converted, mode, opacity, offset);
    else
        blendImagesRGB (destination, converted, mode, opacity, offset);
}

void gradientMapImage (juce::Image& image, juce::Colour colour1, juce::Colour colour2)
{
    juce::ColourGradient gradient;
    gradient.addColour (0.0, colour1);
    gradient.addColour (1.0, colour2);

    forEachColourPixel (image, [&gradient] (juce::uint8* p)
    {
        // Each product rounded to nearest, halves away from zero, in single
        // precision: white gives 77 + 150 + 28 = 255.
        auto part = [] (int c, float weight) { return juce::jlimit (0, 255, (int) std::lround ((float) c * weight)); };
        const int l = part (p[2], 0.3f) + part (p[1], 0.59f) + part (p[0], 0.11f);
        const auto c = gradient.getColourAtPosition ((double) l / 256.0);

        p[0] = c.getBlue();
        p[1] = c.getGreen();
        p[2] = c.getRed();
    });
}

void adjustHslImage (juce::Image& image, float hue, float saturation, float lightness)
{
    if (! image.isValid() || ! hasColourBytes (image.getFormat()))
        return;

    // Values from scripts: one that is no number counts as the neutral value
    // (an infinite hue as well); whole turns of the hue change nothing.
    if (std::isnan (saturation))
        saturation = 100.0f;

    if (std::isnan (lightness))
        lightness = 0.0f;

    if (saturation > 100.0f)
        saturation = 100.0f + (saturation - 100.0f) * 3.0f;

    const float k = saturation * 1024.0f / 100.0f;
    float hueOffset = std::isfinite (hue) ? hue / 360.0f : 0.0f;
    hueOffset -= std::floor (hueOffset);

    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    runForEachRow (data.height, HslRowTask (data, data.width, k, hueOffset, lightness,
                                            image.getFormat() == juce::Image::ARGB));
}

void gammaImage (juce::Image& image, float gamma)
{
    // A gamma that is no number leaves the image as it is; a curve value
    // beyond the byte range (a negative gamma reaches infinity at 0) is
    // clamped before it becomes an integer.
    if (std::isnan (gamma))
        return;

    std::array<juce::uint8, 256> curve;

    for (int c = 0; c < 256; ++c)
    {
        const float v = std::pow ((float) c / 255.0f, gamma) * 255.0f + 0.5f;
        curve[(size_t) c] = v >= 255.0f ? 255 : (v > 0.0f ? (juce::uint8) (int) v : 0);
    }

    forEachColourPixel (image, [&curve] (juce::uint8* p)
    {
        for (int c = 0; c < 3; ++c)
            p[c] = curve[p[c]];
    });
}

void sepiaImage (juce::Image& image)
{
    forEachColourPixel (image, [] (juce::uint8* p)
    {
        const float b = p[0], g = p[1], r = p[2];

        p[2] = toByte ((int) (0.393f * r + 0.769f * g + 0.189f * b));
        p[1] = toByte ((int) (0.349f * r + 0.686f * g + 0.168f * b));
        p[0] = toByte ((int) (0.272f * r + 0.534f * g + 0.131f * b));
    });
}

void desaturateImage (juce::Image::BitmapData& bitmap)
{
    forEachColourPixel (bitmap, [] (juce::uint8* p)
    {
        const auto v = (juce::uint8) (p[0] / 3 + p[2] / 3 + p[1] / 3);
        p[0] = p[1] = p[2] = v;
    });
}

void sharpenImage (juce::Image& image)
{
    if (! image.isValid())
        return;

    if (image.getFormat() == juce::Image::ARGB)
        sharpenImageARGB (image);
    else if (image.getFormat() == juce::Image::RGB)
        sharpenImageRGB (image);
}

void softenImage (juce::Image& image)
{
    if (! image.isValid())
        return;

    if (image.getFormat() == juce::Image::ARGB)
        softenImageARGB (image);
    else if (image.getFormat() == juce::Image::RGB)
        softenImageRGB (image);
}

void applySharpnessToImage (juce::Image& image, int amount)
{
    // A script's amount may be any int: more passes than the limit change
    // little more but would hold the replaying thread for as many passes
    // (and -INT_MIN has no int).
    const int passes = juce::jlimit (-maxSharpnessPasses, maxSharpnessPasses, amount);

    for (int i = 0; i < passes; ++i)
        sharpenImage (image);

    for (int i = 0; i < -passes; ++i)
        softenImage (image);
}

void addNoiseToImage (juce::Image::BitmapData& bitmap, float amount)
{
    juce::Random random;
    random.setSeedRandomly();

    forEachColourPixel (bitmap, [&random, amount] (juce::uint8* p)
    {
        // Beyond +-255 every byte ends at 0 or 255 anyway; no number adds
        // nothing.
        const float v = (2.0f * random.nextFloat() - 1.0f) * amount * 128.0f;
        const int n = v == v ? (int) std::lround (juce::jlimit (-255.0f, 255.0f, v)) : 0;

        for (int c = 0; c < 3; ++c)
            p[c] = toByte (p[c] + n);
    });
}

void ensureMaskImage (juce::Image& image, int width, int height)
{
    if (image.isValid() && image.getWidth() == width && image.getHeight() == height)
    {
        image.clear (image.getBounds());
        return;
    }

    image = DrawActions::createBoundedImage (juce::Image::SingleChannel, width, height);
}

void applyMaskToImage (DrawActions::PostActionBase::Data& data, const juce::Path& path, bool invert)
{
    if (data.width <= 0 || data.height <= 0)
        return;

    auto& entry = data.takeNextStackEntry();
    ensureMaskImage (entry.image, data.width, data.height);

    // No pixels for the mask: the layer stays as it is.
    if (! entry.image.isValid())
        return;

    if (! path.isEmpty())
    {
        juce::Graphics g (entry.image);
        g.setColour (juce::Colours::white);
        g.fillPath (path);
    }

    const juce::Image::BitmapData mask (entry.image, juce::Image::BitmapData::readOnly);
    auto& bitmap = data.bitmap;

    runForEachRow (data.height, [&] (int y)
    {
        auto* p = bitmap.getLinePointer (y);

        for (int x = 0; x < data.width; ++x, p += bitmap.pixelStride)
        {
            float m = (float) *mask.getPixelPointer (x, y) / 255.0f;

            if (invert)
                m = 1.0f - m;

            for (int c = 0; c < bitmap.pixelStride; ++c)
                p[c] = toByte ((int) ((float) p[c] * m));
        }
    });
}

void copyRGBRowToARGB (const juce::uint8* source, juce::uint8* destination, int numPixels) noexcept
{
    for (int i = 0; i < numPixels; ++i, source += 3, destination += 4)
    {
        destination[0] = source[0];
        destination[1] = source[1];
        destination[2] = source[2];
    }
}

} // namespace vantor

#pragma once

// Small images with raw pixel bytes for the drawing tests: bytes are written
// and read as stored (blue, green, red, alpha for ARGB; blue, green, red for
// RGB; one byte for single channel), never through juce::Colour, which would
// premultiply or unpremultiply them.

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdlib>

namespace vantor::test
{

using Bytes = std::array<int, 4>; // blue, green, red, alpha (alpha unused for RGB)

inline juce::Image makeImage (juce::Image::PixelFormat format, int w, int h, Bytes fill = { 0, 0, 0, 0 })
{
    juce::Image image (format, w, h, true, juce::SoftwareImageType());
    juce::Image::BitmapData d (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < d.pixelStride; ++c)
                d.getPixelPointer (x, y)[c] = (juce::uint8) fill[(size_t) c];

    return image;
}

inline void setBytes (juce::Image& image, int x, int y, Bytes b)
{
    juce::Image::BitmapData d (image, x, y, 1, 1, juce::Image::BitmapData::readWrite);

    for (int c = 0; c < d.pixelStride; ++c)
        d.getPixelPointer (0, 0)[c] = (juce::uint8) b[(size_t) c];
}

inline Bytes getBytes (const juce::Image& image, int x, int y)
{
    const juce::Image::BitmapData d (image, x, y, 1, 1);
    Bytes b { 0, 0, 0, 0 };

    for (int c = 0; c < d.pixelStride; ++c)
        b[(size_t) c] = d.getPixelPointer (0, 0)[c];

    return b;
}

// The largest difference of any stored byte of two images of one size and
// format; -1 when they differ in size or format.
inline int largestByteDifference (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return -1;

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    int largest = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            for (int c = 0; c < da.pixelStride; ++c)
                largest = juce::jmax (largest, std::abs ((int) da.getPixelPointer (x, y)[c] - (int) db.getPixelPointer (x, y)[c]));

    return largest;
}

// Whether every stored byte is 0.
inline bool isBlank (const juce::Image& image)
{
    return largestByteDifference (image, juce::Image (image.getFormat(), image.getWidth(), image.getHeight(), true,
                                                      juce::SoftwareImageType()))
           == 0;
}

inline juce::Image copyOf (const juce::Image& image)
{
    return image.createCopy();
}

// An image of pseudo-random bytes (a fixed seed, so failures repeat).
inline juce::Image noiseImage (juce::Image::PixelFormat format, int w, int h, juce::int64 seed)
{
    juce::Random random (seed);
    auto image = makeImage (format, w, h);
    juce::Image::BitmapData d (image, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < d.pixelStride; ++c)
                d.getPixelPointer (x, y)[c] = (juce::uint8) random.nextInt (256);

    return image;
}

} // namespace vantor::test

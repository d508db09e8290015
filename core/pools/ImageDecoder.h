#pragma once

// Decoding images from bytes that may be damaged or hostile (pool archives,
// the images of a downloaded library). JUCE's PNG and JPEG loaders, built
// against the system's libpng and libjpeg, let a decoding error return into
// the library, which then jumps into a finished stack frame or reads on with
// a broken state: any damaged PNG or JPEG crashes the process. JUCE's GIF
// decoder reads outside its buffer even on intact files, and every format
// allocates whatever image size its header states. Here PNG and JPEG are
// decoded with their libraries directly (an error ends the decoding), GIF by
// a decoder of our own, and no image beyond maxPixels is decoded. Large
// pictures shown small (a library's banners) are decoded reduced, a row at
// a time, never whole (decodeReduced).
//
// Threads: any; the functions keep no state.

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace vantor
{

struct ImageDecoder
{
    // The largest image decoded (64 million pixels: 256 MB as ARGB), far
    // beyond any interface image or film strip.
    static constexpr juce::int64 maxPixels = (juce::int64) 1 << 26;

    // The image in the bytes (PNG, JPEG or GIF, as JUCE's loaders give them:
    // ARGB premultiplied when the image has alpha, RGB otherwise), or an
    // invalid image when the bytes are none of these, are damaged or state a
    // size beyond maxPixels.
    static juce::Image decode (const void* data, size_t numBytes);

    // Reads the rest of the stream (at most maxBytes) and then as decode().
    static juce::Image decode (juce::InputStream& input, size_t maxBytes = (size_t) 1 << 28);

    // The width and height the bytes' header states (PNG, JPEG or GIF),
    // nothing decoded; false when the bytes are none of these or their
    // header is damaged.
    static bool readSize (const void* data, size_t numBytes, int& width, int& height);

    // The image reduced while it is decoded: every block of factor x factor
    // source pixels averaged into one (premultiplied, so edges of
    // transparent parts stay clean), the factor the smallest whole number
    // that keeps the result at least minWidth wide where the source is
    // wider, raised until the result holds at most maxPixels. PNG (also
    // interlaced: its last pass, every second row) and JPEG (its own
    // 1/2, 1/4 and 1/8 scaling first, progressive ones within 64 MB of
    // coefficients) are read a row at a time, so the memory needed is the
    // result's and a few rows' (a PNG at most 65535 pixels wide); GIF is decoded whole when it holds at most
    // maxWholePixels, then reduced. An invalid image when the bytes cannot
    // be decoded so, or when shouldStop (asked once a row) says so.
    static constexpr juce::int64 maxWholePixels = (juce::int64) 1 << 22;

    static juce::Image decodeReduced (const void* data, size_t numBytes, int minWidth, juce::int64 maxPixels,
                                      const std::function<bool()>& shouldStop = {});

    // The factor decodeReduced uses for a source of that size.
    static int reductionFactor (int sourceWidth, int sourceHeight, int minWidth, juce::int64 maxPixels);
};

} // namespace vantor

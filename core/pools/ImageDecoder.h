#pragma once

// Decoding images from bytes that may be damaged or hostile (pool archives,
// the images of a downloaded library). JUCE's PNG and JPEG loaders, built
// against the system's libpng and libjpeg, let a decoding error return into
// the library, which then jumps into a finished stack frame or reads on with
// a broken state: any damaged PNG or JPEG crashes the process. JUCE's GIF
// decoder reads outside its buffer even on intact files, and every format
// allocates whatever image size its header states. Here PNG and JPEG are
// decoded with their libraries directly (an error ends the decoding), GIF by
// a decoder of our own, and no image beyond maxPixels is decoded.
//
// Threads: any; the functions keep no state.

#include <juce_graphics/juce_graphics.h>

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
};

} // namespace vantor

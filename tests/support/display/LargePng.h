#pragma once

// A large PNG written a row at a time (never held whole): a picture of the
// size in one colour, with a band of a second colour across its middle
// third, which compresses to a few hundred kilobytes even at 8192 x 8192
// (a library's banner as a maker might ship it far too large).
//
// Threads: any; no state.

#include <juce_core/juce_core.h>

#include <png.h>

#include <cstdio>
#include <vector>

namespace vantor::test
{

inline bool writeLargePng (const juce::File& file, int width, int height, juce::uint32 rgb, juce::uint32 bandRgb)
{
    file.getParentDirectory().createDirectory();
    auto* out = std::fopen (file.getFullPathName().toRawUTF8(), "wb");

    if (out == nullptr)
        return false;

    // The rows before the jump point: a jump out of libpng skips no
    // destructor.
    std::vector<png_byte> plain ((size_t) width * 3), band ((size_t) width * 3);

    for (int x = 0; x < width; ++x)
    {
        for (int c = 0; c < 3; ++c)
        {
            plain[(size_t) x * 3 + (size_t) c] = (png_byte) (rgb >> (16 - 8 * c));
            band[(size_t) x * 3 + (size_t) c] = (png_byte) (bandRgb >> (16 - 8 * c));
        }
    }

    auto png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto info = png_create_info_struct (png);
    bool ok = png != nullptr && info != nullptr;

    if (ok && setjmp (png_jmpbuf (png)) == 0)
    {
        png_init_io (png, out);
        png_set_IHDR (png, info, (png_uint_32) width, (png_uint_32) height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                      PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info (png, info);

        for (int y = 0; y < height; ++y)
            png_write_row (png, (y >= height / 3 && y < 2 * height / 3 ? band : plain).data());

        png_write_end (png, nullptr);
    }
    else
    {
        ok = false;
    }

    png_destroy_write_struct (&png, &info);
    return std::fclose (out) == 0 && ok;
}

} // namespace vantor::test

#include "core/pools/ImageDecoder.h"

#include <png.h>

#include <cstdio> // before jpeglib.h, which uses FILE
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace vantor
{

namespace
{

// The libraries end a decoding with a long jump back to the function that
// called setjmp. That function changes nothing of its own after setjmp:
// whatever the decoding fills lives in a state object of its caller, whose
// values are well defined after the jump.

//==============================================================================
struct PngState
{
    const std::uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;

    png_uint_32 width = 0, height = 0;
    bool hasAlpha = false;
    std::vector<std::uint8_t> pixels; // RGBA, row after row
    std::vector<png_bytep> rows;
};

void readPngBytes (png_structp png, png_bytep destination, png_size_t numBytes)
{
    auto& s = *static_cast<PngState*> (png_get_io_ptr (png));

    if (numBytes > s.size - s.position)
        png_error (png, "the data ends early");

    std::memcpy (destination, s.data + s.position, numBytes);
    s.position += numBytes;
}

[[noreturn]] void stopPng (png_structp png, png_const_charp)
{
    png_longjmp (png, 1);
}

void ignorePngWarning (png_structp, png_const_charp) {}

bool readPng (png_structp png, png_infop info, PngState& s)
{
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;

    png_set_read_fn (png, &s, readPngBytes);
    png_read_info (png, info);

    int bitDepth = 0, colourType = 0;
    png_get_IHDR (png, info, &s.width, &s.height, &bitDepth, &colourType, nullptr, nullptr, nullptr);

    if (s.width == 0 || s.height == 0 || (juce::int64) s.width * s.height > ImageDecoder::maxPixels)
        return false;

    // As JUCE's loader: 8-bit RGB(A), alpha from the colour type or from
    // transparency data.
    const auto hasTransparency = png_get_valid (png, info, PNG_INFO_tRNS) != 0;
    s.hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || hasTransparency;

    if (bitDepth == 16)
        png_set_strip_16 (png);

    if (colourType == PNG_COLOR_TYPE_PALETTE || bitDepth < 8 || hasTransparency)
        png_set_expand (png);

    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb (png);

    png_set_add_alpha (png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling (png);
    png_read_update_info (png, info);

    const auto stride = (size_t) s.width * 4;

    if (png_get_rowbytes (png, info) != stride)
        return false;

    s.pixels.resize (stride * s.height);
    s.rows.resize (s.height);

    for (size_t y = 0; y < s.height; ++y)
        s.rows[y] = s.pixels.data() + stride * y;

    png_read_image (png, s.rows.data());
    png_read_end (png, nullptr);
    return true;
}

juce::Image decodePng (const std::uint8_t* data, size_t size)
{
    auto png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, stopPng, ignorePngWarning);

    if (png == nullptr)
        return {};

    auto info = png_create_info_struct (png);
    PngState s;
    s.data = data;
    s.size = size;

    const auto ok = info != nullptr && readPng (png, info, s);
    png_destroy_read_struct (&png, info != nullptr ? &info : nullptr, nullptr);

    if (! ok)
        return {};

    juce::Image image (s.hasAlpha ? juce::Image::ARGB : juce::Image::RGB, (int) s.width, (int) s.height, s.hasAlpha);
    image.getProperties()->set ("originalImageHadAlpha", image.hasAlphaChannel());

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    const auto withAlpha = image.hasAlphaChannel();

    for (int y = 0; y < (int) s.height; ++y)
    {
        const auto* src = s.rows[(size_t) y];
        auto* dest = pixels.getLinePointer (y);

        for (int x = 0; x < (int) s.width; ++x, src += 4, dest += pixels.pixelStride)
        {
            if (withAlpha)
            {
                auto* p = reinterpret_cast<juce::PixelARGB*> (dest);
                p->setARGB (src[3], src[0], src[1], src[2]);
                p->premultiply();
            }
            else
            {
                reinterpret_cast<juce::PixelRGB*> (dest)->setARGB (0, src[0], src[1], src[2]);
            }
        }
    }

    return image;
}

//==============================================================================
struct JpegErrors
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

struct JpegState
{
    jpeg_decompress_struct info {};
    JpegErrors errors {};
    bool created = false;
    JDIMENSION width = 0, height = 0;
    std::vector<std::uint8_t> pixels; // RGB, row after row
};

[[noreturn]] void stopJpeg (j_common_ptr info)
{
    std::longjmp (reinterpret_cast<JpegErrors*> (info->err)->jump, 1);
}

void ignoreJpegMessage (j_common_ptr, int) {}
void ignoreJpegOutput (j_common_ptr) {}

bool readJpeg (JpegState& s, const std::uint8_t* data, size_t size)
{
    s.info.err = jpeg_std_error (&s.errors.manager);
    s.errors.manager.error_exit = stopJpeg;
    s.errors.manager.emit_message = ignoreJpegMessage;
    s.errors.manager.output_message = ignoreJpegOutput;

    if (setjmp (s.errors.jump) != 0)
        return false;

    jpeg_create_decompress (&s.info);
    s.created = true;

    // Progressive images keep all their coefficients: bounded as well.
    s.info.mem->max_memory_to_use = 512L << 20;

    jpeg_mem_src (&s.info, data, (unsigned long) size);

    if (jpeg_read_header (&s.info, TRUE) != JPEG_HEADER_OK)
        return false;

    if ((juce::int64) s.info.image_width * s.info.image_height > ImageDecoder::maxPixels)
        return false;

    s.info.out_color_space = JCS_RGB;
    jpeg_start_decompress (&s.info);

    if (s.info.output_components != 3 || s.info.output_width == 0 || s.info.output_height == 0
        || (juce::int64) s.info.output_width * s.info.output_height > ImageDecoder::maxPixels)
        return false;

    s.width = s.info.output_width;
    s.height = s.info.output_height;
    s.pixels.resize ((size_t) s.width * 3 * s.height);

    while (s.info.output_scanline < s.height)
    {
        JSAMPROW row = s.pixels.data() + (size_t) s.info.output_scanline * s.width * 3;
        jpeg_read_scanlines (&s.info, &row, 1);
    }

    jpeg_finish_decompress (&s.info);
    return true;
}

juce::Image decodeJpeg (const std::uint8_t* data, size_t size)
{
    JpegState s;
    const auto ok = readJpeg (s, data, size);

    if (s.created)
        jpeg_destroy_decompress (&s.info);

    if (! ok)
        return {};

    juce::Image image (juce::Image::RGB, (int) s.width, (int) s.height, false);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < (int) s.height; ++y)
    {
        const auto* src = s.pixels.data() + (size_t) y * s.width * 3;
        auto* dest = pixels.getLinePointer (y);

        for (int x = 0; x < (int) s.width; ++x, src += 3, dest += pixels.pixelStride)
            reinterpret_cast<juce::PixelRGB*> (dest)->setARGB (0, src[0], src[1], src[2]);
    }

    return image;
}

//==============================================================================
// JUCE's GIF loader (its own code) makes the image that the first image
// descriptor states. Its reading up to there is replayed to check that size.
struct GifReader
{
    // Reads up to n bytes (as many as are left), like an input stream.
    size_t read (std::uint8_t* destination, size_t n)
    {
        const auto count = std::min (n, size - position);

        if (destination != nullptr)
            std::memcpy (destination, data + position, count);

        position += count;
        return count;
    }

    // A sub-block: its size, 0 for the terminator, -1 when cut short.
    int skipDataBlock()
    {
        std::uint8_t n = 0;

        if (read (&n, 1) != 1)
            return -1;

        return n == 0 || read (nullptr, n) == n ? n : -1;
    }

    // An extension; false when the loader stops there.
    bool skipExtension()
    {
        std::uint8_t type = 0;

        if (read (&type, 1) != 1)
            return false;

        if (type == 0xf9 && skipDataBlock() < 0)
            return true;

        int n = 0;

        do
            n = skipDataBlock();
        while (n > 0);

        return n >= 0;
    }

    const std::uint8_t* data;
    size_t size;
    size_t position = 0;
};

int littleEndianShort (const std::uint8_t* p)
{
    return p[0] | (p[1] << 8);
}

// The pixels of the image that JUCE's loader would make, or 0 when it makes
// none (or one without pixels).
juce::int64 gifImagePixels (const std::uint8_t* data, size_t size)
{
    GifReader in { data, size };
    std::uint8_t b[16] = {};

    if (in.read (b, 6) != 6 || (std::memcmp (b, "GIF87a", 6) != 0 && std::memcmp (b, "GIF89a", 6) != 0))
        return 0;

    if (in.read (b, 4) != 4 || littleEndianShort (b) == 0 || littleEndianShort (b + 2) == 0)
        return 0;

    if (in.read (b, 3) != 3)
        return 0;

    if ((b[0] & 0x80) != 0)
        in.read (nullptr, (size_t) 3 * (size_t) (2 << (b[0] & 7)));

    for (;;)
    {
        if (in.read (b, 1) != 1 || b[0] == ';')
            return 0;

        if (b[0] == '!')
        {
            if (! in.skipExtension())
                return 0;

            continue;
        }

        if (b[0] != ',')
            continue;

        if (in.read (b, 9) != 9)
            return 0;

        return (juce::int64) littleEndianShort (b + 4) * littleEndianShort (b + 6);
    }
}

juce::Image decodeGif (const std::uint8_t* data, size_t size)
{
    const auto pixels = gifImagePixels (data, size);

    if (pixels <= 0 || pixels > ImageDecoder::maxPixels)
        return {};

    juce::MemoryInputStream in (data, size, false);
    return juce::GIFImageFormat().decodeImage (in);
}

} // namespace

juce::Image ImageDecoder::decode (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes < 4)
        return {};

    const auto* d = static_cast<const std::uint8_t*> (data);

    // The formats as JUCE's loaders tell them apart.
    if (d[1] == 'P' && d[2] == 'N' && d[3] == 'G')
        return decodePng (d, numBytes);

    if (d[0] == 0xff && d[1] == 0xd8)
        return decodeJpeg (d, numBytes);

    if (d[0] == 'G' && d[1] == 'I' && d[2] == 'F')
        return decodeGif (d, numBytes);

    return {};
}

juce::Image ImageDecoder::decode (juce::InputStream& input, size_t maxBytes)
{
    juce::MemoryBlock bytes;
    input.readIntoMemoryBlock (bytes, (ssize_t) juce::jmin (maxBytes, (size_t) std::numeric_limits<ssize_t>::max()));
    return decode (bytes.getData(), bytes.getSize());
}

} // namespace vantor

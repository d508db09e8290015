// Images from bytes that may be damaged: intact PNG, JPEG and GIF data
// decodes as JUCE's loaders decode it; damaged data and stated sizes beyond
// the limit give no image (JUCE's own PNG and JPEG loaders crash on damaged
// data when built against the system's libraries). Reduced decoding: every
// format (PNG plain and interlaced, with and without alpha, JPEG baseline
// and progressive, GIF) gives the picture at the factor that keeps its
// width and its pixel bound, without colour bleeding from transparent
// parts; damaged or stopped decodings give none.

#include "core/pools/ImageDecoder.h"

#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <cstdio> // before jpeglib.h, which uses FILE
#include <jpeglib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace vantor
{
namespace
{

juce::Image gradient (bool withAlpha)
{
    juce::Image image (withAlpha ? juce::Image::ARGB : juce::Image::RGB, 23, 17, true);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 11), (juce::uint8) (y * 15), 200, (juce::uint8) (withAlpha ? 40 + x * 9 : 255)));

    return image;
}

juce::MemoryBlock encoded (juce::ImageFileFormat& format, const juce::Image& image)
{
    juce::MemoryOutputStream out;
    format.writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// A 1 x 1 GIF: a red pixel from a two-colour palette, its descriptor at byte 19.
juce::MemoryBlock tinyGif()
{
    const unsigned char bytes[] = {
        'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0, 0, 0, 0, 0,
        ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, ';'
    };
    return juce::MemoryBlock (bytes, sizeof (bytes));
}

// A GIF of `width` x `height` indices into a palette of red, green, blue and
// white (transparent: the index of a transparent colour, or -1), given in
// image row order and stored interlaced when asked; coded with literal LZW
// codes only, as the simplest encoder writes them.
juce::MemoryBlock gifOf (int width, int height, const std::vector<int>& indices, int transparent, bool interlaced)
{
    juce::MemoryOutputStream out;
    out.write ("GIF89a", 6);
    out.writeShort ((short) width);
    out.writeShort ((short) height);
    const auto bytes = [&out] (std::initializer_list<int> values)
    {
        for (auto v : values)
            out.writeByte ((char) v);
    };

    bytes ({ 0x81, 0, 0 });

    const juce::uint8 palette[] = { 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255 };
    out.write (palette, sizeof (palette));

    if (transparent >= 0)
        bytes ({ '!', 0xf9, 4, 1, 0, 0, transparent, 0 });

    bytes ({ ',' });
    out.writeShort (0);
    out.writeShort (0);
    out.writeShort ((short) width);
    out.writeShort ((short) height);
    bytes ({ interlaced ? 0x40 : 0, 2 });

    // Rows in stored order: every 8th from 0, every 8th from 4, every 4th
    // from 2, every 2nd from 1 when interlaced.
    std::vector<int> rows;

    for (const auto& [start, step] : interlaced ? std::vector<std::pair<int, int>> { { 0, 8 }, { 4, 8 }, { 2, 4 }, { 1, 2 } }
                                                : std::vector<std::pair<int, int>> { { 0, 1 } })
        for (int y = start; y < height; y += step)
            rows.push_back (y);

    std::vector<juce::uint8> bits;
    size_t numBits = 0;
    const auto add = [&] (int code, int size)
    {
        for (int i = 0; i < size; ++i, ++numBits)
        {
            if (numBits % 8 == 0)
                bits.push_back (0);

            bits.back() |= (juce::uint8) (((code >> i) & 1) << (numBits % 8));
        }
    };

    int codeSize = 3, next = 6, count = 0;
    add (4, codeSize);

    for (auto y : rows)
    {
        for (int x = 0; x < width; ++x, ++count)
        {
            add (indices[(size_t) (y * width + x)], codeSize);

            // The decoder adds a table entry for every code after the first.
            if (count > 0 && ++next == (1 << codeSize) && codeSize < 12)
                ++codeSize;
        }
    }

    add (5, codeSize);

    for (size_t i = 0; i < bits.size(); i += 255)
    {
        const auto n = std::min ((size_t) 255, bits.size() - i);
        bytes ({ (int) n });
        out.write (bits.data() + i, n);
    }

    bytes ({ 0, ';' });
    return out.getMemoryBlock();
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getFormat() != b.getFormat() || a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

juce::Image decode (const juce::MemoryBlock& bytes)
{
    return ImageDecoder::decode (bytes.getData(), bytes.getSize());
}

// A copy of the bytes, changed.
juce::MemoryBlock changed (const juce::MemoryBlock& bytes, const std::function<void (unsigned char*, size_t)>& change)
{
    auto copy = bytes;
    change (static_cast<unsigned char*> (copy.getData()), copy.getSize());
    return copy;
}

void writeBigEndian (unsigned char* p, juce::uint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (unsigned char) (v >> (24 - 8 * i));
}

TEST (ImageDecoder, IntactImagesDecodeAsJuceDecodesThem)
{
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;

    for (auto withAlpha : { true, false })
    {
        const auto bytes = encoded (png, gradient (withAlpha));
        juce::MemoryInputStream in (bytes, false);
        const auto expected = png.decodeImage (in);

        ASSERT_TRUE (expected.isValid());
        EXPECT_TRUE (samePixels (decode (bytes), expected)) << "PNG, alpha " << withAlpha;
    }

    const auto jpegBytes = encoded (jpeg, gradient (false));
    juce::MemoryInputStream jpegIn (jpegBytes, false);
    EXPECT_TRUE (samePixels (decode (jpegBytes), jpeg.decodeImage (jpegIn)));

    const auto gif = decode (tinyGif());
    ASSERT_TRUE (gif.isValid());
    EXPECT_EQ (gif.getBounds(), juce::Rectangle<int> (0, 0, 1, 1));
    EXPECT_EQ (gif.getPixelAt (0, 0), juce::Colour (0xffff0000));

    // A code for the entry that is being made (the first run "0 0" of three
    // red pixels: clear, 0, 6, end).
    const unsigned char repeated[] = {
        'G', 'I', 'F', '8', '9', 'a', 3, 0, 1, 0, 0x80, 0, 0, 0xff, 0, 0, 0, 0, 0,
        ',', 0, 0, 0, 0, 3, 0, 1, 0, 0, 2, 2, 0x84, 0x0b, 0, ';'
    };
    const auto run = decode (juce::MemoryBlock (repeated, sizeof (repeated)));
    ASSERT_EQ (run.getWidth(), 3);

    for (int x = 0; x < 3; ++x)
        EXPECT_EQ (run.getPixelAt (x, 0), juce::Colour (0xffff0000)) << x;

    // Larger images, with a transparent colour and interlaced rows; the
    // second fills the code table (4096 entries, 12-bit codes).
    const struct
    {
        int w, h;
        bool interlaced;
    } gifs[] = { { 7, 11, false }, { 64, 80, true } };

    for (const auto& [w, h, interlaced] : gifs)
    {
        std::vector<int> indices;

        for (int i = 0; i < w * h; ++i)
            indices.push_back ((i * 7 + i / w) % 4);

        const auto image = decode (gifOf (w, h, indices, 3, interlaced));
        ASSERT_TRUE (image.isValid()) << interlaced;
        EXPECT_EQ (image.getFormat(), juce::Image::ARGB);

        const juce::Colour colours[] = { juce::Colour (0xffff0000), juce::Colour (0xff00ff00), juce::Colour (0xff0000ff), juce::Colour (0x00000000) };
        bool same = true;

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                same = same && image.getPixelAt (x, y) == colours[indices[(size_t) (y * w + x)]];

        EXPECT_TRUE (same) << interlaced;
    }

    // From a stream, too.
    juce::MemoryInputStream stream (tinyGif(), true);
    EXPECT_TRUE (ImageDecoder::decode (stream).isValid());
}

TEST (ImageDecoder, DamagedDataAndSizesBeyondTheLimitGiveNoImage)
{
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    const auto pngBytes = encoded (png, gradient (true));
    const auto jpegBytes = encoded (jpeg, gradient (false));

    // PNG: the header chunk (and its checksum) starts at byte 8 + 4 + 4.
    const auto pngStating = [&] (juce::uint32 w, juce::uint32 h)
    {
        return changed (pngBytes, [w, h] (unsigned char* p, size_t)
        {
            writeBigEndian (p + 16, w);
            writeBigEndian (p + 20, h);
            writeBigEndian (p + 29, (juce::uint32) crc32 (0, p + 12, 17));
        });
    };

    // JPEG: the frame header (FF C0) holds the height, then the width.
    const auto jpegStating = [&] (int w, int h)
    {
        return changed (jpegBytes, [w, h] (unsigned char* p, size_t n)
        {
            for (size_t i = 2; i + 9 < n; ++i)
            {
                if (p[i] == 0xff && p[i + 1] == 0xc0)
                {
                    p[i + 5] = (unsigned char) (h >> 8);
                    p[i + 6] = (unsigned char) h;
                    p[i + 7] = (unsigned char) (w >> 8);
                    p[i + 8] = (unsigned char) w;
                    return;
                }
            }
        });
    };

    const auto gifStating = [] (int w, int h)
    {
        return changed (tinyGif(), [w, h] (unsigned char* p, size_t)
        {
            p[24] = (unsigned char) w;
            p[25] = (unsigned char) (w >> 8);
            p[26] = (unsigned char) h;
            p[27] = (unsigned char) (h >> 8);
        });
    };

    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
    } cases[] = {
        // The last data chunk's checksum broken: JUCE's loader crashes here.
        { "PNG with a broken checksum", changed (pngBytes, [] (unsigned char* p, size_t n) { p[n - 13] ^= 0xff; }) },
        { "PNG with broken pixel data", changed (pngBytes, [] (unsigned char* p, size_t n) { for (size_t i = 41; i < n - 12; ++i) p[i] = 0x55; }) },
        { "PNG cut short", juce::MemoryBlock (pngBytes.getData(), pngBytes.getSize() / 2) },
        { "PNG of 100000 x 100000 pixels", pngStating (100000, 100000) },
        { "PNG of 9000 x 9000 pixels", pngStating (9000, 9000) },
        { "JPEG with broken markers", changed (jpegBytes, [] (unsigned char* p, size_t n) { for (size_t i = 2; i < n / 2; ++i) p[i] = 0xff; }) },
        { "JPEG cut inside its header", juce::MemoryBlock (jpegBytes.getData(), 40) },
        { "JPEG of 60000 x 60000 pixels", jpegStating (60000, 60000) },
        { "GIF of 65535 x 65535 pixels", gifStating (65535, 65535) },
        { "GIF of no pixels", gifStating (0, 1) },
        { "GIF without an image", juce::MemoryBlock (tinyGif().getData(), 19) },
        { "GIF cut inside its palette", juce::MemoryBlock (tinyGif().getData(), 15) },
        { "GIF with a code size beyond 12 bits", changed (tinyGif(), [] (unsigned char* p, size_t) { p[29] = 12; }) },
        { "no image format", juce::MemoryBlock ("hello world", 11) },
        { "three bytes", juce::MemoryBlock ("GIF", 3) },
    };

    for (const auto& c : cases)
        EXPECT_FALSE (decode (c.bytes).isValid()) << c.name;

    EXPECT_FALSE (ImageDecoder::decode (nullptr, 100).isValid());
}

//==============================================================================
// A 600 x 300 picture: its left half red, its right half blue, its top-left
// 100 x 100 corner transparent (when it has alpha).
juce::Image halves (bool withAlpha)
{
    juce::Image image (withAlpha ? juce::Image::ARGB : juce::Image::RGB, 600, 300, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::red);
    g.fillRect (0, 0, 300, 300);
    g.setColour (juce::Colours::blue);
    g.fillRect (300, 0, 300, 300);

    if (withAlpha)
        image.clear ({ 0, 0, 100, 100 });

    return image;
}

void writePngBytes (png_structp png, png_bytep data, png_size_t length)
{
    static_cast<juce::MemoryOutputStream*> (png_get_io_ptr (png))->write (data, length);
}

void flushPng (png_structp) {}

// The picture as a PNG through libpng itself, interlaced when asked (JUCE
// writes no interlaced PNG).
juce::MemoryBlock pngOf (const juce::Image& image, bool interlaced)
{
    juce::MemoryOutputStream out;
    auto png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto info = png_create_info_struct (png);
    png_set_write_fn (png, &out, writePngBytes, flushPng);

    const auto alpha = image.hasAlphaChannel();
    png_set_IHDR (png, info, (png_uint_32) image.getWidth(), (png_uint_32) image.getHeight(), 8,
                  alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                  PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info (png, info);

    const auto channels = alpha ? 4 : 3;
    std::vector<std::vector<png_byte>> rows ((size_t) image.getHeight(), std::vector<png_byte> ((size_t) image.getWidth() * (size_t) channels));
    std::vector<png_bytep> pointers;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            auto* p = rows[(size_t) y].data() + x * channels;
            p[0] = c.getRed();
            p[1] = c.getGreen();
            p[2] = c.getBlue();

            if (alpha)
                p[3] = c.getAlpha();
        }

        pointers.push_back (rows[(size_t) y].data());
    }

    png_write_image (png, pointers.data());
    png_write_end (png, nullptr);
    png_destroy_write_struct (&png, &info);
    return out.getMemoryBlock();
}

// How patternPng writes its pixel data.
struct PatternForm
{
    bool interlaced = false;

    // A transparent colour (tRNS) for a grey or RGB image: the colour of
    // the first pixel.
    bool colourKey = false;

    // Uncompressed (zlib's stored blocks, no row filters), in data chunks
    // of at most this many bytes (0: libpng's own size, compressed).
    size_t storedChunkBytes = 0;
};

// A PNG of 13 x 9 pixels of that colour type and depth through libpng, its
// samples a pattern of the position (a palette of four colours, the third
// transparent, for palette images).
juce::MemoryBlock patternPng (int colourType, int bitDepth, PatternForm form)
{
    constexpr int w = 13, h = 9;
    juce::MemoryOutputStream out;
    auto png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto info = png_create_info_struct (png);
    png_set_write_fn (png, &out, writePngBytes, flushPng);
    png_set_IHDR (png, info, w, h, bitDepth, colourType, form.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                  PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);

    if (form.storedChunkBytes > 0)
    {
        png_set_compression_level (png, 0);
        png_set_filter (png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_compression_buffer_size (png, form.storedChunkBytes);
    }

    // Samples below eight bits are given one per byte, packed by libpng.
    const auto bytes = juce::jmax (1, bitDepth / 8);
    const auto mask = bitDepth < 8 ? (1 << bitDepth) - 1 : 0xff;

    if (bitDepth < 8)
        png_set_packing (png);

    const auto sample = [&] (int x, int y, int c, int b)
    {
        return (png_byte) ((colourType == PNG_COLOR_TYPE_PALETTE ? (x + y) % 4 : (x * 19 + y * 27 + c * 70 + b * 5) % 256) & mask);
    };

    if (colourType == PNG_COLOR_TYPE_PALETTE)
    {
        const png_color palette[] = { { 255, 0, 0 }, { 0, 200, 30 }, { 10, 20, 250 }, { 90, 90, 90 } };
        const png_byte alphas[] = { 255, 128, 0 };
        png_set_PLTE (png, info, palette, 4);
        png_set_tRNS (png, info, alphas, 3, nullptr);
    }
    else if (form.colourKey)
    {
        const auto keySample = [&] (int c) { return (png_uint_16) (bytes == 2 ? sample (0, 0, c, 0) << 8 | sample (0, 0, c, 1) : sample (0, 0, c, 0)); };
        png_color_16 key {};
        key.gray = keySample (0);
        key.red = keySample (0);
        key.green = keySample (1);
        key.blue = keySample (2);
        png_set_tRNS (png, info, nullptr, 0, &key);
    }

    png_write_info (png, info);

    const auto channels = colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_PALETTE ? 1
                        : colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                        : colourType == PNG_COLOR_TYPE_RGB ? 3 : 4;
    std::vector<std::vector<png_byte>> rows ((size_t) h, std::vector<png_byte> ((size_t) (w * channels * bytes)));
    std::vector<png_bytep> pointers;

    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                for (int b = 0; b < bytes; ++b)
                    rows[(size_t) y][(size_t) (((x * channels) + c) * bytes + b)] = sample (x, y, c, b);

        pointers.push_back (rows[(size_t) y].data());
    }

    png_write_image (png, pointers.data());
    png_write_end (png, nullptr);
    png_destroy_write_struct (&png, &info);
    return out.getMemoryBlock();
}

// Every colour type and depth decodes as JUCE's own loader gives it, read
// straight into the image's rows or, interlaced, through a whole buffer.
TEST (ImageDecoder, EveryPngColourTypeDecodesAsJuceDecodesIt)
{
    const struct
    {
        const char* name;
        int colourType, bitDepth;
        bool colourKey;
    } cases[] = {
        { "grey", PNG_COLOR_TYPE_GRAY, 8, false },
        { "grey 1 bit", PNG_COLOR_TYPE_GRAY, 1, false },
        { "grey 2 bit", PNG_COLOR_TYPE_GRAY, 2, false },
        { "grey 4 bit", PNG_COLOR_TYPE_GRAY, 4, false },
        { "grey 16 bit", PNG_COLOR_TYPE_GRAY, 16, false },
        { "grey with a transparent colour", PNG_COLOR_TYPE_GRAY, 8, true },
        { "grey 4 bit with a transparent colour", PNG_COLOR_TYPE_GRAY, 4, true },
        { "grey with alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false },
        { "palette with transparency", PNG_COLOR_TYPE_PALETTE, 8, false },
        { "palette of 2 bit indices", PNG_COLOR_TYPE_PALETTE, 2, false },
        { "palette of 4 bit indices", PNG_COLOR_TYPE_PALETTE, 4, false },
        { "RGB", PNG_COLOR_TYPE_RGB, 8, false },
        { "RGB 16 bit", PNG_COLOR_TYPE_RGB, 16, false },
        { "RGB with a transparent colour", PNG_COLOR_TYPE_RGB, 8, true },
        { "RGB 16 bit with a transparent colour", PNG_COLOR_TYPE_RGB, 16, true },
        { "RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 8, false },
        { "RGBA 16 bit", PNG_COLOR_TYPE_RGB_ALPHA, 16, false },
    };

    juce::PNGImageFormat juceFormat;

    for (const auto& c : cases)
    {
        for (auto interlaced : { false, true })
        {
            const auto bytes = patternPng (c.colourType, c.bitDepth, { interlaced, c.colourKey });
            juce::MemoryInputStream in (bytes, false);
            const auto expected = juceFormat.decodeImage (in);
            ASSERT_TRUE (expected.isValid()) << c.name;

            const auto image = decode (bytes);
            EXPECT_TRUE (samePixels (image, expected)) << c.name << (interlaced ? ", interlaced" : "");
            EXPECT_EQ ((bool) image.getProperties()->getWithDefault ("originalImageHadAlpha", false), expected.hasAlphaChannel()) << c.name;
        }
    }

    // A file that ends inside its pixel rows gives no image (the error
    // comes while rows are read into the image).
    const auto whole = patternPng (PNG_COLOR_TYPE_RGB_ALPHA, 8, {});
    EXPECT_FALSE (decode (juce::MemoryBlock (whole.getData(), whole.getSize() - 30)).isValid());

    // A changed byte of the compressed pixels fails its chunk's CRC, in
    // either way of decoding.
    const auto* start = static_cast<const char*> (whole.getData());
    const auto idat = std::search (start, start + whole.getSize(), "IDAT", "IDAT" + 4) - start;
    ASSERT_LT (idat + 12, (std::ptrdiff_t) whole.getSize());
    const auto damaged = changed (whole, [idat] (unsigned char* p, size_t) { p[idat + 10] ^= 0x01; });
    EXPECT_FALSE (decode (damaged).isValid());
    EXPECT_FALSE (ImageDecoder::decodeReduced (damaged.getData(), damaged.getSize(), 4, ImageDecoder::maxPixels).isValid());
}

// Pixel data stored uncompressed, in chunks of 64 bytes: a changed byte is
// just another pixel to zlib, whose own checksum of the stream is left
// unchecked, so the CRC of the chunk holding the byte is what refuses it,
// in the first, a middle and the last chunk alike.
TEST (ImageDecoder, AChangedPixelByteInAnyDataChunkFailsThatChunksChecksum)
{
    const auto whole = patternPng (PNG_COLOR_TYPE_RGB_ALPHA, 8, { false, false, 64 });
    const auto* bytes = static_cast<const unsigned char*> (whole.getData());
    const auto readBigEndian = [] (const unsigned char* p) { return (size_t) p[0] << 24 | (size_t) p[1] << 16 | (size_t) p[2] << 8 | p[3]; };

    std::vector<size_t> chunks; // where each data chunk starts (its length)

    for (size_t at = 8; at + 12 <= whole.getSize(); at += 12 + readBigEndian (bytes + at))
        if (std::memcmp (bytes + at + 4, "IDAT", 4) == 0)
            chunks.push_back (at);

    ASSERT_GE (chunks.size(), 3u);
    const auto intact = decode (whole);
    ASSERT_TRUE (intact.isValid());

    for (const auto chunk : { chunks.front(), chunks[chunks.size() / 2], chunks.back() })
    {
        const auto length = readBigEndian (bytes + chunk);
        ASSERT_GE (length, 8u);

        // A byte of a pixel: past the stream's header in the first chunk,
        // before its checksum in the last.
        const auto at = chunk + 8 + length / 2;
        const auto damaged = changed (whole, [at] (unsigned char* p, size_t) { p[at] ^= 0x10; });
        EXPECT_FALSE (decode (damaged).isValid()) << "chunk at " << chunk;
        EXPECT_FALSE (ImageDecoder::decodeReduced (damaged.getData(), damaged.getSize(), 4, ImageDecoder::maxPixels).isValid())
            << "chunk at " << chunk;

        // With the chunk's CRC made again for the changed byte, the same
        // data decodes, to another picture.
        const auto resummed = changed (damaged, [chunk, length] (unsigned char* p, size_t)
        {
            writeBigEndian (p + chunk + 8 + length, (juce::uint32) crc32 (0, p + chunk + 4, (uInt) (length + 4)));
        });
        const auto image = decode (resummed);
        EXPECT_TRUE (image.isValid()) << "chunk at " << chunk;
        EXPECT_FALSE (samePixels (image, intact)) << "chunk at " << chunk;
    }
}

// The picture as a JPEG, progressive when asked.
juce::MemoryBlock jpegOf (const juce::Image& image, bool progressive)
{
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error (&errors);
    jpeg_create_compress (&info);

    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest (&info, &buffer, &size);
    info.image_width = (JDIMENSION) image.getWidth();
    info.image_height = (JDIMENSION) image.getHeight();
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults (&info);
    jpeg_set_quality (&info, 95, TRUE);

    if (progressive)
        jpeg_simple_progression (&info);

    jpeg_start_compress (&info, TRUE);
    std::vector<unsigned char> row ((size_t) image.getWidth() * 3);

    while (info.next_scanline < info.image_height)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, (int) info.next_scanline);
            row[(size_t) x * 3] = c.getRed();
            row[(size_t) x * 3 + 1] = c.getGreen();
            row[(size_t) x * 3 + 2] = c.getBlue();
        }

        JSAMPROW pointer = row.data();
        jpeg_write_scanlines (&info, &pointer, 1);
    }

    jpeg_finish_compress (&info);
    juce::MemoryBlock bytes (buffer, size);
    jpeg_destroy_compress (&info);
    std::free (buffer);
    return bytes;
}

// The halves as a GIF: index 0 red, 2 blue, 3 transparent.
juce::MemoryBlock gifOfHalves()
{
    std::vector<int> indices;

    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 600; ++x)
            indices.push_back (x < 100 && y < 100 ? 3 : x < 300 ? 0 : 2);

    return gifOf (600, 300, indices, 3, false);
}

bool near (juce::Colour actual, juce::Colour expected, int tolerance)
{
    return std::abs (actual.getRed() - expected.getRed()) <= tolerance && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
           && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance && std::abs (actual.getAlpha() - expected.getAlpha()) <= tolerance;
}

TEST (ImageDecoder, AReducedDecodingKeepsThePictureAtTheFactorOfItsBounds)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool alpha;
        int tolerance;
        bool exactBoxes; // reduced by whole blocks of 6 x 6 (PNG); JPEG scales by halves first
    };

    const Case cases[] = {
        { "PNG with alpha", pngOf (halves (true), false), true, 1, true },
        { "PNG without alpha", pngOf (halves (false), false), false, 1, true },
        { "interlaced PNG", pngOf (halves (true), true), true, 1, true },
        { "JPEG", jpegOf (halves (false), false), false, 12, false },
        { "progressive JPEG", jpegOf (halves (false), true), false, 12, false },
        { "GIF", gifOfHalves(), true, 12, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        int w = 0, h = 0;
        ASSERT_TRUE (ImageDecoder::readSize (c.bytes.getData(), c.bytes.getSize(), w, h));
        EXPECT_EQ (w, 600);
        EXPECT_EQ (h, 300);

        // At least 100 wide, at most twice that, the aspect kept.
        const auto reduced = ImageDecoder::decodeReduced (c.bytes.getData(), c.bytes.getSize(), 100, 1 << 22);
        ASSERT_TRUE (reduced.isValid());
        const auto rw = reduced.getWidth(), rh = reduced.getHeight();
        EXPECT_GE (rw, 100);
        EXPECT_LT (rw, 200);
        EXPECT_EQ (rh * 2, rw);
        EXPECT_EQ (reduced.hasAlphaChannel(), c.alpha);

        const auto at = [&] (double fx, double fy) { return reduced.getPixelAt ((int) (fx * rw), (int) (fy * rh)); };
        EXPECT_TRUE (near (at (0.3, 0.6), juce::Colours::red, c.tolerance)) << at (0.3, 0.6).toString();
        EXPECT_TRUE (near (at (0.75, 0.6), juce::Colours::blue, c.tolerance)) << at (0.75, 0.6).toString();

        if (c.alpha)
        {
            EXPECT_EQ (at (0.05, 0.1).getAlpha(), 0);

            // No pixel of the red half darkened by the transparent corner's
            // (black) colour: the averages are of premultiplied colours.
            for (int y = 0; y < rh; ++y)
            {
                for (int x = 0; x < rw / 2 - 1; ++x)
                {
                    const auto p = reduced.getPixelAt (x, y);

                    if (p.getAlpha() > 8)
                        ASSERT_TRUE (p.getRed() >= 240 && p.getBlue() <= 15 && p.getGreen() <= 15) << x << ", " << y << ": " << p.toString();
                }
            }
        }

        if (c.exactBoxes)
        {
            EXPECT_EQ (reduced.getBounds(), juce::Rectangle<int> (0, 0, 100, 50));

            // The block at source x 96 ... 101 (the corner's edge) is two
            // thirds transparent.
            if (c.alpha)
                EXPECT_NEAR (reduced.getPixelAt (16, 5).getAlpha(), 85, 2) << reduced.getPixelAt (16, 5).toString();
        }

        // The pixel bound raises the factor: at most 1000 pixels.
        const auto bounded = ImageDecoder::decodeReduced (c.bytes.getData(), c.bytes.getSize(), 600, 1000);
        ASSERT_TRUE (bounded.isValid());
        EXPECT_LE (bounded.getWidth() * bounded.getHeight(), 1000);
        EXPECT_GE (bounded.getWidth() * bounded.getHeight(), 250) << "no smaller than it has to be";

        // Stopped at once: nothing.
        EXPECT_FALSE (ImageDecoder::decodeReduced (c.bytes.getData(), c.bytes.getSize(), 100, 1 << 22, [] { return true; }).isValid());

        // Cut short: nothing.
        EXPECT_FALSE (ImageDecoder::decodeReduced (c.bytes.getData(), c.bytes.getSize() / 2, 100, 1 << 22).isValid());
    }

    // A width that needs no reduction decodes it whole, as decode() does.
    const auto png = pngOf (halves (true), false);
    EXPECT_TRUE (samePixels (ImageDecoder::decodeReduced (png.getData(), png.getSize(), 600, 1 << 22), decode (png)));

    int w = 0, h = 0;
    EXPECT_FALSE (ImageDecoder::readSize ("hello world", 11, w, h));

    // An interlaced picture whose last block holds one even row (301 rows,
    // reduced by 6: row 300 alone), which its last pass does not carry:
    // that result row is drawn too, not left transparent.
    juce::Image tall (juce::Image::ARGB, 600, 301, true);
    tall.clear (tall.getBounds(), juce::Colours::red);
    const auto interlaced = pngOf (tall, true);
    const auto reducedTall = ImageDecoder::decodeReduced (interlaced.getData(), interlaced.getSize(), 100, 1 << 22);
    ASSERT_EQ (reducedTall.getBounds(), juce::Rectangle<int> (0, 0, 100, 51));

    for (int x = 0; x < 100; x += 33)
        EXPECT_TRUE (near (reducedTall.getPixelAt (x, 50), juce::Colours::red, 1)) << x << ": " << reducedTall.getPixelAt (x, 50).toString();

    // A PNG wider than 65535 pixels (one row of 70000, within the pixel
    // bound) is not decoded reduced: its one row alone would be held whole.
    juce::Image wide (juce::Image::RGB, 70000, 1, true);
    const auto widePng = pngOf (wide, false);
    EXPECT_FALSE (ImageDecoder::decodeReduced (widePng.getData(), widePng.getSize(), 100, 1 << 22).isValid());
}

} // namespace
} // namespace vantor

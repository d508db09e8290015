// Images from bytes that may be damaged: intact PNG, JPEG and GIF data
// decodes as JUCE's loaders decode it; damaged data and stated sizes beyond
// the limit give no image (JUCE's own PNG and JPEG loaders crash on damaged
// data when built against the system's libraries).

#include "core/pools/ImageDecoder.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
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

} // namespace
} // namespace vantor

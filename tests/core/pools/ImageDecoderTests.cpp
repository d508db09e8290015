// Images from bytes that may be damaged: intact PNG, JPEG and GIF data
// decodes as JUCE's loaders decode it; damaged data and stated sizes beyond
// the limit give no image (JUCE's own PNG and JPEG loaders crash on damaged
// data when built against the system's libraries).

#include "core/pools/ImageDecoder.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>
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
        { "no image format", juce::MemoryBlock ("hello world", 11) },
        { "three bytes", juce::MemoryBlock ("GIF", 3) },
    };

    for (const auto& c : cases)
        EXPECT_FALSE (decode (c.bytes).isValid()) << c.name;

    EXPECT_FALSE (ImageDecoder::decode (nullptr, 100).isValid());
}

} // namespace
} // namespace vantor

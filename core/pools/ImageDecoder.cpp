#include "core/pools/ImageDecoder.h"

#include <png.h>

#include <cstdio> // before jpeglib.h, which uses FILE
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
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
// The encoded bytes a PNG decoding reads from memory.
struct PngInput
{
    const std::uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
};

void readPngBytes (png_structp png, png_bytep destination, png_size_t numBytes)
{
    auto& s = *static_cast<PngInput*> (png_get_io_ptr (png));

    if (numBytes > s.size - s.position)
        png_error (png, "the data ends early");

    std::memcpy (destination, s.data + s.position, numBytes);
    s.position += numBytes;
}

// As JUCE's loader: the rows read as 8-bit RGBA, whatever the file's
// depth and colour type. Answers whether the image has alpha (from its
// colour type or from transparency data).
bool readAsEightBitRgba (png_structp png, png_infop info, int colourType, int bitDepth)
{
    const auto hasTransparency = png_get_valid (png, info, PNG_INFO_tRNS) != 0;

    if (bitDepth == 16)
        png_set_strip_16 (png);

    if (colourType == PNG_COLOR_TYPE_PALETTE || bitDepth < 8 || hasTransparency)
        png_set_expand (png);

    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb (png);

    png_set_add_alpha (png, 0xff, PNG_FILLER_AFTER);
    return (colourType & PNG_COLOR_MASK_ALPHA) != 0 || hasTransparency;
}

struct PngState : PngInput
{

    png_uint_32 width = 0, height = 0;
    bool hasAlpha = false;

    // An interlaced image: RGBA, row after row, converted at the end.
    std::vector<std::uint8_t> pixels;
    std::vector<png_bytep> rows;

    // Any other: each row read as BGRA (the memory order of JUCE's pixels)
    // straight into the image (one row's buffer for an image without alpha,
    // whose pixels are three bytes), so no second copy of the whole image
    // is made. Kept here, outside the frame that a decoding error jumps
    // out of.
    juce::Image image;
    std::unique_ptr<juce::Image::BitmapData> lines;
    std::vector<std::uint8_t> row;
    png_uint_32 y = 0;
};

// zlib's own checksum of the pixel stream is left unchecked: each of its
// bytes is checked already by the CRC of the chunk that holds it, which
// libpng verifies (a mismatch in a pixel chunk ends the decoding), so the
// second sum over the whole decoded image would find nothing new.
void skipStreamChecksum (png_structp png)
{
   #if defined (PNG_SET_OPTION_SUPPORTED) && defined (PNG_IGNORE_ADLER32)
    png_set_option (png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
   #else
    juce::ignoreUnused (png);
   #endif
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

    png_set_read_fn (png, static_cast<PngInput*> (&s), readPngBytes);
    png_read_info (png, info);

    int bitDepth = 0, colourType = 0;
    png_get_IHDR (png, info, &s.width, &s.height, &bitDepth, &colourType, nullptr, nullptr, nullptr);

    if (s.width == 0 || s.height == 0 || (juce::int64) s.width * s.height > ImageDecoder::maxPixels)
        return false;

    s.hasAlpha = readAsEightBitRgba (png, info, colourType, bitDepth);
    const auto passes = png_set_interlace_handling (png);

    if (passes == 1)
        png_set_bgr (png);

    png_read_update_info (png, info);

    const auto stride = (size_t) s.width * 4;

    if (png_get_rowbytes (png, info) != stride)
        return false;

    if (passes == 1)
    {
        s.image = juce::Image (s.hasAlpha ? juce::Image::ARGB : juce::Image::RGB, (int) s.width, (int) s.height, false);
        s.lines = std::make_unique<juce::Image::BitmapData> (s.image, juce::Image::BitmapData::writeOnly);

        if (! s.hasAlpha)
            s.row.resize (stride);

        for (s.y = 0; s.y < s.height; ++s.y)
        {
            auto* line = s.lines->getLinePointer ((int) s.y);

            if (s.hasAlpha)
            {
                png_read_row (png, line, nullptr);

                for (png_uint_32 x = 0; x < s.width; ++x)
                    reinterpret_cast<juce::PixelARGB*> (line + (size_t) x * 4)->premultiply();
            }
            else
            {
                png_read_row (png, s.row.data(), nullptr);
                const auto* src = s.row.data();

                for (png_uint_32 x = 0; x < s.width; ++x, src += 4, line += s.lines->pixelStride)
                    std::memcpy (line, src, 3);
            }
        }

        png_read_end (png, nullptr);
        return true;
    }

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

    skipStreamChecksum (png);

    auto info = png_create_info_struct (png);
    PngState s;
    s.data = data;
    s.size = size;

    const auto ok = info != nullptr && readPng (png, info, s);
    png_destroy_read_struct (&png, info != nullptr ? &info : nullptr, nullptr);

    if (! ok)
        return {};

    if (s.image.isValid())
    {
        s.lines.reset();
        s.image.getProperties()->set ("originalImageHadAlpha", s.image.hasAlphaChannel());
        return s.image;
    }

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
// Reduction while decoding: each source row, as it comes, is added to the
// sums of its output row; an output row is written when the next block of
// source rows begins (and at the end). The sums are of premultiplied
// values, so a transparent pixel's colour does not bleed into its
// neighbours.
class RowReducer
{
public:
    RowReducer (int sourceWidth, int sourceHeight, int reduction, bool withAlpha)
        : width (sourceWidth),
          factor (reduction),
          outputWidth ((sourceWidth + reduction - 1) / reduction),
          outputHeight ((sourceHeight + reduction - 1) / reduction),
          hasAlpha (withAlpha),
          sums ((size_t) outputWidth * 4, 0),
          image (withAlpha ? juce::Image::ARGB : juce::Image::RGB, outputWidth, outputHeight, true)
    {
        if (hasAlpha)
            image.getProperties()->set ("originalImageHadAlpha", true);
    }

    // The source row y: bytesPerPixel 4 (RGBA, straight alpha) or 3 (RGB).
    void addRow (int y, const std::uint8_t* pixels, int bytesPerPixel)
    {
        const auto row = y / factor;

        if (row != currentRow)
        {
            flush();
            currentRow = row;
        }

        for (int x = 0; x < width; ++x, pixels += bytesPerPixel)
        {
            const std::uint64_t a = bytesPerPixel == 4 ? pixels[3] : 255;
            auto* sum = sums.data() + (size_t) (x / factor) * 4;
            sum[0] += a;
            sum[1] += pixels[0] * a;
            sum[2] += pixels[1] * a;
            sum[3] += pixels[2] * a;
        }

        ++rowsInBlock;
    }

    // The result. An output row that no source row reached (an interlaced
    // image's last block of one even row) repeats the row above it.
    juce::Image finish()
    {
        flush();

        if (lastWritten >= 0)
        {
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
            const auto rowBytes = (size_t) outputWidth * (size_t) pixels.pixelStride;

            for (int y = lastWritten + 1; y < outputHeight; ++y)
                std::memcpy (pixels.getLinePointer (y), pixels.getLinePointer (y - 1), rowBytes);
        }

        return image;
    }

private:
    void flush()
    {
        if (currentRow < 0 || rowsInBlock == 0 || currentRow >= outputHeight)
            return;

        const juce::Image::BitmapData pixels (image, 0, currentRow, outputWidth, 1, juce::Image::BitmapData::writeOnly);
        auto* dest = pixels.getLinePointer (0);

        for (int x = 0; x < outputWidth; ++x, dest += pixels.pixelStride)
        {
            const auto columns = (std::uint64_t) juce::jmin (factor, width - x * factor);
            const auto n = columns * (std::uint64_t) rowsInBlock;
            auto* sum = sums.data() + (size_t) x * 4;
            const auto a = (juce::uint8) ((sum[0] + n / 2) / n);
            const auto r = (juce::uint8) ((sum[1] + n * 255 / 2) / (n * 255));
            const auto g = (juce::uint8) ((sum[2] + n * 255 / 2) / (n * 255));
            const auto b = (juce::uint8) ((sum[3] + n * 255 / 2) / (n * 255));

            if (hasAlpha)
                reinterpret_cast<juce::PixelARGB*> (dest)->setARGB (a, juce::jmin (r, a), juce::jmin (g, a), juce::jmin (b, a));
            else
                reinterpret_cast<juce::PixelRGB*> (dest)->setARGB (255, r, g, b);

            sum[0] = sum[1] = sum[2] = sum[3] = 0;
        }

        rowsInBlock = 0;
        lastWritten = currentRow;
    }

    const int width, factor, outputWidth, outputHeight;
    const bool hasAlpha;
    std::vector<std::uint64_t> sums;
    juce::Image image;
    int currentRow = -1, rowsInBlock = 0, lastWritten = -1;
};

constexpr png_uint_32 maxReducedRowPixels = 65535;

// What a reduced PNG decoding fills (see PngState for the jumps).
struct ReducedPngState : PngInput
{

    std::vector<std::uint8_t> row;
    std::unique_ptr<RowReducer> reducer;
};

bool readPngReduced (png_structp png, png_infop info, ReducedPngState& s, int minWidth, juce::int64 maxPixels,
                     const std::function<bool()>& shouldStop)
{
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;

    png_set_read_fn (png, static_cast<PngInput*> (&s), readPngBytes);
    png_read_info (png, info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR (png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);

    // A row is held whole while it is read: no wider than a JPEG or GIF
    // can be (a thin PNG of the pixel bound would need a quarter gigabyte).
    if (width == 0 || height == 0 || width > maxReducedRowPixels || (juce::int64) width * height > ImageDecoder::maxPixels)
        return false;

    const auto hasAlpha = readAsEightBitRgba (png, info, colourType, bitDepth);

    // An interlaced image's passes come as images of their own, one after
    // the other (no interlace handling: that would need the whole image);
    // the last pass holds every second row, whole.
    const auto interlaced = interlace != PNG_INTERLACE_NONE;
    png_read_update_info (png, info);

    if (png_get_rowbytes (png, info) != (size_t) width * 4 || (interlaced && height < 2))
        return false;

    const auto factor = ImageDecoder::reductionFactor ((int) width, (int) height, minWidth, maxPixels);

    // The rows of the last pass stand for the rows between them only once
    // two rows go into each result row.
    if (interlaced && factor < 2)
        return false;

    s.row.resize ((size_t) width * 4);
    s.reducer = std::make_unique<RowReducer> ((int) width, (int) height, factor, hasAlpha);

    const int passes = interlaced ? 7 : 1;

    for (int pass = 0; pass < passes; ++pass)
    {
        const auto rows = interlaced ? (int) PNG_PASS_ROWS (height, pass) : (int) height;

        if (interlaced && PNG_PASS_COLS (width, pass) == 0)
            continue;

        for (int i = 0; i < rows; ++i)
        {
            if (shouldStop && shouldStop())
                return false;

            png_read_row (png, s.row.data(), nullptr);

            if (! interlaced)
                s.reducer->addRow (i, s.row.data(), 4);
            else if (pass == 6)
                s.reducer->addRow (2 * i + 1, s.row.data(), 4);
        }
    }

    png_read_end (png, nullptr);
    return true;
}

juce::Image decodePngReduced (const std::uint8_t* data, size_t size, int minWidth, juce::int64 maxPixels,
                              const std::function<bool()>& shouldStop)
{
    auto png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, stopPng, ignorePngWarning);

    if (png == nullptr)
        return {};

    skipStreamChecksum (png);

    auto info = png_create_info_struct (png);
    ReducedPngState s;
    s.data = data;
    s.size = size;

    const auto ok = info != nullptr && readPngReduced (png, info, s, minWidth, maxPixels, shouldStop);
    png_destroy_read_struct (&png, info != nullptr ? &info : nullptr, nullptr);

    if (! ok || s.reducer == nullptr)
        return {};

    return s.reducer->finish();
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

// A warning (data that ends early or is damaged) counted, not shown.
void countJpegWarning (j_common_ptr info, int level)
{
    if (level < 0)
        ++info->err->num_warnings;
}
void ignoreJpegOutput (j_common_ptr) {}

// Sets up the error handling (an error jumps to errors.jump, which the
// caller set), makes the decompressor, bounds its memory and reads the
// header of the bytes; false when they hold none.
bool openJpeg (jpeg_decompress_struct& info, JpegErrors& errors, bool& created, const std::uint8_t* data, size_t size,
               void (*emitMessage) (j_common_ptr, int), long maxMemory)
{
    info.err = jpeg_std_error (&errors.manager);
    errors.manager.error_exit = stopJpeg;
    errors.manager.emit_message = emitMessage;
    errors.manager.output_message = ignoreJpegOutput;

    jpeg_create_decompress (&info);
    created = true;

    if (maxMemory > 0)
        info.mem->max_memory_to_use = maxMemory;

    jpeg_mem_src (&info, data, (unsigned long) size);
    return jpeg_read_header (&info, TRUE) == JPEG_HEADER_OK;
}

bool readJpeg (JpegState& s, const std::uint8_t* data, size_t size)
{
    if (setjmp (s.errors.jump) != 0)
        return false;

    // Progressive images keep all their coefficients: bounded as well.
    if (! openJpeg (s.info, s.errors, s.created, data, size, ignoreJpegMessage, 512L << 20))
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

// A reduced JPEG decoding: libjpeg's own scaling (1/2, 1/4, 1/8) as far as
// the factor allows, then the rows reduced by the rest.
struct ReducedJpegState
{
    jpeg_decompress_struct info {};
    JpegErrors errors {};
    bool created = false;
    std::vector<std::uint8_t> row;
    std::unique_ptr<RowReducer> reducer;
};

bool readJpegReduced (ReducedJpegState& s, const std::uint8_t* data, size_t size, int minWidth, juce::int64 maxPixels,
                      const std::function<bool()>& shouldStop)
{
    if (setjmp (s.errors.jump) != 0)
        return false;

    // A progressive image keeps all its coefficients whatever the scale:
    // one that needs more than 64 MB is not decoded here.
    if (! openJpeg (s.info, s.errors, s.created, data, size, countJpegWarning, 64L << 20))
        return false;

    const auto width = (int) s.info.image_width, height = (int) s.info.image_height;

    if (width <= 0 || height <= 0 || (juce::int64) width * height > ImageDecoder::maxPixels)
        return false;

    const auto factor = ImageDecoder::reductionFactor (width, height, minWidth, maxPixels);
    unsigned int denominator = 1;

    while (denominator < 8 && (int) denominator * 2 <= factor)
        denominator *= 2;

    s.info.scale_num = 1;
    s.info.scale_denom = denominator;
    s.info.out_color_space = JCS_RGB;
    jpeg_start_decompress (&s.info);

    const auto scaledWidth = (int) s.info.output_width, scaledHeight = (int) s.info.output_height;

    if (s.info.output_components != 3 || scaledWidth <= 0 || scaledHeight <= 0)
        return false;

    s.row.resize ((size_t) scaledWidth * 3);
    s.reducer = std::make_unique<RowReducer> (scaledWidth, scaledHeight,
                                              ImageDecoder::reductionFactor (scaledWidth, scaledHeight, minWidth, maxPixels), false);

    while (s.info.output_scanline < s.info.output_height)
    {
        if (shouldStop && shouldStop())
            return false;

        const auto y = (int) s.info.output_scanline;
        JSAMPROW row = s.row.data();
        jpeg_read_scanlines (&s.info, &row, 1);
        s.reducer->addRow (y, s.row.data(), 3);
    }

    jpeg_finish_decompress (&s.info);

    // Data that ended early or was damaged was filled in by libjpeg: no
    // picture to show.
    return s.errors.manager.num_warnings == 0;
}

juce::Image decodeJpegReduced (const std::uint8_t* data, size_t size, int minWidth, juce::int64 maxPixels,
                               const std::function<bool()>& shouldStop)
{
    ReducedJpegState s;
    const auto ok = readJpegReduced (s, data, size, minWidth, maxPixels, shouldStop);

    if (s.created)
        jpeg_destroy_decompress (&s.info);

    if (! ok || s.reducer == nullptr)
        return {};

    return s.reducer->finish();
}

// The header's size of a JPEG (nothing decoded).
bool readJpegSize (JpegState& s, const std::uint8_t* data, size_t size)
{
    if (setjmp (s.errors.jump) != 0)
        return false;

    if (! openJpeg (s.info, s.errors, s.created, data, size, ignoreJpegMessage, 0))
        return false;

    s.width = s.info.image_width;
    s.height = s.info.image_height;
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
// GIF: the first image of the file, as JUCE's loader reads it (its size, its
// local or the global palette, the transparent colour of a graphic control
// extension before it, interlacing). JUCE's own GIF decoder reads outside its
// buffer on intact files, so the decoding is done here.
class GifDecoder
{
public:
    GifDecoder (const std::uint8_t* d, size_t n) : data (d), size (n) {}

    juce::Image decode()
    {
        if (! readHeader())
            return {};

        for (;;)
        {
            std::uint8_t b = 0;

            if (! read (&b, 1) || b == ';')
                return {};

            if (b == '!')
            {
                if (! readExtension())
                    return {};
            }
            else if (b == ',')
            {
                return readImage();
            }
        }
    }

private:
    static constexpr int maxCodes = 4096;

    bool read (std::uint8_t* destination, size_t n)
    {
        if (n > size - position)
            return false;

        if (destination != nullptr)
            std::memcpy (destination, data + position, n);

        position += n;
        return true;
    }

    static int littleEndianShort (const std::uint8_t* p) { return p[0] | (p[1] << 8); }

    bool readPalette (int flags, juce::PixelARGB* palette)
    {
        const auto numColours = 2 << (flags & 7);
        std::uint8_t rgb[3 * 256];

        if (! read (rgb, (size_t) numColours * 3))
            return false;

        for (int i = 0; i < numColours; ++i)
        {
            palette[i].setARGB (0xff, rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
            palette[i].premultiply();
        }

        return true;
    }

    bool readHeader()
    {
        std::uint8_t b[13];

        if (! read (b, 13) || (std::memcmp (b, "GIF87a", 6) != 0 && std::memcmp (b, "GIF89a", 6) != 0))
            return false;

        if (littleEndianShort (b + 6) == 0 || littleEndianShort (b + 8) == 0)
            return false;

        return (b[10] & 0x80) == 0 || readPalette (b[10], globalPalette);
    }

    // A run of sub-blocks, appended to `target` when one is given.
    bool readSubBlocks (std::vector<std::uint8_t>* target)
    {
        for (;;)
        {
            std::uint8_t n = 0;

            if (! read (&n, 1))
                return false;

            if (n == 0)
                return true;

            if (n > size - position)
                return false;

            if (target != nullptr)
                target->insert (target->end(), data + position, data + position + n);

            position += n;
        }
    }

    bool readExtension()
    {
        std::uint8_t label = 0;

        if (! read (&label, 1))
            return false;

        if (label == 0xf9)
        {
            std::vector<std::uint8_t> control;

            if (! readSubBlocks (&control))
                return false;

            if (control.size() >= 4 && (control[0] & 1) != 0)
                transparent = control[3];

            return true;
        }

        return readSubBlocks (nullptr);
    }

    juce::Image readImage()
    {
        std::uint8_t b[9];

        if (! read (b, 9))
            return {};

        const auto width = littleEndianShort (b + 4);
        const auto height = littleEndianShort (b + 6);
        const auto flags = b[8];

        if (width == 0 || height == 0 || (juce::int64) width * height > ImageDecoder::maxPixels)
            return {};

        juce::PixelARGB localPalette[256] {};
        const auto* palette = globalPalette;

        if ((flags & 0x80) != 0)
        {
            if (! readPalette (flags, localPalette))
                return {};

            palette = localPalette;
        }

        std::uint8_t minimumCodeSize = 0;
        std::vector<std::uint8_t> compressed;

        if (! read (&minimumCodeSize, 1) || minimumCodeSize < 1 || minimumCodeSize > 11 || ! readSubBlocks (&compressed))
            return {};

        std::vector<std::uint8_t> indices ((size_t) width * (size_t) height, 0);
        decompress (compressed, minimumCodeSize, indices);

        const auto hasAlpha = transparent >= 0;
        juce::Image image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, width, height, true);
        image.getProperties()->set ("originalImageHadAlpha", hasAlpha);

        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        const auto interlaced = (flags & 0x40) != 0;

        for (int row = 0; row < height; ++row)
        {
            const auto y = interlaced ? interlacedRow (row, height) : row;
            const auto* src = indices.data() + (size_t) row * (size_t) width;
            auto* dest = pixels.getLinePointer (y);

            for (int x = 0; x < width; ++x, dest += pixels.pixelStride)
            {
                const auto index = src[x];

                if (hasAlpha)
                    *reinterpret_cast<juce::PixelARGB*> (dest) = index == transparent ? juce::PixelARGB (0, 0, 0, 0) : palette[index];
                else
                    reinterpret_cast<juce::PixelRGB*> (dest)->set (palette[index]);
            }
        }

        return image;
    }

    // The image row that the n-th stored row of an interlaced image fills:
    // every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd
    // from 1.
    static int interlacedRow (int n, int height)
    {
        const int starts[] = { 0, 4, 2, 1 };
        const int steps[] = { 8, 8, 4, 2 };

        for (int pass = 0; pass < 4; ++pass)
        {
            const auto rowsInPass = starts[pass] < height ? (height - starts[pass] + steps[pass] - 1) / steps[pass] : 0;

            if (n < rowsInPass)
                return starts[pass] + n * steps[pass];

            n -= rowsInPass;
        }

        return 0;
    }

    // LZW with variable code sizes (up to 12 bits); decoding stops at the end
    // code, at the end of the data or at a code that cannot occur. Indices
    // not reached stay 0.
    static void decompress (const std::vector<std::uint8_t>& in, int minimumCodeSize, std::vector<std::uint8_t>& out)
    {
        const auto clearCode = 1 << minimumCodeSize;
        const auto endCode = clearCode + 1;

        std::vector<std::uint16_t> prefix (maxCodes, 0);
        std::vector<std::uint8_t> suffix (maxCodes, 0);
        std::vector<std::uint8_t> stack;
        stack.reserve (maxCodes);

        for (int i = 0; i < clearCode; ++i)
            suffix[(size_t) i] = (std::uint8_t) i;

        auto codeSize = minimumCodeSize + 1;
        auto next = endCode + 1;
        auto previous = -1;
        std::uint8_t first = 0;
        size_t bit = 0, written = 0;
        const auto numBits = in.size() * 8;

        while (written < out.size() && bit + (size_t) codeSize <= numBits)
        {
            auto code = 0;

            for (int i = 0; i < codeSize; ++i, ++bit)
                code |= ((in[bit >> 3] >> (bit & 7)) & 1) << i;

            if (code == clearCode)
            {
                codeSize = minimumCodeSize + 1;
                next = endCode + 1;
                previous = -1;
                continue;
            }

            if (code == endCode)
                return;

            if (previous < 0)
            {
                if (code >= clearCode)
                    return;

                out[written++] = (std::uint8_t) code;
                previous = code;
                first = (std::uint8_t) code;
                continue;
            }

            if (code > next || (code == next && next >= maxCodes))
                return;

            const auto current = code;
            stack.clear();

            if (code == next)
            {
                stack.push_back (first);
                code = previous;
            }

            while (code > endCode)
            {
                stack.push_back (suffix[(size_t) code]);
                code = prefix[(size_t) code];
            }

            first = (std::uint8_t) code;
            stack.push_back (first);

            if (next < maxCodes)
            {
                prefix[(size_t) next] = (std::uint16_t) previous;
                suffix[(size_t) next] = first;
                ++next;

                if (next == (1 << codeSize) && codeSize < 12)
                    ++codeSize;
            }

            for (auto i = stack.size(); i > 0 && written < out.size(); --i)
                out[written++] = stack[i - 1];

            previous = current;
        }
    }

    const std::uint8_t* const data;
    const size_t size;
    size_t position = 0;
    int transparent = -1;
    // Colours the file leaves out (no palette, or indices beyond a short
    // one) are transparent black, never unset memory.
    juce::PixelARGB globalPalette[256] {};
};

juce::Image decodeGif (const std::uint8_t* data, size_t size)
{
    return GifDecoder (data, size).decode();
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

bool ImageDecoder::readSize (const void* data, size_t numBytes, int& width, int& height)
{
    width = height = 0;

    if (data == nullptr || numBytes < 10)
        return false;

    const auto* d = static_cast<const std::uint8_t*> (data);
    const auto bigEndian = [d] (size_t at) { return ((juce::int64) d[at] << 24) | (d[at + 1] << 16) | (d[at + 2] << 8) | d[at + 3]; };

    if (d[1] == 'P' && d[2] == 'N' && d[3] == 'G')
    {
        if (numBytes < 24 || std::memcmp (d + 12, "IHDR", 4) != 0)
            return false;

        const auto w = bigEndian (16), h = bigEndian (20);

        if (w <= 0 || h <= 0 || w > std::numeric_limits<int>::max() || h > std::numeric_limits<int>::max())
            return false;

        width = (int) w;
        height = (int) h;
        return true;
    }

    if (d[0] == 0xff && d[1] == 0xd8)
    {
        JpegState s;
        const auto ok = readJpegSize (s, d, numBytes);

        if (s.created)
            jpeg_destroy_decompress (&s.info);

        if (! ok || s.width == 0 || s.height == 0 || s.width > (JDIMENSION) std::numeric_limits<int>::max()
            || s.height > (JDIMENSION) std::numeric_limits<int>::max())
            return false;

        width = (int) s.width;
        height = (int) s.height;
        return true;
    }

    if (d[0] == 'G' && d[1] == 'I' && d[2] == 'F')
    {
        width = d[6] | (d[7] << 8);
        height = d[8] | (d[9] << 8);
        return width > 0 && height > 0;
    }

    return false;
}

int ImageDecoder::reductionFactor (int sourceWidth, int sourceHeight, int minWidth, juce::int64 maxPixels)
{
    if (sourceWidth <= 0 || sourceHeight <= 0)
        return 1;

    auto factor = juce::jmax (1, minWidth > 0 ? sourceWidth / minWidth : 1);
    const auto limit = juce::jmax ((juce::int64) 1, maxPixels);
    const auto pixelsAt = [&] (int f) { return (juce::int64) ((sourceWidth + f - 1) / f) * ((sourceHeight + f - 1) / f); };

    while (pixelsAt (factor) > limit && factor < juce::jmax (sourceWidth, sourceHeight))
        ++factor;

    return factor;
}

juce::Image ImageDecoder::decodeReduced (const void* data, size_t numBytes, int minWidth, juce::int64 maxPixels,
                                         const std::function<bool()>& shouldStop)
{
    int width = 0, height = 0;

    if (! readSize (data, numBytes, width, height) || (juce::int64) width * height > ImageDecoder::maxPixels)
        return {};

    if (shouldStop && shouldStop())
        return {};

    const auto* d = static_cast<const std::uint8_t*> (data);
    const auto factor = reductionFactor (width, height, minWidth, maxPixels);

    // Nothing to reduce: the whole image, which is then within the bound.
    if (factor == 1)
        return (juce::int64) width * height <= maxPixels ? decode (data, numBytes) : juce::Image();

    if (d[1] == 'P' && d[2] == 'N' && d[3] == 'G')
        return decodePngReduced (d, numBytes, minWidth, maxPixels, shouldStop);

    if (d[0] == 0xff && d[1] == 0xd8)
        return decodeJpegReduced (d, numBytes, minWidth, maxPixels, shouldStop);

    if ((juce::int64) width * height > maxWholePixels)
        return {};

    auto whole = decode (data, numBytes);

    if (! whole.isValid())
        return {};

    const auto f = reductionFactor (whole.getWidth(), whole.getHeight(), minWidth, maxPixels);
    return whole.rescaled ((whole.getWidth() + f - 1) / f, (whole.getHeight() + f - 1) / f, juce::Graphics::highResamplingQuality);
}

juce::Image ImageDecoder::decode (juce::InputStream& input, size_t maxBytes)
{
    juce::MemoryBlock bytes;
    input.readIntoMemoryBlock (bytes, (ssize_t) juce::jmin (maxBytes, (size_t) std::numeric_limits<ssize_t>::max()));
    return decode (bytes.getData(), bytes.getSize());
}

} // namespace vantor

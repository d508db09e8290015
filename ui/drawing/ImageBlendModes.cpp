/*
 * Blends one image onto another with a formula chosen by mode number, for ARGB or RGB pixels. A
 * name becomes an index into the name list, and that index selects a type whose static function
 * holds the formula for one colour channel. The pixel routine is a template on that type, so the
 * choice is made once per call and not per pixel. The ARGB path also combines the coverage of both
 * images, while the RGB path weighs by opacity alone.
 */
#include "ui/drawing/ImageBlendModes.h"

#include "ui/drawing/ImageKernels.h"

#include <cstdlib>

namespace vantor
{

const juce::Array<juce::Identifier>& getImageBlendModeNames()
{
    static const juce::Array<juce::Identifier> names = []
    {
        juce::Array<juce::Identifier> list;

        // The position in this list is the mode number that withMode switches on, so names and
        // cases have to be kept in the same order; a name put in the middle shifts the later ones.
        for (auto* n : { "Normal", "Lighten", "Darken", "Multiply", "Average", "Add", "Subtract", "Difference",
                         "Negation", "Screen", "Exclusion", "Overlay", "SoftLight", "HardLight", "ColorDodge",
                         "ColorBurn", "LinearDodge", "LinearBurn", "LinearLight", "VividLight", "PinLight",
                         "HardMix", "Reflect", "Glow", "Phoenix" })
            list.add (juce::Identifier (n));

        return list;
    }();

    return names;
}

int getImageBlendModeIndex (const juce::Identifier& name)
{
    // Gives -1 for a name that is not in the list; the comparison is case-sensitive.
    return getImageBlendModeNames().indexOf (name);
}

namespace
{

// The per-mode blend values, integer arithmetic on bytes.
namespace modes
{
// In these formulas s is the source channel and d the backdrop's, both 0 to 255. Each result has
// to stay in that range as well, because the pixel routine stores it in a byte without a further
// check.
struct Normal { static int value (int s, int) noexcept { return s; } };
struct Lighten { static int value (int s, int d) noexcept { return juce::jmax (s, d); } };
struct Darken { static int value (int s, int d) noexcept { return juce::jmin (s, d); } };
struct Multiply { static int value (int s, int d) noexcept { return s * d / 255; } };
struct Average { static int value (int s, int d) noexcept { return (s + d) / 2; } };
struct Add { static int value (int s, int d) noexcept { return juce::jmin (255, s + d); } };
// The sum less 255, not below 0: 100 and 200 give 45, while 100 and 100 give 0.
struct Subtract { static int value (int s, int d) noexcept { return s + d < 255 ? 0 : s + d - 255; } };
struct Difference { static int value (int s, int d) noexcept { return std::abs (s - d); } };
// Rises with the sum up to 255 and falls again beyond it: 200 and 100 overshoot by 45 and give
// 210.
struct Negation { static int value (int s, int d) noexcept { return 255 - std::abs (255 - s - d); } };
// The shift divides by 256 rather than 255, so two zeros give 255 - 254 = 1.
struct Screen { static int value (int s, int d) noexcept { return 255 - (((255 - s) * (255 - d)) >> 8); } };
struct Exclusion { static int value (int s, int d) noexcept { return s + d - 2 * s * d / 255; } };

struct Overlay
{
    static int value (int s, int d) noexcept
    {
        // The backdrop picks the branch. HardLight is the same formula with the source picking it,
        // that is, with s and d exchanged.
        return d < 128 ? 2 * s * d / 255 : 255 - 2 * (255 - s) * (255 - d) / 255;
    }
};

struct SoftLight
{
    static int value (int s, int d) noexcept
    {
        // Halving drops the lowest bit of s, so 2 * h is s rounded down to an even number. For s =
        // 100 and d = 51 the result is 228 * 0.2 = 45.6, cut to 45.
        const int h = s / 2;

        if (d < 128)
            return (int) ((float) (2 * h + 128) * ((float) d / 255.0f));

        return (int) (255.0f - ((float) (382 - 2 * h) * (float) (255 - d)) / 255.0f);
    }
};

struct HardLight
{
    static int value (int s, int d) noexcept
    {
        return s < 128 ? 2 * s * d / 255 : 255 - 2 * (255 - s) * (255 - d) / 255;
    }
};

struct ColorDodge
{
    // A d of 255 is answered first because the divisor would be 0. For s = 50 and d = 155 the
    // value is 12800 / 100 = 128.
    static int value (int s, int d) noexcept { return d == 255 ? 255 : juce::jmin (255, 256 * s / (255 - d)); }
};

struct ColorBurn
{
    // A d of 0 is answered first because it is the divisor. For s = 200 and d = 100 it gives 255 -
    // 14080 / 100, which is 255 - 140 = 115.
    static int value (int s, int d) noexcept { return d == 0 ? 0 : juce::jmax (0, 255 - 256 * (255 - s) / d); }
};

struct LinearLight
{
    static int value (int s, int d) noexcept
    {
        // A dark backdrop lowers s and a bright one raises it: s = 100 gives 45 with d = 100 and
        // 244 with d = 200.
        return d < 128 ? juce::jmax (0, s + 2 * d - 255) : juce::jmin (255, s + 2 * d - 256);
    }
};

struct VividLight
{
    static int value (int s, int d) noexcept
    {
        // Below 128 this is ColorBurn with 2 * d as the backdrop, and from 128 on it is ColorDodge
        // with 2 * d - 256. The second divisor runs from 255 down to 1, so only the first branch
        // needs a check for 0.
        if (d < 128)
            return d == 0 ? 0 : juce::jmax (0, 255 - 256 * (255 - s) / (2 * d));

        return juce::jmin (255, 256 * s / (511 - 2 * d));
    }
};

struct PinLight
{
    static int value (int s, int d) noexcept
    {
        return d < 128 ? juce::jmin (s, 2 * d) : juce::jmax (s, 2 * d - 256);
    }
};

// VividLight cut at 128: with d = 100, an s of 100 gives 57 and so 0, and an s of 200 gives 185
// and so 255.
struct HardMix { static int value (int s, int d) noexcept { return VividLight::value (s, d) < 128 ? 0 : 255; } };

struct Reflect
{
    static int value (int s, int d) noexcept { return d == 255 ? 255 : juce::jmin (255, s * s / (255 - d)); }
};

struct Glow
{
    // Reflect with s and d exchanged; here a full source is the case that would divide by 0.
    static int value (int s, int d) noexcept { return s == 255 ? 255 : juce::jmin (255, d * d / (255 - s)); }
};

struct Phoenix { static int value (int s, int d) noexcept { return 255 - std::abs (s - d); } };
} // namespace modes

// Calls f with a value of the mode's type (the type carries the formula), or
// does nothing for an index outside the list. LinearDodge and LinearBurn run
// the routines of Add and Subtract.
template <typename Function>
void withMode (int mode, Function&& f)
{
    using namespace modes;

    switch (mode)
    {
        case 0: f (Normal()); break;
        case 1: f (Lighten()); break;
        case 2: f (Darken()); break;
        case 3: f (Multiply()); break;
        case 4: f (Average()); break;
        case 5: f (Add()); break;
        case 6: f (Subtract()); break;
        case 7: f (Difference()); break;
        case 8: f (Negation()); break;
        case 9: f (Screen()); break;
        case 10: f (Exclusion()); break;
        case 11: f (Overlay()); break;
        case 12: f (SoftLight()); break;
        case 13: f (HardLight()); break;
        case 14: f (ColorDodge()); break;
        case 15: f (ColorBurn()); break;
        case 16: f (Add()); break;
        case 17: f (Subtract()); break;
        case 18: f (LinearLight()); break;
        case 19: f (VividLight()); break;
        case 20: f (PinLight()); break;
        case 21: f (HardMix()); break;
        case 22: f (Reflect()); break;
        case 23: f (Glow()); break;
        case 24: f (Phoenix()); break;
        default: break;
    }
}

float limitOpacity (float opacity) noexcept
{
    if (! (opacity >= 0.0f))
        return 0.0f;

    return opacity > 1.0f ? 1.0f : opacity;
}

// A null image counts as 0 wide, which leaves no overlap, so the blend returns before it opens any
// pixels.
int widthOf (const juce::Image& i) { return i.isValid() ? i.getWidth() : 0; }
int heightOf (const juce::Image& i) { return i.isValid() ? i.getHeight() : 0; }

// The routine of one mode and format: finds the overlap and walks it row by
// row; PixelStep (s, d, a) blends one source pixel onto one destination
// pixel.
template <typename Mode, bool HasAlpha>
void blendWithMode (juce::Image& destination, const juce::Image& source, float opacity, juce::Point<int> offset)
{
    // In 64 bits: an offset may be any int.
    const juce::int64 ox = offset.x, oy = offset.y;
    const juce::int64 dstX0 = juce::jmax ((juce::int64) 0, ox);
    const juce::int64 dstY0 = juce::jmax ((juce::int64) 0, oy);
    // With a destination 100 wide and a source 50 wide, an offset of 80 leaves 100 - 80 = 20
    // columns. An offset of -10 leaves 40, read from source column 10 on.
    const juce::int64 overlapWidth = juce::jmin ((juce::int64) widthOf (destination), widthOf (source) + ox) - dstX0;
    const juce::int64 overlapHeight = juce::jmin ((juce::int64) heightOf (destination), heightOf (source) + oy) - dstY0;

    if (overlapWidth <= 0 || overlapHeight <= 0)
        return;

    // Within both images from here on.
    const int width = (int) overlapWidth, height = (int) overlapHeight;
    const int srcX0 = (int) juce::jmax ((juce::int64) 0, -ox);
    const int srcY0 = (int) juce::jmax ((juce::int64) 0, -oy);

    const juce::Image::BitmapData src (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (destination, juce::Image::BitmapData::readWrite);

    runForEachRow (height, [&] (int y)
    {
        const auto* s = src.getPixelPointer (srcX0, srcY0 + y);
        auto* d = dst.getPixelPointer ((int) dstX0, (int) dstY0 + y);

        for (int i = 0; i < width; ++i, s += src.pixelStride, d += dst.pixelStride)
        {
            if constexpr (HasAlpha)
            {
                // The weight of the source is its own alpha times the opacity, as a fraction of 1.
                const float a = ((float) s[3] * opacity) / 255.0f;
                const int dA = d[3];

                // An opaque backdrop stays opaque, so its alpha byte is left alone and its stored
                // colour needs no division. A blend value of 200 over 100 at weight 0.5 gives 150.
                if (dA == 255)
                {
                    for (int c = 0; c < 3; ++c)
                    {
                        const int b = Mode::value (s[c], d[c]);
                        d[c] = (juce::uint8) (int) ((float) b * a + (float) d[c] * (1.0f - a));
                    }
                }
                else
                {
                    // Source-over with the blend where both are present: the
                    // uncovered part of the source shows as it is, the blend
                    // value weighs in by the backdrop's coverage, and the
                    // backdrop shows through what the source leaves.
                    const float t = (float) dA / 255.0f;
                    const float coverage = a + t * (1.0f - a);
                    // With a = 0.5 and a backdrop alpha of 51 (t = 0.2), the coverage is 0.6 and
                    // the stored alpha is 153.
                    const int alphaOut = juce::jlimit (0, 255, (int) (coverage * 255.0f + 0.5f));

                    if (alphaOut == 0)
                    {
                        // Nothing covers this pixel, so its colour is cleared along with its
                        // alpha; continue still moves both pointers on.
                        d[0] = d[1] = d[2] = d[3] = 0;
                        continue;
                    }

                    for (int c = 0; c < 3; ++c)
                    {
                        // The blend formulas take the backdrop's own colour,
                        // not the colour as stored (premultiplied).
                        const int backdrop = dA == 0 ? 0 : juce::jmin (255, (int) ((float) d[c] / t + 0.5f));
                        const int b = Mode::value (s[c], backdrop);
                        const float mixed = (float) s[c] * opacity * (1.0f - t) + (float) b * a * t + (float) d[c] * (1.0f - a);
                        // A premultiplied channel may not exceed its alpha, so rounding is held to
                        // alphaOut and not to 255.
                        d[c] = (juce::uint8) juce::jlimit (0, alphaOut, (int) (mixed + 0.5f));
                    }

                    d[3] = (juce::uint8) alphaOut;
                }
            }
            else
            {
                const float a = (opacity * 255.0f) / 255.0f;

                for (int c = 0; c < 3; ++c)
                {
                    const int b = Mode::value (s[c], d[c]);
                    d[c] = (juce::uint8) (int) ((float) b * a + (float) d[c] * (1.0f - a));
                }
            }
        }
    });
}

} // namespace

int blendValue (int mode, int s, int d) noexcept
{
    // Stays -1 for a mode outside the list, since withMode then does not call the function; no
    // formula gives a negative value for bytes.
    int result = -1;
    withMode (mode, [&] (auto m) { result = decltype (m)::value (s, d); });
    return result;
}

void blendImagesARGB (juce::Image& destination, const juce::Image& source, int mode, float opacity,
                      juce::Point<int> offset)
{
    // The pixel routine takes the fourth byte of both images as alpha, so any other format leaves
    // the destination unchanged.
    if (destination.getFormat() != juce::Image::ARGB || source.getFormat() != juce::Image::ARGB)
        return;

    // The pixel routine does not check the opacity itself; a weight outside 0 to 1 could push its
    // results out of the byte range.
    opacity = limitOpacity (opacity);
    withMode (mode, [&] (auto m) { blendWithMode<decltype (m), true> (destination, source, opacity, offset); });
}

void blendImagesRGB (juce::Image& destination, const juce::Image& source, int mode, float opacity,
                     juce::Point<int> offset)
{
    if (destination.getFormat() != juce::Image::RGB || source.getFormat() != juce::Image::RGB)
        return;

    opacity = limitOpacity (opacity);
    withMode (mode, [&] (auto m) { blendWithMode<decltype (m), false> (destination, source, opacity, offset); });
}

} // namespace vantor

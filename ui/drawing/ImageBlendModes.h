#pragma once

// The 25 blend modes that composite one image onto another, by index.
//
// A mode is chosen by its script-visible name (getImageBlendModeNames, one
// list in this order, matched exactly and case-sensitively); the index is
// what blending layers store and what the blend switches take.
//
// blendImagesARGB / blendImagesRGB (destination, source, mode, opacity,
// offset): the source, in the destination's format (anything else does
// nothing), is blended onto the destination in place; its top-left pixel
// lands on offset. Only the overlap is touched. An index outside 0 .. 24 does nothing. The opacity is
// taken within 0 .. 1 (a value beyond counts as the nearer end, one that is
// no number as 0). ARGB, with a = source alpha times the opacity: over an
// opaque destination pixel each colour byte becomes B * a + d * (1 - a)
// (B the mode's value of the two bytes as stored) and the alpha stays 255;
// over any other pixel the result is the source laid over the destination,
// blended where both are present: alpha a + t (1 - a) for the destination
// coverage t, colour s * opacity * (1 - t) + B * a * t + d * (1 - a) in
// premultiplied bytes, B taken of the destination's own (unpremultiplied)
// colour. So a transparent destination takes the source as it is. The per-mode
// value of a source byte s and a destination byte d is blendValue.
//
// Threads: the calling thread only; the caller keeps other threads away from
// the destination meanwhile. Nothing is allocated per row or per pixel.

#include <juce_graphics/juce_graphics.h>

namespace vantor
{

enum class ImageBlendMode : int
{
    Normal = 0,
    Lighten,
    Darken,
    Multiply,
    Average,
    Add,
    Subtract,
    Difference,
    Negation,
    Screen,
    Exclusion,
    Overlay,
    SoftLight,
    HardLight,
    ColorDodge,
    ColorBurn,
    LinearDodge,
    LinearBurn,
    LinearLight,
    VividLight,
    PinLight,
    HardMix,
    Reflect,
    Glow,
    Phoenix,
    numModes
};

// The mode names in index order, built once on first use.
const juce::Array<juce::Identifier>& getImageBlendModeNames();

// The index of a mode name, or -1 when it names none.
int getImageBlendModeIndex (const juce::Identifier& name);

// The blend value of one colour byte pair (0 .. 255 for every input); -1 for
// an index outside 0 .. 24.
int blendValue (int mode, int s, int d) noexcept;

void blendImagesARGB (juce::Image& destination, const juce::Image& source, int mode, float opacity,
                      juce::Point<int> offset);
void blendImagesRGB (juce::Image& destination, const juce::Image& source, int mode, float opacity,
                     juce::Point<int> offset);

} // namespace vantor

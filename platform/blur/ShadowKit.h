#pragma once

// Shadows of paths and texts onto an image, blurred with Stack Blur: our own
// small layer for the drop and inner shadows of script drawing and style
// sheets.
//
// ShadowParameters: colour (32-bit ARGB), radius (the blur; 0 or less draws
// a hard shadow), offset, spread, inner. All lengths are in the path's units
// and multiplied by the scale a call is given, like the path itself, so a
// path in component coordinates lands on an image of physical pixels. Any
// int is taken: the scaled radius within 0 .. 254 pixels, the scaled spread
// within +-32768, the scaled offset within +-2^20 pixels.
//
//   drawOuterShadow  the shape moved by the offset, grown by the spread
//                    (shrunk by a negative one; every edge moves by it, the
//                    corners mitered, at any size), blurred, laid in the colour
//                    over the image (under nothing: draw the shape itself
//                    afterwards).
//   drawInnerShadow  what lies outside the shape moved by the offset and
//                    shrunk by the spread, blurred, and kept only inside the
//                    unmoved shape: the shade that the shape's edges throw
//                    into it.
//   drawShadow       one of the two, as the parameters' inner flag says.
//   getTextPath      the outline of a text laid out in an area (fitted on as
//                    many lines as the area's height holds, at least one).
//
// The blur works on a single-channel mask with room for the radius around
// the image, so shapes at the image's edges fade as they would on a larger
// image.
//
// Threads: the calling thread only; the caller keeps other threads away from
// the image. Each call allocates its masks.

#include <juce_graphics/juce_graphics.h>

namespace vantor::platform::blur
{

struct ShadowParameters
{
    juce::uint32 colour = 0;
    int radius = 1;
    juce::Point<int> offset;
    int spread = 0;
    bool inner = false;
};

void drawOuterShadow (juce::Image& target, const juce::Path& shape, const ShadowParameters& shadow, float scale = 1.0f);
void drawInnerShadow (juce::Image& target, const juce::Path& shape, const ShadowParameters& shadow, float scale = 1.0f);
void drawShadow (juce::Image& target, const juce::Path& shape, const ShadowParameters& shadow, float scale = 1.0f);

juce::Path getTextPath (const juce::String& text, const juce::Font& font, juce::Rectangle<float> area,
                        juce::Justification justification);

} // namespace vantor::platform::blur

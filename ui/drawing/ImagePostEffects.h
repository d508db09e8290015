#pragma once

// Whole-image operations of script graphics and engine decorations: Stack
// Blur, the blend entry, the colour effects, sharpness, noise and the path
// mask. Every operation changes the image in place (sharpen and soften make
// the image refer to a new one of the same size) on the calling thread; a
// null image, or a pixel format an operation does not handle, is left as it
// is. Pixels are JUCE's (ARGB: blue, green, red, alpha, premultiplied; RGB:
// blue, green, red; single channel: one byte); stored bytes are used as
// they are.
//
//   stackBlur           Stack Blur of all 4, 3 or 1 channels, by format; the
//                       radius is taken within 2 .. 254. A constant number of
//                       operations per pixel whatever the radius.
//   blendImages         the source, in the destination's format (converted
//                       first when it is not), blended onto the destination
//                       with a mode of ImageBlendModes.h; a single-channel
//                       destination is left alone.
//   gradientMapImage    recolours by luminance along colour 1 -> colour 2.
//   adjustHslImage      hue (degrees), saturation (percent, 100 keeps it;
//                       above 100 counts three times) and lightness (percent);
//                       an argument that is no number counts as the one that
//                       changes nothing (an infinite hue as well).
//   gammaImage          per-channel power curve, clamped to the byte range; a
//                       gamma that is no number changes nothing.
//   sepiaImage          the sepia matrix.
//   desaturateImage     grey by the average of the three colour bytes.
//   applySharpnessToImage  n sharpen passes (n > 0) or -n soften passes, n
//                       taken within +-maxSharpnessPasses.
//   addNoiseToImage     grain of up to amount x 128 on each colour byte, new
//                       on every call (an amount that is no number adds
//                       none).
//   applyMaskToImage    multiplies a layer image by a path's coverage (the
//                       path in the layer image's pixels), or by its inverse;
//                       nothing when the mask's pixels cannot be had.
//
// Operations that replace the image (sharpen, soften) leave other references
// to the old pixels as they were: a post action that runs them on a layer
// copies the result back into the layer's bitmap.
//
// Threads: the calling thread only (normally the message thread, which
// replays draw actions); the caller keeps other threads away from the image.

#include "ui/drawing/ImageBlendModes.h"
#include "ui/drawing/ImageKernels.h"
#include "ui/drawing/PostActionBase.h"

#include <juce_graphics/juce_graphics.h>

namespace vantor
{

// The Stack Blur multiplier and shift of a radius (2 .. 254; others are
// taken at the nearer end): (sum x multiplier) >> shift divides a window sum
// by (radius + 1)^2.
juce::uint32 getStackBlurMultiplier (int radius) noexcept;
int getStackBlurShift (int radius) noexcept;

void stackBlur (juce::Image& image, int radius);
void stackBlurARGB (juce::Image& image, int radius);
void stackBlurRGB (juce::Image& image, int radius);
void stackBlurSingleChannel (juce::Image& image, int radius);

void blendImages (juce::Image& destination, const juce::Image& source, int mode, float opacity,
                  juce::Point<int> offset);

void gradientMapImage (juce::Image& image, juce::Colour colour1, juce::Colour colour2);
void adjustHslImage (juce::Image& image, float hue, float saturation, float lightness);
void gammaImage (juce::Image& image, float gamma);
void sepiaImage (juce::Image& image);
void desaturateImage (juce::Image::BitmapData& bitmap);

constexpr int maxSharpnessPasses = 100;

void applySharpnessToImage (juce::Image& image, int amount);
void sharpenImage (juce::Image& image);
void softenImage (juce::Image& image);

void addNoiseToImage (juce::Image::BitmapData& bitmap, float amount);

void applyMaskToImage (DrawActions::PostActionBase::Data& data, const juce::Path& path, bool invert);

// Clears the image when it already is width x height, else replaces it with
// a new cleared single-channel image of that size.
void ensureMaskImage (juce::Image& image, int width, int height);

// Copies the 3-byte pixels of an RGB row into the first three bytes of the
// 4-byte pixels of a destination row; the fourth bytes stay as they were.
void copyRGBRowToARGB (const juce::uint8* source, juce::uint8* destination, int numPixels) noexcept;

} // namespace vantor

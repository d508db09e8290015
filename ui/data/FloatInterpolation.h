#pragma once

// Interpolation between single-precision samples: the linear form used by
// the style-sheet transitions and the cubic Catmull-Rom read of the wavetable
// voices. Every step is rounded to single precision in a fixed order (no
// fused multiply-add), so results are the same bit for bit on every build.
//
// Threads: any, the audio thread included (no state, no allocation).

namespace vantor::FloatInterpolation
{

// (1 - t) * a + b * t: t = 0 gives a and t = 1 gives b exactly (finite
// inputs); t outside 0..1 extrapolates.
float linear (float a, float b, float t);

// The uniform Catmull-Rom segment from x1 (t = 0) to x2 (t = 1), with x0 the
// sample before x1 and x3 the one after x2.
float catmullRom (float x0, float x1, float x2, float x3, float t);

} // namespace vantor::FloatInterpolation

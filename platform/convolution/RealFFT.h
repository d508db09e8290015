#pragma once

// RealFFT: our own transform of real signals whose size is a power of two,
// with the spectrum in split form (real and imaginary parts in two arrays),
// the form the partitioned convolver multiplies in.
//
// A real transform of N points is one complex transform of M = N / 2 points
// over z[n] = x[2n] + i x[2n + 1], with the spectra taken apart (forward) or
// put together (inverse) around it. The complex transform is a radix-4
// Stockham pass sequence (with one radix-2 pass when log2 M is odd) on split
// arrays: no bit reversal, and every pass but the first runs its inner loop
// over unit-stride rows of at least four values, which the compiler turns
// into SIMD code for whatever vector unit the target has; the first pass
// reads four unit-stride rows and stores interleaved. Twiddles are computed
// in double precision once, in prepare.
//
// Scaling: forward gives the plain DFT (bins 0 .. N/2); inverse gives N
// times the signal (no 1/N), so that a caller that multiplies spectra can
// fold 1/N into a spectrum it keeps.
//
// Threads: prepare allocates (never on the audio thread); forward and
// inverse never allocate or block. The plain forms use the object's own
// scratch space, so one object serves one thread at a time through them;
// the forms given a scratch space of getScratchSize() floats only read the
// object, so several threads may transform with one object at once, each in
// a scratch space of its own.

#include <cstddef>
#include <vector>

// Marks pointers of the transform's and the convolver's loops that never
// alias, so that those loops are vectorised.
#ifndef CORVANE_RESTRICT
 #if defined(__GNUC__) || defined(__clang__)
  #define CORVANE_RESTRICT __restrict__
 #elif defined(_MSC_VER)
  #define CORVANE_RESTRICT __restrict
 #else
  #define CORVANE_RESTRICT
 #endif
#endif

namespace vantor::platform
{

class RealFFT
{
public:
    RealFFT() = default;

    // Sizes the transform for size real points (a power of two of at least
    // 2; other values are taken as the next power of two) and allocates the
    // twiddles and, with ownScratch, the scratch space of the plain forms.
    void prepare (int size, bool ownScratch = true);

    // Frees everything; the size becomes 0.
    void release();

    int getSize() const noexcept { return size; }

    // The spectrum bins 0 .. size / 2 of time[0 .. size - 1] into re and im
    // (size / 2 + 1 values each). With upperHalfZero the samples from size / 2
    // on count as zeros and are not read.
    void forward (const float* time, float* re, float* im, bool upperHalfZero = false) noexcept;

    // time[0 .. size - 1] = size times the real signal of the spectrum bins
    // 0 .. size / 2 (the imaginary parts of bins 0 and size / 2 are ignored).
    void inverse (const float* re, const float* im, float* time) noexcept;

    // The same in the caller's scratch space of getScratchSize() floats.
    void forward (const float* time, float* re, float* im, bool upperHalfZero, float* scratch) const noexcept;
    void inverse (const float* re, const float* im, float* time, float* scratch) const noexcept;

    // The floats of a scratch space: two complex buffers of size / 2 points.
    size_t getScratchSize() const noexcept { return 2 * (size_t) size; }

private:
    // The complex transform of M points from scratchA, with scratchB as the
    // other buffer of the ping-pong (2 M floats each); the result ends in
    // either, returned through outRe and outIm. With upperHalfZero the first
    // radix-4 pass takes the upper half of its input as zeros.
    template <bool inverseDirection>
    void complexTransform (float* scratchA, float* scratchB, bool upperHalfZero, float*& outRe, float*& outIm) const noexcept;

    void forwardIn (const float* time, float* re, float* im, bool upperHalfZero, float* scratchA, float* scratchB) const noexcept;
    void inverseIn (const float* re, const float* im, float* time, float* scratchA, float* scratchB) const noexcept;

    int size = 0;
    int half = 0;   // M, the complex points

    // Per radix-4 pass: w^p, w^2p, w^3p for p below n / 4 (n the pass's
    // sub-transform length), real and imaginary parts apart.
    struct Pass
    {
        int n = 0;
        int stride = 0;
        size_t twiddleOffset = 0;
    };

    std::vector<Pass> passes;
    bool finalRadix2 = false;
    std::vector<float> twiddles;

    // exp (-i pi k / M) for k = 0 .. M, for taking the spectra apart.
    std::vector<float> splitRe, splitIm;

    // Two complex buffers of M points (ping-pong).
    std::vector<float> bufferA, bufferB;
};

} // namespace vantor::platform

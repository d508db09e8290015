#include "platform/convolution/RealFFT.h"

#include <cmath>

namespace vantor::platform
{

namespace
{
// The four outputs of a butterfly (returned by value: outputs written
// through references keep the compiler from vectorising the loops).
struct Outputs
{
    float y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i;
};

// One radix-4 butterfly: inputs a .. d, outputs 0 .. 3, outputs 1 to 3
// multiplied by the twiddles v1 to v3.
template <bool inverse>
inline Outputs butterfly (float ar, float ai, float br, float bi, float cr, float ci, float dr, float di,
                          float v1r, float v1i, float v2r, float v2i, float v3r, float v3i) noexcept
{
    Outputs y;

    const float apcR = ar + cr, apcI = ai + ci;
    const float amcR = ar - cr, amcI = ai - ci;
    const float bpdR = br + dr, bpdI = bi + di;
    const float bmdR = br - dr, bmdI = bi - di;

    y.y0r = apcR + bpdR;
    y.y0i = apcI + bpdI;

    // Forward: t1 = amc - i bmd, t3 = amc + i bmd, twiddles as stored;
    // inverse: the other way round, twiddles conjugated.
    const float t1r = inverse ? amcR - bmdI : amcR + bmdI;
    const float t1i = inverse ? amcI + bmdR : amcI - bmdR;
    const float t2r = apcR - bpdR, t2i = apcI - bpdI;
    const float t3r = inverse ? amcR + bmdI : amcR - bmdI;
    const float t3i = inverse ? amcI - bmdR : amcI + bmdR;

    if (inverse)
    {
        y.y1r = t1r * v1r + t1i * v1i;  y.y1i = t1i * v1r - t1r * v1i;
        y.y2r = t2r * v2r + t2i * v2i;  y.y2i = t2i * v2r - t2r * v2i;
        y.y3r = t3r * v3r + t3i * v3i;  y.y3i = t3i * v3r - t3r * v3i;
    }
    else
    {
        y.y1r = t1r * v1r - t1i * v1i;  y.y1i = t1r * v1i + t1i * v1r;
        y.y2r = t2r * v2r - t2i * v2i;  y.y2i = t2r * v2i + t2i * v2r;
        y.y3r = t3r * v3r - t3i * v3i;  y.y3i = t3r * v3i + t3i * v3r;
    }

    return y;
}

// The butterflies of one radix-4 pass along unit-stride rows: the four input
// rows a .. d and the four output rows 0 .. 3 of count values, one twiddle
// set for the whole row (each row its own pointer, so that the compiler
// vectorises the loop).
template <bool inverse, bool upperHalfZero>
void butterflyRows (int count,
                    const float* CORVANE_RESTRICT ar, const float* CORVANE_RESTRICT ai,
                    const float* CORVANE_RESTRICT br, const float* CORVANE_RESTRICT bi,
                    const float* CORVANE_RESTRICT cr, const float* CORVANE_RESTRICT ci,
                    const float* CORVANE_RESTRICT dr, const float* CORVANE_RESTRICT di,
                    float* CORVANE_RESTRICT y0r, float* CORVANE_RESTRICT y0i,
                    float* CORVANE_RESTRICT y1r, float* CORVANE_RESTRICT y1i,
                    float* CORVANE_RESTRICT y2r, float* CORVANE_RESTRICT y2i,
                    float* CORVANE_RESTRICT y3r, float* CORVANE_RESTRICT y3i,
                    float v1r, float v1i, float v2r, float v2i, float v3r, float v3i) noexcept
{
    for (int q = 0; q < count; ++q)
    {
        const float c_r = upperHalfZero ? 0.0f : cr[q], c_i = upperHalfZero ? 0.0f : ci[q];
        const float d_r = upperHalfZero ? 0.0f : dr[q], d_i = upperHalfZero ? 0.0f : di[q];

        const auto y = butterfly<inverse> (ar[q], ai[q], br[q], bi[q], c_r, c_i, d_r, d_i,
                                           v1r, v1i, v2r, v2i, v3r, v3i);
        y0r[q] = y.y0r; y0i[q] = y.y0i; y1r[q] = y.y1r; y1i[q] = y.y1i;
        y2r[q] = y.y2r; y2i[q] = y.y2i; y3r[q] = y.y3r; y3i[q] = y.y3i;
    }
}

// One radix-4 pass of the Stockham transform: sub-transforms of length n
// (m = n / 4 butterflies each) at stride s, from x to y. The six twiddle rows
// (w^p, w^2p, w^3p, real then imaginary) follow each other at tw. With
// upperHalfZero, x holds zeros from index 2 m on (the first pass of a block
// followed by zeros) and those rows are not read.
template <bool inverse, bool upperHalfZero>
void radix4Pass (const float* CORVANE_RESTRICT xr, const float* CORVANE_RESTRICT xi,
                 float* CORVANE_RESTRICT yr, float* CORVANE_RESTRICT yi,
                 int n, int s, const float* tw) noexcept
{
    const int m = n / 4;
    const float* w1r = tw;
    const float* w1i = tw + m;
    const float* w2r = tw + 2 * m;
    const float* w2i = tw + 3 * m;
    const float* w3r = tw + 4 * m;
    const float* w3i = tw + 5 * m;

    if (s == 1)
    {
        // The first pass: the butterflies run along p, the outputs interleave.
        for (int p = 0; p < m; ++p)
        {
            const float cr = upperHalfZero ? 0.0f : xr[p + 2 * m];
            const float ci = upperHalfZero ? 0.0f : xi[p + 2 * m];
            const float dr = upperHalfZero ? 0.0f : xr[p + 3 * m];
            const float di = upperHalfZero ? 0.0f : xi[p + 3 * m];

            const auto y = butterfly<inverse> (xr[p], xi[p], xr[p + m], xi[p + m], cr, ci, dr, di,
                                               w1r[p], w1i[p], w2r[p], w2i[p], w3r[p], w3i[p]);
            yr[4 * p] = y.y0r;     yi[4 * p] = y.y0i;
            yr[4 * p + 1] = y.y1r; yi[4 * p + 1] = y.y1i;
            yr[4 * p + 2] = y.y2r; yi[4 * p + 2] = y.y2i;
            yr[4 * p + 3] = y.y3r; yi[4 * p + 3] = y.y3i;
        }

        return;
    }

    for (int p = 0; p < m; ++p)
    {
        const float* ar = xr + s * p;
        const float* ai = xi + s * p;
        const int sm = s * m;
        float* y0r = yr + 4 * s * p;
        float* y0i = yi + 4 * s * p;

        butterflyRows<inverse, upperHalfZero> (s, ar, ai, ar + sm, ai + sm, ar + 2 * sm, ai + 2 * sm,
                                               ar + 3 * sm, ai + 3 * sm,
                                               y0r, y0i, y0r + s, y0i + s, y0r + 2 * s, y0i + 2 * s,
                                               y0r + 3 * s, y0i + 3 * s,
                                               w1r[p], w1i[p], w2r[p], w2i[p], w3r[p], w3i[p]);
    }
}

// The closing radix-2 pass (sub-transforms of two points at stride s).
void radix2Pass (const float* CORVANE_RESTRICT xr, const float* CORVANE_RESTRICT xi,
                 float* CORVANE_RESTRICT yr, float* CORVANE_RESTRICT yi, int s) noexcept
{
    for (int q = 0; q < s; ++q)
    {
        const float ar = xr[q], ai = xi[q], br = xr[q + s], bi = xi[q + s];
        yr[q] = ar + br;
        yi[q] = ai + bi;
        yr[q + s] = ar - br;
        yi[q + s] = ai - bi;
    }
}
} // namespace

void RealFFT::prepare (int newSize, bool ownScratch)
{
    int n = 2;

    while (n < newSize && n < (1 << 30))
        n <<= 1;

    size = n;
    half = n / 2;
    passes.clear();
    twiddles.clear();

    const double pi = 3.14159265358979323846;
    int length = half, stride = 1;

    while (length >= 4)
    {
        const int m = length / 4;
        passes.push_back ({ length, stride, twiddles.size() });
        twiddles.resize (twiddles.size() + 6 * (size_t) m);
        float* tw = twiddles.data() + passes.back().twiddleOffset;

        for (int p = 0; p < m; ++p)
        {
            for (int k = 1; k <= 3; ++k)
            {
                const double phase = -2.0 * pi * (double) (k * p) / (double) length;
                tw[(size_t) (2 * (k - 1)) * (size_t) m + (size_t) p] = (float) std::cos (phase);
                tw[(size_t) (2 * (k - 1) + 1) * (size_t) m + (size_t) p] = (float) std::sin (phase);
            }
        }

        length /= 4;
        stride *= 4;
    }

    finalRadix2 = length == 2;

    splitRe.resize ((size_t) half + 1);
    splitIm.resize ((size_t) half + 1);

    for (int k = 0; k <= half; ++k)
    {
        const double phase = -pi * (double) k / (double) half;
        splitRe[(size_t) k] = (float) std::cos (phase);
        splitIm[(size_t) k] = (float) std::sin (phase);
    }

    if (ownScratch)
    {
        bufferA.assign (2 * (size_t) half, 0.0f);
        bufferB.assign (2 * (size_t) half, 0.0f);
    }
    else
    {
        std::vector<float>().swap (bufferA);
        std::vector<float>().swap (bufferB);
    }
}

void RealFFT::release()
{
    size = 0;
    half = 0;
    std::vector<Pass>().swap (passes);
    for (auto* v : { &twiddles, &splitRe, &splitIm, &bufferA, &bufferB })
        std::vector<float>().swap (*v);
}

template <bool inverseDirection>
void RealFFT::complexTransform (float* scratchA, float* scratchB, bool upperHalfZero, float*& outRe, float*& outIm) const noexcept
{
    float* xr = scratchA;
    float* xi = xr + half;
    float* yr = scratchB;
    float* yi = yr + half;

    for (size_t i = 0; i < passes.size(); ++i)
    {
        const auto& pass = passes[i];
        const float* tw = twiddles.data() + pass.twiddleOffset;

        if (i == 0 && upperHalfZero)
            radix4Pass<inverseDirection, true> (xr, xi, yr, yi, pass.n, pass.stride, tw);
        else
            radix4Pass<inverseDirection, false> (xr, xi, yr, yi, pass.n, pass.stride, tw);

        std::swap (xr, yr);
        std::swap (xi, yi);
    }

    if (finalRadix2)
    {
        radix2Pass (xr, xi, yr, yi, half / 2);
        std::swap (xr, yr);
        std::swap (xi, yi);
    }

    outRe = xr;
    outIm = xi;
}

void RealFFT::forward (const float* time, float* re, float* im, bool upperHalfZero) noexcept
{
    forwardIn (time, re, im, upperHalfZero, bufferA.data(), bufferB.data());
}

void RealFFT::forward (const float* time, float* re, float* im, bool upperHalfZero, float* scratch) const noexcept
{
    forwardIn (time, re, im, upperHalfZero, scratch, scratch + 2 * (size_t) half);
}

void RealFFT::inverse (const float* re, const float* im, float* time) noexcept
{
    inverseIn (re, im, time, bufferA.data(), bufferB.data());
}

void RealFFT::inverse (const float* re, const float* im, float* time, float* scratch) const noexcept
{
    inverseIn (re, im, time, scratch, scratch + 2 * (size_t) half);
}

void RealFFT::forwardIn (const float* CORVANE_RESTRICT time, float* CORVANE_RESTRICT re,
                         float* CORVANE_RESTRICT im, bool upperHalfZero, float* scratchA, float* scratchB) const noexcept
{
    const int M = half;

    // The scratch is not restrict: the complex transform reads and writes it
    // through pointers of its own, and its result may end in this buffer.
    float* zr = scratchA;
    float* zi = zr + M;
    const int filled = upperHalfZero ? M / 2 : M;

    // z[n] = x[2n] + i x[2n + 1]; with the upper half zero only the first
    // M / 2 pairs are samples.
    for (int n = 0; n < filled; ++n)
    {
        zr[n] = time[2 * n];
        zi[n] = time[2 * n + 1];
    }

    // The first radix-4 pass reads only the lower half; without one (two
    // complex points at most) the upper half is written as zeros.
    const bool firstPassSkipsUpperHalf = upperHalfZero && ! passes.empty();

    if (upperHalfZero && passes.empty())
    {
        for (int n = filled; n < M; ++n)
            zr[n] = zi[n] = 0.0f;

        // A single pair: the sample and the zero after it.
        if (M == 1)
            zr[0] = time[0];
    }

    float* outRe = nullptr;
    float* outIm = nullptr;
    complexTransform<false> (scratchA, scratchB, firstPassSkipsUpperHalf, outRe, outIm);

    const float* Zr = outRe;
    const float* Zi = outIm;
    const float* CORVANE_RESTRICT wr = splitRe.data();
    const float* CORVANE_RESTRICT wi = splitIm.data();

    // Even part E = (Z[k] + conj Z[M - k]) / 2, odd part
    // O = (Z[k] - conj Z[M - k]) / 2i, X[k] = E + W^k O.
    re[0] = Zr[0] + Zi[0];
    im[0] = 0.0f;
    re[M] = Zr[0] - Zi[0];
    im[M] = 0.0f;

    for (int k = 1; k < M; ++k)
    {
        const float ar = Zr[k], ai = Zi[k];
        const float cr = Zr[M - k], ci = -Zi[M - k];
        const float er = 0.5f * (ar + cr);
        const float ei = 0.5f * (ai + ci);
        const float orr = 0.5f * (ai - ci);
        const float oi = -0.5f * (ar - cr);

        re[k] = er + wr[k] * orr - wi[k] * oi;
        im[k] = ei + wr[k] * oi + wi[k] * orr;
    }
}

void RealFFT::inverseIn (const float* CORVANE_RESTRICT re, const float* CORVANE_RESTRICT im,
                         float* CORVANE_RESTRICT time, float* scratchA, float* scratchB) const noexcept
{
    const int M = half;
    float* zr = scratchA;
    float* zi = zr + M;
    const float* CORVANE_RESTRICT wr = splitRe.data();
    const float* CORVANE_RESTRICT wi = splitIm.data();

    // E = X[k] + conj X[M - k], O = (X[k] - conj X[M - k]) conj (W^k),
    // Z[k] = E + i O (twice the half-size spectrum: the 2 and the M of the
    // unscaled complex inverse make the N).
    zr[0] = re[0] + re[M];
    zi[0] = re[0] - re[M];

    for (int k = 1; k < M; ++k)
    {
        const float xr = re[k], xi = im[k];
        const float cr = re[M - k], ci = -im[M - k];
        const float er = xr + cr;
        const float ei = xi + ci;
        const float dr = xr - cr;
        const float di = xi - ci;
        const float orr = dr * wr[k] + di * wi[k];
        const float oi = di * wr[k] - dr * wi[k];

        zr[k] = er - oi;
        zi[k] = ei + orr;
    }

    float* outRe = nullptr;
    float* outIm = nullptr;
    complexTransform<true> (scratchA, scratchB, false, outRe, outIm);

    const float* Zr = outRe;
    const float* Zi = outIm;

    for (int n = 0; n < M; ++n)
    {
        time[2 * n] = Zr[n];
        time[2 * n + 1] = Zi[n];
    }
}

} // namespace vantor::platform

#include "platform/convolution/FFTConvolver.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vantor::platform
{

namespace
{
// The largest block (the engine's largest tail block).
constexpr int maxBlockSize = 8192;

void zero (std::vector<float>& v) noexcept
{
    std::fill (v.begin(), v.end(), 0.0f);
}

void free (std::vector<float>& v)
{
    std::vector<float>().swap (v);
}
} // namespace

//==============================================================================
void FFTConvolver::Spectra::allocate (int numSpectra, int bins)
{
    // Rows padded to a multiple of 4 floats.
    stride = (bins + 3) & ~3;
    real.assign ((size_t) numSpectra * (size_t) stride, 0.0f);
    imag.assign ((size_t) numSpectra * (size_t) stride, 0.0f);
}

void FFTConvolver::Spectra::clear() noexcept
{
    zero (real);
    zero (imag);
}

FFTConvolver::~FFTConvolver() = default;

bool FFTConvolver::init (int newBlockSize, const float* impulse, int impulseLength)
{
    reset();

    if (newBlockSize < 1)
        return false;

    if (impulse == nullptr || impulseLength <= 0)
        return true;

    blockSize = TwoStageFFTConvolver::nextPowerOfTwo (juce::jmin (newBlockSize, maxBlockSize));
    numBins = blockSize + 1;
    numPartitions = (int) (((int64_t) impulseLength + blockSize - 1) / blockSize);

    // A complex transform of B points.
    fft = std::make_unique<juce::dsp::FFT> (juce::roundToInt (std::log2 ((double) blockSize)));
    twiddleRe.resize ((size_t) numBins);
    twiddleIm.resize ((size_t) numBins);

    for (int k = 0; k < numBins; ++k)
    {
        const double phase = -juce::MathConstants<double>::pi * (double) k / (double) blockSize;
        twiddleRe[(size_t) k] = (float) std::cos (phase);
        twiddleIm[(size_t) k] = (float) std::sin (phase);
    }

    packed.assign ((size_t) blockSize, {});
    transformed.assign ((size_t) blockSize, {});
    timeDomain.assign ((size_t) blockSize * 2, 0.0f);
    inputBlock.assign ((size_t) blockSize, 0.0f);
    overlap.assign ((size_t) blockSize, 0.0f);

    partitions.allocate (numPartitions, numBins);
    inputs.allocate (numPartitions, numBins);
    older.allocate (2, numBins);

    for (int p = 0; p < numPartitions; ++p)
    {
        const int start = p * blockSize;
        const int n = juce::jmin (blockSize, impulseLength - start);

        std::fill (inputBlock.begin(), inputBlock.end(), 0.0f);
        std::copy (impulse + start, impulse + start + n, inputBlock.begin());
        forwardTransform (inputBlock.data(), partitions.re (p), partitions.im (p));
    }

    zero (inputBlock);
    currentInput = 0;
    inputFill = 0;
    return true;
}

void FFTConvolver::reset()
{
    blockSize = 0;
    numBins = 0;
    numPartitions = 0;
    fft.reset();
    partitions = {};
    inputs = {};
    older = {};
    free (twiddleRe);
    free (twiddleIm);
    std::vector<juce::dsp::Complex<float>>().swap (packed);
    std::vector<juce::dsp::Complex<float>>().swap (transformed);
    free (timeDomain);
    free (inputBlock);
    free (overlap);
    currentInput = 0;
    inputFill = 0;
}

void FFTConvolver::clearPipeline() noexcept
{
    inputs.clear();
    older.clear();
    zero (timeDomain);
    zero (inputBlock);
    zero (overlap);
    currentInput = 0;
    inputFill = 0;
}

void FFTConvolver::forwardTransform (const float* block, float* re, float* im) noexcept
{
    const int M = blockSize;
    const int half = M / 2;

    // z[n] = x[2n] + i x[2n + 1]; the second half of x is zero. (A block of
    // one sample has one pair: the sample and a zero.)
    for (int n = 0; n < half; ++n)
        packed[(size_t) n] = { block[2 * n], block[2 * n + 1] };

    if (M == 1)
        packed[0] = { block[0], 0.0f };

    for (int n = juce::jmax (half, M == 1 ? 1 : 0); n < M; ++n)
        packed[(size_t) n] = {};

    fft->perform (packed.data(), transformed.data(), false);

    // Even part E = (Z[k] + conj Z[M - k]) / 2, odd part
    // O = (Z[k] - conj Z[M - k]) / 2i, X[k] = E + W^k O.
    for (int k = 0; k <= M; ++k)
    {
        const auto zk = transformed[(size_t) (k % M)];
        const auto zc = std::conj (transformed[(size_t) ((M - k) % M)]);
        const float er = 0.5f * (zk.real() + zc.real());
        const float ei = 0.5f * (zk.imag() + zc.imag());
        const float orr = 0.5f * (zk.imag() - zc.imag());
        const float oi = -0.5f * (zk.real() - zc.real());
        const float wr = twiddleRe[(size_t) k], wi = twiddleIm[(size_t) k];

        re[k] = er + wr * orr - wi * oi;
        im[k] = ei + wr * oi + wi * orr;
    }
}

void FFTConvolver::inverseTransform (const float* re, const float* im) noexcept
{
    const int M = blockSize;

    // E = (X[k] + conj X[M - k]) / 2, O = (X[k] - conj X[M - k]) conj (W^k) / 2,
    // Z[k] = E + i O.
    for (int k = 0; k < M; ++k)
    {
        const float xr = re[k], xi = im[k];
        const float cr = re[M - k], ci = -im[M - k];
        const float er = 0.5f * (xr + cr);
        const float ei = 0.5f * (xi + ci);
        const float dr = 0.5f * (xr - cr);
        const float di = 0.5f * (xi - ci);
        const float wr = twiddleRe[(size_t) k], wi = -twiddleIm[(size_t) k];
        const float orr = dr * wr - di * wi;
        const float oi = dr * wi + di * wr;

        packed[(size_t) k] = { er - oi, ei + orr };
    }

    fft->perform (packed.data(), transformed.data(), true);

    for (int n = 0; n < M; ++n)
    {
        timeDomain[(size_t) (2 * n)] = transformed[(size_t) n].real();
        timeDomain[(size_t) (2 * n + 1)] = transformed[(size_t) n].imag();
    }
}

void FFTConvolver::sumOlderBlocks() noexcept
{
    auto* sumRe = older.re (0);
    auto* sumIm = older.im (0);
    std::fill (sumRe, sumRe + numBins, 0.0f);
    std::fill (sumIm, sumIm + numBins, 0.0f);

    // The block k steps back sits k slots after the current one.
    for (int k = 1; k < numPartitions; ++k)
    {
        const int slot = (currentInput + k) % numPartitions;
        const float* xr = inputs.re (slot);
        const float* xi = inputs.im (slot);
        const float* hr = partitions.re (k);
        const float* hi = partitions.im (k);

        for (int b = 0; b < numBins; ++b)
        {
            sumRe[b] += xr[b] * hr[b] - xi[b] * hi[b];
            sumIm[b] += xr[b] * hi[b] + xi[b] * hr[b];
        }
    }
}

void FFTConvolver::process (const float* input, float* output, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    if (numPartitions == 0)
    {
        std::fill (output, output + numSamples, 0.0f);
        return;
    }

    int done = 0;

    while (done < numSamples)
    {
        const int n = juce::jmin (numSamples - done, blockSize - inputFill);

        std::copy (input + done, input + done + n, inputBlock.begin() + inputFill);

        auto* xr = inputs.re (currentInput);
        auto* xi = inputs.im (currentInput);
        forwardTransform (inputBlock.data(), xr, xi);

        // Older blocks plus the block being filled times the first partition.
        const float* sr = older.re (0);
        const float* si = older.im (0);
        const float* hr = partitions.re (0);
        const float* hi = partitions.im (0);
        auto* yr = older.re (1);
        auto* yi = older.im (1);

        for (int b = 0; b < numBins; ++b)
        {
            yr[b] = sr[b] + xr[b] * hr[b] - xi[b] * hi[b];
            yi[b] = si[b] + xr[b] * hi[b] + xi[b] * hr[b];
        }

        inverseTransform (yr, yi);
        const float* w = timeDomain.data();

        for (int i = 0; i < n; ++i)
            output[done + i] = w[inputFill + i] + overlap[(size_t) (inputFill + i)];

        inputFill += n;
        done += n;

        if (inputFill == blockSize)
        {
            std::copy (w + blockSize, w + 2 * blockSize, overlap.begin());
            zero (inputBlock);
            inputFill = 0;
            currentInput = (currentInput + numPartitions - 1) % numPartitions;
            sumOlderBlocks();
        }
    }
}

//==============================================================================
TwoStageFFTConvolver::~TwoStageFFTConvolver() = default;

int TwoStageFFTConvolver::nextPowerOfTwo (int n) noexcept
{
    int p = 1;

    while (p < n && p < (1 << 30))
        p <<= 1;

    return p;
}

bool TwoStageFFTConvolver::init (int headSize, int tailSize, const float* impulse, int length)
{
    reset();

    if (headSize < 1 || tailSize < 1)
        return false;

    if (impulse == nullptr)
        length = 0;

    while (length > 0 && std::abs (impulse[length - 1]) < quietThreshold)
        --length;

    if (length <= 0)
        return true;

    if (headSize > tailSize)
        std::swap (headSize, tailSize);

    headBlockSize = nextPowerOfTwo (juce::jmin (headSize, maxBlockSize));
    tailBlockSize = nextPowerOfTwo (juce::jmin (tailSize, maxBlockSize));
    impulseLength = length;

    const int T = tailBlockSize;

    headStage.init (headBlockSize, impulse, juce::jmin (length, T));

    if (length > T)
    {
        firstTailStage.init (headBlockSize, impulse + T, juce::jmin (length - T, T));
        tailInput.assign ((size_t) T, 0.0f);
        firstTailOutput.assign ((size_t) T, 0.0f);
        firstTailPrecalculated.assign ((size_t) T, 0.0f);
    }

    if (length > 2 * T)
    {
        backgroundStage.init (T, impulse + 2 * T, length - 2 * T);
        backgroundInput.assign ((size_t) T, 0.0f);
        backgroundOutput.assign ((size_t) T, 0.0f);
        backgroundPrecalculated.assign ((size_t) T, 0.0f);
    }

    tailFill = 0;
    return true;
}

void TwoStageFFTConvolver::reset()
{
    if (hasBackgroundStage())
        waitForBackgroundProcessing();

    headStage.reset();
    firstTailStage.reset();
    backgroundStage.reset();

    for (auto* v : { &tailInput, &firstTailOutput, &firstTailPrecalculated,
                     &backgroundInput, &backgroundOutput, &backgroundPrecalculated })
        free (*v);

    headBlockSize = 0;
    tailBlockSize = 0;
    impulseLength = 0;
    tailFill = 0;
}

void TwoStageFFTConvolver::clearPipeline() noexcept
{
    if (hasBackgroundStage())
        waitForBackgroundProcessing();

    headStage.clearPipeline();
    firstTailStage.clearPipeline();
    backgroundStage.clearPipeline();

    for (auto* v : { &tailInput, &firstTailOutput, &firstTailPrecalculated,
                     &backgroundInput, &backgroundOutput, &backgroundPrecalculated })
        zero (*v);

    tailFill = 0;
}

void TwoStageFFTConvolver::doBackgroundProcessing() noexcept
{
    if (hasBackgroundStage())
        backgroundStage.process (backgroundInput.data(), backgroundOutput.data(), tailBlockSize);
}

void TwoStageFFTConvolver::startBackgroundProcessing()
{
    doBackgroundProcessing();
}

void TwoStageFFTConvolver::waitForBackgroundProcessing()
{
}

void TwoStageFFTConvolver::process (const float* input, float* output, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    if (impulseLength == 0)
    {
        std::fill (output, output + numSamples, 0.0f);
        return;
    }

    // The tail stages read the input after the head stage has written the
    // output, which may be the same buffer: the head goes piece by piece too.
    const bool hasFirstTail = ! firstTailStage.isEmpty();

    if (! hasFirstTail)
    {
        headStage.process (input, output, numSamples);
        return;
    }

    const bool hasBackground = hasBackgroundStage();
    const int H = headBlockSize;
    const int T = tailBlockSize;
    int done = 0;

    while (done < numSamples)
    {
        // Up to the next multiple of the head block in the tail block.
        const int n = juce::jmin (numSamples - done, H - (tailFill % H));

        std::copy (input + done, input + done + n, tailInput.begin() + tailFill);

        float* out = output + done;
        headStage.process (tailInput.data() + tailFill, out, n);

        const float* pre = firstTailPrecalculated.data() + tailFill;

        for (int i = 0; i < n; ++i)
            out[i] += pre[i];

        if (hasBackground)
        {
            const float* bg = backgroundPrecalculated.data() + tailFill;

            for (int i = 0; i < n; ++i)
                out[i] += bg[i];
        }

        tailFill += n;
        done += n;

        if (tailFill % H == 0)
        {
            const int offset = tailFill - H;
            firstTailStage.process (tailInput.data() + offset, firstTailOutput.data() + offset, H);

            if (tailFill == T)
                std::swap (firstTailOutput, firstTailPrecalculated);
        }

        if (tailFill == T)
        {
            if (hasBackground)
            {
                waitForBackgroundProcessing();
                std::swap (backgroundOutput, backgroundPrecalculated);
                std::copy (tailInput.begin(), tailInput.end(), backgroundInput.begin());
                startBackgroundProcessing();
            }

            tailFill = 0;
        }
    }
}

} // namespace vantor::platform

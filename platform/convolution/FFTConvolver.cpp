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

// y = s + x h, bin by bin. The pointers are parameters, so that the
// compiler takes their restrict and vectorises without alias checks.
void multiplyAdd (float* CORVANE_RESTRICT yr, float* CORVANE_RESTRICT yi,
                  const float* CORVANE_RESTRICT sr, const float* CORVANE_RESTRICT si,
                  const float* CORVANE_RESTRICT xr, const float* CORVANE_RESTRICT xi,
                  const float* CORVANE_RESTRICT hr, const float* CORVANE_RESTRICT hi, int numBins) noexcept
{
    for (int b = 0; b < numBins; ++b)
    {
        const float re = sr[b] + (xr[b] * hr[b] - xi[b] * hi[b]);
        const float im = si[b] + (xr[b] * hi[b] + xi[b] * hr[b]);
        yr[b] = re;
        yi[b] = im;
    }
}

// sum += x h, bin by bin.
void multiplyAccumulate (float* CORVANE_RESTRICT sumRe, float* CORVANE_RESTRICT sumIm,
                         const float* CORVANE_RESTRICT xr, const float* CORVANE_RESTRICT xi,
                         const float* CORVANE_RESTRICT hr, const float* CORVANE_RESTRICT hi, int numBins) noexcept
{
    for (int b = 0; b < numBins; ++b)
    {
        sumRe[b] += xr[b] * hr[b] - xi[b] * hi[b];
        sumIm[b] += xr[b] * hi[b] + xi[b] * hr[b];
    }
}

// sum += x h + u g, bin by bin.
void multiplyAddTwo (float* CORVANE_RESTRICT sumRe, float* CORVANE_RESTRICT sumIm,
                     const float* CORVANE_RESTRICT xr, const float* CORVANE_RESTRICT xi,
                     const float* CORVANE_RESTRICT hr, const float* CORVANE_RESTRICT hi,
                     const float* CORVANE_RESTRICT ur, const float* CORVANE_RESTRICT ui,
                     const float* CORVANE_RESTRICT gr, const float* CORVANE_RESTRICT gi, int numBins) noexcept
{
    for (int b = 0; b < numBins; ++b)
    {
        sumRe[b] += (xr[b] * hr[b] - xi[b] * hi[b]) + (ur[b] * gr[b] - ui[b] * gi[b]);
        sumIm[b] += (xr[b] * hi[b] + xi[b] * hr[b]) + (ur[b] * gi[b] + ui[b] * gr[b]);
    }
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

    // The real transform of 2B points; the partitions carry its 1 / 2B, so
    // that the unscaled inverse gives the signal.
    fft.prepare (2 * blockSize);
    timeDomain.assign ((size_t) blockSize * 2, 0.0f);
    inputBlock.assign ((size_t) blockSize, 0.0f);
    overlap.assign ((size_t) blockSize, 0.0f);

    partitions.allocate (numPartitions, numBins);
    inputs.allocate (numPartitions, numBins);
    older.allocate (2, numBins);

    const float scale = 1.0f / (float) (2 * blockSize);

    for (int p = 0; p < numPartitions; ++p)
    {
        const int start = p * blockSize;
        const int n = juce::jmin (blockSize, impulseLength - start);

        std::fill (inputBlock.begin(), inputBlock.end(), 0.0f);
        std::copy (impulse + start, impulse + start + n, inputBlock.begin());
        float* re = partitions.re (p);
        float* im = partitions.im (p);
        fft.forward (inputBlock.data(), re, im, true);

        for (int b = 0; b < numBins; ++b)
        {
            re[b] *= scale;
            im[b] *= scale;
        }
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
    fft.release();
    partitions = {};
    inputs = {};
    older = {};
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

void FFTConvolver::sumOlderBlocks() noexcept
{
    float* sumRe = older.re (0);
    float* sumIm = older.im (0);
    std::fill (sumRe, sumRe + numBins, 0.0f);
    std::fill (sumIm, sumIm + numBins, 0.0f);

    // The block k steps back sits k slots after the current one. Two
    // partitions per sweep over the sum.
    const auto slotOf = [this] (int k) { return (currentInput + k) % numPartitions; };
    int k = 1;

    for (; k + 1 < numPartitions; k += 2)
        multiplyAddTwo (sumRe, sumIm,
                        inputs.re (slotOf (k)), inputs.im (slotOf (k)), partitions.re (k), partitions.im (k),
                        inputs.re (slotOf (k + 1)), inputs.im (slotOf (k + 1)), partitions.re (k + 1), partitions.im (k + 1),
                        numBins);

    if (k < numPartitions)
        multiplyAccumulate (sumRe, sumIm, inputs.re (slotOf (k)), inputs.im (slotOf (k)),
                            partitions.re (k), partitions.im (k), numBins);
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

        float* xr = inputs.re (currentInput);
        float* xi = inputs.im (currentInput);
        fft.forward (inputBlock.data(), xr, xi, true);

        // Older blocks plus the block being filled times the first partition.
        float* yr = older.re (1);
        float* yi = older.im (1);
        multiplyAdd (yr, yi, older.re (0), older.im (0), xr, xi, partitions.re (0), partitions.im (0), numBins);

        fft.inverse (yr, yi, timeDomain.data());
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

    // The head and the first tail stage are one uniformly partitioned
    // convolver of block H over the first 2T samples: partitions T / H and
    // on are the first tail stage's (the same sums, with the input spectra
    // and the inverse transform shared).
    headStage.init (headBlockSize, impulse, juce::jmin (length, 2 * T));

    if (length > 2 * T)
    {
        tailInput.assign ((size_t) T, 0.0f);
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
    backgroundStage.reset();

    for (auto* v : { &tailInput, &backgroundInput, &backgroundOutput, &backgroundPrecalculated })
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
    backgroundStage.clearPipeline();

    for (auto* v : { &tailInput, &backgroundInput, &backgroundOutput, &backgroundPrecalculated })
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

    if (! hasBackgroundStage())
    {
        headStage.process (input, output, numSamples);
        return;
    }

    // The background stage reads the input after the head stage has written
    // the output, which may be the same buffer: the input goes into the tail
    // input first, piece by piece up to the tail block's end.
    const int T = tailBlockSize;
    int done = 0;

    while (done < numSamples)
    {
        const int n = juce::jmin (numSamples - done, T - tailFill);

        std::copy (input + done, input + done + n, tailInput.begin() + tailFill);

        float* out = output + done;
        headStage.process (tailInput.data() + tailFill, out, n);

        const float* bg = backgroundPrecalculated.data() + tailFill;

        for (int i = 0; i < n; ++i)
            out[i] += bg[i];

        tailFill += n;
        done += n;

        if (tailFill == T)
        {
            waitForBackgroundProcessing();
            std::swap (backgroundOutput, backgroundPrecalculated);
            std::copy (tailInput.begin(), tailInput.end(), backgroundInput.begin());
            startBackgroundProcessing();
            tailFill = 0;
        }
    }
}

} // namespace vantor::platform

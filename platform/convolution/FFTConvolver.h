#pragma once

// Partitioned FFT convolution of our own, on our own real transform
// (RealFFT.h).
//
// FFTConvolver: a uniformly partitioned convolver without latency. The
// impulse is cut into partitions of one block size B; each partition's
// spectrum (FFT size 2B) is kept, and so are the spectra of the last input
// blocks. A call convolves at once what it is given: the block being filled
// is transformed as it stands (the samples still to come count as zero), its
// spectrum times the first partition is added to the sum of the older
// blocks' spectra times the later partitions (computed once per block, when
// a block is complete) and transformed back; the previous block's overlap
// completes the output. Every call thus costs one forward and one inverse
// transform of 2B samples per (part of a) block, plus the multiply-adds of
// the partitions once per block.
//
// TwoStageFFTConvolver: three stages over one impulse of L samples with a
// head block size H and a tail block size T (powers of two, H <= T):
//   head stage:            impulse samples 0 .. T - 1, partitions of H;
//   first tail stage:      samples T .. 2T - 1, partitions of H, run inline;
//                          its partitions are the head convolver's later
//                          ones (one uniformly partitioned convolver of H
//                          over samples 0 .. 2T - 1, whose partition k sums
//                          the input block k blocks back), so both share one
//                          forward and one inverse transform per call;
//   background tail stage: samples 2T .. L - 1, partitions of T, run once per
//                          tail block (doBackgroundProcessing) between the
//                          hooks startBackgroundProcessing and
//                          waitForBackgroundProcessing; its output of one
//                          tail block is played two tail blocks later, so a
//                          job has one whole tail block of audio time to end.
// A stage that gets no impulse samples does not exist. The output equals the
// direct convolution of the input with the impulse, whatever the lengths of
// the calls (no latency).
//
// The hooks: the base runs the background stage inline in
// startBackgroundProcessing and has nothing to wait for; a subclass may hand
// the job to another thread. The convolver calls waitForBackgroundProcessing
// before it reads the job's output or writes its input, also in
// clearPipeline, reset and init, so a job is never running while the state
// it works on changes.
//
// Block sizes are at most 8192 (larger ones are taken as 8192: the output
// is the same). The spectra of the partitions carry the transform's 1 / 2B.
//
// Threads: init, reset and the destructor allocate and free (never on the
// audio thread); process and clearPipeline never allocate or block (apart
// from the background hook's wait) and belong to the one thread that
// processes; doBackgroundProcessing belongs to whoever runs the job.

#include "platform/convolution/RealFFT.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace vantor::platform
{

class FFTConvolver
{
public:
    FFTConvolver() = default;
    ~FFTConvolver();

    // Partitions the impulse with the block size (rounded up to a power of
    // two) and clears the signal state. An empty impulse, or a block size
    // below 1, leaves the convolver empty (its output is silence). Returns
    // false only for a block size below 1.
    bool init (int blockSize, const float* impulse, int impulseLength);

    // Writes the convolution of the input with the impulse into the output
    // (overwriting it); input and output may be the same buffer.
    void process (const float* input, float* output, int numSamples) noexcept;

    // Frees partitions and buffers: the convolver becomes empty.
    void reset();

    // Zeroes the input history and overlap, keeping the impulse.
    void clearPipeline() noexcept;

    bool isEmpty() const noexcept { return numPartitions == 0; }
    int getBlockSize() const noexcept { return blockSize; }
    int getNumPartitions() const noexcept { return numPartitions; }

private:
    // Spectra of B + 1 bins, real and imaginary parts apart.
    struct Spectra
    {
        void allocate (int numSpectra, int numBins);
        float* re (int index) noexcept { return real.data() + (size_t) index * (size_t) stride; }
        float* im (int index) noexcept { return imag.data() + (size_t) index * (size_t) stride; }
        void clear() noexcept;

        std::vector<float> real, imag;
        int stride = 0;
    };

    void sumOlderBlocks() noexcept;

    int blockSize = 0;
    int numBins = 0;
    int numPartitions = 0;

    RealFFT fft;                     // 2B points
    std::vector<float> timeDomain;   // 2B samples

    Spectra partitions;     // the impulse, one spectrum per partition
    Spectra inputs;         // the last numPartitions input blocks (a ring)
    Spectra older;          // [0]: sum over the older blocks; [1]: the sum with the current one
    int currentInput = 0;   // ring slot of the block being filled

    std::vector<float> inputBlock;
    std::vector<float> overlap;
    int inputFill = 0;

    JUCE_DECLARE_NON_COPYABLE (FFTConvolver)
};

class TwoStageFFTConvolver
{
public:
    TwoStageFFTConvolver() = default;
    virtual ~TwoStageFFTConvolver();

    // Clears everything first (reset). Returns false when a block size is
    // below 1. Trailing impulse samples whose magnitude is below 0.000001 are
    // dropped; with nothing left the convolver stays empty and outputs
    // silence (true). Otherwise the larger size becomes the tail size, both
    // are rounded up to powers of two and the stages are built.
    bool init (int headBlockSize, int tailBlockSize, const float* impulse, int impulseLength);

    // Writes the convolution of the input with the impulse into the output
    // (overwriting it); input and output may be the same buffer.
    void process (const float* input, float* output, int numSamples) noexcept;

    // Frees all stages and buffers; the block sizes become 0 and the output
    // silence.
    void reset();

    // Zeroes every signal buffer of the three stages and the fill counter,
    // keeping the partitioned impulse and the block sizes.
    void clearPipeline() noexcept;

    // The background tail stage over one tail block: the job the hooks
    // start and wait for.
    void doBackgroundProcessing() noexcept;

    int getHeadBlockSize() const noexcept { return headBlockSize; }
    int getTailBlockSize() const noexcept { return tailBlockSize; }

    // The impulse length after the trailing quiet samples were dropped.
    int getImpulseLength() const noexcept { return impulseLength; }

    bool hasBackgroundStage() const noexcept { return ! backgroundStage.isEmpty(); }

    // Magnitudes below this are dropped from the impulse's end.
    static constexpr float quietThreshold = 0.000001f;

    static int nextPowerOfTwo (int n) noexcept;

protected:
    // Called on the processing thread when a tail block is complete and its
    // input is in place: the default runs the job at once.
    virtual void startBackgroundProcessing();

    // Called on the processing thread before the job's output is read or its
    // input written: returns when no job is running.
    virtual void waitForBackgroundProcessing();

private:
    int headBlockSize = 0;
    int tailBlockSize = 0;
    int impulseLength = 0;

    FFTConvolver headStage;          // with the first tail stage
    FFTConvolver backgroundStage;

    std::vector<float> tailInput;
    std::vector<float> backgroundInput;
    std::vector<float> backgroundOutput;
    std::vector<float> backgroundPrecalculated;
    int tailFill = 0;   // also the read position in the precalculated buffers

    JUCE_DECLARE_NON_COPYABLE (TwoStageFFTConvolver)
};

} // namespace vantor::platform

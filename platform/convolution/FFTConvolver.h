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
// TwoStageFFTConvolver: one impulse of L samples over stages of growing
// block sizes between a head block size H and a tail block size T (powers
// of two, H <= T), each stage convolving one stretch of the impulse:
//   head stage:      samples 0 .. o1 - 1, an FFTConvolver of block H (no
//                    latency, on the processing thread);
//   middle stages:   blocks M1 < M2 < ..., each four or eight times the one
//                    before and T four or eight times the last (none when T
//                    is less than 16 H); the first one, and any below 1024
//                    samples, runs on the processing thread at the end of
//                    each of its blocks (a SynchronousStage, its stretch
//                    starting one block into the impulse: o = M), the later
//                    ones as background jobs (a BackgroundStage, o = 2M);
//   tail stage:      samples 2T .. L - 1, partitions of T, a background
//                    stage.
// Each stretch ends where the next begins. Of the splits of log2 (T / H)
// into steps of 2 and 3 (factors 4 and 8) the one with the least estimated
// work per sample for the impulse is taken (planStages). Without middle
// stages the head covers samples 0 .. 2T - 1, as a head and a first tail
// stage of block H would. A stage that gets no impulse samples does not
// exist. The output equals the direct convolution of the input with the
// impulse, whatever the lengths of the calls (no latency).
//
// Background jobs: at the end of each block of a background stage the
// processing thread hands the job of the block before over (see
// ConvolverStages.h: it never waits; what a late worker has not finished it
// completes itself, with the same operations, so the output stays the
// same sample for sample) and posts the job of this block; then, once for
// the jobs posted at one sample position, startBackgroundProcessing. The base
// runs the jobs there (inline); a subclass may hand them to a worker, which
// runs doBackgroundProcessing: the waiting phases of all posted jobs, those
// of the smallest block first, and this convolver's backgroundPhaseStarting
// before each phase. One worker thread at a time may run
// doBackgroundProcessing beside the processing thread (which may run it
// too, inline). init, reset and the destructor keep it out: they take the
// posted jobs back and wait until no call of it is inside.
//
// Block sizes are at most 8192 (larger ones are taken as 8192: the output
// is the same). The spectra of the partitions carry the transform's 1 / 2B.
//
// Threads: init, reset and the destructor allocate and free (never on the
// audio thread; they may wait for a worker to end the phase it runs);
// process and clearPipeline never allocate, block or wait and belong to the
// one thread that processes; doBackgroundProcessing to whoever runs the jobs
// (see above).

#include "platform/convolution/ConvolverStages.h"
#include "platform/convolution/RealFFT.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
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
    using Spectra = SpectrumRows;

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
    TwoStageFFTConvolver();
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

    // Forgets the input so far (every stage's history, overlap and output,
    // the posted jobs given up unrun), keeping the partitioned impulse and
    // the block sizes: the output is then a fresh convolver's.
    void clearPipeline() noexcept;

    // Runs the waiting phases of the posted background jobs (see above).
    void doBackgroundProcessing() noexcept;

    int getHeadBlockSize() const noexcept { return headBlockSize; }
    int getTailBlockSize() const noexcept { return tailBlockSize; }

    // The impulse length after the trailing quiet samples were dropped.
    int getImpulseLength() const noexcept { return impulseLength; }

    // Whether any stage runs as background jobs.
    bool hasBackgroundStage() const noexcept { return ! backgroundStages.empty(); }

    // Any thread: a posted background job is neither done nor taken over.
    bool hasUnfinishedBackgroundJob() const noexcept;

    // One stage of a plan: its block size, where its stretch of the impulse
    // starts, its number of partitions and whether it runs as background
    // jobs. The head comes first.
    struct Stage
    {
        int blockSize = 0, offset = 0, numPartitions = 0;
        bool background = false;

        bool operator== (const Stage& other) const noexcept
        {
            return blockSize == other.blockSize && offset == other.offset && numPartitions == other.numPartitions
                   && background == other.background;
        }
    };

    // The stages for an impulse of the given length (after dropping its
    // quiet end), with sizes as init rounds them.
    static std::vector<Stage> planStages (int headBlockSize, int tailBlockSize, int impulseLength);

    // The plan init built (empty when the convolver is empty).
    const std::vector<Stage>& getStages() const noexcept { return stages; }

    // Magnitudes below this are dropped from the impulse's end.
    static constexpr float quietThreshold = 0.000001f;

    // Middle stages below this block size run on the processing thread.
    static constexpr int smallestBackgroundBlock = 1024;

    static int nextPowerOfTwo (int n) noexcept;

protected:
    // Called on the processing thread after jobs were posted (once for all
    // stages whose blocks end at one sample): the default runs them at once.
    virtual void startBackgroundProcessing();

    // Called by doBackgroundProcessing after claiming a phase, before
    // running it (stage: the background stage's index, smallest block
    // first): a place for tests to hold a worker up.
    virtual void backgroundPhaseStarting (int stage, int phase) noexcept;

private:
    // Takes the posted jobs back and returns when no doBackgroundProcessing
    // is inside; none gets in until admitBackgroundCalls.
    void excludeBackgroundCalls() noexcept;
    void admitBackgroundCalls() noexcept;
    void release();

    int headBlockSize = 0;
    int tailBlockSize = 0;
    int impulseLength = 0;

    std::vector<Stage> stages;
    FFTConvolver headStage;
    std::vector<std::unique_ptr<SynchronousStage>> synchronousStages;   // smallest block first
    std::vector<std::unique_ptr<BackgroundStage>> backgroundStages;     // smallest block first
    BackgroundStage::Workspace workspace;

    std::vector<float> tailInput;   // the input since the last tail block's end
    int tailFill = 0;
    int smallestBlock = 0;          // of the stages after the head

    std::atomic<int> backgroundCalls { 0 };
    std::atomic<bool> backgroundCallsExcluded { false };

    JUCE_DECLARE_NON_COPYABLE (TwoStageFFTConvolver)
};

} // namespace vantor::platform

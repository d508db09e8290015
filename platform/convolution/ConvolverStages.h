#pragma once

// The block stages of the partitioned convolver (FFTConvolver.h): each
// convolves the input with one stretch of the impulse, cut into K partitions
// of its block size B, and gives the stretch's output one or two blocks
// after the input block ended; the convolver plays it from the stretch's
// start in the impulse on, so the sum has no latency. Every block stage is
// uniformly partitioned: the spectrum of each input block (2B points, the
// block followed by zeros) is kept for K blocks, the K products of the last
// K input spectra with the partitions' spectra are summed and transformed
// back, and the second half of the transform overlaps the next block.
//
// SynchronousStage runs on the processing thread at the end of each of its
// blocks; its output plays during the next block, so it serves a stretch
// that starts at least one block into the impulse.
//
// BackgroundStage runs its block as a job of phases that any thread may run
// (doBackgroundProcessing); the processing thread posts the job at the end
// of the block and takes its output at the end of the next one, so the job
// has one whole block of audio time and the stage serves a stretch that
// starts at least two blocks into the impulse. A job's phases, in order:
//   phase 0:           the spectrum of the input block, into a spectrum slot;
//   phases 1 .. S:     the products of up to four partitions each, added to
//                      the sum of the phases before (two sums in turn, each
//                      phase reading one and writing the other);
//   phase S + 1:       the inverse transform of the whole sum.
// Each phase is claimed by one atomic compare-exchange of the job's state
// word (generation and status), run by the claiming thread alone in the
// job's own buffers, and ended by another. The hand-over never waits: the
// processing thread swaps the state to "taken" and
//   - finds the job done: it takes the output;
//   - finds a phase claimed but not yet run (the worker is late or never
//     came): it runs every phase left itself, as the worker would have;
//   - finds the worker inside a phase (a worker that was descheduled or
//     stalled): it computes that phase and those after it again in buffers
//     of its own (the workspace), reading only what the finished phases
//     wrote. What the worker's phase reads (its input spectra) or writes
//     (the job's buffers, or a new spectrum slot) stays untouched until the
//     worker marks the job "left" after its phase: a new spectrum then goes
//     into another slot (the slots are assigned, not a fixed ring: K live
//     ones, the few a stalled phase holds, and spares) and the next job into
//     the other job record.
// Whoever runs a phase runs the same operations in the same order, so the
// output is the same sample for sample whichever thread ran which phase.
//
// Threads: init and release allocate and free (never on the audio thread,
// never while another thread may run a phase: the convolver excludes them
// first). blockEnded, clear and revoke belong to the processing thread and
// never allocate, block or wait; claim, run and finish to any thread.

#include "platform/convolution/RealFFT.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantor::platform
{

// Spectra of B + 1 bins, real and imaginary parts apart, rows padded to a
// multiple of 4 floats.
struct SpectrumRows
{
    void allocate (int numSpectra, int numBins);
    float* re (int index) noexcept { return real.data() + (size_t) index * (size_t) stride; }
    float* im (int index) noexcept { return imag.data() + (size_t) index * (size_t) stride; }
    const float* re (int index) const noexcept { return real.data() + (size_t) index * (size_t) stride; }
    const float* im (int index) const noexcept { return imag.data() + (size_t) index * (size_t) stride; }
    void clear() noexcept;

    std::vector<float> real, imag;
    int stride = 0;
};

// The partitions' spectra of a stretch of the impulse: piece p is the
// samples p B .. p B + B - 1 (zeros past the end), transformed with 2B
// points and scaled by 1 / 2B, so that the unscaled inverse of a sum of
// products gives the signal. Returns the number of partitions.
int transformPartitions (RealFFT& fft, int blockSize, const float* impulse, int length, SpectrumRows& partitions);

// The sum of products of one input spectrum ring with partitions
// first .. end - 1, two per sweep: out = in + sum over k of x_k h_k, where
// in may be null (the sum starts at zero). xRe and xIm give the input
// spectrum of partition k.
template <typename InputOf>
void sumProducts (int first, int end, int numBins, const float* inRe, const float* inIm, float* outRe, float* outIm,
                  const SpectrumRows& partitions, InputOf&& input) noexcept;

class SynchronousStage
{
public:
    // Partitions the stretch of length samples with the block size (a power
    // of two) and clears the signal state.
    void init (int blockSize, const float* stretch, int length);

    void release();
    void clear() noexcept;

    // A block of the input ended (blockSize samples): afterwards output()
    // holds the stage's next blockSize output samples.
    void blockEnded (const float* block) noexcept;

    const float* output() const noexcept { return current.data(); }
    int getBlockSize() const noexcept { return blockSize; }
    int getNumPartitions() const noexcept { return numPartitions; }

private:
    int blockSize = 0;
    int numBins = 0;
    int numPartitions = 0;

    RealFFT fft;
    SpectrumRows partitions, inputs;
    int newest = 0;   // ring slot of the last input spectrum

    std::vector<float> sumRe, sumIm, time, overlap, current;
};

class BackgroundStage
{
public:
    // The processing thread's buffers for the phases it computes itself,
    // sized for the largest background block of the convolver.
    struct Workspace
    {
        void allocate (int maxBlockSize);
        void release();

        float* sum (int index) noexcept { return sums.data() + (size_t) index * 2 * (size_t) stride; }

        std::vector<float> sums;      // two sums of 2 stride floats (real row, then imaginary row)
        std::vector<float> scratch;   // a transform's scratch
        int stride = 0;
    };

    // A phase that a thread has claimed.
    struct Claim
    {
        int job = -1;
        uint64_t state = 0;   // the state word while running
        int phase = 0;
    };

    BackgroundStage() = default;
    ~BackgroundStage();

    void init (int blockSize, const float* stretch, int length);
    int getBlockSize() const noexcept { return blockSize; }
    int getNumPartitions() const noexcept { return numPartitions; }

    // Processing thread: the block ended (blockSize samples). The job of the
    // block before is handed over (its output, completed here if need be,
    // becomes output()) and the job of this block posted.
    void blockEnded (const float* block, Workspace& workspace) noexcept;

    // Processing thread: the posted job is given up unrun; the output, the
    // overlap and the input history count as silence from now on.
    void clear() noexcept;

    // Processing thread, or off it while no block runs: the posted job is
    // taken back, so no thread starts another of its phases.
    void revoke() noexcept;

    const float* output() const noexcept { return current.data(); }

    // Any thread: claims the next phase of the posted job (false: none is
    // waiting), runs it, and ends it (false: the processing thread took the
    // job over meanwhile, and the phase's work is not used).
    bool claim (Claim& c) noexcept;
    void run (const Claim& c) noexcept;
    bool finish (const Claim& c) noexcept;

    // Any thread: a job is posted that is neither done nor taken over.
    bool hasUnfinishedJob() const noexcept;

    // The partitions a sum phase covers.
    static constexpr int partitionsPerPhase = 4;

private:
    // The state word: the job's generation in the upper 30 bits (it wraps
    // after 2^30 jobs of a stage), its status in the lower 34: the next phase
    // to run, that phase with `running` while a thread runs it, or one of the
    // other flags. The phase field holds every phase an int's count of
    // partitions gives (a tail of one-sample blocks has a phase per four
    // samples of the impulse).
    static constexpr uint64_t phaseMask = (uint64_t (1) << 30) - 1;
    static constexpr uint64_t running = uint64_t (1) << 30;
    static constexpr uint64_t done = uint64_t (1) << 31;
    static constexpr uint64_t taken = uint64_t (1) << 32;   // by the processing thread
    static constexpr uint64_t left = uint64_t (1) << 33;    // with taken: the worker ended its phase
    static constexpr uint64_t statusMask = (uint64_t (1) << 34) - 1;
    static constexpr int generationShift = 34;

    static uint64_t stateOf (uint64_t generation, uint64_t status) noexcept { return (generation << generationShift) | status; }
    static uint64_t generationOf (uint64_t state) noexcept { return state >> generationShift; }

    struct Job
    {
        std::atomic<uint64_t> state { stateOf (0, taken | left) };
        int numValid = 0;             // partitions summed (fewer after a clear)
        int numPhases = 0;
        std::vector<int> slots;       // the spectrum slot of the input k blocks back
        std::vector<float> input;     // the block
        std::vector<float> sums;      // two sums of 2 stride floats; the last phase's output in the other
        std::vector<float> scratch;   // the transform's scratch

        float* sum (int index, int stride) noexcept { return sums.data() + (size_t) index * 2 * (size_t) stride; }
    };

    int numSumPhases (int numValid) const noexcept { return (numValid + partitionsPerPhase - 1) / partitionsPerPhase; }

    void transformInput (const float* input, int slot, float* scratch) noexcept;
    void sumPhase (int phase, const int* slots, int slotOfNewest, int numValid,
                   const float* in, float* out) noexcept;

    // The rest of a job from phase `from` on, in the workspace; returns its
    // output. `workerInside` is true when the worker runs phase `from`.
    const float* complete (Job& job, int from, bool workerInside, Workspace& w) noexcept;

    void handOver (Workspace& w) noexcept;
    void post (const float* block) noexcept;

    // Spectrum slots (processing thread).
    int allocateSlot() noexcept;
    void evictSlot (int slot) noexcept;
    void refreshPin() noexcept;
    void pinRunningPhase (int jobIndex, uint64_t generation, int phase) noexcept;

    int blockSize = 0;
    int numBins = 0;
    int numPartitions = 0;
    int stride = 0;

    RealFFT fft;                  // tables only: every caller brings its scratch
    SpectrumRows partitions;
    SpectrumRows spectra;         // the input spectra's slots

    Job jobs[2];
    std::atomic<int> posted { -1 };   // the job record of the posted job

    // Processing thread only.
    int inFlight = -1;            // the posted job not yet handed over
    uint64_t inFlightGeneration = 0;
    uint64_t nextGeneration = 1;
    std::vector<int> live;        // ring of the last K input spectra's slots
    int newest = 0;
    int history = 0;              // input blocks since the last clear, at most K
    std::vector<int> freeSlots, quarantined;

    // The phase a stalled worker was inside when its job was taken over:
    // its record and the slots it reads stay untouched until it left.
    struct Pin
    {
        int job = -1;
        uint64_t generation = 0;
        int numSlots = 0;
        int slots[partitionsPerPhase] = {};
    } pin;

    std::vector<float> overlap, current;

    JUCE_DECLARE_NON_COPYABLE (BackgroundStage)
};

//==============================================================================
namespace detail
{
// out = in + x h + u g, bin by bin (in null: zero). The pointers are
// parameters, so that the compiler takes their restrict and vectorises
// without alias checks.
inline void multiplyAddTwo (float* CORVANE_RESTRICT outRe, float* CORVANE_RESTRICT outIm,
                            const float* CORVANE_RESTRICT inRe, const float* CORVANE_RESTRICT inIm,
                            const float* CORVANE_RESTRICT xr, const float* CORVANE_RESTRICT xi,
                            const float* CORVANE_RESTRICT hr, const float* CORVANE_RESTRICT hi,
                            const float* CORVANE_RESTRICT ur, const float* CORVANE_RESTRICT ui,
                            const float* CORVANE_RESTRICT gr, const float* CORVANE_RESTRICT gi, int numBins) noexcept
{
    for (int b = 0; b < numBins; ++b)
    {
        outRe[b] = inRe[b] + ((xr[b] * hr[b] - xi[b] * hi[b]) + (ur[b] * gr[b] - ui[b] * gi[b]));
        outIm[b] = inIm[b] + ((xr[b] * hi[b] + xi[b] * hr[b]) + (ur[b] * gi[b] + ui[b] * gr[b]));
    }
}

inline void multiplyTwo (float* CORVANE_RESTRICT outRe, float* CORVANE_RESTRICT outIm,
                         const float* CORVANE_RESTRICT xr, const float* CORVANE_RESTRICT xi,
                         const float* CORVANE_RESTRICT hr, const float* CORVANE_RESTRICT hi,
                         const float* CORVANE_RESTRICT ur, const float* CORVANE_RESTRICT ui,
                         const float* CORVANE_RESTRICT gr, const float* CORVANE_RESTRICT gi, int numBins) noexcept
{
    for (int b = 0; b < numBins; ++b)
    {
        outRe[b] = (xr[b] * hr[b] - xi[b] * hi[b]) + (ur[b] * gr[b] - ui[b] * gi[b]);
        outIm[b] = (xr[b] * hi[b] + xi[b] * hr[b]) + (ur[b] * gi[b] + ui[b] * gr[b]);
    }
}

// sum += x h + u g.
inline void accumulateTwo (float* CORVANE_RESTRICT sumRe, float* CORVANE_RESTRICT sumIm,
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

// out = in + x h (in null: zero).
inline void multiplyAddOne (float* CORVANE_RESTRICT outRe, float* CORVANE_RESTRICT outIm,
                            const float* CORVANE_RESTRICT inRe, const float* CORVANE_RESTRICT inIm,
                            const float* CORVANE_RESTRICT xr, const float* CORVANE_RESTRICT xi,
                            const float* CORVANE_RESTRICT hr, const float* CORVANE_RESTRICT hi, int numBins) noexcept
{
    for (int b = 0; b < numBins; ++b)
    {
        outRe[b] = inRe[b] + (xr[b] * hr[b] - xi[b] * hi[b]);
        outIm[b] = inIm[b] + (xr[b] * hi[b] + xi[b] * hr[b]);
    }
}

inline void multiplyOne (float* CORVANE_RESTRICT outRe, float* CORVANE_RESTRICT outIm,
                         const float* CORVANE_RESTRICT xr, const float* CORVANE_RESTRICT xi,
                         const float* CORVANE_RESTRICT hr, const float* CORVANE_RESTRICT hi, int numBins) noexcept
{
    for (int b = 0; b < numBins; ++b)
    {
        outRe[b] = xr[b] * hr[b] - xi[b] * hi[b];
        outIm[b] = xr[b] * hi[b] + xi[b] * hr[b];
    }
}

// sum += x h.
inline void accumulateOne (float* CORVANE_RESTRICT sumRe, float* CORVANE_RESTRICT sumIm,
                           const float* CORVANE_RESTRICT xr, const float* CORVANE_RESTRICT xi,
                           const float* CORVANE_RESTRICT hr, const float* CORVANE_RESTRICT hi, int numBins) noexcept
{
    for (int b = 0; b < numBins; ++b)
    {
        sumRe[b] += xr[b] * hr[b] - xi[b] * hi[b];
        sumIm[b] += xr[b] * hi[b] + xi[b] * hr[b];
    }
}
} // namespace detail

template <typename InputOf>
void sumProducts (int first, int end, int numBins, const float* inRe, const float* inIm, float* outRe, float* outIm,
                  const SpectrumRows& partitions, InputOf&& input) noexcept
{
    using namespace detail;
    int k = first;

    // The first sweep reads the sum so far (or nothing); the others add in
    // place.
    if (k + 1 < end)
    {
        const auto [xr, xi] = input (k);
        const auto [ur, ui] = input (k + 1);

        if (inRe != nullptr)
            multiplyAddTwo (outRe, outIm, inRe, inIm, xr, xi, partitions.re (k), partitions.im (k),
                            ur, ui, partitions.re (k + 1), partitions.im (k + 1), numBins);
        else
            multiplyTwo (outRe, outIm, xr, xi, partitions.re (k), partitions.im (k),
                         ur, ui, partitions.re (k + 1), partitions.im (k + 1), numBins);

        k += 2;
    }
    else if (k < end)
    {
        const auto [xr, xi] = input (k);

        if (inRe != nullptr)
            multiplyAddOne (outRe, outIm, inRe, inIm, xr, xi, partitions.re (k), partitions.im (k), numBins);
        else
            multiplyOne (outRe, outIm, xr, xi, partitions.re (k), partitions.im (k), numBins);

        return;
    }

    for (; k + 1 < end; k += 2)
    {
        const auto [xr, xi] = input (k);
        const auto [ur, ui] = input (k + 1);
        accumulateTwo (outRe, outIm, xr, xi, partitions.re (k), partitions.im (k),
                       ur, ui, partitions.re (k + 1), partitions.im (k + 1), numBins);
    }

    if (k < end)
    {
        const auto [xr, xi] = input (k);
        accumulateOne (outRe, outIm, xr, xi, partitions.re (k), partitions.im (k), numBins);
    }
}

} // namespace vantor::platform

#include "platform/convolution/ConvolverStages.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace vantor::platform
{

namespace
{
void zero (std::vector<float>& v) noexcept
{
    std::fill (v.begin(), v.end(), 0.0f);
}

// The rows' stride for B + 1 bins.
int strideFor (int numBins) noexcept
{
    return (numBins + 3) & ~3;
}
} // namespace

//==============================================================================
void SpectrumRows::allocate (int numSpectra, int bins)
{
    stride = strideFor (bins);
    real.assign ((size_t) numSpectra * (size_t) stride, 0.0f);
    imag.assign ((size_t) numSpectra * (size_t) stride, 0.0f);
}

void SpectrumRows::clear() noexcept
{
    zero (real);
    zero (imag);
}

int transformPartitions (RealFFT& fft, int blockSize, const float* impulse, int length, SpectrumRows& partitions)
{
    const int numBins = blockSize + 1;
    const int count = (int) (((int64_t) length + blockSize - 1) / blockSize);
    partitions.allocate (count, numBins);

    std::vector<float> piece ((size_t) blockSize, 0.0f);
    std::vector<float> scratch (fft.getScratchSize());
    const float scale = 1.0f / (float) (2 * blockSize);

    for (int p = 0; p < count; ++p)
    {
        const int start = p * blockSize;
        const int n = std::min (blockSize, length - start);

        std::fill (piece.begin(), piece.end(), 0.0f);
        std::copy (impulse + start, impulse + start + n, piece.begin());
        float* re = partitions.re (p);
        float* im = partitions.im (p);
        fft.forward (piece.data(), re, im, true, scratch.data());

        for (int b = 0; b < numBins; ++b)
        {
            re[b] *= scale;
            im[b] *= scale;
        }
    }

    return count;
}

//==============================================================================
void SynchronousStage::init (int newBlockSize, const float* stretch, int length)
{
    release();
    blockSize = newBlockSize;
    numBins = blockSize + 1;

    fft.prepare (2 * blockSize);
    numPartitions = transformPartitions (fft, blockSize, stretch, length, partitions);
    inputs.allocate (numPartitions, numBins);

    const auto s = (size_t) strideFor (numBins);
    sumRe.assign (s, 0.0f);
    sumIm.assign (s, 0.0f);
    time.assign (2 * (size_t) blockSize, 0.0f);
    overlap.assign ((size_t) blockSize, 0.0f);
    current.assign ((size_t) blockSize, 0.0f);
    newest = 0;
}

void SynchronousStage::release()
{
    blockSize = 0;
    numBins = 0;
    numPartitions = 0;
    fft.release();
    partitions = {};
    inputs = {};

    for (auto* v : { &sumRe, &sumIm, &time, &overlap, &current })
        std::vector<float>().swap (*v);

    newest = 0;
}

void SynchronousStage::clear() noexcept
{
    inputs.clear();

    for (auto* v : { &sumRe, &sumIm, &time, &overlap, &current })
        zero (*v);

    newest = 0;
}

void SynchronousStage::blockEnded (const float* block) noexcept
{
    const int K = numPartitions;
    newest = (newest + K - 1) % K;
    fft.forward (block, inputs.re (newest), inputs.im (newest), true);

    // The input k blocks back sits k slots after the newest.
    sumProducts (0, K, numBins, nullptr, nullptr, sumRe.data(), sumIm.data(), partitions, [this, K] (int k)
    {
        const int slot = (newest + k) % K;
        return std::pair<const float*, const float*> { inputs.re (slot), inputs.im (slot) };
    });

    fft.inverse (sumRe.data(), sumIm.data(), time.data());

    const float* t = time.data();
    float* o = overlap.data();
    float* c = current.data();
    const int B = blockSize;

    for (int i = 0; i < B; ++i)
    {
        c[i] = t[i] + o[i];
        o[i] = t[B + i];
    }
}

//==============================================================================
void BackgroundStage::Workspace::allocate (int maxBlockSize)
{
    stride = strideFor (maxBlockSize + 1);
    sums.assign (4 * (size_t) stride, 0.0f);
    scratch.assign (4 * (size_t) maxBlockSize, 0.0f);
}

void BackgroundStage::Workspace::release()
{
    std::vector<float>().swap (sums);
    std::vector<float>().swap (scratch);
    stride = 0;
}

BackgroundStage::~BackgroundStage() = default;

void BackgroundStage::init (int newBlockSize, const float* stretch, int length)
{
    blockSize = newBlockSize;
    numBins = blockSize + 1;
    stride = strideFor (numBins);

    fft.prepare (2 * blockSize, false);
    numPartitions = transformPartitions (fft, blockSize, stretch, length, partitions);

    // K live spectra, those a stalled phase holds, and one to assign.
    const int K = numPartitions;
    const int numSlots = K + partitionsPerPhase + 1;
    spectra.allocate (numSlots, numBins);

    for (auto& job : jobs)
    {
        job.state.store (stateOf (0, taken | left), std::memory_order_relaxed);
        job.numValid = 0;
        job.numPhases = 0;
        job.slots.assign ((size_t) K, 0);
        job.input.assign ((size_t) blockSize, 0.0f);
        job.sums.assign (4 * (size_t) stride, 0.0f);
        job.scratch.assign (fft.getScratchSize(), 0.0f);
    }

    posted.store (-1, std::memory_order_release);

    live.resize ((size_t) K);
    freeSlots.clear();
    freeSlots.reserve ((size_t) numSlots);
    quarantined.clear();
    quarantined.reserve ((size_t) numSlots);

    for (int i = 0; i < K; ++i)
        live[(size_t) i] = i;

    for (int i = numSlots - 1; i >= K; --i)
        freeSlots.push_back (i);

    newest = 0;
    history = 0;
    inFlight = -1;
    inFlightGeneration = 0;
    nextGeneration = 1;
    pin = {};

    overlap.assign ((size_t) blockSize, 0.0f);
    current.assign ((size_t) blockSize, 0.0f);
}

//==============================================================================
void BackgroundStage::transformInput (const float* input, int slot, float* scratch) noexcept
{
    fft.forward (input, spectra.re (slot), spectra.im (slot), true, scratch);
}

void BackgroundStage::sumPhase (int phase, const int* slots, int slotOfNewest, int numValid,
                                const float* in, float* out) noexcept
{
    const int first = (phase - 1) * partitionsPerPhase;
    const int end = std::min (first + partitionsPerPhase, numValid);

    sumProducts (first, end, numBins, in, in != nullptr ? in + stride : nullptr, out, out + stride, partitions,
                 [this, slots, slotOfNewest] (int k)
    {
        const int slot = k == 0 ? slotOfNewest : slots[k];
        return std::pair<const float*, const float*> { spectra.re (slot), spectra.im (slot) };
    });
}

bool BackgroundStage::claim (Claim& c) noexcept
{
    const int index = posted.load (std::memory_order_acquire);

    if (index < 0)
        return false;

    auto& job = jobs[index];
    auto s = job.state.load (std::memory_order_acquire);

    for (;;)
    {
        const auto status = s & statusMask;

        // Done, taken, or a phase that another thread runs.
        if (status > phaseMask)
            return false;

        if (job.state.compare_exchange_weak (s, s | running, std::memory_order_acq_rel, std::memory_order_acquire))
        {
            c.job = index;
            c.state = s | running;
            c.phase = (int) status;
            return true;
        }
    }
}

void BackgroundStage::run (const Claim& c) noexcept
{
    auto& job = jobs[c.job];
    const int S = numSumPhases (job.numValid);
    const int p = c.phase;

    if (p == 0)
        transformInput (job.input.data(), job.slots[0], job.scratch.data());
    else if (p <= S)
        sumPhase (p, job.slots.data(), job.slots[0], job.numValid, p >= 2 ? job.sum ((p - 1) % 2, stride) : nullptr,
                  job.sum (p % 2, stride));
    else
        fft.inverse (job.sum (S % 2, stride), job.sum (S % 2, stride) + stride, job.sum ((S + 1) % 2, stride),
                     job.scratch.data());
}

bool BackgroundStage::finish (const Claim& c) noexcept
{
    auto& job = jobs[c.job];
    const auto generation = generationOf (c.state);
    const auto next = c.phase + 1 == job.numPhases ? stateOf (generation, done) : stateOf (generation, (uint64_t) c.phase + 1);
    auto expected = c.state;

    if (job.state.compare_exchange_strong (expected, next, std::memory_order_acq_rel, std::memory_order_acquire))
        return true;

    // Taken over while the phase ran: the processing thread keeps this
    // record and the phase's slots untouched until it reads this.
    job.state.store (stateOf (generation, taken | left), std::memory_order_release);
    return false;
}

bool BackgroundStage::hasUnfinishedJob() const noexcept
{
    const int index = posted.load (std::memory_order_acquire);

    if (index < 0)
        return false;

    const auto status = jobs[index].state.load (std::memory_order_acquire) & statusMask;
    return status <= phaseMask || (status & running) != 0;
}

//==============================================================================
int BackgroundStage::allocateSlot() noexcept
{
    // The slots are counted so that one is always free (init).
    jassert (! freeSlots.empty());
    const int slot = freeSlots.back();
    freeSlots.pop_back();
    return slot;
}

void BackgroundStage::evictSlot (int slot) noexcept
{
    if (pin.job >= 0 && std::find (pin.slots, pin.slots + pin.numSlots, slot) != pin.slots + pin.numSlots)
        quarantined.push_back (slot);
    else
        freeSlots.push_back (slot);
}

void BackgroundStage::refreshPin() noexcept
{
    if (pin.job < 0)
        return;

    if (jobs[pin.job].state.load (std::memory_order_acquire) != stateOf (pin.generation, taken | left))
        return;

    for (int slot : quarantined)
        freeSlots.push_back (slot);

    quarantined.clear();
    pin = {};
}

void BackgroundStage::pinRunningPhase (int jobIndex, uint64_t generation, int phase) noexcept
{
    auto& job = jobs[jobIndex];
    pin.job = jobIndex;
    pin.generation = generation;
    pin.numSlots = 0;

    if (phase == 0)
    {
        pin.slots[pin.numSlots++] = job.slots[0];
    }
    else if (phase <= numSumPhases (job.numValid))
    {
        const int first = (phase - 1) * partitionsPerPhase;
        const int end = std::min (first + partitionsPerPhase, job.numValid);

        for (int k = first; k < end; ++k)
            pin.slots[pin.numSlots++] = job.slots[(size_t) k];
    }
}

const float* BackgroundStage::complete (Job& job, int from, bool workerInside, Workspace& w) noexcept
{
    const int S = numSumPhases (job.numValid);
    int slotOfNewest = job.slots[0];

    if (from == 0)
    {
        // The worker may be writing the slot: the spectrum goes into
        // another one, which takes its place among the live ones.
        if (workerInside)
        {
            slotOfNewest = allocateSlot();
            live[(size_t) newest] = slotOfNewest;
            evictSlot (job.slots[0]);
        }

        transformInput (job.input.data(), slotOfNewest, w.scratch.data());
        from = 1;
    }

    const float* in = nullptr;
    int into = 0;

    if (from <= S)
    {
        if (from >= 2)
            in = job.sum ((from - 1) % 2, stride);

        for (int p = from; p <= S; ++p)
        {
            float* out = w.sum (into);
            sumPhase (p, job.slots.data(), slotOfNewest, job.numValid, in, out);
            in = out;
            into ^= 1;
        }
    }
    else
    {
        in = job.sum (S % 2, stride);
    }

    float* out = w.sum (into);
    fft.inverse (in, in + stride, out, w.scratch.data());
    return out;
}

void BackgroundStage::handOver (Workspace& w) noexcept
{
    float* o = overlap.data();
    float* c = current.data();
    const int B = blockSize;

    if (inFlight < 0)
    {
        // No job: the stage's part of this block is the overlap alone.
        for (int i = 0; i < B; ++i)
        {
            c[i] = o[i];
            o[i] = 0.0f;
        }

        return;
    }

    auto& job = jobs[inFlight];
    const auto previous = job.state.exchange (stateOf (inFlightGeneration, taken), std::memory_order_acq_rel);
    const auto status = previous & statusMask;
    jassert ((status & taken) == 0);   // only this thread takes a job

    // Seen after the exchange: a worker inside this job left the one it
    // was inside before.
    refreshPin();

    const float* result = nullptr;

    if (status == done)
    {
        result = job.sum ((numSumPhases (job.numValid) + 1) % 2, stride);
    }
    else
    {
        const bool workerInside = (status & running) != 0;
        const int from = (int) (status & phaseMask);

        if (workerInside)
            pinRunningPhase (inFlight, inFlightGeneration, from);

        result = complete (job, from, workerInside, w);
    }

    for (int i = 0; i < B; ++i)
    {
        c[i] = result[i] + o[i];
        o[i] = result[B + i];
    }

    inFlight = -1;
}

void BackgroundStage::post (const float* block) noexcept
{
    refreshPin();

    const int index = pin.job == 0 ? 1 : 0;
    auto& job = jobs[index];
    const int K = numPartitions;

    newest = (newest + K - 1) % K;
    evictSlot (live[(size_t) newest]);
    live[(size_t) newest] = allocateSlot();
    history = std::min (history + 1, K);

    // The input k blocks back sits k ring places after the newest.
    for (int k = 0; k < history; ++k)
        job.slots[(size_t) k] = live[(size_t) ((newest + k) % K)];

    std::copy (block, block + blockSize, job.input.begin());
    job.numValid = history;
    job.numPhases = numSumPhases (history) + 2;

    const auto generation = nextGeneration++;
    job.state.store (stateOf (generation, 0), std::memory_order_release);
    posted.store (index, std::memory_order_release);
    inFlight = index;
    inFlightGeneration = generation;
}

void BackgroundStage::blockEnded (const float* block, Workspace& w) noexcept
{
    handOver (w);
    post (block);
}

void BackgroundStage::revoke() noexcept
{
    if (inFlight < 0)
        return;

    const auto previous = jobs[inFlight].state.exchange (stateOf (inFlightGeneration, taken), std::memory_order_acq_rel);
    refreshPin();

    if ((previous & running) != 0)
        pinRunningPhase (inFlight, inFlightGeneration, (int) (previous & phaseMask));

    inFlight = -1;
}

void BackgroundStage::clear() noexcept
{
    revoke();
    history = 0;
    zero (overlap);
    zero (current);
}

} // namespace vantor::platform

/*
 * Convolves a sample stream with an impulse without added latency, for calls of any length. The
 * plain convolver transforms the block being filled anew for each piece of input and adds the
 * products of older blocks, summed once per block. The staged convolver uses it for the impulse's
 * start and gives later stretches to stages with growing blocks, planned by estimated cost. For
 * each piece it adds the output those stages already hold, then notifies the stages whose block
 * has just ended. Threads that run background phases are counted in and out, so buffers are freed
 * only when none is inside.
 */
#include "platform/convolution/FFTConvolver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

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

// Swapping with an empty vector gives the memory back; clear() would keep the capacity.
void free (std::vector<float>& v)
{
    std::vector<float>().swap (v);
}
} // namespace

//==============================================================================
FFTConvolver::~FFTConvolver() = default;

// Starts from the empty state, so a refused block size leaves a convolver that outputs silence. A
// missing or empty impulse counts as success and gives silence too.
bool FFTConvolver::init (int newBlockSize, const float* impulse, int impulseLength)
{
    reset();

    if (newBlockSize < 1)
        return false;

    if (impulse == nullptr || impulseLength <= 0)
        return true;

    // The cap comes before the rounding, and is itself a power of two, so the result never exceeds
    // it: 48 becomes 64, 10000 becomes 8192.
    blockSize = TwoStageFFTConvolver::nextPowerOfTwo (juce::jmin (newBlockSize, maxBlockSize));
    numBins = blockSize + 1;

    // The real transform of 2B points; the partitions carry its 1 / 2B, so
    // that the unscaled inverse gives the signal.
    fft.prepare (2 * blockSize);
    numPartitions = transformPartitions (fft, blockSize, impulse, impulseLength, partitions);

    timeDomain.assign ((size_t) blockSize * 2, 0.0f);
    inputBlock.assign ((size_t) blockSize, 0.0f);
    overlap.assign ((size_t) blockSize, 0.0f);
    inputs.allocate (numPartitions, numBins);
    // Row 0 keeps the sum of the older blocks' products for the whole block; row 1 takes the total
    // of each piece, so row 0 survives until the block is full.
    older.allocate (2, numBins);

    currentInput = 0;
    inputFill = 0;
    return true;
}

// Zero partitions is the mark of an empty convolver that process tests before it touches a buffer.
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

// Forgets the signal but keeps the partitions and sizes, and allocates nothing. The older sum must
// go too, because process reads it before the next block end computes it again.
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
    // Partition 0 is left out, as its block is still being filled. With 4 partitions and
    // currentInput 3, k = 1, 2, 3 read slots 0, 1, 2: one pair, then a single one. With 1
    // partition the sum stays zero.
    int k = 1;

    for (; k + 1 < numPartitions; k += 2)
        detail::accumulateTwo (sumRe, sumIm,
                        inputs.re (slotOf (k)), inputs.im (slotOf (k)), partitions.re (k), partitions.im (k),
                        inputs.re (slotOf (k + 1)), inputs.im (slotOf (k + 1)), partitions.re (k + 1), partitions.im (k + 1),
                        numBins);

    if (k < numPartitions)
        detail::accumulateOne (sumRe, sumIm, inputs.re (slotOf (k)), inputs.im (slotOf (k)),
                               partitions.re (k), partitions.im (k), numBins);
}

// Input and output may be the same buffer: each piece is copied before its output is written.
// Short calls cost more per sample, since every piece takes a forward and an inverse transform of
// the full size.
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

        // The rest of the block is still zero, and later input cannot change earlier output, so
        // the samples up to inputFill + n are already final.
        std::copy (input + done, input + done + n, inputBlock.begin() + inputFill);

        float* xr = inputs.re (currentInput);
        float* xi = inputs.im (currentInput);
        fft.forward (inputBlock.data(), xr, xi, true);

        // Older blocks plus the block being filled times the first partition.
        float* yr = older.re (1);
        float* yi = older.im (1);
        detail::multiplyAddOne (yr, yi, older.re (0), older.im (0), xr, xi, partitions.re (0), partitions.im (0), numBins);

        fft.inverse (yr, yi, timeDomain.data());
        const float* w = timeDomain.data();

        for (int i = 0; i < n; ++i)
            output[done + i] = w[inputFill + i] + overlap[(size_t) (inputFill + i)];

        inputFill += n;
        done += n;

        if (inputFill == blockSize)
        {
            // The second half is the part of this block's result that falls into the next block.
            // It is complete only now that the whole block has been transformed.
            std::copy (w + blockSize, w + 2 * blockSize, overlap.begin());
            // The next block relies on zeros behind its fill position.
            zero (inputBlock);
            inputFill = 0;
            // Stepping backwards makes the oldest spectrum's slot the next to be overwritten and
            // puts the block just ended at k = 1. The sum below depends on this new position.
            currentInput = (currentInput + numPartitions - 1) % numPartitions;
            sumOlderBlocks();
        }
    }
}

//==============================================================================
namespace
{
// Rounds up for other values; 1 gives 0.
int log2Of (int powerOfTwo) noexcept
{
    int r = 0;

    while ((1 << r) < powerOfTwo)
        ++r;

    return r;
}

// The splits of r into steps of 2 and 3 (in every order).
void addSplits (int r, std::vector<int>& steps, std::vector<std::vector<int>>& splits)
{
    if (r == 0)
    {
        splits.push_back (steps);
        return;
    }

    for (int step : { 2, 3 })
    {
        // A remainder of 1 cannot be made from 2 and 3, so that branch is cut. r = 4 gives only
        // 2+2; r = 5 gives 2+3 and 3+2.
        if (step <= r && r - step != 1)
        {
            steps.push_back (step);
            addSplits (r - step, steps, splits);
            steps.pop_back();
        }
    }
}

// Estimated nanoseconds per sample of a stage, from measurements of this
// transform and these multiply-adds: the products of its partitions, a
// forward and an inverse transform of 2B points per block and, for a
// background stage, the hand-over of a job per block.
double estimatedCost (const TwoStageFFTConvolver::Stage& s) noexcept
{
    // For example, a synchronous stage with B = 64 and 4 partitions costs about 1.50 + 3.78 =
    // 5.28. Larger blocks need fewer partitions and spread the hand-over thinner, but their
    // transforms grow with log2.
    const double b = (double) s.blockSize;
    const double products = 0.37 * (double) s.numPartitions * (b + 1.0) / b;
    const double transforms = 0.54 * std::log2 (2.0 * b);
    const double handOver = s.background ? 2000.0 / b : 0.0;
    return products + transforms + handOver;
}

// The stages of one split (steps between the head and the tail), clipped to
// the impulse.
std::vector<TwoStageFFTConvolver::Stage> stagesOfSplit (int H, int T, int length, const std::vector<int>& steps)
{
    using Stage = TwoStageFFTConvolver::Stage;
    // With H = 64, T = 1024 and steps 2, 2 the stages start at 0, 256 and 2048 with blocks of 64,
    // 256 and 1024. The head then has 4 partitions and the middle stage 1792 / 256 = 7.
    std::vector<Stage> all { Stage { H, 0, 0, false } };
    int block = H;

    // The last step is not walked, as it leads to the tail block, which is added after the loop.
    for (size_t i = 0; i + 1 < steps.size(); ++i)
    {
        block <<= steps[i];
        // The first middle stage is synchronous whatever its size. A background stage starts one
        // block later, and the stage before it grows to fill the gap.
        const bool background = i > 0 && block >= TwoStageFFTConvolver::smallestBackgroundBlock;
        all.push_back ({ block, (background ? 2 : 1) * block, 0, background });
    }

    all.push_back ({ T, 2 * T, 0, true });

    std::vector<Stage> result;

    // Offsets ascend, so the first stage beyond the impulse ends the plan. In the example above, a
    // length of 1000 drops the tail and leaves the middle stage 744 samples, rounded up to 3
    // partitions.
    for (size_t i = 0; i < all.size() && all[i].offset < length; ++i)
    {
        auto s = all[i];
        const int end = i + 1 < all.size() ? std::min (all[i + 1].offset, length) : length;
        s.numPartitions = (int) (((int64_t) (end - s.offset) + s.blockSize - 1) / s.blockSize);
        result.push_back (s);
    }

    return result;
}
} // namespace

TwoStageFFTConvolver::TwoStageFFTConvolver() = default;

// Background calls are never admitted again here, since the stages are about to go.
TwoStageFFTConvolver::~TwoStageFFTConvolver()
{
    excludeBackgroundCalls();
    release();
}

// Values below 1 give 1. The stop at 2^30 keeps the shift from overflowing an int.
int TwoStageFFTConvolver::nextPowerOfTwo (int n) noexcept
{
    int p = 1;

    while (p < n && p < (1 << 30))
        p <<= 1;

    return p;
}

// Tries each split of the ratio T / H and keeps the cheapest plan; on equal cost the earlier one
// stays. Sizes given in the wrong order are swapped, and invalid arguments give an empty plan.
std::vector<TwoStageFFTConvolver::Stage> TwoStageFFTConvolver::planStages (int headSize, int tailSize, int length)
{
    if (headSize < 1 || tailSize < 1 || length <= 0)
        return {};

    if (headSize > tailSize)
        std::swap (headSize, tailSize);

    const int H = nextPowerOfTwo (std::min (headSize, maxBlockSize));
    const int T = nextPowerOfTwo (std::min (tailSize, maxBlockSize));
    const int r = log2Of (T / H);

    // Without room for a middle stage the head reaches the tail (one step).
    std::vector<std::vector<int>> splits;
    std::vector<int> steps;

    if (r >= 4)
        addSplits (r, steps, splits);
    else
        splits.push_back ({ r });

    std::vector<Stage> best;
    double bestCost = 0.0;

    for (const auto& split : splits)
    {
        auto plan = stagesOfSplit (H, T, length, split);
        double cost = 0.0;

        for (const auto& s : plan)
            cost += estimatedCost (s);

        if (best.empty() || cost < bestCost)
        {
            best = std::move (plan);
            bestCost = cost;
        }
    }

    return best;
}

bool TwoStageFFTConvolver::init (int headSize, int tailSize, const float* impulse, int length)
{
    // Workers must be out before release frees the stages they run in. Every return below goes
    // through admitted, which lets them in again.
    excludeBackgroundCalls();
    release();

    const auto admitted = [this] (bool result)
    {
        admitBackgroundCalls();
        return result;
    };

    if (headSize < 1 || tailSize < 1)
        return admitted (false);

    if (impulse == nullptr)
        length = 0;

    // A quiet end is cut off, as it would only cost partitions. An impulse that is quiet
    // throughout ends at length 0 and plays as silence.
    while (length > 0 && std::abs (impulse[length - 1]) < quietThreshold)
        --length;

    if (length <= 0)
        return admitted (true);

    if (headSize > tailSize)
        std::swap (headSize, tailSize);

    headBlockSize = nextPowerOfTwo (juce::jmin (headSize, maxBlockSize));
    tailBlockSize = nextPowerOfTwo (juce::jmin (tailSize, maxBlockSize));
    impulseLength = length;
    stages = planStages (headBlockSize, tailBlockSize, length);

    // Each stage gets the stretch up to the next one's offset, so the stretches cover the impulse
    // without gap or overlap.
    const int headEnd = stages.size() > 1 ? stages[1].offset : length;
    headStage.init (headBlockSize, impulse, headEnd);

    int largestBackgroundBlock = 0;

    for (size_t i = 1; i < stages.size(); ++i)
    {
        const auto& s = stages[i];
        const int end = i + 1 < stages.size() ? stages[i + 1].offset : length;

        if (s.background)
        {
            backgroundStages.push_back (std::make_unique<BackgroundStage>());
            backgroundStages.back()->init (s.blockSize, impulse + s.offset, end - s.offset);
            largestBackgroundBlock = s.blockSize;
        }
        else
        {
            synchronousStages.push_back (std::make_unique<SynchronousStage>());
            synchronousStages.back()->init (s.blockSize, impulse + s.offset, end - s.offset);
        }
    }

    if (stages.size() > 1)
    {
        // Block sizes ascend through the plan, so the stage after the head has the smallest block
        // and the last background stage the largest.
        smallestBlock = stages[1].blockSize;
        tailInput.assign ((size_t) tailBlockSize, 0.0f);
    }

    if (largestBackgroundBlock > 0)
        workspace.allocate (largestBackgroundBlock);

    tailFill = 0;
    return admitted (true);
}

// Callers exclude background calls first; nothing here waits for a worker.
void TwoStageFFTConvolver::release()
{
    headStage.reset();
    synchronousStages.clear();
    backgroundStages.clear();
    workspace.release();
    free (tailInput);
    stages.clear();

    headBlockSize = 0;
    tailBlockSize = 0;
    impulseLength = 0;
    tailFill = 0;
    smallestBlock = 0;
}

void TwoStageFFTConvolver::reset()
{
    excludeBackgroundCalls();
    release();
    admitBackgroundCalls();
}

void TwoStageFFTConvolver::excludeBackgroundCalls() noexcept
{
    // Revoking first keeps the wait short: a worker would otherwise go on to the remaining phases
    // of its job.
    for (auto& s : backgroundStages)
        s->revoke();

    // The flag is set before the count is read, while a worker raises the count before it reads
    // the flag. In sequentially consistent order at least one of them sees the other, so no worker
    // slips in unnoticed.
    backgroundCallsExcluded.store (true, std::memory_order_seq_cst);

    // A worker inside ends the phase it runs and finds no other.
    while (backgroundCalls.load (std::memory_order_seq_cst) != 0)
        std::this_thread::sleep_for (std::chrono::microseconds (50));
}

void TwoStageFFTConvolver::admitBackgroundCalls() noexcept
{
    backgroundCallsExcluded.store (false, std::memory_order_seq_cst);
}

// Does not wait for workers: each background stage gives up its posted job itself.
void TwoStageFFTConvolver::clearPipeline() noexcept
{
    headStage.clearPipeline();

    for (auto& s : synchronousStages)
        s->clear();

    for (auto& s : backgroundStages)
        s->clear();

    zero (tailInput);
    tailFill = 0;
}

bool TwoStageFFTConvolver::hasUnfinishedBackgroundJob() const noexcept
{
    for (auto& s : backgroundStages)
        if (s->hasUnfinishedJob())
            return true;

    return false;
}

void TwoStageFFTConvolver::doBackgroundProcessing() noexcept
{
    backgroundCalls.fetch_add (1, std::memory_order_seq_cst);

    if (! backgroundCallsExcluded.load (std::memory_order_seq_cst))
    {
        // One phase at a time, the smallest block's first (its job has the
        // least time).
        for (bool ran = true; ran;)
        {
            // After each phase the search starts again at the smallest block, so a short job
            // posted meanwhile goes before the rest of a longer one.
            ran = false;

            for (size_t i = 0; i < backgroundStages.size() && ! ran; ++i)
            {
                auto& stage = *backgroundStages[i];
                BackgroundStage::Claim c;

                if (stage.claim (c))
                {
                    backgroundPhaseStarting ((int) i, c.phase);
                    stage.run (c);
                    // The result can be ignored: if the processing thread took the job over, it
                    // has computed this phase itself, and the search simply goes on.
                    stage.finish (c);
                    ran = true;
                }
            }
        }
    }

    // The release order makes the phase's writes visible to the thread that sees the count reach
    // zero and then frees the buffers.
    backgroundCalls.fetch_sub (1, std::memory_order_release);
}

// Runs all waiting phases on the calling thread, so process returns only after that work.
void TwoStageFFTConvolver::startBackgroundProcessing()
{
    doBackgroundProcessing();
}

// Called between claim and run, while the phase is already held by this thread; does nothing here.
void TwoStageFFTConvolver::backgroundPhaseStarting (int, int) noexcept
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

    if (stages.size() == 1)
    {
        headStage.process (input, output, numSamples);
        return;
    }

    // The later stages read the input after the head stage has written the
    // output, which may be the same buffer: the input goes into the tail
    // input first, piece by piece up to the smallest stage block's end.
    const int T = tailBlockSize;
    const int smallest = smallestBlock;
    int done = 0;

    while (done < numSamples)
    {
        // A piece stops at the next multiple of the smallest block, so it crosses no stage's block
        // end, the larger blocks being multiples of it. With smallest 256 and tailFill 320, at
        // most 192 samples are taken.
        const int n = juce::jmin (numSamples - done, smallest - (tailFill & (smallest - 1)));

        std::copy (input + done, input + done + n, tailInput.begin() + tailFill);

        float* out = output + done;
        headStage.process (tailInput.data() + tailFill, out, n);

        for (auto& s : synchronousStages)
        {
            // The low bits of tailFill are the position within the stage's own block: 320 with a
            // block of 256 reads from 64. This must come before blockEnded, which replaces the
            // output.
            const float* o = s->output() + (tailFill & (s->getBlockSize() - 1));

            for (int i = 0; i < n; ++i)
                out[i] += o[i];
        }

        for (auto& s : backgroundStages)
        {
            const float* o = s->output() + (tailFill & (s->getBlockSize() - 1));

            for (int i = 0; i < n; ++i)
                out[i] += o[i];
        }

        tailFill += n;
        done += n;

        for (auto& s : synchronousStages)
        {
            const int B = s->getBlockSize();

            // At tailFill 512 a stage with block 256 gets samples 256 to 511.
            if ((tailFill & (B - 1)) == 0)
                s->blockEnded (tailInput.data() + tailFill - B);
        }

        bool posted = false;

        for (auto& s : backgroundStages)
        {
            const int B = s->getBlockSize();

            if ((tailFill & (B - 1)) == 0)
            {
                s->blockEnded (tailInput.data() + tailFill - B, workspace);
                posted = true;
            }
        }

        // Started once after all stages have posted, so the smallest block's job is found first.
        if (posted)
            startBackgroundProcessing();

        // Wraps only after the stages have read their blocks back from tailFill. T is a multiple
        // of every stage's block, so all of them start a new block here.
        if (tailFill == T)
            tailFill = 0;
    }
}

} // namespace vantor::platform

#pragma once

// The processing kernels that containers run their children with, each
// over a plain child list (a container's getNodeList()):
//
// - processSerial / processFrameSerial: every child in order on the same
//   block or frame (each works on the previous one's output).
// - processSplitByEvents: the block cut at the events' timestamps; every
//   piece runs without events, each event reaches every child between the
//   pieces; an ignored event (bit 30) neither cuts nor arrives.
// - processInBlocks<B> (B = 8 ... 512): pieces of B samples (the last one
//   shorter), each with the events inside it, their timestamps relative to
//   the piece while it runs and restored afterwards; a block shorter than
//   B runs at once.
// - processSplit: every child that is not bypassed on the same input, the
//   first in place, each later one on a copy of the input in a working
//   block, its result added to the block (the sum of their outputs).
// - processSplitFrame: every child on its own copy of the frame, the
//   results summed (a bypassed split leaves the frame).
// - processClonesInParallel<C> (C = 1, 2, 3, 4, 6, 8, 16): the first clones
//   of a clone container, each on a working block of C channels of the
//   block's length that starts as a copy of the input (copy mode: the
//   output becomes their sum) or as silence (parallel mode: their results
//   are added to the input).
// - processRepitched<C> (C = 1, 2): the block resampled by the repitch
//   factor for the children and back (cubic, linear or no interpolation),
//   the children's time line carried from block to block with its
//   fraction of a sample, so the pitch is the same at any block size.
//
// Pieces and views hold at most 16 channels (ChunkableBlock); containers
// refuse more when they are prepared (NodeContainer::checkChannelCount).
//
// Threads: audio thread, inside the container's processing call. Every
// child is held by a counted reference while it runs; nothing allocates
// and no lock is taken (the buffers are the containers', prepared before).

#include "nodes/core/FrameProcessing.h"
#include "nodes/network/NodeBase.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace nodalis::kernels
{

using ChildList = juce::Array<NodeBase::WeakPtr>;

inline void processSerial (const ChildList& children, ProcessData& data)
{
    for (auto& c : children)
        if (NodeBase::Ptr child { c.get() })
            child->process (data);
}

inline void processFrameSerial (const ChildList& children, FrameData& frame)
{
    for (auto& c : children)
        if (NodeBase::Ptr child { c.get() })
            child->processFrame (frame);
}

inline void processFrameSerial (const ChildList& children, std::array<float, 1>& frame)
{
    for (auto& c : children)
        if (NodeBase::Ptr child { c.get() })
            child->processMonoFrame (frame);
}

inline void processFrameSerial (const ChildList& children, std::array<float, 2>& frame)
{
    for (auto& c : children)
        if (NodeBase::Ptr child { c.get() })
            child->processStereoFrame (frame);
}

template <size_t N>
void processFrameSerial (const ChildList& children, std::array<float, N>& frame)
{
    FrameData d { (int) N, frame.data() };
    processFrameSerial (children, d);
}

inline void forwardEvent (const ChildList& children, vantor::VantorEvent& e)
{
    for (auto& c : children)
        if (NodeBase::Ptr child { c.get() })
            child->handleEvent (e);
}

//==============================================================================
inline void processSplitByEvents (const ChildList& children, ProcessData& data)
{
    if (data.numEvents <= 0 || data.events == nullptr)
    {
        processSerial (children, data);
        return;
    }

    ChunkableBlock block (data);
    int position = 0;

    for (int i = 0; i < data.numEvents; ++i)
    {
        auto& e = data.events[i];

        if (e.isIgnored())
            continue;

        const auto t = e.getTimestamp();
        const auto length = juce::jmin (block.remaining, t - position);

        if (length > 0)
        {
            ChunkView piece (block, length);
            auto d = piece.toProcessData();
            processSerial (children, d);
        }

        forwardEvent (children, e);
        position = t;
    }

    if (block.remaining > 0)
    {
        ChunkView piece (block, block.remaining);
        auto d = piece.toProcessData();
        processSerial (children, d);
    }
}

template <int B>
void processInBlocks (const ChildList& children, ProcessData& data)
{
    static_assert (B == 8 || B == 16 || B == 32 || B == 64 || B == 128 || B == 256 || B == 512,
                   "fixed pieces of 8 to 512 samples");

    if (data.numSamples < B)
    {
        processSerial (children, data);
        return;
    }

    ChunkableBlock block (data);
    const auto numEvents = data.events != nullptr ? juce::jmax (0, data.numEvents) : 0;

    while (block.remaining > 0)
    {
        const auto chunk = juce::jmin (block.remaining, B);
        int first = 0, end = 0;

        for (; end < numEvents; ++end)
        {
            const auto t = data.events[end].getTimestamp();

            if (t >= block.offset + chunk)
                break;

            if (t < block.offset)
                ++first;
        }

        ChunkView piece (block, chunk, numEvents > 0 ? data.events + first : nullptr, end - first);
        auto d = piece.toProcessData();
        processSerial (children, d);
    }
}

//==============================================================================
namespace detail
{
// The child on a working block over `work` (the block's length and events,
// numChannels channels), its result added to the block's channels.
inline void processAndAdd (NodeBase& child, ProcessData& data, float** work, int numChannels)
{
    ProcessData d;
    d.channels = work;
    d.events = data.events;
    d.numEvents = data.numEvents;
    d.numSamples = data.numSamples;
    d.numChannels = numChannels;
    child.process (d);

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::add (data.channels[c], work[c], data.numSamples);
}
} // namespace detail

// The split's buffers: room for `capacity` floats each.
struct SplitBuffers
{
    float* inputCopy = nullptr;
    float* working = nullptr;
    int capacity = 0;
};

inline void processSplit (const ChildList& children, ProcessData& data, const SplitBuffers& buffers)
{
    const auto n = data.numSamples;
    const auto numChannels = data.numChannels;

    if (n <= 0 || numChannels <= 0 || numChannels > ChunkableBlock::maxChannels || n * numChannels > buffers.capacity
        || buffers.inputCopy == nullptr || buffers.working == nullptr)
        return;

    std::array<float*, (size_t) ChunkableBlock::maxChannels> work {};

    for (int c = 0; c < numChannels; ++c)
    {
        juce::FloatVectorOperations::copy (buffers.inputCopy + c * n, data.channels[c], n);
        work[(size_t) c] = buffers.working + c * n;
    }

    bool first = true;

    for (auto& c : children)
    {
        NodeBase::Ptr child { c.get() };

        if (child == nullptr || child->isBypassed())
            continue;

        if (first)
        {
            child->process (data);
            first = false;
            continue;
        }

        juce::FloatVectorOperations::copy (buffers.working, buffers.inputCopy, n * numChannels);
        detail::processAndAdd (*child, data, work.data(), numChannels);
    }
}

template <size_t N>
void processSplitFrame (const ChildList& children, bool bypassed, std::array<float, N>& frame)
{
    if (bypassed)
        return;

    const auto input = frame;
    bool first = true;

    for (auto& c : children)
    {
        NodeBase::Ptr child { c.get() };

        if (child == nullptr)
            continue;

        if (first)
        {
            FrameData d { (int) N, frame.data() };
            child->processFrame (d);
            first = false;
            continue;
        }

        auto copy = input;
        FrameData d { (int) N, copy.data() };
        child->processFrame (d);

        for (size_t ch = 0; ch < N; ++ch)
            frame[ch] += copy[ch];
    }
}

//==============================================================================
enum class CloneMode
{
    serial = 0,
    parallel = 1,
    copy = 2
};

// The clone container's buffers: savedInput and working hold `capacity`
// floats each (the prepared channel count x block size); a block of C
// channels of n samples lays C channels of n samples over them.
struct CloneBuffers
{
    float* savedInput = nullptr;
    float* working = nullptr;
    int capacity = 0;
};

template <int C>
void processClonesInParallel (const ChildList& clones, ProcessData& data, CloneMode mode, int numClones,
                              const CloneBuffers& buffers)
{
    static_assert (C == 1 || C == 2 || C == 3 || C == 4 || C == 6 || C == 8 || C == 16,
                   "clone blocks of 1, 2, 3, 4, 6, 8 or 16 channels");

    const auto n = data.numSamples;

    if (mode == CloneMode::serial || n <= 0 || n > buffers.capacity / C || data.numChannels < C
        || buffers.working == nullptr || (mode == CloneMode::copy && buffers.savedInput == nullptr))
        return;

    if (mode == CloneMode::copy)
    {
        for (int c = 0; c < C; ++c)
        {
            juce::FloatVectorOperations::copy (buffers.savedInput + c * n, data.channels[c], n);
            juce::FloatVectorOperations::clear (data.channels[c], n);
        }
    }

    std::array<float*, (size_t) C> views {};

    for (int c = 0; c < C; ++c)
        views[(size_t) c] = buffers.working + c * n;

    const auto count = juce::jmin (numClones, clones.size());

    for (int i = 0; i < count; ++i)
    {
        NodeBase::Ptr clone { clones.getReference (i).get() };

        if (clone == nullptr)
            continue;

        if (mode == CloneMode::copy)
            juce::FloatVectorOperations::copy (buffers.working, buffers.savedInput, C * n);
        else
            juce::FloatVectorOperations::clear (buffers.working, C * n);

        detail::processAndAdd (*clone, data, views.data(), C);
    }
}

//==============================================================================
enum class RepitchInterpolation
{
    cubic = 0,
    linear = 1,
    none = 2
};

// The repitch container's state. The children run on their own time line,
// 1 / factor samples of theirs to each host sample: their sample k of a
// block sits at the host position (phase + k) x factor from the block's
// start, and the host sample i reads them at (i / factor - phase). The phase
// (in the children's samples, 0 ... < 1) carries the fraction of a sample
// from block to block, so over any run of blocks the children render
// exactly (samples / factor) and the pitch does not depend on how the host
// cuts its blocks; a factor change rescales nothing that was rendered.
//
// Both ways are read at a continuous position through the kernel of the
// interpolation: Catmull-Rom (four samples, two samples late), linear (two,
// one late) or zero-order hold (the sample at the position), the formulas
// of JUCE's generic interpolators. What a block needs of the samples before
// it stays in front of each buffer: per channel the input buffer holds
// inputHistory samples and the host block, the working buffer
// outputHistory samples and the children's block.
template <int C>
struct RepitchState
{
    static_assert (C == 1 || C == 2, "repitched blocks of 1 or 2 channels");

    static constexpr int inputHistory = 3;
    static constexpr int outputHistory = 4;

    // Per channel, the floats of the two buffers for host blocks of up to
    // blockSize samples at a factor of 0.5 or more.
    static constexpr int inputStrideFor (int blockSize) noexcept { return inputHistory + blockSize; }
    static constexpr int workingStrideFor (int blockSize) noexcept { return outputHistory + 2 * blockSize + 2; }

    // Silence before the next block and the phase at 0.
    void reset() noexcept
    {
        phase = 0.0;

        if (input != nullptr)
            for (int c = 0; c < C; ++c)
                std::fill (input + c * inputStride, input + c * inputStride + inputHistory, 0.0f);

        if (working != nullptr)
            for (int c = 0; c < C; ++c)
                std::fill (working + c * workingStride, working + c * workingStride + outputHistory, 0.0f);
    }

    // The children's sample count for the next block of n host samples:
    // their samples whose host position falls inside it, (phase + k) x
    // factor < n (0 for a factor that is no positive finite number).
    int getRepitchedLength (int n) const noexcept
    {
        if (! (factor > 0.0) || ! std::isfinite (factor) || n <= 0)
            return 0;

        const auto span = (double) n / factor - phase;

        if (! (span > 0.0) || span >= (double) (1 << 24))
            return 0;

        auto m = (int) std::ceil (span);

        while (m > 0 && (phase + (double) (m - 1)) * factor >= (double) n)
            --m;

        while ((phase + (double) m) * factor < (double) n)
            ++m;

        return m;
    }

    // After a host block of n samples that gave the children m: the next
    // block's phase (phase + m - n / factor).
    void advance (int n, int m) noexcept
    {
        const auto next = phase + (double) m - (double) n / factor;
        phase = next > 0.0 ? juce::jmin (next, std::nextafter (1.0, 0.0)) : 0.0;
    }

    double factor = 1.0;
    double phase = 0.0;
    RepitchInterpolation interpolation = RepitchInterpolation::cubic;

    // C channels of inputStride floats, C channels of workingStride floats.
    float* input = nullptr;
    float* working = nullptr;
    int inputStride = 0, workingStride = 0;
};

namespace detail
{
// The value at position p of the samples s (s[floor (p) + k] must exist
// for the kernel's k).
template <RepitchInterpolation I>
inline float valueAt (const float* s, double p) noexcept
{
    const auto fl = std::floor (p);
    const auto b = (int) fl;
    const auto t = (float) (p - fl);

    if constexpr (I == RepitchInterpolation::cubic)
    {
        const auto y0 = s[b - 1], y1 = s[b], y2 = s[b + 1], y3 = s[b + 2];
        const auto halfY0 = 0.5f * y0, halfY3 = 0.5f * y3;
        return y1 + t * ((0.5f * y2 - halfY0)
                         + (t * (((y0 + 2.0f * y2) - (halfY3 + 2.5f * y1)) + (t * ((halfY3 + 1.5f * y1) - (halfY0 + 1.5f * y2))))));
    }
    else if constexpr (I == RepitchInterpolation::linear)
    {
        return s[b + 1] * t + s[b] * (1.0f - t);
    }
    else
    {
        return s[b];
    }
}

// How late the kernel reads (in samples of what it reads).
template <RepitchInterpolation I>
constexpr double latencyOf() noexcept
{
    return I == RepitchInterpolation::cubic ? 2.0 : (I == RepitchInterpolation::linear ? 1.0 : 0.0);
}

template <int C, RepitchInterpolation I>
void resampleBlock (const ChildList& children, ProcessData& data, RepitchState<C>& state, int m)
{
    const auto n = data.numSamples;
    const auto factor = state.factor;
    const auto phase = state.phase;
    constexpr auto latency = latencyOf<I>();
    constexpr auto inH = RepitchState<C>::inputHistory;
    constexpr auto outH = RepitchState<C>::outputHistory;
    std::array<float*, (size_t) C> views {};

    // Down: the children's samples read from the host block at
    // (phase + k) x factor.
    for (int c = 0; c < C; ++c)
    {
        auto* in = state.input + c * state.inputStride;
        std::copy (data.channels[c], data.channels[c] + n, in + inH);

        auto* out = state.working + c * state.workingStride + outH;
        views[(size_t) c] = out;

        for (int k = 0; k < m; ++k)
            out[k] = valueAt<I> (in + inH, (phase + (double) k) * factor - latency);
    }

    if (m > 0)
    {
        ProcessData d;
        d.channels = views.data();
        d.numSamples = m;
        d.numChannels = C;
        processSerial (children, d);
    }

    // Up: the host samples read from the children's at i / factor - phase.
    const auto inverse = 1.0 / factor;

    for (int c = 0; c < C; ++c)
    {
        const auto* rendered = views[(size_t) c];

        for (int i = 0; i < n; ++i)
            data.channels[c][i] = valueAt<I> (rendered, (double) i * inverse - phase - latency);

        // What the next block reads before its own samples.
        auto* in = state.input + c * state.inputStride;
        std::copy (in + n, in + n + inH, in);

        auto* w = state.working + c * state.workingStride;
        std::copy (w + m, w + m + outH, w);
    }

    state.advance (n, m);
}
} // namespace detail

// The block resampled for the children and back (see RepitchState). A
// block longer than the buffers were made for, one of fewer than C
// channels, a state without buffers, and a factor that is no positive
// finite number or hands the children more than the working buffer holds
// leave the block as it is.
template <int C>
void processRepitched (const ChildList& children, ProcessData& data, RepitchState<C>& state)
{
    const auto n = data.numSamples;

    if (n <= 0 || state.input == nullptr || state.working == nullptr || data.numChannels < C
        || n > state.inputStride - RepitchState<C>::inputHistory)
        return;

    // The way back reads the children's samples up to n / factor - phase:
    // they must all be rendered (getRepitchedLength gives 0 for the
    // factors it refuses, which are no block of silence here).
    const auto capacity = state.workingStride - RepitchState<C>::outputHistory;
    const auto factor = state.factor;

    if (! (factor > 0.0) || ! std::isfinite (factor) || ! ((double) n / factor - state.phase <= (double) capacity))
        return;

    const auto m = state.getRepitchedLength (n);

    if (m > capacity)
        return;

    switch (state.interpolation)
    {
        case RepitchInterpolation::cubic: detail::resampleBlock<C, RepitchInterpolation::cubic> (children, data, state, m); break;
        case RepitchInterpolation::linear: detail::resampleBlock<C, RepitchInterpolation::linear> (children, data, state, m); break;
        case RepitchInterpolation::none: detail::resampleBlock<C, RepitchInterpolation::none> (children, data, state, m); break;
    }
}

} // namespace nodalis::kernels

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
//   factor for the children and back, through the state's interpolators
//   (cubic, linear or none), which keep their history between blocks.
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

// The repitch container's state: the factor, the interpolation, the working
// buffer (C x capacity floats) and two interpolators per kind and channel.
template <int C>
struct RepitchState
{
    static_assert (C == 1 || C == 2, "repitched blocks of 1 or 2 channels");

    template <typename Interpolator>
    struct Pair
    {
        std::array<Interpolator, (size_t) C> down, up;

        void reset()
        {
            for (auto& i : down)
                i.reset();

            for (auto& i : up)
                i.reset();
        }
    };

    void reset()
    {
        cubic.reset();
        linear.reset();
        none.reset();
    }

    // The children's sample count for a block of n samples: n / factor in
    // double precision, as a float rounded half away from zero.
    int getRepitchedLength (int n) const noexcept
    {
        if (! (factor > 0.0) || ! std::isfinite (factor))
            return 0;

        const auto f = (float) ((double) n / factor);
        return f < (float) (1 << 24) ? (int) std::lround (f) : 0;
    }

    double factor = 1.0;
    RepitchInterpolation interpolation = RepitchInterpolation::cubic;
    float* working = nullptr;
    int capacity = 0;
    Pair<juce::CatmullRomInterpolator> cubic;
    Pair<juce::LinearInterpolator> linear;
    Pair<juce::ZeroOrderHoldInterpolator> none;
};

namespace detail
{
template <int C, typename PairT>
void resampleBlock (const ChildList& children, ProcessData& data, RepitchState<C>& state, PairT& pair, int repitched)
{
    const auto n = data.numSamples;
    const auto ratio = (double) repitched / (double) n;
    std::array<float*, (size_t) C> views {};

    for (int c = 0; c < C; ++c)
    {
        views[(size_t) c] = state.working + c * state.capacity;
        pair.down[(size_t) c].process (1.0 / ratio, data.channels[c], views[(size_t) c], repitched, n, 0);
    }

    ProcessData d;
    d.channels = views.data();
    d.numSamples = repitched;
    d.numChannels = C;
    processSerial (children, d);

    for (int c = 0; c < C; ++c)
        pair.up[(size_t) c].process (ratio, views[(size_t) c], data.channels[c], n, repitched, 0);
}
} // namespace detail

template <int C>
void processRepitched (const ChildList& children, ProcessData& data, RepitchState<C>& state)
{
    const auto n = data.numSamples;
    const auto repitched = state.getRepitchedLength (n);

    if (n <= 0 || repitched <= 0 || repitched > state.capacity || state.working == nullptr || data.numChannels < C)
        return;

    switch (state.interpolation)
    {
        case RepitchInterpolation::cubic: detail::resampleBlock<C> (children, data, state, state.cubic, repitched); break;
        case RepitchInterpolation::linear: detail::resampleBlock<C> (children, data, state, state.linear, repitched); break;
        case RepitchInterpolation::none: detail::resampleBlock<C> (children, data, state, state.none, repitched); break;
    }
}

} // namespace nodalis::kernels

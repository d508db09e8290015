#pragma once

// Reshaping a node's block for code that wants something else.
//
// - FrameIterator<N>: walks a block of N channels sample by sample, one
//   frame (a sample of every channel) at a time, writing each frame back
//   after it was processed:
//       auto it = FrameIterator<N>::begin (data);
//       while (it.next())
//           process (it.frame);
// - processFrames (object, data): the channel-count dispatch of frame-based
//   node types: 1 to 8 channels run the fixed-count frame loop (a
//   FrameIterator of that count, calling object.processFrame on a
//   std::array<float, N>); a count for which the object has no frame
//   routine, and any other count, leaves the block unchanged.
// - processAsMonoOrStereoFrame (object, frame): a frame of 1 or 2
//   channels copied into a std::array for object.processMonoFrame or
//   processStereoFrame and written back; other counts stay unchanged.
// - ChunkableBlock / ChunkView: chunked processing (fixed-size pieces, or
//   pieces between events). A ChunkView takes the next piece of at most the
//   size asked for; its events (a range of the block's events the container
//   picked) are chunk-relative while it lives; its end (the destructor)
//   moves the block on: channel pointers advance, timestamps are restored,
//   the remaining count falls and the offset grows by the piece.
// - moveEventTimestamps: the one timestamp shift of every container: each
//   event's timestamp + delta, not below 0 and at most 0x0FFFFFFF, written
//   into bits 0-27; the upper bits (flags) stay.
// - makeChannelViews<N> (N = 2, 4, 6, 8, 16): N channel pointers over one
//   contiguous buffer, channel c at buffer + c * samplesPerChannel (-1:
//   the buffer length / N).
//
// Threads: audio thread, inside the owning node's processing; they touch
// only the block they are given, allocate nothing and take no lock.

#include "nodes/core/ProcessData.h"
#include "frontend/events/VantorEvent.h"

#include <juce_core/juce_core.h>

#include <array>
#include <type_traits>
#include <utility>

namespace nodalis
{

template <int N>
struct FrameIterator
{
    static_assert (N >= 1, "a frame holds at least one channel");

    static FrameIterator begin (ProcessData& data) noexcept { return begin (data.channels, data.numSamples); }

    static FrameIterator begin (float** channels, int numSamples) noexcept
    {
        FrameIterator it;
        it.channels = channels;
        it.numSamples = numSamples;

        if (numSamples > 0)
            it.load (0);

        return it;
    }

    // True while there is a frame to process; writes the previous one back.
    // Once it returned false it stays false and writes nothing.
    bool next() noexcept
    {
        if (frameIndex > numSamples)
            return false;

        if (frameIndex == 0)
        {
            frameIndex = 1;
            return numSamples > 0;
        }

        store (frameIndex - 1);

        if (frameIndex >= numSamples)
        {
            frameIndex = numSamples + 1;
            return false;
        }

        load (frameIndex++);
        return true;
    }

    std::array<float, (size_t) N> frame {};
    float** channels = nullptr;
    int numSamples = 0;
    int frameIndex = 0;

private:
    template <size_t... C>
    void loadChannels (int i, std::index_sequence<C...>) noexcept { ((frame[C] = channels[C][i]), ...); }

    template <size_t... C>
    void storeChannels (int i, std::index_sequence<C...>) const noexcept { ((channels[C][i] = frame[C]), ...); }

    void load (int i) noexcept { loadChannels (i, std::make_index_sequence<(size_t) N>()); }
    void store (int i) const noexcept { storeChannels (i, std::make_index_sequence<(size_t) N>()); }
};

namespace detail
{
template <typename T, int N, typename = void>
struct hasFrameRoutine : std::false_type {};

template <typename T, int N>
struct hasFrameRoutine<T, N, std::void_t<decltype (std::declval<T&>().processFrame (std::declval<std::array<float, (size_t) N>&>()))>>
    : std::true_type {};

template <int N, typename T>
void runFrameLoop (T& object, ProcessData& data)
{
    if constexpr (hasFrameRoutine<T, N>::value)
    {
        auto it = FrameIterator<N>::begin (data);

        while (it.next())
            object.processFrame (it.frame);
    }
}
} // namespace detail

// Whether T processes frames of N channels.
template <typename T, int N>
constexpr bool hasFrameRoutine = detail::hasFrameRoutine<T, N>::value;

template <typename T>
void processFrames (T& object, ProcessData& data)
{
    switch (data.numChannels)
    {
        case 1: detail::runFrameLoop<1> (object, data); break;
        case 2: detail::runFrameLoop<2> (object, data); break;
        case 3: detail::runFrameLoop<3> (object, data); break;
        case 4: detail::runFrameLoop<4> (object, data); break;
        case 5: detail::runFrameLoop<5> (object, data); break;
        case 6: detail::runFrameLoop<6> (object, data); break;
        case 7: detail::runFrameLoop<7> (object, data); break;
        case 8: detail::runFrameLoop<8> (object, data); break;
        default: break;
    }
}

template <typename T>
void processAsMonoOrStereoFrame (T& object, FrameData& frame)
{
    if (frame.numChannels == 1)
    {
        std::array<float, 1> f { frame.data[0] };
        object.processMonoFrame (f);
        frame.data[0] = f[0];
    }
    else if (frame.numChannels == 2)
    {
        std::array<float, 2> f { frame.data[0], frame.data[1] };
        object.processStereoFrame (f);
        frame.data[0] = f[0];
        frame.data[1] = f[1];
    }
}

//==============================================================================
inline void moveEventTimestamps (vantor::VantorEvent* events, int numEvents, int delta) noexcept
{
    for (int i = 0; i < numEvents; ++i)
        events[i].setLowTimestamp ((std::int64_t) events[i].getTimestamp() + delta);
}

struct ChunkableBlock
{
    static constexpr int maxChannels = 16;

    // Up to 16 channels of the block take part.
    explicit ChunkableBlock (const ProcessData& data) noexcept
        : remaining (juce::jmax (0, data.numSamples)),
          numChannels (juce::jlimit (0, maxChannels, data.numChannels))
    {
        for (int c = 0; c < numChannels; ++c)
            channels[(size_t) c] = data.channels[c];
    }

    std::array<float*, (size_t) maxChannels> channels {};
    int remaining = 0;
    int offset = 0;
    int numChannels = 0;
};

struct ChunkView
{
    // The next piece of at most maxSamples samples; the events (timestamps
    // relative to the block) become relative to the piece.
    ChunkView (ChunkableBlock& b, int maxSamples, vantor::VantorEvent* chunkEvents = nullptr, int numChunkEvents = 0) noexcept
        : block (b),
          numSamples (juce::jlimit (0, b.remaining, maxSamples)),
          events (chunkEvents),
          numEvents (chunkEvents != nullptr ? numChunkEvents : 0)
    {
        moveEventTimestamps (events, numEvents, -block.offset);
    }

    // The chunk's end step.
    ~ChunkView()
    {
        for (int c = 0; c < block.numChannels; ++c)
            block.channels[(size_t) c] += numSamples;

        moveEventTimestamps (events, numEvents, block.offset);
        block.remaining -= numSamples;
        block.offset += numSamples;
    }

    // The piece as a block (valid while the view lives).
    ProcessData toProcessData() const noexcept
    {
        ProcessData d;
        d.channels = block.channels.data();
        d.events = events;
        d.numSamples = numSamples;
        d.numEvents = numEvents;
        d.numChannels = block.numChannels;
        return d;
    }

    ChunkableBlock& block;
    const int numSamples;
    vantor::VantorEvent* const events;
    const int numEvents;

    JUCE_DECLARE_NON_COPYABLE (ChunkView)
};

//==============================================================================
template <int N>
std::array<float*, (size_t) N> makeChannelViews (float* buffer, int length, int samplesPerChannel = -1) noexcept
{
    static_assert (N == 2 || N == 4 || N == 6 || N == 8 || N == 16, "views exist for 2, 4, 6, 8 and 16 channels");

    if (samplesPerChannel == -1)
        samplesPerChannel = length / N;

    std::array<float*, (size_t) N> views {};

    for (int c = 0; c < N; ++c)
        views[(size_t) c] = buffer + c * samplesPerChannel;

    return views;
}

} // namespace nodalis

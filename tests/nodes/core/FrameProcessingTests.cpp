/*
 * Runs the block-processing helpers on samples whose values encode their channel and index, so
 * that a wrong pointer, offset or write-back shows as a wrong number. The frame tests fill a
 * Channels block, process it and compare the whole buffer with the expected arithmetic. The chunk
 * test follows one event through successive views, and the parameter tests check converted values
 * and which voices a setter reaches.
 */
#include "nodes/core/FrameProcessing.h"
#include "nodes/core/ParameterForwarders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace nodalis;

namespace
{
// N channels of n samples; channel c, sample i holds 100 * c + i.
struct Channels
{
    Channels (int numChannels, int numSamples) : buffer ((size_t) numChannels, std::vector<float> ((size_t) numSamples))
    {
        for (int c = 0; c < numChannels; ++c)
        {
            pointers.push_back (buffer[(size_t) c].data());

            for (int i = 0; i < numSamples; ++i)
                buffer[(size_t) c][(size_t) i] = (float) (100 * c + i);
        }

        // Taken after the loop, because push_back can move the pointer array while it grows. The
        // view points into this object, so a copy of Channels would still refer to the original's
        // storage.
        data.channels = pointers.data();
        data.numChannels = numChannels;
        data.numSamples = numSamples;
    }

    std::vector<std::vector<float>> buffer;
    std::vector<float*> pointers;
    ProcessData data;
};

template <int N>
void checkFrameIteration (int numSamples)
{
    SCOPED_TRACE (juce::String (N) + " channels, " + juce::String (numSamples) + " samples");
    Channels block (N, numSamples);
    auto it = FrameIterator<N>::begin (block.data);
    int frames = 0;

    while (it.next())
    {
        // Each frame holds sample `frames` of every channel, in order.
        for (int c = 0; c < N; ++c)
            ASSERT_EQ (it.frame[(size_t) c], (float) (100 * c + frames));

        // Channel 1, sample 2 goes from 102 to -103. The extra -1 makes the very first sample
        // change too: 0 becomes -1, where a plain negation would compare equal to 0.
        for (auto& s : it.frame)
            s = -s - 1.0f;

        ++frames;
    }

    EXPECT_EQ (frames, numSamples);
    // The iterator is still alive when the buffer is read below, so the last frame must have been
    // stored by the next() call that ended the loop.
    EXPECT_FALSE (it.next());

    // Written back once: a second write would have negated the sign again.
    for (int c = 0; c < N; ++c)
        for (int i = 0; i < numSamples; ++i)
            ASSERT_EQ (block.buffer[(size_t) c][(size_t) i], -(float) (100 * c + i) - 1.0f) << c << ", " << i;
}

// Adds N + 1 to every sample of a frame of N channels, counting frames.
struct FrameAdder
{
    // The amount depends on N, so the result shows which frame size ran: 3 channels add 4, 8
    // channels add 9.
    template <size_t N>
    void processFrame (std::array<float, N>& f)
    {
        ++frames;

        for (auto& s : f)
            s += (float) N + 1.0f;
    }

    int frames = 0;
};

// Only stereo frames.
struct StereoOnly
{
    void processFrame (std::array<float, 2>& f) { f[0] = f[1] = 0.0f; }
};
} // namespace

TEST (FrameIteration, EveryFrameOf6To8ChannelsIsWrittenBackOnce)
{
    for (int n : { 0, 1, 37 })
    {
        checkFrameIteration<6> (n);
        checkFrameIteration<7> (n);
        checkFrameIteration<8> (n);
    }

    // Nothing is read from an empty block (its channels may be null).
    ProcessData empty;
    empty.numChannels = 6;
    auto it = FrameIterator<6>::begin (empty);
    EXPECT_FALSE (it.next());
}

TEST (FrameIteration, BlocksOf1To8ChannelsRunTheFrameLoopOthersPassUnchanged)
{
    for (int numChannels = 1; numChannels <= 9; ++numChannels)
    {
        SCOPED_TRACE (numChannels);
        Channels block (numChannels, 5);
        FrameAdder adder;
        processFrames (adder, block.data);

        // With 3 channels, channel 1 sample 2 goes from 102 to 106. The 9-channel block gets no
        // frame at all.
        const auto added = numChannels <= 8 ? (float) numChannels + 1.0f : 0.0f;
        EXPECT_EQ (adder.frames, numChannels <= 8 ? 5 : 0);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < 5; ++i)
                ASSERT_EQ (block.buffer[(size_t) c][(size_t) i], (float) (100 * c + i) + added);
    }

    // A type without a routine for the count leaves the block alone.
    Channels mono (1, 4), stereo (2, 4);
    StereoOnly s;
    processFrames (s, mono.data);
    processFrames (s, stereo.data);
    EXPECT_EQ (mono.buffer[0][3], 3.0f);
    EXPECT_EQ (stereo.buffer[1][3], 0.0f);
}

TEST (ChunkStepping, TwentySamplesInChunksOf8)
{
    Channels block (2, 20);
    vantor::VantorEvent e (vantor::VantorEvent::Type::NoteOn, 60, 100, 1);
    e.setTimestamp (10);
    e.setArtificial();
    e.ignoreEvent (true);

    ChunkableBlock chunks (block.data);
    std::vector<std::vector<int>> seen;

    while (chunks.remaining > 0)
    {
        // Read before the view exists: the loop has no step of its own, so the ChunkView's
        // lifetime is what moves offset and remaining on.
        const auto remainingBefore = chunks.remaining;
        const auto offset = chunks.offset;
        // Timestamp 10 lies in the second chunk, samples 8 to 15, where it reads 10 - 8 = 2. After
        // the loop it reads 10 again, so the shift must be undone when the view ends.
        const bool holdsEvent = offset <= 10 && 10 < offset + 8;
        ChunkView chunk (chunks, 8, holdsEvent ? &e : nullptr, 1);

        const auto d = chunk.toProcessData();
        seen.push_back ({ offset, chunk.numSamples, remainingBefore, (int) d.channels[1][0], d.numEvents });

        if (holdsEvent)
        {
            EXPECT_EQ (e.getTimestamp(), 2);
            EXPECT_TRUE (e.isArtificial());
            EXPECT_TRUE (e.isIgnored());
        }
    }

    // Each row is offset, chunk length, samples remaining before the chunk, first sample of
    // channel 1 and event count. The last chunk is short: 20 - 16 leaves 4.
    const std::vector<std::vector<int>> expected { { 0, 8, 20, 100, 0 }, { 8, 8, 12, 108, 1 }, { 16, 4, 4, 116, 0 } };
    EXPECT_EQ (seen, expected);
    EXPECT_EQ (chunks.remaining, 0);
    EXPECT_EQ (chunks.offset, 20);
    EXPECT_EQ (e.getTimestamp(), 10);
    EXPECT_TRUE (e.isArtificial());
    EXPECT_TRUE (e.isIgnored());
}

TEST (ChunkStepping, TimestampShiftsStayInTheLow28BitsAndNeverGoBelow0)
{
    vantor::VantorEvent events[3];
    events[0].setTimestamp (5);
    events[1].setTimestamp (0x0FFFFFF0);
    events[1].setArtificial();
    events[2].setTimestamp (0x0FFFFFFF);

    moveEventTimestamps (events, 3, -8);
    EXPECT_EQ (events[0].getTimestamp(), 0);
    EXPECT_EQ (events[1].getTimestamp(), 0x0FFFFFE8);
    EXPECT_TRUE (events[1].isArtificial());

    // The first event starts from the 0 it was held at, so its original 5 is lost. 0x0FFFFFE8 +
    // 0x100 would need a 29th bit and is held at 0x0FFFFFFF, with the flags unchanged.
    moveEventTimestamps (events, 3, 0x100);
    EXPECT_EQ (events[0].getTimestamp(), 0x100);
    EXPECT_EQ (events[1].getTimestamp(), 0x0FFFFFFF);
    EXPECT_TRUE (events[1].isArtificial());
    EXPECT_FALSE (events[1].isIgnored());
}

TEST (ChannelViews, ChannelCStartsAtCTimesTheSamplesPerChannel)
{
    std::vector<float> buffer (64);
    auto* b = buffer.data();

    const auto v2 = makeChannelViews<2> (b, 64);
    const auto v4 = makeChannelViews<4> (b, 64);
    // The explicit length of 10 replaces the division, so channel 5 starts at 50. Without one, 64
    // samples over 8 channels give 8 each and channel 7 starts at 56.
    const auto v6 = makeChannelViews<6> (b, 64, 10);
    const auto v8 = makeChannelViews<8> (b, 64);
    const auto v16 = makeChannelViews<16> (b, 64);

    EXPECT_EQ (v2[1], b + 32);
    EXPECT_EQ (v4[3], b + 48);
    EXPECT_EQ (v6[5], b + 50);
    EXPECT_EQ (v8[7], b + 56);
    EXPECT_EQ (v16[0], b);
    EXPECT_EQ (v16[15], b + 60);

    // A length that does not divide: the rest lies behind the last channel.
    const auto odd = makeChannelViews<6> (b, 64);
    EXPECT_EQ (odd[5], b + 50);
}

TEST (ParameterForwarders, ValuesAreConvertedAsTheirKindAsks)
{
    struct Flag
    {
        bool on = true;
    } flag;

    // The flag starts true, so this call has to clear it: 0.5 itself still counts as off.
    parameter::forwardBool<Flag, &Flag::on> (&flag, 0.5);
    EXPECT_FALSE (flag.on);
    parameter::forwardBool<Flag, &Flag::on> (&flag, 0.51);
    EXPECT_TRUE (flag.on);

    EXPECT_EQ (parameter::toInt (2.5, 0, 4), 3);
    EXPECT_EQ (parameter::toInt (2.9, 0, 4, false), 2);
    EXPECT_EQ (parameter::toInt (99.0, 0, 4), 4);
    EXPECT_EQ (parameter::toInt (-3.0, 1, 4), 1);
    EXPECT_EQ (parameter::toInt (std::nan (""), 1, 4), 1);
    EXPECT_EQ (parameter::toNormalised (1.5), 1.0f);
    EXPECT_EQ (parameter::toNormalised (-0.5), 0.0f);
    // Infinity is not clamped to the upper end as 1.5 is, but gives 0, much as NaN gives the lower
    // bound in toInt.
    EXPECT_EQ (parameter::toNormalised (std::numeric_limits<double>::infinity()), 0.0f);
    EXPECT_EQ (parameter::toNormalised (0.25), 0.25f);
}

TEST (ParameterForwarders, A256VoiceSetterReachesAllVoicesOutsideRenderingAndOneDuringIt)
{
    PerVoiceData<float, 256> values;
    VoiceHandler handler (true);
    values.bind (&handler);

    parameter::setVoices (values, 0.25f);

    for (int v = 0; v < 256; ++v)
        ASSERT_EQ (values[v], 0.25f) << v;

    handler.voiceIndex = 5;
    parameter::setVoices (values, 0.75f);

    for (int v = 0; v < 256; ++v)
        ASSERT_EQ (values[v], v == 5 ? 0.75f : 0.25f) << v;

    // A value set for all voices (the network's parameter setter) while
    // voice 5 is rendered.
    {
        // The handler still names voice 5 here; the scope overrides that for its duration, so all
        // 256 elements take the value.
        VoiceHandler::ScopedAllVoices all;
        parameter::setVoices (values, 1.0f);
    }

    for (int v = 0; v < 256; ++v)
        ASSERT_EQ (values[v], 1.0f) << v;
}

/*
 * Drives a send effect that copies a sound generator's signal into the buffer of a container
 * elsewhere in the tree, which adds it to the root's output. Most tests use a fixture with a sine
 * whose effect chain holds the send: they add a container, prepare the tree, pick the container by
 * index, and then either render the root or call the send directly and read the container's
 * buffer. Order matters throughout, because the connection is looked up when the index is set and
 * again on a prepare, and the place of the container in the tree decides when the sent signal is
 * heard.
 */
#include "core/tree/effects/EffectProcessorChain.h"
#include "frontend/threads/KillStateHandler.h"
#include "modules/effects/routing/SendEffect.h"
#include "modules/effects/SimpleReverbEffect.h"
#include "modules/generators/SendContainer.h"
#include "tests/core/tree/synth/RootChainTestSupport.h"
#include "tests/modules/effects/MasterEffectRig.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vantor::test
{
namespace
{

constexpr int blockSize = 256;

void set (Processor& p, int index, float value)
{
    p.setAttribute (index, value, dispatch::dontSendNotification);
}

TEST (SendEffect, ANewSendIsSilentAndItsGainReadsInDecibels)
{
    TreeTestController mc;
    SendEffect send (&mc, "Send");

    struct Case
    {
        float set, reads;
    };

    EXPECT_EQ (send.getAttribute (SendEffect::Gain), -100.0f);
    EXPECT_EQ (send.getAttribute (SendEffect::Smoothing), 1.0f);
    EXPECT_EQ (send.getNumChildProcessors(), 1);
    // The modulation chain is the only child and is returned even for an index far beyond the
    // child count.
    EXPECT_EQ (send.getChildProcessor (7)->getId(), "Send Modulation");
    EXPECT_EQ (send.getMatrix().getNumAllowedConnections(), -1);

    // Values under the floor read as the floor, so -250 comes back as -100. NaN must end there
    // too, because a NaN gain would spread into each sample it multiplies.
    for (const auto& c : { Case { -6.0f, -6.0f }, Case { -100.0f, -100.0f }, Case { -250.0f, -100.0f }, Case { 0.0f, 0.0f },
                           Case { std::numeric_limits<float>::quiet_NaN(), -100.0f } })
    {
        set (send, SendEffect::Gain, c.set);
        EXPECT_NEAR (send.getAttribute (SendEffect::Gain), c.reads, 1.0e-4f) << c.set;
    }
}

//==============================================================================
// A root with a source sine (gain 1) whose effect chain holds a send, and
// send containers.
struct Sends : public ::testing::Test
{
    // The send is created with new and handed to the effect chain's handler; the fixture keeps a
    // plain pointer and does not delete it. The body runs after the member initialisers, so sine
    // and send both exist here.
    Sends()
    {
        set (sine, ModulatorSynth::Gain, 1.0f);
        sine.getEffectChain()->getHandler()->add (send, nullptr);
    }

    // Without a second argument the container lands after the sine, so it renders later in the
    // same block. The handler gets the new object, and the returned reference must not be used
    // once the container is removed.
    SendContainer& addContainer (const juce::String& id, Processor* before = nullptr)
    {
        auto* c = new SendContainer (&mc, id);
        mc.getRoot().getHandler()->add (c, before);
        return *c;
    }

    // Apart from setting rate and block size, this makes a send look again for the container its
    // stored index names.
    void prepare() { mc.getRoot().prepareToPlay (44100.0, blockSize); }

    // Blocks of the root; a note starts in the first.
    std::vector<juce::AudioSampleBuffer> renderBlocks (int numBlocks)
    {
        std::vector<juce::AudioSampleBuffer> blocks;
        startEngine (mc);

        for (int i = 0; i < numBlocks; ++i)
            blocks.push_back (i == 0 ? mc.renderRoot (blockSize, { noteOnAt (69, 1, 0) }) : mc.renderRoot (blockSize));

        return blocks;
    }

    // The controller has to be declared before the sine and the send, because their initialisers
    // use it and members are initialised in order of declaration.
    RootTestController mc;
    SineSynth& sine = mc.addSine ("Source");
    SendEffect* send = new SendEffect (&mc, "Send");
};

TEST_F (Sends, TheSendIndexPicksTheNthContainerAndAPrepareFindsOneMadeLater)
{
    auto& first = addContainer ("Aux1");
    prepare();

    // The index counts from 1, and 0 means unconnected. Setting it looks the container up at once
    // when this is done on the message thread.
    set (*send, SendEffect::SendIndex, 1.0f);
    EXPECT_EQ (send->getConnectedContainer(), &first);

    // With one container there is no second, so the send lets go of the first instead of keeping
    // it. The index itself is kept, so that a later prepare can still resolve it.
    set (*send, SendEffect::SendIndex, 2.0f);
    EXPECT_EQ (send->getConnectedContainer(), nullptr);
    EXPECT_EQ (send->getAttribute (SendEffect::SendIndex), 2.0f);

    auto& second = addContainer ("Aux2");
    // Adding a container does not tell the send about it; only the prepare that follows does.
    EXPECT_EQ (send->getConnectedContainer(), nullptr);
    prepare();
    EXPECT_EQ (send->getConnectedContainer(), &second);

    set (*send, SendEffect::SendIndex, 0.0f);
    EXPECT_EQ (send->getConnectedContainer(), nullptr);

    // A restored send: its container comes later in the tree.
    set (*send, SendEffect::Gain, -6.0f);
    set (*send, SendEffect::SendIndex, 2.0f);
    const auto tree = send->exportAsValueTree();
    EXPECT_EQ ((int) tree.getProperty ("SendIndex"), 2);
    EXPECT_NEAR ((double) tree.getProperty ("Gain"), -6.0, 1.0e-4);

    SendEffect restored (&mc, "Restored");
    // With the second container gone, index 2 names nothing during the restore. Aux3 then takes
    // the second place and is found by the restored send's own prepare, although that send was
    // never added to the tree.
    mc.getRoot().getHandler()->remove (&second);
    restored.restoreFromValueTree (tree);
    EXPECT_EQ (restored.getConnectedContainer(), nullptr);
    EXPECT_NEAR (restored.getAttribute (SendEffect::Gain), -6.0f, 1.0e-4f);

    addContainer ("Aux3");
    restored.prepareToPlay (44100.0, blockSize);
    EXPECT_NE (restored.getConnectedContainer(), nullptr);

    // Missing values: 0 dB, unconnected, smoothing on.
    restored.restoreFromValueTree (juce::ValueTree ("Processor"));
    // This differs from a newly built send, which reads -100 dB until a gain is set.
    EXPECT_EQ (restored.getAttribute (SendEffect::Gain), 0.0f);
    EXPECT_EQ (restored.getConnectedContainer(), nullptr);
    EXPECT_EQ (restored.getAttribute (SendEffect::Smoothing), 1.0f);
}

TEST_F (Sends, OnAnAudioThreadTheSendIndexConnectsLaterOnTheMessageThread)
{
    // A learned controller or a script callback sets the index during a
    // block: the tree walk (a lock and heap calls) is left to the message
    // thread.
    auto& container = addContainer ("Aux");
    prepare();
    startEngine (mc);

    // The thread registers itself as an audio thread first, so the index change is handled as one
    // made during a block. It is joined before the checks, and the test thread pumps no messages
    // until pumpUntil, so a connection found before that could only have been made on the audio
    // thread.
    std::thread audio ([&]
    {
        mc.getKillStateHandler().registerAudioThread();
        set (*send, SendEffect::SendIndex, 1.0f);
    });

    audio.join();
    EXPECT_EQ (send->getAttribute (SendEffect::SendIndex), 1.0f);
    EXPECT_EQ (send->getConnectedContainer(), nullptr) << "connected on the audio thread";
    EXPECT_TRUE (pumpUntil ([&] { return send->getConnectedContainer() == &container; }, 5000)) << "the message thread connects";
}

TEST_F (Sends, TheOffsetPicksTheContainerChannelsAndOnlyStereoBlocksSendTheirSecondChannel)
{
    struct Case
    {
        int containerChannels, offset, blockChannels;
        std::vector<int> written; // container channels that receive channel 0, then channel 1
    };

    // The offset is limited so that a stereo pair still fits: with six channels and offset 9 it
    // becomes 6 - 2 = 4, which writes channels 4 and 5. With two channels, offsets 5 and -1 both
    // become 0. Blocks of one or four channels send their first channel only, and a container of
    // one channel has no room for a second.
    const Case cases[] = {
        { 2, 0, 2, { 0, 1 } }, { 2, 5, 2, { 0, 1 } }, { 2, -1, 2, { 0, 1 } }, { 6, 3, 2, { 3, 4 } }, { 6, 9, 2, { 4, 5 } },
        { 2, 0, 1, { 0 } }, { 2, 0, 4, { 0 } }, { 1, 3, 2, { 0 } },
    };

    auto& container = addContainer ("Aux");
    prepare();
    set (*send, SendEffect::SendIndex, 1.0f);
    // Without smoothing the gain has its full value from the first sample on, so the first and
    // last samples can both be compared exactly.
    set (*send, SendEffect::Smoothing, 0.0f);
    set (*send, SendEffect::Gain, 0.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.containerChannels) + " channels, offset " + juce::String (c.offset) + ", block of " + juce::String (c.blockChannels));
        // Changing the matrix's source count also resizes the send buffer, so the buffer is
        // fetched and checked after this call.
        container.getMatrix().setNumSourceChannels (c.containerChannels);
        auto& buffer = container.getSendBuffer();
        ASSERT_EQ (buffer.getNumChannels(), c.containerChannels);
        ASSERT_EQ (buffer.getNumSamples(), blockSize);
        buffer.clear();

        set (*send, SendEffect::ChannelOffset, (float) c.offset);

        // Channel k of the block holds k + 1.
        auto block = signal (blockSize, [] (int ch, int) { return (float) (ch + 1); }, c.blockChannels);
        send->applyEffect (block, 0, blockSize);

        for (int ch = 0; ch < c.containerChannels; ++ch)
        {
            // k is the block channel that lands in container channel ch. For written { 3, 4 }
            // channel 4 gives k = 1 and an expected 2. A channel not in the list gives k equal to
            // the list's size, and so an expected 0.
            const auto k = (int) std::distance (c.written.begin(), std::find (c.written.begin(), c.written.end(), ch));
            const auto expected = k < (int) c.written.size() ? (float) (k + 1) : 0.0f;
            EXPECT_EQ (buffer.getSample (ch, 0), expected) << "container channel " << ch;
            EXPECT_EQ (buffer.getSample (ch, blockSize - 1), expected) << "container channel " << ch;
        }

        // The block itself passes unchanged.
        EXPECT_EQ (block.getSample (0, 10), 1.0f);
    }
}

// The sine's output, and the sends' part of it, block by block: a send
// rendered before its container is heard in the same block, one rendered
// after it a block later.
TEST_F (Sends, ASendBeforeItsContainerIsHeardInTheSameBlockOneAfterItABlockLater)
{
    constexpr int numBlocks = 6;

    // The dry sine: the send at its start (silent).
    std::vector<juce::AudioSampleBuffer> dry;
    {
        RootTestController other;
        auto& s = other.addSine ("Source");
        set (s, ModulatorSynth::Gain, 1.0f);
        other.getRoot().prepareToPlay (44100.0, blockSize);
        startEngine (other);

        for (int i = 0; i < numBlocks; ++i)
            dry.push_back (i == 0 ? other.renderRoot (blockSize, { noteOnAt (69, 1, 0) }) : other.renderRoot (blockSize));
    }

    for (bool containerFirst : { false, true })
    {
        SCOPED_TRACE (containerFirst ? "container first" : "container after the sine");
        RootTestController root;
        auto& s = root.addSine ("Source");
        set (s, ModulatorSynth::Gain, 1.0f);
        auto* sendFx = new SendEffect (&root, "Send");
        s.getEffectChain()->getHandler()->add (sendFx, nullptr);
        // Placed before the sine, the container has already rendered by the time the send writes
        // to it. With nullptr it goes after the sine and renders what was sent moments ago.
        root.getRoot().getHandler()->add (new SendContainer (&root, "Aux"), containerFirst ? &s : nullptr);
        root.getRoot().prepareToPlay (44100.0, blockSize);

        set (*sendFx, SendEffect::Smoothing, 0.0f);
        set (*sendFx, SendEffect::Gain, 0.0f);
        set (*sendFx, SendEffect::SendIndex, 1.0f);
        ASSERT_NE (sendFx->getConnectedContainer(), nullptr);
        startEngine (root);

        for (int i = 0; i < numBlocks; ++i)
        {
            const auto out = i == 0 ? root.renderRoot (blockSize, { noteOnAt (69, 1, 0) }) : root.renderRoot (blockSize);

            for (int ch = 0; ch < 2; ++ch)
                for (int j = 0; j < blockSize; ++j)
                {
                    // In block 3 a container placed first adds dry block 2 to dry block 3, and one
                    // placed last adds dry block 3 to itself. In block 0 a container placed first
                    // has received nothing yet, so only the dry signal is heard.
                    const auto sent = containerFirst ? (i > 0 ? dry[(size_t) i - 1].getSample (ch, j) : 0.0f) : dry[(size_t) i].getSample (ch, j);
                    ASSERT_NEAR (out.getSample (ch, j), dry[(size_t) i].getSample (ch, j) + sent, 1.0e-6f) << "block " << i << ", channel " << ch << ", sample " << j;
                }
        }

        // A silent sine would satisfy all the comparisons above, so the dry signal must be shown
        // to be audible.
        EXPECT_GT (dry[2].getMagnitude (0, 0, blockSize), 0.1f);
    }
}

TEST_F (Sends, SoftBypassFadesTheSendOutOverOneBlockAndBackIn)
{
    auto& container = addContainer ("Aux");
    prepare();
    set (*send, SendEffect::Smoothing, 0.0f);
    set (*send, SendEffect::Gain, 0.0f);
    set (*send, SendEffect::SendIndex, 1.0f);

    auto& buffer = container.getSendBuffer();

    // One block through the send as its effect chain renders it; the
    // container's buffer is read and emptied.
    const auto block = [&]
    {
        buffer.clear();
        auto input = signal (blockSize, [] (int, int) { return 1.0f; });
        send->renderAllChains (input, 0, blockSize);
        send->renderWholeBuffer (input);
        EXPECT_NEAR (input.getSample (0, blockSize / 2), 1.0f, 1.0e-6f) << "the signal passes (the bypass crossfade of wet and dry)";
        // The next call clears the container's buffer, so the result has to be a copy of its own.
        juce::AudioSampleBuffer copy (buffer);
        return copy;
    };

    EXPECT_EQ (block().getSample (0, 100), 1.0f);

    // The fade takes exactly one block. A linear ramp over 256 samples stands at 1 - 128 / 256 =
    // 0.5 in the middle and at about 0.004 on the last sample, which is under the limit of 0.01.
    send->setBypassed (true);
    auto fading = block();
    EXPECT_EQ (fading.getSample (0, 0), 1.0f);
    EXPECT_NEAR (fading.getSample (1, blockSize / 2), 0.5f, 0.01f);
    EXPECT_LT (fading.getSample (0, blockSize - 1), 0.01f);

    // Once the fade is over the send must be exactly silent, not just very quiet.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (block().getMagnitude (0, blockSize), 0.0f) << i;

    // The way back mirrors the fade: it starts at 0, passes 0.5 in the middle, and the block after
    // it is at exactly full level again.
    send->setBypassed (false);
    auto rising = block();
    EXPECT_EQ (rising.getSample (0, 0), 0.0f);
    EXPECT_NEAR (rising.getSample (1, blockSize / 2), 0.5f, 0.01f);
    EXPECT_GT (rising.getSample (0, blockSize - 1), 0.99f);
    EXPECT_EQ (block().getSample (1, 3), 1.0f);
}

TEST_F (Sends, GainChangesRampOverEightyMillisecondsOfBlocks)
{
    auto& container = addContainer ("Aux");
    prepare();
    set (*send, SendEffect::Gain, 0.0f);
    set (*send, SendEffect::SendIndex, 1.0f);
    // Smoothing is on here, so without this prepare the gain could still be rising from its silent
    // start when the downward ramp is measured.
    send->prepareToPlay (44100.0, blockSize); // the gain stands at 0 dB

    // floor (44100 / 256 x 0.08) = 13 blocks.
    set (*send, SendEffect::Gain, -100.0f);
    float last = 1.0f;

    // Thirteen blocks are 3328 samples, about 75 ms, because the block count is rounded down. The
    // end of each block must lie below the end of the one before, so a gain that jumps at once or
    // stalls on the way fails.
    for (int i = 0; i < 13; ++i)
    {
        // Emptied each time, so that the last sample shows this block's send alone.
        container.getSendBuffer().clear();
        auto input = signal (blockSize, [] (int, int) { return 1.0f; });
        send->applyEffect (input, 0, blockSize);
        const auto end = container.getSendBuffer().getSample (0, blockSize - 1);
        EXPECT_LT (end, last) << i;
        last = end;
    }

    EXPECT_LT (last, 0.01f);
}

TEST_F (Sends, AContainerWaitingForItsDeletionIsNotWrittenAgain)
{
    auto& container = addContainer ("Aux");
    prepare();
    set (*send, SendEffect::Smoothing, 0.0f);
    set (*send, SendEffect::Gain, 0.0f);
    set (*send, SendEffect::SendIndex, 1.0f);
    startEngine (mc);

    juce::AudioSampleBuffer block (noiseSignal (2, blockSize));
    send->applyEffect (block, 0, blockSize);
    // JUCE's buffer sets this flag in clear() and drops it when samples are written, so it reveals
    // a write without comparing any samples.
    ASSERT_FALSE (container.getSendBuffer().hasBeenCleared()) << "the container in the tree receives";

    // The module removal marks it and deletes it later on the message
    // thread, maybe while a block runs: that block leaves it alone.
    container.getSendBuffer().clear();
    container.setPendingDeleteRecursive (true);
    send->applyEffect (block, 0, blockSize);
    EXPECT_TRUE (container.getSendBuffer().hasBeenCleared());
    // The mark was set by hand and no removal is under way, so it is taken back before the fixture
    // is torn down.
    container.setPendingDeleteRecursive (false);
}

TEST_F (Sends, AContainerWhoseBufferStayedClearAddsNothing)
{
    addContainer ("Aux");
    prepare();
    set (*send, SendEffect::SendIndex, 1.0f); // no gain set: silent
    startEngine (mc);

    VantorEventBuffer noEvents;
    juce::AudioSampleBuffer out (2, blockSize);
    out.clear();

    // The sine is processor 0 of the root and the container, added after it, is processor 1.
    auto* container = dynamic_cast<SendContainer*> (mc.getRoot().getHandler()->getProcessor (1));
    ASSERT_NE (container, nullptr);
    container->renderNextBlockWithModulators (out, noEvents);
    // The flag is still set, so the container skipped the output entirely instead of adding zeros
    // to it.
    EXPECT_TRUE (out.hasBeenCleared());

    // The container's own stored values are fixed.
    EXPECT_EQ (container->getAttribute (ModulatorSynth::Gain), 1.0f);
    EXPECT_EQ (container->getAttribute (ModulatorSynth::VoiceLimit), 1.0f);
    // The attribute can be written, but the exported gain stays at 1.
    set (*container, ModulatorSynth::Gain, 0.25f);
    EXPECT_EQ ((double) container->exportAsValueTree().getProperty ("Gain"), 1.0);
}

TEST_F (Sends, AContainersReverbTailSoundsOnAfterTheSendStops)
{
    auto& container = addContainer ("Aux");
    // The reverb goes in before prepare(), so that it is prepared along with the rest of the tree.
    container.getEffectChain()->getHandler()->add (new SimpleReverbEffect (&mc, "Reverb"), nullptr);
    prepare();
    set (*send, SendEffect::Smoothing, 0.0f);
    set (*send, SendEffect::Gain, 0.0f);
    set (*send, SendEffect::SendIndex, 1.0f);
    startEngine (mc);

    // Together with the eight blocks below, the reverb is fed for 9 x 256 = 2304 samples, about 52
    // ms.
    mc.renderRoot (blockSize, { noteOnAt (69, 1, 0) });

    for (int i = 0; i < 8; ++i)
        mc.renderRoot (blockSize);

    // The note ends and the send stops: the container's buffer receives
    // nothing, but its reverb still writes into it.
    set (*send, SendEffect::Gain, -100.0f);
    mc.renderRoot (blockSize, { noteOffAt (69, 1, 0) });
    mc.renderRoot (blockSize);
    // No voice sounds any more, so the level measured below can come only from the container's
    // reverb.
    EXPECT_EQ (sine.getNumActiveVoices(), 0);

    const auto tail = mc.renderRoot (blockSize);
    EXPECT_GT (tail.getRMSLevel (0, 0, blockSize), 1.0e-4f);
}

} // namespace
} // namespace vantor::test

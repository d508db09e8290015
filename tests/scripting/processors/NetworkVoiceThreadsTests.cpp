// The voice killer of a scripted synthesiser registered and deleted on the
// message thread while the audio thread plays the generator and the
// network ends voices through it: the audio thread reaches the killer only
// through the network's reference, which changes and ends under the
// holder's network lock.

#include "tests/scripting/processors/NetworkVoiceTestSupport.h"
#include "tests/scripting/processors/ScriptProcessorTestSupport.h"

#include "core/tree/modulation/ModulatorChain.h"
#include "modules/modulators/NodalisVoiceKiller.h"
#include "scripting/processors/JavascriptSynthesiser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{
namespace
{

JavascriptProcessor::SnippetResult compileOnInit (JavascriptProcessor& p, const juce::String& onInit)
{
    p.getCallbackDocument (0)->setTextNow (onInit);
    std::optional<JavascriptProcessor::SnippetResult> result;
    p.compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { result.emplace (r); });
    EXPECT_TRUE (pumpUntil ([&] { return result.has_value(); })) << "the compilation's result on the message thread";
    return result.value_or (JavascriptProcessor::SnippetResult (juce::Result::fail ("no result"), -1));
}

} // namespace

TEST (NetworkVoiceThreads, AKillerRegisteredAndDeletedWhileTheNetworkEndsVoicesThroughIt)
{
    ScriptTestController mc;
    auto* synth = new JavascriptSynthesiser (&mc, "Synth", 8);
    mc.getRootChain()->getHandler()->add (synth, nullptr);
    synth->prepareToPlay (44100.0, 512);

    ASSERT_TRUE (compileOnInit (*synth, "const var dsp = Engine.createDspNetwork(\"dsp\");").r.wasOk());
    auto* n = synth->getActiveNetwork();
    ASSERT_NE (n, nullptr);
    addVoiceProbe (*n, 0.25f);
    synth->prepareToPlay (44100.0, 512);
    startEngine (mc);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    // The audio thread: a note per block, and a node's reset of each
    // voice it plays (as a voice_manager does, under the holder's lock).
    std::thread audio ([&]
    {
        std::uint16_t id = 1;

        while (! stop.load())
        {
            const juce::ScopedLock sl (mc.getAudioLock());
            renderBlock (*synth, 256, { noteOnAt (60 + id % 12, id, 0) });
            ++id;

            const SpinReadWriteLock::ScopedTryRead rl (synth->getNetworkLock());

            if (rl.holdsLock())
            {
                auto& handler = *n->getRootVoiceHandler();

                for (int v = 0; v < 8; ++v)
                {
                    const nodalis::VoiceHandler::ScopedVoiceSetter voice (handler, v);
                    handler.sendVoiceResetMessage();
                }
            }

            blocks.fetch_add (1);
        }
    });

    auto waitForBlocks = [&] (int more)
    {
        const auto target = blocks.load() + more;
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;

        while (blocks.load() < target && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();

        return blocks.load() >= target;
    };

    bool allBlocks = true;

    for (int round = 0; round < 4; ++round)
    {
        auto* killer = new NodalisVoiceKiller (&mc, "Killer" + juce::String (round), synth->getVoiceAmount(), Modulation::GainMode);

        {
            const juce::ScopedLock sl (mc.getAudioLock());
            synth->getGainChain()->getHandler()->add (killer, nullptr);
        }

        killer->registerWithOwner();
        EXPECT_TRUE (killer->isRegistered());
        allBlocks = waitForBlocks (20) && allBlocks;

        {
            const juce::ScopedLock sl (mc.getAudioLock());
            synth->getGainChain()->getHandler()->remove (killer, false);
        }

        // Deleted outside the audio lock, as the module tree deletes a
        // removed module, while blocks go on.
        delete killer;
        allBlocks = waitForBlocks (20) && allBlocks;
    }

    stop.store (true);
    audio.join();

    EXPECT_TRUE (allBlocks) << "the audio thread rendered 20 blocks after each change within 10 s";
    EXPECT_EQ (n->getRootVoiceHandler()->voiceResetter.get(), nullptr) << "the deleted killer is no longer referenced";
    EXPECT_EQ (synth->getVoiceKiller(), nullptr);
}

} // namespace vantor::test

// The voice killer of a scripted synthesiser registered and deleted on the
// message thread while the audio thread plays the generator and the
// network ends voices through it: the audio thread reaches the killer only
// through the network's reference, which changes and ends under the
// holder's network lock. A polyphonic script effect asked from another
// thread to reset all its voices (a voice-manager panel's panic) while the
// audio thread starts and ends voices: only the audio thread writes its
// voice list.

#include "tests/scripting/processors/NetworkVoiceTestSupport.h"
#include "tests/scripting/processors/ScriptProcessorTestSupport.h"

#include "core/tree/modulation/ModulatorChain.h"
#include "modules/modulators/NodalisVoiceKiller.h"
#include "core/tree/effects/EffectProcessorChain.h"
#include "scripting/processors/JavascriptPolyphonicEffect.h"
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

TEST (NetworkVoiceThreads, APanicFromAnotherThreadWhileTheAudioThreadStartsAndEndsVoices)
{
    ScriptTestController mc;
    SineSynth synth (&mc, "Sine", 8);
    auto* fx = new JavascriptPolyphonicEffect (&mc, "PolyFX", synth.getVoiceAmount());
    synth.getEffectChain()->getHandler()->add (fx, nullptr);
    synth.prepareToPlay (44100.0, 512);
    ASSERT_TRUE (compileOnInit (*fx, "const var dsp = Engine.createDspNetwork(\"dsp\");").r.wasOk());
    ASSERT_NE (fx->getActiveNetwork(), nullptr);
    synth.prepareToPlay (44100.0, 512);
    startEngine (mc);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    // The audio thread: a note on and the previous note off per block, the
    // network ending one of the listed voices now and then.
    std::thread audio ([&]
    {
        std::uint16_t id = 1;

        while (! stop.load())
        {
            const juce::ScopedLock sl (mc.getAudioLock());
            renderBlock (synth, 256, { noteOnAt (60 + id % 12, id, 0), noteOffAt (60 + (id - 1) % 12, (std::uint16_t) (id - 1), 8) });

            if (id % 3 == 0)
                fx->handleVoiceReset (false, id % 8);

            ++id;
            blocks.fetch_add (1);
        }
    });

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    int panics = 0, largest = 0;

    // On a loaded machine the audio thread may render its 200 blocks before
    // this thread first runs: the panics go on until some met its blocks.
    while ((blocks.load() < 200 || panics < 50) && juce::Time::getMillisecondCounter() < deadline)
    {
        fx->handleVoiceReset (true, -1);
        largest = juce::jmax (largest, fx->countActiveVoices());
        ++panics;
        std::this_thread::yield();
    }

    const auto rendered = blocks.load();
    stop.store (true);
    audio.join();

    EXPECT_GE (rendered, 200) << "the audio thread rendered 200 blocks within 10 s";
    EXPECT_GE (panics, 50) << "the other thread panicked 50 times within 10 s";
    // A stolen voice starts again without its reset: the list may hold a
    // voice twice, never more entries than it has.
    EXPECT_LE (largest, ActiveVoiceList::maxVoices) << "a count no list holds";

    // A last panic, then the audio thread's next block empties the list
    // (and starts the block's voice).
    fx->handleVoiceReset (true, -1);
    EXPECT_EQ (fx->countActiveVoices(), 0);
    renderBlock (synth, 256, { VantorEvent (VantorEvent::Type::AllNotesOff, 0, 0, 1), noteOnAt (72, 60000, 0) });
    EXPECT_EQ (fx->countActiveVoices(), 1);
}

} // namespace vantor::test

// Scripted modulators added to and removed from a generator's gain chain,
// and deleted, while the audio thread plays notes through that generator:
// the envelope whose network's voice manager ends voices through the
// module, the time-variant modulator whose processBlock writes the values
// and the voice-start modulator whose onVoiceStart gives them. The chain
// changes under the audio lock; the deletion runs outside it while blocks
// go on, so the audio thread must never reach a deleted module (its
// networks' reference to the module as their voice resetter included).

#include "tests/scripting/processors/ScriptProcessorTestSupport.h"

#include "core/tree/modulation/ModulatorChain.h"
#include "scripting/processors/JavascriptModulators.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace vantor::test
{
namespace
{

bool compileWithBodies (JavascriptProcessor& p, const std::vector<std::pair<int, juce::String>>& bodies)
{
    for (const auto& [index, body] : bodies)
    {
        auto* d = p.getCallbackDocument (index);

        if (index == 0)
            d->setTextNow (body);
        else
            d->setTextNow ("function " + d->getCallbackId().toString() + "(" + d->getParameterNames().joinIntoString (", ") + ")\n{\n" + body
                           + "\n}\n");
    }

    std::optional<JavascriptProcessor::SnippetResult> result;
    p.compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { result.emplace (r); });
    EXPECT_TRUE (pumpUntil ([&] { return result.has_value(); })) << "the compilation's result on the message thread";
    return result.has_value() && result->r.wasOk();
}

const char* const envelopeNetwork = R"(const var dsp = Engine.createDspNetwork("dsp");
const var add = dsp.createAndAdd("math.add", "add", "dsp");
const var env = dsp.createAndAdd("envelope.ahdsr", "env", "dsp");
const var vm = dsp.createAndAdd("envelope.voice_manager", "vm", "dsp");
env.connectTo(vm.getParameter("Kill Voice"), 1);
dsp.setParameterDataFromJSON({ "add.Value": 1.0, "env.Attack": 1.0, "env.Sustain": 0.5, "env.Release": 5.0 });
)";

// A compiled modulator of each type, not yet in a chain.
std::unique_ptr<Processor> makeModulator (MainController& mc, int type, const juce::String& id)
{
    using Env = JavascriptEnvelopeModulator;
    using TimeVariant = JavascriptTimeVariantModulator;
    using VoiceStart = JavascriptVoiceStartModulator;

    switch (type)
    {
        case 0:
        {
            auto m = std::make_unique<Env> (&mc, id, 8, Modulation::GainMode);
            EXPECT_TRUE (compileWithBodies (*m, { { Env::onInit, envelopeNetwork } })) << m->getLastError();
            EXPECT_NE (m->getActiveNetwork(), nullptr);
            return m;
        }
        case 1:
        {
            auto m = std::make_unique<TimeVariant> (&mc, id, Modulation::GainMode);
            EXPECT_TRUE (compileWithBodies (*m, { { TimeVariant::processBlockCallback,
                                                    "for (var i = 0; i < buffer.length; i++) buffer[i] = 0.5;" } }))
                << m->getLastError();
            return m;
        }
        default:
        {
            auto m = std::make_unique<VoiceStart> (&mc, id, 8, Modulation::GainMode);
            EXPECT_TRUE (compileWithBodies (*m, { { VoiceStart::onVoiceStart, "return 0.5;" } })) << m->getLastError();
            return m;
        }
    }
}

} // namespace

TEST (ScriptModulatorThreads, ModulatorsAddedRemovedAndDeletedWhileTheGeneratorPlays)
{
    ScriptTestController mc;
    auto* synth = new SineSynth (&mc, "Sine", 8);
    mc.getRootChain()->getHandler()->add (synth, nullptr);
    synth->addHoldEnvelope();
    synth->prepareToPlay (44100.0, 512);

    // Compiled before the engine runs (at once on this thread).
    constexpr int numRounds = 3;
    std::vector<std::unique_ptr<Processor>> modules;

    for (int round = 0; round < numRounds; ++round)
        for (int type = 0; type < 3; ++type)
            modules.push_back (makeModulator (mc, type, "Script" + juce::String (round) + juce::String (type)));

    startEngine (mc);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    // The audio thread: a new note in every block, the previous one ended.
    std::thread audio ([&]
    {
        std::uint16_t id = 1;

        while (! stop.load())
        {
            {
                const juce::ScopedLock sl (mc.getAudioLock());
                renderBlock (*synth, 256, { noteOffAt (60 + (id - 1) % 12, (std::uint16_t) (id - 1), 0), noteOnAt (60 + id % 12, id, 16) });
            }

            ++id;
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
    auto* gain = synth->getGainChain();

    for (auto& owned : modules)
    {
        auto* m = owned.get();

        {
            const juce::ScopedLock sl (mc.getAudioLock());
            gain->getHandler()->add (owned.release(), nullptr);
        }

        allBlocks = waitForBlocks (20) && allBlocks;

        {
            const juce::ScopedLock sl (mc.getAudioLock());
            gain->getHandler()->remove (m, false);
        }

        // Deleted outside the audio lock, as the module tree deletes a
        // removed module, while blocks go on.
        delete m;
        allBlocks = waitForBlocks (20) && allBlocks;
    }

    stop.store (true);
    audio.join();

    EXPECT_TRUE (allBlocks) << "the audio thread rendered 20 blocks after each change within 10 s";
    EXPECT_EQ (gain->getHandler()->getNumProcessors(), 1) << "only the hold envelope stays";
}

} // namespace vantor::test

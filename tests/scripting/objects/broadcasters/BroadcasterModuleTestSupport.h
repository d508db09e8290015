#pragma once

// The instrument of the broadcaster's module-source tests: two sines (the
// first with an LFO in its gain chain, the second with an equaliser among
// its effects) and a sampler with one sample, beside a running script module (the
// content test module) whose targets write into its "log". The dispatch
// system's flush (the pooled updater's tick in the product) is driven by
// hand.
//
// Threads: the message thread (the tests' main thread).

#include "core/pools/PoolReference.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "modules/effects/filters/CurveEq.h"
#include "modules/generators/BasicGenerators.h"
#include "modules/modulators/LfoModulator.h"
#include "sampler/module/ModulatorSampler.h"
#include "scripting/objects/broadcasters/ScriptBroadcaster.h"
#include "scripting/objects/broadcasters/ScriptBroadcasterSources.h"
#include "tests/core/pools/PoolTestData.h"
#include "tests/sampler/sound/SamplerSoundTestSupport.h"
#include "tests/scripting/content/ContentTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{

using ScriptingObjects::ScriptBroadcaster;

inline juce::String joinedEntries (const juce::var& list)
{
    juce::StringArray entries;

    if (auto* a = list.getArray())
        for (const auto& v : *a)
            entries.add (v.toString().removeCharacters (" \r\n\t"));

    return entries.joinIntoString (" ");
}

struct ModuleSources
{
    // The modules are made before the engine runs (a sampler made later
    // sets itself up on the sample-loading thread).
    explicit ModuleSources (const juce::String& onInit)
    {
        auto* root = mc.getMainSynthChain();

        for (auto* id : { "Sine1", "Sine2" })
        {
            auto* s = new vantor::SineSynth (&mc, id, 2);
            root->getHandler()->add (s, nullptr);
            sines.add (s);
        }

        lfo = new LfoModulator (&mc, "LFO", Modulation::GainMode);
        sines[0]->getGainChain()->getHandler()->add (lfo, nullptr);

        eq = new CurveEq (&mc, "EQ");
        sines[1]->getEffectChain()->getHandler()->add (eq, nullptr);

        writeAudioFile (folder.getChildFile ("a.wav"), makeRampAudio (2, 3000));
        writeAudioFile (folder.getChildFile ("b.wav"), makeRampAudio (2, 3000));
        sampler = new ModulatorSampler (&mc, "Sampler", 4);
        root->getHandler()->add (sampler, nullptr);
        sampler->getSampleMap()->load (mapOf ({ sampleTree ("a.wav", 0, 60) }));

        guard.setRootVoices (&voices);
        module.doc ("onInit").setTextNow ("var log = [];\nfunction note(x) { log.push(trace(x)); }\n" + onInit);
        const auto r = compileAndWait (module);
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
        audio.runBlocks (1);
        audio.startContinuous();

        // The map's own change notification of the load.
        pumpFor (30);
    }

    ~ModuleSources()
    {
        // Deferred module work (a generator's bypass kills its voices on the
        // sample-loading thread) ends while the audio still runs, before the
        // modules go.
        auto& sm = mc.getSampleManager();
        EXPECT_TRUE (pumpUntil ([&]
        {
            for (auto* s : sines)
                if (sm.hasPendingFunction (s))
                    return false;

            return ! sm.hasPendingFunction (sampler) && ! sm.isPreloading();
        }, 10000)) << "the sample-loading thread's module work never ended";

        audio.stopContinuous();
        pool.stopThreadAndDiscardTasks();
        guard.setRootVoices (nullptr);
        folder.deleteRecursively();
    }

    juce::ValueTree sampleTree (const juce::String& file, int lo, int hi)
    {
        juce::ValueTree s ("sample");
        s.setProperty ("FileName", folder.getChildFile (file).getFullPathName(), nullptr);
        s.setProperty ("Root", 60, nullptr);
        s.setProperty ("LoKey", lo, nullptr);
        s.setProperty ("HiKey", hi, nullptr);
        s.setProperty ("LoVel", 0, nullptr);
        s.setProperty ("HiVel", 127, nullptr);
        s.setProperty ("RRGroup", 1, nullptr);
        return s;
    }

    static juce::ValueTree mapOf (std::initializer_list<juce::ValueTree> samples)
    {
        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", "Test", nullptr);
        map.setProperty ("RRGroupAmount", 1, nullptr);

        for (const auto& s : samples)
            map.appendChild (s, nullptr);

        return map;
    }

    ScriptBroadcaster& bc (const char* name = "bc")
    {
        auto* b = dynamic_cast<ScriptBroadcaster*> (module.global (name).getObject());

        if (b == nullptr)
            throw std::runtime_error ("no broadcaster");

        return *b;
    }

    void run (const juce::String& code)
    {
        const auto r = module.run (code);
        EXPECT_TRUE (r.wasOk()) << code << ": " << r.getErrorMessage();
    }

    juce::String log (const char* name = "log") { return joinedEntries (module.global (name)); }
    int logSize (const char* name = "log") { return module.globalSize (name); }
    void clearLog() { run ("log = [];"); }

    // Waits for at least n entries (the script thread delivers them).
    bool waitForLog (int n, const char* name = "log")
    {
        return pumpUntil ([&] { return logSize (name) >= n; }, 5000);
    }

    // The dispatch system's flush of the modules' attribute and bypass
    // changes (the pooled updater's tick), then the script thread's work.
    void flushDispatch() { mc.getProcessorHandler().timerCallback(); }

    juce::File folder = makeTemporaryFolder ("broadcastermodules");
    ScriptTestController mc;
    MainController::KillStateHandler& guard { mc.getKillStateHandler() };
    Pool& pool { mc.getJavascriptThreadPool() };
    FadingVoices voices { 2 };
    HostAudioThread audio { guard, &voices };
    ContentTestModule module { &mc };
    juce::Array<vantor::SineSynth*> sines;
    LfoModulator* lfo = nullptr;
    CurveEq* eq = nullptr;
    ModulatorSampler* sampler = nullptr;
};

inline const char* const parameterBroadcaster = "var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"processorId\", \"parameterId\", \"value\"]});\n"
                                         "bc.addListener(0, \"t\", function(m, p, v) { note([m, p, v]); });\n";

} // namespace vantor::test

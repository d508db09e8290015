// Script modules and the chains that hold them, in the processor built as
// the plug-in builds it: a script MIDI processor, a script voice-start
// modulator and a script master effect that join a generator's chains while
// a host plays compile there and run (their onInit makes a knob, their
// callbacks count their calls), also when a running script adds them; a
// preset that holds them compiles each script once, after its text and its
// control values are restored, before the host's first block and while a
// host plays.

#include "tests/frontend/presets/PresetLoadingSupport.h"

#include "core/files/GlobalScriptCompileBroadcaster.h"
#include "core/tree/chains/ModuleCreation.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "tests/frontend/threads/EngineThreadsSupport.h"
#include "tests/scripting/processors/ScriptCallbackDocuments.h"

#include <map>
#include <utility>
#include <vector>

namespace vantor
{
namespace
{

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// One kind of script module: its type, the generator chain it goes into
// (0 MIDI, 1 gain, 3 effects) and the callback that counts its calls.
struct ScriptKind
{
    const char* type;
    int chainIndex;
    const char* id;
    int countingCallback;
};

const ScriptKind scriptKinds[] = {
    { "ScriptProcessor", 0, "Midi Script", 1 },           // onNoteOn
    { "ScriptVoiceStartModulator", 1, "Gain Script", 1 }, // onVoiceStart
    { "ScriptFX", 3, "FX Script", 2 },                    // processBlock
};

const juce::String knobInit = "const var Knob = Content.addKnob(\"Knob\", 0, 0);\nvar calls = 0;\n";

// Where a callback must answer a value (onVoiceStart) it answers full gain.
void setScript (JavascriptProcessor& p, const ScriptKind& kind)
{
    test::setCallbackBody (p, 0, knobInit);
    test::setCallbackBody (p, kind.countingCallback, juce::String ("calls = calls + 1;\n") + (kind.chainIndex == 1 ? "return 1.0;" : ""));
}

juce::var globalOf (MainController& mc, JavascriptProcessor& p, const char* name)
{
    const juce::ScopedLock sl (mc.getJavascriptThreadPool().getLock());
    auto* engine = p.getEngine();
    return engine != nullptr ? engine->getRootObject()->getProperty (name) : juce::var();
}

JavascriptProcessor* scriptIn (FrontendProcessor& p, const juce::String& id)
{
    return dynamic_cast<JavascriptProcessor*> (Processor::findProcessorWithId (p.getRootChain(), id));
}

// A preset of one sine generator that holds every kind of script module
// with its script, the knob of each stored at 0.75.
juce::ValueTree presetWithScriptModules()
{
    auto source = test::createProcessorWithoutInterface();
    auto* sine = createAndAddProcessor (source->getRootChain(), "SineSynth", -1, "Sine");
    EXPECT_NE (sine, nullptr);

    for (const auto& kind : scriptKinds)
    {
        auto* script = dynamic_cast<JavascriptProcessor*> (createAndAddProcessor (sine, kind.type, kind.chainIndex, kind.id));
        EXPECT_NE (script, nullptr) << kind.type;

        if (script != nullptr)
            setScript (*script, kind);
    }

    auto preset = source->getRootChain()->exportAsValueTree();

    for (const auto& kind : scriptKinds)
    {
        auto module = test::findModuleTree (preset, kind.id);
        module.removeChild (module.getChildWithName ("Content"), nullptr);

        juce::ValueTree content ("Content");
        juce::ValueTree knob ("Control");
        knob.setProperty ("type", "ScriptSlider", nullptr);
        knob.setProperty ("id", "Knob", nullptr);
        knob.setProperty ("value", 0.75, nullptr);
        content.appendChild (knob, nullptr);
        module.appendChild (content, nullptr);
    }

    return preset;
}

// Counts the finished compilations of every script module (the message
// thread hears of each one).
struct CompileCounter : public GlobalScriptCompileListener
{
    explicit CompileCounter (MainController& m) : mc (m) { mc.addScriptCompileListener (this); }
    ~CompileCounter() override { mc.removeScriptCompileListener (this); }

    void onScriptCompiled (JavascriptProcessor* p) override { ++counts[p]; }

    int of (JavascriptProcessor* p) const
    {
        const auto found = counts.find (p);
        return found != counts.end() ? found->second : 0;
    }

    MainController& mc;
    std::map<JavascriptProcessor*, int> counts;
};

// Every script module of the preset compiled once, with its knob restored;
// the counts stay at one a while longer (no compilation is still queued).
void expectEachCompiledOnceWithItsValue (FrontendProcessor& p, const CompileCounter& counter)
{
    for (const auto& kind : scriptKinds)
    {
        auto* script = scriptIn (p, kind.id);
        ASSERT_NE (script, nullptr) << kind.id;
        ASSERT_TRUE (test::pumpUntil ([&] { return counter.of (script) > 0; }, 20000)) << kind.id << " was never compiled";
    }

    test::pumpFor (300);

    for (const auto& kind : scriptKinds)
    {
        auto* script = scriptIn (p, kind.id);
        EXPECT_EQ (counter.of (script), 1) << kind.id;
        EXPECT_TRUE (script->wasLastCompileOK()) << kind.id << ": " << script->getLastError();
        EXPECT_EQ (dynamic_cast<Processor*> (script)->getNumParameters(), 1) << kind.id;
        EXPECT_FLOAT_EQ (dynamic_cast<Processor*> (script)->getAttribute (0), 0.75f) << kind.id;
    }

    // No script ran before its text was there (that would fail, located,
    // on the console under the module's id).
    const auto console = test::flushConsole (p);

    for (const auto& kind : scriptKinds)
        EXPECT_FALSE (console.contains (kind.id)) << console;
}

// One host block with the MIDI; returns the block's peak.
float playBlock (FrontendProcessor& p, int noteOn = -1)
{
    test::HostBlock block (blockSize, 0.0f);

    if (noteOn >= 0)
        block.noteOn (0, noteOn);

    p.processBlock (block.audio, block.midi);
    return block.audio.getMagnitude (0, blockSize);
}

//==============================================================================
// A module whose state was restored before it had a place (as a module that
// is pasted or moved) joins a generator while a host plays: the chain
// compiles it, with the values of that state, and its callbacks run as the
// host plays on.
TEST (ScriptModulesInChainsThreads, AModuleThatJoinsAChainWhileAHostPlaysCompilesWithItsValuesAndRuns)
{
    const auto preset = presetWithScriptModules();

    for (const auto& kind : scriptKinds)
    {
        SCOPED_TRACE (kind.type);

        auto p = test::createProcessorWithoutInterface();
        p->prepareToPlay (rate, blockSize);
        auto* sine = createAndAddProcessor (p->getRootChain(), "SineSynth", -1, "Sine");
        ASSERT_NE (sine, nullptr);
        auto* chain = dynamic_cast<Chain*> (sine->getChildProcessor (kind.chainIndex));
        ASSERT_NE (chain, nullptr);

        auto* module = createProcessorForChain (*chain, kind.type, kind.id);
        ASSERT_NE (module, nullptr);
        module->restoreFromValueTree (test::findModuleTree (preset, kind.id));
        auto* script = dynamic_cast<JavascriptProcessor*> (module);
        ASSERT_NE (script, nullptr);
        ASSERT_EQ (script->getEngine(), nullptr) << "a module without a place compiles nothing";

        test::ProcessorHost host (*p);
        host.start();
        ASSERT_TRUE (host.waitUntilRunning()) << "the host's audio never ran";

        const CompileCounter counter (*p);
        chain->getHandler()->add (module, nullptr);

        ASSERT_TRUE (test::pumpUntil ([&] { return counter.of (script) > 0; }, 20000)) << "the added module was never compiled";
        EXPECT_TRUE (script->wasLastCompileOK()) << script->getLastError();
        EXPECT_EQ (module->getNumParameters(), 1);
        EXPECT_FLOAT_EQ (module->getAttribute (0), 0.75f);

        // The script's counter is read once the host has stopped: the audio
        // thread's callbacks write it without a lock.
        host.noteOnToSend.store (60);
        EXPECT_TRUE (test::pumpUntil ([&] { return host.numNoteOnsSent.load() > 0; }, 20000)) << "the host never played the note";
        EXPECT_TRUE (host.waitUntilPlayingAgain()) << "the host never played on";
        host.stop();

        EXPECT_GT ((int) globalOf (*p, *script, "calls"), 0) << "the module's callback never ran";
        EXPECT_EQ (counter.of (script), 1);
    }
}

// A script adds script modules in its onInit (Synth.addModulator,
// Synth.addEffect, and a MIDI processor through a builder) while a host
// plays: each one the chain takes is compiled, so it has a script engine of
// its own that ran.
TEST (ScriptModulesInChainsThreads, ModulesThatARunningScriptAddsAreCompiled)
{
    auto p = test::createProcessorWithoutInterface();
    p->prepareToPlay (rate, blockSize);
    auto* sine = dynamic_cast<ModulatorSynth*> (createAndAddProcessor (p->getRootChain(), "SineSynth", -1, "Sine"));
    ASSERT_NE (sine, nullptr);

    auto* adder = dynamic_cast<JavascriptProcessor*> (createProcessorForChain (*sine->getMidiProcessorChain(), "ScriptProcessor", "Adder"));
    ASSERT_NE (adder, nullptr);
    test::setCallbackBody (*adder, 0,
             "const var m = Synth.addModulator(1, \"ScriptVoiceStartModulator\", \"Added Modulator\");\n"
             "const var fx = Synth.addEffect(\"ScriptFX\", \"Added Effect\", -1);\n"
             "const var b = Synth.createBuilder();\n"
             "b.create(b.MidiProcessors.ScriptProcessor, \"Added Midi\", b.getExisting(\"Sine\"), b.ChainIndexes.Midi);\n"
             "b.flush();\n");

    test::ProcessorHost host (*p);
    host.start();
    ASSERT_TRUE (host.waitUntilRunning()) << "the host's audio never ran";

    const CompileCounter counter (*p);
    sine->getMidiProcessorChain()->getHandler()->add (dynamic_cast<Processor*> (adder), nullptr);

    ASSERT_TRUE (test::pumpUntil ([&] { return counter.of (adder) > 0; }, 20000)) << "the adding script was never compiled";
    ASSERT_TRUE (adder->wasLastCompileOK()) << adder->getLastError();

    for (const auto* id : { "Added Modulator", "Added Effect", "Added Midi" })
    {
        auto* added = scriptIn (*p, id);
        ASSERT_NE (added, nullptr) << id;
        EXPECT_TRUE (test::pumpUntil ([&] { return counter.of (added) > 0; }, 20000)) << id << " was never compiled";
        EXPECT_TRUE (added->wasLastCompileOK()) << id << ": " << added->getLastError();
        EXPECT_NE (added->getEngine(), nullptr) << id;
    }

    EXPECT_TRUE (host.waitUntilPlayingAgain()) << "the host never played on";
    host.stop();

    const auto console = test::flushConsole (*p);
    EXPECT_FALSE (console.contains ("lock")) << console;
}

// Loaded before the host's first block (every compilation runs at once):
// each script compiles once, after its text and values are restored.
TEST (ScriptModulesInChains, APresetLoadedBeforeTheFirstBlockCompilesEachScriptOnceWithItsValues)
{
    const auto preset = presetWithScriptModules();
    auto p = test::createProcessorWithoutInterface();
    ASSERT_FALSE (p->getKillStateHandler().isInitialised());

    const CompileCounter counter (*p);
    p->loadPresetFromTree (preset);

    expectEachCompiledOnceWithItsValue (*p, counter);

    p->prepareToPlay (rate, blockSize);
    playBlock (*p);
    EXPECT_GT (playBlock (*p, 60), 0.0f);

    for (const auto& kind : scriptKinds)
        EXPECT_GT ((int) globalOf (*p, *scriptIn (*p, kind.id), "calls"), 0) << kind.id;
}

// Loaded while a host plays on its own thread: the load runs on the
// sample-loading thread, the compilations on the script thread; still each
// script compiles once, with its values.
TEST (ScriptModulesInChainsThreads, APresetLoadedWhileAHostPlaysCompilesEachScriptOnceWithItsValues)
{
    const auto preset = presetWithScriptModules();
    auto p = test::createProcessorWithoutInterface();
    p->prepareToPlay (rate, blockSize);
    test::ProcessorHost host (*p);
    host.start();
    ASSERT_TRUE (host.waitUntilRunning()) << "the host's audio never ran";

    const CompileCounter counter (*p);
    const test::LoadObserver observer (*p);
    p->loadPresetFromTree (preset);
    ASSERT_TRUE (test::pumpUntil ([&] { return observer.sawStep (test::Step::defaultPreset) && ! p->getSampleManager().isPreloading(); }, 20000))
        << "the load never ended";

    expectEachCompiledOnceWithItsValue (*p, counter);
    EXPECT_TRUE (host.waitUntilPlayingAgain()) << "the host never played again after the load";
}

} // namespace
} // namespace vantor

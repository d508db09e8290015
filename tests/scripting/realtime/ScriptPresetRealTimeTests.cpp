// Real-time cases: the script presets: background tasks, DSP libraries and
// modules, scripted effects, previews, modulators, clocks, complex data,
// error handlers, MIDI automation and note tables. Each renders on a thread
// that counts its heap calls, blocking waits and sleeps
// (tests/support/counting/RealTimeCounting.h).

#include "tests/support/counting/RealTimeCases.h"
#include "scripting/content/InterfaceEditSelection.h"

namespace vantor
{
namespace
{

// The background-task presets (tools/data/test-background-task.json and
// test-background-process.json, with the engine's sine in place of the test
// bundle's: a task started from onInit, a script
// function working for 200 ms or an outside program, whose finish callback
// sets the knob on the sine's gain) played in rounds of blocks of many sizes
// while the task runs, until its finish has set the gain: inside the
// counted scope, on the rendering thread, no heap call and no blocking wait.
TEST (RealTimeSafetyThreads, TheBackgroundTaskPresetsNeitherAllocateNorWaitWhileTheirTasksRun)
{
    struct Preset
    {
        const char* name;
        float gain;
    };

    for (const auto& preset : { Preset { "test-background-task.json", 0.5f }, Preset { "test-background-process.json", 0.25f } })
    {
        SCOPED_TRACE (preset.name);

        // The presets play the test bundle's sine and hold envelope; here
        // the engine's own sine and simple envelope stand in for them.
        auto processor = processorWithEngineTypes (preset.name);
        auto* sine = Processor::findProcessorWithId (processor->getRootChain(), "Sine");
        ASSERT_NE (sine, nullptr);

        CountedPlay total;
        bool finished = false;
        const test::Deadline deadline (20000);

        while (! finished && ! deadline.hasPassed())
        {
            auto blocks = hostBlocksOfManySizes (40, [] (int i, HostBlock& b)
            {
                if (i % 10 == 0)
                    b.noteOn (0, 60 + (i / 10));

                if (i % 10 == 8)
                    b.noteOff (0, 60 + (i / 10));
            });

            const auto played = playCounted (*processor, blocks, [] (size_t) {}, [] (size_t) {});
            total.peak = juce::jmax (total.peak, played.peak);
            total.heap += played.heap;
            total.locks += played.locks;

            // The finish callback's change may pass the message thread.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            finished = std::abs (sine->getAttribute (ModulatorSynth::Gain) - preset.gain) < 1.0e-4f;
        }

        EXPECT_TRUE (finished) << "the task's finish setting the sine's gain to " << preset.gain;
        EXPECT_GT (total.peak, 0.01f);

        if (! CORVANE_COUNTING_HOOKS)
            continue;

        EXPECT_EQ (total.heap, 0) << "heap operations while the preset plays";
        EXPECT_EQ (total.locks, 0) << "blocking lock calls while the preset plays";
    }

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";
}

// The script DSP library preset (tools/data/test-script-dsplib.json: the
// fixture library's "gain" module at 0.5, run by a scripted master effect
// behind the test sine, the library file placed into the test home's "dll"
// folder) plays overlapping notes: the instance's blocks (lock, sanitising,
// the module's call) neither allocate nor wait.
TEST (RealTimeSafetyThreads, TheScriptDspLibraryPresetNeitherAllocatesNorWaits)
{
    auto folder = DynamicDspFactory::getLibraryFolder();
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (juce::File (CORVANE_FIXTURE_DSP_LIBRARY).copyFileTo (folder.getChildFile ("fixture_x64.so")));

    auto processor = processorWithDataPreset ("test-script-dsplib.json");
    auto* fx = dynamic_cast<JavascriptMasterEffect*> (Processor::findProcessorWithId (processor->getRootChain(), "DSP FX"));
    ASSERT_NE (fx, nullptr);

    {
        const juce::ScopedLock sl (processor->getJavascriptThreadPool().getLock());
        auto* engine = fx->getEngine();
        ASSERT_NE (engine, nullptr);
        const auto module = engine->evaluate ("gain");
        auto* gain = dynamic_cast<DspInstance*> (module.getObject());
        ASSERT_NE (gain, nullptr) << "the script made its module";
        EXPECT_TRUE (gain->isPrepared());
    }

    auto blocks = hostBlocksOfManySizes (120, addOverlappingNotes);
    const auto played = playCounted (*processor, blocks, [] (size_t) {}, [] (size_t) {});
    EXPECT_GT (played.peak, 0.02f) << "the notes sound through the module";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the module runs";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the module runs";
}

// The core DSP module preset (tools/data/test-script-dsp.json: the core
// library's smoothed gainer and biquad low pass, run by a scripted master
// effect behind the test sine) plays overlapping notes while the module
// parameters change between blocks: the instances' blocks and the
// coefficient updates neither allocate nor wait.
TEST (RealTimeSafetyThreads, TheCoreDspModulePresetNeitherAllocatesNorWaits)
{
    auto processor = processorWithDataPreset ("test-script-dsp.json");
    auto* fx = dynamic_cast<JavascriptMasterEffect*> (Processor::findProcessorWithId (processor->getRootChain(), "DSP FX"));
    ASSERT_NE (fx, nullptr);

    DspInstance::Ptr gainer, filter;

    {
        const juce::ScopedLock sl (processor->getJavascriptThreadPool().getLock());
        auto* engine = fx->getEngine();
        ASSERT_NE (engine, nullptr);
        gainer = dynamic_cast<DspInstance*> (engine->evaluate ("gainer").getObject());
        filter = dynamic_cast<DspInstance*> (engine->evaluate ("filter").getObject());
        ASSERT_TRUE (gainer != nullptr && filter != nullptr) << "the script made its modules";
        EXPECT_TRUE (gainer->isPrepared() && filter->isPrepared());
    }

    auto blocks = hostBlocksOfManySizes (120, addOverlappingNotes);
    const auto played = playCounted (*processor, blocks, [] (size_t) {}, [&] (size_t i)
    {
        // On the audio thread, as a script's processing callback would.
        filter->setParameter (0, 500.0f + 20.0f * (float) (i % 50));
        gainer->setParameter (0, i % 2 == 0 ? 0.5f : 0.25f);
    });
    EXPECT_GT (played.peak, 0.01f) << "the notes sound through the modules";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the modules run";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the modules run";
}

// A scripted master effect whose processBlock keeps its channels and views
// of them (Buffer.referTo, a view of a view) in variables and writes through
// them, behind the test sine of the core DSP module preset: lending the
// block's channels and taking them back from the buffers and every view
// after each call neither allocates nor waits.
TEST (RealTimeSafetyThreads, KeptChannelViewsOfAScriptedEffectEndWithoutAHeapCall)
{
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-script-dsp.json");
    ASSERT_TRUE (JsonTree::readFile (file, "Processor", preset).wasOk());

    std::function<juce::ValueTree (juce::ValueTree)> findEffect = [&] (juce::ValueTree t)
    {
        if (t["Type"].toString() == "ScriptFX")
            return t;

        for (auto child : t)
            if (auto found = findEffect (child); found.isValid())
                return found;

        return juce::ValueTree();
    };

    auto effect = findEffect (preset);
    ASSERT_TRUE (effect.isValid());
    effect.setProperty ("Script", "var kept = 0;\nvar view = 0;\nvar inner = 0;\n"
                                  "function prepareToPlay(sampleRate, blockSize)\n{\n}\n"
                                  "function processBlock(channels)\n{\n"
                                  "\tkept = channels[1];\n\tview = Buffer.referTo(channels[0]);\n\tinner = Buffer.referTo(view, 1, 8);\n"
                                  "\tfor (var i = 0; i < view.length; i++)\n\t\tview[i] *= 0.5;\n"
                                  "\tinner[0] = 0.0;\n\tkept[0] = 0.0;\n}\n"
                                  "function onControl(number, value)\n{\n}\n",
                        nullptr);

    auto processor = test::createProcessorWithPreset ([&] (juce::ValueTree& p) { p = preset; });

    processor->prepareToPlay (44100.0, 4096);
    auto* fx = dynamic_cast<JavascriptMasterEffect*> (Processor::findProcessorWithId (processor->getRootChain(), "DSP FX"));
    ASSERT_NE (fx, nullptr);
    ASSERT_TRUE (fx->wasLastCompileOK()) << fx->getLastError();

    // The script's callbacks get 10 s each in place of a block's duration:
    // on a loaded machine (or in a sanitizer build) the sample loop may
    // outlast a block's 93 ms, and the time-out's error message would then
    // be what the counts see. Every block must end without a time-out.
    {
        const juce::ScopedLock sl (processor->getJavascriptThreadPool().getLock());
        auto* engine = fx->getEngine();
        ASSERT_NE (engine, nullptr);
        engine->setCallbackBudgetSource ([] { return 10000.0; });
    }

    // A first block uncounted: the interpreter's member names are made once
    // per process, at their first use (the string pool's lock).
    auto warmUp = hostBlocksOfManySizes (1, addOverlappingNotes);
    processor->processBlock (warmUp[0]->audio, warmUp[0]->midi);

    // Between the blocks, outside the counted scope: the result of the
    // block before.
    juce::StringArray failedBlocks;
    const auto noteFailure = [&] (size_t i)
    {
        if (const auto r = fx->getLastResult(); r.failed())
            failedBlocks.add ("block " + juce::String ((int) i - 1) + ": " + r.getErrorMessage());
    };

    auto blocks = hostBlocksOfManySizes (120, addOverlappingNotes);
    const auto played = playCounted (*processor, blocks, [&] (size_t i) { if (i > 0) noteFailure (i); }, [] (size_t) {});
    noteFailure (blocks.size());
    EXPECT_GT (played.peak, 0.01f) << "the notes sound through the script";
    EXPECT_TRUE (failedBlocks.isEmpty()) << failedBlocks.joinIntoString ("\n");

    {
        const juce::ScopedLock sl (processor->getJavascriptThreadPool().getLock());
        auto* engine = fx->getEngine();
        ASSERT_NE (engine, nullptr);
        EXPECT_EQ ((int) engine->evaluate ("kept.length + view.length + inner.length"), 0) << "nothing kept shows a block";
    }

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the script lends and takes back its channels";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the script lends and takes back its channels";
}

// A script's previews (Engine.playBuffer: a mono buffer, then a stereo
// pair that replaces it) play through the host's blocks while the position
// reports go from the message thread's ticks to the script: the audio
// thread neither allocates nor waits.
TEST (RealTimeSafetyThreads, ScriptPreviewsNeitherAllocateNorWait)
{
    auto processor = test::createProcessor();
    processor->prepareToPlay (44100.0, 512);

    test::ContentTestModule module (processor.get());
    module.doc ("onInit").setTextNow ("var calls = [];\n"
                                      "function onPreview(isPlaying, position) { calls.push(isPlaying); }\n");
    ASSERT_TRUE (test::compileAndWait (module).r.wasOk());

    auto tone = [] (int numSamples, float level)
    {
        auto* b = new VariantBuffer (numSamples);

        for (int i = 0; i < numSamples; ++i)
            b->getWritePointer()[i] = level * std::sin (0.07f * (float) i);

        return juce::var (b);
    };

    {
        const LockHelpers::ScopedCheckedLock sl (processor.get(), LockHelpers::Type::ScriptLock);
        module.getEngine()->getRootObject()->setProperty ("mono", tone (20000, 0.5f));
        module.getEngine()->getRootObject()->setProperty ("left", tone (12000, 0.25f));
        module.getEngine()->getRootObject()->setProperty ("right", tone (9000, 0.125f));
    }

    std::atomic<bool> running { true };
    std::atomic<int> numBlocks { 0 };
    std::atomic<float> peak { 0.0f };

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();

    std::thread host ([&]
    {
        juce::AudioSampleBuffer audio (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (256);

        while (running.load())
        {
            audio.clear();

            {
                ScopedCounting counting;
                processor->processBlock (audio, midi);
            }

            peak.store (juce::jmax (peak.load(), audio.getMagnitude (0, 512)));
            ++numBlocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    ASSERT_TRUE (module.run ("Engine.playBuffer(mono, onPreview, 44100);").wasOk());
    ASSERT_TRUE (test::pumpUntil ([&] { return numBlocks.load() > 10; }, 10000)) << "the host's blocks";
    ASSERT_TRUE (module.run ("Engine.playBuffer([left, right], onPreview, 22050);").wasOk());

    const auto ended = test::pumpUntil ([&]
    {
        const auto calls = module.global ("calls");
        return processor->getPreviewBufferPosition() == -1 && calls.size() > 0 && ! (bool) calls[calls.size() - 1];
    }, 20000);

    running.store (false);
    host.join();

    ASSERT_TRUE (ended) << "the end of the second preview";
    EXPECT_GT (peak.load(), 0.1f);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (test::getHeapOperationCount() - heap, 0) << "heap operations while script previews play";
    EXPECT_EQ (blockingLockCalls.load() - locks, 0) << "blocking lock calls while script previews play";
}

// The modulator presets of tools/data play on the calling thread,
// registered as the audio thread, a few blocks first and then counted ones,
// without a heap call or a blocking lock. The player-control presets (a
// controller modulator, the pitch-wheel modulator, the MPE modulator
// connected in the preset's "MPEData", a macro modulation source driving a
// macro modulator) get notes, controllers, bends and pressure in every
// block; the scripted modulator presets (onVoiceStart returning a value,
// processBlock writing every value, an envelope whose network of add, AHDSR
// and voice manager ends its voices) overlapping notes and controllers: the
// voice starts, the callbacks, the networks' blocks, events and voice
// resets run off the heap and without waiting.
struct ModulatorPresetCase
{
    const char* file;
    bool scripted; // a scripted modulator: compiled and played overlapping notes
};

// A failing row is named by its file.
void PrintTo (const ModulatorPresetCase& c, std::ostream* os)
{
    *os << c.file;
}

class ModulatorPresetRealTime : public ::testing::TestWithParam<ModulatorPresetCase>
{
};

TEST_P (ModulatorPresetRealTime, NeitherAllocatesNorWaits)
{
    using Type = VantorEvent::Type;
    const auto& c = GetParam();

    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data").getChildFile (c.file);
    ASSERT_TRUE (JsonTree::readFile (file, "Processor", preset).wasOk());

    test::RootTestController mc;
    mc.getRoot().restoreFromValueTree (preset);

    if (c.scripted)
    {
        mc.getRoot().compileAllScripts();

        JavascriptProcessor* script = nullptr;
        ProcessorIterator<Processor> it (&mc.getRoot());

        while (auto* p = it.getNextProcessor())
            if (script == nullptr)
                script = dynamic_cast<JavascriptProcessor*> (p);

        ASSERT_NE (script, nullptr) << "the preset's scripted modulator";
        ASSERT_TRUE (script->wasLastCompileOK()) << script->getLastError();
    }
    else
    {
        mc.getMidiControlAutomationHandler().getMPEData().restoreFromValueTree (preset.getChildWithName ("MPEData"));

        // The MPE modulator, switched on by its connection, joins its
        // chain's rendered modulators through the message thread.
        if (auto* mpe = ProcessorHelpers::getFirstProcessorWithType<MPEModulator> (&mc.getRoot()))
        {
            auto* chain = dynamic_cast<ModulatorChain*> (mpe->getParentProcessor (false));
            ASSERT_NE (chain, nullptr);
            EXPECT_TRUE (test::pumpUntil ([&] { return chain->getHandler()->getActivePolyEnvelopes().contains (mpe); }))
                << "the MPE modulator among its chain's rendered envelopes";
        }
    }

    mc.getKillStateHandler().registerAudioThread();
    test::startEngine (mc);
    mc.getRoot().prepareToPlay (44100.0, 512);

    // The buffers exist before counting starts.
    juce::AudioSampleBuffer out (2, 512);
    VantorEventBuffer events;
    std::uint16_t nextId = 1;

    const auto addPlayerEvents = [&] (int k)
    {
        const auto v = (std::uint8_t) ((k * 37) % 128);
        const auto channel = (std::uint8_t) (1 + k % 3);

        for (const auto& e : { VantorEvent (Type::NoteOn, (std::uint8_t) (60 + k % 5), 100, channel),
                               VantorEvent (Type::Controller, 1, v, 1),
                               VantorEvent (Type::PitchBend, v, v, channel),
                               VantorEvent (Type::Aftertouch, 60, v, channel),
                               VantorEvent (Type::NoteOff, (std::uint8_t) (60 + (k + 3) % 5), 0, channel) })
            events.addEvent (e);
    };

    const auto addOverlappingNotes = [&] (int k)
    {
        if (k % 4 == 0)
        {
            auto on = VantorEvent (Type::NoteOn, (std::uint8_t) (60 + (k / 4) % 5), 100, 1);
            on.setEventId (nextId++);
            events.addEvent (on);
            events.addEvent (VantorEvent (Type::Controller, 1, (std::uint8_t) (k % 128), 1));
        }

        if (k % 4 == 2)
        {
            auto off = VantorEvent (Type::NoteOff, (std::uint8_t) (60 + (k / 4) % 5), 0, 1);
            off.setEventId ((std::uint16_t) (nextId - 1));
            off.setTimestamp (64);
            events.addEvent (off);
        }
    };

    const auto play = [&] (int k)
    {
        events.clear();

        if (c.scripted)
            addOverlappingNotes (k);
        else
            addPlayerEvents (k);

        out.clear();
        mc.getRoot().renderNextBlockWithModulators (out, events);
    };

    const auto warmUp = c.scripted ? 8 : 4;

    for (int k = 0; k < warmUp; ++k)
        play (k);

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();
    float peak = 0.0f;

    for (int k = warmUp; k < 10 * warmUp; ++k)
    {
        {
            ScopedCounting counting;
            play (k);
        }

        peak = juce::jmax (peak, out.getMagnitude (0, 0, out.getNumSamples()));
    }

    EXPECT_GT (peak, 0.01f);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (test::getHeapOperationCount() - heap, 0) << "heap operations while the preset plays";
    EXPECT_EQ (blockingLockCalls.load() - locks, 0) << "blocking lock calls while the preset plays";
}

const ModulatorPresetCase modulatorPresetCases[] = {
    { "test-mod-cc.json", false },
    { "test-mod-pitchwheel.json", false },
    { "test-mod-mpe.json", false },
    { "test-mod-macro.json", false },
    { "test-mod-voicestart.json", true },
    { "test-mod-timevariant.json", true },
    { "test-mod-envelope.json", true },
};

// "test-mod-pitchwheel.json" -> "pitchwheel"
std::string presetCaseName (const ::testing::TestParamInfo<ModulatorPresetCase>& c)
{
    return juce::String (c.param.file).fromFirstOccurrenceOf ("test-mod-", false, false).upToFirstOccurrenceOf (".", false, false).toStdString();
}

INSTANTIATE_TEST_SUITE_P (Presets, ModulatorPresetRealTime, ::testing::ValuesIn (modulatorPresetCases), presetCaseName);

// A scripted master effect in a generator's effect chain, on the rendering
// thread: first its processBlock halving the left channel (the pooled
// channel buffers re-pointed at each block), then a network of chains that
// its script built, with the effect bypassed and switched on again between
// rounds: no heap call and no blocking wait.
TEST (RealTimeSafetyThreads, AScriptedMasterEffectNeitherAllocatesNorWaits)
{
    test::ScriptTestController mc;
    test::SineSynth synth { &mc, "Sine", 8 };
    synth.addHoldEnvelope();
    auto* fx = new JavascriptMasterEffect (&mc, "ScriptFX");
    synth.getEffectChain()->getHandler()->add (fx, nullptr);
    synth.prepareToPlay (44100.0, 512);

    auto compile = [&] (const juce::String& onInit, const juce::String& processBlockBody)
    {
        fx->getCallbackDocument (JavascriptMasterEffect::onInit)->setTextNow (onInit);
        fx->getCallbackDocument (JavascriptMasterEffect::processBlockCallback)
            ->setTextNow ("function processBlock(channels)\n{\n" + processBlockBody + "\n}\n");
        std::atomic<bool> compiled { false };
        fx->compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { compiled = r.r.wasOk(); });
        return test::pumpUntil ([&] { return compiled.load(); });
    };

    std::vector<VantorEventBuffer> blocks (32);

    for (int i = 0; i < (int) blocks.size(); i += 8)
    {
        blocks[(size_t) i].addEvent (test::noteOnAt (60 + i / 8, (std::uint16_t) (i + 1), 0));
        blocks[(size_t) i + 6].addEvent (test::noteOffAt (60 + i / 8, (std::uint16_t) (i + 1), 0));
    }

    juce::AudioSampleBuffer out (2, 512);

    auto play = [&] (int rounds)
    {
        mc.getKillStateHandler().registerAudioThread();
        auto peak = 0.0f;

        for (int round = 0; round < rounds; ++round)
        {
            for (size_t b = 0; b < blocks.size(); ++b)
            {
                if (b == 10 || b == 20)
                    fx->setBypassed (b == 10, dispatch::dontSendNotification);

                ScopedCounting counting;
                out.clear();
                synth.renderNextBlockWithModulators (out, blocks[b]);
                peak = juce::jmax (peak, out.getMagnitude (0, 512));
            }
        }

        return peak;
    };

    // The first 64 samples only: the sanitizer builds interpret slowly
    // enough for a whole block to pass the block's script budget.
    ASSERT_TRUE (compile (" ", "for (var i = 0; i < 64; i++)\n  channels[0][i] *= 0.5;"));
    test::startEngine (mc);
    const auto script = countStreamingRounds (play, 3);
    EXPECT_GT (script.peak, 0.01f);

    // The budget is one block of real time: a sanitizer build on a loaded
    // machine may pass it, which ends that block's run with the time-out
    // (anything else is a fault in any build).
    const auto& last = fx->getLastResult();
    EXPECT_TRUE (last.wasOk() || (! CORVANE_COUNTING_HOOKS && last.getErrorMessage().contains ("Execution timed out")))
        << last.getErrorMessage();

    ASSERT_TRUE (compile ("const var dsp = Engine.createDspNetwork(\"dsp\");\n"
                          "dsp.createAndAdd(\"container.chain\", \"inner\", \"dsp\");\n"
                          "dsp.createAndAdd(\"container.soft_bypass\", \"soft\", \"inner\");\n",
                          "channels[0][0] = 7.0;"));
    ASSERT_NE (fx->getActiveNetwork(), nullptr);
    const auto network = countStreamingRounds (play, 3);
    EXPECT_GT (network.peak, 0.01f);
    EXPECT_LT (network.peak, 7.0f) << "the network renders, not the script";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (script.heap, 0) << "heap operations of the script's blocks";
    EXPECT_EQ (script.locks, 0) << "blocking lock calls of the script's blocks";
    EXPECT_EQ (network.heap, 0) << "heap operations of the network's blocks";
    EXPECT_EQ (network.locks, 0) << "blocking lock calls of the network's blocks";
}

// The clock presets (tools/data/test-network-clock.json: a tempo_sync
// driving an oscillator's frequency; test-network-ramp.json: a clock_ramp
// added to the signal) under a scripted master effect, played in blocks of
// many sizes by a host whose transport starts, changes its tempo from 120
// to 90 beats per minute (as the second MIDI file's tempo event does),
// stops and starts again: the tempo syncer's callbacks reach the nodes on
// the rendering thread, inside the counted blocks.
TEST (RealTimeSafetyThreads, TheClockPresetsNeitherAllocateNorWaitWhileTheHostsTempoAndTransportChange)
{
    for (const auto* name : { "test-network-clock.json", "test-network-ramp.json" })
    {
        SCOPED_TRACE (name);
        auto processor = processorWithDataPreset (name);
        test::TestPlayHead playHead;
        playHead.playing = false;
        processor->setPlayHead (&playHead);

        auto* fx = dynamic_cast<JavascriptMasterEffect*> (Processor::findProcessorWithId (processor->getRootChain(), "Script FX"));
        ASSERT_NE (fx, nullptr);
        ASSERT_NE (fx->getActiveNetwork(), nullptr);
        ASSERT_EQ (fx->getActiveNetwork()->getTempoSyncer().getNumItems(), 1) << "the clock node registered";

        auto blocks = hostBlocksOfManySizes (120, addOverlappingNotes);

        const auto played = playCounted (*processor, blocks, [&] (size_t i)
        {
            playHead.playing = (i >= 10 && i < 70) || i >= 90;
            playHead.bpm = i < 40 ? 120.0 : 90.0;
            playHead.position += i > 0 ? blocks[i - 1]->audio.getNumSamples() : 0;
        },
        [] (size_t) {});

        EXPECT_GT (played.peak, 0.05f);
        EXPECT_EQ (fx->getActiveNetwork()->getTempoSyncer().getTempo(), 90.0);
        EXPECT_TRUE (fx->getActiveNetwork()->getTempoSyncer().isPlaying());

        if (! CORVANE_COUNTING_HOOKS)
            GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

        EXPECT_EQ (played.heap, 0) << "heap operations while the preset plays";
        EXPECT_EQ (played.locks, 0) << "blocking lock calls while the preset plays";
    }
}

// Notes 60 and 69 in turn over 120 host blocks of many sizes: the preset
// sounds, and (where the hooks count) without a heap call or a blocking wait.
void expectAlternatingNotesPlayWithoutHeapOrWaits (FrontendProcessor& processor)
{
    auto blocks = hostBlocksOfManySizes (120, [] (int i, HostBlock& b)
    {
        if (i % 20 == 0)
            b.noteOn (b.audio.getNumSamples() / 4, i % 40 == 0 ? 60 : 69);

        if (i % 20 == 12)
            b.noteOff (0, i % 40 == 12 ? 60 : 69);
    });

    const auto played = playCounted (processor, blocks, [] (size_t) {}, [] (size_t) {});
    EXPECT_GT (played.peak, 0.01f);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the preset plays";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the preset plays";
}

// The slider-pack script preset (tools/data/test-script-sliderpack.json: the
// test sine with an array modulator in its gain chain, whose pack a script
// processor's onInit set through a script reference) played note by note:
// the modulator reads the pack on the audio thread and posts its displayed
// index without a heap call or a blocking wait.
TEST (RealTimeSafetyThreads, TheSliderPackScriptPresetNeitherAllocatesNorWaits)
{
    auto processor = processorWithDataPreset ("test-script-sliderpack.json");
    auto* levels = dynamic_cast<ArrayModulator*> (Processor::findProcessorWithId (processor->getRootChain(), "Levels"));
    ASSERT_NE (levels, nullptr);
    ASSERT_TRUE (test::pumpUntil ([&] { return levels->getAttribute (69) == 0.5f; }, 10000)) << "the script never set slider 69";

    expectAlternatingNotesPlayWithoutHeapOrWaits (*processor);
}

// The modulator script preset (tools/data/test-script-modulator.json: the
// test sine with a constant modulator in its pitch chain whose intensity a
// script processor's onInit set through a Modulator reference) played note
// by note: the pitch chain renders the intensity the script set without a
// heap call or a blocking wait.
TEST (RealTimeSafetyThreads, TheModulatorScriptPresetNeitherAllocatesNorWaits)
{
    auto processor = processorWithDataPreset ("test-script-modulator.json");
    auto* up = dynamic_cast<Modulation*> (Processor::findProcessorWithId (processor->getRootChain(), "Pitch Up"));
    ASSERT_NE (up, nullptr);
    ASSERT_TRUE (test::pumpUntil ([&] { return std::abs (up->getIntensity() - 7.0f / 12.0f) < 1e-6f; }, 10000))
        << "the script never set the intensity";

    expectAlternatingNotesPlayWithoutHeapOrWaits (*processor);
}

// The effects script preset (tools/data/test-script-effects.json: the test
// sine with an effect slot whose effect a script processor's onInit loaded
// and set through an Effect reference, and whose gain it set through a
// ChildSynth reference) played note by note: the slot renders the effect the
// script chose without a heap call or a blocking wait.
TEST (RealTimeSafetyThreads, TheEffectsScriptPresetNeitherAllocatesNorWaits)
{
    auto processor = processorWithDataPreset ("test-script-effects.json");
    auto* slot = dynamic_cast<HotswappableProcessor*> (Processor::findProcessorWithId (processor->getRootChain(), "Slot"));
    ASSERT_NE (slot, nullptr);
    ASSERT_TRUE (test::pumpUntil ([&] { return slot->getCurrentEffectId() == "SimpleGain"; }, 10000))
        << "the script never loaded the effect";

    expectAlternatingNotesPlayWithoutHeapOrWaits (*processor);
}

// The complex-data interface preset (tools/data/test-interface-complex.json:
// the sine with a velocity modulator whose table an interface table shows,
// and an interface slider pack) played note by note at changing velocities:
// the modulator reads the table on the audio thread without a heap call or a
// blocking wait.
TEST (RealTimeSafetyThreads, TheComplexDataInterfacePresetNeitherAllocatesNorWaits)
{
    auto processor = processorWithDataPreset ("test-interface-complex.json");
    ASSERT_NE (Processor::findProcessorWithId (processor->getRootChain(), "Velocity"), nullptr);

    auto blocks = hostBlocksOfManySizes (120, [] (int i, HostBlock& b)
    {
        if (i % 20 == 0)
            b.midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) (i % 40 == 0 ? 64 : 127)), b.audio.getNumSamples() / 4);

        if (i % 20 == 12)
            b.noteOff (0, 69);
    });

    const auto played = playCounted (*processor, blocks, [] (size_t) {}, [] (size_t) {});
    EXPECT_GT (played.peak, 0.01f);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the preset plays";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the preset plays";
}

// The script sine whose onInit makes the error handler "eh" and whose
// onNoteOn runs the given body, with 32 blocks of one note each.
// playWhile renders 20 rounds of them on another thread (an audio thread)
// under counting, while the message thread runs the step again and again
// (each time with its count) and its message loop; it answers the counts.
struct ErrorHandlerNotes
{
    ErrorHandlerNotes (const juce::String& registers, const juce::String& noteOnBody)
    {
        f.script->getCallbackDocument (JavascriptMidiProcessor::onInit)
            ->setTextNow ("var eh = Engine.createErrorHandler();\n" + registers);
        f.setCallback (JavascriptMidiProcessor::onNoteOn, "onNoteOn", noteOnBody);
        compiled = f.compile();

        if (compiled)
        {
            const LockHelpers::ScopedCheckedLock sl (&f.mc, LockHelpers::Type::ScriptLock);
            handle = f.script->getEngine()->getRootObject()->getProperty ("eh");
        }

        handler = dynamic_cast<ScriptingObjects::ScriptErrorHandler*> (handle.getObject());
        blocks.resize (32);

        for (int i = 0; i < (int) blocks.size(); ++i)
        {
            blocks[(size_t) i].addEvent (test::noteOnAt (48 + i % 12, (std::uint16_t) (i + 1), 0));
            blocks[(size_t) i].addEvent (test::noteOffAt (48 + i % 12, (std::uint16_t) (i + 1), 256));
        }
    }

    StreamingCounts playWhile (const std::function<void (int)>& step)
    {
        std::atomic<bool> done { false };
        StreamingCounts counts;

        std::thread driver ([&]
        {
            counts = countStreamingRounds ([&] (int rounds) { return f.play (blocks, rounds); }, 20);
            done = true;
        });

        const auto deadline = juce::Time::getMillisecondCounter() + 120000;

        for (int i = 0; ! done.load() && juce::Time::getMillisecondCounter() < deadline; ++i)
        {
            step (i);
            test::pumpFor (1);
        }

        EXPECT_TRUE (done.load()) << "the rendering rounds within two minutes";
        driver.join();
        return counts;
    }

    ScriptedSine f;
    bool compiled = false;
    juce::var handle;
    ScriptingObjects::ScriptErrorHandler* handler = nullptr;
    std::vector<VantorEventBuffer> blocks;
};

// A note callback reads the script error handler's level on the rendering
// thread while the message thread sends overlay states and delivers them to
// the handler: the level is an atomic mask, read with no heap call and no
// blocking wait.
TEST (RealTimeSafetyThreads, TheErrorHandlersLevelIsReadInANoteCallbackWhileOverlayStatesArrive)
{
    ErrorHandlerNotes n ("reg level = -2;\nreg reads = 0;\n", "\tlevel = eh.getCurrentErrorLevel();\n\treads = reads + 1;\n");
    ASSERT_TRUE (n.compiled);
    ASSERT_NE (n.handler, nullptr);
    auto& f = n.f;
    auto* handler = n.handler;

    // States 10, 11 and 13 in turn, each delivered on this thread.
    const int states[] = { OverlayMessageBroadcaster::SamplesNotFound, OverlayMessageBroadcaster::IllegalBufferSize,
                           OverlayMessageBroadcaster::CustomInformation };
    const auto counts = n.playWhile ([&] (int i) { f.mc.sendOverlayMessage (states[i % 3], "notice"); });

    EXPECT_TRUE (test::pumpUntil ([&] { return handler->getNumActiveErrors() > 0; })) << "a delivered overlay state";
    const auto level = (int) handler->getCurrentErrorLevel();
    EXPECT_TRUE (level == 10 || level == 11 || level == 13) << level;
    EXPECT_TRUE (f.script->getLastResult().wasOk()) << f.script->getLastResult().getErrorMessage();

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (counts.heap, 0) << "heap operations while the note callback reads the level";
    EXPECT_EQ (counts.locks, 0) << "blocking lock calls while the note callback reads the level";
}

// A note callback sets the error handler's text of state 10 on the rendering
// thread while the message thread keeps giving that state texts of its own
// making, each the only owner of its characters: the text a note replaces
// is parked for the message thread, so the rendering thread neither
// allocates nor frees, and the note's text is the one shown afterwards.
TEST (RealTimeSafetyThreads, TheErrorHandlersTextIsSetInANoteCallbackWithoutFreeingTheReplacedOne)
{
    ErrorHandlerNotes n ("reg sets = 0;\n", "\teh.setCustomMessageToShow(10, \"From the note\");\n\tsets = sets + 1;\n");
    ASSERT_TRUE (n.compiled);
    ASSERT_NE (n.handler, nullptr);
    auto& f = n.f;
    auto* handler = n.handler;

    const auto counts = n.playWhile ([&] (int i)
    {
        handler->setCustomMessageToShow (OverlayMessageBroadcaster::SamplesNotFound, "Folder " + juce::String (i));
    });

    // After the message thread's last text a note's text stands and is
    // shown for the state (a note that found every parked place taken is
    // dropped: notes are played until the message thread has emptied them).
    f.mc.sendOverlayMessage (OverlayMessageBroadcaster::SamplesNotFound, {});
    EXPECT_TRUE (test::pumpUntil ([&] { return handler->getCurrentErrorLevel() == 10; })) << "the delivered state 10";
    handler->setCustomMessageToShow (OverlayMessageBroadcaster::SamplesNotFound, "Folder " + juce::String (-1));
    EXPECT_EQ (handler->getErrorMessage(), "Folder -1");

    std::vector<VantorEventBuffer> last (1);
    last[0].addEvent (test::noteOnAt (60, 1000, 0));
    last[0].addEvent (test::noteOffAt (60, 1000, 256));
    test::ExecutorThread audio;

    EXPECT_TRUE (test::pumpUntil ([&]
    {
        audio.call ([&] { f.play (last, 1); });
        return handler->getErrorMessage() == "From the note";
    }, 20000)) << "a note's text shown for state 10: " << handler->getErrorMessage();
    EXPECT_TRUE (f.script->getLastResult().wasOk()) << f.script->getLastResult().getErrorMessage();

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (counts.heap, 0) << "heap operations while the note callback replaces the text";
    EXPECT_EQ (counts.locks, 0) << "blocking lock calls while the note callback replaces the text";
}

// tools/data/test-midi-automation.json: the test sine with an interface
// script whose onInit maps controller 74 to the sine's gain through the
// script MIDI automation handler. Played with controller 74 moving in every
// block (a note held throughout): the mapping follows with no heap call and
// no blocking wait.
TEST (RealTimeSafetyThreads, TheScriptedMidiAutomationPresetFollowsItsControllerOffTheHeap)
{
    // The preset's interface script, compiled in the product's processor
    // beside the test tone (a processor made from the preset tree itself
    // leaves the scripted interface to the plug-in's own load).
    juce::var preset;
    ASSERT_TRUE (juce::JSON::parse (juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-midi-automation.json").loadFileAsString(), preset).wasOk());
    const auto scriptText = preset["children"][1]["children"][0]["children"][1]["children"][0]["properties"]["Script"].toString();
    ASSERT_TRUE (scriptText.contains ("createMidiAutomationHandler"));

    auto processor = test::createProcessorWithoutInterface();
    processor->prepareToPlay (44100.0, 512);
    test::addTestTone (*processor);
    auto& automation = processor->getMidiControlAutomationHandler();

    auto* root = processor->getRootChain();
    auto* interface = new JavascriptMidiProcessor (processor.get(), "Interface");
    interface->setOwnerSynth (root);
    root->getMidiProcessorChain()->getHandler()->add (interface, nullptr);
    interface->getCallbackDocument (JavascriptMidiProcessor::onInit)->setTextNow (scriptText.upToFirstOccurrenceOf ("function onNoteOn", false, false));

    std::atomic<bool> compiled { false };
    interface->compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { compiled = r.r.wasOk(); });
    ASSERT_TRUE (test::pumpUntil ([&] { return compiled.load(); }, 20000)) << "the compilation of the interface script";
    ASSERT_TRUE (test::pumpUntil ([&] { return automation.getNumMappings() == 1; }, 20000)) << "the script's mapping";

    auto* sine = Processor::findProcessorWithId (processor->getRootChain(), "Sine");
    ASSERT_NE (sine, nullptr);
    const auto gain = sine->getParameterIndexForIdentifier ("Gain");

    auto blocks = hostBlocksOfManySizes (120, [] (int i, HostBlock& b)
    {
        b.midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 1 + (i * 7) % 127), 0);

        if (i == 0)
            b.noteOn (0, 69);
    });

    // A first round outside the counting (first uses of the thread).
    const auto nothing = [] (size_t) {};
    playCounted (*processor, blocks, nothing, nothing);
    const auto counted = playCounted (*processor, blocks, nothing, nothing);

    EXPECT_GT (counted.peak, 0.01f);
    EXPECT_NEAR (sine->getAttribute (gain), (float) (1 + (119 * 7) % 127) / 127.0f, 1.0e-5f);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (counted.heap, 0) << "heap operations while the controller moves";
    EXPECT_EQ (counted.locks, 0) << "blocking lock calls while the controller moves";
}

// tools/data/test-fixobj-notes.json (with the engine's sine and envelope):
// its script keeps the held notes in a stack of fixed-layout {note, id}
// records compared by note. Played in blocks of many sizes: each onNoteOn
// inserts (a key struck again while it sounds looks its record up, ends
// that note and sets the record), each onNoteOff looks its key up, ends the
// note and removes the record. A first round outside the counting, then a
// counted one: no heap call, no blocking lock, and every record is gone at
// the end.
TEST (RealTimeSafetyThreads, AFixedLayoutNoteTableNeitherAllocatesNorWaits)
{
    auto processor = processorWithEngineTypes ("test-fixobj-notes.json");
    auto* script = dynamic_cast<JavascriptMidiProcessor*> (Processor::findProcessorWithId (processor->getRootChain(), "Notes"));
    ASSERT_NE (script, nullptr);

    // The stack's count, asked of the script (-1 without one).
    const auto storedNotes = [&]
    {
        const juce::ScopedLock sl (processor->getJavascriptThreadPool().getLock());
        auto* engine = script->getEngine();

        try
        {
            return engine != nullptr ? (int) engine->evaluate ("notes.size()") : -1;
        }
        catch (const juce::String&)
        {
            return -1;
        }
    };

    ASSERT_EQ (storedNotes(), 0) << "the script's stack";

    // Fresh blocks for each round: a block's MIDI is used up when played.
    const auto makeBlocks = [] { return hostBlocksOfManySizes (160, [] (int i, HostBlock& b)
    {
        const auto key = 48 + (i / 10) % 12;

        if (i % 10 == 0)
            b.noteOn (b.audio.getNumSamples() / 4, key);

        if (i % 10 == 2)
            b.noteOn (0, key + 4);

        // The first key again while it sounds.
        if (i % 10 == 4)
            b.noteOn (b.audio.getNumSamples() / 2, key);

        if (i % 10 == 7)
        {
            b.noteOff (0, key);
            b.noteOff (b.audio.getNumSamples() / 3, key + 4);
        }
    }); };

    const auto nothing = [] (size_t) {};
    auto warmUp = makeBlocks();
    playCounted (*processor, warmUp, nothing, nothing);
    auto blocks = makeBlocks();
    const auto counted = playCounted (*processor, blocks, nothing, nothing);

    EXPECT_GT (counted.peak, 0.01f);
    EXPECT_EQ (storedNotes(), 0) << "records left in the stack";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (counted.heap, 0) << "heap operations while the note table changes";
    EXPECT_EQ (counted.locks, 0) << "blocking lock calls while the note table changes";
}

// The knob interface (tools/data/test-interface-knob.json) with its knob in
// the instance's edit selection, moved through it (one undo step) and then
// recompiled, which empties the selection: all on the message thread, so
// the blocks played afterwards, with the selection's notifications posted,
// neither allocate nor wait.
TEST (RealTimeSafetyThreads, TheEditSelectionOfTheKnobInterfaceAddsNothingToTheAudioThread)
{
    auto processor = processorWithDataPreset ("test-interface-knob.json");
    auto* script = dynamic_cast<JavascriptMidiProcessor*> (Processor::findProcessorWithId (processor->getRootChain(), "Interface"));
    ASSERT_NE (script, nullptr);

    ScriptingApi::Content::ScriptComponent* knob = nullptr;
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        auto* content = script->getScriptingContent();
        knob = content != nullptr ? content->getComponentWithName ("K") : nullptr;
        return knob != nullptr;
    })) << "the interface script's knob";

    auto& selection = processor->getInterfaceEditSelection();
    selection.selectOnly (knob);
    ASSERT_TRUE (selection.setPropertyOfSelection ("x", 20));

    bool compiled = false;
    script->compileScript ([&] (const JavascriptProcessor::SnippetResult&) { compiled = true; });
    ASSERT_TRUE (test::pumpUntil ([&] { return compiled; })) << "the compilation";
    EXPECT_EQ (selection.getNumSelected(), 0);

    const auto nothing = [] (size_t) {};
    auto warmUp = hostBlocksOfManySizes (20, addOverlappingNotes);
    playCounted (*processor, warmUp, nothing, nothing);
    auto blocks = hostBlocksOfManySizes (60, addOverlappingNotes);
    const auto played = playCounted (*processor, blocks, nothing, nothing);
    juce::ignoreUnused (played.peak);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations after the selection was used";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls after the selection was used";
}

} // namespace
} // namespace vantor

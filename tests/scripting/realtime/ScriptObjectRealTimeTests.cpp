// Real-time cases: script objects driven from the audio thread:
// broadcasters, global cables, the modulation matrix and FFT. Each renders
// on a thread that counts its heap calls, blocking waits and sleeps
// (tests/support/counting/RealTimeCounting.h).

#include "tests/support/counting/RealTimeCases.h"
#include "tests/scripting/objects/handlers/ScriptHandlerTestSupport.h"
#include "scripting/objects/broadcasters/ScriptBroadcasterTargets.h"
#include "tests/scripting/content/ContentTestSupport.h"

namespace vantor
{
namespace
{

// The host parameter of that name, or null.
juce::AudioProcessorParameter* hostParameterNamed (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* p : processor.getParameters())
        if (p->getName (16) == name)
            return p;

    return nullptr;
}

// The knob preset whose interface copies K into K2 through a broadcaster
// (tools/data/test-broadcaster-knob.json), without an editor: the host's
// automation of K on the audio thread and the blocks around it allocate
// nothing and wait for nothing there; K2 follows, and the host hears of it,
// once the message and script threads delivered.
TEST (RealTimeSafetyThreads, TheBroadcasterKnobPresetNeitherAllocatesNorWaits)
{
    auto processor = processorWithDataPreset ("test-broadcaster-knob.json");
    auto* k = hostParameterNamed (*processor, "K");
    auto* k2 = hostParameterNamed (*processor, "K2");

    ASSERT_TRUE (k != nullptr && k2 != nullptr) << "the preset's two published knobs";
    ASSERT_TRUE (test::pumpUntil ([&] { return processor->areInterfaceTimersSuspended(); })) << "the suspension without an editor";

    // What the host hears of K2.
    struct HostSide : public juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float v) override { told.store (v); }
        void parameterGestureChanged (int, bool) override {}
        std::atomic<float> told { -1.0f };
    } hostSide;

    k2->addListener (&hostSide);

    auto blocks = hostBlocksOfManySizes (24, [] (int, HostBlock&) {});
    const auto play = playCounted (*processor, blocks, [] (size_t) {}, [k] (size_t i)
    {
        // The host's automation, as JUCE's wrapper makes it.
        if (i == 4 && k->getValue() != 0.25f)
            k->setValue (0.25f);
    });

    EXPECT_TRUE (test::pumpUntil ([&] { return std::abs (k2->getValue() - 0.25f) < 1.0e-6f; }, 5000))
        << "K2 never followed K: " << k2->getValue();

    // ... and the host heard of K2's new value.
    EXPECT_TRUE (test::pumpUntil ([&] { return std::abs (hostSide.told.load() - 0.25f) < 1.0e-6f; }, 5000))
        << "the host heard " << hostSide.told.load();
    k2->removeListener (&hostSide);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (play.heap, 0) << "heap operations on the rendering thread";
    EXPECT_EQ (play.locks, 0) << "blocking lock calls on the rendering thread";
}

// The sine preset whose interface follows the sine's gain through a
// broadcaster on that module parameter (tools/data/test-broadcaster-module.json):
// the host's automation of K sets the gain on the audio thread, the dispatch
// system carries the change to the message thread and the broadcaster sets
// K2, with no heap call and no blocking wait on the audio thread.
TEST (RealTimeSafetyThreads, TheModuleParameterBroadcasterPresetNeitherAllocatesNorWaits)
{
    auto processor = processorWithDataPreset ("test-broadcaster-module.json");
    auto* k = hostParameterNamed (*processor, "K");
    auto* k2 = hostParameterNamed (*processor, "K2");

    ASSERT_TRUE (k != nullptr && k2 != nullptr) << "the preset's two published knobs";

    auto blocks = hostBlocksOfManySizes (24, addOverlappingNotes);
    const auto play = playCounted (*processor, blocks, [] (size_t) {}, [k] (size_t i)
    {
        if (i == 4 && k->getValue() != 0.25f)
            k->setValue (0.25f);
    });

    EXPECT_TRUE (test::pumpUntil ([&] { return std::abs (k2->getValue() - 0.25f) < 1.0e-6f; }, 5000))
        << "K2 never followed the sine's gain: " << k2->getValue();

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (play.heap, 0) << "heap operations on the rendering thread";
    EXPECT_EQ (play.locks, 0) << "blocking lock calls on the rendering thread";
}

// A script's note callback sets a global cable on the rendering thread: the
// cable drives a macro slot, a module attribute with smoothing, an inline
// function called on the rendering thread and an asynchronous callback,
// which hears the value later on the script thread pool, with no heap call
// and no blocking wait while the blocks render.
TEST (RealTimeSafetyThreads, AGlobalCableSetInANoteCallbackDrivesItsTargetsOffTheHeap)
{
    test::ScriptHandlerInstance f ("var rm = Engine.getGlobalRoutingManager();\n"
                                   "var c = rm.getCable(\"a\");\n"
                                   "c.connectToMacroControl(0, true, false);\n"
                                   "c.connectToModuleParameter(\"Sine2\", \"Gain\", { \"SmoothingTime\": 30 });\n"
                                   "var heard = 0;\n"
                                   "c.registerCallback(function(v) { heard = v; }, AsyncNotification);\n"
                                   "var lastSync = 0.0;\n"
                                   "inline function onSync(v) { lastSync = v; }\n"
                                   "c.registerCallback(onSync, SyncNotification);\n",
                                   "function onNoteOn()\n{\n\tc.setValue(Message.getVelocity() / 127);\n}\n");
    f.processor->prepareToPlay (44100.0, 512);
    test::pumpFor (100);

    auto blocks = hostBlocksOfManySizes (60, addOverlappingNotes);
    const auto played = playCounted (*f.processor, blocks, [] (size_t) {}, [] (size_t) {});
    EXPECT_GT (played.peak, 0.01f);

    EXPECT_GT (f.processor->getRootChain()->getMacroControlData (0)->getCurrentValue(), 0.0f) << "the macro slot followed";
    EXPECT_GT (f.second->getAttribute (ModulatorSynth::Gain), 0.0f) << "the attribute followed";
    EXPECT_TRUE (f.waitFor ([&] { return (double) f.global ("heard") > 0.0; })) << "the callback's value";
    EXPECT_GT ((double) f.eval ("lastSync"), 0.0) << "the inline function's value";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the note callback sets the cable";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the note callback sets the cable";
}

// A MIDI callback's calls of a script FFT object: the plain setters store
// their values without allocating or waiting (no identifier made from a
// text, which takes JUCE's string pool lock), and the calls that would
// allocate are refused before they do anything.
TEST (RealTimeSafetyThreads, ScriptFFTCallsOnAnAudioThreadNeitherAllocateNorWait)
{
    test::ScriptTestController mc;
    test::ContentTestModule module (&mc);
    module.doc ("onInit").setTextNow ("var fft = Engine.createFFT();\nfunction f(b, o) {}\nfft.prepare(256, 1);");
    ASSERT_TRUE (test::compileAndWait (module).r.wasOk());

    auto* fft = dynamic_cast<ScriptingObjects::ScriptFFT*> (module.global ("fft").getObject());
    ASSERT_NE (fft, nullptr);

    const juce::var function = module.global ("f");
    const juce::var input (new VariantBuffer (1024));
    juce::var processed (1);

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();

    std::thread audio ([&]
    {
        mc.getKillStateHandler().registerAudioThread();

        ScopedCounting counting;

        fft->setOverlap (0.5);
        fft->setEnableSpectrum2D (true);
        fft->prepare (512, 2);
        fft->setWindowType (ScriptingObjects::ScriptFFT::Hann);
        fft->setEnableInverseFFT (true);
        fft->setMagnitudeFunction (function, true);
        processed = fft->process (input);
    });

    audio.join();

    EXPECT_EQ (fft->getOverlap(), 0.5);
    EXPECT_EQ ((int) fft->getParameters()->get ("Oversampling"), 2);
    EXPECT_TRUE (fft->isSpectrum2DEnabled());
    EXPECT_EQ (fft->getFFTSize(), 256) << "prepare is refused on an audio thread";
    EXPECT_EQ (fft->getWindowType(), (int) ScriptingObjects::ScriptFFT::Rectangle);
    EXPECT_FALSE (fft->isInverseFFTEnabled());
    EXPECT_TRUE (processed.isUndefined());

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (test::getHeapOperationCount() - heap, 0) << "heap operations of the FFT object's calls";
    EXPECT_EQ (blockingLockCalls.load() - locks, 0) << "blocking lock calls of the FFT object's calls";
}

// A global modulator container's MIDI controller modulator "CC1" scales the
// sine's gain through a modulation-matrix parameter target; controller
// changes in every block send the source's value down its cable to the
// target, which recomputes and sets the gain on the rendering thread. The
// second case adds callbacks that run in every block there: the cable also
// calls a synchronous inline callback, which sends its value to a realtime
// broadcaster, whose inline listener keeps it. Neither allocates nor waits
// (the lists they walk take no lock).
struct MatrixCase
{
    const char* name;
    const char* moreScript; // after the matrix's target and connection
    bool callbacks;         // whether the cable and broadcaster are checked
};

// A failing row is named by its name.
void PrintTo (const MatrixCase& c, std::ostream* os)
{
    *os << c.name;
}

class ModulationMatrixRealTimeThreads : public ::testing::TestWithParam<MatrixCase>
{
};

TEST_P (ModulationMatrixRealTimeThreads, TheTargetFollowsItsSourceOffTheHeap)
{
    const auto& c = GetParam();
    test::ScriptHandlerInstance f ("");
    auto& container = test::addGenerator<GlobalModulatorContainer> (*f.processor, "Global", 16);
    auto* chain = container.getGlobalModulatorChain();
    auto* factory = chain->getFactoryType();
    chain->getHandler()->add (factory->createProcessor (factory->getTypeIndex ("MidiController"), "CC1"), nullptr);

    f.script->getCallbackDocument (JavascriptMidiProcessor::onInit)
        ->setTextNow (juce::String ("const var K = Content.addKnob(\"K\", 0, 0);\nK.set(\"stepSize\", 0);\nK.setValue(1.0);\n"
                                    "const var mm = Engine.createModulationMatrix(\"Global\");\n"
                                    "mm.addParameterTarget({\"ID\": \"Level\", \"Target\": \"Sine\", \"Component\": \"K\", "
                                    "\"Parameter\": \"Gain\", \"Mode\": \"Scale\"});\n"
                                    "mm.connect(\"CC1\", \"Level\", true);\n")
                      + c.moreScript);
    std::optional<bool> compiled;
    f.script->compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { compiled = r.r.wasOk(); });
    ASSERT_TRUE (test::pumpUntil ([&] { return compiled.has_value(); })) << "the compilation of the interface script";
    ASSERT_TRUE (*compiled);

    auto& processor = f.processor;
    processor->prepareToPlay (44100.0, 512);
    test::pumpFor (100);
    auto* sine = Processor::findProcessorWithId (processor->getRootChain(), "Sine");
    ASSERT_NE (sine, nullptr);
    const auto callsBefore = c.callbacks ? (int) f.eval ("cableCalls") : 0;

    auto blocks = hostBlocksOfManySizes (60, [] (int i, HostBlock& b)
    {
        b.midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, (i * 13) % 128), 0);

        if (i % 20 == 0)
            b.noteOn (0, 69);
    });

    // The last block leaves controller 1 at 64; the blocks after it let the
    // controller's smoothing settle.
    blocks.back()->midi.clear();
    blocks.back()->midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 0);

    for (int i = 0; i < 60; ++i)
        blocks.push_back (std::make_unique<HostBlock> (512, 0.0f));

    const auto played = playCounted (*processor, blocks, [] (size_t) {}, [] (size_t) {});
    EXPECT_GT (played.peak, 0.01f);
    EXPECT_NEAR (sine->getAttribute (ModulatorSynth::Gain), 64.0f / 127.0f, 0.02f) << "the gain followed the controller";

    if (c.callbacks)
    {
        EXPECT_GE ((int) f.eval ("cableCalls") - callsBefore, 30) << "the cable callback ran in the blocks";
        EXPECT_GE ((int) f.eval ("delivered"), 30) << "the broadcaster delivered in the blocks";
        EXPECT_NEAR ((double) f.eval ("heard"), 64.0 / 127.0, 0.02) << "the broadcaster's last message";
    }

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the matrix follows its source";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the matrix follows its source";
}

const MatrixCase matrixCases[] = {
    { "MatrixAlone", "", false },
    { "WithCableAndBroadcasterCallbacks",
      "const var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"v\"]});\n"
      "bc.setRealtimeMode(true);\n"
      "var heard = -1.0;\nvar delivered = 0;\nvar cableCalls = 0;\n"
      "inline function onMessage(v) { heard = v; delivered = delivered + 1; }\n"
      "bc.addListener(0, \"rt\", onMessage);\n"
      "const var rm = Engine.getGlobalRoutingManager();\n"
      "const var source = rm.getCable(\"CC1\");\n"
      "inline function onSource(v) { cableCalls = cableCalls + 1; bc.sendSyncMessage(v); }\n"
      "source.registerCallback(onSource, SyncNotification);\n",
      true },
};

INSTANTIATE_TEST_SUITE_P (Scripts, ModulationMatrixRealTimeThreads, ::testing::ValuesIn (matrixCases), CaseName());

// A broadcaster target that holds the audio thread inside its delivery
// (spinning, no blocking call) until it is let go, and tells on which thread
// it is deleted.
struct HoldingTarget : public ScriptingObjects::ScriptBroadcaster::TargetBase
{
    struct State
    {
        std::atomic<bool> entered { false }, release { false }, deleted { false };
        std::atomic<bool> deletedOnMessageThread { false };
    };

    explicit HoldingTarget (std::shared_ptr<State> s) : TargetBase ({}, {}, "hold"), state (std::move (s)) {}

    ~HoldingTarget() override
    {
        state->deletedOnMessageThread.store (juce::MessageManager::getInstance()->isThisTheMessageThread());
        state->deleted.store (true);
    }

    juce::Identifier getTypeId() const override { return "Holding"; }

    juce::Result deliver (const juce::Array<juce::var>&) override
    {
        state->entered.store (true);

        for (int i = 0; i < 20000000 && ! state->release.load(); ++i)
            std::this_thread::yield();

        return juce::Result::ok();
    }

    std::shared_ptr<State> state;
};

// The script lets go of a realtime broadcaster while the audio thread
// forwards a message to it from another one: the forward holds the last
// reference to its delivery state, whose release frees the lists and what
// they held. The audio thread makes no heap or lock call for it; the state
// goes on the message thread.
TEST (RealTimeSafetyThreads, ABroadcasterDroppedWhileTheAudioThreadForwardsToItGoesOnTheMessageThread)
{
    using ScriptingObjects::ScriptBroadcaster;

    test::RunningContentFixture f ("var unused = 0;\n");
    const juce::var args (juce::Array<juce::var> { "v" });
    ScriptBroadcaster::Ptr sender (new ScriptBroadcaster (&f.module, args));
    ScriptBroadcaster::Ptr receiver (new ScriptBroadcaster (&f.module, args));
    sender->setRealtimeMode (true);
    receiver->setRealtimeMode (true);
    sender->appendTargetUnsorted (new ScriptingObjects::OtherBroadcasterTarget (*sender, *receiver, juce::var(), true, "forward"));

    auto state = std::make_shared<HoldingTarget::State>();
    receiver->appendTargetUnsorted (new HoldingTarget (state));

    std::atomic<long long> heap { -1 }, locks { -1 };
    const juce::var value (0.5);

    std::thread audio ([&]
    {
        f.guard.registerAudioThread();
        const auto heapBefore = test::getHeapOperationCount();
        const auto locksBefore = blockingLockCalls.load();

        {
            test::ScopedCounting counting;
            sender->dispatchMessage (value, true);
        }

        heap = test::getHeapOperationCount() - heapBefore;
        locks = blockingLockCalls.load() - locksBefore;
        f.guard.unregisterAudioThread();
    });

    const auto entered = test::waitUntil ([&] { return state->entered.load(); });

    // The script's last reference: the broadcaster goes at once, its state
    // lives on in the audio thread's forward.
    receiver = nullptr;
    state->release.store (true);
    audio.join();

    ASSERT_TRUE (entered) << "the audio thread never forwarded the message";
    EXPECT_TRUE (test::pumpUntil ([&] { return state->deleted.load(); }, 10000)) << "the delivery state was never deleted";
    EXPECT_TRUE (state->deletedOnMessageThread.load()) << "the delivery state was deleted off the message thread";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (heap.load(), 0) << "heap operations on the audio thread";
    EXPECT_EQ (locks.load(), 0) << "blocking lock calls on the audio thread";
}

} // namespace
} // namespace vantor

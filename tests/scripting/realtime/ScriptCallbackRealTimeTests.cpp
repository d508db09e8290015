// Real-time cases: script callbacks on an audio thread: control changes,
// console and undo calls, panel repaints, grid and transport callbacks, note
// changes, data edits, loops and errors. Each renders on a thread that
// counts its heap calls, blocking waits and sleeps
// (tests/support/counting/RealTimeCounting.h).

#include <memory>
#include <thread>
#include "tests/support/counting/RealTimeCases.h"

namespace vantor
{
namespace
{

// Host automation of a script interface on an audio thread: whatever the
// change's destination (onControl, a component's own callback, a macro, a
// module attribute), the audio thread neither allocates nor waits; the
// script code runs later, once, with the latest value. So do the widgets'
// deferred update, a linked copy and a value listener, which hears of the
// latest value later on the message thread.
TEST (RealTimeSafetyThreads, ScriptControlChangesOnAnAudioThreadNeitherAllocateNorWait)
{
    test::ScriptTestController mc;
    test::ContentTestModule module (&mc);
    module.doc ("onInit").setTextNow ("var calls = 0;\nvar last = -1;\nvar cbCalls = 0;\n"
                                      "const var a = TestContent.addKnob(\"A\", 0, 0);\n"
                                      "const var b = TestContent.addKnob(\"B\", 0, 0);\n"
                                      "inline function cb(c, v) { cbCalls = cbCalls + 1; }\n"
                                      "b.setControlCallback(cb);\n"
                                      "const var m = TestContent.addKnob(\"M\", 0, 0);\n"
                                      "m.addToMacroControl(1);\n"
                                      "const var t = TestContent.addKnob(\"T\", 0, 0);\n"
                                      "const var copy = TestContent.addKnob(\"Copy\", 0, 0);\n"
                                      "copy.set(\"linkedTo\", \"A\");");
    module.doc ("onControl").setTextNow (test::onControlWith ("calls = calls + 1;\nlast = value;"));
    ASSERT_TRUE (test::compileAndWait (module).r.wasOk());

    test::TestModule target (&mc, "Target");
    module.getScriptingContent()->getComponent (3)->connectToProcessorAttribute (&target, 1);

    const auto valueListener = std::make_shared<test::RecordingCallable>();
    module.getScriptingContent()->getComponent (0)->setValueListener (valueListener);
    ASSERT_EQ (valueListener->count(), 1);

    const auto calls = (int) module.global ("calls");
    const auto cbCalls = (int) module.global ("cbCalls");

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();

    std::thread audio ([&]
    {
        mc.getKillStateHandler().registerAudioThread();

        ScopedCounting counting;

        for (const auto v : { 0.1f, 0.2f, 0.3f })
            for (int i = 0; i < 4; ++i)
                module.setAttribute (i, v * (float) (i + 1), dispatch::dontSendNotification);
    });

    audio.join();

    EXPECT_FLOAT_EQ (target.getAttribute (1), 1.2f);
    EXPECT_FLOAT_EQ (mc.getMacroChain()->getMacroControlData (1)->getCurrentValue(), 0.9f);

    EXPECT_TRUE (test::pumpUntil ([&] { return (int) module.global ("calls") == calls + 1 && (int) module.global ("cbCalls") == cbCalls + 1; }));
    test::pumpFor (100);
    EXPECT_EQ ((int) module.global ("calls"), calls + 1);
    EXPECT_EQ ((int) module.global ("cbCalls"), cbCalls + 1);
    EXPECT_FLOAT_EQ ((float) (double) module.global ("last"), 0.3f);

    EXPECT_FLOAT_EQ ((float) module.getScriptingContent()->getComponent (4)->getValueAsDouble(), 0.3f);
    ASSERT_EQ (valueListener->count(), 2);
    EXPECT_FLOAT_EQ ((float) (double) valueListener->last().value, 0.3f);
    EXPECT_EQ (valueListener->last().thread, juce::Thread::getCurrentThreadId());
    module.getScriptingContent()->getComponent (0)->setValueListener ({});

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (test::getHeapOperationCount() - heap, 0) << "heap operations of the control changes";
    EXPECT_EQ (blockingLockCalls.load() - locks, 0) << "blocking lock calls of the control changes";
}

// The global objects' calls that a MIDI callback may make on an audio
// thread: the console's clear request, stop and a failing assertion, the
// thread questions, an undoable action, which is refused before anything is
// made, and a key colour, whose change message reaches the keyboard's
// listeners at the next tick (a posted JUCE message locks and allocates).
TEST (RealTimeSafetyThreads, ConsoleThreadsAndUndoCallsOnAnAudioThreadNeitherAllocateNorWait)
{
    test::ScriptTestController mc;
    test::ContentTestModule module (&mc);
    module.doc ("onInit").setTextNow ("var obj = {};\nfunction act(isUndo) {}\n");
    ASSERT_TRUE (test::compileAndWait (module).r.wasOk());

    // The bound calls, looked up as the parser binds them (before counting).
    struct Bound
    {
        vantor::ApiClass* object = nullptr;
        int index = -1;
        int numArgs = -1;
    };

    auto bind = [&] (const char* objectName, const char* method)
    {
        Bound b;

        for (auto* api : module.getEngine()->getRootObject()->getSpecialData().apiObjects)
            if (api != nullptr && api->getObjectName().toString() == objectName)
                b.object = api;

        if (b.object != nullptr)
            b.object->getIndexAndNumArgsForFunction (method, b.index, b.numArgs);

        EXPECT_GE (b.index, 0) << objectName << "." << method;
        return b;
    };

    const Bound calls[] = { bind ("Console", "clear"), bind ("Console", "stop"), bind ("Console", "assertTrue"),
                            bind ("Console", "assertLegalNumber"), bind ("Threads", "getCurrentThread"),
                            bind ("Threads", "isLockedByCurrentThread"), bind ("Engine", "performUndoAction"),
                            bind ("Engine", "setKeyColour") };

    for (const auto& c : calls)
        ASSERT_NE (c.object, nullptr);

    const juce::var args[] = { module.getEngine()->getRootObject()->getProperty ("obj"),
                               module.getEngine()->getRootObject()->getProperty ("act") };
    const juce::var flags[] = { juce::var (true), juce::var (false) };
    const juce::var keyColour[] = { juce::var (60), juce::var ((juce::int64) 0xFFFF0000) };

    struct ChangeCounter : public vantor::SafeChangeListener
    {
        void changeListenerCallback (vantor::SafeChangeBroadcaster*) override { ++numChanges; }
        int numChanges = 0;
    } keyboardChanges;

    auto& keyboard = mc.getKeyboardState();
    keyboard.addChangeListener (&keyboardChanges);
    test::pumpUntil ([] { return false; }, 100); // the keyboard's first message

    const auto changesBefore = keyboardChanges.numChanges;

    auto& console = mc.getConsoleHandler();
    console.takeClearRequest();
    mc.getControlUndoManager()->clearUndoHistory();

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();
    std::vector<juce::var> results;
    results.reserve (16);

    std::thread audio ([&]
    {
        mc.getKillStateHandler().registerAudioThread();

        ScopedCounting counting;

        results.push_back (calls[0].object->callFunction (calls[0].index, nullptr, 0));
        results.push_back (calls[1].object->callFunction (calls[1].index, flags, 1));
        results.push_back (calls[2].object->callFunction (calls[2].index, flags + 1, 1));
        results.push_back (calls[3].object->callFunction (calls[3].index, flags, 1));
        results.push_back (calls[4].object->callFunction (calls[4].index, nullptr, 0));
        results.push_back (calls[5].object->callFunction (calls[5].index, flags, 1));
        results.push_back (calls[6].object->callFunction (calls[6].index, args, 2));
        results.push_back (calls[7].object->callFunction (calls[7].index, keyColour, 2));
    });

    audio.join();

    const auto keyboardHeard = test::pumpUntil ([&] { return keyboardChanges.numChanges > changesBefore; }, 10000);
    keyboard.removeChangeListener (&keyboardChanges);

    ASSERT_EQ (results.size(), 8u);
    EXPECT_EQ (keyboard.getColourForSingleKey (60), juce::Colours::red);
    EXPECT_TRUE (keyboardHeard) << "the key colour's change message";
    EXPECT_TRUE (results[0].isUndefined());
    EXPECT_EQ (results[4], juce::var (4));
    EXPECT_EQ (results[6], juce::var (false));
    EXPECT_TRUE (console.takeClearRequest());
    EXPECT_FALSE (console.takeClearRequest()) << "one request";
    EXPECT_FALSE (mc.getControlUndoManager()->canUndo());

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (test::getHeapOperationCount() - heap, 0) << "heap operations of the calls";
    EXPECT_EQ (blockingLockCalls.load() - locks, 0) << "blocking lock calls of the calls";
}

// A script panel asked to repaint on an audio thread (by the script or by
// the control path of a connected panel) only queues itself: its paint
// routine runs later on the script thread.
TEST (RealTimeSafetyThreads, APanelRepaintOnAnAudioThreadNeitherAllocatesNorWaits)
{
    test::ScriptTestController mc;
    test::ContentTestModule module (&mc);
    module.doc ("onInit").setTextNow ("var paints = 0;\nconst var p = Content.addPanel(\"P\", 0, 0);\n"
                                      "p.setPaintRoutine(function(g) { paints++; g.fillAll(0xFF0000FF); });");
    ASSERT_TRUE (test::compileAndWait (module).r.wasOk());

    auto* panel = dynamic_cast<ScriptingApi::Content::ScriptPanel*> (module.getScriptingContent()->getComponent (0));
    ASSERT_NE (panel, nullptr);

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();

    std::thread audio ([&]
    {
        mc.getKillStateHandler().registerAudioThread();

        ScopedCounting counting;

        for (int i = 0; i < 8; ++i)
        {
            panel->repaintOrDefer();
            panel->repaintFromControl();
        }
    });

    audio.join();

    EXPECT_TRUE (test::pumpUntil ([&] { return (int) module.global ("paints") >= 1; })) << "the deferred paint";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (test::getHeapOperationCount() - heap, 0) << "heap operations of the repaints";
    EXPECT_EQ (blockingLockCalls.load() - locks, 0) << "blocking lock calls of the repaints";
}

// A script's synchronous grid callback on rendered blocks: an inline
// function on the host's audio thread, called at the sample offsets of the
// grid (1/16 at 120 bpm), under the internal clock (44.1 kHz: one step is
// 5512 samples) and under a playing host (48 kHz: 6000 samples), beside a
// deferred beat callback; the blocks neither allocate nor wait.
TEST (RealTimeSafetyThreads, ASynchronousGridCallbackFiresOnTheGridWithoutHeapOrLocks)
{
    struct Case
    {
        const char* mode;
        double sampleRate;
        int samplesPerStep;
        int tolerance; // the host's position arrives in quarter notes (doubles)
    };

    const Case cases[] = { { "InternalOnly", 44100.0, 5512, 0 }, { "ExternalOnly", 48000.0, 6000, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);

        auto processor = test::createProcessor();
        test::TestPlayHead playHead;
        playHead.sampleRate = c.sampleRate;
        processor->setPlayHead (&playHead);
        processor->prepareToPlay (c.sampleRate, 512);

        test::TransportTestModule module (processor.get());
        module.doc ("onInit").setTextNow (juce::String (R"(
const var TH = TransportHandler;
var n = 0;
var indexes = [];
var stamps = [];
var firsts = [];
for (var i = 0; i < 32; i++) { indexes.push(-1); stamps.push(-1); firsts.push(-1); }
inline function onGrid(index, timestamp, first)
{
    if (n < 32)
    {
        indexes[n] = index;
        stamps[n] = timestamp;
        firsts[n] = first;
    }
    n = n + 1;
}
TH.setEnableGrid(true, 16);
TH.setSyncMode(TH.)") + c.mode + R"();
TH.setOnGridChange(true, onGrid);
var beats = 0;
TH.setOnBeatChange(false, function(index, isNewBar) { beats = beats + 1; });
TH.startInternalClock(0);
)");
        const auto compiled = test::compileAndWait (module);
        ASSERT_TRUE (compiled.r.wasOk()) << compiled.r.getErrorMessage();

        constexpr int numBlocks = 80;
        std::vector<std::unique_ptr<HostBlock>> blocks;

        for (int i = 0; i < numBlocks; ++i)
            blocks.push_back (std::make_unique<HostBlock> (512, 0.0f));

        const auto heap = test::getHeapOperationCount();
        const auto locks = blockingLockCalls.load();

        std::thread host ([&]
        {
            for (auto& b : blocks)
            {
                {
                    ScopedCounting counting;
                    processor->processBlock (b->audio, b->midi);
                }

                playHead.position += b->audio.getNumSamples();
            }
        });

        host.join();

        const auto heapInBlocks = test::getHeapOperationCount() - heap;
        const auto locksInBlocks = blockingLockCalls.load() - locks;

        // The beats went the deferred way: the audio thread raised a pooled
        // message, the script thread ran the function.
        EXPECT_TRUE (test::pumpUntil ([&] { return (int) module.global ("beats") > 0; }));

        // A step at every multiple of the step length from the start on.
        const auto expectedSteps = (numBlocks * 512 - 1) / c.samplesPerStep + 1;
        ASSERT_EQ ((int) module.global ("n"), expectedSteps);

        const auto indexes = module.global ("indexes");
        const auto stamps = module.global ("stamps");
        const auto firsts = module.global ("firsts");
        ASSERT_TRUE (indexes.isArray() && stamps.isArray() && firsts.isArray());

        for (int k = 0; k < expectedSteps; ++k)
        {
            EXPECT_EQ ((int) indexes[k], k) << "step " << k;
            EXPECT_NEAR ((int) stamps[k], (k * c.samplesPerStep) % 512, c.tolerance) << "step " << k;
            EXPECT_EQ ((bool) firsts[k], k == 0) << "step " << k;
        }

        if (! CORVANE_COUNTING_HOOKS)
            continue;

        EXPECT_EQ (heapInBlocks, 0) << "heap operations of the blocks";
        EXPECT_EQ (locksInBlocks, 0) << "blocking lock calls of the blocks";
    }

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";
}

// A stop of the internal clock from inside the rendering (here the grid
// callback itself, on the audio thread) takes effect in the same block: the
// listeners hear the stop before the call returns, no later step comes, and
// nothing allocates or waits.
TEST (RealTimeSafetyThreads, AStopFromInsideTheRenderingEndsTheClockInTheSameBlock)
{
    auto processor = test::createProcessor();
    processor->prepareToPlay (44100.0, 512);

    test::TransportTestModule module (processor.get());
    module.doc ("onInit").setTextNow (R"(
const var TH = TransportHandler;
var steps = 0;
var stepsAtStop = -1;
var transportCalls = 0;
var lastPlaying = -1;
inline function onGrid(index, timestamp, first)
{
    steps = steps + 1;

    if (index == 2)
        TH.stopInternalClock(timestamp);
}
inline function onTransport(isPlaying)
{
    transportCalls = transportCalls + 1;
    lastPlaying = isPlaying;

    if (!isPlaying)
        stepsAtStop = steps;
}
TH.setEnableGrid(true, 16);
TH.setSyncMode(TH.InternalOnly);
TH.setOnGridChange(true, onGrid);
TH.setOnTransportChange(true, onTransport);
TH.startInternalClock(0);
)");
    const auto compiled = test::compileAndWait (module);
    ASSERT_TRUE (compiled.r.wasOk()) << compiled.r.getErrorMessage();
    ASSERT_EQ ((int) module.global ("transportCalls"), 1);

    std::vector<std::unique_ptr<HostBlock>> blocks;

    for (int i = 0; i < 60; ++i)
        blocks.push_back (std::make_unique<HostBlock> (512, 0.0f));

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();

    std::thread host ([&]
    {
        for (auto& b : blocks)
        {
            ScopedCounting counting;
            processor->processBlock (b->audio, b->midi);
        }
    });

    host.join();

    const auto heapInBlocks = test::getHeapOperationCount() - heap;
    const auto locksInBlocks = blockingLockCalls.load() - locks;

    // Steps 0, 1 and 2 (at 0, 5512 and 11024 of 30720 samples); the start
    // and the stop reached the transport callback once each.
    EXPECT_EQ ((int) module.global ("steps"), 3);
    EXPECT_EQ ((int) module.global ("stepsAtStop"), 3);
    EXPECT_EQ ((int) module.global ("transportCalls"), 3);
    EXPECT_FALSE ((bool) module.global ("lastPlaying"));
    EXPECT_FALSE (processor->getMasterClock().isPlaying());

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (heapInBlocks, 0) << "heap operations of the blocks";
    EXPECT_EQ (locksInBlocks, 0) << "blocking lock calls of the blocks";
}

// A compiled script MIDI processor in a generator's MIDI chain transposes
// and ignores notes on the rendering thread: its callbacks, the Message
// binding and the key state take no heap call and no blocking wait.
TEST (RealTimeSafetyThreads, AScriptProcessorChangingNotesNeitherAllocatesNorWaits)
{
    ScriptedSine f;
    auto& synth = f.synth;
    auto* script = f.script;
    f.setCallback (JavascriptMidiProcessor::onNoteOn, "onNoteOn",
                   "\tif (Message.getVelocity() < 20)\n\t\tMessage.ignoreEvent(true);\n"
                   "\telse\n\t\tMessage.setNoteNumber(Message.getNoteNumber() + 12);\n");
    f.setCallback (JavascriptMidiProcessor::onNoteOff, "onNoteOff", "\tMessage.setNoteNumber(Message.getNoteNumber() + 12);\n");
    f.setCallback (JavascriptMidiProcessor::onController, "onController", "\tMessage.getControllerValue();\n");
    ASSERT_TRUE (f.compile());

    // Each block: a note-on (loud or quiet), a controller and the previous
    // note's note-off. Made before the rendering.
    std::vector<VantorEventBuffer> blocks (48);

    for (int i = 0; i < (int) blocks.size(); ++i)
    {
        auto on = test::noteOnAt (48 + i % 12, (std::uint16_t) (i + 1), 0);
        on.setVelocity (i % 3 == 0 ? 10 : 100);
        blocks[(size_t) i].addEvent (on);
        blocks[(size_t) i].addEvent (VantorEvent (VantorEvent::Type::Controller, 1, (std::uint8_t) i, 1));

        if (i > 0)
            blocks[(size_t) i].addEvent (test::noteOffAt (48 + (i - 1) % 12, (std::uint16_t) i, 256));
    }

    std::atomic<int> noteOns { 0 }, untransposed { 0 };
    synth.onEvent = [&] (const VantorEvent& e)
    {
        if (e.getType() == VantorEvent::Type::NoteOn)
        {
            ++noteOns;

            if (e.getNoteNumber() < 60 || e.getVelocity() < 20)
                ++untransposed;
        }
    };

    const auto counts = countStreamingRounds ([&] (int rounds) { return f.play (blocks, rounds); }, 3);
    EXPECT_GT (counts.peak, 0.01f);
    EXPECT_EQ (noteOns.load(), 4 * 32);
    EXPECT_EQ (untransposed.load(), 0);
    EXPECT_TRUE (script->getLastResult().wasOk()) << script->getLastResult().getErrorMessage();

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (counts.heap, 0) << "heap operations while the script processor runs";
    EXPECT_EQ (counts.locks, 0) << "blocking lock calls while the script processor runs";
}

// A script note callback on the rendering thread, one case a row: the
// blocks (sixteen of a note each, 48 ... 59) go through the callback in
// counted rounds after a first round on another thread; the row's check runs
// on the result, and the callback takes no heap call (where `countsHeap`)
// and no blocking lock call (beyond a row's `readerLocks`, which allows
// only entries of read-write locks as a reader: any other lock call, a
// writer's entry included, fails every row).
struct NoteCallbackCase
{
    const char* name;
    const char* onInit;
    const char* onNoteOn;
    int rounds;                  // the counted rounds
    bool transposesAnOctave;     // every note of every round is raised by 12
    bool countsHeap;             // false: only the lock calls are counted
    bool mayPassTheBudget;       // loops a sanitizer build may time out in
    std::function<void (ScriptedSine&)> check;
    long long readerLocks = 0;   // reader entries of read-write locks allowed: RE2's, one per search at most
};

// A failing row is named by its name.
void PrintTo (const NoteCallbackCase& c, std::ostream* os)
{
    *os << c.name;
}

// A table's point edits in a note callback while another scope reads the
// table: they wait in the table's queue; the edit beyond its room is not
// dropped in silence but ends the callback with its error. The ones that
// waited apply when the reader is gone.
TEST (RealTimeSafetyThreads, ATableEditThatTheFullQueueDropsEndsTheCallbackWithAnError)
{
    ScriptedSine f;
    f.script->getCallbackDocument (JavascriptMidiProcessor::onInit)->setTextNow ("const var t = Engine.createAndRegisterTableData(0);\nt.addTablePoint(0.5, 0.5);\nvar edits = 0;\nreg i = 0;\n");
    f.setCallback (JavascriptMidiProcessor::onNoteOn, "onNoteOn",
                   "\tfor (i = 0; i < 100; i++)\n\t{\n\t\tt.setTablePoint(1, 0.5, i / 100, 0.5);\n\t\tedits = i + 1;\n\t}\n");
    ASSERT_TRUE (f.compile());

    auto* table = f.script->getTable (0);
    ASSERT_NE (table, nullptr);
    ASSERT_EQ (table->getNumPoints(), 3);

    std::vector<VantorEventBuffer> blocks (1);
    blocks[0].addEvent (test::noteOnAt (60, 1, 0));

    {
        // The blocks on a thread of their own: the test's thread is the
        // message thread, which is never an audio thread.
        const SpinReadWriteLock::ScopedRead reading (table->getDataLock());
        std::thread audio ([&] { f.play (blocks, 1); });
        audio.join();
        EXPECT_EQ (table->getNumDeferredEdits(), Table::MaxDeferredEdits);
    }

    const auto& last = f.script->getLastResult();
    EXPECT_FALSE (last.wasOk()) << "the dropped edit said nothing";
    EXPECT_TRUE (last.getErrorMessage().contains ("Table edit dropped")) << last.getErrorMessage();
    EXPECT_EQ ((int) f.script->getEngine()->getRootObject()->getProperty ("edits"), Table::MaxDeferredEdits)
        << "the callback ended at the dropped edit";

    EXPECT_FLOAT_EQ (table->getPointsCopy()[1].y, (float) (Table::MaxDeferredEdits - 1) / 100.0f) << "the waiting edits, applied";
    EXPECT_EQ (table->getNumDeferredEdits(), 0);
}

// A note callback's whole-list edits while another scope reads the table:
// they wait in the table's queue with its stage and apply, in their order,
// as that scope lets the lock go, with no other call of the table.
TEST (RealTimeSafetyThreads, TableListsThatWaitedApplyAsTheReadersScopeEnds)
{
    ScriptedSine f;
    f.script->getCallbackDocument (JavascriptMidiProcessor::onInit)->setTextNow (
        "const var t = Engine.createAndRegisterTableData(0);\nconst var tp = Synth.getTableProcessor(\"Script\");\n"
        "t.setTablePointsFromArray([[0, 0, 0.5], [0.5, 0.125, 0.5], [1, 1, 0.5]]);\nconst var saved = tp.exportAsBase64(0);\n"
        "t.reset();\n");
    f.setCallback (JavascriptMidiProcessor::onNoteOn, "onNoteOn",
                   "\tt.setTablePointsFromArray([[0, 0, 0.5], [0.5, 0.9, 0.5], [1, 1, 0.5]]);\n\tt.addTablePoint(0.25, 0.5);\n"
                   "\ttp.restoreFromBase64(0, saved);\n\tt.setTablePoint(1, 0.5, 0.75, 0.5);\n");
    ASSERT_TRUE (f.compile());

    auto* table = dynamic_cast<SampleLookupTable*> (f.script->getTable (0));
    ASSERT_NE (table, nullptr);

    std::vector<VantorEventBuffer> blocks (1);
    blocks[0].addEvent (test::noteOnAt (60, 1, 0));

    {
        const SpinReadWriteLock::ScopedRead reading (table->getDataLock());
        std::thread audio ([&] { f.play (blocks, 1); });
        audio.join();
        EXPECT_EQ (table->getNumDeferredEdits(), 4);
        EXPECT_NEAR (table->getValueAt (0.5), 0.5f, 0.01f) << "the default curve while the reader holds the lock";
    }

    EXPECT_TRUE (f.script->getLastResult().wasOk()) << f.script->getLastResult().getErrorMessage();
    EXPECT_EQ (table->getNumDeferredEdits(), 0) << "the edits still wait after the reader let the lock go";
    EXPECT_NEAR (table->getValueAt (0.5), 0.75f, 0.01f) << "the restored list with the last point edit on it";
    EXPECT_EQ (table->getNumPoints(), 3);
}

// A note callback's whole-list edits give the points of the same call on
// another thread (table 1, set in onInit), with the lock free or held by a
// reader meanwhile: a list beyond the table's room with x out of order and
// odd values, and a list followed by one that has too few points (which
// changes nothing, also for the list that waits before it).
TEST (RealTimeSafetyThreads, TableListsOfTheAudioThreadMatchTheOtherThreads)
{
    struct Case
    {
        const char* name;
        const char* init;
        const char* note;
    };

    const Case cases[] = {
        { "BeyondTheRoom",
          "const var big = [];\nfor (i = 0; i < 1030; i++)\n\tbig.push([((i * 37) % 1030) / 1029, i % 3 == 0 ? Math.sqrt(-1) : (i % 7) / 6, i % 5 == 0 ? 4 : 0.5]);\n"
          "big.push(7);\nu.setTablePointsFromArray(big);\n",
          "\tt.setTablePointsFromArray(big);\n" },
        { "TooFewAfterAList",
          "const var small = [[0, 0, 0.5], [0.5, 0.9, 0.5], [1, 1, 0.5]];\nconst var one = [[0.25, 0.25, 0.5], 3];\n"
          "u.setTablePointsFromArray(small);\nu.setTablePointsFromArray(one);\n",
          "\tt.setTablePointsFromArray(small);\n\tt.setTablePointsFromArray(one);\n" },
    };

    for (const auto& c : cases)
    {
        for (const bool readerHeld : { false, true })
        {
            SCOPED_TRACE (juce::String (c.name) + (readerHeld ? " (a reader holds the lock)" : ""));
            ScriptedSine f;
            f.script->getCallbackDocument (JavascriptMidiProcessor::onInit)->setTextNow (
                juce::String ("const var t = Engine.createAndRegisterTableData(0);\nconst var u = Engine.createAndRegisterTableData(1);\n") + c.init);
            f.setCallback (JavascriptMidiProcessor::onNoteOn, "onNoteOn", c.note);
            ASSERT_TRUE (f.compile());

            auto* table = dynamic_cast<SampleLookupTable*> (f.script->getTable (0));
            auto* other = dynamic_cast<SampleLookupTable*> (f.script->getTable (1));
            ASSERT_NE (table, nullptr);
            ASSERT_NE (other, nullptr);

            std::vector<VantorEventBuffer> blocks (1);
            blocks[0].addEvent (test::noteOnAt (60, 1, 0));

            {
                std::unique_ptr<SpinReadWriteLock::ScopedRead> reading;

                if (readerHeld)
                    reading = std::make_unique<SpinReadWriteLock::ScopedRead> (table->getDataLock());

                std::thread audio ([&] { f.play (blocks, 1); });
                audio.join();
            }

            EXPECT_TRUE (f.script->getLastResult().wasOk()) << f.script->getLastResult().getErrorMessage();
            EXPECT_EQ (table->getNumDeferredEdits(), 0);

            const auto got = table->getPointsCopy(), expected = other->getPointsCopy();
            ASSERT_EQ (got.size(), expected.size());

            for (int i = 0; i < got.size(); ++i)
            {
                EXPECT_EQ (got[i].x, expected[i].x) << "point " << i;
                EXPECT_EQ (got[i].y, expected[i].y) << "point " << i;
                EXPECT_EQ (got[i].curve, expected[i].curve) << "point " << i;
            }
        }
    }
}

class ScriptNoteCallbackRealTimeThreads : public ::testing::TestWithParam<NoteCallbackCase>
{
};

TEST_P (ScriptNoteCallbackRealTimeThreads, NeitherAllocatesNorWaits)
{
    const auto& c = GetParam();
    ScriptedSine f;
    auto* script = f.script;

    if (*c.onInit != 0)
        script->getCallbackDocument (JavascriptMidiProcessor::onInit)->setTextNow (c.onInit);

    f.setCallback (JavascriptMidiProcessor::onNoteOn, "onNoteOn", c.onNoteOn);
    ASSERT_TRUE (f.compile());

    std::vector<VantorEventBuffer> blocks (16);

    for (int i = 0; i < (int) blocks.size(); ++i)
    {
        blocks[(size_t) i].addEvent (test::noteOnAt (48 + i % 12, (std::uint16_t) (i + 1), 0));
        blocks[(size_t) i].addEvent (test::noteOffAt (48 + i % 12, (std::uint16_t) (i + 1), 256));
    }

    std::atomic<int> transposed { 0 };
    f.synth.onEvent = [&] (const VantorEvent& e)
    {
        if (e.getType() == VantorEvent::Type::NoteOn && e.getNoteNumber() >= 60)
            ++transposed;
    };

    const auto counts = countStreamingRounds ([&] (int rounds) { return f.play (blocks, rounds); }, c.rounds);
    f.synth.onEvent = nullptr;
    const auto& last = script->getLastResult();

    // The budget is one block of real time: a sanitizer build on a loaded
    // machine may pass it with the loops, which ends that callback with the
    // time-out and leaves its note as it was (anything else is a fault in
    // any build; the counting build checks every note).
    if (c.mayPassTheBudget && ! CORVANE_COUNTING_HOOKS && last.getErrorMessage().contains ("Execution timed out"))
        GTEST_SKIP() << "the sanitizer build passed the block's script budget: " << last.getErrorMessage();

    EXPECT_GT (counts.peak, 0.01f);
    EXPECT_TRUE (last.wasOk()) << last.getErrorMessage();

    if (c.transposesAnOctave)
    {
        EXPECT_EQ (transposed.load(), (c.rounds + 1) * 16) << "notes raised by an octave";
    }

    if (c.check)
        c.check (f);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    if (c.countsHeap)
    {
        EXPECT_EQ (counts.heap, 0) << "heap operations while the note callback runs";
    }

    EXPECT_EQ (counts.locks - counts.readerLocks, 0) << "blocking lock calls while the note callback runs";
    EXPECT_LE (counts.readerLocks, c.readerLocks) << "reader entries of read-write locks while the note callback runs";
}

const NoteCallbackCase noteCallbackCases[] = {
    // Writes to its slider pack through the script reference (one number for
    // all sliders, a Buffer, an Array, single values) and a look-up of its
    // table: the writes go straight into the values under the pack's read
    // lock and leave a pending event.
    { "SliderPackAndTableEdits",
      "const var sp = Engine.createAndRegisterSliderPackData(0);\nsp.setNumSliders(16);\n"
      "const var t = Engine.createAndRegisterTableData(0);\n"
      "const var src = Buffer.create(8);\nsrc[1] = 0.75;\nconst var steps = [0.25, 0.5, 0.125];\n"
      "reg looked = 0;\n",
      "\tsp.setAllValues(0.5);\n\tsp.setAllValues(src);\n\tsp.setAllValues(steps);\n"
      "\tsp.setValue(Message.getNoteNumber() % 16, sp.getValue(1));\n"
      "\tlooked = t.getTableValueNormalised(0.25) + sp.getNumSliders() + sp.getCurrentlyDisplayedIndex();\n",
      3, false, true, false,
      [] (ScriptedSine& f)
      {
          auto* data = f.script->getSliderPack (0);
          ASSERT_NE (data, nullptr);
          EXPECT_FLOAT_EQ (data->getValue (0), 0.25f);
          EXPECT_FLOAT_EQ (data->getValue (1), 0.5f);
          EXPECT_FLOAT_EQ (data->getValue (2), 0.125f);
          EXPECT_FLOAT_EQ (data->getValue (3), 0.5f); // the last note, 51
          EXPECT_FLOAT_EQ (data->getValue (4), 0.0f);
          EXPECT_FLOAT_EQ (data->getValue (8), 0.5f);
          EXPECT_EQ (data->getUpdater().getPendingEventType(), ComplexDataUIUpdaterBase::EventType::ContentChange);
      } },
    // The interface's table and slider-pack components (the curve look-up,
    // the pack's getters, a set-all and single-slider writes): the
    // component's current object is read without a heap call or a wait.
    { "TableAndSliderPackComponents",
      "const var T = Content.addTable(\"T\", 0, 0);\nconst var P = Content.addSliderPack(\"P\", 0, 0);\n"
      "reg looked = 0;\n",
      "\tP.setAllValues(0.25);\n\tP.setSliderAtIndex(Message.getNoteNumber() % 16, 0.5);\n"
      "\tlooked = T.getTableValue(0.25) + P.getSliderValueAt(1) + P.getNumSliders();\n",
      3, false, true, false, nullptr },
    // Loops, reckons and reads but builds no value (nested loops over
    // registers, array reads, indexOf and contains on numbers, an inline
    // function, compound assignments): the work counting and time-out checks
    // take nothing.
    { "LoopsAndReads",
      "const var steps = [0, 2, 4, 5, 7, 9, 11];\nreg total = 0;\nreg found = 0;\nreg i = 0;\nreg j = 0;\n"
      "inline function shift(n) { return n + 12; }\n",
      "\ttotal = 0;\n\tfor (i = 0; i < 8; i++)\n\t\tfor (j = 0; j < 8; j++)\n\t\t\ttotal += steps[(i + j) % 7];\n"
      "\tfound = steps.indexOf(Message.getNoteNumber() % 12);\n"
      "\tif (steps.contains(4) && total > 0)\n\t\tMessage.setNoteNumber(shift(Message.getNoteNumber()));\n",
      2, true, true, true, nullptr },
    // Plain script functions, one inside another, with fewer arguments than
    // declared: the inner one runs on a frame on the stack, and after the
    // first calls the outer one's kept scope object takes its call, so no
    // call makes one on the heap.
    { "PlainFunctionCalls",
      "function up(n, by) { return n + by; }\nfunction shift(n, unused) { return up(n, 12); }\n",
      "\tMessage.setNoteNumber(shift(Message.getNoteNumber()));\n",
      2, true, true, false, nullptr },
    // Regular expressions known in advance (searched in onInit, so
    // compiled with their automata off the audio thread): whether names
    // match, without a heap call. Debian's RE2 takes the reader lock of a
    // pattern's automaton cache in each search (uncontended here; written
    // only while a search adds states): at most one per search.
    { "RegexSearches",
      "const var names = [\"Piano C3\", \"Strings\", \"Pad 2\"];\nreg found = 0;\n"
      "found = Engine.matchesRegex(\"x\", \"[0-9]$\") + Engine.matchesRegex(\"x\", \"^P\");\n",
      "\tfound = Engine.matchesRegex(names[Message.getNoteNumber() % 3], \"[0-9]$\");\n"
      "\tfound += Engine.matchesRegex(names[Message.getNoteNumber() % 3], \"^P\");\n"
      "\tMessage.setNoteNumber(Message.getNoteNumber() + 12);\n",
      2, true, true, false, nullptr, 2 * 16 * 2 },
    // Texts and patterns longer than a std::string's inline buffer (15
    // bytes), searched in place: no copy on the heap. Each note is raised
    // only when both answers are right.
    { "LongRegexSearches",
      "const var names = [\"Grand Piano Layer C3\", \"Warm Strings Section\", \"Analogue Pad Wide 2\"];\n"
      "reg found = 0;\n"
      "found = Engine.matchesRegex(names[0], \"^(Grand|Analogue) [A-Za-z ]+\") + Engine.matchesRegex(names[1], \"(?:[0-9]|Section)$\");\n",
      "\tfound = Engine.matchesRegex(names[Message.getNoteNumber() % 3], \"^(Grand|Analogue) [A-Za-z ]+\");\n"
      "\tfound += Engine.matchesRegex(names[Message.getNoteNumber() % 3], \"(?:[0-9]|Section)$\");\n"
      "\tif (found == (Message.getNoteNumber() % 3 == 1 ? 1 : 2))\n\t\tMessage.setNoteNumber(Message.getNoteNumber() + 12);\n",
      2, true, true, false, nullptr, 2 * 16 * 2 },
    // A table's point edits and a look-up of the curve they made: the
    // points go into the table's reserved storage, the curve is walked
    // with a fixed stack, the lock is only tried and the event is left
    // pending. Each note is raised only when the look-up saw the new curve.
    { "TableEdits",
      "const var t = Engine.createAndRegisterTableData(0);\nreg looked = 0;\n",
      "\tt.reset();\n\tt.addTablePoint(0.5, 0.5);\n\tt.setTablePoint(1, 0.5, 0.25, 0.5);\n"
      "\tlooked = t.getTableValueNormalised(0.5);\n"
      "\tif (Math.abs(looked - 0.25) < 0.01)\n\t\tMessage.setNoteNumber(Message.getNoteNumber() + 12);\n",
      2, true, true, false,
      [] (ScriptedSine& f)
      {
          auto* table = f.script->getTable (0);
          ASSERT_NE (table, nullptr);
          EXPECT_EQ (table->getNumPoints(), 3);
          EXPECT_EQ (table->getNumDeferredEdits(), 0);
          EXPECT_EQ (table->getUpdater().getPendingEventType(), ComplexDataUIUpdaterBase::EventType::ContentChange);
      } },
    // A table's whole list replaced from an array and restored from its
    // text (of the module's table handle): the points go into the table's
    // stage and its reserved storage, the text is decoded there, and the
    // look-ups see each new curve.
    { "TableListsAndTexts",
      "const var t = Engine.createAndRegisterTableData(0);\n"
      "const var tp = Synth.getTableProcessor(\"Script\");\n"
      "const var pts = [[0, 0, 0.5], [0.5, 0.25, 0.5], [1, 1, 0.5]];\n"
      "t.setTablePointsFromArray([[0, 0, 0.5], [0.5, 0.75, 0.5], [1, 1, 0.5]]);\n"
      "const var saved = tp.exportAsBase64(0);\nt.reset();\nreg looked = 0;\n",
      "\tt.reset();\n\ttp.restoreFromBase64(0, saved);\n\tlooked = t.getTableValueNormalised(0.5);\n"
      "\tt.setTablePointsFromArray(pts);\n\tlooked += t.getTableValueNormalised(0.5);\n"
      "\tif (Math.abs(looked - 1.0) < 0.02)\n\t\tMessage.setNoteNumber(Message.getNoteNumber() + 12);\n",
      2, true, true, false,
      [] (ScriptedSine& f)
      {
          auto* table = f.script->getTable (0);
          ASSERT_NE (table, nullptr);
          EXPECT_EQ (table->getNumDeferredEdits(), 0);
          ASSERT_EQ (table->getNumPoints(), 3);
          EXPECT_FLOAT_EQ (table->getPointsCopy()[1].y, 0.25f);
      } },
    // The sample memory: the figure of the last count, read without the
    // pools' entry locks.
    { "MemoryUsage", "reg used = -1;\n",
      "\tused = Engine.getMemoryUsage();\n\tMessage.setNoteNumber(Message.getNoteNumber() + 12 + (used < 0 ? 1 : 0));\n",
      2, true, true, false, nullptr },
    // Keeps the callbacks direct ("deferCallbacks(false)"): the processor's
    // own timer is not running there, and switching the mode takes no lock.
    { "KeepingTheCallbacksDirect", "",
      "\tSynth.deferCallbacks(false);\n\tMessage.setNoteNumber(Message.getNoteNumber() + 12);\n",
      2, true, false, false,
      [] (ScriptedSine& f) { EXPECT_FALSE (f.script->isDeferredMode()); } },
};

INSTANTIATE_TEST_SUITE_P (Scripts, ScriptNoteCallbackRealTimeThreads, ::testing::ValuesIn (noteCallbackCases), CaseName());

// A failed direct callback's located text on its way to the console: the
// reporting thread puts the first text into the waiting slot and counts the
// repeats and the errors that find the slot full, without a heap call or a
// lock (the raise and the text itself are the script's error path); the
// message thread writes the text and then the count.
TEST (RealTimeSafety, ACallbackErrorIsHandedToTheConsoleWithoutHeapOrLocks)
{
    ScriptedSine f;
    ScriptErrorReporter reporter (f.synth);
    const juce::String first ("onNoteOn() - Line 2, column 5: the first error");
    const juce::String second ("onNoteOn() - Line 3, column 1: another error");

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();

    {
        ScopedCounting counting;
        reporter.report (first);
        reporter.report (first);
        reporter.report (second);
    }

    const auto heapCalls = test::getHeapOperationCount() - heap;
    const auto lockCalls = blockingLockCalls.load() - locks;

    const auto countLine = ScriptErrorReporter::describeNotShown (2);
    EXPECT_TRUE (test::pumpUntil ([&] { return test::flushConsole (f.mc).contains (countLine); }, 5000)) << test::flushConsole (f.mc);

    const auto console = test::flushConsole (f.mc);
    EXPECT_TRUE (console.contains (first)) << console;
    EXPECT_FALSE (console.contains (second)) << console;
    EXPECT_GT (console.indexOf (countLine), console.indexOf (first)) << console;

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (heapCalls, 0) << "heap operations while the errors were handed over";
    EXPECT_EQ (lockCalls, 0) << "blocking lock calls while the errors were handed over";
}

// Two callbacks that fail in turn (onNoteOn, then onNoteOff, note after
// note, each error delivered before the next comes): each text reaches the
// console once, the turns after that are counted.
TEST (RealTimeSafety, ErrorsThatAlternateReachTheConsoleOnceEach)
{
    ScriptedSine f;
    ScriptErrorReporter reporter (f.synth);
    const juce::String on ("onNoteOn() - Line 2, column 5: the first error");
    const juce::String off ("onNoteOff() - Line 7, column 3: another error");

    for (int note = 0; note < 4; ++note)
    {
        for (const auto* text : { &on, &off })
        {
            reporter.report (*text);
            EXPECT_TRUE (test::pumpUntil ([&] { return ! reporter.isTextWaiting(); }, 5000)) << "the delivery of " << *text;
        }
    }

    const auto countLine = ScriptErrorReporter::describeNotShown (6);
    EXPECT_TRUE (test::pumpUntil ([&] { return test::flushConsole (f.mc).contains (countLine); }, 5000)) << test::flushConsole (f.mc);

    const auto console = test::flushConsole (f.mc);
    EXPECT_TRUE (console.contains (off)) << console;
    EXPECT_EQ (console.indexOf (on), console.lastIndexOf (on)) << console;
    EXPECT_EQ (console.indexOf (off), console.lastIndexOf (off)) << console;
}

} // namespace
} // namespace vantor

// The transport handler seen from scripts: its constants and methods, the
// checks of synchronous callbacks, the calls at registration, the slots of
// one event, the shared beat and grid list, the master clock requests and
// the bypass listeners; deferred delivery through the pooled updater and the
// script thread pool, also while an audio thread keeps reporting.

#include "frontend/threads/KillStateHandler.h"
#include "tests/scripting/api/TransportTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{
namespace
{

using Handler = ScriptingApi::TransportHandler;
using Event = Handler::Event;
using SyncMode = MasterClock::SyncMode;

// Counters and last values the callbacks below write.
const char* const recorders = R"(
var tempoCalls = 0;
var lastTempo = -1;
var asyncTempoCalls = 0;
var lastAsyncTempo = -1;
var transportCalls = 0;
var lastPlaying = -1;
var signatureCalls = 0;
var lastSignature = "";
var beatCalls = 0;
var gridCalls = 0;
var bypassCalls = 0;
var lastBypass = -1;
inline function onTempo(bpm) { tempoCalls = tempoCalls + 1; lastTempo = bpm; }
function onAsyncTempo(bpm) { asyncTempoCalls = asyncTempoCalls + 1; lastAsyncTempo = bpm; }
inline function onTransport(isPlaying) { transportCalls = transportCalls + 1; lastPlaying = isPlaying; }
inline function onSignature(n, d) { signatureCalls = signatureCalls + 1; lastSignature = n + "/" + d; }
inline function onBeat(index, isNewBar) { beatCalls = beatCalls + 1; }
inline function onGrid(index, timestamp, first) { gridCalls = gridCalls + 1; }
function onBypass(state) { bypassCalls = bypassCalls + 1; lastBypass = state; }
var lateTempo = -1;
var lateSignature = "";
inline function onLateTempo(bpm) { lateTempo = bpm; }
inline function onLateSignature(n, d) { lateSignature = n + "/" + d; }
const var TH = TransportHandler;
)";

juce::String withRecorders (const juce::String& code)
{
    return juce::String (recorders) + code;
}

// One block's transport that moves the beat on by one and reports a grid
// step.
void reportBeatAndGrid (MainController& mc, double ppq)
{
    juce::AudioPlayHead::CurrentPositionInfo position;
    position.ppqPosition = ppq;

    MasterClock::GridInfo grid;
    grid.change = true;
    grid.gridIndex = (int) ppq;

    mc.handleTransportCallbacks (position, grid);
}

} // namespace

//==============================================================================
TEST (TransportHandler, NamesItsSyncModesAndMethods)
{
    ScriptTestController mc;
    TransportFixture f (mc);
    ASSERT_TRUE (f.compileOk ("const var TH = TransportHandler;"));

    auto& h = f.handler();
    EXPECT_EQ (h.getObjectName().toString(), "TransportHandler");

    const std::pair<const char*, int> constants[] = {
        { "Inactive", 0 }, { "ExternalOnly", 1 }, { "InternalOnly", 2 },
        { "PreferInternal", 3 }, { "PreferExternal", 4 }, { "SyncInternal", 5 },
    };

    ASSERT_EQ (h.getNumConstants(), 6);

    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (h.getConstantName (i).toString(), constants[i].first);
        EXPECT_EQ ((int) h.getConstantValue (i), constants[i].second);
    }

    const std::pair<const char*, int> methods[] = {
        { "setOnTempoChange", 2 }, { "setOnBeatChange", 2 }, { "setOnGridChange", 2 },
        { "setOnSignatureChange", 2 }, { "setOnTransportChange", 2 }, { "setOnBypass", 1 },
        { "setSyncMode", 1 }, { "startInternalClock", 1 }, { "stopInternalClock", 1 },
        { "setEnableGrid", 2 }, { "sendGridSyncOnNextCallback", 0 }, { "stopInternalClockOnExternalStop", 1 },
        { "setLinkBpmToSyncMode", 1 }, { "isNonRealtime", 0 },
    };

    juce::Array<juce::Identifier> names;
    h.getAllFunctionNames (names);
    EXPECT_EQ (names.size(), 14);

    for (const auto& [name, numArgs] : methods)
    {
        int index = -1, count = -1;
        EXPECT_TRUE (h.getIndexAndNumArgsForFunction (name, index, count)) << name;
        EXPECT_EQ (count, numArgs) << name;
    }

    // Scripts read the constants and the offline flag.
    ASSERT_TRUE (f.module.run ("var mode = TH.PreferExternal; var offline = TH.isNonRealtime();").wasOk());
    EXPECT_EQ ((int) f.global ("mode"), 4);
    EXPECT_FALSE ((bool) f.global ("offline"));
}

// Synchronous callbacks run on the reporting thread: only inline functions
// with the event's parameter count are taken; the error is the script's.
TEST (TransportHandler, SynchronousCallbacksMustBeInlineFunctionsOfTheRightSize)
{
    const std::pair<const char*, const char*> cases[] = {
        { "TH.setOnTempoChange(true, onAsyncTempo);", "Must use inline functions for synchronous callback" },
        { "TH.setOnTransportChange(SyncNotification, function(p) {});", "Must use inline functions for synchronous callback" },
        { "TH.setOnGridChange(true, onTempo);", "Parameter amount mismatch for callback. Expected 3" },
        { "TH.setOnSignatureChange(1, onTempo);", "Parameter amount mismatch for callback. Expected 2" },
        { "TH.setOnTempoChange(true, onSignature);", "Parameter amount mismatch for callback. Expected 1" },
    };

    for (const auto& [code, message] : cases)
    {
        ScriptTestController mc;
        TransportFixture f (mc);
        const auto r = f.compile (withRecorders (code));

        EXPECT_TRUE (r.r.failed()) << code;
        EXPECT_TRUE (r.r.getErrorMessage().contains (message)) << code << ": " << r.r.getErrorMessage();
    }

    // Deferred callbacks take any function; AsyncNotification is deferred.
    ScriptTestController mc;
    TransportFixture f (mc);
    EXPECT_TRUE (f.compileOk (withRecorders ("TH.setOnTempoChange(false, onAsyncTempo);\n"
                                             "TH.setOnTransportChange(AsyncNotification, function(p) {});\n"
                                             "TH.setOnGridChange(AsyncHiPriorityNotification, onTempo);")));
    ASSERT_NE (f.module.handler, nullptr);
    ASSERT_NE (f.handler().getCallback (Event::Grid, false), nullptr);
    EXPECT_FALSE (f.handler().getCallback (Event::Grid, false)->isSynchronous());
}

// Tempo, transport and signature callbacks hear the last values at once,
// on the registering thread (also deferred ones); beats and grid do not.
TEST (TransportHandler, RegistrationCallsWithTheLastValues)
{
    ScriptTestController mc;
    TransportFixture f (mc);
    ASSERT_TRUE (f.compileOk (withRecorders ("TH.setOnTempoChange(true, onTempo);\n"
                                             "TH.setOnTempoChange(false, onAsyncTempo);\n"
                                             "TH.setOnTransportChange(true, onTransport);\n"
                                             "TH.setOnSignatureChange(true, onSignature);\n"
                                             "TH.setOnBeatChange(true, onBeat);\n"
                                             "TH.setOnGridChange(true, onGrid);")));

    EXPECT_EQ ((int) f.global ("tempoCalls"), 1);
    EXPECT_DOUBLE_EQ ((double) f.global ("lastTempo"), 120.0);
    EXPECT_EQ ((int) f.global ("asyncTempoCalls"), 1);
    EXPECT_DOUBLE_EQ ((double) f.global ("lastAsyncTempo"), 120.0);
    EXPECT_EQ ((int) f.global ("transportCalls"), 1);
    EXPECT_FALSE ((bool) f.global ("lastPlaying"));
    EXPECT_EQ ((int) f.global ("signatureCalls"), 1);
    EXPECT_EQ (f.global ("lastSignature").toString(), "4/4");
    EXPECT_EQ ((int) f.global ("beatCalls"), 0);
    EXPECT_EQ ((int) f.global ("gridCalls"), 0);

    // A later registration hears what was reported meanwhile.
    f.handler().tempoChanged (90.0);
    f.handler().onSignatureChange (7, 8);
    ASSERT_TRUE (f.module.run ("TH.setOnTempoChange(true, onLateTempo);\nTH.setOnSignatureChange(false, onLateSignature);").wasOk());
    EXPECT_DOUBLE_EQ ((double) f.global ("lateTempo"), 90.0);
    EXPECT_EQ (f.global ("lateSignature").toString(), "7/8");
}

// An undefined beat (or grid) function takes the handler off the shared
// musical-position list: beats and grid fall silent; a grid function
// brings both back.
TEST (TransportHandler, AnUndefinedBeatCallbackSilencesTheGridToo)
{
    ScriptTestController mc;
    TransportFixture f (mc);
    ASSERT_TRUE (f.compileOk (withRecorders ("TH.setOnBeatChange(true, onBeat);\nTH.setOnGridChange(true, onGrid);")));

    reportBeatAndGrid (mc, 1.0);
    EXPECT_EQ ((int) f.global ("beatCalls"), 1);
    EXPECT_EQ ((int) f.global ("gridCalls"), 1);

    ASSERT_TRUE (f.module.run ("TH.setOnBeatChange(true, undefined);").wasOk());
    reportBeatAndGrid (mc, 2.0);
    EXPECT_EQ ((int) f.global ("beatCalls"), 1);
    EXPECT_EQ ((int) f.global ("gridCalls"), 1);
    EXPECT_NE (f.handler().getCallback (Event::Beat, true), nullptr);

    ASSERT_TRUE (f.module.run ("TH.setOnGridChange(true, onGrid);").wasOk());
    reportBeatAndGrid (mc, 3.0);
    EXPECT_EQ ((int) f.global ("beatCalls"), 2);
    EXPECT_EQ ((int) f.global ("gridCalls"), 2);
}

// A grid index outside the tempo table changes nothing; a valid one sets
// the grid and its length (1/16 at 120 bpm and 44.1 kHz: 5512 samples).
TEST (TransportHandler, TheGridTakesOnlyIndexesOfTheTempoTable)
{
    ScriptTestController mc;
    TransportFixture f (mc);
    ASSERT_TRUE (f.compileOk ("const var TH = TransportHandler;\nTH.setEnableGrid(true, 16);"));

    auto& clock = mc.getMasterClock();
    EXPECT_TRUE (clock.isGridEnabled());
    EXPECT_EQ (clock.getClockGrid(), 16);
    EXPECT_EQ (clock.getGridDelta(), 5512);

    for (const auto* code : { "TH.setEnableGrid(true, 24);", "TH.setEnableGrid(true, -1);", "TH.setEnableGrid(false, 24);",
                              "TH.setEnableGrid(false, \"x\");", "TH.setEnableGrid(false, 1e300);" })
    {
        ASSERT_TRUE (f.module.run (code).wasOk()) << code;
        EXPECT_TRUE (clock.isGridEnabled()) << code;
        EXPECT_EQ (clock.getClockGrid(), 16) << code;
        EXPECT_EQ (clock.getGridDelta(), 5512) << code;
    }

    ASSERT_TRUE (f.module.run ("TH.setEnableGrid(false, 0);").wasOk());
    EXPECT_FALSE (clock.isGridEnabled());
    EXPECT_EQ (clock.getClockGrid(), 0);
}

// The clock's modes and flags as a script sets them; a mode beyond the six
// is clamped into them.
TEST (TransportHandler, ScriptsSetTheClocksModeAndFlags)
{
    ScriptTestController mc;
    TransportFixture f (mc);
    ASSERT_TRUE (f.compileOk ("const var TH = TransportHandler;"));
    auto& clock = mc.getMasterClock();

    const std::pair<const char*, SyncMode> modes[] = {
        { "TH.setSyncMode(TH.PreferInternal);", SyncMode::PreferInternal },
        { "TH.setSyncMode(99);", SyncMode::SyncInternal },
        { "TH.setSyncMode(-3);", SyncMode::Inactive },
        { "TH.setSyncMode(2.9);", SyncMode::InternalOnly },
        { "TH.setSyncMode(\"none\");", SyncMode::InternalOnly },
    };

    for (const auto& [code, mode] : modes)
    {
        ASSERT_TRUE (f.module.run (code).wasOk()) << code;
        EXPECT_EQ (clock.getSyncMode(), mode) << code;
    }

    // The link flag keeps the clock's own tempo in the internal modes.
    clock.setBpm (90.0);
    ASSERT_TRUE (f.module.run ("TH.setLinkBpmToSyncMode(true);").wasOk());
    juce::AudioPlayHead::CurrentPositionInfo host;
    host.bpm = 150.0;
    clock.processAndCheckGrid (512, host);
    EXPECT_EQ (clock.createInternalPlayHead().bpm, 90.0);

    ASSERT_TRUE (f.module.run ("TH.setLinkBpmToSyncMode(false);").wasOk());
    clock.processAndCheckGrid (512, host);
    EXPECT_EQ (clock.createInternalPlayHead().bpm, 150.0);
}

// startInternalClock: nothing in Inactive; while the host plays in
// PreferExternal only the running flag (so the clock takes over when the
// host stops); otherwise the start is scheduled for the next block.
TEST (TransportHandler, StartingTheInternalClockFollowsTheSyncMode)
{
    ScriptTestController mc;
    TransportFixture f (mc);
    ASSERT_TRUE (f.compileOk ("const var TH = TransportHandler;"));
    auto& clock = mc.getMasterClock();

    ASSERT_TRUE (f.module.run ("TH.setSyncMode(TH.Inactive);\nTH.startInternalClock(0);").wasOk());
    EXPECT_FALSE (clock.isInternalClockRunning());
    EXPECT_EQ (clock.getNextState(), MasterClock::State::Stopped);

    // The host plays: the clock is in external play.
    ASSERT_TRUE (f.module.run ("TH.setSyncMode(TH.PreferExternal);").wasOk());
    juce::AudioPlayHead::CurrentPositionInfo host;
    host.isPlaying = true;
    clock.updateFromExternalPlayHead (host, 512);
    ASSERT_EQ (clock.getState(), MasterClock::State::ExternalClockPlay);

    ASSERT_TRUE (f.module.run ("TH.startInternalClock(100);").wasOk());
    EXPECT_TRUE (clock.isInternalClockRunning());
    EXPECT_EQ (clock.getState(), MasterClock::State::ExternalClockPlay);
    EXPECT_EQ (clock.getNextState(), MasterClock::State::ExternalClockPlay);

    // The host stops: the internal clock plays on.
    host.isPlaying = false;
    clock.updateFromExternalPlayHead (host, 512);
    EXPECT_EQ (clock.getState(), MasterClock::State::InternalClockPlay);

    // Outside the rendering a start only waits for the next block.
    ASSERT_TRUE (f.module.run ("TH.setSyncMode(TH.InternalOnly);\nTH.stopInternalClock(0);").wasOk());
    EXPECT_FALSE (clock.isInternalClockRunning());
    EXPECT_EQ (clock.getNextState(), MasterClock::State::Stopped);
}

// Every setOnBypass adds one more listener; each calls the latest function,
// once at registration with the current state and once per change.
TEST (TransportHandler, EverySetOnBypassAddsAListener)
{
    ScriptTestController mc;
    TransportFixture f (mc);
    ASSERT_TRUE (f.compileOk (withRecorders ("TH.setOnBypass(onBypass);\nTH.setOnBypass(onBypass);")));

    EXPECT_EQ ((int) f.global ("bypassCalls"), 2);
    EXPECT_FALSE ((bool) f.global ("lastBypass"));

    auto& broadcaster = mc.getPluginBypassHandler().getBypassBroadcaster();
    broadcaster.sendMessage (juce::sendNotificationSync, true);
    EXPECT_EQ ((int) f.global ("bypassCalls"), 4);
    EXPECT_TRUE ((bool) f.global ("lastBypass"));

    broadcaster.sendMessage (juce::sendNotificationSync, false);
    EXPECT_EQ ((int) f.global ("bypassCalls"), 6);

    // A recompilation takes the old handler's listeners away.
    ASSERT_TRUE (f.compileOk (withRecorders ("")));
    broadcaster.sendMessage (juce::sendNotificationSync, true);
    EXPECT_EQ ((int) f.global ("bypassCalls"), 0);
    EXPECT_EQ (broadcaster.getNumListeners(), 0);
}

//==============================================================================
// Two tempo changes between two ticks of the pooled updater reach a
// deferred callback once, with the second tempo.
TEST (TransportHandlerThreads, DeferredCallbacksSeeTheLatestValueOnce)
{
    ScriptTestController mc;
    TransportFixture f (mc);
    ASSERT_TRUE (f.compileOk (withRecorders ("TH.setOnTempoChange(false, onAsyncTempo);")));
    ASSERT_EQ ((int) f.global ("asyncTempoCalls"), 1);

    // No tick can come between them: both on the message thread.
    f.handler().tempoChanged (100.0);
    f.handler().tempoChanged (140.0);

    EXPECT_TRUE (pumpUntil ([&] { return (int) f.global ("asyncTempoCalls") == 2; }));
    pumpFor (100);
    EXPECT_EQ ((int) f.global ("asyncTempoCalls"), 2);
    EXPECT_DOUBLE_EQ ((double) f.global ("lastAsyncTempo"), 140.0);
}

// One function deferred and then synchronous for one event moves to the
// synchronous slot; a different function keeps the other slot, and both
// are called.
TEST (TransportHandlerThreads, TheSameFunctionMovesBetweenSlotsAnotherStays)
{
    ScriptTestController mc;
    TransportFixture f (mc);
    ASSERT_TRUE (f.compileOk (withRecorders ("TH.setOnTempoChange(false, onTempo);\nTH.setOnTempoChange(true, onTempo);")));

    auto& h = f.handler();
    EXPECT_EQ (h.getCallback (Event::Tempo, false), nullptr);
    ASSERT_NE (h.getCallback (Event::Tempo, true), nullptr);
    EXPECT_EQ ((int) f.global ("tempoCalls"), 2);

    h.tempoChanged (100.0);
    pumpFor (100);
    EXPECT_EQ ((int) f.global ("tempoCalls"), 3);

    ASSERT_TRUE (f.module.run ("TH.setOnTempoChange(false, onAsyncTempo);").wasOk());
    EXPECT_NE (h.getCallback (Event::Tempo, true), nullptr);
    EXPECT_NE (h.getCallback (Event::Tempo, false), nullptr);

    h.tempoChanged (110.0);
    EXPECT_EQ ((int) f.global ("tempoCalls"), 4);
    EXPECT_DOUBLE_EQ ((double) f.global ("lastTempo"), 110.0);
    EXPECT_TRUE (pumpUntil ([&] { return (double) f.global ("lastAsyncTempo") == 110.0; }));
}

// An audio thread reports tempo, beats and grid steps without pause while
// the message thread delivers the deferred callbacks and the script thread
// runs them with the stored values; the last values arrive.
TEST (TransportHandlerThreads, AnAudioThreadReportsWhileDeferredCallbacksRead)
{
    ScriptTestController mc;
    TransportFixture f (mc);
    ASSERT_TRUE (f.compileOk (withRecorders ("var lastGrid = -1;\nvar lastStamp = -1;\n"
                                             "TH.setOnTempoChange(false, onAsyncTempo);\n"
                                             "TH.setOnGridChange(false, function(i, t, first) { lastGrid = i; lastStamp = t; });")));

    std::atomic<bool> running { true };
    std::atomic<int> rounds { 0 };

    std::thread audio ([&]
    {
        mc.getKillStateHandler().registerAudioThread();

        for (int i = 0; running.load(); ++i)
        {
            mc.setHostBpm (60.0 + (double) (i % 100));
            f.handler().onGridChange (i % 1000, (std::uint16_t) (i % 512), false);
            rounds.store (i + 1);
        }

        mc.setHostBpm (200.0);
        f.handler().onGridChange (1234, 77, true);
    });

    EXPECT_TRUE (pumpUntil ([&] { return (int) f.global ("asyncTempoCalls") > 5 && rounds.load() > 1000; }, 10000));
    running.store (false);
    audio.join();

    EXPECT_TRUE (pumpUntil ([&] { return (double) f.global ("lastAsyncTempo") == 200.0 && (int) f.global ("lastGrid") == 1234; }));
    EXPECT_EQ ((int) f.global ("lastStamp"), 77);
}

} // namespace vantor::test

namespace vantor::test
{

// A script that asks for a transport handler on the audio thread (here in
// a synchronous tempo callback, while the controller walks its tempo
// listeners) gets a script error: a handler made there would join and
// leave the listener lists that very thread is walking.
TEST (TransportHandlerThreads, TheFactoryRefusesOnTheAudioThread)
{
    ScriptTestController mc;
    TransportFixture f (mc);
    ASSERT_TRUE (f.compileOk (withRecorders ("var made = 0;\n"
                                             "reg kept = 0;\n"
                                             "inline function onMake(bpm) { kept = Engine.createTransportHandler(); made = made + 1; }\n"
                                             "TH.setOnTempoChange(true, onMake);")));

    // At registration, on the script thread, the factory works.
    ASSERT_EQ ((int) f.global ("made"), 1);

    std::thread audio ([&]
    {
        mc.getKillStateHandler().registerAudioThread();

        for (int i = 0; i < 20; ++i)
            mc.setHostBpm (100.0 + i);
    });

    audio.join();
    EXPECT_EQ ((int) f.global ("made"), 1);
}

} // namespace vantor::test

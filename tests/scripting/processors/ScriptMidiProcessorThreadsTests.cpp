// The script MIDI processor across threads: a direct callback that never
// ends is stopped on a rendering thread by its block budget, the render goes
// on, the event stays as the script left it, the time-out text reaches the
// console once (also while the processor's timers are suspended) and the
// direct callbacks rest until a good compilation; in
// deferred mode the script thread runs the callbacks while another thread
// renders, and the notes it tries to ignore play. An endless all-notes-off
// callback on a rendering thread ends in the block budget too, and the
// deferred timer's ticks on the message thread keep apart from compilations
// on another thread.

#include "tests/scripting/processors/ScriptProcessorTestSupport.h"
#include "frontend/controller/CodeHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "tests/support/ThreadTestHelpers.h"

#include <atomic>
#include <thread>

namespace vantor::test
{
namespace
{

using P = JavascriptMidiProcessor;

int countOf (const juce::String& text, const juce::String& part)
{
    int n = 0;

    for (int i = text.indexOf (part); i >= 0; i = text.indexOf (i + 1, part))
        ++n;

    return n;
}

TEST (ScriptMidiProcessorThreads, AnEndlessOnNoteOnEndsInItsBudgetAndTheDirectCallbacksRest)
{
    ScriptProcessorFixture f;
    f.setCallback (P::onInit, "var notes = 0;");
    f.setCallback (P::onNoteOn, "notes++;\nMessage.setNoteNumber(70);\nwhile (true) {}");
    ASSERT_TRUE (f.compile().r.wasOk());

    VantorEvent first = noteOnAt (60, 1, 0), second = noteOnAt (62, 2, 0);
    std::atomic<bool> rendered { false };

    // As while no editor is open: the processor's timers rest, and the text
    // still reaches the console.
    f.script->onSuspendStateChanged (true);

    std::thread audio ([&]
    {
        f.mc.getKillStateHandler().registerAudioThread();
        f.script->processEvent (first);
        f.script->processEvent (second);

        // The generator's blocks go on.
        for (int i = 0; i < 4; ++i)
            renderBlock (f.synth, 512, { noteOnAt (64, (std::uint16_t) (3 + i), 0) });

        rendered = true;
    });

    ASSERT_TRUE (waitFor ([&] { return rendered.load(); }, 20000));
    audio.join();

    // The first note is as the script left it; the second was not handed to
    // the script at all.
    EXPECT_EQ (first.getNoteNumber(), 70);
    EXPECT_EQ (second.getNoteNumber(), 62);
    EXPECT_EQ (f.global ("notes"), 1);
    EXPECT_TRUE (f.script->areDirectCallbacksStopped());

    auto& console = f.mc.getConsoleHandler().getConsoleData();
    EXPECT_TRUE (pumpUntil ([&] { return console.getAllContent().contains ("Execution timed out"); }));
    pumpFor (100);
    EXPECT_EQ (countOf (console.getAllContent(), "Execution timed out"), 1);
    EXPECT_TRUE (console.getAllContent().contains ("onNoteOn() - Line")) << console.getAllContent();
    f.script->onSuspendStateChanged (false);

    // A good compilation brings the direct callbacks back.
    f.setCallback (P::onNoteOn, "notes++;\nMessage.setNoteNumber(71);");
    ASSERT_TRUE (f.compile().r.wasOk());
    EXPECT_FALSE (f.script->areDirectCallbacksStopped());

    auto third = noteOnAt (60, 9, 0);
    f.script->processEvent (third);
    EXPECT_EQ (third.getNoteNumber(), 71);
}

TEST (ScriptMidiProcessorThreads, DeferredCallbacksRunOnTheScriptThreadWhileTheGeneratorPlaysOn)
{
    ScriptProcessorFixture f;
    f.setCallback (P::onInit, "var count = 0;\nvar stamp = -1;\nvar note = -1;");
    f.setCallback (P::onNoteOn, "Message.ignoreEvent(true);\nMessage.setNoteNumber(10);\nstamp = Message.getTimestamp();\n"
                                "note = Message.getNoteNumber();\ncount++;");
    ASSERT_TRUE (f.compile().r.wasOk());
    f.script->setDeferredMode (true);
    startEngine (f.mc);

    std::vector<VantorEvent> reached;
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        f.mc.getKillStateHandler().registerAudioThread();
        reached = f.render ({ noteOnAt (60, 1, 16) });

        for (int i = 0; i < 20; ++i)
            renderBlock (f.synth, 512, { noteOffAt (60, 1, 8), noteOnAt (61 + i % 10, (std::uint16_t) (2 + i), 24) });

        done = true;
    });

    ASSERT_TRUE (waitFor ([&] { return done.load(); }, 20000));
    audio.join();

    ASSERT_EQ (reached.size(), 1u);
    EXPECT_EQ (reached[0].getNoteNumber(), 60);
    EXPECT_FALSE (reached[0].isIgnored());

    EXPECT_TRUE (pumpUntil ([&] { return f.global ("count") == 21; }, 10000)) << f.global ("count");
    EXPECT_EQ (f.global ("stamp"), 24);
    EXPECT_NE (f.global ("note"), 10);
}

TEST (ScriptMidiProcessorThreads, AnEndlessAllNotesOffCallbackEndsInTheBlockBudget)
{
    ScriptProcessorFixture f;
    f.setCallback (P::onInit, "var calls = 0;\nMessage.setAllNotesOffCallback(function() { calls++; while (true) {} });");
    f.setCallback (P::onNoteOn, "Message.setNoteNumber(70);");
    ASSERT_TRUE (f.compile().r.wasOk());

    VantorEvent off (VantorEvent::Type::AllNotesOff, 0, 0, 1);
    auto note = noteOnAt (60, 2, 0);
    std::atomic<double> seconds { -1.0 };

    std::thread audio ([&]
    {
        f.mc.getKillStateHandler().registerAudioThread();
        seconds = millisecondsWithoutRunQueueWait ([&] { f.script->processEvent (off); }) * 0.001;
        f.script->processEvent (note);
    });

    audio.join();

    // A block is 12 ms here; the engine's own limit would hold the rendering
    // thread for 5 seconds (the time the thread waited for a processor on a
    // busy machine is left out).
    EXPECT_GE (seconds.load(), 0.0);
    EXPECT_LT (seconds.load(), 2.5);
    EXPECT_EQ (f.global ("calls"), 1);

    // The event callbacks go on.
    EXPECT_EQ (note.getNoteNumber(), 70);
}

TEST (ScriptMidiProcessorThreads, DeferredTimerTicksKeepApartFromCompilationsOnAnotherThread)
{
    ScriptProcessorFixture f;
    f.setCallback (P::onInit, "var ticks = 0;");
    f.setCallback (P::onTimer, "ticks++;");
    ASSERT_TRUE (f.compile().r.wasOk());

    f.script->setDeferredMode (true);
    f.script->startTimer (1);

    // The engine is not running: each compilation runs at once on the
    // calling thread and replaces the engine there.
    std::atomic<int> compiled { 0 };

    std::thread compiler ([&]
    {
        for (int i = 0; i < 40; ++i)
        {
            f.script->compileScript();
            ++compiled;
            juce::Thread::sleep (2);
        }
    });

    EXPECT_TRUE (pumpUntil ([&] { return compiled.load() == 40; }, 30000));
    compiler.join();

    EXPECT_TRUE (pumpUntil ([&] { return f.global ("ticks") > 0; }));
    f.script->stopTimer();
    pumpFor (20);
    EXPECT_TRUE (f.script->getLastDeferredResult().wasOk()) << f.script->getLastDeferredResult().getErrorMessage();
}

// A deferred timer tick while another thread holds the script lock does not
// wait for it on the message thread: the tick is skipped and the next one
// runs.
TEST (ScriptMidiProcessorThreads, ADeferredTimerTickNeverWaitsForTheScriptLock)
{
    ScriptProcessorFixture f;
    f.setCallback (P::onInit, "var ticks = 0;");
    f.setCallback (P::onTimer, "ticks++;");
    ASSERT_TRUE (f.compile().r.wasOk());
    f.script->setDeferredMode (true);

    std::atomic<bool> held { false }, tickDone { false }, released { false };

    std::thread holder ([&]
    {
        const LockHelpers::ScopedCheckedLock sl (&f.mc, LockHelpers::Type::ScriptLock);
        held = true;
        waitFor ([&] { return tickDone.load(); }, 20000);
        released = true;
    });

    ASSERT_TRUE (waitFor ([&] { return held.load(); }));
    f.script->timerCallback();
    const auto returnedWhileHeld = ! released.load();
    tickDone = true;
    holder.join();

    EXPECT_TRUE (returnedWhileHeld);
    EXPECT_EQ (f.global ("ticks"), 0);

    f.script->timerCallback();
    EXPECT_EQ (f.global ("ticks"), 1);
}

} // namespace
} // namespace vantor::test

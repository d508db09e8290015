// The script MIDI processor in deferred mode with the engine not running:
// the message thread hands the queued events to the script thread pool,
// which runs them at once there. A full queue drops the event that finds it
// full; ignored and artificial events are not handed on; the callbacks read
// a copy and cannot change it.

#include "tests/scripting/processors/ScriptProcessorTestSupport.h"

namespace vantor::test
{
namespace
{

using P = JavascriptMidiProcessor;

TEST (ScriptMidiProcessorDeferred, AFullQueueDropsTheNextEventAndTheOthersRunInOrder)
{
    ScriptProcessorFixture f;
    f.setCallback (P::onInit, "var count = 0;\nvar outOfOrder = 0;");
    f.setCallback (P::onNoteOn, "count++;\nif (Message.getEventId() != count)\n  outOfOrder++;");
    ASSERT_TRUE (f.compile().r.wasOk());
    f.script->setDeferredMode (true);

    // The message thread does not run meanwhile: nothing is taken out.
    for (int i = 1; i <= P::numPendingDeferredEvents + 1; ++i)
    {
        auto e = noteOnAt (60, (std::uint16_t) i, 0);
        f.script->processEvent (e);
        EXPECT_FALSE (e.isIgnored());
    }

    EXPECT_EQ (f.global ("count"), 0);
    EXPECT_EQ (f.script->getDeferredExecutioner().getNumPendingEvents(), P::numPendingDeferredEvents);

    EXPECT_TRUE (pumpUntil ([&] { return f.global ("count") == P::numPendingDeferredEvents; }));
    pumpFor (100);
    EXPECT_EQ (f.global ("count"), P::numPendingDeferredEvents);
    EXPECT_EQ (f.global ("outOfOrder"), 0);
}

TEST (ScriptMidiProcessorDeferred, IgnoredAndArtificialEventsAreNotHandedOn)
{
    ScriptProcessorFixture f;
    f.setCallback (P::onInit, "var count = 0;");
    f.setCallback (P::onNoteOn, "count++;");
    ASSERT_TRUE (f.compile().r.wasOk());
    f.script->setDeferredMode (true);

    auto made = artificial (noteOnAt (60, 1, 0));
    auto ignored = noteOnAt (61, 2, 0);
    ignored.ignoreEvent (true);
    auto plain = noteOnAt (62, 3, 0);

    for (auto* e : { &made, &ignored, &plain })
        f.script->processEvent (*e);

    EXPECT_TRUE (pumpUntil ([&] { return f.global ("count") == 1; }));
    pumpFor (100);
    EXPECT_EQ (f.global ("count"), 1);

    // The artificial event itself stays as it was for the processors after.
    EXPECT_TRUE (made.isArtificial());
    EXPECT_FALSE (made.isIgnored());
}

TEST (ScriptMidiProcessorDeferred, TheCallbackReadsACopyAndItsSettersChangeNothing)
{
    ScriptProcessorFixture f;
    f.setCallback (P::onInit, "var note = -1;\nvar after = -1;\nvar velocity = -1;\nvar stamp = -1;");
    f.setCallback (P::onNoteOn, "note = Message.getNoteNumber();\nMessage.setNoteNumber(10);\nMessage.setVelocity(1);\n"
                                "Message.setGain(-20);\nMessage.delayEvent(100);\nMessage.ignoreEvent(true);\n"
                                "after = Message.getNoteNumber();\nvelocity = Message.getVelocity();\nstamp = Message.getTimestamp();");
    ASSERT_TRUE (f.compile().r.wasOk());
    f.script->setDeferredMode (true);

    auto e = noteOnAt (64, 1, 200);
    const auto before = e;
    f.script->processEvent (e);

    EXPECT_TRUE (pumpUntil ([&] { return f.global ("stamp") >= 0; }));
    EXPECT_EQ (f.global ("note"), 64);
    EXPECT_EQ (f.global ("after"), 64);
    EXPECT_EQ (f.global ("velocity"), 100);
    EXPECT_EQ (f.global ("stamp"), 200);

    EXPECT_EQ (e, before);
    EXPECT_FALSE (e.isIgnored());
}

// The plug-in rests its interface timers while no editor shows; a deferred
// script still answers MIDI then, once per event.
TEST (ScriptMidiProcessorDeferred, QueuedEventsRunWhileTheInterfaceTimersRest)
{
    ScriptProcessorFixture f;
    f.setCallback (P::onInit, "var count = 0;");
    f.setCallback (P::onNoteOn, "count++;");
    ASSERT_TRUE (f.compile().r.wasOk());
    f.script->setDeferredMode (true);
    f.script->suspendStateChanged (true);

    auto e = noteOnAt (60, 1, 0);
    f.script->processEvent (e);
    f.script->setDeferredMode (false);

    EXPECT_TRUE (pumpUntil ([&] { return f.global ("count") == 1; }));

    f.script->suspendStateChanged (false);
    pumpFor (100);
    EXPECT_EQ (f.global ("count"), 1);
}

TEST (ScriptMidiProcessorDeferred, TheOwnTimerRunsOnTimerOnTheMessageThread)
{
    ScriptProcessorFixture f;
    f.setCallback (P::onInit, "var ticks = 0;");
    f.setCallback (P::onTimer, "ticks++;");
    ASSERT_TRUE (f.compile().r.wasOk());
    f.script->setDeferredMode (true);
    f.script->setTimerIndex (-1);

    f.script->startTimer (10);
    EXPECT_TRUE (pumpUntil ([&] { return f.global ("ticks") >= 2; }));

    f.script->setDeferredMode (false);
    const auto ticks = f.global ("ticks");
    pumpFor (60);
    EXPECT_EQ (f.global ("ticks"), ticks);
}

} // namespace
} // namespace vantor::test

// The script MIDI processor across threads: a direct callback that never
// ends is stopped on a rendering thread by its block budget, the render goes
// on, the event stays as the script left it, the time-out text reaches the
// console once and the direct callbacks rest until a good compilation; in
// deferred mode the script thread runs the callbacks while another thread
// renders, and the notes it tries to ignore play.

#include "tests/scripting/processors/ScriptProcessorTestSupport.h"
#include "frontend/CodeHandler.h"
#include "tests/support/ThreadTestHelpers.h"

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

} // namespace
} // namespace vantor::test

// The content across threads: a delayed call runs its function once on the
// script thread; the desktop queries of a script thread that holds the
// script lock answer while the message thread waits for that lock; a size
// set off the message thread reaches the editor's side on the message
// thread; the preset-file methods refuse to touch files on an audio thread.

#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/processors/ScriptProcessorTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{

TEST (ContentThreads, ADelayedCallRunsItsFunctionOnceOnTheScriptThread)
{
    RunningContentFixture f ("var delayed = 0;\nvar tag = 0;");

    // The function exists only in the call: the delay keeps it alive. The
    // delay's timer fires on this thread's message loop, so nothing runs
    // before the loop does.
    ASSERT_TRUE (f.module.run ("Content.callAfterDelay(50, function() { delayed = delayed + 1; tag = this.tag; "
                               "TestContent.noteThread(); }, { \"tag\": 7 });").wasOk());
    EXPECT_EQ ((int) f.module.global ("delayed"), 0);

    ASSERT_TRUE (pumpUntil ([&] { return (int) f.module.global ("delayed") == 1; })) << "the delayed call never ran";
    EXPECT_EQ (f.module.scriptThread.load(), f.guard.getScriptThread());
    EXPECT_EQ ((int) f.module.global ("tag"), 7);

    // Once only.
    pumpUntil ([] { return false; }, 200);
    EXPECT_EQ ((int) f.module.global ("delayed"), 1);

    // Not a function: nothing is scheduled.
    ASSERT_TRUE (f.module.run ("Content.callAfterDelay(1, 5);").wasOk());
}

TEST (ContentThreads, DesktopQueriesOfAScriptThreadNeverWaitForTheMessageThread)
{
    ScriptTestController mc;
    ContentTestModule module { &mc };
    module.doc ("onInit").setTextNow ("var bounds = 0;\nvar userBounds = 0;\nvar under = 0;\nvar mouse = -1;");
    ASSERT_TRUE (compileAndWait (module).r.wasOk());

    // The message thread's view, which the script thread's copy holds.
    const auto state = DesktopStateCopy::get();

    std::atomic<bool> holdsLock { false }, answered { false };
    auto& scriptLock = LockHelpers::getLock (&mc, LockHelpers::Type::ScriptLock);

    std::thread scriptThread ([&]
    {
        const juce::ScopedLock sl (scriptLock);
        holdsLock.store (true);
        module.getEngine()->executeCode ("bounds = Content.getScreenBounds(true);\n"
                                         "userBounds = Content.getScreenBounds(false);\n"
                                         "under = Content.getComponentUnderMouse();\n"
                                         "mouse = Content.isMouseDown();\n"
                                         "Content.isCtrlDown();\nContent.getCurrentTooltip();", false);
        answered.store (true);
    });

    ASSERT_TRUE (waitFor ([&] { return holdsLock.load(); }));

    // The message thread waits for the script lock (as a mouse callback of
    // the interface does), without running its loop.
    const auto gotLock = waitFor ([&]
    {
        if (! scriptLock.tryEnter())
            return false;

        scriptLock.exit();
        return true;
    });

    EXPECT_TRUE (gotLock);
    EXPECT_TRUE (answered.load()) << "the script thread waited for the message thread";

    // Let a script thread that does wait finish before it is joined.
    pumpUntil ([&] { return answered.load(); });
    scriptThread.join();

    const auto bounds = module.global ("bounds");
    ASSERT_EQ (bounds.size(), 4);
    EXPECT_EQ (juce::Rectangle<int> (bounds[0], bounds[1], bounds[2], bounds[3]), state.totalArea);

    const auto userBounds = module.global ("userBounds");
    EXPECT_EQ (juce::Rectangle<int> (userBounds[0], userBounds[1], userBounds[2], userBounds[3]), state.userArea);
    EXPECT_EQ (module.global ("under").toString(), state.componentUnderMouse);
    EXPECT_EQ ((int) module.global ("mouse"), 0);
}

TEST (ContentThreads, ASizeSetOnAnotherThreadReachesTheMessageThread)
{
    ScriptTestController mc;
    ContentTestModule module { &mc };
    auto& content = module.content();

    struct Recorder
    {
        std::atomic<int> width { 0 }, height { 0 };
        std::atomic<bool> onMessageThread { false };
        JUCE_DECLARE_WEAK_REFERENCEABLE (Recorder)
    } recorder;

    content.getInterfaceSizeBroadcaster().addListener (recorder, [] (Recorder& r, int w, int h)
    {
        r.onMessageThread.store (juce::MessageManager::existsAndIsCurrentThread());
        r.height.store (h);
        r.width.store (w);
    }, false);

    std::thread other ([&] { content.makeFrontInterface (900, 600); });
    other.join();

    ASSERT_TRUE (pumpUntil ([&] { return recorder.width.load() == 900; })) << "the size never arrived";
    EXPECT_EQ (recorder.height.load(), 600);
    EXPECT_TRUE (recorder.onMessageThread.load());

    content.getInterfaceSizeBroadcaster().removeListener (recorder);
}

TEST (ContentThreads, TheDragQueriesOfAnAudioThreadAskNoListener)
{
    // The listener answers every query: from the audio thread it is never
    // asked (no lock, no copy of the list there) and the script goes on.
    struct Listener : public ScriptingApi::Content::RebuildListener
    {
        void componentsRebuilt() override {}

        bool onDragAction (ScriptingApi::Content::DragAction, ScriptComponent*, juce::var& data) override
        {
            ++asked;
            data = "Answered";
            return true;
        }

        std::atomic<int> asked { 0 };
    };

    ScriptProcessorFixture f;
    f.setCallback (JavascriptMidiProcessor::onInit, "var under = 7;\nvar refreshed = 7;");
    f.setCallback (JavascriptMidiProcessor::onNoteOn, "under = Content.getComponentUnderDrag() == \"\" ? 1 : 2;\n"
                                                      "refreshed = Content.refreshDragImage() ? 2 : 1;");
    ASSERT_TRUE (f.compile().r.wasOk());

    Listener listener;
    auto* content = f.script->getScriptingContent();
    content->addRebuildListener (&listener);

    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        f.mc.getKillStateHandler().registerAudioThread();
        auto e = noteOnAt (60, 1, 0);
        f.script->processEvent (e);
        done = true;
    });

    ASSERT_TRUE (waitFor ([&] { return done.load(); }));
    audio.join();

    EXPECT_EQ (listener.asked.load(), 0);
    EXPECT_EQ (f.global ("under"), 1);     // no component under the drag
    EXPECT_EQ (f.global ("refreshed"), 1); // no image redrawn

    // Elsewhere the listener answers.
    EXPECT_EQ (content->getComponentUnderDrag().toString(), "Answered");
    EXPECT_EQ (listener.asked.load(), 1);
    content->removeRebuildListener (&listener);
}

TEST (ContentThreads, ThePresetFileMethodsRaiseAnErrorOnTheAudioThread)
{
    const auto target = testHome().getChildFile ("from-audio.preset");
    target.deleteFile();

    ScriptProcessorFixture f;
    f.setCallback (JavascriptMidiProcessor::onInit, "var stored = 0;\nvar restored = 0;\n"
                                                    "const var K = Content.addKnob(\"K\", 0, 0);");
    f.setCallback (JavascriptMidiProcessor::onNoteOn,
                   "if (Message.getNoteNumber() == 60)\n"
                   "{\n\tContent.storeAllControlsAsPreset(\"" + target.getFullPathName() + "\");\n\tstored = 1;\n}\n"
                   "else\n"
                   "{\n\tContent.restoreAllControlsFromPreset(\"from-audio\");\n\trestored = 1;\n}");
    ASSERT_TRUE (f.compile().r.wasOk());

    auto& knob = *f.script->getScriptingContent()->getComponentWithName ("K");
    knob.setValue (0.5);

    std::atomic<bool> done { false };
    juce::StringArray errors;

    std::thread audio ([&]
    {
        f.mc.getKillStateHandler().registerAudioThread();

        for (auto e : { noteOnAt (60, 1, 0), noteOnAt (62, 2, 0) })
        {
            f.script->processEvent (e);
            errors.add (f.script->getLastResult().getErrorMessage());
        }

        done = true;
    });

    ASSERT_TRUE (waitFor ([&] { return done.load(); }));
    audio.join();

    // Neither call went on: no file, the knob as it was, and the statements
    // after them did not run.
    EXPECT_FALSE (target.exists());
    EXPECT_DOUBLE_EQ (knob.getValueAsDouble(), 0.5);
    EXPECT_EQ (f.global ("stored"), 0);
    EXPECT_EQ (f.global ("restored"), 0);

    ASSERT_EQ (errors.size(), 2);
    EXPECT_TRUE (errors[0].contains ("storeAllControlsAsPreset can't be called on the audio thread")) << errors[0];
    EXPECT_TRUE (errors[1].contains ("restoreAllControlsFromPreset can't be called on the audio thread")) << errors[1];

    // Off the audio thread the same call writes the file.
    const LockHelpers::ScopedCheckedLock sl (&f.mc, LockHelpers::Type::ScriptLock);
    ASSERT_TRUE (f.script->getEngine()->executeCode ("Content.storeAllControlsAsPreset(\"" + target.getFullPathName() + "\");", false).wasOk());
    EXPECT_TRUE (target.existsAsFile());
}

} // namespace vantor::test

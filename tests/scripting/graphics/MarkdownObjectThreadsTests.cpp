// A script thread that keeps changing a markdown object while the message
// thread replays a recording that holds its action: each replay draws one
// state the script set, a page with code blocks lays out under the
// action's lock without waiting for the message thread, and an audio
// thread never waits for that lock.

#include "scripting/graphics/GraphicsObject.h"
#include "scripting/graphics/MarkdownObject.h"
#include "docs/elements/MarkdownCodeComponent.h"
#include "docs/elements/MarkdownElements.h"

#include "frontend/controller/MainController.h"
#include "frontend/threads/KillStateHandler.h"

#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"
#include "tests/ui/drawing/DrawActionsTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vantor::test
{
namespace
{

using MarkdownObject = ScriptingObjects::MarkdownObject;

// A recording of the object's action, published.
struct Recording
{
    explicit Recording (MarkdownObject& md)
    {
        graphics->drawMarkdownText (juce::var (&md));
        graphics->getDrawHandler().flushDrawActions();
    }

    juce::Image replay()
    {
        juce::Image image (juce::Image::ARGB, 160, 90, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        DrawActions::Handler::Iterator (&graphics->getDrawHandler()).render (g, nullptr);
        return image;
    }

    juce::ReferenceCountedObjectPtr<ScriptingObjects::GraphicsObject> graphics { new ScriptingObjects::GraphicsObject (nullptr, nullptr) };
};

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da (const_cast<juce::Image&> (a), juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (const_cast<juce::Image&> (b), juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
            return false;

    return true;
}

juce::var style (double size)
{
    return juce::JSON::parse ("{\"FontSize\": " + juce::String (size) + "}");
}

// A script-like thread: a juce::Thread, so an element that wanted the
// message manager's lock would wait for it.
struct ScriptLikeThread : public juce::Thread
{
    explicit ScriptLikeThread (std::function<void (ScriptLikeThread&)> b) : juce::Thread ("script"), body (std::move (b)) {}
    ~ScriptLikeThread() override { stopThread (5000); }

    void run() override
    {
        body (*this);
        done = true;
    }

    std::function<void (ScriptLikeThread&)> body;
    std::atomic<bool> done { false };
};

} // namespace

TEST (ScriptMarkdownObjectThreads, EveryReplayDrawsOneStateTheScriptSet)
{
    const juce::var bounds = juce::JSON::parse ("[4, 4, 150, 80]");
    const char* texts[] = { "# First\nsome text", "- a list\n- of two" };
    const double sizes[] = { 14.0, 20.0 };

    juce::ReferenceCountedObjectPtr<MarkdownObject> object (new MarkdownObject (nullptr));
    auto& md = *object;
    md.setTextBounds (bounds);
    Recording recording (md);

    // What a replay may show: each text in each style.
    std::vector<juce::Image> states;

    for (auto* t : texts)
        for (auto s : sizes)
        {
            md.setText (t);
            md.setStyleData (style (s));
            md.setTextBounds (bounds);
            states.push_back (recording.replay());
        }

    ASSERT_FALSE (samePixels (states[0], states[3]));

    std::atomic<bool> stop { false };
    std::atomic<int> changes { 0 };

    ScriptLikeThread script ([&] (ScriptLikeThread& t)
    {
        for (int i = 0; ! stop.load() && ! t.threadShouldExit(); ++i)
        {
            md.setText (texts[i % 2]);
            md.setStyleData (style (sizes[(i / 2) % 2]));
            md.setTextBounds (bounds);
            ++changes;
        }
    });
    script.startThread();

    const Deadline deadline (60000);
    ASSERT_TRUE (waitFor ([&] { return changes.load() > 0; }, deadline)) << "the script thread never changed the page";

    int replays = 0, mixed = 0;

    while (replays < 300 && ! deadline.hasPassed())
    {
        const auto image = recording.replay();
        ++replays;

        bool known = false;

        for (const auto& s : states)
            known = known || samePixels (image, s);

        if (! known)
            ++mixed;
    }

    stop = true;
    ASSERT_TRUE (waitFor ([&] { return script.done.load(); }, deadline)) << "the script thread did not end";

    EXPECT_EQ (replays, 300);
    EXPECT_EQ (mixed, 0);
}

TEST (ScriptMarkdownObjectThreads, APageWithCodeBlocksLaysOutWhileTheMessageThreadReplays)
{
    const auto longCode = juce::String::repeatedString ("x = 1;\n", 24) + "y = 2;";
    const auto page = "# Code\n\n```javascript\nvar a = 1;\nvar b = 2;\n```\n\nand more\n\n```\n" + longCode + "\n```\n";

    juce::ReferenceCountedObjectPtr<MarkdownObject> object (new MarkdownObject (nullptr));
    auto& md = *object;
    md.setText (page);
    md.setTextBounds (juce::JSON::parse ("[0, 0, 150, 80]"));
    Recording recording (md);

    std::atomic<int> layouts { 0 };

    ScriptLikeThread script ([&] (ScriptLikeThread& t)
    {
        for (int i = 0; i < 10 && ! t.threadShouldExit(); ++i)
        {
            md.setText (page);
            md.setTextBounds (juce::JSON::parse ("[0, 0, " + juce::String (100 + i % 50) + ", 80]"));
            ++layouts;
        }
    });

    script.startThread();

    // Ten small layouts take milliseconds; only a script thread that waits
    // for the message thread (busy replaying here) takes longer. Should it
    // wait, a watchdog asks that thread to stop after 10 s (its lock then
    // gives up), so the test ends and fails instead of hanging.
    const Deadline deadline (15000);
    std::atomic<bool> replaysEnded { false };
    std::thread watchdog ([&]
    {
        const Deadline limit (10000);

        while (! replaysEnded.load() && ! limit.hasPassed())
            juce::Thread::sleep (5);

        if (! replaysEnded.load())
            script.signalThreadShouldExit();
    });

    while (! script.done.load() && ! deadline.hasPassed())
        recording.replay();

    replaysEnded = true;
    watchdog.join();

    const bool finishedInTime = script.done.load();
    EXPECT_TRUE (finishedInTime) << "the script thread waited for the message thread: " << layouts.load() << " layouts";

    // A thread stuck on the message manager's lock gives up when asked to
    // stop, and lets go of the action's lock.
    if (! finishedInTime)
        script.signalThreadShouldExit();

    ASSERT_TRUE (waitFor ([&] { return script.done.load(); }, 10000)) << "the script thread did not end";

    // The blocks made no editor and are as high as a code component of
    // their code: unfolded below 21 lines, folded above.
    auto action = md.getAction();
    const juce::ScopedLock sl (action->lock);
    auto& r = action->getRenderer();
    int blocks = 0;

    for (auto* e : r.getElements())
    {
        if (auto* block = dynamic_cast<MarkdownParser::CodeBlock*> (e))
        {
            EXPECT_TRUE (block->component == nullptr) << "a code block made its editor";

            MarkdownCodeComponentBase shown (block->syntax, block->code, r.getStyleData().fontSize, nullptr);
            shown.initialiseEditor();
            EXPECT_EQ (block->getHeightForWidth (150.0f), (float) shown.getPreferredHeight() + 20.0f) << block->code;
            ++blocks;
        }
    }

    EXPECT_EQ (blocks, 2);
}

// A MIDI callback on the audio thread that reaches the object while the
// message thread draws (here: holds the action's lock as a long replay
// would) stops with a script error at once, and changes nothing; one that
// drops an object whose recording replays does not wait either.
TEST (ScriptMarkdownObjectThreads, AnAudioThreadIsRefusedWithoutWaitingForTheReplay)
{
    ScriptTestController mc;
    ContentTestModule module { &mc };
    module.doc ("onInit").setTextNow ("var md = Content.createMarkdownRenderer();\nmd.setText(\"# Kept\");\n"
                                      "md.setTextBounds([0, 0, 100, 50]);");
    const auto compiled = compileAndWait (module).r;
    ASSERT_TRUE (compiled.wasOk()) << compiled.getErrorMessage();

    auto* md = dynamic_cast<MarkdownObject*> (module.global ("md").getObject());
    ASSERT_NE (md, nullptr);
    auto action = md->getAction();

    struct Call
    {
        const char* name;
        std::initializer_list<juce::var> args;
    };

    const juce::var area = juce::JSON::parse ("[0, 0, 300, 0]");
    const juce::var styleObject = style (30.0);
    const juce::var noImages = juce::JSON::parse ("[]");
    const Call calls[] = { { "setText", { juce::var ("# Changed") } }, { "setStyleData", { styleObject } },
                           { "setTextBounds", { area } }, { "getStyleData", {} }, { "setImageProvider", { noImages } } };

    // An object that the callback drops while a recording of it replays.
    juce::ReferenceCountedObjectPtr<MarkdownObject> dropped (new MarkdownObject (&module));
    const auto droppedAction = dropped->getAction();

    std::atomic<bool> done { false };
    juce::StringArray errors;
    bool ended = false;
    std::thread audio;

    {
        const juce::ScopedLock replaying (action->lock);
        const juce::ScopedLock replayingDropped (droppedAction->lock);

        audio = std::thread ([&]
        {
            mc.getKillStateHandler().registerAudioThread();

            for (const auto& c : calls)
            {
                try
                {
                    callApiMethod (*md, c.name, c.args);
                    errors.add (juce::String (c.name) + ": no error");
                }
                catch (const juce::String& e)
                {
                    errors.add (juce::String (c.name) + ": " + e);
                }
            }

            dropped = nullptr;
            mc.getKillStateHandler().unregisterAudioThread();
            done = true;
        });

        ended = waitFor ([&] { return done.load(); }, 10000);
    }

    audio.join();
    ASSERT_TRUE (ended) << "the audio thread waited for the replay's lock";

    ASSERT_EQ (errors.size(), 5);

    for (const auto& e : errors)
        EXPECT_TRUE (e.endsWith ("MarkdownRenderer methods can't be called on the audio thread")) << e;

    const juce::ScopedLock sl (action->lock);
    EXPECT_EQ (action->getRenderer().getCurrentText(), "# Kept");
    EXPECT_EQ (action->area, juce::Rectangle<float> (0.0f, 0.0f, 100.0f, 50.0f));
    EXPECT_EQ (action->getRenderer().getStyleData().fontSize, MarkdownStyleData().fontSize);
}

} // namespace vantor::test

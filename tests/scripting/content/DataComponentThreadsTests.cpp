// A slider-pack component's pack edited from the message thread (as its
// editor does) and from a thread that holds the script lock (the script's
// set-all writes), while a third thread reads the component's value buffer:
// every value read is one that was written, the control callback sees the
// last change once the writers stopped, and a component that follows the
// pack hears nothing once it is deleted. A change that an audio thread
// makes with a synchronous notification runs no script code there: the
// callback follows on the script thread.

#include "scripting/content/components/controls/ScriptSliderPack.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"
#include "ui/data/RelaxedFloat.h"
#include "ui/data/SliderPackData.h"
#include "ui/data/VariantBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{

using Pack = ScriptingApi::Content::ScriptSliderPack;

TEST (DataComponentThreads, OnePackEditedFromTwoThreadsWhileAThirdReads)
{
    RunningContentFixture f ("const var P = Content.addSliderPack(\"P\", 0, 0);\n"
                             "var last = -2;\nvar loose = 0;\n",
                             onControlWith ("if (number.getId() == \"L\") loose++; else if (typeof value == \"number\") last = value;"));
    auto& p = dynamic_cast<Pack&> (f.module.component ("P"));
    auto* pack = dynamic_cast<SliderPackData*> (p.getOwnData());
    ASSERT_NE (pack, nullptr);

    std::atomic<bool> stop { false };
    std::atomic<int> torn { 0 }, reads { 0 }, scriptWrites { 0 };
    const auto written = [] (float v) { return v == 1.0f || v == 0.25f || v == 0.5f || v == 0.75f; };

    std::thread reader ([&]
    {
        while (! stop.load())
        {
            const auto value = p.getValue();

            if (auto* b = VariantBuffer::getBuffer (value))
                for (int i = 0; i < b->getNumSamples(); ++i)
                    if (! written (relaxed::load (b->getReadPointer()[i])))
                        ++torn;

            ++reads;
            std::this_thread::yield();
        }
    });

    std::thread scriptWriter ([&]
    {
        for (int i = 0; i < 150; ++i)
        {
            EXPECT_TRUE (f.module.run (i % 2 == 0 ? "P.setAllValues(0.75);" : "P.setSliderAtIndex(2, 0.5);").wasOk());
            ++scriptWrites;
            std::this_thread::yield();
        }
    });

    for (int i = 0; i < 150; ++i)
    {
        pack->setValue (i % 16, i % 2 == 0 ? 0.25f : 0.5f, juce::sendNotificationAsync);

        if (i % 10 == 0)
            pumpFor (1);
    }

    EXPECT_TRUE (sleepUntil ([&] { return scriptWrites.load() == 150; })) << "the script writer's 150 writes";
    scriptWriter.join();
    EXPECT_TRUE (sleepUntil ([&] { return reads.load() > 0; })) << "a read of the value";
    stop = true;
    reader.join();
    EXPECT_EQ (torn.load(), 0) << "values nobody wrote";

    // The last change reaches the control callback.
    pack->setValue (9, 0.25f, juce::sendNotificationAsync);
    EXPECT_TRUE (pumpUntil ([&] { return (int) f.module.global ("last") == 9; }, 10000)) << "onControl with the last change";

    // A component that follows the pack: once it is gone, no change of the
    // pack reaches it.
    const auto listeners = pack->getUpdater().getNumEventListeners();
    ScriptComponent::Ptr loose (new Pack (&f.module, nullptr, "L", 0, 0));
    ASSERT_TRUE (dynamic_cast<Pack&> (*loose).referToData (juce::var (&p)));
    EXPECT_EQ (pack->getUpdater().getNumEventListeners(), listeners + 1);

    pack->setValue (4, 0.5f, juce::sendNotificationAsync);
    EXPECT_TRUE (pumpUntil ([&] { return (int) f.module.global ("loose") > 0; }, 10000)) << "the follower's callback";

    loose = nullptr;
    EXPECT_TRUE (pumpUntil ([&] { return pack->getUpdater().getNumEventListeners() == listeners; }, 10000))
        << "the follower's destructor (queued callbacks keep it until they ran)";
    const auto looseCalls = (int) f.module.global ("loose");

    std::thread lateWriter ([&]
    {
        for (int i = 0; i < 50; ++i)
            pack->setValue (i % 16, 0.75f, juce::sendNotificationAsync);
    });

    lateWriter.join();
    pack->setValue (11, 0.25f, juce::sendNotificationAsync);
    EXPECT_TRUE (pumpUntil ([&] { return (int) f.module.global ("last") == 11; }, 10000)) << "onControl with the late change";
    EXPECT_EQ ((int) f.module.global ("loose"), looseCalls) << "a change reached the deleted follower";
}

TEST (DataComponentThreads, AnAudioThreadsChangeRunsTheCallbackOnTheScriptThread)
{
    RunningContentFixture f ("const var P = Content.addSliderPack(\"P\", 0, 0);\nvar last = -2;\n",
                             onControlWith ("if (typeof value == \"number\") { last = value; TestContent.noteThread(); }"));
    auto* pack = dynamic_cast<SliderPackData*> (dynamic_cast<Pack&> (f.module.component ("P")).getOwnData());
    ASSERT_NE (pack, nullptr);

    std::atomic<juce::Thread::ThreadID> audioThread { nullptr };
    std::atomic<bool> lastSetThere { false };

    std::thread audio ([&]
    {
        f.guard.registerAudioThread();
        audioThread = juce::Thread::getCurrentThreadId();
        pack->setValue (6, 0.5f, juce::sendNotificationSync);
        f.guard.unregisterAudioThread();
        lastSetThere = f.module.scriptThread.load() == audioThread.load();
    });

    audio.join();
    EXPECT_FALSE (lastSetThere.load()) << "the callback ran on the audio thread";
    ASSERT_TRUE (pumpUntil ([&] { return (int) f.module.global ("last") == 6; }, 10000)) << "onControl with the audio thread's change";
    EXPECT_NE (f.module.scriptThread.load(), audioThread.load());
    EXPECT_NE (f.module.scriptThread.load(), nullptr);
}

} // namespace vantor::test

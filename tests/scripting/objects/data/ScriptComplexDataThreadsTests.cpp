// A slider pack edited through its script reference on the script thread
// (single values, all values, resizes) while an audio thread copies its
// values and the message thread delivers the content events, whose
// callbacks run on the script thread again.

#include "scripting/objects/data/ScriptComplexData.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "ui/data/SliderPackData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{
namespace
{

TEST (ScriptComplexDataThreads, EditsOnTheScriptThreadMeetAudioReadsAndQueuedCallbacks)
{
    RunningContentFixture f ("var sp = Engine.createAndRegisterSliderPackData(0);\n"
                             "sp.setNumSliders(8);\n"
                             "var heard = 0;\nvar last = 0;\nvar rounds = 0;\n"
                             "sp.setContentCallback(function(v) { heard++; last = v; });\n");

    auto* ref = dynamic_cast<ScriptingObjects::ScriptSliderPackData*> (f.module.global ("sp").getObject());
    ASSERT_NE (ref, nullptr);
    SliderPackData::Ptr data (ref->getSliderPackData());
    ASSERT_NE (data, nullptr);

    std::atomic<bool> stop { false };
    std::atomic<int> numCopies { 0 };

    // The audio thread copies without waiting for a resize.
    std::thread reader ([&]
    {
        f.guard.registerAudioThread();
        float values[16] = {};

        while (! stop.load())
        {
            if (data->tryCopyValues (values, 16) >= 0)
                numCopies.fetch_add (1);

            std::this_thread::yield();
        }
    });

    constexpr int numRounds = 20;

    for (int round = 0; round < numRounds; ++round)
    {
        f.pool.addJob (JavascriptThreadPool::Task::LowPriorityCallback, &f.module, [] (JavascriptProcessor& p)
        {
            return p.getEngine()->executeCode ("for (i = 0; i < 50; i++) sp.setValue(i % 8, i / 50);\n"
                                               "sp.setNumSliders(8 + rounds % 4);\n"
                                               "sp.setAllValues([0.25, 0.5]);\n"
                                               "rounds++;\n",
                                               false);
        });

        // Each round waits for its job, so that the queue never fills.
        ASSERT_TRUE (pumpUntil ([&] { return (int) f.module.global ("rounds") > round; }, 10000))
            << "the script thread did not run round " << round;
    }

    ASSERT_TRUE (pumpUntil ([&] { return (int) f.module.global ("heard") > 0 && (int) f.module.global ("last") == -1; }, 10000))
        << "the last content change (-1) never reached the callback";
    ASSERT_TRUE (pumpUntil ([&] { return numCopies.load() > 0; }, 10000)) << "the audio thread never copied the values";

    stop.store (true);
    reader.join();

    EXPECT_EQ (data->getNumSliders(), 8 + (numRounds - 1) % 4);
    EXPECT_FLOAT_EQ (data->getValue (0), 0.25f);
    EXPECT_FLOAT_EQ (data->getValue (1), 0.5f);
}

} // namespace
} // namespace vantor::test

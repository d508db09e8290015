#include "tests/nodes/graph/editors/InNodeDataEditorTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace nodalis;
using namespace nodalis::test;

// A script thread switches the slot between the module's two tables while
// the message thread paints, ticks and runs the posted rebuilds: the editor
// takes the new object only on the message thread.
TEST (InNodeDataEditorThreads, ASlotSwitchedFromAnotherThreadWhileTheMessageThreadPaintsAndTicks)
{
    SlotRig rig (2);
    rig.setIndex (0);

    vantor::PooledUIUpdater updater;
    AnySlotEditor editor (&updater, rig.slot.get());
    juce::Image canvas (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);

    constexpr int numSwitches = 1000;
    std::atomic<int> switches { 0 };

    std::thread script ([&]
    {
        for (int i = 1; i <= numSwitches; ++i)
        {
            rig.slot->bindToIndex (i % 2, false);
            switches.store (i, std::memory_order_release);
        }
    });

    const vantor::test::Deadline deadline (60000);

    while (switches.load (std::memory_order_acquire) < numSwitches && ! deadline.hasPassed())
    {
        juce::Graphics g (canvas);
        editor.paintEntireComponent (g, true);
        editor.timerCallback();
        editor.followNodeComponent (juce::Colours::red);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    script.join();
    ASSERT_EQ (switches.load(), numSwitches) << "the switching thread did not finish within 60 s";

    // The last switch (to table 0) arrives with the remaining jobs.
    runMessageLoopTurn();
    EXPECT_EQ (editor.getCurrentData(), rig.holder.getTable (0));

    auto* hosted = dynamic_cast<TestDataEditor*> (editor.getHostedEditor());
    ASSERT_NE (hosted, nullptr);
    EXPECT_EQ (hosted->data, rig.holder.getTable (0));
    EXPECT_EQ (rig.holder.getTable (0)->getGlobalUIUpdater(), &updater);
}

// The slider-pack editor while other threads change its data: a new slider
// count is rebuilt at the pack's next tick on the message thread, values
// written synchronously elsewhere reach the bars there, and a pack deleted
// while another thread keeps writing is never called afterwards.

#include "tests/support/TestSupport.h"
#include "tests/ui/editors/SliderPackTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{

TEST (SliderPackThreads, ASliderCountChangedOnAnotherThreadIsRebuiltAtTheNextTick)
{
    SliderPackFixture f;
    ASSERT_EQ (f.pack->getNumSliders(), 16);

    std::thread writer ([&f] { f.data->setNumSliders (20); });
    writer.join();

    EXPECT_EQ (f.pack->getNumSliders(), 16) << "the other thread only marked the rebuild";
    EXPECT_TRUE (f.pack->isRebuildPending());

    ASSERT_TRUE (pumpUntil ([&f] { return f.pack->getNumSliders() == 20; }, 10000)) << "the rebuild at the pack's tick";
    EXPECT_FALSE (f.pack->isRebuildPending());
    EXPECT_EQ (f.pack->getNumFlashValues(), 20);
    EXPECT_EQ (f.pack->getSlider (19)->getValue(), 1.0);
    EXPECT_EQ (f.pack->getSlider (19)->getRight(), 159);
}

TEST (SliderPackThreads, ValuesWrittenSynchronouslyElsewhereReachTheBarsOnTheMessageThread)
{
    SliderPackFixture f;

    std::thread writer ([&f] { f.data->setValue (4, 0.25f, juce::sendNotificationSync); });
    writer.join();

    EXPECT_EQ (f.pack->getSlider (4)->getValue(), 1.0) << "no slider is touched on the writing thread";
    ASSERT_TRUE (pumpUntil ([&f] { return f.pack->getSlider (4)->getValue() == 0.25; }, 10000)) << "the posted update";
}

TEST (SliderPackThreads, APackDeletedWhileAnotherThreadWritesIsNeverCalledAfterwards)
{
    SliderPackData::Ptr data = new SliderPackData();
    std::atomic<bool> stop { false };

    std::thread writer ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            data->setValue (i % 16, (float) (i % 100) / 100.0f, juce::sendNotificationSync);
            data->setDisplayedIndex (i % 16);

            if (i % 50 == 0)
                data->setNumSliders (16 + (i / 50) % 4);
        }
    });

    for (int round = 0; round < 20; ++round)
    {
        auto pack = std::make_unique<SliderPack> (data.get());
        pack->setSize (100, 50);
        pumpUntil ([] { return false; }, 5);
        pack.reset();
    }

    stop = true;
    writer.join();

    // What the writer posted for the packs runs now and finds them gone.
    pumpUntil ([] { return false; }, 50);
    EXPECT_EQ (data->getUpdater().getNumEventListeners(), 0);
}

} // namespace vantor::test

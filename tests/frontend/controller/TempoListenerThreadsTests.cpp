// Tempo listeners registered with the main controller while the rendering
// changes the tempo and the transport: the values a new listener is handed
// are never older than a change that already reached it (run under the
// thread sanitizer as well).

#include "tests/frontend/controller/RisingTempoSupport.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace vantor::test
{
namespace
{

TEST (TempoListenerThreads, AListenerRegisteredDuringTempoChangesNeverGoesBackAndEndsAtTheCurrentValues)
{
    TestMainController mc;
    mc.setHostBpm (100.0);

    const Deadline deadline (30000);
    StartGate gate;
    std::atomic<bool> registrationsDone { false };
    std::atomic<int> changes { 0 };

    // The rendering: a rising tempo and a moving transport, until the
    // registrations are done and at least 200 blocks made their change.
    std::thread audio ([&] {
        gate.arriveAndWait();
        double tempo = 100.0;
        juce::AudioPlayHead::CurrentPositionInfo position;
        position.resetToDefault();

        while (! deadline.hasPassed() && ! (registrationsDone.load() && changes.load() >= 200))
        {
            if (raiseTempoInBlock (mc, tempo, &position))
                changes.fetch_add (1);
            else
                std::this_thread::yield();
        }
    });

    std::vector<std::unique_ptr<RisingTempoListener>> listeners;
    gate.openWhenArrived (1);

    for (int i = 0; i < 200 && ! deadline.hasPassed(); ++i)
    {
        listeners.push_back (std::make_unique<RisingTempoListener>());
        mc.addTempoListener (listeners.back().get());
        std::this_thread::yield();
    }

    registrationsDone.store (true);
    audio.join();
    ASSERT_FALSE (deadline.hasPassed()) << "waited for 200 registrations and 200 tempo changes";

    for (size_t i = 0; i < listeners.size(); ++i)
    {
        EXPECT_FALSE (listeners[i]->tempoWentBack.load()) << "listener " << i;
        EXPECT_FALSE (listeners[i]->positionWentBack.load()) << "listener " << i;
        EXPECT_EQ (listeners[i]->lastTempo.load(), mc.getBpm()) << "listener " << i;
        EXPECT_EQ (listeners[i]->lastPosition.load(), mc.getBpm()) << "listener " << i;
    }

    for (auto& l : listeners)
        mc.removeTempoListener (l.get());
}

} // namespace
} // namespace vantor::test

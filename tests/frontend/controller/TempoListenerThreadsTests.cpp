// Tempo listeners registered with the main controller while the rendering
// changes the tempo and the transport: the values a new listener is handed
// are never older than a change that already reached it (run under the
// thread sanitizer as well).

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

// Follows a tempo and a song position that only rise: a value below the
// last one means that its hand-over was older than a change it had heard.
struct RisingListener : public TempoListener
{
    void tempoChanged (double t) override
    {
        if (t < lastTempo.load())
            tempoWentBack.store (true);

        lastTempo.store (t);
    }

    void onTransportChange (bool, double ppq) override
    {
        if (ppq < lastPosition.load())
            positionWentBack.store (true);

        lastPosition.store (ppq);
    }

    std::atomic<double> lastTempo { 0.0 }, lastPosition { -1.0 };
    std::atomic<bool> tempoWentBack { false }, positionWentBack { false };
};

TEST (TempoListenerThreads, AListenerRegisteredDuringTempoChangesNeverGoesBackAndEndsAtTheCurrentValues)
{
    TestMainController mc;
    mc.setHostBpm (100.0);

    const Deadline deadline (30000);
    StartGate gate;
    std::atomic<bool> registrationsDone { false };
    std::atomic<int> changes { 0 };

    // The rendering: each block tries the AudioLock as the engine's block
    // callback does, then raises the tempo and moves the transport on.
    std::thread audio ([&] {
        gate.arriveAndWait();
        double tempo = 100.0;
        juce::AudioPlayHead::CurrentPositionInfo position;
        position.resetToDefault();
        const MasterClock::GridInfo grid;

        while (! deadline.hasPassed() && ! (registrationsDone.load() && changes.load() >= 200))
        {
            if (! mc.getAudioLock().tryEnter())
            {
                std::this_thread::yield();
                continue;
            }

            tempo += 0.001;
            mc.setHostBpm (tempo);

            position.bpm = tempo;
            position.isPlaying = (changes.load() & 1) == 0;
            position.ppqPosition = tempo;
            mc.handleTransportCallbacks (position, grid);

            mc.getAudioLock().exit();
            changes.fetch_add (1);
        }
    });

    std::vector<std::unique_ptr<RisingListener>> listeners;
    gate.openWhenArrived (1);

    for (int i = 0; i < 200 && ! deadline.hasPassed(); ++i)
    {
        listeners.push_back (std::make_unique<RisingListener>());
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

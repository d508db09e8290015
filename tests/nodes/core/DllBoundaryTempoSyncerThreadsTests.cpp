#include "nodes/core/DllBoundaryTempoSyncer.h"

#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace ostrin::Types::test
{
namespace
{

using vantor::test::Deadline;
using vantor::test::StartGate;

// Follows a tempo that only rises: a value below the last one means that a
// registration handed over a tempo older than a change it had already
// heard. Counts calls that come after its deregistration ended.
struct RisingTempoListener : public vantor::TempoListener
{
    void tempoChanged (double t) override
    {
        if (deregistered.load())
            callsAfterDeregistering.fetch_add (1);

        if (t < lastTempo.load())
            tempoWentBack.store (true);

        lastTempo.store (t);
    }

    void onTransportChange (bool, double) override
    {
        if (deregistered.load())
            callsAfterDeregistering.fetch_add (1);
    }

    std::atomic<double> lastTempo { 0.0 };
    std::atomic<bool> tempoWentBack { false }, deregistered { false };
    std::atomic<int> callsAfterDeregistering { 0 };
};

TEST (DllBoundaryTempoSyncerThreads, ListenersRegisteringDuringTempoChangesEndAtTheLatestTempoAndHearNothingOnceGone)
{
    DllBoundaryTempoSyncer syncer;
    const Deadline deadline (30000);
    StartGate gate;
    std::atomic<bool> registrationsDone { false };
    std::atomic<int> changes { 0 };

    // The audio thread: a rising tempo and a moving transport, until the
    // other thread is done and at least 200 changes were made.
    std::thread audio ([&] {
        gate.arriveAndWait();
        double tempo = 200.0; // above the syncer's first 120, so that it only rises

        while (! deadline.hasPassed() && ! (registrationsDone.load() && changes.load() >= 200))
        {
            tempo += 0.001;
            syncer.tempoChanged (tempo);
            syncer.onTransportChange ((changes.load() & 1) != 0, tempo);
            changes.fetch_add (1);
        }
    });

    std::vector<std::unique_ptr<RisingTempoListener>> kept, gone;
    gate.openWhenArrived (1);

    for (int i = 0; i < 200 && ! deadline.hasPassed(); ++i)
    {
        kept.push_back (std::make_unique<RisingTempoListener>());
        syncer.registerItem (kept.back().get());

        // Every third one leaves again; every other of those is deleted at
        // once (a call reaching it would be a use after free).
        if (i % 3 == 2)
        {
            auto leaving = std::move (kept.back());
            kept.pop_back();
            syncer.deregisterItem (leaving.get());
            leaving->deregistered.store (true);

            if (i % 2 == 0)
                gone.push_back (std::move (leaving));
        }

        std::this_thread::yield();
    }

    registrationsDone.store (true);
    audio.join();

    ASSERT_FALSE (deadline.hasPassed()) << "waited for 200 registrations and 200 tempo changes";
    EXPECT_EQ (syncer.getNumItems(), (int) kept.size());

    for (size_t i = 0; i < kept.size(); ++i)
    {
        EXPECT_FALSE (kept[i]->tempoWentBack.load()) << "listener " << i;
        EXPECT_EQ (kept[i]->lastTempo.load(), syncer.getTempo()) << "listener " << i;
    }

    for (auto& l : gone)
        EXPECT_EQ (l->callsAfterDeregistering.load(), 0) << "a call after the deregistration ended";
}

} // namespace
} // namespace ostrin::Types::test

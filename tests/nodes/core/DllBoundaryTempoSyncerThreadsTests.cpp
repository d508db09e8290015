#include "nodes/core/DllBoundaryTempoSyncer.h"

#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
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

            // Between two of its blocks an audio thread holds nothing: with
            // every thread on one core, the registering thread gets its
            // turn at the write side there (a loop that never paused would
            // keep the read side taken for the whole of its time slices).
            std::this_thread::yield();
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

// A listener that runs a step of its own in one of its callbacks, once.
struct SteppingListener : public vantor::TempoListener
{
    void tempoChanged (double) override { run (onTempo); }
    void onTransportChange (bool, double) override { run (onTransport); }
    void onResync (double) override { run (onPositionResync); }

    static void run (std::function<void()>& step)
    {
        if (auto f = std::exchange (step, nullptr))
            f();
    }

    std::function<void()> onTempo, onTransport, onPositionResync;
};

// Registrations from inside callbacks. From a callback that the syncer
// forwards, the write side would wait for the thread's own read
// registration: the call is refused and the callback ends. From inside the
// registration's own hand-over (the thread holds the write side), also
// through a callback it calls on the syncer, the change is made. Each case
// runs on a thread of its own, so that a call that never ends fails the case
// instead of hanging the test.
TEST (DllBoundaryTempoSyncerThreads, ARegistrationFromInsideACallbackIsRefusedOrMadeButNeverHangs)
{
    struct State
    {
        DllBoundaryTempoSyncer syncer;
        SteppingListener a, b;
        std::atomic<bool> done { false };
    };

    struct Case
    {
        const char* what;
        std::function<void (State&)> run;
        bool aStored, bStored;
    };

    const Case cases[] = {
        { "a tempo callback registers another listener",
          [] (State& s)
          {
              s.syncer.registerItem (&s.a);
              s.a.onTempo = [&s] { s.syncer.registerItem (&s.b); };
              s.syncer.tempoChanged (99.0);
          },
          true, false },
        { "a resync callback deregisters its listener",
          [] (State& s)
          {
              s.syncer.registerItem (&s.a);
              s.a.onPositionResync = [&s] { s.syncer.deregisterItem (&s.a); };
              s.syncer.onResync (3.0);
          },
          true, false },
        { "a transport callback registers another listener",
          [] (State& s)
          {
              s.syncer.registerItem (&s.a);
              s.a.onTransport = [&s] { s.syncer.registerItem (&s.b); };
              s.syncer.onTransportChange (true, 1.0);
          },
          true, false },
        { "the registration's hand-over deregisters the listener",
          [] (State& s)
          {
              s.a.onTempo = [&s] { s.syncer.deregisterItem (&s.a); };
              s.syncer.registerItem (&s.a);
          },
          false, false },
        { "the hand-over asks for a resync whose callback registers another listener",
          [] (State& s)
          {
              s.a.onTempo = [&s] { s.syncer.onResync (2.0); };
              s.a.onPositionResync = [&s] { s.syncer.registerItem (&s.b); };
              s.syncer.registerItem (&s.a);
          },
          true, true },
    };

    for (const auto& c : cases)
    {
        auto state = std::make_shared<State>();
        std::thread worker ([state, run = c.run] {
            run (*state);
            state->done.store (true);
        });

        if (! vantor::test::waitFor ([&] { return state->done.load(); }, 10000))
        {
            worker.detach(); // spins for ever, holding its own state
            ADD_FAILURE() << c.what << ": waited 10 s for the call to end";
            continue;
        }

        worker.join();
        EXPECT_EQ (state->syncer.isStored (&state->a), c.aStored) << c.what;
        EXPECT_EQ (state->syncer.isStored (&state->b), c.bStored) << c.what;

        // The syncer still forwards, to the listeners it kept.
        state->a.onPositionResync = [] {};
        state->b.onPositionResync = [] {};
        state->syncer.onResync (5.0);
        EXPECT_EQ (state->a.onPositionResync == nullptr, c.aStored) << c.what;
        EXPECT_EQ (state->b.onPositionResync == nullptr, c.bStored) << c.what;
    }
}

} // namespace
} // namespace ostrin::Types::test

/*
 * Checks how a syncer keeps one tempo, play state and position and passes them on to the listeners
 * registered with it. Registering a counted listener sends it the current tempo and transport;
 * later calls reach the listeners before they return, in table order. Tempo and transport calls go
 * out only when they bring a new, valid value, while a resync to a finite position goes out even
 * if nothing moved. The listeners here log what they hear, and the tests empty those logs between
 * steps, so an expectation covers just the calls since the last emptying.
 */
#include "nodes/core/DllBoundaryTempoSyncer.h"

#include "tests/support/counting/HeapCounting.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ostrin::Types::test
{
namespace
{

using Syncer = DllBoundaryTempoSyncer;

// What a listener heard, one text per call: "tempo 120", "transport 1 4",
// "resync 2".
struct RecordingListener : public vantor::TempoListener
{
    // juce::String writes 120.0 as "120", where std::to_string would give "120.000000", so the
    // expected texts stay short.
    void tempoChanged (double t) override { calls.push_back ("tempo " + juce::String (t).toStdString()); }

    void onTransportChange (bool isPlaying, double ppq) override
    {
        calls.push_back ("transport " + std::to_string ((int) isPlaying) + " " + juce::String (ppq).toStdString());
    }

    void onResync (double ppq) override { calls.push_back ("resync " + juce::String (ppq).toStdString()); }

    // Returns the log and leaves it empty, so two calls in a row give the second one nothing.
    std::vector<std::string> take() { return std::exchange (calls, {}); }

    std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

TEST (DllBoundaryTempoSyncer, ANewSyncerIsAt120StoppedAtZeroAndEachNewListenerGetsTheCurrentValuesAtOnce)
{
    Syncer s;
    EXPECT_EQ (s.getTempo(), 120.0);
    EXPECT_FALSE (s.isPlaying());
    EXPECT_EQ (s.getPpqPosition(), 0.0);
    EXPECT_EQ (s.getNumItems(), 0);

    RecordingListener a, b;
    s.registerItem (&a);
    EXPECT_EQ (a.take(), (Calls { "tempo 120", "transport 0 0" }));

    // Changes made before a listener registers reach it on registration.
    s.tempoChanged (90.0);
    s.onTransportChange (true, 4.5);
    // Drops the two changes just forwarded to a, so that the check for silence below sees only
    // what registering b causes.
    a.take();
    s.registerItem (&b);
    EXPECT_EQ (b.take(), (Calls { "tempo 90", "transport 1 4.5" }));
    EXPECT_TRUE (a.take().empty()) << "registering another listener tells the first nothing";

    // Registering again stores the listener once, and brings it up to date.
    s.registerItem (&a);
    // The count stays at 2 because a is already in the table, yet a is still sent the current
    // values.
    EXPECT_EQ (s.getNumItems(), 2);
    EXPECT_EQ (a.take(), (Calls { "tempo 90", "transport 1 4.5" }));

    s.registerItem (nullptr);
    EXPECT_EQ (s.getNumItems(), 2);
}

TEST (DllBoundaryTempoSyncer, OnlyChangesOfTempoAndTransportAreForwardedAndEveryResyncIs)
{
    Syncer s;
    RecordingListener a, b;
    s.registerItem (&a);
    s.registerItem (&b);
    // The two calls made on registration would otherwise show up in the first case, which expects
    // none.
    a.take();
    b.take();

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* what;
        std::function<void (Syncer&)> call;
        Calls expected;
    };

    // Each case starts from where the previous one left the syncer.
    const Case cases[] = {
        { "the current tempo", [] (Syncer& x) { x.tempoChanged (120.0); }, {} },
        { "a new tempo", [] (Syncer& x) { x.tempoChanged (133.0); }, { "tempo 133" } },
        { "that tempo again", [] (Syncer& x) { x.tempoChanged (133.0); }, {} },
        { "tempo 0", [] (Syncer& x) { x.tempoChanged (0.0); }, {} },
        { "a negative tempo", [] (Syncer& x) { x.tempoChanged (-90.0); }, {} },
        { "a NaN tempo", [nan] (Syncer& x) { x.tempoChanged (nan); }, {} },
        { "an infinite tempo", [inf] (Syncer& x) { x.tempoChanged (inf); }, {} },
        { "the current transport", [] (Syncer& x) { x.onTransportChange (false, 0.0); }, {} },
        { "only the play state changes", [] (Syncer& x) { x.onTransportChange (true, 0.0); }, { "transport 1 0" } },
        { "only the position changes", [] (Syncer& x) { x.onTransportChange (true, 8.0); }, { "transport 1 8" } },
        { "both change", [] (Syncer& x) { x.onTransportChange (false, 2.0); }, { "transport 0 2" } },
        { "a NaN transport position", [nan] (Syncer& x) { x.onTransportChange (true, nan); }, {} },
        { "a resync to the current position", [] (Syncer& x) { x.onResync (2.0); }, { "resync 2" } },
        { "a resync elsewhere", [] (Syncer& x) { x.onResync (6.25); }, { "resync 6.25" } },
        { "a resync to an infinite position", [inf] (Syncer& x) { x.onResync (inf); }, {} },
        { "the transport at the resynced position", [] (Syncer& x) { x.onTransportChange (false, 6.25); }, {} },
    };

    // The order of the cases matters. The NaN transport case passes true for the play state, and
    // the last case, with false, is silent only if that true was dropped along with the position.
    // It also needs the resync to 6.25 to have replaced the stored position 2, and the infinite
    // one not to have replaced 6.25.
    for (const auto& c : cases)
    {
        c.call (s);
        EXPECT_EQ (a.take(), c.expected) << c.what;
        EXPECT_EQ (b.take(), c.expected) << c.what << " (second listener)";
    }

    EXPECT_EQ (s.getTempo(), 133.0);
    EXPECT_FALSE (s.isPlaying());
    EXPECT_EQ (s.getPpqPosition(), 6.25);
}

TEST (DllBoundaryTempoSyncer, DeregisteringRemovesTheListenerAndAnUnknownOneChangesNothing)
{
    Syncer s;
    RecordingListener only;
    s.registerItem (&only);
    s.deregisterItem (&only);
    EXPECT_EQ (s.getNumItems(), 0);
    EXPECT_FALSE (s.isStored (&only));
    only.take();
    s.onResync (3.0);
    s.tempoChanged (99.0);
    EXPECT_TRUE (only.take().empty());

    // The table order: the last entry takes the place of a removed one.
    struct OrderListener : public vantor::TempoListener
    {
        OrderListener (std::vector<char>& o, char n) : order (o), name (n) {}
        // Overrides the resync alone, so registering adds no letter to the shared order.
        void onResync (double) override { order.push_back (name); }
        std::vector<char>& order;
        char name;
    };

    std::vector<char> order;
    OrderListener a (order, 'a'), b (order, 'b'), c (order, 'c'), unknown (order, 'x');

    for (auto* l : { &a, &b, &c })
        s.registerItem (l);

    s.deregisterItem (&unknown);
    s.deregisterItem (nullptr);
    EXPECT_EQ (s.getNumItems(), 3);
    s.onResync (1.0);
    EXPECT_EQ (std::string (order.begin(), order.end()), "abc");

    order.clear();
    // With a, b, c stored, removing a moves c into the first place and leaves c, b. The second
    // removal finds nothing and must not take out another entry.
    s.deregisterItem (&a);
    s.deregisterItem (&a);
    EXPECT_EQ (s.getNumItems(), 2);
    s.onResync (1.0);
    EXPECT_EQ (std::string (order.begin(), order.end()), "cb");

    // A listener destroyed without deregistering is skipped.
    order.clear();
    {
        // Goes out of scope while still registered; a call to it would add a 'g' below.
        OrderListener gone (order, 'g');
        s.registerItem (&gone);
    }
    s.onResync (1.0);
    EXPECT_EQ (std::string (order.begin(), order.end()), "cb");
}

TEST (DllBoundaryTempoSyncer, WithAFullTableAFurtherListenerIsStoredButNeverNotified)
{
    Syncer s;
    std::vector<std::unique_ptr<RecordingListener>> counted;

    for (int i = 0; i < Syncer::maxNumNotifiedItems; ++i)
    {
        // Held by pointer because the syncer keeps each listener's address, which must not change
        // when the vector grows.
        counted.push_back (std::make_unique<RecordingListener>());
        s.registerItem (counted.back().get());
    }

    EXPECT_EQ (s.getNumItems(), 255);

    RecordingListener extra, another;
    s.registerItem (&extra);
    EXPECT_EQ (s.getNumItems(), 255);
    // Being stored and being counted are separate: this listener has an entry beyond the 255 that
    // are notified.
    EXPECT_TRUE (s.isStored (&extra));

    s.tempoChanged (150.0);
    s.onTransportChange (true, 1.0);
    s.onResync (2.0);
    EXPECT_TRUE (extra.take().empty()) << "neither at registration nor later";
    // Two calls from registration plus the tempo, the transport and the resync make five.
    EXPECT_EQ (counted.front()->calls.size(), 5u);
    EXPECT_EQ (counted.back()->calls.size(), 5u);

    // The next one takes the same last entry.
    s.registerItem (&another);
    EXPECT_FALSE (s.isStored (&extra));
    EXPECT_TRUE (s.isStored (&another));

    // Room made by a deregistration is counted again.
    s.deregisterItem (counted[10].get());
    EXPECT_EQ (s.getNumItems(), 254);
    s.registerItem (&extra);
    EXPECT_EQ (s.getNumItems(), 255);
    // The position is 2, from the resync, not the 1 of the transport call before it.
    EXPECT_EQ (extra.take(), (Calls { "tempo 150", "transport 1 2" }));
    s.onResync (4.0);
    EXPECT_EQ (extra.take(), (Calls { "resync 4" }));
    EXPECT_TRUE (another.take().empty());
}

TEST (DllBoundaryTempoSyncer, ForwardingToAFullTableMakesNoHeapCall)
{
    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "no heap counting in a sanitizer build";

    struct CountingListener : public vantor::TempoListener
    {
        void tempoChanged (double) override { ++n; }
        void onTransportChange (bool, double) override { ++n; }
        void onResync (double) override { ++n; }
        int n = 0;
    };

    Syncer s;
    // Sized once and never grown, so the registered addresses stay valid.
    std::vector<CountingListener> listeners (Syncer::maxNumNotifiedItems);

    // Registration happens before counting starts, so only forwarding is measured.
    for (auto& l : listeners)
        s.registerItem (&l);

    const auto before = vantor::test::getHeapOperationCount();
    {
        const vantor::test::ScopedCounting counting;

        for (int i = 0; i < 50; ++i)
        {
            // Each call is a real change. In round i the tempo goes from 99 + i to 100 + i (from
            // 120 in round 0), and the transport moves to i + 1 from the i - 0.5 left by the last
            // resync (from 0 in round 0).
            s.tempoChanged (100.0 + i);
            s.onTransportChange ((i & 1) != 0, (double) i + 1.0);
            s.onResync ((double) i + 0.5);
        }
    }
    EXPECT_EQ (vantor::test::getHeapOperationCount() - before, 0);
    // Two calls from registration, then 50 rounds of three.
    EXPECT_EQ (listeners.front().n, 2 + 150);
}

} // namespace
} // namespace ostrin::Types::test

// The clock nodes of the "control" library (tempo_sync, transport, ppq) as
// plain objects prepared with a voice handler that carries a tempo syncer,
// fed by that syncer as the network's host feeds it; the registration rules
// that they share with clock_ramp; and their creation through the library.

#include "nodes/control/ClockNodes.h"
#include "nodes/generators/RampNodes.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/graph/NodeCreation.h"
#include "tests/nodes/generators/GeneratorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace nodalis;
using namespace nodalis::test;

namespace
{
// The tables below feed these two to parameters that must ignore non-finite input and keep the
// value they held before.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// A syncer and the voice handler of a network that carries it.
struct ClockHost
{
    // The handler stores the address of this object's own syncer, so a copied ClockHost would
    // still point at the original's syncer. Declaring the syncer before the handler makes it
    // outlive the handler on destruction.
    explicit ClockHost (bool polyphonic = false) : handler (polyphonic) { handler.tempoSyncer = &syncer; }

    // Nodes prepared with these specs read the handler by pointer, so a test picks the rendered
    // voice just by writing handler.voiceIndex; -1 stands for no voice rendering.
    PrepareSpecs specs() { return { 44100.0, 512, 2, &handler }; }

    NodeTypeRegistry::Holder registry;
    ostrin::Types::DllBoundaryTempoSyncer syncer;
    VoiceHandler handler;
};

// A node object with its declarations, parameters set by name.
template <typename Node>
struct Clock
{
    // The compile-time check lets node types without parameters, such as transport, use the same
    // fixture; their declaration list stays empty.
    Clock() : node (std::make_unique<Node>())
    {
        if constexpr (callbacks::traits::hasDeclarations<Node>::value)
            node->createParameters (declarations);
    }

    // The value goes straight to the callback without passing the declared range. That is how
    // Tempo 30 reaches a node whose range ends at 23, and it puts the node's own limiting under
    // test.
    void set (const juce::String& name, double v)
    {
        for (const auto& d : declarations)
            if (d.getId() == name)
            {
                d.callback.call (v);
                return;
            }

        // A mistyped name is recorded as a failure but does not end the test, so later
        // expectations may fail as a consequence.
        ADD_FAILURE() << "no parameter " << name;
    }

    // Every declared default, as the network applies them.
    void applyDefaults()
    {
        for (const auto& d : declarations)
            d.callback.call (d.defaultValue);
    }

    // The values the modulation sends over n calls.
    std::vector<double> sent (int calls = 1)
    {
        std::vector<double> values;

        for (int i = 0; i < calls; ++i)
        {
            // Reset before each call, so a node that reports a change without writing a value
            // shows up as -1, which no test expects.
            double v = -1.0;

            // A result above 0 means that a new value was delivered. Calls without one add
            // nothing, so comparing sent (3) with a single value checks both the value and the
            // silence around it.
            if (node->handleModulation (v) > 0)
                values.push_back (v);
        }

        return values;
    }

    // The node lives on the heap because it registers its own address with the syncer. It is
    // declared before the declarations, so the callbacks in them are destroyed first.
    std::unique_ptr<Node> node;
    ParameterDataList declarations;
};

// The duration the node is to send: single precision up to the factor,
// then the multiplier in double precision.
double expectedMs (double bpm, float factor, double multiplier)
{
    // Covers the fallback for tempos of 0 or below, but not the limits of 1 and 1000; a row that
    // tests a limit passes the limited tempo itself.
    const auto tempo = bpm > 0.0 ? bpm : 120.0;
    // The tests compare doubles exactly, so the rounding has to happen at the same place as in the
    // node. At 90 bpm a quarter is 666.666... ms, which becomes about 666.66669 in single
    // precision, and only then is it multiplied.
    return (double) (float) (60.0 / tempo * (double) factor * 1000.0) * multiplier;
}

// Whole vectors are compared, so a surplus or missing send fails just as a wrong value does.
std::vector<double> one (double v) { return { v }; }
const std::vector<double> nothing;

} // namespace

//==============================================================================
TEST (ClockNodes, TempoSyncSendsTheDurationOfItsDivision)
{
    struct Case
    {
        const char* what;
        double tempo, multiplier, enabled, unsynced;
        double hostTempo;   // through the syncer
        bool direct;        // handed to the node itself, past the syncer
        double expected;
    };

    // The index of 1/4 in the list of divisions. Neighbouring rows use 9 for 1/4D and 13 for 1/8.
    const auto quarter = 10.0;

    // Out-of-range indices go to the nearest end of the list: -3 becomes 8/1, which is 32 quarters
    // of 500 ms, or 16000 ms. The multiplier is limited to 1 to 32, so 40 also gives 500 x 32 =
    // 16000. Unsynced times are sent in full double precision, hence the exact 333.3.
    const Case cases[] = {
        { "1/4 at 120", quarter, 1.0, 1.0, 200.0, 120.0, false, 500.0 },
        { "1/4 at 90", quarter, 1.0, 1.0, 200.0, 90.0, false, expectedMs (90.0, 1.0f, 1.0) },
        { "off at 90", quarter, 1.0, 0.0, 200.0, 90.0, false, 200.0 },
        { "off at 150, 333.3 ms", quarter, 1.0, 0.0, 333.3, 150.0, false, 333.3 },
        { "tempo 0 counts as 120", quarter, 1.0, 1.0, 200.0, 0.0, true, 500.0 },
        { "tempo -5 counts as 120", quarter, 1.0, 1.0, 200.0, -5.0, true, 500.0 },
        { "tempo 1e-300 is held at 1", quarter, 1.0, 1.0, 200.0, 1.0e-300, true, 60000.0 },
        { "tempo 1e300 is held at 1000", quarter, 1.0, 1.0, 200.0, 1.0e300, true, expectedMs (1000.0, 1.0f, 1.0) },
        { "raw Tempo 30 is 1/64T", 30.0, 1.0, 1.0, 200.0, 120.0, false, expectedMs (120.0, 1.0f / 24.0f, 1.0) },
        { "raw Tempo -3 is 8/1", -3.0, 1.0, 1.0, 200.0, 120.0, false, 16000.0 },
        { "Tempo 13.9 truncates to 1/8", 13.9, 1.0, 1.0, 200.0, 120.0, false, 250.0 },
        { "raw Multiplier 40 acts as 32", quarter, 40.0, 1.0, 200.0, 120.0, false, 16000.0 },
        { "Multiplier 0 acts as 1", quarter, 0.0, 1.0, 200.0, 120.0, false, 500.0 },
        { "1/4D x 3 at 100", 9.0, 3.0, 1.0, 200.0, 100.0, false, expectedMs (100.0, 1.5f, 3.0) },
        { "Tempo NaN keeps 1/4", notANumber, 1.0, 1.0, 200.0, 120.0, false, 500.0 },
        { "Multiplier infinity keeps 1", quarter, infinity, 1.0, 200.0, 120.0, false, 500.0 },
        { "UnsyncedTime NaN keeps 200", quarter, 1.0, 0.0, notANumber, 120.0, false, 200.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ClockHost host;
        Clock<control::tempo_sync<1>> t;
        t.applyDefaults();
        t.node->prepare (host.specs());

        // Sets a known division first, because the default is another one: the NaN row can only
        // show that 1/4 is kept if 1/4 was there before.
        t.set ("Tempo", quarter);
        t.set ("Tempo", c.tempo);
        t.set ("Multiplier", c.multiplier);
        t.set ("Enabled", c.enabled);
        t.set ("UnsyncedTime", c.unsynced);

        // The out-of-range tempos are handed to the node directly, so that its own handling of
        // them is what the row measures.
        if (c.direct)
            t.node->tempoChanged (c.hostTempo);
        else
            host.syncer.tempoChanged (c.hostTempo);

        // The setters and the tempo change all came before the first call, yet a single value is
        // due: intermediate durations are dropped and the latest one is sent once.
        EXPECT_EQ (t.sent (3), one (c.expected));
    }
}

TEST (ClockNodes, TempoSyncSendsAChangedDurationOnceAndAnUnchangedOneNever)
{
    ClockHost host;
    Clock<control::tempo_sync<1>> t;
    t.applyDefaults();
    t.set ("Tempo", 10.0);
    t.set ("Enabled", 1.0);
    t.node->prepare (host.specs());
    // The host has not sent a tempo yet, so the quarter lasts 500 ms, as at 120 bpm.
    EXPECT_EQ (t.sent (2), one (500.0));

    host.syncer.tempoChanged (90.0);
    EXPECT_EQ (t.sent (2), one (expectedMs (90.0, 1.0f, 1.0)));

    // The same duration again: from a setter, and from a tempo that gives it.
    t.set ("Tempo", 10.0);
    // Bypasses the syncer so that the node certainly receives the repeated tempo.
    t.node->tempoChanged (90.0);
    EXPECT_EQ (t.sent (2), nothing);

    // Off with an unsynced time that equals nothing sent before, and back.
    t.set ("Enabled", 0.0);
    // With the sync off, the untouched default of UnsyncedTime is sent.
    EXPECT_EQ (t.sent (2), one (200.0));
    t.set ("Enabled", 1.0);
    // This duration was sent earlier in the test and is still sent again: the comparison is with
    // the last value sent, not with all earlier ones.
    EXPECT_EQ (t.sent (2), one (expectedMs (90.0, 1.0f, 1.0)));
}

// Each voice keeps its own settings, duration and sent state. The voice index decides whether a
// setter or a modulation call concerns one voice, and a call with no voice rendering must leave
// the pending values alone.
TEST (ClockNodes, ThePolyphonicTempoSyncSendsEachRenderedVoicesOwnRecordAndNothingOutsideRendering)
{
    ClockHost host (true);
    Clock<control::tempo_sync<256>> t;
    t.applyDefaults();
    t.set ("Tempo", 10.0);
    t.set ("Enabled", 1.0);
    t.node->prepare (host.specs());

    // No voice renders: nothing, and nothing is marked as sent.
    EXPECT_EQ (t.sent (2), nothing);

    // A setter inside voice 3's rendering changes only that voice.
    host.handler.voiceIndex = 3;
    // Voice 3 now sends 500 x 2 = 1000 ms, while voice 4 below still delivers its first 500, which
    // also shows that the calls before any voice rendered used nothing up.
    t.set ("Multiplier", 2.0);
    EXPECT_EQ (t.sent (2), one (1000.0));

    host.handler.voiceIndex = 4;
    EXPECT_EQ (t.sent (2), one (500.0));

    // A tempo change outside the rendering reaches every voice.
    host.handler.voiceIndex = -1;
    // At 60 bpm a quarter lasts 1000 ms. Voice 3 keeps its multiplier and so arrives at 2000.
    host.syncer.tempoChanged (60.0);
    EXPECT_EQ (t.sent(), nothing);

    // Voice 200 has not rendered before and still gets the new tempo, so the change reaches voices
    // that are idle.
    for (const auto& [voice, expected] : { std::pair { 3, 2000.0 }, std::pair { 4, 1000.0 }, std::pair { 200, 1000.0 } })
    {
        host.handler.voiceIndex = voice;
        EXPECT_EQ (t.sent (2), one (expected)) << "voice " << voice;
    }

    // The displayed duration is the 1000 ms of voices 4 and 200, not the 2000 ms of voice 3.
    EXPECT_EQ (t.node->getUIData().currentTempoMilliseconds.load(), 1000.0);
}

//==============================================================================
TEST (ClockNodes, TransportSendsEachChangeOfThePlayStateOncePerVoice)
{
    {
        ClockHost host;
        Clock<control::transport<1>> t;
        t.node->prepare (host.specs());
        // The stopped state counts as already known, so no initial 0 is sent.
        EXPECT_EQ (t.sent (2), nothing) << "stopped from the start";

        host.syncer.onTransportChange (true, 0.0);
        EXPECT_EQ (t.sent (3), one (1.0));

        // A repeated start (at another position) changes nothing.
        t.node->onTransportChange (true, 8.0);
        // A resync moves the position but leaves the play state as it was, so transport has
        // nothing to report.
        host.syncer.onResync (4.0);
        EXPECT_EQ (t.sent (2), nothing);

        host.syncer.onTransportChange (false, 12.0);
        EXPECT_EQ (t.sent (3), one (0.0));
    }

    {
        ClockHost host (true);
        Clock<control::transport<256>> t;
        t.node->prepare (host.specs());
        host.syncer.onTransportChange (true, 0.0);

        // Voice 7 taking its 1 must not use up the one pending for voice 9.
        for (const auto voice : { 7, 9 })
        {
            host.handler.voiceIndex = voice;
            EXPECT_EQ (t.sent (2), one (1.0)) << "voice " << voice;
        }

        host.handler.voiceIndex = -1;
        host.syncer.onTransportChange (false, 1.0);
        host.handler.voiceIndex = 7;
        EXPECT_EQ (t.sent (2), one (0.0));

        // Voice 0's slot serves the calls outside the rendering.
        host.handler.voiceIndex = -1;
        // Voice 0 was never asked while playing. Start and stop have both reached it by now, so
        // its state equals the one it began with and there is nothing to send.
        EXPECT_EQ (t.sent (2), nothing);
        host.handler.voiceIndex = 9;
        // Voice 9 still owes its own 0, although voice 7 has already sent one and calls without a
        // voice came in between.
        EXPECT_EQ (t.sent (2), one (0.0));
    }
}

// The value is the position's remainder within a loop of division x multiplier quarters, divided
// by the loop's length. It is worked out at starts, resyncs and parameter changes, and sent if it
// differs from the last one.
TEST (ClockNodes, PpqSendsThePositionInItsLoopAtStartsResyncsAndParameterChanges)
{
    struct Case
    {
        const char* what;
        double tempo, multiplier;
        double expected; // at a start at 10.5 quarters
        double position = 10.5;
    };

    // For 1/1 x 2 the loop is 8 quarters: 10.5 leaves 2.5, and 2.5 / 8 = 0.3125. Unlike
    // tempo_sync, an index outside the list falls back to a quarter instead of the nearest entry,
    // and the multiplier may reach 64. Negative remainders are moved up by one loop: -10.5 leaves
    // -2.5, which becomes 5.5, so 0.6875. For -1.0e-17 that addition would round to a full loop,
    // which has to count as 0.
    const Case cases[] = {
        { "1/1 x 2", 5.0, 2.0, 0.3125 },
        { "1/4", 10.0, 1.0, 0.5 },
        { "raw Multiplier 40 acts as 40", 10.0, 40.0, 10.5 / 40.0 },
        { "raw Multiplier 80 acts as 64", 10.0, 80.0, 10.5 / 64.0 },
        { "Multiplier 0 acts as 1", 5.0, 0.0, 2.5 / 4.0 },
        { "Tempo -1 loops over a quarter", -1.0, 1.0, 0.5 },
        { "Tempo 30 loops over a quarter", 30.0, 1.0, 0.5 },
        { "Tempo NaN keeps 1/4", notANumber, 1.0, 0.5 },
        { "Multiplier NaN keeps 1", 7.0, notANumber, 0.25 },
        // A host's pre-roll starts at a negative position: inside the loop too.
        { "1/4 at -0.25", 10.0, 1.0, 0.75, -0.25 },
        { "1/1 x 2 at -10.5", 5.0, 2.0, 1.0 - 2.5 / 8.0, -10.5 },
        { "1/4 just before 0 is 0 (nothing new)", 10.0, 1.0, 0.0, -1.0e-17 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ClockHost host;
        Clock<control::ppq<1>> p;
        p.applyDefaults();
        p.node->prepare (host.specs());
        p.set ("Tempo", c.tempo);
        p.set ("Multiplier", c.multiplier);
        host.syncer.onTransportChange (true, c.position);
        // The value starts at 0, so a start that computes 0 is no change and sends nothing.
        EXPECT_EQ (p.sent (2), c.expected != 0.0 ? one (c.expected) : nothing);
        // The upper bound is exclusive: a result rounded up to exactly 1 would lie outside the
        // loop.
        EXPECT_TRUE (p.node->currentValue >= 0.0 && p.node->currentValue < 1.0) << p.node->currentValue.load();
    }

    ClockHost host;
    Clock<control::ppq<1>> p;
    p.applyDefaults();
    p.set ("Tempo", 5.0);
    p.set ("Multiplier", 2.0);
    p.node->prepare (host.specs());
    host.syncer.onTransportChange (true, 10.5);
    EXPECT_EQ (p.sent(), one (0.3125));

    // Playing on: nothing new (the value does not advance with the host).
    EXPECT_EQ (p.sent (4), nothing);

    // A stop keeps the value; a resync and the next start deliver theirs.
    host.syncer.onTransportChange (false, 11.0);
    // The stop reports position 11, which would give 3 / 8 = 0.375 if it were taken up; the
    // silence shows that it is not sent.
    EXPECT_EQ (p.sent(), nothing);
    host.syncer.onTransportChange (true, 2.0);
    // The loop is still 8 quarters, so position 2 gives 0.25 and the resync at 7 gives 0.875.
    EXPECT_EQ (p.sent (2), one (0.25));
    host.syncer.onResync (7.0);
    EXPECT_EQ (p.sent (2), one (0.875));

    // A parameter change recomputes from the last position.
    p.set ("Multiplier", 1.0);
    // The loop shrinks to 4 quarters; the last position, 7, leaves 3, and 3 / 4 = 0.75.
    EXPECT_EQ (p.sent (2), one (0.75));
}

//==============================================================================
// Registration, shared by the clock nodes and clock_ramp.
namespace
{
using ClockRampMono = wrap::data<core::clock_ramp<1>, data::dynamic::displaybuffer>;

// A common interface over the differently typed nodes, so that one loop can run the same
// registration checks on all of them.
struct AnyClock
{
    // Must be virtual: the tests destroy nodes through this base, and the node's own destructor is
    // what deregisters it.
    virtual ~AnyClock() = default;
    virtual void prepare (const PrepareSpecs& specs) = 0;
    virtual ostrin::Types::DllBoundaryTempoSyncer* syncer() const = 0;
    virtual vantor::TempoListener* listener() = 0;
};

template <typename Node>
struct ClockOf : public AnyClock
{
    void prepare (const PrepareSpecs& specs) override { node.prepare (specs); }
    ostrin::Types::DllBoundaryTempoSyncer* syncer() const override { return node.getTempoSyncer(); }
    // Converts to the listener base, the pointer type the syncer is asked about in isStored.
    vantor::TempoListener* listener() override { return &node; }

    Node node;
};

struct ClockType
{
    const char* name;
    // A factory rather than an object, because each check needs a fresh, unregistered node that it
    // can destroy at a moment of its choosing.
    std::function<std::unique_ptr<AnyClock>()> make;
};

template <typename Node>
ClockType clockType (const char* name)
{
    return { name, [] { return std::unique_ptr<AnyClock> (new ClockOf<Node>()); } };
}

// Mono and polyphonic variants are listed separately, since they are distinct template instances.
// A new clock node added here is covered by both registration tests that loop over this list.
std::vector<ClockType> allClocks()
{
    return { clockType<control::tempo_sync<1>> ("tempo_sync 1"), clockType<control::tempo_sync<256>> ("tempo_sync 256"),
             clockType<control::transport<1>> ("transport 1"), clockType<control::transport<256>> ("transport 256"),
             clockType<control::ppq<1>> ("ppq 1"), clockType<control::ppq<256>> ("ppq 256"),
             clockType<ClockRampMono> ("clock_ramp 1"),
             clockType<wrap::data<core::clock_ramp<256>, data::dynamic::displaybuffer>> ("clock_ramp 256") };
}

// A listener that only counts what reaches it.
struct CountingListener : public vantor::TempoListener
{
    // Tempo and transport calls share one counter, so a test that reads it has to add up both
    // kinds.
    void tempoChanged (double) override { ++calls; }
    void onTransportChange (bool, double) override { ++calls; }
    int calls = 0;
};
} // namespace

TEST (ClockNodes, TheFirstPrepareRegistersOnceAndTheDestructionDeregisters)
{
    for (const auto& type : allClocks())
    {
        SCOPED_TRACE (type.name);
        ClockHost host, other;
        auto clock = type.make();

        // Without a syncer in the specs: nothing to register with.
        clock->prepare ({ 44100.0, 512, 2, nullptr });
        // Preparing without a voice handler must leave the node unregistered but still able to
        // register at a later prepare, as the next step shows.
        EXPECT_EQ (clock->syncer(), nullptr);

        clock->prepare (host.specs());
        EXPECT_EQ (clock->syncer(), &host.syncer);
        EXPECT_EQ (host.syncer.getNumItems(), 1);
        EXPECT_TRUE (host.syncer.isStored (clock->listener()));

        // Later prepares keep the first syncer.
        clock->prepare (host.specs());
        clock->prepare (other.specs());
        // Registration happens once per node: preparing again neither adds a second entry nor
        // moves the node to the other host's syncer.
        EXPECT_EQ (clock->syncer(), &host.syncer);
        EXPECT_EQ (host.syncer.getNumItems(), 1);
        EXPECT_EQ (other.syncer.getNumItems(), 0);

        // Destroys the node while the host is still alive, so the deregistration shows in the
        // syncer's count.
        clock.reset();
        EXPECT_EQ (host.syncer.getNumItems(), 0);
    }
}

TEST (ClockNodes, ANodeOutlivingItsSyncerLeavesItAlone)
{
    for (const auto& type : allClocks())
    {
        SCOPED_TRACE (type.name);
        // On the heap, so that the host can be destroyed before the node, the reverse of the usual
        // order.
        auto host = std::make_unique<ClockHost>();
        auto clock = type.make();
        clock->prepare (host->specs());
        // Without a registration the rest would pass without testing anything, hence the
        // assertion.
        ASSERT_EQ (host->syncer.getNumItems(), 1);

        // The network (and its syncer) goes first, as when a script still
        // holds the node; the node's destruction must not reach the syncer.
        host.reset();
        // There is no expectation to check here: the test passes if this destructor runs without
        // touching the destroyed syncer.
        clock.reset();
    }
}

TEST (ClockNodes, ARegisteredNodeHearsTheCurrentTempoAndTransportAtOnce)
{
    ClockHost host;
    // Both changes happen before any node exists, so the nodes below can learn of them only
    // through their registration.
    host.syncer.tempoChanged (90.0);
    host.syncer.onTransportChange (true, 10.5);

    Clock<control::tempo_sync<1>> t;
    t.applyDefaults();
    t.set ("Tempo", 10.0);
    t.set ("Enabled", 1.0);
    t.node->prepare (host.specs());
    EXPECT_EQ (t.sent(), one (expectedMs (90.0, 1.0f, 1.0)));

    Clock<control::transport<1>> tr;
    tr.node->prepare (host.specs());
    EXPECT_EQ (tr.sent(), one (1.0));

    Clock<control::ppq<1>> p;
    p.applyDefaults();
    p.node->prepare (host.specs());
    // The default division of ppq is 1/4, so the position 10.5 gives 0.5 without setting Tempo.
    EXPECT_EQ (p.sent(), one (0.5));

    ClockRampMono ramp;
    ramp.prepare (host.specs());
    EXPECT_TRUE (ramp.isPlaying());
    // The increment is in quarters per sample: at 90 bpm a quarter takes 60 / 90 x 44100 = 29400
    // samples, so one sample advances 1 / 29400.
    EXPECT_DOUBLE_EQ (ramp.getQuarterIncrement(), 1.0 / (60.0 / 90.0 * 44100.0));
}

TEST (ClockNodes, TheTempoHandedOverAtRegistrationReachesEveryVoiceWhateverVoiceRendersMeanwhile)
{
    ClockHost host (true);
    host.syncer.tempoChanged (60.0);

    Clock<control::tempo_sync<256>> t;
    t.applyDefaults();
    t.set ("Tempo", 10.0);
    t.set ("Enabled", 1.0);

    // The audio thread renders voice 7 while the network is prepared here.
    host.handler.voiceIndex = 7;
    // Registration hands over the tempo while voice 7 is current. If that call were treated like a
    // setter inside a voice, the other voices would miss the 60 bpm.
    t.node->prepare (host.specs());

    // The rendering voice, the first voice and one far up must all send 60 / 60 x 1000 = 1000 ms.
    for (const auto voice : { 7, 0, 200 })
    {
        host.handler.voiceIndex = voice;
        EXPECT_EQ (t.sent (2), one (1000.0)) << "voice " << voice;
    }
}

TEST (ClockNodes, ANodeRegisteredWhile255ListenersAreCountedHearsNothing)
{
    ClockHost host;
    std::vector<std::unique_ptr<CountingListener>> others;

    // Fills the syncer up to the number of listeners it notifies; the node registered afterwards
    // is one too many.
    for (int i = 0; i < ostrin::Types::DllBoundaryTempoSyncer::maxNumNotifiedItems; ++i)
    {
        others.push_back (std::make_unique<CountingListener>());
        host.syncer.registerItem (others.back().get());
    }

    ASSERT_EQ (host.syncer.getNumItems(), 255);

    Clock<control::transport<1>> t;
    t.node->prepare (host.specs());
    host.syncer.onTransportChange (true, 0.0);
    // The node gets neither the current state at registration nor the start that follows.
    EXPECT_EQ (t.sent (2), nothing);
    // Two calls come from registering, which hands over the current tempo and transport, and the
    // third is the start above.
    EXPECT_EQ (others.back()->calls, 3) << "the counted listeners still hear the change";
    // The count stays at its maximum, so it does not reveal the additional registration.
    EXPECT_EQ (host.syncer.getNumItems(), 255);
}

//==============================================================================
TEST (ClockNodes, TheLibraryCreatesThemAsUnnormalisedModulationNodes)
{
    NodeTypeRegistry::Holder registry;

    struct Row
    {
        const char* id;
        const char* description;
        std::vector<const char*> parameters;
    };

    const Row rows[] = {
        { "tempo_sync", "Sends the tempo duration as modulation signal", { "Tempo", "Multiplier", "Enabled", "UnsyncedTime" } },
        { "transport", "Sends a modulation signal when the transport state changes", {} },
        { "ppq", "Sends a modulation signal with the playback position in quarters when the clock starts.", { "Tempo", "Multiplier" } },
    };

    for (const auto& row : rows)
    {
        for (auto polyphonic : { true, false })
        {
            SCOPED_TRACE (juce::String (row.id) + (polyphonic ? " poly" : " mono"));
            LibraryNetwork net (polyphonic);
            auto n = net.create<control::Factory> (juce::String ("control.") + row.id);
            ASSERT_NE (n, nullptr);
            // The assertions guard the dereferences below. A failure leaves the whole test, so the
            // remaining rows are not run.
            ASSERT_NE (dynamic_cast<InterpretedModNode*> (n.get()), nullptr);

            auto& o = opaqueNodeOf (n.get());
            EXPECT_EQ (o.description, row.description);
            EXPECT_EQ (o.isPolyphonic(), polyphonic);
            EXPECT_FALSE (o.normalisedModulation);
            EXPECT_FALSE (o.processesEvents);
            // Asserted rather than expected, because the loop below uses the row's size to index
            // the node's parameters.
            ASSERT_EQ (n->getNumParameters(), (int) row.parameters.size());

            for (int i = 0; i < (int) row.parameters.size(); ++i)
                EXPECT_EQ (n->getParameterFromIndex (i)->getId(), row.parameters[(size_t) i]);
        }
    }

    // Tempo names, defaults and ranges as declared.
    LibraryNetwork net (false);
    auto ts = net.create<control::Factory> ("control.tempo_sync");
    auto pq = net.create<control::Factory> ("control.ppq");
    ASSERT_TRUE (ts != nullptr && pq != nullptr);

    const auto* tempo = findDeclaration (opaqueNodeOf (ts.get()), "Tempo");
    ASSERT_NE (tempo, nullptr);
    // The last index is 23, the 1/64T that a raw 30 ends up at in the duration test.
    EXPECT_EQ (tempo->toRange().rng.end, 23.0);
    EXPECT_EQ (tempo->toRange().rng.interval, 1.0);
    // Index 0 is 8/1, whereas ppq starts at 1/4; tests that want a quarter from tempo_sync
    // therefore set Tempo themselves.
    EXPECT_EQ (tempo->defaultValue, 0.0f);
    EXPECT_EQ (findDeclaration (opaqueNodeOf (pq.get()), "Tempo")->defaultValue, 10.0f);
    EXPECT_EQ (findDeclaration (opaqueNodeOf (ts.get()), "UnsyncedTime")->defaultValue, 200.0f);
    // The declared range is narrower than what the node accepts: raw values take effect up to 32.
    EXPECT_EQ (findDeclaration (opaqueNodeOf (ts.get()), "Multiplier")->toRange().rng.end, 16.0);

    // The property lists are separate from the flags of the created nodes: tempo_sync is listed
    // under IsProcessingVantorEvent, although its node reports processesEvents as false.
    for (const auto* property : { "IsPolyphonic", "UseUnnormalisedModulation", "IsProcessingVantorEvent" })
        EXPECT_TRUE (NodeTypeRegistry::getNodeIds (property).contains ("tempo_sync")) << property;

    EXPECT_TRUE (NodeTypeRegistry::getNodeIds ("IsPolyphonic").contains ("ppq"));
    // Likewise, ppq is absent from this list although its node has normalisedModulation off, so
    // neither source can stand in for the other.
    EXPECT_FALSE (NodeTypeRegistry::getNodeIds ("UseUnnormalisedModulation").contains ("ppq"));
    EXPECT_FALSE (NodeTypeRegistry::getNodeIds ("IsProcessingVantorEvent").contains ("transport"));
}

// The clock nodes and ramps while another thread sets their parameters: an
// audio thread feeds the syncer's tempo and transport changes, processes
// the ramps and asks every node for its modulation value, while a second
// thread changes "Tempo", "Multiplier" and the ramp's period, raw values
// that are no finite number among them. Nothing that is sent or played is
// ever NaN or outside its range (the sanitizer builds check the fields for
// races).

#include "nodes/control/ClockNodes.h"
#include "nodes/generators/RampNodes.h"
#include "nodes/graph/DataWrapper.h"
#include "tests/nodes/generators/GeneratorTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace nodalis;
using namespace nodalis::test;

namespace
{
template <typename Node>
void setByName (const ParameterDataList& declarations, const juce::String& name, double v)
{
    for (const auto& d : declarations)
        if (d.getId() == name)
            d.callback.call (v);
}

// A syncer and the voice handler of a network that carries it.
struct SyncedHost
{
    explicit SyncedHost (bool polyphonic) : handler (polyphonic) { handler.tempoSyncer = &syncer; }

    NodeTypeRegistry::Holder registry;
    ostrin::Types::DllBoundaryTempoSyncer syncer;
    VoiceHandler handler;
    const PrepareSpecs specs { 44100.0, 256, 1, &handler };
};

template <typename Node>
struct Declared
{
    Declared()
    {
        node.createParameters (declarations);

        for (const auto& d : declarations)
            d.callback.call (d.defaultValue);
    }

    void set (const juce::String& name, double v) { setByName<Node> (declarations, name, v); }

    Node node;
    ParameterDataList declarations;
};
} // namespace

TEST (ClockNodesThreads, SettersOnAnotherThreadNeverLetANonFiniteValueReachTheOutputs)
{
    SyncedHost host (false);
    auto& syncer = host.syncer;
    const auto specs = host.specs;

    Declared<control::tempo_sync<1>> tempoSync;
    Declared<control::ppq<1>> ppq;
    Declared<wrap::data<core::ramp<1>, data::dynamic::displaybuffer>> ramp;
    Declared<wrap::data<core::clock_ramp<1>, data::dynamic::displaybuffer>> clockRamp;

    tempoSync.set ("Enabled", 1.0);
    clockRamp.set ("AddToSignal", 1.0);
    tempoSync.node.prepare (specs);
    ppq.node.prepare (specs);
    ramp.node.prepare (specs);
    clockRamp.node.prepare (specs);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 }, bad { 0 };

    std::thread audio ([&]
    {
        SignalBlock b (1, 256);

        for (int i = 0; ! done.load() || i < 100; ++i)
        {
            syncer.tempoChanged (60.0 + (i % 7) * 20.0);

            if (i % 5 == 0)
                syncer.onTransportChange (i % 10 == 0, i * 0.25);

            juce::FloatVectorOperations::clear (b[0], 256);
            ramp.node.process (b.data);
            clockRamp.node.process (b.data);

            for (int s = 0; s < 256; ++s)
                if (! std::isfinite (b[0][s]) || b[0][s] < 0.0f || b[0][s] > 2.0f)
                    ++bad;

            double v = 0.0;

            if (tempoSync.node.handleModulation (v) > 0 && ! (std::isfinite (v) && v >= 0.0))
                ++bad;

            if (ppq.node.handleModulation (v) > 0 && ! (std::isfinite (v) && v >= 0.0 && v < 1.0))
                ++bad;

            if (ramp.node.handleModulation (v) > 0 && ! std::isfinite (v))
                ++bad;

            if (clockRamp.node.handleModulation (v) > 0 && ! (std::isfinite (v) && v >= 0.0 && v <= 1.0))
                ++bad;

            ++blocks;
        }
    });

    const double raw[] = { 0.0, -3.0, 30.0, 1.0e300, -1.0e300, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(), 7.0, 0.5, 1.0e-300 };

    for (int k = 0; k < 3000; ++k)
    {
        const auto v = raw[k % (int) std::size (raw)];
        tempoSync.set ("Tempo", v);
        tempoSync.set ("Multiplier", v);
        tempoSync.set ("UnsyncedTime", std::abs (v) < 1000.0 ? std::abs (v) : 200.0);
        ppq.set ("Tempo", v);
        ppq.set ("Multiplier", v);
        clockRamp.set ("Tempo", v);
        clockRamp.set ("Multiplier", v);
        clockRamp.set ("UpdateMode", k % 2);
        ramp.set ("PeriodTime", v);
        ramp.set ("LoopStart", v);

        if (k % 100 == 0)
            std::this_thread::yield();
    }

    EXPECT_TRUE (vantor::test::waitFor ([&] { return blocks.load() >= 100; }, 20000))
        << "the audio thread rendered 100 blocks within 20 s";
    done = true;
    audio.join();

    EXPECT_EQ (bad.load(), 0) << "outputs that were no finite number or out of range";
}

// Nodes built, prepared (registered) and destroyed on one thread while the
// rendering thread feeds their syncer: every callback either ends before a
// node's destruction begins or never reaches it. A node that left the
// syncer only once its own parts were gone would be called while it is
// half destroyed (the thread sanitizer sees the virtual call race with the
// destructor).
TEST (ClockNodesThreads, ANodeDestroyedWhileItsSyncerNotifiesIsNeverCalledHalfDestroyed)
{
    SyncedHost host (true);
    auto& syncer = host.syncer;
    const auto specs = host.specs;

    std::atomic<bool> done { false };
    std::atomic<int> notifications { 0 };

    std::thread audio ([&]
    {
        for (int i = 0; ! done.load(); ++i)
        {
            syncer.tempoChanged (100.0 + (i % 2));
            syncer.onTransportChange (i % 2 == 0, i * 0.5);
            syncer.onResync (i * 0.25);
            ++notifications;
        }
    });

    ASSERT_TRUE (vantor::test::waitFor ([&] { return notifications.load() > 0; }, 20000))
        << "the rendering thread started notifying within 20 s";

    for (int k = 0; k < 200; ++k)
    {
        {
            control::tempo_sync<256> t;
            t.prepare (specs);
        }
        {
            control::transport<256> t;
            t.prepare (specs);
        }
        {
            control::ppq<256> p;
            p.prepare (specs);
        }
        {
            wrap::data<core::clock_ramp<256>, data::dynamic::displaybuffer> r;
            r.prepare (specs);
        }
    }

    done = true;
    audio.join();

    EXPECT_EQ (syncer.getNumItems(), 0) << "every node left the syncer";
}

// A setter on another thread works the derived values out from the inputs
// it sees; when a tempo callback replaced one meanwhile, the setter's
// result lands after the callback's and is stale (written here by hand, as
// that interleaving leaves it). What goes out follows the inputs.
TEST (ClockNodesThreads, AValueASetterComputedFromAReplacedTempoNeverGoesOut)
{
    SyncedHost host (false);
    auto& syncer = host.syncer;
    const auto specs = host.specs;

    {
        Declared<control::tempo_sync<1>> t;
        t.set ("Tempo", 10.0);
        t.set ("Enabled", 1.0);
        t.node.prepare (specs);
        syncer.tempoChanged (60.0);

        t.node.voiceData[0].currentTempoMilliseconds = 500.0; // from 120 beats per minute
        double v = 0.0;
        ASSERT_EQ (t.node.handleModulation (v), 1);
        EXPECT_EQ (v, 1000.0) << "the quarter at 60 beats per minute";
    }

    {
        Declared<control::ppq<1>> p;
        p.node.prepare (specs);
        syncer.onTransportChange (true, 2.25);

        p.node.currentValue = 0.5; // from an earlier position
        double v = 0.0;
        ASSERT_EQ (p.node.handleModulation (v), 1);
        EXPECT_EQ (v, 0.25);
    }

    {
        Declared<wrap::data<core::clock_ramp<1>, data::dynamic::displaybuffer>> r;
        r.set ("AddToSignal", 1.0);
        r.node.prepare (specs);
        syncer.onTransportChange (false, 0.0);
        syncer.onTransportChange (true, 0.0);

        r.node.quarterIncrement = 1.0 / 44100.0; // from 60 beats per minute: the syncer says 60 ...
        syncer.tempoChanged (120.0);
        r.node.quarterIncrement = 1.0 / 44100.0; // ... and a setter's late result lands after 120

        SignalBlock b (1, 256);
        r.node.process (b.data);
        EXPECT_NEAR (b[0][0], 1.0 / 22050.0, 1.0e-9) << "the slope of 120 beats per minute";
    }
}

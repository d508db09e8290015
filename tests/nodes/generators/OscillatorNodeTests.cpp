/*
 * Checks the tone generators, phasors, FM node and channel copier by rendering short blocks and
 * comparing them with closed formulas in double precision. Some tests build a node directly and
 * read its voice states, while others create it through the factory or a whole network to cover
 * its parameters, registration and display. The oscillator and the FM node count phase in table
 * steps, 2048 a cycle, whereas the phasors count it in cycles. Direct tests call prepare first and
 * steer voice access through the handler's voice index, where -1 means all voices. Expected sample
 * i sits at i times the step, since a node reads its phase before advancing it.
 */
#include "nodes/generators/Oscillators.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/core/NodeTypeRegistry.h"
#include "tests/nodes/generators/GeneratorTestSupport.h"
#include "tests/support/counting/HeapCounting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace nodalis;
using namespace nodalis::test;

namespace
{
// Expected steps derive from this rate: 1000 Hz gives 1000 / 44100 * 2048 = 46.44 table steps a
// sample.
constexpr double rate = 44100.0;
constexpr double twoPi = 6.283185307179586476925286766559;

using OscMono = wrap::data<core::oscillator<1>, data::dynamic::displaybuffer>;

// The band-limited forms in double precision over an endless counter
// (table steps, 2048 a cycle), written out here independently of the node.
struct Reference
{
    // Correction for a jump of height 2 at t = 0, with t and dt in cycles. It acts only within one
    // step either side of the jump: it rises from 0 to 1 just before and climbs from -1 back to 0
    // just after. With dt = 0.1 and t = 0.05 it gives -(0.5 - 1)^2 = -0.25.
    static double blep (double t, double dt)
    {
        if (t < dt)
            return -std::pow (t / dt - 1.0, 2.0);

        if (t > 1.0 - dt)
            return std::pow ((t - 1.0) / dt + 1.0, 2.0);

        return 0.0;
    }

    // The counterpart of blep for a corner, where the slope changes and not the value. It is 1/3
    // at the corner from both sides and falls to 0 one step away.
    static double blamp (double t, double dt)
    {
        if (t < dt)
            return -std::pow (t / dt - 1.0, 3.0) / 3.0;

        if (t > 1.0 - dt)
            return std::pow ((t - 1.0) / dt + 1.0, 3.0) / 3.0;

        return 0.0;
    }

    // Floor, unlike a cast to an integer, also brings negative positions into the cycle: -0.25
    // gives 0.75.
    static double frac (double x) { return x - std::floor (x); }

    // The sample of the mode at counter position x (table steps).
    static double value (int mode, double x, double delta)
    {
        // Position 512 is a quarter of a cycle, so t = 0.25. The counter itself may grow without
        // end, because only its fraction is used.
        const auto t = frac (x / 2048.0);
        const auto dt = delta / 2048.0;

        switch (mode)
        {
            case 0: return std::sin (twoPi * t);
            // The correction makes both sides of the wrap meet at 0: at t = 0 the value is -1 + 1,
            // and just before t = 1 it is 1 - 1.
            case 1: return 2.0 * t - 1.0 - blep (t, dt);
            case 2:
            {
                auto n = 4.0 * t;
                // Folds the ramp 0 to 4 into a triangle that starts at 0 and rises: t = 0.25 gives
                // 1, t = 0.5 gives 0, t = 0.75 gives -1 and t = 0.9 gives 3.6 - 4 = -0.4.
                n = n >= 3.0 ? n - 4.0 : (n > 1.0 ? 2.0 - n : n);
                // The shifts move each corner to the place where blamp acts: t + 0.25 wraps at the
                // trough (t = 0.75) and t + 0.75 at the peak (t = 0.25). The peak is thereby
                // lowered to 1 - 4 * dt / 3 and the trough raised by the same amount.
                return n + 4.0 * dt * (blamp (frac (t + 0.25), dt) - blamp (frac (t + 0.75), dt));
            }
            // The rising edge at 0 adds the correction and the falling edge at 0.5 subtracts it,
            // so the value is 0 exactly on both edges.
            case 3: return (t < 0.5 ? 1.0 : -1.0) + blep (t, dt) - blep (frac (t + 0.5), dt);
            // Noise has no closed form to compare with, so mode 4 lands here and is tested by its
            // range instead.
            default: return 0.0;
        }
    }
};

// Keeps the node type registry held while a test runs. Tests declare it ahead of their networks
// and nodes, so it is destroyed after them.
struct Registry
{
    NodeTypeRegistry::Holder holder;
};

// Returns an oscillator prepared for two channels with its parameters at their defaults; several
// tests rely on the default of 220 Hz. A handler that is passed in is consulted by later setter
// calls, so it has to outlive the use of the node.
template <int NV>
std::unique_ptr<core::oscillator<NV>> preparedOscillator (VoiceHandler* handler = nullptr)
{
    auto o = std::make_unique<core::oscillator<NV>>();
    o->prepare ({ rate, 512, 2, handler });
    return o;
}

// The states that all-voice access touches: every voice of the 256-voice
// build, the one of the 1-voice build.
template <int NV, typename F>
void forEachVoice (core::oscillator<NV>& o, F&& f)
{
    // Reads the array directly, so the check covers all states whatever voice index the handler
    // holds at that moment.
    for (int v = 0; v < NV; ++v)
        f (o.voiceData[v]);
}
} // namespace

//==============================================================================
TEST (CoreNodes, TheCreationTableHasEveryRowAndTheLibraryRegistersTheBuiltOnes)
{
    const char* ids[] = { "fix_delay", "fm", "table", "file_player", "stretch_player", "recorder", "gain",
                          "smoother", "faust", "extra_mod", "pitch_mod", "global_mod", "peak", "peak_unscaled",
                          "ramp", "clock_ramp", "mono2stereo", "oscillator", "phasor", "phasor_fm", "granulator" };

    // The sizes must agree before the loop below indexes the table by position; the order of the
    // rows is part of what is checked.
    ASSERT_EQ (core::coreNodeTable.size(), std::size (ids));

    for (size_t i = 0; i < std::size (ids); ++i)
        EXPECT_STREQ (core::coreNodeTable[i].id, ids[i]);

    // The readers of modulation show no description; the ramp is a
    // modulation node with a ring buffer.
    EXPECT_STREQ (core::coreNodeRow ("peak")->description, "");
    EXPECT_STREQ (core::coreNodeRow ("global_mod")->description, "");
    EXPECT_EQ (core::coreNodeRow ("ramp")->wrapper, core::CoreNodeRow::Wrapper::Mod);
    EXPECT_STREQ (core::coreNodeRow ("ramp")->registry[1], "UseRingBuffer");
    // An unknown id yields a null row, so callers have to test the result before they read from
    // it.
    EXPECT_EQ (core::coreNodeRow ("no_such_node"), nullptr);

    LibraryNetwork net (false);
    core::Factory library (net.network.get());
    EXPECT_EQ (library.getModuleList(),
               juce::StringArray ({ "core.fix_delay", "core.fm", "core.table", "core.file_player", "core.stretch_player",
                                    "core.recorder", "core.gain", "core.smoother", "core.faust", "core.extra_mod", "core.pitch_mod",
                                    "core.global_mod", "core.peak", "core.peak_unscaled", "core.ramp", "core.clock_ramp",
                                    "core.mono2stereo", "core.oscillator", "core.phasor", "core.phasor_fm", "core.granulator"}));
    EXPECT_EQ (library.polyNodes.size(), 9);
}

TEST (CoreNodes, EachBuildHasItsDescriptionFlagsAndRegistryEntriesOnce)
{
    Registry registry;

    // What one node id is expected to report in a polyphonic and in a monophonic network.
    struct Row
    {
        const char* id;
        const char* description;
        bool polyInPolyNetwork;
        // True for fm alone, which is polyphonic in both kinds of network; the other polyphonic
        // rows follow the network they are built in.
        bool polyInMonoNetwork;
        bool processesEvents;
        // Whether the id is listed under both properties queried below. It is independent of
        // processesEvents: fm processes events without being listed, and file_player is listed
        // without processing them.
        bool registered;
    };

    const Row rows[] = {
        { "mono2stereo", "converts a mono signal to a stereo signal (`L->L+R`)", false, false, false, false },
        { "oscillator", "A tone generator with multiple waveforms", true, false, true, true },
        { "phasor", "A oscillator that creates a naive ramp from 0...1", true, false, true, true },
        { "phasor_fm", "A ramp oscillator with FM modulation from the input signal", true, false, true, true },
        { "fm", "A FM oscillator that uses the signal input as FM source", true, true, true, false },
        { "granulator", "A granular synthesiser", false, false, false, false },
        { "file_player", "A simple file player with multiple playback modes", true, false, false, true },
        { "stretch_player", "A buffer player with timestretching", false, false, false, true },
        { "recorder", "Record the signal input into a audio file slot", false, false, false, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);

        // The third round repeats the first, so a build that added its entry again would raise the
        // count below to 2.
        for (auto polyphonic : { true, false, true })
        {
            // Each network ends with its round, while the registry is read after the loop. The
            // entries therefore have to survive the nodes that caused them.
            LibraryNetwork net (polyphonic);
            auto n = net.create<core::Factory> (juce::String ("core.") + row.id);
            ASSERT_NE (n, nullptr);
            ASSERT_NE (dynamic_cast<InterpretedNode*> (n.get()), nullptr);

            auto& o = opaqueNodeOf (n.get());
            EXPECT_EQ (o.description, row.description);
            EXPECT_EQ (o.isPolyphonic(), polyphonic ? row.polyInPolyNetwork : row.polyInMonoNetwork);
            EXPECT_EQ (o.processesEvents, row.processesEvents);
            EXPECT_FALSE (o.normalisedModulation);
            EXPECT_EQ (n->getNodeDescription(), row.description);
        }

        // Built three times, recorded once per property.
        for (const char* property : { "IsPolyphonic", "IsProcessingVantorEvent" })
        {
            // Counts matches instead of asking whether the id is contained, since a duplicate
            // entry has to fail as well.
            int count = 0;

            for (const auto& id : NodeTypeRegistry::getNodeIds (property))
                count += id == row.id ? 1 : 0;

            EXPECT_EQ (count, row.registered ? 1 : 0) << property;
        }
    }
}

TEST (CoreNodes, ParametersAreDeclaredWithTheirRangesAndDefaults)
{
    Registry registry;
    LibraryNetwork net (false);

    // One expected parameter; its place in the list is its expected index.
    struct Declared
    {
        const char* name;
        float min, max, interval, defaultValue;
        // Only tested against 0 below. The nonzero entries all stand for the range 20 to 20000
        // with 1000 at its middle, so they share one expected skew.
        double middle; // 0: linear
    };

    // Compares a node's declarations with the list in order. Looking each one up by name and then
    // reading the parameter at the same index ties the declaration to the parameter that the
    // network node exposes. An empty list demands a node without parameters.
    auto check = [&] (const char* id, std::initializer_list<Declared> expected)
    {
        SCOPED_TRACE (id);
        auto n = net.create<core::Factory> (juce::String ("core.") + id);
        ASSERT_NE (n, nullptr);
        ASSERT_EQ (n->getNumParameters(), (int) expected.size());

        int index = 0;

        for (const auto& e : expected)
        {
            auto* d = findDeclaration (opaqueNodeOf (n.get()), e.name);
            ASSERT_NE (d, nullptr) << e.name;
            EXPECT_EQ (d->index, index) << e.name;
            EXPECT_EQ (n->getParameterFromIndex (index)->getId(), e.name);
            EXPECT_FLOAT_EQ (d->min, e.min) << e.name;
            EXPECT_FLOAT_EQ (d->max, e.max) << e.name;
            EXPECT_FLOAT_EQ (d->interval, e.interval) << e.name;
            EXPECT_FLOAT_EQ (d->defaultValue, e.defaultValue) << e.name;

            // The skew that puts 1000 at the middle of the range is ln 0.5 / ln ((1000 - 20) /
            // (20000 - 20)) = 0.2299. A row with another range or middle would need its own number
            // here.
            if (e.middle != 0.0)
                EXPECT_NEAR (d->skew, 0.2299046, 1e-6) << e.name;
            else
                EXPECT_FLOAT_EQ (d->skew, 1.0f) << e.name;

            ++index;
        }
    };

    check ("oscillator", { { "Mode", 0, 4, 1, 0, 0 }, { "Frequency", 20, 20000, 0.1f, 220, 1000 }, { "Freq Ratio", 1, 16, 1, 1, 0 },
                           { "Gate", 0, 1, 1, 1, 0 }, { "Phase", 0, 1, 0, 0, 0 }, { "Gain", 0, 1, 0, 1, 0 } });
    check ("phasor", { { "Gate", 0, 1, 1, 1, 0 }, { "Frequency", 20, 20000, 0.1f, 220, 1000 }, { "Freq Ratio", 1, 16, 1, 1, 0 },
                       { "Phase", 0, 1, 0, 0, 0 } });
    check ("phasor_fm", { { "Gate", 0, 1, 1, 1, 0 }, { "Frequency", 20, 20000, 0.1f, 220, 1000 }, { "Freq Ratio", 1, 16, 1, 1, 0 },
                          { "Phase", 0, 1, 0, 0, 0 } });
    check ("fm", { { "Frequency", 20, 20000, 0.1f, 20, 1000 }, { "Modulator", 0, 1, 0, 0, 0 }, { "FreqMultiplier", 1, 12, 1, 1, 0 },
                   { "Gate", 0, 1, 1, 1, 0 } });
    check ("mono2stereo", {});
    check ("file_player", { { "PlaybackMode", 0, 2, 1, 0, 0 }, { "Gate", 0, 1, 1, 1, 0 }, { "RootFrequency", 20, 2000, 0, 440, 0 },
                            { "FreqRatio", 0, 2, 0.01f, 1, 0 } });

    auto player = net.create<core::Factory> ("core.file_player");
    EXPECT_EQ (findDeclaration (opaqueNodeOf (player.get()), "PlaybackMode")->valueNames,
               juce::StringArray ({ "Static", "Signal in", "MIDI" }));

    // The granulator's Pitch has 1 at the middle of 0.5 ... 2.
    auto grains = net.create<core::Factory> ("core.granulator");
    ASSERT_EQ (grains->getNumParameters(), 6);
    const char* grainNames[] = { "Position", "Pitch", "GrainSize", "Density", "Spread", "Detune" };
    const float grainDefaults[] = { 0, 1, 80, 0, 0, 0 };

    for (int i = 0; i < 6; ++i)
    {
        auto* d = findDeclaration (opaqueNodeOf (grains.get()), grainNames[i]);
        ASSERT_NE (d, nullptr) << grainNames[i];
        EXPECT_EQ (d->index, i);
        EXPECT_FLOAT_EQ (d->defaultValue, grainDefaults[i]) << grainNames[i];
    }

    // The value 1 lies a third of the way from 0.5 to 2, so the skew is ln 0.5 / ln (1 / 3) =
    // 0.6309.
    EXPECT_NEAR (findDeclaration (opaqueNodeOf (grains.get()), "Pitch")->skew, 0.6309298, 1e-6);
    EXPECT_FLOAT_EQ (findDeclaration (opaqueNodeOf (grains.get()), "GrainSize")->max, 800.0f);

    auto osc = net.create<core::Factory> ("core.oscillator");
    EXPECT_EQ (findDeclaration (opaqueNodeOf (osc.get()), "Mode")->valueNames,
               juce::StringArray ({ "Sine", "Saw", "Triangle", "Square", "Noise" }));
}

//==============================================================================
template <typename T>
class OscillatorSetters : public ::testing::Test
{
};

// Typed tests are parameterised by types, so the voice count is wrapped in one.
template <int N>
struct Voices
{
    static constexpr int value = N;
};

using VoiceCounts = ::testing::Types<Voices<1>, Voices<256>>;
TYPED_TEST_SUITE (OscillatorSetters, VoiceCounts);

// Walks one oscillator through its setters, so the order matters: each part starts from the
// frequency, ratio, gate and phase that the part before left behind.
TYPED_TEST (OscillatorSetters, FrequencyRatioModeAndGateReachTheVoicesTheAccessTouches)
{
    constexpr int NV = TypeParam::value;
    Registry registry;
    VoiceHandler handler (NV > 1);
    auto o = preparedOscillator<NV> (&handler);

    // All voices (no voice rendering).
    o->setFrequency (1000.0);
    forEachVoice (*o, [] (auto& s) { EXPECT_NEAR (s.phaseDelta, 46.44, 0.005); });
    // The display keeps a state of its own that the setters update along with the voices.
    EXPECT_NEAR (o->displayState.phaseDelta.load(), 46.44, 0.005);

    // A ratio of 0 is raised to 0.001, so the multiplier does not reach 0.
    o->setPitchMultiplier (0.0);
    forEachVoice (*o, [] (auto& s) { EXPECT_DOUBLE_EQ (s.multiplier, 0.001); });
    EXPECT_DOUBLE_EQ (o->displayState.multiplier.load(), 0.001);

    // The mode is cut to an integer, not rounded: 2.7 selects 2, the triangle, and not 3.
    o->setMode (2.7);
    EXPECT_EQ (o->mode.load(), (int) vantor::OscWaveforms::Triangle);

    // Ratio 16 at 2000 Hz lies above half the rate: nothing is added.
    o->setFrequency (2000.0);
    // 2000 Hz * 16 = 32000 Hz, above the limit of 22050 Hz.
    o->setPitchMultiplier (16.0);
    SignalBlock silent (1, 64, 0.25f);
    o->process (silent.data);

    // Exact equality, as the input must pass through untouched and not merely have something tiny
    // added.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (silent[0][i], 0.25f);

    o->setPitchMultiplier (1.0);

    // A gate that stays on keeps the phase; off and on again restarts it.
    SignalBlock block (1, 100);
    o->process (block.data);
    const auto phase = o->voiceData[0].phase;
    EXPECT_GT (phase, 0.0);
    // The gate is already on, so this call is no rising edge and must not restart a sounding
    // voice.
    o->setGate (1.0);
    EXPECT_EQ (o->voiceData[0].phase, phase);
    o->setGate (0.0);
    o->process (block.data);
    // While the gate is off a block does not advance the phase either.
    EXPECT_EQ (o->voiceData[0].phase, phase);
    o->setGate (1.0);
    // The restart happens in the setter itself, before the next block is rendered.
    forEachVoice (*o, [] (auto& s) { EXPECT_EQ (s.phase, 0.0); });

    // A note-on at 69 sets 440 Hz; the next prepare keeps it.
    vantor::VantorEvent on (vantor::VantorEvent::Type::NoteOn, 69, 100, 1);
    o->handleEvent (on);
    EXPECT_DOUBLE_EQ (o->frequency, 440.0);
    // The step is recomputed from the stored frequency: at the doubled rate 440 Hz takes 10.22
    // table steps instead of 20.43.
    o->prepare ({ 2.0 * rate, 512, 2, &handler });
    forEachVoice (*o, [] (auto& s) { EXPECT_NEAR (s.phaseDelta, 440.0 / (2.0 * rate) * 2048.0, 1e-9); });

    // Touching a single voice can only be told apart from touching all of them when there is more
    // than one.
    if constexpr (NV > 1)
    {
        // During voice 3's rendering a setter touches voice 3 only.
        handler.voiceIndex = 3;
        o->setFrequency (1000.0);
        o->setGate (0.0);
        // Back to all-voice access, so that the index does not stay on voice 3 once its rendering
        // is over.
        handler.voiceIndex = -1;

        for (int v = 0; v < NV; ++v)
        {
            // Voice 3 has the step of 1000 Hz at 88.2 kHz, 23.22, and the others keep 10.22 from
            // the note.
            EXPECT_NEAR (o->voiceData[v].phaseDelta, v == 3 ? 1000.0 / (2.0 * rate) * 2048.0 : 440.0 / (2.0 * rate) * 2048.0, 1e-9);
            EXPECT_EQ (o->voiceData[v].enabled, v == 3 ? 0 : 1);
        }
    }
}

//==============================================================================
TEST (OscillatorNode, WaveformsMatchTheDoublePrecisionBandLimitedForms)
{
    Registry registry;

    for (int mode : { 0, 1, 3, 2 })
    {
        for (double f : { 220.0, 1000.0, 5000.0 })
        {
            SCOPED_TRACE (juce::String ("mode ") + juce::String (mode) + " at " + juce::String (f));
            auto o = preparedOscillator<1>();
            o->setMode (mode);
            o->setFrequency (f);

            // Rendered in blocks of odd lengths, onto an input of 0.5.
            SignalBlock block (1, 4096, 0.5f);
            int done = 0;

            // The lengths add up to 4096, and a phase lost or restarted at a block border would
            // shift all later samples. Two of them exceed the 512 samples given to prepare, so
            // rendering may not depend on that size.
            for (int length : { 1, 7, 1000, 3088 })
            {
                // Points into the one long buffer, so consecutive calls write consecutive
                // stretches of it.
                float* ch[1] = { block[0] + done };
                ProcessData d;
                d.channels = ch;
                d.numChannels = 1;
                d.numSamples = length;
                o->process (d);
                done += length;
            }

            const auto delta = f / rate * 2048.0;
            double worst = 0.0;

            // Removes the input of 0.5 that the node added to. Keeping only the largest error
            // gives one failure per mode and frequency instead of thousands.
            for (int i = 0; i < 4096; ++i)
                worst = std::max (worst, std::abs ((double) block[0][i] - 0.5 - Reference::value (mode, i * delta, delta)));

            EXPECT_LT (worst, 2e-5);
        }
    }
}

TEST (OscillatorNode, TwoChannelsGetTheSameSampleAndOtherCountsOnlyTheFirst)
{
    Registry registry;

    for (int channels : { 1, 2, 3 })
    {
        SCOPED_TRACE (channels);
        auto o = preparedOscillator<1>();
        o->setMode (1);
        SignalBlock block (channels, 256, 0.25f);
        o->process (block.data);

        // The step of the default 220 Hz, 10.22, as the test sets no frequency.
        const auto delta = 220.0 / rate * 2048.0;

        for (int i = 0; i < 256; ++i)
        {
            ASSERT_NEAR (block[0][i], 0.25 + Reference::value (1, i * delta, delta), 2e-5) << i;

            if (channels == 2)
                ASSERT_EQ (block[1][i], block[0][i]);
            else
                for (int c = 1; c < channels; ++c)
                    ASSERT_EQ (block[c][i], 0.25f);
        }
    }

    // Frames: mono and stereo add the same value as a block does.
    auto a = preparedOscillator<1>();
    // A second oscillator in the same starting state, since the first one's phase moves on with
    // its block.
    auto b = preparedOscillator<1>();
    SignalBlock block (1, 16);
    a->process (block.data);

    for (int i = 0; i < 16; ++i)
    {
        // Starting from 1 shows that a frame is added to and not replaced. The sum is rounded as a
        // float near 1, hence a tolerance instead of equality.
        std::array<float, 2> frame { 1.0f, 1.0f };
        b->processFrame (frame);
        EXPECT_NEAR (frame[0] - 1.0f, block[0][i], 1e-6f);
        EXPECT_EQ (frame[1], frame[0]);
    }
}

TEST (OscillatorNode, NoiseStaysBelowOneAndFillsTheRange)
{
    Registry registry;
    auto o = preparedOscillator<1>();
    o->setMode (4);
    SignalBlock block (1, 20000);
    o->process (block.data);

    // Each starts at the opposite end of the range, so the first sample already replaces them.
    float lo = 1.0f, hi = -1.0f;

    for (int i = 0; i < 20000; ++i)
    {
        ASSERT_GE (block[0][i], -1.0f);
        // The range is half open: -1 may occur, 1 may not.
        ASSERT_LT (block[0][i], 1.0f);
        lo = std::min (lo, block[0][i]);
        hi = std::max (hi, block[0][i]);
    }

    EXPECT_LT (lo, -0.99f);
    EXPECT_GT (hi, 0.99f);
    // Noise leaves the phase where it was.
    EXPECT_EQ (o->voiceData[0].phase, 0.0);

    // Two oscillators draw from generators of their own.
    auto other = preparedOscillator<1>();
    other->setMode (4);
    SignalBlock second (1, 16);
    other->process (second.data);
    // Compares the first 16 samples of both, bit for bit.
    EXPECT_NE (std::memcmp (second[0], block[0], 16 * sizeof (float)), 0);

    // A mode outside the list adds nothing.
    o->setMode (7.0);
    SignalBlock none (1, 16, 0.5f);
    o->process (none.data);
    EXPECT_EQ (none[0][15], 0.5f);
}

//==============================================================================
TEST (OscillatorNode, ThePhaseWrapsWithinOneCycleAndTheOutputStaysTheEndlessCountersOutput)
{
    Registry registry;

    // The first second at the top of the range against the endless counter.
    auto o = preparedOscillator<1>();
    o->setFrequency (20000.0);
    SignalBlock second (1, 44100);
    o->process (second.data);
    // About 928.8 table steps a sample, little more than two samples a cycle, so the counter wraps
    // 20000 times in this second and any error would add up.
    const auto delta = 20000.0 / rate * 2048.0;

    for (int i = 0; i < 44100; ++i)
        ASSERT_NEAR (second[0][i], Reference::value (0, i * delta, delta), 2e-5) << i;

    // One hour at the fastest step (20 kHz x 16, silent above half the
    // rate): the counter stays within one cycle.
    o->setPitchMultiplier (16.0);
    SignalBlock block (1, 8192);
    // 158760000 samples, rendered as 19380 blocks with the phase checked after each.
    const auto hour = (long long) (3600.0 * rate);

    for (long long done = 0; done < hour; done += 8192)
    {
        o->process (block.data);
        const auto p = o->voiceData[0].phase;
        ASSERT_TRUE (p >= 0.0 && p < 2048.0) << p;
    }

    EXPECT_EQ (block[0][0], 0.0f);

    // A counter near 2^31 (as an endless one reaches it) comes back.
    for (int mode : { 0, 1, 2, 3 })
    {
        auto near = preparedOscillator<1>();
        near->setMode (mode);
        // This is 648 below 2^31. At the default 220 Hz, 64 samples advance by 653.9, so a counter
        // that did not wrap would pass 2^31 within this block.
        near->voiceData[0].phase = 2147483000.0;
        SignalBlock b (1, 64);
        near->process (b.data);

        for (int i = 0; i < 64; ++i)
            ASSERT_LE (std::abs (b[0][i]), 1.2f) << mode;

        EXPECT_TRUE (near->voiceData[0].phase >= 0.0 && near->voiceData[0].phase < 2048.0);
    }

    // A counter that left the numbers starts again at 0.
    EXPECT_EQ (vantor::OscVoiceState::wrapInto (std::numeric_limits<double>::infinity(), 2048.0), 0.0);
    EXPECT_EQ (vantor::OscVoiceState::wrapInto (std::nan (""), 1.0), 0.0);
    EXPECT_DOUBLE_EQ (vantor::OscVoiceState::wrapInto (-0.25, 1.0), 0.75);
    // Adding 1 to so small a negative number rounds to exactly 1, which is outside the half-open
    // cycle, so the result has to be 0.
    EXPECT_EQ (vantor::OscVoiceState::wrapInto (-1e-300, 1.0), 0.0);
}

//==============================================================================
TEST (PhasorNodes, PhasorReplacesChannelZeroAndFmFollowsItsInput)
{
    Registry registry;

    // The phasor's phase runs from 0 to 1, so its step is frequency / rate without the factor
    // 2048.
    core::phasor<1> p;
    p.prepare ({ rate, 512, 2, nullptr });
    p.setFrequency (1000.0);
    SignalBlock block (2, 200, 0.7f);
    p.process (block.data);

    for (int i = 0; i < 200; ++i)
    {
        const auto x = i * 1000.0 / rate;
        ASSERT_NEAR (block[0][i], x - std::floor (x), 1e-6) << i;
        ASSERT_EQ (block[1][i], 0.7f);
    }

    // A note-on sets the frequency, a note-off leaves it.
    vantor::VantorEvent on (vantor::VantorEvent::Type::NoteOn, 69, 100, 1);
    vantor::VantorEvent off69 (vantor::VantorEvent::Type::NoteOff, 69, 0, 1);
    p.handleEvent (on);
    p.handleEvent (off69);
    EXPECT_DOUBLE_EQ (p.frequency, 440.0);
    EXPECT_NEAR (p.voiceData[0].phaseDelta, 440.0 / rate, 1e-12);
    // The note-off does not close the gate, which only its own setter changes.
    EXPECT_EQ (p.voiceData[0].enabled, 1);

    // Gate off: the block stays; the frame ignores the gate.
    p.setGate (0.0);
    SignalBlock off (1, 8, 0.7f);
    p.process (off.data);
    EXPECT_EQ (off[0][7], 0.7f);
    std::array<float, 1> frame { 0.7f };
    p.processFrame (frame);
    EXPECT_NE (frame[0], 0.7f);

    // phasor_fm fed -1 at ratio 1 stands still; fed -2 it runs backwards.
    for (float input : { -1.0f, -2.0f, 1.0f })
    {
        SCOPED_TRACE (input);
        core::phasor_fm<1> fmPhasor;
        fmPhasor.prepare ({ rate, 512, 1, nullptr });
        fmPhasor.setFrequency (1000.0);
        // Starting in the middle lets the backward run take its first step without a wrap, as the
        // comparison of the first two samples needs. After 100 steps of -0.0227 it has gone well
        // below 0, which covers the wrap too.
        fmPhasor.setPhase (0.5);
        SignalBlock in (1, 100, input);
        // The output replaces the channel that carries the input, so each input sample has to be
        // read before it is overwritten.
        fmPhasor.process (in.data);
        // Input -1 gives a step of 0, -2 gives -0.0227 and 1 gives 0.0454.
        const auto step = 1000.0 / rate * (1.0 + input);

        for (int i = 0; i < 100; ++i)
        {
            const auto x = 0.5 + i * step;
            ASSERT_NEAR (in[0][i], x - std::floor (x), 1e-6) << i;
        }

        if (input == -1.0f)
        {
            // With a step of exactly 0 nothing accumulates, so the value can be compared exactly.
            EXPECT_EQ (in[0][99], 0.5f);
        }
        else if (input == -2.0f)
        {
            EXPECT_LT (in[0][1], in[0][0]);
        }
    }
}

TEST (PhasorNodes, FmReplacesChannelZeroOnlyWhileTheGateIsOnAndWaitsForPrepare)
{
    Registry registry;

    core::fm f;
    f.setFrequency (1000.0);
    EXPECT_EQ (f.voiceData[0].phaseDelta, 0.0);

    f.prepare ({ rate, 512, 2, nullptr });
    // Unlike the oscillator, this node does not recover a frequency set before prepare. The setter
    // has to be called again afterwards.
    EXPECT_EQ (f.voiceData[0].phaseDelta, 0.0);

    f.setFrequency (1000.0);
    const auto delta = 1000.0 / rate * 2048.0;
    EXPECT_NEAR (f.voiceData[0].phaseDelta, delta, 1e-9);

    vantor::VantorEvent on (vantor::VantorEvent::Type::NoteOn, 69, 100, 1);
    f.handleEvent (on);
    EXPECT_NEAR (f.voiceData[0].phaseDelta, 440.0 / rate * 2048.0, 1e-9);
    // Undoes the 440 Hz of the note, because delta below stands for 1000 Hz.
    f.setFrequency (1000.0);

    // Without depth the input only passes into the phase: a sine.
    SignalBlock block (2, 256, 0.3f);
    f.process (block.data);

    for (int i = 0; i < 256; ++i)
    {
        ASSERT_NEAR (block[0][i], std::sin (twoPi * i * delta / 2048.0), 2e-5) << i;
        ASSERT_EQ (block[1][i], 0.3f);
    }

    // The input pushes the phase by input x depth (Modulator x 2048 x 0.05);
    // a push backwards wraps by floor.
    f.reset();
    f.setModulator (1.0);
    SignalBlock pushed (1, 64, -3.0f);
    f.process (pushed.data);
    // An endless counter in double precision; only its sine is used, so it needs no wrapping.
    double x = 0.0;

    for (int i = 0; i < 64; ++i)
    {
        ASSERT_NEAR (pushed[0][i], std::sin (twoPi * x / 2048.0), 2e-4) << i;
        // Advances after the comparison, as a sample's input moves the phase for the next sample
        // only. With an input of -3 the net step is 46.44 - 307.2 = -260.8.
        x += delta - 3.0 * 102.4;
    }

    EXPECT_TRUE (f.voiceData[0].phase >= 0.0 && f.voiceData[0].phase < 2048.0);

    f.setGate (0.0);
    // Here closing the gate resets the phase at once, whereas the oscillator restarts when its
    // gate opens again.
    EXPECT_EQ (f.voiceData[0].phase, 0.0);
    SignalBlock passed (1, 16, 0.3f);
    f.process (passed.data);
    EXPECT_EQ (passed[0][15], 0.3f);
}

TEST (CoreNodes, MonoToStereoCopiesTheLeftChannel)
{
    core::mono2stereo m;
    // A third channel shows that the copy stops at the second.
    SignalBlock block (3, 8, 0.0f);

    for (int i = 0; i < 8; ++i)
        block[0][i] = (float) i;

    m.process (block.data);

    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (block[1][i], (float) i);
        EXPECT_EQ (block[2][i], 0.0f);
    }

    // With one channel there is nowhere to copy to, and the signal must stay as it is.
    SignalBlock mono (1, 4, 0.5f);
    m.process (mono.data);
    EXPECT_EQ (mono[0][3], 0.5f);

    std::array<float, 2> frame { 0.25f, 0.75f };
    m.processFrame (frame);
    EXPECT_EQ (frame[1], 0.25f);
}

//==============================================================================
TEST (OscillatorDisplay, TheRingBufferIsOneChannelOf256AndShowsTheWaveformWithoutGain)
{
    Registry registry;
    LibraryNetwork net (false);
    auto n = net.create<core::Factory> ("core.oscillator");
    ASSERT_NE (n, nullptr);

    auto& osc = wrappedObject<OscMono> (n.get());
    auto* rb = dynamic_cast<vantor::SimpleRingBuffer*> (osc.slot.getCurrentData());
    ASSERT_NE (rb, nullptr);
    ASSERT_NE (rb->getPropertyObject(), nullptr);
    EXPECT_EQ (rb->getPropertyObject()->getClassIndex(), 9000);
    // The node writes to the same object that its slot hands out, not to a copy.
    EXPECT_EQ (osc.ringBuffer.get(), rb);

    auto sizeIs = [rb] (int channels, int samples)
    {
        return rb->getWriteBuffer().getNumChannels() == channels && rb->getWriteBuffer().getNumSamples() == samples;
    };

    EXPECT_TRUE (sizeIs (1, 256));

    // Whatever the owner asks for.
    rb->setRingBufferSize (2, 4096);
    EXPECT_TRUE (sizeIs (1, 256));
    osc.slot.getSlotTree().setProperty ("BufferLength", 1024, nullptr);
    EXPECT_TRUE (sizeIs (1, 256));
    osc.prepare ({ rate, 512, 2, nullptr });
    EXPECT_TRUE (sizeIs (1, 256));

    // Ratio 2, phase 0.25, gain 0.5: two cycles from a quarter, at full
    // level.
    callSetter (opaqueNodeOf (n.get()), "Freq Ratio", 2.0);
    callSetter (opaqueNodeOf (n.get()), "Phase", 0.25);
    callSetter (opaqueNodeOf (n.get()), "Gain", 0.5);

    juce::AudioSampleBuffer shown (1, 256);
    rb->getPropertyObject()->transformReadBuffer (shown);

    // The 256 samples span one cycle times the ratio. At i = 64 the phase is 2 * 0.25 + 0.25 =
    // 0.75 and the value -1, not -0.5, since the gain is left out.
    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR (shown.getSample (0, i), std::sin (twoPi * (2.0 * i / 256.0 + 0.25)), 2e-5) << i;

    // The saw: the same cycles of the band-limited form (step 8).
    callSetter (opaqueNodeOf (n.get()), "Mode", 1.0);
    rb->getPropertyObject()->transformReadBuffer (shown);

    // One cycle over 256 samples is 8 table steps each, doubled to 16 by the ratio, and the phase
    // of 0.25 starts it at 512. The width of the correction stays at 8 whatever the ratio is.
    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR (shown.getSample (0, i), Reference::value (1, 512.0 + 16.0 * i, 8.0), 2e-5) << i;

    // The render of a node that is gone leaves the buffer as it was.
    auto po = rb->getPropertyObject();
    n = nullptr;
    juce::AudioSampleBuffer after (1, 256);
    after.clear();
    po->transformReadBuffer (after);
    EXPECT_EQ (after.getMagnitude (0, 256), 0.0f);
}

TEST (OscillatorDisplay, TheDisplayLaysOutItsWaveformAndFillsItWithThePath)
{
    Registry registry;
    LibraryNetwork net (false);
    auto n = net.create<core::Factory> ("core.oscillator");
    auto& osc = wrappedObject<OscMono> (n.get());
    auto* rb = dynamic_cast<vantor::SimpleRingBuffer*> (osc.slot.getCurrentData());
    auto* po = dynamic_cast<vantor::OscillatorDisplayProvider::OscillatorDisplayObject*> (rb->getPropertyObject().get());
    ASSERT_NE (po, nullptr);

    std::unique_ptr<vantor::ComplexDataUIBase::EditorBase> c (rb->createEditor());
    auto* display = dynamic_cast<vantor::OscillatorDisplayProvider::osc_display*> (c.get());
    ASSERT_NE (display, nullptr);
    EXPECT_EQ (display->getBounds(), juce::Rectangle<int> (0, 0, 300, 60));
    // The waveform is 180 wide and centred, (300 - 180) / 2 = 60, with 3 pixels kept free above
    // and below. The background reaches 3 pixels further on each side.
    EXPECT_EQ (display->getWaveformArea(), juce::Rectangle<int> (60, 3, 180, 54));
    EXPECT_EQ (display->getBackgroundArea(), juce::Rectangle<int> (57, 0, 186, 60));

    {
        // The read buffer is filled under the writer lock, and the braces release the lock before
        // the display refreshes from that buffer.
        const juce::ScopedLock sl (rb->getWriterLock());
        po->transformReadBuffer (rb->getReadBuffer());
    }

    // Rebuilds the path from the buffer. The default sine reaches both extremes, so its path has
    // to fill the whole area.
    display->refresh();
    const auto bounds = display->getWaveformPath().getBounds();
    EXPECT_NEAR (bounds.getX(), 60.0f, 0.01f);
    EXPECT_NEAR (bounds.getY(), 3.0f, 0.01f);
    EXPECT_NEAR (bounds.getWidth(), 180.0f, 0.01f);
    EXPECT_NEAR (bounds.getHeight(), 54.0f, 0.01f);

    // A narrower display keeps the waveform's width, centred.
    display->setSize (100, 40);
    // (100 - 180) / 2 = -40, so the waveform runs over both sides; only the height follows the
    // component, 40 - 6 = 34.
    EXPECT_EQ (display->getWaveformArea(), juce::Rectangle<int> (-40, 3, 180, 34));
}

//==============================================================================
TEST (OscillatorNode, RenderingManyVoicesMakesNoHeapCall)
{
#if ! CORVANE_COUNTING_HOOKS
    GTEST_SKIP() << "no heap counting under a sanitizer";
#else
    Registry registry;
    LibraryNetwork net (true);
    auto n = net.create<core::Factory> ("core.oscillator");
    ASSERT_NE (n, nullptr);
    ASSERT_TRUE (opaqueNodeOf (n.get()).isPolyphonic());

    VoiceHandler handler (true);
    // Prepared before counting starts, so heap use during preparation is not counted.
    n->prepare ({ rate, 512, 2, &handler });
    SignalBlock block (2, 512);

    for (int mode = 0; mode < 5; ++mode)
    {
        // The mode is also changed outside the counted scope; only events, blocks and frames have
        // to do without the heap.
        callSetter (opaqueNodeOf (n.get()), "Mode", mode);

        const auto before = vantor::test::getHeapOperationCount();
        {
            const vantor::test::ScopedCounting counting;

            for (int v = 0; v < 128; ++v)
            {
                // Stands in for the voice renderer: the event, the block and the frame below all
                // act on this voice.
                handler.voiceIndex = v;
                // Notes 40 to 79, repeating after 40 voices.
                vantor::VantorEvent on (vantor::VantorEvent::Type::NoteOn, (std::uint8_t) (40 + v % 40), 100, 1);
                n->handleEvent (on);
                n->process (block.data);
                std::array<float, 2> frame {};
                n->processStereoFrame (frame);
            }

            handler.voiceIndex = -1;
        }

        EXPECT_EQ (vantor::test::getHeapOperationCount() - before, 0) << "mode " << mode;
    }

    // The block is never cleared, so it holds the sum of what was rendered. Without this check a
    // node that stayed silent would pass as well.
    EXPECT_GT (block.buffer.getMagnitude (0, 512), 0.0f);
#endif
}

//==============================================================================
TEST (CoreNodes, AnOscillatorPlaysInANetworkWithTheOperatorsAndItsStoredValues)
{
    Registry registry;

    // Adds a stored parameter value to a node's tree, creating the Parameters child when it is
    // absent. A ValueTree is a handle to shared data, so the tree passed in is changed and
    // returned for nesting.
    auto withValue = [] (juce::ValueTree t, const char* name, double value)
    {
        juce::ValueTree p ("Parameter");
        p.setProperty ("ID", name, nullptr);
        p.setProperty ("Value", value, nullptr);
        t.getOrCreateChildWithName ("Parameters", nullptr).appendChild (p, nullptr);
        return t;
    };

    // The children run in this order: the sine is made, halved and then copied from left to right,
    // which is why the right channel can be compared exactly below.
    auto tree = networkTree ("net", node ("root", "container.chain",
                                          { withValue (node ("osc", "core.oscillator"), "Frequency", 1000.0),
                                            withValue (node ("half", "math.mul"), "Value", 0.5),
                                            node ("copy", "core.mono2stereo") }));
    TestNetwork net (tree);
    ASSERT_NE (net["osc"], nullptr);
    ASSERT_NE (net["half"], nullptr);
    ASSERT_NE (net["copy"], nullptr);

    // The oscillator's display slot is part of its tree.
    EXPECT_TRUE (net["osc"]->getValueTree().getChildWithName ("ComplexData").getChildWithName ("DisplayBuffers").isValid());

    // The channel count is set before the network is prepared, and both come before the first
    // block.
    net->setNumChannels (2);
    net->prepareToPlay (rate, 512);
    SignalBlock block (2, 512, 0.0f);
    net->process (block.data);

    const auto delta = 1000.0 / rate * 2048.0;

    for (int i = 0; i < 512; ++i)
    {
        ASSERT_NEAR (block[0][i], 0.5 * std::sin (twoPi * i * delta / 2048.0), 2e-5) << i;
        ASSERT_EQ (block[1][i], block[0][i]);
    }

    // Made by path, as scripts make nodes: every core and math id answers.
    for (auto path : { "core.oscillator", "core.phasor", "core.phasor_fm", "core.fm", "core.mono2stereo", "math.tanh", "math.abs" })
    {
        auto* made = dynamic_cast<NodeBase*> (net->create (path, "").getObject());
        ASSERT_NE (made, nullptr) << path;
        EXPECT_EQ (made->getValueTree()["FactoryPath"].toString(), path);
    }

    EXPECT_TRUE (net->getListOfAllAvailableModuleIds().contains ("core.oscillator"));
    EXPECT_TRUE (net->getListOfAllAvailableModuleIds().contains ("math.mod_inv"));
}

TEST (OscillatorDisplay, SettersThatChangeTheShownWaveformAskTheDisplayToRedraw)
{
    Registry registry;
    LibraryNetwork net (false);
    auto n = net.create<core::Factory> ("core.oscillator");
    auto& osc = wrappedObject<OscMono> (n.get());
    auto* rb = dynamic_cast<vantor::SimpleRingBuffer*> (osc.slot.getCurrentData());
    ASSERT_NE (rb, nullptr);

    // A redraw posts display index 0 (the pending form, no delivery).
    struct Case
    {
        const char* parameter;
        double value;
        bool redraws;
    };

    for (const auto& c : { Case { "Mode", 1.0, true }, Case { "Freq Ratio", 2.0, true }, Case { "Phase", 0.5, true },
                           Case { "Gain", 0.5, true }, Case { "Frequency", 500.0, false }, Case { "Gate", 0.0, false } })
    {
        // Puts a value other than 0 in place first; otherwise the 0 left by an earlier case would
        // look like a redraw.
        rb->getUpdater().sendDisplayIndexMessage (0.5f);
        callSetter (opaqueNodeOf (n.get()), c.parameter, c.value);
        // Frequency and Gate must leave the 0.5 standing, since the display shows a fixed number
        // of cycles that depends on neither.
        EXPECT_EQ (rb->getUpdater().getLastDisplayIndex() == 0.0f, c.redraws) << c.parameter;
    }
}

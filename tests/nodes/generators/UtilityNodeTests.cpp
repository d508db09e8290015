// The small processing nodes of the "core" library: gain, smoother, the two
// peak nodes, the table display, the whole-sample delay and the disabled
// Faust placeholder; the objects directly (prepared as a network prepares
// them) and through networks of the library.

#include "frontend/events/VantorEventBuffer.h"
#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/generators/Oscillators.h"
#include "nodes/generators/UtilityNodes.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/network/WrapperNode.h"
#include "tests/nodes/generators/GeneratorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace nodalis;
using namespace nodalis::test;

namespace
{
constexpr double rate = 44100.0;

// A node object, its declarations with their defaults applied (as a
// network applies them) and a voice handler.
template <typename Node>
struct Fixture
{
    // The defaults are sent before the prepare, and the reset comes last, so a test starts from
    // settled values and not from a ramp between them.
    explicit Fixture (bool polyphonic = false, int channels = 2, double sampleRate = rate)
        : handler (polyphonic), node (std::make_unique<Node>())
    {
        node->createParameters (declarations);

        for (const auto& d : declarations)
            d.callback.call (d.defaultValue);

        node->prepare ({ sampleRate, 512, channels, &handler });
        node->reset();
    }

    void set (const juce::String& name, double v)
    {
        // Looks the parameter up by name, so tests do not depend on the declaration order. An
        // unknown name fails the test but lets it go on.
        for (const auto& d : declarations)
            if (d.getId() == name)
            {
                d.callback.call (v);
                return;
            }

        ADD_FAILURE() << "no parameter " << name;
    }

    // Sends one block with the same value in each sample and returns what the node made of it. The
    // node keeps its state between calls, so consecutive calls act as one continuous signal. The
    // channel count may differ from the prepared one.
    juce::AudioBuffer<float> block (int n, int channels, float fill)
    {
        SignalBlock b (channels, n, fill);
        node->process (b.data);
        return b.buffer;
    }

    // The members are destroyed from the bottom up: the declarations go before the node their
    // callbacks act on, and the node before the handler it was prepared with.
    NodeTypeRegistry::Holder registry;
    VoiceHandler handler;
    std::unique_ptr<Node> node;
    ParameterDataList declarations;
};

juce::ValueTree chainOf (std::initializer_list<juce::ValueTree> children)
{
    return networkTree ("root", node ("root", "container.chain", children));
}

template <class T>
T& objectIn (NodeBase* n)
{
    return *static_cast<T*> (dynamic_cast<WrapperNode*> (n)->getWrappedObject());
}

// The first sample whose value is v (within the tolerance), or -1.
int firstAt (const juce::AudioBuffer<float>& b, float v, int channel = 0, float tolerance = 1.0e-6f)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (channel, i) - v) < tolerance)
            return i;

    return -1;
}
} // namespace

//==============================================================================
TEST (CoreUtilityNodes, TheLibraryBuildsEachNodeWithItsKindParametersAndDescription)
{
    NodeTypeRegistry::Holder registry;

    // What the library is expected to build for an id. The parameter names are in index order,
    // which need not be the order of declaration.
    struct Row
    {
        const char* id;
        bool modulation;
        bool polyInPolyNetwork;
        juce::StringArray parameters;
    };

    const Row rows[] = {
        { "gain", false, true, { "Gain", "Smoothing", "ResetValue" } },
        // Declared "DefaultValue" first; the node lists by index.
        { "smoother", false, true, { "SmoothingTime", "DefaultValue" } },
        { "fix_delay", false, false, { "DelayTime", "FadeTime" } },
        { "table", true, false, {} },
        { "peak", true, false, {} },
        { "peak_unscaled", true, false, {} },
        { "faust", false, false, {} },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        // A polyphonic network, so isPolyphonic() tells the nodes that have a voice version from
        // those that stay monophonic even here.
        LibraryNetwork net (true);
        auto n = net.create<core::Factory> (juce::String ("core.") + row.id);
        ASSERT_NE (n, nullptr);
        EXPECT_EQ (dynamic_cast<InterpretedModNode*> (n.get()) != nullptr, row.modulation);

        auto& o = opaqueNodeOf (n.get());
        // Description and modulation kind are compared with the library's own row for the id, so
        // this checks that they reach the built node and not their wording.
        EXPECT_EQ (o.description, juce::String (core::coreNodeRow (row.id)->description));
        EXPECT_EQ (o.isPolyphonic(), row.polyInPolyNetwork);
        EXPECT_EQ (o.normalisedModulation, core::coreNodeRow (row.id)->normalisedModulation == 1);

        juce::StringArray names;

        for (const auto& p : o.getParameters())
            names.add (p.getId());

        EXPECT_EQ (names, row.parameters);
    }

    // The ranges that differ from a plain 0 ... 1.
    LibraryNetwork net (false);
    auto gain = net.create<core::Factory> ("core.gain");
    auto smoother = net.create<core::Factory> ("core.smoother");
    auto delay = net.create<core::Factory> ("core.fix_delay");

    // Name, range, interval, default and index of one declaration. The values are compared as
    // float, since numbers such as 0.1 differ between float and double.
    struct Declared { NodeBase* node; const char* name; double min, max, interval, defaultValue; int index; };
    const Declared declared[] = {
        { gain.get(), "Gain", -100, 0, 0.1, 0, 0 },
        { gain.get(), "Smoothing", 0, 1000, 0.1, 20, 1 },
        { gain.get(), "ResetValue", -100, 0, 0.1, 0, 2 },
        { smoother.get(), "DefaultValue", 0, 1, 0, 0, 1 },
        { smoother.get(), "SmoothingTime", 0, 2000, 0.1, 100, 0 },
        { delay.get(), "DelayTime", 0, 1000, 0.1, 100, 0 },
        { delay.get(), "FadeTime", 0, 1024, 1, 512, 1 },
    };

    for (const auto& d : declared)
    {
        SCOPED_TRACE (d.name);
        const auto* p = findDeclaration (opaqueNodeOf (d.node), d.name);
        ASSERT_NE (p, nullptr);
        EXPECT_FLOAT_EQ (p->min, (float) d.min);
        EXPECT_FLOAT_EQ (p->max, (float) d.max);
        EXPECT_FLOAT_EQ (p->interval, (float) d.interval);
        EXPECT_FLOAT_EQ (p->defaultValue, (float) d.defaultValue);
        EXPECT_EQ (p->index, d.index);
    }

    // Mid-points: -12 dB, 100 ms.
    const auto* g = findDeclaration (opaqueNodeOf (gain.get()), "Gain");
    // The range is skewed: a linear one from -100 to 0 would give -50 at the middle. The delay
    // time is skewed likewise, with 100 ms where a linear range would have 500.
    EXPECT_NEAR (g->toRange().rng.convertFrom0to1 (0.5), -12.0, 1e-4);
    const auto* t = findDeclaration (opaqueNodeOf (delay.get()), "DelayTime");
    EXPECT_NEAR (t->toRange().rng.convertFrom0to1 (0.5), 100.0, 1e-4);

    // The smoother's own declaration order.
    core::smoother<1> s;
    // Here the list is in declaration order, so DefaultValue comes first although its index is 1.
    ParameterDataList list;
    s.createParameters (list);
    ASSERT_EQ (list.size(), 2);
    EXPECT_EQ (list[0].getId(), "DefaultValue");
    EXPECT_EQ (list[1].getId(), "SmoothingTime");
}

//==============================================================================
TEST (CoreUtilityNodes, GainConvertsDecibelsAndRampsOverTheSmoothingTime)
{
    Fixture<core::gain<1>> f;

    // Without smoothing the gain jumps to its target, so the next samples show the converted
    // value: 10 ^ (-6 / 20) = 0.50119.
    f.set ("Smoothing", 0.0);
    f.set ("Gain", -6.0);
    EXPECT_NEAR (f.block (4, 1, 1.0f).getSample (0, 3), 0.50119f, 1.0e-5f);

    f.set ("Gain", -100.0);
    // The formula alone would give 0.00001 for -100 dB; the bottom of the range is exactly 0
    // instead.
    EXPECT_EQ (f.block (4, 1, 1.0f).getSample (0, 0), 0.0f) << "-100 dB is silence";

    // 20 ms at 44.1 kHz: 882 steps from 0 to 1.
    f.set ("Smoothing", 20.0);
    // 0.02 s x 44100 = 882. The gain still rests at 0 from the step before, so going to 0 dB runs
    // the whole ramp.
    EXPECT_EQ ((int) f.node->voiceData.get().rampLength, 882);
    f.set ("Gain", 0.0);
    auto b = f.block (1024, 2, 1.0f);

    // The first sample still has the start value and each later one is a step further, so sample
    // 441 is halfway, 881 is just below the target and 882 reaches it.
    EXPECT_EQ (b.getSample (0, 0), 0.0f);
    EXPECT_NEAR (b.getSample (0, 441), 0.5f, 1.0e-4f);
    EXPECT_LT (b.getSample (1, 881), 1.0f);
    EXPECT_NEAR (b.getSample (1, 882), 1.0f, 1.0e-4f);
    // Both channels take the same step of the ramp; advancing once per channel would set them
    // apart.
    EXPECT_EQ (b.getSample (0, 1000), b.getSample (1, 1000));

    // Half to even, at 1 kHz (1 ms per sample).
    Fixture<core::gain<1>> k (false, 2, 1000.0);

    // Ties go to the even count: 0.5 gives 0, 1.5 and 2.5 both give 2, and 3.5 gives 4. Rounding
    // halves up would give 1, 2, 3 and 4.
    for (auto [ms, samples] : { std::pair { 0.5, 0 }, { 1.5, 2 }, { 2.5, 2 }, { 3.5, 4 }, { 3.4, 3 } })
    {
        k.set ("Smoothing", ms);
        EXPECT_EQ ((int) k.node->voiceData.get().rampLength, samples) << ms;
    }

    // No number changes nothing.
    f.set ("Gain", std::numeric_limits<double>::quiet_NaN());
    // The gain set last was 0 dB, a factor of 1, and it stays. A stored NaN would spread to each
    // sample it is multiplied with.
    EXPECT_DOUBLE_EQ (f.node->gainValue.load(), 1.0);
}

TEST (CoreUtilityNodes, GainResetFadesFromTheResetValueAndAnUnpreparedGainIgnoresIt)
{
    Fixture<core::gain<1>> f;
    f.set ("Gain", -6.0);
    f.set ("ResetValue", -100.0);
    // Longer than the 882 samples of the default smoothing, so the gain has settled at -6 dB and
    // the fade seen later can only come from the reset.
    f.block (2048, 1, 1.0f);

    f.node->reset();
    auto b = f.block (1024, 1, 1.0f);
    EXPECT_EQ (b.getSample (0, 0), 0.0f) << "from the reset value";
    // Halfway through the 882 steps, and so half of the target factor 0.50119.
    EXPECT_NEAR (b.getSample (0, 441), 0.5f * 0.50119f, 1.0e-4f);
    EXPECT_NEAR (b.getSample (0, 900), 0.50119f, 1.0e-4f) << "to the gain after 882 samples";

    // Never prepared: no rate, reset leaves the unit gain alone.
    core::gain<1> unprepared;
    ParameterDataList d;
    unprepared.createParameters (d);
    unprepared.setGain (0.0);
    // With a sample rate this reset value would start the output at 0. The 1.0 found after the
    // reset shows that it was not used.
    unprepared.setResetValue (-100.0);
    unprepared.reset();
    SignalBlock s (1, 8, 1.0f);
    unprepared.process (s.data);
    EXPECT_EQ (s[0][7], 1.0f);
}

TEST (CoreUtilityNodes, GainRampsOnlyTheRenderedVoiceAndUpToEightChannels)
{
    Fixture<core::gain<256>> f (true);
    // The order sets up the test: 0 dB is applied while the smoothing is 0, so no ramp is left
    // over when the time changes to 10 ms.
    f.set ("Smoothing", 0.0);
    f.set ("Gain", 0.0);
    f.set ("Smoothing", 10.0);

    {
        // A change while voice 3 renders.
        VoiceHandler::ScopedVoiceSetter voice (f.handler, 3);
        // While the setter is in scope the change belongs to voice 3 alone, and voiceData.get()
        // refers to that voice.
        f.set ("Gain", -100.0);
        EXPECT_GT ((int) f.node->voiceData.get().stepsToDo, 0);
    }

    // 10 ms at 44.1 kHz are 441 steps. None has been taken, because nothing was processed yet.
    EXPECT_EQ ((int) f.node->voiceData[3].stepsToDo, 441);

    for (int v : { 0, 2, 4, 255 })
        EXPECT_EQ ((int) f.node->voiceData[v].stepsToDo, 0) << "voice " << v;

    // Ramps on 1 ... 8 channels, 9 channels pass while it runs.
    for (int channels : { 1, 2, 5, 8, 9 })
    {
        SCOPED_TRACE (channels);
        Fixture<core::gain<1>> g;
        g.set ("Gain", -100.0);
        // The default smoothing of 20 ms fades from 1 to 0 over 882 samples, so sample 441 is half
        // and sample 999 lies behind the ramp.
        auto b = g.block (1000, channels, 1.0f);

        for (int c = 0; c < channels; ++c)
        {
            if (channels <= 8)
            {
                EXPECT_NEAR (b.getSample (c, 441), 0.5f, 1.0e-4f);
                EXPECT_NEAR (b.getSample (c, 999), 0.0f, 1.0e-4f);
            }
            else
            {
                // At this sample a ramp would give 0.5. The 1.0 shows that the block was passed
                // unchanged.
                EXPECT_EQ (b.getSample (c, 441), 1.0f);
            }
        }
    }

    // Frames take one step per frame.
    Fixture<core::gain<1>> g;
    // Four sample periods in milliseconds, about 0.0907 ms, so the ramp from 1 to 0 has four steps
    // of 0.25.
    g.set ("Smoothing", 1000.0 / rate * 4.0);
    g.set ("Gain", -100.0);
    std::array<float, 2> frame { 1.0f, 1.0f };
    g.node->processFrame (frame);
    // The first frame uses the start value, the second the value one step later: 1 - 0.25 = 0.75.
    // Both samples of a frame share the step.
    EXPECT_EQ (frame[1], 1.0f);
    frame = { 1.0f, 1.0f };
    g.node->processFrame (frame);
    EXPECT_FLOAT_EQ (frame[0], 0.75f);
}

//==============================================================================
TEST (CoreUtilityNodes, TheSmootherIsAOnePoleOnChannelZero)
{
    // With the defaults the time is 100 ms and the smoother starts at 0, so a constant input of 1
    // shows its step response.
    Fixture<core::smoother<1>> f;
    auto b = f.block (4410, 2, 1.0f);

    // b = exp (-2 pi 1000 / (100 x 44100)): 63.2 % after 702 samples.
    EXPECT_NEAR (b.getSample (0, 701), 0.632f, 0.001f);
    // 4410 samples are 6.28 time constants of 702 samples, and 1 - exp (-6.28) is 0.998.
    EXPECT_NEAR (b.getSample (0, 4409), 0.998f, 0.001f);
    EXPECT_EQ (b.getSample (1, 0), 1.0f) << "channel 1 passes";

    f.set ("SmoothingTime", 0.0);
    EXPECT_EQ (f.block (4, 1, 0.25f).getSample (0, 0), 0.25f) << "time 0 passes the signal";

    // Time 0: the default value sets the output at once.
    f.set ("DefaultValue", 0.7);
    // The value is there without a block having been processed.
    EXPECT_FLOAT_EQ (f.node->voiceData.get().getCurrentValue(), 0.7f);

    // Otherwise at the next reset or note-on.
    f.set ("SmoothingTime", 100.0);
    f.block (8820, 1, 0.0f);
    f.set ("DefaultValue", 0.4);
    // The zeros let the output decay to nearly 0, and the new default value of 0.4 does not touch
    // it while a smoothing time is set.
    EXPECT_LT (f.node->voiceData.get().getCurrentValue(), 0.01f);
    f.node->reset();
    EXPECT_FLOAT_EQ (f.node->voiceData.get().getCurrentValue(), 0.4f);

    f.block (8820, 1, 0.0f);
    vantor::VantorEvent on (vantor::VantorEvent::Type::NoteOn, 60, 100, 1);
    f.node->handleEvent (on);
    // The input equals the default value, so a smoother already at 0.4 stays there. Without the
    // snap, one step from about 0 would reach only 0.0006.
    EXPECT_NEAR (f.block (1, 1, 0.4f).getSample (0, 0), 0.4f, 1.0e-6f) << "a note-on snaps to it";

    // Negative and undefined times count as 0.
    f.set ("SmoothingTime", -5.0);
    // Had the negative time been used in the filter, four samples would not be enough to arrive
    // exactly at the input.
    EXPECT_EQ (f.block (4, 1, 0.3f).getSample (0, 3), 0.3f);
}

// A stored smoother whose parameter list names "DefaultValue" first (its
// declaration order): each value reaches its own parameter and setter.
TEST (CoreUtilityNodes, AStoredSmootherRestoresBothValuesByName)
{
    auto smootherTree = node ("s", "core.smoother");
    juce::ValueTree parameters (ids::Parameters);

    // The stored order is the reverse of the index order. Matching by position would swap the
    // values and give a smoothing time of 0.3 and a default value of 0.
    for (auto [id, value] : { std::pair { "DefaultValue", 0.3 }, { "SmoothingTime", 0.0 } })
    {
        juce::ValueTree p (ids::Parameter);
        p.setProperty (ids::ID, id, nullptr);
        p.setProperty ("Value", value, nullptr);
        parameters.appendChild (p, nullptr);
    }

    smootherTree.appendChild (parameters, nullptr);
    // The network restores the stored values while it builds the node from the tree, so they can
    // be read before it is prepared.
    TestNetwork net (chainOf ({ smootherTree }), false);
    auto* n = net["s"];
    ASSERT_NE (n, nullptr);

    EXPECT_DOUBLE_EQ (n->getParameterFromName ("DefaultValue")->getValue(), 0.3);
    EXPECT_DOUBLE_EQ (n->getParameterFromName ("SmoothingTime")->getValue(), 0.0);

    // Reads the object behind the node: the parameters above could show the right numbers while
    // the setters received the wrong ones.
    auto& s = wrappedObject<core::smoother<1>> (n);
    EXPECT_FLOAT_EQ ((float) s.defaultValue, 0.3f);
    EXPECT_EQ (s.smoothingTime.load(), 0.0);

    net->setNumChannels (1);
    net->prepareToPlay (44100.0, 512);
    net->reset();
    // After the prepare and the reset the smoother starts from the restored value.
    EXPECT_FLOAT_EQ (s.voiceData.get().getCurrentValue(), 0.3f);
    EXPECT_EQ (net->getErrorList().getCurrentErrorCode(), 0) << net->getErrorList().getErrorMessageForNode (n);
}

//==============================================================================
TEST (CoreUtilityNodes, PeakNodesReportTheBlockPeakEveryBlockAndWriteTheirDisplay)
{
    NodeTypeRegistry::Holder registry;
    wrap::data<core::peak, data::dynamic::displaybuffer> peak;
    wrap::data<core::peak_unscaled, data::dynamic::displaybuffer> unscaled;

    VoiceHandler disabled (false);
    peak.prepare ({ rate, 512, 2, &disabled });
    unscaled.prepare ({ rate, 512, 2, &disabled });
    // With the handler disabled there are no voices to tell apart, so the node works without one
    // and writes its display for each block.
    EXPECT_EQ (peak.voiceHandler, nullptr) << "a disabled handler is not kept";

    // One block as two channels, with the value expected from each node: the absolute peak, and
    // the extreme value with its sign.
    struct Case { std::vector<float> left, right; double peak, unscaled; };
    const Case cases[] = {
        { { 0.1f, -0.8f }, { 0.5f, 0.2f }, 0.8, -0.8 },
        { { 0.3f, -0.3f }, { 0.0f, 0.0f }, 0.3, 0.3 },      // a tie gives the maximum
        { { -0.1f, -0.2f }, { -0.05f, -0.01f }, 0.2, -0.2 }, // the maximum starts at 0
        { {}, {}, 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        const int n = (int) c.left.size();
        // Each node gets its own copy of the samples, so nothing one of them does to a block can
        // reach the other.
        SignalBlock a (2, n), b (2, n);

        for (int i = 0; i < n; ++i)
        {
            a[0][i] = b[0][i] = c.left[(size_t) i];
            a[1][i] = b[1][i] = c.right[(size_t) i];
        }

        // Taken before the block, so the number of values written can be worked out afterwards.
        const auto before = peak.ringBuffer->getWriteIndex();
        peak.process (a.data);
        unscaled.process (b.data);

        double v = -1.0, u = -1.0;
        // The nodes report after each block, also when the peak has not changed and for the empty
        // block, whose peak is 0.
        EXPECT_EQ (peak.handleModulation (v), 1);
        EXPECT_EQ (unscaled.handleModulation (u), 1);
        EXPECT_FLOAT_EQ ((float) v, (float) c.peak);
        EXPECT_FLOAT_EQ ((float) u, (float) c.unscaled);

        const auto length = peak.ringBuffer->getWriteBuffer().getNumSamples();
        // Adding the length before the modulo keeps the distance right when the writing wrapped:
        // with a length of 8, going from index 7 to 1 gives (1 - 7 + 8) % 8 = 2.
        EXPECT_EQ ((peak.ringBuffer->getWriteIndex() - before + length) % length, n) << "the display of every block";
    }

    // Frames: the one or two samples.
    std::array<float, 2> f { 0.25f, -0.5f };
    unscaled.processFrame (f);
    // -0.5 has the larger magnitude of the two samples: the unscaled node keeps its sign, the
    // other gives 0.5.
    EXPECT_EQ (unscaled.value, -0.5);
    peak.processFrame (f);
    EXPECT_EQ (peak.value, 0.5);

    peak.reset();
    EXPECT_EQ (peak.value, 0.0);

    // A peak that is no finite number is not sent to the targets.
    for (auto bad : { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
    {
        std::array<float, 2> g { 0.25f, bad };
        peak.processFrame (g);
        unscaled.processFrame (g);
        // A value neither node could have produced here, so a write to it would be noticed even
        // though the result is 0.
        double v = 7.0;
        EXPECT_EQ (peak.handleModulation (v), 0);
        EXPECT_EQ (unscaled.handleModulation (v), 0);
        EXPECT_EQ (v, 7.0);
    }

    // Removes the infinite peak left by the loop above before the next part.
    peak.reset();

    // An enabled handler: only voice 0 writes the display.
    VoiceHandler poly (true);
    peak.prepare ({ rate, 512, 2, &poly });
    EXPECT_EQ (peak.voiceHandler, &poly);
    SignalBlock s (1, 16, 0.5f);

    // The index must stay here while voice 2 renders and move when voice 0 does; otherwise each
    // sounding voice would write over the same display.
    const auto start = peak.ringBuffer->getWriteIndex();
    {
        VoiceHandler::ScopedVoiceSetter voice (poly, 2);
        peak.process (s.data);
    }
    EXPECT_EQ (peak.ringBuffer->getWriteIndex(), start);
    {
        VoiceHandler::ScopedVoiceSetter voice (poly, 0);
        peak.process (s.data);
    }
    EXPECT_NE (peak.ringBuffer->getWriteIndex(), start);
}

//==============================================================================
TEST (CoreUtilityNodes, TheTableShowsItsValueAtTheInputAndLeavesTheSignal)
{
    NodeTypeRegistry::Holder registry;
    wrap::data<core::table, data::dynamic::table> t;

    // The node was given no table from outside, so what it is bound to is the table held by its
    // data wrapper.
    auto* table = dynamic_cast<vantor::SampleLookupTable*> (t.externalData.obj);
    ASSERT_NE (table, nullptr) << "the slot's own table";

    SignalBlock b (2, 8, 0.5f);
    // The last sample of the last channel differs from the rest, which shows that this sample
    // alone sets the display.
    b[1][7] = -0.25f;
    t.process (b.data);

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (b[0][i], 0.5f);

    EXPECT_EQ (b[1][7], -0.25f) << "the signal is not changed";

    // The default curve is i / 511: |x| x T(|x|) of the last sample.
    const auto expected = 0.25f * (128.0f / 511.0f);
    EXPECT_NEAR (table->getUpdater().getLastDisplayIndex(), expected, 1.0e-5f);

    std::array<float, 1> frame { 1.0f };
    t.processFrame (frame);
    EXPECT_EQ (frame[0], 1.0f);
    // 1.0 x 512 would be one past the end, so the index is held at the last entry, whose value is
    // 1.
    EXPECT_NEAR (table->getUpdater().getLastDisplayIndex(), 1.0f, 1.0e-6f) << "1.0 reads entry 511";

    // The modulation output sends 0 once after a reset.
    double v = -1.0;
    // Nothing is sent before the first reset, although blocks and frames were processed already.
    // The reset arms a single 0, which the next call uses up.
    EXPECT_EQ (t.handleModulation (v), 0);
    t.reset();
    EXPECT_EQ (t.handleModulation (v), 1);
    EXPECT_EQ (v, 0.0);
    EXPECT_EQ (t.handleModulation (v), 0);

    // What is no number shows the start of the table.
    std::array<float, 2> undefined { 0.5f, std::numeric_limits<float>::quiet_NaN() };
    t.processFrame (undefined);
    // NaN cannot be turned into an index, so the display goes to 0 and does not keep the 1.0 from
    // before.
    EXPECT_EQ (table->getUpdater().getLastDisplayIndex(), 0.0f);

    // Without a table nothing happens.
    core::table bare;
    SignalBlock c (1, 4, 0.5f);
    bare.process (c.data);
    EXPECT_EQ (c[0][3], 0.5f);
}

//==============================================================================
TEST (CoreUtilityNodes, FixDelayDelaysByWholeSamplesWithinTheLinesRange)
{
    struct Case { double rate, ms; int samples; };
    // The expected count is rate x ms / 1000, held within 0 ... 262143. At 384 kHz a second would
    // need 384000 samples and is cut to the longest delay; a negative time gives 0.
    const Case cases[] = {
        { 48000.0, 1000.0, 48000 },
        { 44100.0, 1000.0, 44100 },
        { 384000.0, 1000.0, 262143 },
        { 44100.0, -20.0, 0 },
        // A value that is no finite number never reaches the node: the
        // default 100 ms stay.
        { 44100.0, std::numeric_limits<double>::quiet_NaN(), 4410 },
        { 44100.0, std::numeric_limits<double>::infinity(), 4410 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ms);
        Fixture<core::fix_delay> f (false, 2, c.rate);
        f.set ("DelayTime", c.ms);
        f.block (1, 2, 0.0f);
        ASSERT_EQ (f.node->getNumLines(), 2);
        EXPECT_EQ (f.node->getLine (0)->getDelayTimeSamples(), c.samples);
        EXPECT_EQ (f.node->getLine (1)->getDelayTimeSamples(), c.samples);
    }

    // After reset the output is silent for the delay's length.
    Fixture<core::fix_delay> f;
    f.set ("DelayTime", 10.0);
    // Fills the lines with 0.5, so anything the reset left behind would be heard in the silent
    // part checked below.
    f.block (1000, 2, 0.5f);
    f.node->reset();
    auto b = f.block (1000, 2, 1.0f);
    // 10 ms are 441 samples, so the input's first sample comes out at index 441 on both channels.
    EXPECT_EQ (firstAt (b, 1.0f), 441);
    EXPECT_EQ (firstAt (b, 1.0f, 1), 441);
    EXPECT_EQ (b.getMagnitude (0, 0, 441), 0.0f);

    // Frames run through the same lines.
    std::array<float, 2> frame { 0.0f, 0.0f };
    f.node->processFrame (frame);
    // The frame's own input is 0; the 1.0 comes from the block processed before it.
    EXPECT_EQ (frame[0], 1.0f);
}

TEST (CoreUtilityNodes, FixDelayChangesWaitForTheRunningFade)
{
    Fixture<core::fix_delay> f (false, 1);
    f.set ("FadeTime", 64.0);
    f.set ("DelayTime", 1.0);
    // Lets the change to 1 ms finish its fade, so the next change starts from a line at rest.
    f.block (200, 1, 0.0f);

    f.set ("DelayTime", 2.0);
    // The fade to 2 ms (88 samples) has now run for 10 of its 64 samples.
    f.block (10, 1, 0.0f);
    ASSERT_TRUE (f.node->getLine (0)->isFading());

    // Two more changes during the fade: the second waits, a third replaces it.
    f.set ("DelayTime", 3.0);
    f.block (10, 1, 0.0f);
    EXPECT_EQ (f.node->getLine (0)->getDelayTimeSamples(), 88);
    f.set ("DelayTime", 4.0);
    f.block (10, 1, 0.0f);
    // 30 of the 64 samples are done, and the line still fades to 88. The waiting 3 ms were
    // replaced by 4 ms and are never played.
    EXPECT_EQ (f.node->getLine (0)->getDelayTimeSamples(), 88);
    // 30 + 34 = 64: the fade ends exactly here, and the waiting 4 ms (176 samples) become the next
    // target.
    f.block (34, 1, 0.0f);
    EXPECT_EQ (f.node->getLine (0)->getDelayTimeSamples(), 176) << "the last change starts when the fade ends";
    // The second fade takes another 64 samples, and nothing waits after it.
    f.block (64, 1, 0.0f);
    EXPECT_FALSE (f.node->getLine (0)->isFading());
}

TEST (CoreUtilityNodes, FixDelayRebuildsItsLinesWhenTheChannelCountChanges)
{
    core::fix_delay d;
    d.setFadeTime (100.0);
    EXPECT_EQ (d.getNumLines(), 0) << "FadeTime with no lines does nothing";

    // Unlike the fade time, a delay time set without lines is remembered: the new lines start with
    // 5 ms, 220 samples at 44.1 kHz.
    d.setDelayTime (5.0);
    d.prepare ({ rate, 512, 2, nullptr });
    ASSERT_EQ (d.getNumLines(), 2);
    EXPECT_EQ (d.getLine (0)->getFadeTimeSamples(), 1024) << "new lines fade over 1024 samples";
    EXPECT_EQ (d.getLine (1)->getDelayTimeSamples(), 220);

    d.setFadeTime (100.0);
    // The address shows whether a prepare kept the line objects or built new ones.
    auto* kept = d.getLine (0);
    d.prepare ({ 48000.0, 512, 2, nullptr });
    EXPECT_EQ (d.getLine (0), kept) << "the same channel count keeps the lines";
    EXPECT_EQ (d.getLine (0)->getFadeTimeSamples(), 100);
    // The delay is kept in milliseconds and converted again for the new rate: 5 ms at 48 kHz are
    // 240 samples.
    EXPECT_EQ (d.getLine (0)->getDelayTimeSamples(), 240);

    // Another channel count builds new lines. They take over the delay time, but their fade is
    // back at 1024 although 100 was set before.
    d.prepare ({ 48000.0, 512, 4, nullptr });
    ASSERT_EQ (d.getNumLines(), 4);

    for (int c = 0; c < 4; ++c)
    {
        EXPECT_EQ (d.getLine (c)->getFadeTimeSamples(), 1024) << "until FadeTime is sent again";
        EXPECT_EQ (d.getLine (c)->getDelayTimeSamples(), 240);
    }
}

//==============================================================================
TEST (CoreUtilityNodes, FaustReportsItIsDisabledAndMono2StereoStillCopies)
{
    TestNetwork net (chainOf ({ node ("faust", "core.faust") }), false);
    auto* n = net["faust"];
    // The node is created although Faust is disabled, so a stored network keeps its place for it.
    // The error is reported through the network's list.
    ASSERT_NE (n, nullptr);

    net->setNumChannels (2);
    net->prepareToPlay (44100.0, 512);
    EXPECT_EQ (net->getErrorList().getCurrentErrorCode(), 19);
    EXPECT_TRUE (net->getErrorList().getErrorMessageForNode (n).contains ("Faust is disabled. Enable faust and recompile Vantor."));

    // mono2stereo: a mono block stays, channel 1 of four is overwritten.
    core::mono2stereo m;
    SignalBlock mono (1, 4, 0.5f);
    m.process (mono.data);
    EXPECT_EQ (mono[0][3], 0.5f);

    SignalBlock four (4, 4, 0.0f);
    four[0][2] = 0.7f;
    four[2][2] = 0.3f;
    m.process (four.data);
    // Channel 0 was copied over the 0 in channel 1, while channel 2 keeps its own value.
    EXPECT_EQ (four[1][2], 0.7f);
    EXPECT_EQ (four[2][2], 0.3f);
}

TEST (CoreUtilityNodes, ANetworkOfGainDelayAndSmootherRuns)
{
    TestNetwork net (chainOf ({ node ("gain", "core.gain"), node ("delay", "core.fix_delay"), node ("smooth", "core.smoother") }), false);
    ASSERT_NE (net["gain"], nullptr);

    // The values are set before the prepare and the reset, so the first block already runs with
    // them. With no smoothing in the gain and none in the smoother, the impulse is scaled and
    // moved but not spread.
    net["gain"]->getParameterFromName ("Gain")->setValueSync (-6.0);
    net["gain"]->getParameterFromName ("Smoothing")->setValueSync (0.0);
    net["delay"]->getParameterFromName ("DelayTime")->setValueSync (1.0);
    net["smooth"]->getParameterFromName ("SmoothingTime")->setValueSync (0.0);

    net->setNumChannels (2);
    net->prepareToPlay (44100.0, 512);
    ASSERT_FALSE (net->getErrorList().hasErrors()) << net->getErrorList().getErrorMessageForNode (nullptr);
    net->reset();

    juce::AudioBuffer<float> b (2, 512);
    b.clear();
    // A single 1.0 on channel 0: its place in the output shows the delay and its height the gain.
    b.setSample (0, 0, 1.0f);
    vantor::VantorEventBuffer events;
    net->process (b, events);

    // 1 ms is 44.1 samples, of which the line uses 44 whole ones.
    EXPECT_EQ (firstAt (b, 0.50119f, 0, 1.0e-4f), 44);
    EXPECT_NEAR (b.getSample (0, 44), 0.50119f, 1.0e-5f) << "44 samples later at -6 dB";
    EXPECT_EQ (b.getSample (0, 0), 0.0f);
}

// The "fx" library: its registrations, sample and hold, bitcrush, haas,
// phase delay and reverb (against JUCE's own reverb), the placeholder that
// polyphonic networks get for the reverb, and the curve views of the four
// effects and of "map" (their paths, unscaled).

#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/fx/FxEditors.h"
#include "nodes/fx/FxNodes.h"
#include "nodes/graph/IllegalPoly.h"
#include "nodes/math/MapEditor.h"
#include "nodes/network/WrapperNode.h"
#include "tests/nodes/generators/GeneratorTestSupport.h"
#include "tests/nodes/network/NetworkTestSupport.h"
#include "tests/nodes/filters/FilterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace nodalis::test
{
namespace
{

// Exercises the effects at two levels. Bound puts one node type straight into an OpaqueNode, where
// samples, voices and coefficients can be checked without a network; TestNetwork creates nodes
// from a value tree, which is needed for registration, editors and errors. Parameters go in
// through the named setters, audio through process or the frame calls, and state is then read from
// the typed object. For polyphonic types a VoiceHandler handed over in prepare selects the voice:
// an index of 0 or more limits setters and reset to that voice, and -1 reaches all of them.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

juce::ValueTree chainOf (std::initializer_list<juce::ValueTree> children)
{
    return networkTree ("root", node ("root", "container.chain", children));
}

PrepareSpecs specsAt (double rate, int channels = 2, VoiceHandler* vh = nullptr, int blockSize = 512)
{
    // The struct takes the block size before the channel count, the reverse of this function's
    // parameters.
    return { rate, blockSize, channels, vh };
}

// A node type bound in an opaque node, as node creation binds it.
template <class T>
struct Bound
{
    Bound() { o.bindType<T>(); }

    // The cast is unchecked and relies on bindType<T> in the constructor having placed exactly a T
    // in the node.
    T& object() { return *static_cast<T*> (o.getObjectPtr()); }
    void set (const char* name, double v) { callSetter (o, name, v); }

    // The values through one block of one channel.
    std::vector<float> block (std::vector<float> values)
    {
        // The values arrive as a copy, are processed in place and handed back, so the caller's
        // input stays usable. State inside the node carries over from one call to the next.
        float* ch[] = { values.data() };
        ProcessData d;
        d.channels = ch;
        d.numChannels = 1;
        d.numSamples = (int) values.size();
        o.process (d);
        return values;
    }

    OpaqueNode o;
};

juce::StringArray parameterNames (NodeBase* n)
{
    juce::StringArray names;

    for (int i = 0; i < n->getNumParameters(); ++i)
        names.add (n->getParameterFromIndex (i)->getId());

    return names;
}

// The channel pointers of a buffer as a block wants them.
float** ptrs (juce::AudioBuffer<float>& b)
{
    // The cast drops only the const on the pointer array. The pointers still belong to the buffer,
    // so the result is usable as long as the buffer lives and keeps its size.
    return const_cast<float**> (b.getArrayOfWritePointers());
}

template <class T>
T& objectIn (NodeBase* n)
{
    // Neither cast is checked: the node must be a WrapperNode, and T must be the very type it
    // wraps. The reverb of a polyphonic network therefore has to be asked for as
    // illegal_poly<reverb>, not as reverb.
    return *static_cast<T*> (dynamic_cast<WrapperNode*> (n)->getWrappedObject());
}

//==============================================================================
TEST (FxLibrary, RegistersItsTypesInOrderWithBuildsDescriptionsParametersAndEditors)
{
    const NodeTypeRegistry::Holder registry;

    {
        TestNetwork net (chainOf ({}));
        fx::Factory library (net.network.get());
        EXPECT_EQ (library.getModuleList(),
                   juce::StringArray ({ "fx.reverb", "fx.sampleandhold", "fx.bitcrush", "fx.haas", "fx.phase_delay" }));
        // All five have a polyphonic entry, the reverb included; its entry is the placeholder.
        EXPECT_EQ (library.polyNodes.size(), 5);
    }

    struct Case
    {
        const char* id;
        juce::StringArray parameters;
        const char* description;
        std::function<bool (juce::Component*)> isEditor;
    };

    // The null pointer passed in carries nothing but a type. decltype turns it into the target of
    // the dynamic_cast, so each row can name its editor class without creating one. The haas row
    // has its own test, because that node must give no editor at all.
    auto is = [] (auto* typed) { return [typed] (juce::Component* c) { return dynamic_cast<decltype (typed)> (c) != nullptr; }; };

    const Case cases[] = {
        { "reverb", { "Damping", "Width", "Size" }, "The default JUCE reverb implementation", is ((fx::reverb_editor*) nullptr) },
        { "sampleandhold", { "Counter" }, "A sample and hold effect node", is ((fx::sampleandhold_editor*) nullptr) },
        { "bitcrush", { "BitDepth", "Mode" }, "A bitcrusher effect node", is ((fx::bitcrush_editor*) nullptr) },
        { "haas", { "Position" }, "A Haas effect (simulate stereo position using delay)", [] (juce::Component* c) { return c == nullptr; } },
        { "phase_delay", { "Frequency" }, "A phase delay for comb filtering", is ((fx::phase_delay_editor*) nullptr) },
    };

    for (const auto& c : cases)
    {
        for (bool polyphonic : { false, true })
        {
            SCOPED_TRACE (std::string (c.id) + (polyphonic ? " (polyphonic network)" : " (monophonic network)"));
            TestNetwork net (chainOf ({ node ("n", juce::String ("fx.") + c.id) }), polyphonic);
            auto* n = net["n"];
            ASSERT_NE (n, nullptr);

            EXPECT_EQ (parameterNames (n), c.parameters);
            EXPECT_EQ (n->isPolyphonic(), polyphonic);
            // Only the reverb differs between the two kinds of network. The placeholder changes
            // the description but keeps the parameters and the editor, so those are compared with
            // the same row in both.
            const bool placeholder = polyphonic && juce::String (c.id) == "reverb";
            EXPECT_EQ (n->getNodeDescription(), placeholder ? "(not available in a poly network)" : c.description);

            // The caller owns the returned component, and the unique_ptr deletes it while the
            // network is still alive.
            std::unique_ptr<juce::Component> editor (dynamic_cast<WrapperNode*> (n)->createExtraComponent());
            EXPECT_TRUE (c.isEditor (editor.get()));

            if (editor != nullptr)
            {
                EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 100, 60)) << "the visualiser's default size";
                auto* view = dynamic_cast<simple_visualiser*> (editor.get());
                ASSERT_NE (view, nullptr);
                EXPECT_EQ (view->getObject(), n) << "the view follows its own node's parameters";
            }
        }
    }

    // The placeholder is listed as polyphonic under its own id, illegal_poly, while the reverb it
    // wraps is not.
    for (const auto* id : { "sampleandhold", "bitcrush", "haas", "phase_delay", "illegal_poly" })
        EXPECT_TRUE (NodeTypeRegistry::hasProperty (id, "IsPolyphonic")) << id;

    EXPECT_FALSE (NodeTypeRegistry::hasProperty ("reverb", "IsPolyphonic"));
}

TEST (FxLibrary, TheDeclarationsCarryTheirRangesDefaultsAndNames)
{
    struct Row
    {
        OpaqueNode* o;
        const char* name;
        float min, max, interval, skew, defaultValue;
    };

    Bound<fx::bitcrush<1>> crush;
    Bound<fx::sampleandhold<1>> hold;
    Bound<fx::haas<1>> haas;
    Bound<fx::phase_delay<1>> phase;
    Bound<fx::reverb> rev;

    // This is the skew that puts 1000 Hz at the middle of the control: (1000 - 20) / (20000 - 20)
    // is 0.049, and 0.049 to the power of 0.2299 is one half.
    const auto skew = (float) (std::log (0.5) / std::log (980.0 / 19980.0));

    const Row rows[] = {
        { &crush.o, "BitDepth", 4, 16, 0.1f, 1, 16 },   { &crush.o, "Mode", 0, 1, 1, 1, 0 },
        { &hold.o, "Counter", 1, 64, 1, 1, 1 },        { &haas.o, "Position", -1, 1, 0.1f, 1, 0 },
        { &phase.o, "Frequency", 20, 20000, 0.1f, skew, 400 }, { &rev.o, "Damping", 0, 1, 0, 1, 0.5f },
        { &rev.o, "Width", 0, 1, 0, 1, 0.5f },          { &rev.o, "Size", 0, 1, 0, 1, 0.5f },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        const auto* p = findDeclaration (*r.o, r.name);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->min, r.min);
        EXPECT_EQ (p->max, r.max);
        EXPECT_FLOAT_EQ (p->interval, r.interval);
        EXPECT_NEAR (p->skew, r.skew, 1.0e-5f);
        EXPECT_EQ (p->defaultValue, r.defaultValue);
    }

    EXPECT_NEAR (findDeclaration (phase.o, "Frequency")->skew, 0.229905f, 1.0e-6f);
    EXPECT_EQ (findDeclaration (crush.o, "Mode")->valueNames, juce::StringArray ({ "DC", "Bipolar" }));
    EXPECT_FALSE (haas.o.processesEvents);
    EXPECT_EQ (haas.o.numChannels, -1);
}

//==============================================================================
TEST (FxSampleAndHold, HoldsEachTakenValueForTheCounterPlusOneSamples)
{
    struct Case
    {
        double counter;
        std::vector<float> input, expected;
    };

    // A counter of n gives groups of n + 1 equal samples: with 3, sample 0 is taken and repeated
    // three times, and sample 4 is taken next. Halves go to the even neighbour, so 2.5 makes
    // groups of 3 and 3.5 makes groups of 5.
    const Case cases[] = {
        { 1.0, { 1, 2, 3, 4 }, { 1, 1, 3, 3 } },
        { 3.0, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, { 0, 0, 0, 0, 4, 4, 4, 4, 8, 8 } },
        { 2.5, { 1, 2, 3, 4, 5, 6, 7 }, { 1, 1, 1, 4, 4, 4, 7 } }, // 2.5 halves to 2
        { 3.5, { 1, 2, 3, 4, 5, 6, 7, 8, 9 }, { 1, 1, 1, 1, 1, 6, 6, 6, 6 } }, // and 3.5 to 4
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.counter);
        Bound<fx::sampleandhold<1>> h;
        h.set ("Counter", c.counter);
        // A NaN must be ignored; the expected groups are those of the value set just before.
        h.set ("Counter", nan);
        EXPECT_EQ (h.block (c.input), c.expected);
    }

    Bound<fx::sampleandhold<1>> h;
    h.set ("Counter", 100000.0);
    // The hold factor is limited to 1 ... 44100, so 100000 ends at the top and -7 at the bottom.
    EXPECT_EQ (h.object().getVoice (0).holdFactor, 44100);
    h.set ("Counter", -7.0);
    EXPECT_EQ (h.object().getVoice (0).holdFactor, 1);
}

TEST (FxSampleAndHold, ALongCountdownFillsTheBlockAndWideBlocksPassUntouched)
{
    Bound<fx::sampleandhold<1>> h;
    auto& object = h.object();
    h.set ("Counter", 100.0);

    // A stereo sample taken: 0.5 and -0.25, the countdown at 100.
    juce::AudioBuffer<float> one (2, 1);
    one.setSample (0, 0, 0.5f);
    one.setSample (1, 0, -0.25f);
    // In this initialiser the number of samples comes third and the number of channels last.
    ProcessData d { ptrs (one), nullptr, 1, 0, 2 };
    h.o.process (d);
    // Taking a sample loads the full count; the countdown starts with the sample after it.
    ASSERT_EQ (object.getVoice (0).counter, 100);

    auto block = vantor::test::noiseBuffer (2, 64, 5);
    d = { ptrs (block), nullptr, 64, 0, 2 };
    h.o.process (d);
    // 100 - 64 = 36. The countdown outlasts the block, so the noise is replaced by the held pair
    // throughout.
    EXPECT_EQ (object.getVoice (0).counter, 36);

    for (int i = 0; i < 64; ++i)
    {
        ASSERT_EQ (block.getSample (0, i), 0.5f);
        ASSERT_EQ (block.getSample (1, i), -0.25f);
    }

    // 9 channels with a countdown inside the block, 17 channels even with
    // a countdown beyond it: unchanged, the countdown where it was.
    for (int channels : { 9, 17 })
    {
        SCOPED_TRACE (channels);
        // The countdown is still 36 in both rounds. It runs out inside the 64 samples used for 9
        // channels and lasts beyond the 16 samples used for 17, so each width meets a different
        // path through the node.
        auto wide = vantor::test::noiseBuffer (channels, channels == 9 ? 64 : 16, 7);
        const auto input = wide;
        const auto before = object.getVoice (0).counter;
        d = { ptrs (wide), nullptr, wide.getNumSamples(), 0, channels };
        h.o.process (d);

        EXPECT_EQ (object.getVoice (0).counter, before);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < wide.getNumSamples(); ++i)
                ASSERT_EQ (wide.getSample (c, i), input.getSample (c, i)) << c << ", " << i;
    }

    // 16 channels with the countdown beyond the block are filled.
    juce::AudioBuffer<float> sixteen (16, 8);
    sixteen.clear();
    d = { ptrs (sixteen), nullptr, 8, 0, 16 };
    h.o.process (d);
    EXPECT_EQ (sixteen.getSample (0, 7), 0.5f);
    EXPECT_EQ (sixteen.getSample (1, 7), -0.25f);
    // The wide blocks left the countdown at 36, and these 8 samples take it to 28. The held pair
    // from the first stereo sample is still what comes out.
    EXPECT_EQ (object.getVoice (0).counter, 28);
}

TEST (FxSampleAndHold, ResetZeroesTheVoicesInRange)
{
    // The object holds state for 256 voices and is created on the heap to keep it off the test's
    // stack.
    auto h = std::make_unique<Bound<fx::sampleandhold<256>>>();
    auto& object = h->object();
    VoiceHandler handler (true);
    // The handler has to be passed in before voices are selected, since the node learns the
    // current voice from it.
    h->o.prepare (specsAt (44100.0, 1, &handler));
    h->set ("Counter", 10.0);

    for (int v : { 3, 4 })
    {
        handler.voiceIndex = v;
        h->block ({ 0.75f });
    }

    handler.voiceIndex = 3;
    h->o.reset();
    EXPECT_EQ (object.getVoice (3).counter, 0);
    EXPECT_EQ (object.getVoice (3).held[0], 0.0f);
    EXPECT_EQ (object.getVoice (4).counter, 10) << "another voice keeps its state";
    EXPECT_EQ (object.getVoice (4).held[0], 0.75f);

    // With no voice selected, reset covers every voice, so voice 4 is cleared now. The channel
    // count from prepare is not part of that state and stays 1.
    handler.voiceIndex = -1;
    h->o.reset();
    EXPECT_EQ (object.getVoice (4).counter, 0);
    EXPECT_EQ (object.getVoice (4).held[0], 0.0f);
    EXPECT_EQ (object.getPreparedChannels(), 1);
}

//==============================================================================
TEST (FxBitcrush, QuantisesTowardsZeroOrWithTheOffsetAndLimitsTheDepth)
{
    Bound<fx::bitcrush<1>> b;
    b.set ("BitDepth", 4.0);
    b.set ("Mode", 1.0);
    // 4 bits give steps of 1 / 16. 0.3 * 16 = 4.8 is cut to 4, which is 0.25, and -0.3 mirrors it
    // as -0.25. Zero and full scale lie on a step and pass unchanged.
    EXPECT_EQ (b.block ({ 0.3f, -0.3f, 0.0f, 1.0f }), std::vector<float> ({ 0.25f, -0.25f, 0.0f, 1.0f }));

    b.set ("Mode", 0.5);
    EXPECT_FALSE (b.object().isBipolar()) << "the test is strictly above 0.5";
    // In the other mode the value is rounded up and then lowered by half a step: 4.8 becomes 5,
    // and 5 / 16 - 1 / 32 = 0.28125.
    EXPECT_EQ (b.block ({ 0.3f }), std::vector<float> ({ 0.28125f }));

    // The depth is limited to 1 ... 16 but need not be whole. The NaN row depends on the row
    // before it: it must leave 7.3 in place.
    for (auto [in, depth] : { std::pair<double, float> { 0.5, 1.0f }, { 40.0, 16.0f }, { 7.3, 7.3f }, { nan, 7.3f } })
    {
        b.set ("BitDepth", in);
        EXPECT_FLOAT_EQ (b.object().getBitDepth (0), depth) << in;
    }

    b.set ("BitDepth", 1.0);
    // One bit gives 2 steps per unit: 0.3 goes up to 0.5 and 0.9 to 1.0, and both lose a quarter.
    EXPECT_EQ (b.block ({ 0.3f, 0.9f }), std::vector<float> ({ 0.25f, 0.75f })) << "steps of a half";
}

TEST (FxBitcrush, ANewPolyphonicCrusherReducesEveryVoiceAtSixteenBits)
{
    auto b = std::make_unique<Bound<fx::bitcrush<256>>>();
    VoiceHandler handler (true);
    b->o.prepare (specsAt (44100.0, 1, &handler));
    handler.voiceIndex = 200;

    const float x = 0.3f;
    const auto q = 65536.0f, e = 1.0f / q;
    // Follows the node's arithmetic, including the subtraction in double, so that the result can
    // be compared exactly. 0.3 * 65536 is about 19660.8, which rounds up to 19661 and then loses
    // half a step. The assertion after it makes sure that the sample really changes at 16 bits.
    const auto expected = (float) ((double) (std::ceil (x * q) * e) - (double) e / 2.0);
    ASSERT_NE (expected, x);
    EXPECT_EQ (b->block ({ x }), std::vector<float> ({ expected }));
    EXPECT_EQ (b->object().getBitDepth (200), 16.0f);

    // A depth set while voice 200 renders stays with it.
    b->set ("BitDepth", 4.0);
    EXPECT_EQ (b->object().getBitDepth (200), 4.0f);
    EXPECT_EQ (b->object().getBitDepth (199), 16.0f);
}

// Blocks and frames give the same samples, mono and stereo, over blocks
// that run sample by sample and blocks that the countdown fills.
TEST (FxNodes, BlocksAndFramesGiveTheSameSamples)
{
    // Sends a copy of the input through the node in chunks, each either as one process call or as
    // single frames. The node keeps its state between chunks, so the cut points must not show in
    // the result.
    auto run = [] (auto& bound, const juce::AudioBuffer<float>& input, bool frames, int blockSize)
    {
        auto out = input;
        const auto nc = out.getNumChannels();

        for (int start = 0; start < out.getNumSamples(); start += blockSize)
        {
            const auto n = juce::jmin (blockSize, out.getNumSamples() - start);

            if (frames)
            {
                for (int i = start; i < start + n; ++i)
                {
                    if (nc == 1)
                    {
                        std::array<float, 1> f { out.getSample (0, i) };
                        bound.o.processMonoFrame (f);
                        out.setSample (0, i, f[0]);
                    }
                    else
                    {
                        std::array<float, 2> f { out.getSample (0, i), out.getSample (1, i) };
                        bound.o.processStereoFrame (f);
                        out.setSample (0, i, f[0]);
                        out.setSample (1, i, f[1]);
                    }
                }
            }
            else
            {
                // A mono block gets a null second pointer and a channel count of 1, so the node
                // must go by the count.
                float* ch[2] = { out.getWritePointer (0) + start, nc > 1 ? out.getWritePointer (1) + start : nullptr };
                ProcessData d { ch, nullptr, n, 0, nc };
                bound.o.process (d);
            }
        }

        return out;
    };

    auto compare = [&] (auto makeBound, const char* what)
    {
        for (int nc : { 1, 2 })
        {
            SCOPED_TRACE (std::string (what) + ", channels " + std::to_string (nc));
            const auto input = vantor::test::noiseBuffer (nc, 1200, 11);
            // Two separate nodes with equal settings are needed; one node would start the second
            // run with the state the first run left behind.
            auto a = makeBound();
            auto b = makeBound();
            const auto blocks = run (*a, input, false, 5);
            const auto frames = run (*b, input, true, 5);

            for (int c = 0; c < nc; ++c)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    ASSERT_EQ (blocks.getSample (c, i), frames.getSample (c, i)) << c << ", " << i;
        }
    };

    compare ([]
    {
        // With a counter of 7 a sample is taken every 8, which falls differently into the blocks
        // of 5. Samples 5 to 9 contain the take at 8, while samples 10 to 14 lie wholly inside the
        // countdown that follows, so both ways of processing occur.
        auto b = std::make_unique<Bound<fx::sampleandhold<1>>>();
        b->set ("Counter", 7.0);
        return b;
    }, "sampleandhold");

    for (double mode : { 0.0, 1.0 })
        compare ([mode]
        {
            auto b = std::make_unique<Bound<fx::bitcrush<1>>>();
            b->set ("BitDepth", 5.5);
            b->set ("Mode", mode);
            return b;
        }, "bitcrush");

    compare ([]
    {
        auto b = std::make_unique<Bound<fx::phase_delay<1>>>();
        b->set ("Frequency", 1234.0);
        return b;
    }, "phase_delay");

    compare ([]
    {
        auto b = std::make_unique<Bound<fx::haas<1>>>();
        // Position 0.3 means about 6 ms, some 265 samples at 44.1 kHz. The 1200 input samples
        // outlast that, so delayed audio is compared and not only the silence before it.
        b->o.prepare (specsAt (44100.0));
        b->set ("Position", 0.3);
        return b;
    }, "haas");
}

//==============================================================================
// A constant 1 on both channels after a reset: the delayed channel is
// silent for its delay, then 1; the other passes.
TEST (FxHaas, ThePositionDelaysOneSideAndTheLineIsSilentForItsDelayAfterAReset)
{
    struct Case
    {
        double rate, position;
        int delayedChannel, samples;
    };

    // The delay is |position| * 20 ms: 0.5 at 44100 Hz is 441 samples on channel 0, and -1 is 882
    // samples on channel 1. At 192 kHz 20 ms would be 3840 samples, but the line stops at 2047. A
    // delayed channel of -1 matches neither channel, so both must pass unchanged.
    const Case cases[] = { { 44100.0, 0.5, 0, 441 }, { 44100.0, -1.0, 1, 882 }, { 192000.0, 1.0, 0, 2047 }, { 48000.0, 0.0, -1, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, position " + juce::String (c.position));
        auto h = std::make_unique<Bound<fx::haas<1>>>();
        // The position is set before the rate is known, so prepare has to work out the length in
        // samples for the rate it brings.
        h->set ("Position", c.position);
        h->o.prepare (specsAt (c.rate));
        h->o.reset();

        // 3000 samples are more than the longest delay of 2047, so the end of the silence is
        // inside the buffer in every case.
        juce::AudioBuffer<float> b (2, 3000);

        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), 1.0f, 3000);

        ProcessData d { ptrs (b), nullptr, 3000, 0, 2 };
        h->o.process (d);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto delay = ch == c.delayedChannel ? c.samples : 0;

            for (int i = 0; i < 3000; ++i)
                ASSERT_EQ (b.getSample (ch, i), i < delay ? 0.0f : 1.0f) << "channel " << ch << ", sample " << i;
        }
    }
}

TEST (FxHaas, AMoveToTheOtherSideSwitchesAtTheNextSampleWithoutAFade)
{
    auto h = std::make_unique<Bound<fx::haas<1>>>();
    h->o.prepare (specsAt (44100.0));
    h->set ("Position", 0.5);
    h->o.reset();

    // A ramp 1, 2, 3 ... on both channels, in two blocks.
    auto ramp = [] (int from, int n)
    {
        // Each value names its own input position, so the output tells directly how late a sample
        // is: 559 at the thousandth place means 441 samples of delay.
        juce::AudioBuffer<float> b (2, n);

        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
                b.setSample (ch, i, (float) (from + i + 1));

        return b;
    };

    auto first = ramp (0, 1000);
    ProcessData d { ptrs (first), nullptr, 1000, 0, 2 };
    h->o.process (d);
    EXPECT_EQ (first.getSample (0, 999), (float) (1000 - 441));
    EXPECT_EQ (first.getSample (1, 999), 1000.0f);

    h->set ("Position", -0.5);
    auto second = ramp (1000, 100);
    d = { ptrs (second), nullptr, 100, 0, 2 };
    h->o.process (d);

    for (int i = 0; i < 100; ++i)
    {
        ASSERT_EQ (second.getSample (0, i), (float) (1000 + i + 1)) << i;
        // The first of these is 560, a value from the first block. Channel 1 passed undelayed
        // then, so its line must keep recording even while its delay is 0, or this history would
        // be missing.
        ASSERT_EQ (second.getSample (1, i), (float) (1000 + i + 1 - 441)) << i;
    }
}

TEST (FxHaas, MonoBlocksAndFramesTouchOnlyChannelZero)
{
    auto h = std::make_unique<Bound<fx::haas<1>>>();
    h->o.prepare (specsAt (44100.0, 1));
    h->set ("Position", 1.0);
    h->o.reset();

    // A one-channel block over a two-channel buffer: the second stays.
    juce::AudioBuffer<float> b (2, 1000);
    juce::FloatVectorOperations::fill (b.getWritePointer (0), 1.0f, 1000);
    juce::FloatVectorOperations::fill (b.getWritePointer (1), 0.5f, 1000);
    ProcessData d { ptrs (b), nullptr, 1000, 0, 1 };
    h->o.process (d);

    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_EQ (b.getSample (0, i), i < 882 ? 0.0f : 1.0f) << "882 samples of delay, " << i;
        ASSERT_EQ (b.getSample (1, i), 0.5f);
    }

    // A mono frame on the heap with guard values behind it.
    struct Guarded
    {
        std::array<float, 1> frame;
        std::array<float, 3> guard;
    };

    auto g = std::make_unique<Guarded>();
    // The guard lies behind the single float of the frame, and its values differ from the ones
    // being processed, so a write to a second channel would show up here.
    g->guard = { 7.0f, 8.0f, 9.0f };

    for (int i = 0; i < 3000; ++i)
    {
        // The block above put 1000 ones into the line, more than the delay of 882, so even the
        // first frame reads a one.
        g->frame[0] = 1.0f;
        h->o.processMonoFrame (g->frame);
        ASSERT_EQ (g->frame[0], 1.0f) << "the ring is full of ones by now, sample " << i;
        ASSERT_EQ (g->guard, (std::array<float, 3> { 7.0f, 8.0f, 9.0f })) << i;
    }

    // The arguments are the voice and then the channel. A position to the right of the centre
    // leaves channel 1 without delay.
    EXPECT_EQ (h->object().getLine (0, 1).getDelayTimeSamples(), 0);
}

TEST (FxHaas, APositionSetWhileAVoiceRendersMovesOnlyThatVoice)
{
    auto h = std::make_unique<Bound<fx::haas<256>>>();
    VoiceHandler handler (true);
    h->o.prepare (specsAt (44100.0, 2, &handler));
    // No voice has rendered yet, and the position reaches all of them: voice 6 still shows its 441
    // samples at the end, although it never gets a setter call of its own.
    h->set ("Position", 0.5);

    auto render = [&] (int voice)
    {
        handler.voiceIndex = voice;
        juce::AudioBuffer<float> b (2, 4);
        b.clear();
        ProcessData d { ptrs (b), nullptr, 4, 0, 2 };
        h->o.process (d);
    };

    render (5);
    render (6);
    handler.voiceIndex = 5;
    // Voice 5 is current, so only its lines move. -1 clears the delay on channel 0 and puts 20 ms,
    // 882 samples, on channel 1.
    h->set ("Position", -1.0);
    render (5);
    render (6);

    EXPECT_EQ (h->object().getLine (5, 0).getDelayTimeSamples(), 0);
    EXPECT_EQ (h->object().getLine (5, 1).getDelayTimeSamples(), 882);
    EXPECT_EQ (h->object().getLine (6, 0).getDelayTimeSamples(), 441);
    EXPECT_EQ (h->object().getLine (6, 1).getDelayTimeSamples(), 0);

    // Prepare gives every voice the node's position again.
    handler.voiceIndex = -1;
    // The node remembers the last position set, here -1, even though only voice 5 had taken it
    // over. Prepare hands it to every voice, including 200, which never rendered.
    h->o.prepare (specsAt (44100.0, 2, &handler));
    EXPECT_EQ (h->object().getLine (5, 1).getDelayTimeSamples(), 882);
    EXPECT_EQ (h->object().getLine (200, 1).getDelayTimeSamples(), 882);
}

//==============================================================================
TEST (FxPhaseDelay, TheCoefficientFollowsTheHalfRateKnownWhenTheFrequencyIsSet)
{
    auto p = std::make_unique<Bound<fx::phase_delay<256>>>();
    auto& object = p->object();
    // h is half the sample rate. For 400 Hz at 48 kHz, f / h is 1 / 60 and the coefficient 59 /
    // 61, about 0.967.
    auto coefficient = [] (double f, double h) { return (float) ((1.0 - f / h) / (1.0 + f / h)); };

    p->set ("Frequency", 400.0);
    // Until prepare runs, 44100 itself serves as the half rate. getCoefficient takes the channel
    // first and the voice second, the other way round from getLine of the haas node.
    EXPECT_EQ (object.getCoefficient (0, 0), coefficient (400.0, 44100.0)) << "before any prepare";
    EXPECT_EQ (object.getCoefficient (1, 255), coefficient (400.0, 44100.0));

    p->o.prepare (specsAt (48000.0));
    EXPECT_EQ (object.getHalfRate(), 24000.0);
    EXPECT_EQ (object.getCoefficient (0, 0), coefficient (400.0, 44100.0)) << "prepare does not work it out again";

    // Sending the same frequency again is enough to bring in the new rate, so a setter must not
    // skip values that equal the current one.
    p->set ("Frequency", 400.0);
    p->set ("Frequency", nan);
    EXPECT_EQ (object.getCoefficient (0, 17), coefficient (400.0, 24000.0));
    EXPECT_EQ (object.getCoefficient (1, 17), coefficient (400.0, 24000.0));
}

TEST (FxPhaseDelay, ChannelsPastTheSecondShareItsStateAndResetClearsIt)
{
    Bound<fx::phase_delay<1>> p;
    p.o.prepare (specsAt (44100.0, 4));
    p.set ("Frequency", 2500.0);
    const auto a = p.object().getCoefficient (0, 0);

    const auto input = vantor::test::noiseBuffer (4, 64, 3);

    // Written out: channel 0 with its own state, 1 ... 3 one after another
    // through the second.
    auto expected = input;
    float s0 = 0.0f, s1 = 0.0f;

    for (int c = 0; c < 4; ++c)
    {
        // Whole channels run one after another, so channel 2 starts with the state that the last
        // sample of channel 1 left. Swapping the two loops would mix the shared state sample by
        // sample and give other values.
        auto& s = c == 0 ? s0 : s1;

        for (int i = 0; i < 64; ++i)
        {
            const auto x = expected.getSample (c, i);
            const auto y = s - a * x;
            s = y * a + x;
            expected.setSample (c, i, y);
        }
    }

    // The second round matches the first only if reset has cleared both states; the input and the
    // coefficient are the same.
    for (int round = 0; round < 2; ++round)
    {
        auto b = input;
        ProcessData d { ptrs (b), nullptr, 64, 0, 4 };
        p.o.process (d);

        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (b.getSample (c, i), expected.getSample (c, i)) << "round " << round << ", " << c << ", " << i;

        p.o.reset();
    }
}

TEST (FxPhaseDelay, AFrequencyBelowZeroKeepsTheAllPassStable)
{
    // A script or a changed range can send any number; below 0 Hz the
    // coefficient would leave -1 ... 1.
    for (double f : { -1.0, -30000.0, -44100.0, -1.0e9 })
    {
        SCOPED_TRACE (f);
        Bound<fx::phase_delay<1>> p;
        p.set ("Frequency", f);
        const auto a = p.object().getCoefficient (0, 0);
        EXPECT_TRUE (std::isfinite (a));
        EXPECT_LE (std::abs (a), 1.0f);

        // For a coefficient within -1 ... 1 the response to a unit impulse never exceeds 1, so the
        // bound of 2 leaves room. A coefficient of 5.25 would pass it at once, and 4096 samples
        // give slower growth time to show.
        std::vector<float> impulse (4096, 0.0f);
        impulse[0] = 1.0f;
        const auto y = p.block (impulse);

        for (size_t i = 0; i < y.size(); ++i)
            ASSERT_LE (std::abs (y[i]), 2.0f) << "sample " << i;
    }
}

//==============================================================================
std::unique_ptr<juce::Reverb> referenceReverb (float damping, float width, float size, double rate)
{
    auto r = std::make_unique<juce::Reverb>();
    juce::Reverb::Parameters p;
    p.damping = damping;
    p.width = width;
    p.roomSize = size;
    p.dryLevel = 0.0f;
    r->setParameters (p);
    // The rate is set after the parameters because this restarts JUCE's smoothing at the values
    // just set. The reference then sounds with them from the first sample, with no fade from the
    // defaults, as the node does when prepare follows its setters.
    r->setSampleRate (rate);
    return r;
}

TEST (FxReverb, SoundsAsJucesReverbWithoutTheDrySignal)
{
    for (int channels : { 1, 2, 4 })
    {
        SCOPED_TRACE (channels);
        Bound<fx::reverb> rev;
        rev.set ("Damping", 0.3);
        rev.set ("Width", 0.7);
        rev.set ("Size", 0.8);
        rev.o.prepare (specsAt (48000.0, channels));

        auto reference = referenceReverb (0.3f, 0.7f, 0.8f, 48000.0);
        const auto input = vantor::test::noiseBuffer (channels, 4096, 9);
        // With four channels the reference handles only the first two. Channels 2 and 3 of the
        // expected buffer remain the dry input, which requires the node to leave them alone.
        auto expected = input;
        auto actual = input;

        for (int start = 0; start < 4096; start += 512)
        {
            if (channels == 1)
                reference->processMono (expected.getWritePointer (0) + start, 512);
            else
                reference->processStereo (expected.getWritePointer (0) + start, expected.getWritePointer (1) + start, 512);

            float* ch[4];

            for (int c = 0; c < channels; ++c)
                ch[c] = actual.getWritePointer (c) + start;

            ProcessData d { ch, nullptr, 512, 0, channels };
            rev.o.process (d);
        }

        // Rules out a silent result before the comparison. The second half is measured, where the
        // reverb's tail has had time to build up.
        EXPECT_GT (actual.getMagnitude (0, 2048, 2048), 0.01f);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 4096; ++i)
                ASSERT_NEAR (actual.getSample (c, i), expected.getSample (c, i), 1.0e-6f) << c << ", " << i;
    }
}

TEST (FxReverb, FramesSoundAsTheReverbAndSettersChangeOnlyTheirValue)
{
    Bound<fx::reverb> rev;
    rev.o.prepare (specsAt (44100.0));
    // Width is 1 here although the declaration's default is 0.5: declared defaults have no effect
    // until someone sends them, and a bare node starts with JUCE's own values.
    auto reference = referenceReverb (0.5f, 1.0f, 0.5f, 44100.0);
    // A reference, not a copy, so the checks at the end of the test see the values set in between.
    const auto& applied = rev.object().getReverbParameters();
    EXPECT_EQ (applied.dryLevel, 0.0f);
    EXPECT_EQ (applied.width, 1.0f) << "JUCE's defaults until a parameter arrives";

    const auto input = vantor::test::noiseBuffer (2, 300, 4);

    for (int i = 0; i < 300; ++i)
    {
        std::array<float, 2> f { input.getSample (0, i), input.getSample (1, i) };
        rev.o.processStereoFrame (f);
        float l = input.getSample (0, i), r = input.getSample (1, i);
        reference->processStereo (&l, &r, 1);
        ASSERT_NEAR (f[0], l, 1.0e-6f) << i;
        ASSERT_NEAR (f[1], r, 1.0e-6f) << i;

        // Stereo and mono frames alternate on one reverb, and both feed the same internal delays.
        // The reference has to receive the same calls in the same order, or the two would drift
        // apart.
        std::array<float, 1> m { input.getSample (0, i) };
        float mr = m[0];
        rev.o.processMonoFrame (m);
        reference->processMono (&mr, 1);
        ASSERT_NEAR (m[0], mr, 1.0e-6f) << i;
    }

    rev.set ("Damping", 0.2);
    // 2.0 lies above the range and has to arrive as 1.
    rev.set ("Size", 2.0);
    rev.set ("Width", 0.0);
    rev.set ("Width", nan);
    rev.o.reset();
    EXPECT_EQ (applied.roomSize, 1.0f);
    EXPECT_EQ (applied.width, 0.0f);
    EXPECT_EQ (applied.damping, 0.2f) << "Width left the damping as it was";
    EXPECT_EQ (applied.wetLevel, 0.33f);
    EXPECT_EQ (applied.dryLevel, 0.0f);
}

TEST (FxReverb, APolyphonicNetworkGetsThePlaceholderThatRefusesToPrepare)
{
    MessageWindowRecorder recorder;
    TestNetwork net (chainOf ({ node ("rev", "fx.reverb") }), true, &recorder);
    auto* rev = net["rev"];
    ASSERT_NE (rev, nullptr);
    EXPECT_EQ (rev->getNodeDescription(), "(not available in a poly network)");
    EXPECT_EQ (parameterNames (rev), juce::StringArray ({ "Damping", "Width", "Size" }));

    // The value is sent before prepare refuses, and it must still be found in the wrapped reverb
    // at the end of the test.
    rev->getParameterFromName ("Size")->setValueSync (0.9);
    auto& placeholder = objectIn<wrap::illegal_poly<fx::reverb>> (rev);

    net->setNumChannels (2);
    net->prepareToPlay (44100.0, 512);
    EXPECT_EQ (net->getErrorList().getCurrentErrorCode(), 15);
    EXPECT_TRUE (net->getErrorList().getErrorMessageForNode (rev).contains ("Can't use this node in a polyphonic network"));

    // The setters reach the wrapped reverb.
    placeholder.getWrappedObject().applyRequested();
    EXPECT_FLOAT_EQ (placeholder.getWrappedObject().getReverbParameters().roomSize, 0.9f);
}

//==============================================================================
// The points of a path, sub-path by sub-path.
std::vector<std::vector<juce::Point<float>>> subPaths (const juce::Path& p)
{
    std::vector<std::vector<juce::Point<float>>> result;
    juce::Path::Iterator it (p);

    while (it.next())
    {
        using E = juce::Path::Iterator::PathElementType;

        // Later elements are added to the sub-path opened last, so a path must begin with a start
        // element; one without it would find the result empty.
        if (it.elementType == E::startNewSubPath)
            result.push_back ({ { it.x1, it.y1 } });
        else if (it.elementType == E::lineTo)
            result.back().push_back ({ it.x1, it.y1 });
        else if (it.elementType == E::quadraticTo)
            result.back().push_back ({ it.x2, it.y2 });
        else if (it.elementType == E::cubicTo)
        {
            // Control points are kept along with the end point. JUCE builds an ellipse from four
            // cubics whose control points stay within its bounding box, so the extremes of these
            // points are the extremes of the ellipse.
            result.back().push_back ({ it.x1, it.y1 });
            result.back().push_back ({ it.x2, it.y2 });
            result.back().push_back ({ it.x3, it.y3 });
        }
    }

    return result;
}

// The y values of a single curve.
std::vector<float> curveOf (const juce::Path& p)
{
    const auto s = subPaths (p);
    std::vector<float> y;

    // A path with no or several sub-paths gives an empty list, so the callers' check for 100
    // points also proves that there is one unbroken line.
    if (s.size() == 1)
        for (auto pt : s[0])
            y.push_back (pt.y);

    return y;
}

struct EditorFixture
{
    // Here path is the node's type id, such as fx.bitcrush, not a file. The network is a member,
    // so the node pointer is good for as long as the fixture lives.
    explicit EditorFixture (const char* path) : net (chainOf ({ node ("n", path) }))
    {
        n = net["n"];
    }

    void set (const char* name, double v) { n->getParameterFromName (name)->setValueSync (v); }

    TestNetwork net;
    NodeBase* n = nullptr;
};

TEST (FxEditors, TheBitcrushStaircaseHasAStepPerQuantumOfItsInput)
{
    EditorFixture f ("fx.bitcrush");
    fx::bitcrush_editor editor (f.n, nullptr);

    for (auto [depth, steps] : { std::pair<double, int> { 16.0, 84 }, { 4.0, 3 } })
    {
        for (double mode : { 0.0, 1.0 })
        {
            SCOPED_TRACE (juce::String (depth) + " bits, mode " + juce::String (mode));
            f.set ("BitDepth", depth);
            f.set ("Mode", mode);
            // The paths follow the parameters only when they are built, so each new setting needs
            // this call before the curve is read.
            editor.buildPaths();
            const auto y = curveOf (editor.getMainPath());
            ASSERT_EQ (y.size(), 100u);
            int changes = 0;

            // Counts the places where neighbouring points differ. 100 points allow at most 99
            // changes, so the 84 expected at 16 bits still includes some flat stretches.
            for (size_t i = 1; i < y.size(); ++i)
                changes += y[i] != y[i - 1] ? 1 : 0;

            EXPECT_NEAR (changes, steps, 1);
            EXPECT_TRUE (editor.getSecondPath().isEmpty());
        }
    }
}

TEST (FxEditors, TheSampleAndHoldCurveHoldsTheSineForTheCounterOverTen)
{
    EditorFixture f ("fx.sampleandhold");
    fx::sampleandhold_editor editor (f.n, nullptr);
    const auto u = fx::displaySine();

    // The counter is divided by ten in whole numbers. 9 gives 0, so nothing is held and the sine
    // appears unaltered, turned over as 1 - u because y grows downwards.
    f.set ("Counter", 9.0);
    editor.buildPaths();
    auto y = curveOf (editor.getMainPath());
    ASSERT_EQ (y.size(), 100u);

    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (y[(size_t) i], 1.0f - u[(size_t) i]) << "the plain sine, " << i;

    f.set ("Counter", 64.0);
    editor.buildPaths();
    y = curveOf (editor.getMainPath());
    ASSERT_EQ (y.size(), 100u);

    // 64 / 10 is 6, so a value lasts 7 points. The first six show the empty hold, 0, drawn at 1.
    // Then the points 6, 13, 20 and so on are taken: i = 12 still shows point 6, and i = 13 shows
    // point 13.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (y[(size_t) i], i < 6 ? 1.0f : 1.0f - u[(size_t) (6 + (i - 6) / 7 * 7)]) << i;
}

TEST (FxEditors, ThePhaseDelayCurveIsTheSineShiftedByTheFrequency)
{
    EditorFixture f ("fx.phase_delay");
    fx::phase_delay_editor editor (f.n, nullptr);
    const auto u = fx::displaySine();

    for (auto [frequency, shift] : { std::pair<double, int> { 20.0, 50 }, { 20000.0, 99 } })
    {
        SCOPED_TRACE (frequency);
        f.set ("Frequency", frequency);
        editor.buildPaths();
        const auto y = curveOf (editor.getMainPath());
        const auto plain = curveOf (editor.getSecondPath());
        ASSERT_EQ (y.size(), 100u);
        ASSERT_EQ (plain.size(), 100u);

        for (int j = 0; j < 100; ++j)
        {
            // The shift wraps round the 100 points: with 99, point 0 shows sine point 99 and point
            // 1 shows sine point 0. The second path keeps the unshifted sine for comparison.
            ASSERT_EQ (y[(size_t) j], 1.0f - u[(size_t) ((j + shift) % 100)]) << j;
            ASSERT_EQ (plain[(size_t) j], 1.0f - u[(size_t) j]) << j;
        }
    }
}

TEST (FxEditors, TheReverbDrawsEightEllipsesOfItsWidthAndSize)
{
    EditorFixture f ("fx.reverb");
    fx::reverb_editor editor (f.n, nullptr);

    f.set ("Width", 0.0);
    f.set ("Size", 1.0);
    f.set ("Damping", 0.0);
    editor.buildPaths();
    auto s = subPaths (editor.getMainPath());
    ASSERT_EQ (s.size(), 10u) << "the extent marker and eight ellipses";
    EXPECT_EQ (s[0], std::vector<juce::Point<float>> ({ { 0.0f, 0.0f } }));
    EXPECT_EQ (s[1], std::vector<juce::Point<float>> ({ { 1.0f, 1.0f } }));

    // The ellipses begin at index 2, after the two marker points. Their factor grows by 0.125 from
    // 0 to 0.875, so the first has no height and the last is 0.875 high at Size 1.
    for (size_t e = 2; e < s.size(); ++e)
    {
        // The search starts from the opposite edges of the unit square, which works because these
        // points all lie between 0 and 1.
        float top = 1.0f, bottom = 0.0f;

        for (auto pt : s[e])
        {
            ASSERT_EQ (pt.x, 0.5f) << "width 0, ellipse " << e;
            top = juce::jmin (top, pt.y);
            bottom = juce::jmax (bottom, pt.y);
        }

        EXPECT_NEAR (bottom - top, (float) (e - 2) * 0.125f, 1.0e-5f) << "height f x Size, ellipse " << e;
    }

    // Width 1: the largest ellipse is 2 x 0.875 wide.
    f.set ("Width", 1.0);
    editor.buildPaths();
    // At full width the largest ellipse reaches past the unit square on both sides, from -0.375 to
    // 1.375 around the centre at 0.5.
    EXPECT_NEAR (editor.getMainPath().getBounds().getWidth(), 1.75f, 1.0e-4f);
}

TEST (FxEditors, TheMapDrawsItsRangesAndTheMiddleLineAt256By100)
{
    EditorFixture f ("math.map");
    // The editor comes from the node itself here, so its size and its link to the node are tested
    // as a user of the network gets them.
    std::unique_ptr<juce::Component> component (dynamic_cast<WrapperNode*> (f.n)->createExtraComponent());
    auto* editor = dynamic_cast<math::map_editor*> (component.get());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 256, 100));
    EXPECT_EQ (editor->getObject(), f.n) << "the node's view is pointed at the node";

    f.set ("InputStart", 0.0);
    f.set ("InputEnd", 1.0);
    f.set ("OutputStart", 1.0);
    f.set ("OutputEnd", 0.0);
    editor->buildPaths();

    using Line = std::vector<juce::Point<float>>;
    const auto main = subPaths (editor->getMainPath());
    ASSERT_EQ (main.size(), 4u);
    // Values are drawn from the bottom up, as 1 - value. The input range 0 to 1 runs from the
    // lower left to the upper right, and the reversed output range 1 to 0 runs the other way.
    EXPECT_EQ (main[2], Line ({ { 0.0f, 1.0f }, { 1.0f, 0.0f } }));
    EXPECT_EQ (main[3], Line ({ { 0.0f, 0.0f }, { 1.0f, 1.0f } }));

    const auto second = subPaths (editor->getSecondPath());
    ASSERT_EQ (second.size(), 3u);
    EXPECT_EQ (second[2], Line ({ { 0.0f, 0.5f }, { 1.0f, 0.5f } }));
}

TEST (FxEditors, AMissingNodeOrParameterReadsZero)
{
    // An editor may exist without a node. It then reads 0 for a value and a range that ends at 1,
    // instead of following a null pointer.
    fx::bitcrush_editor alone (nullptr, nullptr);
    EXPECT_EQ (alone.getParameterValue (0), 0.0);
    EXPECT_EQ (alone.getParameterRange (0).rng.end, 1.0);

    EditorFixture f ("fx.sampleandhold");
    f.set ("Counter", 40.0);
    alone.setObject (f.n);
    EXPECT_EQ (alone.getParameterValue (0), 40.0);
    EXPECT_EQ (alone.getParameterValue (1), 0.0) << "the node has no second parameter";
    EXPECT_EQ (alone.getParameterRange (0).rng.end, 64.0);

    // Bit depth 40 (q = 2^16) and mode 0 from a node that is no bitcrusher.
    alone.buildPaths();
    EXPECT_EQ (curveOf (alone.getMainPath()).size(), 100u);

    // A display that outlives its node reads no node.
    {
        // The node dies with this fixture at the end of the inner scope while the editor lives on.
        // The editor must notice that by itself, since nobody calls setObject again.
        EditorFixture gone ("fx.bitcrush");
        alone.setObject (gone.n);
    }

    EXPECT_EQ (alone.getObject(), nullptr);
    EXPECT_EQ (alone.getParameterValue (0), 0.0);
}

} // namespace
} // namespace nodalis::test

/*
 * Checks the operator nodes of the "math" library against formulas written out in double
 * precision. One table of rows drives both the registration test and the formula test, so a new
 * operator needs its row there: the module list must equal the table's ids plus four added by
 * hand. Nodes are built through a network, set through their "Value" callback and run in blocks
 * and frames. The edge test pins exact results and signed zeros, and the last test sets a voice
 * index by hand to tell writes to one voice from writes to all.
 */
#include "nodes/math/MathOperators.h"
#include "nodes/core/NodeTypeRegistry.h"
#include "tests/nodes/generators/GeneratorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

using namespace nodalis;
using namespace nodalis::test;

namespace
{
// "pair" marks an operator that also has a polyphonic build; the others get the 1-voice build in a
// polyphonic network too. The formula takes the sample s and the value v, and ignores v where the
// result does not depend on it.
struct OperatorRow
{
    const char* id;
    bool pair;
    float defaultValue;
    const char* description;
    std::function<double (double s, double v)> formula;
};

const double piD = 3.14159265358979323846;

// Every operator in id order, with its formula written out here.
const std::vector<OperatorRow>& operatorRows()
{
    // The formulas settle the edges as well. "clip" applies the lower limit first, so at v = -0.5
    // every sample ends at -0.5: max (0.3, 0.5) = 0.5, then min (0.5, -0.5) = -0.5. "fmod" by 0
    // returns the sample, because std::fmod would give NaN. "pow" is cast to float before the test
    // for finite, so a result that fits a double but no float counts as 0.
    static const std::vector<OperatorRow> rows {
        { "abs", false, 0, "Calculates the absolute signal (folds negative values).", [] (double s, double) { return std::abs (s); } },
        { "add", true, 0, "Adds a scalar value to the signal", [] (double s, double v) { return s + v; } },
        { "clear", false, 0, "Clears the signal (sets it to zero).", [] (double, double) { return 0.0; } },
        { "clip", true, 1, "Truncates the signal range (on both ends) using the Value as limit", [] (double s, double v) { return std::min (std::max (s, -v), v); } },
        { "div", true, 1, "Divides the signal by scalar value != 0.0", [] (double s, double v) { return v > 0 ? s / v : 0.0; } },
        { "fill1", false, 0, "Fills the signal with a constant 1.0", [] (double, double) { return 1.0; } },
        { "fmod", true, 1, "Calculates the floating point modulo from the signal.", [] (double s, double v) { return v == 0 ? s : std::fmod (s, v); } },
        { "intensity", true, 0, "Applies the Vantor intensity formula to the input signal", [] (double s, double v) { return 1.0 - v + v * s; } },
        { "inv", false, 0, "Inverts the phase of a signal", [] (double s, double) { return -s; } },
        { "mod2sig", false, 0, "Converts a 0...1 signal to a -1...1 signal.", [] (double s, double) { return 2.0 * s - 1.0; } },
        { "mod_inv", false, 0, "Inverts a modulation signal from 0-1 to 1-0", [] (double s, double) { return 1.0 - s; } },
        { "mul", true, 1, "Multiplies the signal with a scalar value", [] (double s, double v) { return s * v; } },
        { "pi", false, 2, "Multiplies the signal with PI (3.13)", [] (double s, double v) { return s * v * piD; } },
        { "pow", true, 1, "Calculates the pow function of the signal with the Value as exponent.", [] (double s, double v) { const auto p = (float) std::pow (s, v); return std::isfinite (p) ? (double) p : 0.0; } },
        { "rect", false, 0, "Rectifies a normalised signal to 0 or 1", [] (double s, double) { return s >= 0.5 ? 1.0 : 0.0; } },
        { "sig2mod", false, 0, "Converts a -1...1 signal to a 0...1 signal.", [] (double s, double) { return 0.5 * s + 0.5; } },
        { "sin", false, 2, "Applies the sin function on the signal.", [] (double s, double) { return std::sin (s); } },
        { "sqrt", true, 1, "Applies the sqrt function on the signal.", [] (double s, double) { return s > 0.0 ? std::sqrt (s) : 0.0; } },
        { "square", true, 1, "Multiplies the signal with itself.", [] (double s, double) { return s * s; } },
        { "sub", true, 0, "Subtracts a scalar value from the signal", [] (double s, double v) { return s - v; } },
        { "tanh", true, 1, "Applies the tanh function on the signal.", [] (double s, double v) { return std::tanh (v * s); } },
    };

    return rows;
}

const float inputs[] = { -1.0f, -0.8f, -0.6f, -0.5f, -0.25f, 0.0f, 0.25f, 0.3f, 0.5f, 0.8f, 1.0f };
constexpr int numInputs = (int) std::size (inputs);

// NaN and the infinities need their own branches, since the difference of two NaNs or of two equal
// infinities is NaN and no tolerance accepts it. For a finite expected value a NaN or infinite
// output fails the last comparison.
bool sameFloat (double expected, float actual, double tolerance)
{
    if (std::isnan (expected))
        return std::isnan (actual);

    if (std::isinf (expected))
        return (double) actual == expected;

    return std::abs (expected - (double) actual) <= tolerance;
}

struct Registry
{
    NodeTypeRegistry::Holder holder;
};
} // namespace

TEST (MathNodes, AllOperatorsRegisterSortedWithTheirDescriptionsAndDefaults)
{
    Registry registry;
    LibraryNetwork net (true);
    math::Factory library (net.network.get());

    // "expected" holds full ids and "pairs" bare ones, the forms in which the module list and
    // "polyNodes" name their entries.
    juce::StringArray expected, pairs;

    for (const auto& row : operatorRows())
    {
        expected.add (juce::String ("math.") + row.id);

        if (row.pair)
            pairs.add (row.id);
    }

    // The neural node, a class of its own (NeuralNodeTests.cpp), as a pair.
    expected.add ("math.neural");
    pairs.add ("neural");

    // The transfer functions (LookupNodeTests.cpp), 1-voice builds.
    expected.addArray ({ "math.map", "math.pack", "math.table" });
    // Sorting has to wait until the last id is added. Plain character order puts '2' before '_',
    // which the move below turns round for the one pair of names it concerns.
    expected.sort (false);
    pairs.sort (false);

    // In natural order a character that is no letter or digit sorts before
    // one that is: "mod_inv" before "mod2sig".
    expected.move (expected.indexOf ("math.mod_inv"), expected.indexOf ("math.mod2sig"));
    EXPECT_EQ (library.getModuleList(), expected);

    juce::StringArray polyIds;

    for (const auto& item : library.polyNodes)
        polyIds.add (item.id.toString());

    // "polyIds" is compared as it was read, unsorted, so the library has to hold its polyphonic
    // entries in order too.
    EXPECT_EQ (polyIds, pairs);

    for (const auto& row : operatorRows())
    {
        SCOPED_TRACE (row.id);

        // Only a pair in a polyphonic network gives a polyphonic node, and that is also the one
        // combination that is not stored inline.
        for (auto polyphonic : { true, false })
        {
            LibraryNetwork n (polyphonic);
            auto node = n.create<math::Factory> (juce::String ("math.") + row.id);
            ASSERT_NE (node, nullptr);

            auto& o = opaqueNodeOf (node.get());
            EXPECT_EQ (o.description, row.description);
            EXPECT_EQ (o.isPolyphonic(), polyphonic && row.pair);
            EXPECT_FALSE (o.processesEvents);
            EXPECT_EQ (dynamic_cast<WrapperNode*> (node.get())->createExtraComponent(), nullptr);

            ASSERT_EQ (node->getNumParameters(), 1);
            auto* d = findDeclaration (o, "Value");
            ASSERT_NE (d, nullptr);
            EXPECT_EQ (d->index, 0);
            EXPECT_EQ (d->min, 0.0f);
            EXPECT_EQ (d->max, 1.0f);
            EXPECT_EQ (d->interval, 0.0f);
            EXPECT_EQ (d->skew, 1.0f);
            EXPECT_EQ (d->defaultValue, row.defaultValue);

            // The 1-voice builds fit the inline storage.
            EXPECT_EQ (o.isInline(), ! (polyphonic && row.pair));
        }

        // The property is kept under the bare id, without "math.", and is there for the operators
        // without a polyphonic build as well.
        EXPECT_TRUE (NodeTypeRegistry::hasProperty (row.id, "IsPolyphonic"));
    }
}

TEST (MathNodes, EveryOperatorComputesItsFormulaInBlocksAndFrames)
{
    Registry registry;
    LibraryNetwork net (false);

    for (const auto& row : operatorRows())
    {
        // The setter takes -0.5 as it is, although the parameter's range is 0 ... 1, so the
        // results for negative values are covered too: "div" gives 0 and "mul" turns the sign.
        for (float value : { row.defaultValue, 0.5f, 0.25f, 0.0f, -0.5f })
        {
            SCOPED_TRACE (juce::String (row.id) + " with " + juce::String (value));
            auto node = net.create<math::Factory> (juce::String ("math.") + row.id);
            callSetter (opaqueNodeOf (node.get()), "Value", value);

            // Blocks: two channels of the inputs.
            SignalBlock block (2, numInputs);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < numInputs; ++i)
                    block[c][i] = inputs[i];

            node->process (block.data);

            for (int i = 0; i < numInputs; ++i)
            {
                const auto expected = row.formula (inputs[i], value);
                EXPECT_TRUE (sameFloat (expected, block[0][i], 2e-6)) << inputs[i] << " -> " << block[0][i] << ", not " << expected;
                EXPECT_TRUE (sameFloat (expected, block[1][i], 2e-6)) << "second channel";

                // Frames, mono and stereo: the same (the signed zero of abs
                // aside).
                std::array<float, 1> mono { inputs[i] };
                std::array<float, 2> stereo { inputs[i], inputs[i] };
                node->processMonoFrame (mono);
                node->processStereoFrame (stereo);
                EXPECT_TRUE (sameFloat (expected, mono[0], 2e-6)) << "mono frame of " << inputs[i];
                EXPECT_TRUE (sameFloat (expected, stereo[1], 2e-6)) << "stereo frame of " << inputs[i];
            }
        }
    }
}

TEST (MathNodes, TheEdgesOfTheOperators)
{
    Registry registry;
    LibraryNetwork net (false);

    // Builds a new node for each call, so no value carries over from the check before. Without a
    // value the setter is not called and the default stands. Every channel gets the same input,
    // and the processed block is returned.
    auto run = [&] (const char* id, std::optional<float> value, std::vector<float> in, int channels = 1)
    {
        auto node = net.create<math::Factory> (juce::String ("math.") + id);

        if (value)
            callSetter (opaqueNodeOf (node.get()), "Value", *value);

        SignalBlock block (channels, (int) in.size());

        for (int c = 0; c < channels; ++c)
            for (size_t i = 0; i < in.size(); ++i)
                block[c][(int) i] = in[i];

        node->process (block.data);
        return block;
    };

    // "div" by 0 or a negative value is silence, not infinity; 0.5 doubles.
    for (float v : { 0.0f, -0.5f })
    {
        auto b = run ("div", v, { 1.0f, -0.5f });
        EXPECT_EQ (b[0][0], 0.0f);
        EXPECT_EQ (std::abs (b[0][1]), 0.0f);
    }

    EXPECT_EQ (run ("div", 0.5f, { 0.3f })[0][0], 0.6f);

    // "fmod" by 0 leaves the block; by 0.25 -0.6 gives -0.1.
    EXPECT_EQ (run ("fmod", 0.0f, { 0.7f, -0.6f })[0][1], -0.6f);
    // The result keeps the sign of the sample: -0.6 + 2 x 0.25 = -0.1, not the 0.15 of a modulo
    // that stays positive.
    EXPECT_NEAR (run ("fmod", 0.25f, { -0.6f })[0][0], -0.1f, 1e-6f);

    auto clipped = run ("clip", 0.5f, { 0.8f, -0.8f, 0.3f });
    EXPECT_EQ (clipped[0][0], 0.5f);
    EXPECT_EQ (clipped[0][1], -0.5f);
    EXPECT_EQ (clipped[0][2], 0.3f);

    // The defaults: "pi" multiplies by 2 pi, "intensity" gives 1.
    EXPECT_EQ (run ("pi", std::nullopt, { 1.0f })[0][0], 6.2831855f);
    EXPECT_EQ (run ("intensity", std::nullopt, { 0.3f, -0.7f })[0][1], 1.0f);
    EXPECT_EQ (run ("intensity", 1.0f, { 0.3f })[0][0], 0.3f);

    EXPECT_EQ (run ("rect", std::nullopt, { 0.5f, 0.49999f })[0][0], 1.0f);
    EXPECT_EQ (run ("sqrt", std::nullopt, { 0.25f })[0][0], 0.5f);

    // What has no real result is 0, never NaN or an infinity: the root
    // below 0, a negative sample to a fraction, 0 to a negative power, a
    // power beyond the floats.
    EXPECT_EQ (run ("sqrt", std::nullopt, { -1.0f })[0][0], 0.0f);
    // -0.25 to the power 0.5 has no real value and gives 0, while its neighbour 0.25 still gives
    // 0.5: the replacement works sample by sample.
    auto powers = run ("pow", 0.5f, { -0.25f, 0.25f });
    EXPECT_EQ (powers[0][0], 0.0f);
    EXPECT_EQ (powers[0][1], 0.5f);
    // 0 to the power -1 is infinite and gives 0; 0.5 becomes 2, so a negative exponent as such is
    // allowed.
    powers = run ("pow", -1.0f, { 0.0f, 0.5f });
    EXPECT_EQ (powers[0][0], 0.0f);
    EXPECT_EQ (powers[0][1], 2.0f);
    EXPECT_EQ (run ("pow", 1.0e30f, { 2.0f })[0][0], 0.0f);

    // Frame "abs" of 0 is -0 (0 x -1), the block's +0.
    {
        auto node = net.create<math::Factory> ("math.abs");
        std::array<float, 1> frame { 0.0f };
        node->processMonoFrame (frame);
        // -0 and +0 compare equal, so this check accepts either; the sign bit is what tells them
        // apart.
        EXPECT_EQ (frame[0], 0.0f);
        EXPECT_TRUE (std::signbit (frame[0]));
        EXPECT_FALSE (std::signbit (run ("abs", std::nullopt, { 0.0f })[0][0]));
    }

    // "fill1" and "clear" write every channel.
    for (const char* id : { "fill1", "clear" })
    {
        // Five channels, so that an operator that fills just the first one or two fails.
        auto b = run (id, std::nullopt, { 0.3f, -0.2f }, 5);

        for (int c = 0; c < 5; ++c)
            for (int i = 0; i < 2; ++i)
                EXPECT_EQ (b[c][i], id[0] == 'f' ? 1.0f : 0.0f) << id;
    }

    // A value that is no number is ignored.
    EXPECT_EQ (run ("mul", std::numeric_limits<float>::quiet_NaN(), { 0.3f })[0][0], 0.3f);
}

TEST (MathNodes, AValueSetOutsideTheRenderingReachesEveryVoiceAndDuringItOnlyTheRenderedOne)
{
    Registry registry;
    LibraryNetwork net (true);
    auto node = net.create<math::Factory> ("math.mul");
    ASSERT_TRUE (opaqueNodeOf (node.get()).isPolyphonic());

    // The node gets the handler through prepare(), so this comes before the first setter call. No
    // voice is being rendered yet, and the value set next has to reach all 256 slots.
    VoiceHandler handler (true);
    node->prepare ({ 44100.0, 16, 1, &handler });

    auto& object = wrappedObject<math::OpNode<math::Operations::mul, 256>> (node.get());
    callSetter (opaqueNodeOf (node.get()), "Value", 0.5);

    for (int v = 0; v < 256; ++v)
        ASSERT_EQ (object.value[v], 0.5f) << v;

    // Setting the index by hand stands for the rendering of voice 3: from here the setter writes
    // slot 3 alone, and process() reads its operand from that slot.
    handler.voiceIndex = 3;
    callSetter (opaqueNodeOf (node.get()), "Value", 0.25);

    // Voice 3 renders with its own operand.
    SignalBlock block (1, 4, 1.0f);
    node->process (block.data);
    EXPECT_EQ (block[0][0], 0.25f);

    handler.voiceIndex = 4;
    SignalBlock other (1, 4, 1.0f);
    node->process (other.data);
    EXPECT_EQ (other[0][0], 0.5f);
    // -1 stands for no voice. The slots are then read directly by index: 0.25 in slot 3 and 0.5 in
    // the other 255.
    handler.voiceIndex = -1;

    for (int v = 0; v < 256; ++v)
        ASSERT_EQ (object.value[v], v == 3 ? 0.25f : 0.5f) << v;
}

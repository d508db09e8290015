// The neural node through the test bundle at 44.1 kHz:
// tools/data/test-node-neural.json puts a scripted master effect behind the
// test sine whose onInit builds the network "gain" (one dense layer of
// weight 0.5) and a node network with "math.neural" on it. Note 69 renders
// 6.02 dB below the plain sine (the same preset without the node); with a
// 1 -> 8 tanh -> 1 model the render is that model applied in double
// precision to the plain render; the state chunk carries the network into a
// second instance whose script builds the model again.

#include "tests/e2e/NetworkRenderSupport.h"

#include <cmath>

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

constexpr const char* neuralPreset = "test-node-neural.json";

juce::File presetWithScript (const juce::String& name, const std::function<juce::String (juce::String)>& edit)
{
    return editedPreset (neuralPreset, name, [&] (juce::var& p)
    {
        auto fx = rootChildren (p)[3]["children"][1]["children"][0];
        auto* props = fx["properties"].getDynamicObject();
        props->setProperty ("Script", edit (props->getProperty ("Script").toString()));
    });
}

// The preset whose network holds no node.
juce::File plainPreset()
{
    return presetWithScript ("node-neural-plain.json", [] (juce::String s)
    {
        EXPECT_TRUE (s.contains ("const var neural = "));
        return s.replace ("const var neural = dsp.createAndAdd(\"math.neural\", \"neural\", \"dsp\");\nneural.set(\"Model\", \"gain\");\n", "");
    });
}

double tanhModel (double x)
{
    auto y = 0.03;

    for (int i = 0; i < 8; ++i)
        y += (0.7 - 0.15 * i) * std::tanh ((0.3 * (i + 1) - 1.2) * x + 0.05 * i - 0.2);

    return y;
}

// The script lines that build the 1 -> 8 tanh -> 1 model.
juce::String tanhModelScript()
{
    juce::StringArray w1, b1, w2;

    for (int i = 0; i < 8; ++i)
    {
        w1.add ("[" + juce::String (0.3 * (i + 1) - 1.2, 15) + "]");
        b1.add (juce::String (0.05 * i - 0.2, 15));
        w2.add (juce::String (0.7 - 0.15 * i, 15));
    }

    return "nn.build([{ \"type\": \"Linear\", \"name\": \"0\", \"inputs\": 1, \"outputs\": 8, \"isActivation\": false },\n"
           "          { \"type\": \"Tanh\", \"name\": \"1\", \"inputs\": 8, \"outputs\": 8, \"isActivation\": true },\n"
           "          { \"type\": \"Linear\", \"name\": \"2\", \"inputs\": 8, \"outputs\": 1, \"isActivation\": false }]);\n"
           "nn.loadWeights({ \"0.weight\": ["
           + w1.joinIntoString (", ") + "], \"0.bias\": [" + b1.joinIntoString (", ") + "], \"2.weight\": [[" + w2.joinIntoString (", ")
           + "]], \"2.bias\": [0.03] });\n";
}

juce::File tanhPreset()
{
    return presetWithScript ("node-neural-tanh.json", [] (juce::String s)
    {
        const auto start = s.indexOf ("nn.build(");
        const auto end = s.indexOf ("const var dsp");
        EXPECT_TRUE (start > 0 && end > start);
        return s.substring (0, start) + tanhModelScript() + s.substring (end);
    });
}

} // namespace

TEST (NeuralNetworkE2E, TheGainModelRendersTheNoteSixDecibelsBelowThePlainSine)
{
    SKIP_UNLESS_NODE_TYPES_BUILT ("math.neural");

    const auto events = a4At44k();
    const auto with = renderPresetFile (dataFile (neuralPreset), events);
    const auto plain = renderPresetFile (plainPreset(), events);

    ASSERT_EQ (with.getNumChannels(), 2);
    ASSERT_EQ (with.getNumSamples(), plain.getNumSamples());

    const auto noteOn = firstEvent (events, true);
    const auto length = (int) (0.25 * networkRate);
    const auto plainRms = plain.getRMSLevel (0, noteOn, length);
    ASSERT_GT (plainRms, 0.05f) << "the note sounds";

    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR (juce::Decibels::gainToDecibels (with.getRMSLevel (c, noteOn, length) / plain.getRMSLevel (c, noteOn, length)), -6.02, 0.02) << c;
}

TEST (NeuralNetworkE2E, ATanhModelRendersTheModelOfThePlainRender)
{
    SKIP_UNLESS_NODE_TYPES_BUILT ("math.neural");

    const auto events = a4At44k();
    const auto with = renderPresetFile (tanhPreset(), events);
    const auto plain = renderPresetFile (plainPreset(), events);

    ASSERT_EQ (with.getNumSamples(), plain.getNumSamples());
    ASSERT_GT (plain.getMagnitude (0, 0, plain.getNumSamples()), 0.1f);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < with.getNumSamples(); ++i)
            ASSERT_NEAR (with.getSample (c, i), tanhModel (plain.getSample (c, i)), 1.0e-4) << "channel " << c << ", sample " << i;
}

TEST (NeuralNetworkE2E, TheStateChunkCarriesTheNodeIntoASecondInstance)
{
    SKIP_UNLESS_NODE_TYPES_BUILT ("math.neural");
    expectStateCarriesTheNetworks (tanhPreset(), "Neural FX");
}

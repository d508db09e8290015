// The engine's neural network: its model kinds, build, weights, clones,
// resets, the PyTorch listing parser, damaged descriptions and weights
// (each a failed result that keeps the previous instances), the holder and
// the run-time target record.

#include "ui/data/NeuralNetwork.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

juce::var parse (const juce::String& json) { return juce::JSON::parse (json); }

std::shared_ptr<NeuralNetwork::ModelFactory> defaultFactory() { return std::make_shared<NeuralNetwork::ModelFactory>(); }

const char* listing = "Sequential(\n"
                      "  (0): Linear(in_features=1, out_features=8, bias=True)\n"
                      "  (1): Tanh()\n"
                      "  (2): Linear(in_features=8, out_features=1, bias=True)\n"
                      ")\n";

// The weights of the listing's model: y = 0.03 + sum (0.7 - 0.15 i) tanh
// ((0.3 (i + 1) - 1.2) x + 0.05 i - 0.2).
juce::String listingWeights()
{
    juce::StringArray w1, b1, w2;

    for (int i = 0; i < 8; ++i)
    {
        w1.add ("[" + juce::String (0.3 * (i + 1) - 1.2) + "]");
        b1.add (juce::String (0.05 * i - 0.2));
        w2.add (juce::String (0.7 - 0.15 * i));
    }

    return "{\"0.weight\": [" + w1.joinIntoString (",") + "], \"0.bias\": [" + b1.joinIntoString (",") + "], \"2.weight\": [["
           + w2.joinIntoString (",") + "]], \"2.bias\": [0.03]}";
}

double listingModel (double x)
{
    auto y = 0.03;

    for (int i = 0; i < 8; ++i)
        y += (0.7 - 0.15 * i) * std::tanh ((0.3 * (i + 1) - 1.2) * x + 0.05 * i - 0.2);

    return y;
}

float run (NeuralNetwork& n, int index, float x)
{
    float y = 0.0f;
    n.process (index, &x, &y);
    return y;
}

NeuralNetwork::Ptr builtListingNetwork()
{
    NeuralNetwork::Ptr n (new NeuralNetwork ("net", defaultFactory()));
    EXPECT_TRUE (n->build (NeuralNetwork::createModelJSONFromText (listing)).wasOk());
    EXPECT_TRUE (n->loadWeights (listingWeights()).wasOk());
    return n;
}

TEST (NeuralNetwork, TheListingParserGivesTheLayersWithActivationsAndNestedNames)
{
    const auto d = NeuralNetwork::createModelJSONFromText (listing);
    ASSERT_EQ (d.size(), 3);

    struct Expected
    {
        const char* name;
        const char* type;
        int inputs, outputs;
        bool activation;
    };

    const Expected expected[] = { { "0", "Linear", 1, 8, false }, { "1", "Tanh", 8, 8, true }, { "2", "Linear", 8, 1, false } };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (d[i]["name"].toString(), expected[i].name) << i;
        EXPECT_EQ (d[i]["type"].toString(), expected[i].type) << i;
        EXPECT_EQ ((int) d[i]["inputs"], expected[i].inputs) << i;
        EXPECT_EQ ((int) d[i]["outputs"], expected[i].outputs) << i;
        EXPECT_EQ ((bool) d[i]["isActivation"], expected[i].activation) << i;
    }

    // A nested container names its layers 0.0, 0.1 and is dropped itself; an
    // activation as the first layer keeps 0 inputs.
    const auto nested = NeuralNetwork::createModelJSONFromText ("Sequential(\n  (0): Sequential(\n    (0): Linear(in_features=2, out_features=3)\n"
                                                                "    (1): ReLU()\n  )\n  (1): Linear(in_features=3, out_features=1)\n)\n");
    ASSERT_EQ (nested.size(), 3);
    EXPECT_EQ (nested[0]["name"].toString(), "0.0");
    EXPECT_EQ (nested[1]["name"].toString(), "0.1");
    EXPECT_EQ ((int) nested[1]["inputs"], 3);
    EXPECT_EQ (nested[2]["name"].toString(), "1");

    const auto first = NeuralNetwork::createModelJSONFromText ("Sequential(\n  (0): Tanh()\n  (1): Linear(in_features=1, out_features=1)\n)");
    ASSERT_EQ (first.size(), 2);
    EXPECT_EQ ((int) first[0]["inputs"], 0);
    EXPECT_FALSE ((bool) first[0]["isActivation"]);
}

TEST (NeuralNetwork, ModelKindsBuildsWeightsClonesAndResets)
{
    // A fresh network: one empty model.
    NeuralNetwork fresh ("fresh", defaultFactory());
    EXPECT_EQ (fresh.getNumInstances(), 1);
    EXPECT_EQ (fresh.getNumInputs(), 0);
    EXPECT_EQ (fresh.loadWeights ("{}").getErrorMessage(), "network is not initialised");
    EXPECT_TRUE (fresh.getModelJSON().isVoid());

    // The listing's model computes what the test computes.
    auto n = builtListingNetwork();
    EXPECT_EQ (n->getNumInputs(), 1);
    EXPECT_EQ (n->getNumOutputs(), 1);

    for (int i = 0; i < 100; ++i)
    {
        const auto x = -1.0f + 0.02f * (float) i;
        ASSERT_NEAR (run (*n, 0, x), listingModel (x), 1.0e-5);
    }

    EXPECT_EQ (n->getModelJSON().size(), 3);

    // A GRU layer fails and the old model still answers.
    const auto before = run (*n, 0, 0.25f);
    EXPECT_EQ (n->build (parse ("[{\"type\": \"GRU\", \"name\": \"0\", \"inputs\": 1, \"outputs\": 1, \"isActivation\": false}]")).getErrorMessage(),
               "Can't create layer with ID GRU");
    EXPECT_EQ (run (*n, 0, 0.25f), before);

    // Conv in a dynamic model refuses its weights by type.
    auto r = juce::Result::ok();
    DynamicModel conv (parse ("[{\"type\": \"Conv\", \"name\": \"0\", \"inputs\": 1, \"outputs\": 1, \"isActivation\": false}]"), r);
    EXPECT_EQ (conv.loadWeights ("{}").getErrorMessage(), "Unknown type Conv");

    // A Keras model refuses weights.
    NeuralNetwork tf ("tf", defaultFactory());
    EXPECT_TRUE (tf.loadTensorFlowModel (parse ("{\"in_shape\": [null, 1], \"layers\": [{\"type\": \"dense\", \"activation\": \"\", "
                                                "\"shape\": [null, 1], \"weights\": [[[2.0]], [1.0]]}]}"))
                     .wasOk());
    EXPECT_FLOAT_EQ (run (tf, 0, 3.0f), 7.0f);
    EXPECT_EQ (tf.loadWeights ("{}").getErrorMessage(), "Tensor Flow models will initialise their weights with the model JSON");

    // Four clones: the same weights, separate state buffers.
    auto four = n->clone (4);
    EXPECT_EQ (four->getNumInstances(), 4);
    EXPECT_EQ (four->getName(), "net");

    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ (run (*four, i, 0.25f), before) << i;

    EXPECT_EQ (n->clone (0)->getNumInstances(), 1) << "a network always keeps one instance";

    // A later load into the source does not reach the clone.
    EXPECT_TRUE (n->loadWeights (listingWeights().replace ("[0.03]", "[1.03]")).wasOk());
    EXPECT_NEAR (run (*n, 0, 0.25f), before + 1.0f, 1.0e-5);
    EXPECT_FLOAT_EQ (run (*four, 0, 0.25f), before);

    // Resets: -1 every instance, beyond the count nothing (and no crash);
    // a build keeps the instance count.
    four->reset (-1);
    four->reset (4);
    four->reset (1000);
    EXPECT_TRUE (four->build (NeuralNetwork::createModelJSONFromText (listing)).wasOk());
    EXPECT_EQ (four->getNumInstances(), 4);
    four->clearModel();
    EXPECT_EQ (four->getNumInstances(), 4);
    EXPECT_EQ (four->getNumInputs(), 0);

    // Out-of-range indexes process nothing.
    float y = 5.0f, x = 1.0f;
    n->process (7, &x, &y);
    EXPECT_EQ (y, 5.0f);
}

TEST (NeuralNetwork, DamagedDescriptionsAndWeightsFailAndKeepThePreviousInstances)
{
    auto n = builtListingNetwork();
    const auto before = run (*n, 0, 0.5f);

    struct Case
    {
        const char* what;
        bool isBuild;
        juce::String input;
        juce::String text;
    };

    const auto weights = listingWeights();
    const Case cases[] = {
        { "truncated weights", false, weights.substring (0, weights.length() / 2), "parse error" },
        { "a 3 x 2 weight for a 2 x 3 layer", true, "[{\"type\":\"Linear\",\"name\":\"0\",\"inputs\":3,\"outputs\":2}]", "" },
        { "a missing bias", false, weights.replace ("\"2.bias\": [0.03]", "\"2.bia\": [0.03]"), "No weights for 2.bias" },
        { "a weight row too short", false, weights.replace ("\"2.weight\": [[", "\"2.weight\": [[1,"), "Weights of layer 2 do not match 1 x 8" },
        { "an empty layer list", true, "[]", "No layers" },
        { "a size of 100000", true, "[{\"type\":\"Linear\",\"name\":\"0\",\"inputs\":1,\"outputs\":100000}]", "Layer size out of range" },
        { "a layer not fed by the one before", true,
          "[{\"type\":\"Linear\",\"name\":\"0\",\"inputs\":1,\"outputs\":2},{\"type\":\"Linear\",\"name\":\"1\",\"inputs\":8,\"outputs\":1}]",
          "Layer 1 takes 8 inputs, the layer before gives 2" },
        { "no array", true, "{\"a\": 1}", "No layers" },
        { "weights that are no object", false, "[1, 2]", "no JSON object" },
    };

    for (const auto& c : cases)
    {
        if (c.isBuild && c.text.isEmpty())
        {
            // The description builds (2 outputs from 3 inputs); weights of
            // the swapped shape do not fit it.
            NeuralNetwork other ("other", defaultFactory());
            ASSERT_TRUE (other.build (parse (c.input)).wasOk());
            EXPECT_EQ (other.loadWeights ("{\"0.weight\": [[1,2],[3,4],[5,6]], \"0.bias\": [0,0]}").getErrorMessage(),
                       "Weights of layer 0 do not match 2 x 3")
                << c.what;
            continue;
        }

        const auto result = c.isBuild ? n->build (parse (c.input)) : n->loadWeights (c.input);
        EXPECT_TRUE (result.failed()) << c.what;
        EXPECT_TRUE (result.getErrorMessage().contains (c.text)) << c.what << ": " << result.getErrorMessage();
        EXPECT_EQ (run (*n, 0, 0.5f), before) << c.what << ": the old instances answer as before";
        EXPECT_EQ (n->getNumInstances(), 1) << c.what;
    }

    // Too many layers.
    juce::Array<juce::var> many;
    for (int i = 0; i < 65; ++i)
        many.add (parse ("{\"type\":\"Tanh\",\"name\":\"x\",\"inputs\":1,\"outputs\":1,\"isActivation\":true}"));

    EXPECT_EQ (n->build (many).getErrorMessage(), "Layer size out of range");

    // A short list of big layers: 2 layers of 4096 x 4096 pass the bound on
    // weights a model may hold, and nothing is allocated for them.
    juce::Array<juce::var> big;
    for (int i = 0; i < 2; ++i)
        big.add (parse ("{\"type\":\"Linear\",\"name\":\"" + juce::String (i) + "\",\"inputs\":4096,\"outputs\":4096}"));

    EXPECT_TRUE (n->build (big).getErrorMessage().startsWith ("Model too large")) << n->build (big).getErrorMessage();
    EXPECT_EQ (run (*n, 0, 0.5f), before);

    // A model within the bound, copied for many users: copies that would
    // pass the bound together are not made (one stands for them).
    juce::Array<juce::var> wide;
    wide.add (parse ("{\"type\":\"Linear\",\"name\":\"0\",\"inputs\":1,\"outputs\":2048}"));
    wide.add (parse ("{\"type\":\"Linear\",\"name\":\"1\",\"inputs\":2048,\"outputs\":1024}"));
    NeuralNetwork large ("large", defaultFactory());
    ASSERT_TRUE (large.build (wide).wasOk());
    EXPECT_EQ (large.clone (8)->getNumInstances(), 8) << "8 copies of 2.1 M weights stay below the bound";
    EXPECT_EQ (large.clone (512)->getNumInstances(), 1) << "512 copies would hold 1.1 G weights";

    // A model JSON that is no JSON text, through the PyTorch load: the
    // description fails first.
    auto* torch = new juce::DynamicObject();
    torch->setProperty ("layers", "nonsense");
    torch->setProperty ("weights", parse (weights));
    EXPECT_EQ (n->loadPytorchModel (juce::var (torch)).getErrorMessage(), "No layers");
    EXPECT_EQ (run (*n, 0, 0.5f), before);

    // A listing that builds with weights that do not fit it: the load fails
    // at the weights, and the model that answered before still answers
    // (not the new layers with their weights left at zero).
    auto* badWeights = new juce::DynamicObject();
    badWeights->setProperty ("layers", "Sequential(\n  (0): Linear(in_features=1, out_features=2, bias=True)\n)\n");
    badWeights->setProperty ("weights", parse ("{\"0.weight\": [[1, 2]], \"0.bias\": [0, 0]}"));
    EXPECT_EQ (n->loadPytorchModel (juce::var (badWeights)).getErrorMessage(), "Weights of layer 0 do not match 2 x 1");
    ASSERT_EQ (n->getNumOutputs(), 1) << "the old instances stay";
    EXPECT_EQ (run (*n, 0, 0.5f), before) << "the old instances answer as before";
}

TEST (NeuralNetwork, APytorchLoadBuildsAndLoadsItsWeights)
{
    NeuralNetwork n ("torch", defaultFactory());
    auto* torch = new juce::DynamicObject();
    torch->setProperty ("layers", listing);
    torch->setProperty ("weights", parse (listingWeights()));
    ASSERT_TRUE (n.loadPytorchModel (juce::var (torch)).wasOk());
    EXPECT_NEAR (run (n, 0, 0.3f), listingModel (0.3f), 1.0e-5);
}

TEST (NeuralNetwork, TheHolderSharesNetworksByNameAndTheyAreRuntimeSources)
{
    NeuralNetwork::Holder holder;
    EXPECT_TRUE (holder.getIdList().isEmpty());

    auto a = holder.getOrCreate ("gain");
    auto b = holder.getOrCreate ("drive");
    EXPECT_EQ (holder.getOrCreate ("gain").get(), a.get());
    EXPECT_EQ (holder.getIdList(), juce::StringArray ({ "gain", "drive" }));

    // The record: type 3, the string hash of the name, no functions.
    const auto c = a->createConnection();
    EXPECT_EQ (c.getType(), 3);
    EXPECT_EQ (c.getType(), (int) runtime_target::RuntimeTarget::NeuralNetwork);
    juce::uint32 h = 0;
    for (auto ch : std::string ("gain"))
        h = 31u * h + (juce::uint32) ch;
    EXPECT_EQ (c.getRuntimeHash(), (int) h);
    EXPECT_EQ (c.connectFunction, nullptr);

    // A creator registered under a name gives that network its first model.
    holder.registerModel ("preset", []
    {
        auto r = juce::Result::ok();
        return new DynamicModel (juce::JSON::parse ("[{\"type\":\"Linear\",\"name\":\"0\",\"inputs\":2,\"outputs\":1}]"), r);
    });
    EXPECT_EQ (holder.getOrCreate ("preset")->getNumInputs(), 2);
    EXPECT_EQ (holder.getOrCreate ("other")->getNumInputs(), 0);

}

} // namespace
} // namespace vantor

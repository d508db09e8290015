// The inference layer: a 1 -> 8 tanh -> 1 model against the test's own
// double computation, the same model read from its Keras JSON, a model of
// several inputs and outputs, the layer descriptions, and damaged Keras
// texts.

#include "platform/neural/NeuralModel.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace vantor::neural
{
namespace
{

// Fixed weights of the 1 -> 8 -> 1 model.
struct SmallNet
{
    // With these values w1 runs from -0.9 to 1.2 and w2 from 0.7 down to -0.35, so both signs
    // occur and a swapped index or a lost sign changes the sum. At i = 3, w1 comes to 0 and that
    // unit gives the constant tanh (-0.05).
    double w1[8], b1[8], w2[8], b2 = 0.03;

    SmallNet()
    {
        for (int i = 0; i < 8; ++i)
        {
            w1[i] = 0.3 * (i + 1) - 1.2;
            b1[i] = 0.05 * i - 0.2;
            w2[i] = 0.7 - 0.15 * i;
        }
    }

    // The reference value: b2 plus the eight weighted tanh terms, all in double and without any
    // call into Model, so an error in the layers can't cancel itself out in the comparison.
    double run (double x) const
    {
        auto y = b2;

        for (int i = 0; i < 8; ++i)
            y += w2[i] * std::tanh (w1[i] * x + b1[i]);

        return y;
    }

    std::unique_ptr<Model> build() const
    {
        auto m = std::make_unique<Model> (1);
        auto d1 = std::make_unique<Dense> (1, 8);
        auto d2 = std::make_unique<Dense> (8, 1);

        for (int i = 0; i < 8; ++i)
        {
            // setWeight takes the output index first, then the input index: the 1 -> 8 layer
            // varies the first, the 8 -> 1 layer the second.
            d1->setWeight (i, 0, (float) w1[i]);
            d1->setBias (i, (float) b1[i]);
            d2->setWeight (0, i, (float) w2[i]);
        }

        // The bias has to be set before the moves below, which leave d1 and d2 null.
        d2->setBias (0, (float) b2);
        m->addLayer (std::move (d1));
        m->addLayer (std::make_unique<Activation> (Layer::Kind::Tanh, 8));
        m->addLayer (std::move (d2));
        return m;
    }

    nlohmann::json keras() const
    {
        // Keras stores a kernel as [input][output], the reverse of setWeight's order. So kernel1
        // is one row of eight values and kernel2 is eight rows of one.
        nlohmann::json kernel1 = nlohmann::json::array(), bias1 = nlohmann::json::array(), kernel2 = nlohmann::json::array();
        nlohmann::json row = nlohmann::json::array();

        for (int i = 0; i < 8; ++i)
        {
            row.push_back (w1[i]);
            bias1.push_back (b1[i]);
            kernel2.push_back (nlohmann::json::array ({ w2[i] }));
        }

        kernel1.push_back (row);

        // The last entry of each shape carries the size; the null entries before it are dimensions
        // left open. The first dense layer names its tanh itself, where build() adds a separate
        // Activation layer.
        return { { "in_shape", { nullptr, nullptr, 1 } },
                 { "layers",
                   { { { "type", "dense" }, { "activation", "tanh" }, { "shape", { nullptr, nullptr, 8 } }, { "weights", { kernel1, bias1 } } },
                     { { "type", "dense" }, { "activation", "" }, { "shape", { nullptr, nullptr, 1 } }, { "weights", { kernel2, { b2 } } } } } } };
    }
};

TEST (NeuralModel, ASmallTanhModelMatchesTheDoubleComputationAndItsKerasJson)
{
    const SmallNet net;
    auto built = net.build();

    auto result = juce::Result::ok();
    auto read = parseKerasJson (net.keras(), result);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    ASSERT_NE (read, nullptr);
    EXPECT_EQ (read->getInSize(), 1);
    EXPECT_EQ (read->getOutSize(), 1);

    for (int i = 0; i < 1000; ++i)
    {
        // The points run from -2 (i = 0) to 2 (i = 999). The reference gets the value already
        // rounded to float, so the tolerance covers only the arithmetic of the model and not the
        // rounding of its input.
        const auto x = -2.0 + 4.0 * i / 999.0;
        const auto in = (float) x;
        const auto expected = net.run ((double) in);
        ASSERT_NEAR (*built->forward (&in), expected, 1.0e-5) << x;
        ASSERT_NEAR (*read->forward (&in), expected, 1.0e-5) << x;
    }

    // The descriptions: dense and activation layers with their sizes.
    const auto d = getLayerDescriptions (*built);
    // Asserted rather than expected, since the lines below index three entries.
    ASSERT_EQ (d.size(), 3);
    EXPECT_EQ (d[0]["type"].toString(), "Linear");
    EXPECT_EQ (d[0]["name"].toString(), "dense");
    EXPECT_EQ ((int) d[0]["outputs"], 8);
    EXPECT_FALSE ((bool) d[0]["isActivation"]);
    EXPECT_EQ (d[1]["type"].toString(), "Tanh");
    EXPECT_TRUE ((bool) d[1]["isActivation"]);
    EXPECT_EQ ((int) d[1]["inputs"], 8);
    EXPECT_EQ ((int) d[2]["inputs"], 8);
    EXPECT_EQ ((int) d[2]["outputs"], 1);
}

TEST (NeuralModel, AFrameOfFourInputsGivesTwoOutputsThroughEachActivation)
{
    Model m (4);
    auto d = std::make_unique<Dense> (4, 2);

    for (int i = 0; i < 4; ++i)
    {
        d->setWeight (0, i, 1.0f);
        // Output 1 weighs the inputs by 0, -1, -2, -3, so a mix-up of inputs would show: 0.5 - (1
        // x 2 + 2 x 3 + 3 x 4) = -19.5. Output 0 is the plain sum 10; its bias is not set here, so
        // the exact result also needs a new Dense to start with bias 0.
        d->setWeight (1, i, (float) -i);
    }

    d->setBias (1, 0.5f);
    m.addLayer (std::move (d));
    EXPECT_EQ (m.getOutSize(), 2);

    const float frame[] = { 1.0f, 2.0f, 3.0f, 4.0f };
    const auto* y = m.forward (frame);
    EXPECT_FLOAT_EQ (y[0], 10.0f);
    EXPECT_FLOAT_EQ (y[1], 0.5f - (2.0f + 6.0f + 12.0f));

    struct Case
    {
        Layer::Kind kind;
        float in, out;
    };

    // Each activation runs alone in a model of size 1. ReLU is tried on both sides of zero; the
    // sigmoid of 0 is 1 / (1 + 1) = 0.5.
    const Case cases[] = { { Layer::Kind::ReLU, -1.5f, 0.0f }, { Layer::Kind::ReLU, 2.0f, 2.0f },
                           { Layer::Kind::Sigmoid, 0.0f, 0.5f }, { Layer::Kind::Tanh, 0.5f, std::tanh (0.5f) } };

    for (const auto& c : cases)
    {
        Model a (1);
        a.addLayer (std::make_unique<Activation> (c.kind, 1));
        EXPECT_FLOAT_EQ (*a.forward (&c.in), c.out) << (int) c.kind;
    }
}

TEST (NeuralModel, DamagedKerasJsonGivesAFailedResultAndNoModel)
{
    const SmallNet net;

    // The damage is done in place to a valid description, and text is a part of the message the
    // parser must then give.
    struct Case
    {
        const char* what;
        std::function<void (nlohmann::json&)> damage;
        const char* text;
    };

    // In weights, index 0 is the kernel and index 1 the bias. The sizes in the messages read
    // outputs x inputs: a ninth value in the first kernel's only row no longer fits 8 x 1.
    const Case cases[] = {
        { "no layers key", [] (nlohmann::json& j) { j.erase ("layers"); }, "in_shape" },
        { "empty layers", [] (nlohmann::json& j) { j["layers"] = nlohmann::json::array(); }, "No layers" },
        { "huge input", [] (nlohmann::json& j) { j["in_shape"] = { nullptr, 100000 }; }, "Layer size out of range" },
        { "kernel of wrong shape", [] (nlohmann::json& j) { j["layers"][0]["weights"][0][0].push_back (1.0); }, "do not match 8 x 1" },
        { "bias missing", [] (nlohmann::json& j) { j["layers"][1]["weights"].erase (1); }, "do not match 1 x 8" },
        { "a weight as text", [] (nlohmann::json& j) { j["layers"][1]["weights"][0][0][0] = "x"; }, "no numbers" },
        { "unknown layer", [] (nlohmann::json& j) { j["layers"][1]["type"] = "gru"; }, "Can't create layer with ID gru" },
        { "unknown activation", [] (nlohmann::json& j) { j["layers"][0]["activation"] = "elu"; }, "Unknown activation elu" },
    };

    for (const auto& c : cases)
    {
        // A fresh description for each case, so that damages don't add up and each message comes
        // from its own cause.
        auto j = net.keras();
        c.damage (j);
        auto result = juce::Result::ok();
        EXPECT_EQ (parseKerasJson (j, result), nullptr) << c.what;
        EXPECT_TRUE (result.getErrorMessage().contains (c.text)) << c.what << ": " << result.getErrorMessage();
    }

    // Too many layers.
    auto j = net.keras();
    // The two dense layers are already there, so maxNumLayers more exceed the limit however the
    // parser counts the tanh inside the first one.
    for (int i = 0; i < maxNumLayers; ++i)
        j["layers"].push_back ({ { "type", "activation" }, { "activation", "relu" } });

    auto result = juce::Result::ok();
    EXPECT_EQ (parseKerasJson (j, result), nullptr);
    EXPECT_EQ (result.getErrorMessage(), "Layer size out of range");
}

} // namespace
} // namespace vantor::neural

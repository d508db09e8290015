#include "tests/nodes/control/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace nodalis;
using namespace nodalis::test;
using namespace nodalis::control::multilogic;

namespace
{
using Values = std::vector<double>;
using MakeProbe = std::unique_ptr<AnyControlProbe> (*)();

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The value the 1-voice build sent last after its inputs were set in
// parameter order (NaN when it sent nothing).
template <typename T>
double lastSentInOrder (const Values& inputs)
{
    ControlProbe<Multi<1, T>> p;

    for (size_t i = 0; i < inputs.size(); ++i)
        p.declarations.getReference ((int) i).callback.call (inputs[i]);

    const auto sent = p.take();
    return sent.empty() ? nan : sent.back();
}

void expectValues (const Values& actual, const Values& expected)
{
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1.0e-7) << "value " << i;
}
} // namespace

//==============================================================================
TEST (ControlLogicNodes, ArithmeticNodesSendTheirFormulaFromTheOneVoiceBuild)
{
    struct Case
    {
        const char* node;
        double (*send) (const Values&);
        Values inputs;
        double expected;
    };

    const std::vector<Case> cases {
        { "pma", lastSentInOrder<pma>, { 0.5, 1, 0.7 }, 1.0 },
        { "pma_unscaled", lastSentInOrder<pma_unscaled>, { 0.5, 1, 0.7 }, 1.2 },
        { "pma", lastSentInOrder<pma>, { 1, 1, 1 }, 1.0 },
        { "pma_unscaled", lastSentInOrder<pma_unscaled>, { 1, 1, 1 }, 2.0 },
        { "pma", lastSentInOrder<pma>, { 0.3, -1, 0 }, 0.0 },
        { "pma", lastSentInOrder<pma>, { 0.3, -1, 1 }, 0.7 },
        { "bipolar", lastSentInOrder<bipolar>, { 0.75, 1, 2 }, 0.625 },
        { "bipolar", lastSentInOrder<bipolar>, { 0.25, 1, 2 }, 0.375 },
        { "bipolar", lastSentInOrder<bipolar>, { 0.75, 1, 1 }, 0.75 },
        { "bipolar", lastSentInOrder<bipolar>, { 0.75, -1, 1 }, 0.25 },
        { "bipolar", lastSentInOrder<bipolar>, { 1, 1, 2 }, 1.0 },
        { "bipolar", lastSentInOrder<bipolar>, { 0.5, 1, 2 }, 0.5 },
        { "blend", lastSentInOrder<blend>, { 0.25, 0.2, 0.6 }, 0.3 },
        { "intensity", lastSentInOrder<intensity>, { 0.3, 0 }, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.node) + " " + juce::String (c.inputs[0]) + ", " + juce::String (c.inputs[1]));
        EXPECT_NEAR (c.send (c.inputs), c.expected, 1.0e-12);
    }

    // "Intensity" is kept within 0 ... 1.
    for (const auto& [set, stored] : std::vector<std::pair<double, double>> { { 1.5, 1.0 }, { -3.0, 0.0 } })
    {
        ControlProbe<Multi<1, intensity>> p;
        p.set ("Value", 0.25);
        p.set ("Intensity", set);
        EXPECT_EQ (p.node->getUIData().intensityValue.load(), stored) << set;
        EXPECT_DOUBLE_EQ (p.take().back(), stored * 0.25 + 1.0 - stored) << set;
    }
}

TEST (ControlLogicNodes, MinmaxMapsTheValueIntoItsRangeAndSnapsIt)
{
    // Minimum, Maximum, Step, Skew, Polarity, Value -> sent.
    struct Case
    {
        Values range; // Minimum, Maximum, Step, Skew, Polarity (empty: the defaults)
        double value;
        double expected;
    };

    const std::vector<Case> cases {
        { {}, 0.3, 0.3 },
        { { 0, 1, 0.25, 1, 0 }, 0.3, 0.25 },
        { { 0.25, 0.75, 0.25, 1, 0 }, 0.5, 0.5 },
        { { 0.25, 0.75, 0.25, 1, 0 }, 0.6, 0.5 },
        { { 0, 1, 0, 1, 1 }, 0.25, 0.75 },
        { { 0.2, 0.8, 0, 1, 1 }, 0.25, 0.65 },
        { { 0, 1, 0, 2, 0 }, 0.5, 0.7071068 },
        { { 0.8, 0.2, 0, 1, 0 }, 0.0, 0.8 },
        { { 0.8, 0.2, 0, 1, 0 }, 0.5, 0.8 },
        { { 0.8, 0.2, 0, 1, 0 }, 1.0, 0.8 },
    };

    const char* names[] = { "Minimum", "Maximum", "Step", "Skew", "Polarity" };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.range.empty() ? "defaults" : "range") + ", value " + juce::String (c.value));
        ControlProbe<Multi<1, minmax>> p;

        for (size_t i = 0; i < c.range.size(); ++i)
            p.set (names[i], c.range[i]);

        p.take();
        p.set ("Value", c.value);
        const auto sent = p.take();
        ASSERT_EQ (sent.size(), 1u);
        EXPECT_NEAR (sent[0], c.expected, 1.0e-7);
    }

    // "Skew" is kept within 0.1 ... 10: 20 maps as 10 does, 0 as 0.1.
    for (const auto& [set, actsAs] : std::vector<std::pair<double, double>> { { 20.0, 10.0 }, { 0.0, 0.1 } })
    {
        ControlProbe<Multi<1, minmax>> p;
        p.set ("Skew", set);
        EXPECT_DOUBLE_EQ (p.node->getUIData().skew.load(), actsAs);
        p.set ("Value", 0.5);
        EXPECT_NEAR (p.take().back(), std::exp (std::log (0.5) / actsAs), 1.0e-12) << set;
    }

    // The identity flag follows the range (the step takes no part).
    ControlProbe<Multi<1, minmax>> p;
    EXPECT_FALSE (p.node->getUIData().identity.load()) << "cleared at construction";
    p.set ("Step", 0.25);
    EXPECT_TRUE (p.node->getUIData().identity.load());
    p.set ("Polarity", 1.0);
    EXPECT_FALSE (p.node->getUIData().identity.load());
    p.set ("Polarity", 0.0);
    p.set ("Maximum", 0.9);
    EXPECT_FALSE (p.node->getUIData().identity.load());
}

//==============================================================================
TEST (ControlLogicNodes, EventLogicSendsWhatItsRulesLetThrough)
{
    struct Step
    {
        const char* parameter; // "reset": the table's reset slot
        double value;
        Values sent;
    };

    struct Case
    {
        const char* name;
        MakeProbe make;
        std::vector<Step> steps;
    };

    const std::vector<Case> cases {
        { "bang", makeProbe<Multi<1, bang>>,
          { { "Value", 0.8, {} }, { "Bang", 1, { 0.8 } }, { "Bang", 1, { 0.8 } }, { "Bang", 0, {} } } },
        { "bang, a new value waits for the next bang", makeProbe<Multi<1, bang>>,
          { { "Value", 0.3, {} }, { "Bang", 1, { 0.3 } }, { "Value", 0.7, {} }, { "Bang", 1, { 0.7 } } } },
        { "change", makeProbe<Multi<1, change>>,
          { { "Value", 0.3, { 0.3 } }, { "Value", 0.3, {} }, { "Value", 0.4, { 0.4 } } } },
        { "logic_op AND from a reset", makeProbe<Multi<1, logic_op>>,
          { { "reset", 0, {} }, { "Left", 1, {} }, { "Right", 1, { 1 } }, { "Left", 0, { 0 } }, { "Left", 0, {} }, { "Left", 1, { 1 } },
            { "Left", 1, {} } } },
        { "logic_op operators limited, a change always sends", makeProbe<Multi<1, logic_op>>,
          { { "Left", 1, {} }, { "Right", 1, { 1 } }, { "Operator", 7, { 0 } }, { "Operator", 7, { 0 } }, { "Operator", -3, { 1 } } } },
        { "logic_op OR", makeProbe<Multi<1, logic_op>>,
          { { "Operator", 1, { 0 } }, { "Left", 1, {} }, { "Right", 0, { 1 } } } },
        { "logic_op XOR", makeProbe<Multi<1, logic_op>>,
          { { "Operator", 2, { 0 } }, { "Left", 1, {} }, { "Right", 0, { 1 } }, { "Right", 1, { 0 } } } },
        { "logic_op reset keeps the operator", makeProbe<Multi<1, logic_op>>,
          { { "Operator", 1, { 0 } }, { "Left", 1, {} }, { "Right", 1, { 1 } }, { "reset", 0, {} }, { "Left", 0, {} }, { "Right", 1, { 1 } } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = c.make();

        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            SCOPED_TRACE ("step " + juce::String ((int) i) + ": " + c.steps[i].parameter);

            if (juce::String (c.steps[i].parameter) == "reset")
                p->reset();
            else
                p->set (c.steps[i].parameter, c.steps[i].value);

            expectValues (p->take(), c.steps[i].sent);
            p->block();
            EXPECT_TRUE (p->take().empty()) << "a block after the setter sends nothing more";
        }
    }

    // A 256-voice change: the flag is overwritten, not accumulated. 0.5 is
    // held (each voice sent it), then 0.6 and 0.6 again come in before the
    // voice renders: the second equals the stored value, so nothing goes out.
    ControlProbe<Multi<256, change>> p;
    p.prepare();
    p.set ("Value", 0.5);

    for (int v = 0; v < 4; ++v)
        p.block (64, v);

    expectValues (p.take(), { 0.5, 0.5, 0.5, 0.5 });
    p.set ("Value", 0.6);
    p.set ("Value", 0.6);
    p.block (64, 2);
    EXPECT_TRUE (p.take().empty());
}

//==============================================================================
TEST (ControlLogicNodes, DelayCableSendsAfterItsSampleCountInItsOwnVoice)
{
    struct Case
    {
        const char* name;
        double delay;
        std::function<void (ControlProbe<Multi<1, delay_cable>>&)> run;
    };

    auto sendsInBlock = [] (int blockSize, int expectedBlock)
    {
        return [=] (ControlProbe<Multi<1, delay_cable>>& p)
        {
            p.set ("Value", 0.4);
            EXPECT_TRUE (p.take().empty()) << "never inside the setter";

            for (int b = 1; b <= expectedBlock; ++b)
            {
                p.block (blockSize);
                expectValues (p.take(), b == expectedBlock ? Values { 0.4 } : Values {});
            }

            p.block (blockSize);
            EXPECT_TRUE (p.take().empty()) << "once";
        };
    };

    const std::vector<Case> cases {
        { "100 in blocks of 64", 100.0, sendsInBlock (64, 2) },
        { "1000 in blocks of 512", 1000.0, sendsInBlock (512, 2) },
        { "0 at the next block", 0.0, sendsInBlock (64, 1) },
        { "1000 in frames", 1000.0, [] (ControlProbe<Multi<1, delay_cable>>& p)
          {
              p.set ("Value", 0.4);

              for (int i = 1; i < 1000; ++i)
                  p.frame();

              EXPECT_TRUE (p.take().empty());
              p.frame();
              expectValues (p.take(), { 0.4 });
          } },
        { "a second value restarts the countdown", 100.0, [] (ControlProbe<Multi<1, delay_cable>>& p)
          {
              p.set ("Value", 0.4);
              p.block (64);
              p.set ("Value", 0.6);
              p.block (64);
              EXPECT_TRUE (p.take().empty()) << "64 samples since the second value";
              p.block (64);
              expectValues (p.take(), { 0.6 });
          } },
        { "a reset leaves the countdown running", 100.0, [] (ControlProbe<Multi<1, delay_cable>>& p)
          {
              p.set ("Value", 0.4);
              p.block (64);
              p.reset();
              p.block (64);
              expectValues (p.take(), { 0.4 });
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ControlProbe<Multi<1, delay_cable>> p;
        p.set ("DelayTimeSamples", c.delay);
        c.run (p);
    }

    // 256 voices: each record counts in its own voice's calls only.
    ControlProbe<Multi<256, delay_cable>> p;
    p.prepare();
    p.set ("DelayTimeSamples", 100.0);
    p.set ("Value", 0.4);
    p.block (64, 3);
    p.block (64, 3);
    expectValues (p.take(), { 0.4 });
    p.block (64, 5);
    EXPECT_TRUE (p.take().empty()) << "voice 5 counted its first block only";
    p.block (64, 5);
    expectValues (p.take(), { 0.4 });
    p.block (64);
    EXPECT_TRUE (p.take().empty()) << "no voice rendering: nothing counts, nothing goes";
}

//==============================================================================
TEST (ControlLogicNodes, VoicesKeepTheirRecordsAndSendOnceEach)
{
    // Set while no voice renders: stored in every record, sent by none.
    ControlProbe<Multi<256, pma>> p;
    p.prepare();
    p.set ("Value", 0.3);
    EXPECT_TRUE (p.take().empty());

    for (int v = 0; v < 256; ++v)
        ASSERT_EQ (p.node->getRecord (v).value.load(), 0.3) << v;

    for (int v : { 0, 17, 255 })
    {
        p.block (64, v);
        expectValues (p.take(), { 0.3 });
        p.block (64, v);
        p.frame (v);
        EXPECT_TRUE (p.take().empty()) << "voice " << v << " stays quiet";
    }

    // Set inside a voice's rendering: that voice's record only, sent at once.
    p.handler.voiceIndex = 9;
    p.set ("Add", 0.5);
    p.handler.voiceIndex = -1;
    expectValues (p.take(), { 0.8 });
    EXPECT_EQ (p.node->getRecord (9).add.load(), 0.5);
    EXPECT_EQ (p.node->getRecord (10).add.load(), 0.0);

    // Before its first prepare a 256-voice node never sends.
    ControlProbe<Multi<256, pma>> unprepared;
    unprepared.set ("Value", 0.7);
    unprepared.block (64, 4);
    EXPECT_TRUE (unprepared.take().empty());
    EXPECT_EQ (unprepared.node->getRecord (200).value.load(), 0.7);

    // The 1-voice build sends inside the setter and nothing at the next block.
    ControlProbe<Multi<1, pma>> mono;
    mono.set ("Value", 0.6);
    expectValues (mono.take(), { 0.6 });
    mono.block();
    EXPECT_TRUE (mono.take().empty());

    // The value a parameter holds, set again: sent again, except where the
    // record decides otherwise.
    struct Again
    {
        const char* node;
        MakeProbe make;
        const char* parameter;
        double value;
        bool sendsAgain;
        const char* otherInput; // set first (logic_op's inputs count once the other one was set)
    };

    const std::vector<Again> again {
        { "pma", makeProbe<Multi<1, pma>>, "Multiply", 0.5, true, nullptr },
        { "pma_unscaled", makeProbe<Multi<1, pma_unscaled>>, "Add", 0.5, true, nullptr },
        { "minmax", makeProbe<Multi<1, minmax>>, "Minimum", 0.1, true, nullptr },
        { "bipolar", makeProbe<Multi<1, bipolar>>, "Scale", 0.5, true, nullptr },
        { "blend", makeProbe<Multi<1, blend>>, "Alpha", 0.5, true, nullptr },
        { "intensity", makeProbe<Multi<1, intensity>>, "Intensity", 0.5, true, nullptr },
        { "logic_op", makeProbe<Multi<1, logic_op>>, "Operator", 1, true, nullptr },
        { "bang", makeProbe<Multi<1, bang>>, "Bang", 1, true, nullptr },
        { "change", makeProbe<Multi<1, change>>, "Value", 0.5, false, nullptr },
        { "logic_op", makeProbe<Multi<1, logic_op>>, "Left", 1, false, "Right" },
        { "logic_op", makeProbe<Multi<1, logic_op>>, "Right", 1, false, "Left" },
        { "bang", makeProbe<Multi<1, bang>>, "Value", 0.5, false, nullptr },
    };

    for (const auto& c : again)
    {
        SCOPED_TRACE (juce::String (c.node) + "." + c.parameter);
        auto probe = c.make();

        if (c.otherInput != nullptr)
            probe->set (c.otherInput, 0.0);

        probe->set (c.parameter, c.value);
        probe->take();
        probe->set (c.parameter, c.value);
        EXPECT_EQ (probe->take().size(), c.sendsAgain ? 1u : 0u);
    }
}

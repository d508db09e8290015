/*
 * Drives the control nodes through their parameter callbacks and compares what they send with
 * worked numbers. Most tests use a ControlProbe: set() or a direct callback call feeds the node,
 * block() and frame() let time pass for one voice or for none, and take() hands over what was sent
 * since the previous take(). Because take() empties the list, adding or dropping one shifts values
 * between expectations. A 256-voice build needs prepare() and a rendering voice before it sends.
 * Other tests place nodes in an EnvelopeNetwork to check registration, declarations, errors and
 * feedback.
 */
#include "tests/nodes/control/ControlTestSupport.h"

#include "nodes/graph/ModulationSourceBaseComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <typeinfo>
#include <limits>

using namespace nodalis;
using namespace nodalis::test;
using namespace nodalis::control::multilogic;

namespace
{
using Values = std::vector<double>;
using MakeProbe = std::unique_ptr<AnyControlProbe> (*)();

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The value the 1-voice build sent last after its inputs were set in
// parameter order (NaN when it sent nothing).
template <typename T>
double lastSentInOrder (const Values& inputs)
{
    ControlProbe<Multi<1, T>> p;

    // Inputs go in by position, so a case must list them in declaration order, which for blend is
    // Alpha, Value1, Value2. Earlier inputs send too: from its defaults (Multiply 1, Add 0), pma
    // with { 0.5, 1, 0.7 } sends 0.5, 0.5 and then 1.0, and only the 1.0 is returned.
    for (size_t i = 0; i < inputs.size(); ++i)
        p.declarations.getReference ((int) i).callback.call (inputs[i]);

    const auto sent = p.take();
    // NaN fails every EXPECT_NEAR, because the difference is NaN and compares false. A node that
    // sends nothing therefore cannot pass by accident.
    return sent.empty() ? notANumber : sent.back();
}

// What the 1-voice build sent for the last of its inputs (set in parameter
// order).
template <typename T>
Values sentForTheLastInput (const Values& inputs)
{
    ControlProbe<Multi<1, T>> p;

    for (size_t i = 0; i < inputs.size(); ++i)
    {
        // Emptying the probe right before the final call leaves only that call's output to return.
        // With an empty input list the loop does not run at all.
        if (i + 1 == inputs.size())
            p.take();

        p.declarations.getReference ((int) i).callback.call (inputs[i]);
    }

    return p.take();
}

void expectValues (const Values& actual, const Values& expected)
{
    // A size mismatch leaves this helper at once, which keeps the loop below from reading past the
    // shorter list. It does not end the calling test, which continues with its next statement.
    // ASSERT_EQ also requires the function to return void.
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
        // A plain function pointer to a helper instantiated for one node type, so different node
        // types fit into the same table.
        double (*send) (const Values&);
        Values inputs;
        double expected;
    };

    // pma and pma_unscaled both work out Value * Multiply + Add, but pma limits the result to 0
    // ... 1: 0.5 * 1 + 0.7 goes out as 1.0 from one and 1.2 from the other. The bipolar rows bend
    // around the centre: 0.75 is 0.5 on a -1 ... 1 scale, Gamma 2 makes that 0.25, and 0.5 + 0.25
    // / 2 = 0.625. Below the centre the sign survives the power, so 0.25 gives 0.375. For blend,
    // 0.2 + 0.25 * (0.6 - 0.2) = 0.3.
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
        // The trace text reads the first two inputs, so a row needs at least two of them.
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
        // The expected output is built from the limited intensity, not the one that was set: 1.5
        // is stored as 1 and sends 0.25, while -3 is stored as 0 and sends 1.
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

    // Polarity flips the value before it is scaled: 0.25 becomes 0.75, and 0.2 + 0.75 * 0.6 =
    // 0.65. Snapping comes after scaling: 0.6 lands on 0.25 + 0.6 * 0.5 = 0.55 and goes to the
    // nearest step, 0.5. Skew 2 takes the square root, so 0.5 gives 0.7071068. With a Minimum
    // above the Maximum, the inputs 0, 0.5 and 1 give the Minimum, 0.8.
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

    // These names match the order of the range lists, which differs from the declaration order,
    // where Skew comes before Step. The range therefore has to be set by name and not by index.
    const char* names[] = { "Minimum", "Maximum", "Step", "Skew", "Polarity" };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.range.empty() ? "defaults" : "range") + ", value " + juce::String (c.value));
        ControlProbe<Multi<1, minmax>> p;

        for (size_t i = 0; i < c.range.size(); ++i)
            p.set (names[i], c.range[i]);

        // Setting a range parameter sends a value as well. Dropping those here lets the test
        // demand exactly one value for the "Value" call.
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
        // The curve is the value to the power of 1 / skew, written as exp (log (value) / skew).
        // For 0.5 a skew of 10 gives about 0.933, and a skew of 0.1 gives 0.5 to the power of 10,
        // about 0.00098.
        EXPECT_NEAR (p.take().back(), std::exp (std::log (0.5) / actsAs), 1.0e-12) << set;
    }

    // The identity flag follows the range (the step takes no part).
    ControlProbe<Multi<1, minmax>> p;
    // The flag is worked out when a range parameter is set, not when the node is built. A new node
    // reports false even with its default 0 ... 1 range, and setting Step is enough to refresh the
    // flag.
    EXPECT_FALSE (p.node->getUIData().isIdentity()) << "cleared at construction";
    p.set ("Step", 0.25);
    EXPECT_TRUE (p.node->getUIData().isIdentity());
    p.set ("Polarity", 1.0);
    EXPECT_FALSE (p.node->getUIData().isIdentity());
    p.set ("Polarity", 0.0);
    p.set ("Maximum", 0.9);
    EXPECT_FALSE (p.node->getUIData().isIdentity());
}

//==============================================================================
TEST (ControlLogicNodes, EventLogicSendsWhatItsRulesLetThrough)
{
    struct Step
    {
        const char* parameter; // "reset": the table's reset slot
        double value;
        // The complete output of the step: an empty list means that the step must stay silent, not
        // that its output is ignored.
        Values sent;
    };

    struct Case
    {
        const char* name;
        // Creates the probe behind the AnyControlProbe interface, which hides the node type from
        // the table. Each case gets its own new probe, so no state carries over from the case
        // before.
        MakeProbe make;
        std::vector<Step> steps;
    };

    // logic_op's inputs stay silent until both were set since construction or the last reset, and
    // setting an input to the value it holds sends nothing. Operator sends either way and is
    // limited to 0 ... 2: 7 acts as XOR, so 1 and 1 give 0, and -3 acts as AND, which gives 1. In
    // the last case Left 0 and Right 1 give 1 only because OR outlived the reset; AND would give
    // 0.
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

            // Taken before the block runs, so a value that arrived with the block instead of
            // inside the setter would be missing here and turn up in the check below.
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
    // Voice 2 already sent its 0.5 in the loop above, so no older value is waiting in its record
    // and the silence can only come from the repeated 0.6.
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

    // Builds the run function for a delay that ends within a given block. The expected block is
    // the first one whose end reaches the delay: 2 * 64 = 128 covers 100 samples, and 2 * 512 =
    // 1024 covers 1000. A delay of 0 still waits for block 1. The inner lambda copies both
    // numbers, because the parameters are gone by the time it is called.
    auto sendsInBlock = [] (int blockSize, int expectedBlock)
    {
        return [=] (ControlProbe<Multi<1, delay_cable>>& p)
        {
            p.set ("Value", 0.4);
            EXPECT_TRUE (p.take().empty()) << "never inside the setter";

            for (int b = 1; b <= expectedBlock; ++b)
            {
                p.block (blockSize);
                // The blocks on the way are checked too, so a value that goes out too early fails
                // as well as one that comes late.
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

              // Starting at 1 gives 999 frames, one short of the delay. The single frame after the
              // check is the 1000th and has to send, which pins the count to the exact sample.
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
              // Had the first countdown gone on, 64 + 64 = 128 samples would have passed the 100
              // here and something would go out. With the restart 0.6 has waited 64 samples now
              // and 128 after the next block, and 0.4 is dropped.
              p.block (64);
              EXPECT_TRUE (p.take().empty()) << "64 samples since the second value";
              p.block (64);
              expectValues (p.take(), { 0.6 });
          } },
        { "a reset leaves the countdown running", 100.0, [] (ControlProbe<Multi<1, delay_cable>>& p)
          {
              p.set ("Value", 0.4);
              p.block (64);
              // The reset falls at sample 64 of 100. The next block ends at 128 and still sends
              // 0.4, so neither the count nor the held value was cleared.
              p.reset();
              p.block (64);
              expectValues (p.take(), { 0.4 });
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ControlProbe<Multi<1, delay_cable>> p;
        // The delay is set before the case runs, so the values set inside the run function already
        // count against it.
        p.set ("DelayTimeSamples", c.delay);
        c.run (p);
    }

    // 256 voices: each record counts in its own voice's calls only.
    ControlProbe<Multi<256, delay_cable>> p;
    p.prepare();
    p.set ("DelayTimeSamples", 100.0);
    p.set ("Value", 0.4);
    // The value was set with no voice rendering, which started the countdown for voices 3 and 5
    // alike. Voice 3 reaches 128 samples in its two calls and sends. Voice 5 gained nothing from
    // those calls and needs two blocks of its own.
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

    // The assertion stops the test at the first wrong record, which avoids up to 256 failures with
    // the same cause.
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ (p.node->getRecord (v).value.load(), 0.3) << v;

    for (int v : { 0, 17, 255 })
    {
        p.block (64, v);
        expectValues (p.take(), { 0.3 });
        // A voice's first call sends the waiting value and clears its mark. A block and then a
        // frame follow, because either kind of call could send it a second time.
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
    // Storing works without preparation and only the sending depends on it: record 200 holds 0.7
    // although the block for voice 4 sends nothing.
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

        // Without the other input logic_op would be silent because it is still waiting for it, and
        // the row would pass without testing the repeated value.
        if (c.otherInput != nullptr)
            probe->set (c.otherInput, 0.0);

        probe->set (c.parameter, c.value);
        // Throws away whatever the first call sent, so the count below belongs to the second,
        // identical call. "change" and logic_op's inputs stay silent because the value is already
        // held, while bang's Value sends nothing on its own in any case.
        probe->take();
        probe->set (c.parameter, c.value);
        EXPECT_EQ (probe->take().size(), c.sendsAgain ? 1u : 0u);
    }
}

//==============================================================================
TEST (ControlLogicNodes, VoiceBangSendsItsValueAtEveryNoteOnOfAPolyphonicNetwork)
{
    using Type = vantor::VantorEvent::Type;
    ControlProbe<control::voice_bang<holder>> p;
    p.prepare (true);

    // Two values in a row show that the node keeps the latest: the note-ons below send 0.75 and
    // not 0.25.
    p.set ("Value", 0.25);
    p.set ("Value", 0.75);
    EXPECT_TRUE (p.take().empty()) << "the value alone sends nothing";

    // Two of the four events are note-ons, which gives two sends. The note-off and the controller
    // event add none. The values go out from handleEvent() itself, with no block in between.
    for (auto type : { Type::NoteOn, Type::NoteOff, Type::Controller, Type::NoteOn })
    {
        vantor::VantorEvent e (type, 60, 100, 1);
        p.node->handleEvent (e);
    }

    expectValues (p.take(), { 0.75, 0.75 });

    // Without voice rendering (a monophonic network, or no handler at all)
    // preparation fails with error 16.
    for (const bool withHandler : { true, false })
    {
        VoiceHandler mono (false);
        try
        {
            // The failure line after this call is reached only if prepare() returns normally. The
            // catch takes nothing but Error, so an exception of another type would not be mistaken
            // for the expected one.
            p.node->prepare ({ 44100.0, 64, 1, withHandler ? &mono : nullptr });
            ADD_FAILURE() << "prepared without voices";
        }
        catch (const Error& e)
        {
            EXPECT_EQ (e.code, 16);
        }
    }

    // In a monophonic network the node records the error and its text.
    EnvelopeNetwork net ({ node ("vb", "control.voice_bang") }, false);
    ASSERT_NE (net["vb"], nullptr);
    // Inside a network the error does not reach the caller as an exception. The node is still
    // created, as the check above shows, and its error is found in the network's list. The size
    // assertion protects the access to errors[0].
    const auto errors = net->getErrorList().getErrorsFor (net["vb"]);
    ASSERT_EQ (errors.size(), 1);
    EXPECT_EQ (errors[0].code, 16);
    EXPECT_TRUE (net->getErrorList().getErrorMessageForNode (net["vb"]).contains ("Can't use this node in a monophonic network"));

    EnvelopeNetwork poly ({ node ("vb", "control.voice_bang") }, true);
    EXPECT_FALSE (poly->getErrorList().hasErrors());
}

TEST (ControlLogicNodes, TheLibraryRegistersTheNodesWithTheirDeclarationsAndRegistryEntries)
{
    EnvelopeNetwork net ({}, true);
    control::Factory factory (net.network.get());

    // The nodes built both for one voice and for 256. The list itself must stay as it is, because
    // the loop further down uses it to decide which nodes are tested in both kinds of network.
    // Longer lists are made from copies.
    const juce::StringArray pairs { "bipolar", "blend", "intensity", "pma", "pma_unscaled", "minmax", "logic_op", "bang", "change", "delay_cable" };
    juce::StringArray polyIds;

    for (const auto& item : factory.polyNodes)
        polyIds.add (item.id.toString());

    auto allPairs = pairs;
    allPairs.addArray (juce::StringArray { "smoothed_parameter", "smoothed_parameter_unscaled", "timer", "tempo_sync", "transport", "ppq" });
    // StringArray compares element by element, so the order counts as well as the names. A node
    // registered at another position fails here and in the module list check below.
    EXPECT_EQ (polyIds, allPairs);
    auto monoPaths = pairs;
    monoPaths.addArray (juce::StringArray { "pack_resizer", "pack2_writer", "pack3_writer", "pack4_writer", "pack5_writer",
                                            "pack6_writer", "pack7_writer", "pack8_writer", "sliderbank", "cable_pack",
                                            "cable_table", "normaliser", "unscaler", "locked_mod", "locked_mod_unscaled",
                                            "random", "input_toggle", "converter", "clone_forward", "clone_cable", "clone_pack",
                                            "xfader", "xy", "resetter", "smoothed_parameter",
                                            "smoothed_parameter_unscaled", "midi", "timer", "midi_cc", "voice_bang", "file_analyser",
                                            "tempo_sync", "transport", "ppq" });

    for (auto& id : monoPaths)
        id = "control." + id;

    EXPECT_EQ (factory.getModuleList(), monoPaths);

    struct Declared
    {
        const char* name;
        double min, max, interval, defaultValue;
        // The two skews that differ from 1 put the value 1 in the middle of their range. For Gamma
        // over 0.5 ... 2 this is log (0.5) / log (0.5 / 1.5) = 0.6309298, and for minmax's Skew
        // over 0.1 ... 10 it is log (0.5) / log (0.9 / 9.9) = 0.2890648.
        double skew;
        juce::StringArray valueNames;
    };

    struct Case
    {
        const char* id;
        const char* description;
        bool normalised;
        std::vector<Declared> parameters;
        std::vector<const char*> unscaled;
    };

    const Declared value01 { "Value", 0, 1, 0, 0, 1, {} };

    // "CC n", a few controllers by name, then the four event kinds.
    juce::StringArray ccNames;

    // The position in this list is the CCNumber value, so the order of the three steps matters.
    // Entries 0 to 127 come first, set() then replaces some of them in place without shifting the
    // rest, and the four event names land on 128 to 131. That matches the declared upper limit of
    // 131.
    for (int i = 0; i < 128; ++i)
        ccNames.add ("CC " + juce::String (i));

    for (const auto& [number, name] : std::vector<std::pair<int, const char*>> {
             { 1, "Modwheel" }, { 2, "Breath Control" }, { 7, "Volume" }, { 11, "Expression" }, { 64, "Sustain" } })
        ccNames.set (number, name);

    ccNames.addArray ({ "Pitchbend", "Aftertouch", "Stroke", "Release" });

    const std::vector<Case> cases {
        { "bipolar", "Creates a bipolar mod signal from a 0...1 range", true,
          { value01, { "Scale", -1, 1, 0, 0, 1, {} }, { "Gamma", 0.5, 2, 0, 1, 0.6309298, {} } }, {} },
        { "blend", "Blends the two input values based on the Alpha parameter.", false,
          { { "Alpha", 0, 1, 0, 0, 1, {} }, { "Value1", 0, 1, 0, 0, 1, {} }, { "Value2", 0, 1, 0, 0, 1, {} } }, {} },
        { "intensity", "applies the Vantor modulation intensity to the value", true,
          { value01, { "Intensity", 0, 1, 0, 1, 1, {} } }, {} },
        { "pma", "Scales and offsets a modulation signal", true,
          { value01, { "Multiply", -1, 1, 0, 1, 1, {} }, { "Add", -1, 1, 0, 0, 1, {} } }, {} },
        { "pma_unscaled", "multiplies and adds an offset to an unscaled modulation signal", false,
          { value01, { "Multiply", -1, 1, 0, 1, 1, {} }, { "Add", -1, 1, 0, 0, 1, {} } }, { "Value", "Add" } },
        { "minmax", "Scales the input value to a modifyable range", false,
          { value01, { "Minimum", 0, 1, 0, 0, 1, {} }, { "Maximum", 0, 1, 0, 1, 1, {} }, { "Skew", 0.1, 10, 0, 1, 0.2890648, {} },
            { "Step", 0, 1, 0, 0, 1, {} }, { "Polarity", 0, 1, 1, 0, 1, { "Normal", "Inverted" } } }, {} },
        { "logic_op", "Combines the (binary) input signals using a logic operator", true,
          { { "Left", 0, 1, 0, 0, 1, {} }, { "Right", 0, 1, 0, 0, 1, {} }, { "Operator", 0, 2, 1, 0, 1, { "AND", "OR", "XOR" } } }, {} },
        { "bang", "send the value when the bang input changes", false, { value01, { "Bang", 0, 1, 1, 0, 1, {} } }, { "Value" } },
        { "change", "Filters out repetitions of the same value", false, { value01 }, { "Value" } },
        { "delay_cable", "Delays the message by a given amount", false, { value01, { "DelayTimeSamples", 0, 44100, 0, 0, 1, {} } },
          { "Value" } },
        { "voice_bang", "sends out the current value when a voice is started (note-on is received)", true, { value01 }, {} },
        { "normaliser", "normalises the input value", true, { value01 }, {} },
        { "unscaler", "forwards the raw parameter value", false, { value01 }, { "Value" } },
        { "locked_mod", "Adds a scaled modulation dragger to its immediate locked node container parent", true, { value01 }, {} },
        { "locked_mod_unscaled", "Adds a unscaled modulation dragger to its immediate locked node container parent", false,
          { value01 }, { "Value" } },
        { "random", "creates a random value", true, { value01 }, {} },
        { "converter", "converts a control value", false, { value01 }, { "Value" } },
        { "midi_cc", "sends a MIDI cc value", true,
          { { "CCNumber", 0, 131, 1, 1, 1, ccNames }, { "EnableMPE", 0, 1, 1, 0, 1, { "On", "Off" } }, { "DefaultValue", 0, 1, 0, 0, 1, {} } }, {} },
        { "resetter", "Sends an inverted impulse (0,1) to reset gate-like parameters", true, { value01 }, {} },
        { "input_toggle", "Switch between two input values as modulation signal", false,
          { { "Input", 0, 1, 1, 0, 1, {} }, { "Value1", 0, 1, 0, 0, 1, {} }, { "Value2", 0, 1, 0, 0, 1, {} } }, { "Value1", "Value2" } },
        { "file_analyser", "Extracts file information (pitch, length, etc) and sends it as modulation signal on file load", false, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const bool isPair = pairs.contains (c.id);

        for (const bool poly : { true, false })
        {
            // Nodes outside the pairs run once, in a polyphonic network. voice_bang depends on
            // that, since it records an error in a monophonic one. The pairs run twice and must
            // report the matching kind of build each time.
            if (! poly && ! isPair)
                continue;

            EnvelopeNetwork n ({ node ("n", juce::String ("control.") + c.id) }, poly || ! isPair);
            auto* cable = dynamic_cast<InterpretedCableNode*> (n["n"]);
            ASSERT_NE (cable, nullptr) << "a cable node";
            ASSERT_NE (cable->getModulationOutput(), nullptr);
            EXPECT_EQ (cable->getOpaqueNode().isPolyphonic(), poly && isPair);
            EXPECT_EQ (cable->getNodeDescription(), juce::String (c.description));
            EXPECT_EQ (cable->hasNormalisedOutput(), c.normalised);
            // The pma gauges, the resetter light, the toggle markers and the
            // mapping, range, logic, blend, converter, MIDI CC and file-analyser
            // editors are the in-graph editors of these nodes; bang, change,
            // delay_cable, voice_bang, normaliser, unscaler and random show
            // the plain drag handle of their output; the locked modulation
            // nodes show none (their container shows their dragger).
            const std::unique_ptr<juce::Component> editor (cable->createExtraComponent());
            const auto id = juce::String (c.id);
            EXPECT_EQ (editor != nullptr, ! id.startsWith ("locked_mod"));
            const bool plainHandle = id == "bang" || id == "change" || id == "delay_cable" || id == "voice_bang" || id == "normaliser"
                                     || id == "unscaler" || id == "random";
            auto* shown = editor.get();
            // typeid demands exactly this class, so an editor derived from it counts as a special
            // one. The null check has to come first, because typeid on a dereferenced null pointer
            // throws std::bad_typeid.
            EXPECT_EQ (shown != nullptr && typeid (*shown) == typeid (ModulationSourceBaseComponent), plainHandle);

            ASSERT_EQ (cable->getNumParameters(), (int) c.parameters.size());

            for (int i = 0; i < (int) c.parameters.size(); ++i)
            {
                const auto& d = c.parameters[(size_t) i];
                auto* p = cable->getParameterFromIndex (i);
                SCOPED_TRACE (d.name);
                EXPECT_EQ (p->getId(), juce::String (d.name));

                const auto range = ParameterRange::fromValueTree (p->getTreeWithValue());
                EXPECT_NEAR (range.rng.start, d.min, 1e-6);
                EXPECT_NEAR (range.rng.end, d.max, 1e-6);
                EXPECT_NEAR (range.rng.interval, d.interval, 1e-6);
                EXPECT_NEAR (range.rng.skew, d.skew, 1e-6);
                EXPECT_NEAR (p->getValue(), d.defaultValue, 1e-6);

                const auto declared = cable->getDeclaredParameters();
                EXPECT_EQ (declared[i].valueNames, d.valueNames);
                EXPECT_EQ (declared[i].index, i);

                // Checked for each parameter in both directions: a listed name must be recorded as
                // unscaled and the others must not. In pma_unscaled that holds for Value and Add
                // but not for Multiply.
                EXPECT_EQ (NodeTypeRegistry::isUnscaledParameter (p->getTreeWithValue()),
                           std::find_if (c.unscaled.begin(), c.unscaled.end(), [&] (const char* u) { return juce::String (u) == d.name; })
                               != c.unscaled.end());
            }
        }

        // Registry: every id a control node; the pairs polyphonic; the
        // unnormalised ones recorded once although 256 records registered.
        EXPECT_TRUE (NodeTypeRegistry::hasProperty (c.id, "IsControlNode"));
        EXPECT_EQ (NodeTypeRegistry::hasProperty (c.id, "IsPolyphonic"), isPair);
        // This entry is not simply the opposite of the normalised output flag. blend has no
        // normalised output and yet no entry, while minmax and file_analyser have one without
        // owning an unscaled parameter.
        EXPECT_EQ (NodeTypeRegistry::hasProperty (c.id, "UseUnnormalisedModulation"), ! c.unscaled.empty() || juce::String (c.id) == "minmax"
                                                                                      || juce::String (c.id) == "file_analyser");
    }

    for (const auto* property : { "IsControlNode", "IsPolyphonic", "UseUnnormalisedModulation" })
    {
        const auto ids = NodeTypeRegistry::getNodeIds (property);

        for (const auto& id : ids)
            EXPECT_EQ (std::count (ids.begin(), ids.end(), id), 1) << property << ": " << id;
    }
}

TEST (ControlLogicNodes, ModeNodesRecordTheirNamespaceAndEditorsCopyTheFirstVoice)
{
    NodeTypeRegistry::Holder registry;
    const control::pimpl::templated_mode a ("test_mode_node", "duplilogic");
    // Registers the same id a second time. The count of 1 below shows that this adds no second
    // entry.
    const control::pimpl::templated_mode b ("test_mode_node", "duplilogic");
    EXPECT_TRUE (NodeTypeRegistry::hasProperty ("test_mode_node", "HasModeTemplateArgument"));
    EXPECT_EQ (NodeTypeRegistry::getModeNamespace ("test_mode_node"), "duplilogic");
    const auto modeIds = NodeTypeRegistry::getNodeIds ("HasModeTemplateArgument");
    EXPECT_EQ (std::count (modeIds.begin(), modeIds.end(), juce::String ("test_mode_node")), 1);

    {
        // The property set is read directly here, so the registry's lock is held for as long as
        // the raw object pointer is in use. The inner scope releases it before the rest of the
        // test.
        const juce::ScopedLock sl (NodeTypeRegistry::getLock());
        auto* namespaces = registry->getPropertySet()["ModeNamespaces"].getDynamicObject();
        ASSERT_NE (namespaces, nullptr) << "an object";
        EXPECT_EQ (namespaces->getProperty ("test_mode_node").toString(), "duplilogic");
    }

    // The editor's view: voice 0's record, held weakly.
    ControlProbe<Multi<256, pma>> p;
    p.prepare();
    // Voices 0 and 1 get different values, and voice 1 is written last. Reading 0.4 below
    // therefore proves that the view shows voice 0's record and not the latest write.
    p.handler.voiceIndex = 0;
    p.set ("Value", 0.4);
    p.handler.voiceIndex = 1;
    p.set ("Value", 0.9);
    p.handler.voiceIndex = -1;

    control::pimpl::combined_parameter_base<pma>& view = *p.node;
    juce::WeakReference<control::pimpl::combined_parameter_base<pma>> editorRef (&view);
    EXPECT_EQ (view.getUIData().value.load(), 0.4);
    EXPECT_EQ (view.currentRange.start, 0.0);
    EXPECT_EQ (view.currentRange.end, 1.0);
    // Destroys the node, unlike p.reset(), which calls the node's own reset. The reference "view"
    // dangles from here on, so only the weak reference may still be read.
    p.node.reset();
    EXPECT_EQ (editorRef.get(), nullptr);
}

//==============================================================================
TEST (ControlLogicNodes, InputsThatAreNoFiniteNumberSendNothing)
{
    struct Case
    {
        const char* node;
        MakeProbe make;
        // Without this the silence would prove nothing: logic_op ignores Right until Left was set,
        // and bang needs a value to send. With Left at 1, a NaN taken as a valid Right would
        // produce an output.
        std::vector<std::pair<const char*, double>> before; // sets up a state that sends
        const char* parameter;
    };

    using Set = std::vector<std::pair<const char*, double>>;
    const Set none;
    const std::vector<Case> cases {
        { "pma", makeProbe<Multi<1, pma>>, none, "Value" },
        { "pma", makeProbe<Multi<1, pma>>, none, "Multiply" },
        { "pma", makeProbe<Multi<1, pma>>, none, "Add" },
        { "pma_unscaled", makeProbe<Multi<1, pma_unscaled>>, none, "Value" },
        { "pma_unscaled", makeProbe<Multi<1, pma_unscaled>>, none, "Multiply" },
        { "pma_unscaled", makeProbe<Multi<1, pma_unscaled>>, none, "Add" },
        { "minmax", makeProbe<Multi<1, minmax>>, none, "Value" },
        { "minmax", makeProbe<Multi<1, minmax>>, none, "Minimum" },
        { "minmax", makeProbe<Multi<1, minmax>>, none, "Maximum" },
        { "minmax", makeProbe<Multi<1, minmax>>, none, "Skew" },
        { "minmax", makeProbe<Multi<1, minmax>>, none, "Step" },
        { "minmax", makeProbe<Multi<1, minmax>>, none, "Polarity" },
        { "bipolar", makeProbe<Multi<1, bipolar>>, none, "Value" },
        { "bipolar", makeProbe<Multi<1, bipolar>>, none, "Scale" },
        { "bipolar", makeProbe<Multi<1, bipolar>>, none, "Gamma" },
        { "blend", makeProbe<Multi<1, blend>>, none, "Alpha" },
        { "blend", makeProbe<Multi<1, blend>>, none, "Value1" },
        { "blend", makeProbe<Multi<1, blend>>, none, "Value2" },
        { "intensity", makeProbe<Multi<1, intensity>>, none, "Value" },
        { "intensity", makeProbe<Multi<1, intensity>>, none, "Intensity" },
        { "logic_op", makeProbe<Multi<1, logic_op>>, { { "Left", 1 } }, "Right" },
        { "logic_op", makeProbe<Multi<1, logic_op>>, { { "Right", 1 } }, "Left" },
        { "logic_op", makeProbe<Multi<1, logic_op>>, none, "Operator" },
        { "bang", makeProbe<Multi<1, bang>>, { { "Value", 0.5 } }, "Bang" },
        { "bang", makeProbe<Multi<1, bang>>, none, "Value" },
        { "change", makeProbe<Multi<1, change>>, none, "Value" },
        { "delay_cable", makeProbe<Multi<1, delay_cable>>, none, "Value" },
        { "delay_cable", makeProbe<Multi<1, delay_cable>>, none, "DelayTimeSamples" },
        { "voice_bang", makeProbe<control::voice_bang<holder>>, none, "Value" },
    };

    for (const auto& c : cases)
    {
        for (const auto bad : { notANumber, inf, -inf })
        {
            SCOPED_TRACE (juce::String (c.node) + "." + c.parameter + " = " + juce::String (bad));
            // The set-up alone, and with the bad input: the same values go
            // out, all finite.
            auto run = [&] (bool withBadInput)
            {
                // Each run starts with a new probe, so the run without the bad input is a true
                // baseline for what the set-up sends by itself.
                auto p = c.make();

                for (const auto& [name, v] : c.before)
                    p->set (name, v);

                if (withBadInput)
                    p->set (c.parameter, bad);

                // Gives a delayed send the time to appear: 4 * 300 = 1200 samples. delay_cable
                // needs at least one block even with a delay of 0, so taking the values straight
                // away would miss it.
                for (int i = 0; i < 4; ++i)
                    p->block (300);

                return p->take();
            };

            const auto sent = run (true);
            EXPECT_EQ (sent, run (false));

            for (const auto v : sent)
                EXPECT_TRUE (std::isfinite (v)) << "sent " << v;
        }
    }

    // A NaN never reaches "change" (no setter sees a value that is no finite
    // number): the value after it, equal to the one before, is a repetition.
    ControlProbe<Multi<1, change>> change;
    change.set ("Value", 0.3);
    // If this were stored, the 0.3 after it would differ from the held value and go out a second
    // time.
    change.set ("Value", notANumber);
    change.set ("Value", 0.3);
    expectValues (change.take(), { 0.3 });

    // Finite inputs whose result is no finite number: nothing goes out.
    struct Fault
    {
        const char* name;
        Values (*send) (const Values&);
        Values inputs;
    };

    // At Value 0.5 bipolar is exactly at its centre, and 0 to the power of -0.5 is infinite. 1e308
    // * 2 and 1e308 * 1e308 both pass the largest double, about 1.8e308. These inputs reach the
    // nodes as written, even though the Gamma and the Alpha lie outside their declared ranges. In
    // pma_unscaled the product overflows already at Multiply, and the check is that setting Add
    // afterwards stays silent too.
    const std::vector<Fault> faults {
        { "bipolar: a Gamma below 0 at Value 0.5", sentForTheLastInput<bipolar>, { 0.5, 1, -0.5 } },
        { "blend: an Alpha of 1e308 overflows", sentForTheLastInput<blend>, { 1.0e308, 0, 2 } },
        { "pma_unscaled: an overflow", sentForTheLastInput<pma_unscaled>, { 1.0e308, 1.0e308, 0 } },
    };

    for (const auto& f : faults)
        EXPECT_TRUE (f.send (f.inputs).empty()) << f.name;

    // The same inputs with a finite result do go out.
    EXPECT_EQ (sentForTheLastInput<bipolar> ({ 0.5, 1, 0.5 }).size(), 1u);
    // The same huge Alpha with both values at 0 gives 1e308 * 0 = 0, which is sent. The silence
    // above thus depends on the result and not on the size of an input.
    EXPECT_EQ (sentForTheLastInput<blend> ({ 1.0e308, 0, 0 }).size(), 1u);

    // A negative value through a skewed minmax.
    ControlProbe<Multi<1, minmax>> skewed;
    skewed.set ("Skew", 2.0);
    skewed.take();
    // The skew curve takes a logarithm, which is NaN for a negative value, so nothing goes out.
    // The next valid value works again: 0.25 to the power of 1 / 2 is 0.5.
    skewed.set ("Value", -0.5);
    EXPECT_TRUE (skewed.take().empty());
    skewed.set ("Value", 0.25);
    expectValues (skewed.take(), { 0.5 });
}

// A node whose output drives its own input: each change goes out once and
// the call returns (the holder's guard ends the loop).
TEST (ControlLogicNodes, ANodeDrivingItsOwnInputSendsOncePerChange)
{
    EnvelopeNetwork net ({ node ("pma", "control.pma_unscaled") }, false);
    auto* pma = net["pma"];
    ASSERT_NE (pma, nullptr);
    pma->addModulationConnection ({}, pma->getParameterFromName ("Value"));
    net->prepareToPlay (44100.0, 64);

    // The cast is unchecked, so the type named here has to match both the node's id and the
    // network's kind: pma_unscaled in a monophonic network is the 1-voice build.
    auto& object = *static_cast<Multi<1, pma_unscaled>*> (dynamic_cast<WrapperNode*> (pma)->getWrappedObject());

    // Setting Add sends 0 * 1 + 0.25 = 0.25, which returns through the connection into Value. That
    // setter would now send 0.25 * 1 + 0.25 = 0.5, and without the guard Value would go on
    // climbing by 0.25 in a recursion that does not end.
    pma->getParameterFromName ("Add")->setValueAsync (0.25);
    EXPECT_DOUBLE_EQ (object.getRecord (0).add.load(), 0.25);
    // The sent value came back into "Value" once: 0 x 1 + 0.25.
    EXPECT_DOUBLE_EQ (object.getRecord (0).value.load(), 0.25);
    // The send that the guard held back must not stay marked in the record either, or it would
    // still be waiting for a later call.
    EXPECT_FALSE (object.getRecord (0).isPending());
}

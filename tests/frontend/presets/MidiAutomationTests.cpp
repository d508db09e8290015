// MIDI learn: the "MidiAutomation" tree, learning, and the audio pass that
// drives and consumes controller messages.

#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/processor/FrontendProcessor.h"
#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace vantor
{
namespace
{

using test::RecordingSynth;
using Range = juce::NormalisableRange<double>;

// The same generator with its first two parameters in the other order.
class ReorderedSynth : public RecordingSynth
{
public:
    ReorderedSynth (MainController* mc, const juce::String& id) : RecordingSynth (mc, id)
    {
        parameterNames.swap (ModulatorSynth::Gain, ModulatorSynth::Balance);
    }
};

// Records whether the host would hear of an attribute change while it is
// set.
class HostNotificationWitness : public RecordingSynth
{
public:
    using RecordingSynth::RecordingSynth;

    void setInternalAttribute (int index, float value) override
    {
        hostNotificationDuringSet.push_back (getMainController()->isHostNotificationEnabled());
        RecordingSynth::setInternalAttribute (index, value);
    }

    std::vector<bool> hostNotificationDuringSet;
};

juce::ValueTree controllerChild (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree c ("Controller");

    for (const auto& p : properties)
        c.setProperty (p.first, p.second, nullptr);

    return c;
}

std::vector<juce::MidiMessage> messagesOf (const juce::MidiBuffer& b)
{
    std::vector<juce::MidiMessage> m;

    for (const auto meta : b)
        m.push_back (meta.getMessage());

    return m;
}

class MidiAutomationTest : public ::testing::Test
{
protected:
    MidiAutomationTest() { synth = &test::addGenerator<RecordingSynth> (*processor, "Synth"); }

    MidiControllerAutomationHandler& handler() { return processor->getMidiControlAutomationHandler(); }

    void learn (Processor* p, int attribute, Range r, int cc, int macroIndex = -1)
    {
        handler().beginLearning (p, attribute, r, {}, macroIndex);
        handler().completeLearning (cc);
    }

    std::unique_ptr<FrontendProcessor> processor = test::createProcessor();
    RecordingSynth* synth = nullptr;
};

} // namespace

//==============================================================================
TEST_F (MidiAutomationTest, StoredMappingsNameTheirParameterAndSurviveAChangedParameterOrder)
{
    learn (synth, ModulatorSynth::Balance, Range (-0.5, 0.5, 0.1), 7);
    handler().setMappingInverted (0, true);

    const auto v = handler().exportAsValueTree();
    ASSERT_EQ (v.getNumChildren(), 1);

    const auto c = v.getChild (0);
    EXPECT_EQ ((int) c["Controller"], 7);
    EXPECT_EQ (c["Processor"].toString(), "Synth");
    EXPECT_EQ ((int) c["MacroIndex"], -1);
    EXPECT_EQ (c["Attribute"].toString(), "Balance");
    EXPECT_TRUE ((bool) c["Inverted"]);
    EXPECT_DOUBLE_EQ ((double) c["Interval"], 0.1);

    // Another instance whose module lists its parameters in another order.
    auto other = test::createProcessor();
    auto& reordered = test::addGenerator<ReorderedSynth> (*other, "Synth");
    auto& otherHandler = other->getMidiControlAutomationHandler();
    otherHandler.restoreFromValueTree (v);

    ASSERT_EQ (otherHandler.getNumMappings(), 1);
    const auto m = otherHandler.getMappingAt (0);
    EXPECT_EQ (m.processor.get(), &reordered);
    EXPECT_EQ (m.attribute, reordered.getParameterIndexForIdentifier ("Balance"));
    EXPECT_NE (m.attribute, (int) ModulatorSynth::Balance);
    EXPECT_TRUE (m.inverted);
    EXPECT_EQ (m.lastSentValue, -1.0f);

    // Export after restore gives the same tree.
    EXPECT_TRUE (otherHandler.exportAsValueTree().isEquivalentTo (v));
}

TEST_F (MidiAutomationTest, MissingAndUnusableStoredValues)
{
    juce::ValueTree v ("MidiAutomation");
    v.appendChild (controllerChild ({ { "Processor", "Synth" }, { "Attribute", "3" } }), nullptr);
    v.appendChild (controllerChild ({ { "Controller", 9 }, { "Processor", "Synth" }, { "MacroIndex", -1 }, { "Attribute", "Gain" } }), nullptr);
    v.appendChild (controllerChild ({ { "Controller", 9 }, { "Processor", "Synth" }, { "MacroIndex", -1 }, { "Attribute", "Gain" } }), nullptr);
    v.appendChild (controllerChild ({ { "Controller", 200 }, { "Processor", "Synth" }, { "Attribute", "Gain" } }), nullptr);
    v.appendChild (controllerChild ({ { "Controller", -3 }, { "Processor", "Synth" } }), nullptr);
    v.appendChild (controllerChild ({ { "Controller", 11 }, { "Processor", "Missing" }, { "Attribute", "Gain" } }), nullptr);

    handler().restoreFromValueTree (v);

    // Controller numbers outside 0 ... 127 are skipped; a repeated target on
    // one controller is kept once.
    ASSERT_EQ (handler().getNumMappings(), 3);

    // No "Controller": CC 1; no "MacroIndex": macro slot 0; an "Attribute"
    // without letters is an index.
    const auto first = handler().getMappingAt (0);
    EXPECT_EQ (first.controllerNumber, 1);
    EXPECT_EQ (first.macroIndex, 0);
    EXPECT_EQ (first.attribute, 3);
    EXPECT_EQ (first.range.start, 0.0);
    EXPECT_EQ (first.completeRange.end, 0.0);

    EXPECT_EQ (handler().getMappingAt (1).attribute, (int) ModulatorSynth::Gain);

    // A module that does not exist: kept, but not exported again.
    EXPECT_EQ (handler().getMappingAt (2).processor.get(), nullptr);
    EXPECT_EQ (handler().exportAsValueTree().getNumChildren(), 2);

    // A tree of another type changes nothing.
    handler().restoreFromValueTree (juce::ValueTree ("Something"));
    EXPECT_EQ (handler().getNumMappings(), 3);

    // Past the end.
    EXPECT_EQ (handler().getMappingAt (3).processor.get(), nullptr);
    EXPECT_FALSE (handler().getMappingAt (3).active);
    EXPECT_FALSE (handler().setMappingInverted (3, true));
    EXPECT_FALSE (handler().setMappingRange (-1, Range (0.0, 1.0)));

    // Ends beyond a float's range drive the attribute to a float's ends,
    // never to an infinity.
    juce::ValueTree wide ("MidiAutomation");
    wide.appendChild (controllerChild ({ { "Controller", 9 }, { "Processor", "Synth" }, { "MacroIndex", -1 }, { "Attribute", "Gain" },
                                         { "Start", -1.0e300 }, { "End", 1.0e300 } }), nullptr);
    handler().restoreFromValueTree (wide);

    for (const auto& [cc, expected] : { std::pair (127, std::numeric_limits<float>::max()), std::pair (0, std::numeric_limits<float>::lowest()) })
    {
        juce::MidiBuffer b;
        b.addEvent (juce::MidiMessage::controllerEvent (1, 9, cc), 0);
        handler().applyToMidiBuffer (b);
        EXPECT_EQ (synth->getAttribute (ModulatorSynth::Gain), expected) << cc;
    }
}

TEST_F (MidiAutomationTest, StoredRangesAreKeptWithinTheRangeOfFloat)
{
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<double>::infinity();
    constexpr auto largest = (double) std::numeric_limits<float>::max();

    juce::ValueTree v ("MidiAutomation");
    v.appendChild (controllerChild ({ { "Controller", 7 }, { "Processor", "Synth" }, { "MacroIndex", -1 }, { "Attribute", "KillFadeTime" },
                                      { "Start", -1.0e300 }, { "End", 1.0e300 }, { "FullStart", nan }, { "FullEnd", inf },
                                      { "Skew", nan }, { "Interval", -inf } }),
                   nullptr);
    handler().restoreFromValueTree (v);

    ASSERT_EQ (handler().getNumMappings(), 1);
    const auto m = handler().getMappingAt (0);
    EXPECT_EQ (m.range.start, -largest);
    EXPECT_EQ (m.range.end, largest);
    EXPECT_EQ (m.range.skew, 1.0);
    EXPECT_EQ (m.range.interval, 0.0);
    EXPECT_EQ (m.completeRange.start, 0.0);
    EXPECT_EQ (m.completeRange.end, 0.0);

    // The far end of the range reaches the module as the largest float.
    juce::MidiBuffer b;
    b.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 0);
    handler().applyToMidiBuffer (b);
    EXPECT_EQ (synth->getAttribute (ModulatorSynth::KillFadeTime), std::numeric_limits<float>::max());
}

TEST_F (MidiAutomationTest, LearningInExclusiveAndSharedModes)
{
    auto& second = test::addGenerator<RecordingSynth> (*processor, "Second");

    // Shared: both targets follow CC 1; learning the same target again
    // changes nothing.
    learn (synth, ModulatorSynth::Gain, Range (0.0, 1.0), 1);
    learn (&second, ModulatorSynth::Gain, Range (0.0, 1.0), 1);
    learn (synth, ModulatorSynth::Gain, Range (0.0, 0.5), 1);
    EXPECT_EQ (handler().getNumMappings(), 2);
    EXPECT_EQ (handler().getMappingAt (0).range.end, 1.0);

    // One target may follow several controllers.
    learn (synth, ModulatorSynth::Gain, Range (0.0, 1.0), 2);
    EXPECT_EQ (handler().getControllerForParameter (synth, ModulatorSynth::Gain), 1);
    EXPECT_EQ (handler().getNumMappings(), 3);

    // Exclusive: a controller drives one target.
    handler().clear();
    handler().setExclusiveMode (true);
    learn (synth, ModulatorSynth::Gain, Range (0.0, 1.0), 1);
    EXPECT_FALSE (handler().canLearn (1));
    learn (&second, ModulatorSynth::Gain, Range (0.0, 1.0), 1);
    ASSERT_EQ (handler().getNumMappings(), 1);
    EXPECT_EQ (handler().getMappingAt (0).processor.get(), &second);

    // A controller filter: a refused controller does not end learning.
    handler().clear();
    handler().setExclusiveMode (false);

    juce::BigInteger allowed;
    allowed.setBit (1);
    allowed.setBit (11);
    handler().setControllerNumbersInPopup (allowed);

    handler().beginLearning (synth, ModulatorSynth::Balance, Range (-1.0, 1.0));
    EXPECT_TRUE (handler().isLearning (synth, ModulatorSynth::Balance));
    handler().completeLearning (7);
    EXPECT_TRUE (handler().isLearning());
    handler().completeLearning (11);
    EXPECT_FALSE (handler().isLearning());
    EXPECT_EQ (handler().getControllerForParameter (synth, ModulatorSynth::Balance), 11);
    EXPECT_FALSE (handler().canLearn (128));
    EXPECT_FALSE (handler().canLearn (12));

    // Bits in the upper half of a filter word count as well.
    juce::BigInteger upper;
    upper.setBit (63);
    upper.setBit (127);
    handler().setControllerNumbersInPopup (upper);
    EXPECT_TRUE (handler().isControllerAllowed (63));
    EXPECT_TRUE (handler().isControllerAllowed (127));
    EXPECT_FALSE (handler().isControllerAllowed (11));
    handler().setControllerNumbersInPopup ({});
    EXPECT_FALSE (handler().hasControllerFilter());

    handler().removeMapping (synth, ModulatorSynth::Balance, juce::sendNotification);
    EXPECT_EQ (handler().getNumMappings(), 0);
    EXPECT_FALSE (handler().hasActiveMappings());
}

TEST_F (MidiAutomationTest, ControllerMessagesDriveTheirTargetsAndAreConsumed)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (3, 7, 64), 8);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 5), 16);

    // Nothing mapped, nothing learned: the buffer stays as it is.
    {
        auto copy = midi;
        handler().applyToMidiBuffer (copy);
        EXPECT_EQ (messagesOf (copy).size(), 3u);
    }

    learn (synth, ModulatorSynth::KillFadeTime, Range (0.0, 10.0, 1.0), 7);

    struct Case
    {
        int value;
        bool inverted;
        float expected;
    };

    // 64 / 127 x 10 = 5.04, snapped to 5.
    for (const auto& c : { Case { 64, false, 5.0f }, Case { 0, false, 0.0f }, Case { 127, false, 10.0f }, Case { 0, true, 10.0f } })
    {
        handler().setMappingInverted (0, c.inverted);

        juce::MidiBuffer b;
        b.addEvent (juce::MidiMessage::controllerEvent (16, 7, c.value), 0);
        handler().applyToMidiBuffer (b);

        EXPECT_FLOAT_EQ (synth->getAttribute (ModulatorSynth::KillFadeTime), c.expected) << c.value << " " << c.inverted;
        EXPECT_TRUE (b.isEmpty());
    }

    // The consumed message is gone; the others keep their order and places.
    auto consumed = midi;
    handler().applyToMidiBuffer (consumed);
    const auto left = messagesOf (consumed);
    ASSERT_EQ (left.size(), 2u);
    EXPECT_TRUE (left[0].isNoteOn());
    EXPECT_EQ (left[1].getControllerNumber(), 20);
    EXPECT_EQ (left[1].getTimeStamp(), 16.0);

    // Without consumption the message still reaches the engine.
    handler().setConsumeAutomatedControllers (false);
    auto passed = midi;
    handler().applyToMidiBuffer (passed);
    EXPECT_EQ (messagesOf (passed).size(), 3u);
}

// A controller drives its targets without the scripted interface passing
// the change on to the host; the flag is back afterwards, also when the
// controller found it off.
TEST_F (MidiAutomationTest, ControllersDriveTargetsWithoutNotifyingTheHost)
{
    auto& witness = test::addGenerator<HostNotificationWitness> (*processor, "Witness");
    learn (&witness, ModulatorSynth::KillFadeTime, Range (0.0, 10.0), 7);

    for (const bool before : { true, false })
    {
        witness.hostNotificationDuringSet.clear();
        std::optional<ScopedHostNotificationSuppression> outer;

        if (! before)
            outer.emplace();

        juce::MidiBuffer b;
        b.addEvent (juce::MidiMessage::controllerEvent (1, 7, before ? 127 : 0), 0);
        handler().applyToMidiBuffer (b);

        EXPECT_EQ (witness.hostNotificationDuringSet, (std::vector<bool> { false })) << before;
        EXPECT_EQ (processor->isHostNotificationEnabled(), before);
    }

    EXPECT_TRUE (processor->isHostNotificationEnabled());
}

TEST_F (MidiAutomationTest, LearningCompletesWithTheNextControllerAndMacroMappingsMoveTheirSlot)
{
    handler().beginLearning (nullptr, -1, Range (0.0, 1.0), {}, 2);

    juce::MidiBuffer b;
    b.addEvent (juce::MidiMessage::controllerEvent (1, 21, 100), 0);
    handler().applyToMidiBuffer (b);

    EXPECT_FALSE (handler().isLearning());
    EXPECT_EQ (handler().getNumMappings(), 1);

    // A macro mapping without a module drives nothing: the message passes.
    EXPECT_EQ (messagesOf (b).size(), 1u);

    // With a module, the raw value (0 ... 127) goes to the macro slot.
    handler().clear();
    learn (synth, -1, Range (0.0, 1.0), 21, 2);

    juce::MidiBuffer c;
    c.addEvent (juce::MidiMessage::controllerEvent (1, 21, 100), 0);
    handler().applyToMidiBuffer (c);

    EXPECT_FLOAT_EQ (processor->getRootChain()->getMacroControlData (2)->getCurrentValue(), 100.0f);
    EXPECT_TRUE (c.isEmpty());

    // A stored macro slot or attribute that does not exist is left alone.
    juce::ValueTree v ("MidiAutomation");
    v.appendChild (controllerChild ({ { "Controller", 5 }, { "Processor", "Synth" }, { "MacroIndex", 40 } }), nullptr);
    v.appendChild (controllerChild ({ { "Controller", 6 }, { "Processor", "Synth" }, { "MacroIndex", -1 }, { "Attribute", "999" } }), nullptr);
    handler().restoreFromValueTree (v);

    juce::MidiBuffer d;
    d.addEvent (juce::MidiMessage::controllerEvent (1, 5, 64), 0);
    d.addEvent (juce::MidiMessage::controllerEvent (1, 6, 64), 0);
    handler().applyToMidiBuffer (d);
    EXPECT_TRUE (d.isEmpty());
}


// A state without mappings (most presets) empties the table in place: the
// mappings and a learning in progress end, the controller passes again, and
// learning afterwards maps and drives as before.
TEST_F (MidiAutomationTest, AStateWithoutMappingsEndsEveryMappingAndLearning)
{
    learn (synth, ModulatorSynth::Gain, Range (0.0, 1.0), 1);
    learn (synth, ModulatorSynth::Balance, Range (-1.0, 1.0), 2);
    handler().beginLearning (synth, ModulatorSynth::Gain, Range (0.0, 1.0));
    ASSERT_TRUE (handler().isLearning());
    ASSERT_EQ (handler().getNumMappings(), 2);

    handler().restoreFromValueTree (juce::ValueTree ("MidiAutomation"));

    EXPECT_EQ (handler().getNumMappings(), 0);
    EXPECT_FALSE (handler().hasActiveMappings());
    EXPECT_FALSE (handler().isLearning());
    EXPECT_EQ (handler().getControllerForParameter (synth, ModulatorSynth::Gain), -1);

    juce::MidiBuffer b;
    b.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 0);
    handler().applyToMidiBuffer (b);
    EXPECT_EQ (messagesOf (b).size(), 1u) << "no mapping consumes the controller";

    learn (synth, ModulatorSynth::Gain, Range (0.0, 1.0), 3);
    EXPECT_EQ (handler().getNumMappings(), 1);
    EXPECT_EQ (handler().getControllerForParameter (synth, ModulatorSynth::Gain), 3);

    juce::MidiBuffer c;
    c.addEvent (juce::MidiMessage::controllerEvent (1, 3, 127), 0);
    handler().applyToMidiBuffer (c);
    EXPECT_TRUE (c.isEmpty());
    EXPECT_FLOAT_EQ (synth->getAttribute (ModulatorSynth::Gain), 1.0f);
}


// A module taken out of the tree waits for its deletion on the message
// thread, which may run while a block drives controllers: neither a learned
// controller nor a macro slot sets it any more. Once it is deleted, the macro
// slot has forgotten it.
TEST_F (MidiAutomationTest, AModuleWaitingForItsDeletionIsNoLongerSet)
{
    auto* root = processor->getRootChain();
    auto* macro = root->getMacroControlData (0);

    for (const bool throughMacro : { false, true })
    {
        handler().clear();

        auto& doomed = test::addGenerator<RecordingSynth> (*processor, "Doomed");
        doomed.setAttribute (ModulatorSynth::KillFadeTime, 3.0f, dispatch::dontSendNotification);
        const juce::WeakReference<Processor> ref (&doomed);

        if (throughMacro)
        {
            macro->addParameter (&doomed, ModulatorSynth::KillFadeTime, "KillFadeTime", Range (0.0, 10.0), false);
            learn (root, -1, Range (0.0, 1.0), 7, 0);
        }
        else
        {
            learn (&doomed, ModulatorSynth::KillFadeTime, Range (0.0, 10.0), 7);
        }

        const auto moveController = [&] (int value)
        {
            juce::MidiBuffer b;
            b.addEvent (juce::MidiMessage::controllerEvent (1, 7, value), 0);
            handler().applyToMidiBuffer (b);
        };

        // While it lives in the tree, the controller reaches it.
        moveController (127);
        ASSERT_FLOAT_EQ (doomed.getAttribute (ModulatorSynth::KillFadeTime), 10.0f) << throughMacro;
        doomed.setAttribute (ModulatorSynth::KillFadeTime, 3.0f, dispatch::dontSendNotification);

        // Taken out on another thread, as a tree change is: the deletion
        // waits for the message thread.
        root->getHandler()->remove (&doomed, false);
        std::thread change ([&] { processor->notifyModuleTreeChange (&doomed, false); });
        change.join();
        ASSERT_NE (ref.get(), nullptr);
        ASSERT_TRUE (doomed.isPendingDelete());

        moveController (0);
        EXPECT_FLOAT_EQ (doomed.getAttribute (ModulatorSynth::KillFadeTime), 3.0f) << throughMacro;

        ASSERT_TRUE (test::pumpUntil ([&] { return ref.get() == nullptr; }));
        EXPECT_EQ (macro->getNumParameters(), 0) << throughMacro;
        moveController (64);
    }
}

} // namespace vantor

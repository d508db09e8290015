// The script object "MidiAutomationHandler" over the controller's MIDI
// learn table, in the product's processor with two test tones: the data
// object and its property order, round trips (a slot id with a digit
// included), removal, duplicates, defaults and dropped controllers, the
// update callback, the popup numbers and names, and the exclusive and
// consume switches.

#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "frontend/presets/UserPresetHandler.h"
#include "scripting/objects/handlers/ScriptedMidiAutomationHandler.h"
#include "tests/scripting/objects/handlers/ScriptHandlerTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

struct AutomationInstance : public ScriptHandlerInstance
{
    AutomationInstance (const juce::String& extra = {})
        : ScriptHandlerInstance ("var mh = Engine.createMidiAutomationHandler();\n" + extra)
    {
    }

    MidiControllerAutomationHandler& handler() { return processor->getMidiControlAutomationHandler(); }

    void setData (const juce::String& json) { runOk ("mh.setAutomationDataFromObject(" + json + ");"); }

    juce::var data() { return eval ("mh.getAutomationDataObject()"); }

    Processor* sine() { return Processor::findProcessorWithId (processor->getRootChain(), "Sine"); }
};

const juce::String gainOnSine = R"({"Controller": 74, "Processor": "Sine", "Attribute": "Gain", "MacroIndex": -1, "Start": 0, "End": 1, "FullStart": 0, "FullEnd": 1})";

TEST (ScriptedMidiAutomationHandler, TheDataObjectCarriesTheMappingsPropertiesInTheirOrder)
{
    AutomationInstance f;
    EXPECT_EQ (juce::JSON::toString (f.data(), true), "[]");

    // Given in another order, with a property the handler does not know.
    f.setData (R"([{"Inverted": true, "Unknown": 3, "Attribute": "Balance", "End": 0.5, "Start": -0.5, "Processor": "Sine2", "Controller": 20}])");
    ASSERT_EQ (f.handler().getNumMappings(), 1);

    const auto list = f.data();
    ASSERT_EQ (list.size(), 1);
    auto* o = list[0].getDynamicObject();
    ASSERT_NE (o, nullptr);

    const char* order[] = { "Controller", "Processor", "MacroIndex", "Start", "End", "FullStart", "FullEnd",
                            "Skew", "Interval", "Converter", "Attribute", "Inverted" };
    ASSERT_EQ (o->getProperties().size(), (int) std::size (order));

    for (int i = 0; i < (int) std::size (order); ++i)
        EXPECT_EQ (o->getProperties().getName (i).toString(), order[i]) << i;

    EXPECT_EQ ((int) o->getProperty ("Controller"), 20);
    EXPECT_EQ (o->getProperty ("Processor").toString(), "Sine2");
    EXPECT_EQ ((int) o->getProperty ("MacroIndex"), 0);
    EXPECT_EQ ((double) o->getProperty ("Start"), -0.5);
    EXPECT_EQ ((double) o->getProperty ("FullEnd"), 0.5);
    EXPECT_EQ (o->getProperty ("Attribute").toString(), "Balance");
    EXPECT_TRUE ((bool) o->getProperty ("Inverted"));
}

TEST (ScriptedMidiAutomationHandler, PassingTheDataBackKeepsTheMappingsAndCausesOneUpdate)
{
    // The plain model (attribute identifiers) and the custom data model (a
    // slot id with a digit, kept while no slot has it yet).
    for (const bool customModel : { false, true })
    {
        AutomationInstance f ("var updates = 0;\n");

        if (customModel)
            f.processor->getUserPresetHandler().enableCustomDataModel (false);

        f.setData (customModel ? R"([{"Controller": 3, "Processor": "Sine", "Attribute": "Gain2", "Start": 0.25, "End": 0.75}])"
                               : "[" + gainOnSine + R"(, {"Controller": 9, "Processor": "Sine2", "Attribute": "Balance", "Inverted": true, "Skew": 2.0}])");
        pumpFor (100);

        const auto before = juce::JSON::toString (f.data(), true);
        EXPECT_TRUE (before.contains (customModel ? "\"Gain2\"" : "\"Balance\"")) << before;

        f.runOk ("mh.setUpdateCallback(function(data) { updates++; });");
        ASSERT_EQ ((int) f.global ("updates"), 1) << "the immediate call";

        f.runOk ("mh.setAutomationDataFromObject(mh.getAutomationDataObject());");
        EXPECT_EQ (juce::JSON::toString (f.data(), true), before);
        EXPECT_TRUE (f.waitFor ([&] { return (int) f.global ("updates") == 2; })) << "the update after the round trip";
        pumpFor (200);
        EXPECT_EQ ((int) f.global ("updates"), 2) << customModel;
    }
}

TEST (ScriptedMidiAutomationHandler, RemovalDuplicatesDefaultsAndDroppedControllers)
{
    struct Case
    {
        const char* data;
        int numMappings;
        int controller, macroIndex; // of the first mapping
    };

    const Case cases[] = {
        { "[]", 0, -1, -1 },
        { "5", 0, -1, -1 },
        { "\"text\"", 0, -1, -1 },
        // Duplicates of controller, module and attribute give one mapping.
        { R"([{"Controller": 7, "Processor": "Sine", "Attribute": "Gain", "MacroIndex": -1},
              {"Controller": 7, "Processor": "Sine", "Attribute": "Gain", "MacroIndex": -1, "End": 0.5}])", 1, 7, -1 },
        // A missing controller maps 1, a missing macro index drives macro 0.
        { R"([{"Processor": "Sine", "Attribute": "Gain"}])", 1, 1, 0 },
        // Controllers outside 0 ... 127 and no number are dropped, the others kept.
        { R"([{"Controller": 128, "Processor": "Sine", "Attribute": "Gain"},
              {"Controller": -1, "Processor": "Sine", "Attribute": "Gain"},
              {"Controller": Math.sqrt(-1), "Processor": "Sine", "Attribute": "Gain"},
              {"Controller": 11, "Processor": "Sine", "Attribute": "Balance", "MacroIndex": -1},
              {"Controller": 127, "Processor": "Sine2", "Attribute": "Gain", "MacroIndex": -1}])", 2, 11, -1 },
    };

    for (const auto& c : cases)
    {
        AutomationInstance f;
        f.setData ("[" + gainOnSine + "]");
        ASSERT_EQ (f.handler().getNumMappings(), 1);

        f.setData (c.data);
        EXPECT_EQ (f.handler().getNumMappings(), c.numMappings) << c.data;

        if (c.numMappings > 0)
        {
            const auto first = f.handler().getMappingAt (0);
            EXPECT_EQ (first.controllerNumber, c.controller) << c.data;
            EXPECT_EQ (first.macroIndex, c.macroIndex) << c.data;
        }
    }
}

TEST (ScriptedMidiAutomationHandler, TheUpdateCallbackRunsAtOnceThenOncePerBroadcast)
{
    AutomationInstance f ("var received = [];\n");
    f.setData ("[" + gainOnSine + "]");
    pumpFor (100);

    f.runOk ("mh.setUpdateCallback(function(data) { received.push(data.length); });");
    EXPECT_EQ (juce::JSON::toString (f.global ("received"), true), "[1]") << "called at once, on this thread";

    // Another handler object works on the same table: its change reaches
    // this callback on the script thread.
    f.runOk ("var other = Engine.createMidiAutomationHandler(); other.setAutomationDataFromObject([]);");
    EXPECT_TRUE (f.waitFor ([&] { return f.global ("received").size() == 2; })) << "the update of the broadcast";
    EXPECT_EQ (juce::JSON::toString (f.global ("received"), true), "[1, 0]");

    // No function: the callback stays.
    f.runOk ("mh.setUpdateCallback(4);");
    f.setData ("[" + gainOnSine + "]");
    EXPECT_TRUE (f.waitFor ([&] { return f.global ("received").size() == 3; })) << "the old callback after a refused one";
}

TEST (ScriptedMidiAutomationHandler, PopupNumbersNamesAndTheSwitches)
{
    AutomationInstance f;
    auto& h = f.handler();

    f.runOk ("mh.setControllerNumbersInPopup([1, -5, 7, 100000000]);");

    for (int n = 0; n < 128; ++n)
        EXPECT_EQ (h.isControllerAllowed (n), n == 1 || n == 7) << n;

    f.runOk ("mh.setControllerNumbersInPopup([]);");
    EXPECT_FALSE (h.hasControllerFilter());
    EXPECT_TRUE (h.isControllerAllowed (5));

    f.runOk ("mh.setControllerNumberNames(\"Knob\", [\"A\", \"B\"]);");
    EXPECT_EQ (h.getControllerNamePrefix(), "Knob");
    EXPECT_EQ (h.getControllerName (0), "A");
    EXPECT_EQ (h.getControllerName (1), "B");
    EXPECT_EQ (h.getControllerName (2), "CC#2");

    // Exclusive: learning a controller that drives another attribute
    // replaces its mapping; otherwise both stay.
    for (const bool exclusive : { true, false })
    {
        f.runOk (juce::String ("mh.setExclusiveMode(") + (exclusive ? "true" : "false") + ");");
        EXPECT_EQ (h.isExclusiveMode(), exclusive);
        f.setData ("[" + gainOnSine + "]");
        h.beginLearning (f.sine(), f.sine()->getParameterIndexForIdentifier ("Balance"), { -1.0, 1.0 });
        h.completeLearning (74);
        ASSERT_EQ (h.getNumMappings(), exclusive ? 1 : 2) << exclusive;
        EXPECT_EQ (h.getMappingAt (h.getNumMappings() - 1).attribute, f.sine()->getParameterIndexForIdentifier ("Balance"));
    }

    // Consume: a mapped controller leaves the stream unless switched off.
    f.setData ("[" + gainOnSine + "]");

    for (const bool consume : { true, false })
    {
        f.runOk (juce::String ("mh.setConsumeAutomatedControllers(") + (consume ? "true" : "false") + ");");
        juce::MidiBuffer buffer;
        buffer.addEvent (juce::MidiMessage::controllerEvent (1, 74, 30), 0);
        buffer.addEvent (juce::MidiMessage::controllerEvent (1, 75, 30), 1);
        h.applyToMidiBuffer (buffer);
        EXPECT_EQ (buffer.getNumEvents(), consume ? 1 : 2) << consume;
        EXPECT_NEAR (f.sine()->getAttribute (f.sine()->getParameterIndexForIdentifier ("Gain")), 30.0 / 127.0, 1.0e-6);
    }
}

} // namespace
} // namespace vantor::test

// The script object "MacroHandler" over the root chain's macro slots, in the
// product's processor with two test tones: the data object, round trips
// (ranges, inversion, the default converter, one update), skipped and
// refused data, full and connection ranges, a connection whose module is
// gone, and the exclusive switch.

#include "core/tree/synth/ModulatorSynthChain.h"
#include "scripting/objects/handlers/ScriptedMacroHandler.h"
#include "tests/scripting/objects/handlers/ScriptHandlerTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

using Entry = MacroControlBroadcaster::MacroControlledParameterData;

// The init script leaves mh without an update callback, so updates stays empty until a test sets
// one. The extra code runs after both globals exist and can use them.
struct MacroInstance : public ScriptHandlerInstance
{
    MacroInstance (const juce::String& extra = {})
        : ScriptHandlerInstance ("var mh = Engine.createMacroHandler();\nvar updates = [];\n" + extra)
    {
    }

    MacroControlBroadcaster& macros() { return *processor->getRootChain(); }
    MacroControlBroadcaster::MacroControlData& slot (int i) { return *macros().getMacroControlData (i); }

    Processor* module (const char* id) { return Processor::findProcessorWithId (processor->getRootChain(), id); }

    // The id must belong to an existing module, because the result of the lookup is used without a
    // check; the fixture provides "Sine" and "Sine2".
    int index (const char* id, const char* attribute) { return module (id)->getParameterIndexForIdentifier (attribute); }

    // Connects the attribute to the slot over its full range.
    Entry& connect (int slotIndex, const char* id, const char* attribute, juce::NormalisableRange<double> full,
                    const juce::String& converter = {})
    {
        // No notification is sent, so connecting modules for a test does not itself announce a
        // change. The false before it marks an ordinary connection; a custom-automation one passes
        // true there.
        slot (slotIndex).addParameter (module (id), index (id, attribute), attribute, full, true, converter, false,
                                       dispatch::dontSendNotification);
        // The new connection is the slot's last. Setting macro data recreates the connections, so
        // the reference must not be used after that.
        return *slot (slotIndex).getParameter (slot (slotIndex).getNumParameters() - 1);
    }

    void setData (const juce::String& json) { runOk ("mh.setMacroDataFromObject(" + json + ");"); }
    juce::var data() { return eval ("mh.getMacroDataObject()"); }
    juce::String dataText() { return juce::JSON::toString (data(), true); }

    int numConnections()
    {
        // The sum runs over all slots, so a connection that lands in an unexpected one is counted
        // too.
        int n = 0;

        for (int i = 0; i < MacroControlBroadcaster::numMacroControls; ++i)
            n += slot (i).getNumParameters();

        return n;
    }
};

juce::StringArray namesOf (const juce::var& object)
{
    // The names come in the order in which the properties were set, and a value that is no object
    // gives an empty list.
    juce::StringArray names;

    if (auto* o = object.getDynamicObject())
        for (const auto& p : o->getProperties())
            names.add (p.name.toString());

    return names;
}

TEST (ScriptedMacroHandler, TheDataObjectDescribesEveryConnection)
{
    MacroInstance f;
    EXPECT_EQ (f.dataText(), "[]");

    auto& first = f.connect (0, "Sine", "Gain", { 0.0, 1.0 });
    // The connection range lies inside the full range 0 to 1 and shares no bound with it, so Start
    // and End cannot be mistaken for FullStart and FullEnd.
    first.setMacroRangeStart (0.25);
    first.setMacroRangeEnd (0.75);
    first.setInverted (true);
    f.connect (0, "Sine2", "Balance", { -1.0, 1.0 });
    f.slot (3).addParameter (f.module ("Sine"), 0, "Automation", { 0.0, 1.0 }, true, {}, true, dispatch::dontSendNotification);

    const auto list = f.data();
    ASSERT_EQ (list.size(), 3);

    EXPECT_EQ (namesOf (list[0]).joinIntoString (","), "MacroIndex,Processor,Attribute,FullStart,FullEnd,Inverted,Interval,Skew,Start,End");
    EXPECT_EQ (juce::JSON::toString (list[0], true),
               R"({"MacroIndex": 0, "Processor": "Sine", "Attribute": "Gain", "FullStart": 0.0, "FullEnd": 1.0, "Inverted": true, "Interval": 0.0, "Skew": 1.0, "Start": 0.25, "End": 0.75})");
    EXPECT_EQ (list[1]["Processor"].toString(), "Sine2");
    EXPECT_EQ (list[1]["Attribute"].toString(), "Balance");
    EXPECT_EQ ((double) list[1]["FullStart"], -1.0);
    EXPECT_FALSE ((bool) list[1]["Inverted"]);

    // A custom-automation connection says so.
    EXPECT_EQ ((int) list[2]["MacroIndex"], 3);
    EXPECT_TRUE ((bool) list[2]["CustomAutomation"]);
    // The flag takes the fourth place, where an ordinary connection has FullStart. In an ordinary
    // connection it is left out, not set to false.
    EXPECT_EQ (namesOf (list[2])[3], "CustomAutomation");
    EXPECT_FALSE (list[0].hasProperty ("CustomAutomation"));
}

TEST (ScriptedMacroHandler, ARoundTripRecreatesTheConnectionsWithTheDefaultConverterAndOneUpdate)
{
    MacroInstance f;
    auto& first = f.connect (0, "Sine", "Gain", { 0.0, 1.0 }, "stored-converter");
    first.setMacroRangeStart (0.2);
    first.setMacroRangeEnd (0.6);
    first.setInverted (true);
    f.connect (5, "Sine2", "Balance", { -1.0, 1.0 }, "another");

    const auto before = f.dataText();
    f.runOk ("mh.setUpdateCallback(function(data) { updates.push(data.length); });");
    // No message loop has run since the callback was set, so this call was made inside
    // setUpdateCallback; it got both connections, hence the 2.
    ASSERT_EQ (juce::JSON::toString (f.global ("updates"), true), "[2]") << "the immediate call";

    f.runOk ("mh.setMacroDataFromObject(mh.getMacroDataObject());");
    EXPECT_EQ (f.dataText(), before);
    ASSERT_EQ (f.slot (0).getNumParameters(), 1);
    ASSERT_EQ (f.slot (5).getNumParameters(), 1);
    // The data object has no property for a converter, so "stored-converter" is lost on the way
    // and the recreated connection has the empty text.
    EXPECT_EQ (f.slot (0).getParameter (0)->getConverterText(), "");
    EXPECT_EQ (f.slot (5).getParameter (0)->getConverterText(), "");
    EXPECT_EQ (f.slot (0).getParameter (0)->getProcessor(), f.module ("Sine"));
    EXPECT_EQ (f.slot (0).getParameter (0)->getMacroRange().start, 0.2);

    EXPECT_TRUE (f.waitFor ([&] { return f.global ("updates").size() == 2; })) << "the update after the message thread ran";
    // Two connections are recreated but one update is expected; the further 200 ms would let a
    // surplus one show up as a third entry.
    pumpFor (200);
    EXPECT_EQ (juce::JSON::toString (f.global ("updates"), true), "[2, 2]");
}

TEST (ScriptedMacroHandler, SkippedElementsRefusedDataAndRanges)
{
    struct Case
    {
        const char* data;
        int numConnections;
        double fullStart, fullEnd, start, end; // of slot 1's first connection, when there is one
    };

    // In the first case slot 8, slot -1 and the unknown module are skipped one by one without
    // rejecting the rest: the fourth element lands in slot 1 with the full range 0 to 1 and the
    // connection range 0.5 to 1. For the element without a macro index the four -1.0 values are
    // not compared.
    const Case cases[] = {
        { R"([{"MacroIndex": 8, "Processor": "Sine", "Attribute": "Gain"},
              {"MacroIndex": -1, "Processor": "Sine", "Attribute": "Gain"},
              {"MacroIndex": 1, "Processor": "Nowhere", "Attribute": "Gain"},
              {"MacroIndex": 1, "Processor": "Sine", "Attribute": "Gain", "FullStart": 0, "FullEnd": 1, "Start": 0.5, "End": 1}])",
          1, 0.0, 1.0, 0.5, 1.0 },
        // Start and end equal to the full bounds: the full range.
        { R"([{"MacroIndex": 1, "Processor": "Sine", "Attribute": "Gain", "FullStart": 0, "FullEnd": 0.8, "Start": 0, "End": 0.8}])",
          1, 0.0, 0.8, 0.0, 0.8 },
        // Full bounds with the start above the end: the connection range.
        { R"([{"MacroIndex": 1, "Processor": "Sine", "Attribute": "Gain", "FullStart": 1, "FullEnd": 0, "Start": 0.1, "End": 0.9}])",
          1, 0.1, 0.9, 0.1, 0.9 },
        // A connection range that is empty keeps the full one.
        { R"([{"MacroIndex": 1, "Processor": "Sine", "Attribute": "Gain", "FullStart": 0, "FullEnd": 1, "Start": 0.9, "End": 0.1}])",
          1, 0.0, 1.0, 0.0, 1.0 },
        // The attribute as an index; a missing macro index is slot 0.
        { R"([{"Processor": "Sine2", "Attribute": 0}])", 1, -1.0, -1.0, -1.0, -1.0 },
        { "[]", 0, 0.0, 0.0, 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        MacroInstance f;
        // This older connection in slot 2 has to vanish, because accepted data replaces what was
        // there: if it stayed, the first case would count 2 and the empty array 1.
        f.connect (2, "Sine2", "Gain", { 0.0, 1.0 });
        f.setData (c.data);
        EXPECT_EQ (f.numConnections(), c.numConnections) << c.data;

        if (c.numConnections == 1 && f.slot (1).getNumParameters() == 1)
        {
            auto* e = f.slot (1).getParameter (0);
            EXPECT_EQ (e->getProcessor(), f.module ("Sine")) << c.data;
            EXPECT_EQ (e->getParameterIndex(), f.index ("Sine", "Gain")) << c.data;
            // getParameterRange gives the full range, getMacroRange the part of it that the
            // connection uses.
            EXPECT_DOUBLE_EQ (e->getParameterRange().start, c.fullStart) << c.data;
            EXPECT_DOUBLE_EQ (e->getParameterRange().end, c.fullEnd) << c.data;
            EXPECT_DOUBLE_EQ (e->getMacroRange().start, c.start) << c.data;
            EXPECT_DOUBLE_EQ (e->getMacroRange().end, c.end) << c.data;
        }
        else if (c.numConnections == 1)
        {
            // Reached when the single connection is not in slot 1. Slot 0 is asserted, as its
            // first connection is read next.
            ASSERT_EQ (f.slot (0).getNumParameters(), 1) << c.data;
            EXPECT_EQ (f.slot (0).getParameter (0)->getProcessor(), f.module ("Sine2"));
            EXPECT_EQ (f.slot (0).getParameter (0)->getParameterIndex(), 0);
            EXPECT_EQ (f.slot (0).getParameter (0)->getParameterName(), f.module ("Sine2")->getIdentifierForParameterIndex (0).toString());
        }
    }

    // Anything but an array changes nothing.
    MacroInstance f;
    // One connection is there beforehand, because refused data must be told apart from an empty
    // array, which would clear it.
    f.connect (2, "Sine2", "Gain", { 0.0, 1.0 });

    for (const auto* refused : { "5", "\"text\"", "{\"MacroIndex\": 1}" })
    {
        f.setData (refused);
        EXPECT_EQ (f.numConnections(), 1) << refused;
    }
}

TEST (ScriptedMacroHandler, AConnectionWithoutItsModuleGivesItsSlotOnly)
{
    MacroInstance f;

    // A restored connection whose module is not there (the deletion of a
    // module takes its connections with it).
    juce::ValueTree macro ("macro");
    juce::ValueTree gone ("controlled_parameter");
    gone.setProperty ("id", "Gone", nullptr);
    gone.setProperty ("parameter", 0, nullptr);
    gone.setProperty ("parameter_name", "Gain", nullptr);
    macro.appendChild (gone, nullptr);
    // Restoring keeps a connection whose id finds no module. The connect helper cannot produce
    // one, since it looks the module up first.
    f.slot (4).restoreFromValueTree (macro);
    ASSERT_EQ (f.slot (4).getNumParameters(), 1);

    f.connect (4, "Sine", "Gain", { 0.0, 1.0 });

    const auto list = f.data();
    ASSERT_EQ (list.size(), 2);
    // The connection without a module still takes its place in the list, and the one after it is
    // described as usual.
    EXPECT_EQ (juce::JSON::toString (list[0], true), R"({"MacroIndex": 4})");
    EXPECT_EQ (list[1]["Processor"].toString(), "Sine");
}

TEST (ScriptedMacroHandler, TheExclusiveSwitchKeepsTheFirstAndTheLastConnection)
{
    for (const bool exclusive : { true, false })
    {
        MacroInstance f;
        f.connect (0, "Sine", "Gain", { 0.0, 1.0 });
        f.connect (0, "Sine", "Balance", { -1.0, 1.0 });
        f.connect (0, "Sine2", "Gain", { 0.0, 1.0 });

        f.runOk (juce::String ("mh.setExclusiveMode(") + (exclusive ? "true" : "false") + ");");
        EXPECT_EQ (f.processor->isMacroExclusiveMode(), exclusive);

        f.runOk ("mh.setMacroDataFromObject(mh.getMacroDataObject());");

        juce::StringArray kept;

        for (int i = 0; i < f.slot (0).getNumParameters(); ++i)
            kept.add (f.slot (0).getParameter (i)->getModuleId() + "." + f.slot (0).getParameter (i)->getParameterName());

        // With the switch on, Sine.Balance in the middle goes while the first and the last stay;
        // with it off, all three come back in their order.
        EXPECT_EQ (kept.joinIntoString (" "), exclusive ? "Sine.Gain Sine2.Gain" : "Sine.Gain Sine.Balance Sine2.Gain") << exclusive;
    }
}

} // namespace
} // namespace vantor::test

// Components of one type share their property ids and defaults within the
// process: what a script reads from a component (get, getAllProperties,
// brackets, the value) stays what it was, a write reaches only that
// component, the stored design and values restore in a second instance, and
// a change of a component's own list (a link hides ids) gives it copies of
// its own. Instances that edit components of the same type at once on two
// threads leave each other alone (ScriptComponentSharingThreads).

#include "tests/scripting/content/ContentTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace vantor::test
{
namespace
{

struct Case
{
    const char* type;
    const char* property;
    juce::var expectedDefault;
    juce::var written;
};

// Two properties per type: one of its own and one of the base's whose
// default the type changes (or the base's own).
const Case cases[] = {
    { "ScriptSlider", "suffix", "", " Hz" },
    { "ScriptSlider", "stepSize", 0.01, 0.5 },
    { "ScriptButton", "numStrips", "2", 3 },
    { "ScriptButton", "radioGroup", 0, 4 },
    { "ScriptLabel", "fontName", "Arial", "Mono" },
    { "ScriptLabel", "saveInPreset", false, true },
    { "ScriptComboBox", "popupAlignment", "bottom", "top" },
    { "ScriptComboBox", "defaultValue", 1, 3 },
    { "ScriptImage", "alpha", 1.0, 0.5 },
    { "ScriptPanel", "borderRadius", 6.0, 2.0 },
    { "ScriptPanel", "textColour", (juce::int64) 0x23FFFFFF, (juce::int64) 0x11223344 },
    { "ScriptedViewport", "scrollBarThickness", 16.0, 8.0 },
    { "ScriptTable", "tableIndex", 0, 2 },
    { "ScriptSliderPack", "sliderAmount", 16, 8 },
    { "ScriptAudioWaveform", "showFileName", true, false },
    { "ScriptFloatingTile", "tooltip", "", "tip" },
    { "ScriptWebView", "enabled", true, false },
};

juce::String onInitFor (const Case& c)
{
    return "const var a = TestContent.add(\"" + juce::String (c.type) + "\", \"A\", 10, 20);\n"
           "const var b = TestContent.add(\"" + juce::String (c.type) + "\", \"B\", 30, 40);\n";
}

std::string describe (const Case& c) { return std::string (c.type) + "." + c.property; }

bool same (const juce::var& a, const juce::var& b)
{
    return a.equalsWithSameType (b) || (a.isArray() && b.isArray() && a == b);
}

// A written value as it reads back: stored numbers may come back as
// doubles (the numeric properties of a design are kept so).
bool sameWritten (const juce::var& a, const juce::var& b)
{
    auto isNumber = [] (const juce::var& v) { return v.isInt() || v.isInt64() || v.isDouble() || v.isBool(); };

    // A restored design keeps its numbers in single precision.
    if (isNumber (a) && isNumber (b))
        return std::abs ((double) a - (double) b) <= 1.0e-7 * juce::jmax (1.0, std::abs ((double) b));

    return same (a, b);
}

} // namespace

TEST (ScriptComponentSharing, EveryTypeReadsWritesStoresAndRestoresItsPropertiesAsBefore)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (describe (c));

        juce::ValueTree design;
        juce::ValueTree values;
        juce::var valueOfA;

        {
            CompiledContentFixture f (onInitFor (c));
            auto& a = f.module.component ("A");
            auto& b = f.module.component ("B");

            // The second of a type follows the shared record (the first too,
            // as the one that made it or one more follower).
            EXPECT_TRUE (a.sharesPropertyLayout());
            EXPECT_TRUE (b.sharesPropertyLayout());

            // Its own text and position, beside the shared defaults.
            EXPECT_TRUE (same (f.eval ("a.get(\"text\")"), "A"));
            EXPECT_TRUE (same (f.eval ("b.get(\"text\")"), "B"));
            EXPECT_EQ ((int) f.eval ("b.get(\"x\")"), 30);
            EXPECT_EQ ((int) f.eval ("a.get(\"y\")"), 20);

            const auto all = f.eval ("a.getAllProperties()");
            ASSERT_TRUE (all.isArray());
            EXPECT_TRUE (all == f.eval ("b.getAllProperties()"));
            EXPECT_GT (all.size(), 10);
            EXPECT_FALSE (all.getArray()->contains ("isPluginParameter"));

            // Every other property reads the same in both, by get and by
            // brackets.
            for (const auto& id : *all.getArray())
            {
                const auto name = id.toString();

                if (name == "text" || name == "x" || name == "y")
                    continue;

                const auto viaGet = f.eval ("a.get(\"" + name + "\")");
                EXPECT_TRUE (same (viaGet, f.eval ("b.get(\"" + name + "\")"))) << name;
                EXPECT_TRUE (same (viaGet, f.eval ("a[\"" + name + "\"]"))) << name;
            }

            EXPECT_TRUE (same (f.eval ("a.get(\"" + juce::String (c.property) + "\")"), c.expectedDefault))
                << f.eval ("a.get(\"" + juce::String (c.property) + "\")").toString();

            // A write reaches only that component and its node.
            f.run ("a.set(\"" + juce::String (c.property) + "\", " + juce::JSON::toString (c.written) + ");");
            EXPECT_TRUE (sameWritten (f.eval ("a.get(\"" + juce::String (c.property) + "\")"), c.written));
            EXPECT_TRUE (same (f.eval ("b.get(\"" + juce::String (c.property) + "\")"), c.expectedDefault));
            EXPECT_TRUE (sameWritten (a.getPropertyValueTree()[c.property], c.written));
            EXPECT_TRUE (same (b.getPropertyByName (c.property), c.expectedDefault));

            f.run ("a.setValue(1);");
            valueOfA = f.eval ("a.getValue()");
            design = f.module.content().getDesignTree().createCopy();
            values = f.module.content().exportAsValueTree();
        }

        // A second instance restores the stored design and values.
        ScriptTestController mc;
        ContentTestModule second (&mc);
        second.setContentPropertyTree (design, true);
        second.doc ("onInit").setTextNow (onInitFor (c));
        ASSERT_TRUE (compileAndWait (second).r.wasOk());
        second.content().restoreAllControlsFromPreset (values);

        auto read = [&] (const char* object)
        {
            return second.evaluate (juce::String (object) + ".get(\"" + juce::String (c.property) + "\")");
        };

        EXPECT_TRUE (sameWritten (read ("a"), c.written)) << read ("a").toString();
        EXPECT_TRUE (sameWritten (read ("b"), c.expectedDefault)) << read ("b").toString();

        if ((bool) second.evaluate ("a.get(\"saveInPreset\")") && ! valueOfA.isObject())
            EXPECT_TRUE (sameWritten (second.evaluate ("a.getValue()"), valueOfA)) << second.evaluate ("a.getValue()").toString();
    }
}

TEST (ScriptComponentSharing, ALinkGivesTheComponentItsOwnListAndLeavesTheOthers)
{
    CompiledContentFixture f ("const var a = TestContent.addKnob(\"A\", 0, 0);\n"
                              "const var b = TestContent.addKnob(\"B\", 0, 0);\n"
                              "const var c = TestContent.addKnob(\"C\", 0, 0);\n"
                              "a.set(\"suffix\", \" dB\");\n"
                              "b.set(\"linkedTo\", \"A\");\n");

    auto& b = f.module.component ("B");
    EXPECT_FALSE (b.sharesPropertyLayout());
    EXPECT_TRUE (f.module.component ("C").sharesPropertyLayout());

    // The link hides the connection ids of B only.
    EXPECT_FALSE (f.eval ("b.getAllProperties()").getArray()->contains ("macroControl"));
    EXPECT_TRUE (f.eval ("a.getAllProperties()").getArray()->contains ("macroControl"));
    EXPECT_TRUE (f.eval ("c.getAllProperties()").getArray()->contains ("macroControl"));
    EXPECT_TRUE (f.eval ("b.getAllProperties()").getArray()->contains ("tooltip"));

    // B keeps what it had: its own text, defaults, and the value it follows.
    EXPECT_TRUE (same (f.eval ("b.get(\"text\")"), "B"));
    EXPECT_TRUE (same (f.eval ("b.get(\"stepSize\")"), 0.01));
    EXPECT_TRUE (same (f.eval ("c.get(\"suffix\")"), ""));
    f.run ("a.setValue(0.75);");
    EXPECT_DOUBLE_EQ ((double) f.eval ("b.getValue()"), 0.75);

    // Unlinked, the ids show again, in B only as before.
    f.run ("b.set(\"linkedTo\", \"\");");
    EXPECT_TRUE (f.eval ("b.getAllProperties()").getArray()->contains ("macroControl"));
    EXPECT_TRUE (f.eval ("b.getAllProperties()") == f.eval ("c.getAllProperties()"));
    EXPECT_FALSE (f.eval ("b.getAllProperties()").getArray()->contains ("isPluginParameter"));
}

// Defaults given to one component after it was made: each reads back
// exactly (a number a hair from the shared one, a negative zero), the
// others of its type keep the shared ones, and more of them than it keeps
// beside the shared record give it its own copy with all of them.
TEST (ScriptComponentSharing, DefaultsGivenLaterReadBackExactlyInThatComponentOnly)
{
    struct Later
    {
        const char* property;
        juce::var value;
    };

    const std::vector<std::vector<Later>> tables {
        { { "defaultValue", 1.0e-20 } },
        { { "defaultValue", -0.0 } },
        // With the text and position, more than the component keeps inline
        // (none of them written to the node by the construction).
        { { "tooltip", "t0" }, { "enableMidiLearn", false }, { "showTextBox", false }, { "dragDirection", "t3" },
          { "showValuePopup", "t4" }, { "pluginParameterName", "t5" }, { "automationID", "t6" }, { "parameterId", "t7" },
          { "parentComponent", "t8" }, { "mode", "t9" }, { "scrollWheel", false }, { "numStrips", 7 }, { "scaleFactor", 3.0 } },
    };

    for (const auto& table : tables)
    {
        SCOPED_TRACE (table.front().property);
        CompiledContentFixture f ("const var a = TestContent.addKnob(\"A\", 0, 0);\n"
                                  "const var b = TestContent.addKnob(\"B\", 1, 2);\n");
        auto& a = f.module.component ("A");
        auto& b = f.module.component ("B");
        ASSERT_TRUE (b.sharesPropertyLayout());

        for (const auto& later : table)
            b.setDefaultValue (b.getIndexOfId (later.property), later.value);

        // Same type and, for numbers, the same bits.
        auto exactly = [] (const juce::var& read, const juce::var& wanted)
        {
            if (! read.hasSameTypeAs (wanted))
                return false;

            if (wanted.isDouble())
                return (double) read == (double) wanted && std::signbit ((double) read) == std::signbit ((double) wanted);

            return read.equalsWithSameType (wanted);
        };

        for (const auto& later : table)
        {
            EXPECT_TRUE (exactly (b.getPropertyByName (later.property), later.value))
                << later.property << ": " << b.getPropertyByName (later.property).toString();
            EXPECT_FALSE (exactly (a.getPropertyByName (later.property), later.value)) << later.property;
        }

        // What it had of its own stays.
        EXPECT_EQ (b.getPropertyByName ("text").toString(), "B");
        EXPECT_EQ ((int) b.getPropertyByName ("y"), 2);
        EXPECT_EQ (a.getPropertyByName ("text").toString(), "A");
    }
}

// Two instances, each compiled on a thread of its own at the same time,
// make components of the same types again and again, write their
// properties and link them (which copies the shared record); each ends with
// what its own script wrote.
TEST (ScriptComponentSharingThreads, TwoInstancesEditTheSameTypesAtOnce)
{
    constexpr int rounds = 12;

    auto script = [] (const juce::String& tag)
    {
        return "const var list = [];\n"
               "for (var i = 0; i < 20; i++)\n"
               "{\n"
               "    list.push(TestContent.addKnob(\"K\" + i, i, 0));\n"
               "    list[i].set(\"suffix\", \"" + tag + "\" + i);\n"
               "    TestContent.addButton(\"B\" + i, 0, i).set(\"radioGroup\", i);\n"
               "    TestContent.addLabel(\"L\" + i, 0, i).set(\"fontName\", \"" + tag + "\");\n"
               "    if (i > 0) list[i].set(\"linkedTo\", \"K0\");\n"
               "}\n";
    };

    ScriptTestController mc1, mc2;
    ContentTestModule one (&mc1), two (&mc2);
    one.doc ("onInit").setTextNow (script ("one"));
    two.doc ("onInit").setTextNow (script ("two"));

    std::atomic<int> failedCompiles { 0 };

    auto compileRounds = [&] (ContentTestModule& m)
    {
        // Outside the message thread and before the engine runs, each
        // compilation runs at once on this thread.
        for (int r = 0; r < rounds; ++r)
        {
            m.compileScript();

            if (m.content().getNumComponents() != 60)
                failedCompiles.fetch_add (1);
        }
    };

    std::thread t1 ([&] { compileRounds (one); });
    std::thread t2 ([&] { compileRounds (two); });
    t1.join();
    t2.join();
    pumpFor (20);

    EXPECT_EQ (failedCompiles.load(), 0);

    EXPECT_TRUE (one.component ("K0").sharesPropertyLayout() || two.component ("K0").sharesPropertyLayout());

    for (auto* m : { &one, &two })
    {
        const auto tag = juce::String (m == &one ? "one" : "two");

        for (int i = 0; i < 20; ++i)
        {
            auto& k = m->component ("K" + juce::String (i));
            // A linked knob takes the suffix of the one it follows.
            EXPECT_EQ (k.getPropertyByName ("suffix").toString(), tag + "0");
            EXPECT_EQ (k.getPropertyByName ("text").toString(), "K" + juce::String (i));
            // A linked knob has its own list; the first knob shares its
            // kind's record unless the other instance's first knob was
            // being built at the same time (then one of the two made the
            // record and the other keeps its own list: it is kept across
            // the compilations, as components are by name).
            if (i > 0)
                EXPECT_FALSE (k.sharesPropertyLayout()) << i;
            EXPECT_EQ ((int) m->component ("B" + juce::String (i)).getPropertyByName ("radioGroup"), i);
            EXPECT_EQ (m->component ("L" + juce::String (i)).getPropertyByName ("fontName").toString(), tag);
            EXPECT_EQ ((int) m->component ("L" + juce::String (i)).getPropertyByName ("y"), i);
        }
    }
}

} // namespace vantor::test

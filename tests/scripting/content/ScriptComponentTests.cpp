// The component base: properties and their defaults, the script methods,
// the saved value, the numeric properties of restored designs.

#include "tests/scripting/content/ContentTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantor::test
{
namespace
{

// A compiled module whose onInit made a button "B" (kept in the script's
// variable b); scripts run through run() after onInit.
struct Fixture
{
    explicit Fixture (const juce::String& extraInit = {})
    {
        module.doc ("onInit").setTextNow ("const var b = TestContent.addButton(\"B\", 10, 20);\n" + extraInit);
        const auto r = compileAndWait (module);
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
        button = module.content().getComponentWithName ("B");
        EXPECT_NE (button, nullptr);
    }

    juce::var run (const juce::String& expression)
    {
        const LockHelpers::ScopedCheckedLock sl (&mc, LockHelpers::Type::ScriptLock);

        try
        {
            return module.getEngine()->evaluate (expression);
        }
        catch (const juce::String& error)
        {
            ADD_FAILURE() << error;
        }

        return {};
    }

    juce::ValueTree node() const { return button->getContent()->findDesignNode ("B"); }

    ScriptTestController mc;
    ContentTestModule module { &mc };
    ScriptComponent* button = nullptr;
};

std::vector<juce::String> misuseTexts;

void collectMisuse (const juce::String& text) { misuseTexts.push_back (text); }

struct MisuseSink
{
    MisuseSink() { misuseTexts.clear(); ScriptingObject::setMisuseTextSink (collectMisuse); }
    ~MisuseSink() { ScriptingObject::setMisuseTextSink (nullptr); }

    bool saw (const juce::String& text) const
    {
        return std::find (misuseTexts.begin(), misuseTexts.end(), text) != misuseTexts.end();
    }
};

// Counts the property changes a node's listeners are told of while it lives.
struct PropertyChangeCounter : public juce::ValueTree::Listener
{
    explicit PropertyChangeCounter (const juce::ValueTree& n) : node (n) { node.addListener (this); }
    ~PropertyChangeCounter() override { node.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++count; }

    juce::ValueTree node;
    int count = 0;
};

} // namespace

// A property written with its default leaves the node (and reads back as
// the default); any other value is stored; the geometry always stays.
TEST (ScriptComponent, ADefaultValueIsRemovedFromTheNodeButTheGeometryStays)
{
    struct Case
    {
        const char* id;
        juce::var defaultValue;
        juce::var other;
    };

    const Case cases[] = {
        { "text",         "B",                            "Caption" },
        { "visible",      true,                           false },
        { "min",          0.0,                            -1.0 },
        { "max",          1.0,                            10.0 },
        { "defaultValue", 0,                              0.5 },
        { "tooltip",      "",                             "tip" },
        { "bgColour",     (juce::int64) 0x55FFFFFF,       (juce::int64) 0xFF000000 },
        { "macroControl", -1,                             "Macro 2" },
        { "processorId",  " ",                            "Other" },
        { "saveInPreset", true,                           false },
    };

    Fixture f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const juce::Identifier id (c.id);

        f.button->setComponentProperty (id, c.other, true);
        EXPECT_TRUE (f.node().hasProperty (id));
        EXPECT_EQ (f.run ("b.get(\"" + juce::String (c.id) + "\")"), c.other);

        f.button->setComponentProperty (id, c.defaultValue, true);
        EXPECT_FALSE (f.node().hasProperty (id));
        EXPECT_EQ (f.run ("b.get(\"" + juce::String (c.id) + "\")"), c.defaultValue);
    }

    for (const auto* id : { "x", "y", "width", "height" })
    {
        SCOPED_TRACE (id);
        f.button->setComponentProperty (id, 0, true);
        EXPECT_TRUE (f.node().hasProperty (id));
    }

    // "setPosition" writes all four.
    f.run ("b.setPosition(1, 2, 3, 4)");
    EXPECT_EQ (f.button->getPosition(), juce::Rectangle<int> (1, 2, 3, 4));
}

// A write of a stored property without a change message leaves the node's
// listeners uninformed; with one they hear of it once.
TEST (ScriptComponent, QuietWritesSendNoChangeMessage)
{
    Fixture f;

    PropertyChangeCounter counter (f.node());

    f.button->setScriptObjectPropertyWithChangeMessage (ScriptComponent::tooltip, "first", false);
    EXPECT_EQ (counter.count, 1); // added: told
    f.button->setScriptObjectPropertyWithChangeMessage (ScriptComponent::tooltip, "second", false);
    EXPECT_EQ (counter.count, 1); // replaced in place: not told
    EXPECT_EQ (f.button->getPropertyByName ("tooltip").toString(), "second");
    f.button->setScriptObjectPropertyWithChangeMessage (ScriptComponent::tooltip, "third", true);
    EXPECT_EQ (counter.count, 2);
}

TEST (ScriptComponent, UnknownPropertiesChangeNothingAndAreReported)
{
    Fixture f;
    const MisuseSink sink;
    const auto before = f.node().createCopy();

    f.run ("b.set(\"colour\", 5)");
    EXPECT_TRUE (f.node().isEquivalentTo (before));
    EXPECT_TRUE (sink.saw ("the property doesn't exist"));

    EXPECT_TRUE (f.run ("b.get(\"colour\")").isVoid());
    EXPECT_TRUE (sink.saw ("Property colour not found."));

    // An object as a value is reported; the write goes on.
    f.run ("b.set(\"tooltip\", [1])");
    EXPECT_TRUE (sink.saw ("You must specify the unique component name, not the object itself"));
}

TEST (ScriptComponent, TheBaseHidesIsPluginParameterFromListsAndBrackets)
{
    // A multi-page dialog: the base's ids it keeps, then its own eight.
    Fixture f ("const var p = TestContent.add(\"ScriptMultipageDialog\", \"P\", 0, 0);");
    auto* panel = f.module.content().getComponentWithName ("P");
    ASSERT_NE (panel, nullptr);

    const auto names = f.run ("p.getAllProperties()");
    ASSERT_TRUE (names.isArray());
    EXPECT_EQ (names.size(), 19);
    EXPECT_FALSE (names.getArray()->contains ("isPluginParameter"));
    EXPECT_EQ (names[0].toString(), "text");
    EXPECT_EQ (names[18].toString(), "ConfirmClose");

    EXPECT_EQ (panel->getIndexFor ("isPluginParameter"), -1);
    EXPECT_EQ (panel->getIndexFor ("enabled"), ScriptComponent::enabled);
    EXPECT_EQ (panel->getIndexFor ("nothing"), -1);

    // "set" and "get" still reach it.
    f.run ("p.set(\"isPluginParameter\", true)");
    EXPECT_TRUE ((bool) f.run ("p.get(\"isPluginParameter\")"));

    // Bracket access writes raw.
    f.run ("b[\"tooltip\"] = \"raw\"");
    EXPECT_EQ (f.run ("b[\"tooltip\"]").toString(), "raw");
}

TEST (ScriptComponent, ColoursMacroOptionsAndLocalBounds)
{
    Fixture f;
    EXPECT_EQ ((juce::int64) f.run ("b.get(\"bgColour\")"), (juce::int64) 0x55FFFFFF);
    EXPECT_EQ ((juce::int64) f.run ("b.get(\"itemColour\")"), (juce::int64) 0x66333333);
    EXPECT_EQ ((juce::int64) f.run ("b.get(\"itemColour2\")"), (juce::int64) 0xFB111111);
    EXPECT_EQ ((juce::int64) f.run ("b.get(\"textColour\")"), (juce::int64) 0xFFFFFFFF);

    const auto options = f.button->getPropertyOptions ("macroControl");
    ASSERT_EQ (options.size(), 9);
    EXPECT_EQ (options[0], "No MacroControl");
    EXPECT_EQ (options[8], "Macro 8");

    // "macroControl" texts give the macro index; an unknown text none.
    struct Case
    {
        const char* text;
        int index;
    };

    for (const auto c : { Case { "Macro 3", 2 }, Case { "No MacroControl", -1 }, Case { "Macro 9", -2 } })
    {
        SCOPED_TRACE (c.text);
        f.run ("b.set(\"macroControl\", \"" + juce::String (c.text) + "\")");
        EXPECT_EQ (f.button->getMacroIndex(), c.index);
    }

    // "addToMacroControl" sets the index and leaves the property alone.
    f.run ("b.addToMacroControl(5)");
    EXPECT_EQ (f.button->getMacroIndex(), 5);
    EXPECT_EQ (f.run ("b.get(\"macroControl\")").toString(), "Macro 9");

    // A number that is no number names no macro (its text is made through
    // the checked form: JUCE's own text of NaN is undefined).
    f.run ("b.set(\"macroControl\", Math.sqrt(-1))");
    EXPECT_TRUE (std::isnan ((double) f.run ("b.get(\"macroControl\")")));
    EXPECT_EQ (f.button->getMacroIndex(), -2);

    f.run ("b.setPosition(0, 0, 15, 40)");
    const auto bounds = f.run ("b.getLocalBounds(10)");
    ASSERT_EQ (bounds.size(), 4);
    EXPECT_EQ ((double) bounds[0], 10.0);
    EXPECT_EQ ((double) bounds[2], 0.0);
    EXPECT_EQ ((double) bounds[3], 20.0);
    EXPECT_EQ ((int) f.run ("b.getWidth()"), 15);
    EXPECT_EQ ((int) f.run ("b.getHeight()"), 40);
    EXPECT_EQ (f.run ("b.getId()").toString(), "B");
}

// Earlier components are offered as parents; links only to the same type.
TEST (ScriptComponent, ParentAndLinkOptionsListTheEarlierComponents)
{
    Fixture f ("TestContent.addKnob(\"K\", 0, 0);\nTestContent.addButton(\"C\", 0, 0);");
    auto* c = f.module.content().getComponentWithName ("C");
    ASSERT_NE (c, nullptr);

    EXPECT_EQ (c->getPropertyOptions ("parentComponent").joinIntoString (","), ",B,K");
    EXPECT_EQ (c->getPropertyOptions ("linkedTo").joinIntoString (","), ",B");
    EXPECT_TRUE (c->getPropertyOptions ("tooltip").isEmpty());
}

// An array or object value is saved as "JSON" + text and comes back as
// such; numbers come back in single precision (a button's as 0 or 1); no
// value gives 0.
TEST (ScriptComponent, TheSavedValueRoundTrips)
{
    Fixture f;
    f.run ("b.setValue([1, 2])");
    auto exported = f.button->exportAsValueTree();
    EXPECT_TRUE (exported.hasType ("Control"));
    EXPECT_EQ (exported["type"].toString(), "ScriptButton");
    EXPECT_EQ (exported["id"].toString(), "B");
    EXPECT_TRUE (exported["value"].toString().startsWith ("JSON"));

    f.button->setValue (0);
    f.button->restoreFromValueTree (exported);
    const auto restored = f.button->getValue();
    ASSERT_TRUE (restored.isArray());
    EXPECT_EQ (juce::JSON::toString (restored, true), "[1, 2]");

    exported.setProperty ("value", 0.1, nullptr);
    f.button->restoreFromValueTree (exported);
    EXPECT_EQ ((double) f.button->getValue(), 0.0);

    ScriptComponent::Ptr plain (new ScriptComponent (nullptr, nullptr, "C", "ScriptPanel"));
    plain->restoreFromValueTree (exported);
    EXPECT_EQ ((double) plain->getValue(), (double) 0.1f);

    exported.removeProperty ("value", nullptr);
    f.button->setValue (3);
    f.button->restoreFromValueTree (exported);
    EXPECT_TRUE (f.button->getValue().isDouble());
    EXPECT_EQ ((double) f.button->getValue(), 0.0);

    // Values keep their kind.
    f.button->setValue (3);
    EXPECT_TRUE (f.button->getValue().isInt());
    f.button->setValue (true);
    EXPECT_TRUE (f.button->getValue().isBool());
    f.run ("b.setValue(\"text\")");
    EXPECT_EQ (f.run ("b.getValue()").toString(), "text");
}

// A number that is not finite (a script's 0 / 0, a host's NaN) is saved as
// 0, which is what restoring it gives anyway: JUCE writes such a double as
// text (a preset saved as XML, the debugger's value text) through an
// undefined conversion.
TEST (ScriptComponent, ANumberThatIsNotFiniteIsSavedAsZero)
{
    ScriptComponent::Ptr c (new ScriptComponent (nullptr, nullptr, "C", "ScriptSlider"));

    for (const auto v : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity() })
    {
        c->setValue (v);
        const auto exported = c->exportAsValueTree();
        EXPECT_TRUE (exported["value"].isDouble()) << v;
        EXPECT_EQ (ValueTreeReader::toDouble (exported["value"], -1.0), 0.0) << v;
        EXPECT_TRUE (exported.toXmlString().contains ("value=\"0.0\"")) << v;
        EXPECT_EQ (c->getValueText(), ValueTreeReader::toText (v)) << v;
    }
}

// Control callbacks must be inline functions with two parameters.
TEST (ScriptComponent, AControlCallbackMustBeAnInlineFunctionOfTwoParameters)
{
    Fixture f ("inline function two(c, v) {}\ninline function one(c) {}\nfunction plain(c, v) {}");
    const MisuseSink sink;

    f.run ("b.setControlCallback(two)");
    EXPECT_TRUE (f.button->hasControlCallback());

    f.run ("b.setControlCallback(one)");
    EXPECT_TRUE (sink.saw ("Control Callback function must have 2 parameters: component and value"));
    EXPECT_TRUE (f.button->hasControlCallback());

    f.run ("b.setControlCallback(plain)");
    EXPECT_TRUE (sink.saw ("Control Callback function must be a inline function"));
    EXPECT_TRUE (f.button->hasControlCallback());

    f.run ("b.setControlCallback(undefined)");
    EXPECT_FALSE (f.button->hasControlCallback());
}

// "set" inside onInit writes without a change message, afterwards with one.
TEST (ScriptComponent, SetInsideOnInitIsQuiet)
{
    Fixture f ("b.set(\"tooltip\", \"a\");\nb.set(\"tooltip\", \"b\");");
    EXPECT_EQ (f.button->getPropertyByName ("tooltip").toString(), "b");
    EXPECT_TRUE (f.button->getScriptChangedProperties().contains ("tooltip"));

    PropertyChangeCounter counter (f.node());
    f.run ("b.set(\"tooltip\", \"c\")");
    EXPECT_EQ (counter.count, 1);
}

// A restored design makes the numeric properties numbers, at every depth.
TEST (ScriptComponent, RestoredDesignsHaveNumbersForTheNumericProperties)
{
    EXPECT_EQ (ScriptComponent::getNumericPropertyIds().size(), 21);

    juce::ValueTree design ("ContentProperties");
    juce::ValueTree outer ("Component");
    outer.setProperty ("x", "12.5", nullptr);
    outer.setProperty ("min", "not a number", nullptr);
    outer.setProperty ("FontSize", 1.0e-40, nullptr);
    outer.setProperty ("text", "12", nullptr);
    juce::ValueTree inner ("Component");
    inner.setProperty ("borderRadius", "3", nullptr);
    inner.setProperty ("max", 1.0e300, nullptr);
    inner.setProperty ("stepSize", 0.1, nullptr);
    outer.appendChild (inner, nullptr);
    design.appendChild (outer, nullptr);

    ScriptComponent::sanitiseNumericProperties (design);

    EXPECT_TRUE (outer["x"].isDouble());
    EXPECT_EQ ((double) outer["x"], 12.5);
    EXPECT_EQ ((double) outer["min"], 0.0);
    EXPECT_EQ ((double) outer["FontSize"], 0.0);
    EXPECT_TRUE (outer["text"].isString());
    EXPECT_EQ ((double) inner["borderRadius"], 3.0);
    EXPECT_EQ ((double) inner["max"], 0.0);
    EXPECT_EQ ((double) inner["stepSize"], (double) 0.1f);

    // The module does it to a design it is given.
    ScriptTestController mc;
    ContentTestModule module (&mc);
    auto restored = design.createCopy();
    restored.getChild (0).setProperty ("y", "7", nullptr);
    module.setContentPropertyTree (restored, false);
    EXPECT_TRUE (module.content().getDesignTree().getChild (0)["y"].isDouble());
}

} // namespace vantor::test

// The script content: a new content, the initialisation window, components
// made or reused by name, stored values on creation, components across
// recompilations, designs made into components, and the design lookup.

#include "tests/scripting/content/ContentTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

struct Fixture
{
    Fixture() { module.content().openInitWindow(); }

    ScriptTestController mc;
    ContentTestModule module { &mc };
    ScriptingApi::Content& content { module.content() };
};

juce::ValueTree componentNode (const juce::String& type, const juce::String& id)
{
    juce::ValueTree v ("Component");
    v.setProperty ("type", type, nullptr);
    v.setProperty ("id", id, nullptr);
    v.setProperty ("x", 1, nullptr);
    v.setProperty ("y", 2, nullptr);
    return v;
}

} // namespace

TEST (ScriptContent, ANewContentHasItsDefaultsAndTheModulesDesktopDesign)
{
    Fixture f;
    EXPECT_EQ (f.content.getContentWidth(), 600);
    EXPECT_EQ (f.content.getContentHeight(), 50);
    EXPECT_EQ (f.content.getContentColour(), 0xff777777u);
    EXPECT_TRUE (f.content.getContentName().isEmpty());
    EXPECT_TRUE (f.content.getContentTooltip().isEmpty());
    EXPECT_EQ (f.content.getNumComponents(), 0);

    // The very tree the module stores, not a copy.
    EXPECT_TRUE (f.content.getDesignTree().hasType ("ContentProperties"));
    EXPECT_EQ (f.content.getDesignTree(), f.module.findDeviceProperties (0));

    // A module with script content but no script side gets a tree of its own.
    ScriptingApi::Content plain (nullptr);
    EXPECT_TRUE (plain.getDesignTree().hasType ("ContentProperties"));
    EXPECT_EQ (plain.getDesignTree().getNumChildren(), 0);
}

TEST (ScriptContent, NothingIsAddedOutsideTheInitialisationWindow)
{
    Fixture f;
    ASSERT_NE (f.content.addButton ("A", 0, 0), nullptr);
    f.content.closeInitWindow();
    EXPECT_TRUE (f.content.hasInitWindowClosed());

    const auto design = f.content.getDesignTree().createCopy();
    EXPECT_EQ (f.content.addButton ("B", 10, 10), nullptr);
    EXPECT_EQ (f.content.addButton ("A", 10, 10), nullptr);
    EXPECT_EQ (f.content.getNumComponents(), 1);
    EXPECT_TRUE (f.content.getDesignTree().isEquivalentTo (design));
}

TEST (ScriptContent, ANameIsOneComponentAndMovesWhoeverCallsItAgain)
{
    Fixture f;
    auto* button = f.content.addButton ("B", 10, 20);
    ASSERT_NE (button, nullptr);

    // A node {type, id, x, y} at the end of the design.
    const auto node = f.content.getDesignTree().getChild (0);
    EXPECT_EQ (node.getType().toString(), "Component");
    EXPECT_EQ (node["type"].toString(), "ScriptButton");
    EXPECT_EQ (node["id"].toString(), "B");
    EXPECT_EQ ((int) node["x"], 10);
    EXPECT_EQ ((int) node["y"], 20);

    // The same type: the same object, at the second position.
    EXPECT_EQ (f.content.addButton ("B", 30, 40), button);
    EXPECT_EQ ((int) button->getPropertyByName ("x"), 30);
    EXPECT_EQ ((int) button->getPropertyByName ("y"), 40);

    // Another type: null, and the button moves all the same.
    EXPECT_EQ (f.content.addKnob ("B", 50, 60), nullptr);
    EXPECT_EQ ((int) button->getPropertyByName ("x"), 50);
    EXPECT_EQ ((int) button->getPropertyByName ("y"), 60);
    EXPECT_TRUE (button->getScriptChangedProperties().contains ("x"));

    EXPECT_EQ (f.content.getNumComponents(), 1);
    EXPECT_EQ (f.content.getDesignTree().getNumChildren(), 1);

    // A second name appends.
    auto* knob = f.content.addKnob ("K", 0, 0);
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (knob->getObjectName().toString(), "ScriptSlider");
    EXPECT_EQ (f.content.getComponentIndex ("K"), 1);
    EXPECT_EQ (f.content.getComponent (1), knob);
    EXPECT_EQ (f.content.getComponent (2), nullptr);
    EXPECT_EQ (f.content.getComponent (-1), nullptr);

    // Unknown types make nothing.
    EXPECT_EQ (f.content.addComponent ("ScriptSpinner", "S", 0, 0), nullptr);
    EXPECT_EQ (f.content.getNumComponents(), 2);
}

// The stored-value rule, and then the component's range: a knob (0 ... 1,
// default 0) takes a number beyond float's range as its top and a text that
// is neither JSON nor a number as its default.
TEST (ScriptContent, ANewComponentTakesItsStoredValueThroughTheStoredValueRule)
{
    struct Case
    {
        const char* what;
        juce::var stored;
        const char* type;
        juce::var expected;
    };

    const Case cases[] = {
        { "a number",           0.5,                 "ScriptSlider", 0.5 },
        { "a numeric text",     "0.25",              "ScriptSlider", 0.25 },
        { "a label's text",     "0.25",              "ScriptLabel",  "0.25" },
        { "JSON",               "JSON[1, 2, 3]",     "ScriptSlider", juce::JSON::parse ("[1, 2, 3]") },
        { "a subnormal number", 1.0e-40,             "ScriptSlider", 0.0 },
        { "beyond float",       1.0e300,             "ScriptSlider", 1.0 },
        { "broken JSON",        "JSON[1, ",          "ScriptSlider", 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Fixture f;
        juce::ValueTree control ("Control");
        control.setProperty ("type", c.type, nullptr);
        control.setProperty ("id", "C", nullptr);
        control.setProperty ("value", c.stored, nullptr);
        juce::ValueTree values ("Content");
        values.appendChild (control, nullptr);
        f.module.setRestoredValues (values);

        auto* component = f.content.addComponent (c.type, "C", 0, 0);
        ASSERT_NE (component, nullptr);
        const auto value = component->getValue();

        if (c.expected.isArray())
            EXPECT_EQ (juce::JSON::toString (value, true), juce::JSON::toString (c.expected, true));
        else if (c.expected.isString())
            EXPECT_TRUE (value.isString() && value.toString() == c.expected.toString());
        else if (c.expected.isVoid())
            EXPECT_TRUE (value.isVoid());
        else
            EXPECT_DOUBLE_EQ ((double) value, (double) (float) (double) c.expected);
    }

    // Without a stored value the value is 0.0.
    Fixture f;
    EXPECT_EQ ((double) f.content.addKnob ("Fresh", 0, 0)->getValue(), 0.0);
}

// A recompiled script that no longer adds a component keeps it, in the list
// and in the design; the values of both survive.
TEST (ScriptContent, ComponentsAndValuesSurviveRecompilations)
{
    ScriptTestController mc;
    ContentTestModule module (&mc);
    module.doc ("onInit").setTextNow ("TestContent.addButton(\"A\", 1, 1);\nTestContent.addKnob(\"B\", 2, 2);");
    ASSERT_TRUE (compileAndWait (module).r.wasOk());
    ASSERT_EQ (module.content().getNumComponents(), 2);
    EXPECT_TRUE (module.content().hasInitWindowClosed());
    EXPECT_NE (module.content().getDesignTreeWatcher(), nullptr);

    module.content().getComponent (0)->setValue (1.0);
    module.content().getComponent (1)->setValue (0.75);

    module.doc ("onInit").setTextNow ("TestContent.addKnob(\"B\", 5, 5);");
    ASSERT_TRUE (compileAndWait (module).r.wasOk());
    ASSERT_EQ (module.content().getNumComponents(), 2);
    EXPECT_EQ (module.content().getDesignTree().getNumChildren(), 2);
    EXPECT_DOUBLE_EQ ((double) module.content().getComponent (0)->getValue(), 1.0);
    EXPECT_DOUBLE_EQ ((double) module.content().getComponent (1)->getValue(), 0.75);
    EXPECT_EQ ((int) module.content().getComponent (1)->getPropertyByName ("x"), 5);

    // A failing onInit puts nothing back and changes no value; the next good
    // compilation puts back the values held before the failure.
    module.content().getComponent (1)->setValue (0.5);
    ASSERT_TRUE (compileAndWait (module).r.wasOk());
    module.doc ("onInit").setTextNow ("TestContent.addKnob(\"B\", 5, 5);\nvar = ;");
    EXPECT_TRUE (compileAndWait (module).r.failed());
    EXPECT_TRUE (module.content().hasInitWindowClosed());
    EXPECT_DOUBLE_EQ ((double) module.content().getComponent (1)->getValue(), 0.5);

    module.content().getComponent (1)->setValue (0.125);
    module.doc ("onInit").setTextNow ("TestContent.addKnob(\"B\", 5, 5);");
    ASSERT_TRUE (compileAndWait (module).r.wasOk());
    EXPECT_DOUBLE_EQ ((double) module.content().getComponent (1)->getValue(), 0.5);
}

// A restored design: parents before children with "parentComponent" set,
// an unknown type skips its whole subtree, values kept across the rebuild.
TEST (ScriptContent, ADesignBecomesComponentsParentsFirstAndSkipsUnknownSubtrees)
{
    Fixture f;
    f.content.addButton ("Panel", 0, 0)->setValue (1.0);

    juce::ValueTree design ("ContentProperties");
    auto panel = componentNode ("ScriptPanel", "Panel");
    panel.setProperty ("saveInPreset", true, nullptr);
    auto child = componentNode ("ScriptButton", "Child");
    auto grandChild = componentNode ("ScriptLabel", "GrandChild");
    grandChild.setProperty ("tooltip", "deep", nullptr);
    child.appendChild (grandChild, nullptr);
    panel.appendChild (child, nullptr);
    design.appendChild (panel, nullptr);

    auto unknown = componentNode ("ScriptSpinner", "Unknown");
    unknown.appendChild (componentNode ("ScriptButton", "UnderUnknown"), nullptr);
    design.appendChild (unknown, nullptr);
    design.appendChild (componentNode ("ScriptSlider", "Last"), nullptr);

    f.content.replaceDesignTree (design, true);

    juce::StringArray names;

    for (int i = 0; i < f.content.getNumComponents(); ++i)
        names.add (f.content.getComponent (i)->getName().toString());

    EXPECT_EQ (names.joinIntoString (","), "Panel,Child,GrandChild,Last");

    auto* c = f.content.getComponentWithName ("Child");
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->getPropertyByName ("parentComponent").toString(), "Panel");
    EXPECT_EQ (f.content.getComponentWithName ("GrandChild")->getPropertyByName ("parentComponent").toString(), "Child");
    EXPECT_EQ (f.content.getComponentWithName ("GrandChild")->getPropertyByName ("tooltip").toString(), "deep");
    EXPECT_TRUE (f.content.getComponentWithName ("GrandChild")->getScriptChangedProperties().isEmpty());
    EXPECT_EQ (f.content.getComponentWithName ("Panel")->getObjectName().toString(), "ScriptPanel");

    // A component of the old list that the design has again keeps its
    // value.
    EXPECT_DOUBLE_EQ ((double) f.content.getComponentWithName ("Panel")->getValue(), 1.0);

    // Without rebuild the list is only emptied.
    f.content.replaceDesignTree (design, false);
    EXPECT_EQ (f.content.getNumComponents(), 0);
}

TEST (ScriptContent, FindDesignNodeAnswersTheFirstDepthFirstMatch)
{
    Fixture f;
    juce::ValueTree design ("ContentProperties");
    auto outer = componentNode ("ScriptPanel", "Outer");
    auto inner = componentNode ("ScriptButton", "Twin");
    inner.setProperty ("which", "inner", nullptr);
    outer.appendChild (inner, nullptr);
    design.appendChild (outer, nullptr);
    auto later = componentNode ("ScriptButton", "Twin");
    later.setProperty ("which", "later", nullptr);
    design.appendChild (later, nullptr);
    f.content.replaceDesignTree (design, false);

    EXPECT_EQ (f.content.findDesignNode ("Twin")["which"].toString(), "inner");
    EXPECT_EQ (f.content.findDesignNode ("Outer"), outer);
    EXPECT_FALSE (f.content.findDesignNode ("Nobody").isValid());
}

// The first node of an id in a walk of the whole design, the slow way.
juce::ValueTree firstNodeWithId (const juce::ValueTree& t, const juce::String& id)
{
    if (t.hasProperty ("id") && t["id"].toString() == id)
        return t;

    for (const auto& child : t)
        if (auto found = firstNodeWithId (child, id); found.isValid())
            return found;

    return {};
}

// The look-up follows the design through a long run of changes (nodes added
// with their children, removed, moved, their ids changed, given and taken
// away), answering as a walk of the whole design would: with few names many
// ids stand twice and the order decides; with many names most stand once.
TEST (ScriptContent, FindDesignNodeFollowsEveryChangeOfTheDesign)
{
    for (const int numNames : { 4, 400 })
    {
        SCOPED_TRACE ("names: " + juce::String (numNames));
        Fixture f;
        juce::ValueTree design ("ContentProperties");
        f.content.replaceDesignTree (design, false);
        ASSERT_EQ (f.content.getDesignTree(), design);

        juce::Random random (numNames);
        juce::Array<juce::ValueTree> all { design };
        const auto name = [&] { return "N" + juce::String (random.nextInt (numNames)); };
        const auto any = [&] { return all[random.nextInt (all.size())]; };

        for (int step = 0; step < 600; ++step)
        {
            const auto op = random.nextInt (7);

            if (op <= 1 || all.size() < 4)
            {
                auto node = componentNode ("ScriptPanel", name());

                if (random.nextBool())
                    node.appendChild (componentNode ("ScriptButton", name()), nullptr);

                any().addChild (node, random.nextInt (3) - 1, nullptr);
                all.add (node);

                for (const auto& c : node)
                    all.add (c);
            }
            else if (auto node = any(); node != design)
            {
                if (op == 2)
                {
                    node.getParent().removeChild (node, nullptr);

                    for (int i = all.size(); --i >= 0;)
                        if (all.getReference (i) == node || all.getReference (i).isAChildOf (node))
                            all.remove (i);
                }
                else if (op == 3)
                    node.setProperty ("id", name(), nullptr);
                else if (op == 4)
                    node.removeProperty ("id", nullptr);
                else if (op == 5)
                {
                    auto parent = node.getParent();
                    parent.moveChild (parent.indexOf (node), random.nextInt (parent.getNumChildren()), nullptr);
                }
                else if (auto target = any(); target != node && ! target.isAChildOf (node))
                {
                    node.getParent().removeChild (node, nullptr);
                    target.appendChild (node, nullptr);
                }
            }

            // Look-ups now and then only, so that changes pile up between.
            if (random.nextInt (3) != 0)
                continue;

            for (int i = 0; i < numNames; i += juce::jmax (1, numNames / 40))
            {
                const auto id = "N" + juce::String (i);
                ASSERT_EQ (f.content.findDesignNode (id), firstNodeWithId (design, id)) << "step " << step << ", " << id;
            }
        }
    }
}

// The components onInit adds one after another are looked up without a
// walk of the whole design each (which took an interface's start-up time
// with the square of its components).
TEST (ScriptContent, ComponentsAddedOneByOneAreIndexedOnce)
{
    Fixture f;
    constexpr int numKnobs = 2000;

    for (int i = 0; i < numKnobs; ++i)
        ASSERT_NE (f.content.addKnob (juce::Identifier ("Knob" + juce::String (i)), i, 0), nullptr);

    EXPECT_LE (f.content.getNumDesignNodesIndexed(), 2 * numKnobs);
    EXPECT_EQ ((int) f.content.findDesignNode ("Knob1500")["x"], 1500);
    EXPECT_EQ (f.content.getComponentWithName ("Knob1999")->getPropertyByName ("x").toString(), "1999");
}

TEST (ScriptContent, ExportListsSavedComponentsAndRestoreResetsTheMissingOnes)
{
    Fixture f;
    f.content.addKnob ("A", 0, 0)->setValue (0.5);
    auto* hidden = f.content.addKnob ("Hidden", 0, 0);
    hidden->setComponentProperty ("saveInPreset", false, false);
    hidden->setValue (0.25);
    f.content.addKnob ("B", 0, 0)->setValue (0.75);

    const auto exported = f.content.exportAsValueTree();
    EXPECT_TRUE (exported.hasType ("Content"));
    ASSERT_EQ (exported.getNumChildren(), 2);
    EXPECT_EQ (exported.getChild (1)["id"].toString(), "B");

    // B has no entry: its default; a child without a type is left alone.
    juce::ValueTree v ("Content");
    auto entry = exported.getChild (0).createCopy();
    entry.setProperty ("value", 0.125, nullptr);
    v.appendChild (entry, nullptr);
    f.content.getComponent (0)->setValue (0.9);
    f.content.restoreFromValueTree (v);

    EXPECT_DOUBLE_EQ ((double) f.content.getComponent (0)->getValue(), 0.125);
    EXPECT_DOUBLE_EQ ((double) f.content.getComponent (2)->getValue(), 0.0);
    EXPECT_DOUBLE_EQ ((double) hidden->getValue(), 0.25);

    entry.removeProperty ("type", nullptr);
    entry.setProperty ("value", 0.5, nullptr);
    f.content.restoreFromValueTree (v);
    EXPECT_DOUBLE_EQ ((double) f.content.getComponent (0)->getValue(), 0.125);

    // An empty content exports an empty tree.
    ScriptingApi::Content empty (nullptr);
    EXPECT_EQ (empty.exportAsValueTree().getNumChildren(), 0);
}

// A module state's stored design reaches the content: its components are
// made from it, with its numeric properties made numbers.
TEST (ScriptContent, ARestoredModuleStateRebuildsTheComponentsFromItsDesign)
{
    ScriptTestController mc;
    ContentTestModule module (&mc);

    juce::ValueTree state ("Processor");
    juce::ValueTree uiData ("UIData");
    juce::ValueTree design ("ContentProperties");
    design.setProperty ("DeviceType", "Desktop", nullptr);
    auto knob = componentNode ("ScriptSlider", "Volume");
    knob.setProperty ("x", "3.5", nullptr);
    knob.setProperty ("max", "1e400", nullptr);
    design.appendChild (knob, nullptr);
    design.appendChild (componentNode ("ScriptButton", "Mute"), nullptr);
    uiData.appendChild (design, nullptr);
    state.appendChild (uiData, nullptr);
    state.setProperty ("Script", "", nullptr);

    module.readScriptState (state);

    auto& content = module.content();
    ASSERT_EQ (content.getNumComponents(), 2);
    EXPECT_EQ (content.getComponent (0)->getName().toString(), "Volume");
    EXPECT_TRUE (content.getComponent (0)->getPropertyByName ("x").isDouble());
    EXPECT_EQ ((double) content.getComponent (0)->getPropertyByName ("x"), 3.5);
    EXPECT_EQ ((double) content.getComponent (0)->getPropertyByName ("max"), 0.0);
    EXPECT_EQ (module.getNumParameters(), 2);
    EXPECT_EQ (module.getIdentifierForParameterIndex (1).toString(), "Mute");
}

} // namespace vantor::test

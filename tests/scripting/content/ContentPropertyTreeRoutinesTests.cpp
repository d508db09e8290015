// The routines on design trees: unique ids, replacing a component's node,
// the tree walk and its visitors, values put back by id, the
// initialisation flag and a stored value that nests too deep.

#include "tests/scripting/content/ContentTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantor::test
{
namespace
{

// A content whose design holds the ids given (as root children).
struct Fixture
{
    explicit Fixture (const juce::StringArray& ids)
    {
        juce::String init;

        for (const auto& id : ids)
            init << "TestContent.addKnob(\"" << id << "\", 0, 0);\n";

        module.doc ("onInit").setTextNow (init);
        const auto r = compileAndWait (module);
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    ScriptingApi::Content& content() { return module.content(); }

    ScriptTestController mc;
    ContentTestModule module { &mc };
};

juce::ValueTree node (const juce::String& id)
{
    juce::ValueTree n ("Component");
    n.setProperty ("id", id, nullptr);
    return n;
}

} // namespace

TEST (ContentPropertyTreeRoutines, UniqueIdsCountOnFromTheIdsNumber)
{
    struct Case
    {
        const char* id;
        const char* unique;
    };

    const Case cases[] = {
        { "Knob3", "Knob3" },    // free
        { "Knob5", "Knob6" },    // taken
        { "Knob", "Knob1" },     // no number: from 1 on, even when free
        { "Knob0", "Knob1" },
        { "Panel10", "Panel12" }, // 10 and 11 taken
        { "Label2", "Label2" },
        { "A1B", "A1B1" },
        { "Mod0Amp", "Mod0Amp1" }, // a zero inside is not the id's number
    };

    Fixture f ({ "Knob5", "Panel10", "Panel11" });

    for (const auto& c : cases)
        EXPECT_EQ (ScriptingApi::Content::getUniqueComponentId (f.content(), c.id).toString(), c.unique) << c.id;
}

// The new node takes the old one's place among its siblings; its
// description's children become child nodes.
TEST (ContentPropertyTreeRoutines, ReplacingAComponentsNodeKeepsItsIndex)
{
    Fixture f ({ "A", "B", "C" });
    auto* um = f.mc.getControlUndoManager();
    um->clearUndoHistory();

    auto description = juce::JSON::parse (R"({ "id": "B", "type": "ScriptSlider", "x": 40,
                                               "childComponents": [ { "id": "Inner", "type": "ScriptButton" } ] })");
    f.content().replaceComponentTree ("B", description, um);

    const auto& design = f.content().getDesignTree();
    ASSERT_EQ (design.getNumChildren(), 3);
    const auto replaced = design.getChild (1);
    EXPECT_EQ (replaced["id"].toString(), "B");
    EXPECT_EQ ((int) replaced["x"], 40);
    EXPECT_FALSE (replaced.hasProperty ("childComponents"));
    ASSERT_EQ (replaced.getNumChildren(), 1);
    EXPECT_EQ (replaced.getChild (0)["id"].toString(), "Inner");

    // Through the undo manager.
    um->undo();
    EXPECT_EQ ((int) design.getChild (1)["x"], 0);
    EXPECT_EQ (design.getChild (1)["id"].toString(), "B");
    EXPECT_EQ (design.getChild (1).getNumChildren(), 0);

    // An unknown id, or the root, changes nothing.
    const auto before = design.createCopy();
    f.content().replaceComponentTree ("Nobody", description, um);
    EXPECT_TRUE (design.isEquivalentTo (before));
}

// A description that holds itself (at every depth) still gives a finite
// tree.
TEST (ContentPropertyTreeRoutines, ASelfHoldingDescriptionStopsAtTheDepthLimit)
{
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    o->setProperty ("id", "Loop");
    juce::Array<juce::var> children { juce::var (o.get()) };
    o->setProperty ("childComponents", children);

    const auto tree = ScriptingApi::Content::convertComponentObjectToValueTree (juce::var (o.get()));
    int depth = 0;

    for (auto t = tree; t.getNumChildren() > 0; t = t.getChild (0))
        ++depth;

    EXPECT_EQ (depth, ValueTreeReader::maxDepth);

    // Held twice at every depth: the number of nodes is bounded too.
    children.add (juce::var (o.get()));
    o->setProperty ("childComponents", children);
    int numNodes = 0;
    ScriptingApi::Content::forEachWhileTrue (ScriptingApi::Content::convertComponentObjectToValueTree (juce::var (o.get())),
                                             [&numNodes] (juce::ValueTree&) { ++numNodes; return true; });
    EXPECT_EQ (numNodes, 65536);

    // Let the object go (it holds itself through its array).
    o->removeProperty ("childComponents");
}

// Depth first, a node before its children; the first false ends the walk.
TEST (ContentPropertyTreeRoutines, TheWalkStopsAtTheFirstFalse)
{
    auto root = node ("root");
    auto a = node ("a");
    auto b = node ("b");
    a.appendChild (node ("a1"), nullptr);
    a.appendChild (node ("a2"), nullptr);
    root.appendChild (a, nullptr);
    root.appendChild (b, nullptr);

    struct Case
    {
        const char* stopAt;
        const char* visited;
        bool result;
    };

    for (const auto c : { Case { "", "root,a,a1,a2,b", true }, Case { "root", "root", false },
                          Case { "a1", "root,a,a1", false }, Case { "b", "root,a,a1,a2,b", false } })
    {
        juce::StringArray visited;
        const auto result = ScriptingApi::Content::forEachWhileTrue (root, [&] (juce::ValueTree& t)
        {
            visited.add (t["id"].toString());
            return t["id"].toString() != c.stopAt;
        });

        EXPECT_EQ (visited.joinIntoString (","), c.visited) << c.stopAt;
        EXPECT_EQ (result, c.result) << c.stopAt;
    }

    EXPECT_THROW (ScriptingApi::Content::forEachWhileTrue (root, {}), std::bad_function_call);
}

TEST (ContentPropertyTreeRoutines, TheVisitorsGiveUniqueIdsAndParentIds)
{
    Fixture f ({ "Knob1", "Panel1" });

    // A pasted branch: Panel1 holding Knob1 (both taken).
    auto pasted = node ("Panel1");
    pasted.appendChild (node ("Knob1"), nullptr);

    juce::StringArray newIds;
    EXPECT_TRUE (ScriptingApi::Content::forEachWhileTrue (pasted, ScriptingApi::Content::createUniqueIdAssigner (f.content(), nullptr, newIds)));
    EXPECT_EQ (newIds, juce::StringArray ({ "Panel2", "Knob2" }));
    EXPECT_EQ (pasted["id"].toString(), "Panel2");

    // Parent ids: a root without a parent "id" stops its own walk; run on
    // each child of the pasted root, every node below gets its parent's id
    // and the pasted root keeps its own.
    auto root = juce::ValueTree ("ContentProperties");
    root.appendChild (pasted, nullptr);
    auto deeper = node ("Deep");
    pasted.getChild (0).appendChild (deeper, nullptr);

    EXPECT_FALSE (ScriptingApi::Content::forEachWhileTrue (root, ScriptingApi::Content::createParentIdAssigner (nullptr)));
    EXPECT_FALSE (pasted.hasProperty ("parentComponent"));

    ScriptingApi::Content::assignParentIdsBelow (pasted, nullptr);
    EXPECT_FALSE (pasted.hasProperty ("parentComponent"));
    EXPECT_EQ (pasted.getChild (0)["parentComponent"].toString(), "Panel2");
    EXPECT_EQ (deeper["parentComponent"].toString(), "Knob2");

    // A parent without an "id" counts as none.
    auto orphanParent = juce::ValueTree ("Component");
    auto orphan = node ("Orphan");
    orphanParent.appendChild (orphan, nullptr);
    auto visitor = ScriptingApi::Content::createParentIdAssigner (nullptr);
    EXPECT_FALSE (visitor (orphan));
    EXPECT_FALSE (orphan.hasProperty ("parentComponent"));
}

TEST (ContentPropertyTreeRoutines, ValuesArePutBackByIdInOrder)
{
    Fixture f ({ "A", "B", "C" });
    auto found = f.content().restoreValuesOf ({ "C", "Nobody", "A", "B" }, { 0.25, 0.5 });

    ASSERT_EQ (found.size(), 3);
    EXPECT_EQ (found[0]->getName().toString(), "C");
    EXPECT_DOUBLE_EQ (f.module.component ("C").getValueAsDouble(), 0.25);
    EXPECT_DOUBLE_EQ (f.module.component ("A").getValueAsDouble(), 0.5);
    EXPECT_TRUE (f.module.component ("B").getValue().isVoid());
}

TEST (ContentPropertyTreeRoutines, TheInitialisationFlagSpansTheWindow)
{
    ScriptTestController mc;
    ContentTestModule module (&mc);
    EXPECT_FALSE (module.content().isInitialising());

    module.content().openInitWindow();
    EXPECT_TRUE (module.content().isInitialising());
    module.content().closeInitWindow();
    EXPECT_FALSE (module.content().isInitialising());
}

// "JSON" followed by 100 000 opening brackets: the empty result, no crash.
TEST (ContentPropertyTreeRoutines, AStoredValueNestedTooDeepGivesTheEmptyResult)
{
    const auto stored = "JSON" + juce::String::repeatedString ("[", 100000);

    for (const auto isLabel : { false, true })
        EXPECT_TRUE (ScriptingApi::Content::convertStoredValue (stored, isLabel).isVoid()) << isLabel;

    ScriptComponent::Ptr c (new ScriptComponent (nullptr, nullptr, "C", "ScriptSlider"));
    juce::ValueTree v ("Control");
    v.setProperty ("value", stored, nullptr);
    c->restoreFromValueTree (v);
    EXPECT_TRUE (c->getValue().isVoid());
}

} // namespace vantor::test

// The script floating tile: its properties, the panel description they
// keep in step, setContentData, its value and a restored design.

#include "scripting/content/components/displays/ScriptFloatingTile.h"
#include "tests/scripting/content/ContentTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{
using Tile = ScriptingApi::Content::ScriptFloatingTile;

juce::String jsonOf (const juce::var& v)
{
    return juce::JSON::toString (v, true);
}

// The description as the JSON text would give it (so that numbers compare
// whatever their kind).
juce::String expected (const char* json)
{
    return jsonOf (juce::JSON::parse (juce::String (json)));
}

juce::String nestedText (int depth)
{
    juce::String s;

    for (int i = 0; i < depth; ++i)
        s << "{\"a\":";

    s << "1";

    for (int i = 0; i < depth; ++i)
        s << "}";

    return s;
}

struct TileFixture : public CompiledContentFixture
{
    explicit TileFixture (const juce::String& extra = {})
        : CompiledContentFixture ("const var T = Content.addFloatingTile(\"T\", 10, 20);\n" + extra) {}

    Tile& tile() { return component<Tile> ("T"); }
};
} // namespace

TEST (ScriptFloatingTile, ANewTileHasItsDefaultsAndNoDescription)
{
    TileFixture f;
    auto& t = f.tile();

    EXPECT_EQ (t.getObjectName().toString(), "ScriptFloatingTile");
    EXPECT_EQ (t.getPropertyByName ("ContentType").toString(), "Empty");
    EXPECT_TRUE (t.getJsonData().isVoid());

    const struct { const char* id; juce::var value; } defaults[] = {
        { "x", 10 }, { "y", 20 }, { "width", 200 }, { "height", 100 }, { "saveInPreset", false },
        { "itemColour3", 0 }, { "updateAfterInit", true }, { "Font", "Default" }, { "FontSize", 14.0 }, { "Data", "{\n}" },
    };

    for (const auto& d : defaults)
        EXPECT_EQ (t.getPropertyByName (d.id), d.value) << d.id;

    EXPECT_EQ (t.getIndexOfId ("itemColour3"), 27);
    EXPECT_EQ (t.getIndexOfId ("Data"), 32);

    // The fifteen hidden properties; the tile's own stay visible.
    for (const auto* id : { "saveInPreset", "macroControl", "isPluginParameter", "min", "max", "defaultValue",
                            "pluginParameterName", "text", "tooltip", "useUndoManager", "processorId", "parameterId",
                            "isMetaParameter", "linkedTo", "automationID" })
        EXPECT_TRUE (t.isDeactivated (id)) << id;

    for (const auto* id : { "ContentType", "Data", "Font", "bgColour", "x" })
        EXPECT_FALSE (t.isDeactivated (id)) << id;

    const auto all = f.eval ("T.getAllProperties()");
    EXPECT_FALSE (all.getArray()->contains ("text"));
    EXPECT_TRUE (all.getArray()->contains ("ContentType"));
}

// One table over writes on one tile: the description after each.
TEST (ScriptFloatingTile, PropertyWritesKeepTheDescriptionInStep)
{
    TileFixture f;

    const struct
    {
        const char* code;
        const char* description;
    } steps[] = {
        { "T.set(\"itemColour\", 0xFF112233);", R"({"ColourData": {"itemColour1": 4279312947}})" },
        { "T.set(\"itemColour3\", 5);", R"({"ColourData": {"itemColour1": 4279312947, "itemColour3": 5}})" },
        { "T.set(\"ContentType\", \"Spacer\");", R"({"ColourData": {"itemColour1": 4279312947, "itemColour3": 5}, "Type": "Spacer"})" },
        { "T.set(\"Font\", \"Oxygen\"); T.set(\"FontSize\", 20);",
          R"({"ColourData": {"itemColour1": 4279312947, "itemColour3": 5}, "Type": "Spacer", "Font": "Oxygen", "FontSize": 20})" },
        // "Data" overwrites "Type" (not the property) and adds its keys.
        { "T.set(\"Data\", \"{\\\"Type\\\": \\\"Keyboard\\\", \\\"x\\\": 1}\");",
          R"({"ColourData": {"itemColour1": 4279312947, "itemColour3": 5}, "Type": "Keyboard", "Font": "Oxygen", "FontSize": 20, "x": 1})" },
        // Texts that are no JSON object change nothing.
        { "T.set(\"Data\", \"not json\");",
          R"({"ColourData": {"itemColour1": 4279312947, "itemColour3": 5}, "Type": "Keyboard", "Font": "Oxygen", "FontSize": 20, "x": 1})" },
        { "T.set(\"Data\", \"[1, 2]\");",
          R"({"ColourData": {"itemColour1": 4279312947, "itemColour3": 5}, "Type": "Keyboard", "Font": "Oxygen", "FontSize": 20, "x": 1})" },
        { "T.set(\"bgColour\", 0xFF336699);",
          R"({"ColourData": {"itemColour1": 4279312947, "itemColour3": 5, "bgColour": 4281558681}, "Type": "Keyboard", "Font": "Oxygen", "FontSize": 20, "x": 1})" },
    };

    for (const auto& step : steps)
    {
        f.run (step.code);
        EXPECT_EQ (jsonOf (f.tile().getJsonData()), expected (step.description)) << step.code;
    }

    EXPECT_EQ (f.tile().getPropertyByName ("ContentType").toString(), "Spacer");
    EXPECT_EQ (f.tile().getPropertyByName ("Data").toString(), "[1, 2]") << "the property itself is stored";

    // Nested deeper than the checked reader goes: nothing changes.
    const auto before = jsonOf (f.tile().getJsonData());
    f.tile().setComponentProperty ("Data", nestedText (10000), true);
    EXPECT_EQ (jsonOf (f.tile().getJsonData()), before);
    EXPECT_EQ (f.tile().getPropertyByName ("Data").toString().length(), nestedText (10000).length());
}

TEST (ScriptFloatingTile, SetContentDataReplacesTheDescriptionAndWritesTheType)
{
    TileFixture f ("var o = {\"Type\": \"Spacer\", \"k\": 2};\n");
    auto& t = f.tile();
    auto* node = &t.getPropertyValueTree();

    // The type is written as "" (silently) and then as its type with a
    // change message, so the widget hears of it even when it stays the
    // same.
    struct TypeWrites : public juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id) override
        {
            if (id == juce::Identifier ("ContentType"))
                seen.add (tree.getProperty (id, "<removed>").toString());
        }

        juce::StringArray seen;
    } writes;

    auto tree = *node;
    tree.addListener (&writes);

    f.run ("T.set(\"ContentType\", \"Spacer\"); T.set(\"Font\", \"F\");");
    writes.seen.clear();
    f.run ("T.setContentData(o);");
    EXPECT_EQ (writes.seen.joinIntoString (","), "Spacer");
    EXPECT_EQ (t.getPropertyByName ("ContentType").toString(), "Spacer");
    EXPECT_EQ (jsonOf (t.getJsonData()), expected (R"({"Type": "Spacer", "k": 2})")) << "replaced, not merged";

    // The script's object itself: its later changes are read at the next
    // write, and the writes go into it.
    f.run ("o.later = 1; T.set(\"FontSize\", 18);");
    EXPECT_EQ (jsonOf (t.getJsonData()), expected (R"({"Type": "Spacer", "k": 2, "later": 1, "FontSize": 18})"));
    EXPECT_EQ ((int) f.eval ("o.FontSize"), 18);

    // Without "Type": the type becomes empty.
    f.run ("T.setContentData({\"k\": 3});");
    EXPECT_EQ (t.getPropertyByName ("ContentType").toString(), "");

    // A value that is no object: kept, no type write; the next write makes
    // an object of it.
    writes.seen.clear();
    f.run ("T.setContentData(5);");
    EXPECT_TRUE (writes.seen.isEmpty());
    EXPECT_EQ ((int) t.getJsonData(), 5);
    f.run ("T.set(\"Font\", \"G\");");
    EXPECT_EQ (jsonOf (t.getJsonData()), expected (R"({"Font": "G"})"));

    tree.removeListener (&writes);
}

// A description that holds itself is copied to a bounded depth, never
// endlessly.
TEST (ScriptFloatingTile, ASelfHoldingDescriptionIsCopiedBounded)
{
    TileFixture f ("var o = {\"Type\": \"Spacer\"};\no.self = o;\no.twice = o;\n");
    f.run ("T.setContentData(o);");

    auto copy = f.tile().getJsonData();
    int depth = 0;

    for (auto* object = copy.getDynamicObject(); object != nullptr; object = object->getProperty ("self").getDynamicObject())
        ++depth;

    EXPECT_GT (depth, 1);
    EXPECT_LE (depth, ValueTreeReader::maxDepth);
    EXPECT_EQ (copy["Type"].toString(), "Spacer");
    f.run ("o.self = 0; o.twice = 0;");
}

// A description larger than the copy's budget: what lies past it is void
// (an object keeps its names), whatever came before it is whole.
TEST (ScriptFloatingTile, ADescriptionPastTheCopyBudgetKeepsItsNamesWithVoidValues)
{
    TileFixture f;

    juce::Array<juce::var> many;
    many.resize (Tile::maxCopiedElements + 10);

    juce::DynamicObject::Ptr inner (new juce::DynamicObject());
    inner->setProperty ("x", 1);

    juce::DynamicObject::Ptr description (new juce::DynamicObject());
    description->setProperty ("Type", "Spacer");
    description->setProperty ("many", many);
    description->setProperty ("after", 2);
    description->setProperty ("inner", juce::var (inner.get()));

    f.tile().setContentData (juce::var (description.get()));
    const auto copy = f.tile().getJsonData();
    auto* object = copy.getDynamicObject();
    ASSERT_NE (object, nullptr);

    EXPECT_EQ (copy["Type"].toString(), "Spacer");
    ASSERT_NE (copy["many"].getArray(), nullptr);
    EXPECT_LT (copy["many"].size(), Tile::maxCopiedElements);
    EXPECT_GT (copy["many"].size(), Tile::maxCopiedElements - 10);

    for (auto* name : { "after", "inner" })
    {
        EXPECT_TRUE (object->hasProperty (name)) << name;
        EXPECT_TRUE (copy[name].isVoid()) << name;
    }
}

TEST (ScriptFloatingTile, TheValueIsOnlyStored)
{
    TileFixture f ("var calls = 0;\nT.setControlCallback(function(c, v) { calls++; });\n");
    CountingChangeListener changes;
    f.tile().addChangeListener (&changes);

    f.run ("T.setValue(5);");
    EXPECT_EQ ((int) f.eval ("T.getValue()"), 5);
    f.module.tickUpdates();
    pumpFor (20);

    EXPECT_EQ ((int) f.eval ("calls"), 0);
    EXPECT_EQ (changes.count, 0);
    f.tile().removeChangeListener (&changes);
}

TEST (ScriptFloatingTile, PropertyOptions)
{
    TileFixture f;
    auto& t = f.tile();

    const auto types = t.getPropertyOptions ("ContentType");
    EXPECT_EQ (types.joinIntoString (","),
               "Empty,PresetBrowser,AboutPagePanel,Keyboard,PerformanceLabel,MidiOverlayPanel,ActivityLed,CustomSettings,"
               "MidiSources,MidiChannelList,TooltipPanel,MidiLearnPanel,FrontendMacroPanel,Plotter,AudioAnalyser,Waveform,"
               "FilterDisplay,DraggableFilterPanel,WavetableWaterfall,MPEPanel,AHDSRGraph,MarkdownPanel,MatrixPeakMeter");

    EXPECT_EQ (t.getPropertyOptions ("x"), t.ScriptComponent::getPropertyOptions ("x"));
    EXPECT_EQ (t.getPropertyOptions ("Font")[0], "Default");
}

// A restored design: "ContentType" goes first, then "Data" may overwrite
// its "Type"; the colours fill "ColourData".
TEST (ScriptFloatingTile, ARestoredDesignFillsTheDescriptionTypeFirst)
{
    TileFixture f;
    auto design = f.module.content().copyDesignTree();
    auto node = design.getChildWithProperty ("id", "T");
    ASSERT_TRUE (node.isValid());

    // Stored in the node in an order that puts "Data" before the type.
    node.removeProperty ("ContentType", nullptr);
    node.setProperty ("Data", "{\"Type\": \"Keyboard\"}", nullptr);
    node.setProperty ("bgColour", "4281558681", nullptr);
    node.setProperty ("ContentType", "Spacer", nullptr);

    f.module.content().replaceDesignTree (design, true);

    auto* restored = dynamic_cast<Tile*> (f.module.content().getComponentWithName ("T"));
    ASSERT_NE (restored, nullptr);
    const auto data = restored->getJsonData();
    EXPECT_EQ (data["Type"].toString(), "Keyboard");
    EXPECT_EQ (data["ColourData"]["bgColour"].toString(), "4281558681");
    EXPECT_EQ (restored->getPropertyByName ("ContentType").toString(), "Spacer");
}

} // namespace vantor::test

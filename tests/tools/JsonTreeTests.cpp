// The text form of hand-written value trees: what it turns into, what it
// refuses (with a text that says where), and the committed test presets.

#include "tools/embedded_project/JsonTree.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

TEST (JsonTree, KeepsTypesPropertiesAndTheirKindsAndChildOrder)
{
    const auto text = R"({ "type": "Processor",
                           "properties": { "Text": "x", "On": true, "Small": 7, "Large": 5000000000, "Real": 0.5 },
                           "children": [ { "type": "A" }, { "type": "B", "children": [ { "type": "C" } ] } ] })";

    juce::ValueTree tree;
    ASSERT_TRUE (JsonTree::parse (text, "t", tree).wasOk());

    EXPECT_TRUE (tree.hasType ("Processor"));
    EXPECT_TRUE (tree["Text"].isString());
    EXPECT_TRUE (tree["On"].isBool());
    EXPECT_TRUE (tree["Small"].isInt());
    EXPECT_TRUE (tree["Large"].isInt64());
    EXPECT_TRUE (tree["Real"].isDouble());
    EXPECT_EQ ((juce::int64) tree["Large"], 5000000000LL);
    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_TRUE (tree.getChild (0).hasType ("A"));
    EXPECT_TRUE (tree.getChild (1).getChild (0).hasType ("C"));
}

juce::String nested (int depth)
{
    juce::String s;

    for (int i = 0; i < depth; ++i)
        s << R"({ "type": "N", "children": [ )";

    s << R"({ "type": "Leaf" })";

    for (int i = 0; i < depth; ++i)
        s << " ] }";

    return s;
}

TEST (JsonTree, RefusesWhatIsNoTreeSayingWhere)
{
    struct Case
    {
        juce::String text;
        const char* message;
    };

    const Case cases[] = {
        { "no json", "t: 1:1: error" },
        { "[]", "t: a node must be an object" },
        { R"({ "type": "A", "colour": 1 })", "t: unknown key \"colour\"" },
        { R"({ "properties": {} })", "t: \"type\" must be a valid identifier" },
        { R"({ "type": "1 A" })", "t: \"type\" must be a valid identifier" },
        { R"({ "type": "A", "properties": [] })", "t/A: \"properties\" must be an object" },
        { R"({ "type": "A", "properties": { "P": [1] } })", "t/A.P: a property value must be" },
        { R"({ "type": "A", "properties": { "P": { "x": 1 } } })", "t/A.P: a property value must be" },
        { R"({ "type": "A", "properties": { "P": null } })", "t/A.P: a property value must be" },
        { R"({ "type": "A", "children": {} })", "t/A: \"children\" must be an array" },
        { R"({ "type": "A", "children": [ { "type": "B", "children": [ 3 ] } ] })", "t/A/B: a node must be an object" },
        { nested (JsonTree::maxDepth + 1), "t: nested deeper than 256 trees" },
        // Far too deep for JSON's own reader: refused before it reads.
        { juce::String::repeatedString ("[", 1000000), "t: nested deeper than 256 trees" },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree tree ("Old");
        const auto r = JsonTree::parse (c.text, "t", tree);
        EXPECT_TRUE (r.failed()) << c.text.substring (0, 80);
        EXPECT_TRUE (r.getErrorMessage().startsWith (c.message)) << r.getErrorMessage();
        EXPECT_FALSE (tree.isValid()) << c.text.substring (0, 80);
    }

    // As deep as allowed, and brackets inside texts, are fine.
    juce::ValueTree tree;
    EXPECT_TRUE (JsonTree::parse (nested (JsonTree::maxDepth - 1), "t", tree).wasOk());
    const auto brackets = R"({ "type": "A", "properties": { "P": ")" + juce::String::repeatedString ("[{", 1000) + R"(\"" } })";
    EXPECT_TRUE (JsonTree::parse (brackets, "t", tree).wasOk());
    EXPECT_TRUE (tree["P"].toString().endsWith ("[{\""));
}

TEST (JsonTree, ReadsAFileWithTheRootItNeeds)
{
    const auto folder = test::testHome().getChildFile ("json-tree");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("tree.json");
    ASSERT_TRUE (file.replaceWithText (R"({ "type": "Processor" })"));

    juce::ValueTree tree;
    EXPECT_TRUE (JsonTree::readFile (file, "Processor", tree).wasOk());
    EXPECT_TRUE (tree.hasType ("Processor"));

    const auto wrongRoot = JsonTree::readFile (file, "ExternalFiles", tree);
    EXPECT_EQ (wrongRoot.getErrorMessage(), file.getFullPathName() + ": the root must be \"ExternalFiles\"");
    EXPECT_FALSE (tree.isValid());

    const auto missing = JsonTree::readFile (folder.getChildFile ("none.json"), "Processor", tree);
    EXPECT_EQ (missing.getErrorMessage(), folder.getChildFile ("none.json").getFullPathName() + ": missing");

    ASSERT_TRUE (file.replaceWithText ("{"));
    EXPECT_TRUE (JsonTree::readFile (file, "Processor", tree).getErrorMessage().startsWith (file.getFullPathName() + ": "));
}

// Every committed test preset is a readable module tree.
TEST (JsonTree, TheTestPresetsAreModuleTrees)
{
    const auto presets = juce::File (CORVANE_SOURCE_DIR "/tools/data").findChildFiles (juce::File::findFiles, false, "*.json");
    ASSERT_FALSE (presets.isEmpty());

    for (const auto& file : presets)
    {
        juce::ValueTree tree;
        const auto r = JsonTree::readFile (file, "Processor", tree);
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
        EXPECT_EQ (tree["Type"].toString(), "SynthChain") << file.getFileName();
    }
}

} // namespace
} // namespace vantor

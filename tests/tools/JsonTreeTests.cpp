// The text form of hand-written value trees: what it turns into, what it
// refuses (with a text that says where), and the committed test presets.

#include "tools/embedded_project/JsonTree.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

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
        // JSON's reader also takes texts in single quotes: a double quote in
        // one does not hide the nesting after it.
        { R"({ "type": "A", "properties": { "P": '"', "Q": )" + juce::String::repeatedString ("[", 1000000),
          "t: nested deeper than 256 trees" },
        // It reads the character after a '-' as a digit, whatever it is
        // (here a quote, or the end of the text, beyond which it would read on).
        { R"({ "type": "A", "properties": { "P": -", "Q": )" + juce::String::repeatedString ("[", 1000000),
          "t: a '-' that starts no number" },
        { "[-", "t: a '-' that starts no number" },
        { "[ - ", "t: a '-' that starts no number" },
        // It adds up digits without a check: a whole part beyond 64 bits, or
        // an exponent beyond 9 digits, would overflow there.
        { R"({ "type": "A", "properties": { "P": 9223372036854775808 } })", "t: a whole number beyond 64 bits" },
        { R"({ "type": "A", "properties": { "P": -9223372036854775808 } })", "t: a whole number beyond 64 bits" },
        { R"({ "type": "A", "properties": { "P": 123456789012345678901.5 } })", "t: a whole number beyond 64 bits" },
        { R"({ "type": "A", "properties": { "P": 1e2147483648 } })", "t: an exponent beyond 9 digits" },
        { R"({ "type": "A", "properties": { "P": 1.5E-99999999999 } })", "t: an exponent beyond 9 digits" },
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

    // Numbers up to those limits are read as they are written.
    const auto limits = R"({ "type": "A", "properties": { "Max": 9223372036854775807, "Min": -9223372036854775807,
                             "Small": - 5, "Digits": 0.12345678901234567890123, "Exp": 1e000000000308,
                             "Tiny": 1e-999999999, "Quote": '"' } })";
    ASSERT_TRUE (JsonTree::parse (limits, "t", tree).wasOk());
    EXPECT_EQ ((juce::int64) tree["Max"], std::numeric_limits<juce::int64>::max());
    EXPECT_EQ ((juce::int64) tree["Min"], -std::numeric_limits<juce::int64>::max());
    EXPECT_EQ ((int) tree["Small"], -5);
    EXPECT_NEAR ((double) tree["Digits"], 0.123456789, 1e-9);
    EXPECT_DOUBLE_EQ ((double) tree["Exp"], 1e308);
    EXPECT_EQ ((double) tree["Tiny"], 0.0);
    EXPECT_EQ (tree["Quote"].toString(), "\"");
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

// A pipe reports no size: the read itself stops past the limit. The writer
// gives exactly one byte more than the limit (and gives up when no reader
// comes within 10 s).
TEST (JsonTreeThreads, APipeIsReadNoFurtherThanTheLimit)
{
    const auto pipe = test::testHome().getChildFile ("preset-pipe");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    std::thread writer ([&]
    {
        // A reader that stops early makes writes fail here, without a signal.
        sigset_t pipeSignal;
        sigemptyset (&pipeSignal);
        sigaddset (&pipeSignal, SIGPIPE);
        pthread_sigmask (SIG_BLOCK, &pipeSignal, nullptr);

        int fd = -1;

        for (int i = 0; i < 1000 && fd < 0; ++i)
            if ((fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK)) < 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));

        if (fd < 0)
            return;

        ::fcntl (fd, F_SETFL, 0);
        const std::vector<char> blanks (1 << 16, ' ');

        for (auto left = JsonTree::maxFileBytes + 1; left > 0;)
        {
            const auto n = ::write (fd, blanks.data(), (size_t) juce::jmin (left, (juce::int64) blanks.size()));

            if (n <= 0)
                break;

            left -= n;
        }

        ::close (fd);
    });

    juce::ValueTree tree;
    const auto r = JsonTree::readFile (pipe, "Processor", tree);
    writer.join();

    EXPECT_EQ (r.getErrorMessage(), pipe.getFullPathName() + ": larger than " + juce::String (JsonTree::maxFileBytes) + " bytes");
}

// Every committed test preset is a readable module tree.
TEST (JsonTree, TheTestPresetsAreModuleTrees)
{
    const auto presets = juce::File (CORVANE_SOURCE_DIR "/tools/data").findChildFiles (juce::File::findFiles, true, "*.json");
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

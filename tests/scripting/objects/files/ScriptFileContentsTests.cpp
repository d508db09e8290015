// The File object's text contents from scripts: text and JSON round trips,
// plain JSON values, encrypted objects and their keys, the XML form, and
// files nested too deeply for a recursive parser, and a growing text
// appended to the file that holds its beginning.

#include "tests/scripting/objects/files/ScriptFileTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
 #include "tests/support/files/FileSizeLimit.h"

 #include <unistd.h>
#endif

namespace vantor::test
{

TEST (ScriptFileContents, TextAndObjectsRoundTrip)
{
    FileFixture f ("const var R = Root;\nconst var T = Root.getChildFile(\"t.txt\");\nconst var J = Root.getChildFile(\"settings.json\");");

    const juce::String text (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f" "e \"quoted\" \\ tab\t{x}"));
    f.module.run ("var text = \"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"").replace ("\t", "\\t") + "\";");
    EXPECT_EQ (f.eval ("T.writeString(text)"), juce::var (true));
    EXPECT_EQ (f.eval ("T.loadAsString() == text"), juce::var (true));

    juce::MemoryBlock bytes;
    f.file ("t.txt").loadFileAsData (bytes);
    EXPECT_EQ (bytes.toString(), text);
    EXPECT_EQ (bytes.getSize(), text.getNumBytesAsUTF8()) << "no byte-order mark";

    // Line breaks are written as single line feeds.
    EXPECT_EQ (f.eval ("T.writeString(\"a\\r\\nb\\nc\")"), juce::var (true));
    EXPECT_EQ (f.file ("t.txt").loadFileAsString(), "a\nb\nc");

    // Integers stay integers, doubles keep 15 decimals.
    EXPECT_EQ (f.eval ("J.writeObject({ \"count\": 3, \"big\": 3000000000, \"ratio\": 0.123456789012345, \"name\": \"x\", \"list\": [1, { \"a\": true }] })"),
               juce::var (true));
    const auto back = f.eval ("J.loadAsObject()");
    EXPECT_TRUE (back["count"].isInt());
    EXPECT_EQ ((int) back["count"], 3);
    EXPECT_EQ ((juce::int64) back["big"], (juce::int64) 3000000000);
    EXPECT_DOUBLE_EQ ((double) back["ratio"], 0.123456789012345);
    EXPECT_EQ (back["name"].toString(), "x");
    EXPECT_EQ ((bool) back["list"][1]["a"], true);
    EXPECT_GT (f.file ("settings.json").loadFileAsString().indexOf ("\n"), 0) << "written over several lines";

    // A plain value at the top, an empty file, a missing one, a broken text.
    const std::pair<const char*, juce::var> files[] = {
        { "true", true }, { " 12 ", 12 }, { "\"s\"", "s" }, { "", juce::var() }, { "{ \"a\": ", juce::var() },
    };

    for (const auto& [content, expected] : files)
    {
        f.file ("v.json").replaceWithText (content);
        const auto v = f.eval ("Root.getChildFile(\"v.json\").loadAsObject()");
        EXPECT_TRUE (v == expected && v.isVoid() == expected.isVoid()) << "'" << content << "' gave " << v.toString();
    }

    EXPECT_TRUE (f.eval ("Root.getChildFile(\"none.json\").loadAsObject()").isVoid());
    EXPECT_EQ (f.eval ("Root.getChildFile(\"none.json\").loadAsString()").toString(), "");

    // A missing folder is not made; a value that holds itself is not written.
    EXPECT_EQ (f.eval ("Root.getChildFile(\"no/such.txt\").writeString(\"x\")"), juce::var (false));
    f.module.run ("var loop = {}; loop.self = loop;");
    EXPECT_EQ (f.eval ("J.writeObject(loop)"), juce::var (false));
    f.module.run ("loop.self = 0;"); // the test's cycle would outlive it
    EXPECT_EQ ((int) f.eval ("J.loadAsObject()")["count"], 3) << "the file is as it was";
}

TEST (ScriptFileContents, EncryptedObjects)
{
    FileFixture f ("const var E = Root.getChildFile(\"e.dat\");\nconst var data = { \"serial\": \"ABCD-1234\", \"n\": 7 };");

    const auto longKey = juce::String::repeatedString ("k", 72);
    f.module.run ("const var key72 = \"" + longKey + "\";");

    EXPECT_EQ (f.eval ("E.writeEncryptedObject(data, \"secret\")"), juce::var (true));
    const auto text = f.file ("e.dat").loadFileAsString();
    const auto count = text.upToFirstOccurrenceOf (".", false, false);
    EXPECT_TRUE (text.contains ("."));
    EXPECT_TRUE (count.containsOnly ("0123456789") && count.isNotEmpty()) << text;
    EXPECT_EQ (count.getIntValue() % 8, 0) << text;
    EXPECT_FALSE (text.contains ("\n"));

    EXPECT_EQ (f.eval ("E.loadEncryptedObject(\"secret\").serial").toString(), "ABCD-1234");
    EXPECT_EQ ((int) f.eval ("E.loadEncryptedObject(\"secret\").n"), 7);
    EXPECT_TRUE (f.eval ("E.loadEncryptedObject(\"other\")").isVoid());

    // Keys equal in their first 72 characters encrypt alike.
    EXPECT_EQ (f.eval ("E.writeEncryptedObject(data, key72 + \"A\")"), juce::var (true));
    const auto withA = f.file ("e.dat").loadFileAsString();
    EXPECT_EQ (f.eval ("E.writeEncryptedObject(data, key72 + \"B\")"), juce::var (true));
    EXPECT_EQ (f.file ("e.dat").loadFileAsString(), withA);
    EXPECT_EQ (f.eval ("E.loadEncryptedObject(key72).serial").toString(), "ABCD-1234");

    // Damaged texts give undefined.
    for (const char* damaged : { "", "16.", "4000000000.abc", "8.!!!!!!!!!!" })
    {
        f.file ("e.dat").replaceWithText (damaged);
        EXPECT_TRUE (f.eval ("E.loadEncryptedObject(\"secret\")").isVoid()) << damaged;
    }
}

TEST (ScriptFileContents, XmlFiles)
{
    FileFixture f ("const var X = Root.getChildFile(\"p.xml\");");

    EXPECT_EQ (f.eval ("X.writeAsXmlFile({ \"volume\": 0.5, \"filter\": { \"cutoff\": 1200 }, \"list\": [1, 2] }, \"Settings\")"), juce::var (true));

    const auto text = f.file ("p.xml").loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << text;

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Settings");
    EXPECT_EQ (xml->getNumAttributes(), 1);
    EXPECT_EQ (xml->getNumChildElements(), 2);
    const auto* list = xml->getChildByName ("list");
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->getNumChildElements(), 2);
    EXPECT_EQ (list->getChildElement (1)->getStringAttribute ("value"), "2");

    // Read back with every number as a text.
    const auto back = f.eval ("X.loadFromXmlFile()");
    EXPECT_TRUE (back["volume"].isString());
    EXPECT_EQ (back["volume"].toString(), "0.5");
    EXPECT_EQ (back["filter"]["cutoff"].toString(), "1200");
    ASSERT_TRUE (back["list"].isArray());
    EXPECT_EQ (back["list"].size(), 2);
    EXPECT_EQ (back["list"][0].toString(), "1");

    EXPECT_EQ (f.eval ("X.writeAsXmlFile({}, \"not a tag\")"), juce::var (false));
    f.file ("bad.xml").replaceWithText ("<a><b></a>");
    EXPECT_TRUE (f.eval ("Root.getChildFile(\"bad.xml\").loadFromXmlFile()").isVoid());
}

TEST (ScriptFileContents, DeeplyNestedFilesGiveUndefined)
{
    FileFixture f;
    constexpr int depth = 100000;

    f.file ("deep.json").replaceWithText (juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth));
    f.file ("deep.xml").replaceWithText (juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth));
    f.file ("deep.txt").replaceWithText (juce::String::repeatedString ("{\"a\":", depth) + "1" + juce::String::repeatedString ("}", depth));

    EXPECT_TRUE (f.eval ("Root.getChildFile(\"deep.json\").loadAsObject()").isVoid());
    EXPECT_TRUE (f.eval ("Root.getChildFile(\"deep.txt\").loadAsObject()").isVoid());
    EXPECT_TRUE (f.eval ("Root.getChildFile(\"deep.xml\").loadFromXmlFile()").isVoid());
}

#if ! JUCE_WINDOWS
// A write that the file system stops part way (here a file-size limit of
// this process, as a full disk would) fails and leaves the file as it was,
// for a text the write buffer holds whole as for a longer one, and for a
// copy onto the file; the write methods of objects and XML go the way of
// writeString.
TEST (ScriptFileContents, AStoppedWriteLeavesTheFile)
{
    FileFixture f ("const var T = Root.getChildFile(\"t.txt\");");
    f.file ("t.txt").replaceWithText ("previous");

    std::vector<std::pair<juce::String, juce::var>> results;

    for (const int length : { 5000, 200000 })
    {
        const auto text = juce::String::repeatedString ("0123456789", length / 10);
        f.module.run ("var long = \"" + text + "\";");
        f.file ("source.dat").replaceWithText (text);

        for (const auto* code : { "T.writeString(long)", "Root.getChildFile(\"source.dat\").copy(T)" })
        {
            const auto written = withFileSizeLimit (1000, [&] { return f.eval (code); });
            results.push_back ({ juce::String (code) + ", " + juce::String (length) + " bytes", written });
        }
    }

    for (const auto& [what, written] : results)
        EXPECT_EQ (written, juce::var (false)) << what;

    EXPECT_EQ (f.file ("t.txt").loadFileAsString(), "previous");
    EXPECT_EQ (f.module.root.getNumberOfChildFiles (juce::File::findFiles), 2) << "no temporary file is left";
}

// A text that begins with what the file holds is appended to it (the same
// file, not a replacement: a hard link to it sees the new bytes), one line
// of the same bytes leaves it alone, any other text (the same bytes of
// several lines too) replaces it; an append the file system stops part way
// cuts the file back to what it held.
TEST (ScriptFileContents, AGrowingTextIsAppendedAndAnyOtherReplaces)
{
    FileFixture f ("const var T = Root.getChildFile(\"t.txt\");");
    const auto target = f.file ("t.txt");
    const auto link = f.file ("link.txt");

    struct Case
    {
        const char* before;
        const char* script;
        const char* after;
        bool sameFile;
    };

    const Case cases[] = {
        { "log\nA", "log\\nA\\nB", "log\nA\nB", true },
        { "one line", "one line", "one line", true },
        { "log\nA", "log\\r\\nA", "log\nA", false },
        { "log\nA", "log\\r\\nA\\r\\nB", "log\nA\nB", true },
        { "", "first", "first", true },
        { "log\nX", "log\\nA\\nB", "log\nA\nB", false },
        { "log\nA\nB", "log\\nA", "log\nA", false },
    };

    for (const auto& c : cases)
    {
        target.deleteFile();
        link.deleteFile();
        ASSERT_TRUE (target.replaceWithText (c.before, false, false, "\n"));
        ASSERT_EQ (::link (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

        EXPECT_EQ (f.eval (juce::String ("T.writeString(\"") + c.script + "\")"), juce::var (true)) << c.script;
        EXPECT_EQ (target.loadFileAsString(), c.after) << c.script;
        EXPECT_EQ (link.loadFileAsString(), c.sameFile ? juce::String (c.after) : juce::String (c.before)) << c.script;
    }

    target.deleteFile();
    link.deleteFile();
    ASSERT_TRUE (target.replaceWithText ("previous"));
    f.module.run ("var long = \"previous" + juce::String::repeatedString ("0123456789", 500) + "\";");
    EXPECT_EQ (withFileSizeLimit (1000, [&] { return f.eval ("T.writeString(long)"); }), juce::var (false));
    EXPECT_EQ (target.loadFileAsString(), "previous");
    EXPECT_EQ (f.module.root.getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file is left";
}

// A link at the path is replaced by the file, as any write replaces it: the
// file it points to is never appended to, even when it holds the text's
// beginning.
TEST (ScriptFileContents, AWriteOverALinkReplacesTheLinkAndLeavesWhatItPointsTo)
{
    FileFixture f ("const var T = Root.getChildFile(\"link.txt\");");
    const auto pointed = f.file ("pointed.txt");
    const auto link = f.file ("link.txt");
    ASSERT_TRUE (pointed.replaceWithText ("log\nA", false, false, "\n"));
    ASSERT_EQ (::symlink ("pointed.txt", link.getFullPathName().toRawUTF8()), 0);

    EXPECT_EQ (f.eval ("T.writeString(\"log\\nA\\nB\")"), juce::var (true));
    EXPECT_FALSE (link.isSymbolicLink());
    EXPECT_EQ (link.loadFileAsString(), "log\nA\nB");
    EXPECT_EQ (pointed.loadFileAsString(), "log\nA");
}
#endif

} // namespace vantor::test

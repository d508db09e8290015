// The XML form through the checked reader: what JUCE writes reads back,
// texts outside plain XML are refused, and nesting that would end the
// parser's stack is refused before JUCE parses it.

#include "core/compression/ValueTreeReader.h"

#include <gtest/gtest.h>

using vantor::ValueTreeReader;

namespace
{

juce::String nested (int depth, const juce::String& open = "<a>", const juce::String& close = "</a>")
{
    return juce::String::repeatedString (open, depth) + juce::String::repeatedString (close, depth);
}

} // namespace

TEST (ValueTreeReaderXml, TreesReadAsJuceWritesThem)
{
    juce::ValueTree tree ("ExpansionInfo");
    tree.setProperty ("Name", juce::String (L"Caf\u00e9 <&> \"quoted\" 'single'"), nullptr);
    tree.setProperty ("Tags", "a\nb", nullptr);
    tree.appendChild (juce::ValueTree ("Child").setProperty ("x", 1, nullptr), nullptr);
    tree.getChild (0).appendChild (juce::ValueTree ("Grandchild"), nullptr);

    const auto text = tree.toXmlString();
    ASSERT_TRUE (ValueTreeReader::isSafeToParseXml (text)) << text;
    EXPECT_TRUE (ValueTreeReader::readXml (text).isEquivalentTo (tree));
}

TEST (ValueTreeReaderXml, PlainXmlIsReadAndAnythingElseRefused)
{
    const struct
    {
        const char* name;
        const char* text;
        bool read;
    } cases[] = {
        { "declaration, comments, instruction", "<?xml version=\"1.0\"?>\n<!-- c -->\n<T a='1'><!-- <a><a> --><?pi x?><C/></T>", true },
        { "CDATA holding tags", "<T><![CDATA[<a><a><a>]]></T>", true },
        { "entities", "<T a=\"&lt;&gt;&amp;&quot;&apos;&#65;&#x42;\">&amp;</T>", true },
        { "tags inside a quoted value", "<T a=\"<b><b>\" b='</T>'/>", true },
        { "spaces around =", "<T a = \"1\"\n b\t=\t'2' />", true },
        { "document type as editors write it", "<?xml version=\"1.0\"?>\n<!-- c -->\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                                               "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n<svg a=\"&amp;\"/>", true },
        { "document type with entity declarations", "<!DOCTYPE T [<!ENTITY e \"&e;\">]><T>&e;</T>", false },
        { "document type naming a file, its entity", "<!DOCTYPE T SYSTEM \"/etc/passwd\"><T>&e;</T>", false },
        { "document type after the first element", "<T><!DOCTYPE T></T>", false },
        { "document type after text", "x<!DOCTYPE T><T/>", false },
        { "second document type", "<!DOCTYPE T><!DOCTYPE T><T/>", false },
        { "unterminated document type", "<!DOCTYPE T <T/>", false },
        { "unknown entity", "<T>&e;</T>", false },
        { "entity without digits", "<T a=\"&#;\"/>", false },
        { "unterminated comment", "<T><!-- </T>", false },
        { "unterminated value", "<T a=\"1/>", false },
        { "value without quotes", "<T a=1/>", false },
        { "gap after <", "< T/>", false },
        { "comment inside a tag", "<T <!-- x --> a=\"1\"/>", false },
        { "empty", "", false },
        { "no XML", "just text", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (ValueTreeReader::readXml (c.text).isValid(), c.read);
    }
}

// Inside an element JUCE's parser steps over blanks, comments and
// processing instructions to see what comes; where that is text, it goes
// back in front of the instruction to read the text, stops at the
// instruction's "<" and starts over, for ever. Such an instruction is
// refused before the parser sees it (checked without the parser, which would
// not return); one before a tag reads.
TEST (ValueTreeReaderXml, AnInstructionBeforeTextInsideAnElementIsRefused)
{
    for (const auto* text : { "<T><?pi?>x</T>", "<T>x<?pi?>y</T>", "<T><?a?> <!-- c --><?b?>\n &amp;</T>",
                              "<svg><g><?pi x?>  1</g></svg>", "<T><C/><?pi?>x</T>" })
        EXPECT_FALSE (ValueTreeReader::isSafeToParseXml (text)) << text;

    for (const auto* text : { "<?xml version=\"1.0\"?>\n<?style a?>\n<T>x</T>", "<T><?pi?> <!-- c --> <C/>x</T>",
                              "<T>x<?pi?></T>", "<T>\n<?pi?>\n</T>", "<T><?pi?><![CDATA[x]]></T>" })
        EXPECT_TRUE (ValueTreeReader::readXml (text).isValid()) << text;
}

TEST (ValueTreeReaderXml, NestingIsBoundedBeforeJuceParses)
{
    const auto limit = ValueTreeReader::maxDepth;

    EXPECT_TRUE (ValueTreeReader::readXml (nested (limit)).isValid());
    EXPECT_FALSE (ValueTreeReader::readXml (nested (limit + 1)).isValid());

    // Siblings do not add up: only elements inside each other count.
    EXPECT_TRUE (ValueTreeReader::readXml ("<T>" + juce::String::repeatedString ("<a><b/></a>", 2 * limit) + "</T>").isValid());

    // Nesting deep enough to end the stack of JUCE's parser, open or closed,
    // and hidden behind tags that the walk must read as JUCE does.
    EXPECT_FALSE (ValueTreeReader::readXml (nested (200000)).isValid());
    EXPECT_FALSE (ValueTreeReader::readXml (juce::String::repeatedString ("<a>", 200000)).isValid());
    EXPECT_FALSE (ValueTreeReader::readXml ("<T a=\"</T>\">" + nested (limit)).isValid());
    EXPECT_FALSE (ValueTreeReader::readXml ("<T><![CDATA[x]]>" + nested (limit)).isValid());
}

TEST (ValueTreeReaderXml, FilesAreReadUpToALimit)
{
    const auto file = juce::File::createTempFile ("xml");
    const juce::ScopeGuard removeFile { [&] { file.deleteFile(); } };

    ASSERT_TRUE (file.replaceWithText ("<T a=\"1\"/>"));
    EXPECT_EQ (ValueTreeReader::readXmlFile (file)["a"].toString(), "1");
    EXPECT_FALSE (ValueTreeReader::readXmlFile (file, 5).isValid());
    EXPECT_FALSE (ValueTreeReader::readXmlFile (file.getParentDirectory()).isValid());
    EXPECT_FALSE (ValueTreeReader::readXmlFile (file.getSiblingFile ("missing.xml")).isValid());
}

// The XML form through the checked reader: what JUCE writes reads back,
// texts outside plain XML are refused, nesting that would end the parser's
// stack is refused before JUCE parses it, and so are texts (and files)
// whose bytes are not well-formed UTF-8, which JUCE's character walks step
// past the end of or its parser loops on.

#include "core/compression/ValueTreeReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using vantor::ValueTreeReader;

namespace
{

// The bytes as they are in a text, as a file's or an archive's bytes reach
// one (JUCE's String keeps them without a check).
juce::String rawText (const char* bytes)
{
    return juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + std::strlen (bytes)));
}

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
        { "declaration, comments, instruction", "<?xml version=\"1.0\"?>\n<!-- c -->\n<?pi x?>\n<T a='1'><!-- <a><a> --><C/></T>", true },
        { "instruction inside an element, then text (JUCE's parser loops for ever)", "<T><?x?>t</T>", false },
        { "instruction inside an element", "<T><?pi x?><C/></T>", false },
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
TEST (ValueTreeReaderXml, AnInstructionInsideAnElementIsRefusedWhateverFollowsIt)
{
    // JUCE's parser loops for ever on an instruction inside an element that
    // text follows; the check refuses every instruction inside an element,
    // before text, tags or nothing, and keeps those of the prolog.
    for (const auto* text : { "<T><?pi?>x</T>", "<T>x<?pi?>y</T>", "<T><?a?> <!-- c --><?b?>\n &amp;</T>",
                              "<svg><g><?pi x?>  1</g></svg>", "<T><C/><?pi?>x</T>", "<T><?pi?> <!-- c --> <C/>x</T>",
                              "<T>x<?pi?></T>", "<T>\n<?pi?>\n</T>", "<T><?pi?><![CDATA[x]]></T>" })
        EXPECT_FALSE (ValueTreeReader::isSafeToParseXml (text)) << text;

    EXPECT_TRUE (ValueTreeReader::readXml ("<?xml version=\"1.0\"?>\n<?style a?>\n<T>x</T>").isValid());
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

TEST (ValueTreeReaderXml, TextsThatAreNotUtf8AreRefusedBeforeAnyWalk)
{
    const struct
    {
        const char* name;
        const char* bytes;
    } cases[] = {
        { "a stray continuation byte", "<T a=\"\x80\"/>" },
        { "a lead byte 0xFF", "<T>\xFF</T>" },
        { "an overlong form", "<T a=\"\xC1\xB7\"/>" },
        { "an overlong \"<\"", "<T>\xC0\xBC/T></T>" },
        { "a sequence cut short by the text's end", "\xC1\xB7\xC1" },
        { "a lead byte before the end of a comment", "<T><!--\xE1-->\xE1</T>" },
        { "a lone surrogate", "<T a=\"\xED\xA0\x80\"/>" },
        { "beyond U+10FFFF", "<T>\xF4\x90\x80\x80</T>" },
    };

    const auto file = juce::File::createTempFile ("xml");
    const juce::ScopeGuard removeFile { [&] { file.deleteFile(); } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto text = rawText (c.bytes);
        EXPECT_FALSE (ValueTreeReader::isWellFormedText (text));
        EXPECT_FALSE (ValueTreeReader::isSafeToParseXml (text));
        EXPECT_EQ (ValueTreeReader::countXmlElements (text), -1);
        EXPECT_FALSE (ValueTreeReader::readXml (text).isValid());

        ASSERT_TRUE (file.replaceWithData (c.bytes, std::strlen (c.bytes)));
        EXPECT_FALSE (ValueTreeReader::readXmlFile (file).isValid());
        EXPECT_EQ (ValueTreeReader::parseXmlFile (file), nullptr);

        const auto json = "[\"" + text + "\"]";
        juce::var parsed;
        EXPECT_FALSE (ValueTreeReader::isSafeToParseJson (json));
        EXPECT_EQ (ValueTreeReader::parseJson (json, parsed).getErrorMessage(), ValueTreeReader::malformedTextMessage);
        EXPECT_TRUE (ValueTreeReader::readJson (json).isVoid());
    }

    // Characters of every length read, in texts and files, also after a
    // byte-order mark; a UTF-16 file with its mark is read as JUCE reads it.
    const char* wellFormed = "<T a=\"Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB9\"/>";
    EXPECT_EQ (ValueTreeReader::readXml (rawText (wellFormed))["a"].toString(), juce::String (L"Caf\u00e9 \u20ac ") + juce::String::charToString (0x1f3b9));
    EXPECT_EQ (ValueTreeReader::countXmlElements (rawText (wellFormed)), 1);

    ASSERT_TRUE (file.replaceWithData (wellFormed, std::strlen (wellFormed)));
    EXPECT_EQ (ValueTreeReader::readXmlFile (file)["a"].toString(), juce::String (L"Caf\u00e9 \u20ac ") + juce::String::charToString (0x1f3b9));

    const auto withMark = std::string ("\xEF\xBB\xBF") + wellFormed;
    ASSERT_TRUE (file.replaceWithData (withMark.data(), withMark.size()));
    EXPECT_TRUE (ValueTreeReader::readXmlFile (file).isValid());

    ASSERT_TRUE (file.replaceWithText ("<T a=\"1\"/>", true, true, "\n"));
    EXPECT_EQ (ValueTreeReader::readXmlFile (file)["a"].toString(), "1");
}

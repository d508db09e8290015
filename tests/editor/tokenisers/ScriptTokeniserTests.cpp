// The script colouring: the keyword lookup, the token functions, the
// tokeniser's plain and scoped-statement reading, its colour scheme, and a
// sweep of random documents in which every call must advance or be at the
// end.

#include "editor/tokenisers/JavascriptTokeniser.h"
#include "editor/tokenisers/ScriptKeywords.h"
#include "tests/support/TokenSequences.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vantor
{
namespace
{

using Tokens = test::TokenSequence;

Tokens tokenise (juce::CodeTokeniser& t, const juce::String& text)
{
    return test::readTokens (t, text);
}

std::string describe (const Tokens& tokens)
{
    return test::describeTokens (tokens);
}

// The word groups, as the lookup's documentation lists them.
const std::vector<std::pair<int, std::vector<const char*>>> keywordGroups = {
    { 2, { "if", "in", "do", "or" } },
    { 3, { "for", "reg", "let", "int", "new", "try", "var", "NaN" } },
    { 4, { "void", "this", "true", "JSON", "long", "else", "char", "Math", "enum", "case", "goto", "byte", "eval", "null", "with" } },
    { 5, { "Synth", "float", "const", "while", "break", "false", "class", "catch", "Array", "trace", "local" } },
    { 6, { "string", "Engine", "return", "delete", "Buffer", "double", "export", "public", "static", "switch", "global",
           "typeof", "inline", "object", "number", "Server" } },
    { 7, { "Console", "Content", "Colours", "default", "finally", "Message", "private", "Sampler", "Threads" } },
    { 8, { "continue", "function", "parseInt", "Settings" } },
    { 9, { "FileSystem", "namespace", "protected", "undefined", "isDefined" } },
};

TEST (ScriptKeywords, NamedWordsAndCase)
{
    for (const auto* w : { "Synth", "Server", "Engine", "isDefined", "namespace", "FileSystem" })
        EXPECT_TRUE (ScriptKeywords::isKeyword (juce::String (w))) << w;

    for (const auto* w : { "synth", "engine", "x", "FileSystemXY", "isDefinedAB", "", "Synt", "Synthx" })
        EXPECT_FALSE (ScriptKeywords::isKeyword (juce::String (w))) << w;
}

TEST (ScriptKeywords, EveryWordOfEveryGroupAndNoneUnderAnotherLength)
{
    juce::StringArray all;

    for (const auto& [groupLength, words] : keywordGroups)
        for (const auto* w : words)
            all.add (w);

    int total = 0;

    for (const auto& [groupLength, words] : keywordGroups)
    {
        for (const auto* w : words)
        {
            const juce::String word (w);
            ++total;
            EXPECT_TRUE (ScriptKeywords::isKeyword (word.getCharPointer(), word.length())) << w;

            // Asked with another length, the identifier is the word's first
            // characters (a keyword only when that prefix is one of its own
            // length's words) or, longer than the word, ends too early.
            for (int length = 1; length <= 12; ++length)
            {
                if (length == word.length())
                    continue;

                const bool expected = length < word.length() && all.contains (word.substring (0, length));
                EXPECT_EQ (ScriptKeywords::isKeyword (word.getCharPointer(), length), expected) << w << " as " << length;
            }
        }
    }

    EXPECT_EQ (total, 72);

    // The lookup's own groups hold exactly these words.
    for (const auto& [groupLength, words] : keywordGroups)
    {
        juce::StringArray expected;

        for (const auto* w : words)
            expected.add (w);

        EXPECT_EQ (ScriptKeywords::getWordsForLength (groupLength), expected) << groupLength;
    }

    EXPECT_EQ (ScriptKeywords::getWordsForLength (11), ScriptKeywords::getWordsForLength (9));
    EXPECT_TRUE (ScriptKeywords::getWordsForLength (1).isEmpty());
    EXPECT_TRUE (ScriptKeywords::getWordsForLength (12).isEmpty());
}

struct Case
{
    const char* text;
    Tokens expected;
};

TEST (JavascriptTokeniser, PlainReading)
{
    const std::vector<Case> cases = {
        { "Engine", { { "Engine", 2 } } },
        { "engine", { { "engine", 4 } } },
        { "x", { { "x", 4 } } },
        { "abcdefghijklmnopq", { { "abcdefghijklmnopq", 4 } } },
        { "-12.5", { { "-12.5", 6 } } },
        { "-7", { { "-7", 5 } } },
        { "a--", { { "a", 4 }, { "--", 3 } } },
        { "a -= b", { { "a", 4 }, { "-=", 3 }, { "b", 4 } } },
        { "a <<= 2", { { "a", 4 }, { "<<=", 3 }, { "2", 5 } } },
        { "a && b || c", { { "a", 4 }, { "&&", 3 }, { "b", 4 }, { "||", 3 }, { "c", 4 } } },
        { "/* a\nb */ x", { { "/* a\nb */", 1 }, { "x", 4 } } },
        { "// line\nvar", { { "// line", 1 }, { "var", 2 } } },
        { "'a\\'b'", { { "'a\\'b'", 7 } } },
        { "\"open", { { "\"open", 7 } } },
        { "#define X", { { "#define X", 10 } } },
        { "#a \\\nb\nc", { { "#a \\\nb", 10 }, { "c", 4 } } },
        { "@x", { { "@x", 4 } } },
        { ". , ;", { { ".", 9 }, { ",", 9 }, { ";", 9 } } },
        { "$ a", { { "$", 0 }, { "a", 4 } } },
        { "123abc", { { "123", 0 }, { "abc", 4 } } },
        { "10x1F", { { "1", 0 }, { "0x1F", 5 } } },
        { "-99e", { { "-", 3 }, { "99", 0 }, { "e", 4 } } },
        { "{ .lock(a); }", { { "{", 8 }, { ".", 9 }, { "lock", 4 }, { "(", 8 }, { "a", 4 }, { ")", 8 }, { ";", 9 }, { "}", 8 } } },
    };

    for (const auto& c : cases)
    {
        JavascriptTokeniser t;
        const auto tokens = tokenise (t, c.text);
        EXPECT_EQ (tokens, c.expected) << c.text << " gave " << describe (tokens);
    }
}

TEST (JavascriptTokeniser, ScopedReading)
{
    const std::vector<Case> cases = {
        { "{ .lock(a); }", { { "{", 8 }, { ".lock", 11 }, { "(", 11 }, { "a", 4 }, { ")", 11 }, { ";", 11 }, { "}", 8 } } },
        { "{ .foo(a); }", { { "{", 8 }, { ".foo", 0 }, { "(", 11 }, { "a", 4 }, { ")", 11 }, { ";", 11 }, { "}", 8 } } },
        { "{ .if((a)); }",
          { { "{", 8 }, { ".if", 11 }, { "(", 11 }, { "(", 8 }, { "a", 4 }, { ")", 8 }, { ")", 11 }, { ";", 11 }, { "}", 8 } } },
        { "{ .set(a.b); }",
          { { "{", 8 }, { ".set", 11 }, { "(", 11 }, { "a", 4 }, { ".", 9 }, { "b", 4 }, { ")", 11 }, { ";", 11 }, { "}", 8 } } },
        { "{ .lock(a).trace(b); }",
          { { "{", 8 }, { ".lock", 11 }, { "(", 11 }, { "a", 4 }, { ")", 11 }, { ".trace", 11 }, { "(", 11 }, { "b", 4 },
            { ")", 11 }, { ";", 11 }, { "}", 8 } } },
        { "{ /* x */ .dump(y); }",
          { { "{", 8 }, { "/* x */", 1 }, { ".dump", 11 }, { "(", 11 }, { "y", 4 }, { ")", 11 }, { ";", 11 }, { "}", 8 } } },
        // A word of 17 characters is an identifier in this mode too.
        { "{ .abcdefghijklmnopq; }", { { "{", 8 }, { ".abcdefghijklmnopq", 4 }, { ";", 11 }, { "}", 8 } } },
        // An inner block keeps the statement open until its own brace.
        { "{ .lock(a); { x; } y; }",
          { { "{", 8 }, { ".lock", 11 }, { "(", 11 }, { "a", 4 }, { ")", 11 }, { ";", 11 }, { "{", 8 }, { "x", 4 }, { ";", 9 },
            { "}", 8 }, { "y", 4 }, { ";", 9 }, { "}", 8 } } },
        // A statement inside another one's block: its closing brace closes
        // the inner statement and the brace the outer one counted, so the
        // last brace closes the outer one.
        { "{ .lock(a); { .set(b); } x; }",
          { { "{", 8 }, { ".lock", 11 }, { "(", 11 }, { "a", 4 }, { ")", 11 }, { ";", 11 }, { "{", 8 }, { ".set", 11 },
            { "(", 11 }, { "b", 4 }, { ")", 11 }, { ";", 11 }, { "}", 8 }, { "x", 4 }, { ";", 9 }, { "}", 8 } } },
        // Without an opening brace before it a dot is plain.
        { "a .lock(b);", { { "a", 4 }, { ".", 9 }, { "lock", 4 }, { "(", 8 }, { "b", 4 }, { ")", 8 }, { ";", 9 } } },
    };

    for (const auto& c : cases)
    {
        JavascriptTokeniser t;
        t.setScopedStatementReading (true);
        const auto tokens = tokenise (t, c.text);
        EXPECT_EQ (tokens, c.expected) << c.text << " gave " << describe (tokens);
        EXPECT_EQ (t.getNumOpenScopes(), 0) << c.text;
    }
}

TEST (JavascriptTokeniser, APassFromTheStartForgetsAnUnfinishedOneAndTheEndReadsNothing)
{
    JavascriptTokeniser t;
    t.setScopedStatementReading (true);

    juce::CodeDocument doc;
    doc.replaceAllContent ("{ .lock(a); { .dump(b)");
    juce::CodeDocument::Iterator first (doc);

    while (! first.isEOF())
        t.readNextToken (first);

    EXPECT_EQ (t.getNumOpenScopes(), 2);

    // At the end: 0, and the iterator stays.
    const auto end = first.getPosition();
    EXPECT_EQ (t.readNextToken (first), 0);
    EXPECT_EQ (first.getPosition(), end);

    // A second pass from position 0 starts with an empty stack: the "(" of
    // the first token's statement is again the head's.
    juce::CodeDocument::Iterator second (doc);
    EXPECT_EQ (t.readNextToken (second), 8);
    EXPECT_EQ (t.getNumOpenScopes(), 0);
    EXPECT_EQ (t.readNextToken (second), 11);
    EXPECT_EQ (t.getNumOpenScopes(), 1);

    JavascriptTokeniser plain;
    juce::CodeDocument empty;
    juce::CodeDocument::Iterator atEnd (empty);
    EXPECT_EQ (plain.readNextToken (atEnd), 0);
    EXPECT_EQ (atEnd.getPosition(), 0);
}

TEST (JavascriptTokeniser, SchemeHasThirteenEntriesInTypeOrder)
{
    JavascriptTokeniser t;
    EXPECT_FALSE (t.isReadingScopedStatements());

    const auto scheme = t.getDefaultColourScheme();
    const std::vector<std::pair<const char*, juce::uint32>> expected = {
        { "Error", 0xffbb3333 },      { "Comment", 0xff77cc77 },           { "Keyword", 0xffbbbbff },
        { "Operator", 0xffcccccc },   { "Identifier", 0xffddddff },        { "Integer", 0xffddaadd },
        { "Float", 0xffeeaa00 },      { "String", 0xffddaaaa },            { "Bracket", 0xffffffff },
        { "Punctuation", 0xffcccccc }, { "Preprocessor Text", 0xffcc7777 }, { "ScopedStatement", 0xff88bec5 },
        { "Preprocessor Deactive", 0xff444444 },
    };

    ASSERT_EQ (scheme.types.size(), (int) expected.size());

    for (int i = 0; i < scheme.types.size(); ++i)
    {
        EXPECT_EQ (scheme.types[i].name, juce::String (expected[(size_t) i].first)) << i;
        EXPECT_EQ (scheme.types[i].colour.getARGB(), expected[(size_t) i].second) << i;
    }

    EXPECT_TRUE (scheme.types[8].colour.isOpaque());
}

// Random documents from the characters the rules look at: every call
// advances or is at the end, in both modes, and the stack never outgrows
// the text.
TEST (JavascriptTokeniser, RandomDocumentsAlwaysAdvance)
{
    const auto alphabet = juce::String::fromUTF8 ("{}().;:,[]'\"\\/*#-+=<>&|^!?~@_ \n\t\r0123456789.eExlockdumpifset\xc3\xa4\xe2\x82\xac");
    juce::Random random (277);

    for (int round = 0; round < 400; ++round)
    {
        juce::String text;
        const auto length = random.nextInt (200);

        for (int i = 0; i < length; ++i)
            text += alphabet[random.nextInt (alphabet.length())];

        for (const bool scoped : { false, true })
        {
            JavascriptTokeniser t;
            t.setScopedStatementReading (scoped);
            tokenise (t, text);
            EXPECT_LE (t.getNumOpenScopes(), text.length());
        }
    }
}

// A source iterator over a string (JUCE's tokeniser iterator kind), light
// enough for texts of a million lines.
struct StringSource
{
    explicit StringSource (const juce::String& s) : p (s.getCharPointer()) {}

    juce::juce_wchar nextChar() noexcept { return p.isEmpty() ? 0 : p.getAndAdvance(); }
    juce::juce_wchar peekNextChar() const noexcept { return *p; }
    void skip() noexcept { nextChar(); }
    bool isEOF() const noexcept { return p.isEmpty(); }

    void skipWhitespace() noexcept
    {
        while (! p.isEmpty() && p.isWhitespace())
            ++p;
    }

    void skipToEndOfLine() noexcept
    {
        while (! p.isEmpty())
            if (p.getAndAdvance() == '\n')
                return;
    }

    juce::String::CharPointerType p;
};

// Counts every character look of the functions, in a counter outside the
// source (the functions copy and restore sources when a number fails).
struct CountingSource : public StringSource
{
    CountingSource (const juce::String& s, juce::int64& counter) : StringSource (s), looks (&counter) {}

    juce::juce_wchar nextChar() noexcept { ++*looks; return StringSource::nextChar(); }
    juce::juce_wchar peekNextChar() const noexcept { ++*looks; return StringSource::peekNextChar(); }
    void skip() noexcept { nextChar(); }

    juce::int64* looks;
};

// A long run of digits that reads as no number (a letter follows it) is
// read in a bounded number of looks per character, not again from each of
// its digits.
TEST (JavascriptTokeniser, ALongDigitRunThatIsNoNumberIsReadOnce)
{
    for (const auto* tail : { "x", "e", "ux" })
    {
        const auto text = juce::String::repeatedString ("1", 20000) + tail;
        juce::int64 looks = 0;
        CountingSource source (text, looks);
        int calls = 0;

        while (! source.isEOF() && calls <= text.length())
        {
            JavascriptTokeniserFunctions::readNextToken (source);
            ++calls;
        }

        EXPECT_TRUE (source.isEOF()) << tail;
        EXPECT_LT (looks, 20 * (juce::int64) text.length()) << tail;
    }
}

// A long run of continued "#" lines is one token, read without nesting a
// call per line (a million nested calls would overflow the stack).
TEST (JavascriptTokeniser, AMillionContinuedPreprocessorLinesAreOneToken)
{
    juce::MemoryOutputStream text;
    text << "#define A";

    for (int i = 0; i < 1000000; ++i)
        text << " \\\n x";

    text << "\ny";

    const auto s = text.toString();
    StringSource source (s);
    EXPECT_EQ (JavascriptTokeniserFunctions::readNextToken (source), 10);
    EXPECT_EQ (source.peekNextChar(), 'y');
    EXPECT_EQ (JavascriptTokeniserFunctions::readNextToken (source), 4);
    EXPECT_TRUE (source.isEOF());
    EXPECT_EQ (JavascriptTokeniserFunctions::readNextToken (source), 0);
}

} // namespace
} // namespace vantor

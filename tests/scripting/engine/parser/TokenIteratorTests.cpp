/*
 * Feeds short source texts to the tokenizer and compares what it reports: token type, value, last
 * documentation comment, source position and raised error. Constructing the iterator already reads
 * the first token, so the tests look at currentType before they call skip, which moves to the next
 * one. Two helpers serve the table tests: one collects the types of a whole text, the other runs
 * that same read for its exception and hands the error back. Positions come in two units, since
 * the character index counts UTF-8 bytes while the column counts characters, starting at one.
 */
#include "scripting/engine/parser/TokenIterator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vantor
{
namespace
{

using RootObject = VantorJavascriptEngine::RootObject;
using TokenIterator = RootObject::TokenIterator;
using TokenTypes = RootObject::TokenTypes;
using TokenType = TokenTypes::Type;

// Literals with bytes above 0x7F have to come through here, because juce::String's plain char
// constructor is meant for ASCII and would not decode them as UTF-8.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// The token types of a whole text, up to (not including) the end.
std::vector<TokenType> tokenTypes (const juce::String& code)
{
    std::vector<TokenType> result;

    // The first token is there before the loop body runs, so a text without tokens gives an empty
    // list. The end marker itself is not stored.
    for (TokenIterator it (code, {}); it.currentType != TokenTypes::eof; it.skip())
        result.push_back (it.currentType);

    return result;
}

// The error a text raises when it is read to its end.
RootObject::Error errorOf (const juce::String& code)
{
    try
    {
        // The list is dropped, as only the exception counts. It may come from the constructor,
        // when the first token is bad, or from a later skip.
        tokenTypes (code);
    }
    catch (const RootObject::Error& e)
    {
        return e;
    }

    // ADD_FAILURE records the failure and carries on. FAIL would not compile here, since it
    // expands to a return without a value. The default error returned next lets the caller's own
    // comparisons run as well.
    ADD_FAILURE() << "no error from " << code;
    return {};
}

TEST (TokenIterator, KeywordsAreTheirOwnTokensByLength)
{
    struct Case
    {
        const char* text;
        TokenType type;
    };

    // Ordered by length, from two letters to nine, and in the same sequence as
    // TokenTypes::keywords, because the loop below compares the two tables index by index.
    const Case keywords[] = {
        { "if", TokenTypes::if_ },           { "do", TokenTypes::do_ },           { "in", TokenTypes::in },
        { "var", TokenTypes::var },          { "for", TokenTypes::for_ },         { "new", TokenTypes::new_ },
        { "reg", TokenTypes::reg },          { "else", TokenTypes::else_ },       { "null", TokenTypes::null_ },
        { "true", TokenTypes::true_ },       { "case", TokenTypes::case_ },       { "while", TokenTypes::while_ },
        { "break", TokenTypes::break_ },     { "false", TokenTypes::false_ },     { "const", TokenTypes::const_ },
        { "local", TokenTypes::local },      { "return", TokenTypes::return_ },   { "typeof", TokenTypes::typeof_ },
        { "switch", TokenTypes::switch_ },   { "inline", TokenTypes::inline_ },   { "global", TokenTypes::global },
        { "extern", TokenTypes::extern_ },   { "default", TokenTypes::default_ }, { "include", TokenTypes::include },
        { "continue", TokenTypes::continue_ }, { "function", TokenTypes::function }, { "undefined", TokenTypes::undefined },
        { "namespace", TokenTypes::namespace_ }, { "isDefined", TokenTypes::isDefined },
    };

    // Must be fatal: the loop runs to numKeywords and indexes the local table, so a larger count
    // would read past its end.
    ASSERT_EQ (TokenTypes::numKeywords, 29);

    for (int i = 0; i < TokenTypes::numKeywords; ++i)
    {
        const auto& c = keywords[i];
        EXPECT_EQ (TokenTypes::keywords[i], c.type) << c.text;

        const TokenIterator it (c.text, {});
        EXPECT_EQ (it.currentType, c.type) << c.text;
        // A keyword's type also reads as a C string that spells the keyword, which is why it can
        // be compared with the source text.
        EXPECT_STREQ (it.currentType, c.text);
    }

    // Only a whole identifier of the keyword's length is a keyword, and the
    // comparison is case-sensitive.
    for (auto text : { "ifx", "If", "fo", "functions", "isdefined", "Console", "_if", "undefined1" })
    {
        // The texts are near misses. "fo" is a prefix of "for", "functions" is as long as
        // "namespace", and "If" and "isdefined" differ from a keyword only in case.
        const TokenIterator it (text, {});
        EXPECT_EQ (it.currentType, TokenTypes::identifier) << text;
        EXPECT_EQ (it.currentValue.toString(), text);
    }
}

TEST (TokenIterator, OperatorsAreTriedInTheirOrder)
{
    // The order matters because the first operator that fits is taken. A longer operator stands
    // before its own prefixes: with "=" ahead of "==", the text "==" would come out as two
    // assignments. A new operator has to go in front of any prefix of it, here and in
    // TokenTypes::operators.
    const std::pair<const char*, TokenType> operators[] = {
        { ";", TokenTypes::semicolon },        { ".", TokenTypes::dot },
        { ",", TokenTypes::comma },            { "(", TokenTypes::openParen },
        { ")", TokenTypes::closeParen },       { "{", TokenTypes::openBrace },
        { "}", TokenTypes::closeBrace },       { "[", TokenTypes::openBracket },
        { "]", TokenTypes::closeBracket },     { ":", TokenTypes::colon },
        { "?", TokenTypes::question },         { "===", TokenTypes::typeEquals },
        { "==", TokenTypes::equals },          { "=>", TokenTypes::arrow },
        { "=", TokenTypes::assign },           { "!==", TokenTypes::typeNotEquals },
        { "!=", TokenTypes::notEquals },       { "!", TokenTypes::logicalNot },
        { "+=", TokenTypes::plusEquals },      { "++", TokenTypes::plusplus },
        { "+", TokenTypes::plus },             { "-=", TokenTypes::minusEquals },
        { "--", TokenTypes::minusminus },      { "-", TokenTypes::minus },
        { "*=", TokenTypes::timesEquals },     { "*", TokenTypes::times },
        { "/=", TokenTypes::divideEquals },    { "/", TokenTypes::divide },
        { "%=", TokenTypes::moduloEquals },    { "%", TokenTypes::modulo },
        { "^=", TokenTypes::xorEquals },       { "^", TokenTypes::bitwiseXor },
        { "&=", TokenTypes::andEquals },       { "&&", TokenTypes::logicalAnd },
        { "&", TokenTypes::bitwiseAnd },       { "|=", TokenTypes::orEquals },
        { "||", TokenTypes::logicalOr },       { "|", TokenTypes::bitwiseOr },
        { "<<=", TokenTypes::leftShiftEquals }, { "<=", TokenTypes::lessThanOrEqual },
        { "<<", TokenTypes::leftShift },       { "<", TokenTypes::lessThan },
        { ">>>", TokenTypes::rightShiftUnsigned }, { ">>=", TokenTypes::rightShiftEquals },
        { ">>", TokenTypes::rightShift },      { ">=", TokenTypes::greaterThanOrEqual },
        { ">", TokenTypes::greaterThan },      { "#", TokenTypes::hash },
    };

    // Guards the indexing below, as the loop bound comes from TokenTypes and not from the local
    // table.
    ASSERT_EQ (TokenTypes::numOperators, (int) std::size (operators));

    for (int i = 0; i < TokenTypes::numOperators; ++i)
    {
        EXPECT_EQ (TokenTypes::operators[i], operators[i].second) << operators[i].first;
        // Comparing the full list, and not just the first type, proves that the operator is read
        // as one token with nothing left over.
        EXPECT_EQ (tokenTypes (operators[i].first), std::vector<TokenType> { operators[i].second }) << operators[i].first;
    }

    const auto id = TokenTypes::identifier;

    struct Case
    {
        const char* text;
        std::vector<TokenType> types;
    };

    // Operators in context, including runs that have no operator of their own. In "a>>>=b" the
    // ">>>" is tried before ">>=", so a single "=" remains; "a!===b" gives "!==" and "=", and
    // "a---b" gives "--" and "-".
    for (const auto& c : { Case { "a<<=b", { id, TokenTypes::leftShiftEquals, id } },
                           Case { "a>>>=b", { id, TokenTypes::rightShiftUnsigned, TokenTypes::assign, id } },
                           Case { "x=>y", { id, TokenTypes::arrow, id } },
                           Case { "a==b", { id, TokenTypes::equals, id } },
                           Case { "a===b", { id, TokenTypes::typeEquals, id } },
                           Case { "a!===b", { id, TokenTypes::typeNotEquals, TokenTypes::assign, id } },
                           Case { "a---b", { id, TokenTypes::minusminus, TokenTypes::minus, id } },
                           Case { "x/y", { id, TokenTypes::divide, id } },
                           Case { "#include", { TokenTypes::hash, TokenTypes::include } } })
    {
        EXPECT_EQ (tokenTypes (c.text), c.types) << c.text;
    }
}

TEST (TokenIterator, NumberLiterals)
{
    struct Case
    {
        const char* text;
        // Decides the storage expected of the value: true for a double, false for a 64-bit
        // integer. Both are checked, so 15 must not arrive as 15.0.
        bool isDouble;
        double value;
    };

    // A dot or an exponent makes a double. 1e400 is beyond the range and becomes infinity, 1e-400
    // underflows to zero. A leading 0 before further digits means octal, so "012" is 1 * 8 + 2 =
    // 10 and "017" is 15, and the hexadecimal prefix is taken in either case.
    for (const auto& c : { Case { "1.5", true, 1.5 }, Case { "1.", true, 1.0 }, Case { ".5", true, 0.5 },
                           Case { "1e3", true, 1000.0 }, Case { "1E+3", true, 1000.0 }, Case { "25e-1", true, 2.5 },
                           Case { "0.000125", true, 0.000125 }, Case { "1e400", true, HUGE_VAL },
                           Case { "1e-400", true, 0.0 }, Case { "15", false, 15 }, Case { "0x1F", false, 31 },
                           Case { "0XfF", false, 255 }, Case { "012", false, 10 }, Case { "017", false, 15 },
                           Case { "0", false, 0 }, Case { "007", false, 7 } })
    {
        const TokenIterator it (c.text, {});
        EXPECT_EQ (it.currentType, TokenTypes::literal) << c.text;
        EXPECT_EQ (it.currentValue.isDouble(), c.isDouble) << c.text;
        EXPECT_EQ (it.currentValue.isInt64(), ! c.isDouble) << c.text;
        // An exact comparison on purpose: a fraction such as 0.000125 has to come out as the same
        // double the C++ compiler makes of it.
        EXPECT_EQ ((double) it.currentValue, c.value) << c.text;
        // The value alone would not show whether the whole text was used up, so the number of
        // tokens is checked too.
        EXPECT_EQ (tokenTypes (c.text).size(), 1u) << c.text;
    }

    // Integers are 64-bit and wrap past their range.
    EXPECT_EQ ((juce::int64) TokenIterator ("9007199254740993", {}).currentValue, 9007199254740993LL);
    // This is 2 to the power of 64, plus 1, so what remains after wrapping is 1.
    EXPECT_EQ ((juce::int64) TokenIterator ("18446744073709551617", {}).currentValue, 1);
    // All 64 bits are set, which reads as -1 in a signed integer.
    EXPECT_EQ ((juce::int64) TokenIterator ("0xFFFFFFFFFFFFFFFF", {}).currentValue, -1);

    // A number may be followed directly by a new token.
    struct Split
    {
        const char* text;
        juce::int64 number;
        const char* rest;
    };

    // The number stops at the last character that fits. After "0x" a hexadecimal digit is
    // required; in "0xg" there is none, so only the 0 is taken and "xg" becomes an identifier.
    // Binary literals do not exist, so "0b1" is split the same way.
    for (const auto& c : { Split { "0xg", 0, "xg" }, Split { "0x", 0, "x" }, Split { "12ab", 12, "ab" }, Split { "0b1", 0, "b1" } })
    {
        TokenIterator it (c.text, {});
        EXPECT_EQ (it.currentType, TokenTypes::literal) << c.text;
        EXPECT_TRUE (it.currentValue.isInt64()) << c.text;
        EXPECT_EQ ((juce::int64) it.currentValue, c.number) << c.text;
        it.skip();
        EXPECT_EQ (it.currentType, TokenTypes::identifier) << c.text;
        EXPECT_EQ (it.currentValue.toString(), c.rest) << c.text;
    }

    // An exponent needs a digit: 1e is the number 1 and the identifier e.
    EXPECT_EQ (tokenTypes ("1e"), (std::vector<TokenType> { TokenTypes::literal, TokenTypes::identifier }));

    // No negative literals, and a lone dot is the operator.
    EXPECT_EQ (tokenTypes ("-1"), (std::vector<TokenType> { TokenTypes::minus, TokenTypes::literal }));
    // The counterpart of ".5": with no digit after it, the dot stays an operator.
    EXPECT_EQ (tokenTypes ("a.b"), (std::vector<TokenType> { TokenTypes::identifier, TokenTypes::dot, TokenTypes::identifier }));
}

TEST (TokenIterator, StringLiterals)
{
    struct Case
    {
        const char* text;
        const char* value;
    };

    for (const auto& c : { Case { "\"abc\"", "abc" }, Case { "'a\"b'", "a\"b" }, Case { "'a\\nb'", "a\nb" },
                           Case { "\"\\u0041\\t\"", "A\t" }, Case { "''", "" }, Case { "'\xc3\xa9'", "\xc3\xa9" } })
    {
        const TokenIterator it (utf8 (c.text), {});
        EXPECT_EQ (it.currentType, TokenTypes::literal) << c.text;
        EXPECT_TRUE (it.currentValue.isString()) << c.text;
        EXPECT_EQ (it.currentValue.toString(), utf8 (c.value)) << c.text;
    }

    // The reader's own message, located at the literal.
    for (auto text : { "x = 'abc", "x = \"abc'", "x = '\\u00g1'" })
    {
        const auto e = errorOf (text);
        EXPECT_TRUE (e.errorMessage.isNotEmpty()) << text;
        // "x = " fills indexes 0 to 3, so the quote is at 4. In the third text the bad escape lies
        // further in, yet the error still points to where the literal starts.
        EXPECT_EQ (e.charIndex, 4) << text;
        EXPECT_EQ (e.columnNumber, 5) << text;
    }
}

TEST (TokenIterator, IdentifiersTakeUnicodeLettersAndDigits)
{
    // Classified by fixed tables, not by the process locale (these are not
    // letters in the C locale the tests run in).
    for (auto text : { "gr\xc3\xb6\xc3\x9f" "e", "\xe5\x90\x8d\xe5\x89\x8d", "x\xd9\xa1", "_\xce\xb1" "2", "\xc3\x89t\xc3\xa9" })
    {
        // The list covers accented Latin, Chinese and Greek letters, an Arabic digit after a
        // letter, and an underscore at the start.
        const TokenIterator it (utf8 (text), {});
        EXPECT_EQ (it.currentType, TokenTypes::identifier) << text;
        EXPECT_EQ (it.currentValue.toString(), utf8 (text));
    }

    // "$" is no identifier character; a digit other than 0-9 does not start
    // a number or an identifier, and other Unicode spaces are no white space.
    EXPECT_EQ (errorOf ("$x").errorMessage, "Unexpected character '$' in source");
    // An Arabic digit one on its own. The same character is accepted in the list above because a
    // letter precedes it there.
    EXPECT_EQ (errorOf (utf8 ("\xd9\xa1")).errorMessage, utf8 ("Unexpected character '\xd9\xa1' in source"));
    // A no-break space. The literal is split before "b" because b is a hexadecimal digit and would
    // otherwise be read as part of the \xa0 escape.
    EXPECT_EQ (errorOf (utf8 ("a\xc2\xa0" "b")).errorMessage, utf8 ("Unexpected character '\xc2\xa0' in source"));

    // Bytes that are no UTF-8 read as the replacement character.
    EXPECT_EQ (errorOf (juce::String::fromUTF8 ("a \xff", 3)).errorMessage, utf8 ("Unexpected character '\xef\xbf\xbd' in source"));
}

TEST (TokenIterator, DocumentationComments)
{
    // One text holds the whole sequence, because lastComment persists from token to token and each
    // check depends on what the comments before it left behind.
    TokenIterator it ("/** text */ a /* plain */ b /** first */ /* second */ c /*** stars ***/ d // line\n e /**/ f", {});

    EXPECT_EQ (it.currentValue.toString(), "a");
    EXPECT_EQ (it.lastComment, "text");

    it.skip();
    EXPECT_EQ (it.currentValue.toString(), "b");
    EXPECT_EQ (it.lastComment, ""); // every block comment overwrites it

    it.skip();
    EXPECT_EQ (it.currentValue.toString(), "c");
    // Two comments precede c. The plain one comes last, so its empty text replaces "first".
    EXPECT_EQ (it.lastComment, "");

    it.skip();
    EXPECT_EQ (it.currentValue.toString(), "d");
    EXPECT_EQ (it.lastComment, "* stars **");

    it.skip();
    EXPECT_EQ (it.currentValue.toString(), "e");
    EXPECT_EQ (it.lastComment, "* stars **"); // line comments leave it

    it.skip();
    EXPECT_EQ (it.currentValue.toString(), "f");
    EXPECT_EQ (it.lastComment, "");
}

TEST (TokenIterator, MalformedTextIsReadWithReplacementCharacters)
{
    // Sequences that decode to nothing once broke JUCE's own string copies of
    // the comment text.
    const char bytes[] = "/** a\x80" "b \xc0t */ x";
    // The size is passed without the terminating zero. \x80 is a continuation byte with no lead
    // byte, and \xc0 is a lead byte followed by a plain "t", so neither is valid UTF-8.
    TokenIterator it (juce::String::fromUTF8 (bytes, (int) sizeof (bytes) - 1), {});

    EXPECT_EQ (it.currentValue.toString(), "x");
    EXPECT_EQ (it.lastComment, utf8 ("a\xef\xbf\xbd" "b \xef\xbf\xbdt"));
    // The location refers to the repaired text, not to the bytes passed in, so positions have to
    // be applied to this string.
    EXPECT_EQ (it.location.program, utf8 ("/** a\xef\xbf\xbd" "b \xef\xbf\xbdt */ x"));
    // The index is in UTF-8 bytes. 14 characters precede the x; two of them are replacement
    // characters of three bytes each, so it is 12 + 6 = 18.
    EXPECT_EQ (it.location.getCharIndex(), 18); // counted in the well-formed text
}

TEST (TokenIterator, EndOfTextKeepsGivingEof)
{
    for (auto text : { "", "   \t\r\n", "// only a comment", "/* only a comment */" })
    {
        TokenIterator it (text, {});

        // Repeated skips at the end must neither throw nor run past the text, so a caller may look
        // ahead without testing for the end first.
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (it.currentType, TokenTypes::eof) << text;
            it.skip();
        }
    }
}

TEST (TokenIterator, ErrorsAreLocatedAtTheirToken)
{
    struct Case
    {
        const char* text;
        const char* message;
        int line, column, charIndex;
    };

    for (const auto& c : { Case { "a\n 08", "Decimal digit in octal constant", 2, 2, 3 },
                           Case { "a ~", "Unexpected character '~' in source", 1, 3, 2 },
                           Case { "x;\n  /* never closed", "Unterminated '/*' comment", 2, 3, 5 },
                           Case { "/*/", "Unterminated '/*' comment", 1, 1, 0 },
                           Case { "\xc3\xa9 ~", "Unexpected character '~' in source", 1, 3, 3 },
                           Case { "a\r\n@", "Unexpected character '@' in source", 2, 1, 3 } })
    {
        const auto e = errorOf (utf8 (c.text));
        EXPECT_EQ (e.errorMessage, c.message) << c.text;
        EXPECT_EQ (e.lineNumber, c.line) << c.text;
        EXPECT_EQ (e.columnNumber, c.column) << c.text;
        EXPECT_EQ (e.charIndex, c.charIndex) << c.text;
    }
}

TEST (TokenIterator, ExpectAcceptAndIdentifiers)
{
    // The second argument names the source and comes back as externalLocation in the errors.
    TokenIterator it ("x\n  y;", "lib/File.js");

    EXPECT_EQ (it.readIdentifier(), juce::Identifier ("x"));

    try
    {
        it.expect (TokenTypes::semicolon);
        FAIL() << "no error";
    }
    catch (const RootObject::Error& e)
    {
        // The message gives the kind of token found, not its text, so the y is not mentioned.
        EXPECT_EQ (e.errorMessage, "Found identifier when expecting ';'");
        EXPECT_EQ (e.lineNumber, 2);
        EXPECT_EQ (e.columnNumber, 3);
        EXPECT_EQ (e.externalLocation, "lib/File.js");
    }

    EXPECT_FALSE (it.acceptIf (TokenTypes::semicolon)); // consumes nothing
    EXPECT_EQ (it.currentType, TokenTypes::identifier);
    it.skip();
    // On a match the token is consumed, which leaves the iterator at the end.
    EXPECT_TRUE (it.acceptIf (TokenTypes::semicolon));
    EXPECT_EQ (it.currentType, TokenTypes::eof);

    try
    {
        TokenIterator ("1", {}).readIdentifier();
        FAIL() << "no error";
    }
    catch (const RootObject::Error& e)
    {
        EXPECT_EQ (e.errorMessage, "Found literal when expecting identifier");
    }
}

TEST (TokenIterator, TypeAnnotationsAreSkipped)
{
    TokenIterator annotated ("reg : Knob volume = 1;", {});
    annotated.expect (TokenTypes::reg);
    // The result is false although an annotation was skipped, just as for the plain declaration
    // below. What shows the skipping is that the next identifier is "volume" and not "Knob".
    EXPECT_FALSE (annotated.skipTypeAnnotation());
    EXPECT_EQ (annotated.readIdentifier(), juce::Identifier ("volume"));

    TokenIterator plain ("reg volume;", {});
    plain.expect (TokenTypes::reg);
    EXPECT_FALSE (plain.skipTypeAnnotation());
    EXPECT_EQ (plain.readIdentifier(), juce::Identifier ("volume"));

    // The type must be an identifier.
    TokenIterator broken ("reg : 1 volume;", {});
    broken.expect (TokenTypes::reg);
    // The literal 1 follows the colon where the type name is required.
    EXPECT_THROW (broken.skipTypeAnnotation(), RootObject::Error);
}

TEST (TokenIterator, TokenNamesAndLocations)
{
    // The three kinds without a fixed spelling have bare names; keywords and operators are put in
    // single quotes. The messages of expect show the same names.
    EXPECT_EQ (TokenIterator::getTokenName (TokenTypes::eof), "eof");
    EXPECT_EQ (TokenIterator::getTokenName (TokenTypes::identifier), "identifier");
    EXPECT_EQ (TokenIterator::getTokenName (TokenTypes::literal), "literal");
    EXPECT_EQ (TokenIterator::getTokenName (TokenTypes::semicolon), "';'");
    EXPECT_EQ (TokenIterator::getTokenName (TokenTypes::function), "'function'");

    // The location moves to the start of every token; the value of a token
    // without one stays the last identifier's or literal's.
    TokenIterator it ("  ab + 12", {});
    EXPECT_EQ (it.location.getCharIndex(), 2);
    it.skip();
    EXPECT_EQ (it.location.getCharIndex(), 5);
    // The current token is "+", which has no value, so "ab" is still there. Check currentType
    // before relying on currentValue.
    EXPECT_EQ (it.currentValue.toString(), "ab");
    it.skip();
    EXPECT_EQ (it.location.getCharIndex(), 7);
    it.skip();
    // At the end the location is the length of the text, one past its last character.
    EXPECT_EQ (it.location.getCharIndex(), 9);
    EXPECT_EQ (it.currentType, TokenTypes::eof);
}

} // namespace
} // namespace vantor

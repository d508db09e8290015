#pragma once

// JavascriptTokeniserFunctions: the token rules of script text for the code
// views. Both functions work on any source iterator of JUCE's tokeniser
// kind (nextChar, peekNextChar, skip, skipWhitespace, skipToEndOfLine,
// isEOF), usually a juce::CodeDocument::Iterator, whose characters are
// already decoded from the document's UTF-8. Every call reads each
// character at most a bounded number of times, so tokenising a text is
// linear in its length, and every call either advances the source or
// finds it at its end.
//
// Token types (the index in the script colour scheme, JavascriptTokeniser):
// 0 Error, 1 Comment, 2 Keyword, 3 Operator, 4 Identifier, 5 Integer,
// 6 Float, 7 String, 8 Bracket, 9 Punctuation, 10 Preprocessor Text,
// 11 ScopedStatement, 12 Preprocessor Deactive (never returned).
//
// - readNextToken: skips white space and reads one token the way JUCE's
//   C++ tokeniser functions do (numbers with a leading "-", strings with
//   backslash escapes, "//" and "/* */" comments, "#" lines, compound
//   operators such as "++", "-=", "<<=", "&&"), except that words starting
//   with a letter, "_" or "@" go to parseIdentifier without scoped mode,
//   and that a digit run that reads as no number ("123abc") is one error
//   token, where JUCE's would retry it from each digit. At the end of the
//   text it returns 0 without reading.
// - parseIdentifier: reads letters, digits, "_" and "@"; a word of 1 or of
//   more than 16 characters is an identifier (4); otherwise, without scoped
//   mode, a script keyword (2, ScriptKeywords) or an identifier (4), and in
//   scoped mode a scoped-statement word (11: if, set, lock, dump, noop,
//   count, print, defer, after, trace, before, bypass, profile) or an
//   error (0).
//
// Threads: any (no state).

#include "editor/tokenisers/ScriptKeywords.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace vantor
{

struct JavascriptTokeniserFunctions
{
    enum TokenType
    {
        tokenType_error = 0,
        tokenType_comment,
        tokenType_keyword,
        tokenType_operator,
        tokenType_identifier,
        tokenType_integer,
        tokenType_float,
        tokenType_string,
        tokenType_bracket,
        tokenType_punctuation,
        tokenType_preprocessor,
        tokenType_scopedStatement,
        tokenType_deactivatedPreprocessor
    };

    static constexpr int maxKeptCharacters = 20;
    static constexpr int maxClassifiedLength = 16;

    static bool isIdentifierStart (juce::juce_wchar c) noexcept
    {
        return juce::CharacterFunctions::isLetter (c) || c == '_' || c == '@';
    }

    static bool isIdentifierBody (juce::juce_wchar c) noexcept
    {
        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '@';
    }

    static bool isScopedStatementWord (juce::String::CharPointerType word, int numCharacters) noexcept;

    template <typename Iterator>
    static int parseIdentifier (Iterator& source, bool scopedStatementsOnly) noexcept
    {
        juce::juce_wchar kept[maxKeptCharacters + 1] = {};
        int length = 0;

        while (isIdentifierBody (source.peekNextChar()))
        {
            const auto c = source.nextChar();

            if (length < maxKeptCharacters)
                kept[length] = c;

            ++length;
        }

        if (length < 2 || length > maxClassifiedLength)
            return tokenType_identifier;

        // Back to UTF-8 for the word tests (at most 16 characters).
        char utf8[maxKeptCharacters * 4 + 1] = {};
        juce::CharPointer_UTF8 out (utf8);

        for (int i = 0; i < length; ++i)
            out.write (kept[i]);

        out.writeNull();
        const juce::String::CharPointerType word (utf8);

        if (scopedStatementsOnly)
            return isScopedStatementWord (word, length) ? tokenType_scopedStatement : tokenType_error;

        return ScriptKeywords::isKeyword (word, length) ? tokenType_keyword : tokenType_identifier;
    }

    // As JUCE's C++ functions skip a "#" line (strings inside it, up to a
    // comment, lines continued by a backslash), but in a loop: a text of
    // many continued lines must not nest a call per line.
    template <typename Iterator>
    static void skipPreprocessorLine (Iterator& source) noexcept
    {
        bool lastWasBackslash = false;

        for (;;)
        {
            const auto c = source.peekNextChar();

            if (c == '"')
            {
                juce::CppTokeniserFunctions::skipQuotedString (source);
                continue;
            }

            if (c == '/')
            {
                Iterator next (source);
                next.skip();
                const auto c2 = next.peekNextChar();

                if (c2 == '/' || c2 == '*')
                    return;
            }

            if (c == 0)
                return;

            if (c == '\n' || c == '\r')
            {
                source.skipToEndOfLine();

                if (! lastWasBackslash)
                    return;

                lastWasBackslash = false;
                continue;
            }

            lastWasBackslash = (c == '\\');
            source.skip();
        }
    }

    // A digit run that reads as no number ("123abc") fails from each of its
    // later digits too, as the same text follows them; only a last "0x" may
    // still start a hex number. Reading the run as one error token keeps
    // the colours a digit at a time would give, and a long run linear
    // (retrying it from every digit would be quadratic in its length).
    template <typename Iterator>
    static void skipRestOfFailedDigitRun (Iterator& source) noexcept
    {
        for (;;)
        {
            const auto c = source.peekNextChar();

            if (! juce::CppTokeniserFunctions::isDecimalDigit (c))
                return;

            if (c == '0')
            {
                Iterator next (source);
                next.skip();
                const auto c2 = next.peekNextChar();

                if (c2 == 'x' || c2 == 'X')
                    return;
            }

            source.skip();
        }
    }

    template <typename Iterator>
    static int readNextToken (Iterator& source)
    {
        using Cpp = juce::CppTokeniserFunctions;

        source.skipWhitespace();
        const auto c = source.peekNextChar();

        switch (c)
        {
            case 0:
                return tokenType_error;

            case '0': case '1': case '2': case '3': case '4':
            case '5': case '6': case '7': case '8': case '9':
            case '.':
            {
                const auto number = Cpp::parseNumber (source);

                if (number != tokenType_error)
                    return number;

                source.skip();

                if (c == '.')
                    return tokenType_punctuation;

                skipRestOfFailedDigitRun (source);
                return tokenType_error;
            }

            case ',': case ';': case ':':
                source.skip();
                return tokenType_punctuation;

            case '(': case ')': case '{': case '}': case '[': case ']':
                source.skip();
                return tokenType_bracket;

            case '"': case '\'':
                Cpp::skipQuotedString (source);
                return tokenType_string;

            case '+':
                source.skip();
                Cpp::skipIfNextCharMatches (source, '+', '=');
                return tokenType_operator;

            case '-':
            {
                source.skip();
                const auto number = Cpp::parseNumber (source);

                if (number != tokenType_error)
                    return number;

                Cpp::skipIfNextCharMatches (source, '-', '=');
                return tokenType_operator;
            }

            case '*': case '%': case '=': case '!':
                source.skip();
                Cpp::skipIfNextCharMatches (source, '=');
                return tokenType_operator;

            case '/':
            {
                source.skip();
                const auto next = source.peekNextChar();

                if (next == '/')
                {
                    source.skipToEndOfLine();
                    return tokenType_comment;
                }

                if (next == '*')
                {
                    source.skip();
                    Cpp::skipComment (source);
                    return tokenType_comment;
                }

                Cpp::skipIfNextCharMatches (source, '=');
                return tokenType_operator;
            }

            case '?': case '~':
                source.skip();
                return tokenType_operator;

            case '<': case '>': case '|': case '&': case '^':
                source.skip();
                Cpp::skipIfNextCharMatches (source, c);
                Cpp::skipIfNextCharMatches (source, '=');
                return tokenType_operator;

            case '#':
                skipPreprocessorLine (source);
                return tokenType_preprocessor;

            default:
                if (isIdentifierStart (c))
                    return parseIdentifier (source, false);

                source.skip();
                return tokenType_error;
        }
    }
};

} // namespace vantor

/*
 * Splits JavaScript source into coloured tokens, either by handing each read to the shared
 * tokeniser functions or, with scopedStatementReading on, by first looking for statements that
 * begin with '.' right after an opening brace. The scoped mode keeps a stack of such statements
 * and brace counters in the tokeniser itself, not in the iterator. Its reads must therefore follow
 * the text in order, from position 0 onwards.
 */
#include "editor/tokenisers/JavascriptTokeniser.h"

namespace vantor
{

using Functions = JavascriptTokeniserFunctions;

int JavascriptTokeniser::readNextToken (juce::CodeDocument::Iterator& source)
{
    if (! scopedStatementReading)
        return Functions::readNextToken (source);

    return readScoped (source);
}

void JavascriptTokeniser::skipWithWhitespace (juce::CodeDocument::Iterator& source)
{
    source.skip();
    source.skipWhitespace();
}

int JavascriptTokeniser::readScoped (juce::CodeDocument::Iterator& source)
{
    // A pass from the start must not inherit scopes or closing braces counted in an earlier one.
    if (source.getPosition() == 0)
    {
        scopes.clear();
        closedBraces = 0;
    }

    source.skipWhitespace();
    const auto c = source.peekNextChar();

    const auto scopedWord = [&source]
    {
        return Functions::parseIdentifier (source, true);
    };

    // Set when a character has been accounted for here but not consumed: it skips the brace
    // handling and is read by the ordinary tokeniser at the end.
    bool handled = false;

    if (! scopes.empty() && scopes.back().active)
    {
        auto& top = scopes.back();

        switch (c)
        {
            case '(':
                // Only the outermost pair is coloured as part of the statement. In ".a(f(x))" the
                // depth runs 1, 2, 1, 0: the first '(' and the last ')' are scoped, the inner pair
                // goes to the ordinary tokeniser.
                if (top.parenthesisDepth++ == 0)
                {
                    skipWithWhitespace (source);
                    top.insideArguments = true;
                    return Functions::tokenType_scopedStatement;
                }

                handled = true;
                break;

            case ')':
                if (--top.parenthesisDepth != 0)
                {
                    handled = true;
                    break;
                }

                skipWithWhitespace (source);
                top.insideArguments = false;

                // The closing parenthesis, the colon and the word after it are consumed in one
                // call and so form one token.
                if (source.peekNextChar() == ':')
                {
                    skipWithWhitespace (source);
                    return scopedWord();
                }

                return Functions::tokenType_scopedStatement;

            case '.':
                // Inside the arguments a dot is ordinary member access, not a further part of the
                // statement.
                if (top.insideArguments)
                {
                    handled = true;
                    break;
                }

                skipWithWhitespace (source);
                return scopedWord();

            case ';':
                skipWithWhitespace (source);
                // The scope stays on the stack, because its closing brace still has to be
                // recognised; only the special reading of '(', ')', '.' and ';' ends.
                top.active = false;
                return Functions::tokenType_scopedStatement;

            default:
                break;
        }
    }

    if (! handled)
    {
        if (! scopes.empty())
        {
            if (c == '}')
            {
                // Counted for inactive scopes too. A brace that does not end the innermost scope
                // is left to the ordinary tokeniser.
                ++closedBraces;

                if (braceDepthOf (scopes.back()) < 0)
                {
                    scopes.pop_back();
                    skipWithWhitespace (source);
                    return Functions::tokenType_bracket;
                }

                handled = true;
            }
        }

        if (! handled && c == '{')
        {
            skipWithWhitespace (source);

            // Opening braces are counted in the innermost scope, closing ones in the shared
            // closedBraces; the depth test for '}' relies on both being kept up to date.
            if (! scopes.empty())
                ++scopes.back().braceBase;

            afterOpeningBrace = true;
            return Functions::tokenType_bracket;
        }
    }

    if (afterOpeningBrace && c == '.')
    {
        skipWithWhitespace (source);
        Scope entry;
        // Starts from the current count, so braces closed before this scope began do not weigh
        // against it.
        entry.braceBase = closedBraces;
        scopes.push_back (entry);
        return scopedWord();
    }

    const auto result = Functions::readNextToken (source);

    if (result != Functions::tokenType_preprocessor && result != Functions::tokenType_comment)
        afterOpeningBrace = false;

    return result;
}

juce::CodeEditorComponent::ColourScheme JavascriptTokeniser::getDefaultColourScheme()
{
    // JUCE's editor uses a token type's number as the index into the scheme, so the order of these
    // rows matters, not just their names.
    static const struct
    {
        const char* name;
        juce::uint32 colour;
    } types[] = {
        { "Error", 0xffbb3333 },
        { "Comment", 0xff77cc77 },
        { "Keyword", 0xffbbbbff },
        { "Operator", 0xffcccccc },
        { "Identifier", 0xffddddff },
        { "Integer", 0xffddaadd },
        { "Float", 0xffeeaa00 },
        { "String", 0xffddaaaa },
        { "Bracket", 0xffffffff },
        { "Punctuation", 0xffcccccc },
        { "Preprocessor Text", 0xffcc7777 },
        { "ScopedStatement", 0xff88bec5 },
        { "Preprocessor Deactive", 0xff444444 },
    };

    juce::CodeEditorComponent::ColourScheme cs;

    for (const auto& t : types)
        cs.set (t.name, juce::Colour (t.colour));

    return cs;
}

} // namespace vantor

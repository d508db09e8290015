/*
 * Splits markdown source and snippet text into coloured tokens, one per call, moving the editor's
 * iterator to the token's end. For markdown the first character after white space picks the
 * branch, and the skip helpers find where the token stops. The returned number indexes the colour
 * scheme, so the enums and the schemes must keep the same order. Nothing is remembered between
 * calls.
 */
#include "docs/elements/MarkdownCodeTokeniser.h"

namespace vantor
{
namespace
{

using Iterator = juce::CodeDocument::Iterator;

// Reads up to and with the next `c`, or to the end.
void skipPast (Iterator& source, juce::juce_wchar c)
{
    while (! source.isEOF())
        if (source.nextChar() == c)
            return;
}

// Reads up to (not with) the next `c`, or to the end.
void skipUntil (Iterator& source, juce::juce_wchar c)
{
    // The end test is needed because peeking at the end gives 0, which would never match c and
    // would loop for ever.
    while (! source.isEOF() && source.peekNextChar() != c)
        source.skip();
}

void skipRun (Iterator& source, juce::juce_wchar c)
{
    while (source.peekNextChar() == c)
        source.skip();
}

// The rest of a header block once its opening "---" was read: whole lines
// up to and with the one that starts with "---".
void skipHeaderBlock (Iterator& source)
{
    source.skipToEndOfLine();

    while (! source.isEOF())
    {
        int dashes = 0;

        while (dashes < 3 && source.peekNextChar() == '-')
        {
            source.skip();
            ++dashes;
        }

        // A line "--x" counts two dashes and the search goes on; "----" stops counting at three,
        // and its remaining dash is skipped with the line.
        source.skipToEndOfLine();

        if (dashes == 3)
            return;
    }
}

} // namespace

int MarkdownCodeTokeniser::readNextToken (Iterator& source)
{
    // After trailing white space the peek gives 0, which falls to the default branch and returns
    // normal.
    source.skipWhitespace();

    switch (source.peekNextChar())
    {
        case '#':
            source.skipToEndOfLine();
            return headline;

        case '>':
            source.skipToEndOfLine();
            return comment;

        case '|':
            source.skipToEndOfLine();
            return table;

        case '*':
            // In "**a**" this takes both opening stars; skipping just one would end the token at
            // the second star.
            skipRun (source, '*');
            skipUntil (source, '*');
            skipRun (source, '*');
            return highlighted;

        case '`':
            source.skip();
            skipUntil (source, '`');
            source.skip();
            return fixed;

        case '!':
        case '[':
            skipUntil (source, ']');
            skipUntil (source, ')');
            source.skip();
            return link;

        case '-':
            source.skip();

            if (source.nextChar() != '-')
                return normal;

            if (source.nextChar() != '-')
                return normal;

            skipHeaderBlock (source);
            return metadata;

        default:
            source.skip();
            return normal;
    }
}

juce::CodeEditorComponent::ColourScheme MarkdownCodeTokeniser::getDefaultColourScheme()
{
    juce::CodeEditorComponent::ColourScheme cs;
    // Rows follow the Token enum: headline is 1, so it comes second.
    cs.set ("normal", juce::Colour (0xffaaaaaa));
    cs.set ("headline", juce::Colour (0xb290ffb1));
    cs.set ("highlighted", juce::Colour (0xffffffff));
    cs.set ("fixed", juce::Colour (0xffadd8e6));
    cs.set ("comment", juce::Colour (0xff777777));
    cs.set ("metadata", juce::Colour (0xffaa7777));
    cs.set ("link", juce::Colour (0xff8888ff));
    cs.set ("table", juce::Colour (0xffcccccc));
    return cs;
}

int MarkdownParser::SnippetTokeniser::readNextToken (Iterator& source)
{
    // Reading instead of peeking consumes a character on each call, so the iterator advances even
    // for a normal token.
    if (source.nextChar() == '{')
    {
        source.skipToEndOfLine();
        return content;
    }

    return normal;
}

juce::CodeEditorComponent::ColourScheme MarkdownParser::SnippetTokeniser::getDefaultColourScheme()
{
    juce::CodeEditorComponent::ColourScheme cs;
    cs.set ("normal", juce::Colour (0xffaaaaaa));
    cs.set ("content", juce::Colour (0xff555555));
    return cs;
}

} // namespace vantor

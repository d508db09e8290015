/*
 * Answers the script editor's questions about the text around a position: which expression stands
 * there, how a new line is indented, which namespace encloses it, where a JSON block lies and what
 * to select after an insertion. The functions keep no state and leave the document unchanged; they
 * return positions, ranges or strings for the caller to act on. The token functions rest on
 * expandToExpression, and findBlockIndentation on countBraceBalance. Scans by index go through a
 * copy of the line's characters.
 */
#include "editor/code/CodeTextAnalysis.h"

#include "ui/infrastructure/RegexFunctions.h"

#include <vector>

namespace vantor::CodeTextAnalysis
{

// Brackets and quotes belong to an expression, so a["b"].c is one token. Parentheses and blanks do
// not: in foo(bar.x the token at the end is bar.x.
bool isExpressionCharacter (juce::juce_wchar c) noexcept
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '"' || c == '.' || c == '[' || c == ']' || c == '_';
}

// 9 to 13 are the tab, the line breaks and the other control blanks, so a line's own ending counts
// as blank too.
bool isBlankCharacter (juce::juce_wchar c) noexcept
{
    return c == ' ' || (c >= 9 && c <= 13);
}

namespace
{

// The characters of a line, line break included, for index access: a
// juce::String (and CodeDocument::Position::getCharacter) reaches a
// character by walking the line from its start, so scans by index over the
// String would be quadratic in the line's length.
std::vector<juce::juce_wchar> getLineCharacters (const Position& position)
{
    const auto text = position.getLineText();
    std::vector<juce::juce_wchar> characters;
    characters.reserve ((size_t) text.length());

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        characters.push_back (p.getAndAdvance());

    return characters;
}

// Gives 0 outside the line. As 0 is no expression character, the scans below stop at both ends of
// the line without bounds tests of their own.
juce::juce_wchar characterAt (const std::vector<juce::juce_wchar>& characters, int index) noexcept
{
    return index >= 0 && index < (int) characters.size() ? characters[(size_t) index] : 0;
}

Position atIndexInLine (const Position& position, int index)
{
    auto moved = position;
    moved.setLineAndIndex (position.getLineNumber(), index);
    return moved;
}

} // namespace

// Moves right to the end of the run and then left from there, so a position in the middle of a
// token or just behind it finds the same run. In "x = foo.bar;" index 6 and index 11 both give 4
// to 11. Between two blanks both positions are equal and the token is empty.
std::pair<Position, Position> expandToExpression (const Position& position)
{
    // Line breaks are no expression characters: the run stays on its line.
    const auto characters = getLineCharacters (position);
    auto end = position.getIndexInLine();

    while (isExpressionCharacter (characterAt (characters, end)))
        ++end;

    auto start = end;

    while (start >= 1 && isExpressionCharacter (characterAt (characters, start - 1)))
        --start;

    return { atIndexInLine (position, start), atIndexInLine (position, end) };
}

juce::String getTokenAt (const juce::CodeDocument& document, const Position& position)
{
    const auto [start, end] = expandToExpression (position);
    return document.getTextBetween (start, end);
}

juce::Range<int> getTokenRangeAtCaret (const juce::CodeEditorComponent& editor)
{
    const auto [start, end] = expandToExpression (editor.getCaretPos());
    return { start.getPosition(), juce::jmax (start.getPosition(), end.getPosition()) };
}

// Opening minus closing braces, without those in quoted text or behind "//". The line "} else {"
// gives 0, and if (a) { b("}"); gives 1.
int countBraceBalance (const juce::String& line)
{
    auto balance = 0;

    for (auto p = line.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c == '{')
            ++balance;
        else if (c == '}')
            --balance;
        else if (c == '"' || c == '\'')
        {
            // Only the same quote character ends the text, so an apostrophe inside double quotes
            // is skipped with the rest. If none follows, the remainder of the line counts as
            // quoted and the balance so far is returned.
            while (! p.isEmpty() && *p != c)
                ++p;

            if (p.isEmpty())
                break;

            ++p;
        }
        else if (c == '/' && *p == '/')
            break;
    }

    return balance;
}

juce::String getLeadingWhitespace (const juce::String& line)
{
    // Line breaks count as blanks, so without this an empty line would return its own line break
    // as indentation.
    const auto text = line.removeCharacters ("\r\n");
    auto p = text.getCharPointer();
    const auto start = p;

    while (! p.isEmpty() && isBlankCharacter (*p))
        ++p;

    return juce::String (start, p);
}

namespace
{

// Takes a line break off a blank line as well, so such a line becomes empty; findBlockIndentation
// relies on this to tell blank lines from text.
juce::String withoutLeadingBlanks (const juce::String& line)
{
    auto p = line.getCharPointer();

    while (! p.isEmpty() && isBlankCharacter (*p))
        ++p;

    return juce::String (p);
}

} // namespace

// Walks up from the line above the position and adds up the brace balances; a sum above 0 means
// this line opens a block not closed since. Closed blocks cancel out: their "}" gives -1 and their
// "{" brings it back to 0. On false openerIndentation is untouched, but newLineIndentation may
// already be set.
bool findBlockIndentation (const Position& position, const juce::String& indentUnit,
                           juce::String& openerIndentation, juce::String& newLineIndentation)
{
    auto sum = 0;
    auto cursor = position;
    auto seenText = false;

    for (int line = position.getLineNumber() - 1; line >= 0; --line)
    {
        cursor.setLineAndIndex (line, 0);
        const auto text = cursor.getLineText();
        const auto stripped = withoutLeadingBlanks (text);
        sum += countBraceBalance (stripped);

        if (sum > 0)
        {
            openerIndentation = getLeadingWhitespace (text);

            // No text between the opener and the position: the new line is the block's first and
            // goes one unit deeper. Otherwise it keeps the indentation of the nearest line with
            // text, set below.
            if (! seenText)
                newLineIndentation = openerIndentation + indentUnit;

            return true;
        }

        if (! seenText && stripped.isNotEmpty())
        {
            newLineIndentation = getLeadingWhitespace (text);
            seenText = true;
        }
    }

    return false;
}

// First finds the nearest line at or above the position that starts with "namespace" in its first
// column, then counts braces from there to see whether the position lies inside. That one
// declaration decides; an empty string means not inside it.
juce::String findEnclosingNamespace (const Position& position)
{
    juce::String name;
    auto cursor = position;
    int declarationLine = -1;

    for (int line = position.getLineNumber(); line >= 0; --line)
    {
        cursor.setLineAndIndex (line, 0);
        const auto text = cursor.getLineText();

        if (! text.startsWith ("namespace"))
            continue;

        const auto match = RegexFunctions::getFirstMatch ("namespace\\s+(\\S*)", text);

        if (match.size() > 1)
        {
            name = match[1];
            declarationLine = line;
            break;
        }
    }

    if (name.isEmpty())
        return {};

    // The braces from the declaration line's start up to the position,
    // line by line.
    auto counter = 0;

    for (int line = declarationLine; line <= position.getLineNumber(); ++line)
    {
        cursor.setLineAndIndex (line, 0);
        const auto text = cursor.getLineText();
        // The position's own line counts only up to the position, so a brace behind the caret has
        // no effect.
        const auto limit = line == position.getLineNumber() ? position.getIndexInLine() : text.length();
        auto p = text.getCharPointer();

        for (int i = 0; i < limit && ! p.isEmpty(); ++i)
        {
            const auto c = p.getAndAdvance();

            if (c == '{')
                ++counter;
            else if (c == '}')
            {
                // This brace closes the namespace itself, so the position lies behind its end.
                if (counter == 1)
                    return {};

                --counter;
            }
        }
    }

    return counter >= 1 ? name : juce::String();
}

// The range covers both tags, from the start of the first to the end of the second, and is empty
// when either is missing. The closing bracket in the tags keeps block "A" from matching "A2".
juce::Range<int> findJsonBlockRange (const juce::CodeDocument& document, const juce::String& blockName)
{
    const auto startTag = "// [JSON " + blockName + "]";
    const auto endTag = "// [/JSON " + blockName + "]";
    const auto text = document.getAllContent();

    const auto start = text.indexOf (startTag);

    if (start < 0)
        return {};

    const auto endTagIndex = text.indexOf (endTag);

    if (endTagIndex < 0)
        return {};

    // An end tag standing before the start tag gives an empty range at the start tag, not a
    // reversed one.
    return { start, juce::jmax (start, endTagIndex + endTag.length()) };
}

// Chooses what to select once code has been inserted and the caret stands behind it: the arguments
// after a ")", the place behind the last tab after a line feed, and otherwise an empty range.
juce::Range<int> getInsertionSelection (const Position& caret)
{
    if (caret.getPosition() <= 0)
        return {};

    const auto last = caret.movedBy (-1);
    const auto c = last.getCharacter();

    if (c == ')')
    {
        if (last.getPosition() <= 0)
            return {};

        const auto probe = last.movedBy (-1);

        // Empty parentheses hold nothing to select.
        if (probe.getCharacter() == '(')
            return {};

        // Back along the probe's line to the '(' or the line's start.
        const auto characters = getLineCharacters (probe);
        auto index = probe.getIndexInLine();

        while (characterAt (characters, index) != '(' && index > 0)
            --index;

        // Turns the index in the line back into a document position, one past the "(". For "foo(a,
        // b)" with the caret at 9 the probe is at 7 and the "(" at index 3, so start is 7 - 4 + 1
        // = 4 and the range 4 to 8 selects "a, b".
        const auto start = probe.getPosition() - (probe.getIndexInLine() - index) + 1;
        return { start, juce::jmax (start, last.getPosition()) };
    }

    if (c == '\n')
    {
        // The last tab at or before the line feed, line by line upwards;
        // without one the scan ends at the document's first character.
        auto cursor = last;

        for (int line = last.getLineNumber(); line >= 0; --line)
        {
            cursor.setLineAndIndex (line, 0);
            const auto lineStart = cursor.getPosition();
            const auto characters = getLineCharacters (cursor);
            // The caret's line is scanned from the line feed backwards, lines above from their
            // last character. An empty range behind the tab places the caret without selecting
            // anything.
            auto index = line == last.getLineNumber() ? last.getIndexInLine() : (int) characters.size() - 1;

            for (; index >= 0; --index)
                if (characterAt (characters, index) == '\t')
                    return { lineStart + index + 1, lineStart + index + 1 };
        }

        return { 1, 1 };
    }

    return {};
}

} // namespace vantor::CodeTextAnalysis

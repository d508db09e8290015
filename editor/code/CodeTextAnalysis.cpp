#include "editor/code/CodeTextAnalysis.h"

#include "ui/infrastructure/RegexFunctions.h"

namespace vantor::CodeTextAnalysis
{

bool isExpressionCharacter (juce::juce_wchar c) noexcept
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '"' || c == '.' || c == '[' || c == ']' || c == '_';
}

bool isBlankCharacter (juce::juce_wchar c) noexcept
{
    return c == ' ' || (c >= 9 && c <= 13);
}

std::pair<Position, Position> expandToExpression (const Position& position)
{
    auto end = position;

    // Line breaks are no expression characters, and the document's end
    // reads as 0: the run stays on its line.
    while (isExpressionCharacter (end.getCharacter()))
    {
        const auto before = end.getPosition();
        end.moveBy (1);

        if (end.getPosition() == before)
            break;
    }

    auto start = end;

    while (start.getIndexInLine() >= 1 && isExpressionCharacter (start.movedBy (-1).getCharacter()))
        start.moveBy (-1);

    return { start, end };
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
    const auto text = line.removeCharacters ("\r\n");
    auto p = text.getCharPointer();
    const auto start = p;

    while (! p.isEmpty() && isBlankCharacter (*p))
        ++p;

    return juce::String (start, p);
}

namespace
{

juce::String withoutLeadingBlanks (const juce::String& line)
{
    auto p = line.getCharPointer();

    while (! p.isEmpty() && isBlankCharacter (*p))
        ++p;

    return juce::String (p);
}

} // namespace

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

    cursor.setLineAndIndex (declarationLine, 0);
    auto counter = 0;

    while (cursor.getPosition() < position.getPosition())
    {
        const auto c = cursor.getCharacter();
        const auto before = cursor.getPosition();
        cursor.moveBy (1);

        if (cursor.getPosition() == before)
            break;

        if (c == '{')
            ++counter;
        else if (c == '}')
        {
            if (counter == 1)
                return {};

            --counter;
        }
    }

    return counter >= 1 ? name : juce::String();
}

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

    return { start, juce::jmax (start, endTagIndex + endTag.length()) };
}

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

        auto probe = last.movedBy (-1);

        if (probe.getCharacter() == '(')
            return {};

        while (probe.getCharacter() != '(' && probe.getIndexInLine() > 0)
            probe.moveBy (-1);

        const auto start = probe.getPosition() + 1;
        return { start, juce::jmax (start, last.getPosition()) };
    }

    if (c == '\n')
    {
        auto probe = last;

        while (probe.getCharacter() != '\t' && probe.getPosition() > 0)
            probe.moveBy (-1);

        const auto after = probe.getPosition() + 1;
        return { after, after };
    }

    return {};
}

} // namespace vantor::CodeTextAnalysis

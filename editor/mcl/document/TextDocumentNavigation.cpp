// Navigation of the text document: movePoint and moveSelections.

#include "editor/mcl/document/CharacterClasses.h"
#include "editor/mcl/document/TextDocument.h"

namespace mcl
{

namespace
{
bool isPunctuation (juce::juce_wchar c)
{
    static const juce::String punctuation ("{}<>()[],.;:");
    return c != 0 && punctuation.containsChar (c);
}

bool isOpeningBracket (juce::juce_wchar c)
{
    return c == '(' || c == '[' || c == '{' || c == '"';
}

bool isClosingBracket (juce::juce_wchar c)
{
    return c == ')' || c == ']' || c == '}' || c == '"';
}

bool isIdentifierCharacter (juce::juce_wchar c)
{
    return CharacterClasses::isAlphaNumeric (c) || c == '_';
}

// The characters that end an expression.
bool endsExpression (juce::juce_wchar c)
{
    switch (c)
    {
        case '\t':
        case '\n':
        case ' ':
        case '(':
        case '+':
        case ',':
        case '-':
        case ';':
        case '<':
        case '=':
        case '?':
        case '{':
        case '}':
            return true;
        default:
            return false;
    }
}
} // namespace

juce::juce_wchar TextDocument::current (Point p, Direction direction)
{
    if (direction == down || direction == forwards)
        return characterAt (p);

    cachedColumn = -1;

    if (p.y > 0)
        return characterAt ({ p.x, p.y - 1 });

    if (p.x > 0)
        return characterAt ({ p.x - 1, lineLength (p.x - 1) });

    return characterAt (p);
}

bool TextDocument::stepBack (Point& p)
{
    return stepCharacter (p, false);
}

bool TextDocument::advance (Point& p, Direction direction)
{
    switch (direction)
    {
        case down:
        {
            const auto before = p;

            // A step fails when it stays on the line, unless it reached a
            // later row of a wrapped line (on the last row of a wrapped last
            // line the remembered column can lead back to an earlier row:
            // no step, or loops of steps would never end).
            const bool moved = stepRow (p, true);
            const bool laterRow = p.x > before.x
                               || (p.x == before.x && boundsAt (p, 2).getY() > boundsAt (before, 2).getY());

            if (! moved || ! laterRow)
            {
                p = before;
                return false;
            }

            // Over hidden lines, while the steps go on down the lines: a
            // hidden last line is where the move ends.
            while (foldRanges.isHidden (p.x))
            {
                const auto last = p;

                if (! stepRow (p, true) || p.x <= last.x)
                {
                    p = last;
                    break;
                }
            }

            return true;
        }
        case up:
        {
            const auto before = p;

            if (! stepRow (p, false) || p == before)
            {
                p = before;
                return false;
            }

            while (foldRanges.isHidden (p.x))
            {
                const auto last = p;

                if (! stepRow (p, false) || p.x >= last.x)
                {
                    p = last;
                    break;
                }
            }

            return true;
        }
        case forwards:
            return stepCharacter (p, true);
        case backwards:
            return stepBack (p);
    }

    return false;
}

template <typename Predicate>
void TextDocument::advanceWhile (Point& p, Direction direction, Predicate&& keepGoing)
{
    while (keepGoing (current (p, direction)) && advance (p, direction))
    {
    }
}

void TextDocument::moveToLineStart (Point& p, Direction direction)
{
    if (direction == forwards)
    {
        while (CharacterClasses::isWhitespace (current (p, direction)) && stepCharacter (p, true))
        {
        }

        return;
    }

    if (p.y != 0 && current (p, direction) == '\n' && direction == backwards)
        stepBack (p);

    // The character just before the start counts too: from right after the
    // only word of an indented line the move lands on that word, not at
    // column 0.
    bool seen = p.y > 0 && ! CharacterClasses::isWhitespace (characterAt ({ p.x, p.y - 1 }));

    for (;;)
    {
        if (current (p, direction) == '\n')
            break;

        if (! stepBack (p))
            break;

        seen = seen || ! CharacterClasses::isWhitespace (current (p, direction));
    }

    if (! seen)
        return;

    while (CharacterClasses::isWhitespace (current (p, direction)) && stepCharacter (p, true))
    {
    }

    stepBack (p);
}

void TextDocument::moveToRowStart (Point& p, Direction direction)
{
    if (rowCount (p.x) <= 1)
    {
        moveToLineStart (p, direction);
        return;
    }

    const auto y0 = boundsAt (p, 1).getY();

    while (stepBack (p))
    {
        if (boundsAt (p, 1).getY() != y0)
        {
            stepCharacter (p, true);
            return;
        }
    }
}

void TextDocument::moveToRowEnd (Point& p, Direction direction)
{
    if (rowCount (p.x) <= 1)
    {
        advanceWhile (p, direction, [] (juce::juce_wchar c) { return c != '\n'; });
        return;
    }

    const auto y0 = boundsAt (p, 1).getY();

    while (current (p, direction) != '\n' && advance (p, direction))
    {
        if (boundsAt (p, 2).getY() > y0)
        {
            p.y = juce::jmax (0, p.y - 1);
            return;
        }
    }
}

void TextDocument::moveByExpression (Point& p, Direction direction)
{
    for (;;)
    {
        const auto c = current (p, direction);

        if (endsExpression (c))
            return;

        // A bracketed part is passed as a whole, up to its other bracket.
        const auto passUntil = [&] (juce::juce_wchar other)
        {
            for (;;)
            {
                const auto k = current (p, direction);

                if (k == '\n' || k == ';' || k == other || ! advance (p, direction))
                    return;
            }
        };

        if (c == ')')
            passUntil ('(');
        else if (c == ']')
            passUntil ('[');
        else if (c == '>')
            passUntil ('<');
        else if (c == ':')
        {
            // "::" belongs to the expression, a single ':' ends it.
            if (current ({ p.x, p.y - 1 }, direction) != ':')
                return;

            advance (p, direction);
        }

        if (! advance (p, direction))
            return;
    }
}

void TextDocument::moveByWord (Point& p, Direction direction)
{
    const bool back = direction == backwards;

    if (back && characterAt ({ p.x, p.y - 1 }) == ';')
        advance (p, direction);

    // Brackets right at the start are passed (never off the line).
    const auto line0 = p.x;

    for (;;)
    {
        const bool found = back ? isClosingBracket (characterAt ({ p.x, p.y - 1 }))
                                : isOpeningBracket (characterAt (p));

        if (found && ! advance (p, direction))
            break;

        if (p.x != line0)
            return;

        if (! found)
            break;
    }

    advance (p, direction);

    while (CharacterClasses::isWhitespace (characterAt (p)) && p.x == line0 && advance (p, direction))
    {
    }

    bool sawWord = false;

    while (CharacterClasses::isAlphaNumeric (characterAt (p)) && p.x == line0)
    {
        sawWord = true;

        if (! advance (p, direction))
            break;
    }

    if (! back)
        return;

    // Backwards the walk ended before the word: onto its first character.
    while (CharacterClasses::isWhitespace (characterAt (p)) && p.x == line0 && stepCharacter (p, true))
    {
    }

    if (sawWord && ! CharacterClasses::isAlphaNumeric (characterAt (p)))
        stepCharacter (p, true);
}

void TextDocument::moveByToken (Point& p, Direction direction)
{
    const auto t0 = lines.tokenAt (p.x, p.y, -1);

    while (advance (p, direction))
    {
        // Empty lines hold no token and never stop the move.
        if (lineLength (p.x) > 0 && lines.tokenAt (p.x, p.y, t0) != t0)
            return;
    }
}

void TextDocument::movePoint (Point& p, Target target, Direction direction)
{
    if (direction < down || direction > backwards || target < toWhitespace || target > document
        || target == unused14)
        return;

    // A Point out of the document moves from the nearest place in it, and
    // no move leaves the document (past the last line is its end).
    p = clamped (p);

    switch (target)
    {
        case toWhitespace:
            advanceWhile (p, direction, [] (juce::juce_wchar c) { return ! CharacterClasses::isWhitespace (c); });
            break;
        case toPunctuation:
            advanceWhile (p, direction, [] (juce::juce_wchar c) { return ! isPunctuation (c); });
            break;
        case character:
            advance (p, direction);
            break;
        case identifier:
            advanceWhile (p, direction, isIdentifierCharacter);
            break;
        case expression:
            moveByExpression (p, direction);
            break;
        case word:
            moveByWord (p, direction);
            break;
        case dottedIdentifier:
            advanceWhile (p, direction, [] (juce::juce_wchar c) { return isIdentifierCharacter (c) || c == '.'; });
            break;
        case whitespace:
            advanceWhile (p, direction, CharacterClasses::isWhitespace);
            break;
        case lineStart:
            moveToLineStart (p, direction);
            break;
        case rowStart:
            moveToRowStart (p, direction);
            break;
        case token:
            moveByToken (p, direction);
            break;
        case lineEnd:
            advanceWhile (p, direction, [] (juce::juce_wchar c) { return c != '\n'; });
            break;
        case rowEnd:
            moveToRowEnd (p, direction);
            break;
        case paragraph:
            while (lineLength (p.x) > 0 && advance (p, direction))
            {
            }
            break;
        case document:
            if (direction == down || direction == forwards)
            {
                const auto last = juce::jmax (0, getNumLines() - 1);
                p = { last, lineLength (last) };
            }
            else
            {
                p = {};
            }
            break;
        case unused14:
            break;
    }

    p = clamped (p);
}

void TextDocument::moveSelections (Target target, Direction direction, SelectionPart part)
{
    if (part < heads || part > carets)
        return;

    // The remembered column of row moves belongs to one caret: with several,
    // each moves from its own column.
    const bool several = selections.size() > 1;

    for (auto& s : selections)
    {
        if (several)
            cachedColumn = -1;

        if (part == tails)
        {
            movePoint (s.tail, target, direction);
            continue;
        }

        movePoint (s.head, target, direction);

        if (part == carets)
            s.tail = s.head;
    }

    notifySelectionListeners();
}

} // namespace mcl

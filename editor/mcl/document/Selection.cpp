#include "editor/mcl/document/Selection.h"

#include "editor/mcl/document/TextDocument.h"

namespace mcl
{

Selection::Listener::~Listener()
{
    masterReference.clear();
}

void Selection::Listener::displayedLineRangeChanged (juce::Range<int>) {}

Selection::Selection (int headLine, int headColumn, int tailLine, int tailColumn)
    : head (headLine, headColumn), tail (tailLine, tailColumn)
{
}

Selection::Selection (Point p) : head (p), tail (p) {}

Selection::Selection (const juce::CodeDocument::Position& p)
    : head (p.getLineNumber(), p.getIndexInLine()), tail (head)
{
}

Selection Selection::withToken (int newToken) const
{
    auto copy = *this;
    copy.token = newToken;
    return copy;
}

Selection Selection::oriented() const
{
    return isOriented() ? *this : swapped();
}

bool Selection::isOriented() const
{
    return ! isBefore (tail, head);
}

Selection Selection::swapped() const
{
    auto copy = *this;
    std::swap (copy.head, copy.tail);
    return copy;
}

bool Selection::operator< (const Selection& other) const
{
    return isBefore (oriented().head, other.oriented().head);
}

bool Selection::contains (Point p) const
{
    if (isSingular())
        return false;

    const auto o = oriented();
    return isBefore (o.head, p) && isBefore (p, o.tail);
}

bool Selection::containsLine (int line) const
{
    const auto o = oriented();
    return o.head.x <= line && line <= o.tail.x;
}

juce::Range<int> Selection::columnsOnLine (int line, int lineLength) const
{
    const auto o = oriented();

    if (line < o.head.x || line > o.tail.x)
        return {};

    if (line == o.head.x)
    {
        const auto end = o.isOnOneLine() ? o.tail.y : lineLength;
        return { o.head.y, juce::jmax (o.head.y, end) };
    }

    return { 0, juce::jmax (0, line == o.tail.x ? o.tail.y : lineLength) };
}

Selection Selection::toWholeLines (const TextDocument& doc) const
{
    const bool wasOriented = isOriented();
    auto o = oriented();
    o.head.y = 0;
    o.tail.y = doc.lineLength (o.tail.x);
    return wasOriented ? o : o.swapped();
}

void Selection::pushPoint (Point& p) const
{
    const auto o = oriented();
    const auto start = o.head;
    const auto end = o.tail;

    if (isBefore (p, start))
        return;

    if (p.x == start.x)
        p = { end.x, p.y - start.y + end.y };
    else
        p.x += end.x - start.x;
}

void Selection::pullPoint (Point& p) const
{
    const auto o = oriented();
    const auto start = o.head;
    const auto end = o.tail;

    if (isBefore (p, start))
        return;

    if (! isBefore (end, p))
        p = start;
    else if (p.x == end.x)
        p = { start.x, p.y - end.y + start.y };
    else
        p.x -= end.x - start.x;
}

void Selection::pushBy (const Selection& other)
{
    other.pushPoint (head);
    other.pushPoint (tail);
}

void Selection::pullBy (const Selection& other)
{
    other.pullPoint (head);
    other.pullPoint (tail);
}

Selection Selection::fromTextExtent (const juce::String& text)
{
    // Line breaks as juce::CodeDocument splits lines: LF, CR LF and a lone
    // CR are one break each.
    int lines = 0;
    int column = 0;

    for (auto c = text.getCharPointer(); ! c.isEmpty();)
    {
        const auto ch = c.getAndAdvance();

        if (ch == '\r' && *c == '\n')
            ++c;

        if (ch == '\n' || ch == '\r')
        {
            ++lines;
            column = 0;
        }
        else
        {
            ++column;
        }
    }

    return { 0, 0, lines, column };
}

Selection Selection::startingAt (Point p) const
{
    auto s = *this;
    const auto start = oriented().head;

    // Out of (0, 0) .. start, then into (0, 0) .. p; both ranges ordered.
    s.pullBy (Selection (0, 0, start.x, start.y).oriented());
    s.pushBy (Selection (0, 0, p.x, p.y).oriented());
    return s;
}

juce::CodeDocument::Position Selection::toPosition (const juce::CodeDocument& doc, Point p)
{
    return { doc, p.x, p.y };
}

} // namespace mcl

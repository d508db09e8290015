/*
 * Compares, reorders and tests the two ends of a selection. The ends may stand in either order, so
 * the ordering and containment tests orient a copy first; functions that alter a value return a
 * new one.
 */
#include "editor/mcl/document/Selection.h"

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
    // Only the starts count, so two selections from 1:0 with different ends are equivalent here
    // though unequal by ==.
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
    // Both end lines count, even with a tail at column 0.
    return o.head.x <= line && line <= o.tail.x;
}

} // namespace mcl

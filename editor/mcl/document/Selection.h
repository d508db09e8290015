#pragma once

// Selections of the code editor: a caret or a selected range as a pair of
// Points with a token field. A Point is a juce::Point<int> with x = line
// index and y = column (code points of the line's text without line
// breaks), both from 0, ordered by line then column; (line count, 0) is the
// place after the last line.
//
// The same value carries token ranges from the tokeniser (`token` holds the
// token type) and search matches.
//
// Selection::Listener: told when the document's selections change and
// when the range of displayed lines changes; held weakly by the document.
//
// Threads: message thread only (plain values otherwise).

#include <juce_gui_extra/juce_gui_extra.h>

namespace mcl
{

using Point = juce::Point<int>;

struct Selection
{
    class Listener
    {
    public:
        virtual ~Listener();

        virtual void selectionChanged() = 0;
        virtual void displayedLineRangeChanged (juce::Range<int> newRange);

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    Selection() = default;
    Selection (int headLine, int headColumn, int tailLine, int tailColumn);
    explicit Selection (Point p);
    explicit Selection (const juce::CodeDocument::Position& p);

    Selection withToken (int newToken) const;

    // Head and tail swapped when the tail comes first; token kept.
    Selection oriented() const;
    bool isOriented() const;
    Selection swapped() const;
    bool isSingular() const { return head == tail; }
    bool isOnOneLine() const { return head.x == tail.x; }

    // Heads and tails equal; the token is not compared.
    bool operator== (const Selection& other) const { return head == other.head && tail == other.tail; }
    bool operator!= (const Selection& other) const { return ! (*this == other); }

    // By start: line, then column.
    bool operator< (const Selection& other) const;

    // Strictly between start and end (never for a caret).
    bool contains (Point p) const;
    bool containsLine (int line) const;

    // Points order by line, then column.
    static bool isBefore (Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

    Point head;
    Point tail;
    int token = 0;
};

} // namespace mcl

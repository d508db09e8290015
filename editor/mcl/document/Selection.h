#pragma once

// Selections of the code editor: a caret or a selected range as a pair of
// Points with a token field, and the Point arithmetic with which an edit
// moves every other caret. A Point is a juce::Point<int> with x = line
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
// Push and pull (the carets of a multi-caret edit keep their place in the
// text): Points before the start of the range never move. Push makes room
// for text that now occupies the range: a Point on the start line at or
// after the start column goes to (line + added lines, column - start column
// + end column), later lines move down by the added lines. Pull removes the
// text the range covered: a Point inside it (both ends included) goes to
// its start, one on the end line after the end column to (start line,
// column - end column + start column), later lines move up by the removed
// lines. Pushing by a range and then pulling by it gives the Point back.
//
// Threads: message thread only (plain values otherwise).

#include <juce_gui_extra/juce_gui_extra.h>

namespace mcl
{

class TextDocument;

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

    // The columns covered on a line of the given length: (0, 0) off the
    // selection; the start line from the start column, later lines from 0;
    // the end line to the end column, other lines to their length.
    juce::Range<int> columnsOnLine (int line, int lineLength) const;

    // Start at column 0 of its line, end at the end of its line; the
    // orientation is kept.
    Selection toWholeLines (const TextDocument& doc) const;

    // The Point arithmetic of the file comment, by this selection's range.
    void pushPoint (Point& p) const;
    void pullPoint (Point& p) const;

    // Head, then tail pushed or pulled by another selection's range.
    void pushBy (const Selection& other);
    void pullBy (const Selection& other);

    // (0, 0) to (line breaks in the text, code points after the last one);
    // LF, CR LF and a lone CR each count as one break, as the code document
    // splits lines.
    static Selection fromTextExtent (const juce::String& text);

    // This extent moved so that it starts at p: the range the text occupies
    // once inserted there.
    Selection startingAt (Point p) const;

    static juce::CodeDocument::Position toPosition (const juce::CodeDocument& doc, Point p);

    Point head;
    Point tail;
    int token = 0;
};

} // namespace mcl

#pragma once

// The line layout of a code document: for every line its text without line
// breaks, one token type per character and its layout (wrapped or not, the
// rows it takes, the row and column of each character, and the glyphs to
// draw). Coordinates are relative to the line: x from the left edge of the
// text, y from the top of its first row. The text is set in a monospaced
// way: a column is one character width, a tab reaches the next multiple of
// 4 columns.
//
// Layout is lazy and cached per entry (`needsLayout`); every reader lays
// the entry out first. An unwrapped line builds its glyphs only when they
// are drawn (`buildGlyphs`). A line wraps only when `maxLineWidth` is not
// -1 and the character rectangle has a positive width and height (before
// the owner sets a font nothing is wrapped).
//
// Out-of-range lines read as empty: `getText` the empty string, `tokenAt`
// the default, `glyphsOfLine` an empty arrangement.
//
// Threads: message thread only.

#include "editor/mcl/document/Selection.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace mcl
{

class GlyphArrangementArray
{
public:
    struct Entry : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<Entry>;

        Entry (const juce::String& text, int maxLineWidth);
        ~Entry() override = default;

        // (row, column) of a character index; modes say what an index past
        // the glyphs of a wrapped line gives: 0 (row count, 0), 1 the last
        // column of the last row, 2 the end of the last row (a tab before
        // the index raised to the next tab stop), 3 (0, 0), anything else a
        // walk over the row widths.
        juce::Point<int> positionOf (int index, int mode) const;

        // Builds the glyphs of an unwrapped line (once per layout).
        void buildGlyphs (const juce::Font& f);

        // One horizontal segment per row touched by the columns [a, b),
        // relative to the line.
        juce::Array<juce::Line<float>> rowSegments (juce::Range<int> columns, bool selectionNotEmpty) const;

        juce::String text;
        // The text's code points, so that a column is read in constant
        // time (a juce::String walks its UTF-8 bytes to reach one).
        juce::Array<juce::juce_wchar> characters;
        juce::GlyphArrangement glyphsWithSpace;
        juce::GlyphArrangement glyphs;
        juce::Array<int> tokens;
        bool needsLayout = true;
        bool tokensDirty = true;
        bool isWrapped = false;
        juce::Array<juce::Point<int>> positions;
        bool glyphsBuilt = false;
        juce::Rectangle<float> cellBounds;
        juce::Array<int> rowWidths;
        float height = 0.0f;
        int maxLineWidth = -1;
    };

    // Visual columns of a text with tab stops every 4 columns.
    static int visualLength (const juce::String& text, int numCharacters = -1);

    void layoutLine (int line);

    const juce::String& getText (int line) const;
    // Code points of the line's text (0 for a line without entry), and
    // the one at a column (0 outside the text); both in constant time.
    int lineLength (int line) const;
    juce::juce_wchar characterAt (int line, int column) const;

    int tokenAt (int line, int column, int defaultType) const;
    bool hasTokenType (int line, int type) const;

    // The glyphs of a line, moved by (6, baseline); tokenType -1 gives all,
    // another type only its glyphs (bold for types 2, 10 and 11). A
    // non-empty xRange keeps only the glyphs within one glyph of it.
    juce::GlyphArrangement glyphsOfLine (int line, float baseline, int tokenType, juce::Range<float> xRange,
                                         bool withSpace);

    // Writes s.token into the characters of the line that s covers.
    void applyToken (int line, const Selection& s);
    void clearLineTokens (int line);

    void insertLine (int index, const juce::String& text);
    // Entries for the texts at index, the entries after it moved once (a
    // paste of many lines costs the lines, not the lines times the
    // document).
    void insertLines (int index, const juce::StringArray& texts);
    void setLine (int index, const juce::String& text);
    void removeLines (juce::Range<int> lines);

    // Marks lines start .. end (inclusive; an empty range means all) for
    // layout and new tokens and lays them out.
    void invalidate (juce::Range<int> lines);

    int size() const { return entries.size(); }
    Entry* getEntry (int line) const { return entries[line].get(); }

    juce::ReferenceCountedArray<Entry> entries;
    juce::Rectangle<float> characterRectangle;
    int maxLineWidth = -1;
    juce::Font font;
    bool keepLayouts = true;

    // How many times an entry was laid out (what an edit costs).
    int layoutCount = 0;

private:
    static juce::String withoutLineBreaks (const juce::String& text);
    bool canWrap() const;
};

} // namespace mcl

#pragma once

// MarkdownTextLayout: the attributed text of one markdown block (a
// paragraph, a list row, a comment, a table cell) laid out at a width as
// positioned glyphs, with word wrapping, the glyphs of plain, code and link
// text kept apart, the boxes drawn behind code and links, and the areas of
// the links for hit testing.
//
// - Runs: each run of the attributed text starts 2 pixels right of where the
//   one before ended; x, y and the wrap state carry from run to run (a run
//   change is no place to break by itself). The run's own colour is not
//   used: glyphs are drawn in the style's colours by kind. A run whose font
//   is underlined is a link (one glyph set, one box and one area per run,
//   or per piece of it between link breaks), a
//   run in the "Consolas" code font (ui/infrastructure/InterfaceFonts.h) is
//   code, the rest is plain text. Characters that no run covers give no
//   glyph.
// - Wrapping: the first baseline is at y 0 (the first line's glyphs rise
//   above it), a new line starts 1.5 font heights lower at x 2. A line feed
//   breaks and gives no glyph; after a blank, a word that does not fit
//   (measured once, with the string-width function, up to the next blank or
//   the end of its run) moves to the next line whole; the first word of a
//   line stays on it, however wide. Blanks stay at the end of their line.
//   The layout costs time linear in the text: every piece of a word is
//   measured once.
// - A width of exactly 0 gives an empty layout; any other width, negative,
//   NaN or huge, gives finite positions (NaN and huge widths never wrap, a
//   negative one wraps at every blank).
// - allIntoNormalText puts every glyph into normalText (boxes and link areas
//   are still made), so the glyph indices count the characters of the runs,
//   line feeds not counted (the search highlight relies on it).
//
// Threads: a plain value; the thread that lays out or draws (the message
// thread for views, a build thread for documentation images).

#include "docs/parser/MarkdownParser.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace vantor
{

class MarkdownTextLayout
{
public:
    using StringWidthFunction = MarkdownParser::StringWidthFunction;

    // The area of one link run and its characters in the attributed text.
    struct LinkArea
    {
        juce::Rectangle<float> area;
        juce::Range<int> range;
    };

    // Sorted character indices where a link run is cut in two. Adjacent
    // links in one font are one run of the attributed text (it merges equal
    // neighbours); cut at their hotspots' ranges (getLinkBreaks), each gets
    // its own glyph set, box and area, and its own <a> in the HTML.
    using LinkBreaks = std::vector<int>;
    static LinkBreaks getLinkBreaks (const juce::Array<MarkdownParser::LinkHotspot>& hotspots);

    // An empty function measures with the font's own string width.
    MarkdownTextLayout (const juce::AttributedString& content, float width,
                        const StringWidthFunction& widthFunction = {}, bool allIntoNormalText = false,
                        const LinkBreaks& linkBreaks = {});

    // max (0, every glyph box's bottom) - min (0, every glyph box's top),
    // blanks included.
    float getHeight() const;

    // Draws the layout moved to the area's top left: code boxes, link boxes
    // (rounded by 2), then plain, code and link glyphs, each in the style's
    // colour of its kind.
    void draw (juce::Graphics& g, juce::Rectangle<float> area) const;
    void drawInPlace (juce::Graphics& g) const;

    void addXOffset (float dx);
    void addYOffset (float dy);

    // Each link area gives the first hotspot with its range the area moved
    // down by yOffset.
    void updateHotspotAreas (juce::Array<MarkdownParser::LinkHotspot>& hotspots, float yOffset) const;

    // The width of the text from position up to the next whitespace or the
    // end.
    float measureWord (juce::CharPointer_UTF8 position, const juce::Font& font) const;

    // The colours drawing uses; the owner copies its parser's style in.
    MarkdownStyleData styleData;
    StringWidthFunction stringWidthFunction;

    juce::GlyphArrangement normalText;
    juce::GlyphArrangement codeText;
    std::vector<juce::GlyphArrangement> linkTexts;
    juce::RectangleList<float> codeBoxes;
    juce::RectangleList<float> linkBoxes;
    std::vector<LinkArea> linkAreas;

    // The space between the end of one run and the start of the next, and
    // the x of a new line.
    static constexpr float runGap = 2.0f;

    static bool isCodeFont (const juce::Font& f);
};

} // namespace vantor

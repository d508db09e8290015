/*
 * Turns a parsed document into one string that a test can compare in a single expectation. The
 * describe overload for a parser walks its elements in document order and joins what the overload
 * for one element returns; that one picks the form by getKind, casts to the matching element type
 * and writes texts through quoted and withLinks. The parse outcome is read separately through
 * resultOf, because a failed parse can still leave elements to describe. Nothing here changes the
 * parser or keeps state, so the calls may come in any order once the text is parsed.
 */
#pragma once

// The parsed elements of a markdown parser as one line of text, so that the
// grammar's tests compare whole documents in a table:
//   p@0:"text"  comment@0:"text"  h2@0:"text" first  ul@0["a"{1},"b"]
//   ol@0[...]  img@0:"alt" url  button@0:"text" url  code1@0:"code"
//   table@0[3,3] head["A ","B "] rows[["1 ","2 "]]  ruler@1  footer@2
// joined by " | " ({n}: the number of links of a row or cell, left out for
// none; line ends in texts are written "\n").

#include "docs/elements/MarkdownElements.h"

namespace vantor::test
{

// Only line ends are rewritten, which keeps a description on one line; quotes and backslashes in
// the text pass through as they are.
inline juce::String quoted (const juce::String& s)
{
    return "\"" + s.replace ("\n", "\\n").replace ("\r", "\\r") + "\"";
}

// A text "x" with one link becomes "x"{1}, and with none just "x", so expectations without links
// stay short.
inline juce::String withLinks (const juce::String& text, int numLinks)
{
    return quoted (text) + (numLinks > 0 ? "{" + juce::String (numLinks) + "}" : juce::String());
}

inline juce::String describe (const MarkdownParser::Element& e)
{
    using K = MarkdownParser::Element::Kind;
    const auto at = "@" + juce::String (e.getLineNumber());

    // Serves both list kinds; a list without rows gives "[]".
    auto rowsOf = [] (const MarkdownParser::BulletPointList& l)
    {
        juce::StringArray rows;

        for (const auto& r : l.rows)
            rows.add (withLinks (r.content.getText(), r.links.size()));

        return "[" + rows.joinIntoString (",") + "]";
    };

    auto cellsOf = [] (const MarkdownParser::MarkdownTable::Row& row)
    {
        juce::StringArray texts;

        // A URL of any type but Invalid marks an image cell, which is described by its URL alone:
        // its text and link count are left out.
        for (const auto& c : row.cells)
            texts.add (c.imageURL.getType() != MarkdownLink::Invalid ? "img " + c.imageURL.toString (MarkdownLink::UrlOnly)
                                                                      : withLinks (c.content.getText(), c.links.size()));

        return "[" + texts.joinIntoString (",") + "]";
    };

    // The casts below are unchecked, so each kind must belong to exactly the element type it is
    // cast to.
    switch (e.getKind())
    {
        case K::TextBlock: return "p" + at + ":" + withLinks (static_cast<const MarkdownParser::TextBlock&> (e).content.getText(), e.hotspots.size());
        case K::Comment:   return "comment" + at + ":" + quoted (static_cast<const MarkdownParser::Comment&> (e).content.getText());
        case K::Headline:
        {
            const auto& h = static_cast<const MarkdownParser::Headline&> (e);
            return "h" + juce::String (h.level) + at + ":" + quoted (h.content.getText()) + (h.isFirst ? " first" : "");
        }
        case K::BulletPointList: return "ul" + at + rowsOf (static_cast<const MarkdownParser::BulletPointList&> (e));
        // Ordered lists are read through BulletPointList as well, so elements of this kind must be
        // that type or derive from it.
        case K::EnumerationList: return "ol" + at + rowsOf (static_cast<const MarkdownParser::BulletPointList&> (e));
        case K::ImageElement:
        {
            const auto& i = static_cast<const MarkdownParser::ImageElement&> (e);
            return "img" + at + ":" + quoted (i.imageName) + " " + i.imageURL.toString (MarkdownLink::UrlOnly);
        }
        case K::ActionButton:
        {
            const auto& b = static_cast<const MarkdownParser::ActionButton&> (e);
            return "button" + at + ":" + quoted (b.text) + " " + b.url;
        }
        case K::CodeBlock:
        {
            const auto& c = static_cast<const MarkdownParser::CodeBlock&> (e);
            // The syntax is printed as its number: a cpp block starts with "code1", one without a
            // known tag with "code0".
            return "code" + juce::String (c.syntax) + at + ":" + quoted (c.code);
        }
        case K::MarkdownTable:
        {
            const auto& t = static_cast<const MarkdownParser::MarkdownTable&> (e);
            juce::StringArray lengths, rows;

            for (auto l : t.columnLengths)
                lengths.add (juce::String (l));

            for (const auto& r : t.rows)
                rows.add (cellsOf (r));

            return "table" + at + "[" + lengths.joinIntoString (",") + "] head" + cellsOf (t.headerRow) + " rows["
                   + rows.joinIntoString (",") + "]";
        }
        case K::HorizontalRuler: return "ruler" + at;
        case K::ContentFooter:   return "footer" + at;
    }

    // Reached only by a kind that has no case above. As the switch has no default label, compilers
    // can warn when a new kind is left out.
    return "?";
}

inline juce::String describe (const MarkdownParser& parser)
{
    juce::StringArray parts;

    for (const auto* e : parser.getElements())
        parts.add (describe (*e));

    return parts.joinIntoString (" | ");
}

// "ok" or the failed result's message.
inline juce::String resultOf (const MarkdownParser& parser)
{
    const auto r = parser.getParseResult();
    return r.wasOk() ? juce::String ("ok") : r.getErrorMessage();
}

} // namespace vantor::test

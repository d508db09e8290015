#pragma once

// The element kinds of a parsed markdown page, as records of what the
// grammar hands each of them: the text block (a paragraph), the comment
// (">"), the headline, the bullet and enumeration lists, the image, the
// action button ("$[text](url)"), the code block, the table, the ruler and
// the page footer. Each keeps the parser, its line and the links recorded
// while it was parsed (MarkdownParser::Element).
//
// Threads: as the parser that made them.

#include "docs/MarkdownParser.h"

namespace vantor
{

class MarkdownParser::TextBlock : public MarkdownParser::Element
{
public:
    TextBlock (MarkdownParser& parser, int line, const juce::AttributedString& text);

    juce::AttributedString content;
};

class MarkdownParser::Comment : public MarkdownParser::Element
{
public:
    Comment (MarkdownParser& parser, int line, const juce::AttributedString& text);

    juce::AttributedString content;
};

class MarkdownParser::Headline : public MarkdownParser::Element
{
public:
    // The icon link is made from an empty root and the icon text (type
    // Invalid without one).
    Headline (MarkdownParser& parser, int line, int level, const juce::String& imageURLText,
              const juce::AttributedString& text, bool isFirst);

    void addImageLinks (juce::Array<MarkdownLink>& links) override;

    // "#" and the text in lower case, every blank a "-".
    juce::String anchorURL;
    juce::AttributedString content;
    const int level;
    const bool isFirst;
    MarkdownLink imageURL;
};

class MarkdownParser::BulletPointList : public MarkdownParser::Element
{
public:
    struct Row
    {
        juce::AttributedString content;
        juce::Array<LinkHotspot> links;
    };

    BulletPointList (MarkdownParser& parser, int line, const juce::Array<juce::AttributedString>& texts,
                     const juce::Array<juce::Array<LinkHotspot>>& links);

    juce::Array<Row> rows;

protected:
    BulletPointList (MarkdownParser& parser, int line, const juce::Array<juce::AttributedString>& texts,
                     const juce::Array<juce::Array<LinkHotspot>>& links, Kind kind);
};

// The numbers written in the text are not kept: rows count from 1.
class MarkdownParser::EnumerationList : public MarkdownParser::BulletPointList
{
public:
    EnumerationList (MarkdownParser& parser, int line, const juce::Array<juce::AttributedString>& texts,
                     const juce::Array<juce::Array<LinkHotspot>>& links);
};

class MarkdownParser::ImageElement : public MarkdownParser::Element
{
public:
    // The link is made from an empty root and the URL text.
    ImageElement (MarkdownParser& parser, int line, const juce::String& altText, const juce::String& url);

    void addImageLinks (juce::Array<MarkdownLink>& links) override;

    juce::String imageName;
    MarkdownLink imageURL;
};

class MarkdownParser::ActionButton : public MarkdownParser::Element
{
public:
    ActionButton (MarkdownParser& parser, int line, const juce::String& text, const juce::String& url);

    juce::String text;
    juce::String url;
};

class MarkdownParser::CodeBlock : public MarkdownParser::Element
{
public:
    // syntax: the fence's language tag, 0 for none, 1 "cpp", 2 "javascript",
    // 3 "!javascript", 4 "!!javascript", 5 "floating-tile", 6 "xml",
    // 7 "snippet", 8 "scriptcontent".
    CodeBlock (MarkdownParser& parser, int line, const juce::String& code, int syntax);

    juce::String code;
    const int syntax;
};

class MarkdownParser::MarkdownTable : public MarkdownParser::Element
{
public:
    using Cell = MarkdownParser::TableCell;

    // Column lengths up to 100000 are relative widths, larger ones fixed
    // widths of (length - 100000) pixels. The style is the parser's at
    // construction.
    MarkdownTable (MarkdownParser& parser, int line, const juce::Array<Cell>& headerCells,
                   const juce::Array<int>& columnLengths, const juce::Array<juce::Array<Cell>>& rows);

    void addImageLinks (juce::Array<MarkdownLink>& links) override;

    static constexpr int fixedWidthOffset = 100000;

    juce::Array<Cell> headerRow;
    juce::Array<int> columnLengths;
    juce::Array<juce::Array<Cell>> rows;
    MarkdownStyleData style;
};

class MarkdownParser::HorizontalRuler : public MarkdownParser::Element
{
public:
    HorizontalRuler (MarkdownParser& parser, int line);
};

class MarkdownParser::ContentFooter : public MarkdownParser::Element
{
public:
    // "Author: " and the header's author, a line end, "Modified: " and its
    // modification date, in grey.
    ContentFooter (MarkdownParser& parser, int line, const MarkdownHeader& header);

    juce::AttributedString metadata;
};

} // namespace vantor

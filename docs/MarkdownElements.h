#pragma once

// The element kinds of a parsed markdown page: the text block (a
// paragraph), the comment (">"), the headline, the bullet and enumeration
// lists, the image, the action button ("$[text](url)"), the code block, the
// table, the ruler and the page footer. Each keeps the parser, its line and
// the links recorded while it was parsed (MarkdownParser::Element), and
// what the grammar handed it.
//
// What each kind answers (top margin, height, copied text, HTML):
// - TextBlock: margin 10; its text laid out at the width
//   (MarkdownTextLayout) with 5 pixels of padding above and below, so an
//   empty paragraph is 10 high; the layout's first baseline lies 10 below
//   the padding, and its link areas are the hotspot areas in band
//   coordinates (margin and padding added). Copies its text, searches its
//   text, writes "<p>...</p>".
// - HorizontalRuler: margin 10, 22 high at any width, a 1-pixel line in the
//   style's tableLineColour at the integer part of the area's y + 1 (nothing
//   at width 0); copies and writes nothing.
// - The other kinds are records of what the grammar read: they take no room
//   and draw nothing yet, copy their plain text and write no HTML.
//
// Threads: as the parser that made them.

#include "docs/MarkdownParser.h"
#include "docs/MarkdownTextLayout.h"

namespace vantor
{

class MarkdownParser::TextBlock : public MarkdownParser::Element
{
public:
    // The layout starts empty (built at width 0).
    TextBlock (MarkdownParser& parser, int line, const juce::AttributedString& text);

    void draw (juce::Graphics& g, juce::Rectangle<float> area) override;
    float getHeightForWidth (float width) override;
    float getTopMargin() override { return 10.0f; }
    void searchInContent (const juce::String& searchText) override;
    juce::String getTextToCopy() const override { return content.getText(); }
    juce::String getHtml() override;

    juce::AttributedString content;
    MarkdownTextLayout layout;
    const float padding = 5.0f;

    // The width the layout was made for, and its height: a text is laid out
    // again only at another width.
    float layoutWidth = -1.0f;
    float layoutHeight = -1.0f;

    // Where the layout's origin lies in the element's band.
    juce::Point<float> getLayoutOrigin() { return { 0.0f, getTopMargin() + padding }; }
};

class MarkdownParser::Comment : public MarkdownParser::Element
{
public:
    Comment (MarkdownParser& parser, int line, const juce::AttributedString& text);

    void draw (juce::Graphics&, juce::Rectangle<float>) override {}
    float getHeightForWidth (float) override { return 0.0f; }
    float getTopMargin() override { return 0.0f; }
    juce::String getTextToCopy() const override;

    juce::AttributedString content;
};

class MarkdownParser::Headline : public MarkdownParser::Element
{
public:
    // The icon link is made from an empty root and the icon text (type
    // Invalid without one).
    Headline (MarkdownParser& parser, int line, int level, const juce::String& imageURLText,
              const juce::AttributedString& text, bool isFirst);

    void draw (juce::Graphics&, juce::Rectangle<float>) override {}
    float getHeightForWidth (float) override { return 0.0f; }
    float getTopMargin() override { return 0.0f; }
    juce::String getTextToCopy() const override;

    void addImageLinks (juce::Array<MarkdownLink>& links) override;

    // "#" and the text in lower case, every blank a "-".
    juce::String anchorURL;

    // The top of the headline's band (above its margin) in the renderer's
    // last layout.
    float anchorY = 0.0f;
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

    void draw (juce::Graphics&, juce::Rectangle<float>) override {}
    float getHeightForWidth (float) override { return 0.0f; }
    float getTopMargin() override { return 0.0f; }
    juce::String getTextToCopy() const override;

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

    void draw (juce::Graphics&, juce::Rectangle<float>) override {}
    float getHeightForWidth (float) override { return 0.0f; }
    float getTopMargin() override { return 0.0f; }
    juce::String getTextToCopy() const override;

    void addImageLinks (juce::Array<MarkdownLink>& links) override;

    juce::String imageName;
    MarkdownLink imageURL;
};

class MarkdownParser::ActionButton : public MarkdownParser::Element
{
public:
    ActionButton (MarkdownParser& parser, int line, const juce::String& text, const juce::String& url);

    void draw (juce::Graphics&, juce::Rectangle<float>) override {}
    float getHeightForWidth (float) override { return 0.0f; }
    float getTopMargin() override { return 0.0f; }
    juce::String getTextToCopy() const override;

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

    void draw (juce::Graphics&, juce::Rectangle<float>) override {}
    float getHeightForWidth (float) override { return 0.0f; }
    float getTopMargin() override { return 0.0f; }
    juce::String getTextToCopy() const override;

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

    void draw (juce::Graphics&, juce::Rectangle<float>) override {}
    float getHeightForWidth (float) override { return 0.0f; }
    float getTopMargin() override { return 0.0f; }
    juce::String getTextToCopy() const override;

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

    void draw (juce::Graphics& g, juce::Rectangle<float> area) override;
    float getHeightForWidth (float) override { return 22.0f; }
    float getTopMargin() override { return 10.0f; }
    juce::String getTextToCopy() const override { return {}; }
};

class MarkdownParser::ContentFooter : public MarkdownParser::Element
{
public:
    // "Author: " and the header's author, a line end, "Modified: " and its
    // modification date, in grey.
    ContentFooter (MarkdownParser& parser, int line, const MarkdownHeader& header);

    void draw (juce::Graphics&, juce::Rectangle<float>) override {}
    float getHeightForWidth (float) override { return 0.0f; }
    float getTopMargin() override { return 0.0f; }
    juce::String getTextToCopy() const override;

    juce::AttributedString metadata;
};

} // namespace vantor

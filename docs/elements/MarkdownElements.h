#pragma once

// The element kinds of a parsed markdown page: the text block (a
// paragraph), the comment (">"), the headline, the bullet and enumeration
// lists, the image, the action button ("$[text](url)"), the code block, the
// table, the ruler and the page footer. Each keeps the parser, its line and
// the links recorded while it was parsed (MarkdownParser::Element), and
// what the grammar handed it; each lays itself out at a width, draws into
// its area, copies its text for a selection, answers searches and writes
// its HTML (docs/elements/ holds the kinds' code).
//
// Coordinates: hotspot areas and search rectangles are relative to the top
// left of the element's band, its top margin included, and lie over the
// glyphs as the element draws them.
//
// What each kind answers, in short (s is the style's font size):
// - TextBlock: margin 10; its text laid out at the width with 5 pixels of
//   padding above and below ("<p>").
// - Headline: margin s / 17 x (4 - level) x 5 + 15 (or a style sheet's
//   "h1" ... "h4" margins), 20 more when it is not the page's first
//   element; its text in the level's size, an optional icon at its left, a
//   rule under levels 1 to 3; "<hN id=...>".
// - BulletPointList, EnumerationList: margin 10; rows indented by s x 1.2
//   behind " • " or "1.", "2." ... (the numbers written in the text are not
//   kept), 8 above and below, 10 above each row; "<ul>"/"<ol>" of "<li>".
// - Comment: margin p = s / 17 x 12; its text on a grey band with a darker
//   bar at the left, height layout + 3p; "<p class="comment">".
// - ImageElement: margin 30; the providers' picture at the width, drawn at
//   its natural size from halfway into the margin; a GIF gets 50 pixels
//   more and a play overlay (GifPlayer); "<img>" sized by the link's size.
// - ActionButton: margin 20; a button (at most 200 wide) whose click makes
//   the page follow its link after the click returned; no HTML.
// - CodeBlock: margin 30; its code component's preferred height plus 20.
// - MarkdownTable: margin 10; columns by the separator row, a header band,
//   grid lines; "<table>".
// - HorizontalRuler: margin 10, 22 high, a 1-pixel line.
// - ContentFooter: margin 30; a component with the author and date and a
//   "Next" button to the following page of the documentation; its HTML
//   footer links to the next page and the discussion page.
//
// Threads: as the parser that made them. The code block and the footer may
// be laid out on any thread: they make and size their components only under
// the message manager's lock, taken with the calling thread's exit check (a
// thread asked to stop, or one that can never be asked, gets no component
// and the height without it). Button clicks run on the message thread.

#include "docs/parser/MarkdownParser.h"
#include "docs/elements/MarkdownTextLayout.h"
#include "docs/display/ViewportWithScrollCallback.h"
#include "ui/lookandfeel/PathFactory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantor
{

class MarkdownCodeComponentBase;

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

    void draw (juce::Graphics& g, juce::Rectangle<float> area) override;
    float getHeightForWidth (float width) override;
    float getTopMargin() override { return getPadding(); }
    void searchInContent (const juce::String& searchText) override;
    juce::String getTextToCopy() const override;
    juce::String getHtml() override;

    // s / 17 x paddingFactor (12.71 at the default size 18).
    float getPadding() const;

    const float paddingFactor = 12.0f;

    // The text width (the width less 2 p) of the last layout, and its
    // height.
    float lastTextWidth = -1.0f;
    float lastHeight = -1.0f;
    MarkdownTextLayout layout;
    juce::AttributedString content;
};

class MarkdownParser::Headline : public MarkdownParser::Element
{
public:
    // The icon link is made from an empty root and the icon text (type
    // Invalid without one); the margins and the anchor are fixed here.
    Headline (MarkdownParser& parser, int line, int level, const juce::String& imageURLText,
              const juce::AttributedString& text, bool isFirst);

    // The icon (when there is one) at the left, the highlights, the rule
    // under levels 1 to 3 and the text, none of it outside the area.
    void draw (juce::Graphics& g, juce::Rectangle<float> area) override;

    // Lays the text out at the width (every call: the renderer caches) and
    // fetches the icon at the width of the layout's height.
    float getHeightForWidth (float width) override;
    float getTopMargin() override { return topMargin; }
    void searchInContent (const juce::String& searchText) override;
    juce::String getTextToCopy() const override;
    juce::String getHtml() override;

    // The icon link with the size part "256px" (icons are exported at 256
    // pixels).
    void addImageLinks (juce::Array<MarkdownLink>& links) override;

    // The style-sheet element type codes of "h1" ... "h4".
    static constexpr int firstElementTypeCode = 13;

    float topMargin = 0.0f;
    float bottomMargin = 10.0f;

    // The top of the headline's band (above its margin) in the renderer's
    // last layout; a draw sets it to the area's top less 15.
    float anchorY = 0.0f;

    // "#" and the text in lower case, every blank a "-".
    juce::String anchorURL;
    juce::AttributedString content;
    MarkdownTextLayout layout;
    const int level;
    const bool isFirst;
    MarkdownLink imageURL;
    juce::Image icon;

    // The width of the last layout (the search lays the text out there).
    float layoutWidth = -1.0f;

    // The level's size factor of headlineSizeFactors.
    float getSizeFactor() const;
};

class MarkdownParser::BulletPointList : public MarkdownParser::Element
{
public:
    struct Row
    {
        juce::AttributedString content;
        MarkdownTextLayout layout { {}, 0.0f };
        juce::Array<LinkHotspot> links;
    };

    // Row i gets text i and link list i (none when there are fewer lists);
    // the element's hotspots are the rows' links in row order.
    BulletPointList (MarkdownParser& parser, int line, const juce::Array<juce::AttributedString>& texts,
                     const juce::Array<juce::Array<LinkHotspot>>& links);

    void draw (juce::Graphics& g, juce::Rectangle<float> area) override;
    float getHeightForWidth (float width) override;
    float getTopMargin() override { return 10.0f; }
    void searchInContent (const juce::String& searchText) override;
    juce::String getTextToCopy() const override;
    juce::String getHtml() override;

    virtual juce::String getListTag() const { return "ul"; }

    const float topPadding = 8.0f;
    const float rowGap = 10.0f;
    juce::Array<Row> rows;

    float listWidth = -1.0f;
    float listHeight = -1.0f;

protected:
    BulletPointList (MarkdownParser& parser, int line, const juce::Array<juce::AttributedString>& texts,
                     const juce::Array<juce::Array<LinkHotspot>>& links, Kind kind);

    // The label of row i (from 0) in the rectangle of a row whose top is t.
    virtual void drawLabel (juce::Graphics& g, int rowIndex, juce::Rectangle<float> area, float rowTop, float rowHeight);

    // The indent of the row texts: s x 1.2.
    float getIndent() const;
};

// Labelled "1.", "2." ... in the bold font: the numbers written in the text
// are not kept.
class MarkdownParser::EnumerationList : public MarkdownParser::BulletPointList
{
public:
    EnumerationList (MarkdownParser& parser, int line, const juce::Array<juce::AttributedString>& texts,
                     const juce::Array<juce::Array<LinkHotspot>>& links);

    juce::String getListTag() const override { return "ol"; }

protected:
    void drawLabel (juce::Graphics& g, int rowIndex, juce::Rectangle<float> area, float rowTop, float rowHeight) override;
};

class MarkdownParser::ImageElement : public MarkdownParser::Element
{
public:
    // The play symbol over a GIF picture (the picture itself is drawn as the
    // providers give it). A press makes it listen to the scrolling of the
    // first ViewportWithScrollCallback above it.
    class GifPlayer : public juce::Component,
                      public ViewportWithScrollCallback::Listener
    {
    public:
        explicit GifPlayer (ImageElement& owner) : parentElement (owner) {}

        void paint (juce::Graphics& g) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void scrolled (juce::Rectangle<int>) override {}

        ImageElement& parentElement;
    };

    // The link is made from an empty root and the URL text; the element's
    // one hotspot (link 0 of its HTML) is the image link, without an area.
    ImageElement (MarkdownParser& parser, int line, const juce::String& altText, const juce::String& url);
    ~ImageElement() override;

    void draw (juce::Graphics& g, juce::Rectangle<float> area) override;

    // The picture's height (50 more for a GIF), 0 without one; the
    // providers are asked again only at another width.
    float getHeightForWidth (float width) override;
    float getTopMargin() override { return 30.0f; }

    // The GIF overlay (none for other pictures), sized to the picture and
    // 50 more, at least 50 x 50.
    juce::Component* createComponent (int maxWidth) override;
    juce::String getTextToCopy() const override;
    juce::String getHtml() override;
    void addImageLinks (juce::Array<MarkdownLink>& links) override;

    // Whether the file name of the URL text as written ends in "gif"
    // (letter case counts: the link itself lowers its path).
    static bool namesGif (const juce::String& urlText);

    std::unique_ptr<GifPlayer> gifPlayer;
    bool isGif = false;
    juce::Image image;
    float imageWidth = -1.0f;
    juce::String imageName;
    const juce::String urlText;
    MarkdownLink imageURL;
};

class MarkdownParser::ActionButton : public MarkdownParser::Element,
                                     public juce::Button::Listener
{
public:
    // The button's look: the style's link background (darker when the mouse
    // is over it or it is pressed) and its text in the style's font.
    struct ButtonLookAndFeel : public juce::LookAndFeel_V3
    {
        explicit ButtonLookAndFeel (MarkdownParser* p) : parser (p) {}

        void drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool highlighted,
                                   bool down) override;
        void drawButtonText (juce::Graphics& g, juce::TextButton& b, bool highlighted, bool down) override;

        MarkdownParser* parser;
    };

    ActionButton (MarkdownParser& parser, int line, const juce::String& text, const juce::String& url);
    ~ActionButton() override;

    void draw (juce::Graphics&, juce::Rectangle<float>) override {}

    // The style font's height (integer part) + 20 at any width.
    float getHeightForWidth (float width) override;
    float getTopMargin() override { return 20.0f; }

    // The button, made on the first call at (min (maxWidth, 200), height);
    // later calls return it unchanged.
    juce::Component* createComponent (int maxWidth) override;
    juce::String getTextToCopy() const override;
    juce::String getHtml() override { return {}; }

    // Posts the link's following to the message thread; it does nothing
    // when the element is gone by then.
    void buttonClicked (juce::Button*) override;

    ButtonLookAndFeel lookAndFeel;
    std::unique_ptr<juce::TextButton> button;
    juce::String text;
    juce::String url;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ActionButton)
};

class MarkdownParser::CodeBlock : public MarkdownParser::Element
{
public:
    // syntax: the fence's language tag, 0 for none, 1 "cpp", 2 "javascript",
    // 3 "!javascript", 4 "!!javascript", 5 "floating-tile", 6 "xml",
    // 7 "snippet", 8 "scriptcontent".
    CodeBlock (MarkdownParser& parser, int line, const juce::String& code, int syntax);
    ~CodeBlock() override;

    // The code component draws the block.
    void draw (juce::Graphics&, juce::Rectangle<float>) override {}

    // The component's preferred height at the width, plus 20.
    float getHeightForWidth (float width) override;
    float getTopMargin() override { return 30.0f; }
    juce::String getTextToCopy() const override;
    juce::String getHtml() override;

    // The code component (MarkdownCodeComponent.h), made on the first call
    // and sized to (maxWidth, its preferred height). Off the message thread
    // it is made under the message manager's lock taken with the calling
    // thread's exit check: a thread asked to stop gets no component.
    juce::Component* createComponent (int maxWidth) override;

    // The character bounds of each hit in a temporary editor of the code,
    // moved down by 10 (message thread); nothing for a text the code does
    // not hold or of fewer than two characters.
    void searchInContent (const juce::String& searchText) override;

    // Makes the component at width 800 and adds the images it shows.
    void addImageLinks (juce::Array<MarkdownLink>& links) override;

    juce::String code;
    const int syntax;
    std::unique_ptr<MarkdownCodeComponentBase> component;
};

class MarkdownParser::MarkdownTable : public MarkdownParser::Element
{
public:
    using Cell = MarkdownParser::TableCell;

    struct CellLayout
    {
        juce::AttributedString content;
        MarkdownTextLayout layout { {}, 0.0f };
        MarkdownLink imageURL;
        int columnIndex = 0;
        float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;

        // Up to fixedWidthOffset a relative weight, above it a fixed width
        // of (length - fixedWidthOffset) pixels; 0 without a separator
        // column.
        int length = 0;
        juce::Image image;
        juce::Array<LinkHotspot> links;
    };

    struct Row
    {
        float padding = 8.0f;
        juce::Array<CellLayout> cells;
        int rowIndex = -1;
        float height = -1.0f;
        int totalLength = 0;
    };

    // Column lengths up to 100000 are relative widths, larger ones fixed
    // widths of (length - 100000) pixels. The style is the parser's at
    // construction.
    MarkdownTable (MarkdownParser& parser, int line, const juce::Array<Cell>& headerCells,
                   const juce::Array<int>& columnLengths, const juce::Array<juce::Array<Cell>>& rows);

    void draw (juce::Graphics& g, juce::Rectangle<float> area) override;
    float getHeightForWidth (float width) override;
    float getTopMargin() override { return 10.0f; }
    juce::String getTextToCopy() const override;
    juce::String getHtml() override;

    void addImageLinks (juce::Array<MarkdownLink>& links) override;

    static constexpr int fixedWidthOffset = 100000;

    // Widths are held within +-maxLayoutWidth (one that is no number counts
    // as 0), and a row's cells end within it (fixed widths add up).
    static constexpr float maxLayoutWidth = 1.0e6f;

    Row headerRow;
    juce::Array<Row> rows;

    // The separator row's lengths as read.
    juce::Array<int> columnLengths;

    float tableWidth = -1.0f;
    float tableHeight = -1.0f;
    MarkdownStyleData style;

private:
    void layOutRow (Row& row, float width, float& offset);
    void drawRow (juce::Graphics& g, const Row& row, juce::Rectangle<float> area, float textOffset) const;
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
    // Where a footer leads: the page itself, the page after it in the
    // documentation's contents, its discussion page, and the next page's
    // title.
    struct FooterLinks
    {
        MarkdownLink currentLink;
        MarkdownLink nextLink;
        MarkdownLink discussionLink;
        juce::String nextTitle;
    };

    // The footer's component: the "Next" button at the top right, a
    // separator line and the author and date below.
    class Content : public juce::Component,
                    public juce::Button::Listener
    {
    public:
        // The icons "next" and "discussion"; a name is normalised as a link
        // file name first ("Next" asks for "next").
        struct Factory : public PathFactory
        {
            juce::String getId() const override { return "FooterFactory"; }
            juce::Path createPath (const juce::String& name) const override;
        };

        // The button's look: a grey tint when the mouse is over it or it is
        // pressed, the icon of its text at its right end and "Next: " and
        // the title right-aligned before it (faint while disabled).
        struct ButtonLookAndFeel : public juce::LookAndFeel_V3
        {
            void drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool highlighted,
                                       bool down) override;
            void drawButtonText (juce::Graphics& g, juce::TextButton& b, bool highlighted, bool down) override;

            // The icon's side within a button of this width.
            int getIconSide (int buttonWidth) const { return juce::jmin (buttonWidth, iconSize); }

            int iconSize = 0;
            juce::Colour colour;
            juce::Font font;
            Factory factory;
            juce::String title;
        };

        Content (ContentFooter& footer, const FooterLinks& links, const MarkdownLink& nextLink,
                 const juce::String& nextTitle);
        ~Content() override;

        void resized() override;
        void paint (juce::Graphics& g) override;

        // Posts the following of the next link to the message thread (the
        // parser may be gone by then).
        void buttonClicked (juce::Button*) override;

        ButtonLookAndFeel lookAndFeel;
        juce::TextButton nextButton { "Next" };
        juce::String nextTitle;
        ContentFooter& parentFooter;
        MarkdownLink nextLink;
    };

    // "Author: " and the header's author, a line end, "Modified: " and its
    // modification date, in grey.
    ContentFooter (MarkdownParser& parser, int line, const MarkdownHeader& header);
    ~ContentFooter() override;

    void draw (juce::Graphics&, juce::Rectangle<float>) override {}

    // 4 button heights (makes the component, see the threads above).
    float getHeightForWidth (float width) override;
    float getTopMargin() override { return 30.0f; }

    // The component, made with the footer's links on the first call and
    // sized to (maxWidth, 4 button heights) on every one.
    juce::Component* createComponent (int maxWidth) override;
    juce::String getTextToCopy() const override;
    juce::String getHtml() override;

    // Twice the integer part of the style font's height.
    int getButtonHeight() const;

    // The links from the documentation database of the parser's holder.
    // While no database is reached through the holder (or the parser has
    // none) every link is invalid and the title empty: the button is
    // disabled and the export links to the parser's default discussion
    // address and to no next page.
    static FooterLinks computeFooterLinks (MarkdownParser& parser);

    std::unique_ptr<Content> content;
    juce::AttributedString metadata;
    const MarkdownHeader header;
};

} // namespace vantor

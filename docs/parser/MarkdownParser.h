#pragma once

// MarkdownParser: the object that owns one markdown document: its text, the
// block elements parsed from it, the style they are laid out in, and its
// registries of link resolvers (which turn a link into page text) and image
// providers (which turn an image link into a picture). The renderer and the
// HTML converter derive from it; help texts, previews, dialogs and the
// script markdown object hold one.
//
// - Text: the constructor turns "\r\n" into "\n" and keeps a lone "\r";
//   setNewText removes every "\r" of a text that has line feeds and turns
//   each "\r" of one that has none into "\n", then parses. Every text is
//   made well-formed UTF-8 first (a malformed sequence becomes U+FFFD): the
//   texts come from libraries and downloaded documentation. A new text
//   starts without a header and with plain inline state: an emphasis or code span left open in
//   one block carries into the blocks after it, never into the next text.
// - parse (MarkdownGrammar.cpp, MarkdownInline.cpp): one forward pass that
//   turns the text into elements (MarkdownElements.h): the "---" header
//   (its first keyword becomes a level-1 headline), paragraphs, "#"
//   headlines, "-" bullet and "1." enumeration lists, ">" comments, images,
//   "$[text](url)" action buttons, fenced code blocks, "|" tables, rulers,
//   and an optional footer. Inline text switches fonts for "**", "*" and
//   "`", turns two blanks into a line break, reads a line end inside a
//   paragraph or list item as a blank, and records links as hotspots.
//   The grammar is not recursive and every block consumes at least one
//   character, so any text ends, in time linear in its length (a block's
//   attributed text costs n log n, MarkdownBlockText.h).
//   A grammar error ends the parse as a failed result that names its line
//   ("Line 3 - Error at '...': Expected: ], Actual: x"); the elements
//   before it stay.
// - Layout (MarkdownElements.h): each element lays itself out at a width
//   and draws into its band; over the laid-out page the parser finds the
//   link under a point (getHotspotAt) and maps source lines to heights
//   (getYForLine, getLineForY).
// - Registries: kept in descending priority, a new entry after those of
//   equal priority, one per id (a second one is deleted). A resolver or
//   provider may add or remove entries, itself included, while it is being
//   asked: removed ones are deleted after the walk, added ones are asked
//   from the next walk on.
// - gotoLink: an anchor link ("#x") stays on the current page and jumps to
//   the anchor; the same page with another anchor jumps; another page is
//   asked from the resolvers (the first that handles the click ends it),
//   else its content becomes the text ("Can't resolve link /page#x" when no
//   resolver has it), and the view jumps unless the anchor is the old one.
//
// Threads: an instance is used by one thread at a time (the message thread
// for views, the calling thread for the documentation's temporary parsers);
// it takes no locks.

#include "docs/elements/MarkdownBlockText.h"
#include "docs/parser/MarkdownHeader.h"
#include "docs/MarkdownLink.h"
#include "docs/parser/MarkdownStyleData.h"
#include "ui/infrastructure/InterfaceFonts.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace juce
{
class Component;
}

namespace vantor
{

class MarkdownDatabaseHolder;

// The character tests of the markdown grammar.
namespace MarkdownCharacters
{
    // 0, line feed, carriage return.
    bool isLineEnd (juce::juce_wchar c) noexcept;
    bool isNotLineEnd (juce::juce_wchar c) noexcept;

    // 0, line feed, "!", "#", "-", ">", "|" and decimal digits: what ends a
    // paragraph when a line starts with it.
    bool isBlockStart (juce::juce_wchar c) noexcept;

    // The digit "0"; with codeContext "`", line feed and carriage return,
    // else "|", ">" and "#".
    bool isStopCharacter (juce::juce_wchar c, bool codeContext) noexcept;
}

class MarkdownParser
{
public:
    // The cursor of the grammar: one Unicode character at a time over the
    // UTF-8 text, counting the line feeds it consumes. Every operation stops
    // quietly at the end of the text; only match reports an error, by
    // throwing its message as a juce::String.
    class CharacterReader
    {
    public:
        // Shares the text (made well-formed UTF-8 when it is not).
        explicit CharacterReader (const juce::String& text = {});

        juce::juce_wchar peek() const noexcept { return *position; }

        // Up to numCharacters from the cursor (all of them with -1), never
        // past the end; nothing is consumed.
        juce::String peekText (int numCharacters) const;

        // Each returns whether text remains.
        bool advance();
        bool advance (int numCharacters);
        bool advance (const juce::String& s); // as many characters as s has

        // Consumes one character into c; false at the end (c unchanged).
        bool next (juce::juce_wchar& c);

        // Consumes c when it is next (never at the end).
        bool advanceIfNext (juce::juce_wchar c);

        // Up to and including the next line feed (or to the end).
        juce::String advanceLine();

        void skipWhitespace();

        // Consumes one character; false at the end. A character other than
        // the expected one throws "Line N - Error at '<up to 20 following
        // characters>': Expected: <expected>, Actual: <read>", N counting
        // from 1 and including a wrong line feed.
        bool match (juce::juce_wchar expected);

        bool isAtEnd() const noexcept { return *position == 0; }

        // A place to come back to (the text stays the same).
        struct Mark
        {
            juce::CharPointer_UTF8 position;
            int line;
        };

        Mark getMark() const noexcept { return { position, line }; }
        void returnTo (const Mark& m) noexcept { position = m.position; line = m.line; }

        juce::String text;
        juce::CharPointer_UTF8 position;
        int line = 0;

    private:
        void consume() noexcept;
    };

    using StringWidthFunction = std::function<float (const juce::Font&, const juce::String&)>;

    // One link inside a text element: its target, its visible text and the
    // characters of that text in the element's attributed text.
    struct LinkHotspot
    {
        bool valid = false;

        // Relative to the top left of the element's band (its top margin
        // included).
        juce::Rectangle<float> area;
        MarkdownLink url;
        juce::String tooltip;
        juce::String displayText;
        juce::Range<int> urlRange;
    };

    // Turns a link into markdown text and may handle its click.
    class LinkResolver
    {
    public:
        virtual ~LinkResolver() = default;

        // The markdown text of the link; empty when this resolver has none.
        virtual juce::String resolveURL (const MarkdownLink& link) = 0;

        // A new resolver of this kind bound to the parser (owned by the
        // caller).
        virtual LinkResolver* clone (MarkdownParser* newParser) const = 0;

        virtual juce::Identifier getId() const = 0;

        virtual MarkdownLink rewriteLink (const MarkdownLink& link) { return link; }
        virtual juce::String getAuxiliaryText() const { return {}; }

        // Higher first.
        virtual int getPriority() const = 0;

        // True when this resolver has handled the click completely.
        virtual bool linkWasClicked (const MarkdownLink& link) { return false; }
    };

    // The resolver every parser starts with (MarkdownLinkResolvers.cpp). It
    // resolves no text. A click on a web link opens the address in the
    // desktop's browser (platform/shell/DesktopShell.h, never a command
    // line) when it is an "http://" or "https://" address with a host
    // (isOpenableWebAddress); any other web link opens nothing. Either way
    // the click is handled (true: the page stays). An anchor link is handed
    // to the parser's gotoLink (nothing without a parser) and is not
    // handled; nor is any other link.
    class DefaultLinkResolver : public LinkResolver
    {
    public:
        explicit DefaultLinkResolver (MarkdownParser* p) : parser (p) {}

        juce::String resolveURL (const MarkdownLink&) override { return {}; }
        LinkResolver* clone (MarkdownParser* newParser) const override { return new DefaultLinkResolver (newParser); }
        juce::Identifier getId() const override { return "DefaultLinkResolver"; }
        int getPriority() const override { return 0; }
        bool linkWasClicked (const MarkdownLink& link) override;

        // The scheme exactly "http" or "https", then "://" and a host of
        // letters, digits, ".", "-", "_", "~" and "%" (or a bracketed IPv6
        // address), an optional ":port" of digits and an optional
        // "user@" before it; nothing in the address is a blank or a control
        // character.
        static bool isOpenableWebAddress (const juce::String& address);

    protected:
        MarkdownParser* parser;
    };

    // The text of the link's markdown file under the root when that file
    // exists (the landed link never names a file outside it); empty for
    // web and icon links and missing files.
    class FileLinkResolver : public LinkResolver
    {
    public:
        explicit FileLinkResolver (const juce::File& rootDirectory) : root (rootDirectory) {}

        juce::String resolveURL (const MarkdownLink& link) override;
        LinkResolver* clone (MarkdownParser*) const override { return new FileLinkResolver (root); }
        juce::Identifier getId() const override { return "FileLinkResolver"; }
        int getPriority() const override { return 1; }

        const juce::File root;
    };

    // A folder link: the folder's own page when it has one ("Readme.md"),
    // else a generated contents page: "## Content of <Pretty Name>  \n",
    // then one "[title](url)  \n" line per file or folder directly inside
    // it, sorted by path ignoring letter case, readme files left out.
    // Empty for any other link and for a folder that does not exist.
    class FolderTocCreator : public LinkResolver
    {
    public:
        explicit FolderTocCreator (const juce::File& rootDirectory) : root (rootDirectory) {}

        juce::String resolveURL (const MarkdownLink& link) override;
        LinkResolver* clone (MarkdownParser*) const override { return new FolderTocCreator (root); }
        juce::Identifier getId() const override { return "FolderTocCreator"; }
        int getPriority() const override { return 1; }

        const juce::File root;
    };

    // Turns an image link into a picture. The base provider, which every
    // parser starts with, answers every link with a grey placeholder
    // (MarkdownImageProviders.h holds it and the other kinds).
    class ImageProvider
    {
    public:
        explicit ImageProvider (MarkdownParser* p) : parent (p) {}

        virtual int getPriority() const { return 0; }
        virtual ~ImageProvider() = default;

        // A null image when this provider has none for the link. Here: the
        // placeholder of the width by 40 ("Empty" on grey), none for a
        // width that is not positive.
        virtual juce::Image getImage (const MarkdownLink& link, float width);

        virtual ImageProvider* clone (MarkdownParser* newParser) const { return new ImageProvider (newParser); }
        virtual juce::Identifier getId() const { return "EmptyImageProvider"; }

    protected:
        MarkdownParser* parent;
    };

    class FileBasedImageProvider;
    class URLImageProvider;
    class GlobalPathProvider;

    // The base of the parsed blocks: its kind, the line it starts at (line
    // feeds before it), its copy of the links recorded for it, and what all
    // kinds share (MarkdownElements.h holds the kinds and the table of what
    // each answers).
    //
    // Geometry: an element takes a band of getTopMargin() +
    // getHeightForWidth (width) pixels; the renderer stacks the bands from
    // y 0 and draws each element into (x, band top + top margin, width,
    // height). Hotspot areas and search rectangles are relative to the top
    // left of the band, its top margin included, so a point of the page is
    // tested by subtracting the band's top only, and an element draws its
    // highlights against its band.
    class Element
    {
    public:
        enum class Kind
        {
            TextBlock,
            Comment,
            Headline,
            BulletPointList,
            EnumerationList,
            ImageElement,
            ActionButton,
            CodeBlock,
            MarkdownTable,
            HorizontalRuler,
            ContentFooter
        };

        Element (MarkdownParser& parser, int lineNumber, Kind kind);
        virtual ~Element() = default;

        Kind getKind() const noexcept { return kind; }
        int getLineNumber() const noexcept { return lineNumber; }

        // Draws into the area below the top margin.
        virtual void draw (juce::Graphics& g, juce::Rectangle<float> area) = 0;

        // Lays the element out at the width (setting its hotspot areas) and
        // returns its height, top margin not included.
        virtual float getHeightForWidth (float width) = 0;

        virtual float getTopMargin() = 0;

        // The child component the element shows (owned by the element, the
        // same one on every call); none here.
        virtual juce::Component* createComponent (int maxWidth) { return nullptr; }

        virtual juce::String getExtraText() const { return {}; }

        // Replaces searchResults with the hits of the text; nothing here.
        virtual void searchInContent (const juce::String& searchText) {}

        // Appends the image links the element shows.
        virtual void addImageLinks (juce::Array<MarkdownLink>& links) {}

        virtual juce::String getTextToCopy() const = 0;

        // Lays the element out at width 850 and gives each hotspot the link
        // the parser's documentation holder has for it, passed through every
        // link resolver's rewriteLink in turn. A link that is still a plain
        // file or folder link throws "Can't resolve link `<url#anchor>`" as
        // a juce::String (the hotspots before it stay rewritten). Without a
        // holder the links pass through the resolvers only. The root is not
        // used here.
        virtual void resolveLinksForExport (const juce::String& exportRoot);

        // The element's HTML, the link of hotspot n written "{LINKn}";
        // empty here.
        virtual juce::String getHtml() { return {}; }

        // The height at the width: laid out again only for another width or
        // with force (floats compared exactly).
        float getHeightForWidthCached (float width, bool force = false);

        // getHtml with every "{LINKn}" replaced by hotspot n's link as an
        // HTML path, rooted at exportRoot when it is an existing folder
        // (else at the link's own root). Each placeholder is replaced left
        // to right and an inserted text is never searched again.
        juce::String renderHtml (const juce::File& exportRoot);

        // The selection tint over the area grown by 6 above and below, then
        // the search rectangles moved to the band's top left.
        void drawHighlights (juce::Graphics& g, juce::Rectangle<float> area, juce::Point<float> bandTopLeft);

        // Replaces searchResults with the boxes of the search text's glyphs
        // in content laid out at the width (the one the element drew it
        // at), the layout's origin put at layoutOrigin of the band (where
        // the element draws that text). Nothing for an empty text or one
        // without hits.
        void updateSearchResults (const juce::AttributedString& content, const juce::String& searchText,
                                  float width, juce::Point<float> layoutOrigin);

        // The ranges of searchText in text, case-sensitive and not
        // overlapping, found left to right; without countNewlines a line
        // feed outside a hit is not counted (so the ranges index the glyphs
        // of a layout). A search text of fewer than two characters, or
        // longer than the text, finds nothing. Linear in the text's length.
        static juce::Array<juce::Range<int>> findSearchRanges (const juce::String& text, const juce::String& searchText,
                                                               bool countNewlines);

        // The rectangles with those that overlap merged (as
        // juce::RectangleList::add merges them), each compared only with
        // the ones that still reach down to its top: linear in the
        // rectangles for hits spread down a page.
        static juce::RectangleList<float> mergeOverlapping (std::vector<juce::Rectangle<float>> rectangles);

        MarkdownParser* const parent;
        const int lineNumber;
        const Kind kind;
        juce::Array<LinkHotspot> hotspots;
        bool selected = false;
        juce::RectangleList<float> searchResults;

        // The parser's, so a search highlights the glyphs the element drew.
        StringWidthFunction stringWidthFunction;

        float lastWidth = -1.0f;
        float cachedHeight = 0.0f;

        JUCE_DECLARE_NON_COPYABLE (Element)
    };

    class TextBlock;
    class Comment;
    class Headline;
    class BulletPointList;
    class EnumerationList;
    class ImageElement;
    class ActionButton;
    class CodeBlock;
    class MarkdownTable;
    class HorizontalRuler;
    class ContentFooter;

    // The colouring of snippet code blocks (MarkdownCodeTokeniser.h).
    class SnippetTokeniser;

    // One cell of a table as the grammar reads it: its text, or its image
    // (type Invalid when it has none), and its links.
    struct TableCell
    {
        juce::AttributedString content;
        MarkdownLink imageURL;
        juce::Array<LinkHotspot> cellLinks;
    };

    // Stores the text, parses nothing (the owner calls parse); an empty
    // function measures with the font's own string width.
    explicit MarkdownParser (const juce::String& text, const StringWidthFunction& widthFunction = {});
    virtual ~MarkdownParser();

    // Parses from the reader's position to the end into elements.
    virtual void parse();

    // Scrolls to the anchor of the last link; nothing here.
    virtual void jumpToCurrentAnchor() {}

    // Moves to a link (see above); always true.
    virtual bool gotoLink (const MarkdownLink& link);

    void setNewText (const juce::String& newText);
    // Both keep the font size within the style's font sizes, and a size
    // that is not finite keeps the one before, so that every layout has
    // finite positions.
    void setStyleData (MarkdownStyleData newStyle);
    void setFontSize (float newSize);
    const MarkdownStyleData& getStyleData() const noexcept { return styleData; }

    // Takes ownership; refused (deleted) when the id is registered.
    void addImageProvider (ImageProvider* newProvider);
    void addLinkResolver (LinkResolver* newResolver);

    // Deletes every provider and resolver.
    void clearResolversAndProviders();

    int getNumLinkResolvers() const noexcept { return linkResolvers.size(); }
    int getNumImageProviders() const noexcept { return imageProviders.size(); }

    // The first valid image of the providers in order; null when none.
    juce::Image getImageForLink (const MarkdownLink& link, float width);

    // The first text of the resolvers in order; "Can't resolve link " and
    // the link with its anchor when none has one.
    juce::String getContentForLink (const MarkdownLink& link);

    juce::Array<MarkdownLink> collectImageLinks();

    MarkdownLink getLastLink() const { return lastLink; }
    juce::String getCurrentText() const { return markdownCode; }
    // Held weakly: a parser (a preview's renderer) may outlive its holder and
    // then resolves links against no root.
    void setDatabaseHolder (MarkdownDatabaseHolder* holder);
    MarkdownHeader getHeader() const { return header; }

    // The discussion page a page footer's HTML links to when the
    // documentation names none for its page: a web address, a setting of
    // the documentation export (empty by default).
    void setDefaultDiscussionAddress (const juce::String& address) { defaultDiscussionAddress = address; }
    const juce::String& getDefaultDiscussionAddress() const noexcept { return defaultDiscussionAddress; }

    juce::Result getParseResult() const { return currentParseResult; }
    const juce::OwnedArray<Element>& getElements() const noexcept { return elements; }
    bool hasLinks() const noexcept { return containsLinks; }

    // The hotspot under a point of the page drawn into area (the elements'
    // bands stacked from area's top at its width, each laid out as
    // getHeightForWidthCached does): of those whose area holds the point
    // (left and top edges inside, right and bottom outside) the smallest,
    // the first of equal ones. An invalid hotspot where there is none, and
    // at once when the page has no links.
    LinkHotspot getHotspotAt (juce::Point<float> position, juce::Rectangle<float> area);
    MarkdownLink getLinkAt (juce::Point<float> position, juce::Rectangle<float> area);

    // Source lines and vertical positions of the laid-out page (the bands
    // as they were last laid out): a line between the start lines of an
    // element and the next one lies as far down that element's band;
    // a line of the last element, and a y below every band, give 0.
    float getYForLine (int line) const;
    int getLineForY (float y) const;

    const StringWidthFunction& getStringWidthFunction() const noexcept { return stringWidthFunction; }

    // The colour of link text and of the grammar's headlines.
    static constexpr juce::uint32 linkTextColour = 0xff90ffb1;

    // The font of code spans ("Consolas" at 14) before it takes the
    // surrounding height.
    juce::Font getCodeSpanFont() const { return sharedFonts->codeSpanFont; }

    // What every parser holds: the embedded typefaces and the code span
    // font, made once for all the parsers alive at a time (making the code
    // font's typeface copies its glyphs). Holding one keeps them for parsers
    // made later.
    struct SharedFonts
    {
        juce::SharedResourcePointer<EmbeddedTypefaces> typefaces;
        const juce::Font codeSpanFont { getCodeFont (14.0f) };
    };

private:
    // First: the style's default font comes from the typefaces it holds.
    juce::SharedResourcePointer<SharedFonts> sharedFonts;

protected:
    juce::OwnedArray<Element> elements;
    juce::String markdownCode;
    bool containsLinks = false;
    bool createFooter = false;
    juce::WeakReference<MarkdownDatabaseHolder> databaseHolder;
    MarkdownHeader header;
    MarkdownLink lastLink;
    juce::String defaultDiscussionAddress;

    bool bold = false, italic = false, code = false;
    juce::Colour currentColour { 0x00000000 };
    juce::Font currentFont;

    MarkdownStyleData styleData;
    StringWidthFunction stringWidthFunction;
    CharacterReader reader;
    juce::Result currentParseResult;
    juce::OwnedArray<ImageProvider> imageProviders;
    MarkdownBlockText currentBlock;
    juce::Array<LinkHotspot> currentHotspots;
    juce::OwnedArray<LinkResolver> linkResolvers;

public:
    void setCreateFooter (bool shouldCreate) noexcept { createFooter = shouldCreate; }

    // Whether elements make child components (code blocks' editors, the
    // footer's buttons) when they are laid out; true at first. A parser
    // that draws into pictures off the message thread (a script's markdown)
    // clears it: its code blocks then take their height from their line
    // count and its footer its fixed height, and no layout waits for the
    // message thread.
    void setCreatesComponents (bool shouldCreate) noexcept { createsComponents = shouldCreate; }
    bool getCreatesComponents() const noexcept { return createsComponents; }

private:
    bool createsComponents = true;

private:
    friend class Element;

    // The grammar (MarkdownGrammar.cpp).
    void parseBlock();
    void parseYamlHeader();
    void parseParagraph();
    void parseComment();
    void parseHeadline();
    void parseBulletList();
    void parseEnumerationList();
    void parseImage();
    void readImage (juce::String& altText, juce::String& url);
    void parseActionButton();
    void parseCodeBlock();
    void parseTable();
    juce::Array<TableCell> parseTableRow();

    // Inline text (MarkdownInline.cpp).
    void parseText (bool unused = false);
    // Lines of inline text up to the next block start (at least one when
    // asked); a line end inside reads as a blank.
    void parseTextLines (bool atLeastOneLine);
    void toggleBold();
    void toggleItalic();
    void toggleCode();
    void parseLink();

    void skipTag();
    void resetCurrentBlock();
    void resetForNewBlock();
    void appendCharacter (juce::juce_wchar c);
    bool isImageLink() const;
    juce::File getLinkRoot() const;
    juce::AttributedString takeBlock() const { return currentBlock.toAttributedString(); }

    // While the resolvers or providers are asked, removed ones wait here.
    int deliveryDepth = 0;
    juce::OwnedArray<LinkResolver> retiredResolvers;
    juce::OwnedArray<ImageProvider> retiredProviders;
    struct DeliveryScope;

    // The link passed through every resolver's rewriteLink in list order.
    MarkdownLink rewriteLinkByResolvers (MarkdownLink link);

    JUCE_DECLARE_WEAK_REFERENCEABLE (MarkdownParser)
    JUCE_DECLARE_NON_COPYABLE (MarkdownParser)
};

} // namespace vantor

/*
 * Holds a markdown text and replaces it when a link leads to another page. A new text is
 * normalised in setNewText, which clears the old elements and inline state, points a fresh
 * CharacterReader at the text and only then calls parse. gotoLink first offers a click to the link
 * resolvers and, if none takes it, feeds the text from getContentForLink back into setNewText.
 * Resolvers and image providers sit in two lists sorted by priority. Each walk over them uses a
 * snapshot under a DeliveryScope, so an entry may change the lists while it is being asked.
 */
#include "docs/parser/MarkdownParser.h"

#include "docs/database/MarkdownDatabaseHolder.h"
#include "docs/elements/MarkdownElements.h"
#include "scripting/engine/parser/ScriptCharacters.h"
#include "ui/infrastructure/InterfaceFonts.h"

#include <algorithm>
#include <cmath>

namespace vantor
{

//==============================================================================
namespace MarkdownCharacters
{
    bool isLineEnd (juce::juce_wchar c) noexcept { return c == 0 || c == '\n' || c == '\r'; }
    bool isNotLineEnd (juce::juce_wchar c) noexcept { return ! isLineEnd (c); }

    // 0 counts as a block start, so a loop that runs up to the next one also stops at the end of
    // the text.
    bool isBlockStart (juce::juce_wchar c) noexcept
    {
        return c == 0 || c == '\n' || c == '!' || c == '#' || c == '-' || c == '>' || c == '|'
               || juce::CharacterFunctions::isDigit (c);
    }

    bool isStopCharacter (juce::juce_wchar c, bool codeContext) noexcept
    {
        if (c == '0')
            return true;

        if (codeContext)
            return c == '`' || c == '\n' || c == '\r';

        return c == '|' || c == '>' || c == '#';
    }
}

//==============================================================================
MarkdownParser::CharacterReader::CharacterReader (const juce::String& t)
    : text (ScriptCharacters::makeWellFormed (t)), position (text.getCharPointer())
{
}

// Must not be called at the end of the text, where it would step past the terminator; every caller
// tests isAtEnd first. It is also the one place that counts line feeds, so moving the position
// forward by other means would leave line behind.
void MarkdownParser::CharacterReader::consume() noexcept
{
    if (position.getAndAdvance() == '\n')
        ++line;
}

juce::String MarkdownParser::CharacterReader::peekText (int numCharacters) const
{
    if (isAtEnd() || numCharacters == 0)
        return {};

    // Any negative count means the whole rest of the text.
    if (numCharacters < 0)
        return juce::String (position);

    return juce::String (position, (size_t) numCharacters);
}

bool MarkdownParser::CharacterReader::advance()
{
    if (! isAtEnd())
        consume();

    return ! isAtEnd();
}

bool MarkdownParser::CharacterReader::advance (int numCharacters)
{
    for (int i = 0; i < numCharacters && ! isAtEnd(); ++i)
        consume();

    return ! isAtEnd();
}

// Only the length of s matters: the characters skipped are not compared with it, so the caller has
// to know what comes next.
bool MarkdownParser::CharacterReader::advance (const juce::String& s)
{
    return advance (s.length());
}

bool MarkdownParser::CharacterReader::next (juce::juce_wchar& c)
{
    if (isAtEnd())
        return false;

    c = *position;
    consume();
    return true;
}

bool MarkdownParser::CharacterReader::advanceIfNext (juce::juce_wchar c)
{
    if (isAtEnd() || *position != c)
        return false;

    consume();
    return true;
}

juce::String MarkdownParser::CharacterReader::advanceLine()
{
    const auto start = position;

    while (! isAtEnd())
    {
        const bool lineFeed = (*position == '\n');
        consume();

        // Tested after consuming, so the line feed is part of the returned line and the cursor
        // stands on the next one.
        if (lineFeed)
            break;
    }

    return juce::String (start, position);
}

// Line feeds are whitespace too, so this may cross several lines, which consume counts.
void MarkdownParser::CharacterReader::skipWhitespace()
{
    while (! isAtEnd() && juce::CharacterFunctions::isWhitespace (*position))
        consume();
}

// The end of the text gives false and not an exception, so a caller that needs the character has
// to look at the result.
bool MarkdownParser::CharacterReader::match (juce::juce_wchar expected)
{
    juce::juce_wchar c = 0;

    if (! next (c))
        return false;

    if (c == expected)
        return true;

    // Counted again from the start (a failed parse ends here, once).
    int lineNumber = 1;

    for (auto p = text.getCharPointer(); p.getAddress() < position.getAddress();)
        if (p.getAndAdvance() == '\n')
            ++lineNumber;

    juce::String message;
    message << "Line " << lineNumber << " - Error at '" << peekText (20) << "': Expected: "
            << juce::String::charToString (expected) << ", Actual: " << juce::String::charToString (c);
    throw message;
}

//==============================================================================
// While the registries are walked, removals wait until the walk is over.
struct MarkdownParser::DeliveryScope
{
    explicit DeliveryScope (MarkdownParser& p) : parser (p) { ++parser.deliveryDepth; }

    ~DeliveryScope()
    {
        // Walks can nest, as a resolver may start another one while it is asked. Only the
        // outermost scope deletes: going from 2 to 1 keeps the retired entries, whose methods may
        // still be running, and going from 1 to 0 frees them.
        if (--parser.deliveryDepth == 0)
        {
            parser.retiredResolvers.clear();
            parser.retiredProviders.clear();
        }
    }

    MarkdownParser& parser;
};

namespace
{
    // Inserts after every entry of equal or higher priority, unless the id
    // is registered (then the new entry is deleted).
    template <typename T>
    void insertByPriority (juce::OwnedArray<T>& list, T* newEntry)
    {
        // Owned from the start, so each early return deletes the entry; release hands it to the
        // list.
        std::unique_ptr<T> owned (newEntry);

        if (owned == nullptr)
            return;

        const auto id = owned->getId();

        for (auto* existing : list)
            if (existing->getId() == id)
                return;

        const auto priority = owned->getPriority();
        // The list has to be in descending order already, so an entry's priority must not change
        // once it is registered. Adding priority 1 to 3, 1, 1, 0: the middle index 2 holds 1 and
        // moves lo to 3, index 3 holds 0 and moves hi to 3, so the entry goes in at 3, after its
        // equals.
        int lo = 0, hi = list.size();

        while (lo < hi)
        {
            const auto mid = (lo + hi) / 2;

            if (list.getUnchecked (mid)->getPriority() >= priority)
                lo = mid + 1;
            else
                hi = mid;
        }

        list.insert (lo, owned.release());
    }

    float defaultStringWidth (const juce::Font& f, const juce::String& s)
    {
        return f.getStringWidthFloat (s);
    }
}

MarkdownParser::MarkdownParser (const juce::String& text, const StringWidthFunction& widthFunction)
    : markdownCode (MarkdownLink::Helpers::replaceAll (ScriptCharacters::makeWellFormed (text), "\r\n", "\n")),
      stringWidthFunction (widthFunction != nullptr ? widthFunction : StringWidthFunction (defaultStringWidth)),
      reader (markdownCode),
      currentParseResult (juce::Result::fail ("Nothing parsed yet"))
{
    // Both have priority 0 and so stay behind everything of higher priority. The placeholder
    // answers any link at a positive width, so a provider that should be asked before it needs a
    // priority above 0.
    addImageProvider (new ImageProvider (this));
    addLinkResolver (new DefaultLinkResolver (this));
}

MarkdownParser::~MarkdownParser()
{
    // Elements, resolvers and providers keep plain pointers to this parser, so they are deleted
    // while its members still exist.
    elements.clear();
    linkResolvers.clear();
    retiredResolvers.clear();
    imageProviders.clear();
    retiredProviders.clear();
    masterReference.clear();
}

void MarkdownParser::setNewText (const juce::String& newText)
{
    resetCurrentBlock();
    // Deletes the elements, so pointers taken from getElements do not survive a new text.
    elements.clear();

    // The header is the new text's: a page without one shows no author or
    // title of the page before.
    header = {};

    // Checked before any string operation walks it.
    auto normalised = ScriptCharacters::makeWellFormed (newText);

    // With line feeds present, turning each "\r" into "\n" would double every "\r\n", so it is
    // removed: "a\r\nb" and "a\rb" both become "a\nb".
    if (normalised.containsChar ('\r'))
        normalised = normalised.containsChar ('\n') ? normalised.removeCharacters ("\r") : normalised.replaceCharacter ('\r', '\n');

    markdownCode = normalised;
    // The position points into the reference-counted text the reader holds, so text and position
    // have to be replaced together.
    reader = CharacterReader (markdownCode);

    // A span left open carries into the blocks after it, never into the
    // next text: the same text always parses the same.
    bold = italic = code = false;
    currentFont = juce::Font();
    currentColour = juce::Colour (0x00000000);

    // Comes last because parse reads from the reader and starts with the inline state set above.
    parse();
}

namespace
{
    float checkedFontSize (float size, float previous)
    {
        // jlimit would let a NaN through, since every comparison with it is false.
        if (! std::isfinite (size))
            return previous;

        return juce::jlimit (MarkdownStyleData::minFontSize, MarkdownStyleData::maxFontSize, size);
    }
}

// Only stores the size; unlike setStyleData, it does not parse the text again.
void MarkdownParser::setFontSize (float newSize)
{
    styleData.fontSize = checkedFontSize (newSize, styleData.fontSize);
}

void MarkdownParser::setStyleData (MarkdownStyleData newStyle)
{
    const auto previousSize = styleData.fontSize;
    styleData = std::move (newStyle);
    styleData.fontSize = checkedFontSize (styleData.fontSize, previousSize);

    // Fonts and colours are written into the text runs while parsing, so a new style shows only
    // after another parse.
    if (markdownCode.isNotEmpty())
        setNewText (markdownCode);
}

void MarkdownParser::addImageProvider (ImageProvider* newProvider)
{
    insertByPriority (imageProviders, newProvider);
}

void MarkdownParser::addLinkResolver (LinkResolver* newResolver)
{
    insertByPriority (linkResolvers, newResolver);
}

// The placeholder provider and the default resolver go too, so until new ones are added images
// come out null and clicks on web links open nothing.
void MarkdownParser::clearResolversAndProviders()
{
    if (deliveryDepth > 0)
    {
        // Emptying the lists makes the running walk skip the rest of its snapshot, while the entry
        // being asked stays alive in the retired list.
        while (! linkResolvers.isEmpty())
            retiredResolvers.add (linkResolvers.removeAndReturn (linkResolvers.size() - 1));

        while (! imageProviders.isEmpty())
            retiredProviders.add (imageProviders.removeAndReturn (imageProviders.size() - 1));

        return;
    }

    linkResolvers.clear();
    imageProviders.clear();
}

juce::Image MarkdownParser::getImageForLink (const MarkdownLink& link, float width)
{
    const DeliveryScope scope (*this);
    const juce::Array<ImageProvider*> snapshot (imageProviders.begin(), imageProviders.size());

    for (auto* p : snapshot)
    {
        // An entry cleared during the walk is no longer in the list and is skipped. It stays
        // allocated until the walk ends, so a newly added entry cannot take its address and be
        // mistaken for it.
        if (! imageProviders.contains (p))
            continue;

        auto image = p->getImage (link, width);

        if (image.isValid())
            return image;
    }

    return {};
}

juce::String MarkdownParser::getContentForLink (const MarkdownLink& link)
{
    {
        const DeliveryScope scope (*this);
        const juce::Array<LinkResolver*> snapshot (linkResolvers.begin(), linkResolvers.size());

        for (auto* r : snapshot)
        {
            if (! linkResolvers.contains (r))
                continue;

            auto content = r->resolveURL (link);

            if (content.isNotEmpty())
                return content;
        }
    }

    return "Can't resolve link " + link.toString (MarkdownLink::UrlWithAnchor);
}

bool MarkdownParser::gotoLink (const MarkdownLink& link)
{
    // An in-page link has no url of its own: it always means this page.
    if (link.getType() == MarkdownLink::Anchor)
    {
        // Only the anchor is replaced: on "/page#a", a click on "#b" makes the last link
        // "/page#b".
        lastLink = lastLink.withAnchor (link.toString (MarkdownLink::AnchorWithHash));
        jumpToCurrentAnchor();
        return true;
    }

    if (link.toString (MarkdownLink::UrlOnly) == lastLink.toString (MarkdownLink::UrlOnly))
    {
        lastLink = link;
        jumpToCurrentAnchor();
        return true;
    }

    const auto oldAnchor = lastLink.toString (MarkdownLink::AnchorWithHash);
    // Set before the resolvers are asked, so it names the new link even when one of them handles
    // the click and the text stays. The old anchor has to be read first.
    lastLink = link;

    {
        const DeliveryScope scope (*this);
        const juce::Array<LinkResolver*> snapshot (linkResolvers.begin(), linkResolvers.size());

        for (auto* r : snapshot)
            if (linkResolvers.contains (r) && r->linkWasClicked (link))
                return true;
    }

    setNewText (MarkdownLink::Helpers::replaceAll (ScriptCharacters::makeWellFormed (getContentForLink (link)), "\r\n", "\n"));

    const auto newAnchor = link.toString (MarkdownLink::AnchorWithHash);

    // Coming from "/a#x", the link "/b#x" loads the page without a jump, while "/b#y" and "/b"
    // both jump.
    if (newAnchor.isEmpty() || newAnchor != oldAnchor)
        jumpToCurrentAnchor();

    return true;
}

MarkdownLink MarkdownParser::rewriteLinkByResolvers (MarkdownLink link)
{
    const DeliveryScope scope (*this);
    const juce::Array<LinkResolver*> snapshot (linkResolvers.begin(), linkResolvers.size());

    // Each resolver gets the result of the one before it, so those of higher priority rewrite
    // first.
    for (auto* r : snapshot)
        if (linkResolvers.contains (r))
            link = r->rewriteLink (link);

    return link;
}

juce::Array<MarkdownLink> MarkdownParser::collectImageLinks()
{
    juce::Array<MarkdownLink> links;

    for (auto* e : elements)
        e->addImageLinks (links);

    return links;
}

void MarkdownParser::setDatabaseHolder (MarkdownDatabaseHolder* holder)
{
    databaseHolder = holder;
}

juce::File MarkdownParser::getLinkRoot() const
{
    // Null when no holder was set or it has been deleted since; links are then made with an empty
    // root.
    auto* h = databaseHolder.get();
    return h != nullptr ? h->getDatabaseRootDirectory() : juce::File();
}

} // namespace vantor

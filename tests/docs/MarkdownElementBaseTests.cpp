// What every markdown element shares: the cached height, the search ranges,
// the HTML link placeholders and their export, and over a page the hit test
// of links and the mapping between source lines and heights.

#include "tests/docs/database/TestDatabaseHolder.h"
#include "docs/elements/MarkdownElements.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

// An element of a fixed margin and height that counts its layouts.
struct FixedElement : public MarkdownParser::Element
{
    FixedElement (MarkdownParser& p, int line, float margin, float height)
        : Element (p, line, Kind::TextBlock), topMargin (margin), fixedHeight (height)
    {
    }

    void draw (juce::Graphics&, juce::Rectangle<float>) override {}

    float getHeightForWidth (float) override
    {
        ++numLayouts;
        return fixedHeight;
    }

    float getTopMargin() override { return topMargin; }
    juce::String getTextToCopy() const override { return {}; }
    juce::String getHtml() override { return html; }

    FixedElement& withHotspot (juce::Rectangle<float> area, const juce::String& url)
    {
        MarkdownParser::LinkHotspot h;
        h.valid = true;
        h.area = area;
        h.url = MarkdownLink ({}, url);
        h.displayText = url;
        hotspots.add (h);
        return *this;
    }

    float topMargin, fixedHeight;
    int numLayouts = 0;
    juce::String html;
};

// A page whose elements the test makes.
struct Page : public MarkdownParser
{
    Page() : MarkdownParser ("") {}

    FixedElement& add (int line, float margin, float height)
    {
        auto* e = new FixedElement (*this, line, margin, height);
        elements.add (e);
        return *e;
    }

    void setContainsLinks (bool b) { containsLinks = b; }
};

TEST (MarkdownElementBase, CachesTheHeightPerWidth)
{
    Page page;
    auto& e = page.add (0, 10.0f, 20.0f);

    EXPECT_EQ (e.getHeightForWidthCached (300.0f), 20.0f);
    EXPECT_EQ (e.getHeightForWidthCached (300.0f), 20.0f);
    EXPECT_EQ (e.numLayouts, 1);

    e.getHeightForWidthCached (300.0f, true);
    EXPECT_EQ (e.numLayouts, 2);

    e.getHeightForWidthCached (301.0f);
    EXPECT_EQ (e.numLayouts, 3);
    EXPECT_EQ (e.lastWidth, 301.0f);
    EXPECT_EQ (e.cachedHeight, 20.0f);
}

TEST (MarkdownElementBase, FindsSearchRangesLeftToRightWithoutOverlap)
{
    using R = juce::Range<int>;
    const struct { const char* text; const char* search; bool countNewlines; std::vector<R> expected; } cases[] = {
        { "ab\nab", "ab", false, { R (0, 2), R (2, 4) } },
        { "ab\nab", "ab", true, { R (0, 2), R (3, 5) } },
        { "aaa", "aa", false, { R (0, 2) } },
        { "aaaa", "aa", false, { R (0, 2), R (2, 4) } },
        { "abcabcab", "abcab", false, { R (0, 5) } },
        { "a\nb", "a\nb", false, { R (0, 3) } },           // a hit counts its own line feed
        { "a\nb ab", "ab", false, { R (3, 5) } },
        { "Ab ab", "ab", false, { R (3, 5) } },             // case counts
        { "aaa", "a", false, {} },                          // one character finds nothing
        { "ab", "", false, {} },
        { "ab", "abc", false, {} },                         // longer than the text
        { "", "ab", false, {} },
        { "\xe2\x82\xac\xe2\x82\xac x \xe2\x82\xac\xe2\x82\xac", "\xe2\x82\xac\xe2\x82\xac", false, { R (0, 2), R (5, 7) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::fromUTF8 (c.text).replace ("\n", "\\n") + " / " + juce::String::fromUTF8 (c.search));
        const auto found = MarkdownParser::Element::findSearchRanges (juce::String::fromUTF8 (c.text),
                                                                      juce::String::fromUTF8 (c.search), c.countNewlines);
        EXPECT_EQ (std::vector<R> (found.begin(), found.end()), c.expected);
    }

    // A text that defeats a naive search (every place matches but the
    // end) still finds its one hit.
    const auto text = juce::String::repeatedString ("a", 200000) + "b";
    const auto search = juce::String::repeatedString ("a", 100000) + "b";
    const auto found = MarkdownParser::Element::findSearchRanges (text, search, false);
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0], R (100000, 200001));
}

TEST (MarkdownElementBase, FillsEachPlaceholderOnceFromItsHotspot)
{
    Page page;
    auto& e = page.add (0, 0.0f, 0.0f);
    e.withHotspot ({}, "https://a.example/{LINK1}").withHotspot ({}, "https://b.example/");

    // Twice the same placeholder, a link whose text is a placeholder, a
    // placeholder without a hotspot and texts that only look like one.
    e.html = "<a href=\"{LINK0}\">x</a><a href=\"{LINK0}\">y</a><a href=\"{LINK1}\">z</a>{LINK2}{LINK01}{LINK}{LINK0";
    EXPECT_EQ (e.renderHtml ({}),
               "<a href=\"https://a.example/{LINK1}\">x</a><a href=\"https://a.example/{LINK1}\">y</a>"
               "<a href=\"https://b.example/\">z</a>{LINK2}{LINK01}{LINK}{LINK0");

    // A page link is written as its HTML path, whatever the export root
    // (the root is put in only when it is a folder; the path does not
    // depend on it).
    Page other;
    auto& pageLink = other.add (0, 0.0f, 0.0f);
    pageLink.withHotspot ({}, "/manual/intro");
    pageLink.html = "<a href=\"{LINK0}\">i</a>";

    const auto root = test::testHome().getChildFile ("export-root");
    ASSERT_TRUE (root.createDirectory());

    for (const auto& r : { root, root.getChildFile ("missing"), juce::File() })
    {
        SCOPED_TRACE (r.getFullPathName());
        EXPECT_EQ (pageLink.renderHtml (r), "<a href=\"" + pageLink.hotspots[0].url.toString (MarkdownLink::HtmlPath) + "\">i</a>");
    }
}

TEST (MarkdownElementBase, HitTestFindsTheSmallestHotspotInTheBand)
{
    Page page;
    auto& first = page.add (0, 10.0f, 30.0f);
    first.withHotspot ({ 0, 0, 100, 40 }, "/outer").withHotspot ({ 10, 5, 20, 10 }, "/inner");

    auto& second = page.add (3, 10.0f, 30.0f);
    second.withHotspot ({ 0, 0, 50, 20 }, "/first").withHotspot ({ 0, 0, 50, 20 }, "/equal");

    page.setContainsLinks (true);
    const juce::Rectangle<float> area (0, 0, 400, 1000);

    auto urlAt = [&] (float x, float y)
    {
        const auto h = page.getHotspotAt ({ x, y }, area);
        return h.valid ? h.url.toString (MarkdownLink::UrlOnly) : juce::String ("-");
    };

    EXPECT_EQ (urlAt (15, 8), "/inner");   // nested: the smaller one
    EXPECT_EQ (urlAt (50, 30), "/outer");
    EXPECT_EQ (urlAt (10, 5), "/inner");   // left and top edges inside
    EXPECT_EQ (urlAt (30, 15), "/outer");  // right and bottom edges outside
    EXPECT_EQ (urlAt (5, 42), "/first");   // in the second band's top margin; the first of equal ones
    EXPECT_EQ (urlAt (60, 45), "-");
    EXPECT_EQ (urlAt (5, 80), "-");        // below every band
    EXPECT_EQ (urlAt (-1, 8), "-");        // left of the area
    EXPECT_EQ (page.getLinkAt ({ 15, 8 }, area).toString (MarkdownLink::UrlOnly), "/inner");

    // The bands follow the area's top.
    EXPECT_EQ (page.getHotspotAt ({ 15, 108 }, area.withY (100)).url.toString (MarkdownLink::UrlOnly), "/inner");

    // A page without links answers at once, laying nothing out.
    Page noLinks;
    auto& e = noLinks.add (0, 10, 30);
    e.withHotspot ({ 0, 0, 100, 40 }, "/x");
    EXPECT_FALSE (noLinks.getHotspotAt ({ 5, 5 }, area).valid);
    EXPECT_EQ (e.numLayouts, 0);
}

TEST (MarkdownElementBase, MapsSourceLinesToHeightsAndBack)
{
    Page page;

    // Bands of 40 (lines 0 ... 3), 20 (lines 4 ... 5) and 30 (line 6 on).
    page.add (0, 10, 30);
    page.add (4, 10, 10);
    page.add (6, 5, 25);

    for (auto* e : page.getElements())
        e->getHeightForWidthCached (500.0f);

    const struct { int line; float y; } lines[] = {
        { 0, 0.0f }, { 2, 20.0f }, { 3, 30.0f }, { 4, 40.0f }, { 5, 50.0f },
        { 6, 0.0f },  // in the last element
        { 9, 0.0f }, { -1, 0.0f },
    };

    for (const auto& c : lines)
    {
        SCOPED_TRACE (c.line);
        EXPECT_FLOAT_EQ (page.getYForLine (c.line), c.y);
    }

    const struct { float y; int line; } ys[] = {
        { 0.0f, 0 }, { 20.0f, 2 }, { 39.0f, 4 }, { 40.0f, 4 }, { 50.0f, 5 },
        { 60.0f, 6 }, { 89.0f, 6 },  // the last element counts no lines
        { 90.0f, 0 }, { 1.0e9f, 0 }, { -1.0e9f, 0 },
        { std::numeric_limits<float>::quiet_NaN(), 0 },
    };

    for (const auto& c : ys)
    {
        SCOPED_TRACE (c.y);
        EXPECT_EQ (page.getLineForY (c.y), c.line);
    }
}

TEST (MarkdownElementBase, ExportAsksTheHolderAndTheResolversForEachLink)
{
    struct Holder : public test::PlainDatabaseHolder
    {
        juce::File getDatabaseRootDirectory() const override { return {}; }

        MarkdownLink findLink (const juce::String& url) const override
        {
            asked.add (url);
            return url.startsWith ("/known") ? MarkdownLink::fromTextWithoutRoot ("https://docs.example" + url)
                                             : MarkdownLink ({}, url);
        }

        mutable juce::StringArray asked;
    };

    struct Rewriter : public MarkdownParser::LinkResolver
    {
        juce::String resolveURL (const MarkdownLink&) override { return {}; }
        LinkResolver* clone (MarkdownParser*) const override { return new Rewriter(); }
        juce::Identifier getId() const override { return "Rewriter"; }
        int getPriority() const override { return 5; }

        MarkdownLink rewriteLink (const MarkdownLink& l) override
        {
            ++calls;
            return l;
        }

        int calls = 0;
    };

    Holder holder;
    Page page;
    auto* rewriter = new Rewriter();
    page.addLinkResolver (rewriter);
    page.setDatabaseHolder (&holder);

    auto& known = page.add (0, 0, 0);
    known.withHotspot ({}, "/known/page#part");
    EXPECT_NO_THROW (known.resolveLinksForExport ({}));
    EXPECT_EQ (known.numLayouts, 1);
    EXPECT_EQ (holder.asked, juce::StringArray ("/known/page#part"));
    EXPECT_EQ (known.hotspots[0].url.getType(), MarkdownLink::Web);
    EXPECT_EQ (rewriter->calls, 1);

    // The first link is rewritten, the second stops the export.
    auto& mixed = page.add (1, 0, 0);
    mixed.withHotspot ({}, "/known/a").withHotspot ({}, "/unknown#x");
    ASSERT_EQ (mixed.hotspots[1].url.getType(), MarkdownLink::FileOrFolder);

    try
    {
        mixed.resolveLinksForExport ({});
        FAIL() << "an unknown link was exported";
    }
    catch (const juce::String& message)
    {
        EXPECT_EQ (message, "Can't resolve link `/unknown#x`");
    }

    EXPECT_EQ (mixed.hotspots[0].url.getType(), MarkdownLink::Web);

    // Without a holder only the resolvers may place a link: none does here.
    Page alone;
    auto& e = alone.add (0, 0, 0);
    e.withHotspot ({}, "/known/a");
    EXPECT_THROW (e.resolveLinksForExport ({}), juce::String);
}

} // namespace
} // namespace vantor

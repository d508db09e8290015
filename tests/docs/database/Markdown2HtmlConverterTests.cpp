// A documentation page as HTML: the templates around the elements, the
// footer by the database's flag, the link modes, and links placed through
// the holder's database or, without a holder, through the resolvers alone.

#include "docs/database/Markdown2HtmlConverter.h"
#include "tests/docs/database/HolderFixtures.h"
#include "tests/docs/database/TestDatabaseHolder.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

juce::String writtenPage (bool footer)
{
    test::TemporaryDocs docs;
    const auto header = docs.write ("header.html", "H");
    const auto footerFile = docs.write ("footer.html", "F");

    MarkdownDataBase database;
    database.createFooter = footer;

    Markdown2HtmlConverter converter (database, "# A\n[x](/b)");
    converter.setHeaderFile (header);
    converter.setFooterFile (footerFile);

    const auto target = docs.root.getChildFile ("out/page.html");
    EXPECT_TRUE (converter.writeToFile (target));

    juce::MemoryBlock bytes;
    EXPECT_TRUE (target.loadFileAsData (bytes));
    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
}

TEST (Markdown2HtmlConverter, WritesThePageBetweenHeaderAndFooter)
{
    const auto plain = writtenPage (false);
    EXPECT_EQ (plain, "H<h1 id=\"a\"><b>A</b>\n</h1>\n<p><a href=\"b\">x</a>\n</p>\nF") << plain;

    const auto withFooter = writtenPage (true);
    EXPECT_TRUE (withFooter.startsWith ("H<h1"));
    EXPECT_TRUE (withFooter.endsWith ("</div>\nF")) << withFooter;
    EXPECT_TRUE (withFooter.contains ("<div class=\"content-footer\">"));
    EXPECT_FALSE (withFooter.containsChar ('\r'));
}

// Turns "/b" into a page link; leaves every other link.
struct PageRewriter : public MarkdownParser::LinkResolver
{
    juce::String resolveURL (const MarkdownLink&) override { return {}; }
    LinkResolver* clone (MarkdownParser*) const override { return new PageRewriter(); }
    juce::Identifier getId() const override { return "PageRewriter"; }
    int getPriority() const override { return 3; }

    MarkdownLink rewriteLink (const MarkdownLink& link) override
    {
        auto copy = link;

        if (link.toString (MarkdownLink::UrlOnly) == "/b")
            copy.setType (MarkdownLink::File);

        return copy;
    }
};

TEST (Markdown2HtmlConverter, LinkModesAndWhereLinksArePlaced)
{
    MarkdownDataBase database;
    database.createFooter = false;

    // Mode 0 prepares nothing: the unplaceable link does not throw.
    Markdown2HtmlConverter unprepared (database, "[m](/missing)");
    EXPECT_NO_THROW (unprepared.prepareLinks());
    EXPECT_EQ (unprepared.linkMode, 0);

    // Without a holder only the resolvers place links.
    Markdown2HtmlConverter alone (database, "[x](/b)");
    alone.addLinkResolver (new PageRewriter());
    alone.prepareLinksWithoutRoot ("unused");
    EXPECT_EQ (alone.linkMode, 2);
    EXPECT_TRUE (alone.generateHtml().contains ("href=\"b.html\""));

    Markdown2HtmlConverter missing (database, "[x](/b) and [m](/missing)");
    missing.addLinkResolver (new PageRewriter());

    try
    {
        missing.prepareLinksWithoutRoot ({});
        FAIL() << "an unplaceable link was prepared";
    }
    catch (const juce::String& message)
    {
        EXPECT_EQ (message, "Can't resolve link `/missing`");
    }

    // With a holder the database's link is found: a folder here.
    test::TemporaryDocs docs;
    const auto cache = docs.folder ("cache");
    ASSERT_TRUE (test::writeCacheFile (cache.getChildFile ("content.dat"),
                                       test::cacheItem ("/", MarkdownLink::Folder, "", {},
                                                        { test::cacheItem ("/b", MarkdownLink::Folder, "B") })));
    test::FolderHolder holder (cache, {});
    holder.rebuildDatabase();

    Markdown2HtmlConverter found (holder.getDatabase(), "[x](/b)");
    found.setDatabaseHolder (&holder);
    found.prepareLinksWithoutRoot ({});
    EXPECT_TRUE (found.generateHtml().contains ("href=\"b/index.html\"")) << found.generateHtml();
}

} // namespace
} // namespace vantor

// The markdown parser object: its text, parse result, style, registries and
// link navigation.

#include "docs/database/MarkdownDatabaseHolder.h"
#include "docs/elements/MarkdownElements.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

struct CountingParser : public MarkdownParser
{
    explicit CountingParser (const juce::String& text = {}) : MarkdownParser (text) {}

    void parse() override
    {
        ++parses;
        MarkdownParser::parse();
    }

    void jumpToCurrentAnchor() override { ++jumps; }

    int parses = 0, jumps = 0;
};

struct TestResolver : public MarkdownParser::LinkResolver
{
    TestResolver (juce::StringArray& log, const char* i, int p, juce::String content = {})
        : calls (log), id (i), priority (p), answer (std::move (content)) {}

    ~TestResolver() override
    {
        if (destroyed != nullptr)
            ++*destroyed;
    }

    juce::String resolveURL (const MarkdownLink& link) override
    {
        calls.add (id + " resolve " + link.toString (MarkdownLink::UrlWithAnchor));

        if (onResolve)
            onResolve();

        return answer;
    }

    bool linkWasClicked (const MarkdownLink& link) override
    {
        calls.add (id + " clicked");
        return handlesClicks;
    }

    LinkResolver* clone (MarkdownParser*) const override { return new TestResolver (calls, id.toRawUTF8(), priority, answer); }
    juce::Identifier getId() const override { return id; }
    int getPriority() const override { return priority; }

    juce::StringArray& calls;
    juce::String id;
    int priority;
    juce::String answer;
    bool handlesClicks = false;
    int* destroyed = nullptr;
    std::function<void()> onResolve;
};

struct TestProvider : public MarkdownParser::ImageProvider
{
    TestProvider (MarkdownParser* p, const char* i, int pr, int w) : ImageProvider (p), id (i), priority (pr), width (w) {}

    ~TestProvider() override
    {
        if (destroyed != nullptr)
            ++*destroyed;
    }

    int getPriority() const override { return priority; }
    juce::Identifier getId() const override { return id; }

    juce::Image getImage (const MarkdownLink&, float) override
    {
        return width > 0 ? juce::Image (juce::Image::ARGB, width, 1, true) : juce::Image();
    }

    const char* id;
    int priority, width;
    int* destroyed = nullptr;
};

TEST (MarkdownParser, LineEndsOfTheConstructorAndOfNewTexts)
{
    const struct { const char* text; const char* constructed; const char* setAsNewText; } cases[] = {
        { "a\r\nb", "a\nb", "a\nb" },
        { "a\rb", "a\rb", "a\nb" },
        { "a\r\nb\rc", "a\nb\rc", "a\nbc" }, // a lone return beside line feeds goes
        { "a\nb", "a\nb", "a\nb" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        MarkdownParser parser (c.text);
        EXPECT_EQ (parser.getCurrentText(), c.constructed);

        parser.setNewText (c.text);
        EXPECT_EQ (parser.getCurrentText(), c.setAsNewText);
    }
}

TEST (MarkdownParser, ParsesOnlyWhenAskedAndReparsesForANewStyle)
{
    CountingParser empty;
    EXPECT_TRUE (empty.getParseResult().failed());
    EXPECT_EQ (empty.getParseResult().getErrorMessage(), "Nothing parsed yet");
    EXPECT_EQ (empty.parses, 0);

    MarkdownStyleData bigger;
    bigger.fontSize = 30.0f;
    empty.setStyleData (bigger);
    EXPECT_EQ (empty.parses, 0);
    EXPECT_FLOAT_EQ (empty.getStyleData().fontSize, 30.0f);

    CountingParser parser ("Some text");
    parser.parse();
    ASSERT_EQ (parser.getElements().size(), 1);

    auto paragraphHeight = [&]
    {
        auto* block = dynamic_cast<MarkdownParser::TextBlock*> (parser.getElements()[0]);
        return block != nullptr ? block->content.getAttribute (0).font.getHeight() : 0.0f;
    };

    EXPECT_FLOAT_EQ (paragraphHeight(), 18.0f);

    parser.setStyleData (bigger);
    EXPECT_EQ (parser.parses, 2);
    ASSERT_EQ (parser.getElements().size(), 1);
    EXPECT_FLOAT_EQ (paragraphHeight(), 30.0f);

    // The size alone does not reparse.
    parser.setFontSize (12.0f);
    EXPECT_EQ (parser.parses, 2);
    EXPECT_FLOAT_EQ (parser.getStyleData().fontSize, 12.0f);
}

TEST (MarkdownParser, ResolversAreAskedByPriorityAndRegisteredOncePerId)
{
    juce::StringArray calls;
    MarkdownParser parser ("");

    parser.addLinkResolver (new TestResolver (calls, "A", 0));
    parser.addLinkResolver (new TestResolver (calls, "B", 1));
    parser.addLinkResolver (new TestResolver (calls, "C", 1));

    int destroyed = 0;
    auto* duplicate = new TestResolver (calls, "B", 9, "never");
    duplicate->destroyed = &destroyed;
    parser.addLinkResolver (duplicate);
    EXPECT_EQ (destroyed, 1);
    EXPECT_EQ (parser.getNumLinkResolvers(), 4); // the default one among them

    EXPECT_EQ (parser.getContentForLink (MarkdownLink (juce::File(), "/page#x")), "Can't resolve link /page#x");
    EXPECT_EQ (calls, juce::StringArray ("B resolve /page#x", "C resolve /page#x", "A resolve /page#x"));

    // The first text that is not empty answers.
    parser.addLinkResolver (new TestResolver (calls, "D", 1, "# D"));
    parser.addLinkResolver (new TestResolver (calls, "E", 5, ""));
    calls.clear();
    EXPECT_EQ (parser.getContentForLink (MarkdownLink (juce::File(), "/other")), "# D");
    EXPECT_EQ (calls, juce::StringArray ("E resolve /other", "B resolve /other", "C resolve /other", "D resolve /other"));
}

TEST (MarkdownParser, ImageProvidersByPriorityAndOncePerId)
{
    MarkdownParser parser ("");
    const MarkdownLink link (juce::File(), "/images/a.png");

    // The base provider answers with its placeholder.
    EXPECT_EQ (parser.getImageForLink (link, 100.0f).getBounds(), juce::Rectangle<int> (0, 0, 100, 40));

    parser.addImageProvider (new TestProvider (&parser, "none", 4, 0));
    parser.addImageProvider (new TestProvider (&parser, "narrow", 1, 10));
    parser.addImageProvider (new TestProvider (&parser, "wide", 1, 20));
    int destroyed = 0;
    auto* duplicate = new TestProvider (&parser, "narrow", 7, 30);
    duplicate->destroyed = &destroyed;
    parser.addImageProvider (duplicate);
    EXPECT_EQ (destroyed, 1);
    EXPECT_EQ (parser.getNumImageProviders(), 4);

    EXPECT_EQ (parser.getImageForLink (link, 100.0f).getWidth(), 10);
}

TEST (MarkdownParser, GotoLinkNavigation)
{
    const juce::String page ("# A\ntext\n");

    struct Case
    {
        const char* what;
        const char* previous; // the link shown before, nullptr for none
        const char* target;
        bool showsThePage; // else the text stays
        int parses, jumps, resolverCalls;
        const char* lastLink;
    };

    const Case cases[] = {
        { "the current page with another anchor jumps without reparsing", "/page#a", "/page#b", false, 0, 1, 0, "/page#b" },
        { "another page with the same anchor reparses without a jump", "/page#a", "/other#a", true, 1, 0, 2, "/other#a" },
        { "another page with another anchor reparses and jumps", "/page#a", "/other#b", true, 1, 1, 2, "/other#b" },
        { "another page without an anchor jumps to the top", "/page#a", "/other", true, 1, 1, 2, "/other" },
        { "an anchor link stays on the page", "/page", "#x", false, 0, 1, 0, "/page#x" },
        { "an anchor link on a page with an anchor", "/page#a", "#x", false, 0, 1, 0, "/page#x" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        juce::StringArray calls;
        CountingParser parser ("keep");
        parser.addLinkResolver (new TestResolver (calls, "pages", 2, page));

        if (c.previous != nullptr)
        {
            parser.gotoLink (MarkdownLink (juce::File(), c.previous));
            parser.setNewText ("keep");
        }

        calls.clear();
        parser.parses = parser.jumps = 0;

        EXPECT_TRUE (parser.gotoLink (MarkdownLink (juce::File(), c.target)));
        EXPECT_EQ (parser.getCurrentText(), c.showsThePage ? page : juce::String ("keep"));
        EXPECT_EQ (parser.parses, c.parses);
        EXPECT_EQ (parser.jumps, c.jumps);
        EXPECT_EQ (calls.size(), c.resolverCalls) << calls.joinIntoString (", ");
        EXPECT_EQ (parser.getLastLink().toString (MarkdownLink::UrlWithAnchor), c.lastLink);
    }
}

TEST (MarkdownParser, GotoLinkWithoutAnswersAndWithAResolverThatTakesTheClick)
{
    juce::StringArray calls;
    CountingParser parser ("start");

    EXPECT_TRUE (parser.gotoLink (MarkdownLink (juce::File(), "/page#x")));
    EXPECT_EQ (parser.getCurrentText(), "Can't resolve link /page#x");
    EXPECT_EQ (parser.jumps, 1);

    auto* taker = new TestResolver (calls, "taker", 3, "# never shown");
    taker->handlesClicks = true;
    parser.addLinkResolver (taker);
    parser.parses = 0;

    EXPECT_TRUE (parser.gotoLink (MarkdownLink (juce::File(), "/elsewhere")));
    EXPECT_EQ (parser.getCurrentText(), "Can't resolve link /page#x");
    EXPECT_EQ (parser.parses, 0);
    EXPECT_EQ (calls, juce::StringArray ("taker clicked"));
    EXPECT_EQ (parser.getLastLink().toString (MarkdownLink::UrlOnly), "/elsewhere");
}

TEST (MarkdownParser, AResolverMayClearTheListThatAsksIt)
{
    juce::StringArray calls;
    MarkdownParser parser ("");
    int destroyed = 0;

    auto* first = new TestResolver (calls, "first", 2);
    auto* second = new TestResolver (calls, "second", 1, "# never");
    first->destroyed = second->destroyed = &destroyed;
    first->onResolve = [&] { parser.clearResolversAndProviders(); parser.addLinkResolver (new TestResolver (calls, "late", 5, "# late")); };
    parser.addLinkResolver (first);
    parser.addLinkResolver (second);

    // The walk goes on without the removed ones; they go when it ends.
    EXPECT_EQ (parser.getContentForLink (MarkdownLink (juce::File(), "/a")), "Can't resolve link /a");
    EXPECT_EQ (calls, juce::StringArray ("first resolve /a"));
    EXPECT_EQ (destroyed, 2);

    calls.clear();
    EXPECT_EQ (parser.getContentForLink (MarkdownLink (juce::File(), "/a")), "# late");
    EXPECT_EQ (parser.getNumImageProviders(), 0);
    EXPECT_FALSE (parser.getImageForLink (MarkdownLink (juce::File(), "/a.png"), 10.0f).isValid());
}

TEST (MarkdownParser, CollectsTheImageLinksOfItsElements)
{
    MarkdownParser parser ("# ![i](/icons/star) Title\n"
                           "![a](/images/a.png)\n"
                           "| ![b](/images/b.png) | B |\n| --- | --- |\n| ![c](/images/c.png) | x |\n"
                           "Text with [a link](/page)\n");
    parser.parse();
    ASSERT_TRUE (parser.getParseResult().wasOk()) << parser.getParseResult().getErrorMessage();

    juce::StringArray links;

    for (const auto& l : parser.collectImageLinks())
        links.add (l.toString (MarkdownLink::UrlWithAnchorAndExtra));

    EXPECT_EQ (links, juce::StringArray ("/icons/star:256px", "/images/a.png", "/images/b.png", "/images/c.png"));
}

} // namespace
} // namespace vantor

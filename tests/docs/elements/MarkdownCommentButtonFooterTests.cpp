// Comments (padding, height, band and links), action buttons (size, the
// click followed after it returned, or not at all once the element went)
// and the page footer (metadata, the Next button, its icon factory, its
// HTML without a documentation database).

#include "tests/docs/elements/ElementTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <atomic>

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

using Comment = MarkdownParser::Comment;
using ActionButton = MarkdownParser::ActionButton;
using ContentFooter = MarkdownParser::ContentFooter;
using test::Page;

// A parser that records the links it is asked to follow.
struct FollowingParser : public MarkdownParser
{
    explicit FollowingParser (const juce::String& text) : MarkdownParser ("", test::tenPerCharacter())
    {
        setNewText (text);
    }

    bool gotoLink (const MarkdownLink& link) override
    {
        followed.add (link.toString (MarkdownLink::UrlWithAnchor));
        return true;
    }

    template <typename T>
    T& first()
    {
        for (auto* e : getElements())
            if (auto* t = dynamic_cast<T*> (e))
                return *t;

        ADD_FAILURE() << "no element of the kind";
        static T* none = nullptr;
        return *none;
    }

    juce::StringArray followed;
};

TEST (MarkdownComment, PaddingHeightBandAndHtml)
{
    auto style = test::opaqueStyle();
    Page p ("> A quoted [link](/l) in words that wrap onto more lines\n", style);
    auto& c = p.first<Comment>();
    const auto pad = 18.0f / 17.0f * 12.0f;
    EXPECT_NEAR (c.getTopMargin(), 12.71f, 0.005f);

    const auto height = c.getHeightForWidth (300.0f);
    EXPECT_NEAR (height, c.layout.getHeight() + 38.12f, 0.01f);

    // The text is laid out 3 p narrower than the width, moved p right and
    // 2 p down.
    MarkdownTextLayout narrower (c.content, 300.0f - 3.0f * pad, test::tenPerCharacter());
    const auto last = narrower.normalText.getNumGlyphs() - 1;
    ASSERT_EQ (c.layout.normalText.getNumGlyphs(), last + 1);
    ASSERT_GT (narrower.normalText.getGlyph (last).getBaselineY(), 0.0f) << "the text wraps";
    EXPECT_NEAR (c.layout.normalText.getGlyph (last).getLeft(), narrower.normalText.getGlyph (last).getLeft() + pad, 1.0e-3f);
    EXPECT_NEAR (c.layout.normalText.getGlyph (last).getBaselineY(), narrower.normalText.getGlyph (last).getBaselineY() + 2.0f * pad,
                 1.0e-3f);

    // The link is drawn inside its hotspot, the band in grey, a darker bar
    // at the left.
    const auto image = test::drawElement (c, 300.0f);
    const auto glyphs = test::boundsOfColour (image, style.linkColour);
    ASSERT_FALSE (glyphs.isEmpty());
    ASSERT_EQ (c.hotspots.size(), 1);
    EXPECT_TRUE (c.hotspots[0].area.expanded (1.0f).contains (glyphs.toFloat()))
        << c.hotspots[0].area.toString() << " around " << glyphs.toString();

    const auto bandY = (int) (pad + 2.0f);
    EXPECT_EQ (image.getPixelAt (150, bandY).getAlpha(), 0x33);
    EXPECT_GT (image.getPixelAt (1, bandY).getAlpha(), 0x33);
    EXPECT_EQ (image.getPixelAt (150, (int) (pad + height - 2.0f * pad) + 1).getAlpha(), 0);

    // A search for the link's text is where the link is.
    c.searchInContent ("link");
    ASSERT_EQ (c.searchResults.getNumRectangles(), 1);
    EXPECT_TRUE (c.hotspots[0].area.expanded (2.0f).contains (c.searchResults.getRectangle (0).getCentre()));

    Page plain ("> Quoted text\n");
    EXPECT_EQ (plain.first<Comment>().getHtml(), "<p class=\"comment\">Quoted text</p>\n");
    EXPECT_EQ (plain.first<Comment>().getTextToCopy(), "Quoted text");
}

TEST (MarkdownActionButton, SizeAndNoHtml)
{
    Page p ("$[Open](other.md)\n");
    auto& b = p.first<ActionButton>();
    EXPECT_FLOAT_EQ (b.getHeightForWidth (600.0f), 38.0f);
    EXPECT_FLOAT_EQ (b.getTopMargin(), 20.0f);
    EXPECT_EQ (b.getHtml(), "");
    EXPECT_EQ (b.getTextToCopy(), "Open");

    auto* button = dynamic_cast<juce::TextButton*> (b.createComponent (600));
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getButtonText(), "Open");
    EXPECT_EQ (button->getWidth(), 200);
    EXPECT_EQ (button->getHeight(), 38);

    // Later calls leave it as it is.
    button->setTopLeftPosition (5, 7);
    EXPECT_EQ (b.createComponent (100), button);
    EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (5, 7, 200, 38));

    Page narrow ("$[Open](other.md)\n");
    EXPECT_EQ (narrow.first<ActionButton>().createComponent (150)->getWidth(), 150);
}

TEST (MarkdownActionButton, AClickIsFollowedAfterItReturnedAndNotOnceTheElementWent)
{
    FollowingParser p ("$[Open](other.md)\n");
    auto* button = dynamic_cast<juce::Button*> (p.first<ActionButton>().createComponent (600));
    ASSERT_NE (button, nullptr);

    p.first<ActionButton>().buttonClicked (button);
    EXPECT_TRUE (p.followed.isEmpty());
    ASSERT_TRUE (test::pumpUntil ([&] { return ! p.followed.isEmpty(); })) << "waited for the posted call";
    EXPECT_EQ (p.followed, juce::StringArray ("/other"));

    // A new text deletes the element before the posted call runs.
    p.followed.clear();
    p.first<ActionButton>().buttonClicked (button);
    p.setNewText ("No button\n");

    // Posted calls run in order: once a later one ran, the click's has.
    std::atomic<bool> later { false };
    juce::MessageManager::callAsync ([&later] { later = true; });
    ASSERT_TRUE (test::pumpUntil ([&] { return later.load(); })) << "waited for a call posted after the click";
    EXPECT_TRUE (p.followed.isEmpty());
}

TEST (MarkdownFooter, MetadataInGreyAndTheHeightOfFourButtons)
{
    Page p ("---\nkeywords: Page\nauthor: Ann\n---\nText\n", test::opaqueStyle(), true);
    auto& f = p.first<ContentFooter>();
    EXPECT_EQ (f.metadata.getText(), "Author: Ann\nModified: ");
    EXPECT_EQ (f.getTextToCopy(), "Author: Ann\nModified: ");

    for (int i = 0; i < f.metadata.getNumAttributes(); ++i)
        EXPECT_EQ (f.metadata.getAttribute (i).colour.getARGB(), 0xff808080u);

    EXPECT_EQ (f.getButtonHeight(), 36);
    EXPECT_FLOAT_EQ (f.getHeightForWidth (600.7f), 144.0f);
    EXPECT_FLOAT_EQ (f.getTopMargin(), 30.0f);

    // Laid out, it has its component; without a database the button is
    // disabled.
    ASSERT_NE (f.content, nullptr);
    EXPECT_EQ (f.content->getBounds(), juce::Rectangle<int> (0, 0, 600, 144));
    EXPECT_EQ (f.createComponent (400), f.content.get());
    EXPECT_EQ (f.content->getWidth(), 400);
    EXPECT_EQ (f.content->nextButton.getButtonText(), "Next");
    EXPECT_FALSE (f.content->nextButton.isEnabled());

    const auto links = ContentFooter::computeFooterLinks (p.parser);
    EXPECT_EQ (links.nextLink.getType(), MarkdownLink::Invalid);
    EXPECT_EQ (links.discussionLink.getType(), MarkdownLink::Invalid);
    EXPECT_EQ (links.nextTitle, "");
}

TEST (MarkdownFooter, HtmlWithoutADatabase)
{
    Page p ("---\nkeywords: Page\nauthor: Ann\nmodified: 2026-12-01\n---\nText\n", test::opaqueStyle(), true);
    auto& f = p.first<ContentFooter>();
    const juce::String expectedStart = "<div class=\"content-footer\"><span class=\"content-footer-left\"><a href=\"";
    const juce::String expectedEnd = "\">Join Discussion</a>\n</span>\n\n"
                                     "<span class=\"content-footer-right\">Next: <a href=\"\"></a>\n</span>\n\n"
                                     "<p class=\"content-footer-metadata\">Ann<br>2026-12-01<br></p>\n</div>\n";

    // The export's default address, empty unless the export sets one.
    EXPECT_EQ (f.getHtml(), expectedStart + expectedEnd);

    p.parser.setDefaultDiscussionAddress ("https://discussion.test/docs");
    EXPECT_EQ (f.getHtml(), expectedStart + "https://discussion.test/docs" + expectedEnd);
}

TEST (MarkdownFooter, TheNextButtonShowsItsTitleRightAlignedBeforeItsIcon)
{
    auto style = test::opaqueStyle();
    style.textColour = juce::Colour (0xff00ffff);
    FollowingParser p ("---\nauthor: Ann\n---\nText\n");
    p.setStyleData (style);
    p.setCreateFooter (true);
    p.setNewText ("---\nauthor: Ann\n---\nText\n");
    auto& f = p.first<ContentFooter>();

    ContentFooter::FooterLinks links;
    links.nextLink = MarkdownLink (juce::File(), "/second-page");
    links.nextTitle = "Second Page";
    ContentFooter::Content content (f, links, links.nextLink, links.nextTitle);
    content.setSize (500, 144);

    // The button at the top right: the title's width and three button
    // heights wide, one high.
    const auto titleWidth = (int) std::ceil (content.lookAndFeel.font.getStringWidthFloat ("Second Page"));
    EXPECT_EQ (content.nextButton.getBounds(), juce::Rectangle<int> (500 - titleWidth - 108, 0, titleWidth + 108, 36));
    EXPECT_TRUE (content.nextButton.isEnabled());

    const auto image = content.createComponentSnapshot (content.getLocalBounds());
    const auto button = content.nextButton.getBounds();
    const auto drawn = test::boundsOfColour (image.getClippedImage (button), style.textColour);
    ASSERT_FALSE (drawn.isEmpty());

    // The icon in the last 36 pixels, the text ending 5 before it.
    juce::Rectangle<int> icon, text;

    for (int x = 0; x < button.getWidth(); ++x)
        for (int y = 0; y < button.getHeight(); ++y)
            if (image.getPixelAt (button.getX() + x, y).getAlpha() > 200)
                (x >= button.getWidth() - 36 ? icon : text) = (x >= button.getWidth() - 36 ? icon : text).getUnion ({ x, y, 1, 1 });

    EXPECT_FALSE (icon.isEmpty());
    EXPECT_GE (icon.getX(), button.getWidth() - 36 + 36 / 8 - 1);
    EXPECT_LE (icon.getRight(), button.getWidth() - 36 / 8 + 1);
    EXPECT_GT (text.getRight(), button.getWidth() - 36 - 5 - 4);
    EXPECT_LE (text.getRight(), button.getWidth() - 36 - 5);
    EXPECT_GT (text.getWidth(), titleWidth);

    // The separator and the metadata below the button.
    EXPECT_GT (image.getPixelAt (250, 36 + 10).getAlpha(), 0);
    EXPECT_FALSE (test::boundsOfColour (image, juce::Colour (0xff808080)).isEmpty());

    // A click follows the next link after it returned.
    content.buttonClicked (&content.nextButton);
    EXPECT_TRUE (p.followed.isEmpty());
    ASSERT_TRUE (test::pumpUntil ([&] { return ! p.followed.isEmpty(); })) << "waited for the posted call";
    EXPECT_EQ (p.followed, juce::StringArray ("/second-page"));
}

TEST (MarkdownFooter, TheIconFactoryKnowsNextAndDiscussion)
{
    ContentFooter::Content::Factory factory;
    EXPECT_EQ (factory.getId(), "FooterFactory");

    const struct { const char* name; const char* icon; } cases[] = {
        { "next", "next" }, { "Next", "next" }, { "NEXT", "next" }, { "next.md", "next" }, { "next/", "next" },
        { "discussion", "discussion" }, { "Discussion", "discussion" }, { "other", "" }, { "http://next", "" },
        { "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = factory.createPath (c.name);
        const auto expected = juce::String (c.icon).isEmpty() ? juce::Path() : factory.createPath (c.icon);
        EXPECT_EQ (path.isEmpty(), juce::String (c.icon).isEmpty());
        EXPECT_EQ (path.getBounds(), expected.getBounds());
    }

    EXPECT_NE (factory.createPath ("next").getBounds(), juce::Rectangle<float>()) ;
    EXPECT_NE (factory.createPath ("next").toString(), factory.createPath ("discussion").toString());
    EXPECT_EQ (factory.getIdList(), juce::StringArray ("next", "discussion"));
}

// A footer laid out on a worker while the message loop runs makes its
// component once; a worker told to stop while the message thread does not
// answer makes none, returns and still gives the footer's height.
TEST (MarkdownFooterThreads, AFooterLaidOutOnAWorker)
{
    struct Worker : public juce::Thread
    {
        explicit Worker (std::function<void()> f) : Thread ("footer layout"), work (std::move (f)) {}
        void run() override { work(); }
        std::function<void()> work;
    };

    Page p ("Text\n", test::opaqueStyle(), true);
    auto& f = p.first<ContentFooter>();
    std::atomic<bool> done { false };
    juce::Component* components[2] {};
    std::atomic<float> height { -1.0f };

    {
        Worker worker ([&]
        {
            height = f.getHeightForWidth (500.0f);
            components[0] = f.createComponent (500);
            components[1] = f.createComponent (500);
            done = true;
        });

        ASSERT_TRUE (worker.startThread());
        ASSERT_TRUE (test::pumpUntil ([&] { return done.load(); })) << "waited for the worker's layout";
        worker.stopThread (10000);
    }

    ASSERT_NE (f.content, nullptr);
    EXPECT_EQ (components[0], f.content.get());
    EXPECT_EQ (components[1], f.content.get());
    EXPECT_FLOAT_EQ (height.load(), 144.0f);

    Page other ("Text\n", test::opaqueStyle(), true);
    auto& second = other.first<ContentFooter>();
    std::atomic<bool> started { false };
    height = -1.0f;

    Worker stopped ([&]
    {
        started = true;
        height = second.getHeightForWidth (500.0f);
    });

    // This thread waits without dispatching messages: the worker's lock is
    // never granted until it is told to stop.
    ASSERT_TRUE (stopped.startThread());
    ASSERT_TRUE (test::waitFor ([&] { return started.load(); })) << "waited for the worker to start";
    juce::Thread::sleep (20);
    stopped.signalThreadShouldExit();
    EXPECT_TRUE (stopped.waitForThreadToExit (1000)) << "the worker ended within a second of being asked";
    stopped.stopThread (10000);
    EXPECT_EQ (second.content, nullptr);
    EXPECT_FLOAT_EQ (height.load(), 144.0f);
}

} // namespace
} // namespace vantor

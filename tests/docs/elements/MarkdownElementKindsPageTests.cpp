// A page holding one element of each kind, drawn by the renderer with its
// element components placed in a target, compared with a stored PNG, and
// its HTML export compared with a stored text.

#include "docs/display/MarkdownRenderer.h"
#include "tests/docs/elements/ElementTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

// Pictures for the page: an icon, a GIF, a PNG and a table cell's image,
// each a shape on a colour so that its place and size show.
struct PagePictures : public MarkdownParser::ImageProvider
{
    // The provider is given no parser; getImage needs nothing but the link and its own table.
    PagePictures() : ImageProvider (nullptr) {}

    int getPriority() const override { return 6; }
    juce::Identifier getId() const override { return "PagePictures"; }

    // The requested width is ignored, so a picture keeps the size in the table. The size part of
    // "/images/pic.png:300px" does not matter either, because the comparison uses the url alone.
    juce::Image getImage (const MarkdownLink& link, float) override
    {
        const auto url = link.toString (MarkdownLink::UrlOnly);
        const struct { const char* url; int w; int h; juce::uint32 colour; } pictures[] = {
            { "/images/icon.png", 30, 30, 0xffe0a030 },
            { "/images/anim.gif", 240, 90, 0xff3080c0 },
            { "/images/pic.png", 200, 60, 0xff40a060 },
            { "/images/cell.png", 40, 20, 0xffc04080 },
        };

        for (const auto& p : pictures)
        {
            if (url != p.url)
                continue;

            juce::Image image (juce::Image::ARGB, p.w, p.h, true);
            juce::Graphics g (image);
            g.fillAll (juce::Colour (p.colour));
            g.setColour (juce::Colours::white);
            // The line from corner to corner shows a stretched or cropped picture, which a plain
            // fill would hide.
            g.drawLine (0.0f, 0.0f, (float) p.w, (float) p.h, 2.0f);
            return image;
        }

        // A url outside the table gets a null image.
        return {};
    }
};

juce::String codeLines (int n)
{
    juce::StringArray lines;

    for (int i = 0; i < n; ++i)
        lines.add ("var value" + juce::String (i) + " = Math.round(" + juce::String (i) + " * 0.5); // line " + juce::String (i + 1));

    return lines.joinIntoString ("\n");
}

// The block between the "---" lines yields the page's first element, a headline. The 25 code lines
// are more than the twenty up to which a code block stays unfolded.
const juce::String pageText = "---\n"
                              "keywords: Element Kinds\n"
                              "author: Ann\n"
                              "modified: 2026-12-01\n"
                              "icon: /images/icon.png\n"
                              "---\n"
                              "A paragraph with [a link](/other) before the lists.\n\n"
                              "## Lists\n\n"
                              "- first item\n"
                              "- second item with [a link](/b)\n\n"
                              "3. counted\n"
                              "7. again\n\n"
                              "### Pictures\n\n"
                              "![anim](/images/anim.gif)\n\n"
                              "![picture](/images/pic.png:300px)\n\n"
                              "```javascript\n" + codeLines (25) + "\n```\n\n"
                              "| Name | Width | Fixed |\n"
                              "| --- | ------ | :90 |\n"
                              "| a | b with more words | c |\n"
                              "| ![cell](/images/cell.png) | [link](/c) | x |\n\n"
                              "> A comment with `code` inside it.\n\n"
                              "$[Open](other.md)\n";

// Holds the renderer by reference, so the renderer must outlive it; the test declares the renderer
// first for that order of destruction.
struct Target : public juce::Component
{
    explicit Target (MarkdownRenderer& r) : renderer (r) {}

    void paint (juce::Graphics& g) override
    {
        g.fillAll (renderer.getStyleData().bgColour);
        renderer.draw (g, getLocalBounds().toFloat());
    }

    MarkdownRenderer& renderer;
};

TEST (MarkdownElementKinds, APageOfEveryKindMatchesItsReferences)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "no display";

    MarkdownRenderer r ("");
    r.addImageProvider (new PagePictures());
    // Set before the text, so that the footer is among the elements compared below.
    r.setCreateFooter (true);
    r.setNewText (pageText);
    ASSERT_TRUE (r.getParseResult().wasOk()) << r.getParseResult().getErrorMessage();

    juce::StringArray kinds;

    for (auto* e : r.getElements())
        kinds.add (juce::String ((int) e->getKind()));

    // Kinds in page order: 2 is a headline (the first from the header block), 0 the paragraph, 3
    // and 4 the lists, 5 the two images, 7 the code, 8 the table, 1 the comment, 6 the button and
    // 10 the footer. Renumbering the kinds fails here too.
    EXPECT_EQ (kinds.joinIntoString (" "), "2 0 2 3 4 2 5 5 7 8 1 6 10");

    Target target (r);
    r.setTargetComponent (&target);
    // The height depends on the width, so the target first gets its width with a provisional
    // height, then the measured height plus 10. The created components are updated after that,
    // against the final size.
    target.setSize (600, 100);
    const auto height = r.getHeightForWidth (600.0f);
    target.setSize (600, juce::roundToInt (height) + 10);
    r.updateCreatedComponents();

    // The code block, the GIF overlay, the button and the footer.
    EXPECT_EQ (target.getNumChildComponents(), 4);

    // The snapshot includes the child components, so the overlay and the code block are compared
    // along with the drawn elements.
    const auto image = target.createComponentSnapshot (target.getLocalBounds());
    const test::ImageTolerance tolerance { test::referenceChannelTolerance, test::referenceMaxOutsideFraction,
                                           "CORVANE_UPDATE_SNAPSHOTS" };
    const auto data = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/docs/data");
    EXPECT_EQ (test::checkAgainstReference (image.convertedToFormat (juce::Image::ARGB), data,
                                            test::testHome().getChildFile ("markdown-renders"), "element-kinds-page", tolerance),
               "");

    juce::String html;

    // renderHtml also replaces link placeholders such as {LINK0}, which getHtml leaves in the
    // text.
    for (auto* e : r.getElements())
        html << e->renderHtml ({});

    const auto stored = data.getChildFile ("element-kinds-page.html");

    // With the variable at "1" the stored text is rewritten before it is read back. It is written
    // with "\n" breaks and no byte order mark, so the file is the same on each platform.
    if (juce::SystemStats::getEnvironmentVariable ("CORVANE_UPDATE_SNAPSHOTS", {}) == "1")
        ASSERT_TRUE (stored.replaceWithText (html, false, false, "\n"));

    EXPECT_EQ (html, stored.loadFileAsString());
    // The target is declared after the renderer and so destroyed before it; the renderer must not
    // keep a pointer to it.
    r.setTargetComponent (nullptr);
}

} // namespace
} // namespace vantor

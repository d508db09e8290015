// Images (the providers asked once per width, GIF heights and overlays,
// drawing at the natural size, the size rule of the img tag) and code blocks
// (sized after their component, search hits at the editor's characters, the
// images they add).

#include "docs/elements/MarkdownCodeComponent.h"
#include "tests/docs/elements/ElementTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

using ImageElement = MarkdownParser::ImageElement;
using CodeBlock = MarkdownParser::CodeBlock;
using test::Page;

// Each provider logs its requests as "url@width", so the logs show both what was asked and how
// often.
TEST (MarkdownImage, TheProvidersAreAskedOncePerWidth)
{
    Page p ("![logo](images/logo.png)\n");
    // This provider has no sizes and therefore no picture, so the request goes to the other one as
    // well; both logs must hold it.
    auto* none = new test::SizedPictures ("NoPictures", 8);
    auto* pictures = new test::SizedPictures ("Pictures", 7);
    // The key has a leading slash although the page's link is written without one, because the
    // provider is asked with the url in that form.
    pictures->sizes["/images/logo.png"] = { 300, 200 };
    p.parser.addImageProvider (none);
    p.parser.addImageProvider (pictures);

    auto& image = p.first<ImageElement>();
    EXPECT_FLOAT_EQ (image.getHeightForWidth (600.0f), 200.0f);
    // The same width again must be answered from what the element kept: the logs below still hold
    // one entry each.
    EXPECT_FLOAT_EQ (image.getHeightForWidth (600.0f), 200.0f);
    EXPECT_EQ (none->requests, juce::StringArray ("/images/logo.png@600"));
    EXPECT_EQ (pictures->requests, juce::StringArray ("/images/logo.png@600"));

    // Another width makes the element ask again, which brings the log to two entries.
    image.getHeightForWidth (400.0f);
    EXPECT_EQ (pictures->requests.size(), 2);

    EXPECT_FLOAT_EQ (image.getTopMargin(), 30.0f);
    EXPECT_EQ (image.getTextToCopy(), "logo");
    EXPECT_EQ (image.createComponent (600), nullptr);
    // The alternative text can be copied but is not searched, so even its own word gives no hit.
    image.searchInContent ("logo");
    EXPECT_TRUE (image.searchResults.isEmpty());

    juce::Array<MarkdownLink> links;
    image.addImageLinks (links);
    ASSERT_EQ (links.size(), 1);
    EXPECT_EQ (links[0].toString (MarkdownLink::UrlOnly), "/images/logo.png");
}

TEST (MarkdownImage, GifsGetFiftyPixelsMoreAndAnOverlay)
{
    // With a picture of 300 x 200 a GIF is 200 + 50 = 250 high, and its overlay takes the
    // picture's width, not the 600 offered. Without a picture the height is 0, with no 50 added,
    // and the overlay is 50 x 50. The ending is matched with its case, so ".GIF" counts as a still
    // image.
    const struct { const char* url; bool picture; bool gif; float height; int overlayWidth; int overlayHeight; } cases[] = {
        { "/images/anim.gif", true, true, 250.0f, 300, 250 },
        { "/images/anim.gif", false, true, 0.0f, 50, 50 },
        { "/images/anim.GIF", true, false, 200.0f, 0, 0 },
        { "/images/still.png", true, false, 200.0f, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.url) + (c.picture ? " with picture" : " without"));
        Page p (juce::String ("![a](") + c.url + ")\n");
        // Removes the providers already present, so that the rows without a picture really find
        // none.
        p.parser.clearResolversAndProviders();
        auto* pictures = new test::SizedPictures();

        if (c.picture)
            pictures->sizes[MarkdownLink (juce::File(), c.url).toString (MarkdownLink::UrlOnly)] = { 300, 200 };

        p.parser.addImageProvider (pictures);

        auto& image = p.first<ImageElement>();
        EXPECT_FLOAT_EQ (image.getHeightForWidth (600.0f), c.height);
        EXPECT_EQ (image.isGif, c.gif);

        auto* overlay = image.createComponent (600);
        EXPECT_EQ (overlay != nullptr, c.gif);

        if (overlay != nullptr)
        {
            EXPECT_EQ (overlay->getWidth(), c.overlayWidth);
            EXPECT_EQ (overlay->getHeight(), c.overlayHeight);
            // A second call gives the same overlay back: the element keeps it, and the caller must
            // not delete it.
            EXPECT_EQ (image.createComponent (600), overlay);
        }
    }
}

TEST (MarkdownImage, ThePictureIsDrawnFifteenAboveTheAreaAtItsNaturalSize)
{
    Page p ("![a](/images/pic.png)\n");
    auto* pictures = new test::SizedPictures();
    pictures->sizes["/images/pic.png"] = { 300, 200 };
    p.parser.addImageProvider (pictures);
    auto& image = p.first<ImageElement>();
    // This call fetches the picture from the provider, so it has to come before drawing.
    image.getHeightForWidth (100.0f);

    juce::Image canvas (juce::Image::ARGB, 400, 300, true);
    {
        // A low opacity is left on the context beforehand; the picture must still come out in its
        // own colour. The block ends the Graphics before the pixels are read.
        juce::Graphics g (canvas);
        g.setOpacity (0.2f);
        image.draw (g, { 10.5f, 40.7f, 100.0f, 200.0f });
    }

    // x is 10.5 cut to 10, and y is 40.7 - 15 = 25.7 cut to 25. The width stays 300 although the
    // area is 100 wide: the picture is neither scaled nor clipped to the area.
    EXPECT_EQ (test::boundsOfColour (canvas, pictures->colour), juce::Rectangle<int> (10, 25, 300, 200));
}

TEST (MarkdownImage, TheSizePartSetsTheExportedWidth)
{
    // With "px" the number is kept as a pixel limit, but 2500px sets no limit. A number without a
    // unit is a factor written as a percentage, so 0.5 gives 50%, and text that is no number
    // counts as 0. A percentage is turned into pixels: 50% gives 1000px.
    const struct { const char* url; const char* html; } cases[] = {
        { "images/logo.png", "<img src=\"{LINK0}\"></img>\n" },
        { "images/logo.png:300px", "<img style=\"max-width:300px;\" src=\"{LINK0}\"></img>\n" },
        { "images/logo.png:50%", "<img style=\"max-width:1000px;\" src=\"{LINK0}\"></img>\n" },
        { "images/logo.png:0.5", "<img style=\"max-width:50%;\" src=\"{LINK0}\"></img>\n" },
        { "images/logo.png:2500px", "<img src=\"{LINK0}\"></img>\n" },
        { "images/logo.png:0", "<img style=\"max-width:0%;\" src=\"{LINK0}\"></img>\n" },
        { "images/logo.png:abc", "<img style=\"max-width:0%;\" src=\"{LINK0}\"></img>\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.url);
        Page p (juce::String ("![logo](") + c.url + ")\n");
        auto& image = p.first<ImageElement>();
        EXPECT_EQ (image.getHtml(), c.html);
    }

    // Link 0 is the image's own link, without an area to be clicked.
    Page p ("![logo](images/logo.png:300px)\n");
    auto& image = p.first<ImageElement>();
    ASSERT_EQ (image.hotspots.size(), 1);
    EXPECT_TRUE (image.hotspots[0].valid);
    // The hotspot serves the {LINK0} placeholder; with an empty area it cannot be hit by a click.
    EXPECT_TRUE (image.hotspots[0].area.isEmpty());
    EXPECT_EQ (image.hotspots[0].displayText, "logo");
    // The size part goes into the style and is left out of the src.
    EXPECT_EQ (image.renderHtml ({}), "<img style=\"max-width:300px;\" src=\"images/logo.png\"></img>\n");
}

TEST (MarkdownImage, AGifOverlayListensToItsViewportOnce)
{
    Page p ("![a](/images/anim.gif)\n");
    auto& image = p.first<ImageElement>();
    image.getHeightForWidth (300.0f);
    auto* overlay = dynamic_cast<ImageElement::GifPlayer*> (image.createComponent (300));
    ASSERT_NE (overlay, nullptr);

    ViewportWithScrollCallback viewport;
    juce::Component content;
    content.setSize (300, 300);
    // The viewport must not delete the content, which is a local variable here.
    viewport.setViewedComponent (&content, false);
    // The overlay becomes a descendant of the viewport, which lets it find the viewport through
    // its parents.
    content.addAndMakeVisible (overlay);

    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  overlay, overlay, now, {}, now, 1, false);
    overlay->mouseDown (press);
    // The second press must not register the overlay again, or it would be called twice for one
    // scroll.
    overlay->mouseDown (press);
    EXPECT_EQ (viewport.getNumListenerEntries(), 1);

    // The play symbol over a grey veil.
    overlay->setSize (200, 200);
    juce::Image canvas (juce::Image::ARGB, 200, 200, true);
    {
        juce::Graphics g (canvas);
        overlay->paint (g);
    }
    // Near the corner there is just the veil, so its alpha can be read there: 0x80, about half.
    EXPECT_EQ (canvas.getPixelAt (2, 2).getAlpha(), 0x80);
    // The centre lies on the symbol and x 60 beside it, so the symbol must be the brighter of the
    // two.
    EXPECT_GT (canvas.getPixelAt (100, 100).getBrightness(), canvas.getPixelAt (60, 100).getBrightness());

    // The element owns the overlay, so it is taken out of the content before the content is
    // destroyed.
    content.removeChildComponent (overlay);
}

//==============================================================================
juce::String codeLines (int n)
{
    juce::StringArray lines;

    for (int i = 0; i < n; ++i)
        lines.add ("var v" + juce::String (i) + " = " + juce::String (i) + ";");

    // No break after the last line: the caller's "\n" before the closing fence ends it, so n stays
    // the exact line count.
    return lines.joinIntoString ("\n");
}

TEST (MarkdownCodeBlock, IsAsHighAsItsComponentAndResizesIt)
{
    Page p ("```javascript\nfunction f()\n{\n    return 1;\n}\n```\n");
    auto& block = p.first<CodeBlock>();
    const auto h600 = block.getHeightForWidth (600.0f);
    ASSERT_NE (block.component, nullptr);
    // Kept to show below that a new width resizes this component instead of building another.
    auto* component = block.component.get();
    // The element adds 20 pixels to the component's preferred height.
    EXPECT_FLOAT_EQ (h600, (float) component->getPreferredHeight() + 20.0f);
    EXPECT_EQ (component->getWidth(), 600);

    block.getHeightForWidth (400.0f);
    EXPECT_EQ (block.component.get(), component);
    EXPECT_EQ (component->getWidth(), 400);
    EXPECT_EQ (block.createComponent (400), component);

    // Past twenty lines it is folded: two editor lines.
    Page folded ("```javascript\n" + codeLines (21) + "\n```\n");
    auto& long21 = folded.first<CodeBlock>();
    const auto foldedHeight = long21.getHeightForWidth (600.0f);
    ASSERT_NE (long21.component, nullptr);
    EXPECT_FLOAT_EQ (foldedHeight, (float) (2 * long21.component->getLineHeight()) + 20.0f);
}

TEST (MarkdownCodeBlock, SearchHitsAreTheEditorsCharacterBoundsTenLower)
{
    Page p ("```javascript\nfunction f()\n{\n    return 1;\n}\nfunction g() { return 2; }\n```\n");
    auto& block = p.first<CodeBlock>();
    // The hits are measured in the editor, so the component must exist and have its width before
    // the search.
    block.getHeightForWidth (600.0f);
    auto* editor = block.component->getEditor();
    ASSERT_NE (editor, nullptr);

    block.searchInContent ("return");
    ASSERT_EQ (block.searchResults.getNumRectangles(), 2);

    auto& document = block.component->getDocument();
    int from = 0;

    for (int i = 0; i < 2; ++i)
    {
        const auto start = block.code.indexOf (from, "return");
        // The next search starts behind this hit, six characters on, so the second round finds the
        // second "return".
        from = start + 6;
        juce::Rectangle<int> word;

        for (int c = start; c < start + 6; ++c)
            word = word.isEmpty() ? editor->getCharacterBounds (juce::CodeDocument::Position (document, c))
                                  : word.getUnion (editor->getCharacterBounds (juce::CodeDocument::Position (document, c)));

        // The editor's boxes are relative to the editor; the hits are relative to the element and
        // lie 10 lower.
        EXPECT_EQ (block.searchResults.getRectangle (i), word.toFloat().translated (0.0f, 10.0f)) << i;
    }

    // A text the code does not hold clears the hits; one character finds
    // nothing.
    block.searchInContent ("absent");
    EXPECT_TRUE (block.searchResults.isEmpty());
    // Brings the two hits back first, so that the one-character search is seen to clear them.
    block.searchInContent ("return");
    block.searchInContent ("r");
    EXPECT_TRUE (block.searchResults.isEmpty());

    EXPECT_EQ (block.getTextToCopy(), block.code);
    EXPECT_TRUE (block.getHtml().startsWith ("<pre><code class=\"language-javascript line-numbers\">function f()"));
}

// The hits are counted along the code in one walk; each must still be the
// union of the editor's own character boxes, over tabs, every kind of line
// break (a hit may span one) and a long line.
TEST (MarkdownCodeBlock, SearchHitsFollowTabsLineBreaksAndLongLines)
{
    Page p ("Text\n");
    juce::String longLine;

    // 300 times "ab" and a tab make one line of 900 characters, with a tab stop after each pair.
    for (int i = 0; i < 300; ++i)
        longLine << "ab\t";

    const juce::String code ("\tab\t\tab;\r\nx ab\ry\n\n  a\nb ab\n" + longLine + "\nab");
    // Built directly instead of from page text, so the code reaches the block with its "\r" and
    // "\r\n" breaks as written.
    MarkdownParser::CodeBlock block (p.parser, 0, code, 2);
    block.getHeightForWidth (600.0f);

    // "ab" stands 305 times in the code, 300 of them in the long line. "a\nb" and ";\r\nx" reach
    // across a break, and "\r\n" is nothing but a break.
    for (const auto* text : { "ab", "a\nb", ";\r\nx", "\r\n", "ab\t" })
    {
        block.searchInContent (text);

        // A separate component with the same code and font size supplies the expected boxes,
        // independently of the block's own counting.
        MarkdownCodeComponentBase reference (2, code, p.parser.getStyleData().fontSize, &p.parser);
        reference.initialiseEditor();
        reference.createChildComponents();
        auto* editor = reference.getEditor();
        ASSERT_NE (editor, nullptr);

        const auto ranges = MarkdownParser::Element::findSearchRanges (code, text, true);
        // Without this, a text found nowhere would pass with nothing compared.
        ASSERT_FALSE (ranges.isEmpty()) << text;
        ASSERT_EQ (block.searchResults.getNumRectangles(), ranges.size()) << text;

        for (int i = 0; i < ranges.size(); ++i)
        {
            juce::Rectangle<int> hit;

            for (int c = ranges[i].getStart(); c < ranges[i].getEnd(); ++c)
            {
                const auto box = editor->getCharacterBounds (juce::CodeDocument::Position (reference.getDocument(), c));
                // The first box is recognised by its index, not by an empty union, so an empty box
                // could not restart the union halfway.
                hit = c == ranges[i].getStart() ? box : hit.getUnion (box);
            }

            EXPECT_EQ (block.searchResults.getRectangle (i), hit.toFloat().translated (0.0f, 10.0f)) << text << " hit " << i;
        }
    }
}

TEST (MarkdownCodeBlock, ImageLinksMakeTheComponentAtEightHundred)
{
    Page p ("```cpp\nint a;\n```\n");
    auto& block = p.first<CodeBlock>();
    juce::Array<MarkdownLink> links;
    // No height was asked for before, so there is no component yet. The call has to make one to
    // look for images, and with no width known it uses 800.
    block.addImageLinks (links);
    EXPECT_TRUE (links.isEmpty());
    ASSERT_NE (block.component, nullptr);
    EXPECT_EQ (block.component->getWidth(), 800);
}

} // namespace
} // namespace vantor

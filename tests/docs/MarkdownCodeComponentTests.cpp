// The code components of rendered pages: the tokeniser and look per syntax
// type, folding of long blocks and the expand button, the HTML of code
// blocks, the picture form of floating-tile blocks, the icon factory, and
// editors built from other threads (which give up when asked to stop).

#include "docs/elements/MarkdownCodeComponent.h"
#include "docs/elements/MarkdownCodeTokeniser.h"
#include "docs/elements/MarkdownElements.h"
#include "docs/display/MarkdownRenderer.h"
#include "editor/tokenisers/JavascriptTokeniser.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"
#include "ui/infrastructure/InterfaceFonts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <typeinfo>

namespace vantor
{
namespace
{

// The lines are joined without a trailing line feed, so the text has exactly n lines: 2 gives "var
// x0 = 0;\nvar x1 = 1;". A feed at the end would add an empty line and upset the tests that sit
// right at the folding limit.
juce::String linesOfCode (int n)
{
    juce::StringArray lines;

    for (int i = 0; i < n; ++i)
        lines.add ("var x" + juce::String (i) + " = " + juce::String (i) + ";");

    return lines.joinIntoString ("\n");
}

// Counts the renderer's notifications, which is how a test sees that expanding a block made the
// page lay itself out again.
struct CountingListener : public MarkdownRenderer::Listener
{
    void markdownWasParsed (const juce::Result&) override { ++calls; }
    int calls = 0;
};

// Gives a picture of a fixed height for one link.
struct SizedPictureProvider : public MarkdownParser::ImageProvider
{
    SizedPictureProvider (juce::String linkText, int h) : ImageProvider (nullptr), text (std::move (linkText)), height (h) {}

    int getPriority() const override { return 6; }
    juce::Identifier getId() const override { return "SizedPictures"; }

    juce::Image getImage (const MarkdownLink& link, float width) override
    {
        // Recorded before the link is compared, so a request for a link without a picture counts
        // as well.
        requestedWidths.add (width);

        // Both sides are MarkdownLinks because links keep their paths in lower case: the raw text
        // with its capital K would not equal the path of the link passed in.
        if (link != MarkdownLink (juce::File(), text))
            return {};

        juce::Image image (juce::Image::ARGB, 40, height, true);
        image.clear (image.getBounds(), juce::Colour (0xff3060c0));
        return image;
    }

    juce::String text;
    int height;
    juce::Array<float> requestedWidths;
};

TEST (MarkdownCodeComponent, TheTokeniserAndLookFollowTheSyntaxType)
{
    MarkdownParser parser ("");

    // tokeniser is a pointer so that nullptr can stand for a syntax type that has no tokeniser.
    struct Expected
    {
        int syntax;
        const std::type_info* tokeniser;
    };

    const Expected table[] = {
        { 0, nullptr },
        { 1, &typeid (juce::CPlusPlusCodeTokeniser) },
        { 2, &typeid (JavascriptTokeniser) },
        { 3, &typeid (JavascriptTokeniser) },
        { 4, &typeid (JavascriptTokeniser) },
        { 5, &typeid (JavascriptTokeniser) },
        { 6, &typeid (juce::XmlTokeniser) },
        { 7, &typeid (MarkdownParser::SnippetTokeniser) },
        { 8, &typeid (JavascriptTokeniser) },
        { 9, nullptr },
    };

    for (const auto& e : table)
    {
        MarkdownCodeComponentBase c (e.syntax, "var a = 1;", 15.0f, &parser);

        // The null test has to come before typeid, which throws std::bad_typeid for a dereferenced
        // null pointer. On a valid pointer it gives the dynamic type, so a tokeniser of another
        // class fails here.
        if (e.tokeniser == nullptr)
            EXPECT_EQ (c.getTokeniser(), nullptr) << e.syntax;
        else
            ASSERT_TRUE (c.getTokeniser() != nullptr && typeid (*c.getTokeniser()) == *e.tokeniser) << e.syntax;

        // The constructor sets up the tokeniser but no editor, so getEditor has to be asked again
        // after initialiseEditor.
        EXPECT_EQ (c.getEditor(), nullptr) << "the editor is made by initialiseEditor";
        c.initialiseEditor();
        auto* editor = c.getEditor();
        ASSERT_NE (editor, nullptr);

        EXPECT_TRUE (editor->isReadOnly()) << e.syntax;
        EXPECT_EQ (editor->getDocument().getAllContent(), "var a = 1;");
        EXPECT_EQ (editor->getFont().getTypefaceName(), "Consolas");
        EXPECT_FLOAT_EQ (editor->getFont().getHeight(), 15.0f);

        const std::pair<int, juce::uint32> colours[] = {
            { juce::CodeEditorComponent::backgroundColourId, 0xff262626 },
            { juce::CodeEditorComponent::defaultTextColourId, 0xffcccccc },
            { juce::CodeEditorComponent::lineNumberTextId, 0xffcccccc },
            { juce::CodeEditorComponent::lineNumberBackgroundId, 0xff363636 },
            { juce::CodeEditorComponent::highlightColourId, 0xff666666 },
            { juce::CaretComponent::caretColourId, 0xffdddddd },
            { juce::ScrollBar::thumbColourId, 0x3dffffff },
        };

        for (const auto& [id, argb] : colours)
            EXPECT_EQ (editor->findColour (id).getARGB(), argb) << e.syntax << " colour " << juce::String::toHexString (id);

        // The scroll bars draw with their own colour (they do not ask the
        // editor's).
        int bars = 0;

        for (auto* child : editor->getChildren())
            if (auto* bar = dynamic_cast<juce::ScrollBar*> (child))
            {
                // Counted so that the colour check cannot pass merely because no scroll bar was
                // found.
                ++bars;
                EXPECT_EQ (bar->findColour (juce::ScrollBar::thumbColourId).getARGB(), 0x3dffffffu) << e.syntax;
            }

        EXPECT_EQ (bars, 2) << "the editor's two scroll bars";

        // C++ blocks get their own scheme, the others their tokeniser's.
        const auto scheme = editor->getColourScheme();

        // The editor uses a token's type as an index into the scheme, so the order of the names
        // matters as much as their colours.
        if (e.syntax == 1)
        {
            const char* names[] = { "Error",   "Comment", "Keyword", "Operator",    "Identifier",       "Integer",
                                    "Float",   "String",  "Bracket", "Punctuation", "Preprocessor Text" };
            const juce::uint32 argb[] = { 0xffbb3333, 0xff77cc77, 0xffbbbbff, 0xffcccccc, 0xffddddff, 0xffddaadd,
                                          0xffeeaa00, 0xffddaaaa, 0xffffffff, 0xffcccccc, 0xffcc7777 };
            // An assertion rather than an expectation: the loop below indexes eleven entries and
            // must not run on a shorter scheme.
            ASSERT_EQ (scheme.types.size(), 11);

            for (int i = 0; i < 11; ++i)
            {
                EXPECT_EQ (scheme.types[i].name, juce::String (names[i]));
                EXPECT_EQ (scheme.types[i].colour.getARGB(), argb[i]) << names[i];
            }
        }
        else if (c.getTokeniser() != nullptr)
        {
            // Only the number of entries is compared here. Types 0 and 9 have no tokeniser and
            // skip this branch.
            EXPECT_EQ (scheme.types.size(), c.getTokeniser()->getDefaultColourScheme().types.size()) << e.syntax;
        }
    }
}

TEST (MarkdownCodeComponent, TwentyLinesShowAndTwentyOneFoldUntilTheButtonIsClicked)
{
    MarkdownRenderer renderer ("");

    {
        MarkdownCodeComponentBase twenty (2, linesOfCode (20), 15.0f, &renderer);
        // The order matters: the editor first, then the overlay and button, then the size, so that
        // all the children exist when the component is laid out.
        twenty.initialiseEditor();
        twenty.createChildComponents();
        twenty.setSize (400, twenty.getPreferredHeight());
        const auto lineHeight = twenty.getEditor()->getLineHeight();
        EXPECT_FALSE (twenty.isCollapsed());
        // An open block is as high as its lines plus two more: 20 lines give 22 line heights, and
        // the 21 lines below give 23 once expanded.
        EXPECT_EQ (twenty.getPreferredHeight(), lineHeight * 22);
        EXPECT_FALSE (twenty.getOverlay().isVisible());
        EXPECT_FALSE (twenty.getExpandButton()->isVisible());
    }

    MarkdownCodeComponentBase c (2, linesOfCode (21), 15.0f, &renderer);
    c.initialiseEditor();
    c.createChildComponents();
    const auto lineHeight = c.getEditor()->getLineHeight();
    // With a line height of 0 the height checks below would compare 0 with 0 and prove nothing.
    ASSERT_GT (lineHeight, 0);

    EXPECT_TRUE (c.isCollapsed());
    // Folded, the block is two line heights high; its 21 lines do not enter into it.
    EXPECT_EQ (c.getPreferredHeight(), 2 * lineHeight);
    c.setSize (400, c.getPreferredHeight());

    // The overlay covers the text right of the 35-pixel gutter; the button
    // is centred there, 130 wide and a line high.
    EXPECT_TRUE (c.getOverlay().isVisible());
    // The component is 400 wide, and 400 - 35 leaves 365 for the overlay.
    EXPECT_EQ (c.getOverlay().getBounds(), juce::Rectangle<int> (35, 0, 365, 2 * lineHeight));
    auto* button = c.getExpandButton();
    ASSERT_NE (button, nullptr);
    EXPECT_TRUE (button->isVisible());
    EXPECT_EQ (button->getButtonText(), "Expand this code");
    // In numbers: x is 35 + (365 - 130) / 2 = 35 + 117 = 152, the half pixel being dropped by the
    // integer division. y is half a line height, which centres a button one line high in a block
    // of two.
    EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (35 + (365 - 130) / 2, (2 * lineHeight - lineHeight) / 2, 130, lineHeight));
    EXPECT_NE (dynamic_cast<AlertWindowLookAndFeel*> (&button->getLookAndFeel()), nullptr);
    EXPECT_EQ (c.getEditor()->getBounds(), c.getLocalBounds());

    // The overlay's colour.
    {
        // The image starts out transparent, so the pixel read back holds the overlay's own alpha
        // and not a blend with a background.
        juce::Image image (juce::Image::ARGB, 10, 10, true);
        juce::Graphics g (image);
        c.getOverlay().paint (g);
        const auto pixel = image.getPixelAt (5, 5);
        EXPECT_EQ (pixel.getAlpha(), 0xaa);
        // ARGB images store premultiplied colours: 0x26 at alpha 0xaa is 38 * 170 / 255 = 25.3,
        // kept as a whole number, so reading it back can be off by one.
        EXPECT_NEAR (pixel.getRed(), 0x26, 1);
        EXPECT_NEAR (pixel.getGreen(), 0x26, 1);
        EXPECT_NEAR (pixel.getBlue(), 0x26, 1);
    }

    CountingListener listener;
    // Added only now, so that the count starts with the click and leaves out anything the set-up
    // caused.
    renderer.addListener (&listener);
    // triggerClick posts a message instead of calling the handler, so the block is still folded
    // when it returns. The message loop has to be pumped before the result can be checked.
    button->triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return c.isExpanded(); })) << "waited for the click to arrive";

    EXPECT_FALSE (c.isCollapsed());
    EXPECT_EQ (c.getPreferredHeight(), 23 * lineHeight);
    EXPECT_EQ (listener.calls, 1) << "the renderer laid its page out once (updateHeight)";
    EXPECT_FALSE (c.getOverlay().isVisible());
    EXPECT_FALSE (button->isVisible());
    // The listener was declared after the renderer and is destroyed first, so it has to be taken
    // off the list before the scope ends.
    renderer.removeListener (&listener);
}

TEST (MarkdownCodeComponent, AParserThatIsNoRendererExpandsWithoutLayout)
{
    MarkdownParser parser ("");
    MarkdownCodeComponentBase c (0, linesOfCode (30), 15.0f, &parser);
    c.initialiseEditor();
    c.createChildComponents();
    c.setSize (300, c.getPreferredHeight());

    // Plain text: no tokeniser, the default text colour.
    EXPECT_EQ (c.getEditor()->getColourScheme().types.size(), 0);
    EXPECT_EQ (c.getEditor()->findColour (juce::CodeEditorComponent::defaultTextColourId).getARGB(), 0xffccccccu);

    // Calling the handler directly makes the click synchronous, so no message loop is needed here.
    c.buttonClicked (c.getExpandButton());
    EXPECT_TRUE (c.isExpanded());
    // 30 lines plus two.
    EXPECT_EQ (c.getPreferredHeight(), 32 * c.getLineHeight());

    // Without a parser too.
    MarkdownCodeComponentBase orphan (2, linesOfCode (30), 15.0f, nullptr);
    orphan.createChildComponents();
    // The click is the point where a renderer would be told to lay out again, so the null parser
    // has to get through it as well.
    orphan.buttonClicked (orphan.getExpandButton());
    EXPECT_TRUE (orphan.isExpanded());
}

TEST (MarkdownCodeComponent, CodeBlockHtml)
{
    using C = MarkdownCodeComponentBase;

    struct Case
    {
        int syntax;
        const char* code;
        const char* html;
    };

    // Type 6 is written as xml and type 1 as clike. Types 0, 2 and 7 share javascript, even though
    // 0 has no tokeniser and 7 has one of its own.
    const Case cases[] = {
        { 6, "<a/>", "<pre><code class=\"language-xml line-numbers\"><a/></code></pre>\n" },
        { 1, "int a;", "<pre><code class=\"language-clike line-numbers\">int a;</code></pre>\n" },
        { 0, "a < b && c", "<pre><code class=\"language-javascript line-numbers\">a < b && c</code></pre>\n" },
        { 2, "x", "<pre><code class=\"language-javascript line-numbers\">x</code></pre>\n" },
        { 7, "{ }", "<pre><code class=\"language-javascript line-numbers\">{ }</code></pre>\n" },
    };

    for (const auto& c : cases)
    {
        // Both functions agree for these types. For type 5, getCodeBlockHtml writes a picture
        // instead, as the floating-tile test shows.
        EXPECT_EQ (C::getCodeBlockHtml (c.syntax, c.code), juce::String (c.html)) << c.syntax;
        EXPECT_EQ (C::getPreformattedCodeHtml (c.syntax, c.code), juce::String (c.html)) << c.syntax;
    }

    // A component writes its whole text.
    MarkdownParser parser ("");
    C xml (6, "<a>\n</a>", 15.0f, &parser);
    EXPECT_EQ (xml.getHtml(), "<pre><code class=\"language-xml line-numbers\"><a>\n</a></code></pre>\n");

    // A parsed block with its fence tag.
    MarkdownParser page ("");
    // The tag behind the fence chooses the syntax type: "xml" has to lead to the same language
    // class as type 6 above.
    page.setNewText ("```xml\n<x/>\n```\n");
    const MarkdownParser::CodeBlock* block = nullptr;

    // The pointer belongs to page's element list, so it is valid only while page lives and keeps
    // this text.
    for (auto* e : page.getElements())
        if (auto* b = dynamic_cast<const MarkdownParser::CodeBlock*> (e))
            block = b;

    ASSERT_NE (block, nullptr);
    EXPECT_TRUE (const_cast<MarkdownParser::CodeBlock*> (block)->getHtml().startsWith ("<pre><code class=\"language-xml line-numbers\">"));
}

TEST (MarkdownCodeComponent, FloatingTileBlocksArePicturesOfTheirType)
{
    using C = MarkdownCodeComponentBase;

    // The file name comes from the "Type" property. Text that does not parse, an array, and an
    // object without that property all end in the same link with an empty name instead of an
    // error.
    EXPECT_EQ (C::getFloatingTileImageLinkText ("{\"Type\": \"Keyboard\"}"), "/images/floating-tile_Keyboard.png");
    EXPECT_EQ (C::getFloatingTileImageLinkText ("not json"), "/images/floating-tile_.png");
    EXPECT_EQ (C::getFloatingTileImageLinkText ("[1, 2]"), "/images/floating-tile_.png");
    EXPECT_EQ (C::getFloatingTileImageLinkText ("{\"Other\": 1}"), "/images/floating-tile_.png");
    // A recursive parser goes one call deeper with each bracket, so 100000 of them check that deep
    // nesting ends in the nameless link and not in an exhausted stack.
    EXPECT_EQ (C::getFloatingTileImageLinkText (juce::String::repeatedString ("[", 100000)), "/images/floating-tile_.png");

    struct Case
    {
        juce::String code;
        int pictureHeight;
        int expectedHeight;
    };

    // The height follows the picture but does not drop below 50: 30 becomes 50, 120 stays 120.
    const Case cases[] = {
        { "{\"Type\": \"Keyboard\"}", 30, 50 },
        { "{\"Type\": \"Keyboard\"}", 120, 120 },
        { "{\"Type\": \"Other\"}", 120, 50 }, // no picture for this link
    };

    for (const auto& c : cases)
    {
        MarkdownParser parser ("");
        // The parser gets the provider through addImageProvider; the test keeps the pointer just
        // to read the recorded widths while the parser is alive.
        auto* provider = new SizedPictureProvider ("/images/floating-tile_Keyboard.png", c.pictureHeight);
        parser.addImageProvider (provider);
        // Declared after the parser it points to, so it is destroyed before it.
        SnapshotMarkdownCodeComponent snapshot (5, c.code, &parser);

        EXPECT_EQ (snapshot.getPreferredHeight(), c.expectedHeight) << c.code << " " << c.pictureHeight;
        // Asked a second time on purpose. The request count below must still be 1, so the first
        // answer has to be kept, and in the "Other" row that includes the answer that there was no
        // picture.
        EXPECT_EQ (snapshot.getPreferredHeight(), c.expectedHeight);
        EXPECT_EQ (provider->requestedWidths.size(), 1) << "the picture is asked for once";
        // The component has no size yet at this point, so the 800 does not come from its width.
        EXPECT_FLOAT_EQ (provider->requestedWidths[0], 800.0f);

        juce::Array<MarkdownLink> links;
        snapshot.addImageLinks (links);
        ASSERT_EQ (links.size(), 1);
        EXPECT_EQ (links[0], snapshot.getImageLink());
        // The path names just the type, so the link carries the block's whole code along for
        // whoever has to make the picture.
        EXPECT_EQ (links[0].getAttachedData(), c.code);

        // The HTML names the announced picture.
        const auto html = snapshot.getHtml();
        EXPECT_EQ (html, "<p><img src=\"" + links[0].toString (MarkdownLink::HtmlPath) + "\"></img>\n</p>\n");
        // The static function and the component must write the same HTML, or a page would name a
        // different picture than the one announced by addImageLinks.
        EXPECT_EQ (html, C::getCodeBlockHtml (5, c.code));

        snapshot.setSize (200, snapshot.getPreferredHeight());
        // The editor exists in the picture form as well, but stays hidden, so code that calls
        // getEditor still gets one.
        EXPECT_FALSE (snapshot.getEditor()->isVisible());
    }

    {
        MarkdownParser parser ("");
        SnapshotMarkdownCodeComponent snapshot (5, "{\"Type\": \"Keyboard\"}", &parser);
        const auto html = snapshot.getHtml();
        // The link is made from "/images/floating-tile_Keyboard.png" (links
        // keep their paths in lower case), and the HTML names its path.
        EXPECT_EQ (snapshot.getImageLink(), MarkdownLink (juce::File(), "/images/floating-tile_Keyboard.png"));
        EXPECT_EQ (snapshot.getImageLink().toString (MarkdownLink::UrlOnly), "/images/floating-tile_keyboard.png");
        EXPECT_TRUE (html.contains ("src=\"images/floating-tile_keyboard.png\"")) << html;

        SnapshotMarkdownCodeComponent notJson (5, "Keyboard", &parser);
        // A bare word is no JSON object, so the name stays empty even though the word is a known
        // type.
        EXPECT_EQ (notJson.getImageLink(), MarkdownLink (juce::File(), "/images/floating-tile_.png"));

        // Only the parser's placeholder (40 high): 50.
        EXPECT_EQ (snapshot.getPreferredHeight(), 50);
    }

    {
        // Other syntax types: 50, and no links.
        MarkdownParser parser ("");
        SnapshotMarkdownCodeComponent other (2, "var x;", &parser);
        EXPECT_EQ (other.getPreferredHeight(), 50);
        juce::Array<MarkdownLink> links;
        other.addImageLinks (links);
        EXPECT_TRUE (links.isEmpty());
        // With no parser there is nobody to ask for a picture, and the minimum height remains.
        SnapshotMarkdownCodeComponent noParser (5, "{}", nullptr);
        EXPECT_EQ (noParser.getPreferredHeight(), 50);
    }

    {
        // The picture is drawn at its natural size from the top left.
        MarkdownParser parser ("");
        parser.addImageProvider (new SizedPictureProvider ("/images/floating-tile_Keyboard.png", 60));
        SnapshotMarkdownCodeComponent snapshot (5, "{\"Type\": \"Keyboard\"}", &parser);
        snapshot.setSize (100, snapshot.getPreferredHeight());
        // 60 lies above the minimum of 50, so the component is exactly as high as the picture.
        EXPECT_EQ (snapshot.getHeight(), 60);

        juce::Image image (juce::Image::ARGB, 100, 60, true);
        juce::Graphics g (image);
        snapshot.paint (g);
        // The point (10, 50) lies inside the 40 by 60 picture and shows its fill. (60, 10) lies to
        // the right of it and would be coloured if the picture were stretched to the component's
        // width of 100.
        EXPECT_EQ (image.getPixelAt (10, 50).getARGB(), 0xff3060c0u);
        EXPECT_EQ (image.getPixelAt (60, 10).getAlpha(), 0) << "the picture keeps its 40-pixel width";
    }
}

TEST (MarkdownCodeComponent, TheIconFactoryKnowsOnlyCopy)
{
    MarkdownCodeComponentBase::Factory factory;
    EXPECT_EQ (factory.getId(), "Copy Icon");
    // The list starts empty and is filled by createPath. A call with an unknown name is enough to
    // add "copy", and later calls do not add it twice.
    EXPECT_TRUE (factory.getIdList().isEmpty());

    EXPECT_TRUE (factory.createPath ("paste").isEmpty());
    EXPECT_EQ (factory.getIdList(), juce::StringArray ("copy"));
    // Names are compared with case, so "Copy" gives an empty path like any unknown name.
    EXPECT_TRUE (factory.createPath ("Copy").isEmpty());
    EXPECT_FALSE (factory.createPath ("copy").isEmpty());
    EXPECT_EQ (factory.getIdList(), juce::StringArray ("copy"));
}

// The message thread is held (this test waits on the worker without
// pumping), so the worker's lock can never be had: asked to stop, it gives
// up, and the block reports its height from its lines.
TEST (MarkdownCodeComponentThreads, AWorkerAskedToStopGivesUpTheEditor)
{
    MarkdownParser parser ("");
    MarkdownCodeComponentBase c (2, linesOfCode (30), 15.0f, &parser);
    std::atomic<bool> started { false };

    // The worker holds references to the component and the flag. It is declared after both, so it
    // is gone before either of them.
    struct Worker : public juce::Thread
    {
        Worker (MarkdownCodeComponentBase& comp, std::atomic<bool>& s) : Thread ("code layout"), component (comp), started (s) {}

        void run() override
        {
            // Set before the call, because initialiseEditor does not return until the stop request
            // arrives.
            started = true;
            component.initialiseEditor();
        }

        MarkdownCodeComponentBase& component;
        std::atomic<bool>& started;
    } worker (c, started);

    ASSERT_TRUE (worker.startThread());
    ASSERT_TRUE (test::waitFor ([&] { return started.load(); })) << "waited for the worker to start";
    // The flag goes up just before the call, so the pause gives the worker time to get into it and
    // wait there.
    juce::Thread::sleep (20);
    worker.signalThreadShouldExit();
    EXPECT_TRUE (worker.waitForThreadToExit (1000)) << "the worker ended within a second of being asked";
    // The expectation above does not end the test when it fails, so the thread is stopped here in
    // any case before the component it uses is destroyed.
    worker.stopThread (10000);

    EXPECT_EQ (c.getEditor(), nullptr);
    // Without an editor to ask, the line height comes from the code font, rounded to whole pixels.
    // 30 lines are over the limit of 20, so the folded height of two lines applies.
    const auto lineHeight = juce::roundToInt (getCodeFont (15.0f).getHeight());
    EXPECT_EQ (c.getPreferredHeight(), 2 * lineHeight);
}

// A code block laid out on a worker while the message loop runs gets its
// component (with its editor) once; a worker told to stop while the
// message thread is busy gets none and returns.
TEST (MarkdownCodeComponentThreads, ACodeBlockLaidOutOnAWorker)
{
    MarkdownParser page ("");
    page.setNewText ("```javascript\n" + linesOfCode (25) + "\n```\n");
    MarkdownParser::CodeBlock* block = nullptr;

    for (auto* e : page.getElements())
        if (auto* b = dynamic_cast<MarkdownParser::CodeBlock*> (const_cast<MarkdownParser::Element*> (e)))
            block = b;

    ASSERT_NE (block, nullptr);

    std::atomic<bool> done { false };
    // The heights are atomic, the component pointers are not: they are written before done is set
    // and read after it was seen and the thread has stopped.
    std::atomic<float> heights[2] {};
    juce::Component* components[2] {};

    struct Worker : public juce::Thread
    {
        explicit Worker (std::function<void()> f) : Thread ("code layout"), work (std::move (f)) {}
        void run() override { work(); }
        std::function<void()> work;
    };

    {
        Worker worker ([&]
        {
            // The second round has to reuse the component of the first, which the comparisons with
            // block->component check below.
            for (int i = 0; i < 2; ++i)
            {
                heights[i] = block->getHeightForWidth (600.0f);
                components[i] = block->createComponent (600);
            }

            done = true;
        });

        ASSERT_TRUE (worker.startThread());
        // pumpUntil and not waitFor: the worker needs the message thread's lock to build the
        // editor, and gets it only while messages are dispatched here.
        ASSERT_TRUE (test::pumpUntil ([&] { return done.load(); })) << "waited for the worker's layout";
        worker.stopThread (10000);
    }

    ASSERT_NE (block->component, nullptr);
    EXPECT_EQ (components[0], block->component.get());
    EXPECT_EQ (components[1], block->component.get());
    EXPECT_NE (block->component->getEditor(), nullptr);
    EXPECT_EQ (block->component->getWidth(), 600);
    // The block adds 20 to its component's preferred height. The same 20 is all that remains below
    // when no component could be built.
    EXPECT_FLOAT_EQ (heights[0].load(), (float) block->component->getPreferredHeight() + 20.0f);
    EXPECT_FLOAT_EQ (heights[1].load(), heights[0].load());

    MarkdownParser other ("");
    other.setNewText ("```cpp\nint a;\n```\n");
    MarkdownParser::CodeBlock* second = nullptr;

    for (auto* e : other.getElements())
        if (auto* b = dynamic_cast<MarkdownParser::CodeBlock*> (const_cast<MarkdownParser::Element*> (e)))
            second = b;

    ASSERT_NE (second, nullptr);
    std::atomic<bool> started { false };
    // Starts at a value no layout gives, so the 20 checked at the end proves that
    // getHeightForWidth returned and its result was stored.
    std::atomic<float> height { -1.0f };

    Worker stopped ([&]
    {
        started = true;
        height = second->getHeightForWidth (600.0f);
    });

    ASSERT_TRUE (stopped.startThread());
    // waitFor does not dispatch messages, which keeps the lock out of the worker's reach until it
    // is told to stop.
    ASSERT_TRUE (test::waitFor ([&] { return started.load(); })) << "waited for the worker to start";
    juce::Thread::sleep (20);
    stopped.signalThreadShouldExit();
    EXPECT_TRUE (stopped.waitForThreadToExit (1000)) << "the worker ended within a second of being asked";
    stopped.stopThread (10000);
    EXPECT_EQ (second->component, nullptr);
    EXPECT_FLOAT_EQ (height.load(), 20.0f);
}

// A thread that can never be asked to stop (no juce::Thread object, as a
// host's audio thread) lays a code block out while the message thread does
// not answer: it does not wait for the message manager's lock (JUCE's lock
// would spin for ever), builds no component and gives the height without
// one; the editor of a component made there is left out the same way.
TEST (MarkdownCodeComponentThreads, APlainThreadNeverWaitsForTheMessageThread)
{
    MarkdownParser page ("");
    page.setNewText ("```javascript\n" + linesOfCode (3) + "\n```\n");
    MarkdownParser::CodeBlock* block = nullptr;

    for (auto* e : page.getElements())
        if (auto* b = dynamic_cast<MarkdownParser::CodeBlock*> (const_cast<MarkdownParser::Element*> (e)))
            block = b;

    ASSERT_NE (block, nullptr);

    MarkdownParser other ("");
    // A second component, separate from the block, so that initialiseEditor is also tried directly
    // and not only through the block's layout.
    MarkdownCodeComponentBase c (2, linesOfCode (30), 15.0f, &other);
    std::atomic<bool> done { false };
    std::atomic<float> height { -1.0f };

    // The message thread (this one) waits in the deadline loop below and
    // dispatches nothing meanwhile.
    std::thread plain ([&]
    {
        // Both calls come before done is set, so a wait in either one runs into the deadline
        // below.
        height = block->getHeightForWidth (600.0f);
        c.initialiseEditor();
        done = true;
    });

    // A std::thread cannot be asked to stop, so a deadline of ten seconds tells a call that
    // returns from one that hangs.
    const auto returned = test::waitFor ([&] { return done.load(); }, 10000);
    ASSERT_TRUE (returned) << "the plain thread still waits for the message thread";
    // Joined before the checks, because block->component and the editor are plain pointers that
    // the other thread may have touched.
    plain.join();

    EXPECT_EQ (block->component, nullptr);
    EXPECT_FLOAT_EQ (height.load(), 20.0f);
    EXPECT_EQ (c.getEditor(), nullptr);
}

} // namespace
} // namespace vantor

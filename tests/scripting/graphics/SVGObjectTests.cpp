// The script object "SVG": a compressed document that draws once the message
// loop has parsed it, fitted again only into a new area; texts that never
// draw (and never ask for much memory); release before the parse.

#include "scripting/graphics/SVGObject.h"

#include "tests/sampler/module/MemoryBudget.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <zstd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vantor::test
{
namespace
{

using ScriptingObjects::SVGObject;

// A 100 x 100 document: a red square with a blue circle in it.
const char* const document = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">
  <rect x="0" y="0" width="100" height="100" fill="#ff0000"/>
  <circle cx="50" cy="50" r="30" fill="#0000ff"/>
</svg>)";

juce::Image render (SVGObject& svg, juce::Rectangle<float> area, int width = 200, int height = 100)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    svg.draw (g, area, 1.0f);
    return image;
}

bool isEmpty (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}

juce::File referenceImages()
{
    return juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/scripting/graphics/images");
}

// The header of a zstd frame that states a content of that many bytes,
// followed by one raw block just long enough for the size to be believable
// (a frame expands at most 32768 times): without the document bound the
// compressor would reserve the stated size.
juce::String frameStating (juce::uint64 bytes)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) 0xFD2FB528);
    out.writeByte ((char) 0xE0); // 8-byte content size, single segment
    out.writeInt64 ((juce::int64) bytes);

    const auto blockSize = (juce::uint32) (bytes / 32768 + 16);
    const auto blockHeader = (blockSize << 3) | 1; // raw, last
    out.writeByte ((char) (blockHeader & 0xff));
    out.writeByte ((char) ((blockHeader >> 8) & 0xff));
    out.writeByte ((char) ((blockHeader >> 16) & 0xff));
    out.writeRepeatedByte (0, blockSize);

    const auto frame = out.getMemoryBlock();
    EXPECT_EQ (ZSTD_getFrameContentSize (frame.getData(), frame.getSize()), bytes);
    return frame.toBase64Encoding();
}

} // namespace

TEST (SVGObject, AValidDocumentDrawsOnlyAfterTheMessageLoopParsedIt)
{
    juce::ReferenceCountedObjectPtr<SVGObject> svg (new SVGObject (nullptr, SVGObject::compressDocument (document)));
    EXPECT_EQ (svg->getObjectName().toString(), "SVG");
    EXPECT_EQ (svg->getObjectClassName().toString(), "SVG");

    const juce::Rectangle<float> square (0, 0, 100, 100);
    EXPECT_TRUE (isEmpty (render (*svg, square)));
    ASSERT_TRUE (pumpUntil ([&] { return svg->isReady(); })) << "the parse on the message thread";

    // Drawn into a wide area: fitted once, centred, proportions kept.
    const juce::Rectangle<float> wide (0, 0, 200, 100);
    const auto image = render (*svg, wide);
    EXPECT_EQ (svg->getNumFits(), 1);
    EXPECT_EQ (image.getPixelAt (100, 50), juce::Colour (0xff0000ff));
    EXPECT_EQ (image.getPixelAt (55, 5), juce::Colour (0xffff0000));
    EXPECT_EQ (image.getPixelAt (145, 95), juce::Colour (0xffff0000));
    EXPECT_EQ (image.getPixelAt (45, 50).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (155, 50).getAlpha(), 0);

    // Compared with the stored picture: per channel within 8, at most 0.5 %
    // of the pixels outside.
    EXPECT_EQ (checkAgainstReference (image, referenceImages(), testHome(), "svg-centred-in-wide-area"), "");

    // The same area again: no new fit; a new area fits again.
    render (*svg, wide);
    EXPECT_EQ (svg->getNumFits(), 1);
    const auto small = render (*svg, { 10, 10, 20, 20 });
    EXPECT_EQ (svg->getNumFits(), 2);
    EXPECT_EQ (small.getPixelAt (20, 20), juce::Colour (0xff0000ff));
    EXPECT_EQ (small.getPixelAt (40, 40).getAlpha(), 0);
}

// As vector editors export it: a declaration, a comment and a document
// type before the element.
TEST (SVGObject, ADocumentWithTheHeaderOfAnEditorDraws)
{
    const juce::String exported = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- Generator: an editor -->\n"
                                                "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                                                "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n")
                                  + document;

    juce::ReferenceCountedObjectPtr<SVGObject> svg (new SVGObject (nullptr, SVGObject::compressDocument (exported)));
    ASSERT_TRUE (pumpUntil ([&] { return svg->isReady(); })) << "the parse of the exported document";
    EXPECT_EQ (render (*svg, { 0, 0, 200, 100 }).getPixelAt (100, 50), juce::Colour (0xff0000ff));

    // A shape drawn through a short chain of "use" links.
    juce::ReferenceCountedObjectPtr<SVGObject> linked (new SVGObject (nullptr, SVGObject::compressDocument (
        R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="100" height="100">)"
        R"(<defs><rect id="r" width="100" height="100" fill="#00ff00"/><use id="u" xlink:href="#r"/></defs>)"
        R"(<use xlink:href="#u"/></svg>)")));
    ASSERT_TRUE (pumpUntil ([&] { return linked->isReady(); })) << "the parse of the linked document";
    EXPECT_EQ (render (*linked, { 0, 0, 100, 100 }).getPixelAt (50, 50).getAlpha(), 255); // filled as the last "use" says
}

TEST (SVGObject, TextsThatAreNoCompressedDocumentNeverDraw)
{
    const juce::String texts[] = {
        "", "garbage", "4000000000.abc", "12.", SVGObject::compressDocument ("<svg unclosed"),
        SVGObject::compressDocument ("<!DOCTYPE svg [<!ENTITY a \"aaaa\">]><svg>&a;</svg>"),
        // "use" links in a cycle, through a group and a second element.
        SVGObject::compressDocument ("<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\"><use id=\"a\" xlink:href=\"#a\"/></svg>"),
        SVGObject::compressDocument ("<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\"><g><use id=\"a\" xlink:href=\"#b\"/></g>"
                                     "<use id=\"b\" xlink:href=\"#a\"/></svg>"),
        frameStating (SVGObject::maxDocumentBytes + 1)
    };

    const ScopedMisuseTexts misuse;
    juce::Array<juce::ReferenceCountedObjectPtr<SVGObject>> objects;

    for (const auto& text : texts)
        objects.add (new SVGObject (nullptr, text));

    pumpFor (100);

    for (int i = 0; i < objects.size(); ++i)
    {
        EXPECT_FALSE (objects[i]->isReady()) << i;
        EXPECT_TRUE (isEmpty (render (*objects[i], { 0, 0, 100, 100 }))) << i;
    }

    EXPECT_TRUE (ScopedMisuseTexts::texts().isEmpty());
}

// The document's bytes are read as text only once they are well-formed
// UTF-8: a sequence cut short at the end, or an overlong one (JUCE's
// checks pass "\xE0\x80\x80", whose copies then end in a cut sequence),
// made every walk over the text step past its end.
TEST (SVGObject, ADocumentThatIsNoWellFormedUtf8IsRefusedBeforeItIsRead)
{
    const auto frameOf = [] (const std::string& bytes)
    {
        juce::MemoryBlock frame (ZSTD_compressBound (bytes.size()));
        const auto size = ZSTD_compress (frame.getData(), frame.getSize(), bytes.data(), bytes.size(), 1);
        EXPECT_FALSE (ZSTD_isError (size));
        frame.setSize (size);
        return frame.toBase64Encoding();
    };

    const std::string open = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">";
    const std::string shut = "<rect width=\"10\" height=\"10\"/></svg>";

    for (const auto& bytes : { open + shut + "\xE0", open + shut + "\xC3", open + "<!-- \xE0\x80\x80 -->" + shut,
                               open + "<!-- \xF8\x88\x80\x80\x80 -->" + shut, open + "<!-- \xED\xA0\x80 -->" + shut,
                               std::string (":\xE0\x80\x80") })
    {
        SCOPED_TRACE (juce::String::toHexString (bytes.data(), (int) bytes.size()));
        EXPECT_TRUE (SVGObject::expandDocument (frameOf (bytes)).isEmpty());

        const juce::ReferenceCountedObjectPtr<SVGObject> svg (new SVGObject (nullptr, frameOf (bytes)));
        EXPECT_FALSE (svg->isParsePosted());
    }

    // Characters beyond ASCII, well formed, are read.
    const juce::ReferenceCountedObjectPtr<SVGObject> svg (new SVGObject (nullptr, frameOf (open + "<!-- \xC3\xA9\xE2\x82\xAC -->" + shut)));
    EXPECT_TRUE (svg->isParsePosted());
}

TEST (SVGObject, HostileTextsAllocateWithinASmallBudget)
{
    // The base-64 count asks for gigabytes, the frame for more than the
    // document bound (each refused before anything of that size is made).
    const auto bigFrame = frameStating ((juce::uint64) 1000 << 20);

    expectWithinMemoryBudget (24 << 20, [bigFrame]() -> juce::String
    {
        const juce::ReferenceCountedObjectPtr<SVGObject> a (new SVGObject (nullptr, "4000000000.abc"));
        const juce::ReferenceCountedObjectPtr<SVGObject> b (new SVGObject (nullptr, bigFrame));
        return a->isReady() || b->isReady() ? "an image was made" : "";
    });
}

// JUCE's reader refits a group after each child it adds: 40,000 siblings
// held the message thread 13 s, 250,000 minutes. A document of more
// elements than the bound is refused on the script's thread before it is
// parsed, and the console names the bound.
TEST (SVGObject, ADocumentOfMoreElementsThanTheBoundIsRefusedBeforeItIsParsed)
{
    ScriptTestController mc;
    ContentTestModule module { &mc };

    // Groups of 128 rectangles, a last group of lastGroup and loose ones.
    const auto document = [] (int numGroups, int lastGroup, int looseRects)
    {
        const char* rect = "<rect width=\"100\" height=\"100\" fill=\"#00ff00\"/>";
        juce::MemoryOutputStream text;
        text << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">";

        const auto group = [&] (int n)
        {
            text << "<g>";

            for (int r = 0; r < n; ++r)
                text << rect;

            text << "</g>";
        };

        for (int g = 0; g < numGroups; ++g)
            group (128);

        if (lastGroup > 0)
            group (lastGroup);

        for (int r = 0; r < looseRects; ++r)
            text << rect;

        text << "</svg>";
        return SVGObject::compressDocument (text.toString());
    };

    const auto console = [&mc]
    {
        mc.getConsoleHandler().handleAsyncUpdate();
        return mc.getConsoleHandler().getConsoleData().getAllContent();
    };

    // 250,001 elements: refused in the constructor, on the script's thread
    // (the console has it before the message loop ran), and never handed to
    // the parse.
    const auto huge = document (0, 0, 250000);
    juce::ReferenceCountedObjectPtr<SVGObject> refused (new SVGObject (&module, huge));
    EXPECT_FALSE (refused->isParsePosted());
    EXPECT_TRUE (console().contains ("SVG refused: more than 8192 elements (it has 250001)")) << console();

    pumpFor (100);
    EXPECT_FALSE (refused->isReady());

    // The bound itself is parsed (the root, 64 groups, 8127 rectangles);
    // one element more is not.
    ASSERT_EQ (SVGObject::maxElements, 1 + 64 + 63 * 128 + 63);
    juce::ReferenceCountedObjectPtr<SVGObject> atBound (new SVGObject (&module, document (63, 63, 0)));
    juce::ReferenceCountedObjectPtr<SVGObject> justOver (new SVGObject (&module, document (63, 64, 0)));
    EXPECT_TRUE (atBound->isParsePosted());
    EXPECT_FALSE (justOver->isParsePosted());

    ASSERT_TRUE (pumpUntil ([&] { return atBound->isReady(); }, 20000)) << "the parse of a document at the bound";
    EXPECT_EQ (render (*atBound, { 0, 0, 100, 100 }).getPixelAt (50, 50), juce::Colour (0xff00ff00));
    EXPECT_FALSE (justOver->isReady());
    EXPECT_TRUE (console().contains ("(it has 8193)")) << console();
}

// JUCE's reader rounds the bounds of the parts it makes to integers without
// a check (a coordinate of 1e30 is undefined there), and its rasteriser the
// coordinates it draws: a document with a number beyond maxImagePosition
// stays empty, without a report. Colours are no numbers; a large image
// within the bound is fitted.
TEST (SVGObject, ADocumentWithNumbersBeyondTheRasterisersRangeNeverDraws)
{
    const juce::String svg ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">");
    const juce::String unusable[] = {
        svg + "<path d=\"M 0 0 L 1e39 0 L 0 100 Z\" fill=\"#ff0000\"/></svg>",
        svg + "<path d=\"M0,0L3e9,0L0-2e9Z\" fill=\"#ff0000\"/></svg>",
        svg + "<g transform=\"scale(1e30)\"><rect width=\"10\" height=\"10\" fill=\"#ff0000\"/></g></svg>",
        svg + "<rect width=\"100\" height=\"100\" style=\"fill:#ff0000;stroke:#000000;stroke-width:1e39\"/></svg>",
        // Character references the reader turns into a number's characters.
        svg + "<path d=\"M 0 0 L &#49;e30 0 L 0 100 Z\" fill=\"#ff0000\"/></svg>",
        svg + "<path d=\"M 0 0 L 1&#x65;30 0 L 0 100 Z\" fill=\"#ff0000\"/></svg>",
        svg + "<path d=\"M 0 0 L 1&#46;0e30 0 L 0 100 Z\" fill=\"#ff0000\"/></svg>",
        // Exponents beyond the reader's int (it multiplies them up without a
        // check), either sign, also behind zeros.
        svg + "<path d=\"M 0 0 L 1e6666666666 0 L 0 100 Z\" fill=\"#ff0000\"/></svg>",
        svg + "<path d=\"M 0 0 L 1e-00006666666666 0 L 0 100 Z\" fill=\"#ff0000\"/></svg>",
    };

    juce::Array<juce::ReferenceCountedObjectPtr<SVGObject>> objects;

    for (const auto& text : unusable)
        objects.add (new SVGObject (nullptr, SVGObject::compressDocument (text)));

    juce::ReferenceCountedObjectPtr<SVGObject> far (new SVGObject (nullptr, SVGObject::compressDocument (
        svg + "<path d=\"M -1000000 -1000000 L 1000000 -1000000 L 1000000 1000000 L -1000000 1000000 Z\" fill=\"#1e9999\"/>"
              "<text>&#169;&#x41;&amp;</text></svg>")));
    ASSERT_TRUE (pumpUntil ([&] { return far->isReady(); })) << "the parse of the far image";
    pumpFor (100);

    for (int i = 0; i < objects.size(); ++i)
    {
        EXPECT_FALSE (objects[i]->isReady()) << i;
        EXPECT_TRUE (isEmpty (render (*objects[i], { 0, 0, 100, 100 }))) << i;
    }

    EXPECT_EQ (render (*far, { 0, 0, 100, 100 }).getPixelAt (50, 50), juce::Colour (0xff1e9999));
}

TEST (SVGObject, ReleasingTheObjectBeforeTheParseRanIsHarmless)
{
    for (int i = 0; i < 8; ++i)
    {
        juce::ReferenceCountedObjectPtr<SVGObject> svg (new SVGObject (nullptr, SVGObject::compressDocument (document)));
        svg = nullptr;
    }

    // A later object is parsed after the jobs of the released ones ran.
    juce::ReferenceCountedObjectPtr<SVGObject> later (new SVGObject (nullptr, SVGObject::compressDocument (document)));
    EXPECT_TRUE (pumpUntil ([&] { return later->isReady(); })) << "the parse of the living object";
}

} // namespace vantor::test

namespace vantor::test
{

// Made and released on a thread of its own, as a script thread does: the
// parse still runs on the message thread, and the parsed drawable of an
// object released there goes on the message thread.
TEST (SVGObjectThreads, MadeAndReleasedOnAnotherThread)
{
    const auto text = ScriptingObjects::SVGObject::compressDocument (document);
    juce::ReferenceCountedObjectPtr<ScriptingObjects::SVGObject> kept;

    std::thread maker ([&]
    {
        juce::ReferenceCountedObjectPtr<ScriptingObjects::SVGObject> dropped (new ScriptingObjects::SVGObject (nullptr, text));
        kept = new ScriptingObjects::SVGObject (nullptr, text);
        dropped = nullptr;
    });

    maker.join();
    ASSERT_TRUE (pumpUntil ([&] { return kept->isReady(); })) << "the parse of the kept object";

    std::thread releaser ([&] { kept = nullptr; });
    releaser.join();
    pumpFor (20);
    EXPECT_EQ (kept, nullptr);
}

} // namespace vantor::test

namespace vantor::test
{

// A script thread that makes and drops images while the message loop runs
// their parses: the posted parse may find its object going at any moment.
TEST (SVGObjectThreads, ReleasedOnAnotherThreadWhileTheLoopParses)
{
    const auto text = ScriptingObjects::SVGObject::compressDocument (document);
    std::atomic<bool> done { false };

    std::thread script ([&]
    {
        for (int i = 0; i < 200; ++i)
        {
            juce::ReferenceCountedObjectPtr<ScriptingObjects::SVGObject> svg (new ScriptingObjects::SVGObject (nullptr, text));

            // Drops it after 0 to 600 microseconds of yielding: the image goes
            // before, during or after its parse. (A count of up to 1200 yields
            // took the 200 images past the deadline on a busy machine, where
            // each yield hands the processor to every other runnable thread.)
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds ((i % 7) * 100);

            while (std::chrono::steady_clock::now() < until)
                std::this_thread::yield();

            svg = nullptr;
        }

        done = true;
    });

    const bool finished = pumpUntil ([&] { return done.load(); }, 20000);
    script.join();
    ASSERT_TRUE (finished) << "the script thread's 200 images";
    pumpFor (50);
}

} // namespace vantor::test

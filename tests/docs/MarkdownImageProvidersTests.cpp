// The image providers: the placeholder, file images fitted to a width, SVG
// drawings within a bounded size, icons from the shared path pool, web
// images downloaded once into their cache folder, the registration order
// and clones.

#include "docs/parser/MarkdownImageProviders.h"
#include "tests/support/counting/HeapCounting.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>

namespace vantor
{
namespace
{

using Parser = MarkdownParser;

// Scratch tree for one test. Providers get `root` as their folder, while `base` one level above
// leaves room for cache folders beside it and for noticing files that land outside. Links from
// link() carry the same root, so they resolve against the files written here. The destructor
// removes the whole tree.
struct ImageFolder
{
    // createDirectory() also makes missing parents, so this creates `base` as well.
    ImageFolder() { root.createDirectory(); }
    ~ImageFolder() { base.deleteRecursively(); }

    // The size is the source size that the fitting tests calculate with. The ASSERT inside only
    // leaves this helper when it fails, so the calling test runs on and fails again where it reads
    // the image.
    void writePng (const juce::String& path, int w, int h, juce::Colour c = juce::Colours::red)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        image.clear (image.getBounds(), c);
        const auto f = root.getChildFile (path);
        f.getParentDirectory().createDirectory();
        // A FileOutputStream opened on an existing file appends to it. Without the delete, a
        // second write to the same path would leave the old picture at the front of the file.
        f.deleteFile();
        juce::FileOutputStream out (f);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    void write (const juce::String& path, const juce::String& text)
    {
        const auto f = root.getChildFile (path);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text);
    }

    MarkdownLink link (const juce::String& text) const { return MarkdownLink (root, text); }

    // Picks a name that does not exist yet, so leftovers of another run are not reused. It has to
    // be declared before `root`, whose initialiser reads it.
    const juce::File base { juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("images", "") };
    const juce::File root { base.getChildFile ("root") };
};

// Wraps shapes in an svg element without width, height or viewBox, so the size of the drawing can
// only come from the shapes in the body.
juce::String svg (const juce::String& body)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\">" + body + "</svg>";
}

// Turns an image into text such as "400x100", or "none" for an invalid one, so a table can expect
// sizes and missing images in one column and a failure prints both readably.
juce::String sizeOf (const juce::Image& image)
{
    return image.isValid() ? juce::String (image.getWidth()) + "x" + juce::String (image.getHeight()) : "none";
}

TEST (MarkdownImageProviders, ThePlaceholderIsAGreyEmptyBox)
{
    MarkdownParser parser ("");
    // No provider has been added and the link has no root, so only what a new parser brings along
    // can answer.
    const MarkdownLink link (juce::File(), "/images/a.png");

    const auto image = parser.getImageForLink (link, 200.0f);
    ASSERT_EQ (sizeOf (image), "200x40");

    // Opposite corners show the black border, and the two points at mid-height show the grey fill
    // left and right of the text.
    EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), 0xff000000u);
    EXPECT_EQ (image.getPixelAt (199, 39).getARGB(), 0xff000000u);
    EXPECT_EQ (image.getPixelAt (5, 20).getARGB(), 0xff808080u);
    EXPECT_EQ (image.getPixelAt (190, 20).getARGB(), 0xff808080u);

    // "Empty" in black in the middle, nothing of it near the edges.
    auto darkIn = [&image] (juce::Rectangle<int> r)
    {
        // Counts pixels of brightness below 0.25. The fill 0x808080 lies near 0.5 and is not
        // counted, black text is. The side rectangles start at 2 and end at 198, which keeps the
        // black border out of the count.
        int n = 0;

        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() < 0.25f)
                    ++n;

        return n;
    };

    EXPECT_GT (darkIn ({ 70, 10, 60, 20 }), 20);
    EXPECT_EQ (darkIn ({ 2, 2, 50, 36 }), 0);
    EXPECT_EQ (darkIn ({ 148, 2, 50, 36 }), 0);

    // Widths that cannot size an image give an invalid image instead of a placeholder, and that
    // includes NaN, which a plain "w <= 0" comparison would let through.
    for (const float w : { 0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        EXPECT_FALSE (parser.getImageForLink (link, w).isValid()) << w;
}

TEST (MarkdownImageProviders, FileImagesAreFittedToTheWidthNeverEnlarged)
{
    ImageFolder folder;
    folder.writePng ("images/wide.png", 800, 200);
    // Only 4 pixels high, so that scaling it down takes the height below the smallest side the
    // provider gives.
    folder.writePng ("images/flat.png", 100, 4);
    folder.writePng ("images/small.png", 40, 30);
    folder.write ("images/broken.png", "not a png at all");
    // Well-formed XML whose outer element is not an svg, so it tests the kind of document and not
    // the XML parsing.
    folder.write ("images/page.svg", "<html><body/></html>");
    folder.write ("images/doubled.svg", svg ("<rect x=\"0\" y=\"0\" width=\"200\" height=\"100\" fill=\"#ff0000\"/>"));
    folder.write ("images/thin.svg", svg ("<rect x=\"0\" y=\"0\" width=\"0\" height=\"100\" fill=\"#ff0000\"/>"));
    folder.write ("images/nothing.svg", svg (""));
    // A "use" that names itself (JUCE's reader would recurse without end),
    // a number beyond any placeable position, and bytes that are no UTF-8.
    folder.write ("images/loop.svg", svg ("<rect x=\"0\" y=\"0\" width=\"20\" height=\"10\"/>"
                                           "<use id=\"a\" xlink:href=\"#a\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"/>"));
    folder.write ("images/far.svg", svg ("<rect x=\"1e30\" y=\"0\" width=\"20\" height=\"10\"/>"));
    {
        // The array ends with the literal's terminating zero, which "sizeof (bytes) - 1" keeps out
        // of the file. The text is written as raw data because a juce::String could not carry the
        // two invalid bytes unchanged.
        const char bytes[] = "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"20\" height=\"10\"/>\xff\xfe</svg>";
        folder.root.getChildFile ("images/bytes.svg").replaceWithData (bytes, sizeof (bytes) - 1);
    }

    // A PNG whose header is intact and whose data is damaged.
    {
        folder.writePng ("images/damaged.png", 64, 64);
        juce::MemoryBlock data;
        folder.root.getChildFile ("images/damaged.png").loadFileAsData (data);

        // The PNG signature and header chunk take the first 33 bytes and the closing IEND chunk
        // the last 12. Starting at 60 and stopping 12 before the end leaves both intact, so the
        // file is recognised as a PNG of 64x64 and fails only when its data is decoded. XOR with a
        // value other than zero changes each byte it touches.
        for (size_t i = 60; i < data.getSize() - 12; ++i)
            static_cast<char*> (data.getData())[i] ^= (char) 0x5a;

        folder.root.getChildFile ("images/damaged.png").replaceWithData (data.getData(), data.getSize());
    }

    // Without a parser the provider is asked directly, so "none" means that it gave no image
    // itself. Through a parser the placeholder would hide that.
    Parser::FileBasedImageProvider provider (nullptr, folder.root);

    // The height follows the width: 800x200 at 400 gives 400x100, and at 1000 it stays 800x200.
    // Each side of a bitmap is at least 10, so 100x4 at 50 would be 50x2 and becomes 50x10. Size
    // data in the link comes first: ":50%" of 600 is 300 and gives 300x75, ":200px" gives 200x50.
    // For a drawing only the width is raised: 200x100 at 5 becomes 10x5, with the height still
    // following the ratio.
    const struct
    {
        const char* link;
        float width;
        const char* size;
    } cases[] = {
        { "images/wide.png", 400.0f, "400x100" },
        { "images/wide.png", 1000.0f, "800x200" },
        { "images/wide.png", 800.0f, "800x200" },
        { "images/flat.png", 50.0f, "50x10" },
        { "images/small.png", 5.0f, "10x10" },
        { "images/wide.png:50%", 600.0f, "300x75" },
        { "images/wide.png:200px", 600.0f, "200x50" },
        { "images/wide.png", 0.0f, "none" },
        { "images/doubled.svg", 200.0f, "200x100" },
        { "images/doubled.svg", 5.0f, "10x5" },
        { "images/thin.svg", 200.0f, "none" },
        { "images/nothing.svg", 200.0f, "none" },
        { "images/page.svg", 200.0f, "none" },
        { "images/broken.png", 200.0f, "none" },
        { "images/damaged.png", 200.0f, "none" },
        { "images/loop.svg", 200.0f, "none" },
        { "images/far.svg", 200.0f, "none" },
        { "images/bytes.svg", 200.0f, "none" },
        { "images/missing.png", 200.0f, "none" },
        { "https://example.org/wide.png", 200.0f, "none" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (sizeOf (provider.getImage (folder.link (c.link), c.width)), c.size) << c.link << " at " << c.width;

    // The drawing fills its image.
    const auto doubled = provider.getImage (folder.link ("images/doubled.svg"), 200.0f);
    EXPECT_EQ (doubled.getPixelAt (100, 50).getARGB(), 0xffff0000u);

    // What the file provider does not answer, the placeholder does.
    MarkdownParser parser ("");
    // The clone belongs to this parser, while the original stays usable on its own. The parser
    // receives a raw pointer that the test does not delete.
    parser.addImageProvider (provider.clone (&parser));

    // A width of 120 gives 120x40 for all three, which is the placeholder's fixed height and not a
    // size fitted from a file.
    for (const auto* name : { "images/broken.png", "images/page.svg", "images/thin.svg" })
        EXPECT_EQ (sizeOf (parser.getImageForLink (folder.link (name), 120.0f)), "120x40") << name;
}

// At 800 wide, a 1x1000 outline would ask for 800000 rows. The test checks the size of the result
// and also the largest block of memory requested on the way, since a huge buffer that is cropped
// afterwards would give the same image.
TEST (MarkdownImageProviders, AnOutlineFarHigherThanWideStaysWithinTheLargestSide)
{
    ImageFolder folder;
    folder.write ("images/tower.svg", svg ("<rect x=\"0\" y=\"0\" width=\"1\" height=\"1000\" fill=\"#00ff00\"/>"));
    Parser::FileBasedImageProvider provider (nullptr, folder.root);
    const auto link = folder.link ("images/tower.svg");

    // Both results are declared outside the block, so they outlive the counting scope and the
    // checks below run uncounted.
    juce::Image image;
    unsigned long largest = 0;

    {
        // The reset comes first, so a larger request made earlier, for instance while writing the
        // file, cannot be taken for one made by getImage().
        test::resetLargestCountedRequest();
        const test::ScopedCounting counting;
        image = provider.getImage (link, 800.0f);
        largest = test::getLargestCountedRequest();
    }

    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 800);
    EXPECT_EQ (image.getHeight(), MarkdownImages::maxImageSide);

    // The drawing is fitted into the box: its column stands in the middle.
    EXPECT_EQ (image.getPixelAt (400, 8000).getARGB(), 0xff00ff00u);
    // With a largest side of 16384, as the band case below shows, the scale is 16384 / 1000, so
    // the column is about 16 pixels wide around x = 400. A point at x = 10 lies in the transparent
    // margin; stretching the drawing to the box would have coloured it.
    EXPECT_EQ (image.getPixelAt (10, 8000).getAlpha(), 0);

#if CORVANE_COUNTING_HOOKS
    // Four bytes per ARGB pixel: 800 * 16384 * 4 is 52428800 bytes. The lower bound proves that
    // the counter saw the image being allocated, without which the upper bound would mean nothing.
    // The upper bound leaves 64 KB for what the allocation adds around the pixels.
    const unsigned long imageBytes = 800ul * (unsigned long) MarkdownImages::maxImageSide * 4ul;
    EXPECT_GE (largest, imageBytes);
    EXPECT_LE (largest, imageBytes + 65536ul);
#else
    (void) largest;
#endif

    // Wider than the largest side: both sides held.
    EXPECT_EQ (sizeOf (MarkdownImages::renderDrawable (nullptr, 100.0f)), "none");
    // A 100x10 outline asked for at 1e9 is held at 16384 wide, and a tenth of that, 1638.4, gives
    // the height 1638.
    folder.write ("images/band.svg", svg ("<rect x=\"0\" y=\"0\" width=\"100\" height=\"10\"/>"));
    EXPECT_EQ (sizeOf (provider.getImage (folder.link ("images/band.svg"), 1.0e9f)), "16384x1638");
}

// Knows one name. For the others it returns an empty path, which is how a factory tells the pool
// that it has no such icon.
struct SquareIcons : public PathFactory
{
    juce::String getId() const override { return "Test Icons"; }

    juce::Path createPath (const juce::String& name) const override
    {
        juce::Path p;

        // A filled square covers the whole icon once scaled, so the middle pixel is sure to have
        // the icon colour.
        if (name == "star")
            p.addRectangle (0.0f, 0.0f, 4.0f, 4.0f);

        return p;
    }
};

// Runs the same link first against an empty pool and then against one with a factory. The inner
// block matters: its parser and provider are gone before the second part starts.
TEST (MarkdownImageProviders, IconsComeFromTheSharedPathPool)
{
    const auto link = MarkdownLink::fromTextWithoutRoot ("/images/icon_star:32px");
    const auto unknown = MarkdownLink::fromTextWithoutRoot ("/images/icon_moon:32px");
    // The provider answers icon links only, so a link of another type would make the later "no
    // image" checks pass for the wrong reason.
    ASSERT_EQ (link.getType(), MarkdownLink::Icon);

    {
        // Without factories the pool answers nothing, and the placeholder
        // stands in.
        MarkdownParser parser ("");
        // The parser takes the provider over; the raw pointer is kept to reach the pool and is
        // good only while that parser lives.
        auto* icons = new Parser::GlobalPathProvider (&parser);
        parser.addImageProvider (icons);
        EXPECT_TRUE (icons->getPool().factories.isEmpty());
        EXPECT_FALSE (icons->getImage (link, 600.0f).isValid());
        // 600x40 is the placeholder across the full width. A found icon would be 32x32, as the
        // second part shows.
        EXPECT_EQ (sizeOf (parser.getImageForLink (link, 600.0f)), "600x40");
    }

    MarkdownParser parser ("");
    auto* icons = new Parser::GlobalPathProvider (&parser);
    parser.addImageProvider (icons);
    // The factory is added after the provider was registered and is still found, so the pool is
    // searched when an image is asked for.
    icons->getPool().factories.add (new SquareIcons());

    const auto image = parser.getImageForLink (link, 600.0f);
    ASSERT_EQ (sizeOf (image), "32x32");
    EXPECT_EQ (image.getPixelAt (16, 16).getARGB(), Parser::GlobalPathProvider::iconColour);

    // The link's 32px is an upper limit: 20 pixels of room give 20x20, and 3 pixels are raised to
    // the smallest side of 10.
    EXPECT_EQ (sizeOf (icons->getImage (link, 20.0f)), "20x20");
    EXPECT_EQ (sizeOf (icons->getImage (link, 3.0f)), "10x10");
    // The factory's empty path for "moon" ends as an invalid image, not as a blank 32x32 one, so a
    // parser can go on to its next provider.
    EXPECT_FALSE (icons->getImage (unknown, 600.0f).isValid());
    EXPECT_FALSE (icons->getImage (MarkdownLink::fromTextWithoutRoot ("/images/a.png"), 600.0f).isValid());

    // A clone shares the pool; the pool goes with the last provider.
    std::unique_ptr<Parser::ImageProvider> clone (icons->clone (nullptr));
    // Compares addresses, since two separate pools with equal contents would not be sharing. The
    // cast to a reference throws if the clone is of another kind, which fails the test.
    EXPECT_EQ (&dynamic_cast<Parser::GlobalPathProvider&> (*clone).getPool(), &icons->getPool());
}

// A provider that says when it is asked.
struct AskedProvider : public Parser::ImageProvider
{
    // Keeps a reference to the log, so the log has to outlive the provider and with it the parser
    // that owns the provider.
    AskedProvider (juce::StringArray& l, int p) : ImageProvider (nullptr), log (l), priority (p) {}

    int getPriority() const override { return priority; }
    // The id is built from the priority, for example "p5", so the four providers in one parser
    // have four different ids.
    juce::Identifier getId() const override { return "p" + juce::String (priority); }

    juce::Image getImage (const MarkdownLink&, float) override
    {
        log.add (juce::String (priority));
        // An invalid image means "not mine", so the parser moves on. A valid one would end the
        // search and leave lower priorities out of the log.
        return {};
    }

    juce::StringArray& log;
    int priority;
};

TEST (MarkdownImageProviders, ProvidersAreAskedByPriorityInEveryOrderOfRegistration)
{
    {
        MarkdownParser parser ("");
        // A new parser already holds the placeholder. Adding a second one leaves the count at 1.
        parser.addImageProvider (new Parser::ImageProvider (&parser));
        EXPECT_EQ (parser.getNumImageProviders(), 1);
    }

    // Must start in ascending order: next_permutation() steps through the orders lexicographically
    // and returns false after the last, so a different start would skip the orders before it.
    // Sorted, it visits all 4! = 24, which the count after the loop confirms.
    std::array<int, 4> priorities { 0, 1, 3, 5 };
    int orders = 0;

    do
    {
        SCOPED_TRACE (juce::String (priorities[0]) + juce::String (priorities[1]) + juce::String (priorities[2]) + juce::String (priorities[3]));
        // Declared before the parser, so it is destroyed after the providers that refer to it.
        juce::StringArray log;
        MarkdownParser parser ("");
        // Removes the built-in placeholder, which could answer with a valid image before all four
        // test providers have been asked.
        parser.clearResolversAndProviders();

        for (const auto p : priorities)
            parser.addImageProvider (new AskedProvider (log, p));

        // The returned image is of no interest; the call is made for the entries it leaves in the
        // log.
        parser.getImageForLink (MarkdownLink::fromTextWithoutRoot ("/a.png"), 100.0f);
        EXPECT_EQ (log.joinIntoString (","), "5,3,1,0");
        ++orders;
    } while (std::next_permutation (priorities.begin(), priorities.end()));

    EXPECT_EQ (orders, 24);

    // The system's kinds and their places.
    const juce::File someFolder (juce::File::getSpecialLocation (juce::File::tempDirectory));
    MarkdownParser parser ("");
    parser.addImageProvider (new Parser::FileBasedImageProvider (&parser, someFolder));
    parser.addImageProvider (new Parser::GlobalPathProvider (&parser));
    // The placeholder plus the two added here.
    EXPECT_EQ (parser.getNumImageProviders(), 3);
    EXPECT_EQ (Parser::URLImageProvider (juce::File(), nullptr).getPriority(), 3);
    EXPECT_EQ (Parser::URLImageProvider (juce::File(), nullptr).getId().toString(), "URLImageProvider");
}

TEST (MarkdownImageProviders, ClonedProvidersKeepTheirFolders)
{
    ImageFolder folder;
    folder.writePng ("images/wide.png", 800, 200);

    const Parser::FileBasedImageProvider files (nullptr, folder.root);
    MarkdownParser parser ("");
    // Held by a unique_ptr until release() hands it to the parser below, so it is not leaked if
    // the cast between them throws.
    std::unique_ptr<Parser::ImageProvider> clone (files.clone (&parser));
    EXPECT_EQ (dynamic_cast<Parser::FileBasedImageProvider&> (*clone).root, folder.root);
    parser.addImageProvider (clone.release());
    EXPECT_EQ (sizeOf (parser.getImageForLink (folder.link ("images/wide.png"), 400.0f)), "400x100");

    const auto cache = folder.base.getChildFile ("cache/images/web");
    const Parser::URLImageProvider web (cache, nullptr);
    // The constructor makes the cache folder with its parents: nothing else here creates
    // "cache/images/web".
    EXPECT_TRUE (cache.isDirectory());
    std::unique_ptr<Parser::ImageProvider> webClone (web.clone (&parser));
    EXPECT_EQ (dynamic_cast<Parser::URLImageProvider&> (*webClone).imageDirectory, cache);
}

//==============================================================================
// The web provider's downloads go through the loopback server: the process's
// requests are sent to it as their proxy, so a link keeps its plain address
// ("http://127.0.0.1/x.png") and no request leaves the machine.
struct ProxiedServer
{
    // `server` is a member and so already has its port when this body runs. The old values are
    // remembered before anything changes. Only http_proxy is set, so tests need plain http
    // addresses to reach the server.
    ProxiedServer()
    {
        remember ("http_proxy");
        remember ("no_proxy");
        remember ("NO_PROXY");
        setenv ("http_proxy", ("http://127.0.0.1:" + juce::String (server.getPort())).toRawUTF8(), 1);
        unsetenv ("no_proxy");
        unsetenv ("NO_PROXY");
    }

    // Runs before the members are destroyed, so the environment is restored while the server still
    // exists. The environment belongs to the whole process, hence two of these must be destroyed
    // in reverse order of creation.
    ~ProxiedServer()
    {
        for (const auto& [name, value] : saved)
        {
            // A variable that was not set is removed again and not set to an empty text, which
            // other code could read as a setting.
            if (value.has_value())
                setenv (name.toRawUTF8(), value->toRawUTF8(), 1);
            else
                unsetenv (name.toRawUTF8());
        }
    }

    void remember (const char* name)
    {
        const auto* v = std::getenv (name);
        // The text is copied, since the pointer from getenv() may no longer be valid after a later
        // setenv() or unsetenv().
        saved.push_back ({ name, v != nullptr ? std::optional<juce::String> (v) : std::nullopt });
    }

    // Encodes a picture in memory to serve as the body of a route; its size is what the fitting
    // checks start from.
    static juce::MemoryBlock png (int w, int h)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        image.clear (image.getBounds(), juce::Colours::blue);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        return out.getMemoryBlock();
    }

    test::LoopbackHttpServer server;
    std::vector<std::pair<juce::String, std::optional<juce::String>>> saved;
};

// Lists a tree so that it can be compared before and after a call. Folders are included, so a
// stray empty folder shows as well, and the names are sorted because the search promises no order.
juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
        names.add (f.getRelativePathFrom (folder));

    names.sort (false);
    return names;
}

TEST (MarkdownImageProviders, WebImagesAreDownloadedOnceIntoTheCacheFolder)
{
    ProxiedServer proxy;
    ASSERT_TRUE (proxy.server.isListening());

    test::LoopbackHttpServer::Route picture;
    // Served at 80x40, so the request at width 40 below has to give 40x20.
    picture.body = ProxiedServer::png (80, 40);
    picture.contentType = "image/png";
    proxy.server.setRoute ("/pics/a.png", picture);

    ImageFolder folder;
    const auto cache = folder.base.getChildFile ("cache");
    Parser::URLImageProvider provider (cache, nullptr);
    const auto link = MarkdownLink::fromTextWithoutRoot ("http://127.0.0.1/pics/a.png");
    ASSERT_EQ (link.getType(), MarkdownLink::Web);

    EXPECT_EQ (sizeOf (provider.getImage (link, 40.0f)), "40x20");
    EXPECT_EQ (proxy.server.getRequests ("/pics/a.png").size(), 1u);
    // The cache path follows the address's path below the cache folder, without the host.
    EXPECT_TRUE (cache.getChildFile ("pics/a.png").existsAsFile());

    // The second request reads the cache file.
    EXPECT_EQ (sizeOf (provider.getImage (link, 100.0f)), "80x40");
    // 80x40 at a width of 100 shows that the cache keeps the picture at full size and not the
    // 40x20 handed out first. The count covers all paths, so a request to another address would
    // show too.
    EXPECT_EQ (proxy.server.getNumRequests(), 1);

    // An existing empty file is used as it is: no image, no download.
    ASSERT_TRUE (cache.getChildFile ("pics/empty.png").create().wasOk());
    EXPECT_FALSE (provider.getImage (MarkdownLink::fromTextWithoutRoot ("http://127.0.0.1/pics/empty.png"), 40.0f).isValid());
    EXPECT_EQ (proxy.server.getNumRequests(), 1);

    // Not a web link.
    EXPECT_FALSE (provider.getImage (MarkdownLink::fromTextWithoutRoot ("/pics/a.png"), 40.0f).isValid());
}

TEST (MarkdownImageProviders, WebAddressesThatLeaveTheCacheFolderCreateNothing)
{
    ProxiedServer proxy;
    // The server would answer /x.png, so a request that got through would succeed and leave a
    // file. The checks below therefore do not pass merely because the download failed.
    proxy.server.setRoute ("/x.png", { 200, ProxiedServer::png (10, 10), "image/png" });

    ImageFolder folder;
    // Two levels below `base`, so "../../x.png" would land in `base` itself, where filesBelow()
    // sees it. "/a/../../../x.png" leads to the same place.
    const auto cache = folder.base.getChildFile ("cache/images");
    Parser::URLImageProvider provider (cache, nullptr);
    // Taken after the provider is built, because its constructor creates the cache folder, which
    // would otherwise count as a change.
    const auto before = filesBelow (folder.base);

    const auto port = juce::String (proxy.server.getPort());

    // The first three climb out of the cache folder, with and without a port. The others have no
    // path, or just "/" or a query, so there is no file name to store under.
    const juce::StringArray addresses { "http://127.0.0.1/../../x.png", "http://127.0.0.1/a/../../../x.png",
                                        "http://127.0.0.1:" + port + "/../../x.png", "http://127.0.0.1:" + port,
                                        "http://127.0.0.1", "http://127.0.0.1/", "http://127.0.0.1/?q=1" };

    for (const auto& address : addresses)
    {
        SCOPED_TRACE (address.toStdString());
        EXPECT_FALSE (provider.getImage (MarkdownLink::fromTextWithoutRoot (address), 40.0f).isValid());
    }

    EXPECT_EQ (filesBelow (folder.base), before);
    EXPECT_EQ (proxy.server.getNumRequests(), 0);
}

// The cache folder holds what the plug-in's systems can name: a part of an
// address that would be a device ("CON"), hold a character Windows refuses
// or a name the system changes (a trailing dot) names no cache file;
// ordinary names, also with "@" or ",", do.
TEST (MarkdownImageProviders, CacheFilesHavePortableNames)
{
    ImageFolder folder;
    const auto cache = folder.base.getChildFile ("cache");
    const Parser::URLImageProvider provider (cache, nullptr);

    // An empty `file` means that the address names no cache file. Device names are refused in any
    // case, with an extension, and as a folder ("nul/x.png"), but only as a whole name, so
    // "console.png" passes. "%20" stays as written and is not decoded.
    const struct { const char* address; const char* file; } cases[] = {
        { "http://h/pics/logo@2x.png", "pics/logo@2x.png" },
        { "http://h/a,b%20c.png", "a,b%20c.png" },
        { "http://h/CON", "" },
        { "http://h/con.png", "" },
        { "http://h/pics/Com1.txt", "" },
        { "http://h/lpt9", "" },
        { "http://h/nul/x.png", "" },
        { "http://h/a.png:stream", "a.png" }, // the link's size data, not its name
        { "http://h/a%7C|b.png", "" },
        { "http://h/a<b>.png", "" },
        { "http://h/a\"b.png", "" },
        { "http://h/a*.png", "" },
        { "http://h/dir./x.png", "" },
        { "http://h/console.png", "console.png" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        const auto file = provider.getCacheFile (MarkdownLink::fromTextWithoutRoot (c.address));

        if (*c.file == 0)
            EXPECT_EQ (file, juce::File());
        else
            EXPECT_EQ (file, cache.getChildFile (c.file));
    }

    // Asking for a cache file only works out its name; neither the file nor its parent folders are
    // created.
    EXPECT_TRUE (filesBelow (cache).isEmpty());
}

TEST (MarkdownImageProviders, AStalledDownloadGivesUpAndIsNotTriedAgain)
{
    ProxiedServer proxy;
    test::LoopbackHttpServer::Route stalled;
    stalled.body = ProxiedServer::png (80, 40);
    stalled.contentType = "image/png";
    // Ten bytes get past the 8-byte PNG signature and no further, so what reaches the disk cannot
    // be decoded.
    stalled.stallAfterBytes = 10;
    proxy.server.setRoute ("/slow.png", stalled);

    ImageFolder folder;
    const auto cache = folder.base.getChildFile ("cache");
    Parser::URLImageProvider provider (cache, nullptr);
    const auto link = MarkdownLink::fromTextWithoutRoot ("http://127.0.0.1/slow.png");

    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (provider.getImage (link, 40.0f).isValid());
    // Unsigned subtraction stays right even if the millisecond counter wraps between the two
    // readings.
    const auto waited = juce::Time::getMillisecondCounter() - start;

    // It waited out its limit (and ended: the deadline of a hung wait).
    EXPECT_GE (waited, (juce::uint32) Parser::URLImageProvider::downloadTimeoutMs);
    EXPECT_LT (waited, 60000u);
    std::cout << "stalled download given up after " << waited << " ms" << std::endl;

    // The partial file stays and is never fetched again.
    EXPECT_TRUE (cache.getChildFile ("slow.png").existsAsFile());
    EXPECT_FALSE (provider.getImage (link, 40.0f).isValid());
    // One request in total: the second call found the partial file and took it for the cached
    // image, so it returned at once with nothing decodable.
    EXPECT_EQ (proxy.server.getRequests ("/slow.png").size(), 1u);
}


TEST (MarkdownImageProviders, AServerThatNeverAnswersIsGivenUpAsWell)
{
    // The server takes the connection and sends nothing, not even a status
    // line: the wait ends at the limit all the same, not when the server
    // goes.
    std::optional<ProxiedServer> proxy;
    proxy.emplace();
    test::LoopbackHttpServer::Route silent;
    silent.neverAnswer = true;
    proxy->server.setRoute ("/silent.png", silent);

    ImageFolder folder;
    const auto cache = folder.base.getChildFile ("cache");
    Parser::URLImageProvider provider (cache, nullptr);
    const auto link = MarkdownLink::fromTextWithoutRoot ("http://127.0.0.1/silent.png");

    // `gotImage` starts as true, the outcome the test does not want, so the check for false passes
    // only if the thread has really stored its result.
    std::atomic<bool> returned { false }, gotImage { true };
    juce::WaitableEvent ended;

    // Captures the locals by reference, so both ways out of the test join it before they go.
    std::thread asking ([&]
    {
        gotImage.store (provider.getImage (link, 40.0f).isValid());
        returned.store (true);
        // Signalled last, so both results are stored by the time the waiting side wakes up.
        ended.signal();
    });

    // A hung request ends only when the server goes (the deadline of this
    // wait is far above the provider's limit).
    const auto endedInTime = ended.wait (30000);
    EXPECT_TRUE (endedInTime) << "waited 30 s for the provider to give up on a server that never answers";

    if (! endedInTime)
    {
        // The server has to go before the join: a thread still waiting for an answer would
        // otherwise block join() and hang the whole run. The return follows because the checks
        // below use the proxy, which is now empty.
        proxy.reset();
        asking.join();
        return;
    }

    asking.join();
    EXPECT_TRUE (returned.load());
    EXPECT_FALSE (gotImage.load());

    // Not asked again.
    EXPECT_TRUE (cache.getChildFile ("silent.png").existsAsFile());
    EXPECT_FALSE (provider.getImage (link, 40.0f).isValid());
    // The file from the failed attempt stops a second request, as it does for a stalled download.
    // The provider is used on this thread only after the join.
    EXPECT_EQ (proxy->server.getRequests ("/silent.png").size(), 1u);
}

} // namespace
} // namespace vantor

// The cached documentation: page texts and link types from "content.dat",
// images from "images.dat", the first root deciding for every resolver
// while one lives (a replaced file read again by the next one made), the
// resolver's place before the file-based one in a parser, and damaged or
// hostile files, each leaving the trees invalid.

#include "docs/database/DatabaseCrawler.h"
#include "docs/database/MarkdownDataBase.h"
#include "tests/docs/database/DocumentationFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace vantor
{
namespace
{

using Crawler = DatabaseCrawler;

// Writes small value trees as "content.dat" and "images.dat" into temporary folders, then asks
// resolvers, image providers and a MarkdownDataBase made on those folders. The builders here
// produce the trees, test::writeCacheFile stores them, and link makes the questions. Loaded trees
// are shared by the objects alive at the time, so the order in which resolvers and providers are
// made and destroyed decides which file answers, and scopes are used to start afresh. The thread
// tests construct and ask at once, and abort rather than return while a thread may still use their
// locals.
juce::ValueTree item (const juce::String& url, const juce::var& content = {}, int linkType = -1)
{
    juce::ValueTree v ("Item");
    v.setProperty ("URL", url, nullptr);

    if (linkType >= 0)
        v.setProperty ("LinkType", linkType, nullptr);

    // Void means no Content property at all, while "" is stored as an empty text; "/typed" and
    // "/a" in CacheFolder rely on the difference.
    if (! content.isVoid())
        v.setProperty ("Content", content, nullptr);

    return v;
}

// A ValueTree is a handle to shared data, so appending to the parameter changes the caller's node
// as well, and the returned handle refers to that same node. Nested calls build a tree from the
// inside out.
juce::ValueTree withChildren (juce::ValueTree v, std::initializer_list<juce::ValueTree> children)
{
    for (const auto& c : children)
        v.appendChild (c, nullptr);

    return v;
}

// PNG keeps pixels exactly, so the tests can compare colours without a tolerance.
juce::MemoryBlock png (int w, int h, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::ValueTree image (const juce::String& url, const juce::MemoryBlock& data)
{
    juce::ValueTree v ("Image");
    v.setProperty ("URL", url, nullptr);

    // Without bytes the property is left out altogether, which gives the "/images/nodata.png"
    // entry an address but no picture.
    if (! data.isEmpty())
        v.setProperty ("Data", data, nullptr);

    return v;
}

juce::MemoryBlock text (const char* s)
{
    // The length leaves out the closing zero, so the block holds the characters alone.
    return juce::MemoryBlock (s, std::strlen (s));
}

// Twice as wide as high and filled with one red, so a rendered size shows whether the proportions
// were kept and the middle pixel shows that something was drawn.
const char* const drawing = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 20 10\" width=\"20\" height=\"10\">"
                            "<rect x=\"0\" y=\"0\" width=\"20\" height=\"10\" fill=\"#ff0000\"/></svg>";

// content.dat:
//   "/"  ->  "/a" (empty Content)  ->  "/a" ("deep a")
//        ->  "/b" ("page b", type 3)  ->  "/b#part" ("part")
//        ->  "/typed" (no Content, type 7), "/odd" (type 77), "/number" (Content 12)
// images.dat:
//   "/images/pic.png" 40 x 20 red, "/images/pic.png#large" 80 x 40 blue,
//   "/images/draw.svg", "/images/broken.svg" (no XML) -> "/images/broken.svg",
//   "/images/nodata.png" without data
struct CacheFolder
{
    // Uses EXPECT because the ASSERT macros return from the function and do not compile in a
    // constructor. A failed write therefore lets the test run on.
    CacheFolder()
    {
        const auto content = withChildren (item ("/", "root text", 4),
                                           { withChildren (item ("/a", "", 4), { item ("/a", "deep a", 3) }),
                                             withChildren (item ("/b", "page b", 3), { item ("/b#part", "part", 3) }),
                                             item ("/typed", {}, 7), item ("/odd", "odd", 77), item ("/number", 12, 3) });

        juce::ValueTree images ("Images");
        images.appendChild (image ("/images/pic.png", png (40, 20, juce::Colours::red)), nullptr);
        images.appendChild (image ("/images/pic.png#large", png (80, 40, juce::Colours::blue)), nullptr);
        images.appendChild (image ("/images/draw.svg", text (drawing)), nullptr);
        // Parent and child share an address: the parent's data cannot be drawn, so a lookup has to
        // go on to the child to find a picture.
        images.appendChild (withChildren (image ("/images/broken.svg", text ("<svg unclosed")),
                                          { image ("/images/broken.svg", text (drawing)) }),
                            nullptr);
        images.appendChild (image ("/images/nodata.png", {}), nullptr);

        EXPECT_TRUE (test::writeCacheFile (docs.root.getChildFile ("content.dat"), content));
        EXPECT_TRUE (test::writeCacheFile (docs.root.getChildFile ("images.dat"), images));
    }

    test::TemporaryDocs docs;
};

MarkdownLink link (const char* text) { return MarkdownLink::fromTextWithoutRoot (text); }

TEST (DatabaseCacheFiles, PageTextsAreLookedUpWithoutTheAnchorAndAMatchEndsItsSubtree)
{
    CacheFolder cache;
    Crawler::Resolver resolver (cache.docs.root);

    // The stored "/b#part" cannot be reached here, since the anchor is cut from the link before
    // the comparison. For "a" the outer item matches first and its children are not searched, so
    // "deep a" stays hidden.
    const struct { const char* link; const char* expected; } cases[] = {
        { "a", "" },               // matches with an empty text: the deeper "/a" is hidden
        { "b", "page b" },
        { "b#part", "page b" },    // without the anchor
        { "/B", "page b" },        // links name their paths in lower case
        { "typed", "" },
        { "number", "" },          // a content that is no text
        { "missing", "" },
        { "/", "root text" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (resolver.resolveURL (link (c.link)), c.expected) << c.link;

    EXPECT_EQ (resolver.getId().toString(), "CompressedDatabaseResolver");
    EXPECT_EQ (resolver.getPriority(), 4);

    // The stored type replaces the link's; an unknown one leaves it.
    const struct { const char* link; int type; } types[] = {
        { "b", MarkdownLink::File }, { "typed", MarkdownLink::Icon }, { "a", MarkdownLink::Folder },
        { "odd", MarkdownLink::FileOrFolder }, { "missing", MarkdownLink::FileOrFolder },
    };

    // "a" gets type 4 from the outer item, not 3 from the one inside it. Type 77 has no meaning to
    // the resolver, so "odd" keeps FileOrFolder, the same type a link without an entry has.
    for (const auto& c : types)
        EXPECT_EQ (resolver.rewriteLink (link (c.link)).getType(), c.type) << c.link;

    // In a parser the cache answers before the files.
    cache.docs.write ("b.md", "from the file\n");
    MarkdownParser parser ("");
    parser.addLinkResolver (new MarkdownParser::FileLinkResolver (cache.docs.root));
    // Added after the file resolver and still asked first, so the order of adding does not decide.
    // The parser gets a clone, as the resolver itself lives on this stack.
    parser.addLinkResolver (resolver.clone (&parser));
    EXPECT_EQ (parser.getContentForLink (MarkdownLink (cache.docs.root, "b")), "page b");
}

TEST (DatabaseCacheFiles, AnEmptyMatchLetsTheSearchGoOnWithTheNextBranch)
{
    // "/c" (empty) then "/x" -> "/c" ("in x") then "/c" ("last"); "/t" twice
    // with types 3 and 7.
    test::TemporaryDocs docs;
    const auto content = withChildren (item ("/", "", 4),
                                       { item ("/c", "", 3), withChildren (item ("/x", "x", 3), { item ("/c", "in x", 3) }),
                                         item ("/c", "last", 3), item ("/t", "t", 3), item ("/t", "t", 7) });
    ASSERT_TRUE (test::writeCacheFile (docs.root.getChildFile ("content.dat"), content));

    Crawler::Resolver resolver (docs.root);
    // The first "/c" matches with an empty text, which ends its own branch but not the search.
    // Next comes "/x", which does not match, then its child "/c" with "in x"; "last" is not
    // reached.
    EXPECT_EQ (resolver.resolveURL (link ("c")), "in x");
    EXPECT_EQ (resolver.resolveURL (link ("x")), "x");
    // For types the first match decides: 3 from the first "/t", though a later one says 7.
    EXPECT_EQ (resolver.rewriteLink (link ("t")).getType(), MarkdownLink::File);
}

TEST (DatabaseCacheFiles, ImagesAreLookedUpWithTheAnchorAndFittedToTheWidth)
{
    CacheFolder cache;
    Crawler::Provider provider (cache.docs.root, nullptr);

    // Bitmaps shrink but do not grow: 40 x 20 stays as it is at width 100 and becomes 20 x 10 at
    // width 20. The 50% counts from the width offered, not from the picture: half of 60 is 30,
    // giving 30 x 15. Drawings scale up too, 200 giving 200 x 100, while a width of 4 would give 4
    // x 2 and is raised to 10 on both sides. A width of 0 gives no image.
    const struct
    {
        const char* link;
        float width;
        int w, h; // 0: no image
        juce::uint32 pixel;
    } cases[] = {
        { "/images/pic.png", 100.0f, 40, 20, 0xffff0000 },  // narrower: unchanged
        { "/images/pic.png", 20.0f, 20, 10, 0xffff0000 },
        { "/images/pic.png#large", 100.0f, 80, 40, 0xff0000ff },
        { "/images/pic.png:50%", 60.0f, 30, 15, 0xffff0000 },
        { "/images/pic.png", 0.0f, 0, 0, 0 },
        { "/images/draw.svg", 200.0f, 200, 100, 0xffff0000 },
        { "/images/draw.svg", 4.0f, 10, 10, 0xffff0000 },
        { "/images/draw.svg", 0.0f, 0, 0, 0 },
        { "/images/broken.svg", 40.0f, 40, 20, 0xffff0000 }, // its child answers
        { "/images/nodata.png", 100.0f, 0, 0, 0 },
        { "/images/missing.png", 100.0f, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.link) + " at " + juce::String (c.width));
        const auto im = provider.getImage (link (c.link), c.width);

        if (c.w == 0)
        {
            EXPECT_FALSE (im.isValid());
            continue;
        }

        ASSERT_TRUE (im.isValid());
        EXPECT_EQ (im.getWidth(), c.w);
        EXPECT_EQ (im.getHeight(), c.h);
        // The middle lies clear of blended edges, and its colour tells which of the stored
        // pictures answered.
        EXPECT_EQ (im.getPixelAt (im.getWidth() / 2, im.getHeight() / 2).getARGB(), c.pixel);
    }

    EXPECT_EQ (provider.getId().toString(), "DatabaseImageProvider");
    EXPECT_EQ (provider.getPriority(), 4);
}

TEST (DatabaseCacheFiles, TheFirstRootDecidesWhileAnyResolverLives)
{
    test::TemporaryDocs a, b;
    // Both folders use the same addresses, so the text or the colour alone reveals which root was
    // read.
    ASSERT_TRUE (test::writeCacheFile (a.root.getChildFile ("content.dat"), item ("/page", "from A")));
    ASSERT_TRUE (test::writeCacheFile (b.root.getChildFile ("content.dat"), item ("/page", "from B")));
    ASSERT_TRUE (test::writeCacheFile (a.root.getChildFile ("images.dat"), image ("/x.png", png (12, 12, juce::Colours::red))));
    ASSERT_TRUE (test::writeCacheFile (b.root.getChildFile ("images.dat"), image ("/x.png", png (12, 12, juce::Colours::blue))));

    {
        // On the heap so that it can be destroyed ahead of the resolvers that share its tree.
        auto first = std::make_unique<Crawler::Resolver> (a.root);
        Crawler::Resolver second (b.root);
        EXPECT_EQ (second.resolveURL (link ("page")), "from A");

        std::unique_ptr<MarkdownParser::LinkResolver> clone (second.clone (nullptr));
        first.reset();
        // The object that loaded the tree is gone, but second and the clone still hold it.
        EXPECT_EQ (clone->resolveURL (link ("page")), "from A");

        Crawler::Provider imagesA (a.root, nullptr), imagesB (b.root, nullptr);
        EXPECT_EQ (imagesB.getImage (link ("x.png"), 12.0f).getPixelAt (6, 6).getARGB(), 0xffff0000);
    }

    {
        // Everything made in the block above has ended, so no holder of A's trees is left and this
        // root is read.
        Crawler::Resolver later (b.root);
        EXPECT_EQ (later.resolveURL (link ("page")), "from B");
        Crawler::Provider laterImages (b.root, nullptr);
        EXPECT_EQ (laterImages.getImage (link ("x.png"), 12.0f).getPixelAt (6, 6).getARGB(), 0xff0000ff);
    }

    // A load that found no file is tried again by the next resolver.
    test::TemporaryDocs empty;
    Crawler::Resolver none (empty.root);
    EXPECT_EQ (none.resolveURL (link ("page")), "");
    Crawler::Resolver withFile (a.root);
    // none was made on the empty folder, yet it answers once another resolver has loaded a tree,
    // because both look into the shared one.
    EXPECT_EQ (none.resolveURL (link ("page")), "from A");
}

TEST (DatabaseCacheFiles, AReplacedFileIsReadAgainByTheNextObject)
{
    test::TemporaryDocs docs;
    const auto content = docs.root.getChildFile ("content.dat");
    ASSERT_TRUE (test::writeCacheFile (content, item ("/page", "text 1")));

    Crawler::Resolver old (docs.root);
    EXPECT_EQ (old.resolveURL (link ("page")), "text 1");

    // Replaced at once with a file of the same size: the next object reads
    // it, and the older one answers from it too.
    ASSERT_TRUE (test::writeCacheFile (content, item ("/page", "text 2")));
    // Asking does not look at the file again; constructing a resolver does. Until the next one is
    // made, the old text stands.
    EXPECT_EQ (old.resolveURL (link ("page")), "text 1");
    Crawler::Resolver next (docs.root);
    EXPECT_EQ (next.resolveURL (link ("page")), "text 2");
    EXPECT_EQ (old.resolveURL (link ("page")), "text 2");

    // A replacement that cannot be read, or a missing file, leaves the tree.
    ASSERT_TRUE (content.replaceWithText ("no frame"));
    // The new content is read before the shared tree is given up, so a failed read costs nothing:
    // "text 2" remains for old and new resolvers alike.
    Crawler::Resolver afterDamage (docs.root);
    EXPECT_EQ (afterDamage.resolveURL (link ("page")), "text 2");
    ASSERT_TRUE (content.deleteFile());
    Crawler::Resolver afterDelete (docs.root);
    EXPECT_EQ (afterDelete.resolveURL (link ("page")), "text 2");
}

TEST (DatabaseCacheFiles, DamagedFilesLeaveTheTreesInvalid)
{
    const auto validTree = test::bytesOf (item ("/page", "text", 3));
    juce::MemoryBlock randomBytes (4096);
    // The fixed seed gives the same bytes in each run, so the error they cause stays the same too.
    juce::Random random (280);
    random.fillBitsRandomly (randomBytes.getData(), randomBytes.getSize());

    // The writers fill both cache files of a case and capture validTree and randomBytes by
    // reference, which outlive the table. In the 64 GB case the cast comes before the shift: 64 <<
    // 30 is 68719476736 and would overflow an int.
    const struct
    {
        const char* name;
        std::function<bool (const juce::File&)> write;
        const char* expansionError; // nullptr: not checked
    } cases[] = {
        { "an empty file", [] (const juce::File& f) { return f.replaceWithData ("", 0); }, "Can't resolve content size" },
        { "a frame without content size", [&] (const juce::File& f) { return test::writeFrameWithoutSize (f, validTree); }, "Can't resolve content size" },
        { "random bytes", [&] (const juce::File& f) { return f.replaceWithData (randomBytes.getData(), randomBytes.getSize()); }, "Can't resolve content size" },
        { "a frame of an empty tree", [] (const juce::File& f) { return test::writeFrame (f, test::bytesOf (juce::ValueTree())); }, "Creation from memory failed" },
        { "a frame of nothing", [] (const juce::File& f) { return test::writeFrame (f, {}); }, "Creation from memory failed" },
        { "a tree nested 100 000 deep", [] (const juce::File& f) { return test::writeFrame (f, test::nestedTreeBytes (100000)); }, "Creation from memory failed" },
        { "a header that claims 64 GB", [] (const juce::File& f) { return test::writeFrameClaiming (f, (juce::uint64) 64 << 30); }, "Content size out of range" },
        { "a cut-off frame", [&] (const juce::File& f)
          {
              juce::MemoryBlock frame;
              zstd::ZCompressor<zstd::NoDictionaryProvider<>>().compress (validTree, frame);
              // Three bytes short: the header is whole and still states a size, so the failure
              // comes later than in the cases above.
              return f.replaceWithData (frame.getData(), frame.getSize() - 3);
          }, nullptr },
        { "a folder", [] (const juce::File& f) { return f.createDirectory().wasOk(); }, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A folder for each case, and the resolver, provider and database below end with the pass,
        // so no tree from one case can answer in the next.
        test::TemporaryDocs docs;
        const auto content = docs.root.getChildFile ("content.dat"), images = docs.root.getChildFile ("images.dat");
        ASSERT_TRUE (c.write (content));
        ASSERT_TRUE (c.write (images));

        if (c.expansionError != nullptr)
        {
            juce::ValueTree tree;
            // Asks the decompressor directly, to show that the file fails for the reason named and
            // not for some other one.
            EXPECT_EQ (zstd::ZCompressor<zstd::NoDictionaryProvider<>>().expand (content, tree).getErrorMessage(), c.expansionError);
        }

        // Covers the reading step by itself; the resolver, provider and database after it must
        // then behave as if there were no entries.
        EXPECT_FALSE (Crawler::readCacheFile (content).isValid());

        Crawler::Resolver resolver (docs.root);
        EXPECT_EQ (resolver.resolveURL (link ("page")), "");
        EXPECT_EQ (resolver.rewriteLink (link ("page")).getType(), MarkdownLink::FileOrFolder);

        Crawler::Provider provider (docs.root, nullptr);
        EXPECT_FALSE (provider.getImage (link ("/page.png"), 100.0f).isValid());

        MarkdownDataBase db;
        db.setRootDirectory (docs.root);
        db.build (true);
        EXPECT_TRUE (db.rootItem.children.empty());
        // Even without a tree the root item keeps its address, so the database still has a usable
        // root.
        EXPECT_EQ (db.rootItem.url.toString (MarkdownLink::UrlWithAnchor), "/");
    }

    // Numbers beyond their range in a valid file: read as their defaults,
    // the weight saturated.
    test::TemporaryDocs docs;
    auto root = item ("/", "text", 4);
    // Far outside the range of an int, so a plain conversion would be undefined; -1 is what an
    // item without an index has.
    root.setProperty ("Index", 1.0e300, nullptr);
    root.setProperty ("AbsoluteWeight", std::numeric_limits<int>::max(), nullptr);
    // Added to the largest int this would overflow; the sum has to stay at 2147483647.
    root.setProperty ("DeltaWeight", 1, nullptr);
    root.appendChild (item ("/child", "child", 3), nullptr);
    ASSERT_TRUE (test::writeCacheFile (docs.root.getChildFile ("content.dat"), root));

    MarkdownDataBase db;
    db.setRootDirectory (docs.root);
    db.build (true);
    EXPECT_EQ (db.rootItem.index, -1);
    EXPECT_EQ (db.rootItem.getWeight(), std::numeric_limits<int>::max());
    ASSERT_EQ (db.rootItem.children.size(), 1u);
    // The child stores no weight of its own and gets its parent's less 10, here 2147483637.
    EXPECT_EQ (db.rootItem.children[0].getWeight(), std::numeric_limits<int>::max() - 10);
}

TEST (DatabaseCacheFilesThreads, ResolversConstructedAtOnceAllSeeTheLoadedTree)
{
    test::TemporaryDocs docs;

    // A tree large enough that its load takes a while.
    auto root = item ("/", "root", 4);

    // The threads ask for page-19999, the last one added, so a resolver that saw a half-built tree
    // would fail to answer.
    for (int i = 0; i < 20000; ++i)
        root.appendChild (item ("/page-" + juce::String (i), "text " + juce::String (i), 3), nullptr);

    ASSERT_TRUE (test::writeCacheFile (docs.root.getChildFile ("content.dat"), root));

    constexpr int numThreads = 4;
    std::atomic<int> answered { 0 }, finished { 0 };
    std::vector<std::thread> threads;

    // No resolver exists before the threads start, so the load happens among them. The lambda
    // refers to docs and the counters on this stack, so the function must not return before the
    // threads end.
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&]
        {
            Crawler::Resolver resolver (docs.root);

            // The result goes into an atomic counter and is checked once on the main thread.
            if (resolver.resolveURL (link ("page-19999")) == "text 19999")
                ++answered;

            ++finished;
        });

    // A join has no time limit, so the test first polls a counter for up to 60 s and joins only
    // when the threads have reported.
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;

    while (finished.load() < numThreads && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (5);

    if (finished.load() < numThreads)
    {
        // The threads still use this frame's objects: no way to go on.
        std::fprintf (stderr, "waited 60 s for the resolvers' threads to construct and ask\n");
        std::abort();
    }

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (answered.load(), numThreads);
}

TEST (DatabaseCacheFilesThreads, LookupsDuringReloadsSeeAWholeTree)
{
    test::TemporaryDocs docs;
    const auto content = docs.root.getChildFile ("content.dat");

    // Every page of a tree carries its version, so whichever page is asked for names the tree it
    // came from.
    const auto treeOf = [] (int version)
    {
        auto root = item ("/", "root", 4);

        for (int i = 0; i < 200; ++i)
            root.appendChild (item ("/page-" + juce::String (i), "v" + juce::String (version)), nullptr);

        return root;
    };

    ASSERT_TRUE (test::writeCacheFile (content, treeOf (0)));
    // Lives through the whole test and so keeps the shared tree in place; each later resolver
    // replaces that tree under the readers.
    Crawler::Resolver first (docs.root);

    constexpr int numReaders = 3;
    std::atomic<bool> stop { false };
    std::atomic<int> wrong { 0 }, finished { 0 };
    std::vector<std::thread> readers;

    // t is captured by value, since the loop variable changes and ends while the threads run. It
    // also makes the readers start on different pages.
    for (int t = 0; t < numReaders; ++t)
        readers.emplace_back ([&, t]
        {
            for (int i = 0; ! stop.load(); ++i)
            {
                // The characters belong to a temporary string, which lives until the end of this
                // full expression and so through the lookup.
                const auto text = first.resolveURL (link (("page-" + juce::String ((i + t) % 200)).toRawUTF8()));

                // Any version from 0 to 20 is right, as a lookup may fall before or after a
                // replacement. An empty answer counts as wrong: at no moment may a reader find the
                // tree missing or incomplete.
                if (! text.startsWith ("v") || text.substring (1).getIntValue() > 20)
                    ++wrong;
            }

            ++finished;
        });

    // Each replacement read by a new resolver while the readers ask.
    for (int version = 1; version <= 20; ++version)
    {
        // EXPECT and not ASSERT: returning here would destroy threads that are still running,
        // which ends the whole program.
        EXPECT_TRUE (test::writeCacheFile (content, treeOf (version)));
        Crawler::Resolver next (docs.root);
        EXPECT_EQ (next.resolveURL (link ("page-7")), "v" + juce::String (version));
    }

    // Set before the wait begins, because the readers loop until they see it.
    stop = true;
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;

    while (finished.load() < numReaders && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (5);

    if (finished.load() < numReaders)
    {
        // Going on would unwind the frame whose resolver and counters the readers still use.
        std::fprintf (stderr, "waited 60 s for the reader threads to end\n");
        std::abort();
    }

    for (auto& t : readers)
        t.join();

    EXPECT_EQ (wrong.load(), 0);
    // The oldest resolver answers from the last file written, although it never read that file
    // itself.
    EXPECT_EQ (first.resolveURL (link ("page-0")), "v20");
}

} // namespace
} // namespace vantor

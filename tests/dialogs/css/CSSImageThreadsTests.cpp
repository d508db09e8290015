// The image component's downloads against the loopback server: the shared
// cache (one download per URL once it is there, one entry per URL), failed
// answers, the size limit, deletion during a download that never ends, an
// update posted for a component that is gone, and twenty components
// loading while the message thread paints.

#include "dialogs/css/components/CSSImage.h"
#include "dialogs/css/drawing/CSSRootComponent.h"
#include "tests/dialogs/css/StyleSheetSupport.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestSupport.h"

#include <memory>

namespace vantor::simple_css
{
namespace
{

using vantor::test::LoopbackHttpServer;

juce::MemoryBlock pngBytes (int w, int h, juce::Colour c)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), c);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// A JPEG of noise (no run compresses it away), its size in the hundreds of
// bytes per row.
juce::MemoryBlock jpegBytes (int w, int h)
{
    juce::Image image (juce::Image::RGB, w, h, true);
    juce::Random random (7);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u));

    juce::MemoryOutputStream out;
    juce::JPEGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// The threads of this process named as the loader names its thread.
int countLoaderThreads()
{
    int n = 0;

    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() == "Load image")
            ++n;

    return n;
}

// A loader's thread that returned may linger in the system for a moment.
bool noLoaderThreadsLeft()
{
    return vantor::test::pumpUntil ([] { return countLoaderThreads() == 0; });
}

bool waitForNoLoader (CSSImage& image, const char* what)
{
    const auto done = vantor::test::pumpUntil ([&] { return ! image.isLoading(); });
    EXPECT_TRUE (done) << "waited for the download of " << what << " to be handed over";
    return done;
}

struct Server
{
    Server()
    {
        EXPECT_TRUE (server.isListening());
    }

    // A URL of its own per test (the cache is the process's).
    juce::URL url (const juce::String& name) const
    {
        return juce::URL (server.getBaseUrl() + juce::String (juce::Random::getSystemRandom().nextInt64() & 0xffffffff) + "-" + name);
    }

    void route (const juce::URL& url, const LoopbackHttpServer::Route& r)
    {
        server.setRoute (url.getSubPath(), r);
    }

    int gets (const juce::URL& url) const { return (int) server.getRequests (url.getSubPath()).size(); }

    LoopbackHttpServer server;
};

TEST (CSSImageThreads, OneUrlIsDownloadedOnceOnceItIsCached)
{
    Server s;
    const auto url = s.url ("logo.png");
    s.route (url, LoopbackHttpServer::bytes (pngBytes (20, 10, juce::Colours::red)));

    CSSImage first, second;
    const auto entries = first.getCache().getNumEntries();

    first.setImage (url);
    ASSERT_TRUE (waitForNoLoader (first, "the first component"));
    ASSERT_TRUE (first.getImage().isValid());
    EXPECT_EQ (first.getImage().getBounds(), juce::Rectangle<int> (0, 0, 20, 10));
    EXPECT_EQ (first.getImage().getPixelAt (5, 5).getARGB(), 0xffff0000u);

    // The second takes the cached image at once: no loader, no request.
    second.setImage (url);
    EXPECT_FALSE (second.isLoading());
    EXPECT_TRUE (second.getImage() == first.getImage());
    EXPECT_EQ (s.gets (url), 1);
    EXPECT_EQ (first.getCache().getNumEntries(), entries + 1);
}

TEST (CSSImageThreads, TwoDownloadsAtOnceLeaveOneEntry)
{
    Server s;
    const auto url = s.url ("slow.png");
    auto route = LoopbackHttpServer::bytes (pngBytes (8, 8, juce::Colours::blue));
    route.delayMsBeforeAnswer = 300;
    s.route (url, route);

    CSSImage first, second;
    const auto entries = first.getCache().getNumEntries();

    first.setImage (url);
    second.setImage (url);
    EXPECT_TRUE (second.isLoading());

    ASSERT_TRUE (waitForNoLoader (first, "the first component"));
    ASSERT_TRUE (waitForNoLoader (second, "the second component"));
    EXPECT_TRUE (first.getImage().isValid());
    EXPECT_TRUE (second.getImage().isValid());
    EXPECT_EQ (s.gets (url), 2);
    EXPECT_EQ (first.getCache().getNumEntries(), entries + 1);
}

TEST (CSSImageThreads, FailedAnswersGiveNoImageAndAreDownloadedAgain)
{
    Server s;

    struct Case
    {
        const char* name;
        bool refused;
        LoopbackHttpServer::Route route;
    };

    auto notFound = LoopbackHttpServer::text ("not here", 404);
    auto damaged = LoopbackHttpServer::bytes (LoopbackHttpServer::makeBytes (5000));
    auto brokenPng = LoopbackHttpServer::bytes (pngBytes (30, 30, juce::Colours::green));
    brokenPng.breakAfterBytes = 40;

    // Its headers and the first rows come; a decoder that reads on would
    // fill the rest with grey and the cache would keep that for good.
    const auto jpeg = jpegBytes (64, 64);
    auto brokenJpeg = LoopbackHttpServer::bytes (jpeg);
    brokenJpeg.breakAfterBytes = (juce::int64) jpeg.getSize() / 2;

    const Case cases[] = { { "404", false, notFound },
                           { "undecodable bytes", false, damaged },
                           { "a body that breaks off", false, brokenPng },
                           { "a JPEG that breaks off after its first rows", false, brokenJpeg },
                           { "a refused connection", true, {} } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto url = c.refused ? juce::URL ("http://127.0.0.1:" + juce::String (LoopbackHttpServer::findClosedPort()) + "/x.png")
                                   : s.url ("x.png");

        if (! c.refused)
            s.route (url, c.route);

        CSSImage image;
        const auto entries = image.getCache().getNumEntries();

        image.setImage (url);
        ASSERT_TRUE (waitForNoLoader (image, c.name));
        EXPECT_FALSE (image.getImage().isValid());
        EXPECT_EQ (image.getCache().getNumEntries(), entries + 1);

        // A null entry does not count: the next one downloads again, and
        // the URL keeps its one entry.
        image.setImage (url);
        EXPECT_TRUE (image.isLoading());
        ASSERT_TRUE (waitForNoLoader (image, c.name));
        EXPECT_FALSE (image.getImage().isValid());
        EXPECT_EQ (image.getCache().getNumEntries(), entries + 1);

        if (! c.refused)
            EXPECT_EQ (s.gets (url), 2);
    }

    // A local file is not read, though the stream's library could.
    const auto file = vantor::test::testHome().getChildFile ("local.png");
    ASSERT_TRUE (file.replaceWithData (pngBytes (4, 4, juce::Colours::red).getData(), pngBytes (4, 4, juce::Colours::red).getSize()));
    CSSImage local;
    local.setImage (juce::URL (file));
    ASSERT_TRUE (waitForNoLoader (local, "a local file"));
    EXPECT_FALSE (local.getImage().isValid());

    EXPECT_TRUE (noLoaderThreadsLeft()) << "waited for the loaders' threads to end";
}

TEST (CSSImageThreads, ANullEntryGivesWayToALaterImage)
{
    Server s;
    const auto url = s.url ("later.png");
    s.route (url, LoopbackHttpServer::text ("not yet", 404));

    CSSImage image;
    const auto entries = image.getCache().getNumEntries();
    image.setImage (url);
    ASSERT_TRUE (waitForNoLoader (image, "the 404"));

    s.route (url, LoopbackHttpServer::bytes (pngBytes (4, 4, juce::Colours::red)));
    image.setImage (url);
    ASSERT_TRUE (waitForNoLoader (image, "the image"));
    EXPECT_TRUE (image.getImage().isValid());
    EXPECT_TRUE (image.getCache().getImage (url).isValid());
    EXPECT_EQ (image.getCache().getNumEntries(), entries + 1);
}

TEST (CSSImageThreads, AnImageBeyondThePixelBoundIsKeptReduced)
{
    // A few kilobytes that state 2100 x 2100 pixels: kept as 1050 x 1050
    // (the smallest whole factor within the bound), not as 17 MB for the
    // process's life; one within the bound keeps its size.
    struct Case
    {
        int size, expected;
    } cases[] = { { 2100, 1050 }, { 2048, 2048 } };

    Server s;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        const auto url = s.url ("large.png");
        s.route (url, LoopbackHttpServer::bytes (pngBytes (c.size, c.size, juce::Colours::red)));

        CSSImage image;
        image.setImage (url);
        ASSERT_TRUE (waitForNoLoader (image, "the large image"));
        ASSERT_TRUE (image.getImage().isValid());
        EXPECT_EQ (image.getImage().getBounds(), juce::Rectangle<int> (0, 0, c.expected, c.expected));
        EXPECT_LE ((juce::int64) image.getImage().getWidth() * image.getImage().getHeight(), CSSImage::maxDecodedPixels);
        EXPECT_EQ (image.getImage().getPixelAt (c.expected / 2, c.expected / 2).getARGB(), 0xffff0000u);
    }
}

TEST (CSSImageThreads, ABodyBeyondTheLimitGivesNoImage)
{
    Server s;

    // 80 MiB that start as a PNG: announced (refused before reading) and
    // not announced (read up to the limit).
    auto body = pngBytes (4, 4, juce::Colours::red);
    body.setSize ((size_t) 80 << 20, true);

    for (const auto announced : { true, false })
    {
        SCOPED_TRACE (announced ? "announced" : "not announced");
        const auto url = s.url ("huge.png");
        auto route = LoopbackHttpServer::bytes (body);
        route.announceLength = announced;
        s.route (url, route);

        CSSImage image;
        image.setImage (url);
        ASSERT_TRUE (waitForNoLoader (image, "the 80 MiB body"));
        EXPECT_FALSE (image.getImage().isValid());
    }
}

TEST (CSSImageThreads, DeletionEndsADownloadThatNeverAnswers)
{
    Server s;
    const auto url = s.url ("never.png");
    auto route = LoopbackHttpServer::text ("");
    route.neverAnswer = true;
    s.route (url, route);

    auto image = std::make_unique<CSSImage>();
    image->setImage (url);

    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return s.gets (url) == 1; })) << "waited for the request to arrive";

    // The stream is ended, not waited for (bench/ui/CSSImageBench.cpp
    // times it); the thread is gone with the component.
    image.reset();
    EXPECT_TRUE (noLoaderThreadsLeft()) << "waited for the loaders' threads to end";
}

TEST (CSSImageThreads, AnUpdateForADeletedComponentRunsNothing)
{
    Server s;
    const auto url = s.url ("done.png");
    s.route (url, LoopbackHttpServer::bytes (pngBytes (4, 4, juce::Colours::red)));

    // The download ends while the message loop does not run: its update is
    // posted when the component goes.
    auto image = std::make_unique<CSSImage>();
    image->setImage (url);

    const auto deadline = juce::Time::getMillisecondCounter() + 30000;

    auto ended = [&] { return s.gets (url) == 1 && countLoaderThreads() == 0; };

    while (! ended() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (5);

    ASSERT_TRUE (ended()) << "waited for the download to end";
    EXPECT_TRUE (image->isLoading()); // its update has not run
    image.reset();

    // A slow download deleted in flight.
    const auto slow = s.url ("slow.png");
    auto route = LoopbackHttpServer::bytes (pngBytes (4, 4, juce::Colours::red));
    route.pieceSize = 16;
    route.pauseMsBetweenPieces = 20;
    s.route (slow, route);

    image = std::make_unique<CSSImage>();
    image->setImage (slow);
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return s.gets (slow) == 1; })) << "waited for the request to arrive";
    image.reset();

    vantor::test::pumpFor (100);
    EXPECT_TRUE (noLoaderThreadsLeft()) << "waited for the loaders' threads to end";
}

TEST (CSSImageThreads, TwentyComponentsLoadWhileTheMessageThreadPaints)
{
    Server s;

    struct Root : public juce::Component, public CSSRootComponent
    {
    };

    Root root;
    root.setBounds (0, 0, 200, 100);
    root.getCollection() = test::buildSheets ("img { object-fit: contain; border-width: 1px; border-color: red; }");

    juce::OwnedArray<CSSImage> images;

    for (int i = 0; i < 20; ++i)
    {
        const auto url = s.url ("img" + juce::String (i) + ".png");
        auto route = LoopbackHttpServer::bytes (pngBytes (10 + i, 10, juce::Colour ((juce::uint32) (0xff000000u | (unsigned) (i * 0x0a0b0c)))));
        route.pieceSize = 64;
        route.pauseMsBetweenPieces = 2;
        s.route (url, route);

        auto* image = images.add (std::make_unique<CSSImage>());
        root.addAndMakeVisible (*image);
        image->setBounds ((i % 10) * 20, (i / 10) * 50, 20, 50);
        image->setImage (url);
    }

    juce::Image canvas (juce::Image::ARGB, 200, 100, true);

    auto allShown = [&]
    {
        juce::Graphics g (canvas);
        root.paintEntireComponent (g, false);

        for (auto* image : images)
            if (image->isLoading())
                return false;

        return true;
    };

    ASSERT_TRUE (vantor::test::pumpUntil (allShown)) << "waited for twenty downloads while painting";

    for (int i = 0; i < images.size(); ++i)
        EXPECT_EQ (images[i]->getImage().getWidth(), 10 + i);

    EXPECT_TRUE (noLoaderThreadsLeft()) << "waited for the loaders' threads to end";
}

// Reading in pieces --------------------------------------------------------

// A stream of zeros that counts what was read, with or without its length.
struct CountingStream : public juce::InputStream
{
    CountingStream (juce::int64 size, bool announce) : total (size), announced (announce) {}

    juce::int64 getTotalLength() override { return announced ? total : -1; }
    bool isExhausted() override { return position >= total; }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64) override { return false; }

    int read (void* dest, int n) override
    {
        const auto count = (int) juce::jmin ((juce::int64) n, total - position);
        std::memset (dest, 0, (size_t) juce::jmax (0, count));
        position += juce::jmax (0, count);
        return count;
    }

    juce::int64 total, position = 0;
    bool announced;
};

TEST (CSSImageReading, ReadsInPiecesUpToTheLimit)
{
    constexpr size_t limit = 1 << 20;

    struct Case
    {
        juce::int64 size;
        bool announced;
        bool complete;
        juce::int64 maxRead;
    };

    const Case cases[] = {
        { (juce::int64) limit, true, true, (juce::int64) limit },
        { (juce::int64) limit, false, true, (juce::int64) limit },
        { (juce::int64) limit + 1, true, false, 0 },                     // refused before reading
        { (juce::int64) limit * 80, false, false, (juce::int64) limit + 1 }, // stops one byte past
        { 0, false, true, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.size) + (c.announced ? " announced" : ""));
        CountingStream in (c.size, c.announced);
        juce::MemoryBlock block;
        EXPECT_EQ (CSSImage::readAtMost (in, block, limit, {}), c.complete);
        EXPECT_LE (in.position, c.maxRead);

        if (c.complete)
            EXPECT_EQ ((juce::int64) block.getSize(), c.size);
    }

    // A stop asked for ends the reading before the next piece.
    CountingStream in (1 << 22, false);
    juce::MemoryBlock block;
    int pieces = 0;
    EXPECT_FALSE (CSSImage::readAtMost (in, block, (size_t) 1 << 30, [&] { return ++pieces > 3; }));
    EXPECT_EQ (in.position, 3 * CSSImage::downloadPieceBytes);
}

} // namespace
} // namespace vantor::simple_css

// The cancellable request against the loopback server: a whole body (larger
// than the stream holds ahead of its reader) arrives byte for byte, statuses,
// redirects and failures are told as they are, and a connect or a read that
// waits for a server that stalls ends as soon as another thread cancels it.

#include "core/files/CancellableWebStream.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace vantor
{
namespace
{

using Server = test::LoopbackHttpServer;

std::unique_ptr<CancellableWebStream> open (const juce::String& address, int maxRedirects = 5, bool isPost = false,
                                            const juce::String& headers = {})
{
    return std::make_unique<CancellableWebStream> (juce::URL (address), isPost, headers, 5000, maxRedirects);
}

// Reads until the end or a failure; false when a read failed.
bool readAll (CancellableWebStream& s, juce::MemoryBlock& into)
{
    char buffer[8192];

    while (! s.isExhausted())
    {
        const auto n = s.read (buffer, (int) sizeof (buffer));

        if (n < 0)
            return false;

        if (n == 0 && s.isError())
            return false;

        into.append (buffer, (size_t) n);
    }

    return ! s.isError();
}

TEST (CancellableWebStream, AWholeBodyArrivesAsSent)
{
    Server http;
    // Three times what the stream holds ahead of its reader: the transfer
    // pauses and resumes as the reader takes the bytes.
    const auto body = Server::makeBytes (3 * CancellableWebStream::bufferBytes + 17);
    http.setRoute ("big.bin", Server::bytes (body));

    auto s = open (http.getBaseUrl() + "big.bin");
    ASSERT_TRUE (s->connect());
    EXPECT_EQ (s->getStatusCode(), 200);
    EXPECT_EQ (s->getTotalLength(), (juce::int64) body.getSize());

    juce::MemoryBlock received;
    ASSERT_TRUE (readAll (*s, received));
    EXPECT_TRUE (received == body);
    EXPECT_EQ (s->getPosition(), (juce::int64) body.getSize());
    EXPECT_FALSE (s->isError());
    EXPECT_EQ (s->read (received.getData(), 1), 0) << "nothing after the end";
}

TEST (CancellableWebStream, ABodyWithoutALengthEndsWithTheConnection)
{
    Server http;
    auto route = Server::text ("no length here");
    route.announceLength = false;
    http.setRoute ("plain", route);

    auto s = open (http.getBaseUrl() + "plain");
    ASSERT_TRUE (s->connect());
    EXPECT_EQ (s->getTotalLength(), -1);

    juce::MemoryBlock received;
    ASSERT_TRUE (readAll (*s, received));
    EXPECT_EQ (received.toString(), "no length here");
}

TEST (CancellableWebStream, PostsItsParametersAndHeaders)
{
    Server http;
    http.setRoute ("form", Server::text ("ok"));

    auto s = std::make_unique<CancellableWebStream> (juce::URL (http.getBaseUrl() + "form").withParameter ("a", "1 2").withParameter ("b", "x"),
                                                     true, "X-Test: yes\r\n", 5000, 0);
    ASSERT_TRUE (s->connect());
    EXPECT_EQ (s->getStatusCode(), 200);

    const auto requests = http.getRequests ("/form");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].bodyText(), "a=1%202&b=x") << "escaped as JUCE escapes parameters";
    EXPECT_EQ (requests[0].header ("X-Test"), "yes");
    EXPECT_EQ (requests[0].header ("Content-Type"), "application/x-www-form-urlencoded");
}

// Statuses and failures, each as the caller must learn it.
TEST (CancellableWebStream, StatusesRedirectsAndFailuresAreTold)
{
    Server http;
    http.setRoute ("target", Server::text ("arrived"));

    auto moved = Server::text ("");
    moved.redirectTo = "/target";
    http.setRoute ("moved", moved);

    auto loop = Server::text ("");
    loop.redirectTo = "/loop";
    http.setRoute ("loop", loop);

    http.setRoute ("broken", Server::text ("server trouble", 500));

    auto cut = Server::bytes (Server::makeBytes (100000));
    cut.breakAfterBytes = 5000;
    http.setRoute ("cut", cut);

    struct Case
    {
        const char* name;
        juce::String address;
        int maxRedirects;
        bool connects;
        int status;
        bool bodyArrives;
        const char* body;
    };

    const Case cases[] = {
        { "a redirect is followed", http.getBaseUrl() + "moved", 5, true, 200, true, "arrived" },
        { "without redirects the redirect is the answer", http.getBaseUrl() + "moved", 0, true, 302, true, nullptr },
        { "a redirect loop fails", http.getBaseUrl() + "loop", 3, false, 302, false, nullptr },
        { "a missing path is 404", http.getBaseUrl() + "nothing", 5, true, 404, true, nullptr },
        { "a server error is 500 with its body", http.getBaseUrl() + "broken", 5, true, 500, true, "server trouble" },
        { "a body that breaks off fails", http.getBaseUrl() + "cut", 5, true, 200, false, nullptr },
        { "a refused connection fails without a status", "http://127.0.0.1:" + juce::String (Server::findClosedPort()) + "/x", 5, false, 0, false, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto s = open (c.address, c.maxRedirects);
        const auto connected = s->connect();

        if (c.connects)
        {
            ASSERT_TRUE (connected);
            EXPECT_EQ (s->getStatusCode(), c.status);
        }
        else if (connected)
        {
            // An answer came but the transfer failed (the last redirect).
            EXPECT_TRUE (s->isError());
            EXPECT_EQ (s->getStatusCode(), c.status);
        }
        else
        {
            EXPECT_TRUE (s->isError());
            EXPECT_EQ (s->getStatusCode(), c.status);
            continue;
        }

        juce::MemoryBlock received;
        EXPECT_EQ (readAll (*s, received), c.bodyArrives);
        EXPECT_EQ (s->isError(), ! c.bodyArrives);

        if (c.body != nullptr)
            EXPECT_EQ (received.toString(), c.body);
    }

    // The headers are those of the answer the connect ended at: a redirect
    // not followed tells where it leads (a download follows it itself),
    // one followed leaves the last answer's alone.
    auto unfollowed = open (http.getBaseUrl() + "moved", 0);
    ASSERT_TRUE (unfollowed->connect());
    EXPECT_EQ (unfollowed->getResponseHeaders().getValue ("Location", {}), "/target");

    auto followed = open (http.getBaseUrl() + "moved", 5);
    ASSERT_TRUE (followed->connect());
    EXPECT_EQ (followed->getStatusCode(), 200);
    EXPECT_FALSE (followed->getResponseHeaders().containsKey ("Location"));
    EXPECT_TRUE (followed->getResponseHeaders().getValue ("Content-Type", {}).startsWith ("text/plain"));
}

TEST (CancellableWebStream, AStreamCancelledBeforeItsConnectSendsNothing)
{
    Server http;
    http.setRoute ("x", Server::text ("x"));

    auto s = open (http.getBaseUrl() + "x");
    s->cancel();
    EXPECT_FALSE (s->connect());
    EXPECT_TRUE (s->isCancelled());
    char c;
    EXPECT_EQ (s->read (&c, 1), -1);
    EXPECT_TRUE (s->isExhausted());
    EXPECT_EQ (http.getNumRequests(), 0);
}

// Runs the work on a thread of its own; the test cancels the stream once the
// server holds the request and then waits, with a deadline, for the work to
// return. A test that stops early cancels the stream too before the thread
// is joined.
struct CancelledWork
{
    CancelledWork (CancellableWebStream& s, std::function<void()> w)
        : stream (s), thread ([this, w] { w(); returned.store (true); }) {}

    ~CancelledWork()
    {
        stream.cancel();

        if (thread.joinable())
            thread.join();
    }

    CancellableWebStream& stream;

    std::atomic<bool> returned { false };
    std::thread thread;
};

TEST (CancellableWebStreamThreads, AConnectWaitingForAnAnswerEndsWhenCancelled)
{
    Server http;
    auto silent = Server::text ("never");
    silent.neverAnswer = true;
    http.setRoute ("silent", silent);

    auto s = open (http.getBaseUrl() + "silent");
    std::atomic<bool> connected { true };

    CancelledWork work (*s, [&] { connected.store (s->connect()); });

    ASSERT_TRUE (test::waitFor ([&] { return http.getNumRequests() == 1; }, 10000)) << "the request at the server";
    EXPECT_FALSE (work.returned.load()) << "the connect waits for the answer";

    s->cancel();
    ASSERT_TRUE (test::waitFor ([&] { return work.returned.load(); }, 5000)) << "the connect's return after the cancel";
    EXPECT_FALSE (connected.load());
    EXPECT_TRUE (s->isCancelled());
    EXPECT_EQ (s->getStatusCode(), 0);
}

TEST (CancellableWebStreamThreads, AReadWaitingInAStalledBodyEndsWhenCancelled)
{
    Server http;
    auto stalled = Server::bytes (Server::makeBytes (1 << 20));
    stalled.stallAfterBytes = 1000;
    http.setRoute ("stalled", stalled);

    auto s = open (http.getBaseUrl() + "stalled");
    ASSERT_TRUE (s->connect());

    std::atomic<int> bytesRead { 0 }, lastResult { 0 };

    CancelledWork work (*s, [&]
    {
        char buffer[4096];

        for (;;)
        {
            const auto n = s->read (buffer, (int) sizeof (buffer));
            lastResult.store (n);

            if (n <= 0)
                return;

            bytesRead += n;
        }
    });

    ASSERT_TRUE (test::waitFor ([&] { return bytesRead.load() == 1000; }, 10000)) << "the bytes before the stall";
    EXPECT_FALSE (work.returned.load()) << "the read waits for more";

    s->cancel();
    ASSERT_TRUE (test::waitFor ([&] { return work.returned.load(); }, 5000)) << "the read's return after the cancel";
    EXPECT_EQ (lastResult.load(), -1);
    EXPECT_TRUE (s->isExhausted());
}

// The refused address of the tests above: a port that a server started
// meanwhile (by another test running in parallel) can neither ask for nor
// be given, and that refuses a connection for as long as the process runs.
TEST (LoopbackHttpServer, AClosedPortStaysRefusedWhileOtherServersStart)
{
    const auto port = Server::findClosedPort();
    ASSERT_GT (port, 0);

    juce::StreamingSocket taker;
    EXPECT_FALSE (taker.createListener (port, "127.0.0.1")) << "a listener took the closed port";

    std::vector<std::unique_ptr<Server>> servers;

    for (int i = 0; i < 20; ++i)
    {
        servers.push_back (std::make_unique<Server>());
        EXPECT_NE (servers.back()->getPort(), port);
    }

    juce::StreamingSocket client;
    EXPECT_FALSE (client.connect ("127.0.0.1", port, 2000)) << "a connection to the closed port was accepted";
}


} // namespace
} // namespace vantor

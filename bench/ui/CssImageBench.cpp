// The image component deleted while its download waits on a server that
// never answers (a route of the loopback server that takes the request and
// stays silent): the time the deletion takes (`deletion_ms`, target at
// most 700 ms), beside a thread that reads the same URL through JUCE's own
// stream (juce::URL, the same 500 ms connection time-out) and is ended the
// way a JUCE thread is, by asking it to exit and waiting (`juce_stream_ms`);
// `ratio` is ours over JUCE's. Each iteration starts the download, waits
// until the server has the request, then deletes.
// Message thread only, apart from the loaders' threads.

#include "dialogs/css/components/CSSImage.h"
#include "tests/support/LoopbackHttpServer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{

using vantor::simple_css::CSSImage;
using vantor::test::LoopbackHttpServer;

struct JuceStreamReader : public juce::Thread
{
    explicit JuceStreamReader (const juce::URL& u) : juce::Thread ("JUCE stream"), url (u) {}
    ~JuceStreamReader() override { stopThread (-1); }

    void run() override
    {
        auto stream = url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                                 .withConnectionTimeoutMs (CSSImage::connectionTimeoutMs));
        char buffer[4096];

        while (stream != nullptr && ! threadShouldExit() && ! stream->isExhausted())
            if (stream->read (buffer, (int) sizeof (buffer)) <= 0)
                break;
    }

    juce::URL url;
};

bool waitForRequests (const LoopbackHttpServer& server, int count)
{
    for (int i = 0; i < 3000 && server.getNumRequests() < count; ++i)
        juce::Thread::sleep (1);

    return server.getNumRequests() >= count;
}

double msSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

void CssImageDeletionWhileStalled (benchmark::State& state)
{
    LoopbackHttpServer server;
    auto route = LoopbackHttpServer::text ("");
    route.neverAnswer = true;
    server.setRoute ("/never.png", route);
    const juce::URL url (server.getBaseUrl() + "never.png");

    double ours = 0.0, theirs = 0.0;
    int runs = 0;

    for (auto _ : state)
    {
        auto image = std::make_unique<CSSImage>();
        image->setImage (url);

        if (! waitForRequests (server, server.getNumRequests() + 1))
        {
            state.SkipWithError ("the request did not arrive");
            return;
        }

        auto start = std::chrono::steady_clock::now();
        image.reset();
        ours += msSince (start);

        auto reader = std::make_unique<JuceStreamReader> (url);
        const auto before = server.getNumRequests();
        reader->startThread();

        if (! waitForRequests (server, before + 1))
        {
            state.SkipWithError ("JUCE's request did not arrive");
            return;
        }

        start = std::chrono::steady_clock::now();
        reader.reset();
        theirs += msSince (start);
        ++runs;
    }

    state.counters["deletion_ms"] = ours / juce::jmax (1, runs);
    state.counters["juce_stream_ms"] = theirs / juce::jmax (1, runs);
    state.counters["ratio"] = theirs > 0.0 ? ours / theirs : 0.0;
}

} // namespace

BENCHMARK (CssImageDeletionWhileStalled)->Unit (benchmark::kMillisecond)->Iterations (5);

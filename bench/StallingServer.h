#pragma once

// A web server on 127.0.0.1 that takes every connection and its request and
// never answers, as a stalled update server does: the product's start-up
// request (its update information, from the loopback maker settings, port
// 8149) waits on it until the instance is deleted. While stopped, nothing
// listens there and a request is refused at once.
//
// Threads: start and stop on one thread; the connections are taken on a
// thread of its own.

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

namespace vantor::bench
{

class StallingServer : private juce::Thread
{
public:
    static constexpr int port = 8149;

    StallingServer() : juce::Thread ("Stalling Server") {}
    ~StallingServer() override { stop(); }

    // False when the port cannot be had.
    bool start()
    {
        listener = std::make_unique<juce::StreamingSocket>();

        if (! listener->createListener (port, "127.0.0.1"))
        {
            listener.reset();
            return false;
        }

        return startThread();
    }

    void stop()
    {
        signalThreadShouldExit();

        if (listener != nullptr)
            listener->close();

        stopThread (2000);
        listener.reset();
        connections.clear();
    }

    // The requests that arrived so far (each connection that sent bytes).
    int getNumRequests() const noexcept { return requests.load(); }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> c (listener->waitForNextConnection());

            if (c == nullptr)
                return;

            // The request is read, and nothing ever answers it.
            char buffer[4096];

            if (c->waitUntilReady (true, 200) == 1 && c->read (buffer, sizeof (buffer), false) > 0)
                ++requests;

            connections.push_back (std::move (c));
        }
    }

    std::unique_ptr<juce::StreamingSocket> listener;
    std::vector<std::unique_ptr<juce::StreamingSocket>> connections;
    std::atomic<int> requests { 0 };
};

} // namespace vantor::bench

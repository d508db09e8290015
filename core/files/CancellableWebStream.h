#pragma once

// CancellableWebStream: one HTTP request (GET, or POST with the URL's
// parameters and data as its body, as juce::WebInputStream sends them) whose
// connect and reads another thread can end at once. juce::WebInputStream
// cannot: its curl loop sleeps 100 ms while the name is looked up and waits
// up to 980 ms in select once there is a socket, and its cancel is seen only
// between those waits, so a plug-in deleted during its start-up request
// waited for them. Here the transfer runs on libcurl's multi interface,
// polled at most pollMs at a time; cancel sets a flag and wakes the poll, so
// a connect or read under way returns within microseconds, and every later
// call returns at once.
//
// connect() returns once the answer's headers have come (after redirects)
// or the request failed; read() gives the body as it arrives (at most
// bufferBytes are held ahead of the reader). A connection that takes longer
// than the time-out fails; a transfer that moves fewer than 100 bytes a
// second for that long fails as well (a stalled server).
//
// Threads: made, connected, read and deleted on one thread; cancel from any
// thread while the owner keeps the object alive (the caller's lock).

#include <juce_core/juce_core.h>

#include <atomic>
#include <string>

namespace vantor
{

class CancellableWebStream : public juce::InputStream
{
public:
    static constexpr int pollMs = 10;
    static constexpr size_t bufferBytes = 1 << 20;
    static constexpr size_t maxHeaderBytes = 64 * 1024;

    CancellableWebStream (const juce::URL& url, bool isPost, const juce::String& extraHeaders, int connectionTimeoutMs,
                          int maxRedirects);
    ~CancellableWebStream() override;

    // Sends the request and waits for the answer's headers; false when no
    // answer came (refused, timed out, cancelled).
    bool connect();

    // Ends the transfer: a connect or read under way returns at once.
    void cancel();

    bool isCancelled() const noexcept { return cancelled.load(); }

    // The answer's status (0 without one).
    int getStatusCode() const noexcept { return statusCode; }

    // Whether the transfer failed (no answer, or a body that broke off).
    bool isError() const noexcept { return failed; }

    // The headers of the answer that connect ended at (the last one after
    // redirects), a repeated name's values joined by commas as JUCE's
    // stream joins them. Lines that are no UTF-8 text are left out, and no
    // more than maxHeaderBytes of them are kept.
    juce::StringPairArray getResponseHeaders() const { return responseHeaders; }

    // The announced length of the body, -1 when not announced.
    juce::int64 getTotalLength() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    bool isExhausted() override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64) override { return false; }

private:
    // Drives the transfer until done() holds, it ended or it was cancelled;
    // false when cancelled.
    template <typename Done>
    bool pump (Done&& done);

    void takeMessages();

    static size_t onBody (char* data, size_t size, size_t count, void* user);
    static size_t onHeader (char* data, size_t size, size_t count, void* user);

    void* easy = nullptr;
    void* multi = nullptr;
    void* headerList = nullptr;
    bool added = false;

    std::string postBody;
    std::string buffer;
    size_t readPosition = 0;
    bool paused = false;

    bool headersDone = false, finished = false, failed = false, sawLocation = false;
    const bool followsRedirects;
    int statusCode = 0;
    juce::int64 position = 0;

    juce::StringPairArray responseHeaders;
    size_t headerBytes = 0;

    std::atomic<bool> cancelled { false };

    JUCE_DECLARE_NON_COPYABLE (CancellableWebStream)
};

} // namespace vantor

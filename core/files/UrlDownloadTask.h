#pragma once

// UrlDownloadTask: one transfer of a web address into a file, on a thread of
// its own, reporting to a listener (JUCE's own download task has no
// connection time-out). The request goes through juce::WebInputStream with
// a connection time-out and extra header lines; the body is written through
// a 32 KiB buffer, and after each buffer the listener hears the bytes
// written and the announced length (-1 when none was announced), at the end
// whether the whole body arrived.
//
// Redirects are followed here, not by the stream, and only on the host the
// address names (DownloadRedirects): a redirect to another host, or from
// https to http, ends the transfer as refused before anything of it is
// read, and the file opened for it is removed.
//
// A plain transfer succeeds with status 200. A ranged one (rangeStart >= 0:
// "Range: bytes=<rangeStart>-<rangeEnd>") accepts only 206 with a
// Content-Range that starts at rangeStart; a server that answered 200 sends
// the whole file, which is taken as such (gotWholeFile), and any other
// answer is asked for again without the range, as a whole file. Success
// means the body ended with as many bytes as were announced and every write
// went through.
//
// A failed transfer names why (getFailureReason): no connection, the
// status the server answered with, a refused redirect, a body that broke off
// or stalled (curl ends a transfer that sends less than 100 bytes a second
// for the connection time-out, which is also how long a connection may
// take), a target that could not be written.
//
// cancel() ends the transfer and the thread: a connect at once, a read
// that waits for data once it has waited stalledReadMs (a read that brings
// data is followed by the loop's check for the exit); the listener hears
// nothing after that. The destructor cancels and waits for the thread,
// which leaves within about a second even when the server sends nothing.
//
// Threads: made, cancelled and deleted on one owning thread; the listener
// is called on the task's thread.

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace vantor
{

// The redirects a download follows: at most maxRedirects, each to the host
// of the address that was asked for (its name compared ignoring case; the
// port may differ), never from https to plain http, never to an address
// with user information ("user@host"). A redirect without a Location is
// refused as well: JUCE's curl stream drops the first header line of an
// answer (it takes it for the status line, which curl never hands it), so
// a Location sent first is not seen (servers send others before it). Any
// thread; no state.
struct DownloadRedirects
{
    static constexpr int maxRedirects = 5;

    // Whether the status is one of a redirect (301, 302, 303, 307, 308).
    static bool isRedirect (int status) noexcept;

    // The "Location" header of the answer (its name in any case); empty
    // without one.
    static juce::String locationOf (const juce::StringPairArray& responseHeaders);

    // The address a Location leads to from `from`: an absolute address, one
    // without scheme ("//host/path"), an absolute path or a path relative
    // to the request's folder.
    static juce::URL resolve (const juce::URL& from, const juce::String& location);

    // Why the redirect from `from` to `to` is not followed; empty when it is.
    static juce::String refusal (const juce::URL& from, const juce::URL& to);

    // The host of an address ("" for none, or one with user information).
    static juce::String hostOf (const juce::URL& url);
};

class UrlDownloadTask : private juce::Thread
{
public:
    static constexpr int bufferSize = 32768;

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void progress (UrlDownloadTask& task, juce::int64 bytesDownloaded, juce::int64 totalLength) = 0;
        virtual void finished (UrlDownloadTask& task, bool success) = 0;
    };

    struct Options
    {
        juce::String extraHeaders;
        juce::int64 rangeStart = -1;
        juce::int64 rangeEnd = -1;
        int connectionTimeoutMs = 10000;
        int numRedirects = 5;
    };

    // Starts the transfer into target (an existing file there is replaced);
    // null when the target cannot be opened for writing or the thread does
    // not start.
    static std::unique_ptr<UrlDownloadTask> start (const juce::URL& url, const juce::File& target, const Options& options,
                                                   Listener* listener);

    ~UrlDownloadTask() override;

    void cancel();

    const juce::File& getTarget() const noexcept { return target; }

    // Whether a ranged request was answered with the whole file.
    bool gotWholeFile() const noexcept { return wholeFile.load(); }

    int getStatusCode() const noexcept { return statusCode.load(); }

    // Why the transfer failed; empty while it did not (read after the
    // listener heard its end).
    juce::String getFailureReason() const;

    static constexpr int stalledReadMs = 200;

private:
    UrlDownloadTask (const juce::URL& url, const juce::File& target, const Options& options, Listener* listener,
                     std::unique_ptr<juce::FileOutputStream> out);

    void run() override;

    // Opens the request for the address (ranged or not), reachable for
    // cancel while it connects; null when the thread was asked to exit.
    std::unique_ptr<juce::WebInputStream> open (const juce::URL& address, bool ranged);

    // Opens the request and follows the redirects that may be followed;
    // null (with the reason failed) without a connection or after a
    // refused redirect.
    std::unique_ptr<juce::WebInputStream> openFollowingRedirects (bool ranged);
    void release (std::unique_ptr<juce::WebInputStream>& stream);

    // One read of the body, reachable for cancel while it waits; -1 once
    // the stream was cancelled.
    int readBody (juce::WebInputStream& stream, char* buffer);
    bool endedWithError (juce::WebInputStream& stream);
    void fail (const juce::String& reason);

    bool acceptsRange (juce::WebInputStream& stream) const;

    const juce::URL url;
    const juce::File target;
    const Options options;
    Listener* const listener;
    std::unique_ptr<juce::FileOutputStream> out;

    // The stream and where its thread is with it, under streamLock.
    juce::CriticalSection streamLock;
    juce::WebInputStream* currentStream = nullptr;
    bool connecting = false, reading = false, streamCancelled = false;
    juce::uint32 readStartMs = 0, lastReadMs = 0, previousReadMs = 0;
    juce::String failureReason;

    bool redirectRefused = false;

    std::atomic<bool> wholeFile { false };
    std::atomic<int> statusCode { 0 };

    JUCE_DECLARE_NON_COPYABLE (UrlDownloadTask)
};

} // namespace vantor

#pragma once

// UrlDownloadTask: one transfer of a web address into a file, on a thread of
// its own, reporting to a listener (JUCE's own download task has no
// connection time-out). The request goes through juce::WebInputStream with
// a connection time-out, extra header lines and a number of redirects; the
// body is written through a 32 KiB buffer, and after each buffer the
// listener hears the bytes written and the announced length (-1 when none
// was announced), at the end whether the whole body arrived.
//
// A plain transfer succeeds with status 200. A ranged one (rangeStart >= 0:
// "Range: bytes=<rangeStart>-<rangeEnd>") accepts only 206 with a
// Content-Range that starts at rangeStart; a server that answered 200 sends
// the whole file, which is taken as such (gotWholeFile), and any other
// answer is asked for again without the range, as a whole file. Success
// means the body ended with as many bytes as were announced and every write
// went through.
//
// cancel() ends the transfer and the thread (a connect at once, a body
// after the read under way); the listener hears nothing after that. The destructor cancels and
// waits for the thread.
//
// Threads: made, cancelled and deleted on one owning thread; the listener
// is called on the task's thread.

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace vantor
{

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

private:
    UrlDownloadTask (const juce::URL& url, const juce::File& target, const Options& options, Listener* listener,
                     std::unique_ptr<juce::FileOutputStream> out);

    void run() override;

    // Opens the request (ranged or not), reachable for cancel while it connects;
    // null when the thread was asked to exit.
    std::unique_ptr<juce::WebInputStream> open (bool ranged);
    void release (std::unique_ptr<juce::WebInputStream>& stream);

    bool acceptsRange (juce::WebInputStream& stream) const;

    const juce::URL url;
    const juce::File target;
    const Options options;
    Listener* const listener;
    std::unique_ptr<juce::FileOutputStream> out;

    juce::CriticalSection streamLock;
    juce::WebInputStream* currentStream = nullptr;

    std::atomic<bool> wholeFile { false };
    std::atomic<int> statusCode { 0 };

    JUCE_DECLARE_NON_COPYABLE (UrlDownloadTask)
};

} // namespace vantor

#include "core/files/UrlDownloadTask.h"

namespace vantor
{

std::unique_ptr<UrlDownloadTask> UrlDownloadTask::start (const juce::URL& url, const juce::File& target, const Options& options,
                                                         Listener* listener)
{
    if (target.isDirectory() || (target.existsAsFile() && ! target.deleteFile()))
        return nullptr;

    auto out = std::make_unique<juce::FileOutputStream> (target, bufferSize);

    if (out->failedToOpen())
        return nullptr;

    std::unique_ptr<UrlDownloadTask> task (new UrlDownloadTask (url, target, options, listener, std::move (out)));

    if (! task->startThread())
        return nullptr;

    return task;
}

UrlDownloadTask::UrlDownloadTask (const juce::URL& u, const juce::File& t, const Options& o, Listener* l,
                                  std::unique_ptr<juce::FileOutputStream> stream)
    : juce::Thread ("Download Task"),
      url (u),
      target (t),
      options (o),
      listener (l),
      out (std::move (stream))
{
}

UrlDownloadTask::~UrlDownloadTask()
{
    cancel();
    waitForThreadToExit (-1);
}

void UrlDownloadTask::cancel()
{
    signalThreadShouldExit();

    const juce::ScopedLock sl (streamLock);

    if (currentStream != nullptr)
        currentStream->cancel();
}

std::unique_ptr<juce::WebInputStream> UrlDownloadTask::open (bool ranged)
{
    auto stream = std::make_unique<juce::WebInputStream> (url, false);
    auto headers = options.extraHeaders;

    if (ranged)
    {
        if (headers.isNotEmpty() && ! headers.endsWithChar ('\n'))
            headers << "\r\n";

        headers << "Range: bytes=" << options.rangeStart << "-" << options.rangeEnd;
    }

    stream->withExtraHeaders (headers)
        .withConnectionTimeout (options.connectionTimeoutMs)
        .withNumRedirectsToFollow (options.numRedirects);

    {
        const juce::ScopedLock sl (streamLock);

        if (threadShouldExit())
            return nullptr;

        currentStream = stream.get();
    }

    const bool connected = stream->connect (nullptr);

    {
        // Cancelled only while connecting: JUCE's stream reads its handle
        // without a lock while it reads, so a cancel from another thread
        // then would race with it. A read returns as data arrives (or at
        // the connection's low-speed limit), and the loop checks for the
        // exit after each one.
        const juce::ScopedLock sl (streamLock);
        currentStream = nullptr;

        if (! connected || stream->isError())
            return nullptr;
    }

    statusCode.store (stream->getStatusCode());
    return stream;
}

void UrlDownloadTask::release (std::unique_ptr<juce::WebInputStream>& stream)
{
    {
        const juce::ScopedLock sl (streamLock);
        currentStream = nullptr;
    }

    stream.reset();
}

bool UrlDownloadTask::acceptsRange (juce::WebInputStream& stream) const
{
    if (stream.getStatusCode() != 206)
        return false;

    const auto headers = stream.getResponseHeaders();

    for (const auto& key : headers.getAllKeys())
    {
        if (key.equalsIgnoreCase ("Content-Range"))
        {
            const auto value = headers[key].trim();

            if (! value.startsWithIgnoreCase ("bytes "))
                return false;

            const auto first = value.substring (6).upToFirstOccurrenceOf ("-", false, false).trim();
            return first.containsOnly ("0123456789") && first.isNotEmpty() && first.getLargeIntValue() == options.rangeStart;
        }
    }

    return false;
}

void UrlDownloadTask::run()
{
    const bool ranged = options.rangeStart >= 0;
    auto stream = open (ranged);
    bool ok = stream != nullptr;

    if (ok && ranged && ! acceptsRange (*stream))
    {
        // Not the rest that was asked for: the whole file instead, from the
        // same answer when it is one, else asked for again.
        wholeFile.store (true);

        if (stream->getStatusCode() != 200)
        {
            release (stream);
            stream = open (false);
            ok = stream != nullptr;
        }
    }

    if (ok && ! ranged)
        ok = stream->getStatusCode() == 200;

    if (ok && wholeFile.load())
        ok = stream->getStatusCode() == 200;

    const auto total = ok ? stream->getTotalLength() : (juce::int64) -1;
    juce::int64 written = 0;

    if (ok)
    {
        juce::HeapBlock<char> buffer (bufferSize);

        while (! threadShouldExit())
        {
            const auto n = stream->read (buffer.get(), bufferSize);

            if (n <= 0)
                break;

            if (! out->write (buffer.get(), (size_t) n))
            {
                ok = false;
                break;
            }

            written += n;

            if (listener != nullptr)
                listener->progress (*this, written, total);
        }

        ok = ok && ! stream->isError() && (total < 0 || written == total);
    }

    out->flush();
    ok = ok && out->getStatus().wasOk();
    out.reset();

    if (stream != nullptr)
        release (stream);

    if (! threadShouldExit() && listener != nullptr)
        listener->finished (*this, ok);
}

} // namespace vantor

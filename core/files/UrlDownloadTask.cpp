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
    // A read that has just begun is cancelled once it has waited long
    // enough (see cancel): asked again until the thread has left.
    cancel();

    while (! waitForThreadToExit (20))
        cancel();
}

void UrlDownloadTask::cancel()
{
    signalThreadShouldExit();

    const juce::ScopedLock sl (streamLock);

    if (currentStream == nullptr || streamCancelled)
        return;

    // JUCE's curl stream reads its handle without a lock as a read (or a
    // question about its state) begins, and under its own lock while it
    // waits for data: the stream is cancelled from here only while it
    // connects, or while a read has waited for data for stalledReadMs,
    // long after that beginning. A read that returns sooner is followed by
    // the loop's own check for the exit.
    const auto readWaitedMs = juce::Time::getMillisecondCounter() - readStartMs;

    if (connecting || (reading && readWaitedMs >= (juce::uint32) stalledReadMs))
    {
        currentStream->cancel();
        streamCancelled = true;
    }
}

juce::String UrlDownloadTask::getFailureReason() const
{
    const juce::ScopedLock sl (streamLock);
    return failureReason;
}

void UrlDownloadTask::fail (const juce::String& reason)
{
    const juce::ScopedLock sl (streamLock);

    if (failureReason.isEmpty())
        failureReason = reason;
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
        streamCancelled = false;
        connecting = true;
    }

    const bool connected = stream->connect (nullptr);

    {
        // The stream stays reachable for cancel (see cancel), but no longer
        // as one that connects. A refused connection may count as
        // connected, with an error and no status; an answer whose body
        // ended early has a status and is read for what it brought.
        const juce::ScopedLock sl (streamLock);
        connecting = false;

        if (! connected || streamCancelled || (stream->isError() && stream->getStatusCode() <= 0))
        {
            currentStream = nullptr;
            return nullptr;
        }
    }

    statusCode.store (stream->getStatusCode());
    return stream;
}

int UrlDownloadTask::readBody (juce::WebInputStream& stream, char* buffer)
{
    {
        const juce::ScopedLock sl (streamLock);

        if (streamCancelled)
            return -1;

        reading = true;
        readStartMs = juce::Time::getMillisecondCounter();
    }

    const auto n = stream.read (buffer, bufferSize);

    const juce::ScopedLock sl (streamLock);
    reading = false;
    previousReadMs = lastReadMs;
    lastReadMs = juce::Time::getMillisecondCounter() - readStartMs;
    return streamCancelled ? -1 : n;
}

bool UrlDownloadTask::endedWithError (juce::WebInputStream& stream)
{
    const juce::ScopedLock sl (streamLock);
    return streamCancelled || stream.isError();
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

    if (! ok)
        fail ("No connection to the server");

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

            if (! ok)
                fail ("No connection to the server");
        }
    }

    if (ok && (! ranged || wholeFile.load()) && stream->getStatusCode() != 200)
    {
        const auto status = stream->getStatusCode();
        fail (status >= 300 && status < 400 ? "Too many redirects (status " + juce::String (status) + ")"
                                             : "The server answered with status " + juce::String (status));
        ok = false;
    }

    const auto total = ok ? stream->getTotalLength() : (juce::int64) -1;
    juce::int64 written = 0;

    if (ok)
    {
        juce::HeapBlock<char> buffer (bufferSize);

        while (! threadShouldExit())
        {
            const auto n = readBody (*stream, buffer.get());

            if (n <= 0)
                break;

            if (! out->write (buffer.get(), (size_t) n))
            {
                fail ("The target could not be written");
                ok = false;
                break;
            }

            written += n;

            if (listener != nullptr)
                listener->progress (*this, written, total);
        }

        if (ok && (endedWithError (*stream) || (total >= 0 && written != total)))
        {
            ok = false;
            juce::String reason;

            // curl ends a transfer that sends less than 100 bytes a second
            // for the connection time-out: one of its last two reads (the
            // one that brought what came before the end, or the empty one
            // after it) waited about that long.
            const auto waitedMs = (juce::int64) juce::jmax (lastReadMs, previousReadMs);

            if (waitedMs * 5 >= (juce::int64) options.connectionTimeoutMs * 4)
                reason << "The transfer stalled (no data for " << (options.connectionTimeoutMs / 1000) << " s) after ";
            else
                reason << "The connection broke off after ";

            reason << written << (total >= 0 ? " of " + juce::String (total) : juce::String()) << " bytes";
            fail (reason);
        }
    }

    out->flush();

    if (ok && out->getStatus().failed())
    {
        fail ("The target could not be written");
        ok = false;
    }

    out.reset();

    if (stream != nullptr)
        release (stream);

    if (! threadShouldExit() && listener != nullptr)
        listener->finished (*this, ok);
}

} // namespace vantor

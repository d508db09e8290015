#include "core/files/UrlDownloadTask.h"

#include <optional>

namespace vantor
{

//==============================================================================
bool DownloadRedirects::isRedirect (int status) noexcept
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

juce::String DownloadRedirects::locationOf (const juce::StringPairArray& responseHeaders)
{
    for (const auto& key : responseHeaders.getAllKeys())
        if (key.equalsIgnoreCase ("Location"))
            return responseHeaders[key].trim();

    return {};
}

namespace
{

// "scheme://authority" of an address, and the rest.
juce::String originOf (const juce::String& address)
{
    const auto start = address.indexOf ("://");

    if (start < 0)
        return {};

    const auto slash = address.indexOfChar (start + 3, '/');
    return slash < 0 ? address : address.substring (0, slash);
}

juce::String schemeOf (const juce::String& address)
{
    const auto start = address.indexOf ("://");
    return start < 0 ? juce::String() : address.substring (0, start).toLowerCase();
}

// Whether the location starts with a scheme ("https://..."): a "://"
// further on (in a relative location's query) makes no absolute address.
bool startsWithScheme (const juce::String& location)
{
    const auto start = location.indexOf ("://");

    if (start < 1 || ! juce::CharacterFunctions::isLetter (location[0]))
        return false;

    return location.substring (0, start).containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-");
}

} // namespace

juce::URL DownloadRedirects::resolve (const juce::URL& from, const juce::String& location)
{
    const auto base = from.toString (false);

    if (location.isEmpty())
        return {};

    if (startsWithScheme (location))
        return juce::URL (location);

    if (location.startsWith ("//"))
        return juce::URL (schemeOf (base) + ":" + location);

    if (location.startsWithChar ('/'))
        return juce::URL (originOf (base) + location);

    // Relative to the folder of the request's path.
    const auto origin = originOf (base);
    auto path = base.substring (origin.length()).upToFirstOccurrenceOf ("?", false, false);
    path = path.upToLastOccurrenceOf ("/", true, false);

    if (path.isEmpty())
        path = "/";

    return juce::URL (origin + path + location);
}

juce::String DownloadRedirects::hostOf (const juce::URL& url)
{
    const auto text = url.toString (false);
    const auto start = text.indexOf ("://");

    if (start < 0)
        return {};

    const auto authority = text.substring (start + 3).upToFirstOccurrenceOf ("/", false, false)
                               .upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);

    if (authority.containsChar ('@'))
        return {};

    // A bracketed address keeps its colons.
    if (authority.startsWithChar ('['))
        return authority.upToFirstOccurrenceOf ("]", true, false).toLowerCase();

    return authority.upToFirstOccurrenceOf (":", false, false).toLowerCase();
}

juce::String DownloadRedirects::refusal (const juce::URL& from, const juce::URL& to)
{
    const auto host = hostOf (to);
    const auto scheme = schemeOf (to.toString (false));

    if (host.isEmpty() || (scheme != "http" && scheme != "https"))
        return "The server redirected to an address that is not allowed (" + to.toString (false) + "): refused";

    if (host != hostOf (from))
        return "The server redirected to another host (" + host + "): refused";

    if (schemeOf (from.toString (false)) == "https" && scheme != "https")
        return "The server redirected from https to http: refused";

    return {};
}

//==============================================================================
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

std::unique_ptr<juce::WebInputStream> UrlDownloadTask::open (const juce::URL& address, bool ranged)
{
    auto stream = std::make_unique<juce::WebInputStream> (address, false);
    auto headers = options.extraHeaders;

    if (ranged)
    {
        if (headers.isNotEmpty() && ! headers.endsWithChar ('\n'))
            headers << "\r\n";

        headers << "Range: bytes=" << options.rangeStart << "-" << options.rangeEnd;
    }

    // Redirects are followed by openFollowingRedirects, which looks at
    // each one first.
    stream->withExtraHeaders (headers)
        .withConnectionTimeout (options.connectionTimeoutMs)
        .withNumRedirectsToFollow (0);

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

std::unique_ptr<juce::WebInputStream> UrlDownloadTask::openFollowingRedirects (bool ranged)
{
    // Each address is made anew, never assigned: juce::URL's assignment
    // copies its empty post data through a null pointer.
    std::optional<juce::URL> address (url);
    auto stream = open (*address, ranged);

    for (int hops = 0; stream != nullptr && DownloadRedirects::isRedirect (stream->getStatusCode()); ++hops)
    {
        const auto status = stream->getStatusCode();
        const auto next = DownloadRedirects::resolve (*address, DownloadRedirects::locationOf (stream->getResponseHeaders()));
        auto why = next.isEmpty() ? juce::String ("The server redirected without a location (status " + juce::String (status) + ")")
                                  : DownloadRedirects::refusal (*address, next);

        if (why.isEmpty() && hops >= options.numRedirects)
            why = "Too many redirects (status " + juce::String (status) + ")";

        release (stream);

        if (why.isNotEmpty())
        {
            redirectRefused = true;
            statusCode.store (status);
            fail (why);
            return nullptr;
        }

        address.emplace (next);
        stream = open (*address, ranged);
    }

    if (stream == nullptr)
        fail ("No connection to the server");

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
    auto stream = openFollowingRedirects (ranged);
    bool ok = stream != nullptr;

    if (ok && ranged && ! acceptsRange (*stream))
    {
        // Not the rest that was asked for: the whole file instead, from the
        // same answer when it is one, else asked for again.
        wholeFile.store (true);

        if (stream->getStatusCode() != 200)
        {
            release (stream);
            stream = openFollowingRedirects (false);
            ok = stream != nullptr;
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

    // A refused redirect leaves nothing: the file opened for it (empty)
    // goes.
    if (redirectRefused && written == 0 && target.getSize() == 0)
        target.deleteFile();

    if (stream != nullptr)
        release (stream);

    if (! threadShouldExit() && listener != nullptr)
        listener->finished (*this, ok);
}

} // namespace vantor

// An HTTP request that another thread can end at once (see
// CancellableWebStream.h).

#include "core/files/CancellableWebStream.h"

#include <curl/curl.h>

#include <cstring>

namespace vantor
{

namespace
{
// libcurl's process-wide start, once (it is not thread-safe on its own).
void initialiseCurl()
{
    // A function-local static: threads arriving together wait until the first one has finished the
    // call.
    static const bool done = [] { return curl_global_init (CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    juce::ignoreUnused (done);
}

// The URL's parameters as a form body, as JUCE writes them.
std::string formParameters (const juce::URL& url)
{
    juce::String p;
    const auto& names = url.getParameterNames();
    const auto& values = url.getParameterValues();

    for (int i = 0; i < names.size(); ++i)
    {
        if (i > 0)
            p << '&';

        p << juce::URL::addEscapeChars (names[i], true);

        // A parameter with an empty value is written without its equals sign: a=1 and an empty b
        // give "a=1&b".
        if (values[i].isNotEmpty())
            p << '=' << juce::URL::addEscapeChars (values[i], true);
    }

    return p.toStdString();
}
} // namespace

CancellableWebStream::CancellableWebStream (const juce::URL& url, bool isPost, const juce::String& extraHeaders,
                                            int connectionTimeoutMs, int maxRedirects)
    : followsRedirects (maxRedirects > 0)
{
    initialiseCurl();
    easy = curl_easy_init();
    multi = curl_multi_init();

    if (easy == nullptr || multi == nullptr)
    {
        // connect() tests the same handles and returns false, so a failed construction shows there
        // and in isError().
        failed = true;
        return;
    }

    auto* e = static_cast<CURL*> (easy);
    // A GET carries its parameters in the address; for a POST they are left out here and go into
    // the body below.
    const auto address = url.toString (! isPost).toStdString();
    // Rounded up to whole seconds, as the low-speed limit takes no fractions: 1500 ms gives 2. At
    // least 1, because 0 would switch that limit off.
    const auto timeoutSeconds = (long) juce::jmax (1, (connectionTimeoutMs + 999) / 1000);

    curl_easy_setopt (e, CURLOPT_URL, address.c_str());
    // Keeps libcurl from using signals for its time-outs, which would affect the whole process and
    // its other threads.
    curl_easy_setopt (e, CURLOPT_NOSIGNAL, 1L);
   #if LIBCURL_VERSION_NUM >= 0x075700
    // A name lookup under way at the deletion is left to end on its own
    // thread instead of being waited for (curl's threaded resolver joins it
    // otherwise, as long as the system's lookup takes).
    curl_easy_setopt (e, CURLOPT_QUICK_EXIT, 1L);
   #endif
    curl_easy_setopt (e, CURLOPT_WRITEFUNCTION, &CancellableWebStream::onBody);
    curl_easy_setopt (e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt (e, CURLOPT_HEADERFUNCTION, &CancellableWebStream::onHeader);
    curl_easy_setopt (e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt (e, CURLOPT_FOLLOWLOCATION, followsRedirects ? 1L : 0L);
    curl_easy_setopt (e, CURLOPT_MAXREDIRS, (long) juce::jmax (0, maxRedirects));
    curl_easy_setopt (e, CURLOPT_USERAGENT, "JUCE/" JUCE_STRINGIFY (JUCE_MAJOR_VERSION) "." JUCE_STRINGIFY (JUCE_MINOR_VERSION) "." JUCE_STRINGIFY (JUCE_BUILDNUMBER));
    // At least 1 ms, because 0 would select libcurl's own default time-out.
    curl_easy_setopt (e, CURLOPT_CONNECTTIMEOUT_MS, (long) juce::jmax (1, connectionTimeoutMs));
    curl_easy_setopt (e, CURLOPT_LOW_SPEED_LIMIT, 100L);
    curl_easy_setopt (e, CURLOPT_LOW_SPEED_TIME, timeoutSeconds);

    curl_slist* list = nullptr;
    bool hasContentType = false;

    for (const auto& line : juce::StringArray::fromLines (extraHeaders))
    {
        const auto header = line.trim();

        if (header.isEmpty())
            continue;

        hasContentType = hasContentType || header.startsWithIgnoreCase ("Content-Type");
        // curl_slist_append copies the text, so the temporary header string may go. The list
        // itself is not copied by the handle and has to live as long as the transfer.
        list = curl_slist_append (list, header.toRawUTF8());
    }

    if (isPost)
    {
        // Kept in a member because CURLOPT_POSTFIELDS stores only the pointer: postBody must not
        // change until the transfer is over. The URL's post data follows the parameters with no
        // separator.
        postBody = formParameters (url);
        const auto& data = url.getPostDataAsMemoryBlock();
        postBody.append (static_cast<const char*> (data.getData()), data.getSize());

        if (! hasContentType)
            list = curl_slist_append (list, "Content-Type: application/x-www-form-urlencoded");

        curl_easy_setopt (e, CURLOPT_POST, 1L);
        curl_easy_setopt (e, CURLOPT_POSTFIELDS, postBody.data());
        // The explicit size lets the body contain zero bytes.
        curl_easy_setopt (e, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) postBody.size());
    }
    else
    {
        curl_easy_setopt (e, CURLOPT_HTTPGET, 1L);
    }

    headerList = list;

    if (list != nullptr)
        curl_easy_setopt (e, CURLOPT_HTTPHEADER, list);
}

CancellableWebStream::~CancellableWebStream()
{
    // The order matters to libcurl: detach the easy handle from the multi handle, clean up each,
    // and free the header list only when no handle refers to it.
    if (added)
        curl_multi_remove_handle (static_cast<CURLM*> (multi), static_cast<CURL*> (easy));

    if (easy != nullptr)
        curl_easy_cleanup (static_cast<CURL*> (easy));

    if (multi != nullptr)
        curl_multi_cleanup (static_cast<CURLM*> (multi));

    curl_slist_free_all (static_cast<curl_slist*> (headerList));
}

void CancellableWebStream::cancel()
{
    // Set before the wake-up, so that a poll returning because of it finds the flag in pump(). Of
    // libcurl's multi calls, curl_multi_wakeup is the one made for use from another thread.
    cancelled.store (true);

    if (multi != nullptr)
        curl_multi_wakeup (static_cast<CURLM*> (multi));
}

size_t CancellableWebStream::onBody (char* data, size_t size, size_t count, void* user)
{
    auto& s = *static_cast<CancellableWebStream*> (user);
    const auto bytes = size * count;

    // Returning fewer bytes than were offered makes curl end the transfer with a write error.
    if (s.cancelled.load())
        return 0;

    // Held ahead of the reader up to the buffer's size; the transfer then
    // waits for the reader.
    if (s.buffer.size() - s.readPosition + bytes > bufferBytes && s.buffer.size() > s.readPosition)
    {
        s.paused = true;
        // curl keeps the refused piece and delivers it again after the pause ends, so nothing is
        // appended here.
        return CURL_WRITEFUNC_PAUSE;
    }

    if (s.readPosition > 0 && s.readPosition == s.buffer.size())
    {
        s.buffer.clear();
        s.readPosition = 0;
    }

    s.buffer.append (data, bytes);
    s.headersDone = true;
    return bytes;
}

size_t CancellableWebStream::onHeader (char* data, size_t size, size_t count, void* user)
{
    auto& s = *static_cast<CancellableWebStream*> (user);
    const auto bytes = size * count;

    // The server's bytes: read as text only once they are known to be UTF-8.
    auto end = bytes;

    while (end > 0 && (data[end - 1] == '\r' || data[end - 1] == '\n'))
        --end;

    // Folds only the header's letters to upper case, so prefixes must be given in upper case:
    // "location:" matches "LOCATION:".
    const auto startsWith = [&] (const char* prefix)
    {
        const auto n = std::strlen (prefix);

        if (end < n)
            return false;

        for (size_t i = 0; i < n; ++i)
        {
            const auto c = data[i];

            if ((c >= 'a' && c <= 'z' ? (char) (c - 'a' + 'A') : c) != prefix[i])
                return false;
        }

        return true;
    };

    // A status line begins the headers of an answer (a redirect's, an
    // interim one's or the last one's).
    if (startsWith ("HTTP/"))
    {
        // Drops the previous answer's headers, so after redirects only the last answer's remain.
        s.responseHeaders.clear();
        s.headerBytes = 0;
    }
    else if (end > 0 && s.headerBytes + end <= maxHeaderBytes && juce::CharPointer_UTF8::isValidString (data, (int) end))
    {
        s.headerBytes += end;
        const juce::String line (juce::CharPointer_UTF8 (data), end);
        const auto colon = line.indexOfChar (':');

        if (colon > 0)
        {
            const auto name = line.substring (0, colon).trim();
            const auto value = line.substring (colon + 1).trim();
            const auto existing = s.responseHeaders.getValue (name, {});
            // Two lines "A: 1" and "A: 2" end up as one entry with the value "1,2".
            s.responseHeaders.set (name, existing.isEmpty() ? value : existing + "," + value);
        }
    }

    if (startsWith ("LOCATION:"))
        s.sawLocation = true;

    // The end of one answer's headers: the last one unless curl follows a
    // redirect or it was an interim answer.
    if (end == 0)
    {
        long code = 0;
        curl_easy_getinfo (static_cast<CURL*> (s.easy), CURLINFO_RESPONSE_CODE, &code);
        const bool redirect = code >= 300 && code < 400 && s.sawLocation && s.followsRedirects;

        // A 100 is interim and a followed 302 with a Location leads to another answer, so both
        // keep connect() waiting. A 304, or a redirect that is not followed, counts as the answer.
        if (! redirect && code >= 200)
        {
            s.statusCode = (int) code;
            s.headersDone = true;
        }

        s.sawLocation = false;
    }

    return bytes;
}

void CancellableWebStream::takeMessages()
{
    int left = 0;

    while (auto* message = curl_multi_info_read (static_cast<CURLM*> (multi), &left))
    {
        if (message->msg != CURLMSG_DONE)
            continue;

        // Set for failure as well as success: finished says only that no more body will come, and
        // failed tells the two apart.
        finished = true;
        long code = 0;
        curl_easy_getinfo (static_cast<CURL*> (easy), CURLINFO_RESPONSE_CODE, &code);
        statusCode = (int) code;
        failed = message->data.result != CURLE_OK;
    }
}

template <typename Done>
bool CancellableWebStream::pump (Done&& done)
{
    auto* m = static_cast<CURLM*> (multi);

    while (! cancelled.load())
    {
        int running = 0;
        curl_multi_perform (m, &running);
        takeMessages();

        // Tested after curl_multi_perform, so data that has already arrived is returned without a
        // poll. A finished transfer also ends the wait, and callers must check what they actually
        // got.
        if (finished || done())
            return ! cancelled.load();

        curl_multi_poll (m, nullptr, 0, pollMs, nullptr);
    }

    return false;
}

bool CancellableWebStream::connect()
{
    if (easy == nullptr || multi == nullptr || cancelled.load())
    {
        failed = true;
        return false;
    }

    // The handle is added once; a repeated connect() goes on with the same transfer.
    if (! added)
    {
        if (curl_multi_add_handle (static_cast<CURLM*> (multi), static_cast<CURL*> (easy)) != CURLM_OK)
        {
            failed = true;
            return false;
        }

        added = true;
    }

    if (! pump ([this] { return headersDone; }))
    {
        failed = true;
        return false;
    }

    if (finished && statusCode == 0)
        failed = true;

    // An answer whose body broke off early still counts as connected: the status is usable and
    // isError() reports the failure.
    return ! failed || statusCode != 0;
}

juce::int64 CancellableWebStream::getTotalLength()
{
    if (easy == nullptr)
        return -1;

    curl_off_t length = -1;

    if (curl_easy_getinfo (static_cast<CURL*> (easy), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        return -1;

    return (juce::int64) length;
}

int CancellableWebStream::read (void* destBuffer, int maxBytesToRead)
{
    if (maxBytesToRead <= 0 || ! added || cancelled.load())
        return cancelled.load() ? -1 : 0;

    if (readPosition == buffer.size())
    {
        if (paused)
        {
            // Cleared before the call, because curl_easy_pause may deliver the held piece at once
            // and onBody may then set paused again.
            paused = false;
            curl_easy_pause (static_cast<CURL*> (easy), CURLPAUSE_CONT);
        }

        // Waits only when nothing is buffered, so a read may return fewer bytes than asked for.
        // After the transfer has finished, the rest of the buffer is still handed out before 0
        // marks the end.
        if (! finished && ! pump ([this] { return readPosition < buffer.size(); }))
            return -1;
    }

    const auto n = juce::jmin ((size_t) maxBytesToRead, buffer.size() - readPosition);

    if (n == 0)
        return 0;

    std::memcpy (destBuffer, buffer.data() + readPosition, n);
    readPosition += n;
    position += (juce::int64) n;
    return (int) n;
}

bool CancellableWebStream::isExhausted()
{
    // While paused, curl still holds a piece of the body, so an empty buffer alone does not mean
    // the end.
    return cancelled.load() || (finished && readPosition == buffer.size() && ! paused);
}

} // namespace vantor

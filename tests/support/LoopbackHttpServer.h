#pragma once

// A small HTTP server for tests, on 127.0.0.1 at a port the system picks:
// no test reaches any other host. Each connection is answered on a thread
// of its own and closed after one answer. Paths are answered by the route
// set for them (the path without its query); a path without a route gets
// 404. A route gives a status, a body and its content type, and may
//   - honour "Range: bytes=N-M" with 206 and "Content-Range: bytes N-E/T"
//     (E held below T, M left out meaning the end), or ignore it (200 with
//     the whole body), or send less of it than asked for;
//   - break off after a number of body bytes (the announced length stays);
//   - stall after a number of body bytes (the connection stays open, nothing
//     more is sent, until the server goes);
//   - send its body in pieces with a pause between them;
//   - answer without a length (the body ends as the connection closes);
//   - redirect to another path, or to a whole address (302 with a
//     Location);
//   - answer only after a delay, or never (the connection stays open until
//     the server goes).
// Bodies go out as fast as the client takes them.
// Every request is recorded: method, target (path with query, or the whole
// address of a request through a proxy), header lines and body.
//
// Threads: any; the recorded requests and routes are kept under a lock.

#include <juce_core/juce_core.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantor::test
{

class LoopbackHttpServer
{
public:
    struct Route
    {
        int status = 200;
        juce::MemoryBlock body;
        juce::String contentType = "text/plain";
        bool honourRange = true;
        // At most this many bytes of a range (a shorter range than asked
        // for, as "Content-Range" says); -1: all of it.
        juce::int64 maxRangeBytes = -1;
        juce::int64 breakAfterBytes = -1;
        juce::int64 stallAfterBytes = -1;
        bool announceLength = true;
        juce::String redirectTo;
        int pieceSize = 0;
        int pauseMsBetweenPieces = 0;
        bool neverAnswer = false;
        int delayMsBeforeAnswer = 0;
    };

    struct Request
    {
        juce::String method;
        juce::String target;
        juce::StringPairArray headers;
        juce::MemoryBlock body;

        // A request through a proxy names the whole address
        // ("http://host/path"): its path is what follows the host.
        juce::String path() const
        {
            auto t = target;

            if (t.startsWith ("http://"))
            {
                t = t.substring (7);
                t = t.containsChar ('/') ? t.fromFirstOccurrenceOf ("/", true, false) : juce::String ("/");
            }

            return t.upToFirstOccurrenceOf ("?", false, false);
        }
        juce::String header (const juce::String& name) const { return headers.getValue (name.toLowerCase(), {}); }
        juce::String bodyText() const { return body.toString(); }
    };

    LoopbackHttpServer()
    {
        // A client that closes early (a probe that only reads the head)
        // must not end the test process with SIGPIPE on the next write.
        std::signal (SIGPIPE, SIG_IGN);
        listening = listener.createListener (0, "127.0.0.1");
        acceptThread = std::thread ([this] { acceptLoop(); });
    }

    ~LoopbackHttpServer()
    {
        // The accept loop is woken by a connection of our own (closing the
        // listener under a waiting accept would race with it).
        stopping.store (true);

        if (acceptThread.joinable())
        {
            juce::StreamingSocket wake;
            wake.connect ("127.0.0.1", getPort(), 1000);
            acceptThread.join();
        }

        listener.close();

        std::vector<std::thread> threads;

        {
            const std::lock_guard<std::mutex> sl (lock);
            threads.swap (connectionThreads);
        }

        for (auto& t : threads)
            t.join();
    }

    bool isListening() const { return listening; }
    int getPort() const { return listener.getBoundPort(); }

    // "http://127.0.0.1:<port>/".
    juce::String getBaseUrl() const { return "http://127.0.0.1:" + juce::String (getPort()) + "/"; }

    void setRoute (const juce::String& path, const Route& route)
    {
        const std::lock_guard<std::mutex> sl (lock);
        // Copy-constructed: JUCE's assignment of an empty block copies from
        // a null pointer.
        routes.erase (normalise (path));
        routes.emplace (normalise (path), route);
    }

    static Route text (const juce::String& body, int status = 200, const juce::String& type = "text/plain")
    {
        Route r;
        r.status = status;
        r.body = juce::MemoryBlock (body.toRawUTF8(), body.getNumBytesAsUTF8());
        r.contentType = type;
        return r;
    }

    static Route bytes (const juce::MemoryBlock& body)
    {
        Route r;
        r.body = body;
        r.contentType = "application/octet-stream";
        return r;
    }

    std::vector<Request> getRequests() const
    {
        const std::lock_guard<std::mutex> sl (lock);
        return requests;
    }

    std::vector<Request> getRequests (const juce::String& path) const
    {
        std::vector<Request> matching;

        for (auto& r : getRequests())
            if (r.path() == normalise (path))
                matching.push_back (r);

        return matching;
    }

    int getNumRequests() const
    {
        const std::lock_guard<std::mutex> sl (lock);
        return (int) requests.size();
    }

    // A port on the loopback address that refuses every connection for the
    // rest of the process: a socket stays bound there without listening (and
    // without address reuse), so no server of a test running meanwhile can
    // take the port. -1 when the system gives none.
    static int findClosedPort()
    {
        const auto fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (fd < 0)
            return -1;

        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof (address);

        if (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
            || ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length) != 0)
        {
            ::close (fd);
            return -1;
        }

        // Kept until the process ends.
        static std::mutex heldLock;
        static std::vector<int> held;
        const std::lock_guard<std::mutex> sl (heldLock);
        held.push_back (fd);
        return (int) ntohs (address.sin_port);
    }

    // Deterministic bytes of a given length.
    static juce::MemoryBlock makeBytes (size_t size, int seed = 1)
    {
        juce::MemoryBlock b (size);
        juce::Random random (seed);
        auto* d = static_cast<juce::uint8*> (b.getData());

        for (size_t i = 0; i < size; ++i)
            d[i] = (juce::uint8) random.nextInt (256);

        return b;
    }

private:
    static juce::String normalise (const juce::String& path)
    {
        return path.startsWithChar ('/') ? path : "/" + path;
    }

    void acceptLoop()
    {
        while (! stopping.load())
        {
            std::shared_ptr<juce::StreamingSocket> s (listener.waitForNextConnection());

            if (s == nullptr)
                return;

            const std::lock_guard<std::mutex> sl (lock);

            if (stopping.load())
                return;

            connectionThreads.emplace_back ([this, s] { serve (*s); });
        }
    }

    bool readSome (juce::StreamingSocket& s, juce::MemoryBlock& into)
    {
        for (;;)
        {
            if (stopping.load())
                return false;

            const auto ready = s.waitUntilReady (true, 50);

            if (ready < 0)
                return false;

            if (ready == 0)
                continue;

            char buffer[4096];
            const auto n = s.read (buffer, (int) sizeof (buffer), false);

            if (n <= 0)
                return false;

            into.append (buffer, (size_t) n);
            return true;
        }
    }

    // The socket is non-blocking once read without blocking (JUCE sets it
    // so): a full send buffer is waited for, not taken for a closed
    // connection.
    bool writeAll (juce::StreamingSocket& s, const void* data, size_t size)
    {
        auto* d = static_cast<const char*> (data);

        while (size > 0)
        {
            if (stopping.load())
                return false;

            const auto n = s.write (d, (int) juce::jmin (size, (size_t) 65536));

            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            {
                if (s.waitUntilReady (false, 50) < 0)
                    return false;

                continue;
            }

            if (n <= 0)
                return false;

            d += n;
            size -= (size_t) n;
        }

        return true;
    }

    void waitUntilStopping()
    {
        while (! stopping.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    void serve (juce::StreamingSocket& s)
    {
        juce::MemoryBlock received;
        int headerEnd = -1;

        while (headerEnd < 0)
        {
            if (! readSome (s, received))
                return;

            headerEnd = received.toString().indexOf ("\r\n\r\n");
        }

        const auto head = juce::String::fromUTF8 (static_cast<const char*> (received.getData()), headerEnd);
        auto lines = juce::StringArray::fromLines (head);
        Request request;
        const auto first = juce::StringArray::fromTokens (lines[0], " ", {});
        request.method = first[0];
        request.target = first[1];

        for (int i = 1; i < lines.size(); ++i)
            if (lines[i].containsChar (':'))
                request.headers.set (lines[i].upToFirstOccurrenceOf (":", false, false).trim().toLowerCase(),
                                     lines[i].fromFirstOccurrenceOf (":", false, false).trim());

        const auto bodyStart = (size_t) headerEnd + 4;
        const auto contentLength = request.header ("content-length").getLargeIntValue();

        while ((juce::int64) (received.getSize() - bodyStart) < contentLength)
            if (! readSome (s, received))
                return;

        if (contentLength > 0)
            request.body = juce::MemoryBlock (static_cast<const char*> (received.getData()) + bodyStart, (size_t) contentLength);

        std::optional<Route> found;

        {
            const std::lock_guard<std::mutex> sl (lock);
            requests.push_back (request);

            if (auto it = routes.find (request.path()); it != routes.end())
                found.emplace (it->second);
        }

        const Route route = found.has_value() ? *found : text ("not found", 404);

        for (int waited = 0; waited < route.delayMsBeforeAnswer && ! stopping.load(); waited += 10)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        if (route.neverAnswer)
        {
            waitUntilStopping();
            return;
        }

        if (route.redirectTo.isNotEmpty())
        {
            juce::String answer;
            // Not the first header line: JUCE's curl stream loses the first
            // one of an answer (see DownloadRedirects), as servers send
            // others before a Location.
            const auto location = route.redirectTo.contains ("://") ? route.redirectTo : normalise (route.redirectTo);
            answer << "HTTP/1.1 302 Found\r\nContent-Length: 0\r\nLocation: " << location
                   << "\r\nConnection: close\r\n\r\n";
            writeAll (s, answer.toRawUTF8(), answer.getNumBytesAsUTF8());
            return;
        }

        const auto total = (juce::int64) route.body.getSize();
        juce::int64 start = 0, end = total - 1;
        auto status = route.status;
        juce::String extra;
        const auto range = request.header ("range");

        if (status == 200 && route.honourRange && range.startsWith ("bytes="))
        {
            const auto interval = range.fromFirstOccurrenceOf ("=", false, false);
            start = interval.upToFirstOccurrenceOf ("-", false, false).getLargeIntValue();
            const auto last = interval.fromFirstOccurrenceOf ("-", false, false);

            if (last.isNotEmpty())
                end = juce::jmin (total - 1, last.getLargeIntValue());

            if (route.maxRangeBytes > 0)
                end = juce::jmin (end, start + route.maxRangeBytes - 1);

            if (start >= total || start > end)
            {
                const auto answer = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                writeAll (s, answer, strlen (answer));
                return;
            }

            status = 206;
            extra << "Content-Range: bytes " << start << "-" << end << "/" << total << "\r\n";
        }

        const auto length = total > 0 ? end - start + 1 : 0;
        juce::String header;
        header << "HTTP/1.1 " << status << " " << (status == 200 ? "OK" : status == 206 ? "Partial Content" : "Status") << "\r\n"
               << "Content-Type: " << route.contentType << "\r\n";

        if (route.announceLength)
            header << "Content-Length: " << length << "\r\n";

        header << extra << "Connection: close\r\n\r\n";

        if (! writeAll (s, header.toRawUTF8(), header.getNumBytesAsUTF8()))
            return;

        auto toSend = route.breakAfterBytes >= 0 ? juce::jmin (length, route.breakAfterBytes) : length;

        if (route.stallAfterBytes >= 0)
            toSend = juce::jmin (toSend, route.stallAfterBytes);

        auto* d = static_cast<const char*> (route.body.getData()) + start;
        const auto piece = route.pieceSize > 0 ? (juce::int64) route.pieceSize : toSend;

        while (toSend > 0)
        {
            const auto n = juce::jmin (piece, toSend);

            if (! writeAll (s, d, (size_t) n))
                return;

            d += n;
            toSend -= n;

            if (toSend > 0 && route.pauseMsBetweenPieces > 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (route.pauseMsBetweenPieces));
        }

        if (route.stallAfterBytes >= 0)
            waitUntilStopping();
    }

    juce::StreamingSocket listener;
    bool listening = false;
    std::atomic<bool> stopping { false };
    std::thread acceptThread;

    mutable std::mutex lock;
    std::vector<std::thread> connectionThreads;
    std::map<juce::String, Route> routes;
    std::vector<Request> requests;
};

} // namespace vantor::test

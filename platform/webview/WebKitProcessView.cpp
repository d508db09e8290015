#include "platform/webview/WebKitProcessView.h"

#include "platform/webview/WebViewFrames.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <limits>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vantor::platform::webview
{

namespace
{

juce::File& programSetting()
{
    static juce::File program;
    return program;
}

std::string toStd (const juce::String& s)
{
    return s.toStdString();
}

// The process's texts are outside input: anything but valid UTF-8 (or
// longer than a String holds) is read as an empty text.
juce::String fromStd (const std::string& s)
{
    if (s.size() > (size_t) std::numeric_limits<int>::max()
        || ! juce::CharPointer_UTF8::isValidString (s.data(), (int) s.size()))
        return {};

    return juce::String::fromUTF8 (s.data(), (int) s.size());
}

// The whole frame within the bound, or false: a process that reads, but too
// slowly to take the frame in that time, holds the message thread no longer
// than one that stopped reading.
constexpr int sendBoundMs = 2000;

bool sendAll (int socket, const std::string& bytes)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (sendBoundMs);
    size_t done = 0;

    while (done < bytes.size())
    {
        const auto n = ::send (socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);

        if (n > 0)
        {
            done += (size_t) n;
            continue;
        }

        if (n < 0 && errno == EINTR)
            continue;

        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return false;

        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (until - std::chrono::steady_clock::now()).count();

        if (left <= 0)
            return false;

        pollfd writable { socket, POLLOUT, 0 };
        ::poll (&writable, 1, (int) left);
    }

    return true;
}

// Waits at most the given time for the process to end, leaving it unreaped
// (so its process group's id stays its own); true once it ended (or is no
// longer ours to wait for: a host that reaps every child itself).
bool awaitExit (int pid, int milliseconds)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    for (;;)
    {
        siginfo_t info {};
        const auto r = ::waitid (P_PID, (id_t) pid, &info, WEXITED | WNOHANG | WNOWAIT);

        if (r == 0 && info.si_pid == pid)
            return true;

        if (r < 0 && errno != EINTR)
            return true;

        if (juce::Time::getMillisecondCounter() >= until)
            return false;

        juce::Thread::sleep (5);
    }
}

// The XEmbed host of the view's window. X refuses a window of no width or
// height (an error that ends a process without an error handler of its own),
// so the host is never made smaller than one pixel.
// The view's process is told each new size in pixels of the screen (the
// transforms of the parents and the display's scale applied), which its
// window then takes.
class EmbeddedWindow : public juce::Component
{
public:
    using SizeCallback = std::function<void (int width, int height)>;

    explicit EmbeddedWindow (SizeCallback sizeChanged)
        : juce::Component ("Web view"), onSize (std::move (sizeChanged))
    {
        host.setSize (1, 1);
        addAndMakeVisible (host);
    }

    unsigned long getHostWindowID() { return host.getHostWindowID(); }

    void resized() override
    {
        host.setBounds (0, 0, juce::jmax (1, getWidth()), juce::jmax (1, getHeight()));

        auto area = getScreenBounds().toDouble();

        if (auto* peer = getPeer())
            area = area * peer->getPlatformScaleFactor();

        const auto w = juce::jmax (1, juce::roundToInt (area.getWidth()));
        const auto h = juce::jmax (1, juce::roundToInt (area.getHeight()));

        if (w != lastWidth || h != lastHeight)
        {
            lastWidth = w;
            lastHeight = h;
            onSize (w, h);
        }
    }

    void parentHierarchyChanged() override
    {
        resized();
    }

private:
    juce::XEmbedComponent host { true, true };
    SizeCallback onSize;
    int lastWidth = 0, lastHeight = 0;
};

} // namespace

//==============================================================================
// What the posted frames reach: the view's functions and socket, held apart
// from the view so a frame posted before the view went finds it gone.
struct WebKitProcessView::Link
{
    int socket = -1;
    bool broken = false;
    ResourceProvider provider;
    std::vector<std::pair<juce::String, BoundFunction>> bindings;

    // A send that fails or does not finish within its bound (a process that
    // stopped reading, or reads too slowly) ends the connection: a frame cut
    // short would garble every later one.
    void send (std::uint8_t kind, const std::vector<std::string>& fields)
    {
        if (socket >= 0 && ! broken && ! sendAll (socket, frames::encode (kind, fields)))
        {
            broken = true;
            ::shutdown (socket, SHUT_RDWR);
        }
    }

    void handle (const frames::Frame& f)
    {
        if (f.kind == frames::Request && f.fields.size() == 2)
        {
            auto answer = provider != nullptr ? provider (fromStd (f.fields[1])) : Resource();

            // One frame carries it, or the page gets nothing.
            if (answer.data.size() + (size_t) answer.mimeType.getNumBytesAsUTF8() + 64 > frames::maxFrameBytes)
                answer = {};

            send (frames::ResourceAnswer, { f.fields[0], toStd (answer.mimeType),
                                            std::string (answer.data.begin(), answer.data.end()) });
        }
        else if (f.kind == frames::Call && f.fields.size() == 3)
        {
            // A copy: the function may bind again (or end the view) while it runs.
            BoundFunction function;
            const auto name = fromStd (f.fields[1]);

            for (const auto& b : bindings)
                if (b.first == name)
                    function = b.second;

            const auto answer = function != nullptr ? function (fromStd (f.fields[2])) : juce::var();
            send (frames::CallAnswer, { f.fields[0], toStd (toPageValue (answer)) });
        }
    }
};

//==============================================================================
void WebKitProcessView::setProgram (const juce::File& program)
{
    programSetting() = program;
}

juce::File WebKitProcessView::getProgram()
{
    if (programSetting() != juce::File())
        return programSetting();

    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("corvane-webview");
}

juce::String WebKitProcessView::toPageValue (const juce::var& answer)
{
    if (answer.isString())
        return juce::JSON::toString (answer, true);

    if (answer.isInt() || answer.isInt64() || answer.isBool())
        return juce::String ((juce::int64) answer);

    if (answer.isDouble())
    {
        const auto d = (double) answer;

        if (std::isnan (d))
            return "NaN";

        if (std::isinf (d))
            return d > 0 ? "Infinity" : "-Infinity";

        return juce::JSON::toString (answer, true);
    }

    return "undefined";
}

std::unique_ptr<WebKitProcessView> WebKitProcessView::create (const Options& options)
{
    const auto program = getProgram();

    if (! program.existsAsFile())
        return nullptr;

    int sockets[2] = { -1, -1 };

    if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return nullptr;

    // The child gets its end as descriptor 3 and nothing else of ours.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, sockets[1], 3);
    posix_spawn_file_actions_addclosefrom_np (&actions, 4);

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    // Every signal at its default action and none blocked, whatever the host
    // ignores or blocks.
    sigset_t none, defaults;
    sigemptyset (&none);
    sigfillset (&defaults);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setsigdefault (&attributes, &defaults);
    posix_spawnattr_setpgroup (&attributes, 0);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const auto path = program.getFullPathName().toStdString();
    std::string a0 = path, a1 = "--socket", a2 = "3";
    char* argv[] = { a0.data(), a1.data(), a2.data(), nullptr };

    pid_t pid = 0;
    const auto r = ::posix_spawn (&pid, path.c_str(), &actions, &attributes, argv, environ);

    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    ::close (sockets[1]);

    if (r != 0)
    {
        ::close (sockets[0]);
        return nullptr;
    }

    return std::unique_ptr<WebKitProcessView> (new WebKitProcessView ((int) pid, sockets[0], options));
}

WebKitProcessView::WebKitProcessView (int processId, int socket, const Options& options)
    : pid (processId),
      link (std::make_shared<Link>()),
      debugMode (options.enableDebugMode)
{
    link->socket = socket;
    link->provider = options.fetchResource;
    reader = std::thread ([target = std::weak_ptr<Link> (link), socket] { readFrames (target, socket); });
}

WebKitProcessView::~WebKitProcessView()
{
    const auto socket = link->socket;

    // The process ends when its socket closes; the reader ends with it.
    ::shutdown (socket, SHUT_RDWR);

    if (reader.joinable())
        reader.join();

    link->socket = -1;
    ::close (socket);

    if (! awaitExit (pid, 2000))
    {
        ::kill (pid, SIGKILL);
        awaitExit (pid, 2000);
    }

    // WebKit's own processes of this view, while the group's id is still
    // held by its unreaped leader; then the leader.
    ::kill (-pid, SIGKILL);
    ::waitpid (pid, nullptr, WNOHANG);
    pid = 0;
}

void WebKitProcessView::readFrames (const std::weak_ptr<Link>& target, int socket)
{
    frames::Reader frameReader;
    std::vector<char> buffer (65536);

    for (;;)
    {
        const auto n = ::recv (socket, buffer.data(), buffer.size(), 0);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0 || ! frameReader.append (buffer.data(), (size_t) n))
            return;

        frames::Frame frame;

        while (frameReader.next (frame))
        {
            juce::MessageManager::callAsync ([target, frame]
            {
                if (auto l = target.lock())
                    l->handle (frame);
            });
        }

        if (frameReader.isBroken())
            return;
    }
}

void WebKitProcessView::send (std::uint8_t kind, const std::vector<std::string>& fields)
{
    link->send (kind, fields);
}

void WebKitProcessView::addInitScript (const juce::String& code)
{
    send (frames::InitScript, { toStd (code) });
}

void WebKitProcessView::bind (const juce::String& name, BoundFunction function)
{
    for (auto& b : link->bindings)
    {
        if (b.first == name)
        {
            b.second = std::move (function);
            return;
        }
    }

    link->bindings.emplace_back (name, std::move (function));
    send (frames::Bind, { toStd (name) });
}

void WebKitProcessView::evaluate (const juce::String& code)
{
    send (frames::Evaluate, { toStd (code) });
}

std::unique_ptr<juce::Component> WebKitProcessView::createWindow()
{
    // Without a display there is no window to embed into.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return std::make_unique<juce::Component> ("Web view");

    auto window = std::make_unique<EmbeddedWindow> ([target = std::weak_ptr<Link> (link)] (int w, int h)
    {
        if (auto l = target.lock())
            l->send (frames::Size, { std::to_string (w), std::to_string (h) });
    });

    if (! started)
    {
        started = true;
        send (frames::Start, { std::to_string (window->getHostWindowID()), debugMode ? "1" : "0" });
    }

    return window;
}

} // namespace vantor::platform::webview

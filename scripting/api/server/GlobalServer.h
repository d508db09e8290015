#pragma once

// GlobalServer: the controller's one queue of web requests and downloads
// behind the script object "Server" (ScriptingApiServer.h) and its
// "Download" objects (scripting/objects/files/ScriptDownloadObject.h). The script
// thread pool makes it with the controller and deletes it. Scripts queue
// REST calls and downloads; one "Server Thread" (started by the first
// setBaseURL) works through them: each pass drives the downloads in list
// order (start what waits while fewer than the allowed number run, stop
// what was asked to stop or runs above the limit, finish what ended,
// remove finished ones when asked), then sends every queued call, one
// after the other, and hands each answer to its script function as a
// high-priority job of the script thread pool. Passes are 500 ms apart, or
// sooner when a call or download arrives. Until the front end set
// `initialised` (once its module tree is built) the thread only waits.
//
// A call's answer: the status and the body, the body as JSON through the
// checked reader (a text it refuses, such as a 100,000-deep array, stays
// text), an empty body as "", no connection as the timeout message
// ("{}" unless set; parsed the same way) with status 0. An answer longer
// than maxAnswerBytes is not read on: the call fails with status 0, the text
// of tooLargeAnswer as its answer and that text on the console. A call whose script
// was recompiled is dropped unanswered. Downloads of equal URLs (address,
// POST data, parameters and files to upload) are one download, whatever
// their targets, until it has ended: the newer callback wins; once it
// ended, the newer download replaces it.
//
// The destructor cancels the open request and the transfers first, then
// stops the thread (it is never killed): a request waiting for its
// connection or its answer ends at once, so a deletion costs no wait for
// the network.
//
// Tests keep every request on their own machine: while the environment
// variable CORVANE_SERVER_HOST_ONLY (read once, at the first request) names
// a host, no call, download or online check opens a connection to any other
// host; each ends as a refused connection (status 0) at once. The test main
// sets it to "127.0.0.1", so that a plug-in's start-up requests to the
// maker's addresses neither leave the machine nor wait for a name lookup.
//
// Threads: the script methods' thread (script thread, message thread) for
// everything but the loop; the listeners hear the queue lengths on the
// calling thread for enqueueCall and enqueueDownload, on the server thread
// for the loop's changes. The queues and settings sit under queueLock,
// never held during a request or a download operation; the listener list
// under a lock of its own, held while they are told (so a listener that
// removes itself waits for a running notification).

#include "core/files/CancellableWebStream.h"
#include "platform/threads/ThreadExit.h"
#include "frontend/controller/ControlledObject.h"
#include "scripting/objects/WeakCallbackHolder.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace vantor
{

class JavascriptProcessor;
class JavascriptThreadPool;
class ProcessorWithScriptingContent;

namespace ScriptingObjects
{
class ScriptDownloadObject;
}

class GlobalServer : public ControlledObject
{
public:
    // One queued REST call.
    class PendingCallback : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<PendingCallback>;

        PendingCallback (ProcessorWithScriptingContent* processor, const juce::var& function);

        WeakCallbackHolder callback;
        juce::URL url;
        juce::String extraHeader;
        bool isPost = false;
        std::atomic<int> status { 0 };
        const juce::uint32 creationTime;
        std::atomic<juce::uint32> requestTime { 0 };
        std::atomic<juce::uint32> completionTime { 0 };

        // The answer handed to the callback (the script sees it only there);
        // written under the server's queue lock.
        juce::var response;

        // Whether the function and its engine still exist (looked at under
        // the script lock, which a compilation holds).
        bool isCallbackAlive (MainController* mc) const;

        void reset();
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void callQueueChanged (int numCallsInQueue) { juce::ignoreUnused (numCallsInQueue); }
        virtual void downloadListChanged (int numDownloads) { juce::ignoreUnused (numDownloads); }
    };

    static constexpr int idleWaitMs = 500;
    static constexpr int startupWaitMs = 200;
    static constexpr int connectionTimeoutMs = 10000;

    // How long a download may bring less than 100 bytes a second (a server
    // gone quiet) before it ends as failed, also how long its connection
    // may take; a test shortens it (setDownloadTimeout).
    static constexpr int defaultDownloadTimeoutMs = 30000;

    static constexpr const char* hostOnlyVariable = "CORVANE_SERVER_HOST_ONLY";

    // Whether a request to url may be opened: always, unless the variable
    // names a host; then only when url's host is that one (an address with
    // user information, "user@host", never). Any thread.
    static bool mayConnectTo (const juce::URL& url);
    static bool mayConnectTo (const juce::URL& url, const juce::String& onlyHost);

    // The longest answer of a call that is read (a REST answer is a few
    // kilobytes; a large product list a few megabytes).
    static constexpr juce::int64 maxAnswerBytes = 16 * 1024 * 1024;

    // The answer of a call whose body is longer than maxAnswerBytes.
    static juce::String tooLargeAnswer (const juce::URL& url);

    // Reads the body into answer until the stream ends or shouldStop says
    // so; false, with the stream read no further, once it is longer than
    // maxBytes (or announces so).
    static bool readAnswer (juce::InputStream& stream, juce::String& answer, juce::int64 maxBytes,
                            const std::function<bool()>& shouldStop);

    // Made by the pool, whose queues the answers go to (the pool outlives
    // the server: it deletes it first).
    GlobalServer (MainController* mc, JavascriptThreadPool& pool);
    ~GlobalServer() override;

    // Cancels the open request and the transfers, stops the thread and
    // lets go of the queues; the server sends nothing afterwards. The
    // pool's stop (before the controller lets go of its pool) and the
    // destructor; a second call does nothing more.
    void shutDown();

    // The front end, once the module tree exists.
    void setInitialised() noexcept { initialised.store (true); }
    bool isInitialised() const noexcept { return initialised.load(); }

    void setBaseURL (const juce::String& url);
    juce::URL getBaseURL() const;

    // The base with the sub-address as a child path, and the parameters: an
    // object's properties as URL parameters in order, a string's UTF-8
    // bytes as the request body, nothing else.
    juce::URL buildRequestURL (const juce::String& subURL, const juce::var& parameters) const;

    void enqueueCall (PendingCallback::Ptr call);
    juce::Result requeueCall (PendingCallback::Ptr call);
    bool resendLastCall();
    PendingCallback::Ptr getLastCall() const;

    // The listed download of an equal URL (taking the new one's callback),
    // else the new one, appended.
    juce::var enqueueDownload (juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptDownloadObject> download);

    // A script module is compiled again or ends its life (under the script
    // lock, before its engine is replaced or its weak reference cleared):
    // every listed download lets go of a callback of that module, so the
    // server and transfer threads never read the engine's functions or the
    // module's weak reference while they go. The transfers go on; what they
    // tell reaches no script (a new compilation's downloadFile of the same
    // address gives its callback again).
    void moduleEnds (const ProcessorWithScriptingContent* module);

    juce::var getQueuedCalls() const;
    juce::var getQueuedDownloads() const;
    int getNumQueuedCalls() const;
    int getNumDownloads() const;

    void setHttpHeader (const juce::String& header);
    juce::String getHttpHeader() const;

    void setNumAllowedDownloads (int numAllowed);
    int getNumAllowedDownloads() const;

    void cleanFinishedDownloads() noexcept { cleanFinishedRequested.store (true); }

    void setTimeoutMessageString (const juce::String& message);

    void setEnforceTrailingSlash (bool shouldAdd) noexcept { enforceTrailingSlash.store (shouldAdd); }
    bool isEnforcingTrailingSlash() const noexcept { return enforceTrailingSlash.load(); }

    // The two addresses the online check tries (the product's endpoints
    // unless set).
    void setOnlineCheckAddresses (const juce::StringArray& addresses);
    juce::StringArray getOnlineCheckAddresses() const;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);
    void notifyListeners (bool downloads);

    // Whether the thread runs (after the first setBaseURL).
    bool isThreadRunning() const { return webThread.isThreadRunning(); }

    // Wakes the thread for a pass now.
    void wakeUp() { webThread.notify(); }

    // Opens a request that shutDown cancels at once (in its connect and its
    // reads alike: CancellableWebStream); null when the thread is asked to
    // exit or nothing connected (the status is written either way). The
    // server thread.
    std::unique_ptr<CancellableWebStream> openStream (const juce::URL& url, const juce::String& headers, bool isPost,
                                                      int* statusCode);

    // The request a download starts with, as openStream, with the
    // download's time-out, its redirects followed only as a download's
    // transfer follows them (DownloadRedirects, core/files/UrlDownloadTask.h):
    // a refused one gives null, its status and the reason in `refusal`.
    std::unique_ptr<CancellableWebStream> openDownloadProbe (const juce::URL& url, const juce::String& headers, int* statusCode,
                                                             juce::String& refusal);

    void setDownloadTimeout (int milliseconds) noexcept { downloadTimeoutMs.store (juce::jmax (1000, milliseconds)); }
    int getDownloadTimeoutMs() const noexcept { return downloadTimeoutMs.load(); }
    void closeStream (std::unique_ptr<CancellableWebStream>& stream);

    bool threadShouldExit() const { return webThread.threadShouldExit(); }

    JavascriptThreadPool& getPool() noexcept { return pool; }

private:
    class WebThread : public juce::Thread
    {
    public:
        explicit WebThread (GlobalServer& owner);
        void run() override;

        GlobalServer& owner;

        // Its end, waited for without JUCE's 2 ms polling (a deletion of
        // an instance paid that sleep every time).
        platform::ThreadExit exit;
    };

    void runDownloadPass();
    bool runCallPass();
    void sendCall (PendingCallback& call);

    JavascriptThreadPool& pool;

    std::atomic<bool> initialised { false };
    std::atomic<bool> isShutDown { false };
    std::atomic<bool> enforceTrailingSlash { true };
    std::atomic<bool> cleanFinishedRequested { false };
    std::atomic<int> downloadTimeoutMs { defaultDownloadTimeoutMs };

    std::unique_ptr<CancellableWebStream> open (const juce::URL& url, const juce::String& headers, bool isPost, int timeoutMs,
                                                int numRedirects, int* statusCode);

    mutable juce::CriticalSection queueLock;
    juce::URL baseURL;
    juce::String extraHeader;
    juce::var timeoutMessage { "{}" };
    int maxParallelDownloads = 1;
    juce::StringArray onlineCheckAddresses;
    juce::ReferenceCountedArray<PendingCallback> pendingCalls;
    juce::ReferenceCountedArray<ScriptingObjects::ScriptDownloadObject> downloads;
    // Ended downloads a new downloadFile of their address took off the list
    // while a download pass may still hold them (and tell their end): kept
    // for moduleEnds until the next pass begins.
    juce::ReferenceCountedArray<ScriptingObjects::ScriptDownloadObject> retiredDownloads;
    PendingCallback::Ptr lastCall;

    juce::CriticalSection listenerLock;
    juce::Array<Listener*> listeners;

    juce::CriticalSection streamLock;
    CancellableWebStream* currentStream = nullptr;

    WebThread webThread;

    JUCE_DECLARE_NON_COPYABLE (GlobalServer)
};

} // namespace vantor

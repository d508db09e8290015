#include "scripting/api/server/GlobalServer.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/UrlDownloadTask.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/controller/MainController.h"
#include "project/ProjectInfo.h"
#include "scripting/objects/files/ScriptDownloadObject.h"

#include <cstring>
#include <optional>

namespace vantor
{

namespace
{

template <typename Object>
juce::var toScriptArray (const juce::ReferenceCountedArray<Object>& objects)
{
    juce::Array<juce::var> list;

    for (auto* o : objects)
        list.add (juce::var (o));

    return list;
}

// Address, POST data and parameters (JUCE's own comparison compares empty
// POST data through a null pointer). The server adds no files to upload,
// so downloads never differ in those.
bool areEqual (const juce::URL& a, const juce::URL& b)
{
    const auto dataA = a.getPostDataAsMemoryBlock();
    const auto dataB = b.getPostDataAsMemoryBlock();

    return a.toString (false) == b.toString (false)
        && dataA.getSize() == dataB.getSize()
        && (dataA.getSize() == 0 || std::memcmp (dataA.getData(), dataB.getData(), dataA.getSize()) == 0)
        && a.getParameterNames() == b.getParameterNames()
        && a.getParameterValues() == b.getParameterValues();
}

} // namespace

//==============================================================================
GlobalServer::PendingCallback::PendingCallback (ProcessorWithScriptingContent* processor, const juce::var& function)
    : callback (processor, nullptr, function, 2),
      creationTime (juce::Time::getMillisecondCounter())
{
    callback.setHighPriority (true);
    callback.incRefCount();
}

bool GlobalServer::PendingCallback::isCallbackAlive (MainController* mc) const
{
    // A compilation replaces the engine (and its weak references) under the
    // script lock; the server thread looks at them under it too.
    const LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::ScriptLock, mc != nullptr);
    return ! sl.wasRefused() && callback.hasFunction() && callback.hasEngine();
}

void GlobalServer::PendingCallback::reset()
{
    requestTime.store (0);
    completionTime.store (0);
    status.store (0);
    response = juce::var();
}

//==============================================================================
GlobalServer::WebThread::WebThread (GlobalServer& o)
    : juce::Thread ("Server Thread"),
      owner (o)
{
}

void GlobalServer::WebThread::run()
{
    const platform::ThreadExit::RunScope runScope (exit);

    while (! threadShouldExit())
    {
        if (! owner.initialised.load())
        {
            wait (startupWaitMs);
            continue;
        }

        owner.runDownloadPass();

        if (threadShouldExit())
            return;

        if (owner.runCallPass())
            owner.notifyListeners (false);

        if (threadShouldExit())
            return;

        wait (idleWaitMs);
    }
}

//==============================================================================
GlobalServer::GlobalServer (MainController* mc, JavascriptThreadPool& p)
    : ControlledObject (mc),
      pool (p),
      onlineCheckAddresses (ProjectInfo::getOnlineCheckAddresses()),
      webThread (*this)
{
}

GlobalServer::~GlobalServer()
{
    shutDown();
}

void GlobalServer::shutDown()
{
    isShutDown.store (true);
    // A request may sit in its connect for up to the connection time-out:
    // the open stream and the transfers are ended first, so the thread
    // leaves at once, and it is never killed.
    webThread.signalThreadShouldExit();

    {
        const juce::ScopedLock sl (streamLock);

        if (currentStream != nullptr)
            currentStream->cancel();
    }

    juce::ReferenceCountedArray<ScriptingObjects::ScriptDownloadObject> listed;

    {
        const juce::ScopedLock sl (queueLock);
        listed = downloads;
    }

    for (auto* d : listed)
        d->cancelTransfer();

    webThread.notify();
    webThread.exit.waitForExit (webThread, -1);

    // No transfer reports to this server once it is gone: their threads
    // are joined here, and what a paused transfer wrote joins its target.
    for (auto* d : listed)
    {
        d->releaseTransfer();
        d->flushTemporaryFile();
    }

    juce::ReferenceCountedArray<ScriptingObjects::ScriptDownloadObject> released;
    juce::ReferenceCountedArray<PendingCallback> calls;

    {
        const juce::ScopedLock sl (queueLock);
        released.swapWith (downloads);
        calls.swapWith (pendingCalls);
        lastCall = nullptr;
    }
}

//==============================================================================
void GlobalServer::setBaseURL (const juce::String& url)
{
    {
        const juce::ScopedLock sl (queueLock);
        baseURL = juce::URL (url);
    }

    if (! isShutDown.load() && ! webThread.isThreadRunning())
        webThread.startThread();
}

juce::URL GlobalServer::getBaseURL() const
{
    const juce::ScopedLock sl (queueLock);
    return baseURL;
}

juce::URL GlobalServer::buildRequestURL (const juce::String& subURL, const juce::var& parameters) const
{
    auto url = getBaseURL().getChildURL (subURL);

    if (auto* object = parameters.getDynamicObject())
    {
        for (const auto& p : object->getProperties())
            url = url.withParameter (p.name.toString(), p.value.toString());
    }
    else if (parameters.isString())
    {
        const auto text = parameters.toString();
        url = url.withPOSTData (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }

    return url;
}

void GlobalServer::enqueueCall (PendingCallback::Ptr call)
{
    if (call == nullptr)
        return;

    {
        const juce::ScopedLock sl (queueLock);
        call->extraHeader = extraHeader;
        pendingCalls.add (call);
        lastCall = call;
    }

    webThread.notify();
    notifyListeners (false);
}

juce::Result GlobalServer::requeueCall (PendingCallback::Ptr call)
{
    if (call == nullptr)
        return juce::Result::fail ("Callback was deleted");

    if (! call->isCallbackAlive (getMainController()))
        return juce::Result::fail ("Callback was from previous compilation");

    {
        const juce::ScopedLock sl (queueLock);
        call->reset();
        pendingCalls.add (call);
    }

    webThread.notify();
    return juce::Result::ok();
}

bool GlobalServer::resendLastCall()
{
    PendingCallback::Ptr call;

    {
        const juce::ScopedLock sl (queueLock);
        call = lastCall;
    }

    return call != nullptr && requeueCall (call).wasOk();
}

GlobalServer::PendingCallback::Ptr GlobalServer::getLastCall() const
{
    const juce::ScopedLock sl (queueLock);
    return lastCall;
}

void GlobalServer::moduleEnds (const ProcessorWithScriptingContent* module)
{
    if (module == nullptr)
        return;

    const juce::ScopedLock sl (queueLock);

    for (auto* list : { &downloads, &retiredDownloads })
        for (auto* d : *list)
            d->dropCallbackOf (module);
}

juce::var GlobalServer::enqueueDownload (ScriptingObjects::ScriptDownloadObject::Ptr download)
{
    if (download == nullptr)
        return {};

    {
        const juce::ScopedLock sl (queueLock);

        for (auto* existing : downloads)
        {
            if (areEqual (existing->getURL(), download->getURL()))
            {
                // One that ended (done, failed or aborted) has nothing left
                // to do: asked for again, the address is fetched anew (a
                // retry must not wait for the next clean-up).
                if (existing->isFinished())
                {
                    retiredDownloads.add (existing);
                    downloads.removeObject (existing);
                    break;
                }

                existing->takeCallbackFrom (*download);
                return juce::var (existing);
            }
        }

        downloads.add (download);
    }

    webThread.notify();
    notifyListeners (true);
    return juce::var (download.get());
}

juce::var GlobalServer::getQueuedCalls() const
{
    const juce::ScopedLock sl (queueLock);
    return toScriptArray (pendingCalls);
}

juce::var GlobalServer::getQueuedDownloads() const
{
    const juce::ScopedLock sl (queueLock);
    return toScriptArray (downloads);
}

int GlobalServer::getNumQueuedCalls() const
{
    const juce::ScopedLock sl (queueLock);
    return pendingCalls.size();
}

int GlobalServer::getNumDownloads() const
{
    const juce::ScopedLock sl (queueLock);
    return downloads.size();
}

void GlobalServer::setHttpHeader (const juce::String& header)
{
    const juce::ScopedLock sl (queueLock);
    extraHeader = header;
}

juce::String GlobalServer::getHttpHeader() const
{
    const juce::ScopedLock sl (queueLock);
    return extraHeader;
}

void GlobalServer::setNumAllowedDownloads (int numAllowed)
{
    {
        const juce::ScopedLock sl (queueLock);
        maxParallelDownloads = numAllowed;
    }

    webThread.notify();
}

int GlobalServer::getNumAllowedDownloads() const
{
    const juce::ScopedLock sl (queueLock);
    return maxParallelDownloads;
}

void GlobalServer::setTimeoutMessageString (const juce::String& message)
{
    const juce::ScopedLock sl (queueLock);
    timeoutMessage = message;
}

void GlobalServer::setOnlineCheckAddresses (const juce::StringArray& addresses)
{
    const juce::ScopedLock sl (queueLock);
    onlineCheckAddresses = addresses;
}

juce::StringArray GlobalServer::getOnlineCheckAddresses() const
{
    const juce::ScopedLock sl (queueLock);
    return onlineCheckAddresses;
}

void GlobalServer::addListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.addIfNotAlreadyThere (listener);
}

void GlobalServer::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeAllInstancesOf (listener);
}

void GlobalServer::notifyListeners (bool forDownloads)
{
    const auto number = forDownloads ? getNumDownloads() : getNumQueuedCalls();
    const juce::ScopedLock sl (listenerLock);

    for (auto* l : listeners)
    {
        if (forDownloads)
            l->downloadListChanged (number);
        else
            l->callQueueChanged (number);
    }
}

//==============================================================================
bool GlobalServer::mayConnectTo (const juce::URL& url, const juce::String& onlyHost)
{
    if (onlyHost.isEmpty())
        return true;

    const auto text = url.toString (false);
    const auto start = text.indexOf ("://");
    const auto location = start < 0 ? juce::String() : text.substring (start + 3).upToFirstOccurrenceOf ("/", false, false);

    return location.isNotEmpty() && ! location.containsChar ('@')
        && location.upToFirstOccurrenceOf (":", false, false).equalsIgnoreCase (onlyHost);
}

bool GlobalServer::mayConnectTo (const juce::URL& url)
{
    static const juce::String onlyHost = juce::SystemStats::getEnvironmentVariable (hostOnlyVariable, {}).trim();
    return mayConnectTo (url, onlyHost);
}

std::unique_ptr<CancellableWebStream> GlobalServer::openStream (const juce::URL& url, const juce::String& headers, bool isPost,
                                                               int* statusCode)
{
    return open (url, headers, isPost, connectionTimeoutMs, 5, statusCode);
}

std::unique_ptr<CancellableWebStream> GlobalServer::openDownloadProbe (const juce::URL& url, const juce::String& headers,
                                                                      int* statusCode, juce::String& refusal)
{
    // Each address is made anew, never assigned: juce::URL's assignment
    // copies its empty post data through a null pointer.
    std::optional<juce::URL> address (url);
    int status = 0;
    auto stream = open (*address, headers, false, getDownloadTimeoutMs(), 0, &status);

    for (int hops = 0; stream != nullptr && DownloadRedirects::isRedirect (status); ++hops)
    {
        const auto next = DownloadRedirects::resolve (*address, DownloadRedirects::locationOf (stream->getResponseHeaders()));
        refusal = next.isEmpty() ? juce::String ("The server redirected without a location (status " + juce::String (status) + ")")
                                 : DownloadRedirects::refusal (*address, next);

        if (refusal.isEmpty() && hops >= DownloadRedirects::maxRedirects)
            refusal = "Too many redirects (status " + juce::String (status) + ")";

        closeStream (stream);

        if (refusal.isNotEmpty())
            break;

        address.emplace (next);
        stream = open (*address, headers, false, getDownloadTimeoutMs(), 0, &status);
    }

    if (statusCode != nullptr)
        *statusCode = status;

    return stream;
}

std::unique_ptr<CancellableWebStream> GlobalServer::open (const juce::URL& url, const juce::String& headers, bool isPost,
                                                         int timeoutMs, int numRedirects, int* statusCode)
{
    if (! mayConnectTo (url))
    {
        if (statusCode != nullptr)
            *statusCode = 0;

        return nullptr;
    }

    auto stream = std::make_unique<CancellableWebStream> (url, isPost, headers, timeoutMs, numRedirects);

    {
        const juce::ScopedLock sl (streamLock);

        if (webThread.threadShouldExit())
            return nullptr;

        currentStream = stream.get();
    }

    // A refused connection may still count as connected, with an error.
    const bool connected = stream->connect() && ! stream->isError();

    if (statusCode != nullptr)
        *statusCode = stream->getStatusCode();

    if (! connected)
        closeStream (stream);

    return stream;
}

void GlobalServer::closeStream (std::unique_ptr<CancellableWebStream>& stream)
{
    {
        const juce::ScopedLock sl (streamLock);

        if (currentStream == stream.get())
            currentStream = nullptr;
    }

    stream.reset();
}

//==============================================================================
void GlobalServer::runDownloadPass()
{
    juce::ReferenceCountedArray<ScriptingObjects::ScriptDownloadObject> snapshot, retired;
    int limit;

    {
        const juce::ScopedLock sl (queueLock);
        snapshot = downloads;
        limit = maxParallelDownloads;

        // The pass that held them has ended; they are let go outside the
        // lock (a download's destructor waits for its transfer).
        retired.swapWith (retiredDownloads);
    }

    retired.clear();

    int active = 0;
    bool changed = false;
    const bool clean = cleanFinishedRequested.exchange (false);

    for (auto* d : snapshot)
    {
        if (webThread.threadShouldExit())
            return;

        // A transfer that ended is told once its side file joined the target.
        d->finishTransfer();

        if (d->isWaitingForStart() && active < limit)
        {
            d->start();
            changed = true;
        }

        if (webThread.threadShouldExit())
            return;

        if (d->isStopRequested())
            d->stopInternal();

        if (d->isRunning())
        {
            if (active < limit)
                ++active;
            else
                d->requestStop();
        }

        if (d->isFinished())
            d->flushTemporaryFile();

        if (clean && d->isFinished())
        {
            const juce::ScopedLock sl (queueLock);
            downloads.removeObject (d);
            changed = true;
        }
    }

    if (changed)
        notifyListeners (true);
}

bool GlobalServer::runCallPass()
{
    bool answered = false;

    for (;;)
    {
        PendingCallback::Ptr call;

        {
            const juce::ScopedLock sl (queueLock);

            if (pendingCalls.isEmpty())
                break;

            call = pendingCalls.removeAndReturn (0);
        }

        if (webThread.threadShouldExit())
            return answered;

        if (! call->isCallbackAlive (getMainController()))
            continue;

        sendCall (*call);

        if (webThread.threadShouldExit())
            return answered;

        answered = true;
    }

    return answered;
}

juce::String GlobalServer::tooLargeAnswer (const juce::URL& url)
{
    return "The answer of " + url.toString (false) + " is longer than "
         + juce::String (maxAnswerBytes / (1024 * 1024)) + " MB: the call failed";
}

bool GlobalServer::readAnswer (juce::InputStream& stream, juce::String& answer, juce::int64 maxBytes,
                               const std::function<bool()>& shouldStop)
{
    if (stream.getTotalLength() > maxBytes)
        return false;

    juce::MemoryOutputStream body;
    juce::HeapBlock<char> buffer (65536);

    while (! (shouldStop && shouldStop()))
    {
        const auto n = stream.read (buffer.get(), 65536);

        if (n <= 0)
            break;

        if ((juce::int64) body.getDataSize() + n > maxBytes)
            return false;

        body.write (buffer.get(), (size_t) n);
    }

    answer = body.toString();
    return true;
}

void GlobalServer::sendCall (PendingCallback& call)
{
    call.requestTime.store (juce::Time::getMillisecondCounter());

    int status = 0;
    auto stream = openStream (call.url, call.extraHeader, call.isPost, &status);
    juce::String answer;

    if (stream != nullptr)
    {
        // The body comes from the network: it is read only up to a size
        // that a real answer fits in.
        if (! readAnswer (*stream, answer, maxAnswerBytes, [this] { return webThread.threadShouldExit(); }))
        {
            status = 0;
            answer = tooLargeAnswer (call.url);
            getMainController()->writeToConsole (answer, 1);
        }
    }
    else
    {
        const juce::ScopedLock sl (queueLock);
        answer = timeoutMessage.toString();
    }

    closeStream (stream);

    if (webThread.threadShouldExit() || ! call.isCallbackAlive (getMainController()))
        return;

    call.status.store (status);
    call.completionTime.store (juce::Time::getMillisecondCounter());

    // Answers go through the checked reader: a text it refuses (nesting
    // beyond its bound) or that is no JSON reaches the script as text.
    juce::var value;

    if (answer.isNotEmpty())
        value = ValueTreeReader::readJson (answer);

    if (value.isVoid())
        value = answer;

    {
        const juce::ScopedLock sl (queueLock);
        call.response = value;
    }

    const juce::var args[] = { status, value };
    call.callback.callAsync (args, 2);
}

} // namespace vantor

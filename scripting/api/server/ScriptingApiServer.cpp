/*
 * Turns a script's server calls into entries of the controller's shared GlobalServer queue:
 * arguments are converted, the URL is built from the server's base, and a PendingCallback or
 * ScriptDownloadObject is queued, whose result reaches the script later through its callback. The
 * online check is different: it connects on the calling thread, and resending the last call runs
 * it first. The object also listens to the queue and tells one script function when the length is
 * 0 or 1. Without a server, requests do nothing or give an empty result.
 */
#include "scripting/api/server/ScriptingApiServer.h"

#include "frontend/controller/MainController.h"
#include "scripting/api/ApiThreadCalls.h"
#include "scripting/engine/CallDepth.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/objects/files/ScriptDownloadObject.h"
#include "scripting/objects/files/ScriptFile.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace vantor::ScriptingApi
{

namespace
{

// The cast is unchecked; it holds because only Server's own constructor registers the functions
// that use it.
Server& self (ApiClass* o) { return *static_cast<Server*> (o); }

// A null at any step (owner, controller, pool) gives a null server, which the methods then have to
// test for.
GlobalServer* serverOf (ProcessorWithScriptingContent* owner)
{
    auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;
    auto* pool = mc != nullptr ? mc->getJavascriptThreadPoolIfBuilt() : nullptr;
    return pool != nullptr ? &pool->getGlobalServer() : nullptr;
}

} // namespace

Server::Server (ProcessorWithScriptingContent* owner)
    : ApiClass (5),
      ScriptingObject (owner),
      server (serverOf (owner)),
      serverCallback (std::make_unique<WeakCallbackHolder> (owner, this, juce::var(), 1))
{
    // From here on callQueueChanged may arrive on another thread, so serverCallback has to exist
    // already; the initialiser list makes it, with no function yet.
    if (server != nullptr)
        server->addListener (this);

    // 0 is no HTTP status: a call ends with it when no connection came about or its answer was too
    // long.
    addConstant ("StatusNoConnection", 0);
    addConstant ("StatusOK", 200);
    addConstant ("StatusNotFound", 404);
    addConstant ("StatusServerError", 500);
    addConstant ("StatusAuthenticationFail", 403);

    using juce::var;

    addFunction1 ("setBaseURL", [] (var& r, ApiClass* o, var a) { self (o).setBaseURL (a.toString()); r = var::undefined(); });
    addFunction3 ("callWithPOST", [] (var& r, ApiClass* o, var a, var b, var c)
                  { self (o).callWithPOST (a.toString(), b, c); r = var::undefined(); });
    addFunction3 ("callWithGET", [] (var& r, ApiClass* o, var a, var b, var c)
                  { self (o).callWithGET (a.toString(), b, c); r = var::undefined(); });
    addFunction1 ("setHttpHeader", [] (var& r, ApiClass* o, var a) { self (o).setHttpHeader (a.toString()); r = var::undefined(); });
    addFunction4 ("downloadFile", [] (var& r, ApiClass* o, var a, var b, var c, var d)
                  { r = self (o).downloadFile (a.toString(), b, c, d); });
    addFunction0 ("getPendingDownloads", [] (var& r, ApiClass* o) { r = self (o).getPendingDownloads(); });
    addFunction0 ("getPendingCalls", [] (var& r, ApiClass* o) { r = self (o).getPendingCalls(); });
    addFunction0 ("isOnline", [] (var& r, ApiClass* o) { r = self (o).isOnline(); });
    addFunction0 ("resendLastCall", [] (var& r, ApiClass* o) { r = self (o).resendLastCall(); });
    addFunction1 ("setNumAllowedDownloads", [] (var& r, ApiClass* o, var a)
                  { self (o).setNumAllowedDownloads (vantor::ApiHelpers::toIntArgument (a)); r = var::undefined(); });
    addFunction1 ("setServerCallback", [] (var& r, ApiClass* o, var a) { self (o).setServerCallback (a); r = var::undefined(); });
    addFunction0 ("cleanFinishedDownloads", [] (var& r, ApiClass* o) { self (o).cleanFinishedDownloads(); r = var::undefined(); });
    addFunction1 ("isEmailAddress", [] (var& r, ApiClass*, var a) { r = isEmailAddress (a.toString()); });
    addFunction1 ("setTimeoutMessageString", [] (var& r, ApiClass* o, var a)
                  { self (o).setTimeoutMessageString (a.toString()); r = var::undefined(); });
    addFunction1 ("setEnforceTrailingSlash", [] (var& r, ApiClass* o, var a)
                  { self (o).setEnforceTrailingSlash ((bool) a); r = var::undefined(); });
}

// The listener has to go before the members do, since callQueueChanged uses callbackLock and
// serverCallback.
Server::~Server()
{
    // Waits for a notification that runs on the server thread.
    if (server != nullptr)
        server->removeListener (this);
}

bool Server::isOnAudioThread() const noexcept
{
    auto* owner = getScriptProcessor();
    return ApiThreadCalls::isOnAudioThread (owner != nullptr ? owner->getScriptMainController() : nullptr);
}

//==============================================================================
void Server::setBaseURL (const juce::String& url)
{
    if (server != nullptr && ! isOnAudioThread())
        server->setBaseURL (url);
}

// Shared path of GET and POST. A call that can't be queued is dropped silently, the script gets no
// error.
void Server::enqueue (const juce::String& subURL, const juce::var& parameters, const juce::var& callback, bool isPost)
{
    if (server == nullptr || isOnAudioThread())
        return;

    auto* f = dynamic_cast<WeakCallbackHolder::CallableObject*> (callback.getObject());

    // A callable function is required: without one the request is not sent at all, even if the
    // script has no interest in the answer.
    if (f == nullptr)
        return;

    GlobalServer::PendingCallback::Ptr call (new GlobalServer::PendingCallback (getScriptProcessor(), callback));

    auto address = subURL;

    // For POST only: "api/login" becomes "api/login/", while "api/login/" and "api/login.php"
    // stay. A dot anywhere counts, so "v1.2/login" stays too.
    if (isPost && server->isEnforcingTrailingSlash() && ! address.containsChar ('.') && ! address.endsWithChar ('/'))
        address << "/";

    // Address and method are filled in before enqueueCall, because the server thread may take the
    // call as soon as it is listed.
    call->url = server->buildRequestURL (address, parameters);
    call->isPost = isPost;
    server->enqueueCall (call);
}

void Server::callWithPOST (const juce::String& subURL, const juce::var& parameters, const juce::var& callback)
{
    enqueue (subURL, parameters, callback, true);
}

void Server::callWithGET (const juce::String& subURL, const juce::var& parameters, const juce::var& callback)
{
    enqueue (subURL, parameters, callback, false);
}

// A download is given the header text current at its downloadFile call, so the header has to be
// set before that.
void Server::setHttpHeader (const juce::String& header)
{
    if (server != nullptr)
        server->setHttpHeader (header);
}

// Gives undefined when refused, else the object enqueueDownload returns, which may be an already
// listed download of an equal URL. Unlike a call, a download is not refused here for lacking a
// callback function.
juce::var Server::downloadFile (const juce::String& subURL, const juce::var& parameters, const juce::var& targetFile,
                                const juce::var& callback)
{
    auto* file = dynamic_cast<ScriptingObjects::ScriptFile*> (targetFile.getObject());

    if (server == nullptr || file == nullptr || isOnAudioThread())
        return juce::var::undefined();

    auto address = subURL;
    auto params = parameters;

    if (address.containsChar ('?'))
    {
        auto* object = params.getDynamicObject();

        // The query moves into the parameters only if these are an empty object; otherwise it
        // stays in the address. With {}, "a.zip?v=2&x=" becomes "a.zip" with v = "2", and x is
        // dropped for its empty value.
        if (object != nullptr && object->getProperties().isEmpty())
        {
            const auto query = address.fromFirstOccurrenceOf ("?", false, false);
            address = address.upToFirstOccurrenceOf ("?", false, false);

            juce::DynamicObject::Ptr fromQuery (new juce::DynamicObject());

            for (const auto& token : juce::StringArray::fromTokens (query, "&", {}))
            {
                const auto name = token.upToFirstOccurrenceOf ("=", false, false);
                // Split at the first "=" only, so "k=a=b" gives k the value "a=b". Of a repeated
                // name the last value remains.
                const auto value = token.fromFirstOccurrenceOf ("=", false, false);

                if (name.isNotEmpty() && value.isNotEmpty())
                    fromQuery->setProperty (name, value);
            }

            params = juce::var (fromQuery.get());
        }
    }

    // Refuses only an existing directory; a target file that does not exist yet passes.
    if (file->getFile().isDirectory())
        return juce::var::undefined();

    const auto url = server->buildRequestURL (address, params);

    if (url.toString (true).isEmpty())
        return juce::var::undefined();

    ScriptingObjects::ScriptDownloadObject::Ptr download (
        new ScriptingObjects::ScriptDownloadObject (getScriptProcessor(), *server, url, server->getHttpHeader(), file->getFile(), callback));

    return server->enqueueDownload (download);
}

juce::var Server::getPendingDownloads() const
{
    return server != nullptr ? server->getQueuedDownloads() : juce::var (juce::Array<juce::var>());
}

juce::var Server::getPendingCalls() const
{
    return server != nullptr ? server->getQueuedCalls() : juce::var (juce::Array<juce::var>());
}

// Blocks the calling thread while it tries the addresses in order, and stops at the first that
// connects.
bool Server::isOnline()
{
    if (server == nullptr || isOnAudioThread())
        return false;

    for (const auto& address : server->getOnlineCheckAddresses())
    {
        if (! GlobalServer::mayConnectTo (juce::URL (address)))
            continue;

        // The unsigned difference stays right when the counter wraps: from 0xFFFFFF00 to
        // 0x00000100 is 512 ms, which extends the deadline by 0.512 s.
        const auto before = juce::Time::getMillisecondCounter();
        juce::WebInputStream stream (juce::URL (address), false);
        stream.withConnectionTimeout (GlobalServer::connectionTimeoutMs);
        const bool connected = stream.connect (nullptr) && ! stream.isError();

        // The wait does not count against the script's time limit.
        ScriptDeadline::extend ((double) (juce::Time::getMillisecondCounter() - before) * 0.001);

        // Tested after the deadline was extended, so failed and successful tries both give their
        // wait back.
        if (connected)
            return true;
    }

    return false;
}

bool Server::resendLastCall()
{
    // isOnline comes first because it is false for a null server and on the audio thread, which
    // guards the dereference after it.
    return isOnline() && server->resendLastCall();
}

void Server::setNumAllowedDownloads (int maxNumberOfParallelDownloads)
{
    if (server != nullptr)
        server->setNumAllowedDownloads (maxNumberOfParallelDownloads);
}

void Server::setServerCallback (const juce::var& callback)
{
    auto holder = std::make_unique<WeakCallbackHolder> (getScriptProcessor(), this, callback, 1);
    holder->incRefCount();

    // The new holder is built before the lock is taken. The old one, swapped into the local, is
    // destroyed after the lock is released, as locals go in reverse order.
    const juce::ScopedLock sl (callbackLock);
    std::swap (serverCallback, holder);
}

void Server::cleanFinishedDownloads()
{
    if (server != nullptr)
    {
        // The request is set before the wake-up, otherwise the woken pass could miss it and the
        // removal would wait for the next one.
        server->cleanFinishedDownloads();
        server->wakeUp();
    }
}

bool Server::isEmailAddress (const juce::String& email)
{
    const auto at = email.indexOfChar ('@');
    const auto dot = email.lastIndexOfChar ('.');
    return at >= 1 && dot > at + 1 && ! email.endsWithChar ('.');
}

void Server::setTimeoutMessageString (const juce::String& message)
{
    if (server != nullptr)
        server->setTimeoutMessageString (message);
}

// enqueue reads the setting for each POST, so calls already queued keep their address.
void Server::setEnforceTrailingSlash (bool shouldAddSlash)
{
    if (server != nullptr)
        server->setEnforceTrailingSlash (shouldAddSlash);
}

// Passes on true for one waiting call and false for an empty queue. A length of 1 gives true
// whether the queue grew or shrank to it.
void Server::callQueueChanged (int numCallsInQueue)
{
    if (numCallsInQueue != 0 && numCallsInQueue != 1)
        return;

    // Held through the call so that setServerCallback can't swap out and destroy the holder in
    // use. The server's listener lock is already held here, so code holding callbackLock must not
    // wait for that one.
    const juce::ScopedLock sl (callbackLock);

    if (serverCallback->hasFunction() && serverCallback->hasEngine())
        serverCallback->callWithValue (numCallsInQueue == 1);
}

} // namespace vantor::ScriptingApi

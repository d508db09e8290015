#pragma once

// Server: the global script object through which a script talks to a web
// server ("Server.callWithGET ("user", { id: 4 }, function (status, answer)
// {...})"). Every script MIDI processor registers one each time it compiles;
// all of a controller's share its GlobalServer (GlobalServer.h): base
// address, header, limits and queues. Constants StatusNoConnection 0,
// StatusOK 200, StatusNotFound 404, StatusServerError 500,
// StatusAuthenticationFail 403. Methods, in this order: setBaseURL,
// callWithPOST, callWithGET, setHttpHeader, downloadFile,
// getPendingDownloads, getPendingCalls, isOnline, resendLastCall,
// setNumAllowedDownloads, setServerCallback, cleanFinishedDownloads,
// isEmailAddress, setTimeoutMessageString, setEnforceTrailingSlash.
//
// Calls: a callback that is no function queues nothing; a POST sub-address
// without "." and without a final "/" gets one while the trailing-slash
// flag is set; an object's properties become the query (GET) or a form
// body (POST, with its Content-Type line), a string is the body as it is.
// downloadFile takes a File object that is no folder: with an empty
// parameter object the sub-address's "?name=value&..." part becomes the
// parameters (pairs with both parts only); anything else answers
// undefined. isOnline tries the server's two check addresses in turn (a
// wait that extends the running script's time limit); resendLastCall only
// when online. The server callback hears true when a call enters an empty
// queue and false once the queue is empty again.
//
// Threads: the methods run on the calling script's thread; none does I/O
// or waits on an audio thread (isOnline and resendLastCall answer false
// there, the call and download methods queue nothing).

#include "scripting/api/server/GlobalServer.h"
#include "scripting/objects/ScriptingBaseObjects.h"
#include "scripting/objects/WeakCallbackHolder.h"

#include <memory>

namespace vantor::ScriptingApi
{

class Server : public ApiClass,
               public ScriptingObject,
               public GlobalServer::Listener
{
public:
    // owner may be null (then nothing is sent and every method answers its
    // fallback).
    explicit Server (ProcessorWithScriptingContent* owner);
    ~Server() override;

    juce::Identifier getObjectName() const override { return "Server"; }

    void setBaseURL (const juce::String& url);
    void callWithPOST (const juce::String& subURL, const juce::var& parameters, const juce::var& callback);
    void callWithGET (const juce::String& subURL, const juce::var& parameters, const juce::var& callback);
    void setHttpHeader (const juce::String& header);
    juce::var downloadFile (const juce::String& subURL, const juce::var& parameters, const juce::var& targetFile,
                            const juce::var& callback);
    juce::var getPendingDownloads() const;
    juce::var getPendingCalls() const;
    bool isOnline();
    bool resendLastCall();
    void setNumAllowedDownloads (int maxNumberOfParallelDownloads);
    void setServerCallback (const juce::var& callback);
    void cleanFinishedDownloads();
    static bool isEmailAddress (const juce::String& email);
    void setTimeoutMessageString (const juce::String& message);
    void setEnforceTrailingSlash (bool shouldAddSlash);

    void callQueueChanged (int numCallsInQueue) override;

    GlobalServer* getGlobalServer() const noexcept { return server; }

private:
    void enqueue (const juce::String& subURL, const juce::var& parameters, const juce::var& callback, bool isPost);
    bool isOnAudioThread() const noexcept;

    GlobalServer* const server;

    juce::CriticalSection callbackLock;
    std::unique_ptr<WeakCallbackHolder> serverCallback;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Server)
    JUCE_DECLARE_NON_COPYABLE (Server)
};

} // namespace vantor::ScriptingApi

#pragma once

// ScriptDownloadObject, the script object "Download": one transfer of a web
// address into a target file, made by Server.downloadFile and driven by the
// GlobalServer's "Server Thread" (scripting/api/server/GlobalServer.h). A download
// waits, runs, is paused ("stop") and resumed (the rest of the file asked
// for with "Range: bytes=N-T" into a side file "name (2).ext" that is
// appended to the target) or aborted (the target deleted).
//
// Progress reaches the script through the constant `data` (numTotal,
// numDownloaded, finished, success, aborted, and error: why a download
// ended without success, "" otherwise) and one callback without
// arguments (this = the download), queued as a low-priority job of the
// script thread pool whenever something changed; progress at most once per
// 100 ms. The server and transfer threads keep the values in atomics; the
// job fills `data` from them under the script lock just before the
// callback runs, so a script reads `data` without a lock.
//
// The end of a transfer is told by the server thread's next pass, after a
// side file was appended: success is never reported for a target that is
// not complete. A ranged answer counts only as 206 with a Content-Range
// from the existing size; a server that ignores the range sends the whole
// file, which replaces the target. A resume succeeds only when the target
// then has the file's length (a server may answer a shorter range). A transfer that cannot start after a
// probe with status 200 ends with success false. A broken-off transfer
// keeps its bytes in the target, so a new start continues from there; so
// does one that brought less than 100 bytes a second for the server's
// download time-out (30 s: a server gone quiet). A resume that finds
// nothing to continue (the server refuses it, gives no length, or holds
// less than the target) ends as well, with success false. Redirects are
// followed only on the host of the address (DownloadRedirects in
// core/files/UrlDownloadTask.h): one to another host ends the download,
// unsuccessful, before that host is asked or anything is written.
//
// Methods (no arguments), in this order: resume, stop, abort, isRunning,
// getProgress, getFullURL, getStatusText, getDownloadedTarget,
// getDownloadSpeed, getNumBytesDownloaded, getDownloadSize.
//
// Threads: the methods on the script's thread (flags and counters are
// atomics); start, stopInternal, finishTransfer and flushTemporaryFile on
// the server thread; progress and finished on the transfer's thread.

#include "core/files/UrlDownloadTask.h"
#include "scripting/objects/ScriptingBaseObjects.h"
#include "scripting/objects/WeakCallbackHolder.h"

#include <atomic>
#include <memory>

namespace vantor
{

class GlobalServer;

namespace ScriptingObjects
{

class ScriptDownloadObject : public ConstScriptingObject,
                             private UrlDownloadTask::Listener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptDownloadObject>;

    static constexpr int appendBufferSize = 16384;
    static constexpr juce::uint32 progressIntervalMs = 100;
    static constexpr juce::uint32 speedWindowMs = 1000;

    ScriptDownloadObject (ProcessorWithScriptingContent* processor, GlobalServer& server, const juce::URL& url,
                          const juce::String& extraHeaders, const juce::File& target, const juce::var& callback);
    ~ScriptDownloadObject() override;

    juce::Identifier getObjectName() const override { return "Download"; }

    //==========================================================================
    bool resume();
    bool stop();
    bool abort();
    bool isRunning() const noexcept { return running.load(); }
    double getProgress() const noexcept;
    juce::String getFullURL() const;
    juce::String getStatusText() const;
    juce::var getDownloadedTarget();
    int getDownloadSpeed() const noexcept;
    double getNumBytesDownloaded() const noexcept;
    double getDownloadSize() const noexcept;

    //==========================================================================
    // The server's side.
    const juce::URL& getURL() const noexcept { return url; }
    const juce::File& getTarget() const noexcept { return target; }

    // Takes the other download's callback, with this download as this.
    void takeCallbackFrom (ScriptDownloadObject& other);

    // Lets go of the callback when it belongs to the module, which is ending
    // its life (GlobalServer::moduleEnds): later notices reach no script.
    void dropCallbackOf (const ProcessorWithScriptingContent* module);

    bool isWaitingForStart() const noexcept { return waitingForStart.load(); }
    bool isStopRequested() const noexcept { return stopRequested.load(); }
    bool isFinished() const noexcept { return finishedFlag.load(); }
    bool hasTransferEnded() const noexcept { return transferEnded.load(); }

    void requestStop() noexcept { stopRequested.store (true); }

    void start();
    bool stopInternal();
    void finishTransfer();
    // Joins the side file to the target (or replaces the target with it);
    // false when that failed, the target then as it was.
    bool flushTemporaryFile();

    // Ends a transfer at once, then waits for its thread (the server's
    // destructor).
    void cancelTransfer();
    void releaseTransfer() { deleteTask(); }

    // Copies the atomics into `data`. Under the script lock.
    void fillData();

private:
    void resumeInternal();
    void startTask (const juce::File& into, juce::int64 rangeStart, juce::int64 rangeEnd);
    void failStart();
    void notify();

    // Ends the download without success, with the reason for `data.error`,
    // and tells the script.
    void endUnsuccessful (const juce::String& reason);
    void setError (const juce::String& reason);
    static juce::String describeStatus (int status);

    void setData (juce::int64 numTotal, juce::int64 numDownloaded, int finished, int success, int aborted = -1);

    void progress (UrlDownloadTask& task, juce::int64 bytesDownloaded, juce::int64 totalLength) override;
    void finished (UrlDownloadTask& task, bool success) override;

    std::atomic<bool> stopRequested { false };
    std::atomic<bool> waitingForStart { true };
    std::atomic<bool> running { false };
    std::atomic<bool> finishedFlag { false };
    std::atomic<bool> aborted { false };

    // The transfer's end, for the server thread's next pass.
    std::atomic<bool> transferEnded { false };
    std::atomic<bool> transferSucceeded { false };

    std::atomic<juce::int64> bytesPerSecond { 0 };
    std::atomic<juce::int64> windowBytes { 0 };
    std::atomic<juce::int64> lastTotal { 0 };
    std::atomic<juce::int64> taskDownloaded { 0 };
    std::atomic<juce::int64> taskTotal { 0 };
    std::atomic<juce::int64> existingBytes { 0 };
    // The size a resumed target must reach (the file's length on the
    // server when the resume began); -1 for a transfer from the start.
    std::atomic<juce::int64> expectedSize { -1 };
    std::atomic<juce::uint32> lastCallbackMs { 0 };
    std::atomic<juce::uint32> lastSpeedMs { 0 };

    // What `data` shows; -1 while a property was never written.
    std::atomic<juce::int64> dataNumTotal { -1 };
    std::atomic<juce::int64> dataNumDownloaded { -1 };
    std::atomic<int> dataFinished { -1 };
    std::atomic<int> dataSuccess { -1 };
    std::atomic<int> dataAborted { -1 };

    juce::CriticalSection errorLock;
    juce::String dataError;
    bool errorWritten = false;

    juce::DynamicObject::Ptr data;
    GlobalServer& server;
    const juce::URL url;
    const juce::File target;
    const juce::String extraHeaders;

    // Replaced whole when an equal download hands over its callback (the
    // holder keeps the module it was made for).
    juce::CriticalSection callbackLock;
    std::unique_ptr<WeakCallbackHolder> callback;

    // The server thread's; the task pointer changes under taskLock (the
    // server's destructor cancels it from its own thread).
    juce::File resumeFile;
    bool resumeIsWholeFile = false;
    juce::CriticalSection taskLock;
    std::unique_ptr<UrlDownloadTask> task;

    void deleteTask();

    JUCE_DECLARE_NON_COPYABLE (ScriptDownloadObject)
};

} // namespace ScriptingObjects
} // namespace vantor

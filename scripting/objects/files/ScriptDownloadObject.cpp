/*
 * Runs one download for scripts. The script's methods set atomic flags and wake the server, whose
 * side then calls start, stopInternal or finishTransfer to do the work. start probes the address
 * and writes straight into the target or, when the target already holds bytes, fetches the rest
 * into a side file for flushTemporaryFile to join. The transfer reports through progress and
 * finished, which store counters and flags and leave the files alone. setData and setError keep
 * what the script shall see, and notify queues a job that copies it into the data object and runs
 * the callback.
 */
#include "scripting/objects/files/ScriptDownloadObject.h"

#include "frontend/controller/MainController.h"
#include "scripting/api/server/GlobalServer.h"
#include "scripting/objects/files/ScriptFile.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace vantor::ScriptingObjects
{

namespace
{

ScriptDownloadObject& self (ApiClass* o) { return *static_cast<ScriptDownloadObject*> (o); }

// "name (2).ext", "name (3).ext", ...: the first that does not exist.
juce::File getSideFile (const juce::File& target)
{
    const auto name = target.getFileNameWithoutExtension();
    const auto extension = target.getFileExtension();

    // For a target "a.zip" this tries "a (2).zip", then "a (3).zip", with no upper limit. The name
    // is only chosen here; the file comes into being when the transfer writes it.
    for (int i = 2;; ++i)
    {
        auto f = target.getSiblingFile (name + " (" + juce::String (i) + ")" + extension);

        if (! f.exists())
            return f;
    }
}

} // namespace

ScriptDownloadObject::ScriptDownloadObject (ProcessorWithScriptingContent* processor, GlobalServer& s, const juce::URL& u,
                                            const juce::String& headers, const juce::File& t, const juce::var& function)
    : ConstScriptingObject (processor, 1),
      data (new juce::DynamicObject()),
      server (s),
      url (u),
      target (t),
      extraHeaders (headers),
      callback (std::make_unique<WeakCallbackHolder> (processor, this, function, 0))
{
    // Keeps a function alive that was written directly in the script's call; nothing else need
    // hold it once that call has returned, while the callback may come much later.
    callback->incRefCount();
    callback->setThisObjectRefCounted (this);

    // The constant and the member share one object, so what fillData writes later shows up in the
    // script's data without the script fetching it again.
    addConstant ("data", juce::var (data.get()));

    addFunction0 ("resume", [] (juce::var& r, ApiClass* o) { r = self (o).resume(); });
    addFunction0 ("stop", [] (juce::var& r, ApiClass* o) { r = self (o).stop(); });
    addFunction0 ("abort", [] (juce::var& r, ApiClass* o) { r = self (o).abort(); });
    addFunction0 ("isRunning", [] (juce::var& r, ApiClass* o) { r = self (o).isRunning(); });
    addFunction0 ("getProgress", [] (juce::var& r, ApiClass* o) { r = self (o).getProgress(); });
    addFunction0 ("getFullURL", [] (juce::var& r, ApiClass* o) { r = self (o).getFullURL(); });
    addFunction0 ("getStatusText", [] (juce::var& r, ApiClass* o) { r = self (o).getStatusText(); });
    addFunction0 ("getDownloadedTarget", [] (juce::var& r, ApiClass* o) { r = self (o).getDownloadedTarget(); });
    addFunction0 ("getDownloadSpeed", [] (juce::var& r, ApiClass* o) { r = self (o).getDownloadSpeed(); });
    addFunction0 ("getNumBytesDownloaded", [] (juce::var& r, ApiClass* o) { r = self (o).getNumBytesDownloaded(); });
    addFunction0 ("getDownloadSize", [] (juce::var& r, ApiClass* o) { r = self (o).getDownloadSize(); });
}

ScriptDownloadObject::~ScriptDownloadObject()
{
    // The transfer's thread writes the side file and reports to this object, so it must have ended
    // before the side file is joined and the members go. Bytes already fetched by a resume are
    // thereby kept in the target.
    deleteTask();
    flushTemporaryFile();
}

//==============================================================================
bool ScriptDownloadObject::resume()
{
    // A paused download passes this test because stopInternal clears finishedFlag again; a
    // download that has ended or was aborted does not, and stays as it is.
    if (running.load() || finishedFlag.load() || aborted.load())
        return false;

    waitingForStart.store (true);
    server.wakeUp();
    return true;
}

bool ScriptDownloadObject::stop()
{
    if (! running.load())
        return false;

    // Only a request: running stays true, and the status stays "Downloading", until stopInternal
    // has ended the transfer.
    stopRequested.store (true);
    server.wakeUp();
    return true;
}

bool ScriptDownloadObject::abort()
{
    // Set before the running test, so a download that is not running gets the mark too although
    // the call returns false. Nothing in this class clears it again.
    aborted.store (true);

    if (! running.load())
        return false;

    stopRequested.store (true);
    server.wakeUp();
    return true;
}

// Works on the values meant for the script, which include the bytes from before a resume. With 600
// bytes in the target and 200 of the remaining 400 fetched, this gives 800 / 1000 = 0.8. An
// unknown total (-1 or 0) gives 0.0 instead of a division by zero.
double ScriptDownloadObject::getProgress() const noexcept
{
    const auto total = dataNumTotal.load();
    const auto done = dataNumDownloaded.load();

    if (total <= 0)
        return 0.0;

    return (double) juce::jmax ((juce::int64) 0, done) / (double) total;
}

juce::String ScriptDownloadObject::getFullURL() const
{
    // The false leaves out the parameters held by the URL object.
    return url.toString (false);
}

juce::String ScriptDownloadObject::getStatusText() const
{
    // The order decides: an aborted transfer still reads "Downloading" until its thread has ended,
    // and aborted is asked before finishedFlag because stopInternal sets both. finishedFlag tells
    // that a download ended, not that it succeeded; data.success tells that.
    if (running.load())
        return "Downloading";

    if (aborted.load())
        return "Aborted";

    if (finishedFlag.load())
        return "Completed";

    if (stopRequested.load())
        return "Paused";

    return "Waiting";
}

juce::var ScriptDownloadObject::getDownloadedTarget()
{
    return juce::var (new ScriptFile (getScriptProcessor(), target));
}

int ScriptDownloadObject::getDownloadSpeed() const noexcept
{
    if (! running.load())
        return 0;

    // windowBytes can be negative after a whole-file answer to a resume, hence the lower bound 0.
    // The larger of the running and the last full window is shown, so the speed does not fall to 0
    // whenever a window begins: 500000 bytes in the last one and 20000 so far give 500000.
    const auto toInt = [] (juce::int64 v) { return (int) juce::jlimit ((juce::int64) 0, (juce::int64) INT32_MAX, v); };
    return juce::jmax (toInt (windowBytes.load()), toInt (bytesPerSecond.load()));
}

double ScriptDownloadObject::getNumBytesDownloaded() const noexcept
{
    return (double) (existingBytes.load() + taskDownloaded.load());
}

double ScriptDownloadObject::getDownloadSize() const noexcept
{
    return (double) (existingBytes.load() + taskTotal.load());
}

//==============================================================================
void ScriptDownloadObject::takeCallbackFrom (ScriptDownloadObject& other)
{
    // The two callback locks are held one after the other, never together, so two downloads that
    // take from each other cannot block each other. After the swap this variable holds the old
    // callback, which is destroyed once the lock is free because the lock is declared later.
    std::unique_ptr<WeakCallbackHolder> taken;

    {
        const juce::ScopedLock sl (other.callbackLock);
        taken = std::make_unique<WeakCallbackHolder> (*other.callback);
    }

    taken->setThisObjectRefCounted (this);

    const juce::ScopedLock sl (callbackLock);
    std::swap (callback, taken);
}

void ScriptDownloadObject::dropCallbackOf (const ProcessorWithScriptingContent* module)
{
    const juce::ScopedLock sl (callbackLock);

    // The holder's own module is compared, not this object's: after takeCallbackFrom the two can
    // differ.
    if (callback->getScriptProcessor() == module)
        callback->clear();
}

// A negative argument leaves its value unchanged. setData (-1, -1, 1, 0) thus marks the download
// finished and unsuccessful and keeps both byte counts.
void ScriptDownloadObject::setData (juce::int64 numTotal, juce::int64 numDownloaded, int isFinished, int isSuccess, int isAborted)
{
    if (numTotal >= 0)
        dataNumTotal.store (numTotal);

    if (numDownloaded >= 0)
        dataNumDownloaded.store (numDownloaded);

    if (isFinished >= 0)
        dataFinished.store (isFinished);

    if (isSuccess >= 0)
        dataSuccess.store (isSuccess);

    if (isAborted >= 0)
        dataAborted.store (isAborted);
}

void ScriptDownloadObject::fillData()
{
    if (const auto v = dataNumTotal.load(); v >= 0)
        data->setProperty ("numTotal", v);

    if (const auto v = dataNumDownloaded.load(); v >= 0)
        data->setProperty ("numDownloaded", v);

    if (const auto v = dataFinished.load(); v >= 0)
        data->setProperty ("finished", v == 1);

    if (const auto v = dataSuccess.load(); v >= 0)
        data->setProperty ("success", v == 1);

    if (const auto v = dataAborted.load(); v >= 0)
        data->setProperty ("aborted", v == 1);

    // A string cannot be an atomic, so the reason has a lock of its own. errorWritten tells an
    // empty reason, which clears an older one in data, from none ever set.
    const juce::ScopedLock sl (errorLock);

    if (errorWritten)
        data->setProperty ("error", dataError);
}

void ScriptDownloadObject::setError (const juce::String& reason)
{
    const juce::ScopedLock sl (errorLock);
    dataError = reason;
    errorWritten = true;
}

void ScriptDownloadObject::endUnsuccessful (const juce::String& reason)
{
    running.store (false);
    finishedFlag.store (true);
    setError (reason);
    setData (-1, -1, 1, 0);
    notify();
}

void ScriptDownloadObject::notify()
{
    // The server's pool, not the controller's pointer to it: the controller
    // clears that while its pool deletes the server (and joins the
    // transfers).
    auto* pool = &server.getPool();
    const juce::ScopedLock sl (callbackLock);

    if (! callback->hasFunction())
        return;

    auto* processor = dynamic_cast<JavascriptProcessor*> (callback->getScriptProcessor());

    if (processor == nullptr)
        return;

    // The queued job may run after the script has dropped its last reference; this pointer keeps
    // the download alive until then. The job also gets its own copy of the callback, so replacing
    // or clearing the member does not disturb it.
    Ptr keep (this);

    pool->addJob (JavascriptThreadPool::Task::LowPriorityCallback, processor,
                  [copy = WeakCallbackHolder (*callback), keep] (JavascriptProcessor& p) mutable
                  {
                      keep->fillData();
                      return copy (&p);
                  });
}

//==============================================================================
void ScriptDownloadObject::deleteTask()
{
    std::unique_ptr<UrlDownloadTask> old;

    {
        // The pointer leaves the member under the lock and is destroyed after it. Waiting with the
        // lock held would block cancelTransfer on another thread until the transfer had ended by
        // itself.
        const juce::ScopedLock sl (taskLock);
        old = std::move (task);
    }

    // Waits for the transfer's thread outside the lock.
    old.reset();
}

void ScriptDownloadObject::cancelTransfer()
{
    const juce::ScopedLock sl (taskLock);

    if (task != nullptr)
        task->cancel();
}

void ScriptDownloadObject::startTask (const juce::File& into, juce::int64 rangeStart, juce::int64 rangeEnd)
{
    // The old transfer's thread writes the same counters and flags, so it has to be gone before
    // they are reset.
    deleteTask();

    transferEnded.store (false);
    transferSucceeded.store (false);
    taskDownloaded.store (0);
    taskTotal.store (0);

    UrlDownloadTask::Options options;
    options.rangeStart = rangeStart;
    options.rangeEnd = rangeEnd;
    options.extraHeaders = extraHeaders;
    options.connectionTimeoutMs = server.getDownloadTimeoutMs();

    // Set before the task exists, because its thread may report progress or its end before start
    // returns. failStart takes it back when no task came of it.
    running.store (true);
    auto newTask = UrlDownloadTask::start (url, into, options, this);

    if (newTask == nullptr)
    {
        failStart();
        return;
    }

    const juce::ScopedLock sl (taskLock);
    task = std::move (newTask);
}

// Sends no notice itself: start notifies at its end in either case, and resumeInternal does so
// when it finds finishedFlag set.
void ScriptDownloadObject::failStart()
{
    // The transfer could not begin (the target cannot be written): the
    // download ends, unsuccessful, instead of running for ever.
    running.store (false);
    finishedFlag.store (true);
    setError ("The target could not be written");
    setData (-1, -1, 1, 0);
}

void ScriptDownloadObject::start()
{
    waitingForStart.store (false);
    stopRequested.store (false);

    // Bytes already in the target count as the beginning of this file and are continued. A missing
    // or empty target is fetched from byte 0.
    if (target.existsAsFile() && target.getSize() > 0)
    {
        resumeInternal();
        return;
    }

    int status = 0;
    juce::String refusal;
    auto probe = server.openDownloadProbe (url, extraHeaders, &status, refusal);

    // The server is shutting down: the probe is given back and the download left without a result
    // or a notice.
    if (server.threadShouldExit())
    {
        server.closeStream (probe);
        return;
    }

    server.closeStream (probe);
    existingBytes.store (0);
    lastTotal.store (0);

    if (status == 200)
    {
        // With no side file flushTemporaryFile has nothing to join, and the expected size of -1
        // turns off the length check in finishTransfer: this transfer writes the target itself.
        resumeFile = juce::File();
        resumeIsWholeFile = false;
        expectedSize.store (-1);
        setError ({});
        setData (0, 0, 0, 0, 0);
        startTask (target, -1, -1);
    }
    else
    {
        finishedFlag.store (true);
        setError (refusal.isNotEmpty() ? refusal : describeStatus (status));
        setData (0, 0, 1, 0, 0);
    }

    notify();
}

// Status 0 is the value the callers set before the probe, so it stands for no answer at all. 302
// gives "Too many redirects (status 302)", 404 gives "The server answered with status 404".
juce::String ScriptDownloadObject::describeStatus (int status)
{
    if (status == 0)
        return "No connection to the server";

    if (status >= 300 && status < 400)
        return "Too many redirects (status " + juce::String (status) + ")";

    return "The server answered with status " + juce::String (status);
}

void ScriptDownloadObject::resumeInternal()
{
    if (running.load() || ! target.existsAsFile())
        return;

    const auto existing = target.getSize();
    existingBytes.store (existing);

    int status = 0;
    juce::String refusal;
    auto probe = server.openDownloadProbe (url, extraHeaders, &status, refusal);

    if (server.threadShouldExit())
    {
        server.closeStream (probe);
        return;
    }

    // The length has to be read before the stream is closed. It may be below 1 when the server
    // names none, which ends the download further down.
    const auto total = probe != nullptr && status == 200 ? probe->getTotalLength() : (juce::int64) 0;
    server.closeStream (probe);

    if (status == 200 && total == existing)
    {
        finishedFlag.store (true);
        running.store (false);
        setError ({});
        setData (-1, -1, 1, 1);
        notify();
        return;
    }

    if (status == 200 && existing < total)
    {
        // With 600 bytes present and 1000 on the server, the range starts at 600, the side file
        // receives up to 400 bytes, and the joined target must measure 1000.
        resumeFile = getSideFile (target);
        resumeIsWholeFile = false;
        expectedSize.store (total);
        stopRequested.store (false);
        // The speed counts differences from this value; starting at the existing size keeps the
        // old bytes out of it.
        lastTotal.store (existing);
        setError ({});
        setData (total, existing, 0, 0);
        startTask (resumeFile, existing, total);

        // finishTransfer runs on this same thread, so at this point only failStart can have set
        // the flag.
        if (finishedFlag.load())
            notify();

        return;
    }

    // An abort asked for meanwhile deletes the target as a stop would.
    if (aborted.load())
    {
        stopInternal();
        return;
    }

    // Nothing to resume from: the download ends, unsuccessful, and says why
    // (it used to stay "Waiting" without a word).
    if (refusal.isNotEmpty())
        endUnsuccessful (refusal);
    else if (status != 200)
        endUnsuccessful (describeStatus (status));
    else if (total < 1)
        endUnsuccessful ("The server gave no length for the file");
    else
        endUnsuccessful ("The target is longer than the file on the server (" + juce::String (existing) + " of "
                         + juce::String (total) + " bytes)");
}

bool ScriptDownloadObject::stopInternal()
{
    if (! running.load() && ! aborted.load())
        return false;

    {
        // Asked before deleteTask destroys the task, since flushTemporaryFile chooses between
        // appending and replacing by the answer.
        const juce::ScopedLock sl (taskLock);

        if (task != nullptr)
            resumeIsWholeFile = task->gotWholeFile();
    }

    deleteTask();
    // The ending transfer may have set this through finished while deleteTask waited. Cleared only
    // now, it cannot make finishTransfer handle the same end again.
    transferEnded.store (false);
    flushTemporaryFile();

    running.store (false);
    finishedFlag.store (false);

    if (aborted.load())
    {
        stopRequested.store (false);
        finishedFlag.store (true);
        setData (-1, -1, -1, -1, 1);
        // Comes after the flush, which may just have written the side file into the target or
        // moved it there.
        target.deleteFile();
    }

    setData (-1, -1, 1, 0);
    notify();
    return true;
}

void ScriptDownloadObject::finishTransfer()
{
    // The exchange takes the end exactly once; a further call without a new end does nothing.
    if (! transferEnded.exchange (false))
        return;

    juce::String reason;

    {
        const juce::ScopedLock sl (taskLock);

        if (task != nullptr)
        {
            resumeIsWholeFile = task->gotWholeFile();
            reason = task->getFailureReason();
        }
    }

    deleteTask();

    // The side file joins the target before anyone hears of the end; a
    // target it could not join is no success.
    const bool joined = flushTemporaryFile();
    // A whole file sent in answer to a range is not measured against the resumed length. For a
    // ranged one with 1000 expected and 900 in the joined target, the end is unsuccessful and the
    // reason names both numbers.
    const auto expected = resumeIsWholeFile ? (juce::int64) -1 : expectedSize.load();

    // A ranged answer may hold less than the rest that was asked for: the
    // target keeps it (a new start continues from there) but is not whole.
    if (transferSucceeded.load() && joined && expected >= 0 && target.getSize() != expected)
        reason = "The server sent only part of the rest (" + juce::String (target.getSize()) + " of " + juce::String (expected) + " bytes)";

    const bool success = transferSucceeded.load() && joined && (expected < 0 || target.getSize() == expected);

    if (success)
        setData (target.getSize(), target.getSize(), -1, -1);
    else
        setError (! joined ? juce::String ("The transferred rest could not be joined to the target")
                           : reason.isNotEmpty() ? reason : juce::String ("The transfer failed"));

    setData (-1, -1, 1, success ? 1 : 0);
    running.store (false);
    finishedFlag.store (true);
    notify();
}

bool ScriptDownloadObject::flushTemporaryFile()
{
    // No side file counts as joined, so a transfer straight into the target passes
    // finishTransfer's test.
    if (! resumeFile.existsAsFile())
    {
        resumeFile = juce::File();
        return true;
    }

    if (resumeIsWholeFile)
    {
        // The server sent the file from its start: it replaces the target
        // when it holds at least as much.
        if (resumeFile.getSize() >= target.getSize() && ! resumeFile.moveFileTo (target))
            return false;
    }
    else
    {
        // Both sizes are taken before the output opens: they are the measure for the check and for
        // the way back. 600 and 400 must give 1000; if only 250 bytes arrived, the target of 850
        // is cut back to 600.
        const auto sizeBefore = target.getSize();
        const auto sideSize = resumeFile.getSize();
        bool ok = false;

        {
            juce::FileInputStream in (resumeFile);
            // A JUCE file output stream starts at the end of an existing file, so writing appends.
            // The inner block closes both streams before the size is checked and the side file
            // deleted.
            juce::FileOutputStream out (target, appendBufferSize);

            if (in.openedOk() && out.openedOk())
            {
                // Each write checked (the stream's own copy loop ignores a
                // failed one).
                juce::HeapBlock<char> buffer (appendBufferSize);
                ok = true;

                while (ok)
                {
                    const auto n = in.read (buffer, (int) appendBufferSize);

                    if (n <= 0)
                        break;

                    ok = out.write (buffer, (size_t) n);
                }

                out.flush();
                ok = ok && out.getStatus().wasOk();
            }
        }

        // What reached the disk is what counts: nothing half appended, the
        // target as it was otherwise.
        ok = ok && target.getSize() == sizeBefore + sideSize;

        if (! ok && target.getSize() != sizeBefore)
        {
            juce::FileOutputStream out (target);

            if (out.openedOk())
            {
                out.setPosition (sizeBefore);
                out.truncate();
            }
        }

        if (! ok)
            return false;
    }

    if (resumeFile.deleteFile() || ! resumeFile.exists())
        resumeFile = juce::File();

    return true;
}

//==============================================================================
void ScriptDownloadObject::progress (UrlDownloadTask& t, juce::int64 bytesDownloaded, juce::int64 totalLength)
{
    // A server that ignored the range sends from byte 0, so the bytes already in the target must
    // not be added to the count.
    const auto base = t.gotWholeFile() ? (juce::int64) 0 : existingBytes.load();
    const auto total = juce::jmax ((juce::int64) 0, totalLength);

    taskDownloaded.store (bytesDownloaded);
    taskTotal.store (total);

    // The counter is an unsigned 32-bit value that wraps; the unsigned differences below stay
    // right across the wrap. From 4294967290 to 5 they give 11.
    const auto now = juce::Time::getMillisecondCounter();
    windowBytes.fetch_add ((base + bytesDownloaded) - lastTotal.load());
    lastTotal.store (base + bytesDownloaded);

    if (now - lastSpeedMs.load() > speedWindowMs)
    {
        // Reads the sum and starts the next window in one step. A window is just over a second
        // long, so its sum serves as bytes per second.
        bytesPerSecond.store (windowBytes.exchange (0));
        lastSpeedMs.store (now);
    }

    setData (total + base, bytesDownloaded + base, -1, -1);

    if (now - lastCallbackMs.load() > progressIntervalMs)
    {
        notify();
        lastCallbackMs.store (now);
    }
}

void ScriptDownloadObject::finished (UrlDownloadTask&, bool success)
{
    // The result is stored before the end is announced, so whoever sees transferEnded reads the
    // right result. Joining files here is not possible: deleteTask would wait for the very thread
    // that makes this call.
    transferSucceeded.store (success);
    transferEnded.store (true);
    server.wakeUp();
}

} // namespace vantor::ScriptingObjects

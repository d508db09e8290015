// The File object's zip extraction (see ScriptFile.h) and the part updater.

#include "scripting/objects/files/ScriptFile.h"

#include "core/files/ChildFiles.h"
#include "core/files/ZipDirectory.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/SampleManager.h"
#include "scripting/objects/WeakCallbackHolder.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"


namespace vantor
{

struct PartUpdater::Ticker : public juce::Timer
{
    explicit Ticker (std::function<void()> f) : function (std::move (f)) {}
    ~Ticker() override { stopTimer(); }

    void timerCallback() override
    {
        const juce::ScopedLock sl (lock);

        if (function)
            function();
    }

    juce::CriticalSection lock;
    std::function<void()> function;
};

PartUpdater::PartUpdater (std::function<void()> f, int intervalMs)
    : ticker (new Ticker (std::move (f)))
{
    ticker->startTimer (intervalMs);
}

PartUpdater::~PartUpdater()
{
    {
        const juce::ScopedLock sl (ticker->lock);
        ticker->function = nullptr;
    }

    std::unique_ptr<Ticker> t (ticker);

    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && ! mm->isThisTheMessageThread())
    {
        // Stopped now (from any thread: no tick starts after this), deleted
        // by the message that the message thread handles after a tick that
        // may still run; the message owns it, so one that is dropped
        // undelivered (the loop ends first) frees it as well.
        t->stopTimer();
        const std::shared_ptr<Ticker> owned (t.release());
        juce::MessageManager::callAsync ([owned] {});
    }
}

namespace ScriptingObjects
{

namespace
{

constexpr int copyChunkBytes = 32768;
constexpr int writeBufferBytes = 16384;

const juce::Identifier statusId ("Status");
const juce::Identifier progressId ("Progress");
const juce::Identifier totalBytesId ("TotalBytesWritten");
const juce::Identifier cancelId ("Cancel");
const juce::Identifier targetId ("Target");
const juce::Identifier currentFileId ("CurrentFile");
const juce::Identifier errorId ("Error");

juce::DynamicObject::Ptr cloneOf (const juce::DynamicObject::Ptr& o)
{
    return juce::DynamicObject::Ptr (o->clone().get());
}

// The progress object of one entry as the script gets it: the job never
// reads or changes it again, apart from the flag its "Cancel" property
// sets, which the job reads without a lock while the script may write it.
struct EntryProgress : public juce::DynamicObject
{
    explicit EntryProgress (juce::DynamicObject& source)
    {
        for (const auto& nv : source.getProperties())
            setProperty (nv.name, nv.value);
    }

    void setProperty (const juce::Identifier& name, const juce::var& value) override
    {
        juce::DynamicObject::setProperty (name, value);

        if (name == cancelId)
            cancelled.store ((bool) value);
    }

    std::atomic<bool> cancelled { false };
};

} // namespace

//==============================================================================
juce::Result ScriptFile::extractEntry (juce::ZipFile& zip, const ZipDirectory::Entry& stored, int index,
                                       const juce::File& targetFolder, bool overwrite, std::atomic<double>* partFraction,
                                       FileTransaction* transaction)
{
    const auto* entry = zip.getEntry (index);

    if (entry == nullptr)
        return juce::Result::fail ("Failed to open the zip file for reading");

    // The stored bytes of the name are checked before any string walk.
    juce::String name;

    if (! ZipDirectory::getName (stored, name))
        return juce::Result::fail ("Zip entry name is not valid UTF-8: " + ZipDirectory::getPrintableName (stored));

    if (name.isEmpty())
        return juce::Result::ok();

    const auto targetFile = targetFolder == juce::File() ? juce::File()
                                                         : ChildFiles::getChildFileInside (targetFolder, name, false);

    // Also through a link that stands in the target folder (the archive
    // makes none, but the folder may hold one that leads elsewhere).
    if (targetFile == juce::File() || ! ChildFiles::staysInsideThroughLinks (targetFolder, targetFile))
        return juce::Result::fail ("Zip entry is outside the target folder: " + name);

    const auto makeFolder = [transaction] (const juce::File& folder)
    {
        if (transaction != nullptr)
            return transaction->createDirectory (folder);

        return folder.createDirectory().wasOk();
    };

    if (name.endsWithChar ('/') || name.endsWithChar ('\\'))
        return makeFolder (targetFile) ? juce::Result::ok()
                                       : juce::Result::fail ("Failed to create target folder: " + targetFile.getFullPathName());

    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));

    if (in == nullptr)
        return juce::Result::fail ("Failed to open the zip file for reading");

    // Refused before anything at the target is touched.
    if (entry->isSymbolicLink)
        return juce::Result::fail ("Zip entry is a symbolic link, which isn't allowed: " + name);

    const auto stagedBefore = transaction != nullptr && transaction->getStagedFile (targetFile) != juce::File();

    if ((targetFile.exists() || stagedBefore) && ! overwrite)
        return juce::Result::ok();

    if (targetFile.isDirectory())
        return juce::Result::fail ("Failed to write to target file: " + targetFile.getFullPathName());

    const auto parent = targetFile.getParentDirectory();

    if (! makeFolder (parent))
        return juce::Result::fail ("Failed to create target folder: " + parent.getFullPathName());

    // The entry is written beside the target and replaces it only once it
    // is whole and its checksum holds: a failed entry leaves the file that
    // was there. Staged in a transaction, it replaces it at the commit.
    juce::TemporaryFile temporary (targetFile, juce::TemporaryFile::useHiddenFile);
    const auto writeFailure = juce::Result::fail ("Failed to write to target file: " + targetFile.getFullPathName());
    const auto written = transaction != nullptr ? transaction->stage (targetFile) : temporary.getFile();

    if (written == juce::File())
        return writeFailure;
    auto status = ZipDirectory::CopyStatus::writeFailed;

    {
        juce::FileOutputStream out (written, writeBufferBytes);

        if (out.failedToOpen())
            return writeFailure;

        const auto length = in->getTotalLength();
        const auto showsPart = partFraction != nullptr && length >= partUpdateSize;
        const auto total = (double) juce::jmax ((juce::int64) 1, length);

        status = ZipDirectory::copyEntry (*in, stored, copyChunkBytes,
                                          [&out] (const void* data, size_t n) { return out.write (data, n); },
                                          [&] (juce::int64 copied)
                                          {
                                              if (showsPart)
                                                  partFraction->store (juce::jmin (1.0, (double) copied / total));
                                          });

        if (status == ZipDirectory::CopyStatus::longerThanDeclared)
            return juce::Result::fail ("Zip entry holds more than its declared size: " + name);

        if (status == ZipDirectory::CopyStatus::writeFailed)
            return writeFailure;

        out.flush();

        if (out.getStatus().failed())
            return writeFailure;
    }

    // A damaged entry ends early: what it gave is not its file.
    if (status == ZipDirectory::CopyStatus::endedEarly)
        return juce::Result::fail ("Failed to read the zip entry: " + name);

    if (status == ZipDirectory::CopyStatus::checksumMismatch)
        return juce::Result::fail ("Zip entry is damaged, its checksum doesn't match: " + name);

    if (transaction == nullptr && ! temporary.overwriteTargetFileWithTemporary())
        return writeFailure;

    // A staged file keeps its times when the commit moves it in.
    const auto placed = transaction != nullptr ? written : targetFile;
    placed.setCreationTime (entry->fileTime);
    placed.setLastModificationTime (entry->fileTime);
    placed.setLastAccessTime (entry->fileTime);
    return juce::Result::ok();
}

//==============================================================================
void ScriptFile::extractZipFile (const juce::var& targetDirectory, bool overwriteFiles, const juce::var& callback)
{
    startZipJob (targetDirectory, overwriteFiles, callback, nullptr);
}

void ScriptFile::extractZipFileStaged (const juce::var& targetDirectory, bool overwriteFiles, const juce::var& callback,
                                       const juce::var& transaction)
{
    startZipJob (targetDirectory, overwriteFiles, callback, ScriptFileTransaction::fromVar (transaction));
}

void ScriptFile::startZipJob (const juce::var& targetDirectory, bool overwriteFiles, const juce::var& callback,
                              ScriptFileTransaction::Ptr transaction)
{
    juce::File target;

    if (targetDirectory.isString() && juce::File::isAbsolutePath (targetDirectory.toString()))
        target = juce::File (targetDirectory.toString());
    else if (auto* f = fromVar (targetDirectory))
        target = f->getFile();

    // The holder is made here, on the script's thread (it takes its weak
    // references there), and keeps the function alive for the job.
    auto holder = std::make_shared<WeakCallbackHolder> (getScriptProcessor(), this, callback, 1);
    holder->incRefCount();
    holder->setThisObjectRefCounted (this);
    holder->setSourceName (this, "extractZipFile");

    auto* owner = getScriptProcessor();
    auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;
    auto* processor = getOwnerAsProcessor();

    if (mc == nullptr || processor == nullptr)
    {
        runZipJob (target, overwriteFiles, *holder, transaction.get());
        return;
    }

    Ptr keepAlive (this);

    mc->getKillStateHandler().killVoicesAndCall (processor, [keepAlive, target, overwriteFiles, holder, callback, transaction] (Processor*) mutable
    {
        keepAlive->runZipJob (target, overwriteFiles, *holder, transaction.get());

        // The File object and the script function may have no other owner
        // by now: they go on the script thread, after the calls queued
        // there (which refer to the File weakly as their this-object).
        auto* jp = dynamic_cast<JavascriptProcessor*> (keepAlive->getScriptProcessor());
        auto* scriptMc = jp != nullptr ? jp->getScriptMainController() : nullptr;

        if (auto* pool = scriptMc != nullptr ? scriptMc->getJavascriptThreadPoolIfBuilt() : nullptr)
            pool->addJob (JavascriptThreadPool::Task::LowPriorityCallback, jp,
                          [h = std::move (holder), f = std::move (callback), k = std::move (keepAlive),
                           t = std::move (transaction)] (JavascriptProcessor&)
                          { return juce::Result::ok(); });

        return SafeFunctionCall::Status::Done;
    }, MainController::KillStateHandler::ThreadKind::SampleLoading);
}

void ScriptFile::runZipJob (const juce::File& target, bool overwrite, WeakCallbackHolder& holder, ScriptFileTransaction* transaction)
{
    if (transaction != nullptr)
    {
        // The whole job under the transaction's lock: the script cannot
        // commit it halfway.
        transaction->withTransaction ([&] (FileTransaction* files)
        {
            juce::String refusal;

            if (files == nullptr)
                refusal = "The file transaction has already ended";
            else if (! files->createDirectory (target))
                refusal = "Failed to create target folder: " + target.getFullPathName();

            runZipJob (target, overwrite, holder, files, refusal);
        });
        return;
    }

    runZipJob (target, overwrite, holder, nullptr, {});
}

void ScriptFile::runZipJob (const juce::File& target, bool overwrite, WeakCallbackHolder& holder, FileTransaction* files,
                            const juce::String& refusal)
{
    auto* owner = getScriptProcessor();
    auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;
    auto* sampleManager = mc != nullptr ? mc->getSampleManagerIfBuilt() : nullptr;

    const auto setProgress = [sampleManager] (double p)
    {
        if (sampleManager != nullptr)
            sampleManager->setPreloadProgress (p);
    };

    const auto report = [&holder] (const juce::DynamicObject::Ptr& o)
    {
        if (holder.hasFunction())
            holder.callWithValue (juce::var (o.get()));
    };

    std::unique_ptr<juce::ZipFile> zip;

    if (file.existsAsFile())
        zip = std::make_unique<juce::ZipFile> (file);

    juce::DynamicObject::Ptr working (new juce::DynamicObject());
    working->setProperty (statusId, 0);
    working->setProperty (progressId, 0.0);
    working->setProperty (totalBytesId, (juce::int64) 0);
    working->setProperty (cancelId, false);
    working->setProperty (targetId, target.getFullPathName());
    working->setProperty (currentFileId, juce::String());
    working->setProperty (errorId, juce::String());

    report (cloneOf (working));
    working->setProperty (statusId, 1);

    // The stored directory (checksums, the names' bytes) or why the archive
    // is refused before any entry is written.
    ZipDirectory directory;
    const auto directoryState = refusal.isNotEmpty() ? juce::Result::fail (refusal)
                              : zip != nullptr       ? ZipDirectory::read (file, *zip, directory)
                                                     : juce::Result::ok();

    if (directoryState.failed())
    {
        working = cloneOf (working);
        working->setProperty (errorId, directoryState.getErrorMessage());
        report (new EntryProgress (*working));
        zip.reset();
    }

    const int n = zip != nullptr ? zip->getNumEntries() : 0;
    const bool perEntryCallbacks = n < maxEntriesWithCallbacks;
    juce::int64 total = 0;

    for (int i = 0; i < n; ++i)
        total += juce::jmax ((juce::int64) 0, zip->getEntry (i)->uncompressedSize);

    std::atomic<juce::int64> written { 0 };
    std::atomic<double> partFraction { 0.0 };

    for (int i = 0; i < n; ++i)
    {
        if (juce::Thread::currentThreadShouldExit())
            return;

        const auto* entry = zip->getEntry (i);
        const auto& stored = directory.entries[(size_t) i];
        const auto entrySize = juce::jmax ((juce::int64) 0, entry->uncompressedSize);
        juce::String entryName;

        if (! ZipDirectory::getName (stored, entryName))
            entryName = ZipDirectory::getPrintableName (stored);

        setProgress ((double) i / (double) n);

        // The job keeps its own copy; the script gets another one.
        auto entryObject = cloneOf (working);
        entryObject->setProperty (progressId, (double) i / (double) n);
        entryObject->setProperty (totalBytesId, written.load());
        entryObject->setProperty (currentFileId, entryName);
        juce::ReferenceCountedObjectPtr<EntryProgress> shared (new EntryProgress (*entryObject));

        std::unique_ptr<PartUpdater> updater;

        if (entrySize > partUpdateSize)
        {
            partFraction.store (0.0);

            updater = std::make_unique<PartUpdater> ([&, entryObject, entrySize]
            {
                auto copy = cloneOf (entryObject);
                const auto x = ((double) entrySize * partFraction.load() + (double) written.load())
                               / (double) juce::jmax ((juce::int64) 1, total);
                setProgress (x);
                copy->setProperty (progressId, x);
                report (copy);
            });
        }
        else if (perEntryCallbacks)
        {
            report (shared.get());
        }

        const auto result = extractEntry (*zip, stored, i, target, overwrite, &partFraction, files);
        updater.reset();
        written += entrySize;

        const bool cancelled = shared->cancelled.load();

        if (result.failed() || cancelled)
        {
            // The error and abort calls carry the entry's values, the Cancel
            // the script set and the reason.
            entryObject->setProperty (cancelId, cancelled);
            entryObject->setProperty (errorId, result.failed() ? result.getErrorMessage() : juce::String ("User abort"));
            working = entryObject;
            report (new EntryProgress (*working));
            break;
        }
    }

    auto finalObject = cloneOf (working);
    finalObject->setProperty (statusId, 2);
    finalObject->setProperty (progressId, 1.0);
    finalObject->setProperty (totalBytesId, written.load());
    finalObject->setProperty (currentFileId, juce::String());
    report (finalObject);
}

//==============================================================================
namespace
{

// Every method writes files or waits for an extraction that holds the
// transaction's lock: on an audio thread (a MIDI callback) that is refused
// with a script error.
ScriptFileTransaction& transactionOf (ApiClass* o)
{
    auto* t = static_cast<ScriptFileTransaction*> (o);
    auto* owner = t->getScriptProcessor();
    auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;
    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;

    if (guard != nullptr && guard->isAudioThread())
        throw juce::String ("FileTransaction methods can't be called on the audio thread");

    return *t;
}

} // namespace

ScriptFileTransaction::ScriptFileTransaction (ProcessorWithScriptingContent* owner)
    : ConstScriptingObject (owner, 0)
{
    addFunction2 ("writeString", [] (juce::var& r, ApiClass* o, juce::var a, juce::var b)
                  { r = transactionOf (o).writeString (a, b.toString()); });
    addFunction0 ("commit", [] (juce::var& r, ApiClass* o) { r = transactionOf (o).commit(); });
    addFunction0 ("rollback", [] (juce::var&, ApiClass* o) { transactionOf (o).rollback(); });
}

ScriptFileTransaction::~ScriptFileTransaction() = default;

ScriptFileTransaction* ScriptFileTransaction::fromVar (const juce::var& value)
{
    return dynamic_cast<ScriptFileTransaction*> (value.getObject());
}

bool ScriptFileTransaction::writeString (const juce::var& file, const juce::String& text)
{
    auto* target = ScriptFile::fromVar (file);

    if (target == nullptr)
        return false;

    return withTransaction ([&] (FileTransaction* files)
    {
        if (files == nullptr)
            return false;

        const auto staged = files->stage (target->getFile());
        return staged != juce::File() && staged.replaceWithText (text, false, false, "\n");
    });
}

juce::String ScriptFileTransaction::commit()
{
    const std::lock_guard<std::recursive_mutex> sl (lock);

    if (! open)
        return "The file transaction has already ended";

    open = false;
    const auto result = files.commit();
    return result.wasOk() ? juce::String() : result.getErrorMessage();
}

void ScriptFileTransaction::rollback()
{
    const std::lock_guard<std::recursive_mutex> sl (lock);
    open = false;
    files.rollback();
}

} // namespace ScriptingObjects
} // namespace vantor

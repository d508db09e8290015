#pragma once

// The script objects through which the product's interface reaches the
// installed libraries. Both are thin layers over the controller's
// ExpansionHandler (core/files) and keep no lists of their own.
//
// ScriptExpansionReference, the script object "Expansion": one library,
// held weakly. A new object is made for every result that returns one (two
// objects for one library are not the same object). While the library lives
// (also after unloadExpansion, as the handler keeps it) the methods work;
// once it is gone they answer: the six lists, getProperties, getRootFolder
// and getSampleFolder undefined, getExpansionType -1, writeDataFile,
// setSampleFolder and rebuildUserPresets false, getWildcardReference "".
// Methods, registered in this order:
//   getSampleMapList    the sample-map pool's references, each cut before
//                       its first ".xml"
//   getImageList        the image folder loaded into the image pool, then
//                       the pool's references
//   getAudioFileList    the same for the audio files
//   getMidiFileList, getDataFileList  the MIDI-file and additional-file
//                       pools' references as they are
//   getUserPresetList   every "*.preset" below the user-preset folder as its
//                       relative path without ".preset", "/" separated
//   getProperties       the metadata tree as a script object
//   loadDataFile (path) packaged: the entry of the additional-file pool
//                       ("{EXP::Name}" put in front unless the path starts
//                       with it); file-based: AdditionalSourceCode/path;
//                       either parsed through the checked JSON reader (a
//                       refused or malformed text gives undefined)
//   writeDataFile (path, value)  the value as JSON (several lines, 15
//                       decimals) in AdditionalSourceCode/path, UTF-8 with
//                       LF line ends, through a temporary file
//                       A data-file path that would lead out of
//                       AdditionalSourceCode (a ".." part, absolute, "~",
//                       through a link in it) reads undefined, writes false.
//   getRootFolder, getSampleFolder  File objects (the sample folder where
//                       its "LinkWindows" points)
//   getExpansionType    0 file-based, 1 package, 3 neither
//   getWildcardReference (path)  "{EXP::Name}" + path, always prefixed
//   setSampleFolder (File)  a link in root/"Samples" naming the folder;
//                       false (nothing written) when it is the current one
//   rebuildUserPresets  a package's user presets written again over the
//                       folder (same names overwritten); false for other
//                       types and for a package that cannot be read as a
//                       binary tree
//   setAllowDuplicateSamples (on)  the library's sample pool, switched on
//                       the message thread
//   unloadExpansion     the library leaves the handler's list (it stays
//                       alive); when it was current none is current after
//
// ScriptExpansionHandler, the script object "ExpansionHandler" (made by
// Engine.createExpansionHandler, a new one per call): it registers as
// listener of the handler while it lives. Constants FileBased 0,
// Intermediate 1. Methods, registered in this order: setErrorFunction,
// setErrorMessage, getExpansionList, getExpansion, setExpansionCallback,
// setCurrentExpansion, setInstallFullDynamics, refreshExpansions,
// installExpansionFromPackage, setAllowedExpansionTypes,
// getCurrentExpansion, setInstallCallback, getExpansionForInstallPackage.
// Callbacks are queued as jobs of the script thread pool, never called
// directly: the expansion callback (an Expansion or undefined, on every
// list or current-expansion change) and the error function (text,
// isCritical; every message of the handler, and setErrorMessage's text as
// not critical) high priority; the install callback normal priority.
//
// Installing: installExpansionFromPackage (package File, sample folder:
// a File, 1 the expansion folder, 2 the product's sample folder) hands both
// to ExpansionHandler::installFromArchive; anything else as sample folder,
// a package that is no File or whose metadata names no folder gives false
// with nothing scheduled and no callback. While an install callback is set,
// the call makes a new InstallState (replacing the previous one), which
// follows every install the handler runs from then on: status 0 when it
// starts, 1 every 300 ms while it runs (on the message thread), 2 when it
// has ended (never a 1 after it), each as a new state object, and they
// reach the callback in the order they happened (the message thread's ticks
// and the loading thread's start and end go into one queue, which one job
// at a time delivers on the script thread) { Status,
// Progress (the sample manager's), TotalProgress (the handler's),
// SourceFile, TargetFolder, SampleFolder (File objects), Expansion (once
// finished, when one was installed into the target) }.
//
// Threads: the methods run on the script's thread; the handler's
// notifications come from the message thread or from the thread that runs
// the install job (whose expansion and error callbacks are handed to the
// message thread to be queued, so that the loading thread never waits for
// the script lock). The callback holders are set and copied under a lock of
// the object's own; the install state's fields are written under its
// reader/writer spin lock, which a tick only tries.

#include "core/files/ExpansionHandler.h"
#include "scripting/objects/ScriptingBaseObjects.h"
#include "scripting/objects/WeakCallbackHolder.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace vantor
{

class PartUpdater;
class PoolBase;

namespace ScriptingObjects
{

// The reference texts of every entry of the pool, then of every archive
// item that is none of them (PoolBase::getListOfAllReferences), each cut
// before cutAt when given; an empty array without a pool.
juce::var referenceList (const PoolBase* pool, const char* cutAt = nullptr);

class ScriptExpansionReference : public ConstScriptingObject
{
public:
    ScriptExpansionReference (ProcessorWithScriptingContent* owner, Expansion* e);
    ~ScriptExpansionReference() override;

    juce::Identifier getObjectName() const override { return "Expansion"; }
    bool objectExists() const override { return expansion != nullptr; }

    // The library while it lives, else null.
    Expansion* getExpansion() const { return expansion.get(); }

    // A new object for the library, or undefined for null.
    static juce::var create (ProcessorWithScriptingContent* owner, Expansion* e);

    //==========================================================================
    juce::var getSampleMapList() const;
    juce::var getImageList() const;
    juce::var getAudioFileList() const;
    juce::var getMidiFileList() const;
    juce::var getDataFileList() const;
    juce::var getUserPresetList() const;
    juce::var getProperties() const;
    juce::var loadDataFile (const juce::String& relativePath) const;
    bool writeDataFile (const juce::String& relativePath, const juce::var& value) const;
    juce::var getRootFolder() const;
    int getExpansionType() const;
    juce::String getWildcardReference (const juce::String& relativePath) const;
    bool setSampleFolder (const juce::var& folder) const;
    juce::var getSampleFolder() const;
    bool rebuildUserPresets() const;
    void setAllowDuplicateSamples (bool shouldAllow) const;
    void unloadExpansion() const;

private:
    // The library, or null after reporting that it was deleted.
    Expansion* live() const;

    juce::WeakReference<Expansion> expansion;

    JUCE_DECLARE_NON_COPYABLE (ScriptExpansionReference)
};

class ScriptExpansionHandler : public ConstScriptingObject,
                               public ExpansionHandler::Listener
{
public:
    class InstallState;

    explicit ScriptExpansionHandler (ProcessorWithScriptingContent* owner);
    ~ScriptExpansionHandler() override;

    juce::Identifier getObjectName() const override { return "ExpansionHandler"; }
    bool objectExists() const override { return handler != nullptr; }

    //==========================================================================
    void setErrorFunction (const juce::var& f);
    void setErrorMessage (const juce::String& message);
    juce::var getExpansionList() const;
    juce::var getExpansion (const juce::String& name) const;
    void setExpansionCallback (const juce::var& f);
    bool setCurrentExpansion (const juce::var& nameOrExpansion);
    void setInstallFullDynamics (bool shouldInstallFullDynamics);
    bool refreshExpansions();
    bool installExpansionFromPackage (const juce::var& packageFile, const juce::var& sampleFolder);
    void setAllowedExpansionTypes (const juce::var& types);
    juce::var getCurrentExpansion() const;
    void setInstallCallback (const juce::var& f);
    juce::var getExpansionForInstallPackage (const juce::var& packageFile);

    //==========================================================================
    void currentExpansionChanged (Expansion* current) override;
    void logMessage (const juce::String& message, bool isCritical) override;

    // The state of the last install started with an install callback (null
    // before). For tests.
    InstallState* getCurrentInstall() const noexcept { return currentInstall.get(); }

private:
    friend class InstallState;

    // A copy of the holder, taken under the callback lock.
    WeakCallbackHolder copyOf (const WeakCallbackHolder& holder) const;

    // Queues a call of the holder with the arguments: from the sample-loading
    // thread through the message thread (see the .cpp).
    void queue (WeakCallbackHolder callback, const juce::Array<juce::var>& args);

    ExpansionHandler* const handler;

    juce::CriticalSection callbackLock;
    WeakCallbackHolder errorFunction;
    WeakCallbackHolder expansionCallback;
    WeakCallbackHolder installCallback;

    std::unique_ptr<InstallState> currentInstall;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptExpansionHandler)
    JUCE_DECLARE_NON_COPYABLE (ScriptExpansionHandler)
};

// See "Installing" above. Registered with the handler from its creation to
// its end.
class ScriptExpansionHandler::InstallState : public ExpansionHandler::Listener
{
public:
    static constexpr int tickIntervalMs = 300;

    explicit InstallState (ScriptExpansionHandler& parent);
    ~InstallState() override;

    // -1 before the first install started, then 0, 1 ... and 2.
    int getStatus() const noexcept { return status.load(); }

    void expansionInstallStarted (const juce::File& targetRoot, const juce::File& archive,
                                  const juce::File& sampleFolder) override;
    void expansionInstalled (Expansion* installed) override;
    void expansionListChanged (Expansion*) override {}

    // One tick: nothing while a notification writes the state or once the
    // install has ended; otherwise status 1 and the state sent.
    void tick();

private:
    // The states on their way to the script, in the order they were made
    // (under the state's lock). Shared with the jobs that deliver them, which
    // may run after the state object went.
    struct Delivery : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<Delivery>;

        // Appends the state; true when no job is on its way for it.
        bool push (WeakCallbackHolder callback, const juce::var& state);

        // The script thread: every state queued so far to its callback, in
        // order; the first failure is the answer.
        juce::Result deliverAll();

        BusySpinLock lock;
        std::vector<std::pair<WeakCallbackHolder, juce::var>> queued;
        bool jobPending = false;
    };

    // A new state object from the fields, queued to the install callback.
    void sendState();

    ScriptExpansionHandler& parent;
    std::atomic<int> status { -1 };
    juce::File sourceFile, targetFolder, sampleFolder;
    juce::WeakReference<Expansion> expansion;
    std::unique_ptr<PartUpdater> ticker;
    SpinReadWriteLock lock;
    const Delivery::Ptr delivery { new Delivery() };

    JUCE_DECLARE_NON_COPYABLE (InstallState)
};

} // namespace ScriptingObjects
} // namespace vantor

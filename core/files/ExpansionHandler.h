#pragma once

// ExpansionHandler: the registry of the instrument libraries (expansions),
// one per main controller. It
// - finds the expansion folder: "Expansions" in the product's application-
//   data folder, or the absolute path that a "LinkWindows" file in that
//   folder holds (the target need not exist; a text that is no absolute
//   path of this system is ignored with a console message);
// - owns every expansion it created, in one of three lists: loaded (sorted
//   by Name after every scan or re-admission), pending (initialisation
//   failed or type not allowed) and unloaded (kept alive until the handler
//   goes, so pointers held elsewhere stay valid);
// - decides which expansion types may load ({0, 1} at first) and checks all
//   expansions again when that set changes;
// - keeps the current expansion, whose content replaces the project's
//   while it is selected;
// - answers the pool references (ExpansionResolver): "{EXP::Name}..." names
//   the loaded expansion of that Name (case-sensitive; the name ends at the
//   last "}" of the reference's first line) and "{PROJECT_FOLDER}..." the
//   current expansion;
// - installs a library from a multi-part sample archive (installFromArchive);
// - tells its listeners of list changes, the current expansion, installs and
//   its log messages.
//
// Events: 1 the current expansion changed, 2 the list changed. Only the
// largest event raised before a delivery goes out: 1 as currentExpansionChanged,
// 2 as expansionListChanged, both with the current expansion.
//
// Folder names from outside (the folders found by a scan, a folder handed to
// createNewExpansion) are taken only when they are plain folder names: not
// empty, not "." or "..", no "/", "\" or ":", not absolute. Anything else is
// skipped with a console message.
//
// Installing: the archive's metadata (a JSON object at its head) names the
// library's folder with "VxiName", which must be a plain folder name (see
// above): anything else installs nothing. The install job runs on the
// sample-loading thread after the voices were killed (at once on the
// calling thread while the engine renders no audio yet). It installs the
// library whole or not at all: every file goes into one file transaction
// (FileTransaction) that is committed only at the end, so a failure leaves
// the files as they were, an installed earlier version with its package,
// monoliths and link (the hidden files of an install whose process was
// killed go with the next install of the same files, see FileTransaction).
// In order: <expansion folder>/<VxiName>/"Samples" and
// the sample folder are made (either one that cannot be written ends the
// job, naming it); the link of "Samples" to the chosen sample folder
// ("LinkWindows") is staged (removed instead when the chosen folder is the
// product's sample folder or the expansion folder; a different link that
// the user, asked on the message thread, keeps ends the job as cancelled);
// the listeners hear expansionInstallStarted; the archive is extracted into
// the sample folder (every monolith replaced; its "header.dat" staged as
// <folder>/"info.vxi"; status texts go to the sample manager and the
// listeners, errors to the listeners as critical messages). The archive
// writes only its own library's files: a file in another library's folder,
// a link file anywhere, or a library's package inside the expansion folder
// is refused, as is a file that a link standing in the sample folder would
// lead out of it. An archive without a package brings samples only: the
// listeners hear "Can't override expansion metadata file", and the install
// goes on only over an installed library, which keeps its package. A
// package that would not initialise, or a type that is not allowed, ends
// the job. Then, under the change lock, the files are committed, the
// expansions scanned and checked again and the library initialised (the job
// only tries the lock: while a change holds it, the job answers that it is
// not done and the loading thread runs it again, its staged files kept). A job
// that ends early sends its cause as a critical message ("Read error",
// "Read error: the part <file> is missing", "The installation was
// cancelled" when its thread was asked to exit, ...). At the end the
// listeners hear expansionInstalled with the installed expansion, or null
// when nothing was installed. The install progress runs from 0 to 1 over
// the job; a job that installed nothing ends it at 0.
//
// Threads: the changes (scans, new expansions, allowed types, revalidation,
// the current expansion, unloading) and the install job from its commit to
// its end hold the change lock, so they run one at a time on whatever thread
// (the message thread restoring a host state, the loading thread installing
// a library); the listeners of a change delivered at once, and of every
// asynchronous delivery, run under it as well, so that the content a
// library loads at once when it becomes current does not overlap a rescan.
// A listener may call the handler again on its thread, but must not wait for
// another thread that changes the handler. A job of the sample-loading
// thread never waits for the lock (a change may wait for that thread's
// running job): the install job tries it. The list of loaded expansions and
// the current expansion are held under a lock, so the lookups (the current
// expansion, the list, names, root folders and the resolver's answers) may
// be asked from any thread, the thread that loads resources among them,
// while a change runs; an expansion they return lives as long as the
// handler. Revalidation (setAllowedExpansionTypes, revalidateExpansionTypes)
// initialises the listed expansions again, which rebuilds their folders and
// reloads their pools: it runs while no resource of theirs loads. The
// pending list and the error texts are held under the same lock as the
// loaded list, so they too may be asked from any thread while a change runs.
// getExpansionFolder may be called from any thread (the remembered folder
// has its own lock). The listener list has its own lock: add and remove
// listeners from any thread. Asynchronous events reach the listeners on the
// message thread, synchronous ones on the calling thread; no lock of the
// handler but the change lock is held while a listener runs.
// A script asks for its changes while its thread holds the script lock, and
// a change may wait for the engine's locks while it holds the change lock
// (the content that a library loads at once compiles its scripts, a
// listener's script callback runs at once while the engine is idle): so a
// change asked for on a thread that holds one of the engine's locks
// (LockHelpers) never waits for the change lock. It only tries it; while
// another thread holds it, the change is handed to the message thread, where
// it runs once that change has ended (and so do the changes asked for under
// an engine lock while it waits, in the order asked), and the call answers
// what it can tell at once (see scanExpansionFolder, setAllowedExpansionTypes,
// revalidateExpansionTypes, setCurrentExpansionByName).
// installFromArchive may be called from any thread except the audio thread; the install job's listener calls
// (expansionInstallStarted, logMessage, expansionInstalled) arrive on the
// thread that runs it. The install progress and the full-dynamics value may
// be read and written from any thread.

#include "core/files/Expansion.h"
#include "core/files/ExpansionResolver.h"
#include "core/pools/SharedPool.h"
#include "frontend/controller/ControlledObject.h"
#include "sampler/vlac/VlacArchiver.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace vantor
{

class ExpansionHandler : public ExpansionResolver,
                         public ControlledObject,
                         private vlac::VlacArchiver::Listener
{
public:
    enum Event
    {
        NoEvent = 0,
        CurrentExpansionChanged = 1,
        ListChanged = 2
    };

    // Held weakly by the handler: a listener that goes is skipped.
    class Listener
    {
    public:
        virtual ~Listener() = default;

        // The list of loaded expansions changed. Calls currentExpansionChanged
        // unless overridden.
        virtual void expansionListChanged (Expansion* current) { currentExpansionChanged (current); }

        virtual void currentExpansionChanged (Expansion* current) {}

        // An install job has begun: the library's folder, the archive and
        // the folder that receives the samples.
        virtual void expansionInstallStarted (const juce::File& targetRoot, const juce::File& archive,
                                              const juce::File& sampleFolder) {}

        // An install job has ended: the expansion it installed, or null
        // when nothing was installed (its cause went out as a critical log
        // message).
        virtual void expansionInstalled (Expansion* installed) {}

        virtual void logMessage (const juce::String& message, bool isCritical) {}

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    // Shows a message window (title, text, icon type; 3 is an error). The
    // default posts the engine's message window (ui/dialogs/MessageWindows.h)
    // to the message thread from any thread, so the caller never waits.
    using MessageWindow = std::function<void (const juce::String& title, const juce::String& text, int iconType)>;

    explicit ExpansionHandler (MainController* mc);
    ~ExpansionHandler() override;

    //==========================================================================
    // The expansion folder (see the class comment). Worked out again on every
    // call while the remembered folder is no existing folder.
    juce::File getExpansionFolder() override;

    // Whether the folder holds "expansion_info.xml" or "info.vxi" as a file.
    static bool isExpansionFolder (const juce::File& folder);

    // Whether the name may be joined to a folder (see the class comment).
    static bool isPlainFolderName (const juce::String& name);

    // Adds an expansion for every sub-folder of the expansion folder that is
    // an expansion folder, has a plain name and no loaded expansion yet. A
    // folder whose expansion fails goes to the pending list, with a log
    // message, on every scan. When one was added the list is sorted by Name
    // and event 2 goes out (at once on the message thread, else
    // asynchronously). Returns whether one was added (false when the scan
    // was handed to the message thread, see Threads).
    bool scanExpansionFolder();

    // Makes the folder, a direct child of the expansion folder with a plain
    // name, a new file-based expansion: an empty "expansion_info.xml" is
    // created, the expansion initialised (which fills the file) and, when it
    // loads, appended to the list; event 2 goes out asynchronously. A folder
    // that is an expansion folder already is left alone; any other folder
    // gets the message window "Invalid location" and nothing is written.
    void createNewExpansion (const juce::File& folder);

    //==========================================================================
    // Replaces the allowed types and returns revalidateExpansionTypes().
    bool setAllowedExpansionTypes (const juce::Array<int>& types);
    juce::Array<int> getAllowedExpansionTypes() const { return allowedTypes; }

    // Initialises every loaded expansion again: one that fails (or whose type
    // is no longer allowed) moves to the pending list. Then every pending
    // expansion is tried again: one that passes returns to the list (sorted
    // again, event 2), one that fails gets its new error text and a log
    // message. When anything moved, the current expansion is cleared
    // (asynchronously told) and the answer is true. Both answer false when
    // the change was handed to the message thread (see Threads).
    bool revalidateExpansionTypes();

    // The error text of an expansion that failed (empty for one that did not).
    juce::String getInitialisationError (const Expansion& e) const;

    int getNumPendingExpansions() const
    {
        const juce::ScopedLock sl (expansionLock);
        return pendingExpansions.size();
    }

    // The failed expansion at the index (null past the end). It stays owned
    // by the handler and may move back to the list at the next revalidation.
    Expansion* getPendingExpansion (int index) const
    {
        const juce::ScopedLock sl (expansionLock);
        return juce::isPositiveAndBelow (index, pendingExpansions.size()) ? pendingExpansions.getUnchecked (index) : nullptr;
    }

    //==========================================================================
    // An empty name while an expansion is current clears it (event 1
    // asynchronously) and returns true. Otherwise the current expansion is
    // cleared without notice and the loaded expansion of that Name becomes
    // current (event 1 asynchronously, true); false when there is none.
    // Handed to the message thread (see Threads), it answers whether it will
    // change something there: an expansion is current now (empty name) or
    // one of that Name is loaded now.
    bool setCurrentExpansionByName (const juce::String& name);

    // Makes the expansion (or none) current and raises event 1 with the
    // notification type (sendNotificationSync delivers at once,
    // sendNotificationAsync on the message thread, anything else with the
    // next delivery). Nothing happens when it is current already. When none
    // was current, the module tree as it stands becomes the preset that
    // returns once none is current again (a new default handler of the full
    // instruments), unless the tree still shows a library whose selection
    // was dropped without notice or whose clearing has not yet brought the
    // default back. An expansion made with a newer engine
    // ("VantorVersion" above "4.0.0") gives a log message and is selected
    // all the same.
    void setCurrentExpansion (Expansion* e, juce::NotificationType notification);

    Expansion* getCurrentExpansion() override;

    //==========================================================================
    // The loaded expansions; 0 while the handler is disabled.
    int getNumExpansions() const;

    // Null when the index is not below the loaded count.
    Expansion* getExpansion (int index) const;

    // The first loaded expansion whose Name equals the name exactly.
    Expansion* getExpansionFromName (const juce::String& name) const;

    Expansion* getExpansionForRootFolder (const juce::File& rootFolder) override;

    // The Name of every loaded expansion, in list order.
    juce::var getExpansionNames() const;

    // See the class comment; null while the handler is disabled.
    Expansion* getExpansionForWildcardReference (const juce::String& reference) override;

    // The expansion of the reference, else the project's front-end handler.
    FileHandlerBase* getFileHandlerForReference (const juce::String& reference);

    // Loads the image from the image pool of the reference's expansion, or
    // of the project when the reference names none.
    ImagePool::ManagedPtr loadImageReference (const PoolReference& reference, PoolBase::LoadMode mode);

    // Moves a loaded expansion to the unloaded list (it stays alive). When
    // it was current, none is current afterwards: told at once on the
    // message thread, else asynchronously. Others are ignored.
    void unloadExpansion (Expansion* e);

    //==========================================================================
    // The folder that the archive installs into: the expansion folder's child
    // named by the "VxiName" text of the archive's metadata (an int 0, a
    // zero-terminated JSON text of at most 1 MB, an int 1), or an empty file
    // when there is no such metadata or the name is no plain folder name.
    juce::File getExpansionFolderForArchive (const juce::File& archive);

    // Schedules the install job (see the class comment) and returns true;
    // false, with nothing scheduled or written, when the archive names no
    // usable folder, the sample folder is an empty file or there is no
    // module tree whose voices could be killed.
    bool installFromArchive (const juce::File& archive, const juce::File& sampleFolder);

    // Handed to the extraction: non-zero keeps the full dynamics of quiet
    // stretches (per-chunk normalisation).
    void setInstallFullDynamics (int shouldInstallFullDynamics) noexcept { installFullDynamics.store (shouldInstallFullDynamics); }
    int getInstallFullDynamics() const noexcept { return installFullDynamics.load(); }

    // 0 when an install job starts, 1 when it has ended.
    double getInstallProgress() const noexcept { return installProgress.load(); }

    // Stores the text as the sample manager's status text and sends it as a
    // non-critical log message.
    void logStatusMessage (const juce::String& message);

    bool isEnabled() const override { return enabled; }

    juce::String getExpansionName (FileHandlerBase& expansion) override;
    int getExpansionType (FileHandlerBase& expansion) override;

    //==========================================================================
    void addListener (Listener* l);

    // Once it returns, the listener is called no more: a call of it running
    // on another thread is waited for (not one on this thread, so a listener
    // may remove itself while it is called). A listener therefore removes
    // itself before it goes, and must not wait in its calls for a thread
    // that may be removing it.
    void removeListener (Listener* l);

    // logMessage on every listener (those registered when it is called).
    void sendLogMessage (const juce::String& message, bool isCritical);

    void setMessageWindow (MessageWindow window) { messageWindow = std::move (window); }

    // Shows a message window through the installed function, or the default
    // (see MessageWindow).
    void showMessageWindow (const juce::String& title, const juce::String& text, int iconType);

private:
    class Notifier : public juce::AsyncUpdater
    {
    public:
        explicit Notifier (ExpansionHandler& h) : handler (h) {}
        ~Notifier() override { cancelPendingUpdate(); }

        // Raises the event; delivers at once for sendNotificationSync,
        // triggers the delivery for sendNotificationAsync.
        void sendNotification (Event event, juce::NotificationType notification);

        void handleAsyncUpdate() override;

    private:
        void raise (Event event) noexcept;

        ExpansionHandler& handler;
        std::atomic<int> pending { NoEvent };
    };

    struct InitialisationError
    {
        juce::WeakReference<Expansion> expansion;
        juce::String message;
    };

    // Creates and initialises the product's expansion for the folder. A
    // failed one is owned by the pending list (with its error); otherwise
    // the caller takes it.
    Expansion* createExpansionForFolder (const juce::File& folder);

    // The result, or a failure when the expansion's type is not allowed.
    juce::Result checkAllowedType (const juce::Result& r, Expansion& e) const;

    // The archive's messages.
    void reportStatus (const juce::String& text) override { logStatusMessage (text); }
    void reportDetail (const juce::String&) override {}
    void reportError (const juce::String& text) override { sendLogMessage (text, true); }

    // The install job: it stages the library's files in its transaction
    // (folders, link, extraction, the package's check), then commits them
    // and checks the libraries under the change lock. False when the lock
    // is held elsewhere: the job runs again (its staged files kept). The
    // parts answer false with the text to send (empty when the listeners
    // heard it already).
    struct InstallJob;
    bool runInstallJob (InstallJob& job);
    bool stageInstall (InstallJob& job, juce::String& error);
    bool commitInstall (InstallJob& job, Expansion*& installed, juce::String& error);

    // A change's hold of the change lock (see Threads in the class comment):
    // waited for, unless the calling thread holds one of the engine's locks;
    // then only tried, and entered() tells whether the change may run.
    class ChangeScope
    {
    public:
        explicit ChangeScope (ExpansionHandler& h);
        ~ChangeScope();

        bool entered() const noexcept { return isEntered; }

    private:
        ExpansionHandler& handler;
        bool isEntered = false;
    };

    // Runs the change on the message thread later, unless the handler has
    // gone by then.
    void runChangeOnMessageThread (std::function<void (ExpansionHandler&)> change);

    // Calls the function on every listener registered when it is called.
    void forEachListener (const std::function<void (Listener&)>& f);

    bool initialisePendingExpansions();
    void captureDefaultPreset();
    void sortLoadedExpansions();
    bool hasErrorEntry (const Expansion& e) const;
    void writeToConsole (const juce::String& message);

    // See Threads in the class comment; re-entrant.
    mutable juce::CriticalSection changeLock;

    // Made once here, so that threads handing changes to the message thread
    // only copy it.
    const juce::WeakReference<ControlledObject> self;

    // The changes handed to the message thread that have not run yet.
    std::atomic<int> handedOverChanges { 0 };

    Notifier notifier { *this };
    juce::Array<InitialisationError> initialisationErrors;
    juce::CriticalSection folderLock;
    juce::File expansionFolder;
    juce::Array<int> allowedTypes;
    const bool enabled = true;
    std::atomic<int> installFullDynamics { 0 };
    std::atomic<double> installProgress { 0.0 };

    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<Listener>> listeners;

    // The listener calls running now and their threads (under listenerLock),
    // for removeListener to wait for.
    struct ListenerCall
    {
        Listener* listener;
        juce::Thread::ThreadID thread;
    };

    juce::Array<ListenerCall> callsInProgress;

    // Calls f on the listener when it is still registered, marked as running
    // on this thread until f returns. Called without listenerLock.
    void callIfRegistered (Listener* l, const std::function<void (Listener&)>& f);
    void endListenerCall (Listener* l);

    // Guards loadedExpansions, pendingExpansions, initialisationErrors and
    // currentExpansion (see Threads above); their changes hold changeLock as
    // well, so the changing thread reads them without it.
    mutable juce::CriticalSection expansionLock;
    juce::OwnedArray<Expansion> loadedExpansions;
    juce::OwnedArray<Expansion> pendingExpansions;
    juce::OwnedArray<Expansion> unloadedExpansions;
    juce::WeakReference<Expansion> currentExpansion;

    MessageWindow messageWindow;

    JUCE_DECLARE_NON_COPYABLE (ExpansionHandler)
};

} // namespace vantor

#include "core/files/ExpansionHandler.h"

#include "core/files/CheckedFileWrite.h"
#include "core/files/ChildFiles.h"
#include "core/files/FileTransaction.h"
#include "core/files/FrontendHandler.h"
#include "core/pools/PoolCollection.h"
#include "core/pools/PoolReference.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/SampleManager.h"
#include "project/ProjectInfo.h"
#include "scripting/expansions/FullInstrumentExpansion.h"
#include "ui/dialogs/MessageWindows.h"
#include "ui/infrastructure/SemanticVersion.h"
#include "ui/infrastructure/messaging/WeakListenerList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

namespace vantor
{

namespace
{

bool isMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

struct NameComparator
{
    static int compareElements (const Expansion* a, const Expansion* b)
    {
        return Expansion::compareByName (*a, *b);
    }
};

// The name in "{EXP::name}...": up to the last "}" of the reference's first
// line (the name may hold "}" itself); empty without a closing "}".
juce::String getWildcardName (const juce::String& reference)
{
    static const juce::String prefix ("{EXP::");

    const auto line = reference.upToFirstOccurrenceOf ("\n", false, false)
                               .upToFirstOccurrenceOf ("\r", false, false);

    const auto end = line.lastIndexOfChar ('}');

    if (end < prefix.length())
        return {};

    return line.substring (prefix.length(), end);
}

// Why the install of the library in `target` may not write a file that its
// archive names (empty when it may): the archive writes its own library's
// files only. With the expansion folder (or a folder around it) as the
// sample folder, that is a file directly in the expansion folder or in the
// library's own folder; nowhere may it write a link file or, inside the
// expansion folder, a library's package.
juce::String refuseForeignFile (const juce::File& expansionRoot, const juce::File& target,
                                const juce::File& sampleFolder, const juce::File& file)
{
    const auto name = file.getRelativePathFrom (sampleFolder).replaceCharacter ('\\', '/').quoted();
    const auto fileName = file.getFileName();

    if (fileName.equalsIgnoreCase (FileHandlerBase::getLinkFile (file.getParentDirectory()).getFileName()))
        return "Refused " + name + ": a link file would redirect a folder";

    const auto realRoot = ChildFiles::followLinks (expansionRoot);
    const auto realFile = ChildFiles::followLinks (file);

    if (realRoot == juce::File() || ! ChildFiles::isInside (realRoot, realFile))
        return {};

    if (realFile.getParentDirectory() != realRoot && ! ChildFiles::isInside (ChildFiles::followLinks (target), realFile))
        return "Refused " + name + ": it lies in the folder of another library";

    for (auto type : { Expansion::FileBased, Expansion::Intermediate })
        if (fileName.equalsIgnoreCase (Expansion::getInfoFileForType (type)))
            return "Refused " + name + ": it would replace a library's package";

    return {};
}

// Keeps the text of a failure for the caller.
bool failWith (juce::String& error, const juce::String& text)
{
    error = text;
    return false;
}

} // namespace

//==============================================================================
void ExpansionHandler::Notifier::raise (Event event) noexcept
{
    auto current = pending.load();

    while (current < event && ! pending.compare_exchange_weak (current, event))
    {
    }
}

void ExpansionHandler::Notifier::sendNotification (Event event, juce::NotificationType notification)
{
    raise (event);

    if (notification == juce::sendNotificationAsync)
        triggerAsyncUpdate();
    else if (notification == juce::sendNotificationSync)
        handleAsyncUpdate();
}

void ExpansionHandler::Notifier::handleAsyncUpdate()
{
    // Serialised with the changes (see changeLock).
    const juce::ScopedLock changing (handler.changeLock);

    // The event is taken before the listeners run: one they raise goes out
    // with the next delivery.
    const auto event = pending.exchange (NoEvent);
    auto* current = handler.getCurrentExpansion();

    // Each listener is told once, in list order, also one that joins while
    // the others are told; the list is searched again after every call,
    // since a listener may remove others (a module tree replaced by one
    // takes the script objects of the old tree with it), which must not make
    // the next one in line miss the event. The told ones are kept as weak
    // references: one that went reads as null, so a new listener made where
    // it lay is not taken for it.
    juce::Array<juce::WeakReference<Listener>> told;

    for (;;)
    {
        Listener* listener = nullptr;

        {
            const juce::ScopedLock sl (handler.listenerLock);

            for (const auto& ref : handler.listeners)
            {
                auto* l = ref.get();

                if (l != nullptr && std::none_of (told.begin(), told.end(), [l] (const auto& t) { return t.get() == l; }))
                {
                    listener = l;
                    told.add (ref);
                    break;
                }
            }
        }

        if (listener == nullptr)
            return;

        handler.callIfRegistered (listener, [event, current] (Listener& l)
        {
            if (event == CurrentExpansionChanged)
                l.currentExpansionChanged (current);
            else
                l.expansionListChanged (current);
        });
    }
}

//==============================================================================
ExpansionHandler::ExpansionHandler (MainController* mc)
    : ControlledObject (mc),
      self (this)
{
    // Nothing is loaded yet, so there is nothing to revalidate; and the
    // controller, still being built, has no thread guard to ask about locks.
    allowedTypes = { Expansion::FileBased, Expansion::Intermediate };
}

ExpansionHandler::~ExpansionHandler()
{
    notifier.cancelPendingUpdate();

    {
        const juce::ScopedLock sl (expansionLock);
        currentExpansion = nullptr;
    }

    unloadedExpansions.clear();
    pendingExpansions.clear();
    loadedExpansions.clear();
}

//==============================================================================
ExpansionHandler::ChangeScope::ChangeScope (ExpansionHandler& h) : handler (h)
{
    auto* mc = h.getMainController();
    bool holdsEngineLock = false;

    for (auto type : { LockHelpers::Type::ScriptLock, LockHelpers::Type::SampleLock,
                       LockHelpers::Type::IteratorLock, LockHelpers::Type::AudioLock })
        holdsEngineLock = holdsEngineLock || LockHelpers::isLockedBySameThread (mc, type);

    if (holdsEngineLock)
    {
        // While changes handed over wait for the message thread, a later one
        // follows them there (it would run before them otherwise).
        isEntered = h.handedOverChanges.load() == 0 && h.changeLock.tryEnter();
    }
    else
    {
        h.changeLock.enter();
        isEntered = true;
    }
}

ExpansionHandler::ChangeScope::~ChangeScope()
{
    if (isEntered)
        handler.changeLock.exit();
}

void ExpansionHandler::runChangeOnMessageThread (std::function<void (ExpansionHandler&)> change)
{
    // The handler goes on the message thread (with its controller), so the
    // reference read there tells whether it still lives.
    ++handedOverChanges;

    const bool posted = juce::MessageManager::callAsync ([weak = self, change = std::move (change)]
    {
        if (auto* handler = dynamic_cast<ExpansionHandler*> (weak.get()))
        {
            change (*handler);
            --handler->handedOverChanges;
        }
    });

    if (! posted)
        --handedOverChanges;
}

//==============================================================================
juce::File ExpansionHandler::getExpansionFolder()
{
    const juce::ScopedLock sl (folderLock);

    if (expansionFolder.isDirectory())
        return expansionFolder;

    auto* project = getMainController()->getProjectHandler();
    const auto root = project != nullptr ? project->getRootFolder() : juce::File();

    if (root == juce::File())
        return {};

    auto folder = root.getChildFile ("Expansions");

    if (! folder.isDirectory())
        folder.createDirectory();

    const auto link = FileHandlerBase::getLinkFile (folder);

    if (link.existsAsFile())
    {
        const auto path = FileHandlerBase::readLinkText (link);
        const auto target = FileHandlerBase::getFileForAbsolutePath (path);

        if (target != juce::File())
            folder = target;
        else
            writeToConsole ("The expansion folder link " + link.getFullPathName() + " holds no absolute path: " + path.quoted());
    }

    expansionFolder = folder;
    return expansionFolder;
}

bool ExpansionHandler::isExpansionFolder (const juce::File& folder)
{
    return folder.getChildFile (Expansion::getInfoFileForType (Expansion::FileBased)).existsAsFile()
        || folder.getChildFile (Expansion::getInfoFileForType (Expansion::Intermediate)).existsAsFile();
}

bool ExpansionHandler::isPlainFolderName (const juce::String& name)
{
    return name.isNotEmpty()
        && name != "." && name != ".."
        && ! name.containsAnyOf ("/\\:")
        && ! FileHandlerBase::isAbsolutePathCrossPlatform (name);
}

bool ExpansionHandler::scanExpansionFolder()
{
    const ChangeScope changing (*this);

    if (! changing.entered())
    {
        runChangeOnMessageThread ([] (ExpansionHandler& h) { h.scanExpansionFolder(); });
        return false;
    }
    bool added = false;
    const auto folder = getExpansionFolder();

    if (! folder.isDirectory())
        return false;

    for (const auto& child : folder.findChildFiles (juce::File::findDirectories, false, "*"))
    {
        if (getExpansionForRootFolder (child) != nullptr)
            continue;

        if (! isExpansionFolder (child))
            continue;

        if (! isPlainFolderName (child.getFileName()))
        {
            writeToConsole ("Skipped the expansion folder " + child.getFullPathName().quoted() + ": its name is no plain folder name");
            continue;
        }

        auto* e = createExpansionForFolder (child);

        if (! pendingExpansions.contains (e))
        {
            const juce::ScopedLock sl (expansionLock);
            loadedExpansions.add (e);
            added = true;
        }
    }

    if (added)
    {
        sortLoadedExpansions();
        notifier.sendNotification (ListChanged, isMessageThread() ? juce::sendNotificationSync : juce::sendNotificationAsync);
    }

    return added;
}

void ExpansionHandler::createNewExpansion (const juce::File& folder)
{
    const juce::ScopedLock changing (changeLock);

    if (isExpansionFolder (folder))
        return;

    const auto expansionRoot = getExpansionFolder();

    if (expansionRoot == juce::File()
        || folder.getParentDirectory() != expansionRoot
        || ! isPlainFolderName (folder.getFileName()))
    {
        showMessageWindow ("Invalid location", "An expansion must be a child folder of the expansion folder", 3);
        return;
    }

    folder.getChildFile (Expansion::getInfoFileForType (Expansion::FileBased)).create();

    auto* e = createExpansionForFolder (folder);

    if (! pendingExpansions.contains (e))
    {
        const juce::ScopedLock sl (expansionLock);
        loadedExpansions.add (e);
    }

    notifier.sendNotification (ListChanged, juce::sendNotificationAsync);
}

//==============================================================================
Expansion* ExpansionHandler::createExpansionForFolder (const juce::File& folder)
{
    auto e = std::make_unique<FullInstrumentExpansion> (getMainController(), folder);
    const auto r = checkAllowedType (e->initialise(), *e);

    if (r.wasOk())
        return e.release();

    Expansion* failed = nullptr;

    {
        const juce::ScopedLock sl (expansionLock);
        initialisationErrors.add ({ e.get(), r.getErrorMessage() });
        failed = pendingExpansions.add (e.release());
    }

    sendLogMessage (r.getErrorMessage(), false);
    return failed;
}

juce::Result ExpansionHandler::checkAllowedType (const juce::Result& r, Expansion& e) const
{
    if (r.failed())
        return r;

    const auto type = e.getExpansionType();

    if (! allowedTypes.contains (type))
        return juce::Result::fail ("Trying to load a " + Expansion::getExpansionTypeName (type) + " expansion");

    return r;
}

bool ExpansionHandler::setAllowedExpansionTypes (const juce::Array<int>& types)
{
    const ChangeScope changing (*this);

    if (! changing.entered())
    {
        runChangeOnMessageThread ([types] (ExpansionHandler& h) { h.setAllowedExpansionTypes (types); });
        return false;
    }
    allowedTypes = types;
    return revalidateExpansionTypes();
}

bool ExpansionHandler::revalidateExpansionTypes()
{
    const ChangeScope changing (*this);

    if (! changing.entered())
    {
        runChangeOnMessageThread ([] (ExpansionHandler& h) { h.revalidateExpansionTypes(); });
        return false;
    }
    bool removed = false;
    juce::Array<Expansion*> listed;

    {
        const juce::ScopedLock sl (expansionLock);
        listed.addArray (loadedExpansions);
    }

    for (auto* e : listed)
    {
        const auto r = checkAllowedType (e->initialise(), *e);

        if (r.wasOk())
            continue;

        {
            const juce::ScopedLock sl (expansionLock);
            loadedExpansions.removeObject (e, false);

            if (! hasErrorEntry (*e))
                initialisationErrors.add ({ e, r.getErrorMessage() });

            pendingExpansions.add (e);
        }

        removed = true;
    }

    const bool admitted = initialisePendingExpansions();

    if (removed || admitted)
    {
        setCurrentExpansion (nullptr, juce::sendNotificationAsync);
        return true;
    }

    return false;
}

bool ExpansionHandler::initialisePendingExpansions()
{
    if (pendingExpansions.isEmpty())
        return false;

    bool admitted = false;

    for (int i = 0; i < pendingExpansions.size();)
    {
        auto* e = pendingExpansions.getUnchecked (i);

        // A folder that failed on several scans has several pending
        // expansions: only one of them joins the list.
        if (getExpansionForRootFolder (e->getRootFolder()) != nullptr)
        {
            ++i;
            continue;
        }

        const auto r = checkAllowedType (e->initialise(), *e);

        if (r.failed())
        {
            {
                const juce::ScopedLock sl (expansionLock);

                for (auto& entry : initialisationErrors)
                    if (entry.expansion.get() == e)
                        entry.message = r.getErrorMessage();
            }

            sendLogMessage (r.getErrorMessage(), false);
            ++i;
            continue;
        }

        const juce::ScopedLock sl (expansionLock);
        initialisationErrors.removeIf ([e] (const InitialisationError& entry) { return entry.expansion.get() == e; });
        pendingExpansions.removeObject (e, false);
        loadedExpansions.add (e);
        admitted = true;
    }

    if (admitted)
    {
        sortLoadedExpansions();
        notifier.sendNotification (ListChanged, juce::sendNotificationAsync);
    }

    return admitted;
}

juce::String ExpansionHandler::getInitialisationError (const Expansion& e) const
{
    const juce::ScopedLock sl (expansionLock);

    for (const auto& entry : initialisationErrors)
        if (entry.expansion.get() == &e)
            return entry.message;

    return {};
}

bool ExpansionHandler::hasErrorEntry (const Expansion& e) const
{
    for (const auto& entry : initialisationErrors)
        if (entry.expansion.get() == &e)
            return true;

    return false;
}

void ExpansionHandler::sortLoadedExpansions()
{
    NameComparator comparator;
    const juce::ScopedLock sl (expansionLock);
    loadedExpansions.sort (comparator, true);
}

//==============================================================================
bool ExpansionHandler::setCurrentExpansionByName (const juce::String& name)
{
    const ChangeScope changing (*this);

    if (! changing.entered())
    {
        runChangeOnMessageThread ([name] (ExpansionHandler& h) { h.setCurrentExpansionByName (name); });
        return name.isEmpty() ? getCurrentExpansion() != nullptr : getExpansionFromName (name) != nullptr;
    }
    const bool wasCurrent = getCurrentExpansion() != nullptr;

    {
        const juce::ScopedLock sl (expansionLock);
        currentExpansion = nullptr;
    }

    if (wasCurrent && name.isEmpty())
    {
        notifier.sendNotification (CurrentExpansionChanged, juce::sendNotificationAsync);
        return true;
    }

    if (auto* e = getExpansionFromName (name))
    {
        setCurrentExpansion (e, juce::sendNotificationAsync);
        return true;
    }

    return false;
}

void ExpansionHandler::setCurrentExpansion (Expansion* e, juce::NotificationType notification)
{
    const juce::ScopedLock changing (changeLock);

    if (e == getCurrentExpansion())
        return;

    // The module tree as it stands is what comes back when no expansion is
    // current any more.
    if (getCurrentExpansion() == nullptr)
        captureDefaultPreset();

    if (e != nullptr)
    {
        const auto version = e->getProperty ("VantorVersion");
        const auto engineVersion = ProjectInfo::getEngineVersion();

        if (SemanticVersion (engineVersion).isOlderThan (SemanticVersion (version)))
            sendLogMessage ("The expansion " + e->getName() + " was made with Vantor version " + version
                                + " but the player was compiled with the Vantor version " + engineVersion
                                + ". Please upgrade the player to ensure full compatibility.",
                            false);
    }

    {
        const juce::ScopedLock sl (expansionLock);
        currentExpansion = e;
    }

    notifier.sendNotification (CurrentExpansionChanged, notification);
}

void ExpansionHandler::showMessageWindow (const juce::String& title, const juce::String& text, int iconType)
{
    if (messageWindow)
        messageWindow (title, text, iconType);
    else
    {
        // Shown later on the message thread (its callers may hold the
        // handler's locks or run inside a dispatcher's callback), by the
        // instance if it is still there.
        const juce::WeakReference<MainController> instance (getMainController());

        juce::MessageManager::callAsync ([instance, title, text, iconType]
        {
            if (auto* mc = instance.get())
                vantor::showMessageWindow (mc, title, text, iconType);
        });
    }
}

void ExpansionHandler::captureDefaultPreset()
{
    auto* mc = getMainController();
    auto* chain = mc->getMainSynthChain();

    if (chain == nullptr)
        return;

    // While a library's tree is still loaded (its selection was dropped
    // without notice to pick the next one, or the reload of the default that
    // its clearing queued has not run yet) the default stays what it was:
    // the product's preset, not that library.
    if (auto* existing = FullInstrumentExpansion::getDefaultHandler (mc);
        existing != nullptr && (! existing->isOnDefault() || existing->isReloadPending()))
        return;

    FullInstrumentExpansion::installDefaultPreset (mc, chain->exportAsValueTree());
}

//==============================================================================
Expansion* ExpansionHandler::getCurrentExpansion()
{
    const juce::ScopedLock sl (expansionLock);
    return currentExpansion.get();
}

int ExpansionHandler::getNumExpansions() const
{
    const juce::ScopedLock sl (expansionLock);
    return enabled ? loadedExpansions.size() : 0;
}

Expansion* ExpansionHandler::getExpansion (int index) const
{
    const juce::ScopedLock sl (expansionLock);
    return juce::isPositiveAndBelow (index, loadedExpansions.size()) ? loadedExpansions.getUnchecked (index) : nullptr;
}

Expansion* ExpansionHandler::getExpansionFromName (const juce::String& name) const
{
    const juce::ScopedLock sl (expansionLock);

    for (auto* e : loadedExpansions)
        if (e->getName() == name)
            return e;

    return nullptr;
}

Expansion* ExpansionHandler::getExpansionForRootFolder (const juce::File& rootFolder)
{
    const juce::ScopedLock sl (expansionLock);

    for (auto* e : loadedExpansions)
        if (e->getRootFolder() == rootFolder)
            return e;

    return nullptr;
}

juce::var ExpansionHandler::getExpansionNames() const
{
    juce::Array<juce::var> names;
    const juce::ScopedLock sl (expansionLock);

    for (auto* e : loadedExpansions)
        names.add (e->getName());

    return names;
}

Expansion* ExpansionHandler::getExpansionForWildcardReference (const juce::String& reference)
{
    if (! enabled)
        return nullptr;

    if (auto* current = getCurrentExpansion())
        if (FullInstrumentExpansion::isFullExpansion() && reference.startsWith ("{PROJECT_FOLDER}"))
            return current;

    if (! reference.startsWith ("{EXP::"))
        return nullptr;

    return getExpansionFromName (getWildcardName (reference));
}

FileHandlerBase* ExpansionHandler::getFileHandlerForReference (const juce::String& reference)
{
    if (auto* e = getExpansionForWildcardReference (reference))
        return e;

    return getMainController()->getProjectHandler();
}

ImagePool::ManagedPtr ExpansionHandler::loadImageReference (const PoolReference& reference, PoolBase::LoadMode mode)
{
    auto* handler = getFileHandlerForReference (reference.getReferenceString());
    auto* pools = handler != nullptr ? handler->getPoolCollection() : nullptr;

    if (pools == nullptr)
        return {};

    return pools->getImagePool().loadFromReference (reference, mode);
}

void ExpansionHandler::unloadExpansion (Expansion* e)
{
    const juce::ScopedLock changing (changeLock);

    {
        const juce::ScopedLock sl (expansionLock);

        if (e == nullptr || ! loadedExpansions.contains (e))
            return;

        loadedExpansions.removeObject (e, false);
    }

    unloadedExpansions.add (e);

    if (e == getCurrentExpansion())
        setCurrentExpansion (nullptr, isMessageThread() ? juce::sendNotificationSync : juce::sendNotificationAsync);
}

juce::String ExpansionHandler::getExpansionName (FileHandlerBase& expansion)
{
    return static_cast<Expansion&> (expansion).getName();
}

int ExpansionHandler::getExpansionType (FileHandlerBase& expansion)
{
    return static_cast<Expansion&> (expansion).getExpansionType();
}

//==============================================================================
void ExpansionHandler::addListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);
    addWeakListenerOnce (listeners, l);
}

void ExpansionHandler::removeListener (Listener* l)
{
    const auto thisThread = juce::Thread::getCurrentThreadId();

    {
        const juce::ScopedLock sl (listenerLock);
        removeWeakListener (listeners, l);
    }

    // No new call begins now (callIfRegistered finds it no more); one that
    // runs on another thread ends before the listener may go.
    for (;;)
    {
        {
            const juce::ScopedLock sl (listenerLock);

            if (std::none_of (callsInProgress.begin(), callsInProgress.end(),
                              [&] (const ListenerCall& c) { return c.listener == l && c.thread != thisThread; }))
                return;
        }

        juce::Thread::sleep (1);
    }
}

void ExpansionHandler::callIfRegistered (Listener* l, const std::function<void (Listener&)>& f)
{
    if (l == nullptr)
        return;

    {
        const juce::ScopedLock sl (listenerLock);

        // Compared as pointers: only the registered listeners' references
        // are read, never one whose listener may be going on another thread.
        if (std::none_of (listeners.begin(), listeners.end(),
                          [l] (const juce::WeakReference<Listener>& r) { return r.get() == l; }))
            return;

        callsInProgress.add ({ l, juce::Thread::getCurrentThreadId() });
    }

    struct EndCall
    {
        ~EndCall() { handler.endListenerCall (listener); }
        ExpansionHandler& handler;
        Listener* listener;
    } endCall { *this, l };

    f (*l);
}

void ExpansionHandler::endListenerCall (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);
    const auto thisThread = juce::Thread::getCurrentThreadId();

    for (int i = callsInProgress.size(); --i >= 0;)
    {
        if (callsInProgress.getReference (i).listener == l && callsInProgress.getReference (i).thread == thisThread)
        {
            callsInProgress.remove (i);
            return;
        }
    }
}

void ExpansionHandler::sendLogMessage (const juce::String& message, bool isCritical)
{
    forEachListener ([&] (Listener& l) { l.logMessage (message, isCritical); });
}

//==============================================================================
juce::File ExpansionHandler::getExpansionFolderForArchive (const juce::File& archive)
{
    // The metadata comes from a downloaded file: its name is joined to the
    // expansion folder only when it cannot lead out of it.
    vlac::VlacArchiver reader;
    const auto metadata = reader.getMetadataJSON (archive);
    const auto name = metadata.getProperty ("VxiName", {});

    if (! metadata.isObject() || ! name.isString() || ! isPlainFolderName (name.toString()))
        return {};

    const auto folder = getExpansionFolder();

    if (folder == juce::File())
        return {};

    return ChildFiles::getChildFileInside (folder, name.toString(), false);
}

// The state of one install job, kept between its runs.
struct ExpansionHandler::InstallJob
{
    juce::File target, archive, sampleFolder;
    FileTransaction files;
    bool staged = false;
};

bool ExpansionHandler::installFromArchive (const juce::File& archive, const juce::File& sampleFolder)
{
    auto* chain = getMainController()->getMainSynthChain();

    if (sampleFolder == juce::File() || chain == nullptr)
        return false;

    const auto target = getExpansionFolderForArchive (archive);

    if (target == juce::File())
        return false;

    auto state = std::make_shared<InstallJob>();
    state->target = target;
    state->archive = archive;
    state->sampleFolder = sampleFolder;

    auto job = [this, state] (Processor*)
    {
        return runInstallJob (*state) ? SafeFunctionCall::Status::Done : SafeFunctionCall::Status::Pending;
    };

    getMainController()->getKillStateHandler().killVoicesAndCall (chain, job, MainController::KillStateHandler::ThreadKind::SampleLoading);
    return true;
}

bool ExpansionHandler::runInstallJob (InstallJob& job)
{
    Expansion* installed = nullptr;
    juce::String error;
    bool ok = true;

    if (! job.staged)
    {
        installProgress.store (0.0);
        ok = stageInstall (job, error);
        job.staged = true;
    }

    if (ok)
    {
        // A scan, a selection or the content load of a selection on another
        // thread (a host restore on the message thread) sees the library
        // before or after, never halfway. The job does not wait for them
        // here, where it holds the loading thread: it runs again shortly.
        const juce::ScopedTryLock changing (changeLock);

        if (! changing.isLocked())
            return false;

        ok = commitInstall (job, installed, error);
    }

    // Whatever did not install goes again; the text names why.
    if (! ok)
    {
        job.files.rollback();
        installed = nullptr;

        if (error.isNotEmpty())
            sendLogMessage (error, true);
    }

    // A job that installed nothing does not end as if it had.
    installProgress.store (ok ? 1.0 : 0.0);
    forEachListener ([installed] (Listener& l) { l.expansionInstalled (installed); });
    return true;
}

bool ExpansionHandler::stageInstall (InstallJob& job, juce::String& error)
{
    auto& files = job.files;
    const auto& target = job.target;
    const auto& sampleFolder = job.sampleFolder;
    auto& samples = getMainController()->getSampleManager();
    const auto expansionRoot = getExpansionFolder();
    const auto targetSamples = target.getChildFile (FileHandlerBase::getSubDirectoryName (FileHandlerBase::Samples));
    // Compared only: asking for the product's sample folder would make it.
    const auto projectSamples = FrontendHandler::findSampleLocation();
    const auto link = FileHandlerBase::getLinkFile (targetSamples);
    const auto info = target.getChildFile (Expansion::getInfoFileForType (Expansion::Intermediate));

    if (! files.createDirectory (targetSamples) || files.createScratchFile (link) == juce::File())
        return failWith (error, "The library folder " + target.getFullPathName() + " can't be written");

    if (! files.createDirectory (sampleFolder) || files.createScratchFile (sampleFolder.getChildFile ("header.dat")) == juce::File())
        return failWith (error, "The sample folder " + sampleFolder.getFullPathName() + " can't be written");

    // The link names the chosen folder, unless that is one the library
    // finds without it.
    if (sampleFolder != expansionRoot && sampleFolder != projectSamples)
    {
        if (! FileHandlerBase::mayReplaceLinkFile (targetSamples, sampleFolder))
            return failWith (error, "The installation was cancelled: the library keeps its sample folder");

        const auto staged = files.stage (link);

        if (staged == juce::File() || ! CheckedFileWrite::replaceWithText (staged, FileHandlerBase::getLinkText (sampleFolder)))
            return failWith (error, "The library folder " + target.getFullPathName() + " can't be written");
    }
    else
    {
        files.remove (link);
    }

    forEachListener ([&] (Listener& l) { l.expansionInstallStarted (target, job.archive, sampleFolder); });

    // The package goes straight to its place in the library's folder.
    files.redirect (sampleFolder.getChildFile ("header.dat"), info);

    std::atomic<double> partProgress { 0.0 };

    vlac::VlacArchiver::ExtractionOptions options;
    options.overwriteMode = 2;
    options.supportFullDynamics = installFullDynamics.load() != 0;
    options.sourceFile = job.archive;
    options.targetDirectory = sampleFolder;
    options.progress = &samples.getPreloadProgressValue();
    options.partProgress = &partProgress;
    options.totalProgress = &installProgress;
    options.transaction = &files;
    options.checkFile = [expansionRoot, target, sampleFolder] (const juce::File& f)
    {
        return refuseForeignFile (expansionRoot, target, sampleFolder, f);
    };

    vlac::VlacArchiver extractor (juce::Thread::getCurrentThread());
    extractor.setListener (this);

    // The extraction's errors reached the listeners already.
    if (! extractor.extractSampleData (options))
        return failWith (error, extractor.wasCancelled() ? "The installation was cancelled" : "");

    const auto package = files.getStagedFile (info);

    if (package == juce::File())
    {
        // Without a package of its own the archive only brings samples: a
        // library installed before keeps its package.
        sendLogMessage ("Can't override expansion metadata file", false);

        if (! info.existsAsFile())
            return failWith (error, "The archive holds no library package (\"header.dat\")");
    }
    else if (const auto r = FullInstrumentExpansion::checkPackageFile (package); r.failed())
    {
        return failWith (error, "The archive's library package can't be read: " + r.getErrorMessage());
    }

    return true;
}

bool ExpansionHandler::commitInstall (InstallJob& job, Expansion*& installed, juce::String& error)
{
    const auto& target = job.target;

    if (! allowedTypes.contains (Expansion::Intermediate))
        return failWith (error, "Trying to load a " + Expansion::getExpansionTypeName (Expansion::Intermediate) + " expansion");

    if (const auto r = job.files.commit(); r.failed())
        return failWith (error, r.getErrorMessage());

    scanExpansionFolder();
    revalidateExpansionTypes();

    installed = getExpansionForRootFolder (target);

    if (installed == nullptr)
        return failWith (error, "The library in " + target.getFullPathName() + " can't be loaded");

    installed->initialise();
    return true;
}

void ExpansionHandler::logStatusMessage (const juce::String& message)
{
    getMainController()->getSampleManager().setStatusText (message);
    sendLogMessage (message, false);
}

void ExpansionHandler::forEachListener (const std::function<void (Listener&)>& f)
{
    // Those registered now, as pointers; each is called only while it is
    // still registered (see removeListener).
    juce::Array<Listener*> registered;

    {
        const juce::ScopedLock sl (listenerLock);

        for (const auto& ref : listeners)
            registered.add (ref.get());
    }

    for (auto* l : registered)
        callIfRegistered (l, f);
}

void ExpansionHandler::writeToConsole (const juce::String& message)
{
    getMainController()->writeToConsole (message, 1);
}

} // namespace vantor

/*
 * Gives scripts access to expansion libraries: one object per library to list and read its
 * contents, and a handler object to find, select and install libraries. Library objects look up
 * their expansion on each call, because it can be deleted while a script still holds them. The
 * handler object listens to the ExpansionHandler and turns its notices into script callbacks,
 * which are copied under a lock and run without it. During an install InstallState collects
 * notices and timer ticks under its own lock and passes each state through one Delivery queue, so
 * the script receives them in order.
 */
#include "scripting/objects/files/ScriptExpansion.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/ChildFiles.h"
#include "core/files/FrontendHandler.h"
#include "core/pools/PoolCollection.h"
#include "core/pools/PoolReference.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/SampleManager.h"
#include "sampler/sound/ModulatorSamplerSoundPool.h"
#include "scripting/expansions/FullInstrumentExpansion.h"
#include "scripting/objects/files/ScriptFile.h"
#include "scripting/objects/data/ValueTreeConverters.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace vantor::ScriptingObjects
{

namespace
{

using var = juce::var;

ScriptExpansionReference& ref (ApiClass* o) { return *static_cast<ScriptExpansionReference*> (o); }
ScriptExpansionHandler& eh (ApiClass* o) { return *static_cast<ScriptExpansionHandler*> (o); }

// Null when there is no owner or no controller. The handler object stores the result once and its
// methods test it, so without a controller they answer with undefined, false or an empty list.
ExpansionHandler* handlerOf (ProcessorWithScriptingContent* owner)
{
    auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;
    return mc != nullptr ? &mc->getExpansionHandler() : nullptr;
}

var fileObject (ProcessorWithScriptingContent* owner, const juce::File& f)
{
    return var (new ScriptFile (owner, f));
}


// The library's sub-folder of that type; its place in the root folder when
// the library registers none (a package has no AdditionalSourceCode).
juce::File folderOf (Expansion& e, FileHandlerBase::SubDirectories type)
{
    const auto folder = e.getSubDirectory (type);
    return folder != juce::File() ? folder : e.getRootFolder().getChildFile (FileHandlerBase::getSubDirectoryName (type));
}

// The data file a script names below the library's data folder, or an empty
// file when the path would lead out of it (up, absolute, from the home
// folder, or through a link that stands in the folder).
juce::File dataFileOf (Expansion& e, const juce::String& relativePath)
{
    const auto folder = folderOf (e, FileHandlerBase::AdditionalSourceCode);
    const auto file = ChildFiles::getChildFileInside (folder, relativePath, false);
    return file != juce::File() && ChildFiles::staysInsideThroughLinks (folder, file) ? file : juce::File();
}

// Undefined for what the checked reader refused (void).
var definedOrUndefined (const var& v) { return v.isVoid() ? var::undefined() : v; }

// A juce::var converts a bool or text to a number as well: true would become 1.0 and pass for the
// folder choice 1 in installExpansionFromPackage. Asking for the type first prevents that.
bool isNumber (const var& v) { return v.isInt() || v.isInt64() || v.isDouble(); }

// Scripts read the install state by these names, so changing a text here breaks their callbacks.
const juce::Identifier statusId ("Status");
const juce::Identifier progressId ("Progress");
const juce::Identifier totalProgressId ("TotalProgress");
const juce::Identifier sourceFileId ("SourceFile");
const juce::Identifier targetFolderId ("TargetFolder");
const juce::Identifier sampleFolderId ("SampleFolder");
const juce::Identifier expansionId ("Expansion");

} // namespace

// A null pool gives an empty list, not undefined. With cutAt ".xml" the reference "Pads/Soft.xml"
// becomes "Pads/Soft"; a text without it stays whole, and the comparison minds upper and lower
// case.
var referenceList (const PoolBase* pool, const char* cutAt)
{
    juce::Array<var> list;

    if (pool != nullptr)
        for (const auto& r : pool->getListOfAllReferences())
        {
            const auto text = r.getReferenceString();
            list.add (cutAt != nullptr ? text.upToFirstOccurrenceOf (cutAt, false, false) : text);
        }

    return var (list);
}

//==============================================================================
ScriptExpansionReference::ScriptExpansionReference (ProcessorWithScriptingContent* owner, Expansion* e)
    : ConstScriptingObject (owner, 0),
      expansion (e)
{
    addFunction0 ("getSampleMapList", [] (var& r, ApiClass* o) { r = ref (o).getSampleMapList(); });
    addFunction0 ("getImageList", [] (var& r, ApiClass* o) { r = ref (o).getImageList(); });
    addFunction0 ("getAudioFileList", [] (var& r, ApiClass* o) { r = ref (o).getAudioFileList(); });
    addFunction0 ("getMidiFileList", [] (var& r, ApiClass* o) { r = ref (o).getMidiFileList(); });
    addFunction0 ("getDataFileList", [] (var& r, ApiClass* o) { r = ref (o).getDataFileList(); });
    addFunction0 ("getUserPresetList", [] (var& r, ApiClass* o) { r = ref (o).getUserPresetList(); });
    addFunction0 ("getProperties", [] (var& r, ApiClass* o) { r = ref (o).getProperties(); });
    addFunction1 ("loadDataFile", [] (var& r, ApiClass* o, var a) { r = ref (o).loadDataFile (a.toString()); });
    addFunction2 ("writeDataFile", [] (var& r, ApiClass* o, var a, var b) { r = ref (o).writeDataFile (a.toString(), b); });
    addFunction0 ("getRootFolder", [] (var& r, ApiClass* o) { r = ref (o).getRootFolder(); });
    addFunction0 ("getExpansionType", [] (var& r, ApiClass* o) { r = ref (o).getExpansionType(); });
    addFunction1 ("getWildcardReference", [] (var& r, ApiClass* o, var a) { r = ref (o).getWildcardReference (a.toString()); });
    addFunction1 ("setSampleFolder", [] (var& r, ApiClass* o, var a) { r = ref (o).setSampleFolder (a); });
    addFunction0 ("getSampleFolder", [] (var& r, ApiClass* o) { r = ref (o).getSampleFolder(); });
    addFunction0 ("rebuildUserPresets", [] (var& r, ApiClass* o) { r = ref (o).rebuildUserPresets(); });
    addFunction1 ("setAllowDuplicateSamples", [] (var& r, ApiClass* o, var a) { ref (o).setAllowDuplicateSamples ((bool) a); r = var::undefined(); });
    addFunction0 ("unloadExpansion", [] (var& r, ApiClass* o) { ref (o).unloadExpansion(); r = var::undefined(); });
}

ScriptExpansionReference::~ScriptExpansionReference() = default;

// Turning null into undefined here lets the lookups pass their result straight in: an unknown name
// or no current library reaches the script as undefined.
var ScriptExpansionReference::create (ProcessorWithScriptingContent* owner, Expansion* e)
{
    return e != nullptr ? var (new ScriptExpansionReference (owner, e)) : var::undefined();
}

// For the methods that report a deleted library as a script error. The others read expansion
// directly and answer quietly with undefined, false, -1 or an empty text. Callers still test the
// result for null.
Expansion* ScriptExpansionReference::live() const
{
    auto* e = expansion.get();

    if (e == nullptr)
        reportScriptError ("Expansion was deleted");

    return e;
}

var ScriptExpansionReference::getSampleMapList() const
{
    auto* e = live();
    auto* pools = e != nullptr ? e->getPoolCollection() : nullptr;
    return pools != nullptr ? referenceList (&pools->getSampleMapPool(), ".xml") : var::undefined();
}

var ScriptExpansionReference::getImageList() const
{
    auto* e = live();
    auto* pools = e != nullptr ? e->getPoolCollection() : nullptr;

    if (pools == nullptr)
        return var::undefined();

    // The list is read from the pool, so the pool loads its folder first. The sample map and MIDI
    // lists are taken as their pools stand.
    pools->getImagePool().loadAllFilesFromProjectFolder();
    return referenceList (&pools->getImagePool());
}

var ScriptExpansionReference::getAudioFileList() const
{
    auto* e = live();
    auto* pools = e != nullptr ? e->getPoolCollection() : nullptr;

    if (pools == nullptr)
        return var::undefined();

    pools->getAudioSampleBufferPool().loadAllFilesFromProjectFolder();
    return referenceList (&pools->getAudioSampleBufferPool());
}

var ScriptExpansionReference::getMidiFileList() const
{
    auto* e = live();
    auto* pools = e != nullptr ? e->getPoolCollection() : nullptr;
    return pools != nullptr ? referenceList (&pools->getMidiFilePool()) : var::undefined();
}

var ScriptExpansionReference::getDataFileList() const
{
    auto* e = live();
    auto* pools = e != nullptr ? e->getPoolCollection() : nullptr;
    // Without pools the answer is undefined; with pools but no data pool referenceList gets null
    // and the answer is an empty list.
    return pools != nullptr ? referenceList (pools->getAdditionalDataPool()) : var::undefined();
}

// Presets are found by searching the folder, not through a pool. A file "Bass/Deep.preset" is
// listed as "Bass/Deep", and the backslashes of Windows paths become slashes so that a script sees
// the same names on each platform. A missing folder gives an empty list.
var ScriptExpansionReference::getUserPresetList() const
{
    auto* e = live();

    if (e == nullptr)
        return var::undefined();

    const auto folder = folderOf (*e, FileHandlerBase::UserPresets);
    juce::Array<var> list;

    if (folder.isDirectory())
        for (const auto& f : ChildFiles::findFilesBelow (folder, juce::File::findFiles, "*.preset"))
            list.add (f.getRelativePathFrom (folder).upToFirstOccurrenceOf (".preset", false, false).replaceCharacter ('\\', '/'));

    return var (list);
}

var ScriptExpansionReference::getProperties() const
{
    auto* e = expansion.get();
    return e != nullptr ? ValueTreeConverters::convertValueTreeToDynamicObject (e->getPropertyTree()) : var::undefined();
}

var ScriptExpansionReference::loadDataFile (const juce::String& relativePath) const
{
    auto* e = expansion.get();

    if (e == nullptr)
        return var::undefined();

    // A file-based library keeps its data as loose files, which are read from disk on each call.
    // The other types go through the data pool below.
    if (e->getExpansionType() == Expansion::FileBased)
    {
        const auto file = dataFileOf (*e, relativePath);

        if (! file.existsAsFile())
            return var::undefined();

        ScriptFile::Ptr reader (new ScriptFile (getScriptProcessor(), file));
        return definedOrUndefined (reader->loadAsObject());
    }

    auto* pools = e->getPoolCollection();
    auto* pool = pools != nullptr ? pools->getAdditionalDataPool() : nullptr;

    if (pool == nullptr)
        return var::undefined();

    const auto wildcard = e->getWildcard();
    // Only a wildcard in front makes the path one of the package: the pool
    // would read any other text as a file outside it.
    const auto text = relativePath.startsWith (wildcard) ? relativePath : wildcard + relativePath;
    // A plain "a.json" and the same name with the library's wildcard in front therefore lead to
    // the same entry.
    const PoolReference reference (e->getResourceServices(), text, FileHandlerBase::AdditionalSourceCode);
    const auto entry = pool->loadFromReference (reference, PoolBase::FindOrLoad);

    if (entry.getData() == nullptr)
        return var::undefined();

    const auto parsed = definedOrUndefined (ScriptFile::parseJsonText (entry.getData()->getValue()));

    // An entry that is not there gives undefined silently, while one that is there but cannot be
    // parsed is reported, so a script's author can tell the two apart.
    if (parsed.isUndefined())
        reportScriptError ("Error at parsing JSON: the text is no JSON that can be read");

    return parsed;
}

bool ScriptExpansionReference::writeDataFile (const juce::String& relativePath, const var& value) const
{
    auto* e = expansion.get();

    if (e == nullptr)
        return false;

    const auto file = dataFileOf (*e, relativePath);

    // The empty file is tested first, so a refused path creates no folders. createDirectory also
    // succeeds for a folder that already exists, and makes missing ones in between: "a/b/c.json"
    // creates "a" and "a/b".
    if (file == juce::File() || ! file.getParentDirectory().createDirectory().wasOk())
        return false;

    ScriptFile::Ptr writer (new ScriptFile (getScriptProcessor(), file));
    return writer->writeObject (value);
}

var ScriptExpansionReference::getRootFolder() const
{
    auto* e = live();
    return e != nullptr ? fileObject (getScriptProcessor(), e->getRootFolder()) : var::undefined();
}

int ScriptExpansionReference::getExpansionType() const
{
    auto* e = expansion.get();
    // -1 marks a deleted library; scripts compare the other values with the handler object's
    // constants.
    return e != nullptr ? e->getExpansionType() : -1;
}

juce::String ScriptExpansionReference::getWildcardReference (const juce::String& relativePath) const
{
    auto* e = expansion.get();
    // For a library named "Strings" and the path "Loop.wav" this gives "{EXP::Strings}Loop.wav".
    // The two are joined as they are, and nothing checks that the file exists.
    return e != nullptr ? "{EXP::" + e->getName() + "}" + relativePath : juce::String();
}

bool ScriptExpansionReference::setSampleFolder (const var& folder) const
{
    auto* e = expansion.get();
    auto* f = ScriptFile::fromVar (folder);

    if (e == nullptr || f == nullptr)
        return false;

    const auto target = f->getFile();

    if (! target.isDirectory())
        reportScriptError ("The folder is not an existing directory");

    // The folder is already the one in use, so no link file is written and the script learns with
    // false that nothing changed.
    if (target.getFullPathName() == e->getSubDirectory (FileHandlerBase::Samples).getFullPathName())
        return false;

    return e->createLinkFile (target);
}

var ScriptExpansionReference::getSampleFolder() const
{
    auto* e = expansion.get();
    return e != nullptr ? fileObject (getScriptProcessor(), e->getSubDirectory (FileHandlerBase::Samples)) : var::undefined();
}

bool ScriptExpansionReference::rebuildUserPresets() const
{
    // The cast gives null both for a deleted library and for one of another class, so a single
    // test covers the two cases.
    auto* e = dynamic_cast<FullInstrumentExpansion*> (expansion.get());

    if (e == nullptr || e->getExpansionType() != Expansion::Intermediate)
        return false;

    // Only the binary package: an XML one is not taken here.
    const auto package = e->getRootFolder().getChildFile (Expansion::getInfoFileForType (Expansion::Intermediate));

    if (Expansion::isXmlInfoFile (package))
        return false;

    const auto tree = Expansion::readInfoFile (package);
    // The validity test comes first: when the package cannot be read, extractUserPresets is not
    // called and the presets stay as they are.
    return tree.isValid() && e->extractUserPresets (tree, true);
}

void ScriptExpansionReference::setAllowDuplicateSamples (bool shouldAllow) const
{
    // The sample pool switches on the message thread (it may reload maps).
    juce::WeakReference<Expansion> target (expansion.get());

    const auto apply = [target, shouldAllow]
    {
        if (auto* e = target.get())
            if (auto* pools = e->getPoolCollection())
                pools->getSamplePool().setAllowDuplicateSamples (shouldAllow);
    };

    // On the message thread, or where no message manager exists, the switch is made before the
    // call returns. From another thread it is only posted, so a script cannot count on it in its
    // next line.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && ! mm->isThisTheMessageThread())
        juce::MessageManager::callAsync (apply);
    else
        apply();
}

void ScriptExpansionReference::unloadExpansion() const
{
    // The object the script holds outlives the library; once that is deleted, live reports it and
    // the other methods give their empty answers.
    if (auto* e = expansion.get())
        if (auto* h = handlerOf (getScriptProcessor()))
            h->unloadExpansion (e);
}

//==============================================================================
ScriptExpansionHandler::ScriptExpansionHandler (ProcessorWithScriptingContent* owner)
    : ConstScriptingObject (owner, 2),
      handler (handlerOf (owner)),
      errorFunction (owner, this, var(), 2),
      expansionCallback (owner, this, var(), 1),
      installCallback (owner, this, var(), 1)
{
    // The second argument to the base class equals the number of constants added, 2 here, as with
    // the 1 in ScriptDownloadObject and the 0 in ScriptExpansionReference. Change both together.
    addConstant ("FileBased", (int) Expansion::FileBased);
    addConstant ("Intermediate", (int) Expansion::Intermediate);

    addFunction1 ("setErrorFunction", [] (var& r, ApiClass* o, var a) { eh (o).setErrorFunction (a); r = var::undefined(); });
    addFunction1 ("setErrorMessage", [] (var& r, ApiClass* o, var a) { eh (o).setErrorMessage (a.toString()); r = var::undefined(); });
    addFunction0 ("getExpansionList", [] (var& r, ApiClass* o) { r = eh (o).getExpansionList(); });
    addFunction1 ("getExpansion", [] (var& r, ApiClass* o, var a) { r = eh (o).getExpansion (a.toString()); });
    addFunction1 ("setExpansionCallback", [] (var& r, ApiClass* o, var a) { eh (o).setExpansionCallback (a); r = var::undefined(); });
    addFunction1 ("setCurrentExpansion", [] (var& r, ApiClass* o, var a) { r = eh (o).setCurrentExpansion (a); });
    addFunction1 ("setInstallFullDynamics", [] (var& r, ApiClass* o, var a) { eh (o).setInstallFullDynamics ((bool) a); r = var::undefined(); });
    addFunction0 ("refreshExpansions", [] (var& r, ApiClass* o) { r = eh (o).refreshExpansions(); });
    addFunction2 ("installExpansionFromPackage", [] (var& r, ApiClass* o, var a, var b) { r = eh (o).installExpansionFromPackage (a, b); });
    addFunction1 ("setAllowedExpansionTypes", [] (var& r, ApiClass* o, var a) { eh (o).setAllowedExpansionTypes (a); r = var::undefined(); });
    addFunction0 ("getCurrentExpansion", [] (var& r, ApiClass* o) { r = eh (o).getCurrentExpansion(); });
    addFunction1 ("setInstallCallback", [] (var& r, ApiClass* o, var a) { eh (o).setInstallCallback (a); r = var::undefined(); });
    addFunction1 ("getExpansionForInstallPackage", [] (var& r, ApiClass* o, var a) { r = eh (o).getExpansionForInstallPackage (a); });

    // Done last, because a notice may arrive from another thread as soon as the object is
    // registered, and it uses the callbacks built above.
    if (handler != nullptr)
        handler->addListener (this);
}

ScriptExpansionHandler::~ScriptExpansionHandler()
{
    // Listening ends before anything is taken down, so no new notice finds half-destroyed members.
    if (handler != nullptr)
        handler->removeListener (this);

    // The install state copies installCallback from this object and removes itself from the
    // handler, so it has to go while both are still in place.
    currentInstall.reset();

    const juce::ScopedLock sl (callbackLock);
    errorFunction.clear();
    expansionCallback.clear();
    installCallback.clear();
}

// Callers run the copy with the lock free. A long script callback thus does not hold up a thread
// that sets a new function or reports a message.
WeakCallbackHolder ScriptExpansionHandler::copyOf (const WeakCallbackHolder& holder) const
{
    const juce::ScopedLock sl (callbackLock);
    return WeakCallbackHolder (holder);
}

void ScriptExpansionHandler::setErrorFunction (const var& f)
{
    // Built before the lock is taken. If the value holds no function, the function set earlier
    // stays in use: passing undefined does not remove it.
    WeakCallbackHolder h (getScriptProcessor(), this, f, 2);
    const juce::ScopedLock sl (callbackLock);

    // Kept alive like the other two callbacks: a function written in the
    // call would otherwise go when the call returns.
    if (h.hasFunction())
    {
        errorFunction = std::move (h);
        errorFunction.incRefCount();
    }

    errorFunction.setHighPriority (true);
}

void ScriptExpansionHandler::setErrorMessage (const juce::String& message)
{
    logMessage (message, false);
}

// Each call wraps the libraries in new objects, so entries of two lists are different objects even
// when they stand for the same library.
var ScriptExpansionHandler::getExpansionList() const
{
    juce::Array<var> list;

    if (handler != nullptr)
        for (int i = 0; i < handler->getNumExpansions(); ++i)
            if (auto* e = handler->getExpansion (i))
                list.add (ScriptExpansionReference::create (getScriptProcessor(), e));

    return var (list);
}

var ScriptExpansionHandler::getExpansion (const juce::String& name) const
{
    return handler != nullptr ? ScriptExpansionReference::create (getScriptProcessor(), handler->getExpansionFromName (name))
                              : var::undefined();
}

void ScriptExpansionHandler::setExpansionCallback (const var& f)
{
    WeakCallbackHolder h (getScriptProcessor(), this, f, 1);
    const juce::ScopedLock sl (callbackLock);

    if (h.hasFunction())
    {
        expansionCallback = std::move (h);
        expansionCallback.incRefCount();
        expansionCallback.setSourceName (this, "onExpansionLoad");
    }

    expansionCallback.setHighPriority (true);
}

bool ScriptExpansionHandler::setCurrentExpansion (const var& nameOrExpansion)
{
    if (handler == nullptr)
        return false;

    // A text and a library object both end in a selection by name. An object whose library was
    // deleted gives false without an error; a value of any other kind is reported.
    if (nameOrExpansion.isString())
        return handler->setCurrentExpansionByName (nameOrExpansion.toString());

    if (auto* r = dynamic_cast<ScriptExpansionReference*> (nameOrExpansion.getObject()))
    {
        auto* e = r->getExpansion();
        return e != nullptr && handler->setCurrentExpansionByName (e->getName());
    }

    reportScriptError ("can't find expansion");
    return false;
}

void ScriptExpansionHandler::setInstallFullDynamics (bool shouldInstallFullDynamics)
{
    if (handler != nullptr)
        handler->setInstallFullDynamics (shouldInstallFullDynamics ? 1 : 0);
}

bool ScriptExpansionHandler::refreshExpansions()
{
    // False also when there is no handler to scan with.
    return handler != nullptr && handler->scanExpansionFolder();
}

bool ScriptExpansionHandler::installExpansionFromPackage (const var& packageFile, const var& sampleFolder)
{
    auto* package = ScriptFile::fromVar (packageFile);

    if (handler == nullptr || package == nullptr)
    {
        reportScriptError ("argument is not a file");
        return false;
    }

    juce::File folder;

    // The second argument is a file object or a number: 1 stands for the expansion folder, 2 for
    // the sample location that FrontendHandler finds. Both 1 and 1.0 match, because numbers are
    // compared as doubles. A 3 or a text leaves the folder empty and is refused below.
    if (auto* f = ScriptFile::fromVar (sampleFolder))
        folder = f->getFile();
    else if (isNumber (sampleFolder) && (double) sampleFolder == 1.0)
        folder = handler->getExpansionFolder();
    else if (isNumber (sampleFolder) && (double) sampleFolder == 2.0)
        folder = FrontendHandler::findSampleLocation();

    // Anything else names no folder: extracting into an empty path would
    // write below the file system's root.
    if (folder == juce::File())
    {
        reportScriptError ("The sample directory does not exist");
        return false;
    }

    if (! folder.isDirectory())
        reportScriptError ("The sample directory does not exist");

    // Built before the install begins, so that it already listens when the start is announced. It
    // exists only if a callback was set by then, so a script has to call setInstallCallback first.
    // Assigning it ends the state of an earlier install.
    if (copyOf (installCallback).hasFunction())
        currentInstall = std::make_unique<InstallState> (*this);

    return handler->installFromArchive (package->getFile(), folder);
}

void ScriptExpansionHandler::setAllowedExpansionTypes (const var& types)
{
    auto* list = types.getArray();

    // Only a value that is no array is refused; an empty array is passed on as an empty list.
    if (list == nullptr)
    {
        reportScriptError ("Argument must be an array");
        return;
    }

    juce::Array<int> allowed;

    for (const auto& t : *list)
        allowed.add (ValueTreeReader::toInt (t, -1));

    if (handler != nullptr)
        handler->setAllowedExpansionTypes (allowed);
}

var ScriptExpansionHandler::getCurrentExpansion() const
{
    return handler != nullptr ? ScriptExpansionReference::create (getScriptProcessor(), handler->getCurrentExpansion())
                              : var::undefined();
}

void ScriptExpansionHandler::setInstallCallback (const var& f)
{
    WeakCallbackHolder h (getScriptProcessor(), this, f, 1);
    const juce::ScopedLock sl (callbackLock);

    // As with the other setters, a value without a function leaves the earlier callback in place.
    // Unlike theirs, this callback is not given high priority; its states travel through the
    // delivery queue as low-priority jobs.
    if (! h.hasFunction())
        return;

    installCallback = std::move (h);
    installCallback.incRefCount();
    installCallback.setSourceName (this, "onExpansionInstall");
}

var ScriptExpansionHandler::getExpansionForInstallPackage (const var& packageFile)
{
    auto* package = ScriptFile::fromVar (packageFile);

    if (handler == nullptr || package == nullptr)
    {
        reportScriptError ("getExpansionForInstallPackage requires a file as parameter");
        return var::undefined();
    }

    // Nothing is installed here. The package is mapped to the folder it would be installed into,
    // and the library that has this folder as its root is the answer.
    const auto target = handler->getExpansionFolderForArchive (package->getFile());

    if (target == juce::File())
    {
        // An unreadable package goes to the script's error function as an uncritical message, and
        // the call itself just returns undefined.
        logMessage ("Can't read metadata of package", false);
        return var::undefined();
    }

    auto* e = handler->getExpansionForRootFolder (target);

    // No library in that folder means the package is not installed yet. A file-based library there
    // does not count as an installed package either.
    if (e == nullptr || e->getExpansionType() == Expansion::FileBased)
        return var::undefined();

    return ScriptExpansionReference::create (getScriptProcessor(), e);
}

// Takes the callback by value, because the copy may be called only after this function has
// returned.
void ScriptExpansionHandler::queue (WeakCallbackHolder callback, const juce::Array<var>& args)
{
    if (! callback.hasFunction())
        return;

    // The script thread pool runs a high-priority callback of the loading
    // thread at once, under the script lock, while that thread's pool holds
    // its own lock for the running job; a script that starts an install holds
    // the script lock and waits for the pool's lock: the message thread
    // queues it instead.
    auto* owner = getScriptProcessor();
    // The guard is asked for only if it was already built; without it the thread cannot be told
    // and the callback is called directly.
    auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;
    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;

    if (guard != nullptr && guard->getCurrentThreadKind() == MainController::KillStateHandler::ThreadKind::SampleLoading)
    {
        // NativeFunctionArgs holds only a pointer to the arguments, so the array is captured along
        // with the callback and lives until the posted call runs.
        juce::MessageManager::callAsync ([callback, args]() mutable
        {
            callback.call (juce::var::NativeFunctionArgs (var(), args.getRawDataPointer(), args.size()));
        });

        return;
    }

    callback.call (juce::var::NativeFunctionArgs (var(), args.getRawDataPointer(), args.size()));
}

void ScriptExpansionHandler::currentExpansionChanged (Expansion* current)
{
    // One copy is both tested and sent, so a change of the callback in between has no effect. When
    // no library is current, the script gets undefined.
    auto callback = copyOf (expansionCallback);

    if (callback.hasFunction())
        queue (std::move (callback), { ScriptExpansionReference::create (getScriptProcessor(), current) });
}

void ScriptExpansionHandler::logMessage (const juce::String& message, bool isCritical)
{
    // The two arguments are the 2 that errorFunction was declared with. setErrorMessage comes
    // through here too, so a script's own messages and the handler's take the same path.
    queue (copyOf (errorFunction), { message, isCritical });
}

//==============================================================================
ScriptExpansionHandler::InstallState::InstallState (ScriptExpansionHandler& p)
    : parent (p)
{
    // Enabled before the listener is added: from then on notices and ticks take this lock on
    // different threads.
    lock.setEnabled (true);

    if (parent.handler != nullptr)
        parent.handler->addListener (this);
}

ScriptExpansionHandler::InstallState::~InstallState()
{
    // The listener goes first, so that no late start notice creates a new ticker after the one
    // below was ended.
    if (parent.handler != nullptr)
        parent.handler->removeListener (this);

    const SpinReadWriteLock::ScopedWrite sl (lock);
    ticker.reset();
}

void ScriptExpansionHandler::InstallState::expansionInstallStarted (const juce::File& targetRoot, const juce::File& archive,
                                                                     const juce::File& samples)
{
    const SpinReadWriteLock::ScopedWrite sl (lock);

    // The ticks of an earlier install end before this one's begin.
    ticker.reset();

    // Written under the write lock, because a tick reads these fields through sendState under the
    // read lock.
    sourceFile = archive;
    targetFolder = targetRoot;
    sampleFolder = samples;
    expansion = nullptr;
    // The status runs 0 at the start, 1 on each tick and 2 at the end, and a script tells the
    // phases apart by it.
    status = 0;
    sendState();

    // Started after the first state was sent, so status 0 stands in the queue ahead of every tick
    // of this install.
    ticker = std::make_unique<PartUpdater> ([this] { tick(); }, tickIntervalMs);
}

void ScriptExpansionHandler::InstallState::expansionInstalled (Expansion* installed)
{
    const SpinReadWriteLock::ScopedWrite sl (lock);

    // A tick that runs now only tries the lock and leaves; none comes after.
    ticker.reset();
    status = 2;

    // The installed library is taken only if its root is the folder announced at the start.
    // Otherwise the script still gets status 2, with Expansion undefined, and can tell from this
    // that the expected library did not arrive.
    if (installed != nullptr && installed->getRootFolder().getFullPathName() == targetFolder.getFullPathName())
        expansion = installed;

    sendState();
}

void ScriptExpansionHandler::InstallState::tick()
{
    // Only tries the lock: waiting here would deadlock with a thread that holds it for writing
    // while it ends the ticker. A skipped tick costs nothing but one progress report. The test for
    // 2 keeps a tick from turning a finished install back to 1.
    const SpinReadWriteLock::ScopedTryRead sl (lock);

    if (! sl.holdsLock() || status.load() == 2)
        return;

    status = 1;
    sendState();
}

// Runs with the state's lock held by its three callers, which keeps the fields consistent and
// fixes the order in which states enter the queue.
void ScriptExpansionHandler::InstallState::sendState()
{
    auto* owner = parent.getScriptProcessor();
    auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;
    auto* samples = mc != nullptr ? mc->getSampleManagerIfBuilt() : nullptr;

    // A new object for each state: several can wait in the queue at once, and a shared one would
    // show the newest values in all of them. The var below takes over its ownership.
    auto* state = new juce::DynamicObject();
    const var stateValue (state);
    state->setProperty (statusId, status.load());
    // Progress is the sample manager's preload and TotalProgress the install as a whole. Both are
    // held between 0 and 1, and a missing source counts as 0.
    state->setProperty (progressId, juce::jlimit (0.0, 1.0, samples != nullptr ? samples->getPreloadProgress() : 0.0));
    state->setProperty (totalProgressId, juce::jlimit (0.0, 1.0, parent.handler != nullptr ? parent.handler->getInstallProgress() : 0.0));
    state->setProperty (sourceFileId, fileObject (owner, sourceFile));
    state->setProperty (targetFolderId, fileObject (owner, targetFolder));
    state->setProperty (sampleFolderId, fileObject (owner, sampleFolder));
    // The library is handed out only with the final state; before that a script sees undefined.
    state->setProperty (expansionId, status.load() == 2 ? ScriptExpansionReference::create (owner, expansion.get()) : var::undefined());

    // Copied anew for each state, so a callback replaced during an install receives the states
    // from then on.
    auto callback = parent.copyOf (parent.installCallback);

    if (! callback.hasFunction())
        return;

    // The message thread's ticks and the loading thread's start and end
    // would reach the script thread pool through queues of their own, which
    // keep no order between threads ("done" came before "installing"): each
    // state joins one queue here, under the state's lock, and one job at a
    // time hands the queue on in that order.
    auto* processor = dynamic_cast<JavascriptProcessor*> (owner);
    auto* pool = mc != nullptr ? mc->getJavascriptThreadPoolIfBuilt() : nullptr;

    // push stands last in the test, so nothing is queued when there is no processor or pool to
    // deliver it. Its false means that a job already asked for will take this state along.
    if (processor == nullptr || pool == nullptr || ! delivery->push (std::move (callback), stateValue))
        return;

    // The job shares the queue, not the InstallState, which may be destroyed before the job runs.
    // The last states still reach the script then.
    const Delivery::Ptr d (delivery);

    if (! pool->addJob (JavascriptThreadPool::Task::LowPriorityCallback, processor, [d] (JavascriptProcessor&) { return d->deliverAll(); }))
    {
        // Refused (callbacks are off): the next state asks again.
        const BusySpinLock::ScopedLockType sl (d->lock);
        // The state itself stays in the queue and is delivered together with the next one. Were
        // the flag left set, push would return false from now on and no job would ever be asked
        // for again.
        d->jobPending = false;
    }
}

// True only for the push that finds no job pending. Three states pushed in a row give true, false,
// false, and thus one job for all three.
bool ScriptExpansionHandler::InstallState::Delivery::push (WeakCallbackHolder callback, const var& state)
{
    const BusySpinLock::ScopedLockType sl (lock);
    queued.emplace_back (std::move (callback), state);
    return ! std::exchange (jobPending, true);
}

juce::Result ScriptExpansionHandler::InstallState::Delivery::deliverAll()
{
    std::vector<std::pair<WeakCallbackHolder, var>> taken;

    {
        const BusySpinLock::ScopedLockType sl (lock);
        // The queue is emptied and the flag cleared under one lock: a state that arrives while the
        // callbacks run finds no job pending and asks for a new one. The calls themselves run
        // without the lock, as a thread that waits for it spins.
        taken.swap (queued);
        jobPending = false;
    }

    auto result = juce::Result::ok();

    for (auto& [callback, state] : taken)
    {
        // A failed call does not hold back the states behind it, so the final one still arrives.
        // The first failure is what the job returns.
        const auto r = callback.callSync (&state, 1);

        if (result.wasOk() && r.failed())
            result = r;
    }

    return result;
}

} // namespace vantor::ScriptingObjects

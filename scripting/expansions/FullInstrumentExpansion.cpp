/*
 * Reads, loads and writes the package of a full-instrument expansion, and swaps its module tree
 * with the product's preset as the current expansion changes. Initialisation decodes the header
 * parts; the first activation queues a job that decodes the rest, stores the preset under treeLock
 * and passes a copy to the controller. Later activations start from that stored copy, as long as
 * contentLoaded stays set. The export runs the same encodings the other way, so a change to a key,
 * child name, dictionary or pool name on one side needs its counterpart on the other. Queued work
 * holds weak references or shared state and asks again who is current when it runs.
 */
#include "scripting/expansions/FullInstrumentExpansion.h"

#include "core/compression/ValueTreeReader.h"
#include "core/compression/ZCompressor.h"
#include "core/pools/PoolCollection.h"
#include "core/pools/PoolReference.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockFreeDispatcher.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/SampleManager.h"
#include "project/DictionaryProviders.h"
#include "project/ProjectInfo.h"
#include "scripting/presets/UserPresetFiles.h"

#include <map>

namespace vantor
{

namespace
{

using PlainCompressor = zstd::ZCompressor<zstd::NoDictionaryProvider<void>>;
using ThreadKind = MainController::KillStateHandler::ThreadKind;
using Status = Dispatchable::Status;

// Returned for a failure in the header read; the text below stands for refused content. Both are
// fixed strings, so the caller learns which stage failed but not which part.
const char* const headerFailure = "Error parsing vxi file";
const char* const contentFailure = "Can't parse ValueTree";

const juce::Identifier dataId ("Data");
// As a property it holds the script text in a live module tree and the integer key in a packaged
// one. The same word is also the type name of the children of "Scripts".
const juce::Identifier scriptId ("Script");
const juce::Identifier hashId ("Hash");
const juce::Identifier idId ("ID");

// The pools of a package, in the order in which they are restored and
// written.
constexpr FileHandlerBase::SubDirectories poolOrder[] = { FileHandlerBase::AdditionalSourceCode,
                                                          FileHandlerBase::AudioFiles,
                                                          FileHandlerBase::Images,
                                                          FileHandlerBase::MidiFiles,
                                                          FileHandlerBase::SampleMaps };

// A pool's child in "PoolData": its sub-folder name without the "/".
juce::String poolChildName (FileHandlerBase::SubDirectories type)
{
    // For a sub-folder name "AudioFiles/" this gives "AudioFiles". A name without a slash comes
    // back whole. Export and restore both build their child names here, which keeps them matching.
    return FileHandlerBase::getSubDirectoryName (type).upToLastOccurrenceOf ("/", false, false);
}

// The three outcomes are kept apart because callers let a missing part pass and fail on a refused
// one.
enum class Part
{
    missing,   // no node, no text or no bytes: the step is skipped
    ok,
    refused    // the text or the frame cannot be read
};

// Folds an absent node, an absent "Data" and an empty block into one outcome. An invalid ValueTree
// yields a void property, which turns into empty text, so callers can pass the result of
// getChildWithName without checking it.
Part decodePart (const juce::ValueTree& node, juce::MemoryBlock& bytes)
{
    if (! FullInstrumentExpansion::decodeData (node, bytes))
        return Part::refused;

    return bytes.isEmpty() ? Part::missing : Part::ok;
}

// The node's "Data" expanded with the provider's dictionary into the target.
template <typename Provider, typename Target>
Part expandPart (const juce::ValueTree& node, Target& target)
{
    juce::MemoryBlock bytes;
    const auto part = decodePart (node, bytes);

    // Both other outcomes leave here before the target is touched, so a missing part keeps
    // whatever the caller put there, normally an invalid tree or an empty block.
    if (part != Part::ok)
        return part;

    // The provider must be the one that the export used for the same part: none for fonts and
    // networks, and the script, preset or user-preset dictionary for the others.
    zstd::ZCompressor<Provider> compressor;
    return compressor.expand (bytes, target).wasOk() ? Part::ok : Part::refused;
}

// A script's text from its expanded bytes (the export writes the text with
// its terminating zero; an empty script is that zero alone).
bool textFromBytes (const juce::MemoryBlock& bytes, juce::String& text)
{
    text = {};

    // Empty bytes come from a script node without "Data", a lone zero from an exported empty
    // script. Both mean an empty text, not a failure, and are answered before the conversion is
    // asked.
    if (bytes.isEmpty() || bytes[0] == 0)
        return true;

    return PlainCompressor::convert (bytes, text).wasOk();
}

juce::ValueTree createDataNode (const juce::Identifier& type, const juce::MemoryBlock& bytes)
{
    // The counterpart of decodeData. An empty block still gets a node with its "Data" text, which
    // reads back as a missing part.
    juce::ValueTree node (type);
    node.setProperty (dataId, bytes.toBase64Encoding(), nullptr);
    return node;
}

// Every node with a "Script" property, in pre-order (a node before its
// children, children in order).
template <typename Function>
void forEachScriptNode (juce::ValueTree& tree, Function&& f)
{
    // The callback runs before the descent and may change properties of the node, but it must not
    // add or remove children, because the loop below walks them. Writing through the child handle
    // changes the tree itself, since a ValueTree copy refers to the same node.
    if (tree.hasProperty (scriptId))
        f (tree);

    for (auto child : tree)
        forEachScriptNode (child, f);
}

// Replaces the module tree by the tree. Runs inside a job of the thread
// guard (the sample-loading thread with the voices killed, or at once where
// the guard allows tree changes), so the load is made here. Pending while an
// offline render runs: the job answers it and runs again once the render
// has ended.
Status loadIntoModuleTree (MainController* mc, const juce::ValueTree& tree)
{
    // The status goes back to the calling job unchanged; swallowing a Pending here would drop the
    // load instead of repeating it.
    return mc->loadPresetInternal (tree);
}

} // namespace

//==============================================================================
PublicIconProvider::PublicIconProvider (PoolBase* pool, const juce::MemoryBlock& data)
    : DataProvider (pool),
      iconData (data)
{
}

bool PublicIconProvider::isIconReference (const juce::String& referenceString)
{
    // The test for the brace is needed because fromFirstOccurrenceOf gives an empty string when
    // the brace is absent. "{PROJECT_FOLDER}icon.png" is cut to "icon.png" and matches, plain
    // "Icon.png" matches as it stands, and "{PROJECT_FOLDER}Sub/Icon.png" leaves "Sub/Icon.png",
    // which does not.
    const auto fileName = referenceString.containsChar ('}') ? referenceString.fromFirstOccurrenceOf ("}", false, false)
                                                             : referenceString;
    return fileName.toUpperCase() == "ICON.PNG";
}

juce::MemoryInputStream* PublicIconProvider::createInputStream (const juce::String& referenceString)
{
    if (! isIconReference (referenceString) || iconData.isEmpty())
        return nullptr;

    // The stream takes its own copy of the bytes, so it stays readable after this provider has
    // been replaced by the content load. The caller receives a newly allocated stream.
    return new juce::MemoryInputStream (iconData, true);
}

//==============================================================================
FullInstrumentExpansion::DefaultHandler::DefaultHandler (MainController* mc, const juce::ValueTree& preset)
    : ControlledObject (mc),
      defaultPreset (preset),
      state (std::make_shared<State>())
{
    mc->getExpansionHandler().addListener (this);
}

FullInstrumentExpansion::DefaultHandler::~DefaultHandler()
{
    getMainController()->getExpansionHandler().removeListener (this);
}

// Works as a small state machine on onDefault. It starts true, so a first notification without an
// expansion loads nothing; an activation sets it false, and the next clearing turns it true again
// and queues one reload.
void FullInstrumentExpansion::DefaultHandler::currentExpansionChanged (Expansion* current)
{
    if (current != nullptr)
    {
        state->onDefault.store (false);
        return;
    }

    // The flag goes up when the load is handed over, so that a second
    // clearing before the job ran loads nothing more.
    bool wasOnDefault = false;

    // The exchange succeeds just when the flag was false, which makes the test and the change one
    // atomic step. With an invalid preset the condition ends before the exchange, so the flag
    // stays as it was.
    if (! defaultPreset.isValid() || ! state->onDefault.compare_exchange_strong (wasOnDefault, true))
        return;

    auto* mc = getMainController();
    const auto copy = defaultPreset.createCopy();
    const auto shared = state;

    // Set before the job is handed over, because the guard may run the job at once. Set
    // afterwards, it would overwrite the job's own reset and report a pending reload for good.
    shared->reloadPending.store (true);

    mc->getKillStateHandler().killVoicesAndCall (mc->getMainSynthChain(), [mc, copy, shared] (Processor*)
    {
        // An expansion made current meanwhile brings its own tree.
        if (mc->getExpansionHandler().getCurrentExpansion() == nullptr)
            if (loadIntoModuleTree (mc, copy) == Status::Pending)
                return Status::Pending;

        // Reached after a finished load and also when an expansion took over, since in both cases
        // nothing is left to wait for. A Pending return skips it, so the flag stays up until the
        // repeated run gets here.
        shared->reloadPending.store (false);
        return Status::Done;
    }, ThreadKind::SampleLoading);
}

//==============================================================================
FullInstrumentExpansion::FullInstrumentExpansion (MainController* mc, const juce::File& rootFolder)
    : Expansion (mc, rootFolder),
      controller (mc),
      handler (&mc->getExpansionHandler())
{
}

FullInstrumentExpansion::~FullInstrumentExpansion()
{
    // Runs for a file-based expansion too, although registration happens just in the packaged
    // branch of initialise.
    handler->removeListener (this);
}

// Fills the struct step by step, so after a failure it may be partly filled; both callers then
// drop it. Absent networks or an absent icon are no failure and leave their fields empty.
juce::Result FullInstrumentExpansion::readHeader (const juce::File& packageFile, Header& header)
{
    header.package = readInfoFile (packageFile);

    if (! header.package.isValid())
        return juce::Result::fail (headerFailure);

    if (expandPart<zstd::NoDictionaryProvider<void>> (header.package.getChildWithName ("Networks"), header.networks) == Part::refused)
        return juce::Result::fail (headerFailure);

    if (decodePart (header.package.getChildWithName ("HeaderData").getChildWithName ("Icon"), header.icon) == Part::refused)
        return juce::Result::fail (headerFailure);

    return juce::Result::ok();
}

juce::Result FullInstrumentExpansion::checkPackageFile (const juce::File& packageFile)
{
    // The decoded parts are thrown away with this local, so a check changes no expansion. Sharing
    // readHeader with initialise keeps the two from disagreeing about what is acceptable.
    Header header;
    return readHeader (packageFile, header);
}

juce::Result FullInstrumentExpansion::initialise()
{
    if (getExpansionType() != Intermediate)
        return Expansion::initialise();

    Header header;

    // The whole header is read into a local before a member changes, so a refused package leaves
    // metadata, networks and provider as they were.
    if (const auto r = readHeader (root.getChildFile (getInfoFileForType (Intermediate)), header); r.failed())
        return r;

    const auto& package = header.package;
    const auto& newNetworks = header.networks;
    const auto& icon = header.icon;

    // The copy has no parent, so the metadata is independent of the package tree, which goes away
    // when this method returns.
    setData (std::make_unique<Data> (root, package.getChildWithName ("ExpansionInfo").createCopy()));

    {
        const juce::ScopedLock sl (treeLock);
        networks = newNetworks;
    }

    // Until the content is loaded only the icon can be shown.
    if (! icon.isEmpty())
        if (auto* pools = getPoolCollection())
            pools->getImagePool().setDataProvider (new PublicIconProvider (&pools->getImagePool(), icon));

    // A repeated initialise throws the loaded state away, so the next activation decodes the
    // package again instead of reusing the stored preset.
    contentLoaded.store (false);
    handler->addListener (this);
    checkSubDirectories();
    return juce::Result::ok();
}

juce::Array<FileHandlerBase::SubDirectories> FullInstrumentExpansion::getSubDirectoryIds() const
{
    // Asks the folder directly because getExpansionType is not const and cannot be called from
    // this const method.
    if (getExpansionTypeFromFolder (root) == FileBased)
        return Expansion::getSubDirectoryIds();

    if (root.getChildFile (getSubDirectoryName (UserPresets)).isDirectory())
        return { UserPresets, Samples };

    return { Samples };
}

juce::ValueTree FullInstrumentExpansion::getEmbeddedNetwork (const juce::String& id)
{
    if (getExpansionType() == FileBased)
        return Expansion::getEmbeddedNetwork (id);

    // The lock covers the lookup, not later use: the result refers to the stored node and is no
    // copy. initialise swaps in another tree instead of editing this one, so a handle taken
    // earlier keeps its content.
    const juce::ScopedLock sl (treeLock);
    return networks.getChildWithProperty (idId, id);
}

juce::ValueTree FullInstrumentExpansion::readPackageTree (int type) const
{
    return readInfoFile (root.getChildFile (getInfoFileForType (type)));
}

//==============================================================================
juce::Result FullInstrumentExpansion::loadContent()
{
    const auto package = readPackageTree (getExpansionType());

    if (! package.isValid())
        return juce::Result::fail (contentFailure);

    // The fonts, the preset and the scripts are read before anything is
    // changed.
    juce::ValueTree fonts;

    if (expandPart<zstd::NoDictionaryProvider<void>> (package.getChildWithName ("HeaderData").getChildWithName ("Fonts"), fonts) == Part::refused)
        return juce::Result::fail (contentFailure);

    juce::ValueTree newPreset;

    // A package without a preset passes and leaves newPreset invalid. The load can then still
    // succeed, and the invalid tree is what later tells that there is no instrument.
    if (expandPart<PresetDictionaryProvider> (package.getChildWithName ("Preset"), newPreset) == Part::refused)
        return juce::Result::fail (contentFailure);

    // The first script of each key counts.
    std::map<int, juce::String> scripts;

    // Without a "Scripts" child this iterates an invalid tree, which has no children, so the map
    // stays empty.
    for (const auto& child : package.getChildWithName ("Scripts"))
    {
        juce::MemoryBlock bytes;
        juce::String text;

        if (expandPart<JavascriptDictionaryProvider> (child, bytes) == Part::refused || ! textFromBytes (bytes, text))
            return juce::Result::fail (contentFailure);

        // emplace does not overwrite an existing key: of two children with "Hash" 3105, the second
        // is decoded and checked but its text is dropped.
        scripts.emplace (ValueTreeReader::toInt (child[hashId], 0), text);
    }

    if (newPreset.isValid())
    {
        forEachScriptNode (newPreset, [&scripts] (juce::ValueTree& node)
        {
            // The property still holds the key here, and it is read before it is overwritten. A
            // key without a script becomes an empty text, so the number does not stay behind as if
            // it were script code.
            const auto found = scripts.find (ValueTreeReader::toInt (node[scriptId], 0));
            node.setProperty (scriptId, found != scripts.end() ? found->second : juce::String(), nullptr);
        });
    }

    // The fonts are registered on the message thread.
    if (fonts.isValid() && fonts.getNumChildren() > 0)
    {
        // The lambda captures the controller and the tree handle, not this expansion's members.
        // The handle keeps the decoded fonts alive after this method has returned.
        auto* mc = controller;
        controller->getLockFreeDispatcher().callOnMessageThread (this, [mc, fonts] (Dispatchable*)
        {
            mc->restoreCustomFonts (fonts);
            return Status::Done;
        });
    }

    {
        // Scripts are put back before this point, so a reader that copies the preset under the
        // lock sees real script texts and not keys.
        const juce::ScopedLock sl (treeLock);
        preset = newPreset;
    }

    // Every image of the package is served from now on.
    if (auto* pools = getPoolCollection())
        pools->getImagePool().setDataProvider (new PoolBase::DataProvider (&pools->getImagePool()));

    // Has to follow the change of provider: restorePool gives the archive to whichever provider
    // the pool has at that moment, and an image archive restored earlier would sit in the one just
    // replaced.
    const auto result = restoreFromPackage (package);

    // The package's web views replace the controller's (its list is
    // locked, so this thread may restore them).
    if (const auto webViews = package.getChildWithName ("WebViewResources"); webViews.isValid())
        controller->restoreWebResources (webViews);

    // Set last, and not after a failed restore, so that the next activation takes the decoding
    // path again. The web views above are restored in either case.
    if (result.wasOk())
        contentLoaded.store (true);

    return result;
}

juce::Result FullInstrumentExpansion::restoreFromPackage (const juce::ValueTree& package)
{
    if (package.getNumChildren() == 0)
    {
        setData (std::make_unique<Data> (root, package));
        return juce::Result::fail ("The package holds no instrument");
    }

    const auto poolData = package.getChildWithName ("PoolData");

    // Refused pool data changes nothing.
    for (auto type : poolOrder)
    {
        // A trial decode whose bytes are dropped. The data is decoded again in restorePool, which
        // costs time but keeps a bad last pool from being found after the first ones were
        // replaced.
        juce::MemoryBlock bytes;

        if (! decodeData (poolData.getChildWithName (poolChildName (type)), bytes))
            return juce::Result::fail (contentFailure);
    }

    setData (std::make_unique<Data> (root, package.getChildWithName ("ExpansionInfo").createCopy()));

    // Taken before the extraction, which may create the folder; the comparison further down needs
    // the earlier state.
    const bool hadUserPresets = root.getChildFile (getSubDirectoryName (UserPresets)).isDirectory();

    if (! extractUserPresets (package, false))
        return juce::Result::fail (contentFailure);

    // The results can be ignored because the loop above has already decoded the same nodes
    // successfully.
    for (auto type : poolOrder)
        restorePool (poolData, type);

    if (auto* pools = getPoolCollection())
    {
        // Comes after the loop so that the archives are in their providers before files are loaded
        // from them. Images and audio files are not loaded in this step.
        pools->getSampleMapPool().loadAllFilesFromDataProvider();
        pools->getMidiFilePool().loadAllFilesFromDataProvider();

        if (auto* additional = pools->getAdditionalDataPool())
            additional->loadAllFilesFromDataProvider();
    }

    // The folder list changes only when the presets made their folder; other
    // threads may read the list while this one runs.
    if (hadUserPresets != root.getChildFile (getSubDirectoryName (UserPresets)).isDirectory())
        checkSubDirectories();

    return juce::Result::ok();
}

bool FullInstrumentExpansion::restorePool (const juce::ValueTree& poolData, SubDirectories type)
{
    auto* pools = getPoolCollection();
    auto* pool = pools != nullptr ? pools->getPoolBase (type) : nullptr;

    // A pool that does not exist or has no provider counts as done, not as refused; false is kept
    // for unreadable data.
    if (pool == nullptr || pool->getDataProvider() == nullptr)
        return true;

    juce::MemoryBlock bytes;

    if (! decodeData (poolData.getChildWithName (poolChildName (type)), bytes))
        return false;

    // Moving the block lets the stream own the bytes, so they outlive this method without a second
    // copy of a possibly large archive.
    pool->getDataProvider()->restorePool (new juce::MemoryInputStream (std::move (bytes)));
    return true;
}

bool FullInstrumentExpansion::extractUserPresets (const juce::ValueTree& package, bool force)
{
    const auto target = root.getChildFile (getSubDirectoryName (UserPresets));

    // An existing folder wins, so presets that the user has changed or added are not overwritten
    // by a later content load. With force the extraction goes on into the existing folder.
    if (target.isDirectory() && ! force)
        return true;

    juce::ValueTree collection;
    const auto part = expandPart<UserPresetDictionaryProvider> (package.getChildWithName ("UserPresets"), collection);

    if (part == Part::refused)
        return false;

    // The count is tested before createDirectory so that an empty collection leaves no folder
    // behind, which would alter the list from getSubDirectoryIds.
    if (part == Part::ok && collection.getNumChildren() > 0 && target.createDirectory().wasOk())
        UserPresetFiles::extractPresetCollection (collection, target);

    return true;
}

juce::ValueTree FullInstrumentExpansion::getPresetCopy() const
{
    // The deep copy is made while the lock is held, so a content load cannot swap the member
    // during copying. The caller may edit the result freely.
    const juce::ScopedLock sl (treeLock);
    return preset.createCopy();
}

//==============================================================================
juce::Result FullInstrumentExpansion::writeInfoFile()
{
    const auto report = [this] (const juce::String& text) { handler->sendLogMessage (text, false); };
    auto* chain = controller->getMainSynthChain();

    if (chain == nullptr)
        return juce::Result::fail ("There is no instrument to export");

    // The target name is that of the packaged type whatever the folder's present type is, so a
    // file-based expansion is exported to "info.vxi" as well.
    const auto target = root.getChildFile (getInfoFileForType (Intermediate));

    juce::ValueTree package ("FullData");
    juce::ValueTree info ("ExpansionInfo");
    // Copying into a new node fixes the child's type as "ExpansionInfo", the name under which the
    // readers look it up, whatever type the property tree has.
    info.copyPropertiesAndChildrenFrom (getPropertyTree().createCopy(), nullptr);
    package.appendChild (info, nullptr);

    report ("Encoding Fonts and Icons");

    juce::ValueTree header ("HeaderData");

    {
        const auto fonts = controller->getCustomFontTree();
        juce::MemoryBlock compressed;

        if (const auto r = PlainCompressor().compress (fonts, compressed); r.failed())
            return juce::Result::fail ("The fonts could not be compressed: " + r.getErrorMessage());

        header.appendChild (createDataNode ("Fonts", compressed), nullptr);
        reportCount (*handler, fonts.getNumChildren(), "font");
    }

    const auto iconPrefix = projectExport ? juce::String ("{PROJECT_FOLDER}") : getWildcard();
    const auto iconFile = PoolReference (services, iconPrefix + "Icon.png", Images).getFile();

    // A missing icon is allowed: "HeaderData" then has no "Icon" child, and initialise leaves the
    // image pool's provider alone.
    if (iconFile.existsAsFile())
    {
        juce::MemoryBlock png;

        if (! iconFile.loadFileAsData (png))
            return juce::Result::fail ("The icon " + iconFile.getFullPathName() + " could not be read");

        header.appendChild (createDataNode ("Icon", png), nullptr);
    }

    package.appendChild (header, nullptr);

    // The scripts travel once each, keyed by their module's ID; the module
    // tree keeps the keys in their place.
    report ("Collecting scripts");

    auto moduleTree = chain->exportAsValueTree();
    juce::ValueTree scripts ("Scripts");
    juce::String scriptFailure;

    {
        zstd::ZCompressor<JavascriptDictionaryProvider> compressor;

        forEachScriptNode (moduleTree, [&] (juce::ValueTree& node)
        {
            // The key and the text are both taken before the property is overwritten at the end of
            // this callback; reversed, the key would be compressed as the script. Module IDs have
            // to differ, since the load uses the first script of a key.
            const auto key = getScriptKey (node[idId].toString());
            juce::MemoryBlock compressed;

            // A callback cannot leave the export, so the error is noted and checked after the
            // walk. With several failures the last message remains.
            if (const auto r = compressor.compress (node[scriptId].toString(), compressed); r.failed())
                scriptFailure = r.getErrorMessage();

            juce::ValueTree script ("Script");
            script.setProperty (hashId, key, nullptr);
            script.setProperty (dataId, compressed.toBase64Encoding(), nullptr);
            scripts.appendChild (script, nullptr);

            node.setProperty (scriptId, key, nullptr);
        });
    }

    if (scriptFailure.isNotEmpty())
        return juce::Result::fail ("A script could not be compressed: " + scriptFailure);

    package.appendChild (scripts, nullptr);
    reportCount (*handler, scripts.getNumChildren(), "script");

    report ("Embedding currently loaded project");

    {
        juce::MemoryBlock compressed;

        // Must run after the walk over the scripts, because the tree then holds keys. Compressed
        // earlier, it would carry the full texts, and the load would look those up as keys.
        if (const auto r = zstd::ZCompressor<PresetDictionaryProvider>().compress (moduleTree, compressed); r.failed())
            return juce::Result::fail ("The module tree could not be compressed: " + r.getErrorMessage());

        package.appendChild (createDataNode ("Preset", compressed), nullptr);
    }

    if (const auto r = addPoolsToPackage (package, projectExport); r.failed())
        return r;

    // (The web-view resources join the package once the engine keeps any.)

    report ("Writing file");

    // The last chance to stop without touching the disk; the package exists just in memory up to
    // here.
    if (juce::Thread::currentThreadShouldExit())
        return juce::Result::fail ("Aborted");

    // A temporary file replaces the package only once it was written whole:
    // a failure keeps the old one.
    {
        // The object deletes its file when it goes out of scope, so the early returns below leave
        // no partial file next to the package.
        const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

        {
            // The inner scope closes the stream before the replacement, which Windows may refuse
            // while the file is still open.
            juce::FileOutputStream out (temporary.getFile(), 16384);

            if (! out.openedOk())
                return juce::Result::fail ("The package file could not be written: " + out.getStatus().getErrorMessage());

            package.writeToStream (out);
            // Without the flush, up to 16384 bytes could still sit in the buffer, and the size
            // test below would compare against an unfinished file.
            out.flush();

            // A full disk shows in the stream's status or in a file shorter
            // than what was written.
            if (out.getStatus().failed() || temporary.getFile().getSize() < out.getPosition())
                return juce::Result::fail ("The package file could not be written to " + temporary.getFile().getFullPathName());
        }

        if (! temporary.overwriteTargetFileWithTemporary())
            return juce::Result::fail ("The package file could not replace " + target.getFullPathName());
    }

    report ("Done");

    // Writing "info.vxi" can change what the folder counts as, so the handler looks at the types
    // again. A project export skips this.
    if (! projectExport)
        handler->revalidateExpansionTypes();

    return juce::Result::ok();
}

juce::Result FullInstrumentExpansion::addPoolsToPackage (juce::ValueTree& package, bool isProjectExport)
{
    const auto report = [this] (const juce::String& text) { handler->sendLogMessage (text, false); };

    report ("Preparing pool export");

    auto* pools = getPoolCollection();

    if (pools == nullptr)
        return juce::Result::fail ("The expansion has no pools");

    // The two modes fill the same pools from different places: a project export copies over
    // references from the project's pools, an expansion export reads its own folders. Embedding of
    // images and audio depends on the settings in the first mode alone.
    if (isProjectExport)
    {
        pools->getMidiFilePool().loadAllFilesFromProjectFolder();

        auto* project = services != nullptr ? services->getProjectHandler() : nullptr;
        auto* projectPools = project != nullptr ? project->getPoolCollection() : nullptr;

        if (projectPools != nullptr && exportSettings.embedImageFiles)
            for (const auto& ref : projectPools->getImagePool().getListOfAllReferences())
                pools->getImagePool().loadFromReference (ref, PoolBase::FindOrLoadKeep);

        if (projectPools != nullptr && exportSettings.embedAudioFiles)
            for (const auto& ref : projectPools->getAudioSampleBufferPool().getListOfAllReferences())
                pools->getAudioSampleBufferPool().loadFromReference (ref, PoolBase::FindOrLoadKeep);
    }
    else
    {
        if (auto* additional = pools->getAdditionalDataPool())
            additional->loadAllFilesFromProjectFolder();

        pools->getImagePool().loadAllFilesFromProjectFolder();
        pools->getAudioSampleBufferPool().loadAllFilesFromProjectFolder();
        pools->getMidiFilePool().loadAllFilesFromProjectFolder();
    }

    juce::ValueTree poolData ("PoolData");

    for (auto type : poolOrder)
    {
        report ("Exporting " + getSubDirectoryName (type));

        // The child is left out altogether; on restore a missing child gives this pool an empty
        // archive. The report above has been sent by then.
        if (isProjectExport && type == AdditionalSourceCode)
            continue;

        auto* pool = pools->getPoolBase (type);

        if (pool == nullptr || pool->getDataProvider() == nullptr)
            continue;

        // The stream writes into this block, which therefore has to outlive it and is encoded
        // after writePool has returned.
        juce::MemoryBlock archive;

        if (const auto r = pool->getDataProvider()->writePool (new juce::MemoryOutputStream (archive, false)); r.failed())
            return r;

        poolData.appendChild (createDataNode (poolChildName (type), archive), nullptr);
    }

    // Appended before "PoolData", which is added after this block. Readers find children by type,
    // so the order does not matter to them.
    if (exportSettings.embedUserPresets)
    {
        report ("Embedding user presets");

        const auto collection = UserPresetFiles::createPresetCollection (controller, this);
        juce::MemoryBlock compressed;

        if (const auto r = zstd::ZCompressor<UserPresetDictionaryProvider>().compress (collection, compressed); r.failed())
            return juce::Result::fail ("The user presets could not be compressed: " + r.getErrorMessage());

        package.appendChild (createDataNode ("UserPresets", compressed), nullptr);
    }

    package.appendChild (poolData, nullptr);
    return juce::Result::ok();
}

void FullInstrumentExpansion::reportCount (ExpansionHandler& h, int count, const juce::String& word)
{
    // A count of 1 gives "1 font found.", while 0 and 2 give "0 fonts found." and "2 fonts
    // found.".
    h.sendLogMessage (juce::String (count) + " " + word + (count != 1 ? "s" : "") + " found.", false);
}

//==============================================================================
bool FullInstrumentExpansion::isCurrent() const
{
    return handler->getCurrentExpansion() == this;
}

void FullInstrumentExpansion::currentExpansionChanged (Expansion* current)
{
    if (current != this)
        return;

    auto* chain = controller->getMainSynthChain();
    auto& guard = controller->getKillStateHandler();
    // The expansion may be deleted while the job waits, so the job holds a weak reference. That
    // refers to the base class, hence the cast, which also turns a cleared reference into null.
    const juce::WeakReference<Expansion> self (this);

    if (contentLoaded.load())
    {
        const auto copy = getPresetCopy();

        // A package without an instrument said so at its content load; the
        // controller loads nothing else that it did not load then either.
        if (copy.isValid())
            loadPresetCopy (copy);
    }
    else
    {
        guard.killVoicesAndCall (chain, [self] (Processor*)
        {
            if (auto* e = dynamic_cast<FullInstrumentExpansion*> (self.get()))
                e->runContentLoad();

            // Done is returned after a failed decode as well, since another run would read the
            // same file. Waiting for an offline render concerns the tree load, which is queued
            // separately.
            return Status::Done;
        }, ThreadKind::SampleLoading);
    }
}

// Decoding can take long, so currency is asked here before the work and again in loadPresetCopy's
// callback before the tree is replaced.
void FullInstrumentExpansion::runContentLoad()
{
    // Another library became current after this job was queued.
    if (! isCurrent())
        return;

    controller->getSampleManager().setStatusText ("Initialising expansion");

    // A failure is not shown; the next activation tries again.
    if (loadContent().failed())
        return;

    // A package without an instrument: the controller tells the user.
    loadPresetCopy (getPresetCopy());
}

void FullInstrumentExpansion::loadPresetCopy (const juce::ValueTree& copy)
{
    const juce::WeakReference<Expansion> self (this);

    // The callback answers at the moment of the load, not now: it gives false when the expansion
    // has been deleted or another one has become current, and the copy is then not loaded.
    controller->loadPresetContainer (copy, [self]
    {
        auto* e = dynamic_cast<FullInstrumentExpansion*> (self.get());
        return e != nullptr && e->isCurrent();
    });
}

//==============================================================================
int FullInstrumentExpansion::getScriptKey (const juce::String& id) noexcept
{
    // For the ID "ab" the key is 97 * 31 + 98 = 3105. Packages store these values, so another hash
    // would leave the scripts of existing packages unmatched.
    return id.hashCode();
}

bool FullInstrumentExpansion::decodeData (const juce::ValueTree& node, juce::MemoryBlock& bytes)
{
    // Clears the block first, so bytes from an earlier use cannot pass for this node's data when
    // the text is empty.
    bytes.reset();

    const auto text = node[dataId].toString();

    if (text.isEmpty())
        return true;

    // No upper limit is set on the size here, so the slack is the effective bound on the count:
    // for a text that carries 100 bytes, a count of 108 is still accepted and 109 is refused.
    return ValueTreeReader::fromBase64 (text, bytes, std::numeric_limits<size_t>::max(), dataCountSlack);
}

bool FullInstrumentExpansion::isFullExpansion()
{
    return ProjectInfo::getExpansionTypeName() == "Full";
}

FullInstrumentExpansion* FullInstrumentExpansion::currentFullExpansion (MainController* mc)
{
    if (! isFullExpansion() || mc == nullptr)
        return nullptr;

    // The cast also covers the case that no expansion is current, since casting a null pointer
    // gives null.
    return dynamic_cast<FullInstrumentExpansion*> (mc->getExpansionHandler().getCurrentExpansion());
}

void FullInstrumentExpansion::installDefaultPreset (MainController* mc, const juce::ValueTree& tree)
{
    if (! isFullExpansion() || mc == nullptr)
        return;

    // The copy cuts the handler off from the caller's tree, which may be edited afterwards without
    // changing what a later reload shows.
    mc->setExpansionDefaultHandler (std::make_unique<DefaultHandler> (mc, tree.createCopy()));
}

void FullInstrumentExpansion::installSharedDefaultPreset (MainController* mc, const juce::ValueTree& tree)
{
    if (! isFullExpansion() || mc == nullptr)
        return;

    // Passing the tree itself shares its nodes with the caller, so an edit made there would show
    // up in the next reload.
    mc->setExpansionDefaultHandler (std::make_unique<DefaultHandler> (mc, tree));
}

FullInstrumentExpansion::DefaultHandler* FullInstrumentExpansion::getDefaultHandler (MainController* mc)
{
    return mc != nullptr ? dynamic_cast<DefaultHandler*> (mc->getExpansionDefaultHandler()) : nullptr;
}

} // namespace vantor

/*
 * Gives scripts access to folders, file searches and file choosers, handing files out as
 * ScriptFile objects. Each registered wrapper first passes through self, which refuses the audio
 * thread; C++ callers of the members don't get that check. Folder arguments are resolved by
 * getFolderOfArgument or toLocationType and end in getFile, where an empty juce::File means "no
 * such folder" and is turned into undefined, 0 or a chooser without a start folder. The browse
 * methods return at once: they post a BrowseJob to the message thread, and the chosen file comes
 * back only through the script's callback.
 */
#include "scripting/api/ScriptingApiFileSystem.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/ChildFiles.h"
#include "core/files/Expansion.h"
#include "core/files/ExpansionHandler.h"
#include "core/files/FileHandlerBase.h"
#include "core/files/FrontendHandler.h"
#include "core/pools/PoolReference.h"
#include "frontend/controller/MainController.h"
#include "platform/dialogs/DialogSeam.h"
#include "platform/folders/SystemFolders.h"
#include "scripting/api/ApiThreadCalls.h"
#include "scripting/objects/files/ScriptFile.h"
#include "scripting/objects/WeakCallbackHolder.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/dialogs/MessageWindows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iterator>
#include <limits>
#include <memory>

namespace vantor::ScriptingApi
{

namespace
{

using juce::var;

// Every method touches the file system or makes File objects: on an audio
// thread (a MIDI callback) that is refused with a script error.
FileSystem& self (ApiClass* o)
{
    // ApiClass is not the first base of FileSystem, so the pointer may need adjusting; static_cast
    // does that, a reinterpreting cast would not.
    auto* fs = static_cast<FileSystem*> (o);

    if (ApiThreadCalls::isOnAudioThread (fs->getMainController()))
        throw juce::String ("FileSystem methods can't be called on the audio thread");

    return *fs;
}

// JUCE's own conversion: for a string, "true", "yes" and a leading non-zero integer count as true.
bool toBool (const var& v) { return (bool) v; }

// Has to list the same methods as the constructor, in the same order and with the same argument
// counts, since nothing ties the two together.
constexpr ApiClass::MethodInfo methodList[] = {
    { "getFolder", 1 }, { "findFiles", 3 }, { "descriptionOfSizeInBytes", 1 }, { "browse", 4 },
    { "browseForDirectory", 2 }, { "fromAbsolutePath", 1 }, { "fromReferenceString", 2 },
    { "getBytesFreeOnVolume", 1 }, { "findFileSystemRoots", 0 }, { "loadExampleAssets", 0 },
    { "createFileTransaction", 0 },
};

// Indexed by the location's enum value, not by registration order: "Samples" is the third entry,
// so FileSystem::Samples has to be 2. A new location needs its name at the matching index here and
// an entry in registrationOrder.
const char* const locationNames[] = { "AudioFiles", "Expansions", "Samples", "UserPresets", "AppData", "UserHome",
                                      "Documents", "Desktop", "Downloads", "Applications", "Temp" };

// The constants in the order of registration.
constexpr int registrationOrder[] = { FileSystem::Samples, FileSystem::Expansions, FileSystem::AudioFiles,
                                      FileSystem::UserPresets, FileSystem::AppData, FileSystem::UserHome,
                                      FileSystem::Documents, FileSystem::Desktop, FileSystem::Downloads,
                                      FileSystem::Applications, FileSystem::Temp };

// A location-type argument: an integer (or a whole double) in range, else -1.
int toLocationType (const var& v)
{
    // Strings are refused rather than parsed, so "2" selects no location, while true counts as 1.
    if (! (v.isInt() || v.isInt64() || v.isDouble() || v.isBool()))
        return -1;

    // A result that names no location, such as numSpecialLocations itself, falls into the default
    // case of getFile and gives no folder.
    return ValueTreeReader::clampToInt ((double) v, -1, FileSystem::numSpecialLocations, -1);
}

juce::File createdWhenMissing (const juce::File& folder)
{
    // The result of createDirectory is not looked at: after a failure the path is returned all the
    // same, and getFolder answers undefined because its own isDirectory test fails.
    if (folder != juce::File() && ! folder.isDirectory())
        folder.createDirectory();

    return folder;
}

} // namespace

//==============================================================================
// A chooser posted to the message thread: it owns copies of what it needs,
// so it may outlive the script call, the object and the engine.
struct FileSystem::BrowseJob
{
    // Runs on the message thread after the script call has returned, and stays in chooseFiles
    // until the user has answered.
    void run()
    {
        // A module deleted before its chooser opened asks nobody any more.
        if (callback.getScriptProcessor() == nullptr)
            return;

        // A directory request outranks forSaving, here and in the flags below.
        const auto title = directory ? "Browse for directory" : (forSaving ? "Save file" : "Open file");

        int flags = 0;

        if (directory)
            flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories;
        else if (forSaving)
            flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                    | juce::FileBrowserComponent::warnAboutOverwriting;
        else
            flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

        // A start argument that named no folder arrives here as an empty path.
        const auto start = FileHandlerBase::getFileForAbsolutePath (startFolder);
        auto* mc = callback.getScriptProcessor()->getScriptMainController();

        // Without a display the chooser is told on the module's console and
        // answers no file (the function is not called).
        const platform::ScopedReporter report ([mc] (const juce::String& line) { reportDialog (mc, line); });

        if (platform::DialogSeam::canShowWindows())
            reportDialog (mc, "Shown: file chooser " + juce::String (title).quoted() + (wildcard.isNotEmpty() ? ": " + wildcard : juce::String()));

        const auto chosen = platform::DialogSeam::chooseFiles (title, start, wildcard, flags);

        // A cancelled chooser ends here, so the script gets no call at all and can't wait for one
        // as a sign that the dialog has closed.
        if (chosen.isEmpty())
            return;

        // The holder drops the call when the module or its function is gone.
        if (auto* owner = callback.getScriptProcessor())
            callback.callWithValue (var (new ScriptingObjects::ScriptFile (owner, chosen.getFirst())));
    }

    // postBrowseJob fills these members by position. Exchanging the two bools would still compile,
    // so their order must match the initialiser there.
    bool forSaving = false;
    juce::String startFolder;
    juce::String wildcard;
    bool directory = false;
    WeakCallbackHolder callback;
};

//==============================================================================
FileSystem::FileSystem (ProcessorWithScriptingContent* owner)
    : ScriptingObject (owner),
      ApiClass (numSpecialLocations),
      ControlledObject (owner != nullptr ? owner->getScriptMainController() : nullptr)
{
    // Constants get their enum value as value, so the number a script passes back is the one
    // getFile switches on.
    for (auto type : registrationOrder)
        addConstant (locationNames[type], type);

    addFunction1 ("getFolder", [] (var& r, ApiClass* o, var a) { r = self (o).getFolder (a); });
    addFunction3 ("findFiles", [] (var& r, ApiClass* o, var a, var b, var c) { r = self (o).findFiles (a, b.toString(), toBool (c)); });
    // self is called only for its thread check, as the conversion is static and needs no object.
    // loadExampleAssets below does the same and then nothing more.
    addFunction1 ("descriptionOfSizeInBytes", [] (var& r, ApiClass* o, var a) { self (o); r = descriptionOfSizeInBytes (a); });
    addFunction4 ("browse", [] (var& r, ApiClass* o, var a, var b, var c, var d) { self (o).browse (a, toBool (b), c.toString(), d); r = var::undefined(); });
    addFunction2 ("browseForDirectory", [] (var& r, ApiClass* o, var a, var b) { self (o).browseForDirectory (a, b); r = var::undefined(); });
    addFunction1 ("fromAbsolutePath", [] (var& r, ApiClass* o, var a) { r = self (o).fromAbsolutePath (a.toString()); });
    addFunction2 ("fromReferenceString", [] (var& r, ApiClass* o, var a, var b) { r = self (o).fromReferenceString (a.toString(), b); });
    addFunction1 ("getBytesFreeOnVolume", [] (var& r, ApiClass* o, var a) { r = self (o).getBytesFreeOnVolume (a); });
    addFunction0 ("findFileSystemRoots", [] (var& r, ApiClass* o) { r = self (o).findFileSystemRoots(); });
    addFunction0 ("loadExampleAssets", [] (var& r, ApiClass* o) { self (o); r = var::undefined(); });
    addFunction0 ("createFileTransaction", [] (var& r, ApiClass* o) { r = self (o).createFileTransaction(); });
}

FileSystem::~FileSystem() = default;

const juce::Array<ApiClass::MethodInfo>& FileSystem::getMethodList()
{
    static const juce::Array<MethodInfo> list (methodList, (int) std::size (methodList));
    return list;
}

// Makes a new object on each call, owned by the var through its reference count, so asking twice
// for one folder gives two objects. Callers whose file may be empty test for that first.
juce::var FileSystem::fileObject (const juce::File& f) const
{
    return var (new ScriptingObjects::ScriptFile (getScriptProcessor(), f));
}

// Maps a location to its folder without promising that the folder exists. Locations that depend on
// the main controller give an empty file when there is none. The Expansions case can write to the
// disk, even when it is reached from browse or getBytesFreeOnVolume.
juce::File FileSystem::getFile (int locationType) const
{
    // The cast is there because getMainController is called on a non-const object; nothing is
    // changed through it here.
    auto* mc = const_cast<FileSystem*> (this)->getMainController();

    switch (locationType)
    {
        case AudioFiles:  return FrontendHandler::getAudioFilesFolder();
        case Expansions:  return mc != nullptr ? createdWhenMissing (mc->getExpansionHandler().getExpansionFolder()) : juce::File();
        case Samples:
        {
            // Every library of this product is a full instrument: the
            // samples are the current library's.
            auto* e = mc != nullptr ? mc->getExpansionHandler().getCurrentExpansion() : nullptr;
            // FileHandlerBase::Samples belongs to another enumeration than the case label of the
            // same name. With no current library there is no samples folder.
            return e != nullptr ? e->getSubDirectory (FileHandlerBase::Samples) : juce::File();
        }
        // Only names the path below the app data folder; getChildFile creates nothing.
        case UserPresets: return FrontendHandler::getAppDataDirectory().getChildFile ("User Presets");
        case AppData:     return FrontendHandler::getAppDataDirectory();
        case UserHome:    return platform::getUserHomeFolder();
        case Documents:   return platform::getUserDocumentsFolder();
        case Desktop:     return juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
        case Downloads:
        {
            // JUCE has no special location for downloads, so the path is built from the home
            // folder. Without the test an unknown home would give a non-empty path made from
            // "Downloads" alone, which callers would take for a real folder.
            const auto home = platform::getUserHomeFolder();
            return home != juce::File() ? home.getChildFile ("Downloads") : juce::File();
        }
        case Applications: return juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory);
        case Temp:         return juce::File::getSpecialLocation (juce::File::tempDirectory);
        default:           return {};
    }
}

// Accepts a ScriptFile or a location constant, in that order. A ScriptFile is taken as it is,
// without a test that it exists or is a folder; anything else that names no location gives an
// empty file.
juce::File FileSystem::getFolderOfArgument (const juce::var& value) const
{
    if (auto* f = ScriptingObjects::ScriptFile::fromVar (value))
        return f->getFile();

    const auto type = toLocationType (value);
    return type >= 0 ? getFile (type) : juce::File();
}

//==============================================================================
juce::var FileSystem::getFolder (const juce::var& locationType) const
{
    const auto type = toLocationType (locationType);
    const auto folder = type >= 0 ? getFile (type) : juce::File();
    // A known location whose folder is missing also answers undefined, so a script never receives
    // a folder object for a path that was not a directory at that moment.
    return folder != juce::File() && folder.isDirectory() ? fileObject (folder) : var::undefined();
}

// Answers an array in every case, so a script can loop over the result without a test. Only a
// ScriptFile is accepted as directory, not a location constant: a script passes the result of
// getFolder.
juce::var FileSystem::findFiles (const juce::var& directory, const juce::String& wildcard, bool recursive) const
{
    juce::Array<var> result;
    auto* f = ScriptingObjects::ScriptFile::fromVar (directory);

    if (f == nullptr || ! f->getFile().isDirectory())
        return var (result);

    // Links are followed, but every folder is searched once (a link to a
    // folder above would otherwise be searched again at every depth).
    const auto what = juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles;
    const auto children = recursive ? ChildFiles::findFilesBelow (f->getFile(), what, wildcard)
                                    : f->getFile().findChildFiles (what, false, wildcard, juce::File::FollowSymlinks::no);

    // A leading dot hides a file on macOS and Linux but not on Windows, where ignoreHiddenFiles
    // would let a copied .DS_Store through.
    for (const auto& child : children)
        if (child.getFileName() != ".DS_Store")
            result.add (fileObject (child));

    return var (result);
}

juce::String FileSystem::descriptionOfSizeInBytes (const juce::var& bytes)
{
    // Integers are read directly, because a double is exact only up to 2^53: 9007199254740993
    // would become 9007199254740992. Everything else goes through the clamped conversion, as
    // casting NaN or an oversized double to int64 is undefined.
    const auto size = bytes.isInt64() || bytes.isInt() ? (juce::int64) bytes
                                                        : ValueTreeReader::clampToInt64 ((double) bytes, std::numeric_limits<juce::int64>::min(),
                                                                                         std::numeric_limits<juce::int64>::max(), 0);
    return juce::File::descriptionOfSizeInBytes (size);
}

void FileSystem::browse (const juce::var& startFolder, bool forSaving, const juce::String& wildcard, const juce::var& callback)
{
    // The start folder is resolved now, on the script's thread; the job carries only its path.
    postBrowseJob (getFolderOfArgument (startFolder), forSaving, wildcard, false, callback);
}

void FileSystem::browseForDirectory (const juce::var& startFolder, const juce::var& callback)
{
    postBrowseJob (getFolderOfArgument (startFolder), false, {}, true, callback);
}

void FileSystem::postBrowseJob (const juce::File& start, bool forSaving, const juce::String& wildcard, bool directory,
                                const juce::var& callback)
{
    // The 1 is the argument count of the callback, which receives the chosen file.
    auto job = std::make_shared<BrowseJob> (BrowseJob { forSaving, start.getFullPathName(), wildcard, directory,
                                                        WeakCallbackHolder (getScriptProcessor(), this, callback, 1) });
    job->callback.setHighPriority (true);
    // The job runs after the browse call has returned, when a function written in place as its
    // argument may have no other owner left.
    job->callback.incRefCount();

    // The lambda shares the job, so copying the lambda doesn't copy the job or its callback
    // holder; the job is freed with the last copy.
    juce::MessageManager::callAsync ([job] { job->run(); });
}

juce::var FileSystem::createFileTransaction() const
{
    return var (new ScriptingObjects::ScriptFileTransaction (getScriptProcessor()));
}

juce::var FileSystem::fromAbsolutePath (const juce::String& path) const
{
    // Tests the form of the path for any platform. A Windows path on macOS can therefore pass
    // here, and the empty file below then stands for a path this system can't name. The file need
    // not exist.
    if (! FileHandlerBase::isAbsolutePathCrossPlatform (path))
        return var::undefined();

    const auto file = FileHandlerBase::getFileForAbsolutePath (path);
    return file != juce::File() ? fileObject (file) : var::undefined();
}

juce::var FileSystem::fromReferenceString (const juce::String& referenceStringOrFullPath, const juce::var& locationType) const
{
    // Stays at this value when the second argument names no usable type.
    auto subDirectory = FileHandlerBase::numSubDirectories;

    // Only integers count here, unlike in getFolder: the double 2.0 selects no sub-directory. The
    // location is mapped by name rather than passed on as a number, because the two enumerations
    // are separate.
    if (locationType.isInt() || locationType.isInt64())
    {
        switch (toLocationType (locationType))
        {
            case AudioFiles:  subDirectory = FileHandlerBase::AudioFiles; break;
            case Samples:     subDirectory = FileHandlerBase::Samples; break;
            case UserPresets: subDirectory = FileHandlerBase::UserPresets; break;
            default:          break;
        }
    }

    auto* mc = const_cast<FileSystem*> (this)->getMainController();
    const PoolReference ref (mc, referenceStringOrFullPath, subDirectory);

    // An absolute reference is converted from its text, while the expansion and project modes use
    // the file the reference has resolved. Any other mode answers undefined.
    switch (ref.getMode())
    {
        case PoolReference::AbsolutePath:
        {
            // The reference text itself, where this system can name it.
            const auto file = FileHandlerBase::getFileForAbsolutePath (ref.getReferenceString());
            return file != juce::File() ? fileObject (file) : var::undefined();
        }
        case PoolReference::ExpansionPath:
        case PoolReference::ProjectPath:
            return ref.getFile() != juce::File() ? fileObject (ref.getFile()) : var::undefined();
        default:
            return var::undefined();
    }
}

juce::int64 FileSystem::getBytesFreeOnVolume (const juce::var& folder) const
{
    const auto f = getFolderOfArgument (folder);
    // An unknown folder gives 0, the same answer as a full volume, and a negative count is raised
    // to 0.
    return f != juce::File() ? juce::jmax<juce::int64> (0, f.getBytesFreeOnVolume()) : 0;
}

juce::var FileSystem::findFileSystemRoots() const
{
    // On Windows these are the drives, elsewhere the single root "/". Wrapped as ScriptFile
    // objects, they can be passed straight to findFiles.
    juce::Array<juce::File> roots;
    juce::File::findFileSystemRoots (roots);

    juce::Array<var> result;

    for (const auto& r : roots)
        result.add (fileObject (r));

    return var (result);
}

} // namespace vantor::ScriptingApi

/*
 * Maps the standard sub-folder types to folders on disk, following a redirect text file or a
 * symbolic link where there is one, and lists the files in them. A subclass supplies the root
 * folder; checkSubDirectories then resolves its types through getFolderOrRedirect and stores the
 * results, which getSubDirectory looks up for getFileList. Until that call, or if the root was
 * missing when it ran, the lookup gives an empty file. createLinkFile writes a new redirect and
 * rebuilds the list. The static path helpers share no state except one replaceable question window
 * for the whole process.
 */
#include "core/files/FileHandlerBase.h"
#include "core/files/CheckedFileWrite.h"
#include "core/files/ChildFiles.h"
#include "core/files/FrontendHandler.h"
#include "core/pools/PoolCollection.h"
#include "ui/dialogs/MessageWindows.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

namespace
{

struct SubDirectoryInfo
{
    const char* name;
    const char* wildcard;
};

// Both cases are listed because matching is case-sensitive where file names are: there "a.WAV" is
// found and "a.Wav" is not.
constexpr const char* audioWildcard = "*.wav;*.aif;*.aiff;*.vlac;*.flac;*.WAV;*.AIF;*.AIFF;*.VLAC;*.FLAC";

// Indexed by the SubDirectories value, so the rows must keep the order of that enum: type 2
// (SampleMaps) reads the row "SampleMaps/". A new type needs its row at the same position;
// isValidType checks only against numSubDirectories, so a missing row would be read past the end.
const SubDirectoryInfo subDirectoryInfo[] = {
    { "AudioFiles/", audioWildcard },
    { "Images/", "*.jpg;*.png;*.PNG;*.JPG" },
    { "SampleMaps/", "*.xml" },
    { "MidiFiles/", "*.mid;*.MID" },
    { "UserPresets/", "*.preset" },
    { "Samples/", audioWildcard },
    { "Scripts/", "*.js" },
    { "Binaries/", "*.*" },
    { "Presets/", "*.vip" },
    { "XmlPresetBackups/", "*.xml" },
    { "AdditionalSourceCode/", "*.*" },
    { "Documentation/", "*.*" },
    { "DspNetworks", "*.xml" },
};

bool isValidType (int type)
{
    return type >= 0 && type < FileHandlerBase::numSubDirectories;
}

// A drive path ("C:\x", "C:/x") or a path that starts with a backslash (a
// network path): absolute on Windows, nothing that JUCE can resolve here.
bool isWindowsAbsolutePath (const juce::String& path)
{
    if (path.startsWithChar ('\\'))
        return true;

    return path.length() >= 3
        && juce::CharacterFunctions::isLetter (path[0])
        && path[1] == ':'
        && (path[2] == '\\' || path[2] == '/');
}

FileHandlerBase::YesNoWindow& yesNoWindow()
{
    // Holds an empty function until setYesNoWindow fills it; askYesNo takes that emptiness as the
    // sign to use the engine's own window.
    static FileHandlerBase::YesNoWindow window;
    return window;
}

bool askYesNo (const juce::String& title, const juce::String& text, MainController* mc = nullptr)
{
    if (auto& window = yesNoWindow())
        return window (title, text);

    return vantor::showYesNoWindow (mc, title, text);
}

} // namespace

//==============================================================================
FileHandlerBase::FileHandlerBase (ResourceServices* s)
    : services (s)
{
    // The pool gets a pointer to a handler whose subclass is not yet constructed, so a virtual
    // call such as getRootFolder must not be made during this line.
    pool = std::make_unique<PoolCollection> (services, this);
}

FileHandlerBase::~FileHandlerBase()
{
    pool.reset();
    subDirectories.clear();
}

juce::File FileHandlerBase::getSubDirectory (SubDirectories type)
{
    for (const auto& entry : subDirectories)
        if (entry.fileType == type)
            return entry.file;

    return {};
}

juce::ValueTree FileHandlerBase::getEmbeddedNetwork (const juce::String&)
{
    return {};
}

juce::Array<FileHandlerBase::SubDirectories> FileHandlerBase::getSubDirectoryIds() const
{
    juce::Array<SubDirectories> ids;
    for (int i = 0; i < numSubDirectories; ++i)
        ids.add ((SubDirectories) i);
    return ids;
}

//==============================================================================
juce::String FileHandlerBase::getSubDirectoryName (int type)
{
    return isValidType (type) ? juce::String (subDirectoryInfo[type].name) : juce::String();
}

juce::String FileHandlerBase::getWildcardForFiles (int type)
{
    return isValidType (type) ? juce::String (subDirectoryInfo[type].wildcard) : juce::String ("*.*");
}

juce::File FileHandlerBase::getLinkFile (const juce::File& folder)
{
    return folder.getChildFile ("LinkWindows");
}

juce::String FileHandlerBase::readLinkText (const juce::File& link)
{
    return link.loadFileAsString().trim();
}

juce::File FileHandlerBase::getFolderOrRedirect (const juce::File& folder)
{
    if (folder == juce::File())
        return folder;

    const auto link = getLinkFile (folder);

    if (link.existsAsFile())
    {
        const auto target = getFileForAbsolutePath (readLinkText (link));

        if (target != juce::File() && target.isDirectory())
            return target;
    }

    return folder;
}

bool FileHandlerBase::isAbsolutePathCrossPlatform (const juce::String& path)
{
    if (path.startsWithChar ('{'))
        return false;

    if (isWindowsAbsolutePath (path))
        return true;

    if (path.startsWithChar ('/'))
        return true;

    return juce::File::isAbsolutePath (path);
}

juce::File FileHandlerBase::getFileForAbsolutePath (const juce::String& path)
{
   #if ! JUCE_WINDOWS
    if (isWindowsAbsolutePath (path))
        return {};
   #endif

    if (! juce::File::isAbsolutePath (path))
        return {};

    // juce::File reads "~name" as the home folder of the user of that name
    // and keeps the text as it is when there is none: a path without a
    // start, which no folder lies in.
    const juce::File file (path);
    return juce::File::isAbsolutePath (file.getFullPathName()) && ! file.getFullPathName().startsWithChar ('~') ? file : juce::File();
}

void FileHandlerBase::setYesNoWindow (YesNoWindow window)
{
    yesNoWindow() = std::move (window);
}

bool FileHandlerBase::showYesNoWindow (const juce::String& title, const juce::String& text, MainController* mc)
{
    return askYesNo (title, text, mc);
}

bool FileHandlerBase::mayReplaceLinkFile (const juce::File& folder, const juce::File& target)
{
    const auto link = getLinkFile (folder);

    if (! link.existsAsFile() || readLinkText (link) == getLinkText (target))
        return true;

    const bool mayAsk = juce::MessageManager::existsAndIsCurrentThread()
                     || juce::MessageManager::existsAndIsLockedByCurrentThread();

    return ! mayAsk || askYesNo ("Already there", "Link redirect file exists. Do you want to replace it?");
}

// True means that no write failed, not that the link names the target: it is also returned when
// the user keeps the old link or when the target is no folder.
bool FileHandlerBase::createLinkFileInFolder (const juce::File& folder, const juce::File& target)
{
    const auto link = getLinkFile (folder);
    const auto targetPath = getLinkText (target);

    if (link.existsAsFile())
    {
        if (readLinkText (link) == targetPath)
            return true;

        // With no folder to point at, an existing link that names something else is removed, so
        // the folder stands for itself again.
        if (! target.isDirectory())
        {
            link.deleteFile();
            return true;
        }

        if (! mayReplaceLinkFile (folder, target))
            return true;
    }

    if (! target.isDirectory())
        return true;

    return folder.createDirectory().wasOk() && CheckedFileWrite::replaceWithText (link, targetPath);
}

juce::String FileHandlerBase::getPortableFilePath (const juce::String& path)
{
    // Windows paths come first because isAbsolutePathCrossPlatform accepts them too:
    // "C:\Kits\a.wav" gives "a.wav" here, while "/data/Kits/a.wav" goes on to the next branch and
    // gives "Kits/a.wav".
    if (isWindowsAbsolutePath (path))
    {
        const auto lastSeparator = juce::jmax (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/'));
        return path.substring (lastSeparator + 1);
    }

    if (isAbsolutePathCrossPlatform (path))
    {
        const auto parts = juce::StringArray::fromTokens (path.replace ("\\", "/"), "/", "");

        if (parts.size() > 2)
            return parts[parts.size() - 2] + "/" + parts[parts.size() - 1];
    }

    if (path.startsWithChar ('{') && path.containsChar ('}'))
        return path.fromFirstOccurrenceOf ("}", false, false);

    return path;
}

//==============================================================================
juce::File FileHandlerBase::getFolderOrRedirect (SubDirectories type)
{
    // Unlike in the static overload, an absolute path in the link file is final: its folder need
    // not exist, and a path that belongs to another system gives an empty file instead of the
    // unredirected folder. Text that is neither an absolute path nor names the global sample
    // folder is ignored.
    const auto root = getRootFolder();

    if (root == juce::File())
        return {};

    const auto folder = root.getChildFile (getSubDirectoryName (type));
    const auto link = getLinkFile (folder);

    if (link.existsAsFile())
    {
        const auto content = readLinkText (link);

        if (isAbsolutePathCrossPlatform (content))
            return getFileForAbsolutePath (content);

        if (content.contains ("{GLOBAL_SAMPLE_FOLDER}"))
            return FrontendHandler::getSampleLocationForCompiledPlugin();
    }

    if (folder.isDirectory())
        return folder;

    // isDirectory follows symbolic links, so a link whose target is missing ends up here and
    // yields that target's path if it is absolute. A folder that simply does not exist yet is
    // returned as it is, which gives callers a path they can create.
    if (folder.isSymbolicLink() || ! folder.exists())
    {
        const auto linked = folder.getNativeLinkedTarget();

        if (linked.isNotEmpty() && juce::File::isAbsolutePath (linked))
            return juce::File (linked);

        return folder;
    }

    return {};
}

juce::Array<juce::File> FileHandlerBase::getFileList (SubDirectories type)
{
    const auto folder = getSubDirectory (type);

    if (! folder.isDirectory())
        return {};

    auto files = ChildFiles::findFilesBelow (folder, juce::File::findFiles, getWildcardForFiles (type));

    files.removeIf ([] (const juce::File& f) { return f.getFileName().startsWithChar ('.'); });
    return files;
}

bool FileHandlerBase::createLinkFile (const juce::File& target)
{
    // The link goes into the unredirected "Samples" folder below the root; going through
    // getSubDirectory could put it inside the folder that an older link points to.
    const auto written = createLinkFileInFolder (getRootFolder().getChildFile (getSubDirectoryName (Samples)), target);
    checkSubDirectories();
    return written;
}

void FileHandlerBase::checkSubDirectories()
{
    // Cleared before the root is checked, so a vanished root leaves no old folders behind in the
    // list.
    subDirectories.clear();

    const auto root = getRootFolder();

    if (! root.isDirectory())
        return;

    for (auto type : getSubDirectoryIds())
    {
        SubDirectoryEntry entry;
        entry.fileType = type;
        // Tells only that a link file exists; entry.file can still be the plain folder when the
        // link's text is ignored.
        entry.isReference = getLinkFile (root.getChildFile (getSubDirectoryName (type))).existsAsFile();
        entry.file = getFolderOrRedirect (type);
        subDirectories.add (entry);
    }
}

} // namespace vantor

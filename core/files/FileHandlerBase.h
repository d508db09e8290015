#pragma once

// The common base of the engine's file handlers (the plug-in's front-end
// handler and one per expansion): the numbering, names and file wildcards of
// the standard sub-folders, the list of resolved sub-folders, the
// "LinkWindows" redirect of a sub-folder, and the pool collection that loads
// the handler's resources.
//
// Threads: the folder operations touch only the file system and may run on
// any thread; the handler takes no lock, so one handler's sub-folder list is
// rebuilt (checkSubDirectories) while nothing else reads it.
// createLinkFileInFolder may be called from any thread; it asks the user only
// on the message thread (or under the message-manager lock).

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

namespace vantor
{

class MainController;
class PoolCollection;
class ResourceServices;

class FileHandlerBase
{
public:
    enum SubDirectories
    {
        AudioFiles = 0,
        Images,
        SampleMaps,
        MidiFiles,
        UserPresets,
        Samples,
        Scripts,
        Binaries,
        Presets,
        XmlPresetBackups,
        AdditionalSourceCode,
        Documentation,
        DspNetworks,
        numSubDirectories
    };

    struct SubDirectoryEntry
    {
        SubDirectories fileType = numSubDirectories;
        bool isReference = false;   // a "LinkWindows" file was found in the sub-folder
        juce::File file;            // the folder to use, after redirection
    };

    // Creates the pool collection; the sub-folder list stays empty until the
    // subclass knows its root folder and calls checkSubDirectories().
    explicit FileHandlerBase (ResourceServices* services);
    virtual ~FileHandlerBase();

    // The first registered sub-folder of that type, or an empty file.
    virtual juce::File getSubDirectory (SubDirectories type);

    // An invalid tree here; the front-end handler and expansions serve their
    // embedded networks.
    virtual juce::ValueTree getEmbeddedNetwork (const juce::String& id);

    virtual juce::File getRootFolder() = 0;

    // All types 0 to 12 in ascending order; expansions choose their own.
    virtual juce::Array<SubDirectories> getSubDirectoryIds() const;

    //==========================================================================
    // "AudioFiles/" ... "Documentation/", "DspNetworks" (no trailing slash);
    // empty for any other value.
    static juce::String getSubDirectoryName (int type);

    // The wildcard that lists a sub-folder's files ("*.*" for other values).
    static juce::String getWildcardForFiles (int type);

    // The child "LinkWindows" of the folder.
    static juce::File getLinkFile (const juce::File& folder);

    // The path a link file holds: its text trimmed of the white space
    // around it (a text editor ends the file with a line break, which no
    // folder's path holds). Every reader of a link file takes it from here.
    static juce::String readLinkText (const juce::File& link);

    // The folder, or the existing folder that its "LinkWindows" file names.
    // The link counts only as a file whose text (read afresh on every call,
    // through readLinkText) is an absolute path of an existing folder; a link
    // that is a folder, unreadable or names nothing leaves the folder as it
    // is. Nothing is created or written.
    static juce::File getFolderOrRedirect (const juce::File& folder);

    // Whether a stored path is absolute on any system the product runs on:
    // never for a "{...}" reference; a drive path ("C:\", also "C:/"), a
    // network path ("\\server"), a path starting with "/", or what JUCE
    // accepts as absolute here.
    static bool isAbsolutePathCrossPlatform (const juce::String& path);

    // The file for an absolute path, or an empty file when the path belongs
    // to another system (a Windows path on Linux): such a path is never
    // resolved against the working folder. "~/..." is the home folder and
    // "~name/..." the home folder of that user; a user that does not exist
    // gives an empty file as well.
    static juce::File getFileForAbsolutePath (const juce::String& path);

    // Writes (or replaces) the link file in the folder so that it names the
    // target folder; a target that is not an existing folder writes nothing.
    // False only when the link file could not be written whole (a full
    // disk): the link that was there, if any, is then left as it was.
    static bool createLinkFileInFolder (const juce::File& folder, const juce::File& target);

    // Whether the folder's link file may be made to name the target: true
    // when it names it already or there is none; otherwise the answer to the
    // question below on the message thread (or under the message-manager
    // lock), true elsewhere.
    static bool mayReplaceLinkFile (const juce::File& folder, const juce::File& target);

    // The text of a link file that names the folder.
    static juce::String getLinkText (const juce::File& target) { return target.getFullPathName(); }

    // The short form in which a sample map stores a sample's path after
    // "{PROJECT_FOLDER}": a Windows path gives its file name, another
    // absolute path its last folder and file name, a "{...}" reference what
    // follows the first "}", anything else itself.
    static juce::String getPortableFilePath (const juce::String& path);

    // The question asked before an existing, different link file is replaced
    // on the message thread: (title, text) -> whether OK was chosen. Without
    // one the engine's yes/no window asks (ui/dialogs/MessageWindows.h: it
    // answers Cancel at once off the message thread). Set an empty function
    // to restore that default.
    using YesNoWindow = std::function<bool (const juce::String& title, const juce::String& text)>;
    static void setYesNoWindow (YesNoWindow window);

    // Asks the question through that window (the engine's for the instance
    // of the controller, or none): true when OK was chosen. Message thread.
    static bool showYesNoWindow (const juce::String& title, const juce::String& text, MainController* mc = nullptr);

    //==========================================================================
    // The sub-folder of the root folder, or the folder its link file names.
    juce::File getFolderOrRedirect (SubDirectories type);

    // Every file below the type's sub-folder (recursive, by the type's
    // wildcard, hidden files included) except names starting with ".", in
    // the order of the search.
    juce::Array<juce::File> getFileList (SubDirectories type);

    // Writes a link to the target into the root folder's "Samples" folder and
    // rebuilds the sub-folder list; false when the link could not be written.
    bool createLinkFile (const juce::File& target);

    // Rebuilds the sub-folder list from the root folder.
    void checkSubDirectories();

    const juce::Array<SubDirectoryEntry>& getSubDirectoryEntries() const noexcept { return subDirectories; }

    PoolCollection* getPoolCollection() const noexcept { return pool.get(); }
    ResourceServices* getResourceServices() const noexcept { return services; }

protected:
    ResourceServices* const services;

private:
    std::unique_ptr<PoolCollection> pool;
    juce::Array<SubDirectoryEntry> subDirectories;

    JUCE_DECLARE_NON_COPYABLE (FileHandlerBase)
};

} // namespace vantor

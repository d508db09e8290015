#pragma once

// FileSystem: the global script object that turns named locations into File
// objects ("FileSystem.getFolder(FileSystem.AudioFiles)"), lists the files
// of a folder, converts absolute paths and pool reference strings into File
// objects, opens file and folder choosers, lists the file-system roots and
// reports free disk space. Every scripted module makes one of its own each
// time it compiles (next to its Engine object); the File objects it answers
// belong to that module. Named "FileSystem"; eleven constants, the location
// types, and ten methods, registered in a fixed order (getMethodList).
//
// Locations (constant, value: folder):
//   AudioFiles 0     "AudioFiles" in the product's application-data folder,
//                    created when missing
//   Expansions 1     the library folder ("Expansions" there, or where its
//                    link file leads), created when missing
//   Samples 2        the current library's sample folder (following its
//                    link); none while no library is current (every library
//                    of this product is a full instrument)
//   UserPresets 3    "User Presets" in the application-data folder
//   AppData 4        the product's application-data folder
//   UserHome 5, Documents 6, Desktop 7, Downloads 8 (the home folder's),
//   Applications 9, Temp 10   the system's folders
// Any other value gives no folder; getFolder answers undefined for a folder
// that does not exist.
//
// fromAbsolutePath takes a path that is absolute here or on Windows (a
// leading backslash or a drive letter); a Windows path names no file on
// another system and answers undefined there. findFiles leaves out hidden
// files and ".DS_Store" and follows no link round a cycle. browse and browseForDirectory post the chooser to
// the message thread (through the platform dialog seam) and return at once;
// a chosen file reaches the callback as a File object in a high-priority
// job of the script thread pool, a cancel never calls it. A module deleted
// before its chooser opens gets none; one deleted meanwhile is not called.
//
// Threads: each method runs on the thread of the calling script callback and
// touches only the file system; on an audio thread (a MIDI callback) every
// method is refused with the script error "FileSystem methods can't be
// called on the audio thread". The choosers run on the message thread after
// the call returned.

#include "frontend/controller/ControlledObject.h"
#include "scripting/objects/ScriptingBaseObjects.h"

#include <juce_core/juce_core.h>

namespace vantor
{

class ProcessorWithScriptingContent;

namespace ScriptingApi
{

class FileSystem : public ScriptingObject,
                   public ApiClass,
                   public ControlledObject
{
public:
    enum SpecialLocations
    {
        AudioFiles = 0,
        Expansions,
        Samples,
        UserPresets,
        AppData,
        UserHome,
        Documents,
        Desktop,
        Downloads,
        Applications,
        Temp,
        numSpecialLocations
    };

    // owner may be null (then every folder is none).
    explicit FileSystem (ProcessorWithScriptingContent* owner);
    ~FileSystem() override;

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName() { return "FileSystem"; }

    // Every method in registration order.
    static const juce::Array<MethodInfo>& getMethodList();

    // The folder of a location type; an empty file for an unknown type (and
    // for Samples while no library is current). AudioFiles and Expansions
    // are created when missing.
    juce::File getFile (int locationType) const;

    //==========================================================================
    juce::var getFolder (const juce::var& locationType) const;
    juce::var findFiles (const juce::var& directory, const juce::String& wildcard, bool recursive) const;
    static juce::String descriptionOfSizeInBytes (const juce::var& bytes);
    void browse (const juce::var& startFolder, bool forSaving, const juce::String& wildcard, const juce::var& callback);
    void browseForDirectory (const juce::var& startFolder, const juce::var& callback);
    juce::var fromAbsolutePath (const juce::String& path) const;
    juce::var fromReferenceString (const juce::String& referenceStringOrFullPath, const juce::var& locationType) const;
    juce::int64 getBytesFreeOnVolume (const juce::var& folder) const;
    juce::var findFileSystemRoots() const;

    // A new FileTransaction object (ScriptFile.h): file changes that take
    // place whole at its commit or not at all.
    juce::var createFileTransaction() const;

private:
    struct BrowseJob;

    // A location type (an integer) or a File object as a folder; an empty
    // file for anything else.
    juce::File getFolderOfArgument (const juce::var& value) const;

    juce::var fileObject (const juce::File& f) const;

    void postBrowseJob (const juce::File& start, bool forSaving, const juce::String& wildcard, bool directory,
                        const juce::var& callback);

    JUCE_DECLARE_NON_COPYABLE (FileSystem)
};

} // namespace ScriptingApi
} // namespace vantor

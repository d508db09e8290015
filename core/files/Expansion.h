#pragma once

// Expansion: an instrument library in its own folder below the expansion
// folder. To the engine it is a second project root with its own sub-folders
// (samples, images, audio files, sample maps, MIDI files, user presets,
// additional source code), its own pools and its own metadata. References
// into it start with its wildcard "{EXP::" + Name + "}"; while it is the
// current expansion, "{PROJECT_FOLDER}" references resolve into it too (see
// ExpansionHandler).
//
// Types, told by the file that marks the folder:
//   0 FileBased     "expansion_info.xml" (resources are plain files)
//   1 Intermediate  "info.vxi" (an installed package)
//   3 (no name)     neither file
// This class is the file-based behaviour and always answers 0; the product's
// own class (FullInstrumentExpansion) answers with the folder's type.
//
// Metadata (Data): a tree, normally "ExpansionInfo", with the texts "Name"
// (default: the folder name without extension), "Version" ("1.0.0"),
// "ProjectName" ("Corvane"), "ProjectVersion" ("1.0.1") and "Tags" (empty).
// A file-based expansion keeps it in "expansion_info.xml": an XML document
// whose root element is the tree, every property an attribute (in the
// tree's order), written with the standard declaration, attribute lines
// wrapped at 60 characters and LF line ends only. Keys the engine does not
// know stay in the tree and in the file as they were read. A folder that
// holds "info.vxi" never gets its "expansion_info.xml" rewritten.
//
// Threads: built, initialised and destroyed where the expansion handler
// runs (the message thread, or the sample-loading thread after an install).
// The getters may be called from the thread that loads resources while
// nothing initialises the expansion. The metadata is swapped and read under
// its own lock, so a subclass may replace it on the loading thread while
// other threads ask for names and properties.

#include "core/files/FileHandlerBase.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

namespace vantor
{

class PoolReference;

class Expansion : public FileHandlerBase
{
public:
    enum ExpansionType
    {
        FileBased = 0,
        Intermediate = 1,
        NoMetadataFile = 3
    };

    // The metadata. The cached texts read and write the tree directly; a
    // missing property reads as its default. The constructor writes every
    // missing default into the tree, in the order Name, Version,
    // ProjectName, ProjectVersion, Tags.
    class Data
    {
    public:
        // An invalid tree is replaced by a new "ExpansionInfo" tree.
        Data (const juce::File& rootFolder, const juce::ValueTree& infoTree);
        virtual ~Data() = default;

        juce::ValueTree v;
        juce::CachedValue<juce::String> name;
        juce::CachedValue<juce::String> projectName;
        juce::CachedValue<juce::String> version;
        juce::CachedValue<juce::String> projectVersion;
        juce::CachedValue<juce::String> tags;

        JUCE_DECLARE_NON_COPYABLE (Data)
    };

    // Not usable until initialise() has run. The audio formats are JUCE's
    // basic ones (the lossless sample format joins them with the codec).
    Expansion (ResourceServices* services, const juce::File& rootFolder);

    // Writes the metadata back first when the folder still holds
    // "expansion_info.xml" (so changes of the tree are kept).
    ~Expansion() override;

    // Reads the metadata again ("expansion_info.xml", or the defaults when
    // it is missing or no XML), writes it back (file-based folders only),
    // creates the missing sub-folders ("Samples"; for type 0 also the other
    // six), rebuilds the sub-folder list with its link redirects and loads
    // every sample map and MIDI file of the folders. Repeatable. Folder
    // failures are not reported; the result is always ok here.
    virtual juce::Result initialise();

    // 0 (FileBased) here.
    virtual int getExpansionType() { return FileBased; }

    // Writes the expansion's package file from the instrument that is loaded
    // in the engine (the product's class does; this one has no package and
    // fails).
    virtual juce::Result writeInfoFile();

    // The project's embedded network of that id (file-based expansions
    // carry none of their own).
    juce::ValueTree getEmbeddedNetwork (const juce::String& id) override;

    juce::File getRootFolder() override { return root; }

    // AdditionalSourceCode, Images, AudioFiles, SampleMaps, MidiFiles,
    // Samples, UserPresets.
    juce::Array<SubDirectories> getSubDirectoryIds() const override;

    // A reference to the file at the relative path in the type's folder.
    PoolReference createReferenceForFile (const juce::String& relativePath, SubDirectories type);

    // "{EXP::" + Name + "}" (an empty name before the first initialise).
    juce::String getWildcard() const;

    // The metadata tree (invalid before the first initialise).
    juce::ValueTree getPropertyTree() const;

    // A property of the metadata as text; empty without metadata or property.
    juce::String getProperty (const juce::Identifier& id) const;

    // The Name text (empty without metadata).
    juce::String getName() const { return getProperty ("Name"); }

    // How many users keep the expansion in use; a user preset saved while it
    // is not zero names the expansion as required. Starts at zero. Any
    // thread.
    int getNumActiveReferences() const noexcept { return numActiveReferences.load(); }
    void addActiveReference() noexcept { ++numActiveReferences; }
    void removeActiveReference() noexcept
    {
        for (auto n = numActiveReferences.load(); n > 0 && ! numActiveReferences.compare_exchange_weak (n, n - 1);)
            ;
    }

    juce::AudioFormatManager& getAudioFormatManager() noexcept { return formatManager; }

    // Writes the metadata to "expansion_info.xml" unless the folder holds
    // "info.vxi" or is no folder. The text goes through a temporary file that
    // replaces the old one.
    void saveExpansionInfoFile();

    //==========================================================================
    // The tree of the root's "expansion_info.xml" (its element name kept), or
    // a new "ExpansionInfo" tree when the file is missing, a folder, empty or
    // no XML that the checked reader accepts (ValueTreeReader::readXml).
    static juce::ValueTree loadInfoTree (const juce::File& rootFolder);

    // Whether the file's first byte is "<" (XML rather than a binary tree).
    static bool isXmlInfoFile (const juce::File& file);

    // An info file's tree through the checked reader: as XML when
    // isXmlInfoFile, else as a binary tree. Invalid when the file cannot be
    // opened or read.
    static juce::ValueTree readInfoFile (const juce::File& file);

    // 1 for a folder with the file "info.vxi", else 0 with the file
    // "expansion_info.xml", else 3.
    static int getExpansionTypeFromFolder (const juce::File& rootFolder);

    // "FileBased", "Intermediate", or empty for any other number.
    static juce::String getExpansionTypeName (int type);

    // "info.vxi" for 1, "expansion_info.xml" for every other number.
    static juce::String getInfoFileForType (int type);

    // String::compare of the two Name texts.
    static int compareByName (const Expansion& a, const Expansion& b);

protected:
    const juce::File root;

    // Replaces the metadata.
    void setData (std::unique_ptr<Data> newData);

    // Creates the type's folder in the root folder when it is not a folder.
    void createSubFolder (SubDirectories type);

private:
    mutable juce::CriticalSection dataLock;
    std::unique_ptr<Data> data;
    juce::AudioFormatManager formatManager;
    std::atomic<int> numActiveReferences { 0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (Expansion)
    JUCE_DECLARE_NON_COPYABLE (Expansion)
};

} // namespace vantor

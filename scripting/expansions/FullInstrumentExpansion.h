#pragma once

// FullInstrumentExpansion: the product's expansion class; the expansion
// handler creates one for every expansion folder. Every library is a whole
// instrument: while it is the current expansion its module tree replaces
// the product's preset; when none is current the product's preset comes
// back (DefaultHandler). Its type is the folder's (1 for a folder with
// "info.vxi", 0 for one with "expansion_info.xml", 3 for neither); a
// file-based folder (0) behaves as the base class says.
//
// The package "info.vxi": one tree "FullData" (binary, or XML when the file
// starts with "<"), whose children are, in the order the export writes them:
//   "ExpansionInfo"  the metadata (Name and the rest), plain properties
//   "HeaderData"     "Fonts" (zstd without dictionary of the binary custom
//                    font tree) and "Icon" (the raw bytes of a PNG)
//   "Scripts"        one "Script" per script module: "Hash" (the key of the
//                    module's ID, getScriptKey) and "Data" (zstd with the
//                    script dictionary of its script text)
//   "Preset"         "Data": zstd with the preset dictionary of the binary
//                    module tree, every "Script" property replaced by its key
//   "UserPresets"    "Data": zstd with the user-preset dictionary of a preset
//                    collection (UserPresetFiles)
//   "PoolData"       one child per pool, "AdditionalSourceCode", "AudioFiles",
//                    "Images", "MidiFiles", "SampleMaps", each with "Data":
//                    the pool archive as its data provider writes it
//   "Networks"       "Data": zstd without dictionary of a tree of DSP
//                    networks, each with its "ID" (read, never written here)
//   "WebViewResources" the web views' embedded resources, one child per
//                    view (read, never written here): the content load
//                    hands it to MainController::restoreWebResources after
//                    the pools
// Every "Data" is JUCE's MemoryBlock text form (byte count, ".", JUCE's own
// six-bit alphabet). A reader looks children up by type; a missing child
// skips its part.
//
// The package is a downloaded or copied file: the trees go through the
// checked reader, every frame through the compressor's content-size cap, and
// a "Data" count may exceed what its text carries by at most a few bytes
// (decodeData). A part that is refused fails the initialisation with "Error
// parsing vxi file" and the content load with "Can't parse ValueTree".
//
// Life of a packaged expansion: initialise reads the header only (metadata,
// networks, the icon, which the image pool serves at once through
// PublicIconProvider); nothing else is decoded. The first activation (the
// expansion became current) decodes the content on the sample-loading thread
// (fonts, preset, scripts, the restore of metadata, user presets and pools)
// and loads the preset into the module tree; later activations load the
// stored copy again. Both loads go through the controller's
// loadPresetContainer: only a "Processor" tree of the type "SynthChain" (or
// an "extended_snippet") replaces the module tree; a package without a
// preset shows the message window "No valid container" (on the message
// thread, through the expansion handler's window) when it is decoded. A content load that fails is tried again at the next
// activation. Every job that loads a tree checks, on the thread where it
// runs, that its expansion is still the current one and otherwise does
// nothing, so a job queued for a library that has meanwhile been replaced
// never overrides the newer one. While an offline render runs, a tree's load
// (a library's or the product preset's) waits: its job runs again once the
// render has ended.
//
// The export (writeInfoFile) writes the package from the instrument that is
// loaded in the engine, through a temporary file that replaces "info.vxi"
// only when everything was written; a failure keeps the old file and returns
// its text. Its steps are reported to the expansion handler's listeners as
// non-critical messages.
//
// Threads: initialise, the export and the activation callback where the
// expansion handler runs (normally the message thread); the content load and
// the restore on the sample-loading thread (the jobs of the activation);
// the icon provider and getEmbeddedNetwork on the thread that loads
// resources. The preset copy, the networks, the metadata and the flags are
// guarded, so these may overlap. The pools are not (a pool serves one thread
// at a time): the content load replaces the image pool's provider and
// restores every pool, so this library's resources are loaded on the
// sample-loading thread, or while no content load runs.

#include "core/files/ExpansionHandler.h"
#include "core/pools/PoolBase.h"
#include "frontend/controller/ControlledObject.h"
#include "frontend/threads/Dispatchable.h"

#include <atomic>
#include <memory>

namespace vantor
{

class MainController;

//==============================================================================
// The data provider of a packaged expansion's image pool until its content
// is loaded: it serves the icon ("Icon.png" after the reference's "}", in
// any letter case, or without a wildcard) and nothing else.
class PublicIconProvider : public PoolBase::DataProvider
{
public:
    PublicIconProvider (PoolBase* pool, const juce::MemoryBlock& iconData);

    juce::MemoryInputStream* createInputStream (const juce::String& referenceString) override;

    static bool isIconReference (const juce::String& referenceString);

private:
    const juce::MemoryBlock iconData;
};

//==============================================================================
class FullInstrumentExpansion : public Expansion,
                                public ExpansionHandler::Listener,
                                public Dispatchable
{
public:
    //==========================================================================
    // The product's preset to go back to while no expansion is current. The
    // main controller owns one; a new one replaces (and destroys) the old.
    // It is "on default" while the module tree shows its preset: an
    // expansion becoming current clears that; clearing the current
    // expansion while it is clear loads the preset again (once) on the
    // sample-loading thread, unless an expansion is current again by the
    // time the job runs. Until that job has run the tree may still show the
    // cleared library (isReloadPending).
    class DefaultHandler : public ControlledObject,
                           public ExpansionHandler::Listener
    {
    public:
        DefaultHandler (MainController* mc, const juce::ValueTree& defaultPreset);
        ~DefaultHandler() override;

        void currentExpansionChanged (Expansion* current) override;

        bool isOnDefault() const noexcept { return state->onDefault.load(); }

        // Whether the reload of the preset is queued and has not run yet:
        // the module tree may still show the library that was cleared.
        bool isReloadPending() const noexcept { return state->reloadPending.load(); }

        const juce::ValueTree& getDefaultPreset() const noexcept { return defaultPreset; }

    private:
        const juce::ValueTree defaultPreset;

        // Shared with the queued job, which may outlive the handler.
        struct State
        {
            std::atomic<bool> onDefault { true };
            std::atomic<bool> reloadPending { false };
        };

        const std::shared_ptr<State> state;

        JUCE_DECLARE_NON_COPYABLE (DefaultHandler)
    };

    // The project's export settings ("EmbedUserPresets", "EmbedImageFiles",
    // "EmbedAudioFiles"); all off unless the exporting tool sets them.
    struct ExportSettings
    {
        bool embedUserPresets = false;
        bool embedImageFiles = false;
        bool embedAudioFiles = false;
    };

    // The slack that decodeData allows a "Data" count beyond its text.
    static constexpr size_t dataCountSlack = 8;

    FullInstrumentExpansion (MainController* mc, const juce::File& rootFolder);
    ~FullInstrumentExpansion() override;

    //==========================================================================
    // Packaged (type 1): reads the package's header (see the class comment);
    // "Error parsing vxi file" when the package or a header part cannot be
    // read. Registers the expansion as a listener of the expansion handler.
    // Other types: the base class's initialise.
    juce::Result initialise() override;

    // The folder's type.
    int getExpansionType() override { return getExpansionTypeFromFolder (root); }

    // File-based: the base class's list. Otherwise UserPresets (when that
    // folder exists) and Samples.
    juce::Array<SubDirectories> getSubDirectoryIds() const override;

    // A packaged expansion's network of that "ID" (invalid when it has none);
    // a file-based one asks the project, as the base class does.
    juce::ValueTree getEmbeddedNetwork (const juce::String& id) override;

    // The package file of that type ("info.vxi" for 1, else
    // "expansion_info.xml") read through the checked reader as XML or binary
    // tree; invalid when it cannot be read.
    juce::ValueTree readPackageTree (int type) const;

    // Whether a package file would initialise (its tree and header parts
    // read as initialise reads them): "Error parsing vxi file" otherwise.
    // Any thread.
    static juce::Result checkPackageFile (const juce::File& packageFile);

    //==========================================================================
    // Decodes the instrument from the package (fonts, preset, scripts, then
    // restoreFromPackage); "Can't parse ValueTree" when the package or one
    // of its parts cannot be read. A refused font, preset or script part
    // changes nothing; a refused pool or user-preset part fails in the
    // restore, once the preset copy and the image pool's provider have been
    // replaced (the content counts as not loaded, and the next activation
    // decodes it again). The sample-loading thread.
    juce::Result loadContent();

    // Metadata, user presets (extractUserPresets without force) and pools
    // from a package tree; a tree without children fails.
    juce::Result restoreFromPackage (const juce::ValueTree& package);

    // One pool of the type from the package's "PoolData" child (a missing
    // child restores an empty pool). False when its "Data" is refused.
    bool restorePool (const juce::ValueTree& poolData, SubDirectories type);

    // Writes the package's user presets into root/"UserPresets" when that
    // folder does not exist (or always with force); a collection without
    // presets creates nothing. False when the part is refused.
    bool extractUserPresets (const juce::ValueTree& package, bool force);

    // Whether the content has been loaded since the last initialise.
    bool isContentLoaded() const noexcept { return contentLoaded.load(); }

    // A deep copy of the decoded preset (invalid before the content load).
    juce::ValueTree getPresetCopy() const;

    //==========================================================================
    // The export (see the class comment).
    juce::Result writeInfoFile() override;

    // The pools and the user presets of the export: the pools load their
    // folders (in project-export mode: the MIDI files, and the project's
    // images and audio files when those are embedded), then every pool's
    // archive becomes a child of "PoolData"; the user presets follow when
    // they are embedded. Fails when a pool archive cannot be written.
    juce::Result addPoolsToPackage (juce::ValueTree& package, bool isProjectExport);

    // In project-export mode the icon is the project's "{PROJECT_FOLDER}
    // Icon.png" and the project's pools fill the expansion's.
    void setProjectExport (bool shouldExportProject) noexcept { projectExport = shouldExportProject; }
    void setExportSettings (const ExportSettings& s) noexcept { exportSettings = s; }

    // "<count> <word>[s] found." to the handler's listeners (not critical).
    static void reportCount (ExpansionHandler& handler, int count, const juce::String& word);

    //==========================================================================
    // The activation: see the class comment. Nothing happens for another
    // expansion. A list change while this expansion is current activates it
    // too.
    void currentExpansionChanged (Expansion* current) override;

    //==========================================================================
    // The key of a script module's ID: JUCE's String::hashCode (key * 31 +
    // code point for every character, 32 bits with wrap-around).
    static int getScriptKey (const juce::String& id) noexcept;

    // The bytes of the node's "Data": false when the text is refused (no
    // ".", a foreign character, a count beyond what the text carries plus
    // dataCountSlack). A missing node or text gives an empty block.
    static bool decodeData (const juce::ValueTree& node, juce::MemoryBlock& bytes);

    // Whether the product treats every library as a whole instrument (its
    // expansion type is "Full"); always true in this product.
    static bool isFullExpansion();

    // The current expansion as a full instrument, or null.
    static FullInstrumentExpansion* currentFullExpansion (MainController* mc);

    // Makes a new default handler for the preset the controller's one (full
    // expansions only).
    static void installDefaultPreset (MainController* mc, const juce::ValueTree& preset);

    // The same with `preset` itself kept, not a copy: a tree that nothing
    // writes while the controller lives (the process's product preset),
    // shared by instances that only read it (copied before each load).
    static void installSharedDefaultPreset (MainController* mc, const juce::ValueTree& preset);

    // The controller's default handler, or null.
    static DefaultHandler* getDefaultHandler (MainController* mc);

private:
    // The package tree and the header parts that initialise takes from it.
    struct Header
    {
        juce::ValueTree package;
        juce::ValueTree networks;
        juce::MemoryBlock icon;
    };

    static juce::Result readHeader (const juce::File& packageFile, Header& header);

    // Whether this expansion is the handler's current one.
    bool isCurrent() const;

    // The content-load job, and the load of the stored copy through the
    // controller's loadPresetContainer; both do nothing unless this
    // expansion is current when they run. The tree's load answers Pending
    // while an offline render runs (its job runs again).
    void runContentLoad();
    void loadPresetCopy (const juce::ValueTree& copy);

    MainController* const controller;
    ExpansionHandler* const handler;

    std::atomic<bool> contentLoaded { false };
    bool projectExport = false;
    ExportSettings exportSettings;

    mutable juce::CriticalSection treeLock;
    juce::ValueTree preset;
    juce::ValueTree networks;

    JUCE_DECLARE_NON_COPYABLE (FullInstrumentExpansion)
};

} // namespace vantor

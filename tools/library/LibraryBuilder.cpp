#include "tools/library/LibraryBuilder.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/ChildFiles.h"
#include "core/files/ExpansionHandler.h"
#include "core/pools/PoolCollection.h"
#include "core/pools/PoolReference.h"
#include "core/tree/ModulatorSynthChain.h"
#include "frontend/FrontendProcessor.h"
#include "frontend/LockHelpers.h"
#include "project/EmbeddedProject.h"
#include "scripting/expansions/FullInstrumentExpansion.h"
#include "tools/embedded_project/JsonTree.h"
#include "tools/library/ModuleTreeCheck.h"

#include <memory>

namespace vantor::harness
{

namespace
{

// The resource folders of the input and the library's folders they become.
struct ResourceFolder
{
    juce::File LibraryBuilder::Input::*source;
    FileHandlerBase::SubDirectories type;
    const char* option;
};

constexpr ResourceFolder resourceFolders[] = {
    { &LibraryBuilder::Input::sampleMaps, FileHandlerBase::SampleMaps, "sample maps" },
    { &LibraryBuilder::Input::audioFiles, FileHandlerBase::AudioFiles, "audio files" },
    { &LibraryBuilder::Input::images, FileHandlerBase::Images, "images" },
    { &LibraryBuilder::Input::midiFiles, FileHandlerBase::MidiFiles, "MIDI files" },
    { &LibraryBuilder::Input::userPresets, FileHandlerBase::UserPresets, "user presets" },
};

// Sample maps are pool items, never files of the library: this provider
// hands the sample-map pool the maps of the library's folder by their
// references ("{EXP::<Name>}" + path), encoded as the pool stores them, so
// that the export writes them into the package.
class SampleMapFolderProvider : public PoolBase::DataProvider
{
public:
    SampleMapFolderProvider (PoolBase* pool, const juce::File& mapFolder, const juce::String& libraryWildcard)
        : DataProvider (pool), folder (mapFolder), wildcard (libraryWildcard)
    {
    }

    juce::MemoryInputStream* createInputStream (const juce::String& referenceString) override
    {
        if (! referenceString.startsWith (wildcard))
            return nullptr;

        const auto file = ChildFiles::getChildFileInside (folder, referenceString.substring (wildcard.length()), false);
        const auto map = file.existsAsFile() ? ValueTreeReader::readXmlFile (file) : juce::ValueTree();

        if (! map.isValid())
            return nullptr;

        juce::MemoryOutputStream item;
        getCompressor()->write (item, map, file);
        return new juce::MemoryInputStream (item.getMemoryBlock(), true);
    }

private:
    const juce::File folder;
    const juce::String wildcard;
};

// Prints the export's steps.
struct ReportForwarder : public ExpansionHandler::Listener
{
    explicit ReportForwarder (std::function<void (const juce::String&)> f) : report (std::move (f)) {}

    void logMessage (const juce::String& message, bool) override
    {
        if (report)
            report (message);
    }

    std::function<void (const juce::String&)> report;
};

// The product's instance with the preset's module tree.
juce::Result buildInstance (const juce::ValueTree& preset, const juce::String& source, std::unique_ptr<FrontendProcessor>& result)
{
    auto project = EmbeddedProject::open();

    if (project.result.failed())
        return juce::Result::fail ("The product could not be started: " + project.result.getErrorMessage());

    project.preset = juce::ValueTree();
    std::unique_ptr<FrontendProcessor> processor (FrontendProcessor::create (std::move (project)));

    auto* root = processor->getRootChain();
    root->setId (preset.getProperty ("ID").toString());

    try
    {
        processor->buildModuleTree (preset);
    }
    catch (...)
    {
        return juce::Result::fail ("The preset " + source + " could not be built: " + LockHelpers::getCurrentExceptionText());
    }

    if (const auto missing = findModuleNotBuilt (preset, *root); missing.isValid())
        return juce::Result::fail ("The preset " + source + " names the module \"" + missing["ID"].toString()
                                   + "\" of the type \"" + missing["Type"].toString() + "\", which the product cannot create");

    result = std::move (processor);
    return juce::Result::ok();
}

// A file-based library below the instance's expansion folder with copies of
// the resource folders; removed when this goes.
struct StagedLibrary
{
    ~StagedLibrary()
    {
        if (root != juce::File())
            root.deleteRecursively();
    }

    juce::Result create (ExpansionHandler& handler, const LibraryBuilder::Input& input)
    {
        const auto expansionFolder = handler.getExpansionFolder();

        if (expansionFolder == juce::File() || ! expansionFolder.createDirectory())
            return juce::Result::fail ("The expansion folder of the working instance could not be made");

        const auto folder = expansionFolder.getChildFile (input.name);

        if (folder.exists())
            return juce::Result::fail ("The working folder " + folder.getFullPathName() + " exists already");

        if (const auto r = folder.createDirectory(); r.failed())
            return juce::Result::fail ("The working folder could not be made: " + r.getErrorMessage());

        root = folder;

        juce::ValueTree info ("ExpansionInfo");
        info.setProperty ("Name", input.name, nullptr);

        if (! root.getChildFile ("expansion_info.xml").replaceWithText (info.toXmlString()))
            return juce::Result::fail ("The working library's metadata could not be written");

        for (const auto& r : resourceFolders)
        {
            const auto& source = input.*(r.source);

            if (source == juce::File())
                continue;

            const auto target = root.getChildFile (FileHandlerBase::getSubDirectoryName (r.type));

            if (! source.copyDirectoryTo (target))
                return juce::Result::fail ("The " + juce::String (r.option) + " of " + source.getFullPathName() + " could not be copied");
        }

        return juce::Result::ok();
    }

    juce::File root;
};

// Every sample map of the library's folder into its sample-map pool.
void loadSampleMaps (FullInstrumentExpansion& library)
{
    const auto folder = library.getSubDirectory (FileHandlerBase::SampleMaps);
    auto& pool = library.getPoolCollection()->getSampleMapPool();

    pool.setDataProvider (new SampleMapFolderProvider (&pool, folder, library.getWildcard()));

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*.xml", juce::File::FollowSymlinks::no))
    {
        const auto path = file.getRelativePathFrom (folder).replace ("\\", "/");
        pool.loadFromReference (PoolReference (library.getResourceServices(), library.getWildcard() + path, FileHandlerBase::SampleMaps),
                                PoolBase::FindOrLoadKeep);
    }
}

juce::Result replaceWithCopy (const juce::File& source, const juce::File& target)
{
    if (const auto r = target.getParentDirectory().createDirectory(); r.failed())
        return juce::Result::fail ("The folder " + target.getParentDirectory().getFullPathName() + " could not be made: " + r.getErrorMessage());

    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    if (! source.copyFileTo (temporary.getFile()) || temporary.getFile().getSize() != source.getSize())
        return juce::Result::fail ("The package could not be written to " + target.getParentDirectory().getFullPathName());

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("The package could not replace " + target.getFullPathName());

    return juce::Result::ok();
}

} // namespace

//==============================================================================
juce::Result LibraryBuilder::readPreset (const juce::File& file, juce::ValueTree& preset)
{
    preset = {};

    if (! file.existsAsFile())
        return juce::Result::fail ("The preset " + file.getFullPathName() + " does not exist");

    if (file.hasFileExtension (".json"))
    {
        if (auto r = JsonTree::readFile (file, "Processor", preset); r.failed())
            return r;
    }
    else if (file.hasFileExtension (".xml"))
    {
        preset = ValueTreeReader::readXmlFile (file);

        if (! preset.isValid())
            return juce::Result::fail ("The preset " + file.getFullPathName() + " is no XML form of a value tree");
    }
    else
    {
        return juce::Result::fail ("The preset " + file.getFullPathName() + " is neither a .json nor an .xml file");
    }

    if (! preset.hasType ("Processor") || preset["Type"].toString() != "SynthChain")
    {
        preset = {};
        return juce::Result::fail ("The preset " + file.getFullPathName() + " is no module tree: its root must be a \"Processor\" of the type \"SynthChain\"");
    }

    return juce::Result::ok();
}

juce::Result LibraryBuilder::checkInput (const Input& input)
{
    if (! ExpansionHandler::isPlainFolderName (input.name))
        return juce::Result::fail ("The name " + input.name.quoted() + " is no plain folder name");

    for (const auto& r : resourceFolders)
    {
        const auto& folder = input.*(r.source);

        if (folder != juce::File() && ! folder.isDirectory())
            return juce::Result::fail ("The folder of " + juce::String (r.option) + " " + folder.getFullPathName() + " does not exist");
    }

    return juce::Result::ok();
}

juce::Result LibraryBuilder::buildPackage (const Input& input, const juce::File& outputFolder, juce::File& package)
{
    package = juce::File();

    if (const auto r = checkInput (input); r.failed())
        return r;

    juce::ValueTree preset;

    if (const auto r = readPreset (input.preset, preset); r.failed())
        return r;

    // Declared before the instance: the working folder goes once the
    // instance let go of it.
    StagedLibrary staged;
    std::unique_ptr<FrontendProcessor> processor;

    if (const auto r = buildInstance (preset, input.preset.getFullPathName(), processor); r.failed())
        return r;

    auto& handler = processor->getExpansionHandler();

    if (const auto r = staged.create (handler, input); r.failed())
        return r;

    handler.scanExpansionFolder();

    auto* library = dynamic_cast<FullInstrumentExpansion*> (handler.getExpansionFromName (input.name));

    if (library == nullptr)
        return juce::Result::fail ("The working library " + input.name.quoted() + " could not be opened: "
                                   + (handler.getNumPendingExpansions() > 0 ? "its folder was refused" : "it was not found"));

    loadSampleMaps (*library);

    FullInstrumentExpansion::ExportSettings settings;
    settings.embedUserPresets = input.userPresets != juce::File();
    library->setExportSettings (settings);

    ReportForwarder forwarder (input.report);
    handler.addListener (&forwarder);
    const auto exported = library->writeInfoFile();
    handler.removeListener (&forwarder);

    if (exported.failed())
        return juce::Result::fail ("The library could not be exported: " + exported.getErrorMessage());

    const auto target = outputFolder.getChildFile (input.name).getChildFile ("info.vxi");

    if (const auto r = replaceWithCopy (staged.root.getChildFile ("info.vxi"), target); r.failed())
        return r;

    package = target;
    return juce::Result::ok();
}

} // namespace vantor::harness

#include "project/EmbeddedProject.h"

#include "core/files/FileHandlerBase.h"
#include "core/files/FrontendHandler.h"
#include "core/pools/PoolCollection.h"
#include "core/pools/ProcessWide.h"
#include "project/DictionaryProviders.h"
#include "project/EmbeddedData.h"
#include "scripting/presets/UserPresetFiles.h"
#include "ui/infrastructure/InterfaceFonts.h"

#include <mutex>

namespace vantor
{

namespace
{

std::unique_ptr<juce::InputStream> openBlob (FileHandlerBase::SubDirectories type)
{
    return std::unique_ptr<juce::InputStream> (EmbeddedData::getStream (type));
}

juce::MemoryBlock readBlob (FileHandlerBase::SubDirectories type)
{
    juce::MemoryBlock bytes;

    if (auto stream = openBlob (type))
        stream->readIntoMemoryBlock (bytes);

    return bytes;
}

template <typename Provider>
juce::Result expandTree (const juce::MemoryBlock& bytes, const juce::Identifier& expectedType, juce::ValueTree& target)
{
    zstd::ZCompressor<Provider> compressor;
    juce::ValueTree tree;
    const auto result = compressor.expand (bytes, tree);

    if (result.failed())
        return juce::Result::fail ("The embedded " + expectedType.toString() + " tree could not be expanded: " + result.getErrorMessage());

    if (! tree.hasType (expectedType))
        return juce::Result::fail ("The embedded " + expectedType.toString() + " tree has the type " + tree.getType().toString());

    target = tree;
    return juce::Result::ok();
}

// The two trees expanded once per process: the blobs are part of the
// binary and never change, so no later instance expands and reads them
// again. The preset is copied for each instance (its module tree is
// restored from it, and parts of it are kept and changed by the modules),
// and the tree itself is every instance's default preset (read only);
// the external files are only read (the scripts' texts, the fonts' bytes,
// the networks, which are copied before they are built), so every instance
// shares the one tree, which nothing changes after its expansion.
struct ExpandedTrees
{
    ExpandedTrees()
    {
        presetResult = expandTree<PresetDictionaryProvider> (readBlob (FileHandlerBase::Presets), "Processor", preset);
        externalFilesResult = expandTree<JavascriptDictionaryProvider> (readBlob (FileHandlerBase::Scripts), "ExternalFiles", externalFiles);

        // The fonts' bytes stay where they are until the process ends: the
        // instances' controllers find their typefaces by address.
        for (const auto& font : externalFiles.getChildWithName ("CustomFonts"))
            if (const auto* data = font.getProperty ("Data").getBinaryData())
                MeasuredTypefaces::markLastingData (data->getData(), data->getSize());
    }

    juce::ValueTree preset, externalFiles;
    juce::Result presetResult = juce::Result::ok(), externalFilesResult = juce::Result::ok();
};

// The trees for one instance, under the lock (the first call expands them
// while later ones wait).
void copyExpandedTrees (EmbeddedProject& project, bool copyPreset, juce::Result& presetResult, juce::Result& externalFilesResult)
{
    static std::mutex lock;
    const std::lock_guard<std::mutex> sl (lock);
    auto& trees = ProcessWide<ExpandedTrees>::get();
    ProcessWide<ExpandedTrees>::keepUntilExit();

    presetResult = trees.presetResult;
    externalFilesResult = trees.externalFilesResult;
    if (copyPreset && trees.preset.isValid())
        project.replacePreset (trees.preset);

    project.externalFiles = trees.externalFiles;
}

} // namespace

EmbeddedProject EmbeddedProject::open (PresetCopy presetCopy)
{
    EmbeddedProject project;

    auto note = [&project] (const juce::Result& r)
    {
        if (r.failed() && project.result.wasOk())
            project.result = r;
    };

    auto presetResult = juce::Result::ok(), externalFilesResult = juce::Result::ok();
    copyExpandedTrees (project, presetCopy == PresetCopy::made, presetResult, externalFilesResult);
    note (presetResult);

    project.imagePool = openBlob (FileHandlerBase::Images);
    project.audioFilePool = openBlob (FileHandlerBase::AudioFiles);
    project.sampleMapPool = openBlob (FileHandlerBase::SampleMaps);
    project.midiFilePool = openBlob (FileHandlerBase::MidiFiles);

    note (externalFilesResult);

    const auto seed = readBlob (FileHandlerBase::UserPresets);
    seedUserPresetFolder (seed.getData(), seed.getSize());

    return project;
}

void EmbeddedProject::replacePreset (const juce::ValueTree& source)
{
    preset = source.isValid() ? source.createCopy() : juce::ValueTree();
    presetSource = source;
    presetCopy = preset;
}

void EmbeddedProject::restorePools (PoolCollection& pools)
{
    auto restore = [] (PoolBase* pool, std::unique_ptr<juce::InputStream>& stream)
    {
        if (pool != nullptr && stream != nullptr)
            pool->getDataProvider()->restorePool (stream.release());
    };

    restore (pools.getPoolBase (FileHandlerBase::Images), imagePool);
    restore (pools.getPoolBase (FileHandlerBase::AudioFiles), audioFilePool);
    restore (pools.getPoolBase (FileHandlerBase::SampleMaps), sampleMapPool);
    restore (pools.getPoolBase (FileHandlerBase::MidiFiles), midiFilePool);
}

void seedUserPresetFolder (const void* data, size_t numBytes)
{
    // Without an application-data folder there is nowhere to seed.
    const auto folder = FrontendHandler::getUserPresetDirectory();

    if (folder == juce::File() || folder.exists())
        return;

    if (! folder.createDirectory())
        return;

    if (data == nullptr || numBytes == 0)
        return;

    zstd::ZCompressor<UserPresetDictionaryProvider> compressor;
    juce::ValueTree collection;

    if (compressor.expand (juce::MemoryBlock (data, numBytes), collection).failed())
        return;

    UserPresetFiles::extractPresetCollection (collection, folder);
}

} // namespace vantor

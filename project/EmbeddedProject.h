#pragma once

// Opening the product's embedded project (EmbeddedData.h), in the order in
// which plug-in creation needs it:
//   1. the product preset, expanded with the preset dictionary;
//   2. streams over the image, audio-file, sample-map and MIDI-file pools,
//      not read here (the pools take them over, restorePools);
//   3. the external files, expanded with the script dictionary;
//   4. the user-preset seed, handed to seedUserPresetFolder.
//
// Threads: the thread that creates the plug-in (normally the message
// thread). seedUserPresetFolder touches only the file system.

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace vantor
{

class PoolCollection;

struct EmbeddedProject
{
    // Whether open copies the product preset for the instance: a maker that
    // puts a preset of its own in its place (skipped) leaves `preset`
    // invalid and saves a copy it would throw away; a failed expansion still
    // fails `result`.
    enum class PresetCopy
    {
        made,
        skipped
    };

    // Runs the steps above. A blob that cannot be expanded leaves its tree
    // invalid and makes `result` fail with a text naming it; the other steps
    // still run.
    static EmbeddedProject open (PresetCopy presetCopy = PresetCopy::made);

    // Hands the pool streams to the pools of the collection, in the order
    // images, audio files, sample maps, MIDI files; each pool owns its stream
    // from then on. A stream that is null leaves its pool as it is.
    void restorePools (PoolCollection& pools);

    // Puts a copy of `source` in place of the product preset. The instance
    // goes back to `source` itself when no library is current (its default
    // preset), instead of keeping a second copy of its own: nothing may
    // write `source` while instances made from this project live.
    void replacePreset (const juce::ValueTree& source);

    // The instance's default preset when `preset` is still the copy that
    // open (PresetCopy::made) or replacePreset made and holds what its
    // source holds (that unchanged source, shared and read only); invalid
    // when `preset` was replaced or edited since, whose copy the instance
    // then keeps. The comparison walks the tree without allocating.
    // (Inline: code that makes processors links without the embedded data.)
    juce::ValueTree getSharedDefaultPreset() const
    {
        return preset.isValid() && preset == presetCopy && preset.isEquivalentTo (presetSource) ? presetSource : juce::ValueTree();
    }

    juce::ValueTree preset;        // "Processor": the module tree
    std::unique_ptr<juce::InputStream> imagePool, audioFilePool, sampleMapPool, midiFilePool;
    // "ExternalFiles": one tree for the process, shared by every instance
    // and read only. A part that an instance changes is copied first.
    juce::ValueTree externalFiles;
    juce::Result result = juce::Result::ok();

private:
    // The tree `preset` was copied from, and that copy (compared by
    // identity: a maker that assigns another tree to `preset` no longer
    // matches it; one that edits the copy in place is caught by content).
    juce::ValueTree presetSource, presetCopy;
};

// Seeds the product's user-preset folder (the application-data folder +
// "User Presets", FrontendHandler::getUserPresetDirectory) from the embedded user-preset seed: when the folder exists
// nothing happens; otherwise it is created, the seed's "UserPresets"
// collection is expanded with the user-preset dictionary and its presets are
// written into it (UserPresetFiles::extractPresetCollection, which keeps
// every name inside the folder). The product's seed holds no presets, so a
// first start creates only the empty folder. Failures are silent.
void seedUserPresetFolder (const void* data, size_t numBytes);

} // namespace vantor

// The file player and the granulator made from stored network trees: the
// build each network's polyphony picks, the stored parameters and the
// module's audio file that their slots bind.

#include "nodes/generators/FilePlayer.h"
#include "nodes/generators/Granulator.h"
#include "nodes/graph/DataWrapper.h"
#include "tests/nodes/generators/GeneratorTestSupport.h"
#include "tests/support/files/AudioFileFixtures.h"

#include <gtest/gtest.h>

namespace nodalis
{
namespace
{

using namespace nodalis::test;
using namespace vantor::test;

// A module with audio files only.
struct FileHolder : public ostrin::ExternalDataHolderWithForcedUpdate
{
    // Audio files are the one type with a count above zero, which matches the getters below that
    // return null for the other types.
    int getNumDataObjects (DataType t) const override { return t == DataType::AudioFile ? files.size() : 0; }
    vantor::Table* getTable (int) override { return nullptr; }
    vantor::SliderPackData* getSliderPack (int) override { return nullptr; }
    // An index past the end gives null, since the array's operator[] checks its range.
    vantor::MultiChannelAudioBuffer* getAudioFile (int index) override { return files[index].get(); }
    vantor::FilterDataObject* getFilterData (int) override { return nullptr; }
    vantor::SimpleRingBuffer* getDisplayBuffer (int) override { return nullptr; }
    bool removeDataObject (DataType, int) override { return true; }

    // Holds a reference to each file, so the raw pointers handed out by getAudioFile stay valid as
    // long as this holder lives.
    juce::ReferenceCountedArray<vantor::MultiChannelAudioBuffer> files;
};

// Appends one Parameter child per pair. A ValueTree is a handle to shared data, so passing it by
// value still changes the caller's tree; returning it just lets the calls nest.
juce::ValueTree withValues (juce::ValueTree t, std::initializer_list<std::pair<const char*, double>> values)
{
    auto list = t.getOrCreateChildWithName ("Parameters", nullptr);

    for (const auto& v : values)
    {
        juce::ValueTree p ("Parameter");
        p.setProperty ("ID", v.first, nullptr);
        p.setProperty ("Value", v.second, nullptr);
        list.appendChild (p, nullptr);
    }

    return t;
}

// The node's first audio-file slot bound to the module's file 0.
juce::ValueTree onModuleFile (juce::ValueTree t)
{
    juce::ValueTree slot ("AudioFile");
    slot.setProperty ("Index", 0, nullptr);
    slot.setProperty ("EmbeddedData", "", nullptr);
    juce::ValueTree files ("AudioFiles");
    files.appendChild (slot, nullptr);
    // The slot ends up at ComplexData > AudioFiles > AudioFile; an existing ComplexData child is
    // reused.
    t.getOrCreateChildWithName ("ComplexData", nullptr).appendChild (files, nullptr);
    return t;
}

// A network with both nodes in one chain, together with the module that owns their file. Both
// slots store index 0, so the two nodes share that file.
struct Host
{
    explicit Host (bool polyphonic, juce::ValueTree player, juce::ValueTree grains)
        : net (networkTree ("net", node ("root", "container.chain", { player, grains })), polyphonic, nullptr,
               [] (DspNetwork* n) -> NodeFactory* { return new core::Factory (n); }, nullptr, makeHolder())
    {
    }

    // Runs inside net's initialiser, so the file is already in the holder when the network
    // receives it.
    ostrin::ExternalDataHolder* makeHolder()
    {
        holder.files.add (embeddedFile (indexRamp (2, 1000), 48000.0).get());
        return &holder;
    }

    // Must stay declared before net: members are built in this order and destroyed in reverse, so
    // the holder is ready for makeHolder() and outlives the network.
    FileHolder holder;
    TestNetwork net;
};

TEST (AudioFilePlayersFromTrees, EachNetworkPicksItsBuildAndTheNodesRestoreParametersAndSlot)
{
    NodeTypeRegistry::Holder registry;

    for (auto polyphonic : { true, false })
    {
        SCOPED_TRACE (polyphonic ? "polyphonic" : "mono");

        Host host (polyphonic,
                   onModuleFile (withValues (node ("fp", "core.file_player"), { { "PlaybackMode", 2.0 }, { "RootFrequency", 220.0 },
                                                                              { "FreqRatio", 1.5 }, { "Gate", 1.0 } })),
                   onModuleFile (withValues (node ("gr", "core.granulator"), { { "GrainSize", 120.0 }, { "Density", 0.5 },
                                                                             { "Pitch", 2.0 }, { "Spread", 0.25 } })));

        auto* fp = host.net["fp"];
        auto* gr = host.net["gr"];
        // A missing node ends the test here, before the references below would dereference null.
        ASSERT_NE (fp, nullptr);
        ASSERT_NE (gr, nullptr);

        auto& fpOpaque = opaqueNodeOf (fp);
        auto& grOpaque = opaqueNodeOf (gr);
        EXPECT_EQ (fpOpaque.isPolyphonic(), polyphonic);
        // The granulator has a single build, so this holds in both passes.
        EXPECT_FALSE (grOpaque.isPolyphonic());
        EXPECT_EQ (fp->getNodeDescription(), "A simple file player with multiple playback modes");
        EXPECT_EQ (gr->getNodeDescription(), "A granular synthesiser");

        auto* file = host.holder.files[0].get();

        // Generic because file_player<256> and file_player<1> are unrelated types that share these
        // member names.
        auto checkPlayer = [&] (auto& player)
        {
            EXPECT_EQ (player.mode.load(), 2);
            EXPECT_EQ (player.rootFrequency.load(), 220.0);
            EXPECT_EQ (player.state[0].multiplier.load(), 1.5);
            // Compares addresses: the slot must refer to the module's own file object, not to
            // another one with equal content.
            EXPECT_EQ (player.externalData.obj, file);
            EXPECT_EQ (player.externalData.numSamples, 1000);
        };

        // The type given to wrappedObject has to match the build that the network picked.
        if (polyphonic)
            checkPlayer (wrappedObject<wrap::data<core::file_player<256>, data::dynamic::audiofile>> (fp));
        else
            checkPlayer (wrappedObject<wrap::data<core::file_player<1>, data::dynamic::audiofile>> (fp));

        auto& grains = wrappedObject<wrap::data<core::granulator, data::dynamic::audiofile>> (gr);
        EXPECT_EQ (grains.grainSize.load(), 120);
        EXPECT_EQ (grains.density.load(), 0.5);
        EXPECT_EQ (grains.pitch.load(), 2.0);
        // 0.25 is exact in binary, so the stored double and the float compare equal.
        EXPECT_EQ (grains.spread.load(), 0.25f);
        EXPECT_EQ (grains.externalData.obj, file);
        EXPECT_EQ (grains.fileSampleRate.load(), 48000.0);

        // The prepared network plays its file player at the file's rate.
        host.net->setNumChannels (2);
        host.net->prepareToPlay (44100.0, 256);

        if (! polyphonic)
        {
            auto& player = wrappedObject<wrap::data<core::file_player<1>, data::dynamic::audiofile>> (fp);
            // 48000 / 44100 is about 1.088 file samples per output sample.
            EXPECT_DOUBLE_EQ (player.rateRatio.load(), 48000.0 / 44100.0);
        }
    }
}

} // namespace
} // namespace nodalis

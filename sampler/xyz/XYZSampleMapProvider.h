#pragma once

// Multi-sample providers of audio-file slots (MultiChannelAudioBuffer's XYZ
// mode) that serve sample maps.
//
// XYZSampleMapProvider ("{XYZ::SampleMap}" + a sample-map id): the map is
// found in the sample-map pool of the reference's expansion, else the
// current expansion, else the project; each "sample" child becomes one zone
// whose sample is loaded through the controller's XYZ pool. Volume, pan,
// normalisation, pitch, sample range and loop crossfade are rendered into
// the zone's own copy of the sample (a sample in the pool is never changed,
// so zones that share it keep it as it is). A parse leaves the sample-map
// pool as it was.
//
// convertSampleMap is the conversion that the SFZ provider shares.
//
// Untrusted input: every stored number of a map is read through the checked
// reader (key and velocity bytes through SampleKeyRange); the sample range
// and the loop crossfade are limited to the loaded buffer, the number of
// zones to maxNumSamples.
//
// Threads: parse and the loaders run on the thread that loads the slot (the
// loading or message thread), never the audio thread.

#include "frontend/controller/ControlledObject.h"
#include "sampler/streaming/VlacMonolithInfo.h"
#include "ui/data/MultiChannelAudioBuffer.h"

namespace vantor
{

class MainController;

class XYZSampleMapProvider : public MultiChannelAudioBuffer::XYZProviderBase,
                             public ControlledObject
{
public:
    using SampleReference = MultiChannelAudioBuffer::SampleReference;
    using DataProvider = MultiChannelAudioBuffer::DataProvider;
    using XYZItem = MultiChannelAudioBuffer::XYZItem;

    // Loads files by sample reference: a reference of the samples category
    // (project or expansion folders, or an absolute path), read with the
    // basic audio formats.
    class FileBasedDataProvider : public DataProvider
    {
    public:
        explicit FileBasedDataProvider (MainController* mc);

        SampleReference::Ptr loadFile (const juce::String& referenceString) override;
        juce::String getAbsolutePath (const juce::String& referenceString) override;

    protected:
        MainController* const mc;
    };

    // Loads the samples of a monolith map from its monolith files, each
    // whole (the zone's range is cut when its properties are rendered); a
    // name that the monolith does not hold gives a failed sample ("not
    // found").
    class MonolithDataProvider : public DataProvider
    {
    public:
        // Finds the map's monolith in the sample pool or loads it from the
        // samples folder (of the current expansion, else the project);
        // throws the loading error's text as a juce::String.
        MonolithDataProvider (MainController* mc, const juce::ValueTree& sampleMap);

        SampleReference::Ptr loadFile (const juce::String& referenceString) override;
        juce::String getAbsolutePath (const juce::String&) override { return {}; }

    private:
        VlacMonolithInfo::Ptr monolith;
        juce::ValueTree sampleMap;
    };

    // The slot editor: the map display and a combo box of the pool's maps
    // (sampler/xyz/XYZEditors.h).
    class Editor;

    explicit XYZSampleMapProvider (MainController* mc);
    ~XYZSampleMapProvider() override;

    ComplexDataUIBase::EditorBase* createEditor() override;

    static juce::Identifier getStaticId() { return "SampleMap"; }
    juce::Identifier getId() const override { return getStaticId(); }

    bool parse (const juce::String& referenceString, juce::Array<XYZItem>& items) override;
    DataProvider::Ptr getFileProvider() override { return fileLoader; }

    // Appends one zone per "sample" child, loading through the provider's
    // file loader, which becomes a monolith loader for a monolith map
    // ("SaveMode" 2) and a file loader otherwise unless keepFileLoader is
    // set (the SFZ provider keeps its own). Throws a sample's error text as
    // a juce::String; the zones made before stay in the list.
    static void convertSampleMap (XYZSampleMapProvider& provider, const juce::ValueTree& sampleMap,
                                  juce::Array<XYZItem>& items, bool keepFileLoader = false);

    // A map of more samples fails with "Too many samples (at most <n>)".
    static constexpr int maxNumSamples = 100000;

    // Renders the sample's properties into the zone (see the .cpp); the
    // zone's sample is replaced by a changed copy when they change it. True
    // when they did.
    static bool renderSampleProperties (const juce::ValueTree& sample, XYZItem& item);

    // Registers "SampleMap" and "SFZ" at a slot (the factory keeps the first
    // registration of an id).
    static void registerProviders (MultiChannelAudioBuffer& buffer, MainController* mc);

protected:
    DataProvider::Ptr fileLoader;

    JUCE_DECLARE_WEAK_REFERENCEABLE (XYZSampleMapProvider)
};

} // namespace vantor

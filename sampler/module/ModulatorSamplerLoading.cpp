#include "sampler/module/ModulatorSampler.h"

#include "core/pools/PoolReference.h"
#include "frontend/controller/MainController.h"
#include "sampler/sound/ModulatorSamplerSoundPool.h"
#include "sampler/sound/SampleIds.h"
#include "sampler/sound/SampleMetadata.h"

namespace vantor
{

ModulatorSampler::ScopedLoadingState::ScopedLoadingState (ModulatorSampler& s)
    : sampler (&s),
      previous (s.loading)
{
    s.loading = true;
}

ModulatorSampler::ScopedLoadingState::~ScopedLoadingState()
{
    auto* s = sampler.get();

    if (s == nullptr)
        return;

    s->loading = previous;

    if (! previous)
    {
        s->refreshMemoryUsage();
        s->sendSampleMapChangeMessage();
        s->sampleMap->announceSoundChange();
    }
}

void ModulatorSampler::suspendStateChanged (bool shouldBeSuspended)
{
    sampleMap->getNotifier().suspendTimer (shouldBeSuspended);
}

juce::ValueTree ModulatorSampler::parseSampleFile (const juce::String& path)
{
    // Only an absolute path names a file: a relative one would be read
    // against whatever the host's working folder is.
    if (! juce::File::isAbsolutePath (path))
        return {};

    auto& pool = sampleMap->getCurrentSamplePool();

    const juce::File file (path);
    std::unique_ptr<juce::AudioFormatReader> reader (pool.getAudioFormatManager().createReaderFor (file));

    if (reader == nullptr)
        return {};

    auto tree = SampleMetadata::createFromReaderMetadata (reader->metadataValues);
    tree.setProperty (SampleIds::FileName, createSampleReference (file), nullptr);
    return tree;
}

juce::String ModulatorSampler::createSampleReference (const juce::File& file)
{
    // The reference parser keeps absolute sample paths as they are, so a
    // file of the project's samples folder is made relative here.
    auto referenceText = file.getFullPathName();

    if (auto* project = getMainController()->getProjectHandler())
    {
        const auto samplesFolder = project->getSubDirectory (FileHandlerBase::Samples);

        if (samplesFolder != juce::File() && file.isAChildOf (samplesFolder))
            referenceText = "{PROJECT_FOLDER}" + file.getRelativePathFrom (samplesFolder).replace ("\\", "/");
    }

    const PoolReference reference (getMainController(), referenceText, FileHandlerBase::Samples);
    return reference.getReferenceString();
}

} // namespace vantor

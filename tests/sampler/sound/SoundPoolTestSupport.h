#pragma once

// What a sampler does with the sound pool while it builds the sounds of a
// sample map, in the smallest form: for every "sample" child, the mic sample
// of its "FileName" is taken from the pool when a live one of the same kind
// (file or monolith) is listed, else created and listed.

#include "sampler/sound/ModulatorSamplerSoundPool.h"
#include "tests/sampler/streaming/StreamingTestSupport.h"

#include <vector>

namespace vantor::test
{

inline StreamingSamplerSound::Ptr attachSample (ModulatorSamplerSoundPool& pool, juce::ValueTree child, int index,
                                                 const VlacMonolithInfo::Ptr& monolith, int preloadSize = 2048)
{
    const PoolReference ref (pool.getResourceServices(), child.getProperty ("FileName").toString(), FileHandlerBase::Samples);

    if (auto shared = pool.findSampleForReference (ref))
    {
        if (shared->isMonolithic() == (monolith != nullptr))
        {
            child.setProperty ("Duplicate", true, nullptr);
            return shared;
        }

        pool.removeEntry (ref);
    }

    StreamingSamplerSound::Ptr sample (monolith != nullptr ? new StreamingSamplerSound (monolith, 0, index)
                                                           : new StreamingSamplerSound (ref.getFile().getFullPathName(), &pool));
    sample->checkFileReference();
    sample->setPreloadSize (preloadSize);
    pool.addEntry ({ ref, sample.get() });
    return sample;
}

inline std::vector<StreamingSamplerSound::Ptr> buildSounds (ModulatorSamplerSoundPool& pool, const juce::ValueTree& map,
                                                            const VlacMonolithInfo::Ptr& monolith = nullptr)
{
    std::vector<StreamingSamplerSound::Ptr> sounds;

    for (int i = 0; i < map.getNumChildren(); ++i)
        sounds.push_back (attachSample (pool, map.getChild (i), i, monolith));

    return sounds;
}

// A file map: one "sample" child per name (absolute paths in the folder).
inline juce::ValueTree makeFileMap (const juce::File& folder, const juce::StringArray& names)
{
    juce::ValueTree map ("samplemap");

    for (const auto& n : names)
    {
        juce::ValueTree s ("sample");
        s.setProperty ("FileName", folder.getChildFile (n).getFullPathName(), nullptr);
        map.appendChild (s, nullptr);
    }

    return map;
}

} // namespace vantor::test

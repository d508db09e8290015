#pragma once

// The SFZ fixtures of tools/data/sfz and an audio-file slot with the
// multi-sample providers registered, on a test controller whose folder holds
// a copy of those fixtures (message thread).

#include "sampler/xyz/XYZSFZProvider.h"
#include "tests/sampler/sound/SamplerSoundTestSupport.h"

namespace vantor::test
{

inline juce::File sfzData() { return juce::File (CORVANE_SOURCE_DIR "/tools/data/sfz"); }

struct SfzSlotFixture : public SamplerSoundFixture
{
    SfzSlotFixture()
    {
        slot->setProvider (new XYZSampleMapProvider::FileBasedDataProvider (&mc));
        XYZSampleMapProvider::registerProviders (*slot, &mc);
        sfzData().copyDirectoryTo (folder.getChildFile ("sfz"));
    }

    // A file of the copy.
    juce::File sfz (const juce::String& name) const { return folder.getChildFile ("sfz").getChildFile (name); }

    MultiChannelAudioBuffer::Ptr slot { new MultiChannelAudioBuffer() };
};

} // namespace vantor::test

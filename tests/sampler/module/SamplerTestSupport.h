#pragma once

// A sampler on a test controller, with a hold envelope in its gain chain (so
// that voices start and play until their note-off), prepared for 512-sample
// blocks, and helpers that build maps of the fixture's sample files.

#include "sampler/module/ModulatorSampler.h"
#include "sampler/module/ModulatorSamplerVoice.h"
#include "tests/core/tree/modulation/ModulationTestSupport.h"
#include "tests/core/tree/synth/SynthTestSupport.h"
#include "tests/sampler/sound/SamplerSoundTestSupport.h"

namespace vantor::test
{

struct SamplerFixture : public SamplerSoundFixture
{
    SamplerFixture()
    {
        writeAudioFile (folder.getChildFile ("long.wav"), makeRampAudio (2, 40000));

        sampler = std::make_unique<ModulatorSampler> (&mc, "Sampler", 16);
        auto* env = new TestEnvelope (&mc, "Hold", sampler->getVoiceAmount(), Modulation::GainMode);
        sampler->getGainChain()->getHandler()->add (env, nullptr);
        sampler->prepareToPlay (44100.0, 512);
    }

    // One "sample" child per entry: the file, the key range and the group.
    static juce::ValueTree sampleTree (const juce::String& file, int loKey, int hiKey, int group = 1)
    {
        juce::ValueTree s ("sample");
        s.setProperty ("FileName", file, nullptr);
        s.setProperty ("Root", 60, nullptr);
        s.setProperty ("LoKey", loKey, nullptr);
        s.setProperty ("HiKey", hiKey, nullptr);
        s.setProperty ("LoVel", 0, nullptr);
        s.setProperty ("HiVel", 127, nullptr);
        s.setProperty ("RRGroup", group, nullptr);
        return s;
    }

    juce::ValueTree mapOf (std::initializer_list<juce::ValueTree> samples, int groups = 1)
    {
        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", "Test", nullptr);
        map.setProperty ("RRGroupAmount", groups, nullptr);

        for (const auto& s : samples)
            map.appendChild (s, nullptr);

        return map;
    }

    // The sound (index in the map) that each active voice plays.
    std::vector<int> playingSounds() const
    {
        std::vector<int> result;

        for (int i = 0; i < sampler->getNumVoices(); ++i)
        {
            auto* v = dynamic_cast<ModulatorSamplerVoice*> (sampler->getVoiceUnlocked (i));

            if (v != nullptr && v->isActive() && ! v->isBeingKilled())
                if (auto* s = dynamic_cast<ModulatorSamplerSound*> (v->getCurrentlyPlayingSound().get()))
                    result.push_back (s->getIndexInSampleMap());
        }

        std::sort (result.begin(), result.end());
        return result;
    }

    int numPlayingVoices() const { return (int) playingSounds().size(); }

    std::unique_ptr<ModulatorSampler> sampler;
};

} // namespace vantor::test

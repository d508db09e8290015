#pragma once

// A sampler of four sounds with a waveform for the tests of the sampler
// waveform and of the scripted waveform's sampler listener.

#include "tests/sampler/module/SamplerTestSupport.h"
#include "ui/views/audio/SamplerSoundWaveform.h"

namespace vantor::test
{

// Sounds of 60000-sample ramps on keys 60, 62, 64 and 66 (s0 ... s3) of the
// sampler fixture, shown in a waveform of 600 x 200.
struct WaveformSampler : public SamplerFixture
{
    WaveformSampler()
    {
        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", "Waveform", nullptr);

        for (int i = 0; i < 4; ++i)
        {
            const auto name = "s" + juce::String (i) + ".wav";
            writeAudioFile (folder.getChildFile (name), makeRampAudio (2, 60000));
            auto s = sampleTree (path (name), 60 + 2 * i, 60 + 2 * i);
            s.setProperty ("Root", 60 + 2 * i, nullptr);
            map.appendChild (s, nullptr);
        }

        sampler->getSampleMap()->load (map);
        EXPECT_EQ (sampler->getNumSounds(), 4);

        // The engine runs again once the load's deferred work is done.
        auto& guard = mc.getKillStateHandler();
        EXPECT_TRUE (pumpUntil ([&guard]
        {
            guard.checkBeforeBlock();
            return guard.getState() == MainController::KillStateHandler::KillState::Running;
        })) << "waited for the engine to run after the load";

        waveform = std::make_unique<SamplerSoundWaveform> (sampler.get());
        waveform->setSize (600, 200);
    }

    ~WaveformSampler() override
    {
        waveform.reset();
    }

    ModulatorSamplerSound* sound (int i) const { return sampler->getSamplerSound (i); }

    void startNote (int note) { renderBlock (*sampler, 512, { noteOnAt (note, nextId++, 0) }); }

    std::uint16_t nextId = 1;
    std::unique_ptr<SamplerSoundWaveform> waveform;
};

} // namespace vantor::test

#include "frontend/controller/BufferPreview.h"
#include "sampler/module/SamplerSoundPreview.h"
#include "tests/sampler/module/SamplerTestSupport.h"

#include <cmath>

namespace vantor::test
{

//==============================================================================
// A sound previewed outside the voices: its file read from the start offset,
// its settings rendered into the buffer, played through the buffer preview.

struct SoundPreviewFixture : public SamplerFixture
{
    SoundPreviewFixture()
    {
        mc.prepareToPlay (44100.0, 512);
        source = makeRampAudio (2, 44100);
        writeAudioFile (folder.getChildFile ("second.wav"), source);
    }

    // One sound of "second.wav" with the extra properties.
    ModulatorSamplerSound& loadSound (const std::vector<std::pair<const char*, juce::var>>& properties, const juce::String& file = "second.wav")
    {
        auto s = sampleTree (path (file), 0, 127);

        for (const auto& p : properties)
            s.setProperty (p.first, p.second, nullptr);

        sampler->getSampleMap()->load (mapOf ({ s }));
        return *sampler->getSamplerSound (0);
    }

    // Sample i of the source, channel c, times the gain.
    float sourceAt (int c, int i, float gain = 1.0f) const { return source.getSample (c, i) * gain; }

    juce::AudioSampleBuffer source;
};

TEST_F (SoundPreviewFixture, TheSoundsSettingsShapeTheBufferAndItsRate)
{
    const auto sqrt2 = std::sqrt (2.0f);

    // A curve that stays at the table value v (a gain of 2 v).
    const auto flatCurve = [] (float v)
    {
        SampleLookupTable t;
        t.setTablePoint (0, 0.0f, v, 0.5f);
        t.setTablePoint (1, 1.0f, v, 0.5f);
        return t.exportPointData();
    };

    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, juce::var>> properties;
        double rate;
        float left, right;   // the gains each channel gets
    };

    const Case cases[] = {
        { "plain", {}, 44100.0, 1.0f, 1.0f },
        { "a semitone up", { { "Pitch", 100 } }, 44100.0 * std::pow (2.0, 1.0 / 12.0), 1.0f, 1.0f },
        { "a semitone down", { { "Pitch", -100 } }, 44100.0 * std::pow (2.0, -1.0 / 12.0), 1.0f, 1.0f },
        { "silenced", { { "Volume", -100 } }, 44100.0, 0.0f, 0.0f },
        { "6 dB down", { { "Volume", -6 } }, 44100.0, 0.501187f, 0.501187f },
        { "hard right", { { "Pan", 100 } }, 44100.0, 0.0f, sqrt2 },
        { "hard left", { { "Pan", -100 } }, 44100.0, sqrt2, 0.0f },
        { "half left", { { "Pan", -50 } }, 44100.0, (float) (std::sqrt (2.0) * std::cos (juce::MathConstants<double>::pi / 8.0)),
          (float) (std::sqrt (2.0) * std::sin (juce::MathConstants<double>::pi / 8.0)) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto preview = renderSoundPreview (loadSound (c.properties), 0, 1000);

        EXPECT_NEAR (preview.sampleRate, c.rate, 1.0e-6);
        ASSERT_EQ (preview.buffer.getNumChannels(), 2);
        ASSERT_EQ (preview.buffer.getNumSamples(), 44100 - 1000);

        for (int i : { 0, 1, 777, 43099 })
        {
            EXPECT_NEAR (preview.buffer.getSample (0, i), sourceAt (0, i + 1000, c.left), 1.0e-5f) << i;
            EXPECT_NEAR (preview.buffer.getSample (1, i), sourceAt (1, i + 1000, c.right), 1.0e-5f) << i;
        }
    }

    // A gain curve goes on top of the volume, in steps of 32 samples: the
    // samples after the last whole step keep the level they had.
    for (const auto volume : { 0, -6 })
    {
        SCOPED_TRACE ("a gain curve at half, Volume " + juce::String (volume));
        const auto level = (float) std::pow (10.0, volume * 0.05);
        auto preview = renderSoundPreview (loadSound ({ { "GainTable", flatCurve (0.25f) }, { "Volume", volume } }), 0, 1000);
        ASSERT_EQ (preview.buffer.getNumSamples(), 43100);

        for (int i : { 0, 1, 777, 43071 })
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_NEAR (preview.buffer.getSample (ch, i), sourceAt (ch, i + 1000, 0.5f * level), 1.0e-5f) << i;

        EXPECT_NEAR (preview.buffer.getSample (0, 43099), sourceAt (0, 44099, level), 1.0e-5f);
    }

    // A mono file fills both channels; a normalised sound gets its gain.
    writeAudioFile (folder.getChildFile ("mono.wav"), makeRampAudio (1, 3000));
    auto preview = renderSoundPreview (loadSound ({}, "mono.wav"), 0, 0);
    ASSERT_EQ (preview.buffer.getNumSamples(), 3000);
    EXPECT_EQ (preview.buffer.getSample (1, 2500), preview.buffer.getSample (0, 2500));
    EXPECT_NEAR (preview.buffer.getSample (0, 2500), 2500.0f / 20000.0f, 1.0e-6f);

    auto& normalised = loadSound ({ { "Normalized", 1 } });
    normalised.calculateNormalizationGain();
    const auto gain = normalised.getNormalizationGain();
    ASSERT_GT (gain, 1.0f);
    preview = renderSoundPreview (normalised, 0, 0);
    EXPECT_NEAR (preview.buffer.getSample (0, 5000), sourceAt (0, 5000, gain), 1.0e-5f);
}

TEST_F (SoundPreviewFixture, ALoopedSoundRepeatsItsLoopUpToThreeSeconds)
{
    auto& sound = loadSound ({ { "LoopEnabled", 1 }, { "LoopStart", 10000 }, { "LoopEnd", 30000 } });
    const auto preview = renderSoundPreview (sound, 0, 0);
    ASSERT_EQ (preview.buffer.getNumSamples(), 132300);

    // Up to the loop end as read, then the loop over and over; the last copy
    // is cut short.
    const auto expectedIndex = [] (int i) { return i < 30000 ? i : 10000 + (i - 30000) % 20000; };

    for (int i : { 0, 29999, 30000, 30001, 49999, 50000, 69999, 100000, 132299 })
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (preview.buffer.getSample (c, i), sourceAt (c, expectedIndex (i))) << i;

    // The loop counts from the start offset.
    const auto later = renderSoundPreview (sound, 0, 5000);
    ASSERT_EQ (later.buffer.getNumSamples(), 132300);
    EXPECT_EQ (later.buffer.getSample (0, 24999), sourceAt (0, 29999));
    EXPECT_EQ (later.buffer.getSample (0, 25000), sourceAt (0, 10000));
}

TEST_F (SoundPreviewFixture, OffsetsPastTheEndOrTheLoopStartAndEmptyLoopsAreSafe)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, juce::var>> properties;
        int startOffset;
        int expectedLength;
    };

    const Case cases[] = {
        { "an offset past the end leaves nothing to play", {}, 50000, 0 },
        { "an offset at the end likewise", {}, 44100, 0 },
        { "past the loop start: no loop copies", { { "LoopEnabled", 1 }, { "LoopStart", 10000 }, { "LoopEnd", 30000 } }, 20000, 24100 },
        { "past the end of a looped sound", { { "LoopEnabled", 1 }, { "LoopStart", 10000 }, { "LoopEnd", 30000 } }, 60000, 0 },
        { "an empty loop", { { "LoopEnabled", 1 }, { "LoopStart", 10000 }, { "LoopEnd", 10000 } }, 0, 44100 },
        { "a negative offset reads from the start", {}, -300, 44100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& sound = loadSound (c.properties);
        const auto preview = renderSoundPreview (sound, 0, c.startOffset);
        EXPECT_EQ (preview.buffer.getNumSamples(), c.expectedLength);

        // Nothing to render plays nothing.
        if (c.expectedLength == 0)
        {
            const SafeFunctionCall call (sampler.get(), createSoundPreviewCall (&sound, 0, c.startOffset));
            EXPECT_EQ (call.call(), SafeFunctionCall::Status::Done);
            EXPECT_EQ (mc.getPreviewBufferPosition(), -1);
        }
    }

    // No reader: a mic index is clamped to the sound's positions, a missing
    // file gives nothing.
    auto& sound = loadSound ({});
    EXPECT_EQ (renderSoundPreview (sound, 5, 0).buffer.getNumSamples(), 44100);
    folder.getChildFile ("second.wav").deleteFile();
    EXPECT_EQ (renderSoundPreview (sound, 0, 0).buffer.getNumSamples(), 0);
}

TEST_F (SoundPreviewFixture, TheDisplayPositionFollowsThePreviewFromStartToEnd)
{
    auto& sound = loadSound ({ { "SampleStart", 4000 } });
    const auto length = sound.getMicSample (0)->getSampleLength();
    ASSERT_EQ (length, 40100);

    // From the sample start the position runs from 0 to 1 over the length.
    SoundPreviewPosition position { 0, sampler.get(), length };

    for (const auto& [player, expected] : std::vector<std::pair<int, double>> { { 0, 0.0 }, { length / 2, 0.5 }, { length, 1.0 } })
    {
        position (player);
        EXPECT_DOUBLE_EQ (sampler->getCurrentSamplePosition(), expected) << player;
    }

    // The request plays the buffer; the sampler's display follows the player
    // until the preview is stopped.
    sampler->setCurrentSamplePosition (-1.0);
    const SafeFunctionCall call (sampler.get(), createSoundPreviewCall (&sound, 0, 4000));
    EXPECT_EQ (call.call(), SafeFunctionCall::Status::Done);
    EXPECT_EQ (mc.getPreviewBufferPosition(), 0);
    EXPECT_TRUE (pumpUntil ([&] { return sampler->getCurrentSamplePosition() == 0.0; }));

    mc.stopBufferToPlay();
    mc.stopBufferToPlay();
    EXPECT_TRUE (pumpUntil ([&] { return sampler->getCurrentSamplePosition() == -1.0; }));
}

} // namespace vantor::test

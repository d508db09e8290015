#include "tests/sampler/module/SamplerTestSupport.h"

#include "frontend/debug/DebugLogger.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vantor::test
{

namespace
{
// Sample i of the left channel of "long.wav" (see makeRampAudio).
float rampValue (int i)
{
    return (float) (i % 10007) / 20000.0f;
}

// A table text of a straight line from (0, from) to (1, to).
juce::String lineText (float from, float to)
{
    SampleLookupTable t;
    t.setTablePoint (0, 0.0f, from, 0.5f);
    t.setTablePoint (1, 1.0f, to, 0.5f);
    return t.exportPointData();
}

// Answers the same value for every voice start.
class FixedStartModulator : public TestVoiceStartModulator
{
public:
    FixedStartModulator (MainController* mc, int numVoices, float v)
        : Modulation (Modulation::GainMode), TestVoiceStartModulator (mc, "Start", numVoices, Modulation::GainMode), value (v)
    {
    }

    float calculateVoiceStartValue (const VantorEvent&) override { return value; }

    float value;
};
} // namespace

struct SamplerVoice : public SamplerFixture
{
    // Loads one sound of "long.wav" over every key with the extra
    // properties and starts the engine.
    void loadWith (const std::vector<std::pair<juce::Identifier, juce::var>>& properties, const juce::String& file = "long.wav")
    {
        auto s = sampleTree (path (file), 0, 127);

        for (const auto& [id, value] : properties)
            s.setProperty (id, value, nullptr);

        // A map of its own id each time, so that the load is never skipped.
        auto map = mapOf ({ s });
        map.setProperty ("ID", "Test" + juce::String (++numMaps), nullptr);
        sampler->getSampleMap()->load (map);
        ASSERT_EQ (sampler->getNumSounds(), 1);

        // A load while the engine runs defers work to the loading thread,
        // with the voices killed meanwhile: the engine runs again once that
        // is done.
        auto& guard = mc.getKillStateHandler();
        ASSERT_TRUE (pumpUntil ([&guard]
        {
            guard.checkBeforeBlock();
            return guard.getState() == MainController::KillStateHandler::KillState::Running;
        }));
    }

    // Plays the event and renders numBlocks blocks of 512 into one buffer;
    // then releases the note and lets the voice end.
    juce::AudioSampleBuffer play (VantorEvent noteOn, int numBlocks = 2)
    {
        juce::AudioSampleBuffer result (2, 512 * numBlocks);

        for (int b = 0; b < numBlocks; ++b)
        {
            const auto out = b == 0 ? renderBlock (*sampler, 512, { noteOn }) : renderBlock (*sampler, 512);

            for (int c = 0; c < 2; ++c)
                result.copyFrom (c, 512 * b, out, c, 0, 512);
        }

        auto off = noteOffAt (noteOn.getNoteNumber(), noteOn.getEventId(), 0);
        renderBlock (*sampler, 512, { off });
        renderBlock (*sampler, 512);
        EXPECT_EQ (numPlayingVoices(), 0);
        return result;
    }

    std::uint16_t nextId = 1;
    int numMaps = 0;

    VantorEvent note (int number, int startOffset = 0)
    {
        auto e = noteOnAt (number, nextId++, 0);
        e.setStartOffset ((std::uint16_t) startOffset);
        return e;
    }

    ModulatorSamplerSound& sound() { return *sampler->getSamplerSound (0); }
};

//==============================================================================
TEST_F (SamplerVoice, ANoteBeforeTheFirstPrepareRendersNothingAndTheSamplerPlaysOncePrepared)
{
    // The voices get their render buffers from the prepare: a sampler that
    // was never prepared must take notes without touching them.
    sampler = std::make_unique<ModulatorSampler> (&mc, "Fresh", 8);
    sampler->getGainChain()->getHandler()->add (new TestEnvelope (&mc, "Hold", sampler->getVoiceAmount(), Modulation::GainMode), nullptr);
    loadWith ({});

    for (const int blockSize : { 512, 1, 0 })
    {
        SCOPED_TRACE (blockSize);
        const auto on = note (60);
        const auto before = renderBlock (*sampler, blockSize, { on });
        EXPECT_EQ (before.getNumSamples() > 0 ? before.getMagnitude (0, before.getNumSamples()) : 0.0f, 0.0f);
        renderBlock (*sampler, blockSize, { noteOffAt (60, on.getEventId(), 0) });
    }

    sampler->prepareToPlay (44100.0, 512);
    renderBlock (*sampler, 512);
    ASSERT_EQ (numPlayingVoices(), 0) << "the notes taken before the prepare ended";
    const auto out = play (note (60));
    EXPECT_GT (out.getMagnitude (0, 0, 1024), 0.0f) << "plays once prepared";
}

TEST_F (SamplerVoice, EventOffsetsStartThatManySamplesInUpToTheModulationRange)
{
    struct Case
    {
        int range;
        int eventOffset;
        int expectedStart;
    };

    for (const auto& c : { Case { 300, 500, 300 }, Case { 300, 200, 200 }, Case { 0, 500, 0 }, Case { 1000, 0, 0 } })
    {
        SCOPED_TRACE ("SampleStartMod " + juce::String (c.range) + ", offset " + juce::String (c.eventOffset));
        loadWith ({ { "SampleStartMod", c.range } });
        const auto out = play (note (60, c.eventOffset));

        for (int k : { 0, 1, 511, 512, 1000 })
            EXPECT_FLOAT_EQ (out.getSample (0, k), rampValue (c.expectedStart + k)) << k;
    }
}

TEST_F (SamplerVoice, StartModulationTakesAFractionOfTheRangeRoundedDown)
{
    struct Case
    {
        float value;
        int range;
        int eventOffset;
        int expectedStart;
    };

    auto* chain = dynamic_cast<ModulatorChain*> (sampler->getChildProcessor (ModulatorSampler::SampleStartModulation));
    ASSERT_NE (chain, nullptr);
    auto* modulator = new FixedStartModulator (&mc, sampler->getVoiceAmount(), 0.0f);
    chain->getHandler()->add (modulator, nullptr);

    // With a modulator the event's offset no longer counts.
    for (const auto& c : { Case { 0.5f, 1000, 0, 500 }, Case { 0.5f, 999, 0, 499 }, Case { 0.5f, 1000, 200, 500 },
                           Case { 0.0f, 1000, 0, 0 }, Case { 1.0f, 1000, 0, 1000 } })
    {
        SCOPED_TRACE ("value " + juce::String (c.value) + ", SampleStartMod " + juce::String (c.range));
        modulator->value = c.value;
        loadWith ({ { "SampleStartMod", c.range } });
        const auto out = play (note (60, c.eventOffset));

        for (int k : { 0, 1, 700 })
            EXPECT_FLOAT_EQ (out.getSample (0, k), rampValue (c.expectedStart + k)) << k;
    }
}

TEST_F (SamplerVoice, ThePitchComesFromTheKeyOnlyWithPitchTrackingAndTheSoundsPitchAlways)
{
    struct Case
    {
        const char* name;
        int key;
        bool tracking;
        std::vector<std::pair<juce::Identifier, juce::var>> properties;
        double step;
    };

    const auto semitone = std::pow (2.0, 1.0 / 12.0);

    for (const auto& c : { Case { "no tracking, low key", 48, false, {}, 1.0 },
                           Case { "no tracking, high key", 72, false, {}, 1.0 },
                           Case { "no tracking, the sound's pitch", 40, false, { { "Pitch", 100 } }, semitone },
                           Case { "no tracking, a pitch curve a semitone up", 80, false, { { "PitchTable", lineText (1.0f, 1.0f) } }, semitone },
                           Case { "tracking, an octave up", 72, true, {}, 2.0 },
                           Case { "tracking, an octave down", 48, true, {}, 0.5 },
                           Case { "tracking, a semitone up and the sound's pitch down", 61, true, { { "Pitch", -100 } }, 1.0 } })
    {
        SCOPED_TRACE (c.name);
        sampler->setAttribute (ModulatorSampler::PitchTracking, c.tracking ? 1.0f : 0.0f, dispatch::dontSendNotification);
        loadWith (c.properties);
        const auto out = play (note (c.key));

        // The ramp read at k x step (linear between its samples).
        for (int k : { 1, 100, 511, 512, 1023 })
            EXPECT_NEAR (out.getSample (0, k), k * c.step / 20000.0, 2.0e-5) << k;
    }
}

// The engine-wide pitch factor multiplies the step of every note start, with
// or without pitch tracking.
TEST_F (SamplerVoice, TheGlobalPitchFactorMultipliesTheStepOfANoteStart)
{
    for (const bool tracking : { false, true })
    {
        SCOPED_TRACE (tracking);
        sampler->setAttribute (ModulatorSampler::PitchTracking, tracking ? 1.0f : 0.0f, dispatch::dontSendNotification);
        loadWith ({});
        mc.setGlobalPitchFactor (2.0);
        const auto out = play (note (tracking ? 72 : 48));
        mc.setGlobalPitchFactor (1.0);
        const auto step = tracking ? 4.0 : 2.0;

        for (int k : { 1, 100, 511, 512, 1023 })
            EXPECT_NEAR (out.getSample (0, k), rampValue ((int) (k * step)), 2.0e-5) << k;
    }
}

TEST_F (SamplerVoice, TheGainProductAndTheBalanceScaleEachChannel)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<juce::Identifier, juce::var>> properties;
        float left, right;
    };

    const auto sqrt2 = std::sqrt (2.0f);
    const auto p50 = 0.75f * juce::MathConstants<float>::pi / 2.0f;
    const auto minus6 = (float) std::pow (10.0, -0.3);

    for (const auto& c : { Case { "centre", {}, 1.0f, 1.0f },
                           Case { "volume -6 dB", { { "Volume", -6 } }, minus6, minus6 },
                           Case { "half right", { { "Pan", 50 } }, std::cos (p50) * sqrt2, std::sin (p50) * sqrt2 },
                           Case { "hard left", { { "Pan", -100 } }, sqrt2, 0.0f },
                           Case { "a constant gain curve", { { "GainTable", lineText (0.25f, 0.25f) } }, 0.5f, 0.5f },
                           Case { "curve, volume and pan", { { "GainTable", lineText (0.25f, 0.25f) }, { "Volume", -6 }, { "Pan", -100 } },
                                  0.5f * minus6 * sqrt2, 0.0f } })
    {
        SCOPED_TRACE (c.name);
        loadWith (c.properties);
        const auto out = play (note (60));

        for (int k : { 1, 300, 600, 1023 })
        {
            EXPECT_NEAR (out.getSample (0, k), c.left * rampValue (k), 1.0e-6) << k;
            EXPECT_NEAR (out.getSample (1, k), c.right * (rampValue (k) - 0.33f), 1.0e-6) << k;
        }

        // A gain of exactly 1 leaves its channel as read.
        if (c.left == 1.0f)
        {
            for (int k = 0; k < 1024; ++k)
                ASSERT_EQ (out.getSample (0, k), rampValue (k)) << k;
        }
    }
}

TEST_F (SamplerVoice, AGainCurveIsAPlainGainWhileItStaysWithinABlockAndARampOtherwise)
{
    // A slope of 0.0008 over the 40000 samples moves by far less than 0.001
    // in a block: each block takes the curve's value where it starts.
    loadWith ({ { "GainTable", lineText (0.5f, 0.5004f) } });
    auto* curve = sound().getEnvelope (ModulatorSamplerSound::GainEnvelope);
    ASSERT_NE (curve, nullptr);
    const auto gentleAt512 = curve->lookUpValue (512.0);
    ASSERT_GT (gentleAt512, 1.0f);

    auto out = play (note (60));

    for (int k : { 513, 700, 900, 1023 })
        EXPECT_NEAR (out.getSample (0, k) / rampValue (k), gentleAt512, 1.0e-6) << k;

    // Falling from 2 to 0: each block ramps from the value at its start to
    // the one at its end.
    loadWith ({ { "GainTable", lineText (1.0f, 0.0f) } });
    curve = sound().getEnvelope (ModulatorSamplerSound::GainEnvelope);
    ASSERT_NE (curve, nullptr);
    const auto from = curve->lookUpValue (512.0);
    const auto to = curve->lookUpValue (1024.0);
    ASSERT_GT (from - to, 0.01f);

    out = play (note (60));

    for (int k : { 512, 640, 768, 1000 })
        EXPECT_NEAR (out.getSample (0, k) / rampValue (k), from + (to - from) * (float) (k - 512) / 512.0f, 1.0e-4) << k;
}

TEST_F (SamplerVoice, TheLastStartedVoiceShowsItsPositionUntilTheSampleEnds)
{
    writeAudioFile (folder.getChildFile ("short.wav"), makeRampAudio (2, 700));
    auto s = sampleTree (path ("short.wav"), 0, 127);
    sampler->getSampleMap()->load (mapOf ({ s }));
    startEngine (mc);

    renderBlock (*sampler, 512, { note (60) });
    EXPECT_DOUBLE_EQ (sampler->getCurrentSamplePosition(), 512.0 / 700.0);

    // The sample ends inside the second block: silence after its end, the
    // voice is gone and so is the position.
    const auto out = renderBlock (*sampler, 512);
    EXPECT_FLOAT_EQ (out.getSample (0, 100), rampValue (612));
    EXPECT_EQ (out.getMagnitude (0, 200, 312), 0.0f);
    EXPECT_EQ (numPlayingVoices(), 0);
    EXPECT_EQ (sampler->getCurrentSamplePosition(), -1.0);
}

TEST_F (SamplerVoice, TheDisplayPositionFoldsLoopsBack)
{
    loadWith ({ { "LoopEnabled", true }, { "LoopStart", 10000 }, { "LoopEnd", 20000 } });
    auto* mic = sound().getMicSample (0);
    ASSERT_NE (mic, nullptr);
    ASSERT_TRUE (mic->isLoopEnabled());

    struct Case
    {
        double position;
        bool readingReleaseStart;
        double expected;
    };

    for (const auto& c : { Case { 5000.0, false, 5000.0 }, Case { 20000.0, false, 20000.0 }, Case { 25000.0, false, 15000.0 },
                           Case { 45000.0, false, 15000.0 }, Case { 25000.0, true, 25000.0 } })
        EXPECT_DOUBLE_EQ (ModulatorSamplerVoice::getDisplayPosition (mic, c.position, c.readingReleaseStart), c.expected / 40000.0)
            << c.position;

    EXPECT_EQ (ModulatorSamplerVoice::getDisplayPosition (nullptr, 100.0, false), -1.0);
}

//==============================================================================
// While a logging run is active the voice checks what its streaming voice
// rendered, before any gain: a sample beyond +-32 is a click of its channel
// at the sampler's sample-rendering location. Material within range records
// nothing, and without a run nothing is checked.
TEST_F (SamplerVoice, ALoggingRunChecksTheRenderedSamplesOfEachChannel)
{
    juce::AudioSampleBuffer loud (2, 4000);
    loud.clear();
    loud.setSample (0, 700, 40.0f);
    loud.setSample (1, 900, -50.0f);
    writeAudioFile (folder.getChildFile ("loud.wav"), loud);

    auto& logger = mc.getDebugLogger();
    DebugLogger::getLogFolder().deleteRecursively();

    const auto countOf = [] (const juce::String& text, const juce::String& part)
    {
        int n = 0;

        for (auto i = text.indexOf (part); i >= 0; i = text.indexOf (i + part.length(), part))
            ++n;

        return n;
    };

    // A quiet gain leaves the check alone: it sees the streamed samples.
    loadWith ({ { "Volume", -12 } }, "loud.wav");
    play (note (60));

    logger.startLogging();
    logger.timerCallback();
    EXPECT_EQ (countOf (logger.getCurrentLogFile().loadFileAsString(), "### Click"), 0) << "checked without a run";

    loadWith ({}, "long.wav");
    play (note (60));
    logger.timerCallback();
    EXPECT_EQ (countOf (logger.getCurrentLogFile().loadFileAsString(), "### Click"), 0) << "material within range";

    loadWith ({ { "Volume", -12 } }, "loud.wav");
    play (note (60));
    logger.timerCallback();
    const auto text = logger.getCurrentLogFile().loadFileAsString();
    logger.stopLogging();

    EXPECT_EQ (countOf (text, "### ClickLeft\n"), 1) << text;
    EXPECT_EQ (countOf (text, "### ClickRight\n"), 1) << text;
    // (A busy machine may add performance warnings at that location.)
    EXPECT_GE (countOf (text, "- Location: `Sampler::SampleRendering`  \n"), 2) << text;
    EXPECT_EQ (countOf (text, "- AdditionalInfo: **40.000**  \n"), 1) << text;
    EXPECT_EQ (countOf (text, "- AdditionalInfo: **-50.000**  \n"), 1) << text;
    EXPECT_EQ (countOf (text, "### Assertion"), 0) << text;
}

// The voices render into parts of one block of the sampler's (and convert
// through one scratch): after every change of the block size or of the
// voice count, notes started in the first block after it play in voices of
// their own (each note adds its ramp; parts that overlap, or a voice left
// pointing into a block given up, would not).
TEST_F (SamplerVoice, VoicesStartedRightAfterAPrepareOrAVoiceCountChangePlayInBuffersOfTheirOwn)
{
    struct Case
    {
        const char* name;
        std::vector<int> preparedBlocks; // prepares after the fixture's 512, in order
        std::vector<int> voiceAmounts;   // then these voice counts, in order
        int blockAfter;                  // a prepare after the counts (0: none)
        int blockSize;
        int notes;
    };

    // The sampler plays at most seven notes together here (the effective
    // limit of the test controller is 8, and a start steals at the limit).
    for (const auto& c : { Case { "prepared once", {}, {}, 0, 512, 7 },
                           Case { "a larger block, then a smaller one", { 2048, 256 }, {}, 0, 256, 7 },
                           Case { "a smaller block, then a larger one", { 128, 1024 }, {}, 0, 1024, 7 },
                           Case { "fewer voices, then more", {}, { 4, 16 }, 0, 512, 7 },
                           Case { "more voices, then a larger block", { 128 }, { 6, 12 }, 2048, 2048, 7 },
                           Case { "more voices, then the same block", {}, { 14 }, 512, 512, 7 } })
    {
        SCOPED_TRACE (c.name);

        // A fresh sampler for each case, so that each starts from the fixture's prepare.
        sampler = std::make_unique<ModulatorSampler> (&mc, "Sampler", 16);
        sampler->getGainChain()->getHandler()->add (new TestEnvelope (&mc, "Hold", 16, Modulation::GainMode), nullptr);
        sampler->prepareToPlay (44100.0, 512);
        sampler->setAttribute (ModulatorSampler::PitchTracking, 0.0f, dispatch::dontSendNotification);
        loadWith ({});

        for (auto block : c.preparedBlocks)
            sampler->prepareToPlay (44100.0, block);

        for (auto amount : c.voiceAmounts)
        {
            // With the engine running the voices are made again on the
            // loading thread, with the voices killed meanwhile.
            sampler->setAttribute (ModulatorSampler::VoiceAmount, (float) amount, dispatch::dontSendNotification);
            auto& guard = mc.getKillStateHandler();
            ASSERT_TRUE (pumpUntil ([&]
            {
                guard.checkBeforeBlock();
                return sampler->getNumVoices() == amount && guard.getState() == MainController::KillStateHandler::KillState::Running;
            })) << "the voices of " << amount << " made";
            // A smaller count lowered the limit; it stays until set again.
            sampler->setAttribute (ModulatorSampler::VoiceLimit, (float) amount, dispatch::dontSendNotification);
        }

        if (c.blockAfter > 0)
            sampler->prepareToPlay (44100.0, c.blockAfter);

        // Every voice renders into its own part of the sampler's block, of at
        // least the block size (a block not grown for a larger block, or two
        // voices given one part, fail here even where rendering one voice
        // after the other hides it).
        std::vector<std::pair<const float*, const float*>> ranges;

        for (int i = 0; i < sampler->getNumVoices(); ++i)
        {
            auto* v = dynamic_cast<ModulatorSynthVoice*> (sampler->getVoice (i));
            ASSERT_NE (v, nullptr);
            const auto& b = v->getVoiceBuffer();
            ASSERT_EQ (b.getNumChannels(), 2) << i;
            ASSERT_GE (b.getNumSamples(), c.blockSize) << i;
            EXPECT_EQ (b.getReadPointer (0), sampler->getVoiceBlockPart (i, 2, c.blockSize)) << "voice " << i << " in the block";

            for (int ch = 0; ch < 2; ++ch)
                ranges.emplace_back (b.getReadPointer (ch), b.getReadPointer (ch) + b.getNumSamples());
        }

        std::sort (ranges.begin(), ranges.end());

        for (size_t r = 1; r < ranges.size(); ++r)
            EXPECT_LE (ranges[r - 1].second, ranges[r].first) << "channel ranges " << r - 1 << " and " << r << " overlap";

        // Every key plays the ramp unpitched (no pitch tracking).
        VantorEventBuffer events;

        for (int n = 0; n < c.notes; ++n)
            events.addEvent (note (40 + n));

        juce::AudioSampleBuffer out (2, c.blockSize * 2);
        out.clear();
        juce::AudioSampleBuffer block (2, c.blockSize);

        for (int b = 0; b < 2; ++b)
        {
            block.clear();
            sampler->renderNextBlockWithModulators (block, b == 0 ? events : VantorEventBuffer());

            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, c.blockSize * b, block, ch, 0, c.blockSize);
        }

        ASSERT_EQ (numPlayingVoices(), c.notes);

        for (int k : { 1, 100, c.blockSize - 1, c.blockSize, 2 * c.blockSize - 1 })
            EXPECT_NEAR (out.getSample (0, k), c.notes * rampValue (k), 1.0e-4) << k;
    }
}

} // namespace vantor::test

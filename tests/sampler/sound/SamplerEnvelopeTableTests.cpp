#include "tests/sampler/sound/SamplerSoundTestSupport.h"

#include <cmath>
#include <thread>

namespace vantor::test
{

namespace
{
using Envelope = ModulatorSamplerSound::EnvelopeTable;

// A table text of a straight line from (0, from) to (1, to).
juce::String lineText (float from, float to)
{
    SampleLookupTable t;
    t.setTablePoint (0, 0.0f, from, 0.5f);
    t.setTablePoint (1, 1.0f, to, 0.5f);
    return t.exportPointData();
}

juce::AudioSampleBuffer constantBuffer (int channels, int samples, float value)
{
    juce::AudioSampleBuffer b (channels, samples);

    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, samples);

    return b;
}
} // namespace

struct SamplerEnvelopeTable : public SamplerSoundFixture
{
    SamplerEnvelopeTable()
    {
        writeAudioFile (folder.getChildFile ("e3200.wav"), makeRampAudio (2, 3200));
    }

    // One sound of the file with the properties; its table of the type.
    Envelope* tableOf (const juce::String& file, ModulatorSamplerSound::EnvelopeType type,
                       const std::vector<juce::NamedValueSet::NamedValue>& properties)
    {
        ownerPtr = std::make_unique<TestSoundOwner> (&mc, "Sampler");
        ownerPtr->install ({ sampleOf (file, properties) });
        auto* s = ownerPtr->sound (0);
        return s != nullptr ? s->getEnvelope (type) : nullptr;
    }

    ModulatorSamplerSound& sound() { return *ownerPtr->sound (0); }

    std::unique_ptr<TestSoundOwner> ownerPtr;
};

//==============================================================================
TEST (SamplerEnvelopeTableUnits, EachTypeConvertsTableValuesAndNamesThem)
{
    struct Case
    {
        ModulatorSamplerSound::EnvelopeType type;
        float tableValue;
        double expected;
        const char* text;
    };

    const auto semitone = std::pow (2.0, 1.0 / 12.0);
    // The table values whose cut-offs are 800 Hz and 5 kHz.
    const auto v800 = (float) (1.0 - std::pow (0.96, 5.0));
    const auto v5000 = (float) (1.0 - std::pow (0.75, 5.0));

    for (const auto& c : { Case { ModulatorSamplerSound::GainEnvelope, 0.5f, 1.0, "0.0dB" },
                           Case { ModulatorSamplerSound::GainEnvelope, 0.0f, 0.0, "-100.0dB" },
                           Case { ModulatorSamplerSound::GainEnvelope, 0.25f, 0.5, "-6.0dB" },
                           Case { ModulatorSamplerSound::GainEnvelope, 1.0f, 2.0, "6.0dB" },
                           Case { ModulatorSamplerSound::GainEnvelope, 0.000001f, 0.000002, "-100.0dB" },
                           Case { ModulatorSamplerSound::PitchEnvelope, 1.0f, semitone, "100 ct" },
                           Case { ModulatorSamplerSound::PitchEnvelope, 0.5f, 1.0, "0 ct" },
                           Case { ModulatorSamplerSound::PitchEnvelope, 0.0f, 1.0 / semitone, "-100 ct" },
                           Case { ModulatorSamplerSound::PitchEnvelope, 0.625f, std::pow (2.0, 0.25 / 12.0), "25 ct" },
                           Case { ModulatorSamplerSound::LowPassEnvelope, 1.0f, 20000.0, "20.0 kHz" },
                           Case { ModulatorSamplerSound::LowPassEnvelope, v5000, 5000.0, "5.0 kHz" },
                           Case { ModulatorSamplerSound::LowPassEnvelope, v800, 800.0, "800 Hz" },
                           Case { ModulatorSamplerSound::LowPassEnvelope, 0.0f, 0.0, "0 Hz" } })
    {
        SCOPED_TRACE (juce::String ((int) c.type) + " at " + juce::String (c.tableValue));
        EXPECT_NEAR (Envelope::convertValue (c.type, c.tableValue), c.expected, 1.0e-6 * juce::jmax (1.0, c.expected) * 4.0);
        EXPECT_EQ (Envelope::getValueText (c.type, c.tableValue), c.text);
    }

    // Exactly 1000 Hz is still shown in Hz, anything above in kHz.
    auto v1000 = (float) (1.0 - std::pow (0.95, 5.0));

    while (Envelope::convertValue (ModulatorSamplerSound::LowPassEnvelope, v1000) > 1000.0f)
        v1000 = std::nextafter (v1000, 0.0f);

    while (Envelope::convertValue (ModulatorSamplerSound::LowPassEnvelope, std::nextafter (v1000, 1.0f)) <= 1000.0f)
        v1000 = std::nextafter (v1000, 1.0f);

    EXPECT_EQ (Envelope::getValueText (ModulatorSamplerSound::LowPassEnvelope, v1000), "1000 Hz");
    EXPECT_EQ (Envelope::getValueText (ModulatorSamplerSound::LowPassEnvelope, std::nextafter (v1000, 1.0f)), "1.0 kHz");

    // A stored table may hold anything: values outside 0 ... 1 or no
    // number are taken at the nearest end (0 for no number).
    EXPECT_EQ (Envelope::convertValue (ModulatorSamplerSound::GainEnvelope, 3.0f), 2.0f);
    EXPECT_EQ (Envelope::convertValue (ModulatorSamplerSound::GainEnvelope, std::nanf ("")), 0.0f);
    EXPECT_EQ (Envelope::getValueText (ModulatorSamplerSound::PitchEnvelope, -1.0f), "-100 ct");
}

//==============================================================================
TEST_F (SamplerEnvelopeTable, TheLookupHoldsOneValuePer32SamplesOfTheFileInTheUnitOfTheType)
{
    // 3200 samples: 101 values, the first 100 the curve at k / 99, the last
    // a copy of the one before.
    auto* gainTable = tableOf ("e3200.wav", ModulatorSamplerSound::GainEnvelope, { { "GainTable", lineText (1.0f, 0.0f) } });
    ASSERT_NE (gainTable, nullptr);
    auto& gain = *gainTable;
    EXPECT_EQ (gain.getNumElements(), 101);
    EXPECT_EQ (gain.getSampleRange(), juce::Range<int> (0, 3200));

    for (int k : { 0, 1, 33, 98, 99 })
        EXPECT_NEAR (gain.lookUpValue (32.0 * k), 2.0 * (1.0 - k / 99.0), 1.0e-4) << k;

    EXPECT_FLOAT_EQ (gain.lookUpValue (32.0 * 100), gain.lookUpValue (32.0 * 99));

    // The nearest value (ties to even); beyond the file the last value,
    // before it the first; what is no number reads the start.
    EXPECT_EQ (gain.lookUpValue (15.9), gain.lookUpValue (0.0));
    EXPECT_EQ (gain.lookUpValue (16.0), gain.lookUpValue (0.0));
    EXPECT_EQ (gain.lookUpValue (48.0), gain.lookUpValue (64.0));
    EXPECT_EQ (gain.lookUpValue (1.0e9), gain.lookUpValue (3200.0));
    EXPECT_EQ (gain.lookUpValue (-500.0), gain.lookUpValue (0.0));
    EXPECT_EQ (gain.lookUpValue (std::nan ("")), gain.lookUpValue (0.0));

    // A pitch line from 0.5 up: unity at the start, a semitone at the end.
    auto* pitchTable = tableOf ("e3200.wav", ModulatorSamplerSound::PitchEnvelope, { { "PitchTable", lineText (0.5f, 1.0f) } });
    ASSERT_NE (pitchTable, nullptr);
    auto& pitch = *pitchTable;
    EXPECT_FLOAT_EQ (pitch.lookUpValue (0.0), 1.0f);
    EXPECT_NEAR (pitch.lookUpValue (3200.0), std::pow (2.0, 1.0 / 12.0), 1.0e-5);
}

TEST_F (SamplerEnvelopeTable, PositionsCountFromTheSampleStartAndFoldBackIntoTheLoop)
{
    struct Case
    {
        int sampleStart;
        bool loop;
    };

    for (const auto& c : { Case { 0, true }, Case { 320, true }, Case { 320, false } })
    {
        SCOPED_TRACE (juce::String (c.sampleStart) + (c.loop ? " looped" : " not looped"));
        auto* tTable = tableOf ("e3200.wav", ModulatorSamplerSound::GainEnvelope,
                           { { "GainTable", lineText (1.0f, 0.0f) }, { "SampleStart", c.sampleStart }, { "LoopEnabled", c.loop },
                             { "LoopStart", 1000 }, { "LoopEnd", 2000 } });
        ASSERT_NE (tTable, nullptr);
        auto& t = *tTable;
        ASSERT_EQ (t.getSampleRange().getStart(), c.sampleStart);

        // The voice counts from the sample start; the lookup from the file's.
        const auto fromStart = [&] (int filePosition) { return (double) (filePosition - c.sampleStart); };
        const auto expectedAt = [] (int filePosition) { return 2.0 * (1.0 - std::nearbyint (filePosition / 32.0) / 99.0); };

        EXPECT_NEAR (t.lookUpValue (fromStart (1010)), expectedAt (1010), 1.0e-4);

        // 10 samples past the loop end: 10 samples after the loop start.
        if (c.loop)
        {
            EXPECT_EQ (t.lookUpValue (fromStart (2010)), t.lookUpValue (fromStart (1010)));
            EXPECT_EQ (t.lookUpValue (fromStart (2000 + 3 * 1000 + 400)), t.lookUpValue (fromStart (1400)));
        }
        else
        {
            EXPECT_NEAR (t.lookUpValue (fromStart (2010)), expectedAt (2010), 1.0e-4);
        }
    }
}

TEST_F (SamplerEnvelopeTable, FilesUnder64SamplesHoldTheCurveAtTheStart)
{
    for (int length : { 20, 40, 63, 64 })
    {
        SCOPED_TRACE (length);
        const auto name = "short" + juce::String (length) + ".wav";
        writeAudioFile (folder.getChildFile (name), makeRampAudio (2, length));

        auto* tTable = tableOf (name, ModulatorSamplerSound::GainEnvelope, { { "GainTable", lineText (0.25f, 1.0f) } });
        ASSERT_NE (tTable, nullptr);
        auto& t = *tTable;
        EXPECT_EQ (t.getNumElements(), length / 32 + 1);

        if (length < 64)
        {
            for (double p : { -1.0, 0.0, 19.0, 40.0, 1000.0 })
                EXPECT_FLOAT_EQ (t.lookUpValue (p), 0.5f) << p;
        }
        else
        {
            // Three values: the curve at 0 and at 1, and the copy.
            EXPECT_FLOAT_EQ (t.lookUpValue (0.0), 0.5f);
            EXPECT_FLOAT_EQ (t.lookUpValue (32.0), 2.0f);
            EXPECT_FLOAT_EQ (t.lookUpValue (64.0), 2.0f);
        }

        // The whole-buffer forms stay inside the lookup too.
        auto b = constantBuffer (2, 100, 1.0f);
        t.applyToBuffer (b, 0);
        EXPECT_EQ (b.getNumSamples(), 100);
    }
}

TEST_F (SamplerEnvelopeTable, EditsStoreTheTextAtOnceRebuildLaterAndTheDefaultRemovesTheTable)
{
    auto* tTable = tableOf ("e3200.wav", ModulatorSamplerSound::GainEnvelope, { { "GainTable", lineText (0.25f, 0.25f) } });
    ASSERT_NE (tTable, nullptr);
    auto& t = *tTable;
    auto& s = sound();
    EXPECT_FLOAT_EQ (t.lookUpValue (0.0), 0.5f);

    // The text follows the edit at once; the lookup 200 ms after it.
    t.getTable().setTablePoint (0, 0.0f, 0.5f, 0.5f);
    EXPECT_EQ (s.getData()["GainTable"].toString(), t.getTable().exportPointData());
    EXPECT_TRUE (t.isRebuildPending());
    EXPECT_FLOAT_EQ (t.lookUpValue (0.0), 0.5f);

    ASSERT_TRUE (pumpUntil ([&] { return ! t.isRebuildPending(); }));
    EXPECT_FLOAT_EQ (t.lookUpValue (0.0), 1.0f);
    EXPECT_FLOAT_EQ (t.lookUpValue (3200.0), 0.5f);

    // The value texts of the editor are the type's.
    EXPECT_EQ (t.getTable().getYText (0.25f), "-6.0dB");

    // Back to the default diagonal: the stored text is empty and the sound
    // has no gain table any more.
    t.getTable().setTablePoint (0, 0.0f, 0.0f, 0.5f);
    t.getTable().setTablePoint (1, 1.0f, 1.0f, 0.5f);
    EXPECT_EQ (s.getData()["GainTable"].toString(), "");
    EXPECT_EQ (s.getEnvelope (ModulatorSamplerSound::GainEnvelope), nullptr);

    // The removed table's pending rebuild never reaches freed memory.
    pumpUntil ([] { return false; }, 300);
}

TEST_F (SamplerEnvelopeTable, ABufferTakesTheWholeCurveFromItsStartOffset)
{
    // Gain: 32-sample ramps between the lookup values from startOffset / 32
    // on, for every whole block that more samples follow; the rest keeps
    // its level.
    {
        auto* tTable = tableOf ("e3200.wav", ModulatorSamplerSound::GainEnvelope, { { "GainTable", lineText (1.0f, 0.0f) } });
        ASSERT_NE (tTable, nullptr);
        auto& t = *tTable;
        auto b = constantBuffer (2, 100, 1.0f);
        t.applyToBuffer (b, 64);

        const auto g = [&] (int k) { return t.lookUpValue (32.0 * k); };

        for (int c = 0; c < 2; ++c)
        {
            EXPECT_FLOAT_EQ (b.getSample (c, 0), g (2));
            EXPECT_NEAR (b.getSample (c, 16), g (2) + 0.5f * (g (3) - g (2)), 1.0e-6);
            EXPECT_FLOAT_EQ (b.getSample (c, 32), g (3));
            EXPECT_FLOAT_EQ (b.getSample (c, 64), g (4));
            EXPECT_EQ (b.getSample (c, 96), 1.0f);
            EXPECT_EQ (b.getSample (c, 99), 1.0f);
        }

        // Up to 32 samples pass unchanged.
        auto shortOne = constantBuffer (2, 32, 1.0f);
        t.applyToBuffer (shortOne, 64);
        EXPECT_EQ (shortOne.getMagnitude (0, 32), 1.0f);
        EXPECT_EQ (shortOne.findMinMax (0, 0, 32).getStart(), 1.0f);
    }

    // Pitch: a semitone up everywhere shortens a stereo buffer by the
    // factor and reads it faster; a mono buffer is left alone.
    {
        auto* tTable = tableOf ("e3200.wav", ModulatorSamplerSound::PitchEnvelope, { { "PitchTable", lineText (1.0f, 1.0f) } });
        ASSERT_NE (tTable, nullptr);
        auto& t = *tTable;
        const auto f = std::pow (2.0, 1.0 / 12.0);
        juce::AudioSampleBuffer b (2, 3200);

        for (int i = 0; i < 3200; ++i)
            for (int c = 0; c < 2; ++c)
                b.setSample (c, i, (float) i / 3200.0f);

        t.applyToBuffer (b, 0);
        EXPECT_EQ (b.getNumSamples(), (int) std::lround (3200.0 / f));
        EXPECT_NEAR (b.getSample (0, 1000), 1000.0 * f / 3200.0, 1.0e-4);
        EXPECT_EQ (b.getSample (1, 1000), b.getSample (0, 1000));

        auto mono = constantBuffer (1, 3200, 0.5f);
        t.applyToBuffer (mono, 0);
        EXPECT_EQ (mono.getNumSamples(), 3200);
    }

    // Low-pass: the cut-off of the curve, 32 samples at a time.
    {
        auto* tTable = tableOf ("e3200.wav", ModulatorSamplerSound::LowPassEnvelope, { { "LowPassTable", lineText (0.02f, 0.02f) } });
        ASSERT_NE (tTable, nullptr);
        auto& t = *tTable;
        juce::AudioSampleBuffer b (2, 2048);

        for (int i = 0; i < 2048; ++i)
            for (int c = 0; c < 2; ++c)
                b.setSample (c, i, i % 2 == 0 ? 1.0f : -1.0f);

        t.applyToBuffer (b, 0);
        EXPECT_LT (b.getMagnitude (0, 1024, 1024), 0.05f);
        EXPECT_LT (b.getMagnitude (1, 1024, 1024), 0.05f);
    }
}

//==============================================================================
struct SamplerEnvelopeTableThreads : public SamplerEnvelopeTable
{
};

TEST_F (SamplerEnvelopeTableThreads, AReadDuringARebuildOnAnotherThreadGivesOne)
{
    auto* tTable = tableOf ("e3200.wav", ModulatorSamplerSound::GainEnvelope, { { "GainTable", lineText (0.25f, 0.25f) } });
    ASSERT_NE (tTable, nullptr);
    auto& t = *tTable;
    ASSERT_FLOAT_EQ (t.lookUpValue (100.0), 0.5f);

    float seen = -1.0f;

    {
        // The rebuilding thread holds the write side.
        const SpinReadWriteLock::ScopedWrite sw (t.getLookupLock());

        // It reads its own lookup as it is.
        EXPECT_FLOAT_EQ (t.lookUpValue (100.0), 0.5f);

        std::thread reader ([&] { seen = t.lookUpValue (100.0); });
        reader.join();
    }

    EXPECT_EQ (seen, 1.0f);
    EXPECT_FLOAT_EQ (t.lookUpValue (100.0), 0.5f);
}

TEST_F (SamplerEnvelopeTableThreads, AReadDuringARebuildLeavesPitchAndCutOffUntouched)
{
    // The value a voice gets while the lookup is rebuilt elsewhere is the
    // neutral one of the type: no pitch change, and a cut-off that leaves
    // the sound open (a cut-off of 1 Hz would silence the voice's block).
    struct Case
    {
        ModulatorSamplerSound::EnvelopeType type;
        const char* property;
        float neutral;
    };

    for (const auto& c : { Case { ModulatorSamplerSound::PitchEnvelope, "PitchTable", 1.0f },
                           Case { ModulatorSamplerSound::LowPassEnvelope, "LowPassTable", 20000.0f } })
    {
        SCOPED_TRACE (c.property);
        auto* tTable = tableOf ("e3200.wav", c.type, { { c.property, lineText (0.25f, 0.25f) } });
        ASSERT_NE (tTable, nullptr);
        auto& t = *tTable;
        const auto stored = t.lookUpValue (100.0);
        ASSERT_NE (stored, c.neutral);

        float seen = -1.0f;

        {
            const SpinReadWriteLock::ScopedWrite sw (t.getLookupLock());
            EXPECT_EQ (t.lookUpValue (100.0), stored);

            std::thread reader ([&] { seen = t.lookUpValue (100.0); });
            reader.join();
        }

        EXPECT_EQ (seen, c.neutral);
        EXPECT_EQ (t.lookUpValue (100.0), stored);
    }
}

} // namespace vantor::test

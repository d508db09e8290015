/*
 * Loads generated audio files into a looping sample player, plays notes and compares the output,
 * voice state and attributes with exact expectations. LooperRig switches to free running at first,
 * so output samples can be matched one by one with the ramp that was written to the file. Tests of
 * tempo sync choose another mode themselves and look at ratios, positions and frequency instead. A
 * test normally loads the file, sets range and attributes, renders from a note-on and only then
 * asks for the voice, because no voice has started before that.
 */
#include "modules/generators/AudioLooper.h"

#include "tests/modules/generators/GeneratorTestSupport.h"
#include "tests/modules/generators/LooperTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantor::test
{
namespace
{

using Looper = WithHold<AudioLooper>;

// Sample i of the test ramps: (i + 1) / 4096 on the left, its negative on
// the right; read back exactly from 16 bits up to 2048 samples (the writer
// scales by 32767).
float ramp (int i) { return (float) (i + 1) / 4096.0f; }

// Left and right have opposite signs, so swapped channels show. The first sample is 1/4096 and not
// 0, so it can be told from silence.
juce::AudioSampleBuffer rampBuffer (int numSamples, int numChannels = 2)
{
    juce::AudioSampleBuffer b (numChannels, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        b.setSample (0, i, ramp (i));

        if (numChannels > 1)
            b.setSample (1, i, -ramp (i));
    }

    return b;
}

// The phase is computed from i for each sample, so no error builds up over a long file. The
// channels are identical and the peak is 0.5.
juce::AudioSampleBuffer sineBuffer (double frequency, double rate, int numSamples, int numChannels = 1)
{
    juce::AudioSampleBuffer b (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));

    return b;
}

struct LooperRig : public GeneratorRig<Looper>
{
    // Mode 1 is free running. The default of 0 follows the tempo and would stretch the file.
    LooperRig() { synth->setAttribute (AudioLooper::SyncMode, 1.0f, dispatch::dontSendNotification); }

    // Writes the buffer to a file and loads it by its reference. The length check catches a file
    // that was written but not loaded. A failed assertion leaves only this helper, and the calling
    // test goes on.
    void load (const juce::String& name, const juce::AudioSampleBuffer& b, double rate = 44100.0, int bitsPerSample = 16)
    {
        const auto reference = writeAudioFile (name, b, rate, bitsPerSample);
        ASSERT_TRUE (reference.isNotEmpty()) << name;
        synth->setLoadedFile (reference);
        ASSERT_EQ (synth->getAudioFileBuffer().getTotalRange().getLength(), b.getNumSamples()) << name << " did not load";
    }

    void set (int index, float value) { synth->setAttribute (index, value, dispatch::dontSendNotification); }

    // The cast gives null when the last started voice is null or of another type, so callers check
    // the result before using it.
    AudioLooperVoice* lastVoice() { return dynamic_cast<AudioLooperVoice*> (synth->getLastStartedVoice()); }
};

//==============================================================================
TEST (AudioLooper, FreeRunningWithoutLoopPlaysTheRangeOnceAndEnds)
{
    LooperRig rig;
    rig.load ("ramp1000.wav", rampBuffer (1000));
    rig.set (AudioLooper::LoopEnabled, 0.0f);

    // The render is longer than the file, so it also covers the end of the voice. The last sample,
    // ramp (999), is never heard: at p = 999, p + 2 = 1001 already exceeds the length of 1000.
    const auto out = rig.render (2048, { noteOnAt (60, 1, 0) });

    // Positions 0 ... 998; from 999 (p + 2 > f) the block is cleared.
    for (int i = 0; i < 999; ++i)
    {
        ASSERT_EQ (out.getSample (0, i), ramp (i)) << i;
        ASSERT_EQ (out.getSample (1, i), -ramp (i)) << i;
    }

    for (int i = 999; i < 2048; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.0f) << i;

    EXPECT_EQ (rig.synth->getNumActiveVoices(), 0);
}

TEST (AudioLooper, LoopingWrapsAtTheLoopPointsRelativeToTheRange)
{
    struct Case
    {
        const char* name;
        juce::Range<int> range, loop;
        int expectedStart, expectedLength;
    };

    // C is the loop start relative to the range, f the wrap length.
    const Case cases[] = {
        { "loop range equal to the sample range", { 0, 1000 }, { 0, 1000 }, 0, 1000 },
        { "loop 200 ... 800 in a range from 100", { 100, 1100 }, { 200, 800 }, 100, 600 },
        { "a loop before the range encloses nothing", { 100, 1100 }, { 0, 50 }, 0, 1000 },
        { "a loop starting at the range end", { 100, 1100 }, { 1100, 1200 }, 0, 1000 },
        { "a loop ending before its start", { 100, 1100 }, { 800, 200 }, 0, 1000 },
    };

    // juce::Range raises an end below its start to the start, so the pair 800, 200 arrives as an
    // empty range at 800. This and the other unusable loops fall back to the whole range.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // For the range 100 ... 1100 and the loop 200 ... 800 the start is 200 - 100 = 100 and the
        // length is 800 - 200 = 600.
        const auto b = AudioLooperVoice::getLoopBounds (c.range, c.loop, true);
        EXPECT_EQ (b.start, c.expectedStart);
        EXPECT_EQ (b.length, c.expectedLength);

        LooperRig rig;
        rig.load ("ramp2000.wav", rampBuffer (2000));
        rig.synth->getAudioFileBuffer().setRange (c.range);
        rig.synth->getAudioFileBuffer().setLoopRange (c.loop);
        rig.set (AudioLooper::LoopEnabled, 1.0f);

        const auto out = rig.render (4096, { noteOnAt (60, 1, 0) });
        const auto start = c.range.getStart();

        for (int p = 0; p < 4096; ++p)
        {
            // Positions before the loop play once, and after that only the loop repeats. With
            // start 100 and length 600, p = 700 gives 100 + 600 % 600 = 100, which is sample 200
            // of the file in a range that begins at 100.
            const auto a = p < c.expectedStart ? p : c.expectedStart + (p - c.expectedStart) % c.expectedLength;
            ASSERT_EQ (out.getSample (0, p), ramp (start + a)) << p;
        }

        // A looping voice has to be alive after any number of wraps.
        EXPECT_EQ (rig.synth->getNumActiveVoices(), 1);
    }

    // Without looping the whole range is the wrap length.
    const auto off = AudioLooperVoice::getLoopBounds ({ 100, 1100 }, { 200, 800 }, false);
    EXPECT_EQ (off.start, 0);
    EXPECT_EQ (off.length, 1000);
}

TEST (AudioLooper, ReversedPlaysFromTheRangeEnd)
{
    LooperRig rig;
    rig.load ("ramp1000.wav", rampBuffer (1000));
    rig.set (AudioLooper::LoopEnabled, 0.0f);
    rig.set (AudioLooper::Reversed, 1.0f);

    const auto out = rig.render (1024, { noteOnAt (60, 1, 0) });
    // Reading runs down from the end, so position p takes sample 999 - p. The block is cleared
    // from p = 999 as in forward playback, which here leaves out sample 0.
    EXPECT_EQ (out.getSample (0, 0), ramp (999));
    EXPECT_EQ (out.getSample (0, 10), ramp (989));
    EXPECT_EQ (out.getSample (0, 998), ramp (1));
    EXPECT_EQ (out.getSample (0, 999), 0.0f);

    // Looping backwards wraps to the end again, never before the start.
    const AudioLooperVoice::LoopBounds whole { 0, 1000 };

    // 1000 wraps to the last sample, 999, and 2999 gives 999 - 999 = 0, the lowest index allowed.
    for (const auto p : { 999, 1000, 1001, 2999 })
        EXPECT_EQ (AudioLooperVoice::getReadIndex (p, whole, 1000, true), 999 - p % 1000) << p;
}

TEST (AudioLooper, AnEmptyRangeOrNoFileEndsTheVoiceInSilence)
{
    // No file was loaded, so there is nothing to read: the voice has to stop by itself and not
    // stay active in silence.
    LooperRig none;
    auto out = none.render (512, { noteOnAt (60, 1, 0) });
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (none.synth->getNumActiveVoices(), 0);

    LooperRig rig;
    rig.load ("ramp1000.wav", rampBuffer (1000));
    // A range of length 0 offers no length to wrap by, so the voice must end even though looping
    // is on.
    rig.synth->getAudioFileBuffer().setRange ({ 500, 500 });
    rig.set (AudioLooper::LoopEnabled, 1.0f);
    out = rig.render (512, { noteOnAt (60, 1, 0) });
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (rig.synth->getNumActiveVoices(), 0);
}

TEST (AudioLooper, AttributesAreStoredAsTheirKinds)
{
    LooperRig rig;
    auto& l = *rig.synth;

    struct Case
    {
        int index;
        float value, stored;
    };

    // Numbers lose their fraction, so 61.9 is stored as 61, and a negative sample start becomes 0.
    // Switches turn on above one half: 0.4 is off, 0.51 is on. LoopEnabled starts at 1, so the
    // stored 0 shows that the write took effect.
    const Case cases[] = {
        { AudioLooper::SampleStartMod, -5.0f, 0.0f },
        { AudioLooper::SampleStartMod, 0.9f, 0.0f },
        { AudioLooper::SampleStartMod, 250.7f, 250.0f },
        { AudioLooper::RootNote, 61.9f, 61.0f },
        { AudioLooper::LoopEnabled, 0.4f, 0.0f },
        { AudioLooper::LoopEnabled, 0.6f, 1.0f },
        { AudioLooper::Reversed, 1.0f, 1.0f },
        { AudioLooper::PitchTracking, 0.51f, 1.0f },
        { AudioLooper::SyncMode, 4.7f, 4.0f },
    };

    for (const auto& c : cases)
    {
        rig.set (c.index, c.value);
        EXPECT_EQ (l.getAttribute (c.index), c.stored) << c.index << ": " << c.value;
    }

    // An index outside the parameters answers -1 for both the value and the default.
    EXPECT_EQ (l.getAttribute (99), -1.0f);
    EXPECT_EQ (l.getDefaultValue (99), -1.0f);
    EXPECT_EQ (l.getDefaultValue (AudioLooper::LoopEnabled), 1.0f);
    EXPECT_EQ (l.getDefaultValue (AudioLooper::RootNote), 64.0f);
    EXPECT_EQ (l.getDefaultValue (AudioLooper::SyncMode), 0.0f);
    EXPECT_EQ (l.getName(), "Audio Loop Player");
    EXPECT_EQ (l.createDocumentation()->parameters.size(), 6);
}

TEST (AudioLooper, SyncModesSetTheBeatsAndSwitchTheEnginesAndTheTempoListener)
{
    LooperRig rig;
    auto& l = *rig.synth;
    // Counts the voices whose stretching engine is on. The cast result is used unchecked, so it
    // relies on each voice of this synth being an AudioLooperVoice.
    const auto enginesOn = [&l]
    {
        auto on = 0;

        for (int i = 0; i < l.getNumVoices(); ++i)
            on += dynamic_cast<AudioLooperVoice*> (l.getVoiceUnlocked (i))->getStretcher().isEnabled() ? 1 : 0;

        return on;
    };

    // The rig's constructor has chosen mode 1, so no engine runs yet.
    EXPECT_FALSE (l.isSynchronised());
    EXPECT_EQ (enginesOn(), 0);

    struct Case
    {
        float mode;
        bool synced;
        double beats;
    };

    // Mode 1 keeps the beats of the mode before it.
    const Case cases[] = { { 2.0f, true, 1.0 }, { 12.0f, true, 1.0 }, { 4.0f, true, 4.0 }, { 9.0f, true, 64.0 },
                           { 1.0f, false, 64.0 }, { 0.0f, true, 1.0 }, { 1.0f, false, 1.0 } };

    // The cases share one rig and depend on their order: mode 1 has no beats of its own, so it
    // shows 64 after mode 9 and 1 after mode 0.
    for (const auto& c : cases)
    {
        rig.set (AudioLooper::SyncMode, c.mode);
        EXPECT_EQ (l.isSynchronised(), c.synced) << c.mode;
        EXPECT_EQ (l.isTempoListenerRegistered(), c.synced) << c.mode;
        // Engines switch together: every voice has one running when synchronised, and none has
        // when free running.
        EXPECT_EQ (enginesOn(), c.synced ? l.getNumVoices() : 0) << c.mode;
        EXPECT_EQ (l.getBeatMultiplierValue(), c.beats) << c.mode;
    }
}

TEST (AudioLooper, TheSyncedRatioFollowsTheHostTempoUpToTwice)
{
    LooperRig rig;
    // One beat at 120: 0.5 s.
    rig.load ("beat.wav", rampBuffer (22050));
    rig.set (AudioLooper::SyncMode, 2.0f);

    auto& syncer = rig.synth->getTempoSyncer();
    // The source tempo follows from the length: one beat in 22050 / 44100 = 0.5 s is 60 / 0.5 =
    // 120 BPM.
    EXPECT_NEAR (syncer.getEntry (0).sourceBpm.load(), 120.0, 1.0e-9);
    EXPECT_EQ (syncer.getEntry (0).numQuarters.load(), 1.0);

    for (const auto host : { 240.0, 480.0 })
    {
        // The ratio is host tempo over source tempo. 240 / 120 gives 2, and 480 / 120 would give 4
        // but is held at 2.
        syncer.tempoChanged (host);
        EXPECT_EQ (syncer.computeRatio (1.0), 2.0) << host;
    }

    syncer.tempoChanged (60.0);
    // 60 / 120 = 0.5 means that the file plays at half speed.
    EXPECT_EQ (syncer.computeRatio (1.0), 0.5);
}

TEST (AudioLooper, AMonoFileFillsBothChannelsFreeRunningAndSynced)
{
    for (const auto mode : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (mode);
        LooperRig rig;
        rig.load ("mono.wav", sineBuffer (441.0, 44100.0, 44100));
        rig.set (AudioLooper::LoopEnabled, 1.0f);
        rig.set (AudioLooper::SyncMode, mode);

        const auto out = rig.render (8192, { noteOnAt (60, 1, 0) });
        // Without this check two silent channels would pass the comparison below.
        EXPECT_GT (out.getMagnitude (0, 2048, 6144), 0.1f);

        for (int i = 0; i < 8192; ++i)
            ASSERT_EQ (out.getSample (0, i), out.getSample (1, i)) << i;
    }
}

// A file of 32-bit floats may hold values that are no finite numbers: they
// become 0 when it loads, so the loop plays finite audio, free running and
// stretched to the tempo.
TEST (AudioLooper, NonFiniteSamplesOfAFloatFilePlayAsSilenceInTheirPlace)
{
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity() })
    {
        for (const auto mode : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (juce::String (bad) + ", sync mode " + juce::String (mode));
            // The bad values sit at different places in the two channels, so cleaning only one
            // channel would be noticed.
            auto b = rampBuffer (4000);
            b.setSample (0, 100, bad);
            b.setSample (1, 2500, bad);

            LooperRig rig;
            // The file must be written as 32-bit float, since integer samples cannot hold NaN or
            // infinity.
            rig.load ("float.wav", b, 44100.0, 32);
            EXPECT_EQ (rig.synth->getAudioFileBuffer().getBuffer().getSample (0, 100), 0.0f);
            // The neighbour keeps its value, so only the bad sample itself is replaced.
            EXPECT_EQ (rig.synth->getAudioFileBuffer().getBuffer().getSample (0, 101), ramp (101));
            rig.set (AudioLooper::LoopEnabled, 1.0f);
            rig.set (AudioLooper::SyncMode, mode);

            // Free running, 16384 samples pass the 4000-sample loop four times, so both bad places
            // are read repeatedly.
            const auto out = rig.render (16384, { noteOnAt (60, 1, 0) });
            EXPECT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.1f);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < out.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << "channel " << c << ", sample " << i;
        }
    }
}

TEST (AudioLooper, AFileOfAnotherRatePlaysAtItsOwnSpeed)
{
    LooperRig rig;
    rig.load ("at48k.wav", rampBuffer (1000), 48000.0);
    rig.render (64, { noteOnAt (60, 1, 0) });
    ASSERT_NE (rig.lastVoice(), nullptr);
    // The voice steps about 1.088 file samples per output sample, so one second of the file still
    // lasts one second.
    EXPECT_DOUBLE_EQ (rig.lastVoice()->getIncrement(), 48000.0 / 44100.0);

    // Pitch tracking transposes from the root note.
    LooperRig tracked;
    tracked.load ("ramp1000.wav", rampBuffer (1000));
    tracked.set (AudioLooper::PitchTracking, 1.0f);
    tracked.set (AudioLooper::RootNote, 60.0f);
    tracked.render (64, { noteOnAt (72, 1, 0) });
    ASSERT_NE (tracked.lastVoice(), nullptr);
    // Note 72 is 12 semitones above the root of 60, which doubles the speed.
    EXPECT_DOUBLE_EQ (tracked.lastVoice()->getIncrement(), 2.0);
}

TEST (AudioLooper, SynchronisedAFileOfAnotherRateKeepsItsPitchAndItsTempo)
{
    // 2 s of a 600 Hz tone at 48 kHz spanning 4 beats: 120 BPM, the host's
    // tempo, so the module at 44.1 kHz plays it at its own speed and pitch.
    constexpr double tone = 600.0;
    LooperRig rig;
    rig.load ("tone48k.wav", sineBuffer (tone, 48000.0, 96000, 2), 48000.0);
    rig.set (AudioLooper::SyncMode, 4.0f);
    // The ratio must be 1 here, otherwise the position and frequency expected below would not
    // apply.
    ASSERT_EQ (rig.synth->getTempoSyncer().computeRatio (0.0), 1.0);

    // The first render starts the voice. The position is read after it, so the measurement covers
    // only the second render.
    rig.render (4096, { noteOnAt (60, 1, 0) });
    auto* voice = rig.lastVoice();
    ASSERT_NE (voice, nullptr);
    const auto before = voice->getPosition();

    // 2^15 = 32768 output samples should consume about 35666 file samples. A spectrum of this size
    // has a spacing of 44100 / 32768 = 1.35 Hz, finer than the 3 Hz allowed below.
    constexpr int order = 15;
    const auto out = rig.render (1 << order);
    ASSERT_GT (out.getMagnitude (0, 0, 1 << order), 0.05f) << "the synchronised player is silent";

    // A second of output consumes a second of the file: 48000 of its samples
    // per 44100 output samples (no wrap: the range is 96000 long).
    ASSERT_GT (voice->getPosition(), before);
    EXPECT_NEAR (voice->getPosition() - before, (double) (1 << order) * 48000.0 / 44100.0, 512.0);

    // Played at the module's rate the tone keeps its frequency (a missing
    // rate factor would move it by 8.8 %, to 551 or 653 Hz).
    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR (peakFrequency (out.getReadPointer (c), order, 44100.0), tone, 3.0) << c;
}

TEST (AudioLooper, ARootNoteAtTheEndsOfIntTransposesByTheMostInItsDirection)
{
    // A script may set any number: the distance to the note is no int.
    for (const auto& [root, increment] : { std::pair { -3.0e9f, 1024.0 }, std::pair { 3.0e9f, 1.0 / 1024.0 } })
    {
        // Both roots lie outside the range of int, so the distance to the note has to be limited
        // before it is treated as one. The limit is ten octaves: 2^10 = 1024 upwards for the very
        // low root and 1/1024 downwards for the very high one.
        SCOPED_TRACE (root);
        LooperRig rig;
        rig.load ("ramp1000.wav", rampBuffer (1000));
        rig.set (AudioLooper::PitchTracking, 1.0f);
        rig.set (AudioLooper::RootNote, root);
        // Looped, so that the voice still plays after the block.
        rig.set (AudioLooper::LoopEnabled, 1.0f);
        rig.render (64, { noteOnAt (60, 1, 0) });
        ASSERT_NE (rig.lastVoice(), nullptr);
        EXPECT_DOUBLE_EQ (rig.lastVoice()->getIncrement(), increment);
    }
}

TEST (AudioLooper, PitchTrackingSetsTheRootNoteFromTheFilesPitchAtTheFilesRate)
{
    for (const auto rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        LooperRig rig;
        // Tracking is switched on before the file loads, so loading has to start the detection.
        // The root of 64 differs from the expected 60, which makes the change visible.
        rig.set (AudioLooper::PitchTracking, 1.0f);
        rig.set (AudioLooper::RootNote, 64.0f);
        rig.load ("c4-" + juce::String ((int) rate) + ".wav", sineBuffer (261.6, rate, (int) rate), rate);

        // The result arrives later, so messages are pumped until the root changes or 5 s have
        // passed. At the second rate, a detector that assumed 44.1 kHz would take the tone for
        // about 240 Hz and report 59.
        EXPECT_TRUE (pumpUntil ([&] { return rig.synth->getRootNote() != 64; }, 5000)) << "no root detection";
        EXPECT_EQ (rig.synth->getRootNote(), 60);
    }

    struct Case
    {
        double frequency;
        int note;
    };

    // Notes are rounded to the nearest semitone from 440 Hz = 69: 452 Hz is 69.47 and stays 69,
    // 454 Hz is 69.54 and becomes 70. Zero, negative, NaN and frequencies far above the note range
    // give -1.
    for (const auto& c : { Case { 261.6, 60 }, Case { 440.0, 69 }, Case { 452.0, 69 }, Case { 454.0, 70 }, Case { 0.0, -1 },
                           Case { -10.0, -1 }, Case { 1.0e6, -1 }, Case { std::numeric_limits<double>::quiet_NaN(), -1 } })
        EXPECT_EQ (AudioLooper::getNoteForFrequency (c.frequency), c.note) << c.frequency;
}

TEST (AudioLooper, TheStateRoundTripsAndARestoredStateIsReadThroughTheCheckedReader)
{
    LooperRig rig;
    rig.load ("ramp1000.wav", rampBuffer (1000));
    rig.set (AudioLooper::SyncMode, 4.0f);
    rig.set (AudioLooper::LoopEnabled, 1.0f);
    rig.set (AudioLooper::RootNote, 48.0f);
    rig.set (AudioLooper::SampleStartMod, 20.0f);
    rig.set (AudioLooper::Reversed, 1.0f);

    const auto state = rig.synth->exportAsValueTree();
    EXPECT_EQ ((double) state["SyncMode"], 4.0);
    // The state stores a reference relative to the audio file folder, not an absolute path.
    EXPECT_EQ (state["FileName"].toString(), "{AUDIO_FILES}ramp1000.wav");

    LooperRig back;
    back.synth->restoreFromValueTree (state);

    // Compares the player's own parameters, from SyncMode up to the end of its list.
    for (int i = AudioLooper::SyncMode; i < AudioLooper::numAudioLooperParameters; ++i)
        EXPECT_EQ (back.synth->getAttribute (i), rig.synth->getAttribute (i)) << i;

    EXPECT_EQ (back.synth->getAudioFileBuffer().getTotalRange().getLength(), 1000);
    // The rig began in mode 1, so the registered listener shows that restoring mode 4 took full
    // effect and did not just store a number.
    EXPECT_TRUE (back.synth->isTempoListenerRegistered());

    // Damaged values: clamped, or 0 when missing or no number.
    auto bad = state.createCopy();
    bad.setProperty ("RootNote", 1.0e9, nullptr);
    bad.setProperty ("SampleStartMod", -5.0, nullptr);
    bad.setProperty ("Reversed", std::numeric_limits<double>::quiet_NaN(), nullptr);
    bad.setProperty ("SyncMode", "fast", nullptr);
    bad.removeProperty ("LoopEnabled", nullptr);
    // Restored over a player that holds 48, 20, reversed, mode 4 and looping, so the zeros below
    // come from the damaged state and not from a fresh object.
    back.synth->restoreFromValueTree (bad);
    // A restored root note is limited to the top MIDI note, 127.
    EXPECT_EQ (back.synth->getAttribute (AudioLooper::RootNote), 127.0f);
    EXPECT_EQ (back.synth->getAttribute (AudioLooper::SampleStartMod), 0.0f);
    EXPECT_EQ (back.synth->getAttribute (AudioLooper::Reversed), 0.0f);
    EXPECT_EQ (back.synth->getAttribute (AudioLooper::SyncMode), 0.0f);
    // A missing property reads as 0 here, although the parameter's default is 1.
    EXPECT_EQ (back.synth->getAttribute (AudioLooper::LoopEnabled), 0.0f);
}

} // namespace
} // namespace vantor::test

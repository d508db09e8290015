/*
 * Checks how a sampler sound turns the properties of its value tree into playing values, and when
 * sounds share mic samples through the project's pool. A test usually makes a TestSoundOwner, sets
 * what loading depends on, installs a map of zones built with sampleOf or by hand, and then reads
 * the sounds or the pool entries behind them. Later edits go through the sound's tree. Volume and
 * key edits are read back at once, while range and purge edits pass through the map notifier's
 * batch, which has to be pumped or flushed first. Owners in one test share the fixture's pool, so
 * the order in which they load decides which sound is marked as a duplicate.
 */
#include "tests/sampler/sound/SamplerSoundTestSupport.h"

#include <cmath>
#include <limits>

namespace vantor
{
namespace
{

using test::SamplerSoundFixture;
using test::TestSoundOwner;

// One row of the value table: the properties stored on a single zone of a.wav and the checks to
// run on the sound built from them.
struct ValueCase
{
    // Put into the failure trace, since the checks run inside a lambda and would not otherwise say
    // which row they belong to.
    const char* name;
    // Kept as a list, so a row also fixes the order of its properties. The two crossed velocity
    // rows differ in that order as well as in their numbers.
    std::vector<juce::NamedValueSet::NamedValue> props;
    // Takes the sound by mutable reference, because the last row changes the sound before it
    // checks it.
    std::function<void (ModulatorSamplerSound&)> check;
};

} // namespace

// Values are read right after loading, with no edit in between except in the last row. The rows
// therefore show how stored values, including ones out of range or of the wrong type, are brought
// into range on load.
TEST_F (SamplerSoundFixture, SoundsShowTheValuesOfTheirTree)
{
    // Panning hard to one side gives that channel the square root of 2, about 1.414, and the other
    // 0, while the centre gives 1 on both.
    const auto sqrt2 = std::sqrt (2.0f);

    // Volume is in decibels: -99 gives 10^(-99/20) = 10^-4.95, while -100 is exactly 0 and not
    // 10^-5. Pitch is in cents, so 100 gives 2^(100/1200), one semitone. Stored values are held to
    // the edit range: a volume of 1e300 acts as 18 dB, which is 10^0.9, and a pitch of -5000 as
    // -100 cents.
    const std::vector<ValueCase> cases = {
        { "defaults", {}, [] (ModulatorSamplerSound& s)
          {
              EXPECT_FLOAT_EQ (s.getLinearGain(), 1.0f);
              EXPECT_DOUBLE_EQ (s.getPitchFactor(), 1.0);
              EXPECT_EQ (s.getRoundRobinGroup(), 1);
              // Spans are half open: 0 to 128 covers MIDI notes 0 to 127. In the same way the
              // stored keys 40 and 50, both playable, give the span 40 to 51.
              EXPECT_EQ (s.getKeySpan(), juce::Range<int> (0, 128));
              EXPECT_EQ (s.getVelocitySpan(), juce::Range<int> (0, 128));
              EXPECT_FLOAT_EQ (s.getNormalizationGain(), 1.0f);
          } },
        { "volume -100 is silence", { { "Volume", -100 } }, [] (ModulatorSamplerSound& s) { EXPECT_EQ (s.getLinearGain(), 0.0f); } },
        { "volume -99", { { "Volume", -99 } }, [] (ModulatorSamplerSound& s) { EXPECT_NEAR (s.getLinearGain(), std::pow (10.0, -4.95), 1e-9); } },
        { "volume as text", { { "Volume", "-6 dB" } }, [] (ModulatorSamplerSound& s) { EXPECT_NEAR (s.getLinearGain(), std::pow (10.0, -0.3), 1e-6); } },
        { "pitch +100", { { "Pitch", 100 } }, [] (ModulatorSamplerSound& s) { EXPECT_NEAR (s.getPitchFactor(), std::pow (2.0, 1.0 / 12.0), 1e-6); } },
        { "pitch -100", { { "Pitch", -100 } }, [] (ModulatorSamplerSound& s) { EXPECT_NEAR (s.getPitchFactor(), std::pow (2.0, -1.0 / 12.0), 1e-6); } },
        { "pan hard left", { { "Pan", -100 } }, [sqrt2] (ModulatorSamplerSound& s)
          {
              // The argument selects the channel: false is the left one and true the right one.
              EXPECT_NEAR (s.getChannelBalanceGain (false), sqrt2, 1e-6);
              EXPECT_NEAR (s.getChannelBalanceGain (true), 0.0f, 1e-6);
          } },
        { "pan centre", { { "Pan", 0 } }, [] (ModulatorSamplerSound& s)
          {
              EXPECT_EQ (s.getChannelBalanceGain (false), 1.0f);
              EXPECT_EQ (s.getChannelBalanceGain (true), 1.0f);
          } },
        { "HiVel below the lowest velocity", { { "LoVel", 40 }, { "HiVel", 20 } }, [] (ModulatorSamplerSound& s)
          {
              // Crossed limits collapse to a single velocity instead of an empty zone. In this row
              // and the next, the property listed second supplies it: HiVel 20 after LoVel 40
              // leaves only 20, and LoVel 100 after HiVel 60 leaves only 100.
              EXPECT_TRUE (s.appliesToVelocity (20));
              EXPECT_FALSE (s.appliesToVelocity (19));
              EXPECT_FALSE (s.appliesToVelocity (21));
              EXPECT_FALSE (s.appliesToVelocity (40));
          } },
        { "LoVel above the highest velocity", { { "HiVel", 60 }, { "LoVel", 100 } }, [] (ModulatorSamplerSound& s)
          {
              EXPECT_TRUE (s.appliesToVelocity (100));
              EXPECT_FALSE (s.appliesToVelocity (60));
              EXPECT_FALSE (s.appliesToVelocity (101));
          } },
        { "key zone", { { "LoKey", 40 }, { "HiKey", 50 } }, [] (ModulatorSamplerSound& s)
          {
              EXPECT_TRUE (s.appliesToNote (40));
              EXPECT_TRUE (s.appliesToNote (50));
              EXPECT_FALSE (s.appliesToNote (39));
              EXPECT_FALSE (s.appliesToNote (51));
              // A note below the MIDI range is a valid question with the answer no.
              EXPECT_FALSE (s.appliesToNote (-1));
              EXPECT_EQ (s.getKeySpan(), juce::Range<int> (40, 51));
          } },
        { "huge stored keys stay in the note range", { { "LoKey", 1e300 }, { "HiKey", 1e300 } }, [] (ModulatorSamplerSound& s)
          {
              // Both keys are clamped to 127, so the zone keeps exactly one note and does not
              // overflow when the huge double becomes an int.
              EXPECT_FALSE (s.appliesToNote (126));
              EXPECT_TRUE (s.appliesToNote (127));
              EXPECT_EQ (s.getKeySpan(), juce::Range<int> (127, 128));
          } },
        { "stored volume beyond the edit range", { { "Volume", 1e300 } },
          [] (ModulatorSamplerSound& s) { EXPECT_NEAR (s.getLinearGain(), std::pow (10.0, 0.9), 1e-5); } },
        { "stored pitch beyond the edit range", { { "Pitch", -5000 } },
          [] (ModulatorSamplerSound& s) { EXPECT_NEAR (s.getPitchFactor(), std::pow (2.0, -1.0 / 12.0), 1e-6); } },
        { "velocity fade wider than the notes", { { "LoVel", 0 }, { "HiVel", 127 }, { "UpperVelocityXFade", 1e12 } },
          [] (ModulatorSamplerSound& s)
          {
              // The width is cut to 127, so the fade falls over the whole zone: velocity 64 gets 1
              // - 64/127, about 0.496. The highest velocity itself lies outside the fade and plays
              // at full gain.
              EXPECT_FLOAT_EQ (s.getVelocityFadeGain (0), 1.0f);
              EXPECT_FLOAT_EQ (s.getVelocityFadeGain (64), 1.0f - 64.0f / 127.0f);
              EXPECT_FLOAT_EQ (s.getVelocityFadeGain (127), 1.0f);
          } },
        { "group above the amount", { { "RRGroup", 7 } }, [] (ModulatorSamplerSound& s) { EXPECT_EQ (s.getRoundRobinGroup(), 3); } },
        { "quarters clamped", { { "NumQuarters", 500 } }, [] (ModulatorSamplerSound& s) { EXPECT_EQ (s.getNumQuarters(), 128.0); } },
        { "stored peak used", { { "Normalized", true }, { "NormalizedPeak", 3.0 } },
          [] (ModulatorSamplerSound& s) { EXPECT_FLOAT_EQ (s.getNormalizationGain(), 3.0f); } },
        { "stored peak that is no normal number", { { "Normalized", true }, { "NormalizedPeak", "inf" } },
          [] (ModulatorSamplerSound& s) { EXPECT_EQ (s.getNormalizationGain(), 0.0f); } },
        // A computed peak gain lies in 1 ... 1024 (0 for silence); a stored
        // one beyond it is taken at the nearest end.
        { "stored peak far beyond the computed range", { { "Normalized", true }, { "NormalizedPeak", 1e30 } },
          [] (ModulatorSamplerSound& s) { EXPECT_EQ (s.getNormalizationGain(), 1024.0f); } },
        { "negative stored peak", { { "Normalized", true }, { "NormalizedPeak", -8.0 } },
          [] (ModulatorSamplerSound& s) { EXPECT_EQ (s.getNormalizationGain(), 0.0f); } },
        // The fixture's files hold 3000 samples.
        { "stored positions beyond the file", { { "SampleEnd", 2000000000 }, { "SampleStartMod", 2000000000 }, { "HiKey", 127 } },
          [] (ModulatorSamplerSound& s)
          {
              auto* m = s.getMicSample (0);
              // An end of 2000000000 is cut to the file's length, and the preload may not grow
              // past it either, however far the start modulation reaches.
              EXPECT_EQ (m->getSampleEnd(), 3000);
              EXPECT_LE (m->getPreloadBuffer().getNumSamples(), 3000);
          } },
        { "a sample start given to the sound directly", { { "LoopEnd", 2000 } }, [] (ModulatorSamplerSound& s)
          {
              // Applied on the loading thread after the voices were killed
              // (at once while the engine does not run).
              s.applyPropertyChange ("SampleStart", 250);
              EXPECT_EQ (s.getMicSample (0)->getSampleStart(), 250);
          } },
    };

    // A fresh owner for each row keeps one row's properties out of the next. It is made with three
    // round robin groups, which is why the row with RRGroup 7 expects group 3.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestSoundOwner owner (&mc, "Sampler", 3);
        owner.install ({ sampleOf ("a.wav", c.props) });
        // Ends the whole test when the zone did not load, because the check below dereferences the
        // sound.
        ASSERT_EQ (owner.getNumSounds(), 1);
        c.check (*owner.sound (0));
    }
}

// Covers the path from a property edit to the cached playing values, for a sound that is already
// loaded.
TEST_F (SamplerSoundFixture, EditsOfTheTreeReachTheSound)
{
    TestSoundOwner owner (&mc, "Sampler");
    owner.install ({ sampleOf ("a.wav") });
    auto& s = *owner.sound (0);
    // A juce::ValueTree is a handle to shared data, so setting properties on this copy edits the
    // sound's own tree and notifies its listeners.
    auto data = s.getData();

    data.setProperty ("Volume", -20, nullptr);
    data.setProperty ("HiKey", 70, nullptr);
    data.setProperty ("LoKey", 60, nullptr);

    // -20 dB is 10^(-20/20) = 0.1. The notes checked next lie inside the new zone 60 to 70 and
    // just outside either end of it.
    EXPECT_NEAR (s.getLinearGain(), 0.1f, 1e-6);
    EXPECT_TRUE (s.appliesToNote (65));
    EXPECT_FALSE (s.appliesToNote (71));
    EXPECT_FALSE (s.appliesToNote (59));
}

// A sound whose highest key plays far above its root uses up samples quickly, so beyond a ratio of
// 8 it asks for its samples to be loaded whole. With the root at 40 the highest keys tried are 77
// and 76, with ratios of about 8.48 and exactly 8.
TEST_F (SamplerSoundFixture, HighPitchRatiosLoadEveryMicSampleWhole)
{
    // 37 semitones above the root is a ratio above 8, 36 exactly 8.
    for (const auto& [above, whole] : std::vector<std::pair<int, bool>> { { 37, true }, { 36, false } })
    {
        SCOPED_TRACE (above);
        TestSoundOwner owner (&mc, "Sampler");
        // Much shorter than the 3000 samples of the files, so that a whole sample in memory can
        // only come from the pitch ratio. It has to be set before the map is installed, because
        // installing loads the samples.
        owner.preloadSize = 256;

        juce::ValueTree tree ("samplemap"), sample ("sample");
        sample.setProperty ("Root", 40, nullptr);
        sample.setProperty ("HiKey", 40 + above, nullptr);

        for (const auto* name : { "a.wav", "b.wav" })
        {
            // In a sound with several mic positions the file names sit on child nodes, one per
            // position, and not on the sample node itself.
            juce::ValueTree mic ("file");
            mic.setProperty ("FileName", path (name), nullptr);
            sample.appendChild (mic, nullptr);
        }

        tree.appendChild (sample, nullptr);
        owner.map.installTree (tree);

        auto& s = *owner.sound (0);
        ASSERT_EQ (s.getNumMicSamples(), 2);
        EXPECT_TRUE (s.isMultiMicSound());
        // The sample node holds no FileName here, so the sound answers with that of its first mic
        // position.
        EXPECT_EQ (s.getSampleProperty ("FileName").toString(), path ("a.wav"));
        EXPECT_EQ (s.needsWholeSamplePreload(), whole);

        // The decision is made once per sound but has to reach both positions, or one mic would
        // stream while the other plays from memory.
        for (int m = 0; m < 2; ++m)
            EXPECT_EQ (s.getMicSample (m)->hasEntireSampleLoaded(), whole) << m;
    }
}

TEST_F (SamplerSoundFixture, HighestPitchRatioFollowsTheTreesKeyAndRoot)
{
    // The ratio is read from HiKey and Root as the tree holds them after each
    // edit: an absent HiKey is 127, an absent Root 0, stored numbers and
    // texts are MIDI numbers (clamped to 0 ... 127).
    TestSoundOwner owner (&mc, "Sampler");
    // The sample node stays in scope so that the edits below act on the very tree the sound
    // listens to.
    juce::ValueTree tree ("samplemap"), sample ("sample");
    sample.setProperty ("FileName", path ("a.wav"), nullptr);
    sample.setProperty ("Root", 40, nullptr);
    sample.setProperty ("HiKey", 52, nullptr);
    tree.appendChild (sample, nullptr);
    owner.map.installTree (tree);

    auto& s = *owner.sound (0);
    // HiKey 52 over root 40 is 12 semitones, one octave, hence a ratio of 2.
    EXPECT_NEAR (s.getHighestPitchRatio(), 2.0, 1e-9);

    // One edit and the distance from root to highest key that must hold after it.
    struct Edit
    {
        const char* id;
        juce::var value; // void: the property is removed
        int semitones;
    };

    // The edits build on one another, so their order matters. From root 40, HiKey 100 gives 60
    // semitones and no HiKey gives 127 - 40 = 87. Root "200" counts as 127 and leaves 0, and root
    // -5 counts as 0 and gives 127. The last edit gives 64, since the root is absent by then.
    for (const auto& e : std::vector<Edit> { { "HiKey", 100, 60 },
                                             { "HiKey", {}, 87 },
                                             { "Root", "200", 0 },
                                             { "Root", -5.0, 127 },
                                             { "HiKey", 300, 127 },
                                             { "Root", {}, 127 },
                                             { "HiKey", "64", 64 } })
    {
        SCOPED_TRACE (juce::String (e.id) + " " + e.value.toString());

        // Storing a void value would leave the property present, so the absent case needs a real
        // removal.
        if (e.value.isVoid())
            sample.removeProperty (e.id, nullptr);
        else
            sample.setProperty (e.id, e.value, nullptr);

        EXPECT_NEAR (s.getHighestPitchRatio(), std::pow (2.0, e.semitones / 12.0), 1e-9);
        // 36 semitones are a ratio of exactly 8, which does not yet need the whole sample.
        EXPECT_EQ (s.needsWholeSamplePreload(), e.semitones > 36);
    }
}

// The gain is the reciprocal of the file's peak but never below 1. A peak of 0.25 gives 4, a peak
// of 2 would give 0.5 and is held at 1, and a silent file gives 0 rather than a division by zero.
TEST_F (SamplerSoundFixture, NormalisationFollowsThePeakOfTheFile)
{
    struct Case
    {
        float level;
        float gain;
    };

    for (const auto& c : { Case { 0.25f, 4.0f }, Case { 2.0f, 1.0f }, Case { 0.0f, 0.0f } })
    {
        SCOPED_TRACE (c.level);
        // A name per level gives each case a file of its own, so no case can meet the audio of
        // another.
        const auto name = "level" + juce::String (c.level) + ".wav";
        writeLevelFile (name, c.level);

        TestSoundOwner owner (&mc, "Sampler");
        owner.install ({ sampleOf (name, { { "Normalized", true } }) });
        auto& s = *owner.sound (0);

        EXPECT_FLOAT_EQ (s.getNormalizationGain(), c.gain);
        // The computed gain is also written back into the tree, where a stored peak can serve a
        // later load.
        EXPECT_FLOAT_EQ ((float) s.getData()["NormalizedPeak"], c.gain);

        // Switching normalisation off brings the gain back to 1 whatever the peak was, including
        // the silent case with its gain of 0.
        s.getData().setProperty ("Normalized", false, nullptr);
        EXPECT_FLOAT_EQ (s.getNormalizationGain(), 1.0f);
    }
}

// Two zones over velocities 20 to 100, one with only a lower fade and one with only an upper fade,
// so each fade is seen alone.
TEST_F (SamplerSoundFixture, VelocityCrossfadesRiseFromTheLowestVelocity)
{
    TestSoundOwner owner (&mc, "Sampler");
    owner.install ({ sampleOf ("a.wav", { { "LoVel", 20 }, { "HiVel", 100 }, { "LowerVelocityXFade", 10 } }),
                     sampleOf ("a.wav", { { "LoVel", 20 }, { "HiVel", 100 }, { "UpperVelocityXFade", 20 } }) });

    // The lower fade is 10 wide: velocity 25 gives (25 - 20) / 10 = 0.5, and 30 ends it. The upper
    // fade is 20 wide and starts at 80, so 90 gives 0.5. Velocity 100 is the end of the zone and
    // gets full gain again.
    const std::vector<std::tuple<int, float, float>> cases = {
        // velocity, lower fade gain, upper fade gain
        { 20, 0.0f, 1.0f }, { 25, 0.5f, 1.0f }, { 30, 1.0f, 1.0f }, { 80, 1.0f, 1.0f }, { 90, 1.0f, 0.5f }, { 100, 1.0f, 1.0f },
    };

    for (const auto& [v, lower, upper] : cases)
    {
        EXPECT_FLOAT_EQ (owner.sound (0)->getVelocityFadeGain (v), lower) << v;
        EXPECT_FLOAT_EQ (owner.sound (1)->getVelocityFadeGain (v), upper) << v;
    }
}

// An envelope table exists only while its property holds a text. Without one the getter returns
// null, and callers have to allow for that.
TEST_F (SamplerSoundFixture, EnvelopeTablesFollowTheirTexts)
{
    SampleLookupTable shape;
    shape.addTablePoint (0.5f, 0.9f);
    const auto text = shape.toBase64String();
    // An empty text means no table, so the checks below would be meaningless if the shape were
    // written as one.
    ASSERT_TRUE (text.isNotEmpty());

    TestSoundOwner owner (&mc, "Sampler");
    owner.install ({ sampleOf ("a.wav", { { "GainTable", text } }) });
    auto& s = *owner.sound (0);
    auto data = s.getData();

    auto* table = s.getEnvelope (ModulatorSamplerSound::GainEnvelope);
    ASSERT_NE (table, nullptr);
    // The added point joins the two end points a new table starts with.
    EXPECT_EQ (table->getTable().getNumPoints(), 3);
    EXPECT_EQ (s.getEnvelope (ModulatorSamplerSound::PitchEnvelope), nullptr);

    // The same text again, or any text while the table exists, rebuilds
    // nothing: the table is the source of its text.
    s.applyPropertyChange ("GainTable", text);
    // Compares addresses: the same object must still be there, not an equal table built anew.
    EXPECT_EQ (s.getEnvelope (ModulatorSamplerSound::GainEnvelope), table);

    data.setProperty ("GainTable", "", nullptr);
    EXPECT_EQ (s.getEnvelope (ModulatorSamplerSound::GainEnvelope), nullptr);

    // A low-pass table makes the sampler rebuild its envelope filter.
    EXPECT_EQ (owner.envelopeFilterBuilds, 0);
    // The gain table above left the count at 0, so the one build counted below comes from the
    // low-pass table.
    s.setSampleProperty ("LowPassTable", text, false);
    EXPECT_NE (s.getEnvelope (ModulatorSamplerSound::LowPassEnvelope), nullptr);
    EXPECT_EQ (owner.envelopeFilterBuilds, 1);
}

// The pool belongs to the project, not to a sampler, so two owners naming the same file get the
// same mic sample object.
TEST_F (SamplerSoundFixture, SamplersShareMicSamplesOfOneReferenceText)
{
    TestSoundOwner first (&mc, "First"), second (&mc, "Second");
    first.install ({ sampleOf ("a.wav"), sampleOf ("b.wav") });
    second.install ({ sampleOf ("a.wav") });

    EXPECT_EQ (first.sound (0)->getMicSample (0), second.sound (0)->getMicSample (0));
    // The sound that loads first creates the sample and is no duplicate. The one that finds it in
    // the pool is marked, so the flags depend on the order of the two installs.
    EXPECT_FALSE ((bool) first.sound (0)->getData()["Duplicate"]);
    EXPECT_TRUE ((bool) second.sound (0)->getData()["Duplicate"]);

    // With sharing switched off every sound gets its own.
    pool().setAllowDuplicateSamples (false);
    TestSoundOwner third (&mc, "Third");
    third.install ({ sampleOf ("a.wav") });
    // The first owner still holds its sample of a.wav, so a new object here shows that the pool
    // passed over a live entry.
    EXPECT_NE (third.sound (0)->getMicSample (0), first.sound (0)->getMicSample (0));
    EXPECT_FALSE ((bool) third.sound (0)->getData()["Duplicate"]);
    pool().setAllowDuplicateSamples (true);
}

TEST_F (SamplerSoundFixture, ZonesOfOneFileShareAMicSampleOnlyWhileTheyPlayTheSameRange)
{
    // Four zones of one file (3000 samples): two of one range, one of
    // another, one of the whole file; each plays its own range.
    TestSoundOwner owner (&mc, "Sampler");
    // A zone without SampleEnd plays to the end of the file, so the last zone ends at 3000.
    owner.install ({ sampleOf ("a.wav", { { "SampleEnd", 1000 } }), sampleOf ("a.wav", { { "SampleEnd", 2000 } }),
                     sampleOf ("a.wav", { { "SampleEnd", 1000 } }),
                     sampleOf ("a.wav", { { "SampleStart", 500 }, { "LoopEnabled", 1 }, { "LoopStart", 600 }, { "LoopEnd", 900 } }) });

    // Asks the sound again on every call, so the checks after the edit see its present mic sample
    // and not one remembered from before.
    const auto mic = [&] (int i) { return owner.sound (i)->getMicSample (0); };
    EXPECT_EQ (mic (0)->getSampleEnd(), 1000);
    EXPECT_EQ (mic (1)->getSampleEnd(), 2000);
    EXPECT_EQ (mic (2)->getSampleEnd(), 1000);
    EXPECT_EQ (mic (3)->getSampleStart(), 500);
    EXPECT_EQ (mic (3)->getSampleEnd(), 3000);
    EXPECT_EQ (mic (3)->getLoopEnd(), 900);
    EXPECT_TRUE (mic (3)->isLoopEnabled());
    EXPECT_FALSE (mic (0)->isLoopEnabled());

    EXPECT_EQ (mic (0), mic (2));
    EXPECT_NE (mic (0), mic (1));
    EXPECT_NE (mic (0), mic (3));
    EXPECT_NE (mic (1), mic (3));
    // Zone 2 repeats the range of zone 0 and is marked. Zone 1 uses the same file, but its range
    // is new, so it is not.
    EXPECT_TRUE ((bool) owner.sound (2)->getData()["Duplicate"]);
    EXPECT_FALSE ((bool) owner.sound (1)->getData()["Duplicate"]);

    // An edit moves the sample to the edited range: a later zone of that
    // range shares it, one of its former range does not.
    owner.sound (1)->getData().setProperty ("SampleEnd", 1500, nullptr);
    // A range edit waits in the notifier's batch and is not applied by setProperty itself. Without
    // pumping until the batch is empty, the sample could still end at 2000.
    ASSERT_TRUE (test::pumpUntil ([&] { return owner.map.getNotifier().getPendingBatch().empty(); }, 10000))
        << "the batch of range changes applied";
    ASSERT_EQ (mic (1)->getSampleEnd(), 1500);

    TestSoundOwner later (&mc, "Later");
    // Range 1500 has to find the moved sample, while 2000 has to miss it. A stale entry under the
    // old range would hand the second zone a sample that ends at 1500.
    later.install ({ sampleOf ("a.wav", { { "SampleEnd", 1500 } }), sampleOf ("a.wav", { { "SampleEnd", 2000 } }) });
    EXPECT_EQ (later.sound (0)->getMicSample (0), mic (1));
    EXPECT_NE (later.sound (1)->getMicSample (0), mic (1));
    EXPECT_EQ (later.sound (1)->getMicSample (0)->getSampleEnd(), 2000);
    // Loading a zone of the former range must not pull the edited sample back to it.
    EXPECT_EQ (mic (1)->getSampleEnd(), 1500);
}

TEST_F (SamplerSoundFixture, TheRangeTextNamesEachRangeSettingInItsOrder)
{
    // The text the pool compares zones by: the eight range settings in the
    // order start, end, start modulation, loop on, loop start, loop end,
    // crossfade, release start; "-" for one the tree does not hold. Zones
    // saved with one text must find each other's samples in every build.
    struct Case
    {
        std::vector<juce::NamedValueSet::NamedValue> settings;
        const char* text;
    };

    // Every field ends with a semicolon, the last one too, so a zone without settings still gives
    // eight. A stored 0 is written as 0 and stays distinct from an absent setting: LoopEnabled 0
    // and no LoopEnabled give different texts. Fractions are cut towards zero, so 2.7 becomes 2
    // and -2.7 becomes -2.
    const std::vector<Case> cases {
        { {}, "-;-;-;-;-;-;-;-;" },
        { { { "SampleEnd", 1000 } }, "-;1000;-;-;-;-;-;-;" },
        { { { "SampleStart", 0 }, { "ReleaseStart", 7 } }, "0;-;-;-;-;-;-;7;" },
        { { { "SampleStart", -5 }, { "LoopXFade", 2147483647 } }, "-5;-;-;-;-;-;2147483647;-;" },
        { { { "SampleStartMod", -2147483648.0 }, { "LoopEnabled", true }, { "LoopStart", 600 }, { "LoopEnd", 900 } }, "-;-;-2147483648;1;600;900;-;-;" },
        { { { "SampleStart", 1 }, { "SampleEnd", 2 }, { "SampleStartMod", 3 }, { "LoopEnabled", 0 }, { "LoopStart", 5 }, { "LoopEnd", 6 }, { "LoopXFade", 7 }, { "ReleaseStart", 8 } },
          "1;2;3;0;5;6;7;8;" },
        // Beyond an int: clamped; no number: 0; the order in the tree does not count.
        { { { "LoopEnd", 1.0e12 }, { "SampleEnd", "many" }, { "SampleStart", 12 } }, "12;0;-;-;-;2147483647;-;-;" },
        // No finite number: 0; a fraction: its whole part; a 64-bit value: clamped.
        { { { "SampleStart", std::numeric_limits<double>::quiet_NaN() }, { "SampleEnd", -std::numeric_limits<double>::infinity() },
            { "SampleStartMod", 2.7 }, { "LoopStart", -2.7 }, { "LoopEnd", (juce::int64) -5000000000 } },
          "0;0;2;-;-2;-2147483648;-;-;" },
    };

    for (size_t i = 0; i < cases.size(); ++i)
    {
        TestSoundOwner owner (&mc, "Zone" + juce::String ((int) i));
        owner.install ({ sampleOf ("a.wav", cases[i].settings) });
        ASSERT_NE (owner.sound (0), nullptr) << cases[i].text;
        EXPECT_EQ (owner.sound (0)->getMicSample (0)->getRangeKey(), juce::String (cases[i].text));
    }
}

TEST_F (SamplerSoundFixture, ManyZonesOfOneFileLoadInOnePass)
{
    // A map of many zones, each a slice of one file with its own range (as
    // an SFZ import makes them): each gets a sample of its own, and the
    // sounds noting whether they share make the map look up no sound (that
    // walk over the sounds, once per sound, grew with the square of the
    // zones).
    constexpr int numZones = 20000;
    // Stays alive to the end of the test, since the last check needs its samples still listed in
    // the pool.
    TestSoundOwner owner (&mc, "Slices");
    std::vector<juce::NamedValueSet> zones;
    zones.reserve (numZones);

    for (int i = 0; i < numZones; ++i)
        zones.push_back (sampleOf ("slices.wav", { { "SampleStart", i }, { "SampleEnd", i + 1 } }));

    owner.install (zones);
    ASSERT_EQ (owner.getNumSounds(), numZones);
    // The limit grows with the number of zones: 80000 lookups for 20000 zones. A walk over all
    // sounds for each sound would come to about 400 million.
    EXPECT_LE (owner.soundLookups.load(), 4 * numZones) << "lookups of sounds while the map loaded";

    // Spot checks at both ends and in the middle. Ends are cut to the file's length, so the last
    // zone also needs a file of at least 20000 samples.
    for (const int i : { 0, 1, numZones / 2, numZones - 1 })
    {
        auto* mic = owner.sound (i)->getMicSample (0);
        EXPECT_EQ (mic->getSampleStart(), i) << i;
        EXPECT_EQ (mic->getSampleEnd(), i + 1) << i;
        // Compares with the preceding zone, or with zone 1 for the first, which has none before
        // it.
        EXPECT_NE (mic, owner.sound (i == 0 ? 1 : i - 1)->getMicSample (0)) << i;
    }

    // A zone of a listed range still shares its sample.
    TestSoundOwner later (&mc, "Later");
    later.install ({ sampleOf ("slices.wav", { { "SampleStart", 7 }, { "SampleEnd", 8 } }) });
    EXPECT_EQ (later.sound (0)->getMicSample (0), owner.sound (7)->getMicSample (0));
}

TEST_F (SamplerSoundFixture, MonolithAndFileMapsNeverShare)
{
    const auto set = test::writeMonolithSet (folder, "Mono", { test::makeMonolithSample (1, 1, 2000, 2) }, 0);
    const juce::String reference ("{PROJECT_FOLDER}a.wav");

    // Tried in both orders, because whichever map loads second is the one that meets an entry of
    // the other kind in the pool.
    for (const auto monolithFirst : { true, false })
    {
        SCOPED_TRACE (monolithFirst);
        auto info = pool().addMonolith (set.map, set.files);

        TestSoundOwner fileOwner (&mc, "Files"), monolithOwner (&mc, "Monolith");
        // Set before the tree is installed, because the sounds are built during the install and
        // need the monolith by then.
        monolithOwner.map.setMonolith (info);

        // A deep copy, so that changing the file name leaves the set's own map as it was for the
        // second round.
        auto monolithTree = set.map.createCopy();
        // Both maps now name the same reference text, which leaves the kind of sample as the only
        // thing to keep them apart.
        monolithTree.getChild (0).setProperty ("FileName", reference, nullptr);
        juce::ValueTree fileTree ("samplemap"), fileSample ("sample");
        fileSample.setProperty ("FileName", reference, nullptr);
        fileTree.appendChild (fileSample, nullptr);

        if (monolithFirst)
        {
            monolithOwner.map.installTree (monolithTree);
            fileOwner.map.installTree (fileTree);
        }
        else
        {
            fileOwner.map.installTree (fileTree);
            monolithOwner.map.installTree (monolithTree);
        }

        auto* fileSampleSound = fileOwner.sound (0)->getMicSample (0);
        auto* monolithSample = monolithOwner.sound (0)->getMicSample (0);
        EXPECT_NE (fileSampleSound, monolithSample);
        EXPECT_TRUE (monolithSample->isMonolithic());
        EXPECT_FALSE (fileSampleSound->isMonolithic());
        // Neither sound took over an existing sample, so neither may be marked, whichever loaded
        // first.
        EXPECT_FALSE ((bool) fileOwner.sound (0)->getData()["Duplicate"]);
        EXPECT_FALSE ((bool) monolithOwner.sound (0)->getData()["Duplicate"]);
    }
}

TEST_F (SamplerSoundFixture, AMissingFileKeepsTheSoundSilentUntilItIsFound)
{
    TestSoundOwner owner (&mc, "Sampler");
    // The file does not exist yet. The zone covers all keys, so a refused note can only be due to
    // the missing file.
    owner.install ({ sampleOf ("later.wav", { { "LoKey", 0 }, { "HiKey", 127 } }) });
    auto& s = *owner.sound (0);

    EXPECT_FALSE (s.allFilesExistNow());
    EXPECT_FALSE (s.appliesToNote (60));
    EXPECT_EQ (s.getSamplePropertyAsText ("SampleState"), "Missing");

    test::writeAudioFile (folder.getChildFile ("later.wav"), test::makeRampAudio (2, 1000));
    // Existence is held as a state of the sound, and this call brings it up to date once the file
    // is there.
    s.recheckSampleFiles();

    EXPECT_TRUE (s.allFilesExistNow());
    EXPECT_TRUE (s.appliesToNote (60));
}

TEST_F (SamplerSoundFixture, PurgedAndReversedStatesReachEveryMicSample)
{
    TestSoundOwner owner (&mc, "Sampler");
    // Set before the install so that the sound takes it over while loading.
    owner.reversed = true;
    owner.install ({ sampleOf ("a.wav", { { "LoKey", 0 }, { "HiKey", 127 } }) });
    auto& s = *owner.sound (0);

    EXPECT_TRUE (s.isReversed());
    EXPECT_TRUE (s.getMicSample (0)->isReversed());

    // Shows that the note plays before the purge, so that its refusal afterwards is due to the
    // purge alone.
    EXPECT_TRUE (s.appliesToNote (60));
    s.getData().setProperty ("SampleState", 1, nullptr);
    // Purging goes through the notifier's batch like the range edits. Flushing applies it at once,
    // with no need to pump messages.
    s.getSampleMap()->getNotifier().flushBatch();
    EXPECT_TRUE (s.isPurged());
    EXPECT_TRUE (s.getMicSample (0)->isPurged());
    EXPECT_FALSE (s.appliesToNote (60));

    // A single mic position is left alone while the whole sound is purged.
    s.setMicPositionPurged (0, false);
    EXPECT_TRUE (s.getMicSample (0)->isPurged());
}

TEST_F (SamplerSoundFixture, RoundRobinMapHoldsTheHighestGroupOfPlayableSounds)
{
    TestSoundOwner owner (&mc, "Sampler", 4);
    // The first two zones overlap only on note 61 at velocities 0 to 63. The third has the highest
    // group of all, but its file is missing.
    owner.install ({ sampleOf ("a.wav", { { "LoKey", 60 }, { "HiKey", 61 }, { "LoVel", 0 }, { "HiVel", 63 }, { "RRGroup", 2 } }),
                     sampleOf ("a.wav", { { "LoKey", 61 }, { "HiKey", 62 }, { "LoVel", 0 }, { "HiVel", 127 }, { "RRGroup", 3 } }),
                     sampleOf ("gone.wav", { { "RRGroup", 4 } }) });

    ModulatorSamplerSound::RoundRobinMap grid;

    for (auto* s : owner.sounds)
        s->addToRoundRobinMap (grid);

    // Note 60 at velocity 10 meets only the first zone, and note 61 meets both, so the higher
    // group 3 wins. Note 60 at velocity 100 lies above the first zone's limit of 63 and gives 0
    // for no sound, while positions outside the grid give -1.
    EXPECT_EQ (grid.getHighestGroup (60, 10), 2);
    EXPECT_EQ (grid.getHighestGroup (61, 10), 3);
    EXPECT_EQ (grid.getHighestGroup (60, 100), 0);
    EXPECT_EQ (grid.getHighestGroup (62, 127), 3);
    EXPECT_EQ (grid.getHighestGroup (30, 10), 0); // the missing file adds nothing
    EXPECT_EQ (grid.getHighestGroup (128, 0), -1);
    EXPECT_EQ (grid.getHighestGroup (0, -1), -1);

    // Fewer groups: the sounds' groups follow, and come back with more.
    owner.sound (1)->setRoundRobinGroupCount (2);
    EXPECT_EQ (owner.sound (1)->getRoundRobinGroup(), 2);
    owner.sound (1)->setRoundRobinGroupCount (4);
    EXPECT_EQ (owner.sound (1)->getRoundRobinGroup(), 3);
}

TEST_F (SamplerSoundFixture, MicReadersOpenTheAudioOfAPosition)
{
    TestSoundOwner owner (&mc, "Sampler");
    owner.install ({ sampleOf ("a.wav") });

    // An index past the last position opens the last one instead of failing.
    auto reader = owner.sound (0)->openMicReader (5); // clamped to the only position
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 3000);
    EXPECT_EQ (reader->numChannels, 2u);
}

} // namespace vantor

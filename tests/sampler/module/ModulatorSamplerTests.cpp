/*
 * Drives a ModulatorSampler through its public calls and checks its attributes, map loading,
 * stored state, note handling, group fades and time stretch. The note tests load a map, start the
 * engine, then render blocks of 512 samples that carry the note events and look at which sounds
 * the playing voices hold. Sounds are counted from 0 and groups from 1, so in the maps of
 * loadGroups group 2 is sound 1. Work that goes to the sample-loading thread must be waited for
 * with pumpUntil before its result is read.
 */
#include "tests/frontend/threads/EngineThreadsSupport.h"
#include "tests/sampler/module/SamplerTestSupport.h"

#include "core/tree/chains/ModuleTypeLists.h"

namespace vantor::test
{

using Sampler = SamplerFixture;

TEST_F (Sampler, ANewSamplerHasItsDefaults)
{
    auto& s = *sampler;

    EXPECT_EQ (s.getType().toString(), "StreamingSampler");
    EXPECT_EQ (s.getName(), "Sampler");
    EXPECT_EQ (s.getAttribute (ModulatorSampler::PreloadSize), 8192.0f);
    EXPECT_EQ (s.getAttribute (ModulatorSampler::BufferSize), 4096.0f);
    EXPECT_EQ (s.getAttribute (ModulatorSampler::RRGroupAmount), 1.0f);
    EXPECT_EQ (s.getAttribute (ModulatorSampler::SamplerRepeatMode), 3.0f);
    EXPECT_EQ (s.getAttribute (ModulatorSampler::PitchTracking), 1.0f);

    for (auto off : { ModulatorSampler::OneShot, ModulatorSampler::CrossfadeGroups, ModulatorSampler::Purged,
                      ModulatorSampler::Reversed, ModulatorSampler::UseStaticMatrix })
        EXPECT_EQ (s.getAttribute (off), 0.0f) << off;

    // Both reads give -1 and not 0, so this answer can be told from a switch that is merely off,
    // as those in the loop above are.
    EXPECT_EQ (s.getAttribute (ModulatorSampler::Timestretching), -1.0f);
    EXPECT_EQ (s.getAttribute (99), -1.0f);
    EXPECT_EQ (s.getNumMicPositions(), 1);
    EXPECT_TRUE (s.getEditorState (ModulatorSampler::MapPanelShown));
    EXPECT_TRUE (s.getEditorState (ModulatorSampler::BigSampleMap));
    EXPECT_FALSE (s.getEditorState (ModulatorSampler::SettingsShown));
    EXPECT_EQ (s.getNumChildProcessors(), 6);
    // Indexes count from 0, so 4 and 5 are the last two of the six child processors.
    EXPECT_EQ (s.getChildProcessor (4)->getId(), "Sample Start");
    EXPECT_EQ (s.getChildProcessor (5)->getId(), "Group Fade");
    EXPECT_EQ (s.getNumVoices(), 16);
    // The table shows its value as a gain: 20 * log10 (0.5) is -6.02, written with one decimal.
    EXPECT_EQ (s.getCrossfadeTable (0)->getYText (0.5f), "-6.0 dB");
}

TEST_F (Sampler, VoiceAmountAndVoiceLimitFollowTheGroups)
{
    auto& s = *sampler;

    // 300 is above the highest voice count. The attribute reads back the 256 that was applied, not
    // the number that was asked for.
    s.setAttribute (ModulatorSampler::VoiceAmount, 300.0f, dispatch::dontSendNotification);
    EXPECT_EQ (s.getNumVoices(), 256);
    EXPECT_EQ (s.getAttribute (ModulatorSampler::VoiceAmount), 256.0f);

    // The limit is set first, while there are 256 voices, so that it stands above the later voice
    // amount. Lowering the amount to 20 then has to pull the limit from 64 down to 20.
    s.setAttribute (ModulatorSampler::VoiceLimit, 64.0f, dispatch::dontSendNotification);
    s.setAttribute (ModulatorSampler::VoiceAmount, 20.0f, dispatch::dontSendNotification);
    EXPECT_EQ (s.getNumVoices(), 20);
    EXPECT_EQ (s.getAttribute (ModulatorSampler::VoiceLimit), 20.0f);

    // With crossfaded groups the limit in force is multiplied by the group amount: 32 * 4 = 128.
    // The attribute keeps the plain 32, so a stored state does not pick up the factor.
    s.setAttribute (ModulatorSampler::RRGroupAmount, 4.0f, dispatch::dontSendNotification);
    s.setAttribute (ModulatorSampler::CrossfadeGroups, 1.0f, dispatch::dontSendNotification);
    s.setVoiceLimit (32);
    EXPECT_EQ (s.getVoiceLimit(), 128);
    EXPECT_EQ (s.getAttribute (ModulatorSampler::VoiceLimit), 32.0f);

    // Switching the crossfade off removes the factor at once, without the limit being set again.
    s.setAttribute (ModulatorSampler::CrossfadeGroups, 0.0f, dispatch::dontSendNotification);
    EXPECT_EQ (s.getVoiceLimit(), 32);

    // Two voices are the lowest limit; a request for one is raised to it.
    s.setVoiceLimit (1);
    EXPECT_EQ (s.getVoiceLimit(), 2);

    // The group amount never falls below one, since the groups are counted from 1.
    s.setAttribute (ModulatorSampler::RRGroupAmount, 0.0f, dispatch::dontSendNotification);
    EXPECT_EQ (s.getRRGroupAmount(), 1);
}

TEST_F (Sampler, StoredNumbersAreConvertedAndLimited)
{
    auto& s = *sampler;

    // One write and the value that must be read back after it.
    struct Case
    {
        int index;
        float value, expected;
    };

    // The rows run in order on one sampler. NaN follows a row that left 12, so its 0 shows that
    // the value is replaced and not kept. Repeat mode 1.9 gives 1, so fractions are cut off and
    // not rounded. Purged keeps 2 as a state of its own beside 1, while 0.4 counts as off; a plain
    // switch such as PitchTracking is still off at exactly 0.5. Infinity leaves the voice amount
    // at the 16 a new sampler has.
    const Case cases[] = {
        { ModulatorSampler::LowPassEnvelopeOrder, 13.0f, 12.0f },
        { ModulatorSampler::LowPassEnvelopeOrder, std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { ModulatorSampler::Purged, 2.0f, 2.0f },
        { ModulatorSampler::Purged, 1.0f, 1.0f },
        { ModulatorSampler::Purged, 0.4f, 0.0f },
        { ModulatorSampler::SamplerRepeatMode, 7.0f, 3.0f },
        { ModulatorSampler::SamplerRepeatMode, 1.9f, 1.0f },
        { ModulatorSampler::VoiceAmount, std::numeric_limits<float>::infinity(), 16.0f },
        { ModulatorSampler::PitchTracking, 0.5f, 0.0f },
    };

    for (const auto& c : cases)
    {
        s.setAttribute (c.index, c.value, dispatch::dontSendNotification);
        EXPECT_EQ (s.getAttribute (c.index), c.expected) << c.index << " " << c.value;
    }
}

TEST_F (Sampler, LoadingATreeTakesItsMicPositionsUnlessTheMatrixIsStatic)
{
    auto& s = *sampler;

    auto map = mapOf ({ sampleTree (path ("a.wav"), 0, 127) });
    // The names are split at the semicolons, and the one at the end does not open a third
    // position.
    map.setProperty ("MicPositions", "Close;Room;", nullptr);

    s.getSampleMap()->load (map);
    EXPECT_EQ (s.getNumMicPositions(), 2);
    EXPECT_EQ (s.getChannelData (0).getSuffix(), "Close");
    EXPECT_EQ (s.getChannelData (1).getSuffix(), "Room");
    // Each mic position brings a stereo pair: 2 positions * 2 channels = 4.
    EXPECT_EQ (s.getMatrix().getNumSourceChannels(), 4);
    EXPECT_EQ (s.getNumSounds(), 1);

    // Three mic children and no names: three channels.
    juce::ValueTree multi = sampleTree ({}, 0, 127);

    // The same file stands in the list twice on purpose: the number of children decides the
    // channel count, not the number of different files.
    for (auto* f : { "a.wav", "b.wav", "a.wav" })
    {
        juce::ValueTree mic ("file");
        mic.setProperty ("FileName", path (f), nullptr);
        multi.appendChild (mic, nullptr);
    }

    s.getSampleMap()->load (mapOf ({ multi }));
    EXPECT_EQ (s.getNumMicPositions(), 3);
    // The three files are mic positions of one map entry, so they make one sound and not three.
    EXPECT_EQ (s.getNumSounds(), 1);

    // With the static matrix the channels stay.
    s.setAttribute (ModulatorSampler::UseStaticMatrix, 1.0f, dispatch::dontSendNotification);
    // This map names two positions and gave two channels above, so the 3 that stays shows that the
    // load left the channels alone.
    s.getSampleMap()->load (map);
    EXPECT_EQ (s.getNumMicPositions(), 3);
}

TEST_F (Sampler, LoadingATreeSetsTheGroupAmountFromTheSounds)
{
    auto& s = *sampler;

    // The map is made for 1 group and holds 2 sounds, so the amount of 3 can only come from the
    // highest group that a sound is in.
    s.getSampleMap()->load (mapOf ({ sampleTree (path ("a.wav"), 0, 127, 1), sampleTree (path ("b.wav"), 0, 127, 3) }, 1));
    EXPECT_EQ (s.getRRGroupAmount(), 3);
    EXPECT_EQ (s.getNumSounds(), 2);
    EXPECT_GT (s.getMemoryUsage(), 0);

    // Clearing empties both sides, the sounds of the synthesiser and the entries of the map's
    // tree; the two have to stay in step.
    s.clearSampleMap();
    EXPECT_EQ (s.getNumSounds(), 0);
    EXPECT_EQ (s.getSampleMap()->getValueTree().getNumChildren(), 0);
}

// The sounds are looked up by their exact kind first: a sound of another
// kind, added through the synthesiser's own interface, is never taken for
// a sampler sound, and the sampler's sounds are still found around it.
TEST_F (Sampler, ASoundOfAnotherKindIsNeverTakenForASamplerSound)
{
    // Answers to every note and channel, so only its kind can keep it from being used as a sampler
    // sound.
    struct OtherSound : public juce::SynthesiserSound
    {
        bool appliesToNote (int) override { return true; }
        bool appliesToChannel (int) override { return true; }
    };

    auto& s = *sampler;
    s.getSampleMap()->load (mapOf ({ sampleTree (path ("a.wav"), 0, 127, 1), sampleTree (path ("b.wav"), 0, 127, 2) }, 1));
    ASSERT_EQ (s.getNumSounds(), 2);

    // Sounds are reference counted: the synthesiser holds the new one, and the test does not
    // delete it.
    s.addSound (new OtherSound());
    ASSERT_EQ (s.getNumSounds(), 3);

    // The dynamic cast gives the reference answer, and both lookups must agree with it at each
    // index. It is null for index 2 alone, the sound added last, so the foreign sound keeps its
    // place in the numbering and reads as null there.
    for (int i = 0; i < 3; ++i)
    {
        const auto* raw = s.getSound (i).get();
        const auto* expected = dynamic_cast<const ModulatorSamplerSound*> (raw);

        EXPECT_EQ (s.getSamplerSound (i), expected) << i;
        EXPECT_EQ (s.getSamplerSoundPtr (i).get(), expected) << i;
        EXPECT_EQ (expected == nullptr, i == 2) << i;
    }

    // The foreign sound has no entry in the sample map, so it is taken out by hand first. The
    // count of 0 after the clearing then speaks for the sampler's own two sounds.
    s.removeSound (2);
    s.clearSampleMap();
    EXPECT_EQ (s.getNumSounds(), 0);
}

// A sound of a kind made from the sampler's own is still a sampler sound
// (the exact kind is only the quick answer).
TEST_F (Sampler, ASoundOfAKindMadeFromTheSamplersOwnIsStillFound)
{
    // Adds nothing but a type of its own: the inherited constructors build it like its base, while
    // a comparison of exact types fails for it.
    struct DerivedSound : public ModulatorSamplerSound
    {
        using ModulatorSamplerSound::ModulatorSamplerSound;
    };

    auto& s = *sampler;
    s.getSampleMap()->load (mapOf ({ sampleTree (path ("a.wav"), 0, 127, 1) }, 1));
    ASSERT_EQ (s.getNumSounds(), 1);

    // The raw pointer is kept for the comparisons below. It stays valid because the sampler holds
    // a reference to the sound once it is added.
    auto* derived = new DerivedSound (*s.getSampleMap(), sampleTree (path ("b.wav"), 0, 127, 1), nullptr);
    s.addSound (derived);
    ASSERT_EQ (s.getNumSounds(), 2);

    EXPECT_EQ (s.getSamplerSound (1), derived);
    EXPECT_EQ (s.getSamplerSoundPtr (1).get(), derived);
    // The sound of the exact kind is still found beside the derived one.
    EXPECT_NE (s.getSamplerSound (0), nullptr);
}

TEST_F (Sampler, AMonolithMapWithoutItsMonolithBuildsNoSoundsAndSaysSamplesAreMissing)
{
    auto& s = *sampler;
    int lastState = -1;

    // The entry names a.wav, which other tests load as a plain file. That no sound is built shows
    // that a monolith map does not fall back to single files.
    auto map = mapOf ({ sampleTree (path ("a.wav"), 0, 127) });
    map.setProperty ("SaveMode", 2, nullptr);

    s.getSampleMap()->load (map);
    EXPECT_EQ (s.getNumSounds(), 0);
    EXPECT_EQ (mc.getCurrentOverlayState(), OverlayMessageBroadcaster::SamplesNotFound);
    juce::ignoreUnused (lastState);
}

TEST_F (Sampler, StateRoundTripsWithAnEmbeddedMapAndRestoresMissingChannelsFromEmptyTrees)
{
    auto& s = *sampler;
    s.getSampleMap()->load (mapOf ({ sampleTree (path ("a.wav"), 0, 127) }));
    s.setAttribute (ModulatorSampler::OneShot, 1.0f, dispatch::dontSendNotification);
    s.setAttribute (ModulatorSampler::SamplerRepeatMode, 1.0f, dispatch::dontSendNotification);

    // The map was loaded from a tree and has no ID to refer to, so the state must carry the whole
    // map as a child and leave SampleMapID out.
    const auto v = s.exportAsValueTree();

    const juce::StringArray expectedOrder { "PreloadSize", "BufferSize", "VoiceAmount", "SamplerRepeatMode", "RRGroupAmount",
                                            "PitchTracking", "OneShot", "CrossfadeGroups", "Purged", "Reversed",
                                            "NumChannels", "UseStaticMatrix" };
    juce::StringArray names;

    // Only the listed names are collected, in the order in which the tree holds them. Other
    // properties may stand in between, but a listed one that is missing or out of order makes the
    // lists differ.
    for (int i = 0; i < v.getNumProperties(); ++i)
        if (expectedOrder.contains (v.getPropertyName (i).toString()))
            names.add (v.getPropertyName (i).toString());

    EXPECT_EQ (names, expectedOrder);
    EXPECT_TRUE (v.getChildWithName ("samplemap").isValid());
    EXPECT_FALSE (v.hasProperty ("SampleMapID"));
    EXPECT_TRUE (v.hasProperty ("Group7Table"));

    // Made with 8 voices, so the 16 found after the restore must come from the state.
    ModulatorSampler copy (&mc, "Copy", 8);
    copy.restoreFromValueTree (v);
    EXPECT_EQ (copy.getAttribute (ModulatorSampler::OneShot), 1.0f);
    EXPECT_EQ (copy.getAttribute (ModulatorSampler::SamplerRepeatMode), 1.0f);
    EXPECT_EQ (copy.getNumSounds(), 1);
    EXPECT_EQ (copy.getNumVoices(), 16);

    // A state without any map keeps the current one; three channels with two
    // stored channel records.
    auto state = copy.exportAsValueTree();
    // Both forms of the map, the embedded child and the ID, have to go before the state counts as
    // one without a map.
    state.removeChild (state.getChildWithName ("samplemap"), nullptr);
    state.removeProperty ("SampleMapID", nullptr);
    state.setProperty ("NumChannels", 3, nullptr);
    // A ValueTree is a reference to shared data, so edits made through channels change state
    // itself.
    auto channels = state.getChildWithName ("channels");
    channels.removeAllChildren (nullptr);

    // Records for positions 0 and 1 only, with just the first enabled. NumChannels asks for three,
    // so position 2 has no record.
    for (int i = 0; i < 2; ++i)
    {
        juce::ValueTree c ("channelData");
        c.setProperty ("enabled", i == 0, nullptr);
        c.setProperty ("suffix", "S" + juce::String (i), nullptr);
        channels.appendChild (c, nullptr);
    }

    copy.restoreFromValueTree (state);
    // The sound from the first restore is still there: a missing map is not read as an empty one.
    EXPECT_EQ (copy.getNumSounds(), 1);
    EXPECT_EQ (copy.getNumMicPositions(), 3);
    EXPECT_FALSE (copy.getChannelData (1).enabled.load());
    EXPECT_EQ (copy.getChannelData (1).getSuffix(), "S1");
    // A record missing from the tree is a disabled position at 0 dB.
    EXPECT_FALSE (copy.getChannelData (2).enabled.load());
    EXPECT_EQ (copy.getChannelData (2).level.load(), 1.0f);
    EXPECT_EQ (copy.getChannelData (2).getSuffix(), "");

    // Damaged numbers take their defaults.
    state.setProperty ("BufferSize", "x", nullptr);
    // This is a valid number that is only far too large, so it is limited to the highest count of
    // 256 voices. The text in BufferSize is no number at all and gives the default of 4096.
    state.setProperty ("VoiceAmount", 1.0e30, nullptr);
    copy.restoreFromValueTree (state);
    EXPECT_EQ (copy.getAttribute (ModulatorSampler::BufferSize), 4096.0f);
    EXPECT_EQ (copy.getNumVoices(), 256);
}

// A state written by hand under the stored names (as an older save holds
// them): each one restores its own parameter.
TEST_F (Sampler, EveryStoredParameterNameIsRestored)
{
    // A stored name, the attribute it must reach and the value to store, which has to differ from
    // the default.
    struct Case
    {
        const char* name;
        int index;
        float stored;
    };

    const Case cases[] = {
        { "PreloadSize", ModulatorSampler::PreloadSize, 4000.0f },
        { "BufferSize", ModulatorSampler::BufferSize, 2048.0f },
        { "VoiceAmount", ModulatorSampler::VoiceAmount, 24.0f },
        { "RRGroupAmount", ModulatorSampler::RRGroupAmount, 3.0f },
        { "SamplerRepeatMode", ModulatorSampler::SamplerRepeatMode, 2.0f },
        { "PitchTracking", ModulatorSampler::PitchTracking, 0.0f }, // on by default
        { "OneShot", ModulatorSampler::OneShot, 1.0f },
        { "CrossfadeGroups", ModulatorSampler::CrossfadeGroups, 1.0f },
        { "Purged", ModulatorSampler::Purged, 1.0f },
        { "Reversed", ModulatorSampler::Reversed, 1.0f },
        { "UseStaticMatrix", ModulatorSampler::UseStaticMatrix, 1.0f },
    };

    // Exported once from an untouched sampler. Each case works on a deep copy, so exactly one
    // property differs from the defaults.
    const auto base = sampler->exportAsValueTree();

    for (const auto& c : cases)
    {
        auto state = base.createCopy();
        const auto before = (float) state.getProperty (c.name, 0.0);
        // Were the stored value equal to the default, the check at the end would pass even if the
        // name was never read.
        ASSERT_NE (before, c.stored) << c.name;
        state.setProperty (c.name, c.stored, nullptr);

        // A new sampler for each case, so nothing restored by an earlier one is left over.
        ModulatorSampler copy (&mc, "Copy", 8);
        copy.restoreFromValueTree (state);
        EXPECT_EQ (copy.getAttribute (c.index), c.stored) << c.name;
    }
}

TEST_F (Sampler, TheTypeRowCreatesTheSampler)
{
    const auto* info = ModuleTypeLists::findType ("StreamingSampler");
    // These two checks assert and do not just expect, because the lines after them go through the
    // pointers.
    ASSERT_NE (info, nullptr);
    ASSERT_NE (info->create, nullptr);

    ModuleCreationArgs args;
    args.controller = &mc;
    args.id = "Made";
    args.numVoices = 4;

    // The create function returns a plain pointer that the caller owns; the unique_ptr deletes the
    // module when the test ends.
    std::unique_ptr<Processor> p (info->create (args));
    ASSERT_NE (dynamic_cast<ModulatorSampler*> (p.get()), nullptr);
    EXPECT_EQ (p->getId(), "Made");
}

//==============================================================================
// Note handling.

struct SamplerNotes : public SamplerFixture
{
    // Builds one sound per group over the whole keyboard, so sound i belongs to group i + 1 and
    // the sounds that play tell which groups were chosen. The map is loaded before the engine
    // starts. Call it once per test, since it also starts the engine.
    void loadGroups (int groups)
    {
        std::vector<juce::ValueTree> samples;
        auto map = mapOf ({}, groups);

        for (int g = 1; g <= groups; ++g)
            map.appendChild (sampleTree (path ("long.wav"), 0, 127, g), nullptr);

        sampler->getSampleMap()->load (map);
        startEngine (mc);
    }

    // Renders one block with a note-on at its first sample. The id ties the note to its later
    // note-off, so notes that sound together need different ids.
    void play (int note, std::uint16_t id)
    {
        renderBlock (*sampler, 512, { noteOnAt (note, id, 0) });
    }

    // Renders one block with the note-off at its first sample; note and id must be those given to
    // play.
    void release (int note, std::uint16_t id)
    {
        renderBlock (*sampler, 512, { noteOffAt (note, id, 0) });
    }
};

TEST_F (SamplerNotes, RoundRobinCyclesThroughTheGroups)
{
    loadGroups (3);
    // KeepAll is needed for the voice count at the end: the same note is repeated four times, and
    // its earlier voices must not be stopped.
    sampler->setAttribute (ModulatorSampler::SamplerRepeatMode, ModulatorSampler::KeepAll, dispatch::dontSendNotification);

    std::vector<int> groups;

    for (int i = 0; i < 4; ++i)
    {
        play (60, (std::uint16_t) (i + 1));
        groups.push_back (sampler->getGroupForLastNoteOn());
    }

    // The group is moved on before the note plays. A new sampler stands at group 1, so the first
    // note takes 2, then come 3, the wrap to 1, and 2 again.
    EXPECT_EQ (groups, (std::vector<int> { 2, 3, 1, 2 }));
    EXPECT_EQ (numPlayingVoices(), 4);
}

TEST_F (SamplerNotes, AGroupForOneEventPlaysForThatEventAndStaysAfterTheBlock)
{
    loadGroups (3);
    // Round robin would move the group on with each note and so override the group chosen by hand.
    sampler->setRoundRobinEnabled (false);

    // Group 4 of 3 is refused. The accepted call names event 17, the id that the note below is
    // played with.
    EXPECT_FALSE (sampler->setActiveGroup (4, 17));
    EXPECT_TRUE (sampler->setActiveGroup (2, 17));
    play (60, 17);

    EXPECT_EQ (playingSounds(), (std::vector<int> { 1 }));
    EXPECT_EQ (sampler->getCurrentRRGroup(), 2);
}

TEST_F (SamplerNotes, AllGroupsPlayTogetherWithTheFullMask)
{
    loadGroups (3);
    sampler->setRoundRobinEnabled (false);

    // The index -1 addresses all groups at once.
    EXPECT_TRUE (sampler->setMultiGroupIndex (-1, true, -1));
    play (60, 1);
    EXPECT_EQ (playingSounds(), (std::vector<int> { 0, 1, 2 }));

    // Back to one group: only the current one.
    sampler->setMultiGroupIndex (-1, false, -1);
    play (62, 2);
    // The three voices of the first note still sound, and the second note adds one for the current
    // group: 3 + 1 = 4.
    EXPECT_EQ (numPlayingVoices(), 4);

    // A single group of the mask.
    EXPECT_TRUE (sampler->setMultiGroupIndex (3, true, -1));
    EXPECT_FALSE (sampler->setMultiGroupIndex (9, true, -1));
    // The current group, left from the switch back to one, and group 3 make two; the refused group
    // 9 is not counted.
    EXPECT_EQ (sampler->getGroupState().activeCount, 2);
    // The limit follows the mask only after this call: 2 active groups * 16 voices = 32.
    sampler->refreshVoiceLimit();
    EXPECT_EQ (sampler->getVoiceLimit(), 2 * 16);
}

TEST_F (SamplerNotes, ASoundOfAGroupAboveTheAmountPlaysInTheLastGroup)
{
    auto map = mapOf ({ sampleTree (path ("a.wav"), 0, 127, 5) }, 4);
    sampler->getSampleMap()->load (map);
    // The sounds say 5 groups; the amount is then lowered to 4.
    sampler->setAttribute (ModulatorSampler::RRGroupAmount, 4.0f, dispatch::dontSendNotification);
    startEngine (mc);
    sampler->setRoundRobinEnabled (false);
    // The stored group 5 is cut to the amount of 4, so the sound has to answer in group 4.
    sampler->setActiveGroup (4);

    play (60, 1);
    EXPECT_EQ (numPlayingVoices(), 1);
}

// A sound whose map entry stores no group plays in the first group whatever
// the group count becomes; the others play in their stored group, the
// highest ones in the last group while the count is below it.
TEST_F (SamplerNotes, ASoundWithoutAStoredGroupStaysInTheFirstGroupWhenTheCountChanges)
{
    auto unassigned = sampleTree (path ("long.wav"), 0, 127);
    // The property is removed and not set to 0, so that the entry really stores no group.
    unassigned.removeProperty ("RRGroup", nullptr);
    // Runs parallel to the order of the samples in the map below; the expected sounds are worked
    // out from it by index.
    const int storedGroups[] = { 0, 1, 2, 3 }; // 0: none stored

    sampler->getSampleMap()->load (mapOf ({ unassigned, sampleTree (path ("long.wav"), 0, 127, 1),
                                            sampleTree (path ("long.wav"), 0, 127, 2),
                                            sampleTree (path ("long.wav"), 0, 127, 3) },
                                          3));
    startEngine (mc);
    sampler->setRoundRobinEnabled (false);
    ASSERT_EQ (sampler->getNumSounds(), 4);

    std::uint16_t eventId = 1;

    // 3: as loaded; then raised, lowered to one, and back.
    for (const int count : { 3, 5, 2, 1, 3 })
    {
        // The first pass leaves the attribute alone, so it tests the groups exactly as the load
        // set them.
        if (count != sampler->getRRGroupAmount())
            sampler->setAttribute (ModulatorSampler::RRGroupAmount, (float) count, dispatch::dontSendNotification);

        ASSERT_EQ (sampler->getRRGroupAmount(), count);

        for (int group = 1; group <= count; ++group)
        {
            std::vector<int> expected;

            // With a count of 2 the stored groups 0, 1, 2, 3 become 1, 1, 2, 2, so group 2 must
            // play the sounds 2 and 3. With a count of 5 nothing is left for groups 4 and 5, and
            // the expected list is empty.
            for (int i = 0; i < 4; ++i)
                if (juce::jmin (count, storedGroups[i] == 0 ? 1 : storedGroups[i]) == group)
                    expected.push_back (i);

            // Ends the voices of the round before, which would otherwise be listed among the
            // playing sounds.
            sampler->resetAllVoices();
            ASSERT_TRUE (sampler->setActiveGroup (group));
            play (60, eventId++);
            EXPECT_EQ (playingSounds(), expected) << "count " << count << ", group " << group;
            EXPECT_EQ (sampler->getSamplerSound (0)->getRoundRobinGroup(), 1) << "count " << count;
        }
    }
}

TEST_F (SamplerNotes, OneShotIgnoresNoteOffsButClearsTheVelocity)
{
    loadGroups (1);
    sampler->setAttribute (ModulatorSampler::OneShot, 1.0f, dispatch::dontSendNotification);

    play (60, 1);
    EXPECT_EQ (numPlayingVoices(), 1);
    // One more block shows that the voice goes on by itself, before the note-off is tested.
    renderBlock (*sampler, 512);
    EXPECT_EQ (numPlayingVoices(), 1);
    EXPECT_EQ (sampler->getVelocityOfNote (60), 100);
    release (60, 1);
    EXPECT_EQ (sampler->getVelocityOfNote (60), 0);
    EXPECT_EQ (numPlayingVoices(), 1);

    // With one-shot off, note 65 must end after its note-off and one further block. The voice
    // still counted is that of note 60, which ignored its own.
    sampler->setAttribute (ModulatorSampler::OneShot, 0.0f, dispatch::dontSendNotification);
    play (65, 2);
    release (65, 2);
    renderBlock (*sampler, 512);
    EXPECT_EQ (numPlayingVoices(), 1);
}

TEST_F (SamplerNotes, RepeatModesTreatTheEarlierVoiceOfTheNote)
{
    // A repeat mode and how many voices remain after the same note was started three times.
    struct Case
    {
        int mode;
        int voicesAfterThreeRepeats;
    };

    for (const auto& c : { Case { ModulatorSampler::KillOlderDuplicates, 2 }, Case { ModulatorSampler::KeepAll, 3 },
                           Case { ModulatorSampler::KillRetriggered, 1 } })
    {
        sampler->setAttribute (ModulatorSampler::SamplerRepeatMode, (float) c.mode, dispatch::dontSendNotification);
        sampler->resetAllVoices();

        // Only the first pass loads, because loadGroups starts the engine as well; the later
        // passes have just had their voices reset.
        if (sampler->getNumSounds() == 0)
            loadGroups (1);

        for (int i = 0; i < 3; ++i)
        {
            play (60, (std::uint16_t) (10 + i));

            // The controller's clock stands still between these blocks: the
            // voices started so far are made older by hand.
            for (int v = 0; v < sampler->getNumVoices(); ++v)
                if (auto* voice = sampler->getVoiceUnlocked (v); voice->isActive())
                    voice->setStartTime (voice->getStartTime() - 1.0);
        }

        EXPECT_EQ (numPlayingVoices(), c.voicesAfterThreeRepeats) << c.mode;
    }
}

TEST_F (SamplerNotes, APurgedSoundOrSamplerStartsNothing)
{
    loadGroups (1);
    // The purge runs on the sample-loading thread.
    sampler->setAttribute (ModulatorSampler::Purged, 1.0f, dispatch::dontSendNotification);
    // Waits for the flag and for the pending jobs together, so that the note is not played while
    // the purge is still under way.
    ASSERT_TRUE (pumpUntil ([&] { return sampler->isPurged() && ! sampler->hasPendingSampleJobs(); }));
    play (60, 1);
    EXPECT_EQ (numPlayingVoices(), 0);
    EXPECT_EQ (sampler->getNumActiveVoices(), 0);

    sampler->setAttribute (ModulatorSampler::Purged, 0.0f, dispatch::dontSendNotification);
    ASSERT_TRUE (pumpUntil ([&] { return ! sampler->isPurged() && ! sampler->hasPendingSampleJobs(); }));
    // Here the sampler itself is not purged, only its single sound, which is the second way a note
    // can stay silent.
    sampler->getSamplerSound (0)->setPurged (true);
    play (60, 2);
    EXPECT_EQ (numPlayingVoices(), 0);
}

TEST_F (SamplerNotes, GroupGainsListsAndMappedNotes)
{
    loadGroups (3);
    sampler->setRoundRobinEnabled (false);
    EXPECT_EQ (sampler->getGroupGain(), 1.0f);

    sampler->setActiveGroup (2);
    // The index -1 means the current group here, so group 2 gets 0.5. NaN is stored as 0, which
    // group 3 shows below, and group 9 does not exist and changes nothing.
    sampler->setRRGroupVolume (-1, 0.5f);
    sampler->setRRGroupVolume (3, std::numeric_limits<float>::quiet_NaN());
    sampler->setRRGroupVolume (9, 0.25f);
    EXPECT_EQ (sampler->getGroupGain(), 0.5f);
    sampler->setActiveGroup (3);
    EXPECT_EQ (sampler->getGroupGain(), 0.0f);

    // Crossfaded groups ignore the group gains; a new group amount switches
    // them off.
    sampler->setAttribute (ModulatorSampler::CrossfadeGroups, 1.0f, dispatch::dontSendNotification);
    EXPECT_EQ (sampler->getGroupGain(), 1.0f);
    sampler->setAttribute (ModulatorSampler::CrossfadeGroups, 0.0f, dispatch::dontSendNotification);
    // Writing the amount has this effect even though 3 is the amount already set.
    sampler->setAttribute (ModulatorSampler::RRGroupAmount, 3.0f, dispatch::dontSendNotification);
    EXPECT_EQ (sampler->getGroupGain(), 1.0f);

    // Groups 1 and 3 from a list.
    std::array<int, 128> list;
    // The index is the group number, so entry 0 is not used here; -1 marks a group that is left
    // out. The last argument of the call is the number of groups set, here 2.
    list.fill (-1);
    list[1] = list[3] = 1;
    EXPECT_TRUE (sampler->setMultiGroupIndexFromList (list.data(), (int) list.size(), 2));
    play (60, 1);
    EXPECT_EQ (playingSounds(), (std::vector<int> { 0, 2 }));

    EXPECT_TRUE (sampler->isNoteNumberMapped (100));
    // A note counts as mapped while one sound covers it, so the top key has to be lowered on all
    // three before note 100 is free.
    sampler->getSamplerSound (0)->setSampleProperty ("HiKey", 90, false);
    sampler->getSamplerSound (1)->setSampleProperty ("HiKey", 90, false);
    sampler->getSamplerSound (2)->setSampleProperty ("HiKey", 90, false);
    EXPECT_FALSE (sampler->isNoteNumberMapped (100));
}

TEST_F (Sampler, ReloadingAMapBuiltFromATreeDoesNothing)
{
    sampler->getSampleMap()->load (mapOf ({ sampleTree (path ("a.wav"), 0, 60) }));
    // The map came from a tree and not from a stored reference, so there is nothing to load again.
    // The sound must be neither lost nor added twice.
    sampler->reloadCurrentSampleMap();
    EXPECT_EQ (sampler->getNumSounds(), 1);

    int calls = 0;
    // With no job pending, the function runs before the call returns, so the counter can be read
    // at once.
    sampler->callNowOrAfterPendingJobs ([&] (ModulatorSampler&) { ++calls; });
    EXPECT_EQ (calls, 1);
}

TEST_F (SamplerNotes, AVoicePlaysTheSampleAtTheRootNote)
{
    loadGroups (1);

    const auto out = renderBlock (*sampler, 512, { noteOnAt (60, 1, 0) });
    // Reads channel 0 only: the note must be heard within the very block that starts it.
    EXPECT_GT (out.getMagnitude (0, 0, 512), 0.0f);
}

TEST_F (SamplerNotes, SortedByGroupANoteAsksOnlyTheCurrentGroupsSoundsAndTheListsFollowTheMap)
{
    loadGroups (3);
    sampler->setRoundRobinEnabled (false);
    sampler->setAttribute (ModulatorSampler::SamplerRepeatMode, ModulatorSampler::KeepAll, dispatch::dontSendNotification);

    sampler->setSortByRRGroup (true);
    auto* collector = sampler->getGroupedCollector();
    ASSERT_NE (collector, nullptr);
    // The lists need not be ready when the switch returns, so the test waits until all three
    // groups have one.
    ASSERT_TRUE (pumpUntil ([&] { return collector->getNumGroups() == 3; }));

    // Switching it on again keeps the installed one.
    sampler->setSortByRRGroup (true);
    EXPECT_EQ (sampler->getGroupedCollector(), collector);

    sampler->setActiveGroup (2);
    play (60, 1);
    EXPECT_EQ (playingSounds(), (std::vector<int> { 1 }));

    // A sound moved to group 3 moves to that list once the map reports it;
    // group 2 then has nothing to play.
    sampler->getSamplerSound (1)->setSampleProperty (SampleIds::RRGroup, 3, false);
    ASSERT_TRUE (pumpUntil ([&] { return collector->getNumSoundsInGroup (3) == 2; }));
    EXPECT_EQ (collector->getNumSoundsInGroup (2), 0);

    play (62, 2);
    // Group 2 is empty now, so note 62 starts nothing, and the one voice is that of note 60.
    EXPECT_EQ (numPlayingVoices(), 1);

    sampler->setActiveGroup (3);
    play (64, 3);
    // Group 3 holds the sounds 1 and 2 now. Its two voices join the older one of sound 1, which
    // therefore appears twice.
    EXPECT_EQ (playingSounds(), (std::vector<int> { 1, 1, 2 }));

    // Removed: every sound is asked again.
    sampler->setSortByRRGroup (false);
    EXPECT_EQ (sampler->getGroupedCollector(), nullptr);
    sampler->setMultiGroupIndex (-1, true, -1);
    play (65, 4);
    // All three sounds answer the last note: 3 voices from before + 3 = 6.
    EXPECT_EQ (numPlayingVoices(), 6);
}

//==============================================================================
// Group fades.

struct SamplerCrossfade : public SamplerNotes
{
    // Gives both ends of the curve the same height, so the table returns this value whatever goes
    // into it and a result shows which table was used.
    void setTableTo (int index, float value)
    {
        juce::Array<Table::CurvePoint> points;
        points.add ({ 0.0f, value, 0.5f });
        points.add ({ 1.0f, value, 0.5f });
        sampler->getCrossfadeTable (index)->setPoints (points);
    }

    // Puts a gain modulator with the given source into the fade chain. The chain's handler gets
    // the new object and nothing is deleted here; the reference lets a test change the source
    // between blocks.
    TestTimeVariantModulator& addFade (std::function<float (int)> source)
    {
        auto* m = new TestTimeVariantModulator (&mc, "Fade", Modulation::GainMode);
        m->source = std::move (source);
        dynamic_cast<ModulatorChain*> (sampler->getChildProcessor (ModulatorSampler::CrossFadeModulation))->getHandler()->add (m, nullptr);
        return *m;
    }
};

TEST_F (SamplerCrossfade, TheGroupIndexPicksTheTableAndOnlyEightGroupsHaveOne)
{
    loadGroups (3);
    sampler->setAttribute (ModulatorSampler::CrossfadeGroups, 1.0f, dispatch::dontSendNotification);

    // Table i is flat at 0.1 * (i + 1), so a crossfade value names its table: 0.3 is index 2 and
    // 0.8 is index 7.
    for (int i = 0; i < ModulatorSampler::numCrossfadeTables; ++i)
        setTableTo (i, 0.1f * (float) (i + 1));

    // Without modulators the chain's constant (1) goes through the table.
    struct Case
    {
        const char* name;
        std::function<void()> groups;
        int index;
        float expected;
    };

    const auto single = [this] { sampler->setMultiGroupIndex (-1, false, -1); };
    const auto allWithoutCount = [this] { sampler->setMultiGroupIndex (-1, true, -1); };
    // Clears the mask first, so that what the case before left in it does not count.
    const auto twoActive = [this]
    {
        sampler->setMultiGroupIndex (-1, false, -1);
        sampler->setMultiGroupIndex (1, true, -1);
        sampler->setMultiGroupIndex (2, true, -1);
    };

    // With two active groups the index wraps at their number: 3 % 2 = 1 reads 0.2 and 2 % 2 = 0
    // reads 0.1. With one group, or with no active count, the index picks the table directly.
    for (const auto& c : { Case { "single group, index 2", single, 2, 0.3f },
                           Case { "single group, index 7", single, 7, 0.8f },
                           Case { "no active group: the index stays", allWithoutCount, 5, 0.6f },
                           Case { "two active groups: index 3 is 1", twoActive, 3, 0.2f },
                           Case { "two active groups: index 2 is 0", twoActive, 2, 0.1f } })
    {
        SCOPED_TRACE (c.name);
        c.groups();
        // A null result means there are no values per sample; the single value for the block is
        // then read with getCrossfadeValue.
        EXPECT_EQ (sampler->calculateCrossfadeModulation (0, 0, 512, c.index), nullptr);
        EXPECT_NEAR (sampler->getCrossfadeValue(), c.expected, 1.0e-3f);
    }

    // Group 9: no table, the value stays.
    single();
    // The 0.1 expected here is what the last case left behind.
    EXPECT_EQ (sampler->calculateCrossfadeModulation (0, 0, 512, 8), nullptr);
    EXPECT_NEAR (sampler->getCrossfadeValue(), 0.1f, 1.0e-3f);

    // Not a group gain while the chain has no modulator.
    EXPECT_EQ (sampler->getGroupGain(), 1.0f);
}

TEST_F (SamplerCrossfade, AVoiceIsFadedByItsGroupsTableForConstantAndMovingFades)
{
    struct Case
    {
        const char* name;
        std::function<float (int)> source;
        float tableValue;
        bool silent;
    };

    loadGroups (1);
    sampler->setAttribute (ModulatorSampler::CrossfadeGroups, 1.0f, dispatch::dontSendNotification);
    // Starts with an empty function, which throws when called, so each case sets its source before
    // it renders.
    auto& fade = addFade ({});
    int note = 0;

    for (const auto& c : { Case { "constant fade, table 0", [] (int) { return 0.5f; }, 0.0f, true },
                           Case { "constant fade, table 1", [] (int) { return 0.5f; }, 1.0f, false },
                           Case { "moving fade, table 0", [] (int i) { return (float) (i % 64) / 64.0f; }, 0.0f, true },
                           Case { "moving fade, table 1", [] (int i) { return (float) (i % 64) / 64.0f; }, 1.0f, false } })
    {
        SCOPED_TRACE (c.name);
        // The table is flat, so silence or sound depends on it alone; the source only decides
        // whether the constant or the moving path is taken.
        setTableTo (0, c.tableValue);
        fade.source = c.source;

        const auto id = (std::uint16_t) ++note;
        renderBlock (*sampler, 512, { noteOnAt (60, id, 0) });
        ASSERT_EQ (numPlayingVoices(), 1);

        // The second block: a moving fade ramped from the start value in the
        // first block is at the table's value all through.
        const auto out = renderBlock (*sampler, 512);

        if (c.silent)
            EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);
        else
            EXPECT_GT (out.getMagnitude (0, 512), 0.0f);

        // The note-off and a further block let the voice end, so the next case starts with none
        // and can count its own.
        renderBlock (*sampler, 512, { noteOffAt (60, id, 0) });
        renderBlock (*sampler, 512);
        ASSERT_EQ (numPlayingVoices(), 0);
    }
}

//==============================================================================
// Time stretch.

TEST (TimestretchOptionsTree, RoundTripsAndReadsBadTreesSafely)
{
    TimestretchOptions o;
    o.mode = TimestretchOptions::Mode::TempoSynced;
    o.tonality = 0.25;
    o.skipLatency = true;
    o.numQuarters = 4.0;
    o.preferredEngine = "signalsmith";

    const auto tree = o.exportAsValueTree();
    EXPECT_EQ (tree["Mode"].toString(), "TempoSynced");

    TimestretchOptions back;
    // The mode is stored by name, and reading it back has to give an equal set of options.
    back.restoreFromValueTree (tree);
    EXPECT_TRUE (back == o);

    // Another type resets everything; an unknown mode and stored numbers out
    // of range or of no number read safely.
    juce::ValueTree other ("Other");
    other.setProperty ("Mode", "VoiceStart", nullptr);
    // The tree's type is checked before its contents: the mode in it is a valid one, yet it is
    // ignored, and the options held from before are dropped.
    back.restoreFromValueTree (other);
    EXPECT_TRUE (back == TimestretchOptions());

    juce::ValueTree bad ("TimestretchOptions");
    bad.setProperty ("Mode", "Sideways", nullptr);
    bad.setProperty ("Tonality", std::numeric_limits<double>::quiet_NaN(), nullptr);
    bad.setProperty ("NumQuarters", 1.0e300, nullptr);
    // A juce::var holding the text "yes" converts to true, so the false expected below shows that
    // the restore does not go by that conversion.
    bad.setProperty ("SkipLatency", "yes", nullptr);
    back.restoreFromValueTree (bad);
    EXPECT_EQ (back.mode, TimestretchOptions::Mode::Disabled);
    EXPECT_EQ (back.tonality, 0.0);
    // A finite number that is too large is cut to the upper bound, while NaN gives 0.
    EXPECT_EQ (back.numQuarters, 65536.0);
    EXPECT_FALSE (back.skipLatency);
}

TEST_F (Sampler, TheStretchRatioIsOneWhileDisabledAndClampedOtherwiseAndTheOptionsAreStoredOnlyWhenOn)
{
    // The ratio is remembered while stretching is off: it reads 1 now, and the 0.5 appears once a
    // mode is set below.
    sampler->setTimestretchRatio (0.5);
    EXPECT_EQ (sampler->getTimestretchRatio(), 1.0);
    EXPECT_FALSE (sampler->exportAsValueTree().getChildWithName ("TimestretchOptions").isValid());

    TimestretchOptions o;
    o.mode = TimestretchOptions::Mode::VoiceStart;
    o.tonality = 0.5;
    sampler->setTimestretchOptions (o);
    EXPECT_EQ (sampler->getTimestretchRatio(), 0.5);

    // The ratio is kept between 1/16 and 2. Infinity is not cut to 2 but ignored, so the 0.0625
    // set before it stays.
    sampler->setTimestretchRatio (5.0);
    EXPECT_EQ (sampler->getTimestretchRatio(), 2.0);
    sampler->setTimestretchRatio (0.001);
    EXPECT_EQ (sampler->getTimestretchRatio(), 0.0625);
    sampler->setTimestretchRatio (std::numeric_limits<double>::infinity());
    EXPECT_EQ (sampler->getTimestretchRatio(), 0.0625);

    const auto state = sampler->exportAsValueTree();
    ASSERT_TRUE (state.getChildWithName ("TimestretchOptions").isValid());

    ModulatorSampler restored (&mc, "Restored", 4);
    restored.restoreFromValueTree (state);
    EXPECT_TRUE (restored.getTimestretchOptions() == o);

    // A state without the child switches stretching off.
    auto without = state.createCopy();
    // The restored sampler has stretching on at this point, so the missing child must actively
    // reset it.
    without.removeChild (without.getChildWithName ("TimestretchOptions"), nullptr);
    restored.restoreFromValueTree (without);
    EXPECT_EQ (restored.getTimestretchOptions().mode, TimestretchOptions::Mode::Disabled);
}

TEST_F (SamplerNotes, ATempoSyncedVoiceTakesItsSamplesTempoFromItsLengthAndTheHostTempo)
{
    // Applied at once on the loading thread before the engine runs.
    TimestretchOptions o;
    o.mode = TimestretchOptions::Mode::TempoSynced;
    // Has to come before loadGroups, which starts the engine; the tempo is then known to be
    // followed when the note starts.
    ASSERT_TRUE (callOnSampleLoadingThread (mc, [&] { sampler->setTimestretchOptions (o); }));
    ASSERT_TRUE (sampler->isTempoSynced());

    loadGroups (1);
    sampler->setHostTempo (120.0);

    play (60, 1);
    ASSERT_EQ (numPlayingVoices(), 1);

    // 40000 samples at 44.1 kHz last 0.907 s, nearest to two beats of
    // 0.5 s: two quarters, so the sample's tempo is 60 / (0.907 / 2).
    const auto seconds = 40000.0 / 44100.0;
    // A live record of voice 0, the first voice to start; its fields are atomics and are read with
    // load.
    const auto& record = sampler->getVoiceTempo (0);
    EXPECT_EQ (record.numQuarters.load(), 2.0);
    EXPECT_EQ (record.numSamples.load(), 40000.0);
    EXPECT_NEAR (record.sourceBpm.load(), 60.0 / (seconds / 2.0), 1.0e-6);
    // In numbers: the sample's tempo is 60 / 0.4535 = 132.3, so the ratio is 120 / 132.3 = 0.907.
    EXPECT_NEAR (sampler->getTimestretchRatioForVoice (0), 120.0 / record.sourceBpm.load(), 1.0e-9);

    // A faster host is capped at twice the speed.
    sampler->setHostTempo (400.0);
    EXPECT_EQ (sampler->getTimestretchRatioForVoice (0), 2.0);
}

} // namespace vantor::test

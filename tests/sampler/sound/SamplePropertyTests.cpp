/*
 * Installs sounds with chosen properties in a test owner, then writes, reads or selects them and
 * compares the result. The table tests for writes, ranges and text build a new owner for each row,
 * so no row sees what another one stored. Values given at installation stay in the data as they
 * are, while setSampleProperty fits a value to a range that depends on the sound's other
 * properties; extreme states are therefore set up by installing, not by writing. The undo test
 * relies on the history of the controller's undo manager, so its steps must run in the order
 * given.
 */
#include "scripting/engine/CallDepth.h"
#include "tests/sampler/sound/SamplerSoundTestSupport.h"

#include <algorithm>
#include <climits>

namespace vantor
{
namespace
{

using test::SamplerSoundFixture;
using test::TestSoundOwner;

// One write and its outcome: setup is in the data before the write, and stored is what the data
// must hold after it.
struct WriteCase
{
    const char* name;
    std::vector<juce::NamedValueSet::NamedValue> setup;
    const char* id;
    juce::var value;
    int stored;
};

} // namespace

TEST_F (SamplerSoundFixture, WritesAreClampedToTheirRanges)
{
    // Many limits come from other properties. HiVel 5 rises to 30, which is LoVel 20 plus the
    // lower fade 10, and LoopXFade 800 falls to 200, the loop length 1200 - 1000. Text counts as
    // 0, and 1e300 ends at the upper limit 128 instead of overflowing.
    const std::vector<WriteCase> cases = {
        { "HiKey above the note range", {}, "HiKey", 200, 127 },
        { "LoKey above HiKey", { { "HiKey", 60 } }, "LoKey", 70, 60 },
        { "HiKey below LoKey", { { "LoKey", 50 } }, "HiKey", 10, 50 },
        { "Volume above 18 dB", {}, "Volume", 30, 18 },
        { "Volume below -100 dB", {}, "Volume", -400, -100 },
        { "Pan beyond hard left", {}, "Pan", -150, -100 },
        { "Pitch beyond a semitone", {}, "Pitch", 250, 100 },
        { "group above the amount", {}, "RRGroup", 9, 4 },
        { "group below 1", {}, "RRGroup", 0, 1 },
        { "HiVel below LoVel and both fades", { { "LoVel", 20 }, { "LowerVelocityXFade", 10 } }, "HiVel", 5, 30 },
        { "SampleEnd past the file", {}, "SampleEnd", 99999, 3000 },
        { "LoopXFade longer than the loop", { { "LoopStart", 1000 }, { "LoopEnd", 1200 } }, "LoopXFade", 800, 200 },
        { "a value that is no number", {}, "Volume", "loud", 0 },
        { "a value beyond int", {}, "NumQuarters", 1e300, 128 },
        { "a property without range", {}, "Reversed", 1, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The 4 is the group amount, the upper limit that the row writing group 9 runs into.
        TestSoundOwner owner (&mc, "Sampler", 4);
        owner.install ({ sampleOf ("a.wav", c.setup) });
        auto& s = *owner.sound (0);

        s.setSampleProperty (c.id, c.value, true);
        // Looks at the data itself, because getSampleProperty clamps some properties while reading
        // and could hide a value that was stored too large.
        EXPECT_EQ (s.getData()[c.id], juce::var (c.stored));
    }
}

// Stored positions are any int; the ranges formed from their sums and
// differences must not leave int (a wrapped range would let a write store a
// negative or reversed position).
TEST_F (SamplerSoundFixture, RangesOfExtremeStoredPositionsDoNotWrap)
{
    // One such value fits an int, but the sum of two, 4000000000, is beyond INT_MAX, 2147483647.
    constexpr int big = 2000000000;

    struct RangeCase
    {
        const char* name;
        std::vector<juce::NamedValueSet::NamedValue> setup;
        const char* id;
        juce::Range<int> expected;
    };

    // In the first row start plus fade is 4000000000, which stops at INT_MAX; the end cannot lie
    // below the start, so the range is empty there. In the last row the loop length, INT_MAX -
    // 2000000000 = 147483647, is the smaller limit and remains exact.
    const std::vector<RangeCase> cases = {
        { "loop start after a huge start and fade", { { "SampleStart", big }, { "LoopXFade", big }, { "SampleEnd", big } }, "LoopStart",
          { INT_MAX, INT_MAX } },
        { "loop end after a huge loop start and fade", { { "LoopStart", big }, { "LoopXFade", big } }, "LoopEnd", { INT_MAX, INT_MAX } },
        { "loop start before a hugely negative fade", { { "LoopEnd", big }, { "LoopXFade", -big } }, "LoopStart", { -big, INT_MAX } },
        { "start modulation after a hugely negative start", { { "SampleStart", -big }, { "SampleEnd", big } }, "SampleStartMod",
          { 0, INT_MAX } },
        { "fade between hugely apart loop points", { { "SampleStart", -big }, { "LoopStart", big }, { "LoopEnd", INT_MAX } }, "LoopXFade",
          { 0, INT_MAX - big } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestSoundOwner owner (&mc, "Sampler");
        // The extreme values go in with the installation, since a write would clamp them before
        // the range is asked for.
        owner.install ({ sampleOf ("a.wav", c.setup) });
        EXPECT_EQ (owner.sound (0)->getValueRange (c.id), c.expected);
    }
}

TEST_F (SamplerSoundFixture, MovingTheSampleStartPastTheLoopChainsUndoableCorrections)
{
    TestSoundOwner owner (&mc, "Sampler");
    owner.install ({ sampleOf ("a.wav", { { "LoopEnabled", true }, { "LoopStart", 1000 }, { "LoopEnd", 2000 }, { "LoopXFade", 400 } }) });
    auto& s = *owner.sound (0);
    // A copied ValueTree refers to the same shared data, so this one shows later writes and undo
    // steps without being fetched again.
    auto data = s.getData();
    auto* um = mc.getControlUndoManager();
    um->clearUndoHistory();

    // Inside the crossfade: only the crossfade shortens.
    s.setSampleProperty ("SampleStart", 800, true);
    // From the new start 800 to the loop start 1000 only 200 samples are left for the crossfade of
    // 400.
    EXPECT_EQ ((int) data["LoopXFade"], 200);
    EXPECT_EQ ((int) data["LoopStart"], 1000);
    EXPECT_EQ ((int) data["SampleStart"], 800);

    // Past the loop start: the crossfade goes, then the loop start follows.
    um->clearUndoHistory();
    // The history is empty at this point, so the undo steps counted below belong to this write
    // alone.
    s.setSampleProperty ("SampleStart", 1200, true);
    EXPECT_EQ ((int) data["LoopXFade"], 0);
    EXPECT_EQ ((int) data["LoopStart"], 1200);
    EXPECT_EQ ((int) data["SampleStart"], 1200);

    // Each correction is its own undo step, the last one first.
    ASSERT_TRUE (um->undo());
    // The steps were made as crossfade 200 to 0, loop start 1000 to 1200, sample start 800 to
    // 1200. The first undo takes back just the last of them, which leaves the loop start at 1200
    // for the moment.
    EXPECT_EQ ((int) data["SampleStart"], 800);
    EXPECT_EQ ((int) data["LoopStart"], 1200);
    ASSERT_TRUE (um->undo());
    EXPECT_EQ ((int) data["LoopStart"], 1000);
    EXPECT_EQ ((int) data["LoopXFade"], 0);
    ASSERT_TRUE (um->undo());
    EXPECT_EQ ((int) data["LoopXFade"], 200);
    // Three steps and no more: an additional entry in the history would show up here.
    EXPECT_FALSE (um->canUndo());
}

TEST_F (SamplerSoundFixture, SampleEndAndStartMoveTheReleaseStartOnlyWhenOneIsSet)
{
    TestSoundOwner owner (&mc, "Sampler");
    owner.install ({ sampleOf ("a.wav", { { "ReleaseStart", 2500 }, { "LoopEnd", 2800 }, { "SampleStartMod", 1000 } }) });
    auto& s = *owner.sound (0);
    auto data = s.getData();

    // The new end lies before both the release start 2500 and the loop end 2800, so both are
    // pulled back to 2000.
    s.setSampleProperty ("SampleEnd", 2000, false);
    EXPECT_EQ ((int) data["SampleEnd"], 2000);
    EXPECT_EQ ((int) data["ReleaseStart"], 2000);
    EXPECT_EQ ((int) data["LoopEnd"], 2000);

    // The start modulation shrinks to what is left of the range.
    s.setSampleProperty ("SampleStart", 1500, false);
    // 2000 - 1500 leaves 500, less than the 1000 that was set.
    EXPECT_EQ ((int) data["SampleStartMod"], 500);

    TestSoundOwner other (&mc, "Other");
    other.install ({ sampleOf ("a.wav") });
    other.sound (0)->setSampleProperty ("SampleStart", 700, false);
    // A release start of 0 counts as not set and must stay 0, even though the sample start moves
    // past it to 700. Pulling it along would turn it into one that is set.
    EXPECT_EQ ((int) other.sound (0)->getData()["ReleaseStart"], 0);
    EXPECT_EQ ((int) other.sound (0)->getSampleProperty ("SampleStart"), 700);
}

TEST_F (SamplerSoundFixture, PropertiesReadAsText)
{
    // Note names count octaves so that 60 is C3. For 127, 127 / 12 is 10 with remainder 7, which
    // gives octave 10 - 2 = 8 and the note G. A pan loses its sign and gets a letter for the side
    // instead.
    const std::vector<std::tuple<const char*, juce::var, juce::String>> cases = {
        { "Root", 60, "C3" },
        { "Root", 61, "C#3" },
        { "HiKey", 127, "G8" },
        { "Volume", -100, "-100.0 dB" },
        { "Volume", -6, "-6.0 dB" },
        { "Pan", 0, "C" },
        { "Pan", 50, "50 R" },
        { "Pan", -30, "30 L" },
        // A stored pan may be any int: the magnitude of the smallest one does
        // not fit an int.
        { "Pan", INT_MIN, "2147483648 L" },
        { "Pitch", -12, "-12 ct" },
        { "Normalized", false, "Disabled" },
        { "SampleState", 0, "Normal" },
        { "LoopEnabled", false, "Disabled" },
        { "LoVel", 33, "33" },
    };

    for (const auto& [id, value, text] : cases)
    {
        TestSoundOwner owner (&mc, "Sampler");
        // The value is installed rather than written, as a write would clamp a pan of INT_MIN to
        // -100 before it could be shown.
        owner.install ({ sampleOf ("a.wav", { { id, value } }) });
        EXPECT_EQ (owner.sound (0)->getSamplePropertyAsText (id), text) << id << " " << value.toString();
    }

    TestSoundOwner owner (&mc, "Sampler");
    owner.install ({ sampleOf ("a.wav") });
    EXPECT_EQ (owner.sound (0)->getSamplePropertyAsText ("FileName"), path ("a.wav"));
}

// The key, velocity and group properties read as MIDI numbers (a stored
// value beyond 0 ... 127 reads clamped); every other property reads as
// stored.
TEST_F (SamplerSoundFixture, OnlyTheKeyVelocityAndGroupPropertiesReadAsMidiNumbers)
{
    const juce::Identifier midiIds[] = { SampleIds::Root, SampleIds::HiKey, SampleIds::LoKey, SampleIds::LoVel,
                                         SampleIds::HiVel, SampleIds::RRGroup, SampleIds::LowerVelocityXFade,
                                         SampleIds::UpperVelocityXFade };

    // Going through the whole list means that a property added later is expected to read as
    // stored, unless it is entered in midiIds too.
    for (const auto& id : SampleIds::getAllIds())
    {
        // The index and the file name are the sound's own, not a number read.
        if (id == SampleIds::ID || id == SampleIds::FileName)
            continue;

        const auto isMidi = std::find (std::begin (midiIds), std::end (midiIds), id) != std::end (midiIds);

        // One value above the MIDI range and one below it, so that both ends of the clamp are
        // tried.
        for (const auto& [stored, asMidi] : { std::pair { 300, 127 }, std::pair { -7, 0 } })
        {
            // Reading does not apply the group amount: with 4 groups a stored RRGroup of 300 still
            // reads as 127, whereas a write would have limited it to 4.
            TestSoundOwner owner (&mc, "Sampler", 4);
            owner.install ({ sampleOf ("a.wav", { { id, stored } }) });
            // Ends the test here if the installation made no sound, since the next check
            // dereferences the pointer.
            ASSERT_NE (owner.sound (0), nullptr);

            EXPECT_EQ (owner.sound (0)->getSampleProperty (id), juce::var (isMidi ? asMidi : stored))
                << id.toString() << " stored as " << stored;
        }
    }
}

TEST_F (SamplerSoundFixture, ReadsUseDefaultsAndTheNoteRange)
{
    TestSoundOwner owner (&mc, "Sampler");
    // The root is stored as text on purpose: it must be read as the number -5 and then clamped to
    // 0.
    owner.install ({ sampleOf ("a.wav"), sampleOf ("b.wav", { { "HiVel", 300 }, { "Root", "-5" } }) });
    auto& a = *owner.sound (0);
    auto& b = *owner.sound (1);

    EXPECT_EQ ((int) a.getSampleProperty ("HiKey"), 127);
    EXPECT_EQ ((int) a.getSampleProperty ("LoKey"), 0);
    // The ID is the sound's index in its owner, so the second sound reads 1.
    EXPECT_EQ ((int) a.getSampleProperty ("ID"), 0);
    EXPECT_EQ ((int) b.getSampleProperty ("ID"), 1);
    // Neither end is set, so both read as the length of the file, 3000 samples.
    EXPECT_EQ (a.getPropertyAsInt ("SampleEnd"), 3000);
    EXPECT_EQ (a.getPropertyAsInt ("LoopEnd"), 3000);
    EXPECT_EQ ((int) b.getSampleProperty ("HiVel"), 127);
    EXPECT_EQ ((int) b.getSampleProperty ("Root"), 0);
    EXPECT_EQ (a.getValueRange ("LoopStart"), juce::Range<int> (0, 3000));
    // An unknown name is no error and gives an empty range.
    EXPECT_EQ (a.getValueRange ("Unknown"), juce::Range<int>());
}

TEST_F (SamplerSoundFixture, PatternsSelectSoundsByFileName)
{
    for (const auto* name : { "piano_C3.wav", "piano_D3.wav", "strings_C3.wav" })
        test::writeAudioFile (folder.getChildFile (name), test::makeRampAudio (1, 500));

    TestSoundOwner owner (&mc, "Sampler");
    // The order of installation fixes the indices used in the cases: 0 is piano_C3, 1 is piano_D3
    // and 2 is strings_C3.
    owner.install ({ sampleOf ("piano_C3.wav"), sampleOf ("piano_D3.wav"), sampleOf ("strings_C3.wav") });

    struct Case
    {
        const char* name;
        std::vector<int> before;
        const char* pattern;
        std::vector<int> after;
        // It is false just for the search cut off by the deadline; an invalid pattern still counts
        // as ended.
        bool ended = true; // whether the call says that the selection ended
    };

    // The patterns search the whole path, whose temporary folder has a random
    // name: each holds an underscore, which that name never does.
    const std::vector<Case> cases = {
        { "a bare pattern replaces the selection", { 1 }, "_C3", { 0, 2 } },
        { "add keeps the selection", { 1 }, "add:strings_", { 1, 2 } },
        { "sub removes the matches", { 0, 1, 2 }, "sub:piano_", { 2 } },
        { "both pieces must match", {}, "piano_&_C3", { 0 } },
        { "an intersection behind add keeps the selection", { 2 }, "add:piano_&_D3", { 1, 2 } },
        { "a bare intersection replaces the selection", { 2 }, "piano_&_D3", { 1 } },
        { "an intersection without common sounds", {}, "strings_&_D3", {} },
        { "an invalid pattern selects nothing", { 0, 1 }, "piano[", {} },
        { "an invalid pattern behind add keeps the selection", { 0 }, "add:(", { 0 } },
        { "case matters", {}, "PIANO_", {} },
        { "a regular expression", {}, "_(C|D)3\\.wav$", { 0, 1, 2 } },
        // Back-references need the recursive search, which backtracks over
        // the whole path until the deadline set below.
        { "a search past the deadline selects nothing", { 0 }, "add:(.|.)*\\1Q", { 0 }, false },
    };

    // The calling thread's deadline ends the selection.
    const ScriptDeadline::Scope deadline (1.0);

    // The deadline above is set once for all rows, so the row that uses it up has to stay last: a
    // row behind it would start with no time left.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new set for each row, so that its selection holds nothing but the sounds listed in
        // before.
        juce::SelectedItemSet<ModulatorSamplerSound*> set;

        for (auto i : c.before)
            set.addToSelection (owner.sound (i));

        EXPECT_EQ (ModulatorSamplerSound::selectSoundsByFileNamePattern (c.pattern, owner, set), c.ended);

        std::vector<int> selected;

        // Collects by index, because the set keeps the order of selection: adding sound 1 to a
        // selection of 2 would list 2 first, while after expects 1, 2.
        for (int i = 0; i < owner.getNumSounds(); ++i)
            if (set.isSelected (owner.sound (i)))
                selected.push_back (i);

        EXPECT_EQ (selected, c.after);
    }
}

} // namespace vantor

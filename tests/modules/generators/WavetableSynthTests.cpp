/*
 * Checks a wavetable synthesizer from its stored banks up to its rendered audio. Small bank trees
 * are built in memory, then either written to bank folders and read back by number, or handed
 * straight to a synth, whose output is compared with values worked out from the table contents.
 * Loading a tree directly is complete when the call returns. Choosing a bank by its index is not,
 * so that test pumps messages until the load counter moves. A table index set before a note
 * applies at once, while one set during a note is approached gradually, so the order of setting
 * and rendering matters.
 */
#include "modules/generators/WavetableBank.h"
#include "modules/generators/WavetableSynth.h"
#include "tests/modules/generators/GeneratorTestSupport.h"
#include "tests/modules/generators/WavetableTestSupport.h"
#include "tools/host/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <cmath>

namespace vantor::test
{
namespace
{

using Wavetable = WithHold<WavetableSynth>;

// The rigs run at this rate and the expected increments and frequencies are derived from it. Fixed
// numbers such as the 3528 ramp steps (0.08 * 44100) hold for this value only.
constexpr double rate = 44100.0;

// A bank that failed to load is an invalid tree, whose missing child gives an empty string, so a
// failed load shows up as a wrong name and not as a crash.
juce::String nameOf (const juce::ValueTree& bank)
{
    return bank.getChild (0)["name"].toString();
}

// The name marks the bank, so a test can tell which one a load returned. The sound itself is kept
// tiny: 2 tables of 16 samples.
juce::ValueTree namedBank (const juce::String& name)
{
    auto s = soundTree (tableSamples (2, 16), 2, 60);
    s.setProperty ("name", name, nullptr);
    return bankOf ({ s });
}

//==============================================================================
TEST (WavetableBanks, TheBankFileListsItsEntriesAndReadsEachAtItsOffset)
{
    TreeTestController mc;
    const BankFolders folders;

    auto saw = treeBytes (namedBank ("saw"));
    // The first bank has to end before 812, or the setSize below would cut it instead of padding
    // it.
    ASSERT_LT (saw.getSize(), 812u);
    juce::MemoryBlock data (saw);
    // The added bytes are zeroed. The gap between the banks means the second one is found only by
    // its stored offset, not by reading on from the end of the first.
    data.setSize (812, true);
    // The block that getData points into is a temporary. It lives until the end of this statement,
    // by which time append has copied the bytes.
    data.append (treeBytes (namedBank ("square")).getData(), treeBytes (namedBank ("square")).getSize());

    folders.writeBankFile (bankFileBytes ({ { "Saw", 0 }, { "Square", 812 } }, data));

    EXPECT_EQ (WavetableBank::getBankNames (&mc), juce::StringArray ({ "Saw", "Square" }));
    // Bank numbers start at 1 while the list of names starts at 0, so number 1 is "Saw". That
    // leaves 0 and -1 free as numbers without a bank.
    EXPECT_EQ (nameOf (WavetableBank::loadBankTree (&mc, 1)), "saw");
    EXPECT_EQ (nameOf (WavetableBank::loadBankTree (&mc, 2)), "square");

    // Without a bank file, no other form.
    for (int index : { 0, -1, 3 })
        EXPECT_FALSE (WavetableBank::loadBankTree (&mc, index).isValid()) << index;
}

TEST (WavetableBanks, DamagedOrForeignBankFilesGiveNoBankWithoutAHang)
{
    TreeTestController mc;
    const BankFolders folders;
    const auto data = treeBytes (namedBank ("saw"));

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        // True where the header can be read and only the entry's bank cannot: the name is then
        // still listed, but loading it gives an invalid tree.
        bool namesListed;
    };

    auto truncated = bankFileBytes ({ { "Saw", 0 }, { "Square", 0 } }, data);
    // Shrinking keeps the first 24 bytes, so the header promises entries that the file no longer
    // holds in full.
    truncated.setSize (24);

    // The last argument, where given, replaces the header end. The cast in the 2^40 case comes
    // before the shift, since shifting a plain int that far is undefined. The offset 1 << 20 is
    // 1,048,576, far more than these small files hold.
    const Case cases[] = {
        { "another product", bankFileBytes ({ { "Saw", 0 } }, data, "Other"), false },
        { "a header end right after the name", bankFileBytes ({}, data, "Corvane", 17), false },
        { "a header end of 2^40", bankFileBytes ({ { "Saw", 0 } }, data, "Corvane", (juce::int64) 1 << 40), false },
        { "an offset past the file", bankFileBytes ({ { "Saw", 1 << 20 } }, data), true },
        { "a negative offset", bankFileBytes ({ { "Saw", -5 } }, data), true },
        { "a file cut inside its entries", truncated, false },
        { "an empty name", bankFileBytes ({ { "", 0 } }, data), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        folders.writeBankFile (c.bytes);
        EXPECT_EQ (WavetableBank::getBankNames (&mc).size(), c.namesListed ? 1 : 0);
        EXPECT_FALSE (WavetableBank::loadBankTree (&mc, 1).isValid());
    }

    // A header end inside the entry list stops after the entry it is in.
    folders.writeBankFile (bankFileBytes ({ { "Saw", 0 }, { "Square", 0 } }, data, "Corvane", 18));
    // With a header end of 17, as in the cases above, no entry begins before it. With 18 the first
    // entry does and is read whole, while the second begins behind the end.
    EXPECT_EQ (WavetableBank::getBankNames (&mc), juce::StringArray ({ "Saw" }));

    // A header of more entries than any instrument has is read no further.
    std::vector<BankEntry> many (WavetableBankHeader::maxEntries + 10, BankEntry { "T", 0 });
    folders.writeBankFile (bankFileBytes (many, data));
    // The ten entries too many are dropped, but the file still counts as valid and the ones before
    // them stay listed.
    EXPECT_EQ (WavetableBank::getBankNames (&mc).size(), WavetableBankHeader::maxEntries);
}

TEST (WavetableBanks, SingleBankFilesAreNumberedByTheirSortedPaths)
{
    TreeTestController mc;
    const BankFolders folders;

    EXPECT_TRUE (WavetableBank::getBankNames (&mc).isEmpty());

    folders.writeSingleBank ("Strings", namedBank ("strings"));
    folders.writeSingleBank ("Brass", namedBank ("brass"));
    // "Strings" was written first, so this order can only come from sorting, not from the order of
    // creation.
    EXPECT_EQ (WavetableBank::getBankNames (&mc), juce::StringArray ({ "Brass", "Strings" }));

    // Numbers follow from the folder's contents and are not fixed to a file: these two move Brass
    // from 1 to 3 and Strings from 2 to 4.
    folders.writeSingleBank ("B", namedBank ("b"));
    folders.writeSingleBank ("A", namedBank ("a"));

    // Links in the folder that lead round (back up, and through a link to a
    // link) number no file twice.
    const auto& audio = folders.audioFiles;
    ASSERT_TRUE (audio.createSymbolicLink (audio.getChildFile ("loop"), true));
    // l1 is made while its target does not exist yet. The next line points l2 back at the folder,
    // so the way round through l1 takes two links.
    ASSERT_TRUE (juce::File::createSymbolicLink (audio.getChildFile ("l1"), audio.getChildFile ("l2").getFullPathName(), true));
    ASSERT_TRUE (audio.createSymbolicLink (audio.getChildFile ("l2"), true));
    EXPECT_EQ (WavetableBank::getBankNames (&mc), juce::StringArray ({ "A", "B", "Brass", "Strings" }));

    // This removes the links themselves, not the folder they lead to, so the bank files stay for
    // the loads below.
    for (const auto* name : { "loop", "l1", "l2" })
        audio.getChildFile (name).deleteFile();

    EXPECT_EQ (nameOf (WavetableBank::loadBankTree (&mc, 1)), "a");
    EXPECT_EQ (nameOf (WavetableBank::loadBankTree (&mc, 2)), "b");
    EXPECT_FALSE (WavetableBank::loadBankTree (&mc, 5).isValid());

    // A file that is no tree is a bank without sounds.
    const char damaged[] = { '\x7f', '\xff', '\xff' };
    // C sorts between Brass and Strings and so becomes number 4. sizeof gives exactly the three
    // bytes, as the array has no terminating zero.
    folders.audioFiles.getChildFile ("C.vwt").replaceWithData (damaged, sizeof (damaged));
    const auto c = WavetableBank::loadBankTree (&mc, 4);
    // A listed file that cannot be parsed gives a valid tree without children, unlike a number
    // beyond the list, which gives an invalid tree. Callers can tell the two apart.
    EXPECT_TRUE (c.isValid());
    EXPECT_EQ (c.getNumChildren(), 0);

    // A bank file takes over.
    folders.writeBankFile (bankFileBytes ({ { "Saw", 0 } }, treeBytes (namedBank ("saw"))));
    // The single files are still in the folder, but they are not merged into the list: number 1
    // now means the bank file's first entry and no longer A.
    EXPECT_EQ (WavetableBank::getBankNames (&mc), juce::StringArray ({ "Saw" }));

    // Both kinds of slash separate folders on every platform. Only the last extension of the file
    // name goes, so a dot in a folder name such as v1.2 cuts nothing off.
    EXPECT_EQ (WavetableBank::getNameOfBankFile ("C:\\Banks\\Pads.vwt"), "Pads");
    EXPECT_EQ (WavetableBank::getNameOfBankFile ("/banks/v1.2/Pads"), "Pads");
    EXPECT_EQ (WavetableBank::getNameOfBankFile ("/banks/Pads.old.vwt"), "Pads.old");
}

//==============================================================================
TEST (WavetableSounds, PropertiesGiveRootNotesRangesAndTables)
{
    // Copies of a juce::ValueTree refer to the same data, so each block builds a new tree to keep
    // its property changes to itself.
    auto base = [] { return soundTree (tableSamples (8, 256), 8, 60); };

    {
        auto v = base();
        v.setProperty ("Root", 48, nullptr);
        v.setProperty ("noteNumber", 60, nullptr);
        WavetableSound s (v);
        // With both properties present, Root (48) wins over noteNumber (60).
        EXPECT_EQ (s.getRootNote(), 48);
        EXPECT_EQ (s.getAmount(), 8);
        EXPECT_EQ (s.getTableSize(), 256);
        // All tables lie end to end in one channel: 8 * 256 = 2048 samples.
        EXPECT_EQ (s.getTables().getNumSamples(), 2048);
        EXPECT_FALSE (s.isStereo());
        EXPECT_EQ (s.getStoredSampleRate(), 48000.0);
        EXPECT_NEAR (s.getTablePeak (0), 1.0f, 1e-3f);
        EXPECT_EQ (s.getTablePeak (1), 1.0f);
    }
    {
        auto v = base();
        v.removeProperty ("Root", nullptr);
        v.setProperty ("noteNumber", 60, nullptr);
        v.setProperty ("LoKey", 36, nullptr);
        WavetableSound s (v);
        // noteNumber serves as the root once Root is missing. LoKey alone sets no range: the sound
        // stays on its root note, which is why even 36 is refused below.
        EXPECT_EQ (s.getRootNote(), 60);

        for (int note : { 35, 36, 59, 61 })
            EXPECT_FALSE (s.appliesToNote (note)) << note;

        EXPECT_TRUE (s.appliesToNote (60));

        // With both keys present the range counts, and both ends belong to it: 36 and 72 play, 35
        // and 73 do not.
        v.setProperty ("HiKey", 72, nullptr);
        WavetableSound ranged (v);

        for (int note : { 35, 73, -1, 128 })
            EXPECT_FALSE (ranged.appliesToNote (note)) << note;

        for (int note : { 36, 60, 72 })
            EXPECT_TRUE (ranged.appliesToNote (note)) << note;
    }
}

TEST (WavetableSounds, FlacTablesDecodeLikeRawOnes)
{
    const auto samples = tableSamples (4, 512);
    auto raw = soundTree (samples, 4, 60);
    // A deep copy is needed here. With a plain copy the two changes below would also turn the raw
    // tree into a compressed one.
    auto compressed = raw.createCopy();
    compressed.setProperty ("data", flacTableData (samples), nullptr);
    compressed.setProperty ("useCompression", true, nullptr);

    WavetableSound a (raw), b (compressed);
    // The loop below indexes both buffers by the length of the first, so the lengths have to match
    // before it runs.
    ASSERT_EQ (b.getTables().getNumSamples(), a.getTables().getNumSamples());
    ASSERT_EQ (b.getTableSize(), 512);

    // JUCE writes x as round (x (2^23 - 1)) and reads n / 2^23: within one
    // and a half 24-bit steps.
    for (int i = 0; i < a.getTables().getNumSamples(); ++i)
        ASSERT_NEAR (b.getTables().getSample (0, i), a.getTables().getSample (0, i), 1.5 / (1 << 23)) << i;
}

TEST (WavetableSounds, SoundsWithoutUsableTablesApplyToNoNote)
{
    const auto samples = tableSamples (8, 256);

    struct Case
    {
        const char* what;
        // Applied to a newly built, usable tree, so each case differs from a playable sound in one
        // property only.
        std::function<void (juce::ValueTree&)> change;
    };

    // The tree holds 8 * 256 = 2048 samples, so an amount of 4096 leaves less than one sample for
    // each table. The value 1.0e300 fits no int and has to be caught before it is converted. The
    // FLAC case only sets the flag, leaving raw samples that no FLAC reader accepts.
    const Case cases[] = {
        { "no data", [] (juce::ValueTree& v) { v.removeProperty ("data", nullptr); } },
        { "amount 0", [] (juce::ValueTree& v) { v.setProperty ("amount", 0, nullptr); } },
        { "a negative amount", [] (juce::ValueTree& v) { v.setProperty ("amount", -3, nullptr); } },
        { "an amount above the samples", [] (juce::ValueTree& v) { v.setProperty ("amount", 4096, nullptr); } },
        { "an amount beyond int", [] (juce::ValueTree& v) { v.setProperty ("amount", 1.0e300, nullptr); } },
        { "data that is text", [] (juce::ValueTree& v) { v.setProperty ("data", "samples", nullptr); } },
        { "unreadable FLAC", [] (juce::ValueTree& v) { v.setProperty ("useCompression", true, nullptr); } },
    };

    for (const auto& c : cases)
    {
        auto v = soundTree (samples, 8, 60);
        c.change (v);
        WavetableSound s (v);
        EXPECT_FALSE (s.isUsable()) << c.what;
        // Note 60 is the sound's root and would match otherwise, so the refusal comes from the
        // missing tables and not from the range.
        EXPECT_FALSE (s.appliesToNote (60)) << c.what;
    }

    // A second channel shorter than the first is copied as far as it goes.
    auto v = soundTree (samples, 8, 60);
    // 100 values against the first channel's 2048: index 99 is the last one copied, and the
    // remaining 1948 samples have to read as zero and not as leftover memory.
    v.setProperty ("data1", rawTableData (std::vector<float> (100, 0.5f)), nullptr);
    WavetableSound s (v);
    ASSERT_TRUE (s.isStereo());
    ASSERT_TRUE (s.isUsable());
    EXPECT_EQ (s.getTables().getSample (1, 99), 0.5f);
    EXPECT_EQ (s.getTables().getSample (1, 100), 0.0f);
    EXPECT_EQ (s.getTables().getMagnitude (1, 100, 2048 - 100), 0.0f);
}

//==============================================================================
struct WavetableRig : public GeneratorRig<Wavetable>
{
    explicit WavetableRig (const juce::ValueTree& bank, int block = 512) : GeneratorRig<Wavetable> (rate, block)
    {
        // Loads on the calling thread, so a test can render or read the sounds as soon as the rig
        // exists.
        synth->loadSoundsFromTree (bank);
    }

    // The cast is unchecked and relies on the synth holding voices of this type only. The tests
    // play one note at a time and look at voice 0.
    WavetableSynthVoice* voice (int i = 0) { return static_cast<WavetableSynthVoice*> (synth->getVoiceUnlocked (i)); }
};

// Gives the largest absolute deviation from the expected curve, which receives the sample's index
// in the whole buffer, not one counted from the start of the comparison. A start at or beyond the
// buffer's end gives 0.
double maxDifference (const juce::AudioSampleBuffer& out, int channel, int from, const std::function<double (int)>& expected)
{
    double worst = 0.0;

    for (int i = from; i < out.getNumSamples(); ++i)
        worst = std::max (worst, std::abs ((double) out.getSample (channel, i) - expected (i)));

    return worst;
}

TEST (WavetableSynth, NotesPlayAtTheirPitchAndMonoSoundsOnBothChannels)
{
    auto s = soundTree (tableSamples (1, 2048), 1, 60);
    // Without a range the sound would answer only to its root 60, and note 72 would stay silent.
    s.setProperty ("LoKey", 0, nullptr);
    s.setProperty ("HiKey", 127, nullptr);

    for (const auto& [note, frequency] : { std::pair { 60, 261.626 }, std::pair { 72, 523.251 } })
    {
        WavetableRig rig (bankOf ({ s }));
        const auto out = rig.render (1 << 16, { noteOnAt (note, 1, 0) });
        // 16 matches the 1 << 16 samples rendered. They last about 1.5 s, so the spectrum's bins
        // are about 0.67 Hz apart, which goes with the tolerance of 0.5 Hz.
        EXPECT_NEAR (peakFrequency (out.getReadPointer (0), 16, rate), frequency, 0.5) << note;

        // Compared exactly: a mono sound has to give both channels the same values, not two
        // separately rounded ones.
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (0, i), out.getSample (1, i)) << i;
    }
}

TEST (WavetableSynth, TheTableIndexPicksAndBlendsTables)
{
    // Every sample of table t is (t + 1) / 64.
    const auto tables = tableSamples (64, 256, true);

    struct Case
    {
        const char* what;
        float index;
        bool reversed;
        double expected;
    };

    // The index spans the 63 steps between 64 tables. 0.5 gives 31.5, half each of tables 31 and
    // 32, so 32.5 / 64. Reversed, 0.25 becomes 0.75 and gives 47.25: three quarters of table 47
    // (48 / 64) and one quarter of table 48 (49 / 64). At 1.0 there is no table 64 to blend with.
    const Case cases[] = {
        { "1.0 reads table 63 alone", 1.0f, false, 64.0 / 64.0 },
        { "0 reads table 0", 0.0f, false, 1.0 / 64.0 },
        { "0.5 blends tables 31 and 32", 0.5f, false, (0.5 * 32.0 + 0.5 * 33.0) / 64.0 },
        { "reversed, 0.25 plays position 0.75", 0.25f, true, (0.75 * 48.0 + 0.25 * 49.0) / 64.0 },
    };

    for (const auto hq : { true, false })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + (hq ? ", cubic" : ", linear"));
            auto s = soundTree (tables, 64, 60);
            s.setProperty ("reversed", c.reversed ? 1 : 0, nullptr);
            WavetableRig rig (bankOf ({ s }));
            rig.synth->setAttribute (WavetableSynth::HqMode, hq ? 1.0f : 0.0f, dispatch::dontSendNotification);
            // Set before the note, so the voice starts at this index without a ramp and the output
            // can be compared from its first sample. As the tables are constant, the expected
            // level depends neither on the read position nor on the reading mode.
            rig.synth->setAttribute (WavetableSynth::TableIndexValue, c.index, dispatch::dontSendNotification);
            const auto out = rig.render (2048, { noteOnAt (60, 1, 0) });
            EXPECT_LT (maxDifference (out, 0, 0, [&] (int) { return c.expected; }), 1e-5);
        }
    }
}

// A new index set while a note plays is reached over 80 ms (3528 steps at
// 44.1 kHz, one per sample of the only voice and one per block).
TEST (WavetableSynth, ANewIndexIsReachedOverEightyMilliseconds)
{
    WavetableRig rig (bankOf ({ soundTree (tableSamples (64, 256, true), 64, 60) }));
    EXPECT_EQ (rig.synth->getNumRampSteps(), 3528);
    rig.synth->setAttribute (WavetableSynth::TableIndexValue, 0.0f, dispatch::dontSendNotification);
    // The note has to be sounding at index 0 before the next change, or the new index would apply
    // at once and there would be no ramp to measure.
    rig.render (512, { noteOnAt (60, 1, 0) });

    rig.synth->setAttribute (WavetableSynth::TableIndexValue, 1.0f, dispatch::dontSendNotification);
    const auto out = rig.render (4096);
    const auto level = [&] (int i) { return (double) out.getSample (0, i); };
    EXPECT_NEAR (level (0), 1.0 / 64.0, 1e-3);
    // Sample 1700 is about 1700 / 3528 = 0.48 of the way, which gives a level near 0.49. Sample
    // 4000 lies past the last step, so the end value has to be reached there.
    EXPECT_GT (level (1700), 0.4);
    EXPECT_LT (level (1700), 0.6);
    EXPECT_NEAR (level (4000), 1.0, 1e-5);

    // The display shows the playing voice's table at the index reached.
    EXPECT_FLOAT_EQ (rig.synth->getDisplayTableIndex(), 1.0f);
    // Null and -1 are values the call must replace, so a call that returns early without writing
    // them fails below.
    const float* values = nullptr;
    int numValues = -1;
    float normalise = 0.0f;
    rig.synth->getWaveformTableValues (0, &values, numValues, normalise);
    ASSERT_EQ (numValues, 256);
    ASSERT_NE (values, nullptr);
    EXPECT_EQ (values[0], 1.0f);
    EXPECT_EQ (normalise, 1.0f);
}

TEST (WavetableSynth, TheDisplayIndexFollowsTheValueWhileNoVoicePlays)
{
    auto s = soundTree (tableSamples (4, 256), 4, 60);
    WavetableRig rig (bankOf ({ s }));
    rig.synth->setAttribute (WavetableSynth::TableIndexValue, 0.7f, dispatch::dontSendNotification);
    // Without a playing voice there is no ramp to follow, so the new value shows at once.
    EXPECT_FLOAT_EQ (rig.synth->getDisplayTableIndex(), 0.7f);

    // Shown within 0 ... 1.
    rig.synth->setAttribute (WavetableSynth::TableIndexValue, 1.5f, dispatch::dontSendNotification);
    EXPECT_EQ (rig.synth->getAttribute (WavetableSynth::TableIndexValue), 1.0f);
    EXPECT_FLOAT_EQ (rig.synth->getDisplayTableIndex(), 1.0f);

    // A reversed bank shows the position before its mirroring, and its
    // waveform display the table that plays there: 0.7 plays table 1 of 4
    // (0.3 of the way).
    s.setProperty ("reversed", 1, nullptr);
    // Reversal belongs to the sound in the bank and not to the synth's attributes, so the changed
    // tree has to be loaded again to take effect.
    rig.synth->loadSoundsFromTree (bankOf ({ s }));
    rig.synth->setAttribute (WavetableSynth::TableIndexValue, 0.7f, dispatch::dontSendNotification);
    EXPECT_NEAR (rig.synth->getDisplayTableIndex(), 0.7f, 1e-6f);

    rig.render (512, { noteOnAt (60, 1, 0) });
    EXPECT_NEAR (rig.synth->getDisplayTableIndex(), 0.7f, 1e-6f) << "the playing voice's position";

    const float* values = nullptr;
    int numValues = 0;
    float normalise = 0.0f;
    rig.synth->getWaveformTableValues (0, &values, numValues, normalise);
    ASSERT_EQ (numValues, 256);
    // 1 - 0.7 = 0.3, and 0.3 * 3 = 0.9 lies nearest to table 1. The pointers are compared, not the
    // values: the display gets the sound's own memory, which it may read only while that sound
    // exists.
    EXPECT_EQ (values, rig.synth->getWavetableSound (0)->getTable (0, 1));
}

// A display reading the sounds while a loading thread replaces them gets
// either none or a whole sound it keeps (the sanitizer builds watch the
// counts and the tables).
TEST (WavetableSynthThreads, ADisplayReadsWholeSoundsOrNoneWhileBanksLoad)
{
    // The loader puts the same bank in again each time, so whichever load a read meets, sound 1
    // has 8 tables.
    const auto bank = bankOf ({ soundTree (tableSamples (4, 256), 4, 60), soundTree (tableSamples (8, 128), 8, 72) });
    WavetableRig rig (bank);
    EXPECT_NE (rig.synth->getWavetableSoundForDisplay (1), nullptr);
    EXPECT_EQ (rig.synth->getNumSoundsForDisplay(), 2);

    // The loads begin once the display reads, and give way after each one,
    // so that the reads fall between and inside them also with both threads
    // on one core.
    std::atomic<bool> done { false }, reading { false };
    // Shared by both waiting loops, so that neither thread can wait for the other without end.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 30000.0;

    std::thread loader ([&]
    {
        while (! reading.load() && juce::Time::getMillisecondCounterHiRes() < deadline)
            std::this_thread::yield();

        for (int i = 0; i < 40; ++i)
        {
            rig.synth->loadSoundsFromTree (bank);
            std::this_thread::yield();
        }

        done = true;
    });

    int whole = 0, none = 0;

    while (! done.load() && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        reading = true;

        // s holds on to the sound for this whole pass, so its tables stay readable even if the
        // loader replaces the bank in the meantime.
        if (auto s = rig.synth->getWavetableSoundForDisplay (1))
        {
            ASSERT_EQ (s->getAmount(), 8);
            float sum = 0.0f;

            // Touches one value in each table, so that a sanitizer can notice a table that is
            // freed or still being written.
            for (int t = 0; t < s->getAmount(); ++t)
                sum += s->getTable (0, t)[5];

            whole += std::isfinite (sum) ? 1 : 0;
        }
        else
        {
            ++none;
        }
    }

    loader.join();
    EXPECT_TRUE (done.load()) << "waited 30 s for the loads";
    // How the reads split depends on timing, so only their sum is checked. That the sounds are
    // there again is checked once the loader has finished.
    EXPECT_GT (whole + none, 0);
    EXPECT_FALSE (rig.synth->isLoadingBank());
    EXPECT_NE (rig.synth->getWavetableSoundForDisplay (1), nullptr);
}

TEST (WavetableSynth, CubicAndLinearReadingFollowASineTable)
{
    constexpr int size = 2048;
    const auto s = soundTree (tableSamples (1, size), 1, 60);

    // The read increment at the root: the table's cycle at 261.6 Hz.
    const auto increment = size * WavetableSound::frequencyOfNote (60) / rate;
    // The position is wrapped into one cycle before the sine is taken, as the synth wraps its own.
    // The note is expected to start at phase 0.
    const auto expected = [&] (int i) { return std::sin (juce::MathConstants<double>::twoPi * std::fmod (i * increment, (double) size) / size); };

    // Linear reading errs by at most (2 pi / size)^2 / 8 = 1.2e-6 of the
    // peak, cubic reading far less; float rounding adds about 1e-7.
    for (const auto& [hq, bound] : { std::pair { true, 4e-7 }, std::pair { false, 1.6e-6 } })
    {
        WavetableRig rig (bankOf ({ s }));
        rig.synth->setAttribute (WavetableSynth::HqMode, hq ? 1.0f : 0.0f, dispatch::dontSendNotification);
        // At about 12.15 table samples per output sample this runs through the table some 97
        // times, so the step from its last sample to its first is tested as well.
        const auto out = rig.render (1 << 14, { noteOnAt (60, 1, 0) });
        EXPECT_LT (maxDifference (out, 0, 0, expected), bound) << (hq ? "cubic" : "linear");
    }
}

// A table of a length that is no power of two is read around its own
// length: a 1,000-sample sine plays with every harmonic 90 dB below the
// fundamental (a mask of 1023 played its second harmonic at -30 dB).
TEST (WavetableSynth, ATableOfAnyLengthPlaysItsWaveformWithoutDistortion)
{
    constexpr int size = 1000;
    const auto s = soundTree (tableSamples (1, size), 1, 60);
    const auto f0 = WavetableSound::frequencyOfNote (60);

    for (const auto hq : { true, false })
    {
        WavetableRig rig (bankOf ({ s }));
        rig.synth->setAttribute (WavetableSynth::HqMode, hq ? 1.0f : 0.0f, dispatch::dontSendNotification);
        const auto out = rig.render (1 << 15, { noteOnAt (60, 1, 0) });
        const auto* x = out.getReadPointer (0, 4096);
        const auto n = out.getNumSamples() - 4096;
        const auto fundamental = harness::amplitudeAt (x, n, f0, rate);
        // Silence would have no harmonics either. This makes sure there is a signal, and a divisor
        // other than zero for the ratios below.
        ASSERT_GT (fundamental, 0.4) << (hq ? "cubic" : "linear");

        // The tenth harmonic lies near 2616 Hz, well below half the rate, so none of those
        // measured folds back. The floor of -300 dB gives a harmonic of exactly zero a finite
        // level.
        for (int k = 2; k <= 10; ++k)
            EXPECT_LT (juce::Decibels::gainToDecibels (harness::amplitudeAt (x, n, k * f0, rate) / fundamental, -300.0), -90.0)
                << (hq ? "cubic" : "linear") << ", harmonic " << k;
    }
}

// A bank's values that are no finite numbers become 0 when the bank loads:
// one NaN or infinity among a sound's 4,096 values plays finite audio.
TEST (WavetableSynth, NonFiniteTableValuesPlayAsSilenceInTheirPlace)
{
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity() })
    {
        // 2 tables of 2048 samples, so index 1234 lies in the first one.
        auto samples = tableSamples (2, 2048);
        samples[1234] = bad;

        WavetableSound sound (soundTree (samples, 2, 60));
        EXPECT_EQ (sound.getTables().getSample (0, 1234), 0.0f) << bad;
        // The neighbour keeps its value: only the bad sample is replaced, not its table.
        EXPECT_EQ (sound.getTables().getSample (0, 1235), samples[1235]) << bad;

        WavetableRig rig (bankOf ({ soundTree (samples, 2, 60) }));
        // An index between the two tables makes the voice read both, including the one that held
        // the bad value.
        rig.synth->setAttribute (WavetableSynth::TableIndexValue, 0.3f, dispatch::dontSendNotification);
        const auto out = rig.render (1 << 14, { noteOnAt (60, 1, 0) });
        // A sound refused as a whole would also give finite output, namely silence, so the note
        // has to be heard as well.
        EXPECT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.3f) << bad;

        for (int c = 0; c < out.getNumChannels(); ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << bad << ", channel " << c << ", sample " << i;
    }
}

TEST (WavetableSynth, AStartOffsetOf441StartsOneTableIn)
{
    const auto s = soundTree (tableSamples (1, 2048), 1, 60);

    auto renderWithOffset = [&] (int offset)
    {
        WavetableRig rig (bankOf ({ s }));
        auto e = noteOnAt (60, 1, 0);
        e.setStartOffset ((std::uint16_t) offset);
        return rig.render (4096, { e });
    };

    // 441 / 4 is 110 in integers, about a quarter of a cycle. A sine moved that far differs from
    // the plain one by up to about 1.4.
    const auto plain = renderWithOffset (0), oneTable = renderWithOffset (441), quarter = renderWithOffset (441 / 4);
    // One whole table further is the same phase again. This alone would also hold if the offset
    // were ignored, which the quarter offset rules out.
    EXPECT_LT (maxDifference (oneTable, 0, 0, [&] (int i) { return plain.getSample (0, i); }), 1e-5);
    EXPECT_GT (maxDifference (quarter, 0, 0, [&] (int i) { return plain.getSample (0, i); }), 0.5);
}

TEST (WavetableSynth, AHeldNoteKeepsItsPitchAndWaveformForThirtySeconds)
{
    constexpr int size = 2048;
    const auto s = soundTree (tableSamples (1, size), 1, 60);
    WavetableRig rig (bankOf ({ s }), 4096);

    const auto increment = size * WavetableSound::frequencyOfNote (60) / rate;
    constexpr int length = 30 * 44100;
    const auto out = rig.render (length, { noteOnAt (60, 1, 0) });

    // Beyond 2^23 table samples a float fraction loses its last bits; the
    // position is wrapped at every block end and its fraction kept in double.
    ASSERT_GT (increment * length, (double) (1 << 23));

    // Only the last 32,768 samples are judged, as a position error that builds up over time is
    // largest there.
    const auto from = length - (1 << 15);
    EXPECT_NEAR (peakFrequency (out.getReadPointer (0, from), 15, rate), 261.626, 0.5);

    double worst = 0.0;

    for (int i = from; i < length; ++i)
    {
        // The reference is reckoned from the sample number each time and not summed up, so it
        // gathers no error of its own over 1.3 million samples.
        const auto phase = std::fmod ((long double) i * (long double) increment, (long double) size);
        worst = std::max (worst, std::abs ((double) out.getSample (0, i) - std::sin (juce::MathConstants<double>::twoPi * (double) phase / size)));
    }

    // A float fraction at these positions would be off by up to a table
    // sample, 3e-3 of the peak.
    EXPECT_LT (worst, 1e-5);
}

TEST (WavetableSynth, SplitSoundsPlayTheirOwnNotesAndDoNotSwitchWithoutARange)
{
    auto c3 = soundTree (tableSamples (1, 256), 1, 48);
    auto c4 = soundTree (tableSamples (1, 256), 1, 60);
    WavetableRig rig (bankOf ({ c3, c4 }));
    rig.synth->setAttribute (WavetableSynth::RefreshMipmap, 1.0f, dispatch::dontSendNotification);

    rig.render (512, { noteOnAt (48, 1, 0) });
    EXPECT_EQ (rig.synth->getNumActiveVoices(), 1);
    // Kept to compare by address later. It stays meaningful because this rig loads no other bank.
    auto* playing = rig.voice (0)->getCurrentSound();
    ASSERT_NE (playing, nullptr);
    EXPECT_EQ (playing->getRootNote(), 48);

    // An octave up: neither sound's range (lowest = highest) holds it.
    rig.voice (0)->updateSound (2.0, nullptr);
    EXPECT_EQ (rig.voice (0)->getCurrentSound(), playing);
    EXPECT_TRUE (rig.voice (0)->isRefreshingMipmap());

    // With ranges the voice moves to the sound of its new pitch.
    c3.setProperty ("LoKey", 40, nullptr);
    c3.setProperty ("HiKey", 59, nullptr);
    c4.setProperty ("LoKey", 60, nullptr);
    c4.setProperty ("HiKey", 80, nullptr);
    WavetableRig ranged (bankOf ({ c3, c4 }));
    ranged.render (512, { noteOnAt (48, 1, 0) });
    // Twice the pitch takes note 48 to 60, which lies outside 40 to 59 and is the lowest note of
    // the second sound.
    ranged.voice (0)->updateSound (2.0, nullptr);
    ASSERT_NE (ranged.voice (0)->getCurrentSound(), nullptr);
    EXPECT_EQ (ranged.voice (0)->getCurrentSound()->getRootNote(), 60);
}

//==============================================================================
TEST (WavetableSynth, TheStateRestoresAndTheBankLoadsOnceOnTheLoadingThread)
{
    // Declared before the synths, so the bank files are there when they look for them and the
    // folders outlive them.
    const BankFolders folders;
    folders.writeSingleBank ("A", bankOf ({ soundTree (tableSamples (2, 256), 2, 60) }));
    // The banks differ in their number of sounds, so the count alone tells which one was loaded:
    // one for A, two for B.
    folders.writeSingleBank ("B", bankOf ({ soundTree (tableSamples (2, 256), 2, 60), soundTree (tableSamples (2, 256), 2, 72) }));

    GeneratorRig<Wavetable> rig (rate, 512);
    auto& synth = *rig.synth;
    EXPECT_EQ (synth.getBankNames(), juce::StringArray ({ "A", "B" }));
    EXPECT_EQ (synth.getDefaultValue (WavetableSynth::LoadedBankIndex), -1.0f);
    EXPECT_EQ (synth.getDefaultValue (WavetableSynth::HqMode), 1.0f);
    EXPECT_EQ (synth.getNumSounds(), 0);

    synth.setAttribute (WavetableSynth::LoadedBankIndex, 2.0f, dispatch::dontSendNotification);
    ASSERT_TRUE (pumpUntil ([&] { return synth.getNumLoads() == 1; }, 20000)) << "the bank load";
    EXPECT_EQ (synth.getNumSounds(), 2);

    // The same index loads nothing; a different one loads once more.
    synth.setAttribute (WavetableSynth::LoadedBankIndex, 2.0f, dispatch::dontSendNotification);
    synth.setAttribute (WavetableSynth::LoadedBankIndex, 1.0f, dispatch::dontSendNotification);
    ASSERT_TRUE (pumpUntil ([&] { return synth.getNumLoads() >= 2; }, 20000)) << "the second load";
    // Three settings, two loads: had the repeated 2 loaded again, the count could reach 3.
    EXPECT_EQ (synth.getNumLoads(), 2);
    EXPECT_EQ (synth.getNumSounds(), 1);

    synth.setAttribute (WavetableSynth::HqMode, 0.0f, dispatch::dontSendNotification);
    synth.setAttribute (WavetableSynth::TableIndexValue, 0.25f, dispatch::dontSendNotification);
    synth.setAttribute (WavetableSynth::RefreshMipmap, 1.0f, dispatch::dontSendNotification);

    const auto tree = synth.exportAsValueTree();
    EXPECT_EQ ((double) tree["LoadedBankIndex"], 1.0);
    EXPECT_EQ ((double) tree["HqMode"], 0.0);
    EXPECT_EQ ((double) tree["TableIndexValue"], 0.25);
    // The state spells this property with a capital M, unlike the attribute's name. Saved states
    // depend on that spelling, so the two must not be brought into line.
    EXPECT_EQ ((double) tree["RefreshMipMap"], 1.0);
    EXPECT_FALSE (tree.hasProperty ("RefreshMipmap"));

    GeneratorRig<Wavetable> other (rate, 512);
    other.synth->restoreFromValueTree (tree);
    // Restoring only starts the load. The sounds arrive later, so the count has to be awaited
    // before they are checked.
    ASSERT_TRUE (pumpUntil ([&] { return other.synth->getNumLoads() == 1; }, 20000)) << "the restored bank";
    EXPECT_EQ (other.synth->getNumSounds(), 1);

    for (int i : { (int) WavetableSynth::HqMode, (int) WavetableSynth::TableIndexValue, (int) WavetableSynth::RefreshMipmap })
        EXPECT_EQ (other.synth->getAttribute (i), synth.getAttribute (i)) << i;

    // Missing: no bank, high quality off, the defaults of the others.
    auto bare = tree.createCopy();

    for (const auto* id : { "LoadedBankIndex", "HqMode", "TableIndexValue", "RefreshMipMap" })
        bare.removeProperty (id, nullptr);

    // A number no int can hold. Restoring it has to end in one counted load without sounds, not in
    // an undefined conversion.
    bare.setProperty ("LoadedBankIndex", 1.0e300, nullptr);
    GeneratorRig<Wavetable> fresh (rate, 512);
    fresh.synth->restoreFromValueTree (bare);
    // Differs from the attribute's default of 1: a state without this property restores to 0,
    // while a new synth starts with high quality on.
    EXPECT_EQ (fresh.synth->getAttribute (WavetableSynth::HqMode), 0.0f);
    EXPECT_EQ (fresh.synth->getAttribute (WavetableSynth::TableIndexValue), 1.0f);
    EXPECT_EQ (fresh.synth->getAttribute (WavetableSynth::RefreshMipmap), 0.0f);
    // A load that finds no bank is counted too, otherwise this wait would run into its limit of 20
    // seconds.
    ASSERT_TRUE (pumpUntil ([&] { return fresh.synth->getNumLoads() == 1; }, 20000)) << "the load of a bank beyond the list";
    EXPECT_EQ (fresh.synth->getNumSounds(), 0);
}

} // namespace
} // namespace vantor::test

/*
 * Checks a streaming sampler sound against audio whose samples are known, first on plain files and
 * then on entries of a monolith. A file test makes a sound on the fixture's 100000-sample file,
 * sets its range, loop or preload size, and compares the resulting buffer with a list of expected
 * file positions. Order counts in these tests: a loop already set limits where the sample may
 * start and end, and a sound that is not wholly loaded fills a buffer only once a voice is
 * counted. The monolith tests write a set into a temporary folder, map it through a
 * VlacMonolithInfo and compare 16-bit samples with the source material.
 */
#include "sampler/streaming/StreamingSamplerSound.h"
#include "sampler/vlac/VantorLosslessAudioFormatWriter.h"
#include "sampler/vlac/VlacEncoder.h"
#include "tests/sampler/streaming/StreamingTestSupport.h"

#include <algorithm>
#include <csignal>
#include <numeric>
#include <optional>
#include <tuple>
#include <utility>

#include <sys/resource.h>

namespace vantor
{
namespace
{

// Expected audio is written as lists of file positions, so ranges, loop wraps and silence are all
// checked by one comparison. The comparison is exact, with no tolerance: the sound has to deliver
// the file's samples bit for bit.
struct SoundFixture : public test::RampFileFixture
{
    // What a read of count samples from the play-direction positions in the
    // list should hold: reference samples at each position (-1: silence).
    void expectSamples (const vlac::VlacSampleBuffer& b, const std::vector<int>& positions, const std::string& what) const
    {
        // The buffer has to be floating point with two channels and at least as many samples as
        // there are positions, since nothing here checks its size.
        for (int c = 0; c < 2; ++c)
        {
            auto mismatches = 0, first = -1;

            for (int i = 0; i < (int) positions.size(); ++i)
            {
                const auto expected = positions[(size_t) i] < 0 ? 0.0f : reference.getSample (c, positions[(size_t) i]);

                // The count rises inside the condition, so only the first mismatch sets the index:
                // with wrong samples at 5 and 9, first stays 5 and mismatches ends at 2.
                if (b.getFloatReadPointer (c)[i] != expected && mismatches++ == 0)
                    first = i;
            }

            EXPECT_EQ (mismatches, 0) << what << ", channel " << c << ", first at " << first;
        }
    }

    // Consecutive positions: run (1000, 4) gives 1000, 1001, 1002, 1003. The number must not be
    // negative, as it is cast to an unsigned size.
    static std::vector<int> run (int start, int num)
    {
        std::vector<int> v ((size_t) num);
        std::iota (v.begin(), v.end(), start);
        return v;
    }

    // Joins runs in play order. A read from 11500 that wraps from 12000 to 10000 is concat ({ run
    // (11500, 500), run (10000, 500) }): index 499 expects position 11999 and index 500 expects
    // 10000.
    static std::vector<int> concat (std::initializer_list<std::vector<int>> parts)
    {
        std::vector<int> v;

        for (const auto& p : parts)
            v.insert (v.end(), p.begin(), p.end());

        return v;
    }

};

} // namespace

// The preload size asked for and the start modulation are added, and the sum is raised to 2048 or
// cut to the sample's length.
TEST_F (SoundFixture, PreloadHoldsAtLeast2048SamplesAndTheStartModulation)
{
    struct Case
    {
        int preload, startModulation, held;
        bool entire;
    };

    // 2000 + 0 is raised to 2048. 2000 + 5000 gives 7000, not 7048, so the minimum applies to the
    // sum and not to the preload alone. -1 asks for everything. 99000 + 2000 would be 101000, is
    // cut to 100000 and then counts as the entire sample.
    for (const auto& c : { Case { 2000, 0, 2048, false }, Case { 2000, 5000, 7000, false }, Case { -1, 0, 100000, true },
                           Case { 99000, 2000, 100000, true } })
    {
        StreamingSamplerSound::Ptr s (new StreamingSamplerSound (file.getFullPathName(), &pool));
        s->checkFileReference();
        // Set ahead of the preload size, so that the load which follows already covers the
        // modulation range.
        s->setSampleStartModulation (c.startModulation);
        s->setPreloadSize (c.preload);

        EXPECT_EQ (s->getInternalPreloadSize(), c.held) << c.preload << " + " << c.startModulation;
        EXPECT_EQ (s->getPreloadBuffer().getNumSamples(), c.held);
        EXPECT_EQ (s->hasEntireSampleLoaded(), c.entire);
        EXPECT_EQ (s->getSampleLength(), 100000);
        EXPECT_EQ (s->getSampleEnd(), 100000);
        EXPECT_EQ (s->getSampleRate(), 44100.0);
        // Two channels of four-byte floats: 2048 held samples take 16384 bytes.
        EXPECT_EQ (s->getMemoryUsage(), (juce::int64) c.held * 2 * 4);

        const auto held = std::min (c.held, 100000);
        expectSamples (s->getPreloadBuffer(), run (0, held), "preload");
    }
}

TEST_F (SoundFixture, PreloadFollowsTheSampleRange)
{
    auto s = makeSound (4000);
    s->setSampleStart (1000);
    s->setSampleEnd (60000);

    // 60000 - 1000. Index 0 of the preload is now file position 1000, so the range moves the
    // preload and not just the reported length.
    EXPECT_EQ (s->getSampleLength(), 59000);
    expectSamples (s->getPreloadBuffer(), run (1000, 4000), "preload from the start");

    // Delayed initialisation only records; switching it off loads once.
    s->setDelayPreloadInitialisation (true);
    s->setPreloadSize (6000);
    // The size reported is still that of the last load until the wait ends.
    EXPECT_EQ (s->getInternalPreloadSize(), 4000);
    s->setDelayPreloadInitialisation (false);
    EXPECT_EQ (s->getInternalPreloadSize(), 6000);
    expectSamples (s->getPreloadBuffer(), run (1000, 6000), "delayed preload");
}

TEST_F (SoundFixture, StateTextsAndMemoryOfMissingAndPurgedSounds)
{
    StreamingSamplerSound missing (folder.getChildFile ("absent.wav").getFullPathName(), &pool);
    missing.checkFileReference();
    missing.setPreloadSize (8192);

    auto normal = makeSound (8192);

    struct Case
    {
        StreamingSamplerSound* sound;
        bool purged;
        const char* text;
    };

    // The rows share two sounds and run in order: the normal sound is purged first and brought
    // back by the last row, which shows that purging can be undone. The missing one stays missing
    // whether purged or not.
    for (const auto& c : { Case { &missing, false, "Missing" }, Case { &missing, true, "Purged+Missing" },
                           Case { normal.get(), true, "Purged" }, Case { normal.get(), false, "Normal" } })
    {
        c.sound->setPurged (c.purged);
        // Loaded again after the purge state changes, because the memory and buffer checks below
        // look at what this load leaves behind.
        c.sound->setPreloadSize (8192, true);
        EXPECT_EQ (c.sound->getSampleStateAsString(), c.text);
        EXPECT_EQ (c.sound->isNormal(), juce::String (c.text) == "Normal");
        // Both sides are booleans: memory is zero exactly when the state is anything but Normal.
        // The buffer length below follows the same rule.
        EXPECT_EQ (c.sound->getMemoryUsage() == 0, juce::String (c.text) != "Normal") << c.text;
        EXPECT_EQ (c.sound->getPreloadBuffer().getNumSamples() == 0, juce::String (c.text) != "Normal") << c.text;
    }

    // With no file to read a rate from, the sound reports -1, which a caller has to expect before
    // dividing by it or scaling with it.
    EXPECT_EQ (missing.getSampleRate(), -1.0);
}

TEST_F (SoundFixture, LoopEndingInsideThePreloadIsUnrolled)
{
    auto s = makeSound (16000);
    s->setLoopEnabled (true);
    s->setLoopStart (1000);
    s->setLoopEnd (4000);

    // Up to the loop end the file, then the loop over and over.
    std::vector<int> expected = run (0, 4000);

    // At size 4000 the next position is 1000 + 0 % 3000 = 1000, at 6999 it is 3999, and at 7000 it
    // is 1000 again. The 12000 samples after the loop end make exactly four passes.
    while (expected.size() < 16000)
        expected.push_back (1000 + (int) (expected.size() - 4000) % 3000);

    expectSamples (s->getPreloadBuffer(), expected, "unrolled preload");
    // The loop is short enough for a loop buffer, but the preload already contains it, so no
    // second copy is held.
    EXPECT_EQ (s->getSmallLoopBuffer(), nullptr);

    // Switching the loop off brings the file's samples back.
    s->setLoopEnabled (false);
    expectSamples (s->getPreloadBuffer(), run (0, 16000), "preload after the loop");
}

TEST_F (SoundFixture, ShortLoopsOutsideThePreloadStayInMemory)
{
    struct Case
    {
        int loopStart, loopEnd;
        bool buffered;
    };

    // The first loop has 8191 samples, one below the 8192 where loops start to play from disk; the
    // second has 10000. Both lie far behind the end of the preload, so the preload cannot serve
    // them.
    for (const auto& c : { Case { 20000, 28191, true }, Case { 20000, 30000, false } })
    {
        auto s = makeSound (2000);
        s->setLoopEnabled (true);
        s->setLoopStart (c.loopStart);
        s->setLoopEnd (c.loopEnd);

        // Ends the test on a mismatch, since the buffer is dereferenced below wherever one is
        // expected.
        ASSERT_EQ (s->getSmallLoopBuffer() != nullptr, c.buffered) << c.loopEnd;

        if (c.buffered)
            expectSamples (*s->getSmallLoopBuffer(), run (20000, 8191), "loop buffer");
    }
}

// Loop settings a sound takes while its preload waits are applied once the
// wait ends, as they would have been one by one: the same loop, preload and
// loop buffer.
TEST_F (SoundFixture, LoopSettingsTakenWhileThePreloadWaitsEndAsIfTakenAtOnce)
{
    struct Case
    {
        int loopStart, loopEnd, crossfade;
        bool reversed;
    };

    // Loops inside the preload without and with a crossfade, then a short loop behind it without
    // and with one. Played backwards, 96000 to 99000 lies 1000 to 4000 samples from the start of
    // playback, so it falls inside the preload too. The last loop end lies past the file's 100000
    // samples.
    for (const auto& c : { Case { 1000, 4000, 0, false }, Case { 3000, 9000, 500, false }, Case { 20000, 28191, 0, false },
                           Case { 20000, 28191, 1000, false }, Case { 96000, 99000, 0, true }, Case { 500, 120000, 0, false } })
    {
        SCOPED_TRACE (juce::String (c.loopStart) + " ... " + juce::String (c.loopEnd) + ", crossfade " + juce::String (c.crossfade)
                      + (c.reversed ? ", reversed" : ""));

        // One lambda serves both sounds, so the settings and their order are the same and only the
        // waiting differs.
        const auto configure = [&c] (StreamingSamplerSound& s)
        {
            s.setReversed (c.reversed);
            s.setLoopEnabled (true);
            s.setLoopStart (c.loopStart);
            s.setLoopEnd (c.loopEnd);
            s.setLoopCrossfade (c.crossfade);
        };

        auto atOnce = makeSound (16000);
        configure (*atOnce);

        auto waited = makeSound (16000);
        waited->setDelayPreloadInitialisation (true);
        configure (*waited);
        waited->setDelayPreloadInitialisation (false);

        // Compared with the other sound and not with the numbers of the case, because a setter may
        // limit a value, as with a loop end of 120000. What matters is that both ways end alike.
        EXPECT_EQ (waited->getLoopStart(), atOnce->getLoopStart());
        EXPECT_EQ (waited->getLoopEnd(), atOnce->getLoopEnd());
        EXPECT_EQ (waited->getLoopCrossfade(), atOnce->getLoopCrossfade());

        const auto sameSamples = [] (const vlac::VlacSampleBuffer& a, const vlac::VlacSampleBuffer& b, const char* what)
        {
            // This leaves only the lambda, not the test, but it keeps the comparison below from
            // reading past the end of a shorter buffer.
            ASSERT_EQ (a.getNumSamples(), b.getNumSamples()) << what;

            for (int ch = 0; ch < 2; ++ch)
                EXPECT_TRUE (std::equal (a.getFloatReadPointer (ch), a.getFloatReadPointer (ch) + a.getNumSamples(), b.getFloatReadPointer (ch)))
                    << what << ", channel " << ch;
        };

        sameSamples (waited->getPreloadBuffer(), atOnce->getPreloadBuffer(), "preload");
        // Once both are known to have a loop buffer or both to have none, testing one pointer for
        // null is enough.
        ASSERT_EQ (waited->getSmallLoopBuffer() != nullptr, atOnce->getSmallLoopBuffer() != nullptr);

        if (atOnce->getSmallLoopBuffer() != nullptr)
            sameSamples (*waited->getSmallLoopBuffer(), *atOnce->getSmallLoopBuffer(), "loop buffer");
    }
}

TEST_F (SoundFixture, SampleStartAtOrPastTheLoopStartIsIgnoredWhileLooping)
{
    auto s = makeSound (2000);
    s->setLoopEnabled (true);
    s->setLoopStart (5000);
    s->setLoopEnd (9000);

    // One start exactly at the loop start and one past it: both are refused and the old start of 0
    // stays, with no clamping to 4999.
    s->setSampleStart (5000);
    s->setSampleStart (7000);
    EXPECT_EQ (s->getSampleStart(), 0);

    s->setSampleStart (4000);
    EXPECT_EQ (s->getSampleStart(), 4000);

    // The end may not come before the loop end either.
    s->setSampleEnd (8000);
    EXPECT_EQ (s->getSampleEnd(), 100000);
}

TEST_F (SoundFixture, FillingWrapsAtTheLoopEnd)
{
    // The uptime is a play position not yet wrapped. For "far before, short loop" the read covers
    // 8000 to 11200 with the loop end at 10500: 2500 samples come before the first wrap, then one
    // full pass of 500, then the remaining 200.
    struct Case
    {
        const char* what;
        int loopStart, loopEnd, uptime, count;
        std::vector<int> expected;
    };

    // Loops below 8192 samples play from the small loop buffer, longer ones
    // from disk; reads may start before the loop and wrap more than once.
    const Case cases[] = {
        { "inside", 10000, 12000, 10500, 1000, run (10500, 1000) },
        { "one wrap", 10000, 12000, 11500, 1000, concat ({ run (11500, 500), run (10000, 500) }) },
        { "before the loop", 10000, 12000, 9000, 4500, concat ({ run (9000, 3000), run (10000, 1500) }) },
        { "several wraps", 10000, 11000, 10900, 2500, concat ({ run (10900, 100), run (10000, 1000), run (10000, 1000), run (10000, 400) }) },
        { "far before, short loop", 10000, 10500, 8000, 3200, concat ({ run (8000, 2000), run (10000, 500), run (10000, 500), run (10000, 200) }) },
        { "long loop from disk", 10000, 19000, 18000, 4000, concat ({ run (18000, 1000), run (10000, 3000) }) },
        { "long loop, far before", 10000, 19000, 500, 20000, concat ({ run (500, 18500), run (10000, 1500) }) },
    };

    for (const auto& c : cases)
    {
        auto s = makeSound (2000);
        s->setLoopEnabled (true);
        s->setLoopStart (c.loopStart);
        s->setLoopEnd (c.loopEnd);
        // Without a counted voice the fill would leave the buffer untouched.
        s->increaseVoiceCount();

        vlac::VlacSampleBuffer b (true, 2, c.count);
        s->fillSampleBuffer (b, c.count, c.uptime, 0);
        expectSamples (b, c.expected, c.what);
        // A looping sound does not run out: this position is ten times the length of the file.
        EXPECT_TRUE (s->hasMoreSamples (1000000)) << c.what;
    }
}

TEST_F (SoundFixture, FillingWithoutAVoiceOrInReleaseMode)
{
    auto s = makeSound (2000);
    // Leaves 1000 samples between the loop end at 12000 and the sample end, which is where a
    // release read and a looped read differ.
    s->setSampleEnd (13000);
    s->setLoopEnabled (true);
    s->setLoopStart (10000);
    s->setLoopEnd (12000);

    // Without a voice (and not wholly loaded) the target is left alone.
    vlac::VlacSampleBuffer untouched (true, 2, 512);
    untouched.getFloatData().applyGain (0.0f);
    // A marker in a silent buffer: had the fill written silence, index 10 would no longer hold
    // 0.125.
    untouched.getFloatData().setSample (0, 10, 0.125f);
    s->fillSampleBuffer (untouched, 512, 3000, 0);
    EXPECT_EQ (untouched.getFloatReadPointer (0)[10], 0.125f);

    // In release mode the read does not wrap and ends at the sample end.
    s->increaseVoiceCount();
    vlac::VlacSampleBuffer release (true, 2, 4000);
    // The last argument asks for the release read; the looped reads pass 0. From 11000 it runs
    // through 12000 to 13000, which is 2000 samples, and the other 2000 are silence.
    s->fillSampleBuffer (release, 4000, 11000, 1);
    expectSamples (release, concat ({ run (11000, 2000), std::vector<int> (2000, -1) }), "release read");

    // The same position has more samples while the loop is on and none once it is off, when 12999
    // is the last valid one.
    EXPECT_TRUE (s->hasMoreSamples (13000));
    s->setLoopEnabled (false);
    EXPECT_TRUE (s->hasMoreSamples (12999));
    EXPECT_FALSE (s->hasMoreSamples (13000));
}

TEST_F (SoundFixture, AWhollyLoadedSampleNeverReadsTheDisk)
{
    auto s = makeSound (2000);
    s->setSampleStart (1000);
    s->setSampleEnd (50000);
    // Called after the range is set, so memory holds the 49000 samples from 1000 to 50000.
    s->loadEntireSample();
    ASSERT_TRUE (s->hasEntireSampleLoaded());

    // With the file gone, every read still comes from memory: the range's
    // end, then silence.
    s->closeFileHandle();
    // The handle is closed first because on POSIX systems a deleted file stays readable through a
    // handle still open, and a disk read could then go unnoticed.
    ASSERT_TRUE (file.deleteFile());

    vlac::VlacSampleBuffer b (true, 2, 300);
    // Positions count from the sample start: 48900 + 1000 = 49900, which leaves 100 samples before
    // the end at 50000. No voice is counted here, as a wholly loaded sound does not need one.
    s->fillSampleBuffer (b, 300, 48900, 0);
    expectSamples (b, concat ({ run (49900, 100), std::vector<int> (200, -1) }), "end of the range");

    s->fillSampleBuffer (b, 300, 100, 0);
    expectSamples (b, run (1100, 300), "start of the range");
}

TEST_F (SoundFixture, ReplacingTheAudioRewritesTheFile)
{
    auto s = makeSound (2048);
    juce::AudioSampleBuffer replacement (2, 1000);
    replacement.clear();
    replacement.setSample (0, 10, 0.5f);
    replacement.setSample (1, 999, -0.25f);

    // One channel for a two-channel sample is refused, and the sound can still take the proper
    // replacement afterwards.
    EXPECT_FALSE (s->replaceAudioContent (juce::AudioSampleBuffer (1, 1000)));
    EXPECT_TRUE (s->replaceAudioContent (replacement));

    const auto written = test::readWholeFile (file);
    // The file shrinks from 100000 samples to 1000, so nothing of the old audio remains behind the
    // new.
    ASSERT_EQ (written.getNumSamples(), 1000);
    EXPECT_EQ (written.getSample (0, 10), 0.5f);
    EXPECT_EQ (written.getSample (1, 999), -0.25f);
    EXPECT_EQ (s->calculatePeakValue(), 0.5f);
}

// Files of this process may grow only to a size while it lives (writes past
// it fail as on a full disk).
struct ScopedFileSizeLimit
{
    // The signal is ignored before the limit is set, since SIGXFSZ ends the process by default;
    // ignored, the write just fails. Only the soft limit is lowered, so it can be raised again
    // without privileges. The limit holds for the whole process, other threads included.
    explicit ScopedFileSizeLimit (juce::int64 bytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        active = getrlimit (RLIMIT_FSIZE, &previous) == 0;
        auto limited = previous;
        limited.rlim_cur = (rlim_t) bytes;
        active = active && setrlimit (RLIMIT_FSIZE, &limited) == 0;
    }

    // Undone in reverse: the limit goes before the old handler returns, so the signal's default
    // action cannot strike while the limit stands.
    ~ScopedFileSizeLimit()
    {
        if (active)
            setrlimit (RLIMIT_FSIZE, &previous);

        std::signal (SIGXFSZ, previousHandler);
    }

    rlimit previous {};
    // True only if the old limit was read and the new one set. A user has to check it, because
    // otherwise writes are not limited at all.
    bool active = false;
    void (*previousHandler) (int) = nullptr;
};

// A FLAC writer writes its last frame and its stream information only when
// it goes: a file that cannot take them is no replacement.
TEST_F (SoundFixture, AReplacementCutShortAtItsEndLeavesTheSampleAsItWas)
{
    // Two blocks of 4096 and a rest of 300, which is still to be written when the writer closes.
    const auto n = 2 * 4096 + 300;
    juce::AudioSampleBuffer noise (1, n);
    // The fixed seed gives the same noise on each run, and noise hardly compresses, so even the
    // short last frame takes many bytes.
    juce::Random random (177);

    for (int i = 0; i < n; ++i)
        noise.setSample (0, i, random.nextFloat() * 1.6f - 0.8f);

    // The whole replacement's size, learnt on another file of the format.
    const auto probe = test::writeAudioFile (folder.getChildFile ("probe.flac"), test::makeRampAudio (1, 1000));
    StreamingSamplerSound::Ptr probeSound (new StreamingSamplerSound (probe.getFullPathName(), &pool));
    probeSound->checkFileReference();
    probeSound->setPreloadSize (2048);
    ASSERT_TRUE (probeSound->replaceAudioContent (noise));
    const auto wholeSize = probe.getSize();
    // Makes sure there is something to cut from, as 100 bytes are taken off this size below.
    ASSERT_GT (wholeSize, 1000);

    const auto target = test::writeAudioFile (folder.getChildFile ("cut.flac"), test::makeRampAudio (1, 1000));
    StreamingSamplerSound::Ptr s (new StreamingSamplerSound (target.getFullPathName(), &pool));
    s->checkFileReference();
    s->setPreloadSize (2048);
    juce::MemoryBlock before;
    ASSERT_TRUE (target.loadFileAsData (before));

    bool replaced = true;

    {
        // The last frame is longer than this.
        const ScopedFileSizeLimit limit (wholeSize - 100);
        ASSERT_TRUE (limit.active) << "no file size limit could be set";
        // Kept in a variable and checked after the block, when the limit is lifted again.
        replaced = s->replaceAudioContent (noise);
    }

    EXPECT_FALSE (replaced) << "a file cut short replaced the sample";
    juce::MemoryBlock after;
    ASSERT_TRUE (target.loadFileAsData (after));
    EXPECT_TRUE (after == before) << "the sample's file changed";
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*temp*").size(), 0) << "a temporary file stayed";

    // With room the same replacement goes through.
    EXPECT_TRUE (s->replaceAudioContent (noise));
    // The same noise in the same format gives the same size as the probe, so the failed attempt
    // left nothing behind that changes a later one.
    EXPECT_EQ (target.getSize(), wholeSize);
}

TEST (StreamingSamplerSoundMonolith, KeepsSixteenBitsAndTheEntryRate)
{
    const auto folder = test::makeTemporaryFolder ("sound");
    auto low = test::makeMonolithSample (1, 2, 9000, 12);
    // Only this entry gets the lower rate; the set itself is written at 44100, so the two sources
    // disagree on purpose.
    low.sampleRate = 22050.0;
    const auto set = test::writeMonolithSet (folder, "Rates", { test::makeMonolithSample (1, 2, 5000, 11), low }, 0, 44100.0);

    VlacMonolithInfo::Ptr info (new VlacMonolithInfo (set.files));
    info->fillMetadataInfo (set.map);

    StreamingSamplerSound::Ptr s (new StreamingSamplerSound (info, 0, 1));
    s->setPreloadSize (-1);

    // The header says 44100, the entry 22050: the entry wins.
    EXPECT_EQ (s->getSampleRate(), 22050.0);
    EXPECT_TRUE (s->isMonolithic());
    EXPECT_EQ (s->getSampleLength(), 9000);
    // Two channels of two bytes each, 36000 in all: the samples are held as 16-bit integers, half
    // of what floats would take.
    EXPECT_EQ (s->getMemoryUsage(), (juce::int64) 9000 * 2 * 2);

    auto& preload = std::as_const (s->getPreloadBuffer());
    ASSERT_FALSE (preload.isFloatingPoint());

    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (test::int16Values (preload, c, 0, 9000), low.mics[0][(size_t) c]) << c;

    // Streamed reads come through the entry's sub-section reader.
    StreamingSamplerSound::Ptr streamed (new StreamingSamplerSound (info, 0, 1));
    streamed->setPreloadSize (2048);
    streamed->increaseVoiceCount();
    vlac::VlacSampleBuffer b (false, 2, 4096);
    // Reads 4000 to 8096, past the 2048 preloaded samples, so it has to be streamed. This entry
    // follows one of 5000 samples in the file, and a wrong offset would bring in its neighbour's
    // audio.
    streamed->fillSampleBuffer (b, 4096, 4000, 0);
    EXPECT_EQ (test::int16Values (b, 1, 0, 4096), test::slice (low.mics[0][1], 4000, 4096));
}

// Zones of one monolith entry at several keys decode its preload once: the
// second takes the first's samples and normalisation ranges as they are,
// reversed where it plays backwards; another entry is read for itself.
TEST (StreamingSamplerSoundMonolith, ZonesOfOneEntryTakeTheDecodedPreloadAsItIs)
{
    const auto folder = test::makeTemporaryFolder ("sound");
    auto set = test::writeMonolithSet (folder, "Zones", { test::makeMonolithSample (1, 2, 6000, 21), test::makeMonolithSample (1, 2, 6000, 22) }, 0);

    // A third entry over the first one's range, as a map with the same
    // sample on several keys has.
    set.map.appendChild (set.map.getChild (0).createCopy(), nullptr);

    // Written again with full dynamics: the quiet stretches are stored with
    // shifts, which the preload keeps as normalisation ranges.
    {
        vlac::VantorLosslessAudioFormat format;
        // Deleted first because a JUCE output stream on an existing file appends to it.
        ASSERT_TRUE (set.files[0].deleteFile());
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (set.files[0].createOutputStream().release(), 44100.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        dynamic_cast<vlac::VantorLosslessAudioFormatWriter&> (*writer).setOptions (vlac::VlacEncoderOptions::getWritingPreset (true));

        // Written back in the same order and at the same lengths, so the offsets in the map made
        // earlier still fit. The writer goes at the end of this block, which completes the file
        // before it is mapped below.
        for (const auto& sample : set.samples)
        {
            const auto audio = vlac::test::toFloat (sample.mics[0]);
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }
    }

    VlacMonolithInfo::Ptr info (new VlacMonolithInfo (set.files));
    info->fillMetadataInfo (set.map);

    // As a map's build does: decoded spans are kept while it lasts.
    std::optional<VlacMonolithInfo::KeepingDecodedSpans> keeping;
    // Held in an optional so that the test can end the keeping partway through with reset().
    keeping.emplace (info.get());

    // The stored samples, compared apart from the normalisation ranges: two preloads could give
    // equal final values from different shifts. A buffer without storage gives an empty list.
    const auto raw = [] (const StreamingSamplerSound& sound, int c)
    {
        const auto& b = sound.getPreloadBuffer();
        const auto* d = b.getInt16ReadPointer (c, 0);
        return d != nullptr ? std::vector<int16_t> (d, d + b.getNumSamples()) : std::vector<int16_t>();
    };

    const auto ranges = [] (const StreamingSamplerSound& sound)
    {
        std::vector<std::tuple<int, int, int, int>> r;

        for (const auto& e : sound.getPreloadBuffer().getNormalisationRanges())
            r.emplace_back (e.start, e.end, e.leftShift, e.rightShift);

        return r;
    };

    StreamingSamplerSound::Ptr first (new StreamingSamplerSound (info, 0, 0));
    first->setPreloadSize (4096);
    const auto firstRanges = ranges (*first);
    // Copied now, as it is compared again at the end with a decode made after the kept spans are
    // gone.
    const std::vector<std::vector<int16_t>> firstRaw { raw (*first, 0), raw (*first, 1) };

    // The span is named by its place in the file and not by the entry's index, which is why entry
    // 2, a copy of entry 0, finds the same one.
    VlacMonolithInfo::DecodedSpanKey key;
    key.fileIndex = info->getFileIndex (0, 0);
    key.entryOffset = info->getMonolithOffset (0);
    key.entryLength = info->getMonolithLength (0);
    key.count = 4096;
    key.numChannels = 2;
    const auto kept = info->findDecodedSpan (key);
    ASSERT_NE (kept, nullptr) << "the decoded preload is kept";

    StreamingSamplerSound::Ptr second (new StreamingSamplerSound (info, 0, 2));
    second->setPreloadSize (4096);
    // The same pointer as before: loading the second zone did not replace the kept span with a
    // decode of its own.
    EXPECT_EQ (info->findDecodedSpan (key), kept);

    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (raw (*second, c), raw (*first, c)) << c;

    EXPECT_EQ (ranges (*second), ranges (*first));
    EXPECT_FALSE (ranges (*first).empty()) << "the material has quiet stretches stored with shifts";
    EXPECT_EQ (second->getPreloadBuffer().hasPendingNormalisation(), first->getPreloadBuffer().hasPendingNormalisation());

    for (auto* sound : { first.get(), second.get() })
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (test::int16Values (std::as_const (sound->getPreloadBuffer()), c, 0, 4096),
                       test::slice (set.samples[0].mics[0][(size_t) c], 0, 4096)) << c;

    // Same file, count and channels as the first entry but another offset, so a span looked up
    // without its offset would give the wrong audio here.
    StreamingSamplerSound::Ptr other (new StreamingSamplerSound (info, 0, 1));
    other->setPreloadSize (4096);
    EXPECT_EQ (test::int16Values (std::as_const (other->getPreloadBuffer()), 1, 0, 4096),
               test::slice (set.samples[1].mics[0][1], 0, 4096));

    // Backwards a zone reads the entry's last samples: taken from a forward
    // zone's decode of them and reversed, or decoded where none was kept.
    StreamingSamplerSound::Ptr tail (new StreamingSamplerSound (info, 0, 0));
    // Starts at 1904, so the 4096 samples end exactly at the entry's end of 6000, the same stretch
    // a reversed zone loads.
    tail->setSampleStart (6000 - 4096);
    tail->setPreloadSize (4096);
    key.position = 6000 - 4096;
    ASSERT_NE (info->findDecodedSpan (key), nullptr);

    // Entry 2 plays sample 0, whose tail was just kept, so it can take that and reverse it. The
    // tail of entry 1 was not loaded by a forward zone, which covers the other way.
    for (const auto& [entry, sample] : { std::pair { 2, 0 }, std::pair { 1, 1 } })
    {
        StreamingSamplerSound::Ptr reversed (new StreamingSamplerSound (info, 0, entry));
        reversed->setReversed (true);
        reversed->setPreloadSize (4096);

        for (int c = 0; c < 2; ++c)
        {
            auto expected = test::slice (set.samples[(size_t) sample].mics[0][(size_t) c], 6000 - 4096, 4096);
            std::reverse (expected.begin(), expected.end());
            EXPECT_EQ (test::int16Values (std::as_const (reversed->getPreloadBuffer()), c, 0, 4096), expected) << entry << " " << c;
        }
    }

    // Without a build nothing is kept, and what was kept is freed.
    EXPECT_GT (info->getDecodedSpanBytes(), 0);
    // Ends the keeping while the sounds are still alive: their preloads do not depend on it.
    keeping.reset();
    EXPECT_EQ (info->getDecodedSpanBytes(), 0);
    EXPECT_EQ (info->findDecodedSpan (key), nullptr);

    StreamingSamplerSound::Ptr later (new StreamingSamplerSound (info, 0, 2));
    later->setPreloadSize (4096);
    // Still zero after a load outside the keeping, so a sound made later does not leave a span
    // behind.
    EXPECT_EQ (info->getDecodedSpanBytes(), 0);

    // The same stored samples and ranges as the first decode.
    EXPECT_EQ (ranges (*later), firstRanges);

    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (raw (*later, c), firstRaw[(size_t) c]) << c;
}

} // namespace vantor

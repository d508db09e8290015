#include "sampler/streaming/StreamingBufferRecycler.h"
#include "sampler/streaming/StreamingSamplerVoice.h"
#include "sampler/streaming/VlacMonolithInfo.h"
#include "sampler/vlac/VantorLosslessAudioFormat.h"
#include "sampler/vlac/VantorLosslessAudioFormatWriter.h"
#include "tests/sampler/streaming/StreamingTestSupport.h"
#include "tests/sampler/streaming/VoiceTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <vector>

namespace vantor
{
namespace
{

// Everything a voice wrote until it ended (at most maxBlocks blocks).
struct Rendered
{
    juce::AudioSampleBuffer audio { 2, 0 };
    int blocks = 0;
};

Rendered renderUntilEnd (test::VoiceOwner& owner, int maxBlocks, const std::function<void()>& beforeBlock = {})
{
    Rendered r;
    r.audio.setSize (2, maxBlocks * owner.blockSize);
    r.audio.clear();

    while (owner.isActive() && r.blocks < maxBlocks)
    {
        if (beforeBlock)
            beforeBlock();

        const auto b = owner.render (owner.blockSize);

        for (int c = 0; c < 2; ++c)
            r.audio.copyFrom (c, r.blocks * owner.blockSize, b, c, 0, owner.blockSize);

        ++r.blocks;
    }

    return r;
}

// As the host paces a voice that streams: with waitForLoads each block comes
// once the pending load is in.
Rendered renderAtTheHostsPace (test::VoiceOwner& owner, int maxBlocks, bool waitForLoads)
{
    return renderUntilEnd (owner, maxBlocks, [&]
    {
        if (waitForLoads)
        {
            ASSERT_TRUE (test::waitFor ([&] { return ! owner.voice.getLoader().isLoadPending(); }));
        }
    });
}

// Where the first of num samples differs (empty when none does). 16-bit
// material read directly is scaled by a multiplication, its reference by the
// buffer's conversion: they may differ in the last bit (tolerance). A NaN
// on either side is a difference.
std::string compareExactly (const juce::AudioSampleBuffer& actual, int actualStart, const juce::AudioSampleBuffer& expected,
                            int expectedStart, int num, float tolerance = 0.0f)
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < num; ++i)
            if (! (std::abs (actual.getSample (c, actualStart + i) - expected.getSample (c, expectedStart + i)) <= tolerance))
                return "channel " + std::to_string (c) + " differs first at " + std::to_string (i) + ": "
                       + std::to_string (actual.getSample (c, actualStart + i)) + " instead of "
                       + std::to_string (expected.getSample (c, expectedStart + i));

    return {};
}

// The frequency (at 44.1 kHz) of the later half of a signal, from its rising
// zero crossings placed between samples by linear interpolation; crossings
// counts the periods between the first and the last of them.
struct Pitch
{
    int crossings = 0;
    double frequency = 0.0;
};

Pitch pitchOfLaterHalf (const std::vector<float>& signal)
{
    double first = -1.0, last = -1.0;
    Pitch pitch;

    for (size_t i = signal.size() / 2; i < signal.size(); ++i)
    {
        if (signal[i - 1] < 0.0f && signal[i] >= 0.0f)
        {
            const auto t = (double) (i - 1) + signal[i - 1] / (double) (signal[i - 1] - signal[i]);
            pitch.crossings += first >= 0.0 ? 1 : 0;
            first = first < 0.0 ? t : first;
            last = t;
        }
    }

    pitch.frequency = pitch.crossings * 44100.0 / (last - first);
    return pitch;
}

// Linear interpolation in double precision of a function of the index.
double interpolateReference (const std::function<double (int)>& source, double position)
{
    const auto i = (int) std::floor (position);
    const auto f = position - i;
    return (1.0 - f) * source (i) + f * source (i + 1);
}

struct VoiceFixture : public test::RampFileFixture
{
    // A monolith entry of structured 16-bit material (quiet stretches carry
    // normalisation) and a sound of it wholly in memory as the reference.
    struct Monolith
    {
        VlacMonolithInfo::Ptr info;
        StreamingSamplerSound::Ptr streamed, whole;
        juce::AudioSampleBuffer reference;
    };

    // fullDynamics: the quiet stretches come as normalisation ranges.
    Monolith makeMonolith (int numChannels, int length, bool fullDynamics = false)
    {
        Monolith m;
        const auto set = test::writeMonolithSet (folder, "Voice" + juce::String (numChannels) + (fullDynamics ? "Full" : ""),
                                                 { test::makeMonolithSample (1, numChannels, 3000, 5),
                                                   test::makeMonolithSample (1, numChannels, length, 9) }, 0, 44100.0,
                                                 fullDynamics);
        m.info = new VlacMonolithInfo (set.files);
        m.info->fillMetadataInfo (set.map);
        m.streamed = new StreamingSamplerSound (m.info, 0, 1);
        m.streamed->setPreloadSize (2048);
        m.whole = new StreamingSamplerSound (m.info, 0, 1);
        m.whole->loadEntireSample();
        m.reference = test::wholeSampleAsFloat (*m.whole);
        return m;
    }

    // What the streaming buffer cases play: a stereo monolith entry and the
    // ramp file; sounds that end within their first load (the first use of
    // each buffer is a short read: the rest of it must not play what was
    // there); a sound whose file went after its preload was read (every
    // load fails).
    struct BufferCaseSounds
    {
        Monolith monolith, shortMonolith;
        StreamingSamplerSound::Ptr wav, shortWav, gone;
    };

    void makeBufferCaseSounds (BufferCaseSounds& s)
    {
        s.monolith = makeMonolith (2, 60000);
        s.wav = makeSound (2048);
        s.shortMonolith = makeMonolith (1, 5000);
        s.shortWav = makeSound (2048);
        s.shortWav->setSampleEnd (5000);
        ASSERT_EQ (s.shortWav->getSampleLength(), 5000);

        const auto goneFile = folder.getChildFile ("gone.wav");
        ASSERT_TRUE (file.copyFileTo (goneFile));
        s.gone = new StreamingSamplerSound (goneFile.getFullPathName(), &pool);
        s.gone->checkFileReference();
        s.gone->setPreloadSize (2048);
        s.gone->getFileAccess().closeReaders (true);
        ASSERT_TRUE (goneFile.deleteFile());
    }

    // Every voice gave the sounds back.
    static void expectEveryVoiceGaveTheSoundsBack (const BufferCaseSounds& s)
    {
        EXPECT_TRUE (test::waitFor ([&] { return s.wav->getFileAccess().getVoiceCount() == 0 && s.shortWav->getFileAccess().getVoiceCount() == 0
                                            && s.gone->getFileAccess().getVoiceCount() == 0; }));
        EXPECT_EQ (s.monolith.streamed->getFileAccess().getVoiceCount(), 0);
        EXPECT_EQ (s.shortMonolith.streamed->getFileAccess().getVoiceCount(), 0);
    }

    // A release start at 30000 with a 4096-sample crossfade.
    static void giveReleaseStart (StreamingSamplerSound& sound, float fadeGamma = 1.0f)
    {
        StreamingHelpers::ReleaseStartOptions::Ptr options (new StreamingHelpers::ReleaseStartOptions());
        options->releaseFadeTime = 4096;
        options->fadeGamma = fadeGamma;
        sound.setReleaseStartOptions (options);
        sound.setReleaseStart (30000);
        sound.rebuildReleaseStartBuffer();
        ASSERT_NE (sound.getReleaseStartData(), nullptr);
    }

    // A sound of a three-second mono sine at the given frequency (44.1 kHz,
    // amplitude 0.8) with a 2048-sample preload.
    StreamingSamplerSound::Ptr makeSineSound (const juce::String& fileName, double frequency)
    {
        juce::AudioSampleBuffer sine (1, 44100 * 3);

        for (int i = 0; i < sine.getNumSamples(); ++i)
            sine.setSample (0, i, (float) (0.8 * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / 44100.0)));

        const auto file = test::writeAudioFile (folder.getChildFile (fileName), sine);
        StreamingSamplerSound::Ptr sound (new StreamingSamplerSound (file.getFullPathName(), &pool));
        sound->checkFileReference();
        sound->setPreloadSize (2048);
        return sound;
    }

    SampleThreadPool threadPool;
};

using StreamingVoice = VoiceFixture;
using StreamingVoiceThreads = VoiceFixture;

} // namespace

TEST_F (StreamingVoiceThreads, StreamsSampleExactAtRatioOneAcrossManyBufferSwaps)
{
    auto monolith = makeMonolith (2, 60000);
    auto wav = makeSound (2048);

    struct Case
    {
        const char* name;
        StreamingSamplerSound* sound;
        const juce::AudioSampleBuffer* reference;
        bool floatingPoint, offline;
    };

    for (const auto& c : { Case { "wav, loading thread", wav.get(), &reference, true, false },
                           Case { "wav, offline", wav.get(), &reference, true, true },
                           Case { "monolith, loading thread", monolith.streamed.get(), &monolith.reference, false, false },
                           Case { "monolith, offline", monolith.streamed.get(), &monolith.reference, false, true } })
    {
        SCOPED_TRACE (c.name);
        test::VoiceOwner owner (&threadPool, c.floatingPoint, 512, 4096);
        owner.voice.setNonRealtime (c.offline);
        owner.start (c.sound);

        const auto length = c.sound->getSampleLength();
        ASSERT_GE (length / 4096, 10) << "many swaps";

        const auto r = renderAtTheHostsPace (owner, 1000, ! c.offline);

        EXPECT_EQ (compareExactly (r.audio, 0, *c.reference, 0, length, c.floatingPoint ? 0.0f : 1.0e-7f), "");
        EXPECT_EQ (r.blocks, (length + 511) / 512) << "ends in the block that passes the end";
        EXPECT_FALSE (owner.isActive());
        EXPECT_EQ (owner.voice.getLoadedSound(), nullptr);
    }

    // Every voice gave its sounds back.
    EXPECT_TRUE (test::waitFor ([&] { return wav->getFileAccess().getVoiceCount() == 0; }));
    EXPECT_EQ (monolith.streamed->getFileAccess().getVoiceCount(), 0);
}

// The recycler hands its buffers out with their last owner's samples, and
// new ones with whatever the allocator gave: a voice whose streaming
// buffers are full of loud noise (and, for 16-bit data, of the last owner's
// normalisation ranges) plays bit for bit as one with zeroed buffers, at a
// step that interpolates between samples and also through a late load (the
// block of the swap reads nothing the load did not write). Floating-point
// garbage holds NaNs and infinities among the noise: a sample read with no
// weight (the one after an interpolated position) shows as well.
TEST_F (StreamingVoiceThreads, StreamingBuffersLeftFullOfAnotherSoundPlayAsNewOnes)
{
    BufferCaseSounds sounds;
    ASSERT_NO_FATAL_FAILURE (makeBufferCaseSounds (sounds));
    auto& recycler = StreamingBufferRecycler::get();

    struct Case
    {
        const char* name;
        StreamingSamplerSound* sound;
        bool floatingPoint, offline, lateDisk;
    };

    // Everything the voice plays of the sound (note 67 on root 60: a step
    // of 1.5), with the two buffers it takes left noisy or zeroed.
    const auto play = [&] (const Case& c, bool noisyBuffers)
    {
        recycler.freeKept();

        for (int b = 0; b < 2; ++b)
        {
            vlac::VlacSampleBuffer noisy (c.floatingPoint, 2, 4096);
            juce::Random r (b + 1);

            for (int ch = 0; ch < 2 && noisyBuffers; ++ch)
                for (int i = 0; i < 4096; ++i)
                    if (c.floatingPoint)
                        noisy.getFloatWritePointer (ch, i)[0] = i % 7 == 3 ? std::numeric_limits<float>::quiet_NaN()
                                                                : i % 11 == 5 ? std::numeric_limits<float>::infinity()
                                                                              : (r.nextBool() ? 0.9f : -0.9f);
                    else
                        noisy.getInt16WritePointer (ch, i)[0] = (int16_t) (r.nextBool() ? 30000 : -30000);

            if (! c.floatingPoint && noisyBuffers)
            {
                vlac::NormalisationRange range;
                range.leftShift = 3;
                range.rightShift = 2;
                range.start = 0;
                range.end = 4096;
                noisy.addNormalisationRange (range);
            }

            recycler.giveBack (std::move (noisy));
        }

        std::unique_ptr<test::BlockingJob> blocker;

        if (c.lateDisk)
        {
            blocker = std::make_unique<test::BlockingJob>();
            threadPool.addJob (blocker.get());
            EXPECT_TRUE (test::waitFor ([&] { return blocker->started.load(); }));
        }

        test::VoiceOwner owner (&threadPool, c.floatingPoint, 512, 4096);

        // The voice took the buffers given (for 16-bit data its first,
        // floating-point ones went back instead).
        EXPECT_EQ (recycler.getKeptBytes(), c.floatingPoint ? 0 : 2 * StreamingBufferRecycler::getNumBytes (true, 2, 4096));

        owner.voice.setNonRealtime (c.offline);
        owner.start (c.sound, 67, 60);

        // A late load: the preload lasts for two blocks and a part of the
        // third, whose end the voice assembles while the load waits behind
        // the blocker; the swap after it ends the voice.
        const auto r = renderAtTheHostsPace (owner, c.lateDisk ? 3 : 1000, ! c.offline && ! c.lateDisk);

        if (c.lateDisk)
        {
            EXPECT_FALSE (owner.isActive());
            blocker->release.signal();
            EXPECT_TRUE (test::waitFor ([&] { return ! threadPool.getCurrentlyExecutingJob(); }));
        }

        return r;
    };

    for (const auto& c : { Case { "wav, loading thread", sounds.wav.get(), true, false, false },
                           Case { "wav, offline", sounds.wav.get(), true, true, false },
                           Case { "wav, late disk", sounds.wav.get(), true, false, true },
                           Case { "monolith, loading thread", sounds.monolith.streamed.get(), false, false, false },
                           Case { "monolith, offline", sounds.monolith.streamed.get(), false, true, false },
                           Case { "monolith, late disk", sounds.monolith.streamed.get(), false, false, true },
                           Case { "wav whose file went, loading thread", sounds.gone.get(), true, false, false },
                           Case { "wav whose file went, offline", sounds.gone.get(), true, true, false },
                           Case { "short wav, loading thread", sounds.shortWav.get(), true, false, false },
                           Case { "short wav, offline", sounds.shortWav.get(), true, true, false },
                           Case { "short mono monolith, loading thread", sounds.shortMonolith.streamed.get(), false, false, false },
                           Case { "short mono monolith, offline", sounds.shortMonolith.streamed.get(), false, true, false } })
    {
        SCOPED_TRACE (c.name);
        const auto fresh = play (c, false);
        const auto noisy = play (c, true);

        ASSERT_EQ (noisy.blocks, fresh.blocks);
        EXPECT_GT (fresh.audio.getMagnitude (0, fresh.audio.getNumSamples()), 0.1f);
        EXPECT_EQ (compareExactly (noisy.audio, 0, fresh.audio, 0, fresh.blocks * 512), "");

        if (! c.lateDisk && c.sound != sounds.gone.get())
        {
            EXPECT_GE (fresh.blocks, (int) (c.sound->getSampleLength() / 1.5 / 512)) << "played to the end";
        }
    }

    expectEveryVoiceGaveTheSoundsBack (sounds);
    recycler.freeKept();
}

// A voice whose streaming buffers wait for the prepare (as a sampler's
// voices: the data type set first, the buffers made once of it, nothing
// made of the other type and given back) plays bit for bit as one whose
// buffers were made at once, across buffer swaps at a step of 1.5, on the
// loading thread and offline.
TEST_F (StreamingVoiceThreads, BuffersMadeWhenPreparedPlayAsBuffersMadeAtOnce)
{
    BufferCaseSounds sounds;
    ASSERT_NO_FATAL_FAILURE (makeBufferCaseSounds (sounds));
    auto& recycler = StreamingBufferRecycler::get();

    struct Case
    {
        const char* name;
        StreamingSamplerSound* sound;
        bool floatingPoint, offline;
    };

    const auto play = [&] (const Case& c, SampleLoader::Buffers whenMade)
    {
        recycler.freeKept();
        test::VoiceOwner owner (&threadPool, c.floatingPoint, 512, 4096, whenMade);

        if (whenMade == SampleLoader::Buffers::madeWhenPrepared)
            EXPECT_EQ (recycler.getKeptBytes(), 0) << "buffers of another type were made and given back";

        EXPECT_EQ (owner.voice.getLoader().getActualBufferSize(), 4096);
        owner.voice.setNonRealtime (c.offline);
        owner.start (c.sound, 67, 60);

        return renderAtTheHostsPace (owner, 1000, ! c.offline);
    };

    for (const auto& c : { Case { "wav, loading thread", sounds.wav.get(), true, false },
                           Case { "wav, offline", sounds.wav.get(), true, true },
                           Case { "monolith, loading thread", sounds.monolith.streamed.get(), false, false },
                           Case { "monolith, offline", sounds.monolith.streamed.get(), false, true } })
    {
        SCOPED_TRACE (c.name);
        const auto eager = play (c, SampleLoader::Buffers::madeNow);
        const auto prepared = play (c, SampleLoader::Buffers::madeWhenPrepared);

        ASSERT_EQ (prepared.blocks, eager.blocks);
        EXPECT_GE (eager.blocks, (int) (c.sound->getSampleLength() / 1.5 / 512)) << "played to the end";
        EXPECT_GT (eager.audio.getMagnitude (0, eager.audio.getNumSamples()), 0.1f);
        EXPECT_EQ (compareExactly (prepared.audio, 0, eager.audio, 0, eager.blocks * 512), "");
    }

    expectEveryVoiceGaveTheSoundsBack (sounds);
    recycler.freeKept();
}

// A host switches to offline rendering while the load of the buffer that
// comes next waits behind the loading thread's work: every block the voice
// writes is the sound's own (or silence once it ended, as at a late disk),
// never what its recycled buffers held before.
TEST_F (StreamingVoiceThreads, ALoadQueuedBeforeTheSwitchToOfflineIsNeverSkipped)
{
    auto wav = makeSound (2048);
    auto& recycler = StreamingBufferRecycler::get();
    recycler.freeKept();

    for (int b = 0; b < 2; ++b)
    {
        vlac::VlacSampleBuffer noisy (true, 2, 4096);

        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (noisy.getFloatWritePointer (ch), 0.9f, 4096);

        recycler.giveBack (std::move (noisy));
    }

    test::VoiceOwner owner (&threadPool, true, 512, 4096);
    ASSERT_EQ (recycler.getKeptBytes(), 0) << "the voice took the noisy buffers";

    owner.start (wav.get());
    ASSERT_TRUE (test::waitFor ([&] { return ! owner.voice.getLoader().isLoadPending(); }));

    // Three blocks of the preload; the fourth swaps to the first streaming
    // buffer and queues the second one's load behind the blocker.
    auto r = renderUntilEnd (owner, 3);
    ASSERT_EQ (r.blocks, 3);

    test::BlockingJob blocker;
    threadPool.addJob (&blocker);
    ASSERT_TRUE (test::waitFor ([&] { return blocker.started.load(); }));

    std::vector<juce::AudioSampleBuffer> blocks;
    blocks.push_back (owner.render (512));
    ASSERT_TRUE (owner.isActive());
    ASSERT_TRUE (owner.voice.getLoader().isLoadPending());

    owner.voice.setNonRealtime (true);

    for (int k = 0; k < 16 && owner.isActive(); ++k)
        blocks.push_back (owner.render (512));

    blocker.release.signal();
    EXPECT_TRUE (test::waitFor ([&] { return ! threadPool.getCurrentlyExecutingJob(); }));

    ASSERT_GE (blocks.size(), (size_t) 8) << "the first streaming buffer played";

    for (size_t k = 0; k < blocks.size(); ++k)
    {
        SCOPED_TRACE ("block " + std::to_string (k + 3));
        const auto silent = blocks[k].getMagnitude (0, 512) == 0.0f;

        if (! silent)
        {
            EXPECT_EQ (compareExactly (blocks[k], 0, reference, (int) (k + 3) * 512, 512), "");
        }
    }

    owner.voice.stopNote (0.0f, false);
    EXPECT_TRUE (test::waitFor ([&] { return wav->getFileAccess().getVoiceCount() == 0; }));
    recycler.freeKept();
}

TEST_F (StreamingVoice, RatioTwoAndAPitchRampMatchADoublePrecisionReference)
{
    auto sound = makeSound (2048);
    const auto source = [&] (int c) { return [&, c] (int i) { return (double) reference.getSample (c, i); }; };

    // A per-sample ramp from 0.5 to 3.5 over the note, and an octave up.
    std::vector<float> ramp (60 * 512);

    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = 0.5f + 3.0f * (float) i / (float) ramp.size();

    for (const auto useRamp : { false, true })
    {
        SCOPED_TRACE (useRamp ? "pitch ramp" : "ratio 2");
        test::VoiceOwner owner (nullptr, true);
        owner.voice.setNonRealtime (true);
        owner.start (sound.get(), useRamp ? 60 : 72, 60);

        if (! useRamp)
        {
            EXPECT_EQ (owner.voice.getConstantPitch(), 2.0);
        }

        auto position = 0.0;
        auto worst = 0.0;

        for (int block = 0; block < 60 && owner.isActive(); ++block)
        {
            const auto* pitch = useRamp ? ramp.data() + block * 512 : nullptr;
            const auto b = owner.render (512, pitch);

            for (int k = 0; k < 512; ++k)
            {
                for (int c = 0; c < 2; ++c)
                    worst = std::max (worst, std::abs (b.getSample (c, k) - interpolateReference (source (c), position)));

                position += pitch != nullptr ? (double) pitch[k] : 2.0;
            }
        }

        EXPECT_LT (worst, 2.0e-5);
        EXPECT_GT (position, 40000.0) << "across the preload and several buffers";
    }
}

TEST_F (StreamingVoice, PitchIsClampedToEightUnlessTheWholeSampleIsInMemory)
{
    auto streamed = makeSound (2048);
    auto whole = makeSound (-1);

    struct Case
    {
        StreamingSamplerSound* sound;
        int note;
        double unclamped, played;
    };

    for (const auto& c : { Case { streamed.get(), 72, 2.0, 2.0 }, Case { streamed.get(), 120, 32.0, 8.0 },
                           Case { whole.get(), 120, 32.0, 32.0 } })
    {
        test::VoiceOwner owner (nullptr, true);
        owner.voice.setNonRealtime (true);

        EXPECT_NEAR (owner.voice.setPitchFactor (c.note, 60, c.sound, 1.0), c.unclamped, 1e-9) << c.note;
        owner.start (c.sound, c.note, 60);
        EXPECT_NEAR (owner.voice.getConstantPitch(), c.played, 1e-9) << c.note;

        // Rendering at the clamped ratio reads what the block needs.
        owner.render (512);
        EXPECT_NEAR (owner.voice.getUptime(), 512 * c.played, 1e-6);
    }
}

TEST_F (StreamingVoice, AMonoSixteenBitSourceGivesTheSameLeftAndRight)
{
    auto mono = makeMonolith (1, 30000);
    test::VoiceOwner owner (nullptr, false);
    owner.voice.setNonRealtime (true);
    owner.start (mono.streamed.get(), 67, 60);

    const auto r = renderUntilEnd (owner, 100);
    auto peak = 0.0f;

    for (int i = 0; i < r.blocks * 512; ++i)
    {
        ASSERT_EQ (r.audio.getSample (0, i), r.audio.getSample (1, i)) << i;
        peak = std::max (peak, std::abs (r.audio.getSample (0, i)));
    }

    EXPECT_GT (peak, 0.1f);
    EXPECT_EQ (r.blocks, (int) std::ceil (30000 / (512 * std::pow (2.0, 7.0 / 12.0))));
}

TEST_F (StreamingVoice, WithoutALoopTheVoiceEndsInTheBlockThatPassesTheEndWithOneItGoesOn)
{
    for (const auto loop : { false, true })
    {
        SCOPED_TRACE (loop ? "loop" : "no loop");
        auto sound = makeSound (2048);
        sound->setSampleEnd (10000);
        sound->setLoopStart (2000);
        sound->setLoopEnd (8000);
        sound->setLoopEnabled (loop);

        test::VoiceOwner owner (nullptr, true);
        owner.voice.setNonRealtime (true);
        owner.start (sound.get());

        const auto r = renderUntilEnd (owner, 60);

        if (! loop)
        {
            // 19 blocks end at 9728, the 20th passes 10000.
            EXPECT_EQ (r.blocks, 20);
            EXPECT_EQ (compareExactly (r.audio, 0, reference, 0, 10000), "");
            continue;
        }

        EXPECT_EQ (r.blocks, 60);
        EXPECT_TRUE (owner.isActive());

        // Beyond the loop end the loop repeats (no crossfade).
        for (int i = 8000; i < 60 * 512; i += 977)
        {
            const auto looped = 2000 + (i - 8000) % 6000;
            EXPECT_EQ (r.audio.getSample (0, i), reference.getSample (0, looped)) << i;
            EXPECT_EQ (r.audio.getSample (1, i), reference.getSample (1, looped)) << i;
        }
    }
}

TEST_F (StreamingVoice, AWholeSampleLoopNeverLoadsAndWrapsAlsoWhenShorterThanABlock)
{
    // Without a pool any load request would fail and end the voice.
    auto sound = makeSound (2048);
    sound->setSampleEnd (5000);
    sound->setLoopStart (1000);
    sound->setLoopEnd (1100);
    sound->setLoopEnabled (true);
    sound->loadEntireSample();
    ASSERT_TRUE (sound->hasEntireSampleLoaded());

    const auto looped = [&] (int c)
    {
        return [&, c] (int i) { return (double) reference.getSample (c, i < 1100 ? i : 1000 + (i - 1100) % 100); };
    };

    // A block at ratio 3 needs 1536 samples: fifteen loop lengths.
    test::VoiceOwner owner (nullptr, true);
    owner.start (sound.get(), 60, 60, 0, 3.0);

    auto position = 0.0;
    auto worst = 0.0;

    for (int block = 0; block < 40; ++block)
    {
        const auto b = owner.render (512);
        ASSERT_TRUE (owner.isActive()) << block;
        EXPECT_FALSE (owner.voice.getLoader().isLoadPending());

        for (int k = 0; k < 512; ++k, position += 3.0)
            for (int c = 0; c < 2; ++c)
                worst = std::max (worst, std::abs (b.getSample (c, k) - interpolateReference (looped (c), position)));
    }

    EXPECT_LT (worst, 1.0e-6);
}

TEST_F (StreamingVoice, OutlandishPitchAndStartValuesNeitherReadOutsideTheBuffersNorHang)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto loadedWhole = [&]
    {
        auto s = makeSound (2048);
        s->loadEntireSample();
        return s;
    };

    {
        SCOPED_TRACE ("a NaN ratio (a whole sample keeps any ratio) ends the voice with a silent block");
        auto whole = loadedWhole();
        test::VoiceOwner owner (nullptr, true);
        owner.start (whole.get(), 60, 60, 0, nan);
        const auto& b = owner.render (512);
        EXPECT_FALSE (owner.isActive());
        EXPECT_EQ (b.getMagnitude (0, 512), 0.0f);
    }

    std::vector<float> pitch (512, 1.0f);

    for (const auto odd : { (float) nan, 1.0e30f })
    {
        SCOPED_TRACE ("one pitch value of " + std::to_string (odd));
        auto streamed = makeSound (2048);
        test::VoiceOwner owner (nullptr, true);
        owner.voice.setNonRealtime (true);
        owner.start (streamed.get());
        pitch[100] = odd;
        const auto& b = owner.render (512, pitch.data());

        if (std::isnan (odd))
        {
            EXPECT_FALSE (owner.isActive());
            EXPECT_EQ (b.getMagnitude (0, 512), 0.0f);
        }
        else
        {
            // The run stops where the position leaves the buffer.
            EXPECT_EQ (compareExactly (b, 0, reference, 0, 101), "");
        }
    }

    for (const auto start : { -5000, 1000000 })
    {
        SCOPED_TRACE ("sample start " + std::to_string (start));
        auto streamed = makeSound (2048);
        test::VoiceOwner owner (nullptr, true);
        owner.voice.setNonRealtime (true);
        owner.start (streamed.get(), 60, 60, start);
        const auto& b = owner.render (512);

        if (start < 0)
            EXPECT_EQ (compareExactly (b, 0, reference, 0, 512), "") << "starts at the sample start";
        else
            EXPECT_FALSE (owner.isActive()) << "starts at the last sample";
    }

    {
        SCOPED_TRACE ("a one-sample loop in memory at a ratio of a billion");
        auto whole = makeSound (2048);
        whole->setLoopStart (1000);
        whole->setLoopEnd (1001);
        whole->setLoopEnabled (true);
        whole->loadEntireSample();
        ASSERT_EQ (whole->getLoopLength(), 1);

        test::VoiceOwner owner (nullptr, true);
        owner.start (whole.get(), 60, 60, 0, 1.0e9);

        for (int block = 0; block < 4; ++block)
        {
            const auto& b = owner.render (512);
            EXPECT_TRUE (owner.isActive());
            EXPECT_TRUE (std::isfinite (b.getMagnitude (0, 512)));
        }
    }
}

TEST_F (StreamingVoice, AfterTheReleaseCrossfadeTheVoiceContinuesFromTheReleaseStart)
{
    auto sound = makeSound (2048);
    ASSERT_NO_FATAL_FAILURE (giveReleaseStart (*sound));

    test::VoiceOwner owner (nullptr, true);
    owner.voice.setNonRealtime (true);
    owner.start (sound.get());

    for (int i = 0; i < 20; ++i)
        owner.render (512);

    // The fade takes 4096 source samples: eight blocks at ratio 1.
    owner.voice.setReleaseStartPending();
    const auto first = owner.render (512);
    EXPECT_NEAR (first.getSample (0, 0), reference.getSample (0, 20 * 512), 1e-6) << "starts from the playing material";

    for (int i = 1; i < 8; ++i)
        owner.render (512);

    EXPECT_DOUBLE_EQ (owner.voice.getUptime(), 30000.0 + 4096.0);
    EXPECT_EQ (owner.voice.getLoader().getReleaseMode(), 1);

    // From here on the release part plays on to the sample end.
    const auto r = renderUntilEnd (owner, 400);
    EXPECT_EQ (compareExactly (r.audio, 0, reference, 34096, 100000 - 34096), "");
    EXPECT_EQ (r.blocks, (100000 - 34096 + 511) / 512);
    EXPECT_FALSE (owner.isActive());
}

TEST_F (StreamingVoice, ALoudSixteenBitReleaseCrossfadeHoldsItsSign)
{
    // Full-scale-near material crossfaded with an equal-power curve: halfway
    // both parts play at 0.71, together beyond the 16-bit range.
    test::MonolithSampleData loud;
    loud.mics.push_back ({ std::vector<int16_t> (60000, 30000) });
    const auto set = test::writeMonolithSet (folder, "Loud", { loud }, 0);
    VlacMonolithInfo::Ptr info (new VlacMonolithInfo (set.files));
    info->fillMetadataInfo (set.map);

    StreamingSamplerSound::Ptr sound (new StreamingSamplerSound (info, 0, 0));
    sound->setPreloadSize (2048);
    ASSERT_NO_FATAL_FAILURE (giveReleaseStart (*sound, 0.5f));

    test::VoiceOwner owner (nullptr, false);
    owner.voice.setNonRealtime (true);
    owner.start (sound.get());

    for (int i = 0; i < 20; ++i)
        owner.render (512);

    owner.voice.setReleaseStartPending();

    for (int block = 0; block < 8; ++block)
    {
        const auto& b = owner.render (512);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_GE (b.getSample (c, i), 0.9f) << "block " << block << ", channel " << c << ", sample " << i;
    }
}

TEST_F (StreamingVoiceThreads, ALateDiskClearsTheBlockAndFreesTheVoice)
{
    auto sound = makeSound (2048);
    test::BlockingJob blocker;
    threadPool.addJob (&blocker);
    ASSERT_TRUE (test::waitFor ([&] { return blocker.started.load(); }));

    test::VoiceOwner owner (&threadPool, true);
    owner.start (sound.get());

    // The preload covers four blocks; the swap after the fourth finds the
    // first load still waiting behind the blocker.
    for (int i = 0; i < 4; ++i)
    {
        const auto b = owner.render (512);

        if (i < 3)
        {
            EXPECT_EQ (compareExactly (b, 0, reference, i * 512, 512), "") << i;
            EXPECT_TRUE (owner.isActive());
        }
        else
        {
            EXPECT_EQ (b.getMagnitude (0, 512), 0.0f);
        }
    }

    EXPECT_FALSE (owner.isActive());
    EXPECT_EQ (owner.voice.getLoadedSound(), nullptr);

    blocker.release.signal();
    EXPECT_TRUE (test::waitFor ([&] { return sound->getFileAccess().getVoiceCount() == 0 && ! threadPool.getCurrentlyExecutingJob(); }));
}

TEST_F (StreamingVoiceThreads, TimeStretchedNotesKeepTheirPitchWhereverTheStretcherIsPrimed)
{
    const auto sound = makeSineSound ("sine.wav", 440.0);

    struct Case
    {
        int mode;
        double ratio;
        bool offline;
    };

    for (const auto& c : { Case { 3, 1.0, false }, Case { 3, 0.5, false }, Case { 2, 1.0, false }, Case { 2, 0.5, true } })
    {
        SCOPED_TRACE ("mode " + std::to_string (c.mode) + ", ratio " + std::to_string (c.ratio));
        test::VoiceOwner owner (&threadPool, true);
        owner.enableStretching (c.mode, c.ratio, c.offline);
        owner.voice.voiceIndex = 7;

        std::vector<std::pair<bool, int>> calls;
        std::mutex callLock;
        owner.voice.onBackgroundRender = [&] (bool started, int index)
        {
            const std::lock_guard<std::mutex> sl (callLock);
            calls.emplace_back (started, index);
        };

        owner.start (sound.get());
        std::vector<float> left, right;

        for (int block = 0; block < 120 && owner.isActive(); ++block)
        {
            ASSERT_TRUE (test::waitFor ([&]
            {
                return ! owner.voice.getLoader().isLoadPending() && owner.voice.getLoader().getBackgroundVoice() == nullptr;
            }));

            const auto b = owner.render (512);
            left.insert (left.end(), b.getReadPointer (0), b.getReadPointer (0) + 512);
            right.insert (right.end(), b.getReadPointer (1), b.getReadPointer (1) + 512);
        }

        ASSERT_EQ (left.size(), 120u * 512u);
        EXPECT_EQ (left, right) << "a mono sound fills both sides";

        // A primed stretcher sounds from the first block (mode 3: the
        // second at the latest, the first being silent while the loading
        // thread primes).
        const auto firstSounding = c.mode == 3 && ! c.offline ? 512 : 0;
        EXPECT_GT (juce::FloatVectorOperations::findMaximum (left.data() + firstSounding, 512), 0.05f);

        // The pitch, from the rising zero crossings of the later half.
        const auto pitch = pitchOfLaterHalf (left);
        EXPECT_NEAR (pitch.frequency, 440.0, 4.4);
        // The priming took the latency; every sounding block takes 512 x
        // the ratio (in mode 3 the first block is silent unless the loading
        // thread was done before it).
        const auto soundingBlocks = (owner.voice.getUptime() - (2048.0 + 2048.0 * c.ratio)) / (c.ratio * 512);
        EXPECT_TRUE (soundingBlocks == 120.0 || (firstSounding > 0 && soundingBlocks == 119.0)) << soundingBlocks;

        const std::lock_guard<std::mutex> sl (callLock);

        if (c.mode == 3)
        {
            ASSERT_EQ (calls.size(), 2u);
            EXPECT_EQ (calls[0], std::make_pair (true, 7));
            EXPECT_EQ (calls[1], std::make_pair (false, 7));
        }
        else
        {
            EXPECT_TRUE (calls.empty());
        }
    }
}

// The loading thread primes a note's stretcher and is held at the end of
// that run, before the job is done; the voice is stopped, as a steal stops
// it, and a note starts on it all the same. The voice stays busy until the
// run ends (what the voice choice reads), the new note hands nothing over
// that the run's end would wipe (it plays unstretched at once rather than
// silent and unprimed), and once the run ended a note is primed again.
TEST_F (StreamingVoiceThreads, APrimingStillRunningKeepsTheVoiceBusyAndLeavesTheNextNoteAlone)
{
    const auto sound = makeSineSound ("sineBusy.wav", 440.0);
    test::VoiceOwner owner (&threadPool, true);
    owner.enableStretching (3, 1.0, false);

    std::atomic<int> primingsDone { 0 };
    std::atomic<bool> holding { false }, release { false }, releaseTimedOut { false };

    owner.voice.onBackgroundRender = [&] (bool started, int)
    {
        if (started)
            return;

        // Loading thread: only the first priming is held.
        if (primingsDone.fetch_add (1) == 0)
        {
            holding.store (true);

            if (! test::waitFor ([&] { return release.load(); }))
                releaseTimedOut.store (true);
        }
    };

    auto& loader = owner.voice.getLoader();
    ASSERT_FALSE (loader.isPrimingBusy());

    owner.start (sound.get());
    owner.render (512);
    ASSERT_TRUE (test::waitFor ([&] { return holding.load(); })) << "the loading thread's priming of the first note";

    EXPECT_TRUE (loader.isPrimingBusy()) << "the priming run has not ended";
    owner.voice.stopNote (0.0f, false);
    EXPECT_TRUE (loader.isPrimingBusy()) << "stopping the voice does not end a priming that runs";

    // A second note on the busy voice: nothing is handed over, it sounds at
    // once.
    owner.start (sound.get());
    const auto& second = owner.render (512);
    EXPECT_EQ (loader.getBackgroundVoice(), nullptr) << "the second note was handed to a priming that ends";
    EXPECT_GT (juce::FloatVectorOperations::findMaximum (second.getReadPointer (0), 512), 0.05f);
    EXPECT_EQ (owner.voice.getUptime(), 512.0) << "the second note's position from its own block only";

    release.store (true);
    ASSERT_TRUE (test::waitFor ([&] { return ! loader.isPrimingBusy(); })) << "the end of the held priming run";
    EXPECT_FALSE (releaseTimedOut.load()) << "the held priming was released in time";
    EXPECT_EQ (owner.voice.getUptime(), 512.0) << "the ended run wrote into the second note";

    // The voice is free again: a third note is primed on the loading thread.
    owner.voice.stopNote (0.0f, false);
    ASSERT_TRUE (test::waitFor ([&] { return ! loader.isLoadPending(); })) << "the second note's loads";
    owner.start (sound.get());
    owner.render (512);
    ASSERT_TRUE (test::waitFor ([&] { return primingsDone.load() == 2 && ! loader.isPrimingBusy(); }))
        << "the third note's priming";
    EXPECT_GT (owner.voice.getUptime(), 512.0) << "the third note's priming took the latency";
    owner.voice.stopNote (0.0f, false);
}

// A note is stopped (note end or reset) while its priming waits on the
// loading thread: behind another job (queued) or held at the end of its run
// (running). A queued priming is withdrawn and the note ends at once; a
// running one keeps the loader and the note's fields (what the run reads
// and writes) untouched by the stop, the voice busy and silent, and the
// run's end ends the note: the sound is given back once, and the voice
// primes the next note as usual.
TEST_F (StreamingVoiceThreads, AStopDuringAPrimingRunLeavesTheNoteToTheRunsEnd)
{
    struct Case
    {
        const char* name;
        bool running;
        bool reset;
    };

    const auto sound = makeSineSound ("sineStop.wav", 440.0);

    for (const auto& c : { Case { "queued, note stop", false, false }, Case { "queued, reset", false, true },
                           Case { "running, note stop", true, false }, Case { "running, reset", true, true } })
    {
        SCOPED_TRACE (c.name);
        test::VoiceOwner owner (&threadPool, true);
        owner.enableStretching (3, 1.0, false);
        auto& loader = owner.voice.getLoader();

        std::atomic<int> primingsDone { 0 };
        std::atomic<bool> holding { false }, release { false }, releaseTimedOut { false };

        owner.voice.onBackgroundRender = [&] (bool started, int)
        {
            if (started)
                return;

            // Loading thread: the first priming run is held at its end.
            if (primingsDone.fetch_add (1) == 0 && c.running)
            {
                holding.store (true);

                if (! test::waitFor ([&] { return release.load(); }))
                    releaseTimedOut.store (true);
            }
        };

        test::BlockingJob blocker;

        if (! c.running)
        {
            threadPool.addJob (&blocker);
            ASSERT_TRUE (test::waitFor ([&] { return blocker.started.load(); })) << "the job that occupies the loading thread";
        }

        owner.start (sound.get());
        owner.render (512);
        ASSERT_TRUE (loader.isPrimingBusy()) << "the priming was handed over";

        if (c.running)
            ASSERT_TRUE (test::waitFor ([&] { return holding.load(); })) << "the loading thread's priming run";

        const auto primedPosition = owner.voice.getUptime();

        if (c.reset)
            owner.voice.resetVoice();
        else
            owner.voice.stopNote (0.0f, false);

        if (c.running)
        {
            EXPECT_TRUE (loader.isPrimingBusy()) << "the voice is busy until the run ends";
            EXPECT_EQ (loader.getLoadedSound(), sound.get()) << "the stop reset the loader while the run reads it";
            EXPECT_EQ (owner.voice.getUptime(), primedPosition) << "the stop wrote the position the run writes";
            EXPECT_EQ (sound->getFileAccess().getVoiceCount(), 1) << "the sound was given back while the run reads it";

            const auto& held = owner.render (512);
            EXPECT_EQ (held.getMagnitude (0, 512), 0.0f) << "a stopped voice played while its priming ran";
            EXPECT_EQ (owner.voice.getUptime(), primedPosition) << "a stopped voice moved while its priming ran";

            release.store (true);
        }

        ASSERT_TRUE (test::waitFor ([&] { return ! loader.isPrimingBusy(); })) << "the end of the priming";
        EXPECT_FALSE (releaseTimedOut.load()) << "the held run was released in time";
        EXPECT_FALSE (owner.isActive());
        EXPECT_EQ (loader.getLoadedSound(), nullptr);
        EXPECT_EQ (owner.voice.getUptime(), 0.0);

        blocker.release.signal();
        EXPECT_TRUE (test::waitFor ([&] { return sound->getFileAccess().getVoiceCount() == 0; })) << "the sound given back once";
        ASSERT_TRUE (test::waitFor ([&] { return ! loader.isLoadPending(); })) << "the stopped note's loads";

        // The next note is primed on the loading thread and sounds.
        const auto before = primingsDone.load();
        owner.start (sound.get());
        owner.render (512);
        ASSERT_TRUE (test::waitFor ([&] { return primingsDone.load() == before + 1 && ! loader.isPrimingBusy(); }))
            << "the next note's priming";
        const auto& next = owner.render (512);
        EXPECT_GT (juce::FloatVectorOperations::findMaximum (next.getReadPointer (0), 512), 0.05f);
        owner.voice.stopNote (0.0f, false);
        EXPECT_TRUE (test::waitFor ([&] { return sound->getFileAccess().getVoiceCount() == 0; })) << "the next note's sound given back";
    }
}

// A stretched note plays what a stretcher fed the sound's samples plays: the
// engine prepared for the sound's channels and rate, primed with the
// latency's first samples, then each block's samples. Primed on the
// rendering thread (mode 2: the engine, prepared for two channels, switched
// there to one for the mono sound) or on the loading thread (mode 3, also
// for a sound at another rate); the voice's output is that of the
// reference to the last bit.
TEST_F (StreamingVoiceThreads, AStretchedNotePlaysWhatAStretcherFedItsSamplesPlays)
{
    struct Case
    {
        int mode;
        int channels;
        double rate;
    };

    constexpr double ratio = 0.75;
    constexpr int blocks = 40;

    for (const auto& c : { Case { 2, 2, 44100.0 }, Case { 2, 1, 44100.0 }, Case { 3, 2, 48000.0 }, Case { 3, 1, 44100.0 } })
    {
        SCOPED_TRACE ("mode " + std::to_string (c.mode) + ", " + std::to_string (c.channels) + " channels at " + std::to_string (c.rate));
        const auto audio = test::makeRampAudio (c.channels, 60000);
        const auto file = test::writeAudioFile (folder.getChildFile ("stretched" + juce::String (c.channels) + ".wav"), audio, c.rate);
        StreamingSamplerSound::Ptr sound (new StreamingSamplerSound (file.getFullPathName(), &pool));
        sound->checkFileReference();
        sound->setPreloadSize (4096);

        test::VoiceOwner owner (&threadPool, true);
        owner.enableStretching (c.mode, ratio, false);
        owner.start (sound.get());

        std::vector<float> played;

        // Told on this thread before the voice hands its priming over.
        bool handedOver = false;
        owner.voice.onBackgroundRender = [&handedOver] (bool started, int)
        {
            if (started)
                handedOver = true;
        };

        const auto loadsAndPrimingDone = [&]
        {
            return test::waitFor ([&]
            {
                auto& loader = owner.voice.getLoader();
                return ! loader.isLoadPending() && loader.getBackgroundVoice() == nullptr && ! loader.isPrimingBusy();
            });
        };

        for (int block = 0; block < blocks + 1 && (int) played.size() < blocks * 512; ++block)
        {
            ASSERT_TRUE (loadsAndPrimingDone()) << "the voice's loads and priming";

            handedOver = false;
            const auto before = owner.voice.getUptime();
            const auto& b = owner.render (512);
            bool playedBlock;

            if (handedOver)
            {
                // Mode 3: the block is silent while the loading thread
                // primes, which moves the voice's position meanwhile; it
                // played only when the priming was done before the voice
                // looked.
                ASSERT_TRUE (loadsAndPrimingDone()) << "the priming handed over";
                playedBlock = b.getMagnitude (0, 0, 512) > 0.0f;
            }
            else
            {
                playedBlock = owner.voice.getUptime() != before;
            }

            if (playedBlock)
                played.insert (played.end(), b.getReadPointer (0), b.getReadPointer (0) + 512);
        }

        ASSERT_EQ (played.size(), (size_t) blocks * 512);

        timestretch_holder reference (true);
        reference.prepare (c.channels, c.rate);
        reference.setResampleRatio (1.0, nullptr, 0);
        // The voice transposes by its step (a sound at another rate than the
        // playback's included).
        reference.setTransposeSemitones (12.0 * std::log2 (c.rate / 44100.0), 0.0);
        const float* in[2] = { audio.getReadPointer (0), audio.getReadPointer (c.channels - 1) };
        auto position = reference.prime (in, ratio);
        std::vector<float> expected (played.size()), right (512);

        for (int block = 0; block < blocks; ++block)
        {
            const auto n = (int) std::lround (512 * ratio);
            const float* blockIn[2] = { in[0] + position, in[1] + position };
            float* out[2] = { expected.data() + block * 512, right.data() };
            reference.process (blockIn, n, out, 512);
            position += n;
        }

        EXPECT_GT (juce::FloatVectorOperations::findMaximum (expected.data(), (int) expected.size()), 0.01f);
        EXPECT_EQ (played, expected);
    }
}

TEST_F (StreamingVoice, ATimeStretchedNoteTransposesByItsPitchStepsOnceWithOrWithoutPitchData)
{
    // The per-sample pitch data holds position steps (the constant step
    // times the modulation), so a stretched note an octave up sounds an
    // octave up whether its pitch comes as a constant step or as steps.
    const auto sound = makeSineSound ("sine220.wav", 220.0);

    for (const auto withSteps : { false, true })
    {
        SCOPED_TRACE (withSteps ? "pitch data" : "constant step");
        test::VoiceOwner owner (&threadPool, true);
        // Loads on this thread: no block meets a late disk.
        owner.enableStretching (2, 1.0, true);
        owner.start (sound.get(), 72, 60);
        ASSERT_DOUBLE_EQ (owner.voice.getUptimeDelta(), 2.0);

        const std::vector<float> steps (512, (float) owner.voice.getUptimeDelta());
        std::vector<float> left;

        for (int block = 0; block < 60 && owner.isActive(); ++block)
        {
            const auto& b = owner.render (512, withSteps ? steps.data() : nullptr);
            left.insert (left.end(), b.getReadPointer (0), b.getReadPointer (0) + 512);
        }

        ASSERT_EQ (left.size(), 60u * 512u);

        const auto pitch = pitchOfLaterHalf (left);
        ASSERT_GT (pitch.crossings, 10);
        EXPECT_NEAR (pitch.frequency, 440.0, 4.4);
    }
}

} // namespace vantor

namespace vantor
{

// A voice prepared for shorter blocks than the host renders holds less
// 16-bit scratch than a stretched block reads: its interpolation writes a
// part of the stretch count. What it leaves unwritten of the shared stretch
// buffer (another voice's samples, or noise) never reaches the stretcher:
// a run whose stretch buffer is full of NaNs and huge values before every
// block plays as one whose buffer is zeroed, and only finite samples.
TEST_F (StreamingVoice, AStretchedBlockWrittenShortFeedsTheStretcherNothingOfWhatItsBufferHeld)
{
    auto monolith = makeMonolith (2, 60000, true);

    const auto play = [&] (bool dirtyStretchBuffer)
    {
        test::VoiceOwner owner (&threadPool, false, 128, 16384);
        StreamingSamplerVoice::prepareSharedBuffers (owner.temp, owner.stretch, 512, StreamingSamplerVoice::maximumPitchRatio);
        owner.enableStretching (2, StreamingSamplerVoice::maximumPitchRatio, true);
        owner.start (monolith.streamed.get());

        juce::AudioSampleBuffer played (2, 0);

        for (int block = 0; block < 12 && owner.isActive(); ++block)
        {
            for (int c = 0; c < owner.stretch.getNumChannels(); ++c)
                for (int i = 0; i < owner.stretch.getNumSamples(); ++i)
                    owner.stretch.setSample (c, i, ! dirtyStretchBuffer ? 0.0f
                                                   : i % 3 == 0         ? std::numeric_limits<float>::quiet_NaN()
                                                   : i % 3 == 1         ? 3.0e38f
                                                                        : -std::numeric_limits<float>::infinity());

            const auto& b = owner.render (512);
            played.setSize (2, played.getNumSamples() + 512, true);

            for (int c = 0; c < 2; ++c)
                played.copyFrom (c, played.getNumSamples() - 512, b, c, 0, 512);
        }

        return played;
    };

    const auto clean = play (false);
    const auto dirty = play (true);

    ASSERT_EQ (dirty.getNumSamples(), clean.getNumSamples());
    ASSERT_GE (clean.getNumSamples(), 4 * 512);
    EXPECT_GT (clean.getMagnitude (0, clean.getNumSamples()), 0.01f) << "the stretched note sounds";

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < dirty.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (dirty.getSample (c, i))) << "channel " << c << ", sample " << i;

    EXPECT_EQ (compareExactly (dirty, 0, clean, 0, clean.getNumSamples()), "");
}

// The host's block size is taken within 0 ... maximumBlockSize: a size at
// either end of int's range (or negative) sizes the loader, the scratch and
// the shared buffers as the nearest size allowed, with no overflow, and the
// voice plays on.
TEST_F (StreamingVoice, BlockSizesAtTheLimitsOfIntAreTakenWithinTheLargestBlock)
{
    constexpr auto most = std::numeric_limits<int>::max();
    constexpr auto least = std::numeric_limits<int>::min();
    constexpr auto largest = StreamingSamplerVoice::maximumBlockSize;

    for (const auto ratio : { 1.0, StreamingSamplerVoice::maximumPitchRatio, StreamingSamplerVoice::maximumSharedBufferRatio })
    {
        SCOPED_TRACE ("ratio " + std::to_string (ratio));
        EXPECT_EQ (StreamingSamplerVoice::getTemporaryBufferSize (most, ratio),
                   StreamingSamplerVoice::getTemporaryBufferSize (largest, ratio));
        EXPECT_EQ (StreamingSamplerVoice::getTemporaryBufferSize (least, ratio), StreamingSamplerVoice::extraSamplesPerBlock);
    }

    {
        SCOPED_TRACE ("shared buffers");
        vlac::VlacSampleBuffer temp (false, 2, 0);
        juce::AudioSampleBuffer stretch;

        StreamingSamplerVoice::prepareSharedBuffers (temp, stretch, least, StreamingSamplerVoice::maximumPitchRatio);
        EXPECT_EQ (temp.getNumSamples(), StreamingSamplerVoice::extraSamplesPerBlock);
        EXPECT_EQ (stretch.getNumSamples(), 0);

        StreamingSamplerVoice::prepareSharedBuffers (temp, stretch, most, StreamingSamplerVoice::maximumPitchRatio);
        EXPECT_EQ (temp.getNumSamples(), largest * 8 + StreamingSamplerVoice::extraSamplesPerBlock);
        EXPECT_EQ (stretch.getNumSamples(), largest * 8);
        EXPECT_EQ (stretch.getNumChannels(), 2);
        EXPECT_EQ (stretch.getMagnitude (0, stretch.getNumSamples()), 0.0f) << "the stretch buffer starts silent";
    }

    auto sound = makeSound (2048);

    for (const auto blockSize : { least, -1, 0, most })
    {
        SCOPED_TRACE ("prepared for " + std::to_string (blockSize));
        test::VoiceOwner owner (nullptr, true, 512, 4096);
        owner.voice.setNonRealtime (true);
        owner.voice.prepareToPlay (44100.0, blockSize);

        EXPECT_EQ (owner.voice.getLoader().getActualBufferSize(), blockSize == most ? largest * 8 : 4096);

        owner.start (sound.get());
        const auto& b = owner.render (512);
        EXPECT_TRUE (owner.isActive());
        EXPECT_EQ (compareExactly (b, 0, reference, 0, 512), "");
    }
}

// A 16-bit sound wholly in memory plays at any ratio its owner's shared
// buffer holds. With normalisation ranges its run is converted to floats in
// the voice's scratch, which holds a block at ratio 8: above that the whole
// block must still be written, sample for sample as a float interpolation of
// the converted source (positions stepped in single precision, as the voice
// steps them), with and without ranges, at constant ratios around and above
// 8 and with pitch steps that vary above it. Every block is filled with NaN
// before the voice writes it, so a sample left unwritten shows.
TEST_F (StreamingVoice, SixteenBitSoundsInMemoryFillEveryBlockAtRatiosAboveEight)
{
    constexpr int length = 60000;
    constexpr int blockSize = 512;

    const auto makeWhole = [&] (const juce::String& id, bool withRanges)
    {
        test::MonolithSampleData data;
        data.mics.push_back ({ withRanges ? vlac::test::structuredValues (length, 3) : vlac::test::randomValues (length, 3),
                               withRanges ? vlac::test::structuredValues (length, 8) : vlac::test::randomValues (length, 8) });
        const auto set = test::writeMonolithSet (folder, id, { data }, 0);

        // Written again with full dynamics: the quiet stretches are stored
        // with shifts, which the sound keeps as normalisation ranges.
        if (withRanges)
        {
            vlac::VantorLosslessAudioFormat format;
            EXPECT_TRUE (set.files[0].deleteFile());
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (set.files[0].createOutputStream().release(), 44100.0, 2, 16, {}, 0));
            dynamic_cast<vlac::VantorLosslessAudioFormatWriter&> (*writer).setOptions (vlac::VlacEncoderOptions::getWritingPreset (true));
            const auto audio = vlac::test::toFloat (data.mics[0]);
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }

        VlacMonolithInfo::Ptr info (new VlacMonolithInfo (set.files));
        info->fillMetadataInfo (set.map);
        StreamingSamplerSound::Ptr s (new StreamingSamplerSound (info, 0, 0));
        s->loadEntireSample();
        return s;
    };

    std::vector<float> varying (blockSize);

    for (int k = 0; k < blockSize; ++k)
        varying[(size_t) k] = 8.5f + 11.0f * (float) ((k * 37) % blockSize) / (float) blockSize;

    for (const auto withRanges : { true, false })
    {
        auto whole = makeWhole (withRanges ? "Ranges" : "Loud", withRanges);
        ASSERT_TRUE (whole->hasEntireSampleLoaded());
        ASSERT_EQ (whole->getPreloadBuffer().getNormalisationRanges().isEmpty(), ! withRanges);
        const auto reference = test::wholeSampleAsFloat (*whole);

        const auto at = [&] (int c, int i) { return i >= 0 && i < reference.getNumSamples() ? reference.getSample (c, i) : 0.0f; };

        for (const auto ratio : { 7.5, 8.0, 8.01, 9.0, 12.0, 16.0, 33.0, -1.0 })
        {
            const auto* pitch = ratio < 0.0 ? varying.data() : nullptr;
            SCOPED_TRACE (juce::String (withRanges ? "with ranges, " : "without ranges, ")
                          + (pitch != nullptr ? juce::String ("steps 8.5 ... 19.5") : "ratio " + juce::String (ratio)));

            // Sized as the sampler sizes its shared buffer for its highest
            // step (with a fifth above it).
            test::VoiceOwner owner (nullptr, false, blockSize);
            StreamingSamplerVoice::prepareSharedBuffers (owner.temp, owner.stretch, blockSize, (pitch != nullptr ? 19.5 : ratio) * 1.2);
            owner.voice.setNonRealtime (true);
            owner.start (whole.get(), 60, 60, 0, pitch != nullptr ? 1.0 : ratio);

            auto& b = owner.block;
            const auto toRead = pitch != nullptr ? std::accumulate (pitch, pitch + blockSize, 0.0) : blockSize * ratio;
            auto uptime = 0.0;
            auto blocks = 0;
            std::string firstFault;

            while (owner.isActive() && blocks < 200 && firstFault.empty())
            {
                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::fill (b.getWritePointer (c), std::numeric_limits<float>::quiet_NaN(), blockSize);

                owner.voice.setPitchData (pitch);
                owner.voice.setSamplesToRead (toRead);
                owner.voice.renderNextBlock (b, 0, blockSize);

                const auto start = (int) uptime;
                auto x = (float) std::fmod (uptime, 1.0);

                for (int k = 0; k < blockSize && firstFault.empty(); ++k)
                {
                    const auto i = (int) x;
                    const auto f = x - (float) i;

                    for (int c = 0; c < 2 && firstFault.empty(); ++c)
                    {
                        const auto expected = f * at (c, start + i + 1) + (1.0f - f) * at (c, start + i);
                        const auto actual = b.getSample (c, k);

                        if (! (std::abs (actual - expected) <= 1.0e-6f))
                            firstFault = "block " + std::to_string (blocks) + ", sample " + std::to_string (k) + ", channel "
                                         + std::to_string (c) + ": " + std::to_string (actual) + " instead of " + std::to_string (expected);
                    }

                    x += pitch != nullptr ? pitch[k] : (float) ratio;
                }

                uptime += toRead;
                ++blocks;
            }

            EXPECT_EQ (firstFault, "");
            EXPECT_GE (blocks, (int) (length / toRead)) << "played to the sample's end";
        }
    }
}

} // namespace vantor

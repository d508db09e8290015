// Real-time cases: the codec's buffers, streaming voices, sampler notes and
// presets, group calls, mic positions and time stretching. Each renders on a
// thread that counts its heap calls, blocking waits and sleeps
// (tests/support/counting/RealTimeCounting.h).

#include "tests/support/counting/RealTimeCases.h"
#include "frontend/controller/CodeHandler.h"
#include "tests/frontend/realtime/FileCallCounting.h"

#include <optional>

namespace vantor
{
namespace
{

// The codec's side that voices will use: decoding a monolith's blocks into
// the streaming buffers (owned 16-bit and float buffers, at several places in
// a block) and what is done with those buffers afterwards (float conversion
// with the shifts divided out, copies, also within one buffer, sums, fades,
// clearing) neither allocates nor waits.
TEST (RealTimeSafety, CodecBuffersNeitherAllocateNorWait)
{
    constexpr int length = 50000;
    constexpr int bufferLength = 40000;

    // Loud and quiet passages: the quiet chunks are stored with shifts.
    juce::AudioSampleBuffer audio (2, length);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            audio.setSample (c, i, ((i / 3000) % 2 == 0 ? 0.5f : 0.001f) * std::sin ((float) i * (0.01f + 0.003f * (float) c)));

    juce::MemoryBlock file;
    {
        vlac::VantorLosslessAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (file, false),
                                                                                 44100.0, 2, 16, {}, 0));
        dynamic_cast<vlac::VantorLosslessAudioFormatWriter&> (*writer).setOptions (vlac::VlacEncoderOptions::getWritingPreset (true));
        writer->writeFromAudioSampleBuffer (audio, 0, length);
    }

    juce::MemoryInputStream in (file, false);
    vlac::VlacHeader header;
    ASSERT_TRUE (header.read (in));

    vlac::VlacDecoder decoder;
    decoder.setVersion (header.version);
    vlac::VlacSampleBuffer sixteen (false, 2, bufferLength), other (false, 2, bufferLength), floats (true, 2, bufferLength);
    std::vector<float> left (1024), right (1024);
    float* converted[] = { left.data(), right.data() };

    const auto decodeAt = [&] (vlac::VlacSampleBuffer& destination, int start)
    {
        const auto block = start / 4096;
        in.setPosition (header.getBlockPosition (block));
        decoder.setStreamPosition ((juce::int64) block * 4096);
        return decoder.decode (destination, true, in, start, bufferLength);
    };

    // More ranges than a buffer keeps on hand by default (alternating
    // shifts, one per chunk), moved by a copy within their buffer.
    vlac::VlacSampleBuffer manyRanges (false, 1, 65536);

    for (int k = 0; k < 40; ++k)
        manyRanges.addNormalisationRange ({ (uint8_t) (4 + k % 2), 0, k * 1024, (k + 1) * 1024 });

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();
    int decoded = 0;

    {
        ScopedCounting counting;

        for (auto start : { 0, 5000, 100 })
            decoded += decodeAt (sixteen, start);

        decoded += decodeAt (floats, 2000);

        sixteen.convertToFloat (converted, 2, 3000, 1024);
        other.copyFrom (sixteen, 0, 0, bufferLength);
        sixteen.copyFrom (sixteen, 100, 0, 20000);
        other.addFrom (sixteen, 0, 1000);
        other.applyGainRamp (0, 1000, 0.0f, 1.0f);
        other.applyGainRamp (1, 1000, 1.0f, 0.0f, 2.0f);
        sixteen.clear (500, 700);
        manyRanges.copyFrom (manyRanges, 1000, 0, 60000);
    }

    EXPECT_EQ (decoded, 4 * bufferLength);
    EXPECT_FALSE (other.getNormalisationRanges().isEmpty()) << "the material carries shifts";
    EXPECT_EQ (manyRanges.getNormalisationRanges().size(), 40) << "the first moved range joins the part left before it";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (test::getHeapOperationCount() - heap, 0) << "heap operations in the codec's buffers";
    EXPECT_EQ (blockingLockCalls.load() - locks, 0) << "blocking lock calls in the codec's buffers";
}

TEST (RealTimeSafetyThreads, StreamingVoicesNeitherAllocateNorWait)
{
    // A float WAV sample and a 16-bit monolith entry (its quiet stretches
    // carry normalisation), both streamed from a 2048-sample preload.
    const auto folder = test::makeTemporaryFolder ("realtime");
    const auto wav = test::writeAudioFile (folder.getChildFile ("ramp.wav"), test::makeRampAudio (2, 60000));
    const auto set = test::writeMonolithSet (folder, "Realtime", { test::makeMonolithSample (1, 2, 60000, 4) }, 0);

    StreamingSamplerSoundPool soundPool;
    StreamingSamplerSound::Ptr fileSound (new StreamingSamplerSound (wav.getFullPathName(), &soundPool));
    fileSound->checkFileReference();
    fileSound->setPreloadSize (2048);
    StreamingHelpers::ReleaseStartOptions::Ptr options (new StreamingHelpers::ReleaseStartOptions());
    options->gainMatchingMode = StreamingHelpers::ReleaseStartOptions::Volume;
    fileSound->setReleaseStartOptions (options);
    fileSound->setReleaseStart (40000);
    fileSound->rebuildReleaseStartBuffer();

    VlacMonolithInfo::Ptr info (new VlacMonolithInfo (set.files));
    info->fillMetadataInfo (set.map);
    StreamingSamplerSound::Ptr monolithSound (new StreamingSamplerSound (info, 0, 0));
    monolithSound->setPreloadSize (2048);
    monolithSound->setLoopStart (10000);
    monolithSound->setLoopEnd (30000);
    monolithSound->setLoopEnabled (true);
    monolithSound->setReleaseStartOptions (options);
    monolithSound->setReleaseStart (35000);
    monolithSound->rebuildReleaseStartBuffer();

    SampleThreadPool pool;
    test::VoiceOwner fileVoice (&pool, true), monolithVoice (&pool, false);
    std::vector<float> ramp (512);

    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = 1.0f + 0.5f * (float) i / 512.0f;

    // Notes at several pitches (the file's up to its top key, at ratio 8), a
    // pitch ramp, a release crossfade with gain matching, a loop played
    // across its end and notes stopped and started again. The loading thread keeps pace (the host waits for it between
    // blocks, outside the counted calls).
    const auto play = [&] (int rounds)
    {
        auto sounding = 0.0f;

        for (int round = 0; round < rounds; ++round)
        {
            {
                ScopedCounting counting;
                fileVoice.start (fileSound.get(), round % 2 == 1 ? 96 : 60 + round % 5, 60);
                monolithVoice.start (monolithSound.get(), 55 + round % 12, 60);
            }

            for (int block = 0; block < 90; ++block)
            {
                test::waitFor ([&] { return ! fileVoice.voice.getLoader().isLoadPending() && ! monolithVoice.voice.getLoader().isLoadPending(); });

                ScopedCounting counting;

                if (block == 30)
                    fileVoice.voice.setReleaseStartPending();

                if (block == 50)
                    monolithVoice.voice.setReleaseStartPending();

                if (fileVoice.isActive())
                    sounding = juce::jmax (sounding, fileVoice.render (512, block % 3 == 0 ? ramp.data() : nullptr).getMagnitude (0, 512));

                if (monolithVoice.isActive())
                    sounding = juce::jmax (sounding, monolithVoice.render (512).getMagnitude (0, 512));
            }

            ScopedCounting counting;
            fileVoice.voice.stopNote (0.0f, false);
            monolithVoice.voice.stopNote (0.0f, false);
        }

        return sounding;
    };

    // A thread's first job in the pool's queue makes its place there: one
    // note each before counting.
    const auto sharedSizes = std::make_pair (fileVoice.temp.getNumSamples(), monolithVoice.temp.getNumSamples());
    const auto counts = countStreamingRounds (play, 6);
    EXPECT_GT (counts.peak, 0.1f);
    EXPECT_EQ (std::make_pair (fileVoice.temp.getNumSamples(), monolithVoice.temp.getNumSamples()), sharedSizes)
        << "a shared buffer grew on the rendering thread";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (counts.heap, 0) << "heap operations while voices stream";
    EXPECT_EQ (counts.locks, 0) << "blocking lock calls while voices stream";
}

// Stretched notes of a streaming voice, primed on the rendering thread
// (mode 2) or the loading thread (mode 3): of a stereo sound at the
// playback rate, a mono one and a stereo one at another rate (the engine
// switches between them), a note whose first block comes while another
// thread holds the stretcher's lock (as the loading thread does while it
// primes a stolen voice's last note), and a voice stolen right after its
// first block queued its priming. The rendering thread neither allocates
// nor waits.
TEST (RealTimeSafetyThreads, StretchedNotesNeitherAllocateNorWait)
{
    const auto folder = test::makeTemporaryFolder ("realtime-stretch");
    StreamingSamplerSoundPool soundPool;
    std::vector<StreamingSamplerSound::Ptr> sounds;

    for (const auto& [name, channels, rate] : { std::make_tuple ("stereo.wav", 2, 44100.0), std::make_tuple ("mono.wav", 1, 44100.0),
                                                std::make_tuple ("other-rate.wav", 2, 48000.0) })
    {
        const auto file = test::writeAudioFile (folder.getChildFile (name), test::makeRampAudio (channels, 60000), rate);
        sounds.emplace_back (new StreamingSamplerSound (file.getFullPathName(), &soundPool));
        sounds.back()->checkFileReference();
        sounds.back()->setPreloadSize (4096);
    }

    struct Case
    {
        int mode;
        bool offline;
    };

    SampleThreadPool pool;

    // (Offline, a file's reads run on the rendering thread, through the
    // file's reader: that case is not counted here.)
    for (const auto& c : { Case { 2, false }, Case { 3, false } })
    {
        SCOPED_TRACE ("mode " + std::to_string (c.mode) + (c.offline ? ", offline" : ""));
        test::VoiceOwner owner (&pool, true);
        owner.enableStretching (c.mode, 0.75, c.offline);

        const auto waitForLoadingThread = [&]
        {
            return test::waitFor ([&]
            {
                return ! owner.voice.getLoader().isLoadPending() && owner.voice.getLoader().getBackgroundVoice() == nullptr;
            });
        };

        const auto play = [&] (int rounds)
        {
            auto sounding = 0.0f;

            for (int round = 0; round < rounds; ++round)
            {
                auto* sound = sounds[(size_t) (round % 3)].get();
                {
                    ScopedCounting counting;
                    owner.start (sound);
                }

                if (round % 4 == 2)
                {
                    // Another thread holds the stretcher's lock during the
                    // first block.
                    std::atomic<bool> held { false }, release { false };
                    std::thread holder ([&]
                    {
                        const juce::ScopedLock sl (owner.voice.getStretcher().getLock());
                        held.store (true);
                        test::waitFor ([&] { return release.load(); });
                    });

                    EXPECT_TRUE (test::waitFor ([&] { return held.load(); })) << "the other thread's hold of the lock";
                    {
                        ScopedCounting counting;
                        owner.render (512);
                    }
                    release.store (true);
                    holder.join();
                }
                else if (round % 4 == 1)
                {
                    // Stolen at once: the loading thread may prime the first
                    // note while the second starts.
                    ScopedCounting counting;
                    owner.render (512);
                    owner.voice.stopNote (0.0f, false);
                    owner.start (sounds[(size_t) ((round + 1) % 3)].get());
                    owner.render (512);
                }

                for (int block = 0; block < 24 && owner.isActive(); ++block)
                {
                    EXPECT_TRUE (waitForLoadingThread()) << "the voice's loads and priming";
                    ScopedCounting counting;
                    sounding = juce::jmax (sounding, owner.render (512).getMagnitude (0, 512));
                }

                EXPECT_TRUE (waitForLoadingThread()) << "the voice's loads and priming";
                ScopedCounting counting;
                owner.voice.stopNote (0.0f, false);
            }

            return sounding;
        };

        const auto counts = countStreamingRounds (play, 8);
        EXPECT_GT (counts.peak, 0.01f) << "the stretched notes sound";

        if (! CORVANE_COUNTING_HOOKS)
            GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

        EXPECT_EQ (counts.heap, 0) << "heap operations while stretched notes play";
        EXPECT_EQ (counts.locks, 0) << "blocking lock calls while stretched notes play";
    }
}

// An offline render reads a monolith's sample past its preload on the
// rendering thread: the first such read of a sound whose reader was just
// opened (the decoder's state of that reader, the reader list of the file
// access's lock) allocates nothing there. The state is made by the first
// read (in real time on the loading thread) or ahead, as the sampler does
// while offline; a sound without it streams through the loading thread,
// which makes it there. (Its locks are not counted: offline, the rendering
// thread reads the disk and takes the file access's read lock.)
TEST (RealTimeSafetyThreads, AnOfflineReadPastAMonolithPreloadAllocatesNothing)
{
    const auto folder = test::makeTemporaryFolder ("realtime-offline");
    const auto set = test::writeMonolithSet (folder, "Offline", { test::makeMonolithSample (1, 2, 60000, 4) }, 0);

    VlacMonolithInfo::Ptr info (new VlacMonolithInfo (set.files));
    info->fillMetadataInfo (set.map);

    for (const auto preparedAhead : { false, true })
    {
        SCOPED_TRACE (preparedAhead ? "the state made ahead" : "the state made by the loading thread's read");
        SampleThreadPool pool;
        test::VoiceOwner owner (&pool, false);
        owner.voice.setNonRealtime (true);

        // One note of the first sound makes the voice's own buffers. A second
        // sound of the same sample (another zone or instance) takes its
        // preload from the first one's decode: its reader has read nothing
        // yet.
        const auto play = [&] (StreamingSamplerSound& sound, bool counted)
        {
            auto sounding = 0.0f, last = 0.0f;

            // Offline, the note's start reads on past the preload at once
            // (a sound without its state: its first load is queued).
            for (int block = -1; block < 40 && (block < 0 || owner.isActive()); ++block)
            {
                EXPECT_TRUE (test::waitFor ([&] { return ! owner.voice.getLoader().isLoadPending(); })) << "the voice's load";
                std::optional<ScopedCounting> counting;

                if (counted)
                    counting.emplace();

                if (block < 0)
                    owner.start (&sound, 55, 60);
                else
                    sounding = juce::jmax (sounding, last = owner.render (512).getMagnitude (0, 512));
            }

            owner.voice.stopNote (0.0f, false);
            EXPECT_GT (last, 0.01f) << "the note streams on past its preload";
            return sounding;
        };

        StreamingSamplerSound::Ptr first (new StreamingSamplerSound (info, 0, 0)), second (new StreamingSamplerSound (info, 0, 0));
        first->setPreloadSize (2048);
        second->setPreloadSize (2048);
        EXPECT_FALSE (second->readsWithoutAllocating()) << "a preload from another sound's decode made a decoder's state";

        if (preparedAhead)
        {
            second->prepareOfflineReads();
            EXPECT_TRUE (second->readsWithoutAllocating());
        }

        // The rendering thread's first notes, in real time too: its place in
        // the loading pool's queue is made by its first job there (two heap
        // calls), as in any host that played in real time before.
        auto peak = 0.0f;
        int heap = 0;
        std::thread rendering ([&]
        {
            owner.voice.setNonRealtime (false);
            play (*first, false);
            owner.voice.setNonRealtime (true);
            play (*first, false);

            heap = test::getHeapOperationCount();
            peak = play (*second, true);
            heap = test::getHeapOperationCount() - heap;
        });
        rendering.join();

        EXPECT_GT (peak, 0.01f) << "the second sound sounds";
        EXPECT_TRUE (second->readsWithoutAllocating()) << "the read past the preload made no decoder's state";

        if (! CORVANE_COUNTING_HOOKS)
            GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

        EXPECT_EQ (heap, 0) << "heap operations of an offline read past the preload";
    }
}

// A sample of a streamed file on keys 48 to 96 (root 60; the top key plays
// at ratio 8, the most a streamed sample plays at) in one round-robin group.
juce::ValueTree streamedSampleNode (const juce::File& file, int group)
{
    juce::ValueTree s ("sample");
    s.setProperty ("FileName", file.getFullPathName(), nullptr);
    s.setProperty ("Root", 60, nullptr);
    s.setProperty ("LoKey", 48, nullptr);
    s.setProperty ("HiKey", 96, nullptr);
    s.setProperty ("HiVel", 127, nullptr);
    s.setProperty ("RRGroup", group, nullptr);
    return s;
}

TEST (RealTimeSafetyThreads, SamplerNotesNeitherAllocateNorWait)
{
    // A sampler with three round-robin groups of a streamed sample: note-ons
    // pick their group, repeats kill older voices, note-offs release. The
    // top key plays at ratio 8, and pitch modulation of up to an octave
    // (changing within each block) takes it past that limit.
    const auto folder = test::makeTemporaryFolder ("realtimesampler");
    const auto wav = test::writeAudioFile (folder.getChildFile ("ramp.wav"), test::makeRampAudio (2, 60000));

    test::TreeTestController mc;
    ModulatorSampler sampler (&mc, "Sampler", 8);
    sampler.getGainChain()->getHandler()->add (new test::TestEnvelope (&mc, "Hold", 8, Modulation::GainMode), nullptr);
    auto* pitch = new test::TestTimeVariantModulator (&mc, "Up", Modulation::PitchMode);
    pitch->setBipolar (false);
    pitch->source = [] (int i) { return (float) (i % 64) / 63.0f; };
    sampler.getPitchChain()->getHandler()->add (pitch, nullptr);
    sampler.setAttribute (ModulatorSampler::PreloadSize, 2048.0f, dispatch::dontSendNotification);
    sampler.prepareToPlay (44100.0, 512);

    juce::ValueTree map ("samplemap");
    map.setProperty ("RRGroupAmount", 3, nullptr);

    for (int g = 1; g <= 3; ++g)
        map.appendChild (streamedSampleNode (wav, g), nullptr);

    sampler.getSampleMap()->load (map);
    ASSERT_EQ (sampler.getNumSounds(), 3);
    test::startEngine (mc);

    // Shown in a waveform: each voice start publishes its sound and start
    // for it.
    SamplerSoundWaveform waveform (&sampler);
    waveform.setSize (400, 100);
    waveform.setSoundToDisplay (sampler.getSamplerSound (0));

    const auto play = makeSamplerNoteRounds (sampler, true);
    const auto sharedSize = sampler.getTemporaryVoiceBuffer().getNumSamples();

    const auto counts = countStreamingRounds (play, 3);
    EXPECT_GT (counts.peak, 0.01f);

    // Also the first round, which is not counted, must fit the buffer the
    // sampler sized when it was prepared.
    EXPECT_EQ (sampler.getTemporaryVoiceBuffer().getNumSamples(), sharedSize) << "the shared buffer grew on the rendering thread";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (counts.heap, 0) << "heap operations while the sampler plays";
    EXPECT_EQ (counts.locks, 0) << "blocking lock calls while the sampler plays";
}

// The sampler's voice count read under its voice list's lock: the loading
// thread remakes the list when the voice amount changes.
static int voiceCountUnderLock (ModulatorSampler& sampler)
{
    struct ListLock : juce::Synthesiser
    {
        static juce::CriticalSection juce::Synthesiser::*member() { return &ListLock::lock; }
    };

    const juce::ScopedLock sl (static_cast<juce::Synthesiser&> (sampler).*ListLock::member());
    return sampler.getNumVoices();
}

// Whether a voice of the sampler waits for its streaming loader.
static bool samplerLoadsPending (ModulatorSampler& sampler)
{
    for (int i = 0; i < sampler.getNumVoices(); ++i)
        if (auto* v = dynamic_cast<ModulatorSamplerVoice*> (sampler.getVoiceUnlocked (i)); v->getStreamingVoice().getLoader().isLoadPending())
            return true;

    return false;
}

// Chords of `chord` notes for `rounds` rounds of 16 blocks (their note-ons in
// the first block, their note-offs in the seventh), each block rendered while
// counting, after the loading thread has no load pending; the fewest voices
// still held in the sixth block go to fewestHeld. Returns the loudest sample.
static float playCountedChords (ModulatorSampler& sampler, int rounds, int chord, int& fewestHeld)
{
    juce::AudioSampleBuffer out (2, 512);
    VantorEventBuffer events;
    auto peak = 0.0f;

    for (int round = 0; round < rounds; ++round)
    {
        for (int block = 0; block < 16; ++block)
        {
            if (! test::waitFor ([&] { return ! samplerLoadsPending (sampler); }))
            {
                ADD_FAILURE() << "the loading thread still had a load of the sampler's voices pending";
                return peak;
            }

            events.clear();

            for (int n = 0; n < chord && (block == 0 || block == 6); ++n)
            {
                const auto id = (std::uint16_t) (round * 100 + n + 1);
                events.addEvent (block == 0 ? test::noteOnAt (48 + n, id, 0) : test::noteOffAt (48 + n, id, 0));
            }

            out.clear();
            {
                ScopedCounting counting;
                sampler.renderNextBlockWithModulators (out, events);
            }
            peak = juce::jmax (peak, out.getMagnitude (0, 512));

            if (block == 5)
            {
                int held = 0;

                for (int i = 0; i < sampler.getNumVoices(); ++i)
                    if (auto* v = sampler.getVoiceUnlocked (i); v != nullptr && v->isActive())
                        ++held;

                fewestHeld = juce::jmin (fewestHeld, held);
            }
        }
    }

    return peak;
}

// A sampler made with 8 voices, raised to 24 while the engine runs (the
// loading thread makes the voices and the modulators' states for them):
// chords of 12 notes sound with an AHDSR, a velocity modulator and a hold
// envelope on every voice, the ones past the first 8 included, without a heap
// call or a blocking wait.
TEST (RealTimeSafetyThreads, VoicesAddedByARaisedVoiceAmountPlayTheirEnvelopesOffTheHeap)
{
    const auto folder = test::makeTemporaryFolder ("realtimevoicecount");
    const auto wav = test::writeAudioFile (folder.getChildFile ("ramp.wav"), test::makeRampAudio (2, 60000));

    test::TreeTestController mc;

    ModulatorSampler sampler (&mc, "Sampler", 8);
    auto* ahdsr = new AhdsrEnvelope (&mc, "Env", 8, Modulation::GainMode);
    ahdsr->setAttribute (AhdsrEnvelope::Attack, 10.0f, dispatch::dontSendNotification);
    ahdsr->setAttribute (AhdsrEnvelope::Release, 15.0f, dispatch::dontSendNotification);
    sampler.getGainChain()->getHandler()->add (ahdsr, nullptr);
    sampler.getGainChain()->getHandler()->add (new VelocityModulator (&mc, "Vel", 8, Modulation::GainMode), nullptr);
    sampler.getGainChain()->getHandler()->add (new test::TestEnvelope (&mc, "Hold", 8, Modulation::GainMode), nullptr);
    sampler.setAttribute (ModulatorSampler::PreloadSize, 2048.0f, dispatch::dontSendNotification);
    sampler.prepareToPlay (44100.0, 512);

    juce::ValueTree map ("samplemap");
    map.appendChild (streamedSampleNode (wav, 1), nullptr);
    sampler.getSampleMap()->load (map);
    ASSERT_EQ (sampler.getNumSounds(), 1);
    test::startEngine (mc);

    sampler.setAttribute (ModulatorSampler::VoiceAmount, 24.0f, dispatch::dontSendNotification);
    auto& guard = mc.getKillStateHandler();
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        guard.checkBeforeBlock();
        return voiceCountUnderLock (sampler) == 24 && guard.getState() == MainController::KillStateHandler::KillState::Running;
    })) << "the voices of the raised amount made";
    // The test controller scales the limit down: far above the count.
    sampler.setAttribute (ModulatorSampler::VoiceLimit, 256.0f, dispatch::dontSendNotification);

    constexpr int chord = 12;
    int fewestHeld = chord;

    const auto play = [&] (int rounds) { return playCountedChords (sampler, rounds, chord, fewestHeld); };

    const auto counts = countStreamingRounds (play, 3);
    EXPECT_GT (counts.peak, 0.01f);
    EXPECT_EQ (fewestHeld, chord) << "every note of the chord plays until released";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (counts.heap, 0) << "heap operations while the added voices play";
    EXPECT_EQ (counts.locks, 0) << "blocking lock calls while the added voices play";
}

// The same raise from 8 to 24 voices with voice effects that keep state per
// voice (a velocity-tracking filter, harmonic bells, an oversampled shaper
// with a bias): the loading thread makes their states for the new voices,
// and chords of 12 notes, the voices past the first 8 included, render
// without a heap call or a blocking wait.
TEST (RealTimeSafetyThreads, VoicesAddedByARaisedVoiceAmountRunTheirVoiceEffectsOffTheHeap)
{
    const auto folder = test::makeTemporaryFolder ("realtimevoiceeffects");
    const auto wav = test::writeAudioFile (folder.getChildFile ("ramp.wav"), test::makeRampAudio (2, 60000));

    test::TreeTestController mc;

    ModulatorSampler sampler (&mc, "Sampler", 8);
    sampler.getGainChain()->getHandler()->add (new test::TestEnvelope (&mc, "Hold", 8, Modulation::GainMode), nullptr);

    auto* filter = new PolyFilterEffect (&mc, "Filter", 8);
    filter->setAttribute (PolyFilterEffect::Frequency, 1200.0f, dispatch::dontSendNotification);
    dynamic_cast<ModulatorChain*> (filter->getChildProcessor (PolyFilterEffect::FrequencyChain))
        ->getHandler()
        ->add (new VelocityModulator (&mc, "Vel", 8, Modulation::GainMode), nullptr);
    auto* harmonics = new HarmonicFilter (&mc, "Harmonics", 8);
    harmonics->setAttribute (BaseHarmonicFilter::NumFilterBands, 3.0f, dispatch::dontSendNotification);
    auto* shaper = new PolyshapeFX (&mc, "Shaper", 8);
    shaper->setAttribute (PolyshapeFX::Oversampling, 1.0f, dispatch::dontSendNotification);
    shaper->setAttribute (PolyshapeFX::Bias, 0.2f, dispatch::dontSendNotification);

    for (auto* e : std::initializer_list<EffectProcessor*> { filter, harmonics, shaper })
        sampler.getEffectChain()->getHandler()->add (e, nullptr);

    sampler.setAttribute (ModulatorSampler::PreloadSize, 2048.0f, dispatch::dontSendNotification);
    sampler.prepareToPlay (44100.0, 512);

    juce::ValueTree map ("samplemap");
    map.appendChild (streamedSampleNode (wav, 1), nullptr);
    sampler.getSampleMap()->load (map);
    ASSERT_EQ (sampler.getNumSounds(), 1);
    test::startEngine (mc);

    sampler.setAttribute (ModulatorSampler::VoiceAmount, 24.0f, dispatch::dontSendNotification);
    auto& guard = mc.getKillStateHandler();
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        guard.checkBeforeBlock();
        return voiceCountUnderLock (sampler) == 24 && guard.getState() == MainController::KillStateHandler::KillState::Running;
    })) << "the voices of the raised amount made";
    sampler.setAttribute (ModulatorSampler::VoiceLimit, 256.0f, dispatch::dontSendNotification);

    ASSERT_EQ (harmonics->getNumVoiceBanks(), 24);
    ASSERT_EQ (filter->getPolyBank().getNumVoices(), 24);

    constexpr int chord = 12;
    int fewestHeld = chord;

    const auto play = [&] (int rounds) { return playCountedChords (sampler, rounds, chord, fewestHeld); };

    const auto counts = countStreamingRounds (play, 3);
    EXPECT_GT (counts.peak, 0.01f);
    EXPECT_EQ (fewestHeld, chord) << "every note of the chord plays until released";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (counts.heap, 0) << "heap operations while the added voices and their effects play";
    EXPECT_EQ (counts.locks, 0) << "blocking lock calls while the added voices and their effects play";
}

// When the memory for a grown voice count is not there, every modulator kind
// that needs some answers false (nothing thrown, nothing written out of
// bounds), and its commit keeps the count it had; a chain needs none. A later
// growth with memory works, and the last voice starts off the heap.
TEST (RealTimeSafety, AVoiceCountGrownWithoutMemoryKeepsTheCountItHad)
{
    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation functions: nothing fails";

    test::TreeTestController mc;

    struct Kind
    {
        const char* name;
        std::function<Modulator*()> make;
        bool needsMemory;
    };

    for (const auto& kind : { Kind { "chain", [&]() -> Modulator* { return new ModulatorChain (&mc, "Chain", 8, Modulation::GainMode, nullptr); }, false },
                              Kind { "AHDSR", [&]() -> Modulator* { return new AhdsrEnvelope (&mc, "Env", 8, Modulation::GainMode); }, true },
                              Kind { "velocity", [&]() -> Modulator* { return new VelocityModulator (&mc, "Vel", 8, Modulation::GainMode); }, true } })
    {
        SCOPED_TRACE (kind.name);
        std::unique_ptr<Modulator> m (kind.make());
        auto* voices = dynamic_cast<VoiceModulation*> (m.get());
        ASSERT_NE (voices, nullptr);

        auto prepared = true, threw = false;
        test::starveHeapUntilFree (1u << 30);

        try
        {
            prepared = m->prepareVoiceStates (200);
        }
        catch (...)
        {
            threw = true;
        }

        test::endHeapStarvation();
        EXPECT_FALSE (threw);
        EXPECT_EQ (prepared, ! kind.needsMemory);

        m->commitVoiceStates();
        EXPECT_EQ (voices->getNumVoices(), kind.needsMemory ? 8 : 200);

        ASSERT_TRUE (m->prepareVoiceStates (200));
        m->commitVoiceStates();
        ASSERT_EQ (voices->getNumVoices(), 200);

        {
            ScopedCounting counting;
            const auto before = test::getHeapOperationCount();
            voices->startVoice (199);
            EXPECT_EQ (test::getHeapOperationCount(), before) << "heap calls when the last voice starts";
        }

        if (auto* env = dynamic_cast<EnvelopeModulator*> (m.get()))
            EXPECT_TRUE (env->isPlaying (199));
    }
}

// A sampler of 8 voices whose notes the test envelope holds, with preloads
// of 2048 samples, prepared for blocks of 512 at 44.1 kHz.
struct HeldSampler
{
    HeldSampler()
    {
        sampler.getGainChain()->getHandler()->add (new test::TestEnvelope (&mc, "Hold", 8, Modulation::GainMode), nullptr);
        sampler.setAttribute (ModulatorSampler::PreloadSize, 2048.0f, dispatch::dontSendNotification);
        sampler.prepareToPlay (44100.0, 512);
    }

    test::TreeTestController mc;
    ModulatorSampler sampler { &mc, "Sampler", 8 };
};

// A logging run checks every block a sampler voice streams: material with
// a sample beyond +-32 every 500 samples makes the checks record clicks on
// the rendering thread, into the logger's fixed queues, without a heap call
// or a blocking wait.
TEST (RealTimeSafetyThreads, ALoggingRunChecksTheSamplersVoicesOffTheHeap)
{
    const auto folder = test::makeTemporaryFolder ("realtimesamplerlog");
    auto audio = test::makeRampAudio (2, 60000);

    for (int i = 250; i < audio.getNumSamples(); i += 500)
        audio.setSample (i % 1000 == 250 ? 0 : 1, i, 40.0f);

    const auto wav = test::writeAudioFile (folder.getChildFile ("clicks.wav"), audio);

    HeldSampler held;
    auto& mc = held.mc;
    auto& sampler = held.sampler;

    juce::ValueTree map ("samplemap");
    auto s = streamedSampleNode (wav, 1);
    // The voice's gain keeps the synth's own check of its sum quiet.
    s.setProperty ("Volume", -24, nullptr);
    map.appendChild (s, nullptr);
    sampler.getSampleMap()->load (map);
    ASSERT_EQ (sampler.getNumSounds(), 1);
    test::startEngine (mc);

    auto& logger = mc.getDebugLogger();
    DebugLogger::getLogFolder().deleteRecursively();
    logger.startLogging();
    logger.timerCallback();

    const auto play = makeSamplerNoteRounds (sampler, false);

    const auto counts = countStreamingRounds (play, 2);
    EXPECT_GT (counts.peak, 0.0f);
    EXPECT_TRUE (logger.isLogging());

    logger.timerCallback();
    const auto text = logger.getCurrentLogFile().loadFileAsString();
    logger.stopLogging();
    EXPECT_GT (countOf (text, "### ClickLeft\n"), 5);
    EXPECT_GT (countOf (text, "### ClickRight\n"), 5);
    // A busy machine may add performance warnings of its own.
    EXPECT_GE (countOf (text, "- Location: `Sampler::SampleRendering`  \n"), countOf (text, "### Click"));

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (counts.heap, 0) << "heap operations while the checks record";
    EXPECT_EQ (counts.locks, 0) << "blocking lock calls while the checks record";
}

// A harness preset file as the product's processor (its tree edited first
// when asked), prepared at the material's rate; null when the file is not
// read.
static std::unique_ptr<FrontendProcessor> createHarnessProcessor (const juce::File& file,
                                                                  const std::function<void (juce::ValueTree&)>& edit = {})
{
    juce::ValueTree preset;
    const auto result = JsonTree::readFile (file, "Processor", preset);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();

    if (result.failed())
        return nullptr;

    if (edit)
        edit (preset);

    auto processor = test::createProcessorWithPreset ([&] (juce::ValueTree& p) { p = preset; });
    processor->prepareToPlay (test::HarnessSampler::sampleRate, 512);
    return processor;
}

// Two prepared instances of the harness's sampler preset (the earlier one
// plays before the later one's first note, see renderUntilTheNewInstanceRuns)
// and the later one's sampler; the later one goes first.
struct HarnessInstances
{
    std::unique_ptr<FrontendProcessor> earlier, loaded;
    ModulatorSampler* sampler = nullptr;

    bool haveOneSound() const { return earlier != nullptr && sampler != nullptr && sampler->getNumSounds() == 1; }
};

static HarnessInstances createHarnessInstances()
{
    HarnessInstances h;
    h.earlier = createHarnessProcessor (test::HarnessSampler::presetFile());
    h.loaded = createHarnessProcessor (test::HarnessSampler::presetFile());

    if (h.loaded != nullptr)
        h.sampler = dynamic_cast<ModulatorSampler*> (h.loaded->getRootChain()->getChildSynth (0));

    return h;
}

// On the calling (audio) thread: the earlier instance plays a note for 20
// blocks (this thread has added jobs to a pool before), then the new one
// renders until its engine runs, as a host's first blocks do (no notes yet).
// Whether it runs.
static bool renderUntilTheNewInstanceRuns (FrontendProcessor& earlier, FrontendProcessor& loaded)
{
    for (int i = 0; i < 20; ++i)
    {
        test::waitFor ([&] { return ! samplerLoadsPending (*dynamic_cast<ModulatorSampler*> (earlier.getRootChain()->getChildSynth (0))); });
        HostBlock b (512, 0.0f);

        if (i == 0)
            b.noteOn (0, test::HarnessSampler::rootNote);

        earlier.processBlock (b.audio, b.midi);
    }

    auto& guard = loaded.getKillStateHandler();

    for (int i = 0; i < 20000 && guard.getState() != MainController::KillStateHandler::KillState::Running; ++i)
    {
        HostBlock b (512, 0.0f);
        loaded.processBlock (b.audio, b.midi);
        juce::Thread::yield();
    }

    return guard.getState() == MainController::KillStateHandler::KillState::Running;
}


// Block i of a held root note: on at the start of every twentieth block,
// off ten blocks later.
static void addRootNoteOfTwentyBlocks (int block, HostBlock& b)
{
    if (block % 20 == 0)
        b.noteOn (0, test::HarnessSampler::rootNote);
    else if (block % 20 == 10)
        b.noteOff (0, test::HarnessSampler::rootNote);
}

// A harness preset edit that gives its script processor this script: the
// lines before the callbacks, onNoteOn with the given body and the other
// callbacks empty.
static std::function<void (juce::ValueTree&)> withNoteOnScript (const juce::String& before, const juce::String& onNoteOn)
{
    const auto script = before + "function onNoteOn()\n{\n" + onNoteOn + "}\n"
                        "function onNoteOff()\n{\n}\nfunction onController()\n{\n}\nfunction onTimer()\n{\n}\n"
                        "function onControl(number, value)\n{\n}\n";

    return [script] (juce::ValueTree& preset)
    {
        std::function<void (juce::ValueTree)> find = [&] (juce::ValueTree t)
        {
            if (t["Type"].toString() == "ScriptProcessor")
                t.setProperty ("Script", script, nullptr);

            for (auto c : t)
                find (c);
        };

        find (preset);
    };
}

// The sampler test preset (tests/frontend/presets/SamplerHarnessSupport.h) through
// the processor as a host plays it: the held root note streams its monolith
// for two seconds (the loading thread refills the buffers between blocks),
// joined half-way by the preset's top key, then both end.
TEST (RealTimeSafetyThreads, TheSamplerPresetStreamsItsMonolithOffTheHeap)
{
    using test::HarnessSampler;
    HarnessSampler::installLibrary ("Realtime Library");

    auto processor = createHarnessProcessor (HarnessSampler::presetFile());
    ASSERT_NE (processor, nullptr);
    auto* sampler = dynamic_cast<ModulatorSampler*> (processor->getRootChain()->getChildSynth (0));
    ASSERT_NE (sampler, nullptr);
    ASSERT_EQ (sampler->getNumSounds(), 1);

    const auto loadsPending = [&] { return samplerLoadsPending (*sampler); };

    // The highest key of the preset's sample (an octave above its root).
    constexpr int topKey = 72;

    const auto play = [&] (int rounds)
    {
        auto peak = 0.0f;

        for (int round = 0; round < rounds; ++round)
        {
            for (int block = 0; block < 200; ++block)
            {
                test::waitFor ([&] { return ! loadsPending(); });

                HostBlock b (block % 3 == 0 ? 512 : 256 + block, 0.0f);

                if (block == 0)
                    b.noteOn (0, HarnessSampler::rootNote);
                else if (block == 90)
                    b.noteOn (0, topKey);
                else if (block == 180)
                {
                    b.noteOff (0, HarnessSampler::rootNote);
                    b.noteOff (0, topKey);
                }

                {
                    ScopedCounting counting;
                    processor->processBlock (b.audio, b.midi);
                }

                peak = juce::jmax (peak, b.audio.getMagnitude (0, b.audio.getNumSamples()));
            }
        }

        return peak;
    };

    const auto counts = countStreamingRounds (play, 2);
    EXPECT_GT (counts.peak, 0.1f);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (counts.heap, 0) << "heap operations while the sampler preset plays";
    EXPECT_EQ (counts.locks, 0) << "blocking lock calls while the sampler preset plays";
}

// The first note of an instance just loaded, on an audio thread that played
// another instance before: the voices' streaming buffers were made, of the
// map's 16-bit type, when the instance was prepared, so the note streams on
// past its preload at the host's pace (no late load ends it) and its blocks
// neither allocate nor wait on the audio thread. The block of the note-on
// is counted apart: every instance has a loading pool of its own, and its
// first job there must find the audio thread's place in that pool's queue
// made already (a place made on the first job costs two heap calls).
TEST (RealTimeSafetyThreads, TheFirstNoteOfAnInstanceJustLoadedStreamsOffTheHeap)
{
    using test::HarnessSampler;
    HarnessSampler::installLibrary ("Realtime Library");

    auto instances = createHarnessInstances();
    ASSERT_TRUE (instances.haveOneSound());
    auto& earlier = instances.earlier;
    auto& loaded = instances.loaded;
    auto* sampler = instances.sampler;

    // 150 blocks of 512: well past the preload, within the sample's length.
    constexpr int numBlocks = 150;
    static_assert (numBlocks * 512 < HarnessSampler::length);
    const auto preload = (int) sampler->getAttribute (ModulatorSampler::PreloadSize);
    ASSERT_LT (preload, numBlocks * 512 / 2) << "the note must stream";

    std::vector<std::unique_ptr<HostBlock>> blocks;

    for (int i = 0; i < numBlocks; ++i)
    {
        blocks.push_back (std::make_unique<HostBlock> (512, 0.0f));

        if (i == 0)
            blocks.back()->noteOn (0, HarnessSampler::rootNote);
    }

    long long heap = -1, locks = -1, firstBlockHeap = -1;
    bool ready = false;
    float lastPeak = 0.0f;
    int activeAtTheEnd = 0;

    std::thread audio ([&]
    {
        // The earlier instance's note: this thread has added jobs to a pool before.
        ready = renderUntilTheNewInstanceRuns (*earlier, *loaded);

        if (! ready)
            return;

        const auto locksBefore = blockingLockCalls.load();
        auto heapBefore = test::getHeapOperationCount();

        for (auto& b : blocks)
        {
            test::waitFor ([&] { return ! samplerLoadsPending (*sampler); });

            {
                ScopedCounting counting;
                loaded->processBlock (b->audio, b->midi);
            }

            if (b == blocks.front())
            {
                firstBlockHeap = (long long) (test::getHeapOperationCount() - heapBefore);
                heapBefore = test::getHeapOperationCount();
            }
        }

        heap = (long long) (test::getHeapOperationCount() - heapBefore);
        locks = (long long) (blockingLockCalls.load() - locksBefore);
        lastPeak = blocks.back()->audio.getMagnitude (0, 512);
        activeAtTheEnd = sampler->getNumActiveVoices();
    });

    audio.join();
    ASSERT_TRUE (ready) << "the new instance's engine did not start";
    EXPECT_GT (blocks.front()->audio.getMagnitude (0, 512), 0.0f) << "the first note sounds in its block";
    EXPECT_EQ (activeAtTheEnd, 1) << "the note ended (a late load?)";
    EXPECT_GT (lastPeak, 0.01f) << "the note is silent after its preload";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (firstBlockHeap, 0) << "heap operations in the note-on's block";
    EXPECT_EQ (heap, 0) << "heap operations in the first note's blocks after its start";
    EXPECT_EQ (locks, 0) << "blocking lock calls in the first note's blocks";
}

// The sampler preset rendered offline by a second instance, whose sound
// takes its preload from the first instance's decode (its reader has read
// nothing): a real-time instance makes no decoder's state ahead; the host
// preparing it offline after it loaded in real time, or its sounds loaded
// while it is offline, make the state off the audio thread; a switch to
// offline the sampler only learns on the audio thread streams the first
// load through the loading thread, which makes it there. The render
// thread's blocks, the note's start and its reads past the preload, make
// no heap call.
TEST (RealTimeSafetyThreads, AnOfflineRenderOfAMonolithMakesItsDecoderStatesOffTheAudioThread)
{
    using test::HarnessSampler;
    HarnessSampler::installLibrary ("Realtime Library");

    enum class Offline
    {
        preparedAfterLoading,
        whileLoading,
        learntOnTheAudioThread
    };

    for (const auto how : { Offline::preparedAfterLoading, Offline::whileLoading, Offline::learntOnTheAudioThread })
    {
        SCOPED_TRACE (how == Offline::preparedAfterLoading ? "prepared offline after loading in real time"
                      : how == Offline::whileLoading       ? "sounds loaded while offline"
                                                           : "offline learnt on the audio thread only");

        auto instances = createHarnessInstances();
        ASSERT_TRUE (instances.haveOneSound());
        auto& earlier = instances.earlier;
        auto& loaded = instances.loaded;
        auto* sampler = instances.sampler;

        const auto sample = [&] { return sampler->getSamplerSound (0)->getMicSample (0); };
        ASSERT_NE (sample(), nullptr);
        EXPECT_FALSE (sample()->readsWithoutAllocating()) << "a real-time instance made a decoder's state ahead";

        loaded->setNonRealtime (true);

        if (how == Offline::preparedAfterLoading)
        {
            loaded->prepareToPlay (HarnessSampler::sampleRate, 512);
        }
        else if (how == Offline::whileLoading)
        {
            const auto map = sampler->getSampleMap()->getValueTree().createCopy();
            sampler->getSampleMap()->load (map);
            ASSERT_EQ (sampler->getNumSounds(), 1);
        }

        EXPECT_EQ (sample()->readsWithoutAllocating(), how != Offline::learntOnTheAudioThread)
            << "whether the decoder's state was made ahead";

        constexpr int numBlocks = 150;
        static_assert (numBlocks * 512 < HarnessSampler::length);
        ASSERT_LT ((int) sampler->getAttribute (ModulatorSampler::PreloadSize), numBlocks * 512 / 2) << "the note must stream";

        std::vector<std::unique_ptr<HostBlock>> blocks;

        for (int i = 0; i < numBlocks; ++i)
        {
            blocks.push_back (std::make_unique<HostBlock> (512, 0.0f));

            if (i == 0)
                blocks.back()->noteOn (0, HarnessSampler::rootNote);
        }

        long long heap = -1;
        bool ready = false;
        float lastPeak = 0.0f;

        std::thread render ([&]
        {
            // The earlier instance's note: this thread has added jobs to a
            // pool before.
            ready = renderUntilTheNewInstanceRuns (*earlier, *loaded);

            if (! ready)
                return;

            const auto heapBefore = test::getHeapOperationCount();

            for (auto& b : blocks)
            {
                test::waitFor ([&] { return ! samplerLoadsPending (*sampler); });
                ScopedCounting counting;
                loaded->processBlock (b->audio, b->midi);
            }

            heap = (long long) (test::getHeapOperationCount() - heapBefore);
            lastPeak = blocks.back()->audio.getMagnitude (0, 512);
        });

        render.join();
        ASSERT_TRUE (ready) << "the instance's engine did not start";
        EXPECT_GT (lastPeak, 0.01f) << "the note is silent after its preload";
        EXPECT_TRUE (sample()->readsWithoutAllocating()) << "the reads past the preload made no decoder's state";

        if (! CORVANE_COUNTING_HOOKS)
            GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

        EXPECT_EQ (heap, 0) << "heap operations of the offline blocks";
    }
}

// The sampler preset purged in real time, then un-purged while the host
// renders offline: the un-purge reloads the preload and makes the
// monolith's decoder state on the loading thread, so that the first
// offline block after it, the note-on's, plays the sample's own samples
// (reading on past the preload on the render thread) without a heap call.
TEST (RealTimeSafetyThreads, TheFirstOfflineBlockAfterAnUnpurgePlaysTheSampleOffTheHeap)
{
    using test::HarnessSampler;
    HarnessSampler::installLibrary ("Realtime Library");

    auto instances = createHarnessInstances();
    ASSERT_TRUE (instances.haveOneSound());
    auto& earlier = instances.earlier;
    auto& loaded = instances.loaded;
    auto* sampler = instances.sampler;

    const auto sample = [&] { return sampler->getSamplerSound (0)->getMicSample (0); };
    auto& guard = loaded->getKillStateHandler();

    HostBlock first (512, 0.0f);
    first.noteOn (0, HarnessSampler::rootNote);
    long long heap = -1;
    std::atomic<bool> ready { false }, playNote { false }, stop { false };

    // The host's thread: empty blocks (the purge steps run between them)
    // until the note's block is wanted, which is counted.
    std::thread render ([&]
    {
        if (! renderUntilTheNewInstanceRuns (*earlier, *loaded))
            return;

        ready.store (true);

        while (! playNote.load() && ! stop.load())
        {
            HostBlock b (512, 0.0f);
            loaded->processBlock (b.audio, b.midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        if (stop.load())
            return;

        const auto heapBefore = test::getHeapOperationCount();

        {
            ScopedCounting counting;
            loaded->processBlock (first.audio, first.midi);
        }

        heap = (long long) (test::getHeapOperationCount() - heapBefore);
    });

    const auto settled = [&] (const std::function<bool()>& done)
    {
        return test::waitFor ([&]
        {
            return guard.getNumTickets() == 0 && guard.getState() == MainController::KillStateHandler::KillState::Running
                   && ! loaded->getSampleManager().isPreloading() && done();
        }, 20000);
    };

    const auto started = test::waitFor ([&] { return ready.load(); }, 20000);
    auto purged = false, unpurged = false, madeAhead = false;

    if (started)
    {
        sampler->setAttribute (ModulatorSampler::Purged, 1.0f, dispatch::dontSendNotification);
        purged = settled ([&] { return sampler->isPurged() && sample()->getPreloadBuffer().getNumSamples() == 0; });
    }

    if (purged)
    {
        loaded->setNonRealtime (true);
        sampler->setAttribute (ModulatorSampler::Purged, 0.0f, dispatch::dontSendNotification);
        unpurged = settled ([&] { return ! sampler->isPurged() && sample()->getPreloadBuffer().getNumSamples() > 0; });
        madeAhead = sample()->readsWithoutAllocating();
    }

    if (unpurged)
        playNote.store (true);
    else
        stop.store (true);

    render.join();
    ASSERT_TRUE (started) << "the instance's engine did not start";
    ASSERT_TRUE (purged) << "the purge did not end";
    ASSERT_TRUE (unpurged) << "the un-purge did not end";
    EXPECT_TRUE (madeAhead) << "the un-purge made no decoder's state";
    EXPECT_GT (first.audio.getMagnitude (0, 512), 0.01f) << "the first block after the un-purge is silent";

    // The block is the sample's start: from the first sounding sample on,
    // both channels within one 16-bit step of the source's (aligned at the
    // source's first sounding sample).
    const auto source = HarnessSampler::material();
    const auto& left = source.mics[0][0];
    const auto& right = source.mics[0][1];
    int sourceOnset = 0, onset = 0;

    while (sourceOnset < (int) left.size() && left[(size_t) sourceOnset] == 0 && right[(size_t) sourceOnset] == 0)
        ++sourceOnset;

    while (onset < 512 && first.audio.getSample (0, onset) == 0.0f && first.audio.getSample (1, onset) == 0.0f)
        ++onset;

    ASSERT_LT (onset, 256) << "the block sounds late";

    for (int i = 0; onset + i < 512; ++i)
    {
        const auto l = (double) left[(size_t) (sourceOnset + i)], r = (double) right[(size_t) (sourceOnset + i)];

        if (std::abs (first.audio.getSample (0, onset + i) * 32768.0 - l) > 1.0 || std::abs (first.audio.getSample (1, onset + i) * 32768.0 - r) > 1.0)
        {
            ADD_FAILURE() << "the block differs from the sample at " << i << ": " << first.audio.getSample (0, onset + i) * 32768.0 << ", "
                          << first.audio.getSample (1, onset + i) * 32768.0 << " instead of " << l << ", " << r;
            break;
        }
    }

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (heap, 0) << "heap operations in the first offline block after the un-purge";
}

// The scripted sampler preset with a note callback that steers the groups
// through the "Sampler" object, a refused group included (no misuse sink
// listens): the calls write the sampler's group state on the audio thread
// without a heap call or a blocking lock.
TEST (RealTimeSafetyThreads, SamplerGroupCallsInANoteCallbackNeitherAllocateNorWait)
{
    using test::HarnessSampler;
    HarnessSampler::installLibrary ("Realtime Script Library");

    const auto setScript = withNoteOnScript ("Sampler.enableRoundRobin(false);\n",
                                             "    Sampler.setActiveGroup(1);\n"
                                             "    Sampler.setMultiGroupIndex(1, true);\n"
                                             "    Sampler.getRRGroupsForMessage(60, 100);\n"
                                             "    Sampler.setActiveGroup(99);\n"
                                             "    Sampler.setMultiGroupIndex(-1, false);\n"
                                             "    Sampler.setActiveGroup(1);\n");

    auto processor = createHarnessProcessor (juce::File (CORVANE_SOURCE_DIR "/tools/data/test-sampler-script.json"), setScript);
    ASSERT_NE (processor, nullptr);
    auto* sampler = dynamic_cast<ModulatorSampler*> (processor->getRootChain()->getChildSynth (0));
    ASSERT_NE (sampler, nullptr);
    ASSERT_EQ (sampler->getNumSounds(), 1);

    const auto loadsPending = [&] { return samplerLoadsPending (*sampler); };

    const auto play = [&] (int rounds)
    {
        auto peak = 0.0f;

        for (int round = 0; round < rounds; ++round)
        {
            for (int block = 0; block < 60; ++block)
            {
                test::waitFor ([&] { return ! loadsPending(); });

                HostBlock b (512, 0.0f);
                addRootNoteOfTwentyBlocks (block, b);

                {
                    ScopedCounting counting;
                    processor->processBlock (b.audio, b.midi);
                }

                peak = juce::jmax (peak, b.audio.getMagnitude (0, b.audio.getNumSamples()));
            }
        }

        return peak;
    };

    const auto counts = countStreamingRounds (play, 2);
    EXPECT_GT (counts.peak, 0.1f) << "the note played";
    EXPECT_FALSE (sampler->isRoundRobinEnabled()) << "the script ran";
    EXPECT_EQ (sampler->getCurrentRRGroup(), 1);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (counts.heap, 0) << "heap operations while the note callback steers the groups";
    EXPECT_EQ (counts.locks, 0) << "blocking lock calls while the note callback steers the groups";
}

TEST (RealTimeSafetyThreads, LazilyLoadedMicPositionsNeitherAllocateNorWait)
{
    // A sampler of two mic positions in lazy mode: every note is of a sound
    // not loaded yet, so its voice hands the load to its job, waits and then
    // starts both positions.
    constexpr int numSounds = 15;
    const auto folder = test::makeTemporaryFolder ("realtimemultimic");

    HeldSampler held;
    auto& mc = held.mc;
    auto& sampler = held.sampler;

    juce::ValueTree map ("samplemap");
    map.setProperty ("MicPositions", "Close;Room;", nullptr);

    for (int n = 0; n < numSounds; ++n)
    {
        juce::ValueTree s ("sample");
        s.setProperty ("Root", 36 + n, nullptr);
        s.setProperty ("LoKey", 36 + n, nullptr);
        s.setProperty ("HiKey", 36 + n, nullptr);
        s.setProperty ("HiVel", 127, nullptr);
        s.setProperty ("RRGroup", 1, nullptr);

        for (int m = 0; m < 2; ++m)
        {
            const auto name = "s" + juce::String (n) + "m" + juce::String (m) + ".wav";
            juce::ValueTree file ("file");
            file.setProperty ("FileName", test::writeAudioFile (folder.getChildFile (name), test::makeRampAudio (2, 30000)).getFullPathName(), nullptr);
            s.appendChild (file, nullptr);
        }

        map.appendChild (s, nullptr);
    }

    sampler.getSampleMap()->load (map);
    ASSERT_EQ (sampler.getNumSounds(), numSounds);
    sampler.setAttribute (ModulatorSampler::Purged, 2.0f, dispatch::dontSendNotification);
    ASSERT_TRUE (test::pumpUntil ([&] { return sampler.isLazyLoading() && ! sampler.hasPendingSampleJobs(); }));
    ASSERT_EQ (sampler.getSamplerSound (0)->getMicSample (1)->getPreloadBuffer().getNumSamples(), 0);
    test::startEngine (mc);

    juce::AudioSampleBuffer out (2, 512);
    VantorEventBuffer events;

    const auto busy = [&]
    {
        for (int i = 0; i < sampler.getNumVoices(); ++i)
        {
            auto* v = dynamic_cast<MultiMicModulatorSamplerVoice*> (sampler.getVoiceUnlocked (i));

            if (auto* job = v->getLazyLoadJob(); job != nullptr && (job->isQueued() || job->isRunning()))
                return true;

            for (int p = 0; p < v->getNumPositions(); ++p)
                if (v->getPositionVoice (p).getLoader().isLoadPending())
                    return true;
        }

        return false;
    };

    int nextSound = 0;

    const auto play = [&] (int rounds)
    {
        auto sounding = 0.0f;

        for (int round = 0; round < rounds; ++round)
        {
            for (int block = 0; block < 40; ++block)
            {
                // The voice's job loads before its next block.
                test::waitFor ([&] { return ! busy(); });

                events.clear();
                const auto id = (std::uint16_t) (round * 100 + block + 1);

                if (block % 8 == 0)
                    events.addEvent (test::noteOnAt (36 + nextSound, id, 0));
                else if (block % 8 == 5)
                    events.addEvent (test::noteOffAt (36 + nextSound++, (std::uint16_t) (id - 5), 0));

                out.clear();
                ScopedCounting counting;
                sampler.renderNextBlockWithModulators (out, events);
                sounding = juce::jmax (sounding, out.getMagnitude (0, 512));
            }
        }

        return sounding;
    };

    const auto counts = countStreamingRounds (play, 2);
    EXPECT_GT (counts.peak, 0.01f);
    EXPECT_EQ (nextSound, numSounds);
    EXPECT_GT (sampler.getSamplerSound (numSounds - 1)->getMicSample (1)->getPreloadBuffer().getNumSamples(), 0);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (counts.heap, 0) << "heap operations while lazily loaded positions play";
    EXPECT_EQ (counts.locks, 0) << "blocking lock calls while lazily loaded positions play";
}

TEST (RealTimeSafety, TimeStretchingNeitherAllocatesNorWaits)
{
    timestretch_holder holder (true);
    holder.prepare (2, 44100.0);
    holder.setResampleRatio (1.0, nullptr, 0);

    std::vector<float> in (2048), left (512), right (512);

    for (size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin ((float) i * 0.05f);

    const float* inputs[2] = { in.data(), in.data() };
    float* outputs[2] = { left.data(), right.data() };

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();

    {
        ScopedCounting counting;

        // Blocks at several stretch ratios, and the engine switched between
        // one and two channels (a mono sound after a stereo one).
        for (int block = 0; block < 40; ++block)
        {
            if (block == 20)
                holder.getEngine()->prepareToPlay (1, 44100.0);
            if (block == 30)
                holder.getEngine()->prepareToPlay (2, 44100.0);

            holder.setTransposeSemitones (block % 5 - 2.0, 0.0);
            holder.process (inputs, 256 + 128 * (block % 8), outputs, 512);
        }
    }

    EXPECT_GT (juce::FloatVectorOperations::findMaximum (left.data(), 512), 0.1f);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (test::getHeapOperationCount() - heap, 0) << "heap operations while stretching";
    EXPECT_EQ (blockingLockCalls.load() - locks, 0) << "blocking lock calls while stretching";
}

// Notes of samples that hold nothing to play: a file that exists but is no
// audio (its rate was never read) and an audio file without samples. The
// voice stays silent and the rendering thread neither allocates, waits nor
// looks at the file, at any of the notes.
TEST (RealTimeSafetyThreads, NotesOfAnUnreadableOrEmptySampleTouchNoFile)
{
    const auto folder = test::makeTemporaryFolder ("realtime");
    const auto unreadable = folder.getChildFile ("noise.wav");
    ASSERT_TRUE (unreadable.replaceWithText ("this is no audio file"));
    const auto empty = test::writeAudioFile (folder.getChildFile ("empty.wav"), juce::AudioBuffer<float> (2, 0));

    StreamingSamplerSoundPool soundPool;
    SampleThreadPool pool;

    for (const auto& file : { unreadable, empty })
    {
        SCOPED_TRACE (file.getFileName());
        StreamingSamplerSound::Ptr sound (new StreamingSamplerSound (file.getFullPathName(), &soundPool));

        try
        {
            sound->checkFileReference();
            sound->setPreloadSize (2048);
        }
        catch (const StreamingSamplerSound::LoadingError&)
        {
        }

        sound->closeFileHandle();
        test::VoiceOwner owner (&pool, true);

        const auto heap = test::getHeapOperationCount();
        const auto locks = blockingLockCalls.load();
        const auto files = test::getFileCallCount();
        auto peak = 0.0f;

        std::thread audio ([&]
        {
            ScopedCounting counting;

            for (int note = 0; note < 8; ++note)
            {
                owner.start (sound.get(), 60 + note, 60);

                if (owner.isActive())
                    peak = juce::jmax (peak, owner.render (512).getMagnitude (0, 512));

                owner.voice.stopNote (0.0f, false);
            }
        });

        audio.join();
        EXPECT_EQ (peak, 0.0f);

        if (! CORVANE_COUNTING_HOOKS)
            GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

        EXPECT_EQ (test::getHeapOperationCount() - heap, 0) << "heap operations at the notes";
        EXPECT_EQ (blockingLockCalls.load() - locks, 0) << "blocking lock calls at the notes";
        EXPECT_EQ (test::getFileCallCount() - files, 0) << "file calls at the notes";
    }
}

// The scripted sampler preset with a note callback that loads a sample map
// by its absolute path: the audio thread looks at no file (it asked whether
// the file exists there); the check goes with the load to the loading
// thread, which names the missing file on the console.
TEST (RealTimeSafetyThreads, ASampleMapLoadedByItsPathInANoteCallbackReadsNoFileOnTheAudioThread)
{
    using test::HarnessSampler;
    HarnessSampler::installLibrary ("Realtime Map Library");

    const auto missing = test::testHome().getChildFile ("Maps").getChildFile ("Missing Map.xml").getFullPathName();

    const auto setScript = withNoteOnScript ("", "    Sampler.loadSampleMap(\"" + missing + "\");\n");

    auto processor = createHarnessProcessor (juce::File (CORVANE_SOURCE_DIR "/tools/data/test-sampler-script.json"), setScript);
    ASSERT_NE (processor, nullptr);

    const auto before = test::getFileCallCount();

    // The host's audio thread (the message thread never counts as one).
    std::thread host ([&]
    {
        for (int block = 0; block < 40; ++block)
        {
            HostBlock b (512, 0.0f);
            addRootNoteOfTwentyBlocks (block, b);

            ScopedCounting counting;
            processor->processBlock (b.audio, b.midi);
        }
    });

    host.join();
    const auto fileCalls = test::getFileCallCount() - before;
    const auto console = [&] { return processor->getConsoleHandler().getConsoleData().getAllContent(); };
    EXPECT_TRUE (test::pumpUntil ([&] { return console().contains ("is not valid") && console().contains ("Missing Map.xml"); }, 10000))
        << "the loading thread never named the missing map: " << console();

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation functions: nothing is counted";

    EXPECT_EQ (fileCalls, 0) << "file calls on the audio thread while the note callback loads a map by its path";
}

} // namespace
} // namespace vantor

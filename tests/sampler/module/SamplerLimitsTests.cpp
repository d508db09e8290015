// The sampler at its limits: stored sizes and lengths from outside, and the
// top of the pitch range of a streamed sample.

#include "tests/frontend/threads/EngineThreadsSupport.h"
#include "tests/sampler/module/MemoryBudget.h"
#include "tests/sampler/module/SamplerTestSupport.h"
#include "tests/sampler/streaming/StreamingTestSupport.h"

#include "sampler/vlac/VantorLosslessAudioFormat.h"

#include <gtest/gtest.h>

namespace vantor::test
{

namespace
{

// The index of the first occurrence of the four bytes in the data.
size_t findChunk (const juce::MemoryBlock& data, const char* id)
{
    const auto* bytes = static_cast<const char*> (data.getData());

    for (size_t i = 0; i + 4 <= data.getSize(); ++i)
        if (std::memcmp (bytes + i, id, 4) == 0)
            return i;

    ADD_FAILURE() << "no " << id << " chunk";
    return 0;
}

// A mono 16-bit WAV or AIFF file of the audio whose header claims the given
// number of samples. The file as written (with a true header) is kept as
// the reference.
juce::File writeClaimingFile (const juce::File& file, const juce::AudioSampleBuffer& audio, juce::uint32 claimedSamples,
                              const juce::File& reference)
{
    const auto aiff = file.hasFileExtension ("aif;aiff");
    std::unique_ptr<juce::AudioFormat> format;

    if (aiff)
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    reference.deleteFile();

    {
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (reference.createOutputStream().release(), 44100.0, 1, 16, {}, 0));
        EXPECT_NE (writer, nullptr);

        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    juce::MemoryBlock data;
    reference.loadFileAsData (data);
    auto* bytes = static_cast<char*> (data.getData());
    const auto dataBytes = claimedSamples * 2u;

    if (aiff)
    {
        // COMM: id, size, channels, frames; SSND: id, size (its offset and
        // block size words and the data).
        const auto comm = findChunk (data, "COMM");
        const auto ssnd = findChunk (data, "SSND");
        const auto frames = juce::ByteOrder::swapIfLittleEndian (claimedSamples);
        const auto ssndSize = juce::ByteOrder::swapIfLittleEndian (dataBytes + 8u);
        std::memcpy (bytes + comm + 10, &frames, 4);
        std::memcpy (bytes + ssnd + 4, &ssndSize, 4);
    }
    else
    {
        const auto chunk = findChunk (data, "data");
        const auto size = juce::ByteOrder::swapIfBigEndian (dataBytes);
        std::memcpy (bytes + chunk + 4, &size, 4);
    }

    file.replaceWithData (data.getData(), data.getSize());
    return file;
}

} // namespace

// The tests wait for the sample-loading thread's loads.
struct SamplerLimitsThreads : public SamplerFixture
{
    ModulatorSamplerVoice* voice (int i) const { return dynamic_cast<ModulatorSamplerVoice*> (sampler->getVoiceUnlocked (i)); }

    bool loadsPending() const
    {
        for (int i = 0; i < sampler->getNumVoices(); ++i)
            if (auto* v = voice (i); v != nullptr && v->getStreamingVoice().getLoader().isLoadPending())
                return true;

        return false;
    }

    // One block of 512 once the voices' loads are done (a loading thread
    // that keeps pace).
    juce::AudioSampleBuffer renderStreamed (std::initializer_list<VantorEvent> events = {})
    {
        EXPECT_TRUE (pumpUntil ([this] { return ! loadsPending(); })) << "a load still pending";
        return renderBlock (*sampler, 512, events);
    }

    // A structural change while the engine runs is done on the loading
    // thread with the voices killed: the engine runs again once it is done.
    bool waitUntilRunning()
    {
        auto& guard = mc.getKillStateHandler();

        return pumpUntil ([&guard]
        {
            guard.checkBeforeBlock();
            return guard.getState() == MainController::KillStateHandler::KillState::Running;
        });
    }

    // The one voice that plays (null when none or several do).
    ModulatorSamplerVoice* playingVoice() const
    {
        ModulatorSamplerVoice* found = nullptr;

        for (int i = 0; i < sampler->getNumVoices(); ++i)
        {
            if (auto* v = voice (i); v != nullptr && v->isActive() && ! v->isBeingKilled())
            {
                if (found != nullptr)
                    return nullptr;

                found = v;
            }
        }

        return found;
    }

    std::uint16_t nextId = 1;
};

// Their parts run in a child process under a memory budget.
using SamplerBudgetThreads = SamplerLimitsThreads;

//==============================================================================
// A stored buffer size of 2^24 samples would give every voice 256 MB of
// streaming buffers (4 GB at 16 voices): it is lowered to the largest
// buffer size before any buffer is sized, and the preset plays.
TEST_F (SamplerBudgetThreads, APresetWithAHugeBufferSizePlaysWithinOneGigabyte)
{
    expectWithinMemoryBudget (oneGigabyte, [this]() -> juce::String
    {
        sampler->getSampleMap()->load (mapOf ({ sampleTree (path ("long.wav"), 0, 96) }));

        // The sampler's own state (its chains keep the fixture's envelope).
        auto preset = sampler->exportAsValueTree();
        preset.removeChild (preset.getChildWithName ("ChildProcessors"), nullptr);
        preset.setProperty ("BufferSize", 16777216.0, nullptr);
        preset.setProperty ("VoiceAmount", 16, nullptr);

        if (! preset.getChildWithName ("samplemap").isValid())
            return "the preset holds no map";

        sampler->restoreFromValueTree (preset);

        if (! waitUntilRunning())
            return "the restore did not finish";

        if (sampler->getAttribute (ModulatorSampler::BufferSize) != (float) ModulatorSampler::maxBufferSize || sampler->getNumVoices() != 16)
            return "the preset restored a buffer size of " + juce::String (sampler->getAttribute (ModulatorSampler::BufferSize))
                   + " for " + juce::String (sampler->getNumVoices()) + " voices";

        for (int i = 0; i < sampler->getNumVoices(); ++i)
            if (const auto size = voice (i)->getStreamingVoice().getLoader().getActualBufferSize(); size != ModulatorSampler::maxBufferSize)
                return "voice " + juce::String (i) + " streams through buffers of " + juce::String (size) + " samples";

        if (sampler->getMemoryUsage() >= oneGigabyte)
            return "the sampler counts " + juce::String (sampler->getMemoryUsage()) + " bytes";

        startEngine (mc);
        auto peak = renderStreamed ({ noteOnAt (60, nextId++, 0) }).getMagnitude (0, 512);

        // On beyond the preload, through the streaming buffers.
        for (int b = 0; b < 30; ++b)
            peak = juce::jmax (peak, renderStreamed().getMagnitude (0, 512));

        return peak > 0.1f && numPlayingVoices() == 1 ? juce::String() : "the note did not play (peak " + juce::String (peak) + ")";
    });
}

//==============================================================================
// A length claimed beyond the file (a monolith entry's "MonolithLength", a
// WAV or AIFF header) would size the whole-sample preload and the played
// range: 1,500,000,000 samples over a 20,000-sample file (and a stored
// sample end there too). Only what the file holds loads, and the sound
// plays that length, wholly in memory and streamed.
TEST_F (SamplerBudgetThreads, ALengthClaimedBeyondTheFileLoadsAndPlaysOnlyWhatTheFileHolds)
{
    constexpr int fileLength = 20000;
    constexpr juce::uint32 claimed = 1500000000u;

    // An upper-case ".WAV" is read without a map (the plain reader only).
    for (const juce::String kind : { "monolith", "wav", "aiff", "WAV" })
    {
        SCOPED_TRACE (kind);

        expectWithinMemoryBudget (oneGigabyte, [&]() -> juce::String
        {
            juce::ValueTree map;
            juce::AudioSampleBuffer reference;

            if (kind == "monolith")
            {
                const auto samples = mc.getSampleManager().getProjectHandler().getSubDirectory (FileHandlerBase::Samples);
                samples.createDirectory();
                auto set = writeMonolithSet (samples, "Claims", { makeMonolithSample (1, 2, fileLength, 3) }, 0);
                map = set.map;

                auto s = map.getChild (0);
                s.setProperty ("MonolithLength", (juce::int64) claimed, nullptr);

                for (const auto& [id, value] : { std::pair<const char*, int> { "Root", 60 }, { "LoKey", 0 }, { "HiKey", 96 }, { "HiVel", 127 }, { "RRGroup", 1 } })
                    s.setProperty (id, value, nullptr);

                // The file in whole blocks, as its own reader gives it.
                vlac::VantorLosslessAudioFormat format;
                std::unique_ptr<juce::AudioFormatReader> r (format.createReaderFor (set.files[0].createInputStream().release(), true));

                if (r == nullptr)
                    return "the monolith cannot be read";

                reference.setSize ((int) r->numChannels, (int) r->lengthInSamples);
                r->read (&reference, 0, reference.getNumSamples(), 0, true, true);
            }
            else
            {
                const auto file = writeClaimingFile (folder.getChildFile ("claims." + kind), makeRampAudio (1, fileLength), claimed,
                                                     folder.getChildFile ("reference." + kind));
                reference = readWholeFile (folder.getChildFile ("reference." + kind));
                map = mapOf ({ sampleTree (file.getFullPathName(), 0, 96) });
            }

            // A stored range claims the same length: it is clamped to the
            // file's.
            map.getChild (0).setProperty ("SampleEnd", (juce::int64) claimed, nullptr);

            const auto held = reference.getNumSamples();

            if (held < fileLength || held >= fileLength + 4096)
                return "the reference holds " + juce::String (held) + " samples";

            // The whole sample from the map's first load on.
            if (! callOnSampleLoadingThread (mc, [&] { sampler->setAttribute (ModulatorSampler::PreloadSize, -1.0f, dispatch::dontSendNotification); }))
                return "the preload size was not set";

            try
            {
                sampler->getSampleMap()->load (map);
            }
            catch (const StreamingSamplerSound::LoadingError& e)
            {
                return "the map's load failed: " + e.fileName + ": " + e.errorDescription;
            }

            if (sampler->getNumSounds() != 1)
                return "the map did not load";

            if (const auto status = mc.getSampleManager().getStatusText(); status.contains ("Preload error"))
                return "the map's load failed: " + status;

            for (const auto preload : { -1, 8192 })
            {
                const juce::String what = preload < 0 ? "whole: " : "streamed: ";

                if (! callOnSampleLoadingThread (mc, [&] { sampler->setAttribute (ModulatorSampler::PreloadSize, (float) preload, dispatch::dontSendNotification); }))
                    return what + "the preload size was not set";

                if (! sampler->preloadAllSounds())
                    return what + "the preload failed: " + mc.getSampleManager().getStatusText();

                auto* mic = sampler->getSamplerSound (0)->getMicSample (0);

                if (mic->getSampleLength() != held || mic->getFileAccess().getSampleLength() != held)
                    return what + "the sound is " + juce::String (mic->getSampleLength()) + " samples long, the file holds " + juce::String (held);

                if (preload < 0 && (! mic->hasEntireSampleLoaded() || mic->getPreloadBuffer().getNumSamples() != held))
                    return what + "the preload holds " + juce::String (mic->getPreloadBuffer().getNumSamples()) + " samples";

                // Displays and analyses read the same length.
                if (const auto r = mic->getFileAccess().createUserInterfaceReader(); r == nullptr || r->lengthInSamples != held)
                    return what + "the interface's reader is " + juce::String (r != nullptr ? r->lengthInSamples : -1) + " samples long";

                if (! waitUntilRunning())
                    return what + "the engine did not run again";

                // At the root, block b plays the file's samples from 512 b on,
                // until the block in which the file ends.
                const auto numBlocks = (held + 511) / 512;

                for (int b = 0; b < numBlocks; ++b)
                {
                    const auto out = b == 0 ? renderStreamed ({ noteOnAt (60, nextId++, 0) }) : renderStreamed();

                    for (int k = 0; k < 512; ++k)
                    {
                        const auto i = 512 * b + k;
                        const auto expected = i < held ? reference.getSample (0, i) : 0.0f;

                        if (std::abs (out.getSample (0, k) - expected) > 1.0e-4f)
                            return what + "sample " + juce::String (i) + " is " + juce::String (out.getSample (0, k)) + ", not " + juce::String (expected);
                    }

                    if ((numPlayingVoices() == 1) != (b < numBlocks - 1))
                        return what + "after block " + juce::String (b) + " of " + juce::String (numBlocks) + ", " + juce::String (numPlayingVoices()) + " voices play";
                }
            }

            return {};
        });
    }
}

//==============================================================================
// At the top of a sample's pitch range: a key 36 semitones above the root
// plays at ratio 8 (16 for a sample recorded at twice the sampler's rate),
// and pitch modulation on top of it (half to a whole octave, changing
// within each block) stays at the step the shared buffer was sized for: 8
// for a streamed sample, the top key's step with its 20 % margin (in whole
// samples of a block) for one wholly in memory. Every sample of every block
// is the source at that step (none of a block is left silent, the position
// does not drift), and the shared buffer the module sized is never grown
// while it plays.
TEST_F (SamplerLimitsThreads, TheTopKeyAndPitchModulationPastItPlayEveryBlockWholeAtTheirLargestStep)
{
    auto* pitch = new TestTimeVariantModulator (&mc, "Up", Modulation::PitchMode);
    pitch->setBipolar (false);
    pitch->setIntensity (1.0f);
    pitch->source = [] (int i) { return 0.5f + 0.5f * (float) (i % 64) / 63.0f; };
    sampler->getPitchChain()->getHandler()->add (pitch, nullptr);

    // A longer ramp at twice the sampler's rate, for the larger steps.
    writeAudioFile (folder.getChildFile ("fast.wav"), makeRampAudio (2, 100000), 88200.0);

    struct Case
    {
        const char* name;
        const char* file;
        bool wholeSample;
        double topStep, modulatedStep;
    };

    const Case cases[] = {
        { "streamed", "long.wav", false, 8.0, 8.0 },
        { "wholly in memory", "long.wav", true, 8.0, 8.0 },
        { "wholly in memory at twice the rate", "fast.wav", true, 16.0, std::round (512 * 16 * 1.2) / 512 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (callOnSampleLoadingThread (mc, [&] {
            sampler->setAttribute (ModulatorSampler::PreloadSize, c.wholeSample ? -1.0f : 8192.0f, dispatch::dontSendNotification);
        }));

        // The top key is 36 semitones above the root.
        sampler->getSampleMap()->load (mapOf ({ sampleTree (path (c.file), 0, 96) }));
        ASSERT_TRUE (waitUntilRunning());
        ASSERT_EQ (sampler->getSamplerSound (0)->getMicSample (0)->hasEntireSampleLoaded(), c.wholeSample);
        const auto sharedSize = sampler->getTemporaryVoiceBuffer().getNumSamples();

        for (const auto modulated : { false, true })
        {
            SCOPED_TRACE (modulated ? "pitch modulation past the top key" : "the top key");
            pitch->setBypassed (! modulated);
            startEngine (mc);

            const auto step = modulated ? c.modulatedStep : c.topStep;
            const auto id = nextId++;
            auto start = 0.0;

            // Nine blocks of 512, short of the file's end at every step.
            for (int b = 0; b < 9; ++b)
            {
                const auto out = b == 0 ? renderStreamed ({ noteOnAt (96, id, 0) }) : renderStreamed();

                // The modulation fades in over the note's first samples
                // (from the top key's step up to the limit).
                const auto fadingIn = b == 0 && step > c.topStep;

                for (int k = 0; k < 512 && ! fadingIn; ++k)
                {
                    // The ramp (i % 10007) / 20000 between its samples (a
                    // position next to the saw's wrap is rounded as a float).
                    const auto x = start + step * k;
                    const auto i = (int) x;
                    const auto f = (float) (x - i);
                    const auto expected = f * (float) ((i + 1) % 10007) / 20000.0f + (1.0f - f) * (float) (i % 10007) / 20000.0f;
                    ASSERT_NEAR (out.getSample (0, k), expected, i % 10007 == 10006 ? 1.0e-3f : 1.0e-5f) << "block " << b << ", sample " << k;
                }

                auto* v = playingVoice();
                ASSERT_NE (v, nullptr) << "block " << b;
                const auto uptime = v->getStreamingVoice().getUptime();

                if (fadingIn)
                {
                    EXPECT_GT (uptime, 512 * c.topStep);
                    EXPECT_LE (uptime, 512 * step);
                }
                else
                {
                    EXPECT_DOUBLE_EQ (uptime, start + step * 512) << "block " << b;
                }

                start = uptime;
            }

            renderBlock (*sampler, 512, { noteOffAt (96, id, 0) });
            ASSERT_TRUE (pumpUntil ([&] { renderBlock (*sampler, 512); return numPlayingVoices() == 0; }));
            EXPECT_EQ (sampler->getTemporaryVoiceBuffer().getNumSamples(), sharedSize) << "the shared buffer grew while the note played";
        }
    }
}

} // namespace vantor::test

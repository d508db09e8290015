// The cost of one streaming voice: a stereo float WAV sample streamed from a
// 2048-sample preload through 4096-sample buffers (the real loading thread)
// and rendered in blocks of 512 at pitch ratio 1 and 1.5 (argument: ratio x
// 1000). Items are output frames: 1 / items per second is the cost per
// voice-frame. The sample loops, so the note never ends; the time spent
// waiting for the loading thread is not counted.

#include "sampler/streaming/StreamingSamplerVoice.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <thread>

namespace
{

using namespace vantor;

struct StreamedSample
{
    StreamedSample()
    {
        const auto length = 441000;
        juce::AudioSampleBuffer audio (2, length);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                audio.setSample (c, i, 0.5f * std::sin ((float) i * (0.01f + 0.002f * (float) c)));

        file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("voice-bench", ".wav");
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), 44100.0, 2, 32, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, length);
        writer.reset();

        sound = new StreamingSamplerSound (file.getFullPathName(), &soundPool);
        sound->checkFileReference();
        sound->setPreloadSize (2048);
        sound->setLoopStart (1000);
        sound->setLoopEnd (length - 1000);
        sound->setLoopEnabled (true);
    }

    ~StreamedSample()
    {
        sound = nullptr;
        file.deleteFile();
    }

    juce::File file;
    StreamingSamplerSoundPool soundPool;
    StreamingSamplerSound::Ptr sound;
};

void streamingVoice (benchmark::State& state)
{
    const auto ratio = (double) state.range (0) / 1000.0;
    constexpr int blockSize = 512;

    StreamedSample sample;
    SampleThreadPool pool;
    StreamingSamplerVoice voice (&pool);
    vlac::VlacSampleBuffer temp (true, 2, 0);
    juce::AudioSampleBuffer stretch, output (2, blockSize);

    voice.prepareToPlay (44100.0, blockSize);
    voice.setBufferSize (4096);
    StreamingSamplerVoice::prepareSharedBuffers (temp, stretch, blockSize, StreamingSamplerVoice::maximumPitchRatio);
    voice.setTemporaryVoiceBuffer (&temp, &stretch);
    voice.setPitchFactor (60, 60, sample.sound.get(), ratio);
    voice.startNote (60, 1.0f, sample.sound.get(), 8192);

    for (auto _ : state)
    {
        if (voice.getLoader().isLoadPending())
        {
            state.PauseTiming();

            while (voice.getLoader().isLoadPending())
                std::this_thread::yield();

            state.ResumeTiming();
        }

        voice.setSamplesToRead (blockSize * voice.getUptimeDelta());
        voice.renderNextBlock (output, 0, blockSize);
        benchmark::DoNotOptimize (output.getReadPointer (0));
    }

    if (! voice.isVoiceActiveNow())
        state.SkipWithError ("the voice ended");

    voice.stopNote (0.0f, false);
    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
}

} // namespace

BENCHMARK (streamingVoice)->Arg (1000)->Arg (1500);

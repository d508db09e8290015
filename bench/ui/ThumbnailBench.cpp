// The audio thumbnail's reduction: 1,000,000 stereo samples into a
// 1000-pixel thumbnail (both channels reduced and fitted on the calling
// thread, as for small material), beside JUCE's AudioThumbnail building its
// cache from the same buffer (512 source samples per thumbnail sample, its
// default resolution). "samples_per_second" is the source samples of both
// channels per second of each.

#include "ui/data/VariantBuffer.h"
#include "ui/views/audio/VantorAudioThumbnail.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <benchmark/benchmark.h>

#include <limits>

namespace
{

constexpr int numSamples = 1000000;

juce::AudioSampleBuffer stereoNoise()
{
    juce::AudioSampleBuffer b (2, numSamples);
    juce::Random r (11);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, (r.nextFloat() * 2.0f - 1.0f) * (float) std::sin (i * 0.0001));

    return b;
}

void setRate (benchmark::State& state)
{
    state.counters["samples_per_second"] = benchmark::Counter (2.0 * numSamples, benchmark::Counter::kIsIterationInvariantRate);
}

void thumbnailReduction (benchmark::State& state)
{
    auto source = stereoNoise();
    vantor::VantorAudioThumbnail th;
    th.setSize (1000, 150);

    auto options = th.getRenderOptions();
    options.multithreadThreshold = std::numeric_limits<int>::max();
    th.setRenderOptions (options);

    const juce::var left (new vantor::VariantBuffer (source.getWritePointer (0), numSamples));
    const juce::var right (new vantor::VariantBuffer (source.getWritePointer (1), numSamples));
    th.setBuffer (44100.0, left, right);

    for (auto _ : state)
    {
        th.rebuild (true);
        benchmark::DoNotOptimize (th.getLeftWaveform().getBounds());
    }

    setRate (state);
}

void juceThumbnailCache (benchmark::State& state)
{
    auto source = stereoNoise();
    juce::AudioFormatManager formats;
    juce::AudioThumbnailCache cache (1);

    for (auto _ : state)
    {
        juce::AudioThumbnail th (512, formats, cache);
        th.reset (2, 44100.0, numSamples);
        th.addBlock (0, source, 0, numSamples);
        benchmark::DoNotOptimize (th.getApproximatePeak());
    }

    setRate (state);
}

} // namespace

BENCHMARK (thumbnailReduction)->Unit (benchmark::kMillisecond);
BENCHMARK (juceThumbnailCache)->Unit (benchmark::kMillisecond);

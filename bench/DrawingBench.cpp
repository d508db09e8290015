// Image effects of script drawing: Stack Blur of a 1024 x 768 ARGB image at
// a small and a large radius (its cost per pixel does not grow with the
// radius, so the two figures should be about equal), and one blend of a
// 512 x 512 ARGB image onto another per blend mode (argument: the mode
// index).

#include "ui/drawing/ImagePostEffects.h"

#include <benchmark/benchmark.h>

namespace
{

using namespace vantor;

juce::Image randomImage (int w, int h, juce::int64 seed)
{
    juce::Image image (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
    juce::Random random (seed);
    juce::Image::BitmapData d (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                d.getPixelPointer (x, y)[c] = (juce::uint8) random.nextInt (256);

    return image;
}

void stackBlurImage (benchmark::State& state)
{
    const int radius = (int) state.range (0);
    auto image = randomImage (1024, 768, 1);

    for (auto _ : state)
    {
        stackBlur (image, radius);
        benchmark::DoNotOptimize (image.getPixelData());
    }

    state.SetItemsProcessed (state.iterations() * 1024 * 768);
    state.counters["radius"] = radius;
}

BENCHMARK (stackBlurImage)->Arg (4)->Arg (200)->Unit (benchmark::kMillisecond);

void blendMode (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    const auto source = randomImage (512, 512, 2);
    const auto original = randomImage (512, 512, 3);
    auto destination = original.createCopy();

    for (auto _ : state)
    {
        blendImages (destination, source, mode, 0.7f, {});
        benchmark::DoNotOptimize (destination.getPixelData());
    }

    state.SetItemsProcessed (state.iterations() * 512 * 512);
    state.SetLabel (getImageBlendModeNames()[mode].toString().toStdString());
}

BENCHMARK (blendMode)->DenseRange (0, 24)->Unit (benchmark::kMicrosecond);

} // namespace

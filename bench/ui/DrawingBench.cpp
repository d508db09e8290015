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

//==============================================================================
// A paint routine of 200 script graphics calls (fills, outlines, text,
// paths, a layer with a blur): recorded and published, then replayed into a
// 400 x 300 panel.

#include "scripting/graphics/GraphicsObject.h"
#include "scripting/graphics/PathObject.h"

namespace
{

juce::var benchArray (std::initializer_list<juce::var> values)
{
    juce::Array<juce::var> a;

    for (const auto& v : values)
        a.add (v);

    return a;
}

void recordPaintRoutine (ScriptingObjects::GraphicsObject& g, const juce::var& path)
{
    g.fillAll ("0xFF202020");

    for (int i = 0; i < 39; ++i)
    {
        const auto x = (i % 8) * 50, y = (i / 8) * 60;
        const auto area = benchArray ({ x, y, 45, 40 });
        g.setColour ("0xFF80A0FF");
        g.fillRoundedRectangle (area, 4.0);
        g.drawAlignedText ("Label", area, "centred");
        g.fillPath (path, area);
        g.drawLine (x, x + 40, y, y + 40, 1.0);
    }

    g.beginLayer (false);
    g.fillEllipse (benchArray ({ 100, 100, 80, 60 }));
    g.gaussianBlur (4);
    g.endLayer();
}

void graphicsObjectPaintRoutine (benchmark::State& state)
{
    const bool replay = state.range (0) != 0;
    juce::ReferenceCountedObjectPtr<ScriptingObjects::GraphicsObject> g (new ScriptingObjects::GraphicsObject (nullptr, nullptr));

    auto* pathObject = new ScriptingObjects::PathObject (nullptr);
    pathObject->getPath().addStar ({ 0, 0 }, 5, 3.0f, 8.0f);
    const juce::var path (pathObject);

    juce::Image image (juce::Image::ARGB, 400, 300, true, juce::SoftwareImageType());
    recordPaintRoutine (*g, path);
    g->getDrawHandler().flushDrawActions();

    for (auto _ : state)
    {
        if (replay)
        {
            juce::Graphics context (image);
            DrawActions::Handler::Iterator (&g->getDrawHandler()).render (context, nullptr);
        }
        else
        {
            recordPaintRoutine (*g, path);
            g->getDrawHandler().flushDrawActions();
        }
    }

    state.SetLabel (replay ? "replay" : "record");
}

} // namespace

// 0: record and publish the 200 calls; 1: replay them.
BENCHMARK (graphicsObjectPaintRoutine)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

// The product's start-up with a library list of banners of many sizes and
// counts (tests/support/files/BannerLibraries.h: every second banner a library's,
// the others its instrument's, each library open): per case the time of
// the instance's creation (the product's onInit included: startup_ms),
// the time until, with the editor made, every banner in the list is drawn
// or stands in as "ImageNotFound" (banners_ms), the heap's peak above what it held before
// (peak_heap_mb, sampled every 2 ms through mallinfo2), and what the
// decoded banners hold (decoded_mb). Banners of at most a million pixels
// are decoded at once; larger ones after their first paint, reduced to
// twice their row's width, off the script thread. The banner files are
// written once per size, outside the timing.
//
// Run: build/bench/corvane_bench --benchmark_filter=productBanners

#include "core/files/FrontendHandler.h"
#include "frontend/processor/FrontendProcessor.h"
#include "project/EmbeddedProject.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/content/components/displays/ScriptPanel.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/support/files/BannerLibraries.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

using Clock = std::chrono::steady_clock;

size_t heapInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The heap's peak while it runs, sampled on a thread of its own.
class HeapPeak
{
public:
    HeapPeak() : before (heapInUse()), peak (before)
    {
        sampler = std::thread ([this]
        {
            while (! done.load())
            {
                auto now = heapInUse();
                auto seen = peak.load();

                while (now > seen && ! peak.compare_exchange_weak (seen, now)) {}

                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        });
    }

    ~HeapPeak() { stop(); }

    double stop()
    {
        if (sampler.joinable())
        {
            done.store (true);
            sampler.join();
        }

        return (double) (peak.load() - juce::jmin (before, peak.load())) / (1024.0 * 1024.0);
    }

private:
    const size_t before;
    std::atomic<size_t> peak;
    std::atomic<bool> done { false };
    std::thread sampler;
};

// Whether every banner row that shows has its picture drawn, or stands in.
bool bannersSettled (vantor::FrontendProcessor& processor, double& decodedMb)
{
    auto* script = processor.findInterfaceScriptProcessor();
    auto* content = script != nullptr ? script->getScriptingContent() : nullptr;

    if (content == nullptr)
        return true;

    decodedMb = (double) content->getDeferredImages().getBudget().getUsed() / (1024.0 * 1024.0);

    for (int i = 0; i < content->getNumComponents(); ++i)
    {
        auto* panel = dynamic_cast<vantor::ScriptingApi::Content::ScriptPanel*> (content->getComponent (i));

        if (panel == nullptr || ! (bool) panel->getPropertyByName ("visible"))
            continue;

        const auto name = panel->getName().toString();

        if (! name.startsWith ("iLibPanel") && ! name.startsWith ("iInstPanel"))
            continue;

        const auto image = panel->getDataObject()["image"].toString();

        if (image.isNotEmpty() && panel->isImageLoaded (image) && ! panel->getLoadedImage (image).isValid())
            return false;
    }

    return true;
}

void productBanners (benchmark::State& state)
{
    const auto width = (int) state.range (0), height = (int) state.range (1), count = (int) state.range (2);
    const auto appData = vantor::FrontendHandler::getAppDataDirectory();
    double startupMs = 0.0, bannersMs = 0.0, peakMb = 0.0, decodedMb = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        appData.deleteRecursively();
        appData.createDirectory();
        const auto libraries = appData.getSiblingFile ("Bench Library Folder");
        libraries.createDirectory();
        appData.getChildFile ("LinkWindows").replaceWithText (libraries.getFullPathName());

        if (! vantor::test::writeBannerLibraries (appData, width, height, count, 0x20C040))
        {
            state.SkipWithError ("the banners could not be written");
            return;
        }

        state.ResumeTiming();

        HeapPeak heap;
        const auto start = Clock::now();
        std::unique_ptr<vantor::FrontendProcessor> processor (vantor::FrontendProcessor::create (vantor::EmbeddedProject::open()));
        const auto started = Clock::now();

        // The banners are asked for where the list is drawn: with the
        // editor made, as a host opens it (no window needed).
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        const auto deadline = started + std::chrono::seconds (120);

        while (Clock::now() < deadline && ! bannersSettled (*processor, decodedMb))
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        const auto settled = Clock::now();
        peakMb = heap.stop();

        state.PauseTiming();

        if (! bannersSettled (*processor, decodedMb))
            state.SkipWithError ("the banners were not drawn within 120 s");

        editor.reset();
        processor.reset();
        state.ResumeTiming();

        startupMs += std::chrono::duration<double, std::milli> (started - start).count();
        bannersMs += std::chrono::duration<double, std::milli> (settled - start).count();
    }

    const auto n = (double) state.iterations();
    state.counters["startup_ms"] = startupMs / n;
    state.counters["banners_ms"] = bannersMs / n;
    state.counters["peak_heap_mb"] = peakMb;
    state.counters["decoded_mb"] = decodedMb;
}

} // namespace

BENCHMARK (productBanners)
    ->ArgNames ({ "width", "height", "count" })
    ->Args ({ 424, 216, 24 })
    ->Args ({ 2048, 1024, 24 })
    ->Args ({ 4096, 2048, 24 })
    ->Args ({ 8192, 8192, 8 })
    ->Args ({ 8192, 8192, 24 })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

// The preset browser's refreshes on the message thread with 5,000 presets in
// 50 category folders (5 banks of 10 categories, 100 presets each), the
// disk cache warm: searchRefresh is the preset column's list read again for
// a search text (every preset below the root tested), timerRefresh the
// 4-second refresh of a one-column browser (every preset below the root
// listed, cleaned and sorted). The target for both is at most 100 ms.

#include "frontend/presets/UserPresetHandler.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "ui/presets/PresetBrowser.h"

#include <benchmark/benchmark.h>

namespace
{

struct BrowserFixture
{
    BrowserFixture()
    {
        processor = vantor::test::createProcessorWithoutInterface();
        root = processor->getUserPresetHandler().getUserPresetFolder();
        root.deleteRecursively();

        for (int bank = 0; bank < 5; ++bank)
        {
            for (int category = 0; category < 10; ++category)
            {
                const auto folder = root.getChildFile ("Bank " + juce::String (bank)).getChildFile ("Category " + juce::String (category));
                folder.createDirectory();

                for (int i = 0; i < 100; ++i)
                    folder.getChildFile ((i % 10 == 0 ? "Sky " : "Pad ") + juce::String (i) + ".preset")
                        .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset Version=\"1.0.0\" Tags=\"Warm\"/>\n");
            }
        }
    }

    ~BrowserFixture() { root.deleteRecursively(); }

    std::unique_ptr<vantor::FrontendProcessor> processor;
    juce::File root;
};

// Times one refresh of the browser's preset column per iteration.
template <typename Refresh>
void timeRefreshes (benchmark::State& state, vantor::PresetBrowserColumn& column, Refresh&& refresh)
{
    refresh();

    for (auto _ : state)
    {
        refresh();
        benchmark::DoNotOptimize (column.getModel().getNumRows());
    }

    state.counters["rows"] = column.getModel().getNumRows();
}

void searchRefresh (benchmark::State& state)
{
    BrowserFixture f;
    vantor::PresetBrowser browser (f.processor.get());
    browser.getSearchBar().getInputLabel().setText ("Sky", juce::sendNotificationSync);
    auto& column = *browser.getColumn (2);
    timeRefreshes (state, column, [&] { column.refreshList(); });
}

void timerRefresh (benchmark::State& state)
{
    BrowserFixture f;
    vantor::PresetBrowser browser (f.processor.get());
    vantor::PresetBrowser::Options o;
    o.numColumns = 1;
    browser.setOptions (o);
    auto& column = *browser.getColumn (2);
    timeRefreshes (state, column, [&] { column.timerCallback(); });
}

} // namespace

BENCHMARK (searchRefresh)->Unit (benchmark::kMillisecond);
BENCHMARK (timerRefresh)->Unit (benchmark::kMillisecond);

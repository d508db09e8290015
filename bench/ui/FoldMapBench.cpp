// The fold map's rebuild, which runs after every change of the document's
// fold ranges: over 20,000 top-level functions (80,000 lines), and over the
// same functions inside one namespace.

#include "editor/mcl/panels/FoldMap.h"
#include "editor/mcl/tokens/Languages.h"

#include <benchmark/benchmark.h>

namespace
{

// Leaves `createFoldRanges` to the base class, so the ranges under test come from its builder; the
// overrides are stubs.
struct CLike : public mcl::LanguageManager
{
    juce::CodeTokeniser* createTokeniser() override { return nullptr; }
    juce::Identifier getLanguageIdentifier() const override { return "BenchFoldMap"; }
    void rewriteBookmarkTitle (juce::String&) override {}
    void registerTokenProviders (mcl::TokenCollection*) override {}
};

juce::String manyFunctions()
{
    juce::String text;

    for (int i = 0; i < 20000; ++i)
        text << "void f" << i << "()\n{\n    return;\n}\n";

    return text;
}

juce::String oneNamespace()
{
    return "namespace audio\n{\n" + manyFunctions() + "}\n";
}

void foldMapRebuild (benchmark::State& state, juce::String (*makeText)())
{
    juce::CodeDocument code;
    code.replaceAllContent (makeText());
    mcl::TextDocument doc (code, juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain), 1.5f);
    // The ranges are built once, before the loop, so the time per iteration holds the map's
    // rebuild without the scan of the text. The temporary language ends with this statement, while
    // the ranges stay with `doc`.
    doc.getFoldRanges().setRanges (CLike().createFoldRanges (code));
    mcl::FoldMap map (doc);
    map.setSize (300, 600);
    state.counters["lines"] = code.getNumLines();

    for (auto _ : state)
    {
        map.rebuild();
        benchmark::DoNotOptimize (map.getItems().size());
    }
}

void foldMapRebuild20000Functions (benchmark::State& state)
{
    foldMapRebuild (state, manyFunctions);
}

void foldMapRebuild20000FunctionsInANamespace (benchmark::State& state)
{
    foldMapRebuild (state, oneNamespace);
}

} // namespace

BENCHMARK (foldMapRebuild20000Functions)->Unit (benchmark::kMillisecond);
BENCHMARK (foldMapRebuild20000FunctionsInANamespace)->Unit (benchmark::kMillisecond);

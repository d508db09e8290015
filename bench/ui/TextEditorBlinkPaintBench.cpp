// The paint a caret blink causes: the code editor repaints the caret's few
// pixels every 50 ms while it has the focus. The text layer reads tokens
// from the first line of the innermost foldable block around the first
// shown row, so inside a long block every such paint reads the block's
// lines above the view. Measured on a 2,001-line script shown near its end
// (row 1,900), once without fold ranges and once inside one block over the
// whole script. Reports microseconds per paint ("flat_us", "in_block_us")
// and "in_block_over_flat".

#include "editor/mcl/editor/TextEditor.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{

using Clock = std::chrono::steady_clock;
constexpr int numLines = 2001;
constexpr int numPaints = 50;

double paintsInside (bool enclosingBlock)
{
    juce::MemoryOutputStream text;
    text << "{\n";

    for (int i = 0; i < numLines; ++i)
        text << "    value = compute (value[" << i << "], \"text\"); // line " << i << "\n";

    text << "}";

    juce::CodeDocument code;
    code.replaceAllContent (text.toString());
    const juce::Font font (juce::Font::getDefaultMonospacedFontName(), 15.0f, juce::Font::plain);
    mcl::TextDocument doc (code, font, 1.33f);

    if (enclosingBlock)
    {
        mcl::FoldableLineRange::List roots;
        roots.add (new mcl::FoldableLineRange (code, { 0, numLines + 1 }));
        doc.getFoldRanges().setRanges (roots);
    }

    mcl::TextEditor editor (doc);
    editor.setSize (800, 600);
    editor.scrollToLineCentred (1900.0f);

    juce::Image image (juce::Image::ARGB, 800, 600, true);
    const auto start = Clock::now();

    for (int i = 0; i < numPaints; ++i)
    {
        juce::Graphics g (image);
        g.reduceClipRegion ({ 100, 300, 4, 20 });
        editor.paint (g);
    }

    return std::chrono::duration<double> (Clock::now() - start).count();
}

void codeEditorBlinkPaint (benchmark::State& state)
{
    double flat = 0.0, inBlock = 0.0;

    for (auto _ : state)
    {
        const auto seconds = paintsInside (true);
        inBlock += seconds;
        state.SetIterationTime (seconds);
        flat += paintsInside (false);
    }

    const auto n = (double) state.iterations() * numPaints;
    state.counters["flat_us"] = 1.0e6 * flat / n;
    state.counters["in_block_us"] = 1.0e6 * inBlock / n;
    state.counters["in_block_over_flat"] = inBlock / flat;
}

} // namespace

BENCHMARK (codeEditorBlinkPaint)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);

// A character typed at many carets of one code document of 100 000 lines
// (`multiCaretKeystroke`, 500 and 1000 carets spread evenly over the lines),
// as the code editor types: one transaction per caret through the text
// document, each moving every caret, then the code document's undo, which
// brings every caret back. Beside it the same insertions and undo on a
// bare juce::CodeDocument of the same text (JUCE's own work: every edit
// moves the starts of all later lines). Reports milliseconds per typed
// character at all carets with its undo ("ours_ms", "juce_ms"),
// "ours_over_juce", and "ours_growth": the time over that of half the
// carets (both sides grow with carets times lines).

#include "editor/mcl/document/TextDocument.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{

using Clock = std::chrono::steady_clock;
constexpr int numLines = 100000;

juce::String numberedLines (int count)
{
    juce::MemoryOutputStream text;

    for (int i = 0; i < count; ++i)
        text << "    value = value + " << i << ";\n";

    return text.toString();
}

struct Typing
{
    Typing (const juce::String& text, int numCarets, const juce::Font& font)
        : carets (numCarets)
    {
        code.replaceAllContent (text);
        code.getUndoManager().clearUndoHistory();
        doc = std::make_unique<mcl::TextDocument> (code, font, 1.33f);

        juce::Array<mcl::Selection> list;

        for (int i = 0; i < carets; ++i)
            list.add (mcl::Selection ({ lineOf (i), 8 }));

        doc->setSelections (list, false);
    }

    int lineOf (int caret) const { return (int) ((long long) caret * numLines / carets); }

    // One character at every caret through transactions, then its undo.
    double typeThroughTransactions()
    {
        const auto start = Clock::now();
        code.getUndoManager().beginNewTransaction();

        for (int i = 0; i < doc->getNumSelections(); ++i)
        {
            mcl::Transaction t;
            t.selection = doc->getSelection (i);
            t.content = "x";
            auto& d = *doc;
            t.on (d, [&d, i] (const mcl::Transaction& r) { d.setSelection (i, mcl::Selection (r.selection.tail), false); })
                ->perform();
        }

        code.getUndoManager().undo();
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    // The same insertions and undo on the bare code document.
    double typeBare (juce::CodeDocument& bare) const
    {
        const auto start = Clock::now();
        bare.getUndoManager().beginNewTransaction();

        for (int i = 0; i < carets; ++i)
            bare.insertText (juce::CodeDocument::Position (bare, lineOf (i), 8), "x");

        bare.getUndoManager().undo();
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    int carets;
    juce::CodeDocument code;
    std::unique_ptr<mcl::TextDocument> doc;
};

void multiCaretKeystroke (benchmark::State& state)
{
    static const auto text = numberedLines (numLines);
    const juce::Font font (juce::Font::getDefaultMonospacedFontName(), 15.0f, juce::Font::plain);
    const auto numCarets = (int) state.range (0);

    Typing ours (text, numCarets, font), half (text, numCarets / 2, font);
    juce::CodeDocument bare;
    bare.replaceAllContent (text);

    double oursTime = 0.0, halfTime = 0.0, bareTime = 0.0;

    for (auto _ : state)
    {
        const auto seconds = ours.typeThroughTransactions();
        oursTime += seconds;
        state.SetIterationTime (seconds);
        halfTime += half.typeThroughTransactions();
        bareTime += ours.typeBare (bare);
    }

    const auto n = (double) state.iterations();
    state.counters["ours_ms"] = 1.0e3 * oursTime / n;
    state.counters["juce_ms"] = 1.0e3 * bareTime / n;
    state.counters["ours_over_juce"] = oursTime / bareTime;
    state.counters["ours_growth"] = oursTime / halfTime;
}

} // namespace

BENCHMARK (multiCaretKeystroke)->Arg (500)->Arg (1000)->UseManualTime()->Unit (benchmark::kMillisecond);

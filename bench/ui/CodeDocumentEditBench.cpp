// One keystroke in the middle of a code document of 50 000 and 100 000
// lines: a character typed into a line (`codeDocumentKeystroke`) and a line
// break (`codeDocumentLineBreak`), each followed by the keystroke's undo.
// The code editor's text document listens to the document and keeps its
// layout entries and line positions in step; beside it the same edits of a
// bare juce::CodeDocument of the same text (JUCE's own work, which every
// edit pays). Reports microseconds per edit of both ("ours_us" with the
// text document, "juce_us" without), "ours_over_juce", "entries_laid_out"
// per edit and "ours_growth": the time over that of the document of half
// the size. A third case pastes 20 000 lines into the middle.

#include "editor/mcl/document/TextDocument.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{

using Clock = std::chrono::steady_clock;

juce::String numberedLines (int count)
{
    // Through a stream: appending to a juce::String measures it each time.
    juce::MemoryOutputStream text;

    for (int i = 0; i < count; ++i)
        text << "    value = value + " << i << ";\n";

    return text.toString();
}

struct Editing
{
    explicit Editing (int numLines)
    {
        code.replaceAllContent (numberedLines (numLines));
        code.getUndoManager().clearUndoHistory();
    }

    // The edit and its undo, in seconds.
    double edit (const juce::String& typed)
    {
        const juce::CodeDocument::Position where (code, code.getNumLines() / 2, 8);
        const auto start = Clock::now();
        code.getUndoManager().beginNewTransaction();
        code.insertText (where, typed);
        code.getUndoManager().undo();
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    juce::CodeDocument code;
};

void run (benchmark::State& state, const juce::String& typed)
{
    const auto numLines = (int) state.range (0);
    const juce::Font font (juce::Font::getDefaultMonospacedFontName(), 15.0f, juce::Font::plain);

    Editing ours (numLines), oursHalf (numLines / 2), bare (numLines);
    mcl::TextDocument doc (ours.code, font, 1.33f);
    mcl::TextDocument docHalf (oursHalf.code, font, 1.33f);
    const auto layoutsBefore = doc.getLayout().layoutCount;

    double oursTime = 0.0, halfTime = 0.0, bareTime = 0.0;

    for (auto _ : state)
    {
        const auto seconds = ours.edit (typed);
        oursTime += seconds;
        state.SetIterationTime (seconds);
        halfTime += oursHalf.edit (typed);
        bareTime += bare.edit (typed);
    }

    const auto n = (double) state.iterations();
    state.counters["ours_us"] = 1.0e6 * oursTime / n;
    state.counters["juce_us"] = 1.0e6 * bareTime / n;
    state.counters["ours_over_juce"] = oursTime / bareTime;
    state.counters["ours_growth"] = oursTime / halfTime;
    // Two edits per iteration: the keystroke and its undo.
    state.counters["entries_laid_out"] = (double) (doc.getLayout().layoutCount - layoutsBefore) / (2.0 * n);
}

void codeDocumentKeystroke (benchmark::State& state) { run (state, "x"); }
void codeDocumentLineBreak (benchmark::State& state) { run (state, "\n"); }

// A paste of 20 000 lines into the middle: the text document's share must
// grow with the size of the document, not with the document times the
// pasted lines.
void codeDocumentPaste (benchmark::State& state)
{
    static const auto pasted = numberedLines (20000);
    run (state, pasted);
}

} // namespace

BENCHMARK (codeDocumentKeystroke)->Arg (50000)->Arg (100000)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (codeDocumentLineBreak)->Arg (50000)->Arg (100000)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (codeDocumentPaste)->Arg (50000)->Arg (100000)->UseManualTime()->Unit (benchmark::kMillisecond);

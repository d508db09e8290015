// Colouring a whole script document of 20 000 and 40 000 lines: the script
// tokeniser in plain reading (`scriptTokeniserPlain`) and with its
// scoped-statement layer (`scriptTokeniserScoped`), beside JUCE's C++
// tokeniser over the same document (the peer: the same token rules with
// C++'s keywords). Reports milliseconds per pass of both ("ours_ms",
// "juce_ms"), "ours_over_juce" and "ours_growth": the time over that of the
// document of half the size (2 for linear time). The markdown source
// tokeniser over a page of the same sizes (`markdownTokeniser`) reports
// "ours_ms" and "ours_growth".

#include "docs/elements/MarkdownCodeTokeniser.h"
#include "editor/tokenisers/JavascriptTokeniser.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{

using Clock = std::chrono::steady_clock;

juce::String scriptLines (int count)
{
    juce::MemoryOutputStream text;

    for (int i = 0; i < count; ++i)
        text << "{ .lock(a" << i << "); var x = Math.round(-" << i << ".5 * 2); /* c */ Console.print(\"v\" + x); }\n";

    return text.toString();
}

juce::String markdownLines (int count)
{
    juce::MemoryOutputStream text;

    for (int i = 0; i < count; ++i)
        text << "# Title " << i << "\nSome **bold** and `code` with [a link](/page" << i << ") here.\n> quote\n";

    return text.toString();
}

double passSeconds (juce::CodeTokeniser& t, juce::CodeDocument& doc)
{
    const auto start = Clock::now();
    juce::CodeDocument::Iterator it (doc);
    const auto end = doc.getNumCharacters();
    int tokens = 0;

    while (it.getPosition() < end && ! it.isEOF())
        tokens += t.readNextToken (it) >= 0 ? 1 : 0;

    benchmark::DoNotOptimize (tokens);
    return std::chrono::duration<double> (Clock::now() - start).count();
}

void runScript (benchmark::State& state, bool scoped)
{
    const auto numLines = (int) state.range (0);
    juce::CodeDocument doc, half;
    doc.replaceAllContent (scriptLines (numLines));
    half.replaceAllContent (scriptLines (numLines / 2));

    vantor::JavascriptTokeniser ours;
    ours.setScopedStatementReading (scoped);
    juce::CPlusPlusCodeTokeniser juceTokeniser;
    double oursTotal = 0, juceTotal = 0, halfTotal = 0;

    for (auto _ : state)
    {
        oursTotal += passSeconds (ours, doc);
        juceTotal += passSeconds (juceTokeniser, doc);
        halfTotal += passSeconds (ours, half);
    }

    const auto n = (double) state.iterations();
    state.counters["ours_ms"] = oursTotal / n * 1000.0;
    state.counters["juce_ms"] = juceTotal / n * 1000.0;
    state.counters["ours_over_juce"] = oursTotal / juceTotal;
    state.counters["ours_growth"] = oursTotal / halfTotal;
}

void scriptTokeniserPlain (benchmark::State& state) { runScript (state, false); }
void scriptTokeniserScoped (benchmark::State& state) { runScript (state, true); }

void markdownTokeniser (benchmark::State& state)
{
    const auto numLines = (int) state.range (0);
    juce::CodeDocument doc, half;
    doc.replaceAllContent (markdownLines (numLines / 3));
    half.replaceAllContent (markdownLines (numLines / 6));
    vantor::MarkdownCodeTokeniser ours;
    double oursTotal = 0, halfTotal = 0;

    for (auto _ : state)
    {
        oursTotal += passSeconds (ours, doc);
        halfTotal += passSeconds (ours, half);
    }

    const auto n = (double) state.iterations();
    state.counters["ours_ms"] = oursTotal / n * 1000.0;
    state.counters["ours_growth"] = oursTotal / halfTotal;
}

} // namespace

BENCHMARK (scriptTokeniserPlain)->Arg (20000)->Arg (40000)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (scriptTokeniserScoped)->Arg (20000)->Arg (40000)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (markdownTokeniser)->Arg (20000)->Arg (40000)->Unit (benchmark::kMillisecond)->Iterations (5);

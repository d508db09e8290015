// The code editor's text analysis on one long line (a minified script or an
// inlined data string of 16 000 and 128 000 characters, all letters, in a
// namespace block): the expression under the mouse at the line's end
// (`expressionOnLongLine`, what every mouse move over the editor asks),
// the enclosing namespace at the line's end (`namespaceOnLongLine`) and
// the selection after a "(...)" insertion closing the line
// (`insertionSelectionOnLongLine`). Reports microseconds per call ("us")
// and "growth": the time over that of the line of an eighth of the length
// (8 for a linear scan; a scan that reaches each character from the line's
// start shows 64).

#include "editor/code/CodeTextAnalysis.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

namespace
{

using Clock = std::chrono::steady_clock;
using vantor::CodeTextAnalysis::Position;

juce::String longLineScript (int length)
{
    juce::MemoryOutputStream text;
    text << "namespace Data\n{\nconst var s = f(";

    for (int i = 0; i < length; ++i)
        text << (juce::juce_wchar) ('a' + i % 26);

    text << ")";
    return text.toString();
}

double microsecondsPerCall (int length, const std::function<void (juce::CodeDocument&)>& call)
{
    juce::CodeDocument document;
    document.replaceAllContent (longLineScript (length));

    constexpr int calls = 3;
    const auto start = Clock::now();

    for (int i = 0; i < calls; ++i)
        call (document);

    return std::chrono::duration<double, std::micro> (Clock::now() - start).count() / calls;
}

void runGrowth (benchmark::State& state, const std::function<void (juce::CodeDocument&)>& call)
{
    const auto length = (int) state.range (0);
    double us = 0.0, small = 0.0;

    for (auto _ : state)
    {
        us = microsecondsPerCall (length, call);
        small = microsecondsPerCall (length / 8, call);
    }

    state.counters["us"] = us;
    state.counters["growth"] = small > 0.0 ? us / small : 0.0;
}

Position lineEnd (juce::CodeDocument& document, int offset)
{
    return { document, document.getNumCharacters() - offset };
}

void expressionOnLongLine (benchmark::State& state)
{
    runGrowth (state, [] (juce::CodeDocument& d)
               { benchmark::DoNotOptimize (vantor::CodeTextAnalysis::expandToExpression (lineEnd (d, 1))); });
}

void namespaceOnLongLine (benchmark::State& state)
{
    runGrowth (state, [] (juce::CodeDocument& d)
               { benchmark::DoNotOptimize (vantor::CodeTextAnalysis::findEnclosingNamespace (lineEnd (d, 1))); });
}

void insertionSelectionOnLongLine (benchmark::State& state)
{
    runGrowth (state, [] (juce::CodeDocument& d)
               { benchmark::DoNotOptimize (vantor::CodeTextAnalysis::getInsertionSelection (lineEnd (d, 0))); });
}

} // namespace

BENCHMARK (expressionOnLongLine)->Arg (128000)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (namespaceOnLongLine)->Arg (128000)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (insertionSelectionOnLongLine)->Arg (128000)->Iterations (1)->Unit (benchmark::kMillisecond);

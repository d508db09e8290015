// Scripts whose size is one big literal or one long run of operators:
// an object literal of 10,000 or 100,000 keys ("var o = { k0: 0, k1: 1, ...
// };", keys in shuffled order) and a run of 1,000 or 10,000 "+" terms
// ("var v = 1 + 1 + ...;"), compiled and run by the engine (pre-pass,
// parse, the top-level code), beside Debian's Duktape running the same text.
// "ours_ms" grows with the text's size, not with its square (100,000 keys
// took 1.46 s when every member searched the ones before; a run of about
// 200 "+" was refused as code nested too deeply). "first_ms" is the
// first compilation of the text in the process, the one whose names are new
// to JUCE's identifier pool; "ours_ms" the mean over every iteration.

#include "scripting/engine/VantorJavascriptEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <random>
#include <vector>

#if CORVANE_HAVE_DUKTAPE
 #include <duktape.h>
#endif

namespace
{

using namespace vantor;

juce::String objectLiteral (int keys)
{
    std::vector<int> order ((size_t) keys);
    std::iota (order.begin(), order.end(), 0);
    std::shuffle (order.begin(), order.end(), std::mt19937 (3));

    juce::MemoryOutputStream out;
    out << "var o = {";

    for (size_t i = 0; i < order.size(); ++i)
        out << (i > 0 ? ", " : " ") << "k" << order[i] << ": " << (int) i;

    out << " };\n";
    return out.toString();
}

juce::String sumRun (int terms)
{
    juce::MemoryOutputStream out;
    out << "var v = 1";

    for (int i = 1; i < terms; ++i)
        out << " + 1";

    out << ";\n";
    return out.toString();
}

void run (benchmark::State& state, const juce::String& text)
{
    double ours = 0.0, theirs = 0.0, first = -1.0;
    bool failed = false;

    for (auto _ : state)
    {
        {
            const auto start = std::chrono::steady_clock::now();
            VantorJavascriptEngine engine (nullptr, nullptr);
            engine.maximumExecutionTime = 600.0;
            failed = failed || engine.executeCode (text, true).failed();
            const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            ours += seconds;

            if (first < 0.0)
                first = seconds;
        }

#if CORVANE_HAVE_DUKTAPE
        const auto start = std::chrono::steady_clock::now();
        auto* ctx = duk_create_heap_default();
        duk_peval_string_noresult (ctx, text.toRawUTF8());
        duk_destroy_heap (ctx);
        theirs += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
#endif
    }

    if (failed)
        state.SkipWithError ("the engine refused the text");

    const auto n = (double) state.iterations();
    state.counters["ours_ms"] = ours / n * 1000.0;
    state.counters["first_ms"] = first * 1000.0;
    state.counters["duktape_ms"] = theirs / n * 1000.0;
    state.counters["ratio"] = theirs > 0.0 ? ours / theirs : 0.0;
}

void objectLiteralKeys (benchmark::State& state) { run (state, objectLiteral ((int) state.range (0))); }
void plusRun (benchmark::State& state) { run (state, sumRun ((int) state.range (0))); }

} // namespace

BENCHMARK (objectLiteralKeys)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (plusRun)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond)->Iterations (3);

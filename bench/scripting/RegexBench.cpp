// Regular expressions over long texts: "(a|b)*c" over 1 MB of "a" followed by
// a "c" (the whole text matches) and without it (no match), through the
// engine's guarded path (scripting/engine/GuardedRegex.h, which hands the
// pattern to the linear-time engine), whether it matches ("matches") and
// the match with its group ("find"), beside the standard library's own
// non-recursive search of the same pattern (std_ms; its recursive search,
// which the groups need, overflows any thread's stack at this length).
// The backtracking path answered "no match" after 140 ms for the matching
// text; the target is a right answer within 50 ms.

#include "scripting/engine/GuardedRegex.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <regex>

namespace
{

using namespace vantor;

void regexOverAMegabyte (benchmark::State& state)
{
    const bool withMatch = state.range (0) != 0;
    const bool groups = state.range (1) != 0;
    const auto text = std::string (1 << 20, 'a') + (withMatch ? "c" : "");
    double ours = 0.0, theirs = 0.0;
    bool right = true;

    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        const GuardedRegex<char> re ("(a|b)*c", false);
        bool found = false;

        if (groups)
        {
            std::vector<GuardedRegex<char>::Group> g;
            right = right && re.find (text, 1, g) == GuardedRegex<char>::Outcome::done;
            found = ! g.empty();
            right = right && (! found || g[0].end == text.size());
        }
        else
        {
            right = right && re.matches (text, false, found) == GuardedRegex<char>::Outcome::done;
        }

        right = right && found == withMatch;
        ours += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        start = std::chrono::steady_clock::now();
        const std::regex library ("[\\s\\S]*(?:(a|b)*c)", std::regex::ECMAScript | std::regex_constants::__polynomial);
        benchmark::DoNotOptimize (std::regex_search (text, library, std::regex_constants::match_continuous));
        theirs += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    if (! right)
        state.SkipWithError ("a wrong answer");

    const auto n = (double) state.iterations();
    state.counters["ours_ms"] = ours / n * 1000.0;
    state.counters["std_ms"] = theirs / n * 1000.0;
    state.counters["ratio"] = theirs > 0.0 ? ours / theirs : 0.0;
}

} // namespace

BENCHMARK (regexOverAMegabyte)
    ->ArgsProduct ({ { 1, 0 }, { 0, 1 } })
    ->ArgNames ({ "withMatch", "find" })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (3);

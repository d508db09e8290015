// How long a block is held by a script that never ends by itself, for each
// shape of endless run of tests/scripting/engine/EndlessRunShapes.h: the
// onNoteOn callback runs on a thread the plug-in counts as audio, with the
// budget of a block of 512 samples at 48 kHz (10.7 ms), 20 times per shape;
// the figure is the worst and the mean time one such callback took until it
// ended with its time-out ("worst_ms", "mean_ms"), beside the budget
// ("budget_ms") and the worst as a multiple of it ("worst_per_budget").

#include "frontend/processor/FrontendProcessor.h"
#include "frontend/threads/KillStateHandler.h"
#include "project/EmbeddedProject.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "tests/scripting/engine/EndlessRunShapes.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

namespace
{

using namespace vantor;

constexpr double budgetMs = 512.0 / 48000.0 * 1000.0;
constexpr int runsPerShape = 20;

void endlessRun (benchmark::State& state)
{
    const auto& shape = test::endlessRunShapes[(size_t) state.range (0)];
    state.SetLabel (shape.name);

    // The plug-in's processor is the controller that tells audio threads
    // from others.
    std::unique_ptr<FrontendProcessor> controller (FrontendProcessor::create (EmbeddedProject::open()));
    VantorJavascriptEngine engine (nullptr, controller.get());
    engine.registerCallbackName ("onNoteOn", 0, budgetMs);
    engine.maximumExecutionTime = 60.0;

    const auto compiled = engine.executeCode (juce::String (test::endlessRunSetup) + "function onNoteOn()\n{\n" + shape.body + "\n}\n", true);

    if (compiled.failed())
    {
        state.SkipWithError (compiled.getErrorMessage().toRawUTF8());
        return;
    }

    double worst = 0.0, total = 0.0;
    auto allTimedOut = true;

    for (auto _ : state)
    {
        std::thread audio ([&]
        {
            controller->getKillStateHandler().registerAudioThread();

            for (int i = 0; i < runsPerShape; ++i)
            {
                auto result = juce::Result::ok();
                const auto start = std::chrono::steady_clock::now();
                engine.executeCallback (0, &result);
                const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();

                worst = juce::jmax (worst, ms);
                total += ms;
                allTimedOut = allTimedOut && result.getErrorMessage().contains ("Execution timed out");
            }
        });

        audio.join();
    }

    state.counters["worst_ms"] = worst;
    state.counters["mean_ms"] = total / (double) (runsPerShape * state.iterations());
    state.counters["budget_ms"] = budgetMs;
    state.counters["worst_per_budget"] = worst / budgetMs;

    if (! allTimedOut)
        state.SkipWithError ("a run ended otherwise than with its time-out");
}

} // namespace

BENCHMARK (endlessRun)
    ->DenseRange (0, (int) std::size (vantor::test::endlessRunShapes) - 1)
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

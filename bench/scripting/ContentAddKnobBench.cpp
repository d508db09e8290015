// An interface built component by component as a script does: onInit of a
// script effect in a product instance adds 1,000 to 8,000 knobs with
// Content.addKnob, the whole compilation timed ("total_ms"). The time per
// knob ("perKnob_us") stays flat as the count grows, and so does the number
// of design nodes the content's look-up index walks per knob
// ("indexed_per_knob", about 1): each new knob's design node joins the index
// where a walk of the whole design after each made start-up take time with
// the square of the interface's size.

#include "core/tree/effects/EffectProcessorChain.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/processor/FrontendProcessor.h"
#include "project/EmbeddedProject.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/processors/JavascriptMasterEffect.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "bench/BenchScripts.h"

#include <optional>

#include <benchmark/benchmark.h>

namespace
{

void contentAddKnobFromOnInit (benchmark::State& state)
{
    using FX = vantor::JavascriptMasterEffect;
    const auto numKnobs = (int) state.range (0);
    std::unique_ptr<vantor::FrontendProcessor> instance (vantor::FrontendProcessor::create (vantor::EmbeddedProject::open()));
    auto* fx = new FX (instance.get(), "InterfaceBuilder");
    instance->getRootChain()->getEffectChain()->getHandler()->add (fx, nullptr);
    fx->prepareToPlay (44100.0, 512);

    fx->getCallbackDocument (FX::onInit)->setTextNow (
        "for (i = 0; i < " + juce::String (numKnobs) + "; i++)\n"
        "    Content.addKnob(\"Knob\" + i, (i % 40) * 130, 50 * Math.floor(i / 40));\n"
        "var built = isDefined(Content.getComponent(\"Knob" + juce::String (numKnobs - 1) + "\"));\n");

    double seconds = 0.0;
    juce::int64 indexed = 0;

    for (auto _ : state)
    {
        const auto indexedBefore = fx->getScriptingContent()->getNumDesignNodesIndexed();
        const auto run = vantor::bench::compileUntilBuilt (*instance, *fx, "the script did not add every knob", [&]
        {
            indexed += fx->getScriptingContent()->getNumDesignNodesIndexed() - indexedBefore;
        });
        seconds += run.seconds;

        if (! run.built)
        {
            static std::string reason;
            reason = run.reason;
            state.SkipWithError (reason.c_str());
            break;
        }
    }

    const auto runs = (double) juce::jmax ((juce::int64) 1, (juce::int64) state.iterations());
    state.counters["total_ms"] = seconds / runs * 1000.0;
    state.counters["perKnob_us"] = seconds / runs / numKnobs * 1.0e6;
    state.counters["indexed_per_knob"] = (double) indexed / runs / numKnobs;
}

} // namespace

BENCHMARK (contentAddKnobFromOnInit)
    ->Arg (1000)->Arg (2000)->Arg (4000)->Arg (8000)
    ->ArgNames ({ "knobs" })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1);

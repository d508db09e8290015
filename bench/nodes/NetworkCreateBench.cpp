// Building a network node by node as a script does: createAndAdd of a number
// of "math.mul" nodes (1,000, 2,000, 4,000 or 8,000) into the root chain.
//
// networkCreateAndAdd: into a new DspNetwork, on the message thread, each
// node with its own id. networkCreateAndAddFromOnInit: from the onInit of a
// script effect in a product instance (Engine.createDspNetwork, then a loop
// of createAndAdd, every other node with an id of its own and the others
// named by the network, "mul", "mul1", "mul2", ...), the whole compilation timed
// ("total_ms"; the target for 4,000 nodes is at most 1 s). The time per node
// ("perNode_us") stays flat as the count grows: the build is linear in the
// node count (1,000 nodes took 0.5 s, 2,000 2 s and 4,000 ran past onInit's
// time-out when each look-up of an id walked every node made before).

#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "core/tree/effects/EffectProcessorChain.h"
#include "frontend/controller/CodeHandler.h"
#include "frontend/processor/FrontendProcessor.h"
#include "project/EmbeddedProject.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/processors/JavascriptMasterEffect.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "bench/BenchScripts.h"

#include <optional>

#include <benchmark/benchmark.h>

namespace
{

namespace ids = nodalis::PropertyIds;

juce::ValueTree emptyNetwork()
{
    juce::ValueTree network (ids::Network);
    network.setProperty (ids::ID, "dsp", nullptr);

    juce::ValueTree root (ids::Node);
    root.setProperty (ids::FactoryPath, "container.chain", nullptr);
    root.setProperty (ids::ID, "dsp", nullptr);
    root.appendChild (juce::ValueTree (ids::Nodes), nullptr);
    network.appendChild (root, nullptr);
    return network;
}

void networkCreateAndAdd (benchmark::State& state)
{
    const auto numNodes = (int) state.range (0);
    double seconds = 0.0;

    for (auto _ : state)
    {
        nodalis::DspNetwork::Ptr n (new nodalis::DspNetwork (nullptr, emptyNetwork(), false));
        const juce::var root (n->get ("dsp"));

        const auto start = juce::Time::getMillisecondCounterHiRes();

        for (int i = 0; i < numNodes; ++i)
            n->createAndAdd ("math.mul", "mul" + juce::String (i), root);

        seconds += (juce::Time::getMillisecondCounterHiRes() - start) * 0.001;

        if (n->getNodeList().size() != numNodes + 1)
        {
            state.SkipWithError ("the network did not take every node");
            break;
        }

        state.PauseTiming();
        n = nullptr;
        state.ResumeTiming();
    }

    state.counters["perNode_us"] = seconds / (double) state.iterations() / numNodes * 1.0e6;
    state.SetItemsProcessed (state.iterations() * numNodes);
}

void networkCreateAndAddFromOnInit (benchmark::State& state)
{
    using FX = vantor::JavascriptMasterEffect;
    const auto numNodes = (int) state.range (0);
    std::unique_ptr<vantor::FrontendProcessor> instance (vantor::FrontendProcessor::create (vantor::EmbeddedProject::open()));
    auto* fx = new FX (instance.get(), "NetworkBuilder");
    instance->getRootChain()->getEffectChain()->getHandler()->add (fx, nullptr);
    fx->prepareToPlay (44100.0, 512);

    fx->getCallbackDocument (FX::onInit)->setTextNow (
        "const var dsp = Engine.createDspNetwork(\"dsp\");\n"
        "for (i = 0; i < " + juce::String (numNodes) + "; i++)\n"
        "    dsp.createAndAdd(\"math.mul\", i % 2 == 0 ? \"node\" + i : \"\", \"dsp\");\n"
        "var built = isDefined(dsp.get(\"node" + juce::String (numNodes - 2) + "\")) && isDefined(dsp.get(\"mul" + juce::String (numNodes / 2 - 1) + "\"));\n");

    double seconds = 0.0;

    for (auto _ : state)
    {
        const auto run = vantor::bench::compileUntilBuilt (*instance, *fx, "the script did not build every node");
        seconds += run.seconds;

        if (! run.built)
        {
            static std::string reason;
            reason = run.reason;
            state.SkipWithError (reason.c_str());
            break;
        }
    }

    state.counters["total_ms"] = seconds / (double) juce::jmax ((juce::int64) 1, (juce::int64) state.iterations()) * 1000.0;
    state.counters["perNode_us"] = seconds / (double) juce::jmax ((juce::int64) 1, (juce::int64) state.iterations()) / numNodes * 1.0e6;
}

} // namespace

BENCHMARK (networkCreateAndAddFromOnInit)
    ->Arg (1000)->Arg (2000)->Arg (4000)->Arg (8000)
    ->ArgNames ({ "nodes" })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1);

BENCHMARK (networkCreateAndAdd)
    ->Arg (1000)->Arg (2000)->Arg (4000)->Arg (8000)
    ->ArgNames ({ "nodes" })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1);

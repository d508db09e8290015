#pragma once

// A network that a script builds in its module (a scripted master effect of
// a test controller, compiled on its script thread): for what a node reads
// of the module that owns its network (its colour, its script's inline
// functions).

#include "tests/scripting/processors/ScriptProcessorTestSupport.h"
#include "nodes/network/DspNetwork.h"
#include "scripting/processors/JavascriptMasterEffect.h"

#include <optional>

namespace nodalis::test
{

struct ScriptedNetwork
{
    // The onInit text runs before the network "dsp" is made.
    explicit ScriptedNetwork (const juce::String& script = {})
    {
        fx = new vantor::JavascriptMasterEffect (&mc, "ScriptFX");
        mc.getRootChain()->getHandler()->add (fx, nullptr);
        fx->getCallbackDocument (vantor::JavascriptMasterEffect::onInit)
            ->setTextNow (script + "\nvar dsp = Engine.createDspNetwork(\"dsp\");");

        std::optional<bool> compiled;
        fx->compileScript ([&] (const vantor::JavascriptProcessor::SnippetResult& r) { compiled = r.r.wasOk(); });
        EXPECT_TRUE (vantor::test::pumpUntil ([&] { return compiled.has_value(); })) << "the compilation's result";
        EXPECT_TRUE (compiled.value_or (false)) << "the script compiles";
    }

    DspNetwork* network() const { return fx->getActiveNetwork(); }
    NodeBase* root() const { return network() != nullptr ? network()->getRootNode() : nullptr; }

    vantor::test::ScriptTestController mc;
    vantor::JavascriptMasterEffect* fx = nullptr;
};

} // namespace nodalis::test

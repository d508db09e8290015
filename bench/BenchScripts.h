#pragma once

// The compilation step shared by the script benchmarks that build a large
// interface or network in onInit: the processor's script compiled on its
// thread while the message loop runs (at most two minutes), timed from the
// request to its answer, and then, under the script thread pool's lock,
// whether onInit got to its end (the script sets a global "built" there;
// `whileLocked` runs under the same lock for a benchmark's own readings).
// `notBuilt` says what a script that did not get there failed to do.

#include "frontend/processor/FrontendProcessor.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/processors/JavascriptMasterEffect.h"
#include "scripting/processors/JavascriptThreadPool.h"

#include <functional>
#include <optional>
#include <string>

namespace vantor::bench
{

struct ScriptBuild
{
    double seconds = 0.0;
    bool built = false;
    std::string reason; // why not, when not built
};

inline ScriptBuild compileUntilBuilt (vantor::FrontendProcessor& instance, vantor::JavascriptMasterEffect& fx,
                                      const std::string& notBuilt, const std::function<void()>& whileLocked = {})
{
    std::optional<bool> ok;
    std::string error;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    fx.compileScript ([&] (const vantor::JavascriptProcessor::SnippetResult& r)
    {
        ok = r.r.wasOk();
        error = r.r.getErrorMessage().toStdString();
    });

    const auto deadline = juce::Time::getMillisecondCounter() + 120000;

    while (! ok.has_value() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    ScriptBuild result;
    result.seconds = (juce::Time::getMillisecondCounterHiRes() - start) * 0.001;

    if (ok.value_or (false))
    {
        const juce::ScopedLock sl (instance.getJavascriptThreadPool().getLock());
        auto* engine = fx.getEngine();
        result.built = engine != nullptr && (bool) engine->getRootObject()->getProperty ("built");

        if (whileLocked)
            whileLocked();
    }

    if (! result.built)
        result.reason = ! ok.has_value() ? "the compilation never ended (2 min)"
                                         : (error.empty() ? notBuilt : "the script failed: " + error);

    return result;
}

} // namespace vantor::bench

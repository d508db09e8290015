#include "scripting/api/engine/ScriptCallGate.h"

#include "frontend/threads/KillStateHandler.h"
#include "frontend/controller/MainController.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace vantor
{

void ScriptCallGate::call (const WeakCallbackHolder& holder, const juce::Array<juce::var>& arguments, bool highPriority) const
{
    if (! isOpen() || ! holder.hasFunction())
        return;

    auto* owner = holder.getScriptProcessor();
    auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;
    auto* pool = mc != nullptr ? mc->getJavascriptThreadPoolIfBuilt() : nullptr;
    auto* module = dynamic_cast<JavascriptProcessor*> (owner);

    if (pool == nullptr || module == nullptr)
        return;

    auto* guard = mc->getKillStateHandlerIfBuilt();

    if (guard != nullptr && guard->isAudioThread())
        return;

    WeakCallbackHolder copy (holder);
    auto stored = holder.getStoredArguments();
    stored.addArray (arguments);
    copy.setStoredArguments (stored);

    const auto type = highPriority ? JavascriptThreadPool::Task::HighPriorityCallback
                                   : JavascriptThreadPool::Task::LowPriorityCallback;

    const JavascriptThreadPool::TaskFunction job = [copy, gate = open] (JavascriptProcessor& p) mutable
    {
        if (! gate->load())
            return juce::Result::ok();

        return copy (&p);
    };

    // Always queued: on the script thread (and the sample-loading thread,
    // or the message thread while the engine does not run) the pool would
    // run the job at once, inside its caller, which may hold locks of its
    // own (a preview notice holds the listener and job locks) or be the
    // object the function replaces.
    if (! pool->areCallbacksDeactivated())
        pool->enqueueTask (type, module, job);
}

} // namespace vantor

#include "scripting/processors/ProcessorWithScriptingContent.h"

#include "core/tree/Processor.h"
#include "frontend/MainController.h"
#include "scripting/engine/CycleCheckState.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"

namespace vantor
{

ProcessorWithScriptingContent::~ProcessorWithScriptingContent()
{
    masterReference.clear();
}

juce::String ProcessorWithScriptingContent::checkCyclicReferences (VantorJavascriptEngine& engine, BackgroundWorker& worker)
{
    VantorJavascriptEngine::CyclicReferenceCheckBase::CycleCheckState state (&worker);
    const auto passed = engine.getRootObject()->walkReferences (state, "root");
    const auto text = state.getOutcomeText (passed);

    if (mainController != nullptr)
    {
        const auto isError = state.resultText.isNotEmpty() || state.overflow;
        mainController->writeToConsole (text, isError ? 1 : 0, dynamic_cast<const Processor*> (this));
    }

    return text;
}

juce::ValueTree ProcessorWithScriptingContent::getRestoredValues() const
{
    const juce::ScopedLock sl (restoredValuesLock);
    return restoredValues;
}

void ProcessorWithScriptingContent::setRestoredValues (const juce::ValueTree& values)
{
    const juce::ScopedLock sl (restoredValuesLock);
    restoredValues = values;
}

bool ProcessorWithScriptingContent::startCycleCheckIfRequested()
{
    if (! cycleCheckRequested.load() || mainController == nullptr)
        return false;

    auto* pool = mainController->getJavascriptThreadPoolIfBuilt();
    auto* jp = dynamic_cast<JavascriptProcessor*> (this);

    if (pool == nullptr || jp == nullptr)
        return false;

    pool->addJob (JavascriptThreadPool::Task::LowPriorityCallback, jp, [pool] (JavascriptProcessor& p)
    {
        auto* module = dynamic_cast<ProcessorWithScriptingContent*> (&p);

        if (auto* engine = p.getEngine(); engine != nullptr && module != nullptr)
            module->checkCyclicReferences (*engine, *pool);

        return juce::Result::ok();
    });

    return true;
}

} // namespace vantor

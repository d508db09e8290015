#include "scripting/processors/ProcessorWithScriptingContent.h"

#include "core/tree/Processor.h"
#include "frontend/MainController.h"
#include "scripting/engine/CycleCheckState.h"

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

} // namespace vantor

/*
 * Turns names into the numbers and choices a connection needs, by asking a module for its
 * parameters or walking the module tree.
 */
#include "ui/floating/module/ModuleIdLists.h"

#include "core/tree/ProcessorHelpers.h"
#include "core/tree/chains/Chain.h"
#include "core/tree/synth/ModulatorSynth.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/controller/MainController.h"

namespace vantor
{

int ModuleIdLists::getParameterIndexForId (const Processor* module, const juce::String& id)
{
    if (id == "Intensity")
        return -2;

    if (id == "Bypass")
        return -3;

    if (id == "Enabled")
        return -4;

    // The fixed names come first, so they work without a module and win over a parameter of the
    // same name. An empty id must stop here because JUCE's Identifier asserts on an empty string.
    if (module == nullptr || module->getNumParameters() == 0 || id.isEmpty())
        return -1;

    return module->getParameterIndexForIdentifier (juce::Identifier (id));
}

juce::StringArray ModuleIdLists::getModuleIdChoices (Processor* scriptModule)
{
    juce::StringArray choices (" ");

    auto* mc = scriptModule != nullptr ? scriptModule->getMainController() : nullptr;

    if (mc == nullptr)
        return choices;

    ProcessorIterator<Processor> iter (mc->getMainSynthChain());

    while (auto* p = iter.getNextProcessor())
    {
        if (p == scriptModule)
            continue;

        // The second cast keeps a chain that is itself a synth in the list; plain chains only
        // group other modules.
        if (dynamic_cast<Chain*> (p) != nullptr && dynamic_cast<ModulatorSynth*> (p) == nullptr)
            continue;

        choices.add (p->getId());
    }

    return choices;
}

juce::StringArray ModuleIdLists::getIdsOfModulesWithComplexData (Processor* root, ostrin::ExternalData::DataType type)
{
    return ProcessorHelpers::collectModulesWithData (root, type);
}

} // namespace vantor

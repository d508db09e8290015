#pragma once

// ModuleIdLists: the choices that script components and module-bound panels
// offer for a module and one of its parameters, and the index a parameter
// name stands for in a control connection.
//
// - getParameterIndexForId: "Intensity" -2, "Bypass" -3, "Enabled" -4
//   whatever the module; -1 without a module or for an id none of its
//   parameters has; else the first parameter index with that identifier.
// - getModuleIdChoices: " " (no module), then the id of every module of the
//   tree in tree order (each module before its children), leaving out the
//   given script module itself and every chain that is no sound generator
//   (modules deleted while the list is read are skipped).
// - getIdsOfModulesWithComplexData: the ids of the modules from the root
//   down that hold at least one data object of the kind (the same walk as
//   ProcessorHelpers::collectModulesWithData, to which it forwards).
//
// Threads: any thread that may read the module tree but the audio thread;
// the tree snapshot is taken under the controller's iterator lock.

#include "core/tree/Processor.h"
#include "ui/data/ExternalData.h"

namespace vantor
{

struct ModuleIdLists
{
    static int getParameterIndexForId (const Processor* module, const juce::String& id);

    static juce::StringArray getModuleIdChoices (Processor* scriptModule);

    static juce::StringArray getIdsOfModulesWithComplexData (Processor* root, ostrin::ExternalData::DataType type);
};

} // namespace vantor

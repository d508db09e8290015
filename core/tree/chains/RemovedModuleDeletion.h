#pragma once

// The deletion of a module that a chain's handler has just taken out of its
// lists (message thread or any other).
//
// The panels showing the module are told before it goes: at once on the
// message thread, elsewhere by the controller, which tells them and deletes
// it there.

#include "core/tree/Processor.h"
#include "frontend/controller/MainController.h"

namespace vantor
{

inline void deleteRemovedModule (Processor* module)
{
    if (module == nullptr)
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        module->sendDeleteMessage();
        delete module;
    }
    else
    {
        module->getMainController()->notifyModuleTreeChange (module, false);
    }
}

} // namespace vantor

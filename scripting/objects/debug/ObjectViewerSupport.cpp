#include "scripting/objects/debug/ObjectViewerSupport.h"

#include "frontend/controller/MainController.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace vantor
{

ApiProviderBase::Holder* getProviderHolderOf (ProcessorWithScriptingContent* owner)
{
    return dynamic_cast<ApiProviderBase::Holder*> (owner);
}

PooledUIUpdater* getUIUpdaterOf (ProcessorWithScriptingContent* owner)
{
    auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;
    return mc != nullptr ? mc->getGlobalUIUpdater() : nullptr;
}

} // namespace vantor

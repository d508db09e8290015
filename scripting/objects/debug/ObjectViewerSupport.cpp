#include "scripting/objects/debug/ObjectViewerSupport.h"

#include "editor/debug/VarBodies.h"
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

ScriptObjectView::ScriptObjectView (ConstScriptingObject& object)
    : ComponentForDebugInformation (&object, getProviderHolderOf (object.getScriptProcessor())),
      hasHolder (holder.get() != nullptr),
      lockOwner (object.getScriptProcessor() != nullptr ? object.getScriptProcessor()->getScriptMainController() : nullptr),
      hasLockOwner (lockOwner.get() != nullptr)
{
}

bool ScriptObjectView::withScriptLock (const std::function<void()>& f)
{
    if (! hasLockOwner)
    {
        f();
        return true;
    }

    // With the controller its modules went: once the holder is gone too,
    // the view finds no object, and nothing is read.
    auto* mc = lockOwner.get();

    if (mc == nullptr)
    {
        if (hasHolder && holder.get() != nullptr)
            return false;

        f();
        return true;
    }

    return withScriptReadLock (mc, f);
}

} // namespace vantor

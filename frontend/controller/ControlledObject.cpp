/*
 * Stores the controller pointer, enters the object in the controller's list on request, and undoes
 * that entry when the object ends. The registered flag alone decides whether the destructor may
 * still use the pointer, because the controller clears it when detaching.
 */
#include "frontend/controller/ControlledObject.h"

#include "frontend/controller/MainController.h"

namespace vantor
{

ControlledObject::ControlledObject (MainController* mc, bool registerAtController)
    : controller (mc)
{
    jassert (controller != nullptr);

    if (registerAtController && controller != nullptr)
    {
        controller->registerObject (this);
        registered = true;
    }
}

ControlledObject::~ControlledObject()
{
    // After detachRegisteredObjects the controller may be gone: only an object
    // that is still listed touches it.
    if (registered)
        controller->removeControlledObject (this);

    masterReference.clear();
}

//==============================================================================
ScopedSoftBypassDisabler::ScopedSoftBypassDisabler (MainController* mc)
    : ControlledObject (mc)
{
    // The base was built unregistered, so this scope never touches the controller's list.
    getMainController()->softBypassRampsEnabled.store (false);
}

ScopedSoftBypassDisabler::~ScopedSoftBypassDisabler()
{
    getMainController()->softBypassRampsEnabled.store (valueToRestore);
}

} // namespace vantor

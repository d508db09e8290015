#include "frontend/UserPresetHandler.h"

namespace vantor
{

MainController::UserPresetHandler::UserPresetHandler (MainController* controller)
    : mainController (controller)
{
}

MainController::UserPresetHandler::~UserPresetHandler() = default;

MainController::UserPresetHandler::ScopedInternalPresetLoadSetter::ScopedInternalPresetLoadSetter (MainController* controller)
    : ControlledObject (controller),
      previousValue (controller->getUserPresetHandler().internalPresetLoad.exchange (true))
{
}

MainController::UserPresetHandler::ScopedInternalPresetLoadSetter::~ScopedInternalPresetLoadSetter()
{
    getMainController()->getUserPresetHandler().internalPresetLoad.store (previousValue);
}

} // namespace vantor

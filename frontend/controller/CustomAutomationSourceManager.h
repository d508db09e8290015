#pragma once

// The main controller's dispatch source manager "automation": the group of
// dispatch sources through which the custom automation slots of the
// user-preset service announce their values. It is registered at the
// controller's dispatch root and flushed on every tick of the controller's
// UI update pool, like the module source manager "modules".
//
// Threads: built and destroyed with the main controller on the message
// thread; the source manager's own rules apply (DispatchSystem.h).

#include "ui/infrastructure/dispatch/DispatchSystem.h"

namespace vantor::dispatch::library
{

class CustomAutomationSourceManager : public SourceManager
{
public:
    explicit CustomAutomationSourceManager (RootObject& root);
};

} // namespace vantor::dispatch::library

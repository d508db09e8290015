#pragma once

// ControlledObject: the base of every engine object that needs the main
// controller. It keeps the controller pointer and, when asked to, enters the
// object in the controller's list of registered objects, so that a
// controller that goes away before the object can tell it
// (onControllerDeletion) instead of leaving it with a dangling pointer.
//
// ScopedSoftBypassDisabler: switches the soft bypass ramps of a controller
// off for its scope (modules restored as bypassed then switch at once).
//
// Threads: construction and destruction of registered objects on the message
// thread (the registered-objects list has no lock of its own); unregistered
// objects on any thread. onControllerDeletion is called on the thread that
// deletes the controller.

#include <juce_core/juce_core.h>

namespace vantor
{

class MainController;

class ControlledObject
{
public:
    // Stores the controller; with registerAtController the object is entered
    // in the controller's registered-objects list. Never locks.
    explicit ControlledObject (MainController* controller, bool registerAtController = false);

    // A registered object leaves the controller's list (unless the controller
    // already detached it); every weak reference to the object reads empty
    // afterwards.
    virtual ~ControlledObject();

    // Called once for each detachRegisteredObjects() of the controller while
    // this object is registered, normally when the controller is deleted
    // while the object still lives. Drop everything held of the controller
    // here; afterwards the object is no longer registered.
    virtual void onControllerDeletion() {}

    MainController* getMainController() noexcept { return controller; }
    const MainController* getMainController() const noexcept { return controller; }

    bool isRegisteredAtController() const noexcept { return registered; }

private:
    friend class MainController;

    MainController* const controller;
    bool registered = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ControlledObject)
    JUCE_DECLARE_NON_COPYABLE (ControlledObject)
};

// Clears the controller's soft-bypass-ramps flag while it lives and sets it
// again when it ends. It does not remember the previous value: nested
// disablers switch the ramps back on as soon as the inner one ends.
class ScopedSoftBypassDisabler : public ControlledObject
{
public:
    explicit ScopedSoftBypassDisabler (MainController* controller);
    ~ScopedSoftBypassDisabler() override;

private:
    const bool valueToRestore = true;
};

} // namespace vantor

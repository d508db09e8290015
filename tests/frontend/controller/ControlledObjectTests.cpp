#include "frontend/controller/ControlledObject.h"
#include "tests/frontend/controller/TestMainController.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantor
{
namespace
{

using test::TestMainController;

struct CountingObject : public ControlledObject
{
    CountingObject (MainController* mc, bool shouldRegister) : ControlledObject (mc, shouldRegister) {}
    void onControllerDeletion() override { ++numDeletionCalls; }
    int numDeletionCalls = 0;
};

// Unregisters another object from inside its own hook.
struct DestroyingObject : public ControlledObject
{
    DestroyingObject (MainController* mc, std::unique_ptr<CountingObject>& other)
        : ControlledObject (mc, true), victim (other) {}

    void onControllerDeletion() override { victim.reset(); }

    std::unique_ptr<CountingObject>& victim;
};

} // namespace

TEST (ControlledObject, OnlyRegisteredObjectsAreListedAndTheyLeaveNoEntryBehind)
{
    TestMainController mc;

    {
        CountingObject plain (&mc, false);
        EXPECT_EQ (plain.getMainController(), &mc);
        EXPECT_EQ (mc.getNumRegisteredObjects(), 0);

        CountingObject a (&mc, true);
        CountingObject b (&mc, true);
        EXPECT_EQ (mc.getNumRegisteredObjects(), 2);
    }

    EXPECT_EQ (mc.getNumRegisteredObjects(), 0);

    // Nothing is left for the controller to call.
    mc.detachRegisteredObjects();
}

// A controller that registers an object a second time.
struct RegisteringController : public TestMainController
{
    void registerAgain (ControlledObject* o) { registerObject (o); }
};

TEST (ControlledObject, AnObjectListedTwiceLeavesNoEntryWhenItGoes)
{
    RegisteringController mc;
    CountingObject before (&mc, true);

    {
        CountingObject twice (&mc, true);
        mc.registerAgain (&twice);
        CountingObject after (&mc, true);
        EXPECT_EQ (mc.getNumRegisteredObjects(), 4);
    }

    // Both entries of the deleted object are gone, the other object stays.
    EXPECT_EQ (mc.getNumRegisteredObjects(), 1);
    mc.removeControlledObject (&before);
    EXPECT_EQ (mc.getNumRegisteredObjects(), 0);
}

TEST (ControlledObject, AnObjectThatOutlivesItsControllerIsToldOncePerDetach)
{
    auto mc = std::make_unique<TestMainController>();
    CountingObject registeredEarly (mc.get(), true);
    CountingObject unregistered (mc.get(), false);

    // The owner detaches first; the controller's destructor detaches again
    // but the object is no longer listed.
    mc->detachRegisteredObjects();
    EXPECT_EQ (registeredEarly.numDeletionCalls, 1);
    EXPECT_FALSE (registeredEarly.isRegisteredAtController());

    auto registeredLate = std::make_unique<CountingObject> (mc.get(), true);
    mc.reset();

    EXPECT_EQ (registeredEarly.numDeletionCalls, 1);
    EXPECT_EQ (registeredLate->numDeletionCalls, 1);
    EXPECT_EQ (unregistered.numDeletionCalls, 0);

    // Destroying them now must not touch the deleted controller.
    registeredLate.reset();
}

TEST (ControlledObject, AHookMayDestroyAnotherRegisteredObject)
{
    TestMainController mc;
    std::unique_ptr<CountingObject> victim;
    DestroyingObject destroyer (&mc, victim);

    // Listed after the object that destroys it: it is gone before its turn.
    victim = std::make_unique<CountingObject> (&mc, true);
    CountingObject survivor (&mc, true);

    mc.detachRegisteredObjects();

    EXPECT_EQ (victim, nullptr);
    EXPECT_EQ (survivor.numDeletionCalls, 1);
    EXPECT_EQ (mc.getNumRegisteredObjects(), 0);
}

TEST (ScopedSoftBypassDisabler, TheInnermostScopeSwitchesTheRampsBackOn)
{
    TestMainController mc;
    ASSERT_TRUE (mc.areSoftBypassRampsEnabled());

    {
        ScopedSoftBypassDisabler outer (&mc);
        EXPECT_FALSE (mc.areSoftBypassRampsEnabled());

        {
            ScopedSoftBypassDisabler inner (&mc);
            EXPECT_FALSE (mc.areSoftBypassRampsEnabled());
        }

        // No value is remembered: the ramps are on again although the outer
        // scope still lives.
        EXPECT_TRUE (mc.areSoftBypassRampsEnabled());
    }

    EXPECT_TRUE (mc.areSoftBypassRampsEnabled());
}

} // namespace vantor

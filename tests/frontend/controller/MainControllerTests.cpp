#include "core/tree/midi/MidiProcessorChain.h"
#include "frontend/controller/ControlledObject.h"
#include "frontend/controller/CustomKeyboardState.h"
#include "frontend/controller/CustomAutomationSourceManager.h"
#include "frontend/threads/LockFreeDispatcher.h"
#include "frontend/presets/CustomAutomationData.h"
#include "frontend/presets/UserPresetHandler.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/support/TestSupport.h"
#include "ui/infrastructure/dispatch/DispatchSystem.h"
#include "ui/infrastructure/dispatch/ProcessorDispatch.h"
#include "ui/infrastructure/audio/TempoSyncer.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace vantor
{
namespace
{

using test::TestMainController;
using test::TestScriptProcessor;
using Kind = MainController::LifecycleTrace::Kind;

// The services of the controller that exist so far, by their place in the
// controller's construction order.
const std::vector<int> servicesInConstructionOrder = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 32, 33, 34, 35, 36, 39, 40, 42, 43, 45, 46, 47, 48, 50, 51, 56, 57, 58, 59, 60, 61, 62, 65 };

// The start-up actions after the last service: current controller, the
// user-preset state managers, the global font, tempo table, script data
// objects, undo-transaction timer, the script thread started and registered.
const std::vector<int> startupActions = { 1, 2, 3, 4, 5, 6, 7, 8 };

// The destructor's steps before the services go: clear the current
// controller, detach registered objects, stop the script thread and the
// sample-loading thread, leave the process logger alone, clear weak
// references, empty the custom font entries, delete the sample manager, the
// expansion default handler and the script thread pool, release the preview
// listeners, stop the auto saver, delete the MIDI automation handler and the
// user-preset service.
const std::vector<int> shutdownSteps = { 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12 };

// The services the destructor's steps delete (9: sample manager, expansion
// default handler, script thread pool; 12: MIDI automation handler,
// user-preset service), in that order.
const std::vector<int> deletedBySteps9 = { 39, 65, 20 };
const std::vector<int> deletedBySteps12 = { 42, 29 };

struct TraceRecorder
{
    TraceRecorder()
    {
        MainController::LifecycleTrace::setSink ([this] (const MainController::LifecycleTrace::Event& e)
                                                 { events.push_back ({ e.kind, e.number }); });
    }

    ~TraceRecorder() { MainController::LifecycleTrace::setSink ({}); }

    std::vector<int> numbersOf (Kind kind) const
    {
        std::vector<int> n;
        for (const auto& e : events)
            if (e.first == kind)
                n.push_back (e.second);
        return n;
    }

    std::vector<std::pair<Kind, int>> events;
};

// A registered object that records what the controller looks like when it
// is told that the controller goes.
struct DeletionWitness : public ControlledObject
{
    explicit DeletionWitness (MainController* mc) : ControlledObject (mc, true) {}

    void onControllerDeletion() override
    {
        ++numCalls;
        currentControllerAtDeletion = MainController::getCurrentController();
    }

    int numCalls = 0;
    MainController* currentControllerAtDeletion = reinterpret_cast<MainController*> (1);
};

// One step of a control change: adds its amount to a counter and takes it
// back on undo.
struct AddAction : public juce::UndoableAction
{
    AddAction (int& t, int a) : target (t), amount (a) {}
    bool perform() override { target += amount; return true; }
    bool undo() override { target -= amount; return true; }

    int& target;
    const int amount;
};

} // namespace

//==============================================================================
TEST (MainControllerLifecycle, ServicesAreBuiltInOrderThenTheStartUpActionsRun)
{
    TraceRecorder trace;
    {
        TestMainController mc;

        EXPECT_EQ (trace.numbersOf (Kind::built), servicesInConstructionOrder);
        EXPECT_EQ (trace.numbersOf (Kind::startupStep), startupActions);

        // Nothing is torn down while it lives, and the start-up actions come
        // after the last service.
        EXPECT_TRUE (trace.numbersOf (Kind::destroyed).empty());
        ASSERT_FALSE (trace.events.empty());
        EXPECT_EQ (trace.events.back(), std::make_pair (Kind::startupStep, 8));
        EXPECT_EQ (trace.events[servicesInConstructionOrder.size()], std::make_pair (Kind::startupStep, 1));
    }
}

// The steps run in order; the services they delete go with them, the rest
// in reverse construction order after the last step.
TEST (MainControllerLifecycle, ShutDownStepsRunBeforeTheServicesGoInReverseOrder)
{
    TraceRecorder trace;
    auto mc = std::make_unique<TestMainController>();
    trace.events.clear();

    mc.reset();

    std::vector<std::pair<Kind, int>> expected;
    const auto step = [&expected] (int n) { expected.push_back ({ Kind::shutdownStep, n }); };
    const auto gone = [&expected] (const std::vector<int>& services)
    {
        for (auto n : services)
            expected.push_back ({ Kind::destroyed, n });
    };

    for (auto n : { 1, 2, 3, 4, 5, 7, 8 })
        step (n);

    gone (deletedBySteps9);
    step (9);
    step (10);
    step (11);
    gone (deletedBySteps12);
    step (12);

    auto rest = servicesInConstructionOrder;
    std::reverse (rest.begin(), rest.end());

    for (auto n : deletedBySteps9)
        rest.erase (std::remove (rest.begin(), rest.end(), n), rest.end());

    for (auto n : deletedBySteps12)
        rest.erase (std::remove (rest.begin(), rest.end(), n), rest.end());

    gone (rest);

    EXPECT_EQ (trace.numbersOf (Kind::shutdownStep), shutdownSteps);
    EXPECT_EQ (trace.events, expected);
}

// A service whose destructor uses another one goes first: the custom
// automation slots the user-preset service releases ask the thread guard
// (declared after it, so the members alone would delete the guard first:
// every close of an instance with a custom-automation list read freed
// memory); the MIDI automation handler leaves the user-preset service's
// broadcaster; the sample manager's and the script pool's queued work gives
// its tickets back to the thread guard.
TEST (MainControllerLifecycle, EveryServiceGoesBeforeTheServicesItsDestructorUses)
{
    struct Use
    {
        int user, used;
        const char* what;
    };

    const Use uses[] = { { 29, 43, "the user-preset service asks the thread guard" },
                         { 42, 29, "the MIDI automation handler leaves the user-preset service's broadcaster" },
                         { 39, 43, "the sample manager's queued changes give their tickets to the thread guard" },
                         { 20, 43, "the script pool's queued compilations give their tickets to the thread guard" } };

    TraceRecorder trace;
    auto mc = std::make_unique<TestMainController>();

    // A custom-automation list for the user-preset service to release (the
    // address sanitizer sees a release that reads the guard after it went).
    using Slot = MainController::UserPresetHandler::CustomAutomationData;
    auto& presets = mc->getUserPresetHandler();
    presets.enableCustomDataModel (false);
    Slot::List slots;

    for (const auto* id : { "Level", "Pan" })
        slots.add (new Slot (slots, mc.get(), slots.size(), juce::JSON::parse (juce::String ("{\"ID\": \"") + id + "\", \"connections\": []}")));

    ASSERT_TRUE (presets.setCustomAutomationList (slots));
    slots.clear();

    trace.events.clear();
    mc.reset();

    const auto order = trace.numbersOf (Kind::destroyed);

    for (const auto& u : uses)
    {
        const auto user = std::find (order.begin(), order.end(), u.user);
        const auto used = std::find (order.begin(), order.end(), u.used);
        ASSERT_NE (user, order.end()) << u.what;
        ASSERT_NE (used, order.end()) << u.what;
        EXPECT_LT (user - order.begin(), used - order.begin()) << u.what;
    }
}

TEST (MainControllerLifecycle, ShutDownClearsTheCurrentControllerAndWeakReferencesButNotTheHostsLogger)
{
    auto mc = std::make_unique<TestMainController>();
    DeletionWitness witness (mc.get());
    juce::WeakReference<MainController> weak (mc.get());

    struct SilentLogger : public juce::Logger
    {
        void logMessage (const juce::String&) override {}
    } logger;
    juce::Logger::setCurrentLogger (&logger);
    const juce::ScopeGuard removeLogger { [] { juce::Logger::setCurrentLogger (nullptr); } };

    ASSERT_EQ (MainController::getCurrentController(), mc.get());
    mc.reset();

    // The registered objects hear of it after the controller stopped being
    // the current one.
    EXPECT_EQ (witness.numCalls, 1);
    EXPECT_EQ (witness.currentControllerAtDeletion, nullptr);
    EXPECT_EQ (weak.get(), nullptr);

    // The logger was the host's, not the controller's.
    EXPECT_EQ (juce::Logger::getCurrentLogger(), &logger);
}

TEST (MainControllerLifecycle, StartUpLeavesTheServicesReady)
{
    TestMainController mc;

    EXPECT_TRUE (mc.isTimerRunning());
    EXPECT_EQ (mc.getTimerInterval(), 500);

    ASSERT_NE (mc.getScriptDataObject (0), nullptr);
    ASSERT_NE (mc.getScriptDataObject (1), nullptr);
    EXPECT_NE (mc.getScriptDataObject (0), mc.getScriptDataObject (1));
    EXPECT_EQ (mc.getScriptDataObject (2), nullptr);

    EXPECT_EQ (TempoSyncer::getTempoName (TempoSyncer::defaultTempoIndex), "1/4");

    EXPECT_TRUE (mc.isHostNotificationEnabled());
    EXPECT_NE (dynamic_cast<GlobalVantorLookAndFeel*> (&mc.getGlobalLookAndFeel()), nullptr);
    EXPECT_EQ (mc.getKeyboardState().getLowestKeyToDisplay(), 40);
    EXPECT_FALSE (mc.getKeyboardState().hasColourForKey (0));

    // Both source managers hang below the dispatch root under their ids.
    auto& root = mc.getRootDispatcher();
    EXPECT_EQ (root.getUpdater(), mc.getGlobalUIUpdater());
    EXPECT_EQ (root.getNumSourceManagers(), 2);
    EXPECT_TRUE (mc.getProcessorHandler().matchesPath (dispatch::HashedPath ("modules")));
    EXPECT_TRUE (mc.getCustomAutomationSourceManager().matchesPath (dispatch::HashedPath ("automation")));
    EXPECT_FALSE (mc.getCustomAutomationSourceManager().matchesPath (dispatch::HashedPath ("modules")));
}

//==============================================================================
// The interface script is the first flagged script processor in tree order.
TEST (MainControllerServices, TheInterfaceScriptIsTheFirstFlaggedScriptProcessor)
{
    auto p = test::createProcessorWithoutInterface();
    EXPECT_EQ (p->findInterfaceScriptProcessor(), nullptr);

    auto& first = test::addGenerator<test::RecordingSynth> (*p, "First");
    auto& second = test::addGenerator<test::RecordingSynth> (*p, "Second");

    const auto addScript = [] (ModulatorSynth& owner, const char* id, bool front)
    {
        auto* s = new TestScriptProcessor (owner.getMainController(), id, front);
        owner.getMidiProcessorChain()->getHandler()->add (s, nullptr);
        return s;
    };

    addScript (first, "Plain", false);
    EXPECT_EQ (p->findInterfaceScriptProcessor(), nullptr);

    auto* later = addScript (second, "Later", true);
    EXPECT_EQ (p->findInterfaceScriptProcessor(), later);

    auto* earlier = addScript (first, "Earlier", true);
    EXPECT_EQ (p->findInterfaceScriptProcessor(), earlier);

    earlier->setFrontInterface (false);
    EXPECT_EQ (p->findInterfaceScriptProcessor(), later);
}

//==============================================================================
TEST (MainControllerCurrent, NamesTheNewestLiveController)
{
    auto older = std::make_unique<TestMainController>();
    auto newer = std::make_unique<TestMainController>();
    EXPECT_EQ (MainController::getCurrentController(), newer.get());

    // The newer one goes first: nobody is named, not the older one.
    newer.reset();
    EXPECT_EQ (MainController::getCurrentController(), nullptr);

    older.reset();
    EXPECT_EQ (MainController::getCurrentController(), nullptr);

    // The older one goes first: the newer one stays named.
    older = std::make_unique<TestMainController>();
    newer = std::make_unique<TestMainController>();
    older.reset();
    EXPECT_EQ (MainController::getCurrentController(), newer.get());
    newer.reset();
    EXPECT_EQ (MainController::getCurrentController(), nullptr);
}

//==============================================================================
TEST (MainControllerUndo, ChangesWithinOneTimerPeriodUndoTogether)
{
    TestMainController mc;
    auto& undo = *mc.getControlUndoManager();
    int value = 0;

    // The message loop does not run between the two changes, so the timer
    // cannot begin a transaction between them.
    undo.perform (new AddAction (value, 1));
    undo.perform (new AddAction (value, 10));
    ASSERT_EQ (value, 11);

    // The controller's timer closes the transaction; the next change starts
    // its own.
    ASSERT_TRUE (test::pumpUntil ([&] { return undo.getNumActionsInCurrentTransaction() == 0; }, 5000));
    undo.perform (new AddAction (value, 100));
    ASSERT_EQ (value, 111);

    EXPECT_TRUE (undo.undo());
    EXPECT_EQ (value, 11);
    EXPECT_TRUE (undo.undo());
    EXPECT_EQ (value, 0);
}

TEST (MainControllerUndo, ChangesInDifferentTimerPeriodsUndoSeparately)
{
    TestMainController mc;
    auto& undo = *mc.getControlUndoManager();
    int value = 0;

    undo.perform (new AddAction (value, 1));

    // The next tick of the controller timer begins a new transaction.
    ASSERT_TRUE (test::pumpUntil ([&] { return undo.getNumActionsInCurrentTransaction() == 0; }, 5000));

    undo.perform (new AddAction (value, 10));
    ASSERT_EQ (value, 11);

    EXPECT_TRUE (undo.undo());
    EXPECT_EQ (value, 1);
    EXPECT_TRUE (undo.undo());
    EXPECT_EQ (value, 0);
}

} // namespace vantor

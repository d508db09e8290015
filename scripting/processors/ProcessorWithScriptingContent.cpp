#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/data/RelaxedFloat.h"

#include <utility>

#include "core/compression/ValueTreeReader.h"
#include "core/tree/modulation/MacroControlBroadcaster.h"
#include "core/tree/modulation/Modulation.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "core/tree/Processor.h"
#include "frontend/HostNotificationScopes.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/controller/MainController.h"
#include "frontend/processor/PluginParameterAudioProcessor.h"
#include "scripting/content/components/displays/ScriptPanel.h"
#include "scripting/engine/debug/CycleCheckState.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"

#include <cmath>
#include <limits>
#include <optional>

namespace vantor
{

using ScriptComponent = ScriptingApi::Content::ScriptComponent;

namespace
{

using ThreadKind = MainController::KillStateHandler::ThreadKind;

ThreadKind getThreadKind (MainController* mc) noexcept
{
    return MainController::KillStateHandler::getCurrentThreadKind (mc);
}

// What a module attribute, a bypass state or an intensity gets: a number
// that is not finite, or is subnormal, goes as 0 (and an attribute or an
// intensity beyond float's range as its limit).
double toSafeNumber (double value) noexcept
{
    if (! std::isfinite (value) || (value != 0.0 && std::abs (value) < std::numeric_limits<double>::min()))
        return 0.0;

    return value;
}

// Runs a control's script code (run (engine)) under the script lock, with
// insideCallback set meanwhile. Refused by the lock order (the console has
// the reason): no script code runs without the lock, under which a
// compilation replaces the engine.
template <typename RunScript>
void runControlScript (MainController* mc, std::atomic<bool>& insideCallback, JavascriptProcessor& jp,
                       juce::Result& result, RunScript&& run)
{
    const auto wasInside = insideCallback.exchange (true);

    {
        std::optional<LockHelpers::ScopedCheckedLock> sl;

        if (mc != nullptr)
            sl.emplace (mc, LockHelpers::Type::ScriptLock);

        if (sl.has_value() && sl->wasRefused())
            result = juce::Result::fail ("The script lock could not be taken");
        else if (auto* engine = jp.getEngine())
        {
            relaxed::store (engine->maximumExecutionTime, 5.0); // a background task may read it
            run (*engine);
        }
    }

    insideCallback.store (wasInside);
}

// A restore of the content runs under the script lock, which a compilation
// holds while it runs (a thread that holds it already takes nothing). Where
// the lock order refuses it (the restoring thread holds a later lock; the
// console says so) the restore goes on without it, as before.
struct ScopedRestoreLock
{
    explicit ScopedRestoreLock (MainController* mc) : lock (mc, LockHelpers::Type::ScriptLock, mc != nullptr)
    {
        jassert (mc == nullptr || ! lock.wasRefused());
    }

    const LockHelpers::ScopedCheckedLock lock;
};

} // namespace

ProcessorWithScriptingContent::ProcessorWithScriptingContent (MainController* mc)
    : mainController (mc)
{
    // Not the interface's updater, which rests while no editor is open: a
    // host's automation reaches the control callbacks all the same.
    if (mc != nullptr)
        pendingBroadcaster.setHandler (mc->getControlChangeUpdater());

    pendingBroadcaster.addPooledChangeListener (&pendingListener);
}

ProcessorWithScriptingContent::~ProcessorWithScriptingContent()
{
    masterReference.clear();
    pendingBroadcaster.setHandler (nullptr);

    // The references the audio threads took for the changes still waiting.
    ScriptComponent* waiting = nullptr;

    while (pendingChanges.pop (waiting))
        if (waiting != nullptr)
            waiting->decReferenceCount();

    if (auto* queue = hostQueue.exchange (nullptr))
    {
        HostChange change;

        while (queue->pop (change))
            if (change.component != nullptr)
                change.component->decReferenceCount();
    }

    // No audio thread renders the module any more: what an audio thread
    // let go of for it goes now, before the content it may still refer to.
    if (auto* mc = getScriptMainController())
        mc->getDeferredDeletions().deleteAllOf (this);

    if (content != nullptr)
    {
        content->releaseScriptReferences();
        content = nullptr;
    }
}

//==============================================================================
void ProcessorWithScriptingContent::makeContent()
{
    content = new ScriptingApi::Content (this);
}

ScriptingApi::Content* ProcessorWithScriptingContent::getScriptingContent() const noexcept
{
    return content.get();
}

bool ProcessorWithScriptingContent::hasContent() const
{
    return content != nullptr;
}

juce::ValueTree ProcessorWithScriptingContent::exportContentValues() const
{
    return content != nullptr ? content->exportAsValueTree() : juce::ValueTree();
}

void ProcessorWithScriptingContent::restoreContentValues (const juce::ValueTree& values)
{
    if (content != nullptr)
        content->restoreAllControlsFromPreset (values);
}

void ProcessorWithScriptingContent::beginContentRecompilation()
{
    if (content != nullptr)
        content->openInitWindow();
}

void ProcessorWithScriptingContent::endContentInitialisation()
{
    if (content != nullptr)
        content->closeInitWindow();
}

void ProcessorWithScriptingContent::releaseContentScriptObjects()
{
    if (content != nullptr)
        content->releaseScriptReferences();
}

void ProcessorWithScriptingContent::resendAutomationIds()
{
    if (content == nullptr)
        return;

    // Every component writes its "automationID" again (with a change
    // message), which connects it to the slot of the current list.
    for (auto* c : content->getComponentList())
        c->setComponentProperty ("automationID", c->getPropertyByName ("automationID"), true);
}

void ProcessorWithScriptingContent::setContentPropertyTree (const juce::ValueTree& properties, bool rebuild)
{
    if (content == nullptr)
        return;

    // A compilation that runs meanwhile writes the component list and the
    // design too: the restore waits for it under the script lock.
    const ScopedRestoreLock sl (mainController);

    auto design = properties;

    // The tree may be the design already (a device chosen again).
    if (design.isValid())
    {
        const juce::ScopedWriteLock wl (content->getDesignLock().lock);
        ScriptComponent::sanitiseNumericProperties (design);
    }

    content->replaceDesignTree (design, rebuild);
}

//==============================================================================
float ProcessorWithScriptingContent::readControlValue (int index) const
{
    float value = 1.0f;

    if (content != nullptr)
        content->withComponent (index, [&value] (ScriptComponent& c)
                                { value = ValueTreeReader::clampToFloat (c.getValueAsDouble(), 0.0f); });

    return value;
}

void ProcessorWithScriptingContent::writeControlValue (int index, const juce::var& value)
{
    if (content == nullptr)
        return;

    // A linked copy sets the component it follows, which passes the value
    // back to it.
    auto apply = [this, &value] (ScriptComponent& c)
    {
        if (auto* followed = c.getLinkedComponent())
            followed->setValue (value);
        else
            c.setValue (value);

        handleControlChange (&c, value);
    };

    if (getThreadKind (mainController) == ThreadKind::Audio)
    {
        // Everything under the list's read side: no reference is taken or
        // dropped here.
        content->withComponent (index, apply);
        return;
    }

    ScriptingApi::Content::ComponentPtr c;
    content->withComponent (index, [&c] (ScriptComponent& found) { c = &found; });

    // Script code may run from here on: the list is free again.
    if (c != nullptr)
        apply (*c);
}

std::optional<juce::Range<double>> ProcessorWithScriptingContent::controlRange (int index) const
{
    ScriptingApi::Content::ComponentPtr c;

    if (content != nullptr)
        content->withComponent (index, [&c] (ScriptComponent& found) { c = &found; });

    // Read with the list free again: the range reads the design's read side.
    return c != nullptr ? c->getValueRange() : std::nullopt;
}

juce::Identifier ProcessorWithScriptingContent::parameterName (int index) const
{
    if (content == nullptr)
        return {};

    // The name is copied while the list holds the component: a rebuild on
    // another thread may let it go right after.
    if (const auto componentName = content->getComponentName (index); componentName.isValid())
        return componentName;

    return content->getDesignChildId (index);
}

int ProcessorWithScriptingContent::indexOfParameter (const juce::Identifier& id) const
{
    return content != nullptr ? content->getComponentIndex (id) : -1;
}

int ProcessorWithScriptingContent::ContentParameterHandler::getNumParameters() const
{
    auto* c = owner.getScriptingContent();
    return c != nullptr ? c->getNumComponents() : 0;
}

int ProcessorWithScriptingContent::countPropertyNodes() const
{
    return content != nullptr ? content->countDesignNodes() : 0;
}

juce::var ProcessorWithScriptingContent::storedValueOf (const juce::Identifier& componentName) const
{
    const auto child = getRestoredValues().getChildWithProperty ("id", componentName.toString());
    return child.isValid() ? child.getProperty ("value") : juce::var();
}

void ProcessorWithScriptingContent::writeContentState (juce::ValueTree& tree) const
{
    if (content != nullptr)
        tree.appendChild (content->exportAsValueTree(), nullptr);
}

void ProcessorWithScriptingContent::readContentState (const juce::ValueTree& tree)
{
    const auto stored = tree.getChildWithName ("Content");
    const auto values = stored.isValid() ? stored.createCopy() : juce::ValueTree ("Content");
    setRestoredValues (values);

    if (content != nullptr)
    {
        const ScopedRestoreLock sl (mainController);
        content->restoreFromValueTree (values);
    }
}

//==============================================================================
namespace
{

// A control's value as the host parameters take it.
float hostValueOf (const juce::var& value)
{
    const auto number = toSafeNumber (value.isString() ? ValueTreeReader::toDouble (value, 0.0)
                                                       : (value.isObject() || value.isArray() ? 0.0 : (double) value));
    return ValueTreeReader::clampToFloat (number, 0.0f);
}

} // namespace

void ProcessorWithScriptingContent::tellHostParameters (ScriptComponent* component, const juce::var& value)
{
    if (component == nullptr)
        return;

    // The host parameters made for this component (none unless it was
    // published at start-up), unless the change comes from the host itself,
    // MIDI learn or a macro slot on this thread.
    if (mainController != nullptr && mainController->isHostNotificationEnabled())
    {
        if (auto* plugin = dynamic_cast<PluginParameterAudioProcessor*> (mainController))
        {
            plugin->setScriptedPluginParameter (component->getName(), hostValueOf (value));
        }
    }
}

void ProcessorWithScriptingContent::tellHostParametersOfFollower (ScriptComponent* component, const juce::var& value)
{
    if (component == nullptr || mainController == nullptr)
        return;

    if (mainController->isHostNotificationEnabled())
    {
        tellHostParameters (component, value);
        return;
    }

    // Inside another control's change from the host, MIDI learn or a macro
    // slot: that suppression keeps the other control's echo from the host,
    // not this control's own change. It goes to the host later, from the
    // message thread, as a change inside a component's changed() call does.
    if (auto* plugin = dynamic_cast<PluginParameterAudioProcessor*> (mainController))
    {
        const ScopedComponentChangedCall later;
        plugin->setScriptedPluginParameter (component->getName(), hostValueOf (value));
    }
}

void ProcessorWithScriptingContent::handleControlChange (ScriptComponent* component, const juce::var& value)
{
    if (component == nullptr)
        return;

    const auto kind = getThreadKind (mainController);
    const auto number = toSafeNumber (value.isString() ? ValueTreeReader::toDouble (value, 0.0)
                                                       : (value.isObject() || value.isArray() ? 0.0 : (double) value));

    tellHostParameters (component, number);

    // The macro: only the eight slots count; other indexes are no macro.
    const auto macroIndex = component->getMacroIndex();

    if (macroIndex >= 0 && macroIndex < MacroControlBroadcaster::numMacroControls && ! component->macroGuard.load())
    {
        auto* chain = mainController != nullptr ? mainController->getMacroChain() : nullptr;

        if (auto* macro = chain != nullptr ? chain->getMacroControlData (macroIndex) : nullptr)
        {
            component->macroGuard.store (true);
            macro->setValue ((float) juce::jlimit (0.0, 127.0, number));
            component->macroGuard.store (false);
            return;
        }
    }

    routeToDestinations (component, value, number, kind == ThreadKind::Audio, kind == ThreadKind::Message);
}

namespace
{

// Sets a connected module's intensity (-2), bypass (-3: bypassed above 0.5,
// -4: below 0.5) or attribute. An audio thread announces asynchronously:
// synchronous listeners may lock.
void setConnected (Processor& p, int index, double number, bool onAudioThread)
{
    // Limited to float's range: a cast of a double beyond it is undefined.
    const auto f = ValueTreeReader::clampToFloat (number, 0.0f);
    const auto n = onAudioThread ? dispatch::sendNotificationAsync : dispatch::sendNotificationSync;

    if (index == -2)
    {
        if (auto* m = dynamic_cast<Modulation*> (&p))
            m->setIntensity (f);
    }
    else if (index == -3)
    {
        p.setBypassed (number > 0.5, n);
    }
    else if (index == -4)
    {
        p.setBypassed (number < 0.5, n);
    }
    else if (index >= 0)
    {
        p.setAttribute (index, f, n);
    }
}

} // namespace

ProcessorWithScriptingContent::Destination ProcessorWithScriptingContent::routeToDestinations (ScriptComponent* component,
                                                                                            const juce::var& value, double number,
                                                                                            bool onAudioThread, bool onMessageThread)
{
    const auto set = [number, onAudioThread] (Processor& p, int index) { setConnected (p, index, number, onAudioThread); };

    // A connected module attribute. An audio thread only tries the
    // connection: while another thread changes it, the message thread
    // passes the component's value on at its next tick.
    using Access = ScriptComponent::ConnectionAccess;
    const auto access = onAudioThread ? component->tryWithConnectedProcessor (set)
                                      : (component->withConnectedProcessor (set) ? Access::connected : Access::notConnected);

    if (access == Access::busy)
    {
        queueFromAudioThread (component, component->markConnectionPending());
        return Destination::waiting;
    }

    if (access == Access::connected)
    {
        if (auto* panel = dynamic_cast<ScriptingApi::Content::ScriptPanel*> (component))
            panel->repaintFromControl();

        return Destination::module;
    }

    // A connected custom automation slot (it sets its module attributes as
    // this handler does, asynchronously on an audio thread).
    if (component->sendToCustomAutomation (number))
        return Destination::other;

    const auto ownCallback = component->hasControlCallback();

    if (! ownCallback)
    {
        // The component's value cable (its other targets hear the value).
        const auto cableAccess = component->sendValueToGlobalCable (number, onAudioThread);

        if (cableAccess == Access::busy)
        {
            queueFromAudioThread (component, component->markConnectionPending());
            return Destination::waiting;
        }

        if (cableAccess == Access::connected)
            return Destination::other;

        if (! isOnControlActive())
            return Destination::other;
    }

    if (onAudioThread)
    {
        deferFromAudioThread (component, number);
        return Destination::other;
    }

    runScriptDestination (component, value, ownCallback, onMessageThread);
    return Destination::script;
}

ProcessorWithScriptingContent::Destination ProcessorWithScriptingContent::passOnAfterConnectionChange (ScriptComponent& component)
{
    // The component's value now is the latest one. An audio thread that set
    // a newer value meanwhile passes it on itself, but its call may end
    // before this one: this passes values on until the value stays.
    auto destination = Destination::other;

    for (int round = 0; round < maxConnectionRounds; ++round)
    {
        const auto number = toSafeNumber (component.getValueAsDouble());
        destination = routeToDestinations (&component, juce::var (number), number, false, true);

        if (destination != Destination::module || toSafeNumber (component.getValueAsDouble()) == number)
            break;
    }

    return destination;
}

void ProcessorWithScriptingContent::runScriptDestination (ScriptComponent* component, const juce::var& value, bool ownCallback,
                                                          bool onMessageThread)
{
    if (onMessageThread)
    {
        auto* pool = mainController != nullptr ? mainController->getJavascriptThreadPoolIfBuilt() : nullptr;
        auto* jp = dynamic_cast<JavascriptProcessor*> (this);

        if (pool == nullptr || jp == nullptr)
            return;

        const ScriptingApi::Content::ComponentPtr c (component);

        pool->addJob (JavascriptThreadPool::Task::HighPriorityCallback, jp, [c, value, ownCallback] (JavascriptProcessor& p)
        {
            auto result = juce::Result::ok();

            if (auto* owner = dynamic_cast<ProcessorWithScriptingContent*> (&p))
            {
                if (ownCallback)
                    owner->runComponentCallback (c.get(), value, result);
                else
                    owner->runOnControl (c.get(), value, result);
            }

            return result;
        });

        return;
    }

    auto result = juce::Result::ok();

    if (ownCallback)
        runComponentCallback (component, value, result);
    else
        runOnControl (component, value, result);

    const juce::ScopedLock sl (controlErrorLock);
    lastControlError = result.getErrorMessage();
}

bool ProcessorWithScriptingContent::isOnControlActive() const
{
    auto* jp = dynamic_cast<const JavascriptProcessor*> (this);
    const auto index = onControlIndex();
    const auto* doc = jp != nullptr && index >= 0 ? jp->getCallbackDocument (index) : nullptr;
    return doc != nullptr && doc->isActive();
}

void ProcessorWithScriptingContent::deferFromAudioThread (ScriptComponent* component, double value) noexcept
{
    if (ScopedHostParameterChange::isActiveOnThisThread())
    {
        deferHostChange (component, value);
        return;
    }

    queueFromAudioThread (component, component->markPending (value));
}

void ProcessorWithScriptingContent::prepareHostQueue()
{
    if (hostQueueStorage != nullptr)
        return;

    hostQueueStorage = std::make_unique<HostQueue> ((size_t) hostQueueSize);
    hostQueue.store (hostQueueStorage.get(), std::memory_order_release);
}

void ProcessorWithScriptingContent::deferHostChange (ScriptComponent* component, double value) noexcept
{
    const auto number = component->nextHostChangeNumber();

    // While the control's values merge, the later ones merge too: queued,
    // they would reach the script before the merged one.
    if (auto* queue = hostQueue.load (std::memory_order_acquire); queue != nullptr && ! component->isMergingHostChanges())
    {
        // A reference of its own while it waits (the content's list holds
        // another one while this runs).
        component->incReferenceCount();

        if (queue->push ({ component, value, number }))
        {
            pendingBroadcaster.sendPooledChangeMessage();
            return;
        }

        component->decReferenceCountWithoutDeleting();
        component->beginMergingHostChanges();
        hostChangesMerged.store (true);
    }

    queueFromAudioThread (component, component->markMergedHostChange (value, number));
}

void ProcessorWithScriptingContent::deliverHostChange (ScriptComponent& component, double value, std::uint64_t number)
{
    if (! component.acceptHostChange (number))
        return;

    const auto ownCallback = component.hasControlCallback();

    if (ownCallback || isOnControlActive())
        runScriptDestination (&component, juce::var (value), ownCallback, true);
}

void ProcessorWithScriptingContent::deferValueListenerMessage (ScriptComponent* component) noexcept
{
    if (component != nullptr)
        queueFromAudioThread (component, component->markValueMessagePending());
}

void ProcessorWithScriptingContent::queueFromAudioThread (ScriptComponent* component, bool wasNotWaiting) noexcept
{
    if (wasNotWaiting)
    {
        // The component goes into the queue with a reference of its own (the
        // content's list holds another one while this runs, so the count
        // never reaches zero here).
        component->incReferenceCount();

        if (! pendingChanges.push (component))
        {
            component->takePendingKinds();
            component->decReferenceCountWithoutDeleting();
        }
    }

    // Also when it was waiting: a mark the updater dropped comes again.
    pendingBroadcaster.sendPooledChangeMessage();
}

void ProcessorWithScriptingContent::deliverPendingChanges()
{
    // The host's changes first, in the host's order; values merged in a
    // slot come after the ones queued before them. While the script thread
    // has more waiting than its queue's room, they wait here (a script that
    // cannot keep up makes the host's values merge, not its queue grow).
    if (auto* queue = hostQueue.load (std::memory_order_acquire))
    {
        auto* pool = mainController != nullptr ? mainController->getJavascriptThreadPoolIfBuilt() : nullptr;
        HostChange change;

        for (;;)
        {
            if (pool != nullptr && ! pool->hasRoomForHighPriorityCallbacks())
            {
                pendingBroadcaster.sendPooledChangeMessage();
                break;
            }

            if (! queue->pop (change))
                break;

            if (change.component == nullptr)
                continue;

            // Takes over the reference the queueing thread took.
            const ScriptingApi::Content::ComponentPtr c (change.component);
            change.component->decReferenceCount();
            deliverHostChange (*c, change.value, change.number);
        }
    }

    if (hostChangesMerged.exchange (false) && ! mergeReported && mainController != nullptr)
    {
        mergeReported = true;
        mainController->writeToConsole ("The host changed the controls faster than the script took the changes: "
                                        "some values of a control were merged (its latest one reached the script)",
                                        1, dynamic_cast<const Processor*> (this));
    }

    ScriptComponent* waiting = nullptr;

    while (pendingChanges.pop (waiting))
    {
        if (waiting == nullptr)
            continue;

        // Takes over the reference the audio thread took.
        const ScriptingApi::Content::ComponentPtr c (waiting);
        waiting->decReferenceCount();

        const auto kinds = waiting->takePendingKinds();
        const auto value = waiting->getPendingValue();

        if ((kinds & ScriptComponent::pendingValueMessage) != 0)
            c->sendValueListenerMessage();

        if ((kinds & ScriptComponent::pendingHostChange) != 0)
        {
            const auto [merged, number] = c->takeMergedHostChange();
            deliverHostChange (*c, merged, number);
        }

        // A script destination there took the latest value already: a
        // change that waited for the script besides runs it no second time.
        if ((kinds & ScriptComponent::pendingConnection) != 0 && passOnAfterConnectionChange (*c) == Destination::script)
            continue;

        if ((kinds & ScriptComponent::pendingChange) == 0)
            continue;

        const auto ownCallback = c->hasControlCallback();

        if (ownCallback || isOnControlActive())
            runScriptDestination (c.get(), value, ownCallback, true);
    }
}

void ProcessorWithScriptingContent::runComponentCallback (ScriptComponent* component, const juce::var& value, juce::Result& result)
{
    auto* jp = dynamic_cast<JavascriptProcessor*> (this);

    if (component == nullptr || jp == nullptr)
        return;

    runControlScript (mainController, insideCallback, *jp, result, [&] (auto& engine)
    {
        juce::var args[] = { juce::var (component), value };

        // The arguments keep a reference to the this-object: a named one.
        const juce::var thisObject;
        const juce::var::NativeFunctionArgs a (thisObject, args, 2);
        engine.callExternalFunction (component->getControlCallback(), a, &result);
    });
}

void ProcessorWithScriptingContent::runOnControl (ScriptComponent* component, const juce::var& value, juce::Result& result)
{
    auto* jp = dynamic_cast<JavascriptProcessor*> (this);
    const auto index = onControlIndex();

    if (component == nullptr || jp == nullptr || index < 0)
        return;

    runControlScript (mainController, insideCallback, *jp, result, [&] (auto& engine)
    {
        // A changed() in the body runs onControl nested: this call keeps
        // its own arguments.
        const juce::var args[] = { juce::var (component), value };
        engine.executeCallbackWith (index, args, 2, &result);
    });
}

int ProcessorWithScriptingContent::onControlIndex() const
{
    // Compared as text: an identifier made here (also a function's static
    // one, the first time) would allocate, and the audio thread asks too.
    if (auto* jp = dynamic_cast<const JavascriptProcessor*> (this))
        for (int i = 0; i < jp->getNumCallbackDocuments(); ++i)
            if (auto* d = jp->getCallbackDocument (i); d != nullptr && d->getCallbackId() == juce::StringRef ("onControl"))
                return i;

    return -1;
}

juce::String ProcessorWithScriptingContent::getLastControlError() const
{
    const juce::ScopedLock sl (controlErrorLock);
    return lastControlError;
}

juce::String ProcessorWithScriptingContent::checkCyclicReferences (VantorJavascriptEngine& engine, BackgroundWorker& worker)
{
    VantorJavascriptEngine::CyclicReferenceCheckBase::CycleCheckState state (&worker);
    const auto passed = engine.getRootObject()->walkReferences (state, "root");
    const auto text = state.getOutcomeText (passed);

    if (mainController != nullptr)
    {
        const auto isError = state.resultText.isNotEmpty() || state.overflow || state.timedOut;
        mainController->writeToConsole (text, isError ? 1 : 0, dynamic_cast<const Processor*> (this));
    }

    return text;
}

juce::ValueTree ProcessorWithScriptingContent::getRestoredValues() const
{
    const juce::ScopedLock sl (restoredValuesLock);
    return restoredValues;
}

void ProcessorWithScriptingContent::setRestoredValues (const juce::ValueTree& values)
{
    const juce::ScopedLock sl (restoredValuesLock);
    restoredValues = values;
}

bool ProcessorWithScriptingContent::startCycleCheckIfRequested()
{
    if (! cycleCheckRequested.load() || mainController == nullptr)
        return false;

    auto* pool = mainController->getJavascriptThreadPoolIfBuilt();
    auto* jp = dynamic_cast<JavascriptProcessor*> (this);

    if (pool == nullptr || jp == nullptr)
        return false;

    pool->addJob (JavascriptThreadPool::Task::LowPriorityCallback, jp, [pool] (JavascriptProcessor& p)
    {
        auto* module = dynamic_cast<ProcessorWithScriptingContent*> (&p);

        if (auto* engine = p.getEngine(); engine != nullptr && module != nullptr)
            module->checkCyclicReferences (*engine, *pool);

        return juce::Result::ok();
    });

    return true;
}

} // namespace vantor

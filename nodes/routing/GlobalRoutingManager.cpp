#include "nodes/routing/GlobalRoutingManager.h"

#include "frontend/controller/MainController.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/controller/ProcessorChangeHandler.h"
#include "nodes/routing/VantorOSC.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace nodalis::routing
{

using vantor::SpinReadWriteLock;

//==============================================================================
GlobalRoutingManager::SlotBase::SlotBase (const juce::String& id_, SlotType type_)
    : id (id_), type (type_)
{
    lock.setEnabled (true);
}

GlobalRoutingManager::SlotBase::~SlotBase() = default;

//==============================================================================
void GlobalRoutingManager::Cable::RuntimeTarget::sendValue (double v)
{
    // A connection being changed leaves the value to its writer.
    const SpinReadWriteLock::ScopedTryRead sl (cable.lock);

    if (! sl.holdsLock() && ! cable.lock.isWriteLockedByCurrentThread())
    {
        cable.resendPending.store (true);
        return;
    }

    for (auto* t : targets)
        t->onValue (v);
}

juce::Path GlobalRoutingManager::Cable::RuntimeTarget::getTargetIcon() const
{
    return createPlugIcon();
}

juce::Path GlobalRoutingManager::Cable::RuntimeTarget::createPlugIcon()
{
    juce::Path p;
    p.addRoundedRectangle (2.0f, 4.0f, 6.0f, 8.0f, 1.0f);
    p.addRectangle (8.0f, 5.0f, 4.0f, 1.5f);
    p.addRectangle (8.0f, 9.5f, 4.0f, 1.5f);
    p.addRectangle (0.0f, 7.25f, 2.0f, 1.5f);
    return p;
}

juce::String GlobalRoutingManager::Cable::RuntimeTarget::getTargetId() const
{
    return "RuntimeTargets (" + juce::String (targets.size()) + ")";
}

//==============================================================================
GlobalRoutingManager::Cable::Cable (const juce::String& id_)
    : SlotBase (id_, SlotType::Cable)
{
}

GlobalRoutingManager::Cable::~Cable()
{
    if (runtimeTarget != nullptr)
        targets.remove (runtimeTarget.get());

    runtimeTarget.reset();
}

void GlobalRoutingManager::Cable::sendToTargets (CableTargetBase* sender, double v) noexcept
{
    const auto walked = targets.forEach ([sender, v] (CableTargetBase& t)
    {
        if (&t != sender)
            t.sendValue (v);
    });

    if (! walked)
        resendPending.store (true);
}

void GlobalRoutingManager::Cable::setValue (CableTargetBase* sender, double newValue) noexcept
{
    const auto v = std::isnan (newValue) ? 0.0 : juce::jlimit (0.0, 1.0, newValue);
    value.store (v, std::memory_order_release);

    sendToTargets (sender, v);

    // A setter that walked meanwhile with a newer value may have been
    // overtaken by this walk, and a value may have found no walk or the
    // run-time targets' list taken: send the latest again.
    std::atomic_thread_fence (std::memory_order_seq_cst);

    if (resendPending.exchange (false) || getValue() != v)
        sendLatestToTargets();
}

void GlobalRoutingManager::Cable::resendIfPending() noexcept
{
    // An outer write scope of this thread sends when it ends.
    if (lock.isWriteLockedByCurrentThread())
        return;

    std::atomic_thread_fence (std::memory_order_seq_cst);

    if (resendPending.exchange (false))
        sendLatestToTargets();
}

void GlobalRoutingManager::Cable::sendLatestToTargets() noexcept
{
    // A setter may have walked meanwhile with a newer value, which this walk
    // would overwrite: go again until the value stays.
    for (;;)
    {
        const auto v = getValue();
        sendToTargets (nullptr, v);

        if (getValue() == v)
            return;
    }
}

void GlobalRoutingManager::Cable::registerTarget (CableTargetBase* target)
{
    if (target == nullptr)
        return;

    // Both weak-reference masters are made before the target is published,
    // so that readers of the target list never make one at once.
    {
        const juce::WeakReference<SelectableTargetBase> listed (target);
        const juce::WeakReference<CableTargetBase> walked (target);
        juce::ignoreUnused (listed, walked);
    }

    targets.add (target);

    // The current value, again while it changes meanwhile (a setter whose
    // walk did not see the new target yet).
    for (;;)
    {
        const auto v = getValue();
        target->sendValue (v);

        if (getValue() == v)
            return;
    }
}

void GlobalRoutingManager::Cable::unregisterTarget (CableTargetBase* target)
{
    targets.remove (target);
}

bool GlobalRoutingManager::Cable::hasTarget (CableTargetBase* target) const
{
    return targets.contains (target);
}

int GlobalRoutingManager::Cable::getNumTargets() const
{
    // Gone targets count until they are dropped, as getTargetList lists them.
    int n = 0;
    targets.forEachEntry ([&n] (CableTargetBase*) { ++n; });
    return n;
}

GlobalRoutingManager::Cable::RuntimeTarget* GlobalRoutingManager::Cable::getOrCreateRuntimeTarget()
{
    RuntimeTarget* created = nullptr;

    withRuntimeTargetsLocked ([this, &created]
    {
        if (runtimeTarget == nullptr)
        {
            runtimeTarget = std::make_unique<RuntimeTarget> (*this);
            created = runtimeTarget.get();
        }
    });

    // The new target receives the current value, which it passes to no one.
    if (created != nullptr)
        registerTarget (created);

    return runtimeTarget.get();
}

bool GlobalRoutingManager::Cable::cleanup()
{
    targets.dropGone();
    return getNumTargets() == 0;
}

bool GlobalRoutingManager::Cable::isConnected() const
{
    return getNumTargets() > 0;
}

juce::Array<juce::WeakReference<GlobalRoutingManager::SelectableTargetBase>> GlobalRoutingManager::Cable::getTargetList() const
{
    juce::Array<juce::WeakReference<SelectableTargetBase>> list;

    // The weak references are made while the pass holds each target: a
    // target unregistering on another thread (and destroyed right after)
    // waits until its entry is listed. A pass that finds the walkers' table
    // full (every place taken by a walk of another thread) lists nothing:
    // it goes again once a walk has ended, so that a full table never reads
    // as a cable without targets (the OSC bridge would add a second output).
    while (! targets.forEachEntryHeld ([&list] (CableTargetBase* t) { list.add (t); }))
        std::this_thread::yield();

    return list;
}

int GlobalRoutingManager::Cable::getRuntimeHash() const
{
    juce::uint32 h = 0;

    for (auto c : id)
        h = 31u * h + (juce::uint32) c;

    return (int) h;
}

vantor::runtime_target::connection GlobalRoutingManager::Cable::createConnection()
{
    auto c = source_base::createConnection();

    c.connectFunction = [] (vantor::runtime_target::source_base* s, vantor::runtime_target::target_base* t)
    {
        auto* cable = static_cast<Cable*> (s);
        auto* rt = cable->getOrCreateRuntimeTarget();
        bool added = false;

        cable->withRuntimeTargetsLocked ([&] { added = rt->targets.addIfNotAlreadyThere (t); });
        return added;
    };

    c.disconnectFunction = [] (vantor::runtime_target::source_base* s, vantor::runtime_target::target_base* t)
    {
        auto* cable = static_cast<Cable*> (s);
        auto* rt = cable->getOrCreateRuntimeTarget();
        bool removed = false;

        cable->withRuntimeTargetsLocked ([&] { removed = rt->targets.removeAllInstancesOf (t) > 0; });
        return removed;
    };

    c.sendValueFunction = [] (vantor::runtime_target::source_base* s, double v)
    {
        static_cast<Cable*> (s)->setValue (nullptr, v);
    };

    return c;
}

//==============================================================================
void GlobalRoutingManager::EventData::write (juce::uint16 eventId, int slotIndex, double v, juce::NotificationType n)
{
    auto& e = table[(size_t) getIndex (eventId, slotIndex)];

    // Empty while the value changes, so a reader never pairs an id with the
    // value of another write.
    e.eventId.store (0, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);
    e.value.store (v, std::memory_order_relaxed);
    e.eventId.store (eventId, std::memory_order_release);

    broadcaster.sendMessage (n, eventId, (juce::uint8) ((unsigned) slotIndex & 15u), v);
}

std::optional<double> GlobalRoutingManager::EventData::read (juce::uint16 eventId, int slotIndex) const noexcept
{
    if (eventId == 0)
        return std::nullopt;

    const auto& e = table[(size_t) getIndex (eventId, slotIndex)];

    if (e.eventId.load (std::memory_order_acquire) != eventId)
        return std::nullopt;

    const auto v = e.value.load (std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_acquire);

    if (e.eventId.load (std::memory_order_relaxed) != eventId)
        return std::nullopt;

    return v;
}

//==============================================================================
// Controllers are made rarely; one lock for all of them keeps two threads
// from making two managers for one.
static juce::CriticalSection& getCreationLock()
{
    static juce::CriticalSection creationLock;
    return creationLock;
}

GlobalRoutingManager::Ptr GlobalRoutingManager::getExisting (vantor::MainController* mc)
{
    jassert (mc != nullptr);

    const juce::ScopedLock sl (getCreationLock());
    return dynamic_cast<GlobalRoutingManager*> (mc->getSecondObject());
}

GlobalRoutingManager::Ptr GlobalRoutingManager::getOrCreate (vantor::MainController* mc)
{
    jassert (mc != nullptr);

    const juce::ScopedLock sl (getCreationLock());

    if (auto* existing = dynamic_cast<GlobalRoutingManager*> (mc->getSecondObject()))
        return existing;

    Ptr m (new GlobalRoutingManager (mc->getGlobalUIUpdater()));
    mc->setSecondObject (m.get());

    if (auto* root = mc->getMainSynthChain())
        mc->getProcessorChangeHandler().sendChange (root, vantor::MainController::ProcessorChangeHandler::ModulesAdded);

    return m;
}

GlobalRoutingManager::GlobalRoutingManager (vantor::PooledUIUpdater* u)
    : updater (u)
{
    // A slot-list listener may remove listeners, itself or another one (a
    // viewer or an editor deleted by an earlier listener of the same
    // announcement): the list is delivered from a copy, so that removal
    // does not wait for its own delivery.
    listUpdater.setCopyBeforeSending (true);
    listUpdater.sendMessage (juce::dontSendNotification, SlotType::Cable, juce::StringArray());
}

GlobalRoutingManager::~GlobalRoutingManager()
{
    // The receive thread reaches the manager: stop it before anything goes.
    closeOSCConnection();

    masterReference.clear();

    // The kept targets leave their cables while the cables are still here.
    for (auto& k : keptTargets)
        k.cable->unregisterTarget (k.target.get());

    keptTargets.clear();
    oscScriptListeners.clear();
    lastData = nullptr;
    scriptCallbackPatterns.clear();
    cableSlots.clear();
    signalSlots.clear();
}

GlobalRoutingManager::SlotBase::Ptr GlobalRoutingManager::getOrCreateSlot (const juce::String& id, SlotType type)
{
    SlotBase::Ptr slot;

    {
        const juce::ScopedLock sl (managerLock);
        auto& list = getList (type);

        for (auto* s : list)
            if (s->id == id)
                return s;

        if (type == SlotType::Cable)
        {
            auto* c = new Cable (id);
            slot = c;
            addOSCTarget (*c);
        }
        else
        {
            slot = new Signal (id);
        }

        list.add (slot);
    }

    broadcastIdList (type);
    return slot;
}

juce::StringArray GlobalRoutingManager::getIdListLocked (SlotType type) const
{
    juce::StringArray ids;

    for (auto* s : getList (type))
        if (! ids.contains (s->id))
            ids.add (s->id);

    return ids;
}

juce::StringArray GlobalRoutingManager::getIdList (SlotType type) const
{
    const juce::ScopedLock sl (managerLock);
    return getIdListLocked (type);
}

juce::ReferenceCountedArray<GlobalRoutingManager::SlotBase> GlobalRoutingManager::getSlots (SlotType type) const
{
    const juce::ScopedLock sl (managerLock);
    return getList (type);
}

juce::ReferenceCountedArray<GlobalRoutingManager::Cable> GlobalRoutingManager::getCables() const
{
    juce::ReferenceCountedArray<Cable> result;
    const juce::ScopedLock sl (managerLock);

    for (auto* s : cableSlots)
        result.add (static_cast<Cable*> (s));

    return result;
}

void GlobalRoutingManager::broadcastIdList (SlotType type)
{
    listUpdater.sendMessage (juce::sendNotificationAsync, type, getIdList (type));
}

void GlobalRoutingManager::removeUnconnectedSlots (SlotType type)
{
    bool removed = false;

    {
        // The dropped slots go after the lock (a slot may be the last
        // reference of what its targets hold).
        juce::ReferenceCountedArray<SlotBase> dropped;
        {
            const juce::ScopedLock sl (managerLock);
            auto& list = getList (type);

            for (int i = 0; i < list.size();)
            {
                if (list[i]->cleanup())
                {
                    dropped.add (list.removeAndReturn (i));
                    removed = true;
                }
                else
                {
                    ++i;
                }
            }

            if (removed)
                list.minimiseStorageOverheads();
        }
    }

    if (removed)
        broadcastIdList (type);
}

void GlobalRoutingManager::keepTarget (Cable& cable, std::unique_ptr<CableTargetBase> target)
{
    if (target == nullptr)
        return;

    cable.registerTarget (target.get());

    const juce::ScopedLock sl (managerLock);
    keptTargets.push_back ({ Cable::Ptr (&cable), std::move (target) });
}

int GlobalRoutingManager::removeKeptTargets (Cable& cable, const std::function<bool (CableTargetBase&)>& predicate)
{
    std::vector<KeptTarget> removed;

    {
        const juce::ScopedLock sl (managerLock);

        for (auto it = keptTargets.begin(); it != keptTargets.end();)
        {
            if (it->cable.get() == &cable && predicate (*it->target))
            {
                removed.push_back (std::move (*it));
                it = keptTargets.erase (it);
            }
            else
                ++it;
        }
    }

    // Once unregistered no walk calls a target any more: it may go then.
    for (auto& k : removed)
        k.cable->unregisterTarget (k.target.get());

    return (int) removed.size();
}

juce::Array<GlobalRoutingManager::CableTargetBase*> GlobalRoutingManager::getKeptTargets (const Cable& cable) const
{
    juce::Array<CableTargetBase*> list;
    const juce::ScopedLock sl (managerLock);

    for (const auto& k : keptTargets)
        if (k.cable.get() == &cable)
            list.add (k.target.get());

    return list;
}

void GlobalRoutingManager::addOSCScriptListener (OSCScriptListener* listener)
{
    const juce::ScopedLock sl (managerLock);
    oscScriptListeners.addIfNotAlreadyThere (listener);
}

void GlobalRoutingManager::removeOSCScriptListener (OSCScriptListener* listener)
{
    const juce::ScopedLock sl (managerLock);
    oscScriptListeners.removeAllInstancesOf (listener);
}

void GlobalRoutingManager::sendToOSCScriptListeners (const juce::OSCMessage& message)
{
    const juce::ScopedLock sl (managerLock);

    for (auto* l : oscScriptListeners)
        l->oscMessageReceived (message);
}

void GlobalRoutingManager::setErrorHandler (vantor::WeakErrorHandler* handler)
{
    const juce::ScopedLock sl (managerLock);
    errorHandler = handler;
}

void GlobalRoutingManager::removeErrorHandler (vantor::WeakErrorHandler* handler)
{
    const juce::ScopedLock sl (managerLock);

    if (errorHandler.get() == handler)
        errorHandler = nullptr;
}

void GlobalRoutingManager::sendOSCError (const juce::String& text)
{
    const juce::ScopedLock sl (managerLock);

    if (auto* h = errorHandler.get())
        h->handleErrorMessage (text);
}

} // namespace nodalis::routing

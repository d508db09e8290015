#include "core/tree/modulation/MacroControlBroadcaster.h"
#include "core/compression/ValueTreeReader.h"

#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/controller/MainController.h"
#include "frontend/presets/UserPresetHandler.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/HostNotificationScopes.h"

#include <cmath>
#include <limits>

namespace vantor
{

//==============================================================================
juce::uint64 MacroControlBroadcaster::MacroControlledParameterData::nextSerial() noexcept
{
    static std::atomic<juce::uint64> counter { 0 };
    return ++counter;
}

MacroControlBroadcaster::MacroControlledParameterData::MacroControlledParameterData (MainController* mc)
    : ControlledObject (mc)
{
}

MacroControlBroadcaster::MacroControlledParameterData::MacroControlledParameterData (Processor* module, int parameterIndex,
                                                                                  const juce::String& name,
                                                                                  const juce::NormalisableRange<double>& range,
                                                                                  bool isReadOnly,
                                                                                  const juce::String& converterText,
                                                                                  bool isCustomAutomation)
    : ControlledObject (module->getMainController()),
      id (module->getId()),
      parameter (parameterIndex),
      parameterName (name),
      converter (converterText),
      processor (module),
      parameterRange (range),
      macroRange (range),
      readOnly (isReadOnly),
      customAutomation (isCustomAutomation)
{
}

juce::ValueTree MacroControlBroadcaster::MacroControlledParameterData::exportAsValueTree() const
{
    juce::ValueTree v ("controlled_parameter");

    v.setProperty ("id", processor != nullptr ? processor->getId() : id, nullptr);
    v.setProperty ("parameter", parameter, nullptr);
    v.setProperty ("parameter_name", parameterName, nullptr);
    v.setProperty ("min", parameterRange.start, nullptr);
    v.setProperty ("max", parameterRange.end, nullptr);
    v.setProperty ("low", macroRange.start, nullptr);
    v.setProperty ("high", macroRange.end, nullptr);
    v.setProperty ("skew", macroRange.skew, nullptr);
    v.setProperty ("step", macroRange.interval, nullptr);
    v.setProperty ("inverted", inverted, nullptr);
    v.setProperty ("readonly", readOnly, nullptr);
    v.setProperty ("converter", converter, nullptr);

    return v;
}

void MacroControlBroadcaster::MacroControlledParameterData::restoreFromValueTree (const juce::ValueTree& v)
{
    id = v.getProperty ("id").toString();
    parameter = ValueTreeReader::toInt (v.getProperty ("parameter"), -1);
    parameterName = v.getProperty ("parameter_name").toString();

    // A stored number that is no finite number reads as missing; a skew
    // that is not positive as none, a negative step as none.
    const auto number = [&v] (const char* name, double fallback)
    {
        return ValueTreeReader::toDouble (v.getProperty (name), fallback);
    };

    auto skew = number ("skew", 1.0);

    if (! (skew > 0.0))
        skew = 1.0;

    // Assigned field by field: a range whose end does not lie above its
    // start is stored as it was written, never rejected.
    parameterRange.start = number ("min", 0.0);
    parameterRange.end = number ("max", 1.0);
    parameterRange.skew = skew;
    macroRange.start = number ("low", 0.0);
    macroRange.end = number ("high", 1.0);
    macroRange.skew = skew;
    macroRange.interval = juce::jmax (0.0, number ("step", 0.0));

    inverted = (bool) v.getProperty ("inverted", false);
    readOnly = (bool) v.getProperty ("readonly", true);
    converter = v.getProperty ("converter", juce::String()).toString();

    auto* root = getMainController()->getRootChain();
    auto* module = root != nullptr ? Processor::findProcessorWithId (root, id) : nullptr;
    processor = module;

    if (module == nullptr)
        return;

    if (module->getIdentifierForParameterIndex (parameter).toString() != parameterName)
    {
        // Repaired by name: the custom automation slot of that name while
        // the instrument publishes such slots, else the first attribute.
        auto& presets = getMainController()->getUserPresetHandler();

        if (presets.isUsingCustomAutomation())
        {
            if (const auto slot = presets.getCustomAutomationIndex (parameterName); slot != -1)
            {
                parameter = slot;
                customAutomation = true;
                return;
            }
        }

        for (int i = 0; i < module->getNumParameters(); ++i)
        {
            if (module->getIdentifierForParameterIndex (i).toString() == parameterName)
            {
                parameter = i;
                break;
            }
        }
    }
}

float MacroControlBroadcaster::MacroControlledParameterData::getParameterValue (double normalisedMacroValue) const noexcept
{
    // NaN passes a clamp: it counts as 0. The result is kept within the
    // range of a float, which a stored range may exceed.
    const auto x = std::isfinite (normalisedMacroValue) ? normalisedMacroValue : 0.0;
    const auto n = juce::jlimit (0.0, 1.0, inverted ? 1.0 - x : x);
    const auto value = macroRange.convertFrom0to1 (n);
    constexpr auto largest = (double) std::numeric_limits<float>::max();

    return std::isfinite (value) ? (float) juce::jlimit (-largest, largest, value) : 0.0f;
}

void MacroControlBroadcaster::MacroControlledParameterData::setParameterValue (double normalisedMacroValue)
{
    auto* module = processor.get();

    // A module that left the tree is deleted later on the message thread,
    // maybe while a controller moves this slot: it is not touched again.
    if (module == nullptr || module->isPendingDelete())
        return;

    // A slot index outside the handler's list drives nothing (the call
    // neither locks nor allocates on an audio thread).
    if (customAutomation)
    {
        getMainController()->getUserPresetHandler().callCustomAutomation (parameter, getParameterValue (normalisedMacroValue),
                                                                          dispatch::sendNotificationSync);
        return;
    }

    // A read-only entry's module hears it at once; on an audio thread
    // asynchronously (synchronous listeners may lock).
    auto n = dispatch::dontSendNotification;

    if (readOnly)
        n = MainController::KillStateHandler::isAudioThread (getMainController()) ? dispatch::sendNotificationAsync : dispatch::sendNotificationSync;

    module->setAttribute (parameter, getParameterValue (normalisedMacroValue), n);
}

//==============================================================================
MacroControlBroadcaster::MacroControlData::MacroControlData (int index, MacroControlBroadcaster& b, MainController* mc)
    : ControlledObject (mc),
      broadcaster (b),
      macroIndex (index),
      macroName ("Macro " + juce::String (index + 1))
{
    parameterLock.setEnabled (true);
}

MacroControlBroadcaster::MacroControlData::~MacroControlData()
{
    juce::OwnedArray<MacroControlledParameterData> none;

    {
        const juce::ScopedLock turn (writerLock);
        swapInParameters (none);
    }

    // The entries go after the lock is released.
}

juce::String MacroControlBroadcaster::MacroControlData::getMacroName() const
{
    const juce::ScopedLock sl (nameLock);
    return macroName;
}

void MacroControlBroadcaster::MacroControlData::setMacroName (const juce::String& newName)
{
    const juce::ScopedLock sl (nameLock);
    macroName = newName;
}

int MacroControlBroadcaster::MacroControlData::getNumParameters() const
{
    SpinReadWriteLock::ScopedRead sl (parameterLock);
    return controlledParameters.size();
}

MacroControlBroadcaster::MacroControlledParameterData* MacroControlBroadcaster::MacroControlData::getParameter (int index) const
{
    SpinReadWriteLock::ScopedRead sl (parameterLock);
    return controlledParameters[index];
}

MacroControlBroadcaster::MacroControlledParameterData* MacroControlBroadcaster::MacroControlData::getParameterWithProcessorAndIndex (const Processor* module, int parameterIndex) const
{
    SpinReadWriteLock::ScopedRead sl (parameterLock);

    for (auto* p : controlledParameters)
        if (p->getProcessor() == module && p->getParameterIndex() == parameterIndex)
            return p;

    return nullptr;
}

bool MacroControlBroadcaster::MacroControlData::hasParameter (const Processor* module, int parameterIndex) const
{
    return containsEntry ([&] (const MacroControlledParameterData& p)
    {
        return p.getProcessor() == module && p.getParameterIndex() == parameterIndex;
    });
}

bool MacroControlBroadcaster::MacroControlData::containsEntry (const std::function<bool (const MacroControlledParameterData&)>& test) const
{
    SpinReadWriteLock::ScopedRead sl (parameterLock);

    for (auto* p : controlledParameters)
        if (test (*p))
            return true;

    return false;
}

bool MacroControlBroadcaster::MacroControlData::visitEntry (juce::uint64 serial,
                                                            const std::function<void (const MacroControlledParameterData&)>& visit) const
{
    SpinReadWriteLock::ScopedRead sl (parameterLock);

    for (auto* p : controlledParameters)
    {
        if (p->getSerial() == serial)
        {
            visit (*p);
            return true;
        }
    }

    return false;
}

namespace
{
// Changes the entry with the serial under the slot's writer lock and the
// write side of its parameter lock; false when no entry has it.
template <typename Lock, typename List, typename F>
bool changeEntryWithSerial (Lock& writerLock, SpinReadWriteLock& parameterLock, List& entries, juce::uint64 serial, F&& change)
{
    const juce::ScopedLock turn (writerLock);
    SpinReadWriteLock::ScopedWrite sl (parameterLock);

    for (auto* p : entries)
    {
        if (p->getSerial() == serial)
        {
            change (*p);
            return true;
        }
    }

    return false;
}
} // namespace

bool MacroControlBroadcaster::MacroControlData::setEntryRange (juce::uint64 serial, double start, double end)
{
    const auto found = changeEntryWithSerial (writerLock, parameterLock, controlledParameters, serial, [&] (auto& p)
    {
        p.setMacroRangeStart (start);
        p.setMacroRangeEnd (end);
    });

    driveValueLeftPending();
    return found;
}

bool MacroControlBroadcaster::MacroControlData::setEntryInverted (juce::uint64 serial, bool shouldBeInverted)
{
    const auto found = changeEntryWithSerial (writerLock, parameterLock, controlledParameters, serial,
                                              [&] (auto& p) { p.setInverted (shouldBeInverted); });

    driveValueLeftPending();
    return found;
}

void MacroControlBroadcaster::MacroControlData::addParameter (Processor* module, int parameterIndex, const juce::String& parameterName,
                                                              const juce::NormalisableRange<double>& range, bool readOnly,
                                                              const juce::String& converterText, bool customAutomation,
                                                              dispatch::DispatchType n)
{
    if (module == nullptr)
        return;

    addEntry (std::make_unique<MacroControlledParameterData> (module, parameterIndex, parameterName, range, readOnly,
                                                              converterText, customAutomation),
              n);
}

void MacroControlBroadcaster::MacroControlData::addEntry (std::unique_ptr<MacroControlledParameterData> newEntry,
                                                          dispatch::DispatchType n)
{
    if (newEntry == nullptr)
        return;

    // Read before the entry is in the list, where another writer may take
    // it out and delete it.
    auto* module = newEntry->getProcessor();
    const auto parameterIndex = newEntry->getParameterIndex();

    if (module == nullptr)
        return;

    // One connection per slot: the first entry stays, the new one joins it.
    if (getMainController()->isMacroExclusiveMode())
        removeEntries ([] (int i, const MacroControlledParameterData&) { return i > 0; }, dispatch::sendNotificationAsync, true);

    auto* entry = newEntry.release();

    {
        const juce::ScopedLock turn (writerLock);

        juce::OwnedArray<MacroControlledParameterData> longer;
        longer.ensureStorageAllocated (controlledParameters.size() + 1);

        for (auto* p : controlledParameters)
            longer.add (p);

        longer.add (entry);
        swapInParameters (longer);

        // The old list's entries live on in the new one.
        longer.clear (false);
    }

    driveValueLeftPending();

    broadcaster.sendMacroConnectionChangeMessage (macroIndex, module, parameterIndex, true, n);
}

bool MacroControlBroadcaster::MacroControlData::removeParameter (const juce::String& name, const Processor* module,
                                                                 dispatch::DispatchType n)
{
    const auto automationIndex = getMainController()->getUserPresetHandler().getCustomAutomationIndex (name);
    bool found = false;

    // The first match only, found while the writers wait.
    removeEntries ([&] (int, const MacroControlledParameterData& p)
    {
        if (found)
            return false;

        found = p.isCustomAutomation() ? automationIndex != -1 && p.getParameterIndex() == automationIndex
                                       : p.getParameterName() == name && (module == nullptr || p.getProcessor() == module);
        return found;
    }, n, true);

    return found;
}

bool MacroControlBroadcaster::MacroControlData::removeParameterAt (int position, dispatch::DispatchType n)
{
    bool found = false;

    removeEntries ([&] (int i, const MacroControlledParameterData&)
    {
        found = found || i == position;
        return i == position;
    }, n, true);

    return found;
}

void MacroControlBroadcaster::MacroControlData::removeParametersByIndex (const juce::Array<int>& positions,
                                                                        dispatch::DispatchType n)
{
    removeEntries ([&positions] (int i, const MacroControlledParameterData&) { return positions.contains (i); }, n, true);
}

void MacroControlBroadcaster::MacroControlData::removeEntries (const std::function<bool (int, const MacroControlledParameterData&)>& shouldGo,
                                                               dispatch::DispatchType n, bool tellModules)
{
    // The list that stays is put together outside the write side and swapped
    // in there: a reader (the audio thread, through a learned controller)
    // never waits on an allocation. Writers take turns, so the list cannot
    // change meanwhile.
    juce::OwnedArray<MacroControlledParameterData> removed;

    {
        const juce::ScopedLock turn (writerLock);

        juce::OwnedArray<MacroControlledParameterData> remaining;
        remaining.ensureStorageAllocated (controlledParameters.size());

        for (int i = 0; i < controlledParameters.size(); ++i)
        {
            auto* p = controlledParameters.getUnchecked (i);
            (shouldGo (i, *p) ? removed : remaining).add (p);
        }

        if (removed.isEmpty())
        {
            remaining.clear (false);
            return;
        }

        swapInParameters (remaining);

        // `remaining` holds the old list now: its entries live on in the new
        // list or go with `removed`.
        remaining.clear (false);
    }

    driveValueLeftPending();

    // Told once the entries have left, so that a listener asking the slot
    // finds them gone; deleted after that.
    for (auto* p : removed)
    {
        if (auto* module = p->getProcessor())
        {
            if (tellModules)
                module->sendOtherChangeMessage (1, dispatch::sendNotificationAsync);

            broadcaster.sendMacroConnectionChangeMessage (macroIndex, module, p->getParameterIndex(), false, n);
        }
    }
}

void MacroControlBroadcaster::MacroControlData::swapInParameters (juce::OwnedArray<MacroControlledParameterData>& other) noexcept
{
    SpinReadWriteLock::ScopedWrite sl (parameterLock);
    controlledParameters.swapWith (other);
}

void MacroControlBroadcaster::MacroControlData::removeAllParametersWithProcessor (const Processor* module, bool moduleIsGoing)
{
    if (module == nullptr)
        return;

    removeEntries ([module] (int, const MacroControlledParameterData& p) { return p.getProcessor() == module; },
                   dispatch::sendNotificationAsync, ! moduleIsGoing);
}

void MacroControlBroadcaster::MacroControlData::setValue (float newValue)
{
    // A value that is no number changes nothing.
    if (! std::isfinite (newValue))
        return;

    // What the slot stores is what it drives, and what the host and the
    // widgets read.
    currentValue.store (juce::jlimit (0.0f, 127.0f, newValue));

    // The slot drives its targets: their changes are no host parameter
    // changes of their own.
    const ScopedHostNotificationSuppression suppression;

    // The value driven is the latest stored, read once the list is held: a
    // thread that got in before another's newer value drives that one.
    const auto driveCurrentValue = [this]
    {
        const auto normalised = (double) currentValue.load() / 127.0;

        for (auto* p : controlledParameters)
            p->setParameterValue (normalised);
    };

    // The thread that holds the write side reads without the read lock.
    if (parameterLock.isWriteLockedByCurrentThread())
    {
        driveCurrentValue();
        return;
    }

    // Never a wait, on the audio thread least of all: the value is marked
    // pending before the read side is tried, and a writer that held it looks
    // at the mark after it has left (the fences on both sides keep one of
    // the two from missing the other).
    valuePending.store (true);
    std::atomic_thread_fence (std::memory_order_seq_cst);

    SpinReadWriteLock::ScopedTryRead sl (parameterLock);

    if (! sl.holdsLock())
        return;

    valuePending.store (false);
    driveCurrentValue();
}

void MacroControlBroadcaster::MacroControlData::driveValueLeftPending()
{
    std::atomic_thread_fence (std::memory_order_seq_cst);

    if (! valuePending.exchange (false))
        return;

    // A writer's thread (never an audio thread) may wait for the read side.
    // It stores nothing: a mover that stores a newer value meanwhile drives
    // it itself, and this thread drives again when its value was overtaken
    // (a few rounds at most; a mover that keeps moving drives its own).
    const ScopedHostNotificationSuppression suppression;
    SpinReadWriteLock::ScopedRead sl (parameterLock);

    for (int round = 0; round < 4; ++round)
    {
        const auto value = currentValue.load();

        for (auto* p : controlledParameters)
            p->setParameterValue ((double) value / 127.0);

        if (currentValue.load() == value)
            break;
    }
}

juce::ValueTree MacroControlBroadcaster::MacroControlData::exportAsValueTree() const
{
    juce::ValueTree v ("macro");

    v.setProperty ("name", getMacroName(), nullptr);
    v.setProperty ("value", (double) getCurrentValue(), nullptr);
    v.setProperty ("midi_cc", getMidiController(), nullptr);

    SpinReadWriteLock::ScopedRead sl (parameterLock);

    for (auto* p : controlledParameters)
        if (p->getProcessor() != nullptr)
            v.addChild (p->exportAsValueTree(), -1, nullptr);

    return v;
}

void MacroControlBroadcaster::MacroControlData::restoreFromValueTree (const juce::ValueTree& v)
{
    currentValue.store (0.0f);

    // Names the interface gave the front-end macros stay.
    if (! getMainController()->hasMacroControlsInFrontEnd())
        setMacroName (v.getProperty ("name", "Macro " + juce::String (macroIndex + 1)).toString());

    // The stored value reaches the parameters the slot holds before the new
    // list is installed.
    // (0 ... 127: a stored number outside it, or no number, would reach the
    // parameters as no value of their range, or beyond that of a float).
    setValue ((float) ValueTreeReader::toDouble (v.getProperty ("value"), 0.0, 127.0, 0.0));

    setMidiController (ValueTreeReader::toInt (v.getProperty ("midi_cc"), -1));

    juce::OwnedArray<MacroControlledParameterData> newParameters;

    for (const auto& child : v)
    {
        auto* p = new MacroControlledParameterData (getMainController());
        p->restoreFromValueTree (child);
        newParameters.add (p);
    }

    {
        const juce::ScopedLock turn (writerLock);
        swapInParameters (newParameters);
    }

    driveValueLeftPending();

    // The old entries go after the lock is released.
    newParameters.clear();
}

//==============================================================================
MacroControlBroadcaster::MacroControlBroadcaster (ModulatorSynthChain* ownerChain, MainController* mc)
    : owner (ownerChain)
{
    for (int i = 0; i < numMacroControls; ++i)
        macroControls.add (new MacroControlData (i, *this, mc));

    // The weak reference is made here, before other threads post
    // connection changes through it (JUCE makes it without a lock).
    masterReference.getSharedPointer (this);
}

MacroControlBroadcaster::~MacroControlBroadcaster()
{
    masterReference.clear();
    macroControls.clear();
}

MacroControlBroadcaster::MacroControlData* MacroControlBroadcaster::getMacroControlData (int index) const noexcept
{
    return macroControls[index];
}

int MacroControlBroadcaster::getMacroIndexForControl (const Processor* module, int parameterIndex) const
{
    for (auto* m : macroControls)
    {
        const bool holds = m->containsEntry ([&] (const MacroControlledParameterData& p)
        {
            return ! p.isCustomAutomation() && p.getProcessor() == module && p.getParameterIndex() == parameterIndex;
        });

        if (holds)
            return m->getMacroIndex();
    }

    return -1;
}

int MacroControlBroadcaster::getMacroControlIndexForCustomAutomation (const juce::String& automationId) const
{
    // The ids in list order: an entry's index names its slot.
    const auto ids = owner->getMainController()->getUserPresetHandler().getCustomAutomationIds();

    for (auto* m : macroControls)
    {
        const bool holds = m->containsEntry ([&] (const MacroControlledParameterData& p)
        {
            return p.isCustomAutomation() && p.getProcessor() != nullptr
                   && juce::isPositiveAndBelow (p.getParameterIndex(), ids.size())
                   && ids[p.getParameterIndex()] == automationId;
        });

        if (holds)
            return m->getMacroIndex();
    }

    return -1;
}

void MacroControlBroadcaster::addMacroConnectionListener (MacroConnectionListener* l)
{
    const juce::ScopedLock sl (listenerLock);
    connectionListeners.addIfNotAlreadyThere (l);
}

void MacroControlBroadcaster::removeMacroConnectionListener (MacroConnectionListener* l)
{
    const juce::ScopedLock sl (listenerLock);
    connectionListeners.removeAllInstancesOf (l);
}

void MacroControlBroadcaster::sendMacroConnectionChangeMessage (int macroIndex, Processor* module, int parameterIndex,
                                                                bool wasAdded, dispatch::DispatchType n)
{
    if (n == dispatch::dontSendNotification)
        return;

    // The listeners are widgets: a change made on another thread reaches
    // them on the message thread, as an asynchronous one does.
    const bool posted = n == dispatch::sendNotificationAsync || n == dispatch::sendNotificationAsyncHiPriority
                        || ! juce::MessageManager::getInstance()->isThisTheMessageThread();

    if (posted)
    {
        postConnectionChanges ({ ConnectionChange { macroIndex, module, parameterIndex, wasAdded } });
        return;
    }

    callConnectionListeners (macroIndex, module, parameterIndex, wasAdded);
}

void MacroControlBroadcaster::callConnectionListeners (int macroIndex, Processor* module, int parameterIndex, bool wasAdded)
{
    const juce::ScopedLock sl (listenerLock);

    // A listener may remove itself (or another) while it is told.
    const auto listeners = connectionListeners;

    for (const auto& l : listeners)
        if (auto* listener = l.get())
            if (connectionListeners.contains (listener))
                listener->macroConnectionChanged (macroIndex, module, parameterIndex, wasAdded);
}

juce::Array<MacroControlBroadcaster::ConnectionChange> MacroControlBroadcaster::collectConnectionChanges (int slotIndex,
                                                                                                          bool wasAdded) const
{
    juce::Array<ConnectionChange> changes;

    for (auto* m : macroControls)
    {
        if (slotIndex != -1 && m->getMacroIndex() != slotIndex)
            continue;

        m->containsEntry ([&] (const MacroControlledParameterData& p)
        {
            changes.add ({ m->getMacroIndex(), p.getProcessorReference(), p.getParameterIndex(), wasAdded });
            return false;
        });
    }

    return changes;
}

void MacroControlBroadcaster::postConnectionChanges (juce::Array<ConnectionChange> changes)
{
    if (changes.isEmpty())
        return;

    juce::WeakReference<MacroControlBroadcaster> safeThis (this);

    juce::MessageManager::callAsync ([safeThis, changes]
    {
        if (auto* b = safeThis.get())
            for (const auto& c : changes)
                if (auto* module = c.module.get())
                    b->callConnectionListeners (c.macroIndex, module, c.parameterIndex, c.wasAdded);
    });
}

void MacroControlBroadcaster::sendMacroConnectionChangeMessageForAll (bool wasAdded)
{
    postConnectionChanges (collectConnectionChanges (-1, wasAdded));
}

void MacroControlBroadcaster::addControlledParameter (int macroIndex, const juce::String& moduleId, int parameterIndex,
                                                      const juce::String& parameterName, const juce::String& converterText,
                                                      const juce::NormalisableRange<double>& range)
{
    auto* slot = getMacroControlData (macroIndex);
    auto* module = Processor::findProcessorWithId (owner, moduleId);

    if (slot == nullptr || module == nullptr)
        return;

    // One attribute is driven by one slot: its entry leaves every slot that
    // holds it (that module's, not another module's of the same name), the
    // requested one included. Custom-automation entries stay: their index
    // names a custom automation slot, and removal by name would take one
    // whose slot id is the attribute's name.
    for (auto* m : macroControls)
    {
        bool found = false;

        m->removeEntries ([&] (int, const MacroControlledParameterData& p)
        {
            if (found)
                return false;

            found = ! p.isCustomAutomation() && p.getProcessor() == module && p.getParameterIndex() == parameterIndex;
            return found;
        }, dispatch::sendNotification, true);
    }

    slot->addParameter (module, parameterIndex, parameterName, range, true, converterText, false, dispatch::sendNotificationSync);

    module->sendOtherChangeMessage (1, dispatch::sendNotificationAsync);
    owner->sendOtherChangeMessage (1, dispatch::sendNotificationAsync);
}

void MacroControlBroadcaster::saveMacrosToValueTree (juce::ValueTree& v) const
{
    juce::ValueTree macros ("macro_controls");

    for (auto* m : macroControls)
        macros.addChild (m->exportAsValueTree(), -1, nullptr);

    v.addChild (macros, -1, nullptr);
}

void MacroControlBroadcaster::loadMacrosFromValueTree (const juce::ValueTree& v, bool applyStoredValues)
{
    const auto macros = v.getChildWithName ("macro_controls");

    if (macros.isValid())
    {
        sendMacroConnectionChangeMessageForAll (false);

        const auto n = juce::jmin (macros.getNumChildren(), macroControls.size(), (int) numMacroControls);

        for (int i = 0; i < n; ++i)
            macroControls[i]->restoreFromValueTree (macros.getChild (i));

        sendMacroConnectionChangeMessageForAll (true);

        // Every slot's value reaches its (new) entries.
        for (auto* m : macroControls)
        {
            m->setValue (m->getCurrentValue());
            owner->sendOtherChangeMessage (1, dispatch::sendNotificationAsync);
        }
    }

    if (applyStoredValues)
        loadMacroValuesFromValueTree (v);
}

void MacroControlBroadcaster::loadMacroValuesFromValueTree (const juce::ValueTree& v)
{
    const auto macros = v.getChildWithName ("macro_controls");

    if (! macros.isValid())
        return;

    const auto n = juce::jmin (macros.getNumChildren(), macroControls.size(), (int) numMacroControls);

    for (int i = 0; i < n; ++i)
    {
        macroControls[i]->setValue ((float) ValueTreeReader::toDouble (macros.getChild (i).getProperty ("value"), 0.0, 127.0, 0.0));
        owner->sendOtherChangeMessage (1, dispatch::sendNotificationAsync);
    }
}

void MacroControlBroadcaster::clearData (int macroIndex)
{
    auto* slot = getMacroControlData (macroIndex);

    if (slot == nullptr)
        return;

    // The widgets of the entries that go hear of it.
    auto removed = collectConnectionChanges (macroIndex, false);

    const MacroControlData fresh (macroIndex, *this, slot->getMainController());
    slot->restoreFromValueTree (fresh.exportAsValueTree());

    postConnectionChanges (std::move (removed));
    owner->sendOtherChangeMessage (1, dispatch::sendNotificationAsync);
}

void MacroControlBroadcaster::clearAllMacroControls()
{
    for (int i = 0; i < macroControls.size(); ++i)
        clearData (i);
}

} // namespace vantor

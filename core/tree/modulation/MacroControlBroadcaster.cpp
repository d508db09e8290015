#include "core/tree/modulation/MacroControlBroadcaster.h"
#include "core/compression/ValueTreeReader.h"

#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/controller/MainController.h"
#include "frontend/HostNotificationScopes.h"

#include <cmath>
#include <limits>

namespace vantor
{

//==============================================================================
MacroControlBroadcaster::MacroControlledParameterData::MacroControlledParameterData (MainController* mc)
    : ControlledObject (mc)
{
}

MacroControlBroadcaster::MacroControlledParameterData::MacroControlledParameterData (Processor* module, int parameterIndex,
                                                                                  const juce::String& name,
                                                                                  const juce::NormalisableRange<double>& range,
                                                                                  bool isReadOnly,
                                                                                  const juce::String& converterText)
    : ControlledObject (module->getMainController()),
      id (module->getId()),
      parameter (parameterIndex),
      parameterName (name),
      converter (converterText),
      processor (module),
      parameterRange (range),
      macroRange (range),
      readOnly (isReadOnly)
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
    if (module == nullptr || module->isPendingDelete() || customAutomation)
        return;

    module->setAttribute (parameter, getParameterValue (normalisedMacroValue),
                          readOnly ? dispatch::sendNotificationSync : dispatch::dontSendNotification);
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

void MacroControlBroadcaster::MacroControlData::addParameter (Processor* module, int parameterIndex, const juce::String& parameterName,
                                                              const juce::NormalisableRange<double>& range, bool readOnly,
                                                              const juce::String& converterText)
{
    if (module == nullptr)
        return;

    auto* entry = new MacroControlledParameterData (module, parameterIndex, parameterName, range, readOnly, converterText);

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

    broadcaster.sendMacroConnectionChangeMessage (macroIndex, module, parameterIndex, true);
}

bool MacroControlBroadcaster::MacroControlData::removeParameter (const juce::String& name, const Processor* module)
{
    int removedIndex = -1;
    Processor* removedModule = nullptr;

    {
        const juce::ScopedLock turn (writerLock);

        juce::OwnedArray<MacroControlledParameterData> remaining, removed;
        remaining.ensureStorageAllocated (controlledParameters.size());

        for (auto* p : controlledParameters)
        {
            const bool matches = removed.isEmpty() && p->getParameterName() == name
                                 && (module == nullptr || p->getProcessor() == module);
            (matches ? removed : remaining).add (p);
        }

        if (removed.isEmpty())
        {
            remaining.clear (false);
            return false;
        }

        removedIndex = removed.getFirst()->getParameterIndex();
        removedModule = removed.getFirst()->getProcessor();
        swapInParameters (remaining);
        remaining.clear (false);
    }

    broadcaster.sendMacroConnectionChangeMessage (macroIndex, removedModule, removedIndex, false);
    return true;
}

void MacroControlBroadcaster::MacroControlData::swapInParameters (juce::OwnedArray<MacroControlledParameterData>& other) noexcept
{
    SpinReadWriteLock::ScopedWrite sl (parameterLock);
    controlledParameters.swapWith (other);
}

void MacroControlBroadcaster::MacroControlData::removeParametersOf (const Processor* module)
{
    if (module == nullptr)
        return;

    // The list that stays is put together outside the write side and swapped
    // in there: a reader (the audio thread, through a learned controller)
    // never waits on an allocation. Writers take turns, so the list cannot
    // change meanwhile.
    const juce::ScopedLock turn (writerLock);

    juce::OwnedArray<MacroControlledParameterData> remaining, removed;
    remaining.ensureStorageAllocated (controlledParameters.size());

    for (auto* p : controlledParameters)
        (p->getProcessor() == module ? removed : remaining).add (p);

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

void MacroControlBroadcaster::MacroControlData::setValue (float newValue)
{
    // A value that is no number changes nothing.
    if (! std::isfinite (newValue))
        return;

    currentValue.store (newValue);

    const auto normalised = (double) newValue / 127.0;

    // The slot drives its targets: their changes are no host parameter
    // changes of their own.
    const ScopedHostNotificationSuppression suppression;

    // The thread that holds the write side reads without the read lock.
    if (parameterLock.isWriteLockedByCurrentThread())
    {
        for (auto* p : controlledParameters)
            p->setParameterValue (normalised);

        return;
    }

    SpinReadWriteLock::ScopedRead sl (parameterLock);

    for (auto* p : controlledParameters)
        p->setParameterValue (normalised);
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

    setMacroName (v.getProperty ("name", "Macro " + juce::String (macroIndex + 1)).toString());

    // The stored value reaches the parameters the slot holds before the new
    // list is installed.
    // (0 ... 127: a stored number outside it, or no number, would reach the
    // parameters as no value of their range, or beyond that of a float).
    setValue ((float) juce::jlimit (0.0, 127.0, ValueTreeReader::toDouble (v.getProperty ("value"), 0.0)));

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
        for (int i = 0; i < m->getNumParameters(); ++i)
            if (auto* p = m->getParameter (i))
                if (! p->isCustomAutomation() && p->getProcessor() == module && p->getParameterIndex() == parameterIndex)
                    return m->getMacroIndex();

    return -1;
}

void MacroControlBroadcaster::addMacroConnectionListener (MacroConnectionListener* l)
{
    JUCE_ASSERT_MESSAGE_THREAD
    connectionListeners.addIfNotAlreadyThere (l);
}

void MacroControlBroadcaster::removeMacroConnectionListener (MacroConnectionListener* l)
{
    JUCE_ASSERT_MESSAGE_THREAD
    connectionListeners.removeAllInstancesOf (l);
}

void MacroControlBroadcaster::sendMacroConnectionChangeMessage (int macroIndex, Processor* module, int parameterIndex,
                                                                bool wasAdded)
{
    if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        juce::WeakReference<MacroControlBroadcaster> safeThis (this);

        juce::MessageManager::callAsync ([safeThis, macroIndex, module, parameterIndex, wasAdded]
        {
            if (auto* b = safeThis.get())
                b->sendMacroConnectionChangeMessage (macroIndex, module, parameterIndex, wasAdded);
        });

        return;
    }

    // A listener may remove itself (or another) while it is told.
    const auto listeners = connectionListeners;

    for (const auto& l : listeners)
        if (auto* listener = l.get())
            if (connectionListeners.contains (listener))
                listener->macroConnectionChanged (macroIndex, module, parameterIndex, wasAdded);
}

void MacroControlBroadcaster::addControlledParameter (int macroIndex, const juce::String& moduleId, int parameterIndex,
                                                      const juce::String& parameterName, const juce::String& converterText,
                                                      const juce::NormalisableRange<double>& range)
{
    auto* slot = getMacroControlData (macroIndex);
    auto* module = Processor::findProcessorWithId (owner, moduleId);

    if (slot == nullptr || module == nullptr)
        return;

    for (auto* m : macroControls)
        if (auto* existing = m->getParameterWithProcessorAndIndex (module, parameterIndex))
            m->removeParameter (existing->getParameterName(), module);

    slot->addParameter (module, parameterIndex, parameterName, range, false, converterText);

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

void MacroControlBroadcaster::loadMacrosFromValueTree (const juce::ValueTree& v)
{
    const auto macros = v.getChildWithName ("macro_controls");

    if (! macros.isValid())
        return;

    const auto n = juce::jmin (macros.getNumChildren(), macroControls.size(), numMacroControls);

    for (int i = 0; i < n; ++i)
        macroControls[i]->restoreFromValueTree (macros.getChild (i));
}

} // namespace vantor

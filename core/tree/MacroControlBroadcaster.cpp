/*
 * Runs a fixed set of macro slots that each fan one value on a 0 to 127 scale out to the module
 * parameters attached to them, and saves and restores the slots as value trees. A value given to a
 * slot is stored, divided by 127 and passed to each attached entry, which maps it through its own
 * range and sets the module's attribute. A read-write lock guards each slot's entry list, and a
 * separate lock guards its name. Restoring finds modules by id under the root chain, so they must
 * be in place there before the macros are loaded.
 */
#include "core/tree/MacroControlBroadcaster.h"
#include "core/compression/ValueTreeReader.h"

#include "core/tree/ModulatorSynthChain.h"
#include "frontend/MainController.h"

#include <limits>

namespace vantor
{

//==============================================================================
MacroControlBroadcaster::MacroControlledParameterData::MacroControlledParameterData (MainController* mc)
    : ControlledObject (mc)
{
}

// The module is dereferenced in the initialisers and must not be null; addParameter checks that
// first. Both ranges start out equal: parameterRange records the parameter's own limits, while
// macroRange is the one that macro values are mapped through. The id is copied because the export
// falls back on it when the module pointer is null.
MacroControlBroadcaster::MacroControlledParameterData::MacroControlledParameterData (Processor* module, int parameterIndex,
                                                                                  const juce::String& name,
                                                                                  const juce::NormalisableRange<double>& range,
                                                                                  bool isReadOnly)
    : ControlledObject (module->getMainController()),
      id (module->getId()),
      parameter (parameterIndex),
      parameterName (name),
      processor (module),
      parameterRange (range),
      macroRange (range),
      readOnly (isReadOnly)
{
}

juce::ValueTree MacroControlBroadcaster::MacroControlledParameterData::exportAsValueTree() const
{
    juce::ValueTree v ("controlled_parameter");

    // The module's present id wins over the copy, so an id changed since the entry was made is
    // saved as it is now.
    v.setProperty ("id", processor != nullptr ? processor->getId() : id, nullptr);
    v.setProperty ("parameter", parameter, nullptr);
    v.setProperty ("parameter_name", parameterName, nullptr);
    v.setProperty ("min", parameterRange.start, nullptr);
    v.setProperty ("max", parameterRange.end, nullptr);
    v.setProperty ("low", macroRange.start, nullptr);
    v.setProperty ("high", macroRange.end, nullptr);
    // Only one skew is stored, the macro range's, and restoring gives it to both ranges.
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

    // Parameter values are floats: the ends are kept within that range (a
    // value that is no number gives the default).
    const auto rangeValue = [&v] (const char* name, double defaultValue)
    {
        constexpr auto largest = (double) std::numeric_limits<float>::max();
        return ValueTreeReader::toDouble (v.getProperty (name, defaultValue), -largest, largest, defaultValue);
    };

    const auto skew = ValueTreeReader::toDouble (v.getProperty ("skew", 1.0), 1.0);

    // Assigned field by field: a range whose end does not lie above its
    // start is stored as it was written, never rejected.
    parameterRange.start = rangeValue ("min", 0.0);
    parameterRange.end = rangeValue ("max", 1.0);
    parameterRange.skew = skew;
    macroRange.start = rangeValue ("low", 0.0);
    macroRange.end = rangeValue ("high", 1.0);
    macroRange.skew = skew;
    macroRange.interval = rangeValue ("step", 0.0);

    inverted = (bool) v.getProperty ("inverted", false);
    readOnly = (bool) v.getProperty ("readonly", true);
    converter = v.getProperty ("converter", juce::String()).toString();

    // Without a root chain or a module of this id the entry remains, but with a null processor:
    // setParameterValue then does nothing and the slot's export leaves the entry out.
    auto* root = getMainController()->getRootChain();
    auto* module = root != nullptr ? Processor::findProcessorWithId (root, id) : nullptr;
    processor = module;

    if (module == nullptr)
        return;

    // The name decides over the stored index, so a module whose parameters have moved still gets
    // the right one. With index 3 and name "Gain" stored, and "Gain" now found at 5, parameter
    // becomes 5. If no name matches, the stored index is kept.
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

// Inversion comes before the range mapping, and the limit keeps the input within the 0 to 1 that
// convertFrom0to1 expects. With a macro range of 20 to 220, skew 1 and inversion on, 0.25 turns
// into 0.75 and gives 20 + 0.75 * 200 = 170.
float MacroControlBroadcaster::MacroControlledParameterData::getParameterValue (double normalisedMacroValue) const noexcept
{
    const auto n = juce::jlimit (0.0, 1.0, inverted ? 1.0 - normalisedMacroValue : normalisedMacroValue);
    // An odd stored skew can lead outside the range (or to no number at all).
    return ValueTreeReader::clampToFloat (macroRange.convertFrom0to1 (n), (float) macroRange.start);
}

void MacroControlBroadcaster::MacroControlledParameterData::setParameterValue (double normalisedMacroValue)
{
    auto* module = processor.get();

    // Entries marked as custom automation are passed over here, just as getMacroIndexForControl
    // ignores them.
    if (module == nullptr || customAutomation)
        return;

    // The readOnly flag picks the notification: a synchronous one when it is set, none otherwise.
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
    // Taking the write side lets a reader that is still walking the list finish before the entries
    // are deleted.
    SpinReadWriteLock::ScopedWrite sl (parameterLock);
    controlledParameters.clear();
}

juce::String MacroControlBroadcaster::MacroControlData::getMacroName() const
{
    const juce::ScopedLock sl (nameLock);
    // The copy is made under the lock, so a setMacroName on another thread can't change the string
    // halfway through.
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
    // An index out of range gives null. The slot keeps ownership, and the entry lives only until
    // removeParametersOf, a restore or the slot's destructor deletes it, so callers should not
    // store the pointer.
    return controlledParameters[index];
}

MacroControlBroadcaster::MacroControlledParameterData* MacroControlBroadcaster::MacroControlData::findParameter (Processor* module, int parameterIndex) const
{
    SpinReadWriteLock::ScopedRead sl (parameterLock);

    for (auto* p : controlledParameters)
        if (p->getProcessor() == module && p->getParameterIndex() == parameterIndex)
            return p;

    return nullptr;
}

void MacroControlBroadcaster::MacroControlData::addParameter (Processor* module, int parameterIndex, const juce::String& parameterName,
                                                              const juce::NormalisableRange<double>& range, bool readOnly)
{
    if (module == nullptr)
        return;

    // The entry is built before the lock is taken, to keep the locked part short. Duplicates are
    // not looked for: a parameter added twice has two entries, and setValue writes both.
    auto* entry = new MacroControlledParameterData (module, parameterIndex, parameterName, range, readOnly);

    SpinReadWriteLock::ScopedWrite sl (parameterLock);
    controlledParameters.add (entry);
}

void MacroControlBroadcaster::MacroControlData::removeParametersOf (const Processor* module)
{
    // A null module would otherwise match every entry whose own module pointer is null.
    if (module == nullptr)
        return;

    juce::OwnedArray<MacroControlledParameterData> removed;

    {
        SpinReadWriteLock::ScopedWrite sl (parameterLock);

        // Walking backwards keeps the indices still to be visited valid: with matches at 1 and 2,
        // taking out 2 first leaves 1 where it was.
        for (int i = controlledParameters.size(); --i >= 0;)
            if (controlledParameters.getUnchecked (i)->getProcessor() == module)
                removed.add (controlledParameters.removeAndReturn (i));
    }

    // The entries go after the lock is released.
}

void MacroControlBroadcaster::MacroControlData::setValue (float newValue)
{
    // Stored before the parameters are written, so code reached through setAttribute already finds
    // the new value. It is kept as given; the limit to 0 to 1 is applied per entry in
    // getParameterValue. A value of 127 gives 1.0, and 63.5 gives 0.5.
    currentValue.store (newValue);

    const auto normalised = (double) newValue / 127.0;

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

    // Entries whose module is gone are dropped from the saved state; the others keep their order.
    for (auto* p : controlledParameters)
        if (p->getProcessor() != nullptr)
            v.addChild (p->exportAsValueTree(), -1, nullptr);

    return v;
}

void MacroControlBroadcaster::MacroControlData::restoreFromValueTree (const juce::ValueTree& v)
{
    currentValue.store (0.0f);

    // A slot saved without a name gets its default again, counted from one: index 0 becomes "Macro
    // 1".
    setMacroName (v.getProperty ("name", "Macro " + juce::String (macroIndex + 1)).toString());

    // The stored value reaches the parameters the slot holds before the new
    // list is installed.
    setValue (ValueTreeReader::toFloat (v.getProperty ("value", 0.0), 0.0f));

    setMidiController (ValueTreeReader::toInt (v.getProperty ("midi_cc"), -1));

    // The new list is filled without the lock, since each entry searches the module tree; only the
    // swap below needs the write side. Each child becomes an entry, even when its module is not
    // found.
    juce::OwnedArray<MacroControlledParameterData> newParameters;

    for (const auto& child : v)
    {
        auto* p = new MacroControlledParameterData (getMainController());
        p->restoreFromValueTree (child);
        newParameters.add (p);
    }

    {
        SpinReadWriteLock::ScopedWrite sl (parameterLock);
        // After the swap newParameters holds the old entries. The installed ones are not written
        // to here; they get their first macro value at the next setValue.
        controlledParameters.swapWith (newParameters);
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
}

MacroControlBroadcaster::~MacroControlBroadcaster()
{
    // Cleared first, so weak references to this object read null before the slots are destroyed.
    masterReference.clear();
    macroControls.clear();
}

MacroControlBroadcaster::MacroControlData* MacroControlBroadcaster::getMacroControlData (int index) const noexcept
{
    // An index out of range gives null.
    return macroControls[index];
}

int MacroControlBroadcaster::getMacroIndexForControl (const Processor* module, int parameterIndex) const
{
    // The slots are searched in order and the first match wins, so a parameter attached to slots 2
    // and 5 reports 2. Size and entry are fetched under separate locks; the null check covers an
    // index that has gone in between.
    for (auto* m : macroControls)
        for (int i = 0; i < m->getNumParameters(); ++i)
            if (auto* p = m->getParameter (i))
                if (! p->isCustomAutomation() && p->getProcessor() == module && p->getParameterIndex() == parameterIndex)
                    return m->getMacroIndex();

    return -1;
}

void MacroControlBroadcaster::saveMacrosToValueTree (juce::ValueTree& v) const
{
    juce::ValueTree macros ("macro_controls");

    // No index is written: a slot is known by its position among the children, so every slot is
    // saved, even one without parameters.
    for (auto* m : macroControls)
        macros.addChild (m->exportAsValueTree(), -1, nullptr);

    v.addChild (macros, -1, nullptr);
}

void MacroControlBroadcaster::loadMacrosFromValueTree (const juce::ValueTree& v)
{
    const auto macros = v.getChildWithName ("macro_controls");

    // A tree without macro data leaves all slots as they are.
    if (! macros.isValid())
        return;

    // The smallest count wins, so a tree with fewer or more children than there are slots is
    // accepted. With three children, slots 0 to 2 are restored and the rest keep their state;
    // surplus children are ignored.
    const auto n = juce::jmin (macros.getNumChildren(), macroControls.size(), numMacroControls);

    for (int i = 0; i < n; ++i)
        macroControls[i]->restoreFromValueTree (macros.getChild (i));
}

} // namespace vantor

// The modulator targets of the script modulation matrix (see
// ScriptModulationMatrix.h).

#include "scripting/objects/modulation/ScriptModulationMatrix.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/chains/ModuleCreation.h"
#include "core/tree/modulation/EnvelopeModulator.h"
#include "core/tree/modulation/ModulatorChain.h"
#include "core/tree/modulation/TimeVariantModulator.h"
#include "core/tree/modulation/VoiceStartModulator.h"
#include "core/tree/synth/ModulatorSynth.h"
#include "frontend/threads/LockHelpers.h"
#include "modules/effects/filters/FilterEffect.h"
#include "modules/generators/GlobalModulatorContainer.h"
#include "modules/modulators/GlobalModulators.h"
#include "scripting/content/ScriptComponent.h"

#include <cmath>

namespace vantor
{
namespace ScriptingObjects
{

namespace
{
using juce::var;
using Matrix = ScriptModulationMatrix;
using ScriptComponent = ScriptingApi::Content::ScriptComponent;

// The three tables are indexed by the kind that getSourceKind returns (0, 1, 2), and so are
// scaleSlots, addSlots and slotModes: the orders must stay the same. The suffixes form the module
// names that findOrCreate searches for. A target with the id "Cutoff" has "Cutoff TV2" as its
// third slot of kind 1 and, on a filter, "Cutoff TVAdd2" as the twin.
const char* const slotTypes[] = { "GlobalVoiceStartModulator", "GlobalTimeVariantModulator", "GlobalEnvelopeModulator" };
const char* const slotSuffixes[] = { " VS", " TV", " EN" };
const char* const addSlotSuffixes[] = { " VSAdd", " TVAdd", " ENAdd" };

// The filter's chain that moves its frequency up and down (bipolar), and
// the parameters the matrix sets on a filter.
constexpr int bipolarFrequencyChain = 2;
constexpr int filterFrequencyParameter = 1;
constexpr int filterBipolarIntensityParameter = 5;

// Null gives null here, so callers can pass a slot lookup straight in and test only the result.
Modulation* modulationOf (Processor* p) noexcept { return dynamic_cast<Modulation*> (p); }

// The script's intensity as the slot's modulation intensity, and back.
float toModulationIntensity (int mode, float value) noexcept
{
    // In pitch mode 6 becomes 0.5, in pan mode 50 becomes 0.5; in the other modes the value passes
    // unchanged.
    switch (mode)
    {
        case Modulation::PitchMode: return value / 12.0f;
        case Modulation::PanMode: return value / 100.0f;
        default: return value;
    }
}

double fromModulationIntensity (int mode, float value) noexcept
{
    // Undoes toModulationIntensity for the modes listed (0.5 in pitch mode reads as 6); a mode
    // that is not listed reads as 0.
    switch (mode)
    {
        case Modulation::GainMode: return value;
        case Modulation::PitchMode: return value * 12.0;
        case Modulation::PanMode: return value * 100.0;
        case 3: return value;
        default: return 0.0;
    }
}

// The module named id under the root (found first), else a new module of the
// type in the chain, given that name.
Processor* findOrCreate (Processor* module, int chainIndex, const juce::String& name, const char* type)
{
    // Reusing a module by name makes init repeatable: a second run with the same id picks up the
    // existing slots instead of adding more. The match ignores the type, so init casts the result
    // before it takes it as a slot.
    if (auto* existing = Processor::findProcessorWithId (module, name))
        return existing;

    // A module that could not be made is handed on as null, and the callers leave it out or keep a
    // null entry for it.
    auto* p = createAndAddProcessor (module, type, chainIndex);

    if (p != nullptr)
        p->setId (name);

    return p;
}
} // namespace

//==============================================================================
Matrix::ModulatorTargetData::ModulatorTargetData (ScriptModulationMatrix& m)
    : TargetDataBase (m, true)
{
}

bool Matrix::ModulatorTargetData::init (const juce::var& targetData)
{
    if (! TargetDataBase::init (targetData))
        return false;

    index = ValueTreeReader::toInt (required (targetData, "Chain"), -1);
    auto* module = getModule();
    // Null when the index is out of range and also when the child there is no ModulatorChain. Both
    // end init before any module is created.
    auto* chain = juce::isPositiveAndBelow (index, module->getNumChildProcessors())
                      ? dynamic_cast<ModulatorChain*> (module->getChildProcessor (index))
                      : nullptr;

    if (chain == nullptr)
    {
        matrix.report ("Chain does not exist");
        return false;
    }

    // The first chain of a filter gets a mode of its own in place of the chain's, so that
    // getDisplayValue can treat it separately; a filter's other chains keep their chain's mode.
    chainMode = dynamic_cast<FilterEffect*> (module) != nullptr && index == 0 ? FilterFrequencyMode : (int) chain->getMode();

    // The matrix-wide counts hold unless the target has its own "Slots" array, which replaces all
    // three: [2, 0, 1] gives two voice start slots, no time variant slot and one envelope slot.
    // Each stated count is kept within 0 to 128.
    int counts[3] = { matrix.getSlotCount (0), matrix.getSlotCount (1), matrix.getSlotCount (2) };
    const auto slots = targetData.getProperty ("Slots", var());

    if (slots.isArray())
        for (int k = 0; k < 3; ++k)
            counts[k] = ValueTreeReader::toInt (slots[k], 0, 128, 0);

    // This module carries the control's value as its intensity (see setControlValue). It sits in
    // the same chain as the slots but is not in the slot lists, so a connection never takes it.
    if ((bool) targetData.getProperty ("AddConstUIMod", false))
        uiModulator = findOrCreate (module, index, id + " UIMod", "Constant");

    // Only a GlobalModulator enters the lists, which is why connect can cast a slot without
    // testing the result. Slot indices elsewhere in the class are positions in these lists.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < counts[k]; ++i)
            if (auto* slot = findOrCreate (module, index, id + slotSuffixes[k] + juce::String (i), slotTypes[k]))
                if (dynamic_cast<GlobalModulator*> (slot) != nullptr)
                    scaleSlots[k].add (slot);

    // A filter's frequency: each slot has a twin in the bipolar frequency
    // chain that adds instead of scaling; the slot's mode picks the one in
    // use.
    if (isFilterTarget())
    {
        auto initialMode = getValueModeIndex (targetData.getProperty ("Mode", var()).toString());

        // A missing or unknown mode name starts the slots as scaling ones.
        if (initialMode != Scale && initialMode != Unipolar && initialMode != Bipolar)
            initialMode = Scale;

        // The filter-wide intensity is fixed at 1; the amount of a single connection is written to
        // its add slot by setIntensity.
        module->setAttribute (filterBipolarIntensityParameter, 1.0f, dispatch::sendNotificationAsync);

        for (int k = 0; k < 3; ++k)
        {
            for (int i = 0; i < scaleSlots[k].size(); ++i)
            {
                // Each scale slot gets one entry in slotModes and one in addSlots, so one index
                // addresses all three lists.
                slotModes[k].add (initialMode);
                auto* twin = juce::isPositiveAndBelow (bipolarFrequencyChain, module->getNumChildProcessors())
                                 ? findOrCreate (module, bipolarFrequencyChain, id + addSlotSuffixes[k] + juce::String (i), slotTypes[k])
                                 : nullptr;
                // A twin that could not be made is kept as a null entry. Leaving it out would
                // shift the later twins to the wrong scale slots.
                addSlots[k].add (dynamic_cast<GlobalModulator*> (twin) != nullptr ? twin : nullptr);

                // A twin that starts out of use keeps its flag as it is; setFilterValueMode sets
                // the flag when the slot leaves Scale.
                if (initialMode != Scale)
                    if (auto* m = modulationOf (twin))
                        m->setBipolar (initialMode == Bipolar);
            }
        }
    }

    if (auto* sc = dynamic_cast<ScriptComponent*> (component.getObject()))
    {
        baseValue.store ((float) sc->getValueAsDouble());

        // Without a carrier, setControlValue would write a filter's frequency parameter, so init
        // calls it only when there is one and otherwise just records the base value.
        if (uiModulator != nullptr)
            setControlValue (sc->getValueAsDouble());

        auto data = createPopupData();

        // Only a constant carrier of the control's value, or a filter's
        // frequency, takes it.
        if (uiModulator == nullptr && ! isFilterTarget())
            data->valueCallback = nullptr;

        givePopupData (data);
    }

    return true;
}

Processor* Matrix::ModulatorTargetData::getSlot (int kind, int slotIndex) const
{
    // A kind outside 0 to 2, such as the -1 getSourceKind gives for an unknown source, reads as no
    // slot. The other lookups by kind treat it alike, with Scale as the mode and 0 as the count.
    return juce::isPositiveAndBelow (kind, 3) ? scaleSlots[kind][slotIndex].get() : nullptr;
}

Processor* Matrix::ModulatorTargetData::getAddSlot (int kind, int slotIndex) const
{
    return juce::isPositiveAndBelow (kind, 3) ? addSlots[kind][slotIndex].get() : nullptr;
}

int Matrix::ModulatorTargetData::getSlotMode (int kind, int slotIndex) const
{
    return juce::isPositiveAndBelow (kind, 3) ? slotModes[kind][slotIndex] : Scale;
}

bool Matrix::ModulatorTargetData::usesAddSlot (int kind, int slotIndex) const
{
    // The target is tested first because init fills slotModes for filter targets only.
    return isFilterTarget() && getSlotMode (kind, slotIndex) != Scale;
}

Processor* Matrix::ModulatorTargetData::getSlotInUse (int kind, int slotIndex) const
{
    // Connection code reaches slots through this choice, so changing an entry of slotModes
    // redirects every later lookup to the other twin. The result can be null when a filter's twin
    // is missing; callers have to test it.
    return usesAddSlot (kind, slotIndex) ? getAddSlot (kind, slotIndex) : getSlot (kind, slotIndex);
}

int Matrix::ModulatorTargetData::getNumSlots (int kind) const
{
    return juce::isPositiveAndBelow (kind, 3) ? scaleSlots[kind].size() : 0;
}

int Matrix::ModulatorTargetData::findConnectedIndex (int kind, const juce::String& source) const
{
    // Only the slot in use at each index is examined. A connection left in the other twin would
    // not be found.
    for (int i = 0; i < getNumSlots (kind); ++i)
        if (isConnectedTo (getSlotInUse (kind, i), source))
            return i;

    return -1;
}

bool Matrix::ModulatorTargetData::isAddSlot (Processor* slot) const
{
    // The null test is needed because addSlots can hold null entries: without it a null slot would
    // match a missing twin.
    for (const auto& list : addSlots)
        for (const auto& s : list)
            if (slot != nullptr && s.get() == slot)
                return true;

    return false;
}

int Matrix::ModulatorTargetData::getSourceKind (const juce::String& source) const
{
    // The source's id decides its modulator, and the modulator's class the kind. An unknown id and
    // a source whose modulator is gone both give -1, which callers take as not connectable.
    const auto i = matrix.findSourceIndex (source);

    if (i == -1)
        return -1;

    auto* m = matrix.getSources().getReference (i).modulator.get();

    if (dynamic_cast<VoiceStartModulator*> (m) != nullptr)
        return 0;

    if (dynamic_cast<TimeVariantModulator*> (m) != nullptr)
        return 1;

    if (dynamic_cast<EnvelopeModulator*> (m) != nullptr)
        return 2;

    return -1;
}

bool Matrix::ModulatorTargetData::isFree (Processor* slot)
{
    // Null and modules of another type count as free too, so callers that want a usable slot must
    // test for null before they ask.
    auto* g = dynamic_cast<GlobalModulator*> (slot);
    return g == nullptr || ! g->isConnected();
}

bool Matrix::ModulatorTargetData::isConnectedTo (Processor* slot, const juce::String& source) const
{
    // Both the modulator's id and the container's id must match. A slot connected to a modulator
    // of the same name in another container is therefore neither free nor connected to this
    // source, and connect passes over it.
    auto* g = dynamic_cast<GlobalModulator*> (slot);

    if (g == nullptr || ! g->isConnected())
        return false;

    auto* original = g->getOriginalModulator();
    auto* c = g->getConnectedContainer();
    return original != nullptr && c != nullptr && original->getId() == source && c->getId() == matrix.getContainerId();
}

Processor* Matrix::ModulatorTargetData::findConnectedSlot (const juce::String& source) const
{
    const auto kind = getSourceKind (source);
    const auto i = kind == -1 ? -1 : findConnectedIndex (kind, source);
    return i == -1 ? nullptr : getSlotInUse (kind, i);
}

bool Matrix::ModulatorTargetData::hasFreeSlot (int kind) const
{
    for (int i = 0; i < getNumSlots (kind); ++i)
        if (auto* slot = getSlotInUse (kind, i); slot != nullptr && isFree (slot))
            return true;

    return false;
}

bool Matrix::ModulatorTargetData::canConnect (const juce::String& source) const
{
    // Asks whether a new connection could be made, so a source that is already connected gives
    // false, although connect with add set returns true for it.
    const auto kind = getSourceKind (source);

    if (kind == -1 || findConnectedSlot (source) != nullptr)
        return false;

    return hasFreeSlot (kind);
}

bool Matrix::ModulatorTargetData::connect (const juce::String& source, bool add)
{
    // The result tells whether a connection was removed, or whether the source is connected after
    // an add. Events are sent only for real changes: adding a source twice returns true without a
    // second event, and removing one that is not connected returns false.
    const auto kind = getSourceKind (source);

    if (kind == -1)
        return false;

    if (! add)
    {
        auto* slot = dynamic_cast<GlobalModulator*> (findConnectedSlot (source));

        if (slot == nullptr)
            return false;

        slot->disconnect();
        matrix.sendConnectionEvent (source, id, ConnectionEvent::Delete);
        return true;
    }

    // A source connected in any slot stays where it is (a free slot before
    // it would take it a second time).
    if (findConnectedSlot (source) != nullptr)
        return true;

    // The first free slot of the source's kind wins. With slot 0 taken, slot 1 a missing twin and
    // slot 2 free, the source lands in slot 2.
    for (int i = 0; i < getNumSlots (kind); ++i)
    {
        auto* slot = getSlotInUse (kind, i);

        if (slot == nullptr)
            continue;

        if (isConnectedTo (slot, source))
            return true;

        if (isFree (slot))
        {
            // The text joins the two ids that isConnectedTo compares later. A refusal ends the
            // search at once, without trying further slots and without an event.
            if (! dynamic_cast<GlobalModulator*> (slot)->connectToGlobalModulator (matrix.getContainerId() + ":" + source))
                return false;

            matrix.sendConnectionEvent (source, id, ConnectionEvent::Add);
            return true;
        }
    }

    return false;
}

bool Matrix::ModulatorTargetData::setIntensity (const juce::String& source, float value)
{
    // The slot is looked up by source on each call, as a mode change can have moved the connection
    // to the twin. True means that the source is connected.
    auto* slot = findConnectedSlot (source);

    if (slot == nullptr)
        return false;

    // An add slot's intensity is a share of the filter's range.
    if (auto* m = modulationOf (slot))
        m->setIntensity (toModulationIntensity ((int) m->getMode(), isAddSlot (slot) ? value * 100.0f : value));

    return true;
}

double Matrix::ModulatorTargetData::readIntensityOf (Processor* slot) const
{
    auto* m = modulationOf (slot);

    if (m == nullptr)
        return 0.0;

    // Reverses setIntensity, including the factor for add slots: 0.25 on an add slot in pan mode
    // is passed on as 25, stored as 0.25, read back as 25 and returned as 0.25.
    const auto v = fromModulationIntensity ((int) m->getMode(), m->getIntensity());
    return isAddSlot (slot) ? v * 0.01 : v;
}

juce::String Matrix::ModulatorTargetData::getModeNameOf (Processor* slot)
{
    auto* m = modulationOf (slot);

    if (m == nullptr || m->getMode() == Modulation::GainMode)
        return "Scale";

    return m->isBipolar() ? "Bipolar" : "Unipolar";
}

juce::var Matrix::ModulatorTargetData::getIntensitySliderData (const juce::String& source) const
{
    var obj (new juce::DynamicObject());
    // The range follows the target's chain mode and not the connection, so an unconnected source
    // gets a usable slider as well; it just has no "Value". Modes other than pitch and pan use 0
    // to 1.
    nodalis::ParameterRange r (0.0, 1.0);

    if (chainMode == Modulation::PitchMode)
        r = nodalis::ParameterRange (-12.0, 12.0, range.rng.interval);
    else if (chainMode == Modulation::PanMode)
        r = nodalis::ParameterRange (-100.0, 100.0, 1.0);

    nodalis::ParameterRange::storeInJSON (obj, r, nodalis::ParameterRange::RangeIdentifier::nodalis);

    if (auto* slot = findConnectedSlot (source); modulationOf (slot) != nullptr)
    {
        obj.getDynamicObject()->setProperty ("Value", readIntensityOf (slot));

        // An add slot can also lower the frequency, so its slider reaches down to -1 instead of 0.
        if (isAddSlot (slot))
            obj.getDynamicObject()->setProperty ("MinValue", -1.0);
    }

    obj.getDynamicObject()->setProperty ("defaultValue", 0);
    return obj;
}

juce::var Matrix::ModulatorTargetData::getValueModeData (const juce::String& source) const
{
    auto* o = new juce::DynamicObject();

    // The items depend on the target alone, so they are the same whether or not the source is
    // connected; "Value" is set for a connected source only.
    if (chainMode == Modulation::GainMode)
        o->setProperty ("items", juce::Array<var> { "Scale" });
    else if (isFilterTarget())
        o->setProperty ("items", juce::Array<var> { "Scale", "Unipolar", "Bipolar" });
    else
        o->setProperty ("items", juce::Array<var> { "Unipolar", "Bipolar" });

    // The connected slot's mode: "Scale" for a gain slot (whose one item it
    // is), else by its bipolar flag.
    if (auto* slot = findConnectedSlot (source); modulationOf (slot) != nullptr)
        o->setProperty ("Value", getModeNameOf (slot));

    return var (o);
}

bool Matrix::ModulatorTargetData::setValueMode (const juce::String& source, int mode)
{
    if (isFilterTarget())
        return setFilterValueMode (source, mode);

    // Outside filters, true means that the flag changed: an unconnected source, a gain slot and an
    // unchanged flag all give false. Any mode other than Bipolar, Scale included, counts as
    // unipolar here.
    auto* m = modulationOf (findConnectedSlot (source));

    if (m == nullptr || m->getMode() == Modulation::GainMode)
        return false;

    const bool bipolar = mode == Bipolar;

    if (m->isBipolar() == bipolar)
        return false;

    m->setBipolar (bipolar);
    return true;
}

bool Matrix::ModulatorTargetData::setFilterValueMode (const juce::String& source, int mode)
{
    const auto kind = getSourceKind (source);
    const auto i = kind == -1 ? -1 : findConnectedIndex (kind, source);

    // Unknown modes are refused before anything is touched. Unlike the branch for other targets, a
    // valid mode that is already set still returns true.
    if (i == -1 || (mode != Scale && mode != Unipolar && mode != Bipolar))
        return false;

    // Between scaling and adding the connection moves to the slot's twin.
    // The twin connects first: when it cannot, the connection stays in the
    // slot it was in and the mode is unchanged. Both steps happen under the
    // audio lock, so that no block runs with both slots or neither.
    if ((mode == Scale) != (slotModes[kind][i] == Scale))
    {
        // Both slots are fetched while slotModes still holds the old mode, since getSlotInUse
        // depends on it. A change between Unipolar and Bipolar skips this block: the connection
        // stays in the add slot and only the flag changes.
        auto* currentSlot = getSlotInUse (kind, i);
        auto* twinSlot = mode == Scale ? getSlot (kind, i) : getAddSlot (kind, i);
        auto* current = dynamic_cast<GlobalModulator*> (currentSlot);
        auto* twin = dynamic_cast<GlobalModulator*> (twinSlot);

        if (current == nullptr || twin == nullptr)
            return false;

        {
            const LockHelpers::ScopedCheckedLock sl (twinSlot->getMainController(), LockHelpers::Type::AudioLock,
                                                     twinSlot->isOnAir());

            if (! twin->connectToGlobalModulator (matrix.getContainerId() + ":" + source))
            {
                // Leaves the twin free again, whatever the failed attempt did to it, so the source
                // is not held in two slots.
                twin->disconnect();
                return false;
            }

            current->disconnect();
        }

        // The bypass states follow the move, which is the same state isConnected enforces: the
        // slot in use active, its twin bypassed.
        currentSlot->setBypassed (true, dispatch::sendNotificationAsync);
        twinSlot->setBypassed (false, dispatch::sendNotificationAsync);
    }

    // From here on getSlotInUse returns the new slot, which the bipolar flag below relies on.
    // Setting the mode earlier would make the failure paths report a slot that holds no
    // connection.
    slotModes[kind].set (i, mode);

    if (mode != Scale)
        if (auto* m = modulationOf (getSlotInUse (kind, i)))
            m->setBipolar (mode == Bipolar);

    return true;
}

void Matrix::ModulatorTargetData::clearConnections()
{
    // The list holds pointers to the two members, each an array of three lists, so the loop works
    // on the real slots. No Delete events are sent, and slotModes and the bypass states stay as
    // they are.
    for (auto* lists : { scaleSlots, addSlots })
    {
        for (int k = 0; k < 3; ++k)
        {
            for (auto& s : lists[k])
            {
                if (auto* g = dynamic_cast<GlobalModulator*> (s.get()))
                    g->disconnect();

                // Slots in pan mode go back to 0 and the others to 1, so the next source to take
                // the slot does not inherit the last one's amount.
                if (auto* m = modulationOf (s.get()))
                    m->setIntensity (m->getMode() == Modulation::PanMode ? 0.0f : 1.0f);
            }
        }
    }

    repaintComponent();
}

bool Matrix::ModulatorTargetData::isSourceSelectable (int sourceIndex, bool connected) const
{
    const auto& s = matrix.getSources();

    if (! juce::isPositiveAndBelow (sourceIndex, s.size()))
        return false;

    const auto& source = s.getReference (sourceIndex).id;

    if (connected)
        return findConnectedSlot (source) != nullptr;

    // Looks only for a free slot of the source's kind, so unlike canConnect it also accepts a
    // source that is connected already. An unknown kind has no slots and gives false.
    return hasFreeSlot (getSourceKind (source));
}

bool Matrix::ModulatorTargetData::isConnected (const juce::String& source) const
{
    // Besides answering, this call brings the bypass states of the target's slots into line with
    // their connections. An unknown source returns before any of that happens.
    const auto kind = getSourceKind (source);

    if (kind == -1)
        return false;

    // A filter's twins that are not in use stay bypassed.
    if (isFilterTarget())
    {
        for (int k = 0; k < 3; ++k)
        {
            for (int i = 0; i < getNumSlots (k); ++i)
            {
                // Picks the twin that getSlotInUse would not return; it is null where the add slot
                // is missing.
                auto* unused = usesAddSlot (k, i) ? getSlot (k, i) : getAddSlot (k, i);

                if (unused != nullptr && ! unused->isBypassed())
                    unused->setBypassed (true, dispatch::sendNotificationAsync);
            }
        }
    }

    // The first envelope slot in the sound generator's gain chain keeps its
    // bypass state (it may be the voices' own envelope).
    const bool keepsFirstEnvelope = kind == 2 && index == 1 && dynamic_cast<ModulatorSynth*> (getModule()) != nullptr;

    for (int i = 0; i < getNumSlots (kind); ++i)
    {
        auto* slot = getSlotInUse (kind, i);

        if (slot == nullptr || (keepsFirstEnvelope && i == 0))
            continue;

        // A slot connected to anything, even in another container, stays active; only free slots
        // are bypassed. The comparison below keeps repeated calls from sending notifications when
        // nothing changed.
        const bool shouldBypass = isFree (slot);

        if (slot->isBypassed() != shouldBypass)
            slot->setBypassed (shouldBypass, dispatch::sendNotificationAsync);
    }

    return findConnectedSlot (source) != nullptr;
}

bool Matrix::ModulatorTargetData::updateConnection (const juce::var& record)
{
    const auto source = record.getProperty ("Source", var()).toString();

    // The record changes an existing connection and never makes one.
    if (findConnectedSlot (source) == nullptr)
        return false;

    // The mode goes first because it can move a filter's connection to the twin, and setIntensity
    // scales by the slot it finds. In the other order the amount would go to the slot about to be
    // left. A refused mode does not stop the intensity and inversion from being applied.
    setValueMode (source, getValueModeIndex (record.getProperty ("Mode", "Default").toString()));
    setIntensity (source, (float) readIntensity (record));

    // A filter's mode may have moved the connection to the twin.
    auto* slot = findConnectedSlot (source);

    if (slot == nullptr)
        return true;

    slot->setAttribute (GlobalModulator::Inverted, (float) ValueTreeReader::toInt (record.getProperty ("Inverted", 0), 0, 1, 0),
                        dispatch::sendNotificationAsync);
    return true;
}

juce::var Matrix::ModulatorTargetData::getConnectionList() const
{
    juce::Array<var> list;

    // Slot by slot, kind by kind.
    for (int k = 0; k < 3; ++k)
    {
        for (int i = 0; i < getNumSlots (k); ++i)
        {
            auto* s = getSlotInUse (k, i);
            auto* g = dynamic_cast<GlobalModulator*> (s);
            auto* m = modulationOf (s);
            // Testing the slot against its own source's id leaves the container as the deciding
            // part, so connections to other containers stay out of the list.
            auto* original = g != nullptr && g->isConnected() ? g->getOriginalModulator() : nullptr;

            if (original == nullptr || m == nullptr || ! isConnectedTo (s, original->getId()))
                continue;

            auto* o = new juce::DynamicObject();
            o->setProperty ("Source", original->getId());
            o->setProperty ("Target", id);
            // Source, Mode and Inverted use the names that updateConnection reads from a record.
            o->setProperty ("Mode", getModeNameOf (s));
            o->setProperty ("Intensity", readIntensityOf (s));
            o->setProperty ("Inverted", (int) s->getAttribute (GlobalModulator::Inverted));
            list.add (var (o));
        }
    }

    return var (list);
}

void Matrix::ModulatorTargetData::setControlValue (double value)
{
    // Stored for every target, with or without a carrier, because getDisplayValue builds its base
    // position from it.
    baseValue.store ((float) value);

    if (auto* m = modulationOf (uiModulator.get()))
    {
        // In gain mode the intensity runs against the control: 0.25 sets 0.75, and a control at 1
        // sets 0. In pitch mode 6 sets 0.5, in pan mode 50 sets 0.5.
        switch (chainMode)
        {
            case Modulation::GainMode: m->setIntensity (1.0f - (float) value); break;
            case Modulation::PitchMode: m->setIntensity ((float) value / 12.0f); break;
            case Modulation::PanMode: m->setIntensity ((float) value / 100.0f); break;
            case 3: m->setIntensity ((float) value); break;
            default: break;
        }
    }
    else if (isFilterTarget())
    {
        // Reached only without a carrier; a filter target that has one does not get its frequency
        // parameter written here.
        if (auto* module = getModule())
            module->setAttribute (filterFrequencyParameter, (float) value, dispatch::sendNotificationAsync);
    }
}

float Matrix::ModulatorTargetData::getDisplayValue() const
{
    // Module and chain are looked up afresh on each call, and the base position is shown when
    // either is gone.
    auto* module = getModule();
    auto* chain = module != nullptr && juce::isPositiveAndBelow (index, module->getNumChildProcessors())
                      ? dynamic_cast<ModulatorChain*> (module->getChildProcessor (index))
                      : nullptr;

    // Only the start and end of the target's range are taken over, not its interval or skew. The
    // clamp keeps a base value outside the range at the nearest end.
    const nodalis::ParameterRange plain (range.rng.start, range.rng.end);
    const auto base = juce::jlimit (0.0, 1.0, plain.convertTo0to1 ((double) baseValue.load(), false));

    if (chain == nullptr)
        return (float) base;

    // The chain's value as its last rendered block left it.
    const auto b = (double) chain->getDisplayValue (1);

    switch (chainMode)
    {
        case Modulation::PitchMode:
            // The chain's value is a pitch factor, turned into semitones first: with a range of
            // -12 to 12, a factor of 2 gives 12 and shows 1.0, a factor of 1 gives 0 and shows
            // 0.5. Zero has no finite logarithm, so it shows the base, as a non-finite value does.
            return b != 0.0 && std::isfinite (b) ? (float) juce::jlimit (0.0, 1.0, plain.convertTo0to1 (12.0 * std::log2 (std::abs (b)), false))
                                                 : (float) base;

        case Modulation::PanMode:
        {
            auto* synth = dynamic_cast<ModulatorSynth*> (module);

            if (synth == nullptr)
                synth = dynamic_cast<ModulatorSynth*> (module->getParentProcessor (true));

            // With no voice playing, the chain's value is left over from an earlier block, so the
            // base is shown instead. The synth is the module itself or, for another kind of
            // module, its parent.
            return synth != nullptr && synth->getNumActiveVoices() > 0 ? (float) juce::jlimit (0.0, 1.0, b) : (float) base;
        }

        case FilterFrequencyMode:
        {
            auto* added = juce::isPositiveAndBelow (bipolarFrequencyChain, module->getNumChildProcessors())
                              ? dynamic_cast<ModulatorChain*> (module->getChildProcessor (bipolarFrequencyChain))
                              : nullptr;
            // Whether the chain adds anything from its activity flag (an
            // atomic word): this runs on the display timer while a script
            // or a load may add modulators to the chain on another thread,
            // so its list (and the list's size) is not read here. A chain
            // whose modulators are all bypassed adds nothing, as an empty
            // one does.
            const auto e = added != nullptr && ! added->isBypassed() && added->hasAnyActiveModulator()
                               ? (double) added->getDisplayValue (1)
                               : 0.0;
            // The added part joins the base before the first chain scales the sum: base 0.5, added
            // 0.2 and a factor of 0.5 show 0.35.
            return (float) juce::jlimit (0.0, 1.0, (e + base) * b);
        }

        default:
        {
            auto* sc = dynamic_cast<ScriptComponent*> (component.getObject());
            // Uses the control's current value directly rather than its position in the range, and
            // falls back to the stored base when the component is gone. A control at 0.8 with a
            // factor of 0.5 shows 0.4.
            const auto value = sc != nullptr ? sc->getValueAsDouble() : (double) baseValue.load();
            return (float) juce::jlimit (0.0, 1.0, value * b);
        }
    }
}

} // namespace ScriptingObjects
} // namespace vantor

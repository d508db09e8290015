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

const char* const slotTypes[] = { "GlobalVoiceStartModulator", "GlobalTimeVariantModulator", "GlobalEnvelopeModulator" };
const char* const slotSuffixes[] = { " VS", " TV", " EN" };

Modulation* modulationOf (Processor* p) noexcept { return dynamic_cast<Modulation*> (p); }

// The script's intensity as the slot's modulation intensity, and back.
float toModulationIntensity (int mode, float value) noexcept
{
    switch (mode)
    {
        case Modulation::PitchMode: return value / 12.0f;
        case Modulation::PanMode: return value / 100.0f;
        default: return value;
    }
}

double fromModulationIntensity (int mode, float value) noexcept
{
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
    if (auto* existing = Processor::findProcessorWithId (module, name))
        return existing;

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
    auto* chain = juce::isPositiveAndBelow (index, module->getNumChildProcessors())
                      ? dynamic_cast<ModulatorChain*> (module->getChildProcessor (index))
                      : nullptr;

    if (chain == nullptr)
    {
        matrix.report ("Chain does not exist");
        return false;
    }

    chainMode = (int) chain->getMode();

    int counts[3] = { matrix.getSlotCount (0), matrix.getSlotCount (1), matrix.getSlotCount (2) };
    const auto slots = targetData.getProperty ("Slots", var());

    if (slots.isArray())
        for (int k = 0; k < 3; ++k)
            counts[k] = ValueTreeReader::toInt (slots[k], 0, 128, 0);

    if ((bool) targetData.getProperty ("AddConstUIMod", false))
        uiModulator = findOrCreate (module, index, id + " UIMod", "Constant");

    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < counts[k]; ++i)
            if (auto* slot = findOrCreate (module, index, id + slotSuffixes[k] + juce::String (i), slotTypes[k]))
                if (dynamic_cast<GlobalModulator*> (slot) != nullptr)
                    scaleSlots[k].add (slot);

    if (auto* sc = dynamic_cast<ScriptComponent*> (component.getObject()))
    {
        baseValue.store ((float) sc->getValueAsDouble());

        if (uiModulator != nullptr)
            setControlValue (sc->getValueAsDouble());

        auto data = createPopupData();

        // Only a constant carrier of the control's value takes it.
        if (uiModulator == nullptr)
            data->valueCallback = nullptr;

        givePopupData (data);
    }

    return true;
}

Processor* Matrix::ModulatorTargetData::getSlot (int kind, int slotIndex) const
{
    return juce::isPositiveAndBelow (kind, 3) ? scaleSlots[kind][slotIndex].get() : nullptr;
}

int Matrix::ModulatorTargetData::getSourceKind (const juce::String& source) const
{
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
    auto* g = dynamic_cast<GlobalModulator*> (slot);
    return g == nullptr || ! g->isConnected();
}

bool Matrix::ModulatorTargetData::isConnectedTo (Processor* slot, const juce::String& source) const
{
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

    if (kind == -1)
        return nullptr;

    for (auto& s : scaleSlots[kind])
        if (isConnectedTo (s.get(), source))
            return s.get();

    return nullptr;
}

bool Matrix::ModulatorTargetData::canConnect (const juce::String& source) const
{
    const auto kind = getSourceKind (source);

    if (kind == -1 || findConnectedSlot (source) != nullptr)
        return false;

    for (auto& s : scaleSlots[kind])
        if (s.get() != nullptr && isFree (s.get()))
            return true;

    return false;
}

bool Matrix::ModulatorTargetData::connect (const juce::String& source, bool add)
{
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

    for (auto& s : scaleSlots[kind])
    {
        auto* slot = s.get();

        if (slot == nullptr)
            continue;

        if (isConnectedTo (slot, source))
            return true;

        if (isFree (slot))
        {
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
    auto* slot = findConnectedSlot (source);

    if (slot == nullptr)
        return false;

    if (auto* m = modulationOf (slot))
        m->setIntensity (toModulationIntensity ((int) m->getMode(), value));

    return true;
}

juce::var Matrix::ModulatorTargetData::getIntensitySliderData (const juce::String& source) const
{
    var obj (new juce::DynamicObject());
    nodalis::ParameterRange r (0.0, 1.0);

    if (chainMode == Modulation::PitchMode)
        r = nodalis::ParameterRange (-12.0, 12.0, range.rng.interval);
    else if (chainMode == Modulation::PanMode)
        r = nodalis::ParameterRange (-100.0, 100.0, 1.0);

    nodalis::ParameterRange::storeInJSON (obj, r, nodalis::ParameterRange::RangeIdentifier::nodalis);

    if (auto* slot = findConnectedSlot (source))
        if (auto* m = modulationOf (slot))
            obj.getDynamicObject()->setProperty ("Value", fromModulationIntensity ((int) m->getMode(), m->getIntensity()));

    obj.getDynamicObject()->setProperty ("defaultValue", 0);
    return obj;
}

juce::var Matrix::ModulatorTargetData::getValueModeData (const juce::String& source) const
{
    auto* o = new juce::DynamicObject();

    if (chainMode == Modulation::GainMode)
        o->setProperty ("items", juce::Array<var> { "Scale" });
    else
        o->setProperty ("items", juce::Array<var> { "Unipolar", "Bipolar" });

    // The connected slot's mode: "Scale" for a gain slot (whose one item it
    // is), else by its bipolar flag.
    if (auto* slot = findConnectedSlot (source))
        if (auto* m = modulationOf (slot))
            o->setProperty ("Value", m->getMode() == Modulation::GainMode ? "Scale" : (m->isBipolar() ? "Bipolar" : "Unipolar"));

    return var (o);
}

bool Matrix::ModulatorTargetData::setValueMode (const juce::String& source, int mode)
{
    auto* m = modulationOf (findConnectedSlot (source));

    if (m == nullptr || m->getMode() == Modulation::GainMode)
        return false;

    const bool bipolar = mode == Bipolar;

    if (m->isBipolar() == bipolar)
        return false;

    m->setBipolar (bipolar);
    return true;
}

void Matrix::ModulatorTargetData::clearConnections()
{
    for (auto& list : scaleSlots)
    {
        for (auto& s : list)
        {
            if (auto* g = dynamic_cast<GlobalModulator*> (s.get()))
                g->disconnect();

            if (auto* m = modulationOf (s.get()))
                m->setIntensity (m->getMode() == Modulation::PanMode ? 0.0f : 1.0f);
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

    const auto kind = getSourceKind (source);

    if (kind == -1)
        return false;

    for (auto& slot : scaleSlots[kind])
        if (slot.get() != nullptr && isFree (slot.get()))
            return true;

    return false;
}

bool Matrix::ModulatorTargetData::isConnected (const juce::String& source) const
{
    const auto kind = getSourceKind (source);

    if (kind == -1)
        return false;

    // The first envelope slot in the sound generator's gain chain keeps its
    // bypass state (it may be the voices' own envelope).
    const bool keepsFirstEnvelope = kind == 2 && index == 1 && dynamic_cast<ModulatorSynth*> (getModule()) != nullptr;

    for (int i = 0; i < scaleSlots[kind].size(); ++i)
    {
        auto* slot = scaleSlots[kind][i].get();

        if (slot == nullptr || (keepsFirstEnvelope && i == 0))
            continue;

        const bool shouldBypass = isFree (slot);

        if (slot->isBypassed() != shouldBypass)
            slot->setBypassed (shouldBypass, dispatch::sendNotificationAsync);
    }

    return findConnectedSlot (source) != nullptr;
}

bool Matrix::ModulatorTargetData::updateConnection (const juce::var& record)
{
    const auto source = record.getProperty ("Source", var()).toString();
    auto* slot = findConnectedSlot (source);

    if (slot == nullptr)
        return false;

    setValueMode (source, getValueModeIndex (record.getProperty ("Mode", "Default").toString()));
    setIntensity (source, (float) readIntensity (record));
    slot->setAttribute (GlobalModulator::Inverted, (float) ValueTreeReader::toInt (record.getProperty ("Inverted", 0), 0, 1, 0),
                        dispatch::sendNotificationAsync);
    return true;
}

juce::var Matrix::ModulatorTargetData::getConnectionList() const
{
    juce::Array<var> list;

    // Slot by slot, kind by kind.
    for (const auto& slots : scaleSlots)
    {
        for (const auto& s : slots)
        {
            auto* g = dynamic_cast<GlobalModulator*> (s.get());
            auto* m = modulationOf (s.get());
            auto* original = g != nullptr && g->isConnected() ? g->getOriginalModulator() : nullptr;

            if (original == nullptr || m == nullptr || ! isConnectedTo (s.get(), original->getId()))
                continue;

            auto* o = new juce::DynamicObject();
            o->setProperty ("Source", original->getId());
            o->setProperty ("Target", id);
            o->setProperty ("Mode", m->getMode() == Modulation::GainMode ? "Scale" : (m->isBipolar() ? "Bipolar" : "Unipolar"));
            o->setProperty ("Intensity", fromModulationIntensity ((int) m->getMode(), m->getIntensity()));
            o->setProperty ("Inverted", (int) s->getAttribute (GlobalModulator::Inverted));
            list.add (var (o));
        }
    }

    return var (list);
}

void Matrix::ModulatorTargetData::setControlValue (double value)
{
    baseValue.store ((float) value);

    if (auto* m = modulationOf (uiModulator.get()))
    {
        switch (chainMode)
        {
            case Modulation::GainMode: m->setIntensity (1.0f - (float) value); break;
            case Modulation::PitchMode: m->setIntensity ((float) value / 12.0f); break;
            case Modulation::PanMode: m->setIntensity ((float) value / 100.0f); break;
            case 3: m->setIntensity ((float) value); break;
            default: break;
        }
    }
}

float Matrix::ModulatorTargetData::getDisplayValue() const
{
    // The chain's rendered value is not sampled here: the display shows the
    // control's own value in its range.
    return (float) juce::jlimit (0.0, 1.0, nodalis::ParameterRange (range.rng.start, range.rng.end).convertTo0to1 ((double) baseValue.load(), false));
}

} // namespace ScriptingObjects
} // namespace vantor

/*
 * Turns MIDI controllers, aftertouch, the pitch wheel and macro values into smoothed modulation
 * signals at the control rate. An arriving value, shaped by a lookup table if one is in use and
 * inverted on request in the two MIDI modules, becomes the target of a SmoothedControlValue, and
 * calculateBlock lets the output glide towards that target. MidiControlFollower holds this path
 * for the MIDI modules; MacroModulator has its own and also keeps its slot index in step with the
 * macro broadcaster. Switching the table or the inversion leaves the current target alone and
 * shows with the next value. prepareToPlay has to run before the first block, because it gives the
 * smoother its rate.
 */
#include "modules/modulators/ControlModulators.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/modulation/MacroControlBroadcaster.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "core/tree/chains/ModuleTypeLists.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/controller/MainController.h"
#include "modules/generators/BasicGenerators.h"

#include <cmath>

namespace vantor
{

namespace
{
// Export and restore share these property names, so renaming one makes restore read 0 for that
// attribute in trees already stored. Each module keeps its table under a name of its own.
const juce::Identifier useTableId ("UseTable");
const juce::Identifier invertedId ("Inverted");
const juce::Identifier controllerNumberId ("ControllerNumber");
const juce::Identifier smoothTimeId ("SmoothTime");
const juce::Identifier defaultValueId ("DefaultValue");
const juce::Identifier macroIndexId ("MacroIndex");
const juce::Identifier controllerTableDataId ("ControllerTableData");
const juce::Identifier pitchwheelTableDataId ("PitchwheelTableData");
const juce::Identifier macroTableDataId ("MacroTableData");

// A stored attribute: a missing or unreadable value counts as 0.
float readAttribute (const juce::ValueTree& v, const juce::Identifier& id)
{
    return ValueTreeReader::toFloat (v.getProperty (id, false), 0.0f);
}

// Null without a main controller. The constructor and destructor of the follower both ask here, so
// registering and removing the listener are skipped together in that case.
MidiControllerAutomationHandler::MPEData* findMPEData (MainController* mc)
{
    return mc != nullptr ? &mc->getMidiControlAutomationHandler().getMPEData() : nullptr;
}

// The table's value at x (its display position follows), or x without a
// table.
float shapeWithTable (const LookupTableProcessor& p, float x)
{
    return p.withLookupTable (0, x, [x] (SampleLookupTable& t) { return t.getValueAt (x, juce::sendNotificationAsync); });
}

// The value texts of a controller follower's table.
void setTableTexts (SampleLookupTable* table, Table::ValueTextConverter xText)
{
    if (table == nullptr)
        return;

    table->setXTextConverter (std::move (xText));
    table->setYTextConverter (Table::toPercentText);
}

// Null if the slot holds no table or one of another type, so each caller checks the result before
// using it.
SampleLookupTable* firstTable (const LookupTableProcessor& p)
{
    return dynamic_cast<SampleLookupTable*> (p.getTableUnchecked (0));
}

// Without a table the property is left out altogether rather than written empty.
void storeTable (juce::ValueTree& v, const LookupTableProcessor& p, const juce::Identifier& id)
{
    if (auto* t = firstTable (p))
        v.setProperty (id, t->toBase64String(), nullptr);
}

void restoreTable (const juce::ValueTree& v, const LookupTableProcessor& p, const juce::Identifier& id)
{
    if (auto* t = firstTable (p))
        t->fromBase64String (v.getProperty (id).toString());
}

// The table's x axis reads in MIDI steps: 1.0 gives "127" and 0.5, which is 63.5 steps, gives
// "64".
juce::String controllerValueText (float x) { return juce::String (juce::roundToInt (x * 127.0f)); }
} // namespace

//==============================================================================
void SmoothedControlValue::render (float* data, int startIndex, int numValues) noexcept
{
    // The target is read once per call, so all values of this stretch approach the same target
    // even if another thread stores a new one meanwhile.
    const auto t = target.load (std::memory_order_relaxed);

    // Close to the target the smoother is skipped and the rest of the distance is jumped. With a
    // target of 0.5 and an output of 0.4995 the difference is 0.0005, so the whole stretch is
    // filled with 0.5. This also ends a glide exactly on its target instead of creeping towards
    // it.
    if (std::abs (t - current) < 0.001f)
    {
        current = t;
        std::fill (data + startIndex, data + startIndex + numValues, t);
        return;
    }

    // The glide starts from where the output is, not from the smoother's
    // state of an earlier glide.
    smoother.setPreviousValue (current);

    for (int i = startIndex; i < startIndex + numValues; ++i)
    {
        // The last output is kept in current, so the next call carries on from there and the
        // signal has no step between blocks.
        current = smoother.smooth (t);
        data[i] = current;
    }
}

// The time is set again after the rate, so that the same number of milliseconds holds at the new
// control rate.
void SmoothedControlValue::prepare (double controlRate)
{
    smoother.setSampleRate ((float) controlRate);
    smoother.setSmoothingTime (smoother.getSmoothingTime());
}

// The time is kept in an atomic beside the smoother, so it can be read from another thread without
// touching the smoother's own state.
void SmoothedControlValue::setSmoothingTime (float milliseconds)
{
    smoothingTime.store (milliseconds, std::memory_order_relaxed);
    smoother.setSmoothingTime (milliseconds);
}

//==============================================================================
MidiControlFollower::MidiControlFollower (MainController* mc, const juce::String& id, Modulation::Mode m,
                                          Table::ValueTextConverter xText)
    : Modulation (m), TimeVariantModulator (mc, id, m), LookupTableProcessor (mc, 1), xTextConverter (std::move (xText))
{
    refreshTable();
    // The starting time, valid until the SmoothTime attribute is set or restored.
    value.setSmoothingTime (200.0f);

    if (auto* mpe = findMPEData (mc))
        mpe->addListener (this);
}

// The MPE data would otherwise keep a pointer to a destroyed listener.
MidiControlFollower::~MidiControlFollower()
{
    if (auto* mpe = findMPEData (getMainController()))
        mpe->removeListener (this);
}

// The converter is passed as a copy and only that copy is moved into the table. The member stays
// intact, which matters because this runs again for each newly linked table.
void MidiControlFollower::refreshTable()
{
    setTableTexts (firstTable (*this), xTextConverter);
}

// A link change can bring in a different table object that doesn't have this module's value texts
// yet.
void MidiControlFollower::onLinkChanged (DataType t, int)
{
    if (t == DataType::Table)
        refreshTable();
}

void MidiControlFollower::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // The base class is prepared first, since the control rate read on the next line belongs to
    // the sample rate passed here.
    TimeVariantModulator::prepareToPlay (sampleRate, samplesPerBlock);
    value.prepare (getControlRate());
}

void MidiControlFollower::calculateBlock (int startIndex, int numValues)
{
    value.render (internalBuffer.getWritePointer (0), startIndex, numValues);
}

// With MPE on, only channel 1 drives the module; events on the other channels are turned away.
// With MPE off, every channel passes.
bool MidiControlFollower::isOtherMPEChannel (const VantorEvent& e) const noexcept
{
    return mpeEnabled.load (std::memory_order_relaxed) && e.getChannel() != 1;
}

// Sets the target from a raw input; the audible change happens in the following blocks. The limit
// matters to callers that can exceed the range, such as a default value of 200, which arrives as
// 200 / 127 = 1.57 and counts as 1.
void MidiControlFollower::setInput (float input)
{
    input = juce::jlimit (0.0f, 1.0f, input);
    // Stored before the table and the inversion, because the display needs the x position on the
    // table and not the shaped result.
    inputValue.store (input, std::memory_order_relaxed);

    auto v = useTable.load (std::memory_order_relaxed) ? shapeWithTable (*this, input) : input;

    // Inversion comes last and so flips the table's output, not its x position. Without a table an
    // input of 0.25 becomes 0.75.
    if (inverted.load (std::memory_order_relaxed))
        v = 1.0f - v;

    value.setTarget (v);
}

//==============================================================================
ControlModulator::ControlModulator (MainController* mc, const juce::String& id, Modulation::Mode m)
    : Modulation (m), MidiControlFollower (mc, id, m, controllerValueText)
{
    for (auto* name : { "Inverted", "UseTable", "ControllerNumber", "SmoothTime", "DefaultValue" })
        addParameterName (name);

    updateParameterSlots();
}

juce::String ControlModulator::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String ControlModulator::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

float ControlModulator::getAttribute (int index) const
{
    switch (index)
    {
        case Inverted:         return inverted.load() ? 1.0f : 0.0f;
        case UseTable:         return useTable.load() ? 1.0f : 0.0f;
        case ControllerNumber: return (float) controllerNumber.load();
        case SmoothTime:       return value.getSmoothingTime();
        case DefaultValue:     return defaultValue.load();
        default:               return -1.0f;
    }
}

void ControlModulator::setInternalAttribute (int index, float newValue)
{
    switch (index)
    {
        case Inverted:         inverted.store (newValue != 0.0f); break;
        case UseTable:         useTable.store (newValue != 0.0f); break;
        case ControllerNumber: controllerNumber.store (truncatedAttribute (newValue)); break;
        case SmoothTime:       value.setSmoothingTime (newValue); break;
        case DefaultValue:
        {
            // The stored default stays as given, so it reads back and exports unchanged even where
            // the event below carries a limited, whole value.
            defaultValue.store (newValue);

            // As if that value had arrived for the controller on channel 1;
            // the number's low byte also matches 128 and 129 here.
            const auto number = (std::uint8_t) (controllerNumber.load() & 0xFF);
            // The value has to fit the event's byte. A default of 64 gives 64 / 127, about 0.504,
            // as the input; anything from 127 upwards ends at 1.
            const auto v = (std::uint8_t) (juce::jlimit (0, 255, truncatedAttribute (newValue)));
            // Calling evaluate directly bypasses handleVantorEvent, so setting a default can't be
            // taken for a learned controller.
            evaluate (VantorEvent (VantorEvent::Type::Controller, number, v, 1));
            break;
        }
        default: break;
    }
}

void ControlModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    MidiControlFollower::prepareToPlay (sampleRate, samplesPerBlock);

    if (sampleRate != -1.0)
        setInternalAttribute (SmoothTime, value.getSmoothingTime());
}

void ControlModulator::handleVantorEvent (const VantorEvent& e)
{
    // The channel check comes before the learn step, so with MPE on a note's own channel can't be
    // learned either.
    if (isOtherMPEChannel (e))
        return;

    const auto type = e.getType();

    if (type == VantorEvent::Type::NoteOff)
        return;

    const auto isControl = type == VantorEvent::Type::Controller || type == VantorEvent::Type::PitchBend
                           || type == VantorEvent::Type::Aftertouch;

    if (isControl && learnMode.load (std::memory_order_relaxed))
    {
        // Aftertouch and the pitch wheel have no controller number of their own, so each is
        // learned under a reserved number that evaluate recognises again.
        const auto number = type == VantorEvent::Type::Controller ? e.getNumber()
                            : type == VantorEvent::Type::Aftertouch ? aftertouchNumber
                                                                    : pitchBendNumber;
        // The number is stored before evaluate runs below, so the event that was learned also
        // moves the output at once. Learning ends with this first match.
        controllerNumber.store (number);
        learnMode.store (false);
        sendOtherChangeMessage (4, dispatch::sendNotificationAsync);
    }

    evaluate (e);
}

// Picks the scale by event type: 7-bit values are divided by 127 and the 14-bit wheel by 16383, so
// both reach exactly 1 at the top. An event that doesn't fit the selected number leaves the target
// as it was.
void ControlModulator::evaluate (const VantorEvent& e)
{
    const auto n = controllerNumber.load (std::memory_order_relaxed);
    const auto type = e.getType();

    if (n == aftertouchNumber && type == VantorEvent::Type::Aftertouch)
        setInput ((float) e.getValue() / 127.0f);
    else if (n == pitchBendNumber && type == VantorEvent::Type::PitchBend)
        setInput ((float) e.getPitchWheelValue() / 16383.0f);
    else if (type == VantorEvent::Type::Controller && e.getNumber() == (n & 0xFF))
        setInput ((float) e.getValue() / 127.0f);
}

void ControlModulator::calculateBlock (int startIndex, int numValues)
{
    MidiControlFollower::calculateBlock (startIndex, numValues);

    // The table's position display only needs the input while the table shapes the signal.
    if (useTable.load (std::memory_order_relaxed))
        displayInput = inputValue.load (std::memory_order_relaxed);
}

juce::ValueTree ControlModulator::exportAsValueTree() const
{
    auto v = TimeVariantModulator::exportAsValueTree();

    v.setProperty (useTableId, (double) getAttribute (UseTable), nullptr);
    v.setProperty (invertedId, (double) getAttribute (Inverted), nullptr);
    v.setProperty (controllerNumberId, (double) getAttribute (ControllerNumber), nullptr);
    v.setProperty (smoothTimeId, (double) getAttribute (SmoothTime), nullptr);
    v.setProperty (defaultValueId, (double) getAttribute (DefaultValue), nullptr);

    // The table is written only while it is in use; its curve is not part of the tree when
    // UseTable is off.
    if (useTable.load())
        storeTable (v, *this, controllerTableDataId);

    return v;
}

void ControlModulator::restoreFromValueTree (const juce::ValueTree& v)
{
    TimeVariantModulator::restoreFromValueTree (v);

    // The attributes go in before DefaultValue, because setting that one runs an event through
    // setInput, which reads the flags. With no table, Inverted on and a default of 0, the module
    // therefore starts with a target of 1.
    setInternalAttribute (UseTable, readAttribute (v, useTableId));
    setInternalAttribute (Inverted, readAttribute (v, invertedId));
    setInternalAttribute (ControllerNumber, readAttribute (v, controllerNumberId));
    setInternalAttribute (SmoothTime, readAttribute (v, smoothTimeId));
    setInternalAttribute (DefaultValue, readAttribute (v, defaultValueId));

    if (useTable.load())
        restoreTable (v, *this, controllerTableDataId);
}

//==============================================================================
PitchwheelModulator::PitchwheelModulator (MainController* mc, const juce::String& id, Modulation::Mode m)
    : Modulation (m),
      MidiControlFollower (mc, id, m, [] (float x) { return juce::String (juce::roundToInt (x * 16384.0f - 8192.0f)); })
{
    for (auto* name : { "Inverted", "UseTable", "SmoothTime" })
        addParameterName (name);

    updateParameterSlots();
    // The wheel rests in the middle, so the module starts there and not at 0. The table's x text
    // shows the same point as 0, from 0.5 * 16384 - 8192.
    inputValue.store (0.5f);
    value.setTarget (0.5f);
}

juce::String PitchwheelModulator::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String PitchwheelModulator::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

float PitchwheelModulator::getAttribute (int index) const
{
    switch (index)
    {
        case Inverted:   return inverted.load() ? 1.0f : 0.0f;
        case UseTable:   return useTable.load() ? 1.0f : 0.0f;
        case SmoothTime: return value.getSmoothingTime();
        default:         return -1.0f;
    }
}

void PitchwheelModulator::setInternalAttribute (int index, float newValue)
{
    switch (index)
    {
        case Inverted:   inverted.store (newValue != 0.0f); break;
        case UseTable:   useTable.store (newValue != 0.0f); break;
        case SmoothTime: value.setSmoothingTime (newValue); break;
        default:         break;
    }
}

void PitchwheelModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    MidiControlFollower::prepareToPlay (sampleRate, samplesPerBlock);
    setInternalAttribute (SmoothTime, value.getSmoothingTime());
}

void PitchwheelModulator::handleVantorEvent (const VantorEvent& e)
{
    // The wheel's 0 ... 16383 maps to 0 ... 1; its centre of 8192 lands at about 0.50003, a hair
    // above the starting value.
    if (e.getType() == VantorEvent::Type::PitchBend && ! isOtherMPEChannel (e))
        setInput ((float) e.getPitchWheelValue() / 16383.0f);
}

juce::ValueTree PitchwheelModulator::exportAsValueTree() const
{
    auto v = TimeVariantModulator::exportAsValueTree();

    v.setProperty (useTableId, (double) getAttribute (UseTable), nullptr);
    v.setProperty (invertedId, (double) getAttribute (Inverted), nullptr);
    v.setProperty (smoothTimeId, (double) getAttribute (SmoothTime), nullptr);

    if (useTable.load())
        storeTable (v, *this, pitchwheelTableDataId);

    return v;
}

// Restoring sets no target: the output keeps heading for the last one until the wheel moves again.
void PitchwheelModulator::restoreFromValueTree (const juce::ValueTree& v)
{
    TimeVariantModulator::restoreFromValueTree (v);

    setInternalAttribute (UseTable, readAttribute (v, useTableId));
    setInternalAttribute (Inverted, readAttribute (v, invertedId));
    setInternalAttribute (SmoothTime, readAttribute (v, smoothTimeId));

    if (useTable.load())
        restoreTable (v, *this, pitchwheelTableDataId);
}

//==============================================================================
MacroModulator::MacroModulator (MainController* mc, const juce::String& id, Modulation::Mode m)
    : Modulation (m), TimeVariantModulator (mc, id, m), LookupTableProcessor (mc, 1)
{
    for (auto* name : { "MacroIndex", "SmoothTime", "UseTable", "MacroValue" })
        addParameterName (name);

    updateParameterSlots();
    refreshTable();
    value.setSmoothingTime (200.0f);

    // The macro slots report connections of "MacroValue" made elsewhere.
    setup (this, MacroValue, "Macro Modulator");
}

MacroModulator::~MacroModulator()
{
    // An index handed over by the audio thread may still be waiting; it must not be carried out on
    // a destroyed module.
    indexUpdater.cancelPendingUpdate();
}

juce::String MacroModulator::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String MacroModulator::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

void MacroModulator::refreshTable()
{
    if (auto* t = firstTable (*this))
        t->setYTextConverter (Table::toPercentText);
}

void MacroModulator::onLinkChanged (DataType t, int)
{
    if (t == DataType::Table)
        refreshTable();
}

// MacroIndex reads -1 while no slot is connected, the same value the setter uses for none.
float MacroModulator::getAttribute (int index) const
{
    switch (index)
    {
        case MacroIndex: return (float) connectedIndex.load();
        case SmoothTime: return value.getSmoothingTime();
        case UseTable:   return useTable.load() ? 1.0f : 0.0f;
        case MacroValue: return 1.0f;
        default:         return -1.0f;
    }
}


void MacroModulator::setInternalAttribute (int index, float newValue)
{
    switch (index)
    {
        case MacroIndex:
        {
            // Any index but the eight slots' means none.
            auto newIndex = truncatedAttribute (newValue);

            // For example 8 or -3 becomes -1, which disconnects the module, while 0 ... 7 pass
            // unchanged.
            if (! juce::isPositiveAndBelow (newIndex, (int) MacroControlBroadcaster::numMacroControls))
                newIndex = -1;

            // Connecting allocates: the audio thread hands it on.
            if (MainController::KillStateHandler::isAudioThread (TimeVariantModulator::getMainController()))
            {
                // The index is stored before the update is triggered, so the update can't find an
                // older one. If several changes arrive before it runs, the last one counts.
                pendingIndex.store (newIndex);
                indexUpdater.triggerAsyncUpdate();
            }
            else
            {
                setMacroIndex (newIndex);
            }

            break;
        }
        case SmoothTime: value.setSmoothingTime (newValue); break;
        case UseTable:   useTable.store (newValue != 0.0f); break;
        case MacroValue:
        {
            // A non-finite value (a script's or host's) would stay in the
            // smoother for good.
            if (! std::isfinite (newValue))
                break;

            const auto input = juce::jlimit (0.0f, 1.0f, newValue);
            inputValue.store (input, std::memory_order_relaxed);
            value.setTarget (useTable.load (std::memory_order_relaxed) ? shapeWithTable (*this, input) : newValue);
            break;
        }
        default: break;
    }
}

// Moves the module to another slot, or to none with -1. It must stay off the audio thread, as
// connecting allocates; setInternalAttribute takes care of that.
void MacroModulator::setMacroIndex (int newIndex)
{
    // Setting the same index again would otherwise tear down the connection and build it anew.
    if (newIndex == connectedIndex.load())
        return;

    // Stored before the chain is looked up, so the chosen index is still reported and exported
    // when there is no macro chain.
    connectedIndex.store (newIndex);

    auto* mc = TimeVariantModulator::getMainController();
    auto* chain = mc != nullptr ? mc->getMacroChain() : nullptr;

    if (chain == nullptr)
        return;

    auto& broadcaster = static_cast<MacroControlBroadcaster&> (*chain);

    // All slots are cleared, not just the previous one, so the module ends up in one slot at most.
    for (int i = 0; i < broadcaster.getNumMacroControls(); ++i)
        broadcaster.getMacroControlData (i)->removeAllParametersWithProcessor (this);

    chain->sendOtherChangeMessage (1, dispatch::sendNotificationAsync);

    // With no slot for the index the module simply stays disconnected after the removal above.
    if (auto* slot = broadcaster.getMacroControlData (newIndex))
        slot->addParameter (this, MacroValue, "Macro Modulator", { 0.0, 1.0 }, false,
                            ValueToTextConverter().toString());
}

// Follows a connection made from the macro side. Without the stored index, the attribute would
// report the old slot and setMacroIndex would compare against it.
void MacroModulator::addToMacroController (int newMacroIndex)
{
    MacroControlledObject::addToMacroController (newMacroIndex);
    connectedIndex.store (newMacroIndex);
    sendOtherChangeMessage (MacroIndex, dispatch::sendNotificationAsync);
}

void MacroModulator::removeFromMacroController()
{
    // The base class goes first, so that the index checked below already reflects the removal.
    MacroControlledObject::removeFromMacroController();

    // A removal reported after the module moved to another slot leaves it
    // there.
    if (getMacroIndex() == -1)
        connectedIndex.store (-1);
}

void MacroModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    TimeVariantModulator::prepareToPlay (sampleRate, samplesPerBlock);
    value.prepare (getControlRate());

    if (sampleRate != -1.0)
        setInternalAttribute (SmoothTime, value.getSmoothingTime());
}

void MacroModulator::calculateBlock (int startIndex, int numValues)
{
    value.render (internalBuffer.getWritePointer (0), startIndex, numValues);
}

juce::ValueTree MacroModulator::exportAsValueTree() const
{
    auto v = TimeVariantModulator::exportAsValueTree();

    v.setProperty (useTableId, (double) getAttribute (UseTable), nullptr);
    v.setProperty (macroIndexId, (double) getAttribute (MacroIndex), nullptr);
    v.setProperty (smoothTimeId, (double) getAttribute (SmoothTime), nullptr);
    // The table is stored whether or not it is in use, unlike in the two MIDI modules, so a curve
    // survives while UseTable is off.
    storeTable (v, *this, macroTableDataId);

    return v;
}

void MacroModulator::restoreFromValueTree (const juce::ValueTree& v)
{
    TimeVariantModulator::restoreFromValueTree (v);

    setInternalAttribute (UseTable, readAttribute (v, useTableId));
    // Restoring the index goes through the ordinary setter and so makes the connection as well,
    // directly when this isn't the audio thread.
    setInternalAttribute (MacroIndex, readAttribute (v, macroIndexId));
    setInternalAttribute (SmoothTime, readAttribute (v, smoothTimeId));
    restoreTable (v, *this, macroTableDataId);
}

} // namespace vantor

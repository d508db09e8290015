/*
 * Computes one modulation value when a voice starts, from a constant, the velocity, the note
 * number or a random draw. The note event enters through calculateVoiceStartValue, is scaled to 0
 * ... 1 or used as an index, and may then be reshaped by the module's table or slider pack. Flags
 * set through setInternalAttribute choose the route and are read as relaxed atomics on the audio
 * thread. Export and restore mirror each other property by property, so a change to one side needs
 * the same change on the other.
 */
#include "modules/modulators/VoiceStartModulators.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/chains/ModuleTypeLists.h"

#include <cmath>

namespace vantor
{

namespace
{
// These names are the keys of the saved state: with one renamed, restoreFromValueTree no longer
// finds the values stored under the old name.
const juce::Identifier useTableId ("UseTable");
const juce::Identifier invertedId ("Inverted");
const juce::Identifier decibelModeId ("DecibelMode");
const juce::Identifier velocityTableDataId ("VelocityTableData");
const juce::Identifier sliderPackDataId ("SliderPackData");
const juce::Identifier midiTableDataId ("MidiTableData");
const juce::Identifier randomTableDataId ("RandomTableData");

// A stored attribute: a missing or unreadable value counts as 0.
float readAttribute (const juce::ValueTree& v, const juce::Identifier& id)
{
    return ValueTreeReader::toFloat (v.getProperty (id, false), 0.0f);
}
} // namespace

//==============================================================================
ConstantModulator::ConstantModulator (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m)
    : Modulation (m), VoiceStartModulator (mc, id, numVoices, m)
{
}

juce::String ConstantModulator::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String ConstantModulator::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

float ConstantModulator::calculateVoiceStartValue (const VantorEvent&)
{
    return getMode() == Modulation::GainMode ? 0.0f : 1.0f;
}

//==============================================================================
VelocityModulator::VelocityModulator (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m)
    : Modulation (m), VoiceStartModulator (mc, id, numVoices, m), LookupTableProcessor (mc, 1)
{
    // Called here directly because a virtual onLinkChanged call made while a base class is being
    // constructed could not reach this class.
    refreshTable();

    // The names are added in the order of the Parameters enum (Inverted, UseTable, DecibelMode);
    // keep the two in step.
    addParameterName (invertedId);
    addParameterName (useTableId);
    addParameterName (decibelModeId);
    updateParameterSlots();
}

VelocityModulator::~VelocityModulator() = default;

juce::String VelocityModulator::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String VelocityModulator::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

void VelocityModulator::refreshTable()
{
    // The table's input axis runs from 0 to 1, while the text shows MIDI velocity: 0.25 gives
    // 31.75 and reads "32", 1.0 reads "127".
    if (auto* table = getVelocityTable())
        table->setXTextConverter ([] (float x) { return juce::String (juce::roundToInt (x * 127.0f)); });
}

void VelocityModulator::onLinkChanged (DataType t, int)
{
    // The converter is set on the table object itself, so a newly linked table has to be given it
    // again.
    if (t == DataType::Table)
        refreshTable();
}

float VelocityModulator::getAttribute (int index) const
{
    switch (index)
    {
        case Inverted:    return inverted.load() ? 1.0f : 0.0f;
        case UseTable:    return useTable.load() ? 1.0f : 0.0f;
        case DecibelMode: return decibelMode.load() ? 1.0f : 0.0f;
        default:          return 0.0f;
    }
}

void VelocityModulator::setInternalAttribute (int index, float value)
{
    switch (index)
    {
        case Inverted:    inverted.store (value == 1.0f); break;
        case UseTable:    useTable.store (value == 1.0f); break;
        case DecibelMode: decibelMode.store (value >= 0.5f); break;
        default:          break;
    }
}

// The steps build on each other: inversion changes the table's input, and the decibel step reads
// the table's output. Velocity 127 gives x = 1; inverted it becomes 0, and the table is then read
// at its left end.
float VelocityModulator::calculateVoiceStartValue (const VantorEvent& e)
{
    auto x = (float) e.getVelocity() / 127.0f;

    // Relaxed loads are enough, as no flag announces other data. A flag changed while a note
    // starts takes effect for this voice or for a later one.
    if (inverted.load (std::memory_order_relaxed))
        x = 1.0f - x;

    if (useTable.load (std::memory_order_relaxed))
        x = withLookupTable (0, x, [x] (SampleLookupTable& t) { return t.getValueAt (x, juce::sendNotificationAsync); });

    if (! decibelMode.load (std::memory_order_relaxed))
        return x;

    // -100 dB is the floor: silence, not 10^-5.
    const auto db = x * 100.0f - 100.0f;
    // The comparison is strict, so x = 0 (-100 dB) gives exactly 0. For x = 0.8 the level is -20
    // dB and the result 0.1; x = 1 is 0 dB and gives 1.
    return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
}

juce::ValueTree VelocityModulator::exportAsValueTree() const
{
    auto v = VoiceStartModulator::exportAsValueTree();

    v.setProperty (useTableId, (double) getAttribute (UseTable), nullptr);
    v.setProperty (invertedId, (double) getAttribute (Inverted), nullptr);
    v.setProperty (decibelModeId, (double) getAttribute (DecibelMode), nullptr);

    // The curve is stored only while the table is in use, so a tree saved with UseTable off
    // carries no table data.
    if (auto* table = getVelocityTable(); table != nullptr && useTable.load())
        v.setProperty (velocityTableDataId, table->toBase64String(), nullptr);

    return v;
}

void VelocityModulator::restoreFromValueTree (const juce::ValueTree& v)
{
    VoiceStartModulator::restoreFromValueTree (v);

    // UseTable has to be restored before the table below, because the flag decides whether the
    // table text is read at all. A tree without the property counts as 0: the flag goes off and
    // the current curve stays.
    setInternalAttribute (UseTable, readAttribute (v, useTableId));
    setInternalAttribute (Inverted, readAttribute (v, invertedId));
    setInternalAttribute (DecibelMode, readAttribute (v, decibelModeId));

    if (auto* table = getVelocityTable(); table != nullptr && useTable.load())
        table->fromBase64String (v.getProperty (velocityTableDataId).toString());
}

//==============================================================================
ArrayModulator::ArrayModulator (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m)
    : Modulation (m), VoiceStartModulator (mc, id, numVoices, m), SliderPackProcessor (mc, 1)
{
    // The pack gets its 128 sliders first, so that the loop below finds a slider for every index
    // it sets. All start at 1, and without notification, since this is only the initial state.
    refreshPack();

    if (auto* pack = getPack())
        for (int i = 0; i < NumSliders; ++i)
            pack->setValue (i, 1.0f, juce::dontSendNotification);

    updateParameterSlots();
}

ArrayModulator::~ArrayModulator() = default;

juce::String ArrayModulator::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String ArrayModulator::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

void ArrayModulator::refreshPack()
{
    // Runs for the first pack and again for each linked one, so that a pack of another size still
    // offers one slider per MIDI note, 0 ... 127.
    if (auto* pack = getPack())
    {
        pack->setNumSliders (NumSliders);
        pack->setRange (0.0, 1.0, 0.001);
    }
}

void ArrayModulator::onLinkChanged (DataType t, int)
{
    if (t == DataType::SliderPack)
        refreshPack();
}

float ArrayModulator::getAttribute (int index) const
{
    // The lock is held until the value has been read, so that a link cannot replace the pack
    // between the null test and its use.
    ScopedSlotRead sl (*this);
    auto* pack = getPack();

    if (pack == nullptr || index < 0 || index >= pack->getNumSliders())
        return 0.0f;

    return pack->getValue (index);
}

void ArrayModulator::setInternalAttribute (int index, float value)
{
    // A write to a slider takes only the read side too: the lock guards which pack is linked, not
    // the values inside it.
    ScopedSlotRead sl (*this);

    if (auto* pack = getPack())
        pack->setValue (index, value, juce::sendNotificationAsync, false);
}

float ArrayModulator::calculateVoiceStartValue (const VantorEvent& e)
{
    ScopedSlotRead sl (*this);
    auto* pack = getPack();

    // Without a pack the voice starts with 1, the same value an untouched slider holds.
    if (pack == nullptr)
        return 1.0f;

    // The note number is the slider index without any scaling: note 60 reads slider 60. The
    // displayed index is set to the same number, so the pack shows the slider that was last used.
    const auto n = e.getNoteNumber();
    pack->setDisplayedIndex (n);
    return pack->getValue (n);
}

juce::ValueTree ArrayModulator::exportAsValueTree() const
{
    auto v = VoiceStartModulator::exportAsValueTree();

    if (auto* pack = getPack())
        v.setProperty (sliderPackDataId, pack->toBase64String(), nullptr);

    return v;
}

void ArrayModulator::restoreFromValueTree (const juce::ValueTree& v)
{
    VoiceStartModulator::restoreFromValueTree (v);

    const auto text = v.getProperty (sliderPackDataId).toString();

    // An empty text, or one that decodes to nothing, keeps the pack.
    if (auto* pack = getPack(); pack != nullptr && text.isNotEmpty())
        pack->fromBase64String (text);
}

//==============================================================================
KeyModulator::KeyModulator (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m)
    : Modulation (m), VoiceStartModulator (mc, id, numVoices, m), LookupTableProcessor (mc, 1)
{
    refreshTable();
}

KeyModulator::~KeyModulator() = default;

juce::String KeyModulator::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String KeyModulator::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

void KeyModulator::refreshTable()
{
    // Note 60 is "C3".
    if (auto* table = getKeyTable())
        table->setXTextConverter ([] (float x)
                                  { return juce::MidiMessage::getMidiNoteName (juce::jlimit (0, 127, juce::roundToInt (x * 127.0f)), true, true, 3); });
}

void KeyModulator::onLinkChanged (DataType t, int)
{
    if (t == DataType::Table)
        refreshTable();
}

float KeyModulator::calculateVoiceStartValue (const VantorEvent& e)
{
    // Note 0 reads the table at 0, note 60 at about 0.472 and note 127 at 1. No flag bypasses the
    // table here.
    const auto x = (float) e.getNoteNumber() / 127.0f;
    return withLookupTable (0, x, [x] (SampleLookupTable& t) { return t.getValueAt (x, juce::sendNotificationAsync); });
}

juce::ValueTree KeyModulator::exportAsValueTree() const
{
    auto v = VoiceStartModulator::exportAsValueTree();

    if (auto* table = getKeyTable())
        v.setProperty (midiTableDataId, table->exportPointData(), nullptr);

    return v;
}

void KeyModulator::restoreFromValueTree (const juce::ValueTree& v)
{
    VoiceStartModulator::restoreFromValueTree (v);

    if (auto* table = getKeyTable())
        table->restorePointData (v.getProperty (midiTableDataId).toString());
}

//==============================================================================
RandomModulator::RandomModulator (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m)
    : Modulation (m),
      VoiceStartModulator (mc, id, numVoices, m),
      LookupTableProcessor (mc, 1),
      seed (juce::Time::currentTimeMillis())
{
    addParameterName (useTableId);
    updateParameterSlots();
}

RandomModulator::~RandomModulator() = default;

juce::String RandomModulator::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String RandomModulator::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

float RandomModulator::getAttribute (int index) const
{
    return index == UseTable ? (useTable.load() ? 1.0f : 0.0f) : -1.0f;
}

void RandomModulator::setInternalAttribute (int index, float value)
{
    if (index == UseTable)
        useTable.store (value != 0.0f);
}

float RandomModulator::nextRandom() noexcept
{
    // The 48-bit linear congruential step; the upper 32 bits scaled below 1.
    seed = (juce::int64) (((juce::uint64) seed * 0x5deece66dULL + 11) & 0xffffffffffffULL);
    const auto r = (float) ((double) (juce::uint32) (seed >> 16) * (1.0 / 4294967296.0));
    // The narrowing to float can round the largest draws up to 1, so those become the largest
    // float below 1.
    return r < 1.0f ? r : 0.99999988f;
}

float RandomModulator::calculateVoiceStartValue (const VantorEvent&)
{
    // Drawn before the flag is tested, so every voice start advances the generator by one step
    // whether the table is on or off.
    const auto r = nextRandom();

    if (useTable.load (std::memory_order_relaxed))
        return withLookupTable (0, r, [r] (SampleLookupTable& t) { return t.getValueAt (r, juce::sendNotificationAsync); });

    return r;
}

juce::ValueTree RandomModulator::exportAsValueTree() const
{
    auto v = VoiceStartModulator::exportAsValueTree();

    v.setProperty (useTableId, (double) getAttribute (UseTable), nullptr);

    // The table is stored even with UseTable off, unlike the velocity table, and restoring does
    // not test the flag either.
    if (auto* table = getRandomTable())
        v.setProperty (randomTableDataId, table->toBase64String(), nullptr);

    return v;
}

void RandomModulator::restoreFromValueTree (const juce::ValueTree& v)
{
    VoiceStartModulator::restoreFromValueTree (v);

    setInternalAttribute (UseTable, readAttribute (v, useTableId));

    if (auto* table = getRandomTable())
        table->fromBase64String (v.getProperty (randomTableDataId).toString());
}

} // namespace vantor

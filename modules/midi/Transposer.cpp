/*
 * Adds one stored amount to the note-ons that pass through and keeps that amount in the value
 * tree. The control side writes an atomic, which processEvent reads once per note-on.
 */
#include "modules/midi/Transposer.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/chains/ModuleTypeLists.h"

#include <cstdint>
#include <limits>

namespace vantor
{

namespace
{
const juce::Identifier transposeAmountId ("TransposeAmount");
}

Transposer::Transposer (MainController* mc, const juce::String& id)
    : MidiProcessor (mc, id)
{
    addParameterName (transposeAmountId);
    updateParameterSlots (1);
}

juce::String Transposer::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String Transposer::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

void Transposer::setInternalAttribute (int, float newValue)
{
    amount.store (ValueTreeReader::clampToInt (newValue, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0),
                  std::memory_order_relaxed);
}

void Transposer::processEvent (VantorEvent& e)
{
    if (e.getType() != VantorEvent::Type::NoteOn)
        return;

    // 8-bit wrap-around: the sum's low byte read as a signed byte.
    const auto sum = (std::uint8_t) ((unsigned) e.getTransposeAmount() + (unsigned) amount.load (std::memory_order_relaxed));
    // The addition is done unsigned, where overflow is defined, and the cast keeps the low byte:
    // 100 plus 50 is 150, which reads back as -106.
    e.setTransposeAmount ((int) (std::int8_t) sum);
}

juce::ValueTree Transposer::exportAsValueTree() const
{
    auto v = MidiProcessor::exportAsValueTree();
    v.setProperty (transposeAmountId, getAttribute (0), nullptr);
    return v;
}

void Transposer::restoreFromValueTree (const juce::ValueTree& v)
{
    // The base restores its own part first; the amount then goes through setInternalAttribute, so
    // a loaded value gets the same conversion as one set by hand.
    MidiProcessor::restoreFromValueTree (v);
    setInternalAttribute (0, ValueTreeReader::toFloat (v.getProperty (transposeAmountId), 0.0f));
}

} // namespace vantor

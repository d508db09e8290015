/*
 * Stores named values in a fixed table that is searched linearly from the front. Names are added
 * in order and stay, so the first slot without a name ends the used part for lookups and counting.
 */
#include "scripting/objects/data/RegisterSlots.h"

#include "scripting/engine/nodes/ScriptValues.h"

namespace vantor
{

RegisterSlots::RegisterSlots() = default;

RegisterSlots::~RegisterSlots()
{
    for (int i = 0; i < numSlots; ++i)
    {
        values[i] = juce::var();
        names[i] = {};
    }
}

void RegisterSlots::setRegister (const juce::Identifier& name, juce::var value)
{
    for (int i = 0; i < numSlots; ++i)
    {
        if (names[i] == name)
        {
            ScriptValues::assign (values[i], value);
            return;
        }

        if (names[i].isNull())
        {
            // A free slot proves the name is not further back, because names fill the table
            // without gaps.
            names[i] = name;
            values[i] = std::move (value);
            return;
        }
    }
}

juce::var* RegisterSlots::getValuePointer (int index) noexcept
{
    return juce::isPositiveAndBelow (index, numSlots) ? values + index : nullptr;
}

const juce::var& RegisterSlots::getValueOrEmpty (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, numSlots) ? values[index] : empty;
}

juce::Identifier RegisterSlots::getName (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, numSlots) ? names[index] : juce::Identifier();
}

int RegisterSlots::getNumUsed() const noexcept
{
    for (int i = 0; i < numSlots; ++i)
        if (names[i].isNull())
            return i;

    return numSlots;
}

int RegisterSlots::indexOf (const juce::Identifier& name) const noexcept
{
    // A null name equals the name of a free slot, so it is ruled out explicitly.
    for (int i = 0; i < numSlots; ++i)
        if (names[i] == name && ! name.isNull())
            return i;

    return -1;
}

} // namespace vantor


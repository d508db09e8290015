/*
 * Shows the bits of one stored 64-bit integer as a list of switches and writes a click back as a
 * new word. The constructor and refresh read the value through bitsOf into currentBits; a click
 * changes one bit there and sends the whole set back through wordOf.
 */
#include "ui/editors/ToggleButtonListPropertyComponent.h"

#include "core/compression/ValueTreeReader.h"

namespace vantor
{

ToggleButtonListPropertyComponent::ToggleButtonListPropertyComponent (const juce::String& name, const juce::Value& v,
                                                                      const juce::StringArray& names)
    : juce::PropertyComponent (name), list (names, this), value (v), itemNames (names)
{
    currentBits = bitsOf (ValueTreeReader::toInt64 (value.getValue(), 0));
    addAndMakeVisible (list);
    setPreferredHeight (list.getHeight());
    refresh();
}

juce::BigInteger ToggleButtonListPropertyComponent::bitsOf (juce::int64 word)
{
    // The magnitude of the smallest word does not fit in 64 signed bits.
    const auto magnitude = word < 0 ? (juce::uint64) 0 - (juce::uint64) word : (juce::uint64) word;

    juce::BigInteger bits;
    // For -5 the magnitude is 5, so bits 0 and 2 are set and the sign is kept apart.
    bits.setBitRangeAsInt (0, 32, (juce::uint32) (magnitude & 0xffffffffu));
    bits.setBitRangeAsInt (32, 32, (juce::uint32) (magnitude >> 32));
    bits.setNegative (word < 0);
    return bits;
}

juce::int64 ToggleButtonListPropertyComponent::wordOf (const juce::BigInteger& bits)
{
    const auto low = (juce::uint64) bits.getBitRangeAsInt (0, 32);
    // Taking 31 high bits keeps the magnitude at or below 2^63 - 1, so the negation below cannot
    // overflow.
    const auto high = (juce::uint64) bits.getBitRangeAsInt (32, 31);
    const auto magnitude = (juce::int64) (low | (high << 32));
    return bits.isNegative() ? -magnitude : magnitude;
}

void ToggleButtonListPropertyComponent::refresh()
{
    currentBits = bitsOf (ValueTreeReader::toInt64 (value.getValue(), 0));

    for (int n = 0; n < itemNames.size() && n < list.getNumButtons(); ++n)
        list.setValue (n, currentBits[n]);
}

void ToggleButtonListPropertyComponent::toggleButtonWasClicked (ToggleButtonList*, int index, bool state)
{
    if (index < 0)
        return;

    currentBits.setBit (index, state);
    value.setValue (wordOf (currentBits));
}

} // namespace vantor

#pragma once

// ToggleButtonListPropertyComponent: a property-panel row of named switches
// (a ToggleButtonList) stored as the bits of one 64-bit integer held in a
// juce::Value: bit n is item n. Stored values are read through the checked
// conversion: a fraction is cut toward zero (5.7 and "5.7" read as 5), and
// NaN, the infinities, anything outside int64's range and a text without a
// leading number read as 0. A negative word is read as its magnitude's
// bits with the sign kept, and a click writes the lowest 63 bits back,
// negated when the word was negative (bit 63 is never written). The row is
// as high as the list.
//
// Threads: the message thread.

#include "core/tree/ToggleButtonList.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

class ToggleButtonListPropertyComponent : public juce::PropertyComponent,
                                          public ToggleButtonList::Listener
{
public:
    ToggleButtonListPropertyComponent (const juce::String& name, const juce::Value& value,
                                       const juce::StringArray& itemNames);

    // Reads the value again and shows its bits, sending nothing.
    void refresh() override;

    // Sets or clears bit `index` and writes the word back into the value.
    void toggleButtonWasClicked (ToggleButtonList* list, int index, bool state) override;
    void periodicCheckCallback (ToggleButtonList*) override {}

    const juce::BigInteger& getCurrentBits() const noexcept { return currentBits; }
    ToggleButtonList& getList() noexcept { return list; }
    juce::Value& getValue() noexcept { return value; }

    // The bits of a stored word: its magnitude's, with its sign.
    static juce::BigInteger bitsOf (juce::int64 word);

    // The word of the bits: the lowest 63 bits, negated for a negative set.
    static juce::int64 wordOf (const juce::BigInteger& bits);

private:
    juce::BigInteger currentBits;
    ToggleButtonList list;
    juce::Value value;
    juce::StringArray itemNames;

    JUCE_DECLARE_NON_COPYABLE (ToggleButtonListPropertyComponent)
};

} // namespace vantor

#pragma once

// RegisterSlots: the register variables of one script namespace (declared
// with "reg"): 32 named value slots, fixed at construction, that never
// allocate afterwards. Names fill the slots from the first one on and are
// never removed, so the used slots are always a prefix of the table; the
// first slot without a name ends them. Slot addresses stay the same for the
// table's life (nodes of a compiled script point at them).
//
// Threads: no locks. The parser names slots on the compiling thread; the
// values are read and written by whatever thread runs the script.

#include <juce_core/juce_core.h>

namespace vantor
{

class RegisterSlots
{
public:
    static constexpr int numSlots = 32;

    RegisterSlots();
    ~RegisterSlots();

    // The slot that has the name takes the value; otherwise the first free
    // slot takes the name and the value. When all slots hold other names the
    // value is dropped and the table stays as it is.
    void setRegister (const juce::Identifier& name, juce::var value);

    // The slot's value, or null (getValueOrEmpty: a void value) for an index
    // outside the table.
    juce::var* getValuePointer (int index) noexcept;
    const juce::var& getValueOrEmpty (int index) const noexcept;

    // The slot's name; empty for a free slot or an index outside the table.
    juce::Identifier getName (int index) const noexcept;

    // The number of named slots (0 to 32).
    int getNumUsed() const noexcept;

    // The index of the slot with that name, or -1.
    int indexOf (const juce::Identifier& name) const noexcept;

private:
    juce::var values[numSlots];
    juce::Identifier names[numSlots];
    const juce::var empty;

    JUCE_DECLARE_NON_COPYABLE (RegisterSlots)
};

} // namespace vantor

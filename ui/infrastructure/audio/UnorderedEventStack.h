#pragma once

// UnorderedEventStack: up to 256 engine events without order. Removing an
// element fills its slot with the last one, so elements move; nothing is
// allocated after construction.
//
// Threads: no locking; one thread at a time (any thread, the audio thread
// included).

#include "frontend/events/VantorEvent.h"

namespace vantor
{

class UnorderedEventStack
{
public:
    static constexpr int capacity = 256;

    // All slots empty, count 0.
    UnorderedEventStack() noexcept = default;

    // Appends `e`; false when the stack is full.
    bool insert (const VantorEvent& e) noexcept;

    // Moves the last element into slot `index` and empties the last slot;
    // false when `index` is not a used slot.
    bool removeElement (int index) noexcept;

    int size() const noexcept { return numUsed; }
    bool isEmpty() const noexcept { return numUsed == 0; }

    // Element `index`; an empty event when `index` is not a used slot.
    VantorEvent operator[] (int index) const noexcept;

private:
    VantorEvent events[capacity];
    int numUsed = 0;
};

} // namespace vantor

#pragma once

// RelaxedValue<T>: a number that one thread may write while another reads
// it, e.g. a per-voice parameter that a setter outside the voice rendering
// writes into every voice while the audio thread renders one of them. It
// reads and writes as a plain T (conversion and assignment) through a
// relaxed atomic: no torn value, no data race, no ordering with other
// fields (a reader may see a new step with an old offset for one sample).
// Copies read the source once. Read-modify-write forms are left out on
// purpose: two writers may each store, the last one wins.
//
// Threads: any; lock- and allocation-free for the arithmetic types it is
// used with (checked at compile time).

#include <atomic>

namespace nodalis
{

template <typename T>
struct RelaxedValue
{
    static_assert (std::atomic<T>::is_always_lock_free, "a relaxed value must be lock-free on the audio thread");

    RelaxedValue() noexcept = default;
    RelaxedValue (T v) noexcept : value (v) {}
    RelaxedValue (const RelaxedValue& other) noexcept : value (other.load()) {}

    RelaxedValue& operator= (const RelaxedValue& other) noexcept
    {
        store (other.load());
        return *this;
    }

    RelaxedValue& operator= (T v) noexcept
    {
        store (v);
        return *this;
    }

    operator T() const noexcept { return load(); }

    T load() const noexcept { return value.load (std::memory_order_relaxed); }
    void store (T v) noexcept { value.store (v, std::memory_order_relaxed); }

private:
    std::atomic<T> value { T() };
};

} // namespace nodalis

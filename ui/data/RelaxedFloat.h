#pragma once

// Single float (or double) values that one thread rewrites while others read them, each
// access a relaxed atomic load or store of the 32-bit word: a reader sees
// either the old or the new value of each float (never a torn one), neither
// side waits, and the thread sanitizer sees atomic accesses. Used for the
// lookup values of tables and the values of slider packs, which the audio
// thread reads while an editor, a script or a restore writes them.
//
// Threads: any, the audio thread included (no lock, no allocation).

#include <cstring>
#include <type_traits>

namespace vantor::relaxed
{

// float and double values (32- and 64-bit words: single accesses on the
// targets the plug-in is built for).
template <typename T>
inline T load (const T& source) noexcept
{
    static_assert (std::is_same_v<T, float> || std::is_same_v<T, double>, "float or double words only");
#if defined(__GNUC__) || defined(__clang__)
    T value;
    __atomic_load (&source, &value, __ATOMIC_RELAXED);
    return value;
#else
    // Aligned accesses are single accesses on the compilers without the
    // builtins (MSVC on x86 and ARM).
    return *static_cast<const volatile T*> (&source);
#endif
}

template <typename T>
inline void store (T& target, std::common_type_t<T> value) noexcept
{
    static_assert (std::is_same_v<T, float> || std::is_same_v<T, double>, "float or double words only");
#if defined(__GNUC__) || defined(__clang__)
    __atomic_store (&target, &value, __ATOMIC_RELAXED);
#else
    *static_cast<volatile T*> (&target) = value;
#endif
}

// Stores count values one by one (the source is read normally).
inline void copy (float* target, const float* source, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        store (target[i], source[i]);
}

} // namespace vantor::relaxed

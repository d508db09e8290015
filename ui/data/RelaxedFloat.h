#pragma once

// Single float values that one thread rewrites while others read them, each
// access a relaxed atomic load or store of the 32-bit word: a reader sees
// either the old or the new value of each float (never a torn one), neither
// side waits, and the thread sanitizer sees atomic accesses. Used for the
// lookup values of tables and the values of slider packs, which the audio
// thread reads while an editor, a script or a restore writes them.
//
// Threads: any, the audio thread included (no lock, no allocation).

#include <cstring>

namespace vantor::relaxed
{

inline float load (const float& source) noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    float value;
    __atomic_load (&source, &value, __ATOMIC_RELAXED);
    return value;
#else
    // Aligned 32-bit accesses are single accesses on the compilers without
    // the builtins (MSVC on x86 and ARM).
    return *static_cast<const volatile float*> (&source);
#endif
}

inline void store (float& target, float value) noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    __atomic_store (&target, &value, __ATOMIC_RELAXED);
#else
    *static_cast<volatile float*> (&target) = value;
#endif
}

// The same for double values (64-bit words: single accesses on the 64-bit
// targets the plug-in is built for).
inline double load (const double& source) noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    double value;
    __atomic_load (&source, &value, __ATOMIC_RELAXED);
    return value;
#else
    return *static_cast<const volatile double*> (&source);
#endif
}

inline void store (double& target, double value) noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    __atomic_store (&target, &value, __ATOMIC_RELAXED);
#else
    *static_cast<volatile double*> (&target) = value;
#endif
}

// Stores count values one by one (the source is read normally).
inline void copy (float* target, const float* source, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        store (target[i], source[i]);
}

} // namespace vantor::relaxed

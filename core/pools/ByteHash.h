#pragma once

// hashOfBytes: FNV-1a over a run of bytes, eight at a time, with the length
// mixed in. Cheap beside what the process-wide tables keep (a decoded image,
// a script text's tokens), and only a first filter: a hit is confirmed by
// comparing the bytes themselves.
//
// Threads: any.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vantor
{

inline std::uint64_t hashOfBytes (const void* data, size_t numBytes) noexcept
{
    auto h = (std::uint64_t) 14695981039346656037ull;
    const auto* d = static_cast<const unsigned char*> (data);
    size_t i = 0;

    for (; i + 8 <= numBytes; i += 8)
    {
        std::uint64_t word;
        std::memcpy (&word, d + i, 8);
        h = (h ^ word) * 1099511628211ull;
    }

    for (; i < numBytes; ++i)
        h = (h ^ d[i]) * 1099511628211ull;

    return h ^ (std::uint64_t) numBytes;
}

} // namespace vantor

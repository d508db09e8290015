#include "ui/infrastructure/audio/FloatSanitizers.h"

#include <cstdint>
#include <cstring>

namespace vantor
{

double FloatSanitizers::sanitizeDoubleNumber (double& value) noexcept
{
    uint64_t bits;
    std::memcpy (&bits, &value, sizeof (bits));

    const uint64_t exponent = bits & 0x7ff0000000000000ull;

    if (exponent == 0 || exponent == 0x7ff0000000000000ull)
        value = 0.0;

    return value;
}

void FloatSanitizers::sanitizeArray (float* data, int size) noexcept
{
    if (data == nullptr || size <= 0)
        return;

    const int numBlocks = size / 8;

    // Blocks of 8: branch-free, so the compiler turns this into vector code.
    for (int b = 0; b < numBlocks; ++b)
    {
        uint32_t bits[8];
        std::memcpy (bits, data + b * 8, sizeof (bits));

        for (int i = 0; i < 8; ++i)
            bits[i] = sanitizeBits (bits[i]);

        std::memcpy (data + b * 8, bits, sizeof (bits));
    }

    for (int i = numBlocks * 8; i < size; ++i)
        sanitizeFloatNumber (data[i]);
}

bool FloatSanitizers::isSilence (float value) noexcept
{
    // 10^-3, that is -60 dB.
    constexpr float threshold = 0.001f;
    return value > -threshold && value < threshold;
}

} // namespace vantor

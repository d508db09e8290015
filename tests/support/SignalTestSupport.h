#pragma once

// Measuring rendered audio in tests.

namespace vantor::test
{

// The frequency of a stretch of a signal from its upward zero crossings
// (0 when it crosses fewer than twice).
inline double measureFrequency (const float* data, int numSamples, double sampleRate)
{
    int first = -1, last = -1, crossings = 0;

    for (int i = 1; i < numSamples; ++i)
    {
        if (data[i - 1] < 0.0f && data[i] >= 0.0f)
        {
            if (first < 0)
                first = i;

            last = i;
            ++crossings;
        }
    }

    return crossings > 1 ? (double) (crossings - 1) * sampleRate / (double) (last - first) : 0.0;
}

} // namespace vantor::test

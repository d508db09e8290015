/*
 * Estimates the pitch of a run of samples from the spacing of its strong peaks and troughs, then
 * scales the result to the caller's sample rate. PitchDetector checks the input and feeds
 * PitchTracker, whose computePitch takes a raw estimate from computeWaveletPitch and filters it
 * through prevPitch and confidence. Those two members are what one call leaves for the next, so
 * windows have to reach a tracker in time order. Inside the filter -1 stands for no pitch, while
 * results handed out use 0.
 */
#include "nodes/analysis/PitchDetector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace vantor
{

namespace
{

int powerOfTwoAtMost (int n)
{
    int p = 1;

    while (p * 2 <= n && p < (1 << 30))
        p *= 2;

    return p;
}

} // namespace

// Doubles p up to the quotient: 50 gives 132300 / 50 = 2646 and so 4096. Above 132300 the quotient
// is 0 and the result 1.
int PitchTracker::neededSampleCount (int lowestFrequency)
{
    if (lowestFrequency <= 0)
        return 0;

    const int quotient = 132300 / lowestFrequency;
    int p = 1;

    while (p < quotient)
        p *= 2;

    return p;
}

double PitchTracker::computeWaveletPitch (const float* samples, int count)
{
    if (samples == nullptr || count <= 0)
        return 0.0;

    // Samples past the largest power of two are ignored (3000 samples use the first 2048), so
    // every level can halve n without a remainder.
    int n = powerOfTwoAtMost (count);
    std::vector<double> work (samples, samples + n);

    double minValue = 0.0, maxValue = 0.0, mean = 0.0;

    for (auto s : work)
    {
        mean += s;
        minValue = std::min (minValue, s);
        maxValue = std::max (maxValue, s);
    }

    mean /= (double) n;
    const double threshold = thresholdRatio * std::max (maxValue - mean, mean - minValue);

    std::vector<int> minima, maxima, distances;
    double modeDistance = -1.0;

    for (int level = 0;; ++level)
    {
        // Serves as the least spacing between recorded extrema and as the tolerance when votes are
        // grouped. It shrinks with the resolution: 14, 7, 3, 1, 0, 0 for levels 0 to 5.
        const int delta = (int) (referenceRate / (std::pow (2.0, level) * maxFrequency));

        if (n < 3)
            return 0.0;

        minima.clear();
        maxima.clear();

        int lastMin = -1000000, lastMax = -1000000;
        bool findMin = false, findMax = false;
        double previousDerivative = 0.0;

        for (int k = 2; k < n; ++k)
        {
            const double s = work[(size_t) k] - mean;
            const double s1 = work[(size_t) k - 1] - mean;

            // Crossing the mean arms the search and recording an extremum disarms it, so ripples
            // on one peak do not add further entries.
            if (s1 <= 0.0 && s > 0.0)
                findMax = true;

            if (s1 >= 0.0 && s < 0.0)
                findMin = true;

            const double d = s - s1;

            if (k > 2)
            {
                // The slope changes sign one sample after the turning point, so k is late by one.
                // That shift is the same for all extrema and cancels in the distances.
                if (findMin && previousDerivative < 0.0 && d >= 0.0 && std::abs (s) >= threshold && k > lastMin + delta)
                {
                    minima.push_back (k);
                    lastMin = k;
                    findMin = false;
                }

                if (findMax && previousDerivative > 0.0 && d <= 0.0 && std::abs (s) >= threshold && k > lastMax + delta)
                {
                    maxima.push_back (k);
                    lastMax = k;
                    findMax = false;
                }
            }

            previousDerivative = d;
        }

        if (minima.empty() && maxima.empty())
            return 0.0;

        // Votes for the distances to the next and the one after the next
        // extremum of the same kind.
        distances.assign ((size_t) n, 0);

        for (const auto* list : { &minima, &maxima })
        {
            for (size_t i = 0; i < list->size(); ++i)
            {
                for (size_t j = 1; j <= 2; ++j)
                {
                    if (i + j < list->size())
                    {
                        const int dist = std::abs ((*list)[i] - (*list)[i + j]);

                        if (dist < n)
                            ++distances[(size_t) dist];
                    }
                }
            }
        }

        int bestDistance = -1, bestSum = -1;

        for (int i = 0; i < n; ++i)
        {
            int sum = 0;

            for (int j = std::max (0, i - delta); j <= std::min (n - 1, i + delta); ++j)
                sum += distances[(size_t) j];

            // On a tie the shorter distance stays, unless i is exactly twice it: equal sums at 100
            // and 200 end at 200.
            if (sum == bestSum)
            {
                if (i == 2 * bestDistance)
                    bestDistance = i;
            }
            else if (sum > bestSum)
            {
                bestSum = sum;
                bestDistance = i;
            }
        }

        // The winning centre may sit at the edge of its group: with delta 14, votes at 100 alone
        // first win at 86. The weighted mean over 72 to 100 brings the distance back to 100.
        double weighted = 0.0, numVotes = 0.0;

        for (int j = std::max (0, bestDistance - delta); j <= std::min (n - 1, bestDistance + delta); ++j)
        {
            const int votes = distances[(size_t) j];

            if (votes > 0)
            {
                numVotes += votes;
                weighted += (double) j * votes;
            }
        }

        if (numVotes <= 0.0)
            return 0.0;

        const double average = weighted / numVotes;

        // Halving the resolution halves a true period, so 100 here needs about 50 at the next
        // level. The pitch comes from the previous, finer level: 44100 / 100 = 441.
        if (modeDistance > -1.0 && std::abs (2.0 * average - modeDistance) <= 2.0 * delta)
            return modeDistance > 0.0 ? referenceRate / (std::pow (2.0, level - 1) * modeDistance) : 0.0;

        if (level == numLevels - 1)
            return 0.0;

        modeDistance = average;

        // Averaging neighbours in place works because the write index never passes the pair being
        // read.
        for (int i = 0; i < n / 2; ++i)
            work[(size_t) i] = (work[(size_t) (2 * i)] + work[(size_t) (2 * i + 1)]) * 0.5;

        n /= 2;
    }
}

// Confidence lets a known pitch outlive a few misses. From 440 at confidence 3, successive misses
// return 440, 440 and 0; the next one forgets the pitch.
double PitchTracker::computePitch (const float* samples, int start, int count)
{
    double p = computeWaveletPitch (samples != nullptr ? samples + start : nullptr, count);

    if (p == 0.0 || ! std::isfinite (p))
        p = -1.0;

    const double acceptedError = (double) 0.2f;
    double result = prevPitch;

    if (p == -1.0)
    {
        if (prevPitch == -1.0)
        {
            result = -1.0;
        }
        else if (confidence < 1)
        {
            prevPitch = -1.0;
            confidence = 0;
            result = -1.0;
        }
        else
        {
            --confidence;
        }
    }
    else if (prevPitch == -1.0)
    {
        prevPitch = p;
        confidence = 1;
        result = p;
    }
    else if (std::abs (prevPitch - p) / p < acceptedError)
    {
        prevPitch = p;
        confidence = std::min (confidence + 1, maxConfidence);
        result = p;
    }
    else if (confidence >= maxConfidence - 2)
    {
        if (std::abs (prevPitch - 2.0 * p) / (2.0 * p) < acceptedError)
            result = prevPitch = 2.0 * p;
        else if (std::abs (prevPitch - 0.5 * p) / (0.5 * p) < acceptedError)
            result = prevPitch = 0.5 * p;
        else
            confidence = std::max (0, confidence - 1);
    }
    else if (confidence < 1)
    {
        prevPitch = p;
        confidence = 1;
        result = p;
    }
    else
    {
        --confidence;
    }

    return (confidence >= 1 && result != -1.0) ? result : 0.0;
}

//==============================================================================
double PitchDetector::detectPitch (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples, double sampleRate)
{
    const int numChannels = buffer.getNumChannels();

    // A rate that is no positive number (scripts pass anything) finds nothing,
    // rather than scaling a result of 0 into not-a-number.
    if (numChannels == 0 || numSamples <= 0 || startSample < 0 || startSample > buffer.getNumSamples() - numSamples
        || ! (sampleRate > 0.0 && sampleRate <= std::numeric_limits<double>::max()))
        return 0.0;

    std::vector<float> mono ((size_t) numSamples);
    const float* left = buffer.getReadPointer (0, startSample);

    if (numChannels == 2)
    {
        const float* right = buffer.getReadPointer (1, startSample);

        for (int i = 0; i < numSamples; ++i)
            mono[(size_t) i] = (left[i] + right[i]) * 0.5f;
    }
    else
    {
        std::copy (left, left + numSamples, mono.begin());
    }

    // A fresh tracker has no history, so the raw estimate passes through unsmoothed.
    PitchTracker tracker;
    return tracker.computePitch (mono.data(), 0, numSamples) * sampleRate / PitchTracker::referenceRate;
}

double PitchDetector::detectPitchOfData (const float* samples, int numSamples, double sampleRate)
{
    if (samples == nullptr || ! (sampleRate > 0.0 && sampleRate <= std::numeric_limits<double>::max()))
        return 0.0;

    // A tiny rate gives a lowest frequency beyond any int: limited before the
    // conversion (the window then is the smallest one).
    const double lowest = juce::jmin (50.0 * PitchTracker::referenceRate / sampleRate, 132300.0);
    // At 44100 Hz this is 4096 samples. Above 2205000 Hz the truncated frequency is 0, and so is
    // the window, which ends the call below.
    const int window = PitchTracker::neededSampleCount ((int) lowest);

    if (window <= 0 || window >= numSamples)
        return 0.0;

    PitchTracker tracker;
    std::vector<double> estimates;

    for (int start = 0; start + window <= numSamples; start += std::max (1, window / 2))
        estimates.push_back (tracker.computePitch (samples, start, window) * sampleRate / PitchTracker::referenceRate);

    // Windows without a pitch take part as 0, so they can win the median. An even count takes the
    // upper middle: 0, 0, 220, 221 gives 220.
    std::sort (estimates.begin(), estimates.end());
    return estimates[estimates.size() / 2];
}

} // namespace vantor

// The loop crossfade and the release start of StreamingSamplerSound: the
// buffers of precomputed audio that the sound builds under its lock whenever
// its preload or range is rebuilt.

#include "sampler/streaming/StreamingSamplerSound.h"

namespace vantor
{
namespace
{

constexpr float minimumGamma = 0.03125f;
constexpr float maximumGamma = 32.0f;

// Adds the source into the destination; 16-bit sums saturate (curves with an
// exponent below 1 add up to more than full scale in the middle).
void addSaturating (vlac::VlacSampleBuffer& destination, const vlac::VlacSampleBuffer& source, int num)
{
    if (destination.isFloatingPoint())
    {
        destination.addFrom (source, 0, num);
        return;
    }

    for (int c = 0; c < destination.getNumChannels(); ++c)
    {
        auto* d = destination.getInt16WritePointer (c);
        const auto* s = source.getInt16ReadPointer (std::min (c, source.getNumChannels() - 1));

        if (d == nullptr || s == nullptr)
            continue;

        for (int i = 0; i < num; ++i)
            d[i] = (int16_t) juce::jlimit (-32768, 32767, (int) d[i] + (int) s[i]);
    }
}

float largestAbsoluteSample (const vlac::VlacSampleBuffer& buffer, int start, int end)
{
    if (! buffer.isFloatingPoint() || end <= start)
        return 0.0f;

    auto peak = 0.0f;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        peak = std::max (peak, buffer.getFloatData().getMagnitude (c, start, end - start));

    return peak;
}

} // namespace

void StreamingSamplerSound::updateCrossfadeArea()
{
    const auto reversed = isReversed();
    const auto l0 = getLoopStartInPlayDirection (reversed);
    const auto l1 = getLoopEndInPlayDirection (reversed);

    auto start = l1 - crossfadeLength;
    auto end = std::max (start, l1);

    // The fade-in reads the samples before the loop start: never more than
    // the file holds in front of it.
    if (end - start > l0)
    {
        start = l1 - l0;
        end = std::max (end, start);
    }

    crossfadeArea = { start, end };
}

void StreamingSamplerSound::rebuildCrossfadeBuffer()
{
    updateCrossfadeArea();

    const auto reversed = isReversed();
    const auto len = crossfadeArea.getLength();
    const auto fadeInStart = getLoopStartInPlayDirection (reversed) - len;
    const auto fadeOutStart = getLoopEndInPlayDirection (reversed) - len;

    // No blend: every caller counts the memory again once it is done, so
    // a sound that held none has nothing to do here (each of a map's
    // sounds asks as its preload is read).
    if (! loopEnabled || fadeInStart < 0 || len <= 0)
    {
        if (crossfadeBuffer != nullptr)
        {
            crossfadeBuffer.reset();
            updateMemoryUsage();
        }

        return;
    }

    const auto gamma = juce::jlimit (minimumGamma, maximumGamma, crossfadeGamma.load());

    crossfadeBuffer = std::make_unique<vlac::VlacSampleBuffer> (isFloatingPoint(), 2, len);
    vlac::VlacSampleBuffer fadeOut (isFloatingPoint(), 2, len);
    crossfadeBuffer->clear();
    fadeOut.clear();

    fileAccess.openReaders();

    fileAccess.readFromDisk (*crossfadeBuffer, 0, len, fadeInStart, false);
    crossfadeBuffer->burnNormalisation (false);

    for (int c = 0; c < 2; ++c)
        crossfadeBuffer->applyGainRamp (c, len, 0.0f, 1.0f, gamma);

    fileAccess.readFromDisk (fadeOut, 0, len, fadeOutStart, false);
    fadeOut.burnNormalisation (false);

    for (int c = 0; c < 2; ++c)
        fadeOut.applyGainRamp (c, len, 1.0f, 0.0f, gamma);

    addSaturating (*crossfadeBuffer, fadeOut, len);

    fileAccess.closeReaders (true);
    updateMemoryUsage();
}

void StreamingSamplerSound::applyCrossfadeToPreloadBuffer()
{
    const auto len = crossfadeArea.getLength();

    if (! loopEnabled || crossfadeBuffer == nullptr || len <= 0)
        return;

    const auto crossfadeSamples = crossfadeBuffer->getNumSamples();
    const auto preloadLength = preloadBuffer.getNumSamples();
    const auto loopLength = loopEnd - loopStart;

    // Every repetition of the loop end held by the preload (the loop may be
    // unrolled into it) gets the blend.
    auto p = crossfadeArea.getStart() - getPreloadStartInPlayDirection();

    if (juce::isPositiveAndBelow (p, preloadLength) && releaseStart == 0)
    {
        makePreloadOwn();
        preloadBuffer.burnNormalisation (false);

        while (juce::isPositiveAndBelow (p, preloadLength))
        {
            const auto num = std::min ({ crossfadeSamples, preloadLength - p, len });
            preloadBuffer.copyFrom (*crossfadeBuffer, p, 0, num);
            preloadHoldsLoopMaterial = true;

            if (loopLength <= 0)
                break;

            p += loopLength;
        }
    }

    if (smallLoopBuffer != nullptr)
    {
        const auto loopSamples = smallLoopBuffer->getNumSamples();
        const auto m = std::min (crossfadeSamples, loopSamples);
        smallLoopBuffer->copyFrom (*crossfadeBuffer, loopSamples - m, crossfadeSamples - m, m);
    }
}

void StreamingSamplerSound::rebuildReleaseStartBuffer()
{
    const juce::ScopedLock sl (lock);

    if (releaseStart <= 0)
    {
        releaseStartData.reset();
        return;
    }

    if (releaseStartOptions == nullptr)
        releaseStartOptions = new StreamingHelpers::ReleaseStartOptions();

    const auto fadeTime = std::max (0, releaseStartOptions->releaseFadeTime);
    const auto m = entireSampleLoaded.load() ? 8192 : preloadBuffer.getNumSamples();
    const auto length = std::max (fadeTime + 4096, m);

    auto data = std::make_unique<ReleaseStartData> (isFloatingPoint(), length);
    auto& buffer = data->buffer;
    buffer.clear();

    fileAccess.readFromDisk (buffer, 0, length, releaseStart, false);
    buffer.burnNormalisation (false);

    if (releaseStartOptions->gainMatchingMode == StreamingHelpers::ReleaseStartOptions::Volume)
        data->releasePeak = largestAbsoluteSample (buffer, 0, std::min (fadeTime, length));

    if (releaseStartOptions->useAscendingZeroCrossing)
    {
        const auto sixteenBitScale = 1.0f / 2147483648.0f;
        auto prev = 0.0f;
        auto last = 0;

        for (int i = 0; i < length; ++i)
        {
            const auto value = buffer.isFloatingPoint() ? buffer.getFloatReadPointer (0)[i]
                                                        : (float) buffer.getInt16ReadPointer (0)[i] * sixteenBitScale;

            if (prev < 0.0f && value > 0.0f)
            {
                data->zeroCrossings.emplace_back (i, i > last ? largestAbsoluteSample (buffer, last, i) : 0.0f);
                last = i;
            }

            prev = value;
        }
    }

    for (int c = 0; c < 2; ++c)
        buffer.applyGainRamp (c, fadeTime, 0.0f, 1.0f, releaseStartOptions->fadeGamma);

    releaseStartData = std::move (data);
}

} // namespace vantor

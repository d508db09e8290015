#include "sampler/streaming/StreamingBufferRecycler.h"

#include "core/pools/ProcessWide.h"

namespace vantor
{

StreamingBufferRecycler& StreamingBufferRecycler::get()
{
    return ProcessWide<StreamingBufferRecycler>::get();
}

juce::int64 StreamingBufferRecycler::getNumBytes (bool floatingPoint, int numChannels, int numSamples) noexcept
{
    // A 16-bit buffer always has two channels' storage (the right one empty
    // for mono).
    const juce::int64 channels = floatingPoint ? juce::jmax (0, numChannels) : (numChannels == 2 ? 2 : 1);
    return channels * juce::jmax (0, numSamples) * (floatingPoint ? (juce::int64) sizeof (float) : (juce::int64) sizeof (int16_t));
}

bool StreamingBufferRecycler::moveKeptInto (vlac::VlacSampleBuffer& buffer, bool floatingPoint, int numChannels, int numSamples)
{
    const std::lock_guard<std::mutex> sl (lock);

    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
    {
        if (it->isFloatingPoint() == floatingPoint && it->getNumChannels() == numChannels && it->getNumSamples() == numSamples)
        {
            buffer = std::move (*it);
            kept.erase (std::next (it).base());
            keptBytes -= getNumBytes (floatingPoint, numChannels, numSamples);

            // Not zeroed (8 MB for a sampler's voices, a fifth of its
            // start-up): the loader fills a streaming buffer before a
            // voice reads it. Nothing else of the last owner's sound
            // stays (a new buffer plays both channels of a stereo one).
            buffer.resetAllButSamples();
            return true;
        }
    }

    return false;
}

vlac::VlacSampleBuffer StreamingBufferRecycler::take (bool floatingPoint, int numChannels, int numSamples)
{
    auto b = vlac::VlacSampleBuffer::withoutStorage (floatingPoint, numChannels);

    if (moveKeptInto (b, floatingPoint, numChannels, numSamples))
        return b;

    // A new one is not zeroed either (for the first instance of a process
    // that was 512 buffers, 8 MB written before any note): no page of it is
    // touched until a load fills it.
    return vlac::VlacSampleBuffer::withSamplesUnset (floatingPoint, numChannels, numSamples);
}

void StreamingBufferRecycler::replace (vlac::VlacSampleBuffer& buffer, int numSamples)
{
    const auto floatingPoint = buffer.isFloatingPoint();
    const auto numChannels = buffer.getNumChannels();

    // A buffer with samples goes back through giveBack (outside the lock,
    // where what the bound refuses is freed), one without is simply
    // overwritten.
    if (buffer.getNumSamples() > 0)
    {
        auto fresh = take (floatingPoint, numChannels, numSamples);
        giveBack (std::move (buffer));
        buffer = std::move (fresh);
        return;
    }

    if (! moveKeptInto (buffer, floatingPoint, numChannels, numSamples))
        buffer = vlac::VlacSampleBuffer::withSamplesUnset (floatingPoint, numChannels, numSamples);
}

void StreamingBufferRecycler::giveBack (vlac::VlacSampleBuffer&& buffer)
{
    const auto bytes = getNumBytes (buffer.isFloatingPoint(), buffer.getNumChannels(), buffer.getNumSamples());

    // A buffer without samples is empty as it is (nothing to move or free).
    if (bytes <= 0)
        return;

    auto b = std::move (buffer);

    {
        const std::lock_guard<std::mutex> sl (lock);

        if (keptBytes + bytes <= maximumKeptBytes)
        {
            kept.push_back (std::move (b));
            keptBytes += bytes;
        }
    }

    // The kept buffers go before the leak counters of what they hold.
    ProcessWide<StreamingBufferRecycler>::keepUntilExit();
}

void StreamingBufferRecycler::freeKept()
{
    std::vector<vlac::VlacSampleBuffer> freed;

    {
        const std::lock_guard<std::mutex> sl (lock);
        freed.swap (kept);
        keptBytes = 0;
    }
}

juce::int64 StreamingBufferRecycler::getKeptBytes() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return keptBytes;
}

} // namespace vantor

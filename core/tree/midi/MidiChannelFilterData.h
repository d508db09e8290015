#pragma once

// MidiChannelFilterData: which MIDI channels the instrument accepts: one flag
// per channel (index 0 for channel 1 ... 15 for channel 16) and an
// "all channels" flag that accepts every channel whatever the channel flags
// say. A new filter accepts all channels and has no channel flag set.
//
// Integer encoding (host state "MidiChannelFilterData", setting
// "MIDI_CHANNELS"): bit 0 is the all-channels flag, bit k (1 ... 16) the flag
// of channel k; the default encodes to 1. Restoring takes the absolute value
// and ignores bits above 16.
//
// Threads: written by the message or loading thread while the audio thread
// reads it once per block; every flag is a single atomic byte (relaxed), so
// a change shows up at the next block.

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdlib>

namespace vantor
{

class MidiChannelFilterData
{
public:
    static constexpr int numChannels = 16;

    MidiChannelFilterData() noexcept
    {
        for (auto& c : channels)
            c.store (false, std::memory_order_relaxed);
    }

    MidiChannelFilterData (const MidiChannelFilterData& other) noexcept { *this = other; }

    MidiChannelFilterData& operator= (const MidiChannelFilterData& other) noexcept
    {
        for (int i = 0; i < numChannels; ++i)
            channels[(size_t) i].store (other.isChannelEnabled (i), std::memory_order_relaxed);

        allChannels.store (other.areAllChannelsEnabled(), std::memory_order_relaxed);
        return *this;
    }

    // Index 0 ... 15 (channel 1 ... 16); false outside.
    bool isChannelEnabled (int index) const noexcept
    {
        return juce::isPositiveAndBelow (index, numChannels) && channels[(size_t) index].load (std::memory_order_relaxed);
    }

    void setEnabled (int index, bool shouldBeEnabled) noexcept
    {
        if (juce::isPositiveAndBelow (index, numChannels))
            channels[(size_t) index].store (shouldBeEnabled, std::memory_order_relaxed);
    }

    bool areAllChannelsEnabled() const noexcept { return allChannels.load (std::memory_order_relaxed); }
    void setEnableAllChannels (bool shouldBeEnabled) noexcept { allChannels.store (shouldBeEnabled, std::memory_order_relaxed); }

    // Whether an event on MIDI channel 1 ... 16 passes. Channel 0 (events
    // without a channel) always passes.
    bool acceptsChannel (int midiChannel) const noexcept
    {
        if (midiChannel == 0 || areAllChannelsEnabled())
            return true;

        return isChannelEnabled (midiChannel - 1);
    }

    int exportData() const noexcept
    {
        int data = areAllChannelsEnabled() ? 1 : 0;

        for (int k = 1; k <= numChannels; ++k)
            if (isChannelEnabled (k - 1))
                data |= 1 << k;

        return data;
    }

    void restoreFromData (int data) noexcept
    {
        // The absolute value, computed without overflowing for the most
        // negative integer.
        const auto bits = (unsigned int) (data < 0 ? -(long long) data : (long long) data);

        setEnableAllChannels ((bits & 1u) != 0);

        for (int k = 1; k <= numChannels; ++k)
            setEnabled (k - 1, (bits & (1u << k)) != 0);
    }

private:
    std::array<std::atomic<bool>, numChannels> channels;
    std::atomic<bool> allChannels { true };
};

} // namespace vantor

#pragma once

// What a node processes: one block (ProcessData) or one sample frame
// (FrameData). Plain views of memory the caller owns; isSilent, the
// silence test of a block.
//
// Threads: plain values; the audio thread builds and hands them on.

namespace vantor
{
class VantorEvent;
}

namespace nodalis
{

// One block of a node's processing: channel pointers, the events of the
// block and the sizes.
struct ProcessData
{
    float** channels = nullptr;
    vantor::VantorEvent* events = nullptr;
    int numSamples = 0;
    int numEvents = 0;
    int numChannels = 0;
};

// Whether the block is silent: no sample of any channel above 10^-4.5 in
// magnitude (about -90 dB). A block without channels is silent.
inline bool isSilent (const ProcessData& d) noexcept
{
    constexpr float silenceLevel = 3.16227766e-5f; // 10^-4.5

    for (int c = 0; c < d.numChannels; ++c)
    {
        const auto* samples = d.channels[c];

        for (int i = 0; i < d.numSamples; ++i)
            if (samples[i] > silenceLevel || samples[i] < -silenceLevel)
                return false;
    }

    return true;
}

// One sample frame: a value per channel.
struct FrameData
{
    int numChannels = 0;
    float* data = nullptr;
};

} // namespace nodalis

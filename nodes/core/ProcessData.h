#pragma once

// What a node processes: one block (ProcessData) or one sample frame
// (FrameData). Plain views of memory the caller owns.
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

// One sample frame: a value per channel.
struct FrameData
{
    int numChannels = 0;
    float* data = nullptr;
};

} // namespace nodalis

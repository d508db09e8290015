#pragma once

// What the node benchmarks share: the specifications of a stereo network at
// 44.1 kHz in blocks of 512, and one such block run through a node object.

#include "nodes/core/PerVoiceData.h"
#include "nodes/core/ProcessData.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vantor::bench
{

constexpr int nodeBlockSize = 512;

inline nodalis::PrepareSpecs stereoNodeSpecs()
{
    nodalis::PrepareSpecs s;
    s.sampleRate = 44100.0;
    s.blockSize = nodeBlockSize;
    s.numChannels = 2;
    return s;
}

// The first nodeBlockSize samples of the buffer's two channels.
template <class Node>
void runNodeBlock (Node& node, juce::AudioBuffer<float>& b)
{
    nodalis::ProcessData d;
    d.channels = const_cast<float**> (b.getArrayOfWritePointers());
    d.numChannels = 2;
    d.numSamples = nodeBlockSize;
    node.process (d);
}

} // namespace vantor::bench

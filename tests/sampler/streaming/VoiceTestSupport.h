#pragma once

// A small owner of a streaming voice, as the sampler's voices use it: it
// prepares the voice for a block size, holds the shared temporary and
// stretch buffers, starts notes at a pitch and renders blocks, telling the
// voice how many source samples each block consumes.

#include "sampler/streaming/StreamingSamplerVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <numeric>
#include <vector>

namespace vantor::test
{

struct VoiceOwner
{
    // Buffers::madeWhenPrepared: as a sampler's voices, whose streaming
    // buffers wait for the prepare (the data type is set before it).
    VoiceOwner (SampleThreadPool* pool, bool floatingPoint, int blockSizeToUse = 512, int bufferSize = 4096,
                SampleLoader::Buffers whenMade = SampleLoader::Buffers::madeNow)
        : blockSize (blockSizeToUse), voice (pool, whenMade), temp (floatingPoint, 2, 0)
    {
        voice.getLoader().setStreamingBufferDataType (floatingPoint);
        voice.prepareToPlay (44100.0, blockSize);
        voice.setBufferSize (bufferSize);

        // Sized as the sampler sizes its shared buffers: nothing more than
        // the voice itself asks for at the largest ratio.
        StreamingSamplerVoice::prepareSharedBuffers (temp, stretch, blockSize, StreamingSamplerVoice::maximumPitchRatio);
        voice.setTemporaryVoiceBuffer (&temp, &stretch);
        block.setSize (2, blockSize);
    }

    void start (StreamingSamplerSound* s, int note = 60, int root = 60, int startOffset = 0, double globalPitch = 1.0)
    {
        voice.setPitchFactor (note, root, s, globalPitch);
        voice.setSampleStartModValue (startOffset);
        voice.startNote (note, 1.0f, s, 8192);
    }

    // One block at constant pitch (pitch == nullptr) or with the given
    // per-sample ratios, in the owner's block buffer (allocated once, up to
    // the block size).
    const juce::AudioSampleBuffer& render (int numSamples, const float* pitch = nullptr)
    {
        auto& b = block;
        b.setSize (2, numSamples, false, false, true);
        b.clear();

        const auto toRead = pitch != nullptr ? std::accumulate (pitch, pitch + numSamples, 0.0)
                                             : numSamples * voice.getUptimeDelta();
        voice.setPitchData (pitch);
        voice.setSamplesToRead (toRead);
        voice.renderNextBlock (b, 0, numSamples);
        return b;
    }

    // Switches the time stretcher on: primed in the given mode (2: at the
    // first block, 3: on the loading thread), at the given ratio; offline,
    // loads and priming run on the rendering thread.
    void enableStretching (int mode, double ratio, bool offline)
    {
        voice.enableTimeStretch (true);
        voice.setStretchMode (mode);
        voice.setStretchRatio (ratio);
        voice.setNonRealtime (offline);
    }

    bool isActive() const { return voice.isVoiceActiveNow(); }

    int blockSize;
    StreamingSamplerVoice voice;
    vlac::VlacSampleBuffer temp;
    juce::AudioSampleBuffer stretch;
    juce::AudioSampleBuffer block;
};

// Occupies the loading thread until released: loads queued behind it come
// late.
struct BlockingJob : public SampleThreadPool::Job
{
    BlockingJob() : SampleThreadPool::Job ("Blocker") {}

    // A test may end while the loading thread still returns from the run:
    // the job leaves the pool before its state goes.
    ~BlockingJob() override
    {
        release.signal();
        detachFromPool();
    }

    JobStatus runJob() override
    {
        started.store (true);
        release.wait (20000);
        return jobHasFinished;
    }

    std::atomic<bool> started { false };
    juce::WaitableEvent release;
};

// The source as one float buffer: the whole played range of a sound loaded
// entirely (its preload converted).
inline juce::AudioSampleBuffer wholeSampleAsFloat (StreamingSamplerSound& s)
{
    const auto& p = s.getPreloadBuffer();
    juce::AudioSampleBuffer b (2, p.getNumSamples());
    float* dest[2] = { b.getWritePointer (0), b.getWritePointer (1) };

    p.convertToFloat (dest, p.getNumChannels(), 0, p.getNumSamples());

    if (p.getNumChannels() == 1)
        b.copyFrom (1, 0, b, 0, 0, b.getNumSamples());

    return b;
}

} // namespace vantor::test

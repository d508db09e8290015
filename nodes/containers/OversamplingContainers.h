#pragma once

// The serial containers that run their children at another rate or one
// frame at a time:
//
//   oversample2x ... oversample16x (OversampleNode<N>, N = 2, 4, 8, 16)
//                 every block upsampled by N through a cascade of log2(N)
//                 half-band polyphase IIR stages (juce::dsp::Oversampling,
//                 maximum quality and integer latency off), the children run
//                 on the N times longer block at N times the rate, and the
//                 result downsampled into the caller's buffers. The events
//                 reach the children unchanged (their timestamps are not
//                 scaled); the latency is neither compensated nor reported.
//   oversample    (OversampleNode<-1>) the same with the factor of its
//                 "Oversampling" parameter: "None" (the library's
//                 pass-through stage), "2x", "4x", "8x", "16x"; the value is
//                 truncated and limited to 0 ... 4, a value that is no number
//                 changes nothing.
//                 Bypassed, an oversampling container runs its children on
//                 the block at the host rate (and prepares them so).
//                 Preparation refuses frame processing (error 5), any rate
//                 but the network's own (error 7: inside another
//                 oversampling or resampling container) and polyphonic
//                 networks (error 15, raised after the children were
//                 prepared; the previous filter stays). Before a
//                 preparation with a block size above 0 there is no filter
//                 and blocks pass unchanged, the children not run. Frames
//                 are not processed.
//   frame1_block, frame2_block (SingleSampleBlock<N>, N = 1, 2)
//                 the children sample by sample on frames of N channels:
//                 a block with fewer channels lends the missing ones from
//                 silent channels, zeroed before every block that uses
//                 them; a block with more channels has its first N
//                 processed. Bypassed, the children run on the whole block
//                 (and are prepared with the full block size).
//
// A change of the state the children are prepared for (bypass, the
// "Oversampling" factor) prepares the node again with its stored specs as
// the other block-size containers do (BlockContainers.h): off a processing
// thread at once inside the write side of the network's processing lock,
// then the network's deferred functions; on a processing thread only stored
// and prepared by the message thread. Until then every block runs by the
// state the children were last prepared for.
//
// Threads: construction and the tree on the thread that edits the network;
// prepare where the network is prepared; blocks, events and resets on the
// audio thread. The oversampler is replaced under the write side of the
// wrapper's own lock (built before, deleted after it); a block only tries
// the read side and passes unchanged while another thread holds the write
// side, a reset then leaves the (new, clean) filter alone. Nothing
// allocates while processing: the filter's buffers and the silent channels
// are made in prepare.

#include "nodes/containers/BlockContainers.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>

namespace nodalis
{

namespace wrap
{
// The oversampling filter of an oversampling container and the specs it
// was made for.
class oversample_base
{
public:
    // The largest factor and the channel table's size.
    static constexpr int maxFactor = 16;
    static constexpr int maxChannels = 16;

    // Stores the specs (not multiplied); error 15 in a network that renders
    // voices (the filter kept); then, for a block size above 0, a new filter
    // of log2(factor) stages for the specs' channel count, initialised for
    // their block size, in place of the old one. Thread that prepares.
    void prepare (PrepareSpecs specs, int newFactor);

    // Upsamples the block, runs the children on the longer block (the
    // caller's events, the same channel count) and downsamples into the
    // block. Passes the block unchanged without a filter, with more samples
    // or channels than the filter was made for, or while another thread
    // writes the lock. Audio thread.
    template <typename ChildProcessor>
    void process (ProcessData& data, ChildProcessor&& processChildren)
    {
        const vantor::SpinReadWriteLock::ScopedTryRead sl (lock);

        if (! sl.holdsLock() && ! lock.isWriteLockedByCurrentThread())
            return;

        if (oversampler == nullptr || data.numSamples <= 0 || data.numSamples > blockSize
            || data.numChannels <= 0 || data.numChannels > numChannels)
            return;

        juce::dsp::AudioBlock<float> block (data.channels, (size_t) data.numChannels, (size_t) data.numSamples);
        auto up = oversampler->processSamplesUp (block);

        if (up.getNumSamples() != (size_t) (data.numSamples * factor))
            return;

        float* channels[maxChannels] = {};

        for (int c = 0; c < data.numChannels; ++c)
            channels[c] = up.getChannelPointer ((size_t) c);

        ProcessData upsampled;
        upsampled.channels = channels;
        upsampled.numChannels = data.numChannels;
        upsampled.numSamples = data.numSamples * factor;
        upsampled.events = data.events;
        upsampled.numEvents = data.numEvents;

        processChildren (upsampled);
        oversampler->processSamplesDown (block);
    }

    // Clears the filter's state unless another thread writes the lock (the
    // filter it builds starts clean). Audio thread.
    void reset();

    int getFactor() const noexcept { return factor; }
    bool hasOversampler() const noexcept { return oversampler != nullptr; }
    const juce::dsp::Oversampling<float>* getOversampler() const noexcept { return oversampler.get(); }
    const PrepareSpecs& getLastSpecs() const noexcept { return lastSpecs; }

    vantor::SpinReadWriteLock& getLock() noexcept { return lock; }

    // The filter as the container builds it.
    static std::unique_ptr<juce::dsp::Oversampling<float>> createOversampler (int numChannels, int factor);

private:
    PrepareSpecs lastSpecs;
    vantor::SpinReadWriteLock lock;
    int factor = 1;
    int blockSize = 0;
    int numChannels = 0;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
};
} // namespace wrap

//==============================================================================
// N = 2, 4, 8, 16: a fixed factor; N = -1: the factor of "Oversampling".
template <int N>
class OversampleNode : public BlockSizeContainer
{
public:
    static_assert (N == -1 || N == 2 || N == 4 || N == 8 || N == 16, "factors 2, 4, 8 and 16, or -1 for the variable one");

    OversampleNode (DspNetwork* network, juce::ValueTree data);
    ~OversampleNode() override { detachPendingPreparation(); }

    static juce::Identifier getStaticId()
    {
        return N == -1 ? juce::Identifier ("oversample") : juce::Identifier ("oversample" + juce::String (N) + "x");
    }

    juce::String getNodeDescription() const override { return "Processes the child nodes with a higher samplerate"; }

    bool hasFixedParameters() const override { return N == -1; }
    ParameterDataList createInternalParameterList() override;

    double getSampleRateForChildren() const override;
    int getBlockSizeForChildren() const override;

    void setBypassed (bool shouldBeBypassed) override;
    void prepare (PrepareSpecs specs) override;
    void process (ProcessData& data) override;
    void processFrame (FrameData&) override {}
    void processMonoFrame (std::array<float, 1>&) override {}
    void processStereoFrame (std::array<float, 2>&) override {}
    void reset() override;

    // The "Oversampling" setter (any thread): the value truncated and
    // limited to 0 ... 4 picks the factor 2 to its power; a value that is no
    // number changes nothing. A new factor prepares the node again.
    void setOversamplingFactor (double value);

    // The factor asked for, and the one the children were last prepared
    // for (the blocks' factor).
    int getRequestedFactor() const noexcept { return requestedFactor.load (std::memory_order_acquire); }
    int getPreparedFactor() const noexcept { return preparedFactor.load (std::memory_order_acquire); }

    wrap::oversample_base& getWrapper() noexcept { return oversampler; }

private:
    std::atomic<int> requestedFactor { N == -1 ? 1 : N }, preparedFactor { N == -1 ? 1 : N };
    std::atomic<bool> preparedBypassed { false };
    wrap::oversample_base oversampler;
    // Set while prepare's node-base step sends the parameter's value again:
    // that preparation applies it. Read by the setter on any thread.
    std::atomic<bool> preparing { false };
};

extern template class OversampleNode<-1>;
extern template class OversampleNode<2>;
extern template class OversampleNode<4>;
extern template class OversampleNode<8>;
extern template class OversampleNode<16>;

//==============================================================================
template <int N>
class SingleSampleBlock : public BlockSizeContainer
{
public:
    static_assert (N == 1 || N == 2, "frames of one or two channels");

    SingleSampleBlock (DspNetwork* network, juce::ValueTree data);
    ~SingleSampleBlock() override { detachPendingPreparation(); }

    static juce::Identifier getStaticId() { return "frame" + juce::String (N) + "_block"; }

    juce::String getNodeDescription() const override
    {
        return "Per sample processing for " + juce::String (N) + " audio channels";
    }

    int getBlockSizeForChildren() const override;

    void setBypassed (bool shouldBeBypassed) override;
    void prepare (PrepareSpecs specs) override;
    void process (ProcessData& data) override;

    // A frame of any channel count as N channels (missing ones silent).
    void processFrame (FrameData& frame) override;
    void processMonoFrame (std::array<float, 1>& frame) override;
    void processStereoFrame (std::array<float, 2>& frame) override;

    // The channels lent to blocks with fewer than N (0 when none is
    // needed) and their length.
    int getNumSilentChannels() const noexcept { return numSilentChannels; }
    int getSilentChannelLength() const noexcept { return silentLength; }

private:
    // The first N of the frame's channels through the children (missing
    // ones silent).
    void processAsFrameOfN (float* data, int numChannels);

    std::atomic<bool> preparedBypassed { false };

    // m channels of the prepared block size (rounded up to 4 floats) in one
    // heap block; clean while they hold zeros.
    int numSilentChannels = 0, silentLength = 0;
    juce::HeapBlock<float> silentChannels;
    float* silentPointers[N] = {};
    bool clean = false;
};

extern template class SingleSampleBlock<1>;
extern template class SingleSampleBlock<2>;

} // namespace nodalis

/*
 * Runs a container's children at a multiple of the host rate or on one frame at a time. Setters
 * store what is wanted and ask for another preparation; prepare copies that into the prepared
 * state, which process and the getters for the children's rate and block size read, so blocks
 * match what the children were prepared for. The oversampling filter sits in a wrapper whose lock
 * lets prepare exchange it between blocks. The frame containers get their spare channels in
 * prepare, so a block with too few channels needs no allocation.
 */
#include "nodes/containers/OversamplingContainers.h"
#include "nodes/network/DspNetwork.h"

#include <cmath>

namespace nodalis
{

namespace wrap
{
std::unique_ptr<juce::dsp::Oversampling<float>> oversample_base::createOversampler (int numChannels, int factor)
{
    // Each stage doubles the rate: factor 8 gives log2 = 3 stages, factor 1 gives none. Raising
    // the factor to at least 1 keeps log2 away from zero and negative input, and rounding keeps a
    // result just under a whole number from losing a stage.
    const auto stages = (size_t) juce::jlimit (0, 4, (int) std::lround (std::log2 ((double) juce::jmax (1, factor))));

    return std::make_unique<juce::dsp::Oversampling<float>> ((size_t) numChannels, stages,
                                                             juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                             false, false);
}

void oversample_base::prepare (PrepareSpecs specs, int newFactor)
{
    // The refusal comes before anything is built, so the filter, block size, channel count and
    // factor stay as they were and only lastSpecs changes.
    if (specs.voiceHandler != nullptr && specs.voiceHandler->enabled != 0)
    {
        const vantor::SpinReadWriteLock::ScopedWrite sl (lock);
        lastSpecs = specs;
        Error::throwError (15);
    }

    // Built and designed before the lock is taken, deleted after it is
    // released.
    std::unique_ptr<juce::dsp::Oversampling<float>> newOversampler;
    const auto channels = juce::jlimit (0, maxChannels, specs.numChannels);

    if (specs.blockSize > 0 && channels > 0)
    {
        newOversampler = createOversampler (channels, newFactor);
        newOversampler->initProcessing ((size_t) specs.blockSize);
    }

    {
        const vantor::SpinReadWriteLock::ScopedWrite sl (lock);
        lastSpecs = specs;
        // These are stored even when no filter was built. An older filter then stays in place, but
        // with a block size or channel count of 0 process turns every block away before reaching
        // it.
        blockSize = specs.blockSize;
        numChannels = channels;
        factor = newFactor;

        // The swap leaves the old filter in the local pointer, which outlives this scope and its
        // lock, so a block waiting to read is not held up by the deletion.
        if (newOversampler != nullptr)
            std::swap (oversampler, newOversampler);
    }
}

void oversample_base::reset()
{
    // A failed try means another thread is writing. The second test below covers a reset made by
    // the thread that itself holds the write side, where the filter can be touched directly.
    const vantor::SpinReadWriteLock::ScopedTryRead sl (lock);

    if ((sl.holdsLock() || lock.isWriteLockedByCurrentThread()) && oversampler != nullptr)
        oversampler->reset();
}
} // namespace wrap

//==============================================================================
namespace
{
// A plain function, because the parameter callback takes an object pointer and a function pointer.
// The object is the node that createInternalParameterList passes as this.
void forwardOversampling (void* obj, double value)
{
    static_cast<OversampleNode<-1>*> (obj)->setOversamplingFactor (value);
}
} // namespace

template <int N>
OversampleNode<N>::OversampleNode (DspNetwork* network, juce::ValueTree data) : BlockSizeContainer (network, data)
{
    initListeners (false);

    if constexpr (N == -1)
        initFixedParameters();
}

template <int N>
ParameterDataList OversampleNode<N>::createInternalParameterList()
{
    ParameterDataList list;

    if constexpr (N == -1)
    {
        // The value is an exponent, not a factor: 0 is None, 3 is 8x (1 << 3). The names must stay
        // in that order to match setOversamplingFactor. The default of 1 means 2x, while
        // requestedFactor starts at 1, no oversampling, until a value arrives.
        ParameterData p ("Oversampling", { 0.0, 4.0, 1.0 });
        juce::StringArray names { "None" };

        for (int i = 1; i <= 4; ++i)
            names.add (juce::String (1 << i) + "x");

        p.setParameterValueNames (names);
        p.defaultValue = 1.0f;
        p.callback = { this, &forwardOversampling };
        list.add (p);
    }

    return list;
}

template <int N>
void OversampleNode<N>::setOversamplingFactor (double value)
{
    if constexpr (N != -1)
    {
        juce::ignoreUnused (value);
        return;
    }
    else
    {
        if (! std::isfinite (value))
            return;

        // Limiting before the cast keeps huge values within int range, and the check above keeps
        // out NaN, whose conversion is undefined. For example 2.9 becomes 2 and gives factor 4; -3
        // becomes 0 and gives factor 1.
        const auto index = (int) juce::jlimit (0.0, 4.0, std::trunc (value));
        const auto newFactor = 1 << index;

        // The exchange stores the request and returns the previous one in a single step, so of
        // several threads sending the same new factor just one goes on.
        if (requestedFactor.exchange (newFactor, std::memory_order_acq_rel) == newFactor)
            return;

        // During prepare's base step the stored request is enough, since prepare reads it right
        // afterwards; preparing again from here would nest one preparation inside another.
        if (! preparing.load (std::memory_order_acquire) && newFactor != getPreparedFactor())
            prepareAgain();
    }
}

template <int N>
double OversampleNode<N>::getSampleRateForChildren() const
{
    const auto rate = NodeContainer::getSampleRateForChildren();
    // Uses the prepared factor, not the requested one, so the answer does not run ahead of the
    // children. At 44100 Hz and factor 4 this is 176400 Hz, and a block of 512 becomes 2048
    // samples.
    return preparedBypassed.load (std::memory_order_acquire) ? rate : rate * getPreparedFactor();
}

template <int N>
int OversampleNode<N>::getBlockSizeForChildren() const
{
    const auto blockSize = NodeContainer::getBlockSizeForChildren();
    return preparedBypassed.load (std::memory_order_acquire) ? blockSize : blockSize * getPreparedFactor();
}

template <int N>
void OversampleNode<N>::setBypassed (bool shouldBeBypassed)
{
    // The base call comes first because prepare takes the new state from isBypassed().
    NodeBase::setBypassed (shouldBeBypassed);

    if (! preparing.load (std::memory_order_acquire) && shouldBeBypassed != preparedBypassed.load (std::memory_order_acquire))
        prepareAgain();
}

template <int N>
void OversampleNode<N>::prepare (PrepareSpecs specs)
{
    throwIfFrameProcessing (specs);
    checkSampleRate (specs.sampleRate, this);
    NodeContainer::checkChannelCount (specs.numChannels);

    {
        // Clears the flag on every way out, including an exception from the base step. A flag left
        // set would keep later factor and bypass changes from starting a preparation.
        struct Scope
        {
            explicit Scope (std::atomic<bool>& f) : flag (f) { flag.store (true, std::memory_order_release); }
            ~Scope() { flag.store (false, std::memory_order_release); }
            std::atomic<bool>& flag;
        } const scope (preparing);

        NodeBase::prepare (specs);
    }

    // Read after the base step so that values it sent again are included, and stored before
    // prepareContainer so that the getters for the children's rate and block size already give the
    // new state.
    const auto bypassed = isBypassed();
    preparedBypassed.store (bypassed, std::memory_order_release);
    preparedFactor.store (getRequestedFactor(), std::memory_order_release);
    prepareContainer (specs);

    // A bypassed node leaves the filter as it is, since process then goes straight to the
    // children. Ending the bypass differs from preparedBypassed and so leads back here to build a
    // matching filter.
    if (! bypassed)
        oversampler.prepare (specs, getPreparedFactor());
}

template <int N>
void OversampleNode<N>::process (ProcessData& data)
{
    const ScopedThreadMark processing (processingThread);

    if (preparedBypassed.load (std::memory_order_acquire))
    {
        const NodeProfiler profiler (this, data.numSamples);
        obj.process (data);
        return;
    }

    const NodeProfiler profiler (this, data.numSamples * getPreparedFactor());
    oversampler.process (data, [this] (ProcessData& d) { obj.process (d); });
}

template <int N>
void OversampleNode<N>::reset()
{
    oversampler.reset();
    obj.reset();
}

// The member bodies live in this source file, so each factor in use needs its instantiation here,
// paired with the extern declaration in the header.
template class OversampleNode<-1>;
template class OversampleNode<2>;
template class OversampleNode<4>;
template class OversampleNode<8>;
template class OversampleNode<16>;

//==============================================================================
template <int N>
SingleSampleBlock<N>::SingleSampleBlock (DspNetwork* network, juce::ValueTree data) : BlockSizeContainer (network, data)
{
    initListeners();
}

template <int N>
int SingleSampleBlock<N>::getBlockSizeForChildren() const
{
    return preparedBypassed.load (std::memory_order_acquire) ? NodeContainer::getBlockSizeForChildren() : 1;
}

template <int N>
void SingleSampleBlock<N>::setBypassed (bool shouldBeBypassed)
{
    NodeBase::setBypassed (shouldBeBypassed);

    if (shouldBeBypassed != preparedBypassed.load (std::memory_order_acquire))
        prepareAgain();
}

template <int N>
void SingleSampleBlock<N>::prepare (PrepareSpecs specs)
{
    NodeContainer::checkChannelCount (specs.numChannels);
    NodeBase::prepare (specs);
    preparedBypassed.store (isBypassed(), std::memory_order_release);
    prepareContainer (specs);

    const auto missing = N - specs.numChannels;
    // Rounds up to a multiple of four floats: 50 samples become 52, 64 stay 64, and 0 or less
    // gives 0, which means no spare channels.
    const auto length = ((juce::jmax (0, specs.blockSize) + 3) / 4) * 4;

    if (missing <= 0 || length == 0)
    {
        silentChannels.free();
        numSilentChannels = 0;
        silentLength = 0;
        clean = false;
    }
    else if (missing != numSilentChannels || length != silentLength)
    {
        // A mono signal in a two-channel container with blocks of 50 gets one channel of 52 zeroed
        // floats. With unchanged sizes the old memory and its clean flag are kept, so preparing
        // again does not allocate.
        silentChannels.calloc ((size_t) (missing * length));
        numSilentChannels = missing;
        silentLength = length;
        clean = true;
    }

    // Channels that were kept stay as the children left them (clean only
    // when no block used them since they were zeroed).
    for (int i = 0; i < N; ++i)
        silentPointers[i] = i < numSilentChannels ? silentChannels.get() + i * silentLength : nullptr;
}

template <int N>
void SingleSampleBlock<N>::process (ProcessData& data)
{
    const ScopedThreadMark processing (processingThread);

    if (preparedBypassed.load (std::memory_order_acquire))
    {
        const NodeProfiler profiler (this, data.numSamples);
        obj.process (data);
        return;
    }

    const NodeProfiler profiler (this, 1);

    if (data.numChannels <= 0 || data.numSamples <= 0)
        return;

    // One pointer table covers the caller's channels and the spare ones, so the sample loop below
    // treats them alike. Results for caller channels land in the caller's buffers; those for spare
    // channels stay in the spare memory.
    float* channels[N] = {};
    const auto own = juce::jmin (N, data.numChannels);

    for (int c = 0; c < own; ++c)
        channels[c] = data.channels[c];

    if (own < N)
    {
        // The silent channels were made for the prepared block size and
        // channel count.
        if (N - own > numSilentChannels || data.numSamples > silentLength)
            return;

        // Clears just the samples this block will read, and skips even that while the memory still
        // holds the zeros from prepare.
        if (! clean)
            for (int i = 0; i < N - own; ++i)
                juce::FloatVectorOperations::clear (silentPointers[i], data.numSamples);

        for (int c = own; c < N; ++c)
            channels[c] = silentPointers[c - own];

        // The children may write into them.
        clean = false;
    }

    std::array<float, N> frame;

    for (int i = 0; i < data.numSamples; ++i)
    {
        // All channels of a sample are gathered before the children run, because they work on the
        // whole frame and may mix its channels.
        for (int c = 0; c < N; ++c)
            frame[(size_t) c] = channels[c][i];

        obj.processFrame (frame);

        for (int c = 0; c < N; ++c)
            channels[c][i] = frame[(size_t) c];
    }
}

template <int N>
void SingleSampleBlock<N>::processAsFrameOfN (float* data, int numChannels)
{
    if (data == nullptr || numChannels <= 0)
        return;

    // Starts at zero so that missing channels are silent. With N = 2 a mono frame x runs as { x, 0
    // } and the second result is dropped; with N = 1 a stereo frame has its first channel
    // processed and the second left as it was.
    std::array<float, N> inner {};
    const auto own = juce::jmin (N, numChannels);

    for (int c = 0; c < own; ++c)
        inner[(size_t) c] = data[c];

    obj.processFrame (inner);

    for (int c = 0; c < own; ++c)
        data[c] = inner[(size_t) c];
}

template <int N>
void SingleSampleBlock<N>::processFrame (FrameData& frame)
{
    processAsFrameOfN (frame.data, frame.numChannels);
}

template <int N>
void SingleSampleBlock<N>::processMonoFrame (std::array<float, 1>& frame)
{
    processAsFrameOfN (frame.data(), 1);
}

template <int N>
void SingleSampleBlock<N>::processStereoFrame (std::array<float, 2>& frame)
{
    processAsFrameOfN (frame.data(), 2);
}

template class SingleSampleBlock<1>;
template class SingleSampleBlock<2>;

} // namespace nodalis

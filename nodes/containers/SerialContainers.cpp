/*
 * Passes a signal through a container's children one after another, with the classes differing in
 * what the children get: the block itself, a short silent control block, pieces cut at events, or
 * the block widened by silent channels. The prepare methods check the specs, prepare the children
 * and size the scratch buffers that process later uses. Where the signal is changed, process
 * builds a ProcessData on the stack that points to those buffers or to the caller's, and hands it
 * to the shared processor. The soft bypass runs its children through a wrapper that keeps its own
 * bypass state.
 */
#include "nodes/containers/SerialContainers.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/NodeProfiler.h"
#include "core/compression/ValueTreeReader.h"

#include <algorithm>
#include <climits>

namespace nodalis
{

namespace
{
// Error 7 (expected the network's prepared rate) for another rate.
void checkNetworkSampleRate (const NodeBase& node, double sampleRate)
{
    const auto* network = node.getRootNetwork();
    // Without a root network the rate is compared with itself, so any rate but NaN passes.
    const auto expected = network != nullptr ? network->getPreparedSampleRate() : sampleRate;

    if (sampleRate != expected)
        Error::throwError (7, vantor::ValueTreeReader::clampToInt (sampleRate, INT_MIN, INT_MAX, 0),
                           vantor::ValueTreeReader::clampToInt (expected, INT_MIN, INT_MAX, 0));
}

// A frame of N channels through a fixed-size copy.
template <size_t N, typename Wrapper>
void processFrameCopy (Wrapper& w, FrameData& frame)
{
    // The wrapper takes arrays whose size is part of the type, while the frame's count is known
    // only at run time. The frame must hold at least N values, and the result has to be copied
    // back to reach the caller.
    std::array<float, N> values {};
    std::copy (frame.data, frame.data + N, values.begin());
    w.processFrame (values);
    std::copy (values.begin(), values.end(), frame.data);
}

} // namespace

//==============================================================================
ChainNode::ChainNode (DspNetwork* network, juce::ValueTree data) : SerialNode (network, data) { initListeners(); }

void ChainNode::process (ProcessData& data)
{
    const NodeProfiler profiler (this, data.numSamples);

    if (! isBypassed())
        obj.process (data);
}

void ChainNode::processFrame (FrameData& frame)
{
    if (! isBypassed() && (frame.numChannels == 1 || frame.numChannels == 2))
        obj.processFrame (frame);
}

void ChainNode::handleEvent (vantor::VantorEvent& e)
{
    if (! isBypassed())
        obj.handleEvent (e);
}

//==============================================================================
ModulationChainNode::ModulationChainNode (DspNetwork* network, juce::ValueTree data) : SerialNode (network, data)
{
    initListeners();
}

int ModulationChainNode::getBlockSizeForChildren() const
{
    const auto blockSize = NodeContainer::getBlockSizeForChildren();
    // 512 samples become 64. A block of 4 would give 4 / 8 = 0, so it is raised to 1.
    return blockSize == 1 ? 1 : juce::jmax (1, blockSize / 8);
}

double ModulationChainNode::getSampleRateForChildren() const
{
    const auto rate = NodeContainer::getSampleRateForChildren();
    // 48000 becomes 6000, in step with the shorter block; in frame mode neither is reduced.
    return NodeContainer::getBlockSizeForChildren() == 1 ? rate : rate * 0.125;
}

void ModulationChainNode::prepare (PrepareSpecs specs)
{
    // The specs are a by-value copy, so the caller keeps its own channel count.
    specs.numChannels = 1;
    isFrameMode = specs.blockSize == 1;
    // Checked before prepareNodes, so a refused rate reaches no child.
    checkNetworkSampleRate (*this, specs.sampleRate);
    prepareNodes (specs);

    if (! isFrameMode)
    {
        PrepareSpecs control;
        // A block size of 512 asks for 64 samples in one channel. Frame mode needs no buffer
        // because processFrame keeps its value on the stack.
        control.blockSize = specs.blockSize / 8;
        control.numChannels = 1;
        ensureBufferSize (controlBuffer, control, false);
    }
}

void ModulationChainNode::process (ProcessData& data)
{
    const NodeProfiler profiler (this, data.numSamples);
    // A block of 100 samples gives 12 control samples, and one shorter than 8 gives none, so the
    // children do not run. The buffer size caps the count if a block is longer than prepared.
    const auto numControlSamples = juce::jmin (data.numSamples / 8, controlBuffer.size());

    if (isBypassed() || numControlSamples <= 0)
        return;

    auto* control = controlBuffer.getRawDataPointer();
    // The children write into this buffer in place; without the clearing, their last output would
    // be their next input.
    juce::FloatVectorOperations::clear (control, numControlSamples);

    float* channels[1] = { control };
    ProcessData d;
    d.channels = channels;
    d.events = data.events;
    d.numEvents = data.numEvents;
    d.numSamples = numControlSamples;
    d.numChannels = 1;
    obj.process (d);
}

void ModulationChainNode::processFrame (FrameData&)
{
    if (isBypassed())
        return;

    // A new silent value for each frame; what the children make of it is dropped on return.
    std::array<float, 1> control { 0.0f };
    obj.processFrame (control);
}

//==============================================================================
MidiChainNode::MidiChainNode (DspNetwork* network, juce::ValueTree data) : SerialNode (network, data) { initListeners(); }

void MidiChainNode::prepare (PrepareSpecs specs)
{
    // Both checks come before prepareNodes, so refused specs reach no child.
    throwIfFrameProcessing (specs);
    checkNetworkSampleRate (*this, specs.sampleRate);
    prepareNodes (specs);
}

void MidiChainNode::process (ProcessData& data)
{
    // Read once, so the profiler and the branch below agree even if the state changes during the
    // call.
    const auto bypassedNow = isBypassed();
    const NodeProfiler profiler (this, bypassedNow ? data.numSamples : 1);

    if (bypassedNow)
    {
        // The copy loses its events while the caller's list stays intact; its channels still point
        // to the caller's samples, so the output lands there.
        ProcessData d = data;
        d.events = nullptr;
        d.numEvents = 0;
        obj.process (d);
        return;
    }

    obj.processSplitByEvents (data);
}

//==============================================================================
NoMidiChainNode::NoMidiChainNode (DspNetwork* network, juce::ValueTree data) : SerialNode (network, data) { initListeners(); }

//==============================================================================
OfflineChainNode::OfflineChainNode (DspNetwork* network, juce::ValueTree data) : SerialNode (network, data) { initListeners(); }

void OfflineChainNode::process (ProcessData& data)
{
    const NodeProfiler profiler (this, isBypassed() ? data.numSamples : 1);
}

//==============================================================================
SidechainNode::SidechainNode (DspNetwork* network, juce::ValueTree data) : SerialNode (network, data) { initListeners(); }

void SidechainNode::prepare (PrepareSpecs specs)
{
    // The doubled count is checked before anything is changed: 8 channels make 16 and pass, 9 make
    // 18 and are refused.
    NodeContainer::checkChannelCount (2 * specs.numChannels);
    // Sized before the doubling, because only the added channels live in this buffer; the
    // container's own stay in the caller's block.
    ensureBufferSize (sidechainBuffer, specs, true);
    NodeBase::prepare (specs);
    specs.numChannels *= 2;
    prepareContainer (specs);
}

void SidechainNode::process (ProcessData& data)
{
    const NodeProfiler profiler (this, isBypassed() ? data.numSamples : 1);

    const auto n = data.numSamples;
    const auto numChannels = data.numChannels;

    // Guards the pointer table and the buffer: 2 channels of 512 samples need 1024 values. A block
    // that does not fit is left unchanged.
    if (numChannels <= 0 || n <= 0 || 2 * numChannels > NodeContainer::maxChannels
        || n * numChannels > sidechainBuffer.size())
        return;

    std::array<float*, (size_t) NodeContainer::maxChannels> channels {};
    auto* side = sidechainBuffer.getRawDataPointer();

    for (int c = 0; c < numChannels; ++c)
    {
        channels[(size_t) c] = data.channels[c];
        // With 2 channels, entries 0 and 1 are the caller's and entries 2 and 3 start at side and
        // side + n.
        channels[(size_t) (numChannels + c)] = side + c * n;
    }

    // The children may have written here during the last block, so it is cleared before each run.
    juce::FloatVectorOperations::clear (side, n * numChannels);

    ProcessData d = data;
    d.channels = channels.data();
    d.numChannels = 2 * numChannels;
    obj.process (d);
}

//==============================================================================
SoftBypassNode::SoftBypassNode (DspNetwork* network, juce::ValueTree data)
    : SerialNode (network, data),
      smoothingTime (PropertyIds::SmoothingTime, 20)
{
    wrapper.getObject().initialise (this);
    smoothingTime.initialise (this);
    smoothingTime.setAdditionalCallback ([this] (juce::Identifier, juce::var v)
    {
        wrapper.setSmoothingTime (vantor::ValueTreeReader::toInt (v, 0, 1000, 20));
    });
    // The callback serves later changes; this hands the wrapper the value the property has now.
    wrapper.setSmoothingTime (smoothingTime.getValue());
    initListeners();
}

void SoftBypassNode::setBypassed (bool shouldBeBypassed)
{
    NodeBase::setBypassed (shouldBeBypassed);
    // The wrapper has its own bypass state, and it is the one process and processFrame go through,
    // so both have to be set together.
    wrapper.setBypassed (shouldBeBypassed);
}

void SoftBypassNode::prepare (PrepareSpecs specs)
{
    // Comes first, so a refused channel count leaves the wrapper as it was.
    prepareNodes (specs);
    wrapper.prepare (specs);
}

void SoftBypassNode::process (ProcessData& data)
{
    const NodeProfiler profiler (this, data.numSamples);
    // No test of isBypassed here: the wrapper has to keep running after a switch for the
    // cross-fade to finish.
    wrapper.process (data);
}

void SoftBypassNode::processFrame (FrameData& frame)
{
    // The array size must be a compile-time constant, hence one case for each count. A frame with
    // any other count, such as 9, passes unchanged.
    switch (frame.numChannels)
    {
        case 1: processFrameCopy<1> (wrapper, frame); break;
        case 2: processFrameCopy<2> (wrapper, frame); break;
        case 3: processFrameCopy<3> (wrapper, frame); break;
        case 4: processFrameCopy<4> (wrapper, frame); break;
        case 5: processFrameCopy<5> (wrapper, frame); break;
        case 6: processFrameCopy<6> (wrapper, frame); break;
        case 7: processFrameCopy<7> (wrapper, frame); break;
        case 8: processFrameCopy<8> (wrapper, frame); break;
        default: break;
    }
}

} // namespace nodalis

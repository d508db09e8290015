#pragma once

// The serial containers of the "container" library:
//
//   chain        children in turn on the block (nothing while bypassed);
//                frames of 1 or 2 channels
//   modchain     control rate: the children run on a 1-channel block of
//                a of the samples (block / 8, at 1/8 of the rate; in frame
//                mode, block size 1, a sample at the full rate) that starts
//                silent; the container's own block is left as it is
//   midichain    the block cut at its events, which reach the children
//                between the pieces; bypassed, the whole block without
//                events; refuses frame processing (error 5)
//   no_midi      children in turn; events never reach them
//   offline      children prepared and reset, never processed
//   sidechain    the children run on twice the channels, the added ones
//                silent at the start of each block; the output is the
//                container's own channels
//   soft_bypass  bypass without clicks: a switch cross-fades over
//                "SmoothingTime" ms (0 ... 1000, default 20) between the
//                processed and the unprocessed signal
//
// modchain and midichain refuse a rate other than the network's (error 7).
// Every container refuses more than 16 channels (error 3; sidechain counts
// its doubled channels); its enclosing container or the network records
// the error, and the network's blocks then pass unprocessed.
//
// Threads: construction and the tree on the thread that edits the network;
// prepare where the network is prepared (under the write side of its
// processing lock once it was prepared); blocks, frames, events and reset
// on the audio thread. soft_bypass's bypass and "SmoothingTime" may change
// on any thread: they are stored as atomics that the audio thread takes at
// the start of its next block (or preparation), so no block sees a
// half-updated ramp. The buffers are allocated in prepare only.

#include "nodes/containers/SerialNode.h"
#include "nodes/containers/SoftBypass.h"

namespace nodalis
{

class ChainNode : public SerialNode
{
public:
    ChainNode (DspNetwork* network, juce::ValueTree data);

    static juce::Identifier getStaticId() { return "chain"; }
    juce::String getNodeDescription() const override { return "A container for serial processing of nodes"; }

    void process (ProcessData& data) override;
    void processFrame (FrameData& frame) override;
    void processMonoFrame (std::array<float, 1>& frame) override { obj.processFrame (frame); }
    void processStereoFrame (std::array<float, 2>& frame) override { obj.processFrame (frame); }
    void handleEvent (vantor::VantorEvent& e) override;
};

class ModulationChainNode : public SerialNode
{
public:
    ModulationChainNode (DspNetwork* network, juce::ValueTree data);

    static juce::Identifier getStaticId() { return "modchain"; }
    juce::String getNodeDescription() const override { return "a serial chain optimized for modulation sources"; }
    juce::uint32 getContainerColour() const override { return 0xffbe952c; }

    int getBlockSizeForChildren() const override;
    double getSampleRateForChildren() const override;

    void prepare (PrepareSpecs specs) override;
    void process (ProcessData& data) override;
    void processFrame (FrameData& frame) override;

private:
    bool isFrameMode = false;
    juce::Array<float> controlBuffer;
};

class MidiChainNode : public SerialNode
{
public:
    MidiChainNode (DspNetwork* network, juce::ValueTree data);

    static juce::Identifier getStaticId() { return "midichain"; }
    juce::String getNodeDescription() const override { return "Sends MIDI events to child nodes"; }
    juce::uint32 getContainerColour() const override { return 0xffc65638; }

    void prepare (PrepareSpecs specs) override;
    void process (ProcessData& data) override;
};

class NoMidiChainNode : public SerialNode
{
public:
    NoMidiChainNode (DspNetwork* network, juce::ValueTree data);

    static juce::Identifier getStaticId() { return "no_midi"; }
    juce::String getNodeDescription() const override { return "Prevents child nodes from processing MIDI events"; }

    void handleEvent (vantor::VantorEvent&) override {}
};

class OfflineChainNode : public SerialNode
{
public:
    OfflineChainNode (DspNetwork* network, juce::ValueTree data);

    static juce::Identifier getStaticId() { return "offline"; }

    void process (ProcessData& data) override;
    void processFrame (FrameData&) override {}
    void handleEvent (vantor::VantorEvent&) override {}
};

class SidechainNode : public SerialNode
{
public:
    SidechainNode (DspNetwork* network, juce::ValueTree data);

    static juce::Identifier getStaticId() { return "sidechain"; }
    juce::String getNodeDescription() const override
    {
        return "Creates a empty audio by duplicating the channel amount for sidechain routing.";
    }

    int getNumChannelsToProcess() const override { return 2 * NodeBase::getNumChannelsToProcess(); }

    void prepare (PrepareSpecs specs) override;
    void process (ProcessData& data) override;
    void processFrame (FrameData&) override {}

private:
    juce::Array<float> sidechainBuffer;
};

class SoftBypassNode : public SerialNode
{
public:
    SoftBypassNode (DspNetwork* network, juce::ValueTree data);

    static juce::Identifier getStaticId() { return "soft_bypass"; }
    juce::String getNodeDescription() const override { return "Allows soft bypassing without clicks"; }

    void setBypassed (bool shouldBeBypassed) override;

    void prepare (PrepareSpecs specs) override;
    void process (ProcessData& data) override;
    void processFrame (FrameData& frame) override;
    void processMonoFrame (std::array<float, 1>& frame) override { wrapper.processFrame (frame); }
    void processStereoFrame (std::array<float, 2>& frame) override { wrapper.processFrame (frame); }
    void reset() override { wrapper.reset(); }

    // Tests read the ramp between blocks.
    const bypass::smoothed<-1, DynamicSerialProcessor>& getWrapper() const noexcept { return wrapper; }

private:
    bypass::smoothed<-1, DynamicSerialProcessor> wrapper;
    NodePropertyT<int> smoothingTime;
};

} // namespace nodalis

#pragma once

// EmbeddedNetworkObject: the object of a node that runs a whole network (a
// stored project network) inside its network. It lives in the node's
// opaque node (bind fills the callback table) and forwards every call to
// the inner network:
//
// - prepare: a channel count other than the inner network's is set first
//   (which prepares it again with its stored rate and block size), then
//   the inner network is prepared with the rate and block size of the specs;
// - blocks and reset: the inner network's; a mono frame is a block of one
//   channel and one sample, a stereo frame one of two channels, without
//   events; the frame holds the result;
// - events: the inner compiled node's while frozen mode is on, else the
//   inner root's;
// - modulation: the inner compiled node's while frozen mode is on; else the
//   value of the inner network's public modulation slot (a "public_mod"
//   node writes it) once after each write;
// - external data: the inner compiled node's (when it takes any); data
//   bound before the inner network exists wait in a list and reach it in
//   order when setNetwork attaches it, each under its data object's write
//   lock (taken waiting: setNetwork never runs on the audio thread).
//
// Parameters (createParameters): one declaration per "Parameter" of the
// inner root's "Parameters" tree, in order; those at positions 0 to 12 get
// a setter that writes the value, as a float, to the inner network's
// current parameter handler at the same index (the compiled node's while
// frozen mode is on); later ones get none.
//
// createEmbeddedNetworkNode builds the node: an InterpretedNode, or an
// InterpretedModNode with a modulation output, whose opaque node (no data
// objects of any kind) holds the object; the network's holder builds the
// inner network from the tree (DspNetwork::Holder::addEmbeddedNetwork),
// the object takes it and the node takes the inner root's parameters.
// A network without a holder, a node of a factory path whose network the
// thread is building already (a stored network that holds itself, directly
// or through others), or one nested more than maxNestingDepth networks
// deep builds none (null).
//
// Threads: creation, setNetwork and prepare on the thread that builds or
// prepares the network; blocks, frames, events, reset and modulation on the
// audio thread (no allocation, no lock but the inner network's own
// non-blocking read); the setters on any thread.

#include "nodes/network/DspNetwork.h"
#include "nodes/core/OpaqueNode.h"

#include <array>

namespace nodalis
{

struct EmbeddedNetworkObject
{
    struct PendingData
    {
        ostrin::ExternalData data;
        int index = 0;
    };

    static constexpr int numForwardedParameters = 13;
    static constexpr int maxNestingDepth = 8;

    // Builds an empty object in the node (what it held goes) and binds the
    // callbacks; no parameters yet.
    static EmbeddedNetworkObject& bind (OpaqueNode& node);

    void prepare (PrepareSpecs specs);
    void process (ProcessData& data);
    void processMonoFrame (std::array<float, 1>& frame);
    void processStereoFrame (std::array<float, 2>& frame);
    void reset();
    void handleEvent (vantor::VantorEvent& e);
    int handleModulation (double& value);
    void setExternalData (const ostrin::ExternalData& data, int index);

    // Takes the network and hands it the pending data (see above).
    void setNetwork (DspNetwork* newNetwork);

    ParameterDataList createParameters();

    juce::Array<PendingData> pendingData;
    DspNetwork::Ptr network;
};

NodeBase* createEmbeddedNetworkNode (DspNetwork* network, juce::ValueTree nodeTree, const juce::ValueTree& embeddedTree,
                                     bool withModulationOutput);

} // namespace nodalis

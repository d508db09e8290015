#pragma once

// Children for the container tests, in a library "probe":
//
//   probe.gain    a node type made with the creation function: one
//                 parameter "Gain" (0..1, default 1) that scales the block
//                 and frames
//   probe.log     a node that records what reaches it: preparations (the
//                 specs), resets, blocks (sample and channel counts, its
//                 first input sample, the timestamps and artificial
//                 flags of the block's events), events, frames; it writes its "Fill" value into
//                 every channel it processes (when "Fill" is set) and logs
//                 into one shared text of steps; with "SetNote" it
//                 changes the note number of every event it receives;
//                 for every event it notes whether the network sees the
//                 calling thread as its processing thread
//   probe.scale   a node that multiplies blocks and frames by its "Scale"
//                 and adds its "Offset" (both read when it is built),
//                 whatever its own bypass state (so the container alone
//                 decides whether it runs); it allocates nothing
//   probe.sender  a modulation source (test.source) that sends the value it
//                 was armed with through its connections from inside its
//                 next block, once
//   probe.fail    a node whose preparation throws error 4
//
// ContainerNetwork: a network whose root and children come from a tree,
// prepared at a rate, block size and channel count.

#include "tests/nodes/network/NetworkTestSupport.h"
#include "nodes/containers/SerialContainers.h"
#include "nodes/core/ParameterForwarders.h"
#include "nodes/graph/NodeCreation.h"
#include "frontend/events/VantorEvent.h"

#include <vector>

namespace nodalis::test
{

struct ProbeGain : public mothernode
{
    static constexpr int NumVoices = 1;
    NODALIS_TYPE_ID ("gain")
    static juce::String getDescription() { return "scales the signal"; }

    void createParameters (ParameterDataList& list)
    {
        ParameterData p ("Gain", { 0.0, 1.0 });
        p.defaultValue = 1.0f;
        p.callback = { this, parameter::forwardTo<ProbeGain, &ProbeGain::setGain> };
        list.add (p);
    }

    void setGain (double v) { gain = (float) v; }

    void process (ProcessData& d)
    {
        for (int c = 0; c < d.numChannels; ++c)
            juce::FloatVectorOperations::multiply (d.channels[c], gain, d.numSamples);
    }

    template <size_t N>
    void processFrame (std::array<float, N>& f)
    {
        for (auto& s : f)
            s *= gain;
    }

    float gain = 1.0f;
};

// One shared list of what the log nodes saw, in order.
inline std::vector<std::string>& probeSteps()
{
    static std::vector<std::string> steps;
    return steps;
}

class ProbeLog : public NodeBase
{
public:
    struct Block
    {
        int numSamples = 0, numChannels = 0;
        float firstSample = 0.0f;
        std::vector<int> timestamps;
        std::vector<bool> artificial;
        // The events as they reached the block (whole time words).
        std::vector<vantor::VantorEvent> events;
    };

    ProbeLog (DspNetwork* n, juce::ValueTree t) : NodeBase (n, t) {}

    void prepare (PrepareSpecs s) override
    {
        NodeBase::prepare (s);
        prepares.push_back (s);
    }

    void process (ProcessData& d) override
    {
        Block b;
        b.numSamples = d.numSamples;
        b.numChannels = d.numChannels;
        b.firstSample = d.numChannels > 0 && d.numSamples > 0 ? d.channels[0][0] : 0.0f;

        for (int i = 0; i < d.numEvents; ++i)
        {
            b.timestamps.push_back (d.events[i].getTimestamp());
            b.artificial.push_back (d.events[i].isArtificial());
            b.events.push_back (d.events[i]);
        }

        for (int c = 0; c < d.numChannels; ++c)
            inputs.push_back (std::vector<float> (d.channels[c], d.channels[c] + d.numSamples));

        if (! prepares.empty() && d.numSamples > prepares.back().blockSize)
            ++oversized;

        blocks.push_back (b);
        probeSteps().push_back (getId().toStdString() + ":block" + std::to_string (d.numSamples));

        if (getValueTree().hasProperty ("Fill"))
            for (int c = 0; c < d.numChannels; ++c)
                juce::FloatVectorOperations::fill (d.channels[c], (float) getValueTree()["Fill"], d.numSamples);
    }

    void processFrame (FrameData& f) override
    {
        ++frames;
        frameChannels = f.numChannels;
        lastFrameInput = f.numChannels > 0 ? f.data[0] : 0.0f;
    }

    void handleEvent (vantor::VantorEvent& e) override
    {
        notes.push_back (e.getNoteNumber());

        if (auto* network = getRootNetwork())
            eventsInsideProcessing.push_back (network->isProcessingOnCurrentThread());

        if (getValueTree().hasProperty ("SetNote"))
            e.setNoteNumber ((int) getValueTree()["SetNote"]);

        events.push_back (e.getTimestamp());
        probeSteps().push_back (getId().toStdString() + ":event" + std::to_string (e.getTimestamp()));
    }

    void reset() override { ++resets; }

    std::vector<PrepareSpecs> prepares;
    std::vector<Block> blocks;
    std::vector<std::vector<float>> inputs;
    std::vector<int> events, notes;
    // For each event: whether the network saw the calling thread as the one
    // processing it.
    std::vector<bool> eventsInsideProcessing;
    int resets = 0, frames = 0, frameChannels = 0;
    // Blocks longer than the last preparation's block size.
    int oversized = 0;
    float lastFrameInput = 0.0f;
};

class ProbeScale : public NodeBase
{
public:
    ProbeScale (DspNetwork* n, juce::ValueTree t)
        : NodeBase (n, t),
          scale ((float) t.getProperty ("Scale", 1.0)),
          offset ((float) t.getProperty ("Offset", 0.0))
    {
    }

    void process (ProcessData& d) override
    {
        for (int c = 0; c < d.numChannels; ++c)
        {
            juce::FloatVectorOperations::multiply (d.channels[c], scale, d.numSamples);
            juce::FloatVectorOperations::add (d.channels[c], offset, d.numSamples);
        }
    }

    void processFrame (FrameData& f) override
    {
        for (int c = 0; c < f.numChannels; ++c)
            f.data[c] = f.data[c] * scale + offset;
    }

    void reset() override {}

    const float scale, offset;
};

class ProbeSender : public TestSourceNode
{
public:
    using TestSourceNode::TestSourceNode;

    void process (ProcessData&) override
    {
        const auto v = armed.exchange (-1.0);

        if (v >= 0.0)
            send (v);
    }

    std::atomic<double> armed { -1.0 };
};

class ProbeFail : public ProbeLog
{
public:
    using ProbeLog::ProbeLog;

    void prepare (PrepareSpecs) override { Error::throwError (4, 1, 2); }
};

class ProbeFactory : public NodeFactory
{
public:
    explicit ProbeFactory (DspNetwork* n) : NodeFactory (n)
    {
        registerNode<ProbeGain>();
        monoNodes.add ({ [] (DspNetwork* net, juce::ValueTree t) -> NodeBase* { return new ProbeLog (net, t); }, "log" });
        monoNodes.add ({ [] (DspNetwork* net, juce::ValueTree t) -> NodeBase* { return new ProbeFail (net, t); }, "fail" });
        monoNodes.add ({ [] (DspNetwork* net, juce::ValueTree t) -> NodeBase* { return new ProbeScale (net, t); }, "scale" });
        monoNodes.add ({ [] (DspNetwork* net, juce::ValueTree t) -> NodeBase* { return new ProbeSender (net, t); }, "sender" });
    }

    juce::Identifier getId() const override { return "probe"; }
};

inline juce::ValueTree gainNode (const juce::String& id, double gain)
{
    auto t = node (id, "probe.gain");
    ParameterData p ("Gain", { 0.0, 1.0 });
    p.defaultValue = (float) gain;
    t.getOrCreateChildWithName (PropertyIds::Parameters, nullptr).appendChild (p.createValueTree(), nullptr);
    return t;
}

inline juce::ValueTree scaleNode (const juce::String& id, double scale, double offset = 0.0)
{
    auto t = node (id, "probe.scale");
    t.setProperty ("Scale", scale, nullptr);
    t.setProperty ("Offset", offset, nullptr);
    return t;
}

inline juce::ValueTree logNode (const juce::String& id, juce::var fill = {})
{
    auto t = node (id, "probe.log");

    if (! fill.isVoid())
        t.setProperty ("Fill", fill, nullptr);

    return t;
}

struct ContainerNetwork : public TestNetwork
{
    explicit ContainerNetwork (juce::ValueTree root)
        : TestNetwork (networkTree ("root", root), false, nullptr,
                       [] (DspNetwork* n) { return new ProbeFactory (n); })
    {
        probeSteps().clear();
    }

    void prepare (double sampleRate, int blockSize, int numChannels)
    {
        network->setNumChannels (numChannels);
        network->prepareToPlay (sampleRate, blockSize);
    }

    // A new node of the path, its tree inserted into the container's
    // "Nodes" at the index (-1 appends).
    NodeBase* addChild (const juce::String& containerId, const juce::String& path, const juce::String& id, int index = -1)
    {
        auto* n = dynamic_cast<NodeBase*> (network->create (path, id).getObject());
        as<NodeContainer> (containerId)->getNodeTree().addChild (n->getValueTree(), index, nullptr);
        return n;
    }

    ProbeLog& log (const juce::String& id) const { return *as<ProbeLog> (id); }

    template <typename T>
    T& container (const juce::String& id) const { return *as<T> (id); }

    juce::Array<Error> errorsOf (const juce::String& id) const { return network->getErrorList().getErrorsFor ((*this)[id]); }
};

// A block of channels x samples, filled with a value.
struct TestBlock
{
    TestBlock (int numChannels, int numSamples, float value = 1.0f)
        : buffer (numChannels, numSamples)
    {
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, numSamples);

        data.channels = const_cast<float**> (buffer.getArrayOfWritePointers());
        data.numChannels = numChannels;
        data.numSamples = numSamples;
    }

    void setEvents (std::vector<vantor::VantorEvent>& e)
    {
        data.events = e.data();
        data.numEvents = (int) e.size();
    }

    float get (int c, int i) const { return buffer.getSample (c, i); }

    juce::AudioBuffer<float> buffer;
    ProcessData data;
};

inline vantor::VantorEvent noteAt (int timestamp, bool ignored = false)
{
    vantor::VantorEvent e (vantor::VantorEvent::Type::NoteOn, 1, 64, 100);
    e.setTimestamp (timestamp);

    if (ignored)
        e.ignoreEvent (true);

    return e;
}

} // namespace nodalis::test

#pragma once

// Networks of the built-in "envelope" library for the envelope node tests:
// a "container.chain" root holding the given nodes, prepared for one or two
// channels at 44.1 kHz; a resetter that records the voice resets it is
// asked for; a callback target that records (output, value) in order.

#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/envelope/EnvelopeNodes.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/graph/InterpretedNode.h"
#include "tests/nodes/network/NetworkTestSupport.h"
#include "frontend/events/VantorEvent.h"

#include <utility>
#include <vector>

namespace nodalis::test
{

using list = parameter::dynamic_list;

struct RecordingResetter : public ostrin::Types::VoiceResetter
{
    void handleVoiceReset (bool allVoices, int voiceIndex) override { calls.push_back ({ allVoices, voiceIndex }); }
    int countActiveVoices() const override { return 0; }
    bool getStateFlag() const override { return false; }

    std::vector<std::pair<bool, int>> calls;
};

// Logs every value with the number of the output it arrived from.
struct OutputLog
{
    struct Target : public parameter::dynamic_base
    {
        Target (OutputLog& l, int i) : log (l), index (i) {}
        void call (double v) override { log.entries.push_back ({ index, v }); }

        OutputLog& log;
        const int index;
    };

    // Puts a logging target behind every output of the list.
    void attach (list& l)
    {
        for (int i = 0; i < l.getNumOutputs(); ++i)
            l.getOutput (i)->getHolder().setConnection (nullptr, new Target (*this, i));

        entries.clear();
    }

    // The values sent since the last call (of any output), in order.
    std::vector<double> takeValues()
    {
        std::vector<double> values;

        for (const auto& e : entries)
            values.push_back (e.second);

        entries.clear();
        return values;
    }

    std::vector<std::pair<int, double>> entries;
};

struct EnvelopeNetwork
{
    EnvelopeNetwork (std::initializer_list<juce::ValueTree> nodes, bool polyphonic, int numChannels = 1,
                     double sampleRate = 44100.0, int maxBlockSize = 64)
        : blockSize (maxBlockSize)
    {
        juce::ValueTree root (ids::Node);
        root.setProperty (ids::ID, "net", nullptr);
        root.setProperty (ids::FactoryPath, "container.chain", nullptr);
        juce::ValueTree children (ids::Nodes);

        for (auto c : nodes)
            children.appendChild (c, nullptr);

        root.appendChild (children, nullptr);
        network = new DspNetwork (&owner, networkTree ("net", root), polyphonic);
        network->setNumChannels (numChannels);
        network->prepareToPlay (sampleRate, maxBlockSize);
    }

    NodeBase* operator[] (const juce::String& id) const { return network->getNodeForId (id); }
    DspNetwork* operator->() const { return network.get(); }

    template <typename T>
    T& object (const juce::String& id) const
    {
        return *static_cast<T*> (dynamic_cast<WrapperNode*> ((*this)[id])->getWrappedObject());
    }

    // The object of an envelope node: T with its display-buffer slot.
    template <typename T>
    wrap::data<T, data::dynamic::displaybuffer>& wrapped (const juce::String& id) const
    {
        return object<wrap::data<T, data::dynamic::displaybuffer>> (id);
    }

    // The ring buffer the slot of an envelope node holds.
    template <typename T>
    vantor::SimpleRingBuffer* displayBuffer (const juce::String& id) const
    {
        return dynamic_cast<vantor::SimpleRingBuffer*> (wrapped<T> (id).slot.getCurrentData());
    }

    void setValue (const juce::String& nodeId, const juce::String& parameter, double v) const
    {
        (*this)[nodeId]->getParameterFromName (parameter)->setValueSync (v);
    }

    // The voice the network renders (-1: none).
    void renderVoice (int v) const { network->getVoiceHandler().voiceIndex = v; }

    void event (vantor::VantorEvent::Type type, int number = 60, int value = 100) const
    {
        vantor::VantorEvent e (type, (std::uint8_t) number, (std::uint8_t) value, 1);
        network->handleEvent (e);
    }

    // Processes constant samples in blocks of at most the prepared size;
    // the samples of channel 0.
    std::vector<float> process (int numSamples, float input = 1.0f, int numChannels = 1) const
    {
        juce::AudioBuffer<float> b (numChannels, numSamples);

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), input, numSamples);

        for (int pos = 0; pos < numSamples; pos += blockSize)
        {
            float* channels[8] = {};

            for (int c = 0; c < numChannels; ++c)
                channels[c] = b.getWritePointer (c, pos);

            ProcessData d;
            d.channels = channels;
            d.numChannels = numChannels;
            d.numSamples = juce::jmin (blockSize, numSamples - pos);
            network->process (d);
        }

        return { b.getReadPointer (0), b.getReadPointer (0) + numSamples };
    }

    const int blockSize;
    NodeTypeRegistry::Holder registry;
    TestOwner owner;
    DspNetwork::Ptr network;
};

// A "Node" tree of the envelope library.
inline juce::ValueTree envelopeNode (const juce::String& id, const juce::String& type)
{
    return node (id, "envelope." + type);
}

} // namespace nodalis::test

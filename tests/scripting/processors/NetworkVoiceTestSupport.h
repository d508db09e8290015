#pragma once

// A node of a library "vprobe" for the tests of the network voices: it
// records, in one shared list, every reset, event and block that reaches
// it with the voice its network's voice handler names at that moment and
// the starting voice of the handler's resetter; with "Fill" set it writes
// that value into the blocks it processes (a voice's sound). vprobeNetwork
// builds a polyphonic network of one such node, prepared at 44.1 kHz.

#include "frontend/events/VantorEvent.h"
#include "nodes/graph/NodeFactory.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/NodeBase.h"

#include <vector>

namespace vantor::test
{

struct VoiceStep
{
    char kind = 0; // 'r' reset, 'e' event, 'p' block
    int voice = -1;
    int startingVoice = -1;
    VantorEvent event;
};

inline std::vector<VoiceStep>& voiceSteps()
{
    static std::vector<VoiceStep> steps;
    return steps;
}

class VoiceProbe : public nodalis::NodeBase
{
public:
    VoiceProbe (nodalis::DspNetwork* n, juce::ValueTree t) : NodeBase (n, t)
    {
        // Room for what a test records: no allocation while it renders.
        voiceSteps().reserve (4096);
    }

    void process (nodalis::ProcessData& d) override
    {
        note ('p', {});

        if (getValueTree().hasProperty ("Fill"))
            for (int c = 0; c < d.numChannels; ++c)
                juce::FloatVectorOperations::fill (d.channels[c], (float) getValueTree()["Fill"], d.numSamples);
    }

    void processFrame (nodalis::FrameData&) override {}
    void handleEvent (VantorEvent& e) override { note ('e', e); }
    void reset() override { note ('r', {}); }

private:
    void note (char kind, const VantorEvent& e)
    {
        auto* h = getRootNetwork() != nullptr ? getRootNetwork()->getRootVoiceHandler() : nullptr;
        auto* r = h != nullptr ? h->voiceResetter.get() : nullptr;

        if (voiceSteps().size() < voiceSteps().capacity())
            voiceSteps().push_back ({ kind, h != nullptr ? h->voiceIndex.load() : -1, r != nullptr ? r->startingVoiceIndex : -1, e });
    }
};

class VoiceProbeFactory : public nodalis::NodeFactory
{
public:
    explicit VoiceProbeFactory (nodalis::DspNetwork* n) : NodeFactory (n)
    {
        monoNodes.add ({ [] (nodalis::DspNetwork* net, juce::ValueTree t) -> nodalis::NodeBase* { return new VoiceProbe (net, t); }, "voices" });
    }

    juce::Identifier getId() const override { return "vprobe"; }
};

// Adds a probe "probe" (filling with fill when given) to the network's root.
inline void addVoiceProbe (nodalis::DspNetwork& n, juce::var fill = {})
{
    n.registerOwnedFactory (new VoiceProbeFactory (&n));
    n.createAndAdd ("vprobe.voices", "probe", n.getId());

    if (! fill.isVoid())
        if (auto* p = n.getNodeForId ("probe"))
            p->getValueTree().setProperty ("Fill", fill, nullptr);
}

// A polyphonic network of one probe, prepared for two channels.
inline nodalis::DspNetwork::Ptr voiceProbeNetwork()
{
    juce::ValueTree tree (nodalis::PropertyIds::Network);
    tree.setProperty (nodalis::PropertyIds::ID, "net", nullptr);
    juce::ValueTree root (nodalis::PropertyIds::Node);
    root.setProperty (nodalis::PropertyIds::FactoryPath, "container.chain", nullptr);
    root.setProperty (nodalis::PropertyIds::ID, "net", nullptr);
    tree.appendChild (root, nullptr);

    nodalis::DspNetwork::Ptr n (new nodalis::DspNetwork (nullptr, tree, true));
    addVoiceProbe (*n);
    n->setNumChannels (2);
    n->prepareToPlay (44100.0, 512);
    voiceSteps().clear();
    return n;
}

inline VantorEvent eventOf (VantorEvent::Type type, int number, int value, int channel, std::uint16_t id)
{
    VantorEvent e (type, (std::uint8_t) number, (std::uint8_t) value, (std::uint8_t) channel);
    e.setEventId (id);
    return e;
}

} // namespace vantor::test

#pragma once

// The control nodes as plain objects for the tests: a node of the
// multi-parameter family (or voice_bang) whose output holder logs every
// value it sends, parameters set by name through the node's own
// declarations (so that each reaches the setter its index binds), and a
// voice handler the test moves between voices.

#include "nodes/control/MultiParameter.h"
#include "nodes/control/VoiceBang.h"
#include "tests/nodes/envelope/EnvelopeTestSupport.h"

#include <memory>
#include <vector>

namespace nodalis::test
{

using holder = parameter::dynamic_base_holder;

template <int NV, typename T>
using Multi = control::multi_parameter<NV, holder, T>;

// What a table of cases does with a probe of any node type.
struct AnyControlProbe
{
    virtual ~AnyControlProbe() = default;
    virtual void set (const juce::String& name, double v) = 0;
    virtual void block (int numSamples = 64, int voice = -1) = 0;
    virtual void reset() = 0;
    virtual std::vector<double> take() = 0;
};

template <typename Node>
struct ControlProbe : public AnyControlProbe
{
    ControlProbe() : node (std::make_unique<Node>())
    {
        node->createParameters (declarations);
        node->getParameter().setConnection (nullptr, new OutputLog::Target (log, 0));
        log.entries.clear();
    }

    // Prepared with the probe's handler (polyphonic: it renders voices).
    void prepare (bool polyphonic = true)
    {
        handler.enabled = polyphonic ? 1 : 0;
        node->prepare ({ 44100.0, 64, 1, &handler });
    }

    void set (const juce::String& name, double v) override
    {
        for (const auto& d : declarations)
        {
            if (d.getId() == name)
            {
                d.callback.call (v);
                return;
            }
        }

        ADD_FAILURE() << "no parameter " << name;
    }

    // A block of numSamples (or one frame) in the voice (-1: none renders).
    void block (int numSamples = 64, int voice = -1) override
    {
        handler.voiceIndex = voice;
        float samples[4096] = {};
        float* channels[1] = { samples };
        ProcessData d;
        d.channels = channels;
        d.numChannels = 1;
        d.numSamples = numSamples;

        if constexpr (callbacks::traits::hasProcess<Node>::value)
            node->process (d);

        handler.voiceIndex = -1;
    }

    void frame (int voice = -1)
    {
        handler.voiceIndex = voice;
        std::array<float, 1> f { 0.0f };

        if constexpr (hasFrameRoutine<Node, 1>)
            node->processFrame (f);

        handler.voiceIndex = -1;
    }

    // The table's reset slot (OpaqueNode::prepare runs it after prepare).
    void reset() override
    {
        if constexpr (callbacks::traits::hasReset<Node>::value)
            node->reset();
    }

    // The values sent since the last call.
    std::vector<double> take() override
    {
        std::vector<double> values;

        for (const auto& e : log.entries)
            values.push_back (e.second);

        log.entries.clear();
        return values;
    }

    NodeTypeRegistry::Holder registry;
    VoiceHandler handler { true };
    OutputLog log;
    std::unique_ptr<Node> node;
    ParameterDataList declarations;
};

template <typename Node>
std::unique_ptr<AnyControlProbe> makeProbe()
{
    return std::make_unique<ControlProbe<Node>>();
}

} // namespace nodalis::test

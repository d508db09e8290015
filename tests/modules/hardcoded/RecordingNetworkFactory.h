#pragma once

// A compiled-network factory for tests: each network it lists fills an
// opaque node with a recorder object whose callbacks write what they were
// called with into a shared log (preparations, resets, blocks, events with
// the voice that was set, data bindings, parameter values), and whose block
// multiplies every sample by its first parameter and adds its second (a
// modulator network, given zeroes, writes the second as its value). The product has no factory; the network
// hosts take this one through setFactory.

#include "frontend/events/VantorEvent.h"
#include "nodes/core/DllFactory.h"
#include "nodes/core/OpaqueNode.h"
#include "nodes/core/PerVoiceData.h"
#include "ui/data/ExternalData.h"

#include <array>
#include <memory>
#include <new>
#include <vector>

namespace vantor::test
{

struct NetworkLog
{
    struct Event
    {
        int voice;
        VantorEvent event;
    };

    struct Binding
    {
        ostrin::ExternalData::DataType type;
        int index;
        int numSamples;
    };

    std::vector<nodalis::PrepareSpecs> prepares;
    std::vector<int> resets;         // the voice set at each reset
    std::vector<int> blockChannels;  // the channel count of each block
    std::vector<int> blockSizes;     // the sample count of each block
    std::vector<Event> events;
    std::vector<Binding> bindings;
    std::vector<std::pair<int, double>> parameterCalls;
    std::vector<bool> polyphonyWishes;
    std::vector<std::pair<bool, int>> runtimeTargets; // (connect, the source's hash)
    int deinitialised = 0;

    void clear() { *this = NetworkLog(); }
};

struct RecordingNetworkDescription
{
    struct Parameter
    {
        const char* name;
        float min, max, step, skew, defaultValue;
    };

    juce::String id;
    int numChannels = 2;
    std::array<int, 5> numDataObjects {};
    std::vector<Parameter> parameters { { "Gain", 0.0f, 1.0f, 0.01f, 1.0f, 0.5f } };
    bool hasTail = true;
    bool canBeSuspended = false;
    bool initialises = true;
};

class RecordingNetworkFactory : public nodalis::dll::FactoryBase
{
public:
    RecordingNetworkFactory (NetworkLog& l, std::vector<RecordingNetworkDescription> networkList) : log (l), networks (std::move (networkList)) {}

    int getNumNodes() const override { return (int) networks.size(); }

    juce::String getId (int index) const override
    {
        return juce::isPositiveAndBelow (index, getNumNodes()) ? networks[(size_t) index].id : juce::String();
    }

    bool initOpaqueNode (nodalis::OpaqueNode* n, int index, bool polyphonicIfPossible) override
    {
        log.polyphonyWishes.push_back (polyphonicIfPossible);
        const auto& network = networks[(size_t) index];

        if (! network.initialises)
            return false;

        n->allocateObjectSize (sizeof (Recorder));
        auto* r = new (n->getObjectPtr()) Recorder { &log };

        n->prepareFunc = [] (void* o, nodalis::PrepareSpecs* s) { auto* r = static_cast<Recorder*> (o); r->handler = s->voiceHandler; r->log->prepares.push_back (*s); };
        n->resetFunc = [] (void* o) { auto* r = static_cast<Recorder*> (o); r->log->resets.push_back (r->voice()); };
        n->processFunc = [] (void* o, nodalis::ProcessData* d)
        {
            auto* r = static_cast<Recorder*> (o);
            r->log->blockChannels.push_back (d->numChannels);
            r->log->blockSizes.push_back (d->numSamples);

            for (int c = 0; c < d->numChannels; ++c)
                for (int i = 0; i < d->numSamples; ++i)
                    d->channels[c][i] = d->channels[c][i] * r->gain + r->offset;
        };
        n->eventFunc = [] (void* o, VantorEvent& e) { auto* r = static_cast<Recorder*> (o); r->log->events.push_back ({ r->voice(), e }); };
        n->externalDataFunc = [] (void* o, const ostrin::ExternalData& d, int i) { static_cast<Recorder*> (o)->log->bindings.push_back ({ d.dataType, i, d.numSamples }); };
        n->destructFunc = [] (void* o) { static_cast<Recorder*> (o)->~Recorder(); };
        n->runtimeTargetFunc = [] (void* o, bool connect, const vantor::runtime_target::connection& c)
        {
            static_cast<Recorder*> (o)->log->runtimeTargets.push_back ({ connect, c.getRuntimeHash() });
        };

        nodalis::ParameterDataList parameters;

        for (size_t i = 0; i < network.parameters.size(); ++i)
        {
            const auto& p = network.parameters[i];
            nodalis::ParameterData d (p.name);
            d.index = (int) i;
            d.min = p.min;
            d.max = p.max;
            d.interval = p.step;
            d.skew = p.skew;
            d.defaultValue = p.defaultValue;
            d.callback = { r, i == 0 ? &Recorder::setGain : &Recorder::setOther };
            parameters.add (d);
        }

        n->createParameters (parameters);
        n->numDataObjects = network.numDataObjects;
        n->numChannels = network.numChannels;
        n->hasTail = network.hasTail;
        n->canBeSuspended = network.canBeSuspended;
        n->setPolyphonic (polyphonicIfPossible);
        n->description = network.id;
        return true;
    }

    void deinitOpaqueNode (nodalis::OpaqueNode* n) override
    {
        ++log.deinitialised;
        n->destructObject();
    }

    // The recorder object of a node this factory filled.
    struct Recorder
    {
        NetworkLog* log;
        nodalis::VoiceHandler* handler = nullptr;
        float gain = 1.0f;
        float offset = 0.0f;

        int voice() const { return handler != nullptr ? handler->voiceIndex.load() : -2; }

        static void setGain (void* o, double v)
        {
            auto* r = static_cast<Recorder*> (o);
            r->gain = (float) v;
            r->log->parameterCalls.push_back ({ 0, v });
        }

        static void setOther (void* o, double v)
        {
            auto* r = static_cast<Recorder*> (o);
            r->offset = (float) v;
            r->log->parameterCalls.push_back ({ 1, v });
        }
    };

private:
    NetworkLog& log;
    std::vector<RecordingNetworkDescription> networks;
};

} // namespace vantor::test

/*
 * Puts a precompiled node in place of a network's own graph and moves parameter values between the
 * two when the choice changes. A successful init has to come first, since the forwarding calls do
 * nothing until active is set. The enabled flag is only published here: process, reset and the
 * others don't test it, so choosing between graph and compiled node is up to the caller.
 */
#include "nodes/network/project/ProjectNodeHolder.h"
#include "nodes/core/DllFactory.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/NodeProfiler.h"

#include <cmath>

namespace nodalis
{

DspNetwork::ProjectNodeHolder::ProjectNodeHolder (DspNetwork& n) : network (n)
{
    for (auto& v : cache)
        v.store (0.0f, std::memory_order_relaxed);
}

DspNetwork::ProjectNodeHolder::~ProjectNodeHolder()
{
    enabled.store (false, std::memory_order_release);

    // A failed fill was already undone in init, which left active false, so the node isn't emptied
    // twice.
    if (active && library != nullptr)
        library->deinitOpaqueNode (&node);
}

juce::Identifier DspNetwork::ProjectNodeHolder::getParameterId (int index) const
{
    return network.getParameterHandler().getParameterId (index);
}

int DspNetwork::ProjectNodeHolder::getParameterIndexForIdentifier (const juce::Identifier& id) const
{
    return network.getParameterHandler().getParameterIndexForIdentifier (id);
}

int DspNetwork::ProjectNodeHolder::getNumParameters() const
{
    // A count of 0 while inactive also makes setParameter reject every index.
    return active ? node.getNumParameters() : 0;
}

void DspNetwork::ProjectNodeHolder::setParameter (int index, float newValue)
{
    if (index < 0 || index >= getNumParameters())
        return;

    // The cache holds the first values only; the compiled node still hears
    // of every one.
    if (index < numCachedParameters)
        cache[(size_t) index].store (newValue, std::memory_order_relaxed);

    // Runs on the caller's thread and doesn't depend on enabled, which lets setEnabled load the
    // values before the switch.
    node.getParameters().getReference (index).callback.call ((double) newValue);
}

float DspNetwork::ProjectNodeHolder::getParameter (int index) const
{
    if (index < 0 || index >= numCachedParameters)
        return 0.0f;

    // This is the last value written through setParameter, not one read from the node, so it is 0
    // until a first write.
    return cache[(size_t) index].load (std::memory_order_relaxed);
}

void DspNetwork::ProjectNodeHolder::init (dll::FactoryBase& lib)
{
    if (active)
        return;

    const auto id = network.getValueTree()[PropertyIds::ID].toString();

    for (int i = 0; i < lib.getNumNodes(); ++i)
    {
        if (lib.getId (i) != id)
            continue;

        library = &lib;
        active = lib.initOpaqueNode (&node, i, network.isPolyphonic());

        if (! active)
            lib.deinitOpaqueNode (&node);

        // The first matching id ends the search, even when its fill failed.
        return;
    }
}

void DspNetwork::ProjectNodeHolder::setEnabled (bool shouldBeEnabled)
{
    if (! active || shouldBeEnabled == isEnabled())
        return;

    if (shouldBeEnabled)
    {
        const auto& specs = network.getCurrentSpecs();

        if (specs.numChannels > 0 && specs.sampleRate > 0.0 && specs.blockSize > 0)
            prepare (specs);

        auto& source = network.getParameterHandler();

        // The counts can differ: with 5 parameters in the handler and 3 in the node, only 0 to 2
        // are copied.
        for (int i = 0; i < juce::jmin (source.getNumParameters(), getNumParameters()); ++i)
            setParameter (i, source.getParameter (i));

        // Stored last with release order, so a thread that sees true through isEnabled also sees
        // the preparation and cached values written before it.
        enabled.store (true, std::memory_order_release);
        return;
    }

    enabled.store (false, std::memory_order_release);

    auto& target = network.getParameterHandler();

    for (int i = 0; i < juce::jmin (target.getNumParameters(), getNumParameters()); ++i)
        target.setParameter (i, getParameter (i));
}

void DspNetwork::ProjectNodeHolder::prepare (PrepareSpecs specs)
{
    if (active)
        node.prepare (specs);
}

void DspNetwork::ProjectNodeHolder::process (ProcessData& data)
{
    if (! active)
        return;

    // Lives until the end of the scope, so it spans the process call below.
    const NodeProfiler profiler (network.getRootNode(), data.numSamples);
    node.process (data);
}

void DspNetwork::ProjectNodeHolder::reset()
{
    if (active)
        node.reset();
}

void DspNetwork::ProjectNodeHolder::handleEvent (vantor::VantorEvent& e)
{
    if (active)
        node.handleEvent (e);
}

bool DspNetwork::ProjectNodeHolder::handleModulation (double& value)
{
    // Without an active node, value stays untouched.
    return active && node.handleModulation (value);
}

void DspNetwork::ProjectNodeHolder::setExternalData (const ostrin::ExternalData& data, int index)
{
    if (active)
        node.setExternalData (data, index);
}

} // namespace nodalis

/*
 * Measures how long a node's scope takes, from constructor to destructor, and feeds the result
 * into the node's running average while its network has profiling enabled. The move helpers mark a
 * node for the length of a scope so that listeners can tell a move from a removal.
 */
#include "nodes/network/NodeProfiler.h"
#include "nodes/network/DspNetwork.h"

namespace nodalis
{

namespace
{
std::atomic<NodeProfiler::Clock> clock { nullptr };

double now() noexcept
{
    if (auto c = clock.load (std::memory_order_relaxed))
        return c();

    return juce::Time::getMillisecondCounterHiRes();
}

bool isProfiling (const NodeBase* node)
{
    auto* n = node != nullptr ? node->getRootNetwork() : nullptr;
    return n != nullptr && n->isCpuProfilingEnabled();
}
} // namespace

// The switch is read once, so toggling it within the scope cannot pair an end time with a start
// that was never taken. Enabled also implies a node, which the destructor relies on.
NodeProfiler::NodeProfiler (NodeBase* n, int blockLength) noexcept
    : node (n), enabled (isProfiling (n)), numSamples (blockLength)
{
    if (enabled)
        start = now();
}

void NodeProfiler::setClock (Clock c) noexcept
{
    clock.store (c, std::memory_order_relaxed);
}

NodeProfiler::~NodeProfiler()
{
    if (! enabled)
        return;

    const auto elapsed = now() - start;
    auto* cpu = node->getCpuUsagePointer();
    const auto average = smooth (cpu->load (std::memory_order_relaxed), elapsed);
    cpu->store (average, std::memory_order_relaxed);
    node->setProfilingResult (average, numSamples);
}

// Remembers the earlier state so that scopes nest: an inner one leaves the node marked as moving.
ScopedMoveFlag::ScopedMoveFlag (NodeBase* n) noexcept
    : node (n), previous (n != nullptr && n->isMoving())
{
    if (node != nullptr)
        node->setMoving (true);
}

ScopedMoveFlag::~ScopedMoveFlag()
{
    if (node != nullptr)
        node->setMoving (previous);
}

bool isBeingMoved (const NodeBase* node)
{
    // The flag is set on the moved node only, so nested nodes find it by walking up their parents.
    for (auto* n = node; n != nullptr; n = n->getParentNode())
        if (n->isMoving())
            return true;

    return false;
}

} // namespace nodalis

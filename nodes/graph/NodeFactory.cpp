/*
 * Resolves a node tree's path to a registration in one library and runs its callback, which builds
 * the node. The network is held weakly, so a callback gets null once it is gone. The container and
 * project libraries fill their lists in their constructors, before a lookup can reach them.
 */
#include "nodes/graph/NodeFactory.h"
#include "nodes/containers/ContainerLibrary.h"
#include "nodes/network/DspNetwork.h"

#include <atomic>

namespace nodalis
{

NodeFactory::NodeFactory (DspNetwork* n)
    : network (n)
{
}

NodeFactory::~NodeFactory()
{
    // Weak references read null from here on, before the lists are destroyed.
    masterReference.clear();
}

void NodeFactory::setNetworkToUse (DspNetwork* n)
{
    network = n;
}

NodeBase* NodeFactory::createNode (juce::ValueTree nodeTree, bool createPolyIfAvailable) const
{
    const auto path = nodeTree["FactoryPath"].toString();
    const auto libraryPart = path.upToFirstOccurrenceOf (".", false, false);

    // Emptiness is tested first because a juce::Identifier must not be built from an empty string.
    if (libraryPart.isEmpty() || juce::Identifier (libraryPart) != getId())
        return nullptr;

    const auto nodePart = path.fromFirstOccurrenceOf (".", false, false);

    if (nodePart.isEmpty())
        return nullptr;

    const juce::Identifier nodeId (nodePart);

    // True means the id was found, not that a node was made: a matching polyphonic entry that
    // yields null does not fall back to the single-voice list. Among duplicate ids the first wins.
    auto search = [&] (const ItemList& list, NodeBase*& result)
    {
        for (const auto& item : list)
        {
            if (item.id == nodeId)
            {
                result = item.cb ? item.cb (network.get(), nodeTree) : nullptr;
                return true;
            }
        }

        return false;
    };

    NodeBase* result = nullptr;

    if (createPolyIfAvailable && search (polyNodes, result))
        return result;

    search (monoNodes, result);
    return result;
}

juce::StringArray NodeFactory::getModuleList() const
{
    juce::StringArray list;
    const auto prefix = getId().toString() + ".";

    for (const auto& item : monoNodes)
        list.add (prefix + item.id.toString());

    return list;
}

NodeContainerFactory::NodeContainerFactory (DspNetwork* network) : NodeFactory (network)
{
    registerContainerTypes (*this);
}

juce::Identifier NodeContainerFactory::getId() const
{
    static const juce::Identifier id ("container");
    return id;
}

} // namespace nodalis

namespace vantor
{

namespace
{
std::atomic<nodalis::dll::FactoryBase*> hostFactory { nullptr };
}

FrontendHostFactory::FrontendHostFactory (nodalis::DspNetwork* network) : NodeFactory (network)
{
    // Read once here, so a host factory set later reaches only libraries constructed afterwards.
    if (auto* f = getHostFactory())
        registerProjectNodes (*this, *f);
}

void FrontendHostFactory::setHostFactory (nodalis::dll::FactoryBase* factory) noexcept
{
    // Pairs with the acquire load: a thread that sees the pointer also sees what was written to
    // the factory before this store.
    hostFactory.store (factory, std::memory_order_release);
}

nodalis::dll::FactoryBase* FrontendHostFactory::getHostFactory() noexcept
{
    return hostFactory.load (std::memory_order_acquire);
}

juce::Identifier FrontendHostFactory::getId() const
{
    static const juce::Identifier id ("project");
    return id;
}

} // namespace vantor

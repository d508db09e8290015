// The creation callbacks of the "project" library (vantor::FrontendHostFactory):
// one per entry of the host factory, under the entry's id.
//
// An entry with a stored-network text builds a node that runs that network
// (EmbeddedNetwork.h): a modulation node when the record says the network
// has a modulation output, else a plain one. The text is Base64 of a zstd
// frame (no dictionary) of a binary "Network" tree; it is decoded through
// the checked reader, so a damaged text (bad Base64, nothing after
// decoding, a truncated frame, a frame that states more than the expander
// accepts, a tree the reader refuses, anything but a "Network" tree) gives
// an invalid tree: the node is still built, its inner network has no root
// and the node records error 8 ("Initialisation error"), again at every
// preparation, so the network leaves its blocks alone.
//
// An entry without text is a compiled node: a modulation node for wrapper
// kind 1, else a plain one, which the host factory fills (with the
// network's polyphony flag) and empties again when it goes; it then takes
// its declared parameters and connects to the run-time targets. A fill that
// fails builds no node.
//
// Threads: the thread that builds the network.

#include "nodes/network/project/EmbeddedNetwork.h"
#include "nodes/core/DllFactory.h"
#include "nodes/graph/InterpretedNode.h"
#include "nodes/network/NetworkIds.h"
#include "core/compression/ValueTreeReader.h"
#include "core/compression/ZCompressor.h"

#include <memory>

namespace vantor
{

namespace
{
namespace ids = nodalis::PropertyIds;

juce::ValueTree decodeStoredNetwork (const juce::String& text)
{
    juce::MemoryBlock frame;

    // The text cannot state more bytes than the expander takes as a frame.
    if (! ValueTreeReader::fromBase64 (text, frame, (size_t) zstd::maxExpandedSize) || frame.isEmpty())
        return {};

    juce::MemoryBlock bytes;

    try
    {
        zstd::ZCompressor<zstd::NoDictionaryProvider<void>> compressor;
        bytes = compressor.decompressBlock (frame);
    }
    catch (const juce::String&)
    {
        return {};
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }

    auto tree = ValueTreeReader::read (bytes);
    return tree.hasType (ids::Network) ? tree : juce::ValueTree();
}

template <typename NodeType>
nodalis::NodeBase* createCompiledNode (nodalis::DspNetwork* network, juce::ValueTree nodeTree,
                                       nodalis::dll::FactoryBase& hostFactory, int index)
{
    std::unique_ptr<NodeType> node (new NodeType (network, nodeTree));

    if (! hostFactory.initOpaqueNode (&node->getOpaqueNode(), index, network->isPolyphonic()))
    {
        hostFactory.deinitOpaqueNode (&node->getOpaqueNode());
        return nullptr;
    }

    node->setHostFactory (&hostFactory);
    node->initialise();
    node->postInit();
    node->setExtraComponentFunction ([] (void*, PooledUIUpdater*) -> juce::Component* { return nullptr; });
    node->connectToRuntimeTargets (true);
    return node.release();
}

nodalis::NodeBase* createProjectNode (nodalis::dll::FactoryBase& hostFactory, int index, nodalis::DspNetwork* network,
                                      juce::ValueTree nodeTree)
{
    if (network == nullptr)
        return nullptr;

    const auto record = hostFactory.getStoredNetwork (index);

    if (record.text.isNotEmpty())
    {
        const auto embeddedTree = decodeStoredNetwork (record.text);
        auto* node = nodalis::createEmbeddedNetworkNode (network, nodeTree, embeddedTree, record.hasModulationOutput);

        if (node != nullptr && ! embeddedTree.isValid())
            network->getErrorList().addError (node, { 8, 0, 0 });

        return node;
    }

    // The id is asked for as the library's tooling does; only the kind
    // matters here.
    juce::ignoreUnused (hostFactory.getId (index));

    if (hostFactory.getWrapperType (index) == 1)
        return createCompiledNode<nodalis::InterpretedModNode> (network, nodeTree, hostFactory, index);

    return createCompiledNode<nodalis::InterpretedNode> (network, nodeTree, hostFactory, index);
}
} // namespace

void registerProjectNodes (FrontendHostFactory& library, nodalis::dll::FactoryBase& hostFactory)
{
    for (int i = 0; i < hostFactory.getNumNodes(); ++i)
    {
        const auto id = hostFactory.getId (i);

        if (id.isEmpty())
            continue;

        library.monoNodes.add ({ [&hostFactory, i] (nodalis::DspNetwork* n, juce::ValueTree t)
                                 { return createProjectNode (hostFactory, i, n, t); },
                                 juce::Identifier (id) });
    }
}

} // namespace vantor

/*
 * Owns the networks of one module and decides which of them is active. Networks enter through
 * addNetwork, whether getOrCreate builds a new one or restoreNetworks reads them from the module's
 * state, and the newest becomes active. saveNetworks writes the same list back, putting the
 * original reference in place of a network that could not be resolved. Embedded networks sit in a
 * list of their own and are neither saved here nor made active. networkLock guards changes to the
 * main list, the active network and the voice resetter.
 */
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"
#include "core/files/ExpansionResolver.h"
#include "core/files/FileHandlerBase.h"
#include "core/tree/Processor.h"
#include "frontend/controller/MainController.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace nodalis
{

namespace ids = PropertyIds;

DspNetwork::Holder::Holder() = default;

DspNetwork::Holder::~Holder()
{
    // Weak references to this holder go null before the networks are released, so nothing reaches
    // a half-destroyed holder through them.
    masterReference.clear();
    networks.clear();
    activeNetwork = nullptr;
    fallbackNetwork = nullptr;
    voiceResetter = nullptr;
    embeddedNetworks.clear();
}

void DspNetwork::Holder::connectRuntimeTargets()
{
    if (auto* n = getActiveNetwork())
        for (auto* node : n->getNodeList())
            node->connectToRuntimeTargets (true);
}

void DspNetwork::Holder::disconnectRuntimeTargets()
{
    if (auto* n = getActiveNetwork())
        for (auto* node : n->getNodeList())
            node->connectToRuntimeTargets (false);
}

vantor::ProcessorWithScriptingContent* DspNetwork::Holder::getNetworkOwner()
{
    // A cross-cast to another base of the same object: null when the concrete class is not also a
    // scripting processor, so callers have to check the result.
    return dynamic_cast<vantor::ProcessorWithScriptingContent*> (this);
}

juce::ValueTree DspNetwork::Holder::getStoredNetwork (const juce::String& id)
{
    auto* owner = getNetworkOwner();
    auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;

    if (mc == nullptr)
        return {};

    // The current expansion takes precedence over the project. The choice is made before the
    // lookup, so an id that the expansion lacks is not searched for in the project afterwards.
    vantor::FileHandlerBase* handler = nullptr;

    if (auto* resolver = mc->getExpansionResolver())
        handler = resolver->getCurrentExpansion();

    if (handler == nullptr)
        handler = mc->getProjectHandler();

    return handler != nullptr ? handler->getEmbeddedNetwork (id) : juce::ValueTree();
}

DspNetwork* DspNetwork::Holder::addNetwork (const juce::ValueTree& tree)
{
    // Built before the lock is taken, and given the voice resetter before it is published, so the
    // audio thread cannot meet a network that still lacks it. The list keeps the reference; the
    // returned pointer owns nothing.
    DspNetwork::Ptr n (new DspNetwork (getNetworkOwner(), tree, isPolyphonic(), nullptr, this));

    if (auto* resetter = voiceResetter.get())
        n->setVoiceKillerToUse (resetter);

    // The list changes under the network lock, as the active network does.
    vantor::SpinReadWriteLock::ScopedWrite sl (networkLock);
    networks.add (n);
    setActiveNetwork (n.get());
    return n.get();
}

DspNetwork* DspNetwork::Holder::addEmbeddedNetwork (DspNetwork* parent, const juce::ValueTree& networkTree,
                                                    ostrin::ExternalDataHolder* dataHolder)
{
    // Networks whose node went (a script that built its network again) are
    // held by nothing else: they go, so that rebuilding never piles them up.
    for (int i = embeddedNetworks.size(); --i >= 0;)
        if (embeddedNetworks.getObjectPointerUnchecked (i)->getReferenceCount() == 1)
            embeddedNetworks.remove (i);

    // Polyphony follows the parent network, not this holder; without a parent the network is
    // monophonic. The caller must take its own reference to the result before the next call here,
    // as a network held only by this list is removed then.
    DspNetwork::Ptr n (new DspNetwork (getNetworkOwner(), networkTree, parent != nullptr && parent->isPolyphonic(), dataHolder, this));
    n->setParentNetwork (parent);
    embeddedNetworks.add (n);
    return n.get();
}

DspNetwork* DspNetwork::Holder::getOrCreate (const juce::String& id)
{
    for (auto* n : networks)
    {
        if (n->getValueTree()[ids::ID].toString() == id)
        {
            setActiveNetwork (n);
            return n;
        }
    }

    // Builds the smallest tree for a new network: a Network element with one container.chain node
    // as its root, both carrying the requested id. For "synth" a later call finds that ID in the
    // loop above and returns the same network.
    juce::ValueTree tree (ids::Network);
    tree.setProperty (ids::ID, id, nullptr);

    juce::ValueTree rootNode (ids::Node);
    rootNode.setProperty (ids::FactoryPath, "container.chain", nullptr);
    rootNode.setProperty (ids::ID, id, nullptr);
    tree.appendChild (rootNode, nullptr);

    return addNetwork (tree);
}

void DspNetwork::Holder::restoreNetworks (const juce::ValueTree& moduleState)
{
    const auto stored = moduleState.getChildWithName ("Networks");

    // A state without a "Networks" child leaves the present networks alone, while an empty
    // "Networks" child clears them.
    if (! stored.isValid())
        return;

    clearAllNetworks();

    for (const auto& child : stored)
    {
        if (networks.size() >= maxNetworks)
            break;

        if (child.getNumChildren() > 0)
        {
            addNetwork (child.createCopy());
            continue;
        }

        // A reference: the network of that "ID" in the project. Built from a
        // copy, so that two references to one network never share a tree.
        const auto found = getStoredNetwork (child[ids::ID].toString());

        // ValueTree compares identity, not content: this rejects a lookup that hands back the very
        // reference being resolved.
        if (found.isValid() && found != child)
        {
            addNetwork (found.createCopy());
            continue;
        }

        // The network is created even without its content, so it keeps its place and id. The
        // untouched reference is remembered beside it for saveNetworks to write back, so saving
        // does not replace the reference with an empty network.
        auto* n = addNetwork (child.createCopy());
        unresolvedReferences.add ({ n, child.createCopy() });
    }
}

void DspNetwork::Holder::saveNetworks (juce::ValueTree& moduleState) const
{
    if (networks.isEmpty())
        return;

    juce::ValueTree list ("Networks");

    for (auto* n : networks)
    {
        juce::ValueTree copy;

        for (const auto& r : unresolvedReferences)
            if (r.first.get() == n)
                copy = r.second.createCopy();

        // Copies are needed because a ValueTree can have only one parent, and the live tree must
        // stay with its network.
        list.appendChild (copy.isValid() ? copy : n->getValueTree().createCopy(), nullptr);
    }

    moduleState.appendChild (list, nullptr);
}

juce::StringArray DspNetwork::Holder::getIdList() const
{
    juce::StringArray list;

    for (auto* n : networks)
        list.add (n->getValueTree()[ids::ID].toString());

    return list;
}

float DspNetwork::Holder::getCurrentParameter (vantor::ScriptParameterHandler* contentHandler, int index)
{
    return withCurrentParameterHandler (contentHandler, [index] (vantor::ScriptParameterHandler& h) { return h.getParameter (index); }, 0.0f);
}

void DspNetwork::Holder::setCurrentParameter (vantor::ScriptParameterHandler* contentHandler, int index, float newValue)
{
    withCurrentParameterHandler (contentHandler, [index, newValue] (vantor::ScriptParameterHandler& h)
    {
        // The handler's setter yields nothing, so true merely gives the lambda a result of the
        // same type as the fallback; it is discarded.
        h.setParameter (index, newValue);
        return true;
    }, false);
}

juce::Identifier DspNetwork::Holder::getCurrentParameterId (vantor::ScriptParameterHandler* contentHandler, int index)
{
    return withCurrentParameterHandler (contentHandler, [index] (vantor::ScriptParameterHandler& h) { return h.getParameterId (index); },
                                        juce::Identifier());
}

int DspNetwork::Holder::getCurrentParameterIndex (vantor::ScriptParameterHandler* contentHandler, const juce::Identifier& id)
{
    return withCurrentParameterHandler (contentHandler, [&id] (vantor::ScriptParameterHandler& h) { return h.getParameterIndexForIdentifier (id); },
                                        -1);
}

int DspNetwork::Holder::getNumCurrentParameters (vantor::ScriptParameterHandler* contentHandler)
{
    return withCurrentParameterHandler (contentHandler, [] (vantor::ScriptParameterHandler& h) { return h.getNumParameters(); }, 0);
}

void DspNetwork::Holder::setVoiceKillerToUse (ostrin::Types::VoiceResetter* resetter)
{
    if (! isPolyphonic())
        return;

    // The audio thread reads both references under a try of this lock (voice
    // starts and the network's voice resets): they change under its write
    // side, never while a block uses them.
    vantor::SpinReadWriteLock::ScopedWrite sl (networkLock);
    voiceResetter = resetter;

    if (auto* n = getActiveNetwork())
        n->setVoiceKillerToUse (resetter);
}

void DspNetwork::Holder::reportNetworkErrors()
{
    auto* n = getActiveNetwork();
    const auto text = n != nullptr && n->getErrorList().hasErrors() ? n->getErrorList().getErrorMessageForNode (nullptr)
                                                                     : juce::String();

    {
        const std::lock_guard<std::mutex> sl (reportLock);

        // Writes a text only when it differs from the previous one. An empty text is remembered
        // too, so the sequence "A", "A", "", "A" prints twice: the error shows again once it has
        // been away.
        if (text == lastReportedError)
            return;

        lastReportedError = text;
    }

    auto* owner = getNetworkOwner();

    if (auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr; mc != nullptr && text.isNotEmpty())
        mc->writeToConsole (text, 1, dynamic_cast<const vantor::Processor*> (this));
}

DspNetwork* DspNetwork::Holder::getActiveOrFallbackNetwork() const
{
    if (auto* n = activeNetwork.get())
        return n;

    return fallbackNetwork.get();
}

void DspNetwork::Holder::setActiveNetwork (DspNetwork* n)
{
    vantor::SpinReadWriteLock::ScopedWrite sl (networkLock);
    activeNetwork = n;
}

void DspNetwork::Holder::clearAllNetworks()
{
    juce::ReferenceCountedArray<DspNetwork> leaving;

    {
        vantor::SpinReadWriteLock::ScopedWrite sl (networkLock);
        // The swap empties the list under the lock, but the references are dropped when leaving
        // goes out of scope, after the lock is released. Destroying networks therefore never holds
        // up a thread waiting for networkLock. A network referenced elsewhere lives on.
        leaving.swapWith (networks);
        activeNetwork = nullptr;
    }

    unresolvedReferences.clear();
}

} // namespace nodalis

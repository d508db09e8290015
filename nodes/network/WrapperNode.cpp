/*
 * Connects a wrapped object to the node system: its declared parameters become Parameter objects
 * bound to stored trees, its view is built from the object's address, and its outputs are linked
 * to other nodes' parameters. For a modulation source, a connection is first stored in the tree;
 * rebuildCallback then turns the stored connections into one callback chain and gives it to the
 * output holder. That last step waits for the first prepare, which opens the gate and runs the
 * rebuild itself.
 */
#include "nodes/network/WrapperNode.h"
#include "nodes/editor/NodeComponent.h"
#include "nodes/editor/SpecialNodeComponents.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/graph/NodalisExtraComponent.h"
#include "core/compression/ValueTreeReader.h"
#include "frontend/controller/MainController.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nodalis
{

namespace ids = PropertyIds;

//==============================================================================
WrapperNode::WrapperNode (DspNetwork* n, juce::ValueTree nodeTree)
    : NodeBase (n, nodeTree)
{
}

WrapperNode::~WrapperNode() = default;

void WrapperNode::initParameterData (const ParameterDataList& declarations)
{
    auto parameterTree = getParameterTree();

    // A new node has no stored trees yet, which is not an error, so the comparison is skipped.
    // With stored trees, a list that is too short also counts as a mismatch: getChild past the end
    // gives an invalid tree, whose id reads as empty text.
    if (parameterTree.getNumChildren() > 0)
    {
        juce::String message;

        for (int i = 0; i < declarations.size(); ++i)
        {
            const auto storedId = parameterTree.getChild (i)[ids::ID].toString();

            if (storedId == declarations.getReference (i).getId())
                continue;

            // Built at the first mismatch only, since it names both complete lists. With A, B
            // declared and B, A stored, index 0 builds the text and index 1 reuses it.
            if (message.isEmpty())
            {
                message << "Error when loading " << getId() << ": Wrong parameter list in XML data:  \n> ";

                for (auto c : parameterTree)
                    message << "`" << c[ids::ID].toString() << "`, ";

                message << "  \nExpected parameter list:  \n> ";

                for (const auto& d : declarations)
                    message << "`" << d.getId() << "`, ";
            }

            // The node keeps one entry: every differing index records the
            // same text again.
            if (auto* network = getRootNetwork())
                network->getErrorList().addError (this, { 8, 0, 0 }, message);
        }
    }

    for (const auto& d : declarations)
    {
        auto tree = parameterTree.getChildWithProperty (ids::ID, d.getId());

        if (! tree.isValid())
        {
            tree = d.createValueTree();
            parameterTree.appendChild (tree, getUndoManager());
        }

        auto* p = new Parameter (this, tree);
        p->valueNames = d.valueNames;
        p->declaration = Parameter::Declaration { d.min, d.max, d.defaultValue };
        p->setDynamicParameter (new parameter::dynamic_base (d.callback));
        addParameter (p);
    }
}

juce::Component* WrapperNode::createExtraComponent()
{
    if (! extraComponentFunction)
        return nullptr;

    // Stays null when the node has no network or the network has no main controller, so the
    // component function has to cope with a null updater.
    vantor::PooledUIUpdater* updater = nullptr;

    if (auto* n = getRootNetwork())
        if (auto* mc = n->getMainController())
            updater = mc->getGlobalUIUpdater();

    // The cast to char makes uiOffset count bytes. A null object is passed on as null, not as null
    // plus the offset, so the function can still test for it.
    auto* object = static_cast<char*> (getWrappedObject());
    auto* c = extraComponentFunction (object != nullptr ? object + uiOffset : nullptr, updater);

    // A view of the node itself (the curve views) gets this node: its
    // factory only sees the object.
    if (auto* view = dynamic_cast<NodalisExtraComponent<NodeBase>*> (c))
        if (view->getObject() == nullptr)
            view->setObject (this);

    return c;
}

juce::Component* WrapperNode::createComponent()
{
    auto* c = new DefaultParameterNodeComponent (this);
    c->setExtraComponent (createExtraComponent());
    return c;
}

juce::Rectangle<int> WrapperNode::getPositionInCanvas (juce::Point<int> topLeft) const
{
    return computeDisplayBounds (NodeComponent::getParameterLayoutBounds (*this, topLeft));
}

juce::Rectangle<int> WrapperNode::getExtraComponentArea() const
{
    // A negative width means not measured yet. The component is built once just to read its size
    // and is deleted at the end of this block; one of 200 x 50 gives an area of 200 x 60. The
    // result is kept, even when it is zero, so the component function has to be set before the
    // first call.
    if (cachedExtraWidth < 0)
    {
        std::unique_ptr<juce::Component> c (const_cast<WrapperNode*> (this)->createExtraComponent());
        cachedExtraWidth = c != nullptr ? c->getWidth() : 0;
        cachedExtraHeight = c != nullptr ? c->getHeight() + 10 : 0;
    }

    return { 0, 0, cachedExtraWidth, cachedExtraHeight };
}

juce::var WrapperNode::addModulationConnection (const juce::var& source, Parameter* target)
{
    if (target == nullptr || target->getNode() == nullptr)
        return {};

    // An output index that does not exist, such as the fallback -1, makes getChild return an
    // invalid tree. The remaining lookups then stay invalid too, and no connection is created
    // below.
    const auto index = vantor::ValueTreeReader::toInt (source, -1);
    auto connections = data.getChildWithName (ids::SwitchTargets).getChild (index).getChildWithName (ids::Connections);

    auto* n = getRootNetwork();
    juce::ValueTree c;

    if (connections.isValid())
        c = getOrCreateConnection (connections, target->getNode()->getValueTree()[ids::ID].toString(),
                                   target->getTreeWithValue()[ids::ID].toString(), getUndoManager());

    return juce::var (new ConnectionBase (n, c));
}

void WrapperNode::setExtraComponentFunction (ExtraComponentFunction f, int editorDataOffset)
{
    extraComponentFunction = std::move (f);
    uiOffset = editorDataOffset;
}

//==============================================================================
namespace
{
// Takes everything as arguments because the constructor calls it while its second base class is
// still waiting for the tree.
juce::ValueTree modulationTargetsOf (DspNetwork* n, juce::ValueTree nodeTree)
{
    return nodeTree.getOrCreateChildWithName (ids::ModulationTargets, n != nullptr ? n->getUndoManager() : nullptr);
}
} // namespace

ModulationSourceNode::ModulationSourceNode (DspNetwork* n, juce::ValueTree nodeTree)
    : WrapperNode (n, nodeTree),
      ConnectionSourceManager (n, modulationTargetsOf (n, nodeTree))
{
    // Started once both bases exist. A rebuild that arrives during construction ends at the
    // prepareCalled test, before it could reach the pure virtual hasNormalisedOutput.
    initConnectionSourceListener();
}

ModulationSourceNode::~ModulationSourceNode() = default;

juce::ValueTree ModulationSourceNode::getModulationTargetTree()
{
    return modulationTargetsOf (getRootNetwork(), data);
}

void ModulationSourceNode::prepare (PrepareSpecs specs)
{
    NodeBase::prepare (specs);
    // Must be set before the rebuild, which otherwise returns at once.
    prepareCalled = true;
    rebuildCallback();
}

juce::var ModulationSourceNode::addModulationConnection (const juce::var& source, Parameter* target)
{
    if (data.getChildWithName (ids::SwitchTargets).isValid())
        return WrapperNode::addModulationConnection (source, target);

    return addTarget (target);
}

void ModulationSourceNode::rebuildCallback()
{
    if (! prepareCalled)
        return;

    auto* holder = getModulationOutput();

    if (holder == nullptr)
        return;

    // Not created here: a node whose outputs are "SwitchTargets" removed
    // its "ModulationTargets" for good (the modulation output then drives
    // nothing).
    auto targets = data.getChildWithName (ids::ModulationTargets);
    auto callback = createChain (this, targets, hasNormalisedOutput());

    // The holder is given the node of the first connection only; further targets are reached
    // through the chain. It stays null when there is no connection or the id finds no node.
    NodeBase* firstTarget = nullptr;

    if (auto* n = getRootNetwork(); n != nullptr && targets.getNumChildren() > 0)
        firstTarget = n->getNodeForId (targets.getChild (0)[ids::NodeId].toString());

    holder->setConnection (firstTarget, callback);
}

} // namespace nodalis

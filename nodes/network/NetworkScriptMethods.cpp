// The script objects of the node graph: the method tables of networks,
// nodes, parameters and connections (filled by their constructors), the
// network's script operations, the connection-descriptor helpers that scripts
// and the graph share and the network's parameter handler.

#include "nodes/network/ConnectionSource.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/NodeContainer.h"
#include "core/compression/ValueTreeReader.h"
#include "frontend/controller/MainController.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/data/VariantBuffer.h"

#include <juce_events/juce_events.h>

#include <optional>

namespace nodalis
{

namespace ids = PropertyIds;

namespace
{
using juce::var;
using vantor::ApiClass;

// Script arguments are untrusted: the checked conversions, never a cast.
double toDouble (const var& v) noexcept { return vantor::ApiHelpers::toDoubleArgument (v); }
int toInt (const var& v) noexcept { return vantor::ApiHelpers::toIntArgument (v); }
bool toBool (const var& v) noexcept { return vantor::ApiHelpers::toBoolArgument (v); }
juce::String toText (const var& v) { return vantor::ValueTreeReader::toText (v); }

// The static_cast carries no check at run time. It holds as long as a method is registered only in
// the table of the class its lambda casts to, as the registerScriptMethods functions below do.
DspNetwork& network (ApiClass* o) noexcept { return *static_cast<DspNetwork*> (o); }
NodeBase& node (ApiClass* o) noexcept { return *static_cast<NodeBase*> (o); }
Parameter& parameterOf (ApiClass* o) noexcept { return *static_cast<Parameter*> (o); }
ConnectionBase& connectionObject (ApiClass* o) noexcept { return *static_cast<ConnectionBase*> (o); }

// Wraps each node as an object var, so the script's array holds a reference to the nodes it lists.
// An empty list gives an empty array, not undefined.
var nodeList (const NodeBase::List& list)
{
    juce::Array<var> a;

    for (auto* n : list)
        a.add (var (n));

    return var (a);
}
} // namespace

//==============================================================================
void DspNetwork::registerScriptMethods()
{
    // r is set after the call, so it stays as it was when processBlock throws its refusal.
    addFunction1 ("processBlock", [] (var& r, ApiClass* o, var a) { network (o).processBlock (a); r = var::undefined(); });
    addFunction2 ("prepareToPlay", [] (var& r, ApiClass* o, var a, var b)
                  { network (o).prepareToPlay (toDouble (a), toDouble (b)); r = var::undefined(); });
    // checkValid gives no result to test: it reports a lost parent, and the lambda does not branch
    // on it.
    addFunction2 ("create", [] (var& r, ApiClass* o, var a, var b)
                  { network (o).checkValid(); r = network (o).create (toText (a), toText (b)); });
    addFunction3 ("createAndAdd", [] (var& r, ApiClass* o, var a, var b, var c)
                  { network (o).checkValid(); r = network (o).createAndAdd (toText (a), toText (b), c); });
    addFunction1 ("get", [] (var& r, ApiClass* o, var a) { network (o).checkValid(); r = network (o).get (a); });
    addFunction1 ("setForwardControlsToParameters", [] (var& r, ApiClass* o, var a)
                  { network (o).checkValid(); network (o).setForwardControlsToParameters (toBool (a)); r = var::undefined(); });
    addFunction1 ("setParameterDataFromJSON", [] (var& r, ApiClass* o, var a) { r = network (o).setParameterDataFromJSON (a); });
    // Takes one argument, ignores it and answers with a void value. The network is not touched.
    addFunction1 ("createTest", [] (var& r, ApiClass*, var) { r = var(); });
    addFunction2 ("clear", [] (var& r, ApiClass* o, var a, var b) { network (o).clear (toBool (a), toBool (b)); r = var::undefined(); });
    addFunction2 ("createFromJSON", [] (var& r, ApiClass* o, var a, var b) { r = network (o).createFromJSON (a, b); });
    addFunction0 ("undo", [] (var& r, ApiClass* o) { r = network (o).undo(); });
}

// Two cases count as a lost parent: the network was made with a holder that is now null, or its
// script processor is gone. A network that never had a holder has hasParentHolder false and passes
// the first test.
void DspNetwork::checkValid() const
{
    if ((hasParentHolder && parentHolder == nullptr) || getScriptProcessor() == nullptr)
    {
        const juce::String text ("Parent of DSP Network is deleted");

        // The main controller can be null here as well, in which case the console line is left
        // out.
        if (auto* mc = const_cast<DspNetwork*> (this)->getMainController())
            mc->writeToConsole (text, 0);

        if (composesMisuseTexts())
            dropMisuseText (text);
    }
}

// Runs the network over the script's own buffers, in place. A first pass checks the whole list, a
// second collects the write pointers, and the loop at the end hands them to process piece by
// piece. Refusals are thrown as a juce::String; a value that is no array returns without an error.
void DspNetwork::processBlock (const juce::var& data)
{
    auto* list = data.getArray();

    if (list == nullptr)
        return;

    // Arrays of fixed size keep the call free of allocation for the channel pointers; the count
    // check in the loop below is what keeps the indices inside them.
    float* channels[maxScriptChannels] = {};
    int numChannels = 0, numSamples = 0;

    // Everything is checked before a sample is touched: a refusal leaves
    // every buffer as it was.
    for (int i = 0; i < list->size(); ++i)
    {
        auto* b = vantor::VariantBuffer::getBuffer (list->getReference (i));

        if (b == nullptr)
            throw juce::String ("processBlock: element " + juce::String (i) + " is not a buffer");

        // Tested before the count goes up, so numChannels cannot grow past the size of channels
        // and piece.
        if (numChannels == maxScriptChannels)
            throw juce::String ("processBlock: more than " + juce::String (maxScriptChannels) + " buffers");

        // The first buffer sets the length for the rest: with 512, 512 and 256 samples the third
        // one is refused.
        if (numChannels == 0)
            numSamples = b->getNumSamples();
        else if (b->getNumSamples() != numSamples)
            throw juce::String ("Buffer mismatch");

        ++numChannels;
    }

    // An empty list skips this check, because numChannels is still 0. It then reaches process
    // once, with no channels and no samples.
    if (numChannels > 0 && numChannels != currentSpecs.numChannels)
        throw juce::String ("processBlock: the network is prepared for " + juce::String (currentSpecs.numChannels)
                            + " channels, not " + juce::String (numChannels));

    // A network that is not its holder's active one may be driven from a script. For the active
    // one this call would run the same nodes from a second thread.
    if (auto* h = getParentHolder(); h != nullptr && h->getActiveNetwork() == this)
        throw juce::String ("processBlock: the module's active network is processed by the audio thread");

    // The pointer is used without a null test because the first pass has already found a buffer in
    // each of these elements.
    for (int i = 0; i < numChannels; ++i)
        channels[i] = vantor::VariantBuffer::getBuffer (list->getReference (i))->getWritePointer();

    // Longer buffers go through in pieces of the prepared block size.
    const auto pieceSize = currentSpecs.blockSize > 0 ? currentSpecs.blockSize : numSamples;
    // With 1200 samples and a prepared block size of 512 the pieces are 512, 512 and 176 samples
    // long. Without a prepared block size the whole length is one piece.
    int offset = 0;

    // The test comes last, so process also runs once for buffers without samples: d.numSamples is
    // 0 and the loop then ends because 0 < 0 is false.
    do
    {
        // The pointers are worked out again from channels for each piece, so nothing that process
        // does to this array carries over to the next one.
        float* piece[maxScriptChannels] = {};

        for (int c = 0; c < numChannels; ++c)
            piece[c] = channels[c] + offset;

        ProcessData d;
        d.channels = piece;
        d.numChannels = numChannels;
        d.numSamples = juce::jmin (pieceSize, numSamples - offset);
        process (d);
        offset += d.numSamples;
    } while (offset < numSamples && pieceSize > 0);
}

// Calls f for each property whose key has the form node.parameter and names an existing parameter.
// Keys without a dot, with an empty half or with unknown names are passed over silently, so one
// bad entry does not stop the others. A value that is no object does nothing.
void DspNetwork::forEachNamedParameter (const juce::var& data,
                                        const std::function<void (Parameter&, const juce::var&)>& f)
{
    auto* obj = data.getDynamicObject();

    if (obj == nullptr)
        return;

    // A copy: f writes trees, whose listeners may run scripts that touch the
    // object.
    const auto properties = obj->getProperties();

    for (const auto& p : properties)
    {
        const auto key = p.name.toString();

        if (! key.containsChar ('.'))
            continue;

        // The split is at the first dot: "osc1.Freq" gives node "osc1" and parameter "Freq", while
        // "a.b.c" gives node "a" and parameter "b.c".
        const auto nodeId = key.upToFirstOccurrenceOf (".", false, false);
        const auto parameterId = key.fromFirstOccurrenceOf (".", false, false);

        // Keys such as ".Freq" or "osc1." end here.
        if (nodeId.isEmpty() || parameterId.isEmpty())
            continue;

        if (auto* n = getNodeForId (nodeId))
            if (auto* parameter = n->getParameterFromName (parameterId))
                f (*parameter, p.value);
    }
}

// Writes the values as they come, without limiting them to the parameter's range, and marks each
// parameter it met as probed. The answer is true even if no key matched.
bool DspNetwork::setParameterDataFromJSON (const juce::var& data)
{
    forEachNamedParameter (data, [this] (Parameter& parameter, const juce::var& value)
    {
        parameter.getTreeWithValue().setProperty (ids::Value, toDouble (value), getUndoManager());
        parameter.probed = true;
    });

    return true;
}

// Differs from setParameterDataFromJSON in two ways: values are limited to the parameter's range,
// and probed is left alone. The answer is true here too, whatever matched.
bool DspNetwork::setParameterValues (const juce::var& values)
{
    forEachNamedParameter (values, [this] (Parameter& parameter, const juce::var& value)
    {
        auto tree = parameter.getTreeWithValue();
        const auto range = ParameterRange::fromValueTree (tree);
        // A range can be stored with its start above its end, and jlimit needs the lower bound
        // first. For start 1 and end 0 the bounds become 0 and 1, so 1.5 is written as 1 and -0.2
        // as 0.
        const auto low = juce::jmin (range.rng.start, range.rng.end), high = juce::jmax (range.rng.start, range.rng.end);
        tree.setProperty (ids::Value, juce::jlimit (low, high, toDouble (value)), getUndoManager());
    });

    return true;
}

// The two steps are independent, but their order matters when both are asked for: nodes taken out
// of the root by the first step have no network above them any more, so the second step finds them
// unused.
void DspNetwork::clear (bool removeNodesFromSignalChain, bool removeUnusedNodes)
{
    if (removeNodesFromSignalChain)
    {
        auto rootTree = data.getChildWithName (ids::Node);

        if (rootTree.isValid())
        {
            auto* um = getUndoManager();
            // The root node itself stays, with its own properties. Its two lists are emptied
            // through the undo manager, so undo can bring the trees back while undo is enabled.
            rootTree.getOrCreateChildWithName (ids::Nodes, um).removeAllChildren (um);
            rootTree.getOrCreateChildWithName (ids::Parameters, um).removeAllChildren (um);
        }
    }

    if (! removeUnusedNodes)
        return;

    // The index moves on only when a node is kept. After a deletion the next node has moved into
    // slot i: when B goes from A, B, C at i = 1, C is looked at next, again with i = 1.
    for (int i = 0; i < nodes.size();)
    {
        auto* n = nodes[i].get();

        // The recursive test looks for a Network tree above the node, so a node inside a detached
        // container counts as unused although it still has a parent.
        if (! n->isActive (true))
        {
            // Nodes are freed where the message thread cannot look at them.
            // The wait for the message thread gives up when the calling
            // thread is asked to stop (the script thread, while the plug-in
            // is deleted on a thread that holds the message thread): the
            // unused nodes then stay and go with the network.
            std::optional<juce::MessageManagerLock> mml;

            // Without a message manager there is no message thread to keep out, and the node is
            // deleted without the lock.
            if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            {
                mml.emplace (juce::Thread::getCurrentThread());

                if (! mml->lockWasGained())
                    return;
            }

            // mml lives until the end of the enclosing block, so the lock is still held while the
            // node is deleted.
            if (deleteIfUnused (n->getId()))
                continue;
        }

        ++i;
    }
}

// Answers false when undo is switched off, without asking the undo manager, and also when there is
// nothing to undo.
bool DspNetwork::undo()
{
    return undoEnabled && undoManager.undo();
}

//==============================================================================
Parameter* DspNetwork::NetworkParameterHandler::getRootParameter (int index) const
{
    // The handler's parameters are those of the root node. This is the common range check of the
    // accessors below: null stands for a missing root as well as for an index outside the list.
    auto* root = network.getRootNode();

    if (root == nullptr || index < 0 || index >= root->getNumParameters())
        return nullptr;

    return root->getParameterFromIndex (index);
}

juce::Identifier DspNetwork::NetworkParameterHandler::getParameterId (int index) const
{
    // A juce::Identifier must not be built from an empty text, so a parameter without an id gets
    // the null Identifier, like an invalid index.
    if (auto* p = getRootParameter (index))
        if (const auto id = p->getId(); id.isNotEmpty())
            return juce::Identifier (id);

    return {};
}

// A linear search in which the first parameter with the id wins; -1 means no root or no match.
int DspNetwork::NetworkParameterHandler::getParameterIndexForIdentifier (const juce::Identifier& id) const
{
    auto* root = network.getRootNode();

    if (root == nullptr)
        return -1;

    for (int i = 0; i < root->getNumParameters(); ++i)
        if (root->getParameterFromIndex (i)->getId() == id.toString())
            return i;

    return -1;
}

int DspNetwork::NetworkParameterHandler::getNumParameters() const
{
    auto* root = network.getRootNode();
    return root != nullptr ? root->getNumParameters() : 0;
}

// An invalid index is ignored without a message.
void DspNetwork::NetworkParameterHandler::setParameter (int index, float newValue)
{
    if (auto* p = getRootParameter (index))
        p->setValueAsync ((double) newValue);
}

float DspNetwork::NetworkParameterHandler::getParameter (int index) const
{
    // The result for an invalid index is 0, which a caller cannot tell from a parameter that
    // stands at 0.
    if (auto* p = getRootParameter (index))
        return (float) p->getValue();

    return 0.0f;
}

// Chooses who receives the script's controls: the network's handler if there is an active or
// fallback network and it forwards controls, otherwise the content's handler exactly as passed in,
// null included.
vantor::ScriptParameterHandler* DspNetwork::Holder::getCurrentParameterHandler (vantor::ScriptParameterHandler* contentHandler)
{
    if (auto* n = getActiveOrFallbackNetwork(); n != nullptr && n->shouldForwardControlsToParameters())
        return &n->getCurrentParameterHandler();

    return contentHandler;
}

//==============================================================================
void NodeBase::registerScriptMethods()
{
    addFunction0 ("reset", [] (var& r, ApiClass* o) { node (o).reset(); r = var::undefined(); });
    addFunction2 ("set", [] (var& r, ApiClass* o, var a, var b) { node (o).set (toText (a), b); r = var::undefined(); });
    addFunction1 ("get", [] (var& r, ApiClass* o, var a)
    {
        node (o).checkParentNetwork();
        const auto id = toText (a);
        // An empty text cannot become an Identifier, so it is answered with a void value before
        // one is built.
        r = id.isNotEmpty() ? node (o).getPropertyValue (juce::Identifier (id)) : var();
    });
    addFunction1 ("setBypassed", [] (var& r, ApiClass* o, var a)
    {
        // The check sits in the script entry because NodeBase::setBypassed leaves it out for the
        // sake of the audio thread.
        node (o).checkParentNetwork();
        node (o).setBypassed (toBool (a));
        r = var::undefined();
    });
    addFunction0 ("isBypassed", [] (var& r, ApiClass* o) { node (o).checkParentNetwork(); r = node (o).isBypassed(); });
    addFunction2 ("setParent", [] (var& r, ApiClass* o, var a, var b) { node (o).setParent (a, toInt (b)); r = var::undefined(); });
    addFunction1 ("getParameter", [] (var& r, ApiClass* o, var a) { r = node (o).getParameter (a); });
    // Scripts name the target first, while addModulationConnection takes the source first. A
    // target that is no Parameter gives a void value, as does a node that keeps the base version
    // of that method.
    addFunction2 ("connectTo", [] (var& r, ApiClass* o, var target, var source)
    {
        if (auto* p = dynamic_cast<Parameter*> (target.getObject()))
            r = node (o).addModulationConnection (source, p);
        else
            r = var();
    });
    addFunction1 ("connectToBypass", [] (var& r, ApiClass* o, var a) { node (o).connectToBypass (a); r = var::undefined(); });
    addFunction3 ("setComplexDataIndex", [] (var& r, ApiClass* o, var a, var b, var c)
                  { r = node (o).setComplexDataIndex (toText (a), toInt (b), toInt (c)); });
    addFunction0 ("getNumParameters", [] (var& r, ApiClass* o) { r = node (o).getNumParameters(); });
    addFunction1 ("getChildNodes", [] (var& r, ApiClass* o, var a) { r = nodeList (node (o).getChildNodes (toBool (a))); });
}

//==============================================================================
void Parameter::registerScriptMethods()
{
    addFunction0 ("getId", [] (var& r, ApiClass* o) { r = parameterOf (o).getId(); });
    addFunction0 ("getValue", [] (var& r, ApiClass* o) { r = parameterOf (o).getValue(); });
    addFunction1 ("addConnectionFrom", [] (var& r, ApiClass* o, var a) { r = parameterOf (o).addConnectionFrom (a); });
    addFunction1 ("setValueAsync", [] (var& r, ApiClass* o, var a) { parameterOf (o).setValueAsync (toDouble (a)); r = var::undefined(); });
    addFunction1 ("setValueSync", [] (var& r, ApiClass* o, var a) { parameterOf (o).setValueSync (toDouble (a)); r = var::undefined(); });
    addFunction2 ("setRangeProperty", [] (var& r, ApiClass* o, var a, var b)
                  { parameterOf (o).setRangeProperty (toText (a), b); r = var::undefined(); });
    addFunction1 ("setRangeFromObject", [] (var& r, ApiClass* o, var a) { parameterOf (o).setRangeFromObject (a); r = var::undefined(); });
    addFunction0 ("getRangeObject", [] (var& r, ApiClass* o) { r = parameterOf (o).getRangeObject(); });
}

//==============================================================================
void ConnectionBase::registerScriptMethods()
{
    addFunction0 ("getTarget", [] (var& r, ApiClass* o)
    {
        const auto t = connectionObject (o).getTarget();
        // A connection without a target answers with an object var that holds a null pointer, so
        // the script gets an empty object reference and not undefined.
        r = t.isObject() ? t : var (static_cast<juce::ReferenceCountedObject*> (nullptr));
    });
    addFunction1 ("getSourceNode", [] (var& r, ApiClass* o, var a) { r = connectionObject (o).getSourceNode (toBool (a)); });
    addFunction0 ("disconnect", [] (var& r, ApiClass* o) { connectionObject (o).disconnect(); r = var::undefined(); });
    addFunction0 ("isConnected", [] (var& r, ApiClass* o) { r = connectionObject (o).isConnected(); });
    addFunction0 ("getConnectionType", [] (var& r, ApiClass* o) { r = connectionObject (o).getConnectionType(); });
    addFunction0 ("getUpdateRate", [] (var& r, ApiClass* o) { r = connectionObject (o).getUpdateRate(); });
}

//==============================================================================
namespace connection
{
juce::var createConnectionInfo (const juce::String& nodeId, const juce::String& parameterId, bool automated)
{
    // The object is counted by reference: the var returned below takes hold of it and frees it
    // with its last copy.
    auto* obj = new juce::DynamicObject();
    obj->setProperty (ids::Automated, automated);
    obj->setProperty (ids::ID, nodeId);
    obj->setProperty (ids::ParameterId, parameterId);
    return juce::var (obj);
}

// Collects the macro parameters that drive p, those of the nearest container first. The list holds
// weak references, so it does not keep a parameter alive. A null p, or one without a node, gives
// an empty list.
juce::Array<juce::WeakReference<Parameter>> getConnectedMacroParameters (Parameter* p)
{
    juce::Array<juce::WeakReference<Parameter>> list;
    auto* owner = p != nullptr ? p->getNode() : nullptr;

    // The walk starts at the parent of the parameter's node, so the node's own parameters are not
    // candidates.
    for (auto* container = owner != nullptr ? owner->getParentNode() : nullptr; container != nullptr;
         container = container->getParentNode())
    {
        for (auto* candidate : *container)
            if (auto* macro = dynamic_cast<NodeContainer::MacroParameter*> (candidate); macro != nullptr && macro->isConnectedTo (p))
                list.add (candidate);
    }

    return list;
}
} // namespace connection

} // namespace nodalis

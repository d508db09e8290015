/*
 * Moves parameter values between the network tree, scripts and the callback that drives the
 * processing. A write to the tree's value fires a listener that calls setValueAsync, which limits
 * the number and passes it to the callback; direct calls to setValueAsync take the same path but
 * leave the tree alone. The limits live in two atomics that storeAcceptedRange refreshes when the
 * range changes or a callback is installed, so sending a value needs no tree access. Connections
 * are found by searching the trees of the nodes in the signal path, and the last hit is cached for
 * the removal listener.
 */
#include "nodes/network/NodeParameter.h"
#include "nodes/network/ConnectionSource.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/NodeContainer.h"
#include "nodes/network/NodeProfiler.h"
#include "nodes/core/NodeTypeRegistry.h"
#include "core/compression/ValueTreeReader.h"

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace nodalis
{

namespace ids = PropertyIds;

namespace
{
const juce::Identifier midPointId ("MidPoint");

// A finite number, else NaN.
double readNumber (const juce::var& v)
{
    return vantor::ValueTreeReader::toDouble (v, std::numeric_limits<double>::quiet_NaN());
}

bool isRangeId (const juce::Identifier& id)
{
    return id == ids::MinValue || id == ids::MaxValue || id == ids::StepSize || id == ids::SkewFactor;
}
} // namespace

Parameter::Parameter (NodeBase* n, const juce::ValueTree& parameterTree)
    : ConstScriptingObject (n != nullptr ? n->getScriptProcessor() : nullptr, 4),
      node (n),
      data (parameterTree)
{
    for (const auto& c : { ids::MinValue, ids::MaxValue, midPointId, ids::StepSize })
        addConstant (c.toString(), c.toString());

    registerScriptMethods();

    using vantor::valuetree::NotificationMode;

    // The listener only forwards to setValueAsync, which never writes the tree, so a write cannot
    // trigger itself again. A text that is no number arrives as 0.
    valueListener.setCallback (data, { ids::Value }, NotificationMode::Synchronous,
                               [this] (juce::Identifier, juce::var v)
                               {
                                   setValueAsync (vantor::ValueTreeReader::toDouble (v, 0.0));
                               });

    rangeListener.setCallback (data, { ids::MinValue, ids::MaxValue, ids::StepSize, ids::SkewFactor },
                               NotificationMode::Synchronous,
                               [this] (juce::Identifier, juce::var)
                               {
                                   // Runs with or without a callback, so the limits follow the
                                   // tree even before one is installed.
                                   storeAcceptedRange();

                                   if (dynamicCallback != nullptr)
                                       dynamicCallback->updateRange (data);
                               });

    removalListener.setCallback (data, NotificationMode::Synchronous, true,
                                 [this] (juce::ValueTree)
                                 {
                                     // A move takes the tree out and puts it back; removing the
                                     // connection here would lose it on the way.
                                     if (isBeingMoved (node.get()))
                                         return;

                                     // A local copy keeps the handle valid even if a listener that
                                     // reacts to the removal resets the member.
                                     auto connection = connectionSourceTree;
                                     auto parent = connection.getParent();

                                     if (connection.isValid() && parent.isValid())
                                     {
                                         // The node may already be gone when its tree is removed;
                                         // the connection then goes without an undo step.
                                         auto* owner = node.get();
                                         parent.removeChild (connection, owner != nullptr ? owner->getUndoManager() : nullptr);
                                     }
                                 });
}

Parameter::~Parameter()
{
    // Turns weak references to this parameter null before its members are destroyed.
    masterReference.clear();
}

NodeBase* Parameter::getNode() const
{
    return node.get();
}

juce::String Parameter::getId() const
{
    return data[ids::ID].toString();
}

double Parameter::getValue() const
{
    // setValueAsync leaves the tree alone, so with a callback installed the tree can lag behind
    // what was last sent.
    if (dynamicCallback != nullptr)
        return dynamicCallback->getDisplayValue();

    return vantor::ValueTreeReader::toDouble (data[ids::Value], 0.0);
}

void Parameter::setValueAsync (double newValue)
{
    // NaN must stop here: it fails both comparisons below and would reach the callback unlimited.
    // Infinities are dropped too instead of landing on a bound.
    if (! std::isfinite (newValue))
        return;

    // Not jlimit: a call that meets a range change may read one new bound.
    const auto lowest = lowestAccepted.load (std::memory_order_relaxed);
    // The bounds are separate atomics, so a reader can briefly see lowest above highest, a state
    // in which jlimit would assert. Otherwise this limits as usual: with 0 to 1, the value 1.5
    // becomes 1.
    const auto highest = highestAccepted.load (std::memory_order_relaxed);

    if (newValue < lowest)
        newValue = lowest;
    else if (newValue > highest)
        newValue = highest;

    if (auto* cb = dynamicCallback.get())
    {
        // Per-voice targets apply the value to every voice while the calling
        // thread is inside the scope (also when the call throws).
        const VoiceHandler::ScopedAllVoices allVoices;
        cb->call (newValue);
    }
}

void Parameter::setValueSync (double newValue)
{
    // The tree keeps numbers only (a stored NaN would read back as 0).
    if (! std::isfinite (newValue))
        return;

    auto* owner = node.get();
    // The tree stores the number as given and only the callback sees it limited: 1.5 in a range of
    // 0 to 1 is stored as 1.5 and sent as 1. ValueTree reports changes only, so writing the stored
    // value again sends nothing.
    data.setProperty (ids::Value, newValue, owner != nullptr ? owner->getUndoManager() : nullptr);
}

void Parameter::setRangeProperty (const juce::String& idText, const juce::var& value)
{
    // juce::Identifier asserts on an empty text; "-" stands in for it and is turned away by
    // isRangeId.
    const juce::Identifier id (idText.isNotEmpty() ? idText : juce::String ("-"));

    if (! isRangeId (id))
        return;

    // Text that holds no number comes back as NaN, which the check below rejects together with
    // real NaN values.
    const auto v = readNumber (value);

    if (std::isnan (v) || (id == ids::SkewFactor && v <= 0.0))
    {
        if (auto* owner = node.get())
            owner->reportWarning (getId() + ": " + idText + " must be a finite number" + (id == ids::SkewFactor ? " above 0" : ""));

        return;
    }

    // The range listener runs inside this call, so the limits and the callback's range are up to
    // date on return.
    data.setProperty (id, v, nullptr);
}

void Parameter::setRangeFromObject (const juce::var& object)
{
    auto* o = object.getDynamicObject();

    // Defaults in the order of the names below. A property that the object lacks gets its default,
    // not the stored value: an object with only MaxValue 10 gives 0 to 10, skew 1, step 0. A value
    // that is no object resets the whole range to 0 to 1.
    double values[4] = { 0.0, 1.0, 1.0, 0.0 };
    const juce::Identifier names[4] = { ids::MinValue, ids::MaxValue, ids::SkewFactor, ids::StepSize };
    bool inverted = false;

    if (o != nullptr)
    {
        for (int i = 0; i < 4; ++i)
        {
            if (! o->hasProperty (names[i]))
                continue;

            const auto v = readNumber (o->getProperty (names[i]));

            if (std::isnan (v) || (names[i] == ids::SkewFactor && v <= 0.0))
            {
                if (auto* owner = node.get())
                    owner->reportWarning (getId() + ": " + names[i].toString() + " must be a finite number"
                                         + (names[i] == ids::SkewFactor ? " above 0" : ""));

                // The tree is written only after the loop, so one bad number leaves the whole
                // stored range untouched.
                return;
            }

            values[i] = v;
        }

        if (o->hasProperty (ids::Inverted))
            inverted = (bool) o->getProperty (ids::Inverted);
    }

    // The indices cross here: the constructor takes the step before the skew, while the arrays
    // hold the skew at 2 and the step at 3.
    ParameterRange r (values[0], values[1], values[3], values[2]);
    r.inverted = inverted;
    r.checkIfIdentity();

    auto* owner = node.get();
    ParameterRange::storeInValueTree (data, r, owner != nullptr ? owner->getUndoManager() : nullptr);
}

juce::var Parameter::getRangeObject() const
{
    // The result is a snapshot: changing the object later does not touch the tree.
    const auto r = ParameterRange::fromValueTree (data, ParameterRange::RangeIdentifier::nodalis);
    auto* o = new juce::DynamicObject();
    o->setProperty (ids::MinValue, r.rng.start);
    o->setProperty (ids::MaxValue, r.rng.end);
    o->setProperty (ids::SkewFactor, r.rng.skew);
    o->setProperty (ids::StepSize, r.rng.interval);
    o->setProperty (ids::Inverted, r.inverted);
    return juce::var (o);
}

void Parameter::setDynamicParameter (parameter::dynamic_base::Ptr newCallback)
{
    if (newCallback == dynamicCallback)
        return;

    // Declared outside the block so that the old callback outlives the lock. If this is its last
    // reference, its destructor runs without blocking threads that wait for the lock.
    parameter::dynamic_base::Ptr previous;

    {
        // A prepared network reads the callback while it prepares (under
        // the write side of its lock, perhaps on another thread): the swap
        // is a structural edit like the others.
        auto* owner = node.get();
        auto* network = owner != nullptr ? owner->getRootNetwork() : nullptr;
        // Stays empty while there is no initialised network; otherwise the write lock is held to
        // the end of this block.
        std::optional<vantor::SpinReadWriteLock::ScopedWrite> sl;

        if (network != nullptr && network->isInitialised())
            sl.emplace (network->getProcessLock());

        previous = std::exchange (dynamicCallback, newCallback);
    }

    // The previous callback goes here, outside the lock.
    previous = nullptr;

    if (newCallback != nullptr)
    {
        // The ranges come before the value: the call below goes straight to the callback and would
        // otherwise meet its old range.
        newCallback->updateRange (data);

        storeAcceptedRange();

        if (data.hasProperty (ids::Value))
        {
            // A finite number (a text that is no number, NaN and the
            // infinities give 0) inside the range, also where the parameter
            // takes raw values.
            const auto r = getValueRange();
            const auto v = vantor::ValueTreeReader::toDouble (data[ids::Value], 0.0);
            // The stored value is limited by getValueRange, not by the accepted range. For a
            // raw-value parameter with range 0 to 1 and default 0, a stored 5 arrives as 1, while
            // setValueAsync (5) passes 5 on.
            newCallback->call (juce::jlimit (r.getStart(), r.getEnd(), v));
        }
    }
}

void Parameter::storeAcceptedRange()
{
    // The declaration is read at this moment. Setting it later has no effect on the limits until
    // the range changes or another callback is installed.
    const auto r = getAcceptedRange();
    lowestAccepted.store (r.getStart(), std::memory_order_relaxed);
    highestAccepted.store (r.getEnd(), std::memory_order_relaxed);
}

juce::Range<double> Parameter::getAcceptedRange() const
{
    // A parameter that takes raw values from its sources is limited only in
    // what it restores.
    if (NodeTypeRegistry::isUnscaledParameter (data))
        return { -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity() };

    // Also what the type declares where the stored range is narrower (a
    // clone container narrows "NumClones" to its clones and limits itself).
    const auto r = getValueRange();

    // The union spans both ranges: stored 1 to 4 and declared 1 to 16 accept 1 to 16, so 9 passes.
    // The bounds are sorted first because juce::Range collapses to an empty range when its end
    // lies below its start.
    if (declaration)
        return r.getUnionWith ({ juce::jmin (declaration->min, declaration->max), juce::jmax (declaration->min, declaration->max) });

    return r;
}

juce::Range<double> Parameter::getValueRange() const
{
    // The stored range, either way round, widened to the default (which some
    // types declare outside their range; the stored default counts only
    // where no declaration gives one). A bound the tree lacks, or holds as
    // no finite number, is the declared one, else 0 or 1.
    using vantor::ValueTreeReader;
    const auto a = ValueTreeReader::toDouble (data[ids::MinValue], declaration ? declaration->min : 0.0);
    const auto b = ValueTreeReader::toDouble (data[ids::MaxValue], declaration ? declaration->max : 1.0);
    // Falls back to the lower-bound property, so a missing default does not widen the range.
    const auto d = declaration ? declaration->defaultValue : ValueTreeReader::toDouble (data[ids::DefaultValue], a);
    // Example: MinValue 20, MaxValue 0 and default 25 give 0 to 25.
    return { juce::jmin (a, b, d), juce::jmax (a, b, d) };
}

juce::ValueTree Parameter::getConnectionSourceTree (bool forceUpdate)
{
    // The cached tree is returned unchecked; it may have been detached since the last search.
    if (! forceUpdate)
        return connectionSourceTree;

    auto* owner = node.get();
    auto* n = owner != nullptr ? owner->getRootNetwork() : nullptr;

    if (n == nullptr)
        return {};

    const auto myId = getId();
    const auto nodeId = owner->getId();

    auto matches = [&] (const juce::ValueTree& c)
    {
        // Connections name their target by node and parameter id, so both must agree with the ids
        // read above.
        return c.getType() == ids::Connection && c[ids::NodeId].toString() == nodeId && c[ids::ParameterId].toString() == myId;
    };

    juce::Array<NodeBase*> signalPath;

    // Collected once for the three passes below. Connections held by nodes outside the signal path
    // are not considered, and the first match in pass order wins. A node without the child tree in
    // question adds nothing, since an invalid ValueTree has no children.
    for (auto* candidate : n->getNodeList())
        if (n->isInSignalPath (candidate))
            signalPath.add (candidate);

    auto store = [this] (const juce::ValueTree& found)
    {
        connectionSourceTree = found;
        return found;
    };

    // Container parameters.
    for (auto* candidate : signalPath)
        if (dynamic_cast<NodeContainer*> (candidate) != nullptr)
            for (auto p : candidate->getValueTree().getChildWithName (ids::Parameters))
                for (auto c : p.getChildWithName (ids::Connections))
                    if (matches (c))
                        return store (c);

    // Modulation outputs.
    for (auto* candidate : signalPath)
        if (dynamic_cast<NodeContainer*> (candidate) == nullptr)
            for (auto c : candidate->getValueTree().getChildWithName (ids::ModulationTargets))
                if (matches (c))
                    return store (c);

    // Outputs of multi-output nodes.
    for (auto* candidate : signalPath)
        if (dynamic_cast<NodeContainer*> (candidate) == nullptr)
            for (auto output : candidate->getValueTree().getChildWithName (ids::SwitchTargets))
                for (auto c : output.getChildWithName (ids::Connections))
                    if (matches (c))
                        return store (c);

    // The cache is left as it was, so a caller that needs it empty must reset it, as
    // addConnectionFrom does.
    return {};
}

bool Parameter::matchesConnection (const juce::ValueTree& t) const
{
    auto* owner = node.get();

    if (owner == nullptr)
        return false;

    if (t.getType() == ids::Node)
    {
        const auto nodeTree = owner->getValueTree();
        // isAChildOf looks through all levels, so the tree of an outer container matches the
        // parameters of the nodes nested in it.
        return t == nodeTree || nodeTree.isAChildOf (t);
    }

    return t[ids::NodeId].toString() == owner->getId() && t[ids::ParameterId].toString() == getId();
}

juce::var Parameter::addConnectionFrom (const juce::var& descriptor)
{
    auto* owner = node.get();
    auto* um = owner != nullptr ? owner->getUndoManager() : nullptr;
    auto* n = owner != nullptr ? owner->getRootNetwork() : nullptr;

    // Anything without a DynamicObject, such as undefined or a number, takes the removal path
    // further down.
    if (descriptor.isObject() && descriptor.getDynamicObject() != nullptr)
    {
        // A parameter takes one source at a time: the present connection has to be removed before
        // another can be made.
        if ((bool) data[ids::Automated])
            return {};

        data.setProperty (ids::Automated, true, um);

        const auto sourceId = connection::getNodeId (descriptor);
        const auto parameterId = connection::getParameterId (descriptor);

        if (auto* source = connection::findSourceNode (owner, descriptor))
            return source->addModulationConnection (0, this);

        // A parameter that names itself as its source gets no connection, since it would feed its
        // own value back.
        if (owner != nullptr && sourceId == owner->getId() && parameterId == getId())
            return {};

        if (n != nullptr)
            if (auto* source = n->getNodeForId (sourceId))
                return source->addModulationConnection (parameterId, this);

        return {};
    }

    // Searches afresh, because the cached tree may be out of date or may never have been filled.
    auto c = getConnectionSourceTree (true);

    if (c.isValid())
    {
        // Flag and connection change through the same undo manager, so undo can bring back both.
        data.setProperty (ids::Automated, false, um);
        auto parent = c.getParent();

        if (parent.isValid())
            parent.removeChild (c, um);
    }

    // Needed because a search without a hit keeps the old tree, which would then still be returned
    // as the source.
    connectionSourceTree = juce::ValueTree();
    return {};
}

} // namespace nodalis

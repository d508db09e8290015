#include "frontend/presets/CustomAutomationData.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/Processor.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/controller/CustomAutomationSourceManager.h"
#include "frontend/threads/KillStateHandler.h"
#include "scripting/engine/nodes/ScriptValues.h"

#include <cmath>
#include <limits>
#include <thread>

namespace vantor
{

using CustomAutomationData = MainController::UserPresetHandler::CustomAutomationData;

namespace
{

// The range ends stay this far inside float's range, so that the range's
// width (and every distance inside it) is a finite float.
constexpr float largestEnd = std::numeric_limits<float>::max() / 2.0f;

float numberOf (const juce::var& description, const char* key, float fallback)
{
    return ValueTreeReader::toFloat (description.getProperty (key, juce::var()), -largestEnd, largestEnd, fallback);
}

bool flagOf (const juce::var& description, const char* key, bool fallback)
{
    const auto v = description.getProperty (key, juce::var());

    if (v.isVoid() || v.isUndefined())
        return fallback;

    if (v.isBool() || v.isInt() || v.isInt64() || v.isDouble())
        return ValueTreeReader::toDouble (v, fallback ? 1.0 : 0.0) != 0.0;

    return (bool) v;
}

juce::String textOf (const juce::var& description, const char* key)
{
    const auto v = description.getProperty (key, juce::var());
    return v.isVoid() || v.isUndefined() ? juce::String() : ValueTreeReader::toText (v);
}

// The description on one line, as the failure text quotes it (a value that
// holds itself, or that is too large, is named by what is wrong with it).
juce::String oneLineJson (const juce::var& v)
{
    try
    {
        return ScriptValues::toJSON (v, true, 15);
    }
    catch (const juce::String& message)
    {
        return message;
    }
}

bool isAudioThread (const MainController* mc) noexcept
{
    return MainController::KillStateHandler::isAudioThread (mc);
}

// The cables whose values the calling thread is passing on, innermost last.
// A delivery deeper than this is dropped (a chain of slots and cables that
// long only comes from a loop).
struct CableDeliveries
{
    static constexpr int maxDepth = 16;

    const nodalis::routing::GlobalRoutingManager::Cable* cables[maxDepth];
    int depth = 0;
};

thread_local CableDeliveries cableDeliveries;

} // namespace

//==============================================================================
// ProcessorConnection
//==============================================================================
CustomAutomationData::ProcessorConnection::ProcessorConnection (Processor* p, int index)
    : module (p), parameterIndex (index)
{
}

bool CustomAutomationData::ProcessorConnection::isValid() const
{
    return module.get() != nullptr && parameterIndex != -1;
}

void CustomAutomationData::ProcessorConnection::call (float value, dispatch::DispatchType n)
{
    auto* p = module.get();

    // A module that left the tree is deleted later on the message thread,
    // maybe while this call runs: it is not touched again.
    if (p == nullptr || parameterIndex == -1 || p->isPendingDelete())
        return;

    // The audio thread announces asynchronously: synchronous listeners may
    // lock.
    if ((n == dispatch::sendNotification || n == dispatch::sendNotificationSync) && isAudioThread (p->getMainController()))
        n = dispatch::sendNotificationAsync;

    p->setAttribute (parameterIndex, value, n);
}

juce::String CustomAutomationData::ProcessorConnection::getDisplayString() const
{
    if (auto* p = module.get())
        return p->getId() + "::" + p->getIdentifierForParameterIndex (parameterIndex).toString();

    return "Dangling connection";
}

float CustomAutomationData::ProcessorConnection::getLastValue() const
{
    auto* p = module.get();
    return p != nullptr && parameterIndex != -1 ? p->getAttribute (parameterIndex) : 0.0f;
}

//==============================================================================
// MetaConnection
//==============================================================================
CustomAutomationData::MetaConnection::MetaConnection (CustomAutomationData* t)
    : target (t)
{
}

void CustomAutomationData::MetaConnection::call (float value, dispatch::DispatchType n)
{
    if (target != nullptr)
        target->call (value, n);
}

juce::String CustomAutomationData::MetaConnection::getDisplayString() const
{
    return "Automation: " + (target != nullptr ? target->getId() : juce::String());
}

float CustomAutomationData::MetaConnection::getLastValue() const
{
    return target != nullptr ? target->getLastValue() : 0.0f;
}

//==============================================================================
// CableConnection
//==============================================================================
CustomAutomationData::CableConnection::CableConnection (Cable* c)
    : cable (c)
{
    // The cable sends its value at once: without an owner it goes nowhere.
    if (cable != nullptr)
    {
        cable->registerTarget (this);
        registered.store (true);
    }
}

CustomAutomationData::CableConnection::~CableConnection()
{
    detach();
}

void CustomAutomationData::CableConnection::detach()
{
    if (registered.exchange (false) && cable != nullptr)
        cable->unregisterTarget (this);

    owner.store (nullptr);
}

bool CustomAutomationData::CableConnection::isDeliveringOnThisThread (const Cable* c) noexcept
{
    const auto& d = cableDeliveries;

    for (int i = 0; i < d.depth; ++i)
        if (d.cables[i] == c)
            return true;

    return false;
}

bool CustomAutomationData::CableConnection::isDeliveringOnThisThread() noexcept
{
    return cableDeliveries.depth > 0;
}

void CustomAutomationData::CableConnection::call (float value, dispatch::DispatchType)
{
    // A value that came from this cable does not go back into it.
    if (cable == nullptr || isDeliveringOnThisThread (cable.get()))
        return;

    // Limited first: the range's conversion insists on values inside it.
    const auto v = juce::jlimit (range.start, range.end, std::isfinite (value) ? value : 0.0f);
    cable->setValue (this, (double) range.convertTo0to1 (v));
}

void CustomAutomationData::CableConnection::sendValue (double v)
{
    auto* slot = owner.load();
    auto& d = cableDeliveries;

    if (slot == nullptr || cable == nullptr || d.depth >= CableDeliveries::maxDepth || isDeliveringOnThisThread (cable.get()))
        return;

    d.cables[d.depth++] = cable.get();
    slot->call (slot->convertFrom0to1 ((float) (std::isfinite (v) ? v : 0.0)), dispatch::sendNotificationSync);
    --d.depth;
}

juce::String CustomAutomationData::CableConnection::getDisplayString() const
{
    return cable != nullptr ? "Cable: " + cable->id : juce::String ("Unknown cable");
}

float CustomAutomationData::CableConnection::getLastValue() const
{
    return cable != nullptr ? (float) cable->getValue() : 0.0f;
}

//==============================================================================
// CustomAutomationData
//==============================================================================
juce::NormalisableRange<float> CustomAutomationData::makeRange (const juce::var& d)
{
    // Built field by field: JUCE's constructors insist on a range with
    // width, which a description need not have.
    juce::NormalisableRange<float> r;
    r.start = numberOf (d, "min", 0.0f);
    r.end = juce::jmax (r.start, numberOf (d, "max", 1.0f));
    r.interval = juce::jmax (0.0f, numberOf (d, "stepSize", 0.0f));
    r.skew = 1.0f;
    r.symmetricSkew = false;

    if (d.hasProperty ("middlePosition"))
    {
        const auto middle = ValueTreeReader::toDouble (d.getProperty ("middlePosition", juce::var()),
                                                       std::numeric_limits<double>::quiet_NaN());
        const auto start = (double) r.start;
        const auto end = (double) r.end;

        // Only a middle inside the open range gives a skew that is a number.
        if (end > start && middle > start && middle < end)
        {
            const auto skew = std::log (0.5) / std::log ((middle - start) / (end - start));

            if (std::isfinite (skew) && skew > 0.0 && skew <= (double) std::numeric_limits<float>::max())
                r.skew = (float) skew;
        }
    }

    return r;
}

CustomAutomationData::CustomAutomationData (const List& earlierSlots, MainController* mc, int slotIndex, const juce::var& description)
    : ControlledObject (mc),
      index (slotIndex),
      id (textOf (description, "ID")),
      allowMidiAutomation (flagOf (description, "allowMidiAutomation", true)),
      allowHostAutomation (flagOf (description, "allowHostAutomation", true)),
      range (makeRange (description)),
      dispatcher (mc->getCustomAutomationSourceManager(), this, dispatch::HashedId (id), slotIndex, juce::StringArray ("value"), 0.0f)
{
    // Made here, so that threads that refer to the slot later never race to
    // make it.
    masterReference.getSharedPointer (this);

    buildConnections (earlierSlots, description);

    lastArgumentValue.store (lastValue.load());

    if (id.isEmpty())
        lastResult = juce::Result::fail ("No ID");

    dispatcher.setValue (lastValue.load());
}

CustomAutomationData::~CustomAutomationData()
{
    // The cables may be delivering to this slot right now: they let go of it
    // (waiting for such a delivery) before anything of it goes.
    for (auto* c : connections)
        if (auto* cc = dynamic_cast<CableConnection*> (c))
            cc->detach();

    masterReference.clear();
}

void CustomAutomationData::buildConnections (const List& earlierSlots, const juce::var& description)
{
    const auto list = description.getProperty ("connections", juce::var());
    const auto* descriptions = list.getArray();

    if (descriptions == nullptr)
    {
        lastResult = juce::Result::fail ("No connections");
        return;
    }

    for (const auto& d : *descriptions)
    {
        try
        {
            connections.add (createConnection (*this, earlierSlots, getMainController(), d));
        }
        catch (const juce::String& error)
        {
            // The slot keeps what was made; its cables never hear of it.
            lastResult = juce::Result::fail (error);
            return;
        }
    }

    for (auto* c : connections)
        if (auto* cc = dynamic_cast<CableConnection*> (c))
            cc->setOwner (this);
}

CustomAutomationData::ConnectionBase::Ptr CustomAutomationData::createConnection (CustomAutomationData& slot, const List& earlierSlots,
                                                                                MainController* mc, const juce::var& d)
{
    const auto processorId = textOf (d, "processorId");
    const auto parameterId = textOf (d, "parameterId");

    if (processorId.isNotEmpty() && parameterId.isNotEmpty())
    {
        auto* root = mc != nullptr ? mc->getRootChain() : nullptr;
        auto* p = root != nullptr ? Processor::findProcessorWithId (root, processorId) : nullptr;
        const auto parameterIndex = p != nullptr ? p->getParameterIndexForIdentifier (juce::Identifier (parameterId)) : -1;

        if (p == nullptr || parameterIndex == -1)
            throw juce::String ("Can't find processor / parameter with ID " + processorId + "." + parameterId);

        // The slot starts at the value of its last module connection.
        const auto v = p->getAttribute (parameterIndex);
        slot.lastValue.store (std::isfinite (v) ? v : 0.0f);

        return new ProcessorConnection (p, parameterIndex);
    }

    if (const auto automationId = textOf (d, "automationId"); automationId.isNotEmpty())
    {
        // Only slots defined before this one can be found.
        for (auto* s : earlierSlots)
            if (s != nullptr && s->getId() == automationId)
                return new MetaConnection (s);

        throw juce::String ("Can't find automation ID for meta automation: " + automationId);
    }

    if (const auto cableId = textOf (d, "cableId"); cableId.isNotEmpty())
    {
        using Manager = nodalis::routing::GlobalRoutingManager;

        auto manager = Manager::getOrCreate (mc);
        auto found = manager->getOrCreateSlot (cableId, Manager::SlotType::Cable);
        return new CableConnection (dynamic_cast<Manager::Cable*> (found.get()));
    }

    throw juce::String ("unknown target type: " + oneLineJson (d));
}

//==============================================================================
bool CustomAutomationData::hasMetaConnection() const noexcept
{
    for (auto* c : connections)
        if (dynamic_cast<const MetaConnection*> (c) != nullptr)
            return true;

    return false;
}

float CustomAutomationData::convertTo0to1 (float value) const noexcept
{
    if (! (range.end > range.start))
        return 0.0f;

    const auto v = juce::jlimit (range.start, range.end, std::isfinite (value) ? value : 0.0f);
    const auto n = range.convertTo0to1 (v);
    return std::isfinite (n) ? juce::jlimit (0.0f, 1.0f, n) : 0.0f;
}

float CustomAutomationData::convertFrom0to1 (float normalised) const noexcept
{
    if (! (range.end > range.start))
        return range.start;

    const auto n = std::isfinite (normalised) ? juce::jlimit (0.0f, 1.0f, normalised) : 0.0f;
    const auto v = range.convertFrom0to1 (n);
    return std::isfinite (v) ? juce::jlimit (range.start, range.end, v) : range.start;
}

void CustomAutomationData::call (float newValue, dispatch::DispatchType n, const ConnectionFilter& filter)
{
    // Zero, subnormal, infinite and NaN all count as 0.
    auto x = std::isnormal (newValue) ? newValue : 0.0f;
    x = range.snapToLegalValue (juce::jlimit (range.start, range.end, x));

    lastValue.store (x);
    lastArgumentValue.store (x);

    const auto onAudioThread = isAudioThread (getMainController());

    if (n != dispatch::dontSendNotification)
        for (auto* c : connections)
            if (! filter || filter (*c))
                c->call (x, n);

    dispatcher.setValue (x);
    announce (n, x, onAudioThread);
}

void CustomAutomationData::updateFromConnection (int preferredIndex)
{
    if (connections.isEmpty())
        return;

    const auto i = juce::jlimit (0, connections.size() - 1, preferredIndex);
    auto v = connections.getObjectPointerUnchecked (i)->getLastValue();

    if (! std::isnormal (v))
        v = 0.0f;

    lastValue.store (v);
    lastArgumentValue.store (v);
    dispatcher.setValue (v);
    announce (dispatch::sendNotificationSync, v, isAudioThread (getMainController()));
}

void CustomAutomationData::announce (dispatch::DispatchType n, float value, bool onAudioThread)
{
    if (n == dispatch::dontSendNotification)
        return;

    changes.fetch_add (1, std::memory_order_acq_rel);

    // Synchronous listeners may lock: from an audio thread they hear of the
    // change at the next delivery on the message thread.
    const auto type = onAudioThread && (n == dispatch::sendNotification || n == dispatch::sendNotificationSync)
                          ? dispatch::sendNotificationAsync
                          : n;

    dispatcher.sendSlotChange (0, type);

    if (onAudioThread)
    {
        audioThreadChanges.fetch_add (1, std::memory_order_acq_rel);
        audioThreadListenerCalls.fetch_add (1);

        if (auto* l = audioThreadListener.load())
            l->slotChangedOnAudioThread (index, value);

        audioThreadListenerCalls.fetch_sub (1);
    }
}

void CustomAutomationData::removeAudioThreadListener (AudioThreadListener* l) noexcept
{
    auto* expected = l;

    if (l == nullptr || ! audioThreadListener.compare_exchange_strong (expected, nullptr))
        return;

    // A call that read the listener ends before it may go (a call counts
    // itself before it reads the pointer).
    while (audioThreadListenerCalls.load() != 0)
        std::this_thread::yield();
}

} // namespace vantor

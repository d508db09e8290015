#pragma once

// The per-note value nodes and the public modulation slot of the "routing"
// library.
//
// - event_data_writer<NV, ProcessingCheck> ("event_data_writer"): stores a
//   value per note in the instrument-wide event-data table of the global
//   routing manager (GlobalRoutingManager::EventData), so that another
//   network reads it. A note-on writes the voice's value under the note's
//   event id; "Value" (0 ... 1) writes it again for the voice (every voice
//   outside the rendering). Parameters 0 "SlotIndex" (0 ... 16, used modulo
//   16), 1 "Value".
// - event_data_reader<NV, ProcessingCheck> ("event_data_reader"): sends the
//   value stored for its voice's note as modulation output: in "Static"
//   mode once per note-on (the value at note-on time), otherwise after every
//   block, frame and event while the entry still holds the voice's event id
//   (a later note whose id shares the low ten bits takes the entry over).
//   A voice without a note-on sends nothing. Parameters 0 "SlotIndex", 1
//   "Static" ("Off", "On").
//   Both refuse a place that events do not reach (node error 1, through
//   ProcessingCheck) and a network without a routing manager (node error 26)
//   at prepare.
// - public_mod ("public_mod"): its "Value" becomes the modulation value
//   slot of the network it sits in (DspNetwork::PublicModulation): a new
//   value (as float) is stored and flags the slot as changed; the enclosing
//   nested network node sends it on.
//
// Threads: initialise and prepare where the network is built and prepared;
// events, handleModulation and the setters on the audio thread or on any
// thread (the table's entries and the slot are atomics, no lock, no
// allocation; the table's last-write record is stored without a
// notification).

#include "nodes/core/NodeBase.h"
#include "nodes/core/NodeCallbacks.h"
#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/core/ParameterForwarders.h"
#include "nodes/core/PerVoiceData.h"
#include "nodes/core/RelaxedValue.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/routing/GlobalRoutingManager.h"
#include "frontend/events/VantorEvent.h"

#include <cmath>

namespace nodalis::routing
{

// The check that a node sits where MIDI events reach it and that the
// network has a global routing manager; gives the manager's event table.
struct ProcessingCheck
{
    // Throws node error 1 or 26 (prepare records it for the node).
    static GlobalRoutingManager::Ptr check (NodeBase* node)
    {
        auto* network = node != nullptr ? node->getRootNetwork() : nullptr;

        if (network != nullptr)
            network->checkMidiChains (node);

        GlobalRoutingManager::Ptr manager;

        if (network != nullptr)
            if (auto* mc = network->getMainController())
                manager = GlobalRoutingManager::getOrCreate (mc);

        if (manager == nullptr)
            Error::throwError (26);

        return manager;
    }
};

namespace event_data_detail
{
inline ParameterData parameter (const char* name, int index, double max, double step, void* object,
                                ParameterData::Callback::Function f)
{
    ParameterData p (name, { 0.0, max, step });
    p.index = index;
    p.defaultValue = 0.0f;
    p.callback = { object, f };
    return p;
}

// "SlotIndex": the value truncated, at most 16 (16 addresses slot 0).
inline int slotOf (double v) noexcept
{
    if (! std::isfinite (v))
        return -1;

    return (int) juce::jlimit (0.0, 16.0, v) & 15;
}
} // namespace event_data_detail

//==============================================================================
struct event_data_writer_voice
{
    RelaxedValue<juce::uint16> eventId { 0 };
    RelaxedValue<double> value { 0.0 };
};

template <int NV, typename Check = ProcessingCheck>
struct event_data_writer : public mothernode,
                           public polyphonic_base
{
    static constexpr int NumVoices = NV;
    static constexpr bool processesEvents = true;

    NODALIS_TYPE_ID ("event_data_writer")
    static juce::String getDescription() { return "writes data to the event ID storage of the global routing manager"; }

    event_data_writer() : polyphonic_base (typeId())
    {
        NodeTypeRegistry::addNodeId (typeId().toString(), "IsProcessingVantorEvent");
    }

    void createParameters (ParameterDataList& list)
    {
        using namespace event_data_detail;
        using W = event_data_writer;
        list.add (parameter ("SlotIndex", 0, 16.0, 1.0, this, parameter::forwardTo<W, &W::setSlotIndex>));
        list.add (parameter ("Value", 1, 1.0, 0.0, this, parameter::forwardTo<W, &W::setValue>));
    }

    void initialise (NodeBase* n) { node = n; }

    void prepare (PrepareSpecs specs)
    {
        voices.prepare (specs);
        manager = nullptr;
        manager = Check::check (node.get());
    }

    void handleEvent (vantor::VantorEvent& e)
    {
        if (e.getType() != vantor::VantorEvent::Type::NoteOn || manager == nullptr)
            return;

        auto& v = voices.get();
        v.eventId = e.getEventId();
        write (v.eventId, v.value);
    }

    void setSlotIndex (double v)
    {
        const auto s = event_data_detail::slotOf (v);

        if (s >= 0)
            slotIndex = s;
    }

    void setValue (double newValue)
    {
        if (! std::isfinite (newValue))
            return;

        for (auto& v : voices)
        {
            v.value = newValue;

            if (manager != nullptr)
                write (v.eventId, newValue);
        }
    }

    int getSlotIndex() const noexcept { return slotIndex; }

    RelaxedValue<int> slotIndex { 0 };
    PerVoiceData<event_data_writer_voice, NV> voices;
    GlobalRoutingManager::Ptr manager;
    NodeBase::WeakPtr node;

private:
    void write (juce::uint16 eventId, double value) noexcept
    {
        // The table keeps event 0 out of every read.
        if (eventId != 0)
            manager->eventData.write (eventId, slotIndex, value, juce::dontSendNotification);
    }
};

//==============================================================================
template <int NV, typename Check = ProcessingCheck>
struct event_data_reader : public mothernode,
                           public polyphonic_base
{
    static constexpr int NumVoices = NV;
    static constexpr bool processesEvents = true;
    static constexpr bool normalisedModulation = true;

    NODALIS_TYPE_ID ("event_data_reader")
    static juce::String getDescription() { return "reads data that was written to the event ID storage of the global routing manager"; }

    event_data_reader() : polyphonic_base (typeId())
    {
        NodeTypeRegistry::addNodeId (typeId().toString(), "IsProcessingVantorEvent");
    }

    void createParameters (ParameterDataList& list)
    {
        using namespace event_data_detail;
        using R = event_data_reader;
        list.add (parameter ("SlotIndex", 0, 16.0, 1.0, this, parameter::forwardTo<R, &R::setSlotIndex>));

        auto p = parameter ("Static", 1, 1.0, 1.0, this, parameter::forwardTo<R, &R::setStatic>);
        p.setParameterValueNames ({ "Off", "On" });
        p.defaultValue = 0.0f;
        list.add (p);
    }

    void initialise (NodeBase* n) { node = n; }

    void prepare (PrepareSpecs specs)
    {
        eventIds.prepare (specs);
        pending.prepare (specs);
        manager = nullptr;
        manager = Check::check (node.get());
    }

    void handleEvent (vantor::VantorEvent& e)
    {
        if (e.getType() != vantor::VantorEvent::Type::NoteOn)
            return;

        const auto id = e.getEventId();
        eventIds.get() = id;

        if (staticMode && manager != nullptr && id != 0)
        {
            if (auto v = manager->eventData.read (id, slotIndex))
            {
                auto& p = pending.get();
                p.value = (float) *v;
                p.flag = true;
            }
        }
    }

    int handleModulation (double& value) noexcept
    {
        if (staticMode)
        {
            auto& p = pending.get();

            if (! p.flag)
                return 0;

            p.flag = false;
            value = p.value;
            return 1;
        }

        const juce::uint16 id = eventIds.get();

        if (manager == nullptr || id == 0)
            return 0;

        if (auto v = manager->eventData.read (id, slotIndex))
        {
            value = *v;
            return 1;
        }

        return 0;
    }

    void setSlotIndex (double v)
    {
        const auto s = event_data_detail::slotOf (v);

        if (s >= 0)
            slotIndex = s;
    }

    void setStatic (double v)
    {
        if (std::isfinite (v))
            staticMode = v > 0.5;
    }

    struct Pending
    {
        RelaxedValue<bool> flag { false };
        RelaxedValue<float> value { 0.0f };
    };

    RelaxedValue<int> slotIndex { 0 };
    RelaxedValue<bool> staticMode { false };
    PerVoiceData<RelaxedValue<juce::uint16>, NV> eventIds;
    PerVoiceData<Pending, NV> pending;
    GlobalRoutingManager::Ptr manager;
    NodeBase::WeakPtr node;
};

//==============================================================================
struct public_mod : public mothernode
{
    NODALIS_TYPE_ID ("public_mod")
    static juce::String getDescription() { return "Creates a modulation signal slot in the compiled node / nested network"; }

    public_mod() { NodeTypeRegistry::addNodeId (typeId().toString(), "IsPublicMod"); }

    void createParameters (ParameterDataList& list)
    {
        using P = public_mod;
        list.add (event_data_detail::parameter ("Value", 0, 1.0, 0.0, this, parameter::forwardTo<P, &P::setValue>));
    }

    // The slot of the network the node sits in.
    void initialise (NodeBase* n)
    {
        if (slot == nullptr && n != nullptr)
            if (auto* network = n->getRootNetwork())
                slot = &network->getPublicModulation();
    }

    void setValue (double v)
    {
        if (slot == nullptr || ! std::isfinite (v))
            return;

        const auto f = (float) v;

        if (f != slot->value.load (std::memory_order_relaxed))
        {
            slot->value.store (f, std::memory_order_relaxed);
            slot->changed.store (true, std::memory_order_release);
        }
    }

    DspNetwork::PublicModulation* slot = nullptr;
};

} // namespace nodalis::routing

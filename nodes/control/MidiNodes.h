#pragma once

// The MIDI control nodes of the "control" library: they turn the engine
// events that reach them through their container's event handling into
// values. Both exist for one voice only.
//
// midi_logic::dynamic: the value of a note event, chosen by the node
// property "Mode" (default "Gate"), in index order: "Gate" (note-on 1,
// note-off 0), "Velocity" (note-on: velocity / 127 in single precision),
// "NoteNumber" (note-on: number / 127), "Frequency" (note-on: the event's
// frequency / 20000) and "Random" (note-on: the next value of the node's
// own generator, NodeRandom.h). Other events count for nothing; a "Mode"
// text outside the list leaves the mode as it was. The last value and a
// changed flag are kept for an editor (which holds the logic weakly).
//
// midi<midi_logic::dynamic> ("midi", "Create a modulation signal from MIDI
// input"): a modulation node (normalised) without parameters. A counted
// event whose value differs from the one the node holds to send becomes
// pending, and the next modulation query sends it once. prepare checks
// that events reach the node (DspNetwork::checkMidiChains: node error 1,
// "Can't find suitable parent node", otherwise); reset drops what is
// pending, and the first counted event after it (or after creation) is
// sent whatever its value. Records "HasModeTemplateArgument" ("midi_logic"),
// "IsProcessingVantorEvent", "TemplateArgumentIsPolyphonic".
//
// midi_cc<P> ("midi_cc", "sends a MIDI cc value"): a cable node sending
// through its output holder. Parameters: 0 "CCNumber" (0 ... 131, step 1,
// default 1; value names "CC n" with the controller names, 128
// "Pitchbend", 129 "Aftertouch", 130 "Stroke", 131 "Release"), 1
// "EnableMPE" (value names "On", "Off"; stored, never consulted), 2
// "DefaultValue" (0 ... 1, sent at once whenever it is set). "CCNumber" is
// rounded to the nearest integer (halves to even) within 0 ... 131: 128
// follows the pitch wheel ((value x 128 + number) / 16384), 129 aftertouch
// (number / 127), 130 note-on and 131 note-off velocities (value / 127),
// every other number that controller (value / 127). Every matching event is
// sent, also a repeated value. Records "IsControlNode".
//
// Threads: events and modulation on the audio thread (no allocation, no
// lock but the holder's non-waiting read); setters and the "Mode" change
// on any other thread, writing relaxed-atomic fields; prepare where the
// network is prepared.

#include "frontend/events/VantorEvent.h"
#include "nodes/control/NodeRandom.h"
#include "nodes/control/ParameterNodeBase.h"
#include "nodes/core/NodeCallbacks.h"
#include "nodes/core/ParameterForwarders.h"
#include "nodes/core/RelaxedValue.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NodeProperty.h"

#include <cmath>

namespace nodalis::midi_logic
{

struct dynamic
{
    enum Mode
    {
        Gate = 0,
        Velocity,
        NoteNumber,
        Frequency,
        Random,
        numModes
    };

    // The editor inside the node component (nodes/control/editors/LogicEditors.h).
    class editor;

    dynamic();
    virtual ~dynamic();

    static const juce::StringArray& getModeNames();

    // Keeps the node, binds "Mode" and applies the stored text.
    void initialise (NodeBase* n);

    void setMode (juce::Identifier, juce::var value);

    // The value of the event in the current mode; false when it counts for
    // nothing. Keeps the last value and raises the changed flag when it
    // differs.
    bool getMidiValue (vantor::VantorEvent& e, double& v) noexcept;

    int getModeIndex() const noexcept { return modeIndex; }
    float getLastValue() const noexcept { return lastValue; }
    bool takeChanged() noexcept { return changed.exchange (false); }
    NodeBase* getNode() const noexcept { return node; }

    NodePropertyT<juce::String> mode;

private:
    NodeBase* node = nullptr;
    std::atomic<bool> changed { false };
    RelaxedValue<float> lastValue { 0.0f };
    RelaxedValue<int> modeIndex { Gate };
    control::node_random generator;

    JUCE_DECLARE_WEAK_REFERENCEABLE (dynamic)
};

} // namespace nodalis::midi_logic

namespace nodalis::control
{

template <typename MidiType>
struct midi : public mothernode,
              public pimpl::templated_mode
{
    NODALIS_TYPE_ID ("midi")
    static juce::String getDescription() { return "Create a modulation signal from MIDI input"; }
    static constexpr bool processesEvents = true;
    static constexpr bool normalisedModulation = true;

    midi() : pimpl::templated_mode (typeId(), "midi_logic")
    {
        const auto id = typeId().toString();
        NodeTypeRegistry::addNodeId (id, "IsProcessingVantorEvent");
        NodeTypeRegistry::addNodeId (id, "TemplateArgumentIsPolyphonic");
    }

    void initialise (NodeBase* n) { mType.initialise (n); }

    // Error 1 when events cannot reach the node.
    void prepare (PrepareSpecs)
    {
        if (auto* n = mType.getNode())
            if (auto* network = n->getRootNetwork())
                network->checkMidiChains (n);
    }

    // The first counted event after creation or a reset is sent even when
    // its value is the one sent last.
    void reset() noexcept
    {
        pending = 0;
        fresh = 1;
    }

    void handleEvent (vantor::VantorEvent& e) noexcept
    {
        double v = 0.0;

        if (! mType.getMidiValue (e, v))
            return;

        const auto f = (float) v;

        if (fresh != 0 || f != (float) value)
        {
            value = f;
            pending = 1;
            fresh = 0;
        }
    }

    int handleModulation (double& v) noexcept
    {
        if (pending == 0)
            return 0;

        pending = 0;
        v = (double) value;
        return 1;
    }

    MidiType mType;

private:
    RelaxedValue<int> pending { 0 };
    RelaxedValue<int> fresh { 1 };
    RelaxedValue<float> value { 0.0f };
};

namespace midi_cc_detail
{
// The 132 value names of "CCNumber".
const juce::StringArray& getControllerNames();
} // namespace midi_cc_detail

template <typename P>
struct midi_cc : public mothernode,
                 public pimpl::no_processing,
                 public pimpl::parameter_node_base<P>
{
    enum Parameters
    {
        CCNumber = 0,
        EnableMPE,
        DefaultValue,
        numParameters
    };

    NODALIS_TYPE_ID ("midi_cc")
    static juce::String getDescription() { return "sends a MIDI cc value"; }
    static constexpr bool normalisedModulation = true;

    midi_cc() : pimpl::parameter_node_base<P> (typeId()) {}

    void initialise (NodeBase*) override {}
    void prepare (PrepareSpecs) override {}

    void createParameters (ParameterDataList& list)
    {
        {
            ParameterData p ("CCNumber", { 0.0, 131.0, 1.0 });
            p.index = CCNumber;
            p.defaultValue = 1.0f;
            p.setParameterValueNames (midi_cc_detail::getControllerNames());
            p.callback = { this, parameter::forwardTo<midi_cc, &midi_cc::setCCNumber> };
            list.add (p);
        }
        {
            ParameterData p ("EnableMPE", { 0.0, 1.0, 1.0 });
            p.index = EnableMPE;
            p.defaultValue = 0.0f;
            p.setParameterValueNames ({ "On", "Off" });
            p.callback = { this, parameter::forwardTo<midi_cc, &midi_cc::setEnableMPE> };
            list.add (p);
        }
        {
            ParameterData p ("DefaultValue", { 0.0, 1.0 });
            p.index = DefaultValue;
            p.defaultValue = 0.0f;
            p.callback = { this, parameter::forwardTo<midi_cc, &midi_cc::setDefaultValue> };
            list.add (p);
        }
    }

    void handleEvent (vantor::VantorEvent& e)
    {
        using Type = vantor::VantorEvent::Type;
        const auto t = e.getType();

        if ((int) t != (int) eventType.load())
            return;

        if (t == Type::Controller && e.getNumber() != ccNumber)
            return;

        double v;

        if (t == Type::PitchBend)
            v = (double) (e.getValue() * 128 + e.getNumber()) / 16384.0;
        else if (t == Type::Aftertouch)
            v = (double) e.getNumber() / 127.0;
        else
            v = (double) e.getValue() / 127.0;

        this->getParameter().call (v);
    }

    void setCCNumber (double v)
    {
        if (! std::isfinite (v))
            return;

        using Type = vantor::VantorEvent::Type;
        const auto n = (int) std::nearbyint (juce::jlimit (0.0, 131.0, v));
        ccNumber = n;

        switch (n)
        {
            case 128: eventType = (uint8_t) Type::PitchBend; break;
            case 129: eventType = (uint8_t) Type::Aftertouch; break;
            case 130: eventType = (uint8_t) Type::NoteOn; break;
            case 131: eventType = (uint8_t) Type::NoteOff; break;
            default:  eventType = (uint8_t) Type::Controller; break;
        }
    }

    void setEnableMPE (double v) { mpeEnabled = v != 0.0; }

    void setDefaultValue (double v)
    {
        if (! std::isfinite (v))
            return;

        defaultValue = v;
        this->getParameter().call (v);
    }

    int getControllerNumber() const noexcept { return ccNumber; }
    bool isMpeEnabled() const noexcept { return mpeEnabled; }

private:
    RelaxedValue<double> defaultValue { 1.0 };
    RelaxedValue<bool> mpeEnabled { false };
    RelaxedValue<int> ccNumber { 1 };
    RelaxedValue<uint8_t> eventType { (uint8_t) vantor::VantorEvent::Type::Controller };
};

} // namespace nodalis::control

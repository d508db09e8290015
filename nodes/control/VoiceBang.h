#pragma once

// voice_bang<P> ("voice_bang"): sends its stored "Value" through its output
// holder P at every note-on it receives; the setter only stores (a value
// that is no finite number is dropped). One build for one voice, used in
// polyphonic networks, where each voice's note-on reaches it: prepared
// without a voice handler, or with one of a network that renders no voices
// separately, it raises node error 16 ("Can't use this node in a
// monophonic network"). Records "IsControlNode" only.
//
// Threads: the setter on any thread; handleEvent on the audio thread (the
// holder's non-waiting read, no allocation); prepare where the network is
// prepared; construction where node types are built.

#include "frontend/events/VantorEvent.h"
#include "nodes/control/ParameterNodeBase.h"
#include "nodes/core/NodeCallbacks.h"
#include "nodes/core/ParameterForwarders.h"
#include "nodes/core/RelaxedValue.h"

#include <cmath>

namespace nodalis::control
{

template <typename P>
struct voice_bang : public mothernode,
                    public pimpl::parameter_node_base<P>,
                    public pimpl::no_processing
{
    NODALIS_TYPE_ID ("voice_bang")
    static juce::String getDescription() { return "sends out the current value when a voice is started (note-on is received)"; }
    static constexpr bool normalisedModulation = true;

    voice_bang() : pimpl::parameter_node_base<P> (typeId()) {}

    void initialise (NodeBase*) override {}

    void prepare (PrepareSpecs specs) override
    {
        if (specs.voiceHandler == nullptr || specs.voiceHandler->enabled == 0)
            Error::throwError (16);
    }

    void handleEvent (vantor::VantorEvent& e)
    {
        if (e.getType() == vantor::VantorEvent::Type::NoteOn)
            this->getParameter().call (value);
    }

    void setValue (double v)
    {
        if (std::isfinite (v))
            value = v;
    }

    void createParameters (ParameterDataList& list)
    {
        pimpl::addValueParameter<voice_bang, &voice_bang::setValue> (list, this);
    }

    double getValue() const noexcept { return value; }

private:
    RelaxedValue<double> value { 0.0 };
};

} // namespace nodalis::control

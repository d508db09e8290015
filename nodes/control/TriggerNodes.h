#pragma once

// Three cable nodes of the "control" library that send through parameter
// outputs from their setters (no audio, no events, one voice):
//
// - resetter<P> ("resetter", "Sends an inverted impulse (0,1) to reset
//   gate-like parameters"): every "Value" call, whatever the value, raises
//   the trigger count (an editor watches it) and sends 0, then 1.
// - input_toggle<P> ("input_toggle", "Switch between two input values as
//   modulation signal"): "Input" below 0.5 selects "Value1", else "Value2",
//   and sends the selected one; "Value1" and "Value2" are stored and sent
//   only while selected. The values are sent unscaled ("Value1" and
//   "Value2" recorded as unscaled parameters). The second value is selected
//   until "Input" arrives.
// - xy<dynamic_list> ("xy"): "X" (0 ... 1) to output 0 and "Y" (-1 ... 1)
//   to output 1; initialise sets "NumParameters" to 2 (one undoable change
//   of the node's tree), whatever was stored, so the node always has both.
//
// Every setter ignores a value that is no finite number. All three record
// "IsControlNode"; they are targets of weak references (their editors).
//
// Threads: setters on any thread (the holders' rules, ParameterHolder.h and
// DynamicList.h: an output connected back to its own node's parameter is
// not re-entered on the same thread); initialise where the network is
// built.

#include "nodes/control/ParameterNodeBase.h"
#include "nodes/core/NodeCallbacks.h"
#include "nodes/core/ParameterForwarders.h"
#include "nodes/core/RelaxedValue.h"

#include <atomic>
#include <cmath>

namespace nodalis::control
{

namespace trigger_detail
{
inline ParameterData continuous (const char* name, double min, double max, int index, void* object,
                                 ParameterData::Callback::Function f, double step = 0.0)
{
    ParameterData p (name, { min, max, step });
    p.index = index;
    p.defaultValue = 0.0f;
    p.callback = { object, f };
    return p;
}
} // namespace trigger_detail

template <typename P>
struct resetter : public mothernode,
                  public pimpl::no_processing,
                  public pimpl::parameter_node_base<P>
{
    NODALIS_TYPE_ID ("resetter")
    static juce::String getDescription() { return "Sends an inverted impulse (0,1) to reset gate-like parameters"; }
    static constexpr bool normalisedModulation = true;

    resetter() : pimpl::parameter_node_base<P> (typeId()) {}
    ~resetter() override { masterReference.clear(); }

    void initialise (NodeBase*) override {}

    void setValue (double)
    {
        ++triggerCount;
        this->getParameter().call (0.0);
        this->getParameter().call (1.0);
    }

    void createParameters (ParameterDataList& list)
    {
        pimpl::addValueParameter<resetter, &resetter::setValue> (list, this);
    }

    int getTriggerCount() const noexcept { return triggerCount.load(); }

private:
    std::atomic<int> triggerCount { 0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (resetter)
};

template <typename P>
struct input_toggle : public mothernode,
                      public pimpl::parameter_node_base<P>,
                      public pimpl::no_mod_normalisation,
                      public pimpl::no_processing
{
    enum Parameters
    {
        Input = 0,
        Value1,
        Value2,
        numParameters
    };

    NODALIS_TYPE_ID ("input_toggle")
    static juce::String getDescription() { return "Switch between two input values as modulation signal"; }

    input_toggle()
        : pimpl::parameter_node_base<P> (typeId()),
          pimpl::no_mod_normalisation (typeId(), { "Value1", "Value2" })
    {
    }

    ~input_toggle() override { masterReference.clear(); }

    void initialise (NodeBase*) override {}

    void createParameters (ParameterDataList& list)
    {
        using T = input_toggle;
        list.add (trigger_detail::continuous ("Input", 0.0, 1.0, Input, this, parameter::forwardTo<T, &T::setInput>, 1.0));
        list.add (trigger_detail::continuous ("Value1", 0.0, 1.0, Value1, this, parameter::forwardTo<T, &T::setValue1>));
        list.add (trigger_detail::continuous ("Value2", 0.0, 1.0, Value2, this, parameter::forwardTo<T, &T::setValue2>));
    }

    void setInput (double v)
    {
        if (! std::isfinite (v))
            return;

        const bool first = v < 0.5;
        useFirst = first;
        this->getParameter().call (first ? value1.load() : value2.load());
    }

    void setValue1 (double v)
    {
        if (! std::isfinite (v))
            return;

        value1 = v;

        if (useFirst)
            this->getParameter().call (v);
    }

    void setValue2 (double v)
    {
        if (! std::isfinite (v))
            return;

        value2 = v;

        if (! useFirst)
            this->getParameter().call (v);
    }

    bool usesFirstValue() const noexcept { return useFirst; }

private:
    RelaxedValue<bool> useFirst { false };
    RelaxedValue<double> value1 { 0.0 };
    RelaxedValue<double> value2 { 0.0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (input_toggle)
};

template <typename P>
struct xy : public mothernode,
            public pimpl::parameter_node_base<P>,
            public pimpl::no_processing
{
    enum Parameters
    {
        X = 0,
        Y,
        numParameters
    };

    NODALIS_TYPE_ID ("xy")
    static constexpr bool normalisedModulation = true;

    xy() : pimpl::parameter_node_base<P> (typeId()) {}
    ~xy() override { masterReference.clear(); }

    // The list follows the node, then has exactly the two outputs.
    void initialise (NodeBase* n) override
    {
        auto& list = this->getParameter();
        list.initialise (n);
        list.setNumOutputs (2);
    }

    void createParameters (ParameterDataList& list)
    {
        using T = xy;
        list.add (trigger_detail::continuous ("X", 0.0, 1.0, X, this, parameter::forwardTo<T, &T::setX>));
        list.add (trigger_detail::continuous ("Y", -1.0, 1.0, Y, this, parameter::forwardTo<T, &T::setY>));
    }

    void setX (double v) { send (0, v); }
    void setY (double v) { send (1, v); }

private:
    void send (int index, double v)
    {
        // The list ignores an output it does not have.
        if (std::isfinite (v))
            this->getParameter().call (index, v);
    }

    JUCE_DECLARE_WEAK_REFERENCEABLE (xy)
};

} // namespace nodalis::control

#pragma once

// The logic records of the multi-parameter control nodes
// (nodalis::control::multilogic; the node is multi_parameter<NV, P, T>,
// nodes/control/MultiParameter.h, one record per voice). A record holds the
// inputs its setters write and a pending flag: setParameter<I> writes input
// I and decides whether the record is pending; isPending tells it; getValue
// clears it and returns the value to send.
//
//   record        inputs (setter index order)               value sent
//   pma           Value, Multiply, Add                       Value x Multiply + Add, limited to 0 ... 1
//   pma_unscaled  as pma                                     Value x Multiply + Add
//   minmax        Value, Minimum, Maximum, Skew, Step,       Value mapped from 0 ... 1 into the range
//                 Polarity                                   (Polarity > 0.5 inverts it) and snapped to it
//   bipolar       Value, Scale, Gamma                        0.5 + Scale x d, d = Value - 0.5 bent by Gamma
//   blend         Alpha, Value1, Value2                      (1 - Alpha) x Value1 + Alpha x Value2
//   intensity     Value, Intensity (limited to 0 ... 1)      Intensity x Value + 1 - Intensity
//   logic_op      Left, Right (on above 0.5), Operator       1 or 0 by AND, OR, XOR (Operator truncated,
//                 (truncated, limited to 0 ... 2)            limited to 0 ... 2); an input change is
//                                                            pending once the other input was set
//   bang          Value (stores only), Bang (pending =       the stored Value
//                 Bang > 0.5)
//   change        Value (pending when it differs from the    the stored Value
//                 stored one; NaN always differs)
//   delay_cable   Value (restarts the countdown),            the stored Value once the countdown of
//                 DelayTimeSamples (samples, not time)       DelayTimeSamples samples ran out
//
// The setters of pma, minmax, bipolar, blend and intensity make the record
// pending whatever the value. delay_cable counts in its node's processing
// calls (advance) and is pending once the count reached the delay.
// logic_op's reset clears both inputs to "never set" and the flag.
//
// Values that are no finite number: a setter drops a NaN or infinite input
// (the record stays as it was), except "change", which stores it as its
// value (so the next finite value counts as a change) and becomes pending;
// the node never sends a value that is no finite number (a NaN stored by
// "change", and results the finite inputs give no number for: a negative
// "Gamma" at a "Value" of 0.5, a position below 0 under a skewed range,
// overflows).
//
// Threads: setters on any thread, advance, isPending and getValue on the
// audio thread, copies (the editor's) on the message thread, all at once:
// every input is a relaxed atomic (RelaxedValue), so a reader never sees a
// torn number (it may see one setter's fields half written). The pending
// flag (PendingFlag) is what keeps a value from being lost: a setter raises
// it after writing its inputs, getValue takes it (an atomic exchange) before
// reading them, so a value half seen by one send is sent again by the next.
// delay_cable's countdown belongs to the thread that processes: its setter
// only stores the value and asks for a restart. No lock, no allocation
// after construction; the constructors of the records that record registry
// entries (no_mod_normalisation) allocate and lock.

#include "nodes/control/ParameterNodeBase.h"
#include "nodes/core/NodeCallbacks.h"
#include "nodes/core/ParameterForwarders.h"
#include "nodes/core/RelaxedValue.h"

#include <cmath>
#include <limits>

namespace nodalis::control::multilogic
{

namespace detail
{
inline constexpr double noValue = std::numeric_limits<double>::quiet_NaN();

// Stores a finite v into the P-th of the fields (false for a value that is
// no finite number, which leaves them alone).
template <int P, typename... Fields>
bool storeFinite (double v, Fields&... fields) noexcept
{
    static_assert (P >= 0 && P < (int) sizeof... (Fields), "an input the record does not have");

    if (! std::isfinite (v))
        return false;

    int index = 0;
    ((index++ == P ? (void) (fields = v) : (void) 0), ...);
    return true;
}

// A record's pending flag. raise (a release store) comes after the inputs
// are written; take (an acquire-release exchange) before they are read:
// the taker of a raised flag sees the inputs written before it, and a flag
// raised after a take stays raised for the next send. Copies read it once.
struct PendingFlag
{
    PendingFlag() noexcept = default;
    PendingFlag (const PendingFlag& other) noexcept : flag (other.load()) {}

    PendingFlag& operator= (const PendingFlag& other) noexcept
    {
        flag.store (other.load(), std::memory_order_relaxed);
        return *this;
    }

    void raise() noexcept { flag.store (true, std::memory_order_release); }
    void assign (bool pending) noexcept { flag.store (pending, std::memory_order_release); }
    bool take() noexcept { return flag.exchange (false, std::memory_order_acq_rel); }
    bool load() const noexcept { return flag.load (std::memory_order_relaxed); }
    operator bool() const noexcept { return load(); }

private:
    std::atomic<bool> flag { false };
};

// One parameter declaration of a record.
inline ParameterData declare (const char* name, double min, double max, double defaultValue, double interval = 0.0)
{
    ParameterData p (name, { min, max, interval });
    p.defaultValue = (float) defaultValue;
    return p;
}
} // namespace detail

//==============================================================================
struct pma_base
{
    static constexpr int NumParameters = 3;

    virtual ~pma_base() = default;

    template <int P>
    void setParameter (double v) noexcept
    {
        if (detail::storeFinite<P> (v, value, multiply, add))
            dirty.raise();
    }

    bool isPending() const noexcept { return dirty; }

    static void createParameters (ParameterDataList& list)
    {
        list.add (detail::declare ("Value", 0.0, 1.0, 0.0));
        list.add (detail::declare ("Multiply", -1.0, 1.0, 1.0));
        list.add (detail::declare ("Add", -1.0, 1.0, 0.0));
    }

    RelaxedValue<double> value { 0.0 };
    RelaxedValue<double> multiply { 1.0 };
    RelaxedValue<double> add { 0.0 };
    detail::PendingFlag dirty;
};

struct pma : public pma_base
{
    NODALIS_TYPE_ID ("pma")
    static juce::String getDescription() { return "Scales and offsets a modulation signal"; }
    static constexpr bool normalisedModulation = true;

    double getValue() noexcept
    {
        dirty.take();
        return juce::jlimit (0.0, 1.0, value * multiply + add);
    }
};

struct pma_unscaled : public pma_base,
                      public pimpl::no_mod_normalisation
{
    NODALIS_TYPE_ID ("pma_unscaled")
    static juce::String getDescription() { return "multiplies and adds an offset to an unscaled modulation signal"; }
    static constexpr bool normalisedModulation = false;

    pma_unscaled() : no_mod_normalisation (typeId(), { "Value", "Add" }) {}

    double getValue() noexcept
    {
        dirty.take();
        return value * multiply + add;
    }
};

//==============================================================================
struct minmax : public pimpl::no_mod_normalisation
{
    NODALIS_TYPE_ID ("minmax")
    static juce::String getDescription() { return "Scales the input value to a modifyable range"; }
    static constexpr bool normalisedModulation = false;
    static constexpr int NumParameters = 6;

    minmax() : no_mod_normalisation (typeId(), {}) {}

    template <int P>
    void setParameter (double v) noexcept
    {
        static_assert (P >= 0 && P < NumParameters, "minmax has six inputs");

        if (! std::isfinite (v))
            return;

        if constexpr (P == 0) value = v;
        if constexpr (P == 1) start = v;
        if constexpr (P == 2) end = v;
        if constexpr (P == 3) skew = juce::jlimit (0.1, 10.0, v);
        if constexpr (P == 4) interval = v;
        if constexpr (P == 5) inverted = v > 0.5;

        if constexpr (P != 0)
            rangeSet = true;

        dirty.raise();
    }

    bool isPending() const noexcept { return dirty; }

    // The range the inputs describe. Its pass-through (identity) flag is
    // worked out from the same reading of the inputs, once a range input
    // was set (false until then): a flag stored beside the inputs could be
    // left stale by two setters at once.
    ParameterRange getRange() const noexcept
    {
        ParameterRange r (start, end, interval, skew);
        r.inverted = inverted;
        r.passThrough = rangeSet && r.isIdentity();
        return r;
    }

    bool isIdentity() const noexcept { return getRange().passThrough; }

    double getValue() noexcept
    {
        dirty.take();
        const auto r = getRange();
        const double v = value;

        // Under a skew a position below 0 has no value (the range's own
        // conversion would give its start).
        if (! r.passThrough && r.rng.skew != 1.0 && (r.inverted ? 1.0 - v : v) < 0.0)
            return detail::noValue;

        return r.rng.snapToLegalValue (r.convertFrom0to1 (v, true));
    }

    static void createParameters (ParameterDataList& list)
    {
        list.add (detail::declare ("Value", 0.0, 1.0, 0.0));
        list.add (detail::declare ("Minimum", 0.0, 1.0, 0.0));
        list.add (detail::declare ("Maximum", 0.0, 1.0, 1.0));

        auto s = detail::declare ("Skew", 0.1, 10.0, 1.0);
        s.setSkewForMidpoint (1.0);
        list.add (s);

        list.add (detail::declare ("Step", 0.0, 1.0, 0.0));

        auto polarity = detail::declare ("Polarity", 0.0, 1.0, 0.0, 1.0);
        polarity.setParameterValueNames ({ "Normal", "Inverted" });
        list.add (polarity);
    }

    RelaxedValue<double> value { 0.0 };
    RelaxedValue<double> start { 0.0 };
    RelaxedValue<double> end { 1.0 };
    RelaxedValue<double> interval { 0.0 };
    RelaxedValue<double> skew { 1.0 };
    RelaxedValue<bool> inverted { false };
    RelaxedValue<bool> rangeSet { false };
    detail::PendingFlag dirty;
};

//==============================================================================
struct bipolar
{
    NODALIS_TYPE_ID ("bipolar")
    static juce::String getDescription() { return "Creates a bipolar mod signal from a 0...1 range"; }
    static constexpr bool normalisedModulation = true;
    static constexpr int NumParameters = 3;

    template <int P>
    void setParameter (double v) noexcept
    {
        if (detail::storeFinite<P> (v, value, scale, gamma))
            dirty.raise();
    }

    bool isPending() const noexcept { return dirty; }

    double getValue() noexcept
    {
        dirty.take();
        auto d = value - 0.5;
        const double g = gamma;

        if (g != 1.0)
            d = (d >= 0.0 ? 1.0 : -1.0) * 0.5 * std::pow (std::abs (2.0 * d), g);

        return 0.5 + scale * d;
    }

    static void createParameters (ParameterDataList& list)
    {
        list.add (detail::declare ("Value", 0.0, 1.0, 0.0));
        list.add (detail::declare ("Scale", -1.0, 1.0, 0.0));

        auto g = detail::declare ("Gamma", 0.5, 2.0, 1.0);
        g.setSkewForMidpoint (1.0);
        list.add (g);
    }

    RelaxedValue<double> value { 0.5 };
    RelaxedValue<double> scale { 0.0 };
    RelaxedValue<double> gamma { 1.0 };
    detail::PendingFlag dirty;
};

//==============================================================================
struct blend
{
    NODALIS_TYPE_ID ("blend")
    static juce::String getDescription() { return "Blends the two input values based on the Alpha parameter."; }
    static constexpr bool normalisedModulation = false;
    static constexpr int NumParameters = 3;

    template <int P>
    void setParameter (double v) noexcept
    {
        if (detail::storeFinite<P> (v, alpha, value1, value2))
            dirty.raise();
    }

    bool isPending() const noexcept { return dirty; }

    double getValue() noexcept
    {
        dirty.take();
        const double a = alpha;
        return (1.0 - a) * value1 + a * value2;
    }

    static void createParameters (ParameterDataList& list)
    {
        list.add (detail::declare ("Alpha", 0.0, 1.0, 0.0));
        list.add (detail::declare ("Value1", 0.0, 1.0, 0.0));
        list.add (detail::declare ("Value2", 0.0, 1.0, 0.0));
    }

    RelaxedValue<double> alpha { 0.0 };
    RelaxedValue<double> value1 { 0.0 };
    RelaxedValue<double> value2 { 0.0 };
    detail::PendingFlag dirty;
};

//==============================================================================
struct intensity
{
    NODALIS_TYPE_ID ("intensity")
    static juce::String getDescription() { return "applies the Vantor modulation intensity to the value"; }
    static constexpr bool normalisedModulation = true;
    static constexpr int NumParameters = 2;

    template <int P>
    void setParameter (double v) noexcept
    {
        // Limited only once known to be finite (an infinity stays refused).
        if (std::isfinite (v) && detail::storeFinite<P> (P == 1 ? juce::jlimit (0.0, 1.0, v) : v, value, intensityValue))
            dirty.raise();
    }

    bool isPending() const noexcept { return dirty; }

    double getValue() noexcept
    {
        dirty.take();
        const double i = intensityValue;
        return i * value + (1.0 - i);
    }

    static void createParameters (ParameterDataList& list)
    {
        list.add (detail::declare ("Value", 0.0, 1.0, 0.0));
        list.add (detail::declare ("Intensity", 0.0, 1.0, 1.0));
    }

    RelaxedValue<double> intensityValue { 1.0 };
    RelaxedValue<double> value { 1.0 };
    detail::PendingFlag dirty;
};

//==============================================================================
struct logic_op
{
    NODALIS_TYPE_ID ("logic_op")
    static juce::String getDescription() { return "Combines the (binary) input signals using a logic operator"; }
    static constexpr bool normalisedModulation = true;
    static constexpr int NumParameters = 3;

    enum InputState { NeverSet = 0, Off = 1, On = 2 };
    enum Operator { AND = 0, OR = 1, XOR = 2 };

    template <int P>
    void setParameter (double v) noexcept
    {
        static_assert (P >= 0 && P < NumParameters, "logic_op has three inputs");

        if (! std::isfinite (v))
            return;

        if constexpr (P == 0 || P == 1)
        {
            auto& input = P == 0 ? leftState : rightState;
            const auto& other = P == 0 ? rightState : leftState;
            const int newState = v > 0.5 ? On : Off;

            const bool changed = newState != input && other != NeverSet;
            input = newState;

            if (changed)
                dirty.raise();
        }
        else
        {
            operatorIndex = parameter::toInt (v, AND, XOR, false);
            dirty.raise();
        }
    }

    bool isPending() const noexcept { return dirty; }

    double getValue() noexcept
    {
        dirty.take();
        const bool l = leftState == On, r = rightState == On;

        switch (operatorIndex)
        {
            case AND: return (l && r) ? 1.0 : 0.0;
            case OR:  return (l || r) ? 1.0 : 0.0;
            case XOR: return (l != r) ? 1.0 : 0.0;
            default:  return 0.0;
        }
    }

    // Both inputs back to "never set"; the operator stays.
    void reset() noexcept
    {
        leftState = NeverSet;
        rightState = NeverSet;
        dirty.take();
    }

    static void createParameters (ParameterDataList& list)
    {
        list.add (detail::declare ("Left", 0.0, 1.0, 0.0));
        list.add (detail::declare ("Right", 0.0, 1.0, 0.0));

        auto op = detail::declare ("Operator", 0.0, 2.0, 0.0, 1.0);
        op.setParameterValueNames ({ "AND", "OR", "XOR" });
        list.add (op);
    }

    RelaxedValue<int> leftState { NeverSet };
    RelaxedValue<int> rightState { NeverSet };
    RelaxedValue<int> operatorIndex { AND };
    detail::PendingFlag dirty;
};

//==============================================================================
struct bang : public pimpl::no_mod_normalisation
{
    NODALIS_TYPE_ID ("bang")
    static juce::String getDescription() { return "send the value when the bang input changes"; }
    static constexpr bool normalisedModulation = false;
    static constexpr int NumParameters = 2;

    bang() : no_mod_normalisation (typeId(), { "Value" }) {}

    template <int P>
    void setParameter (double v) noexcept
    {
        static_assert (P >= 0 && P < NumParameters, "bang has two inputs");

        if (! std::isfinite (v))
            return;

        if constexpr (P == 0)
            value = v;
        else
            bangFlag.assign (v > 0.5);
    }

    bool isPending() const noexcept { return bangFlag; }

    double getValue() noexcept
    {
        bangFlag.take();
        return value;
    }

    static void createParameters (ParameterDataList& list)
    {
        list.add (detail::declare ("Value", 0.0, 1.0, 0.0));
        list.add (detail::declare ("Bang", 0.0, 1.0, 0.0, 1.0));
    }

    RelaxedValue<double> value { 0.0 };
    detail::PendingFlag bangFlag;
};

//==============================================================================
struct change : public pimpl::no_mod_normalisation
{
    NODALIS_TYPE_ID ("change")
    static juce::String getDescription() { return "Filters out repetitions of the same value"; }
    static constexpr bool normalisedModulation = false;
    static constexpr int NumParameters = 1;

    change() : no_mod_normalisation (typeId(), { "Value" }) {}

    // Also a value that is no number: it differs from every value (and
    // goes out as nothing).
    template <int P>
    void setParameter (double v) noexcept
    {
        static_assert (P == 0, "change has one input");
        const double old = value;
        value = v;
        dirty.assign (! (v == old));
    }

    bool isPending() const noexcept { return dirty; }

    double getValue() noexcept
    {
        dirty.take();
        return value;
    }

    static void createParameters (ParameterDataList& list)
    {
        list.add (detail::declare ("Value", 0.0, 1.0, 0.0));
    }

    RelaxedValue<double> value { 0.0 };
    detail::PendingFlag dirty;
};

//==============================================================================
struct delay_cable : public pimpl::no_mod_normalisation
{
    NODALIS_TYPE_ID ("delay_cable")
    static juce::String getDescription() { return "Delays the message by a given amount"; }
    static constexpr bool normalisedModulation = false;
    static constexpr int NumParameters = 2;

    delay_cable() : no_mod_normalisation (typeId(), { "Value" }) {}

    template <int P>
    void setParameter (double v) noexcept
    {
        static_assert (P >= 0 && P < NumParameters, "delay_cable has two inputs");

        if (! std::isfinite (v))
            return;

        // The countdown (elapsed, running, ready) is the processing
        // thread's: a value asks for a restart, which the next advance
        // makes (elapsed 0, running, nothing ready), so a countdown that
        // ends on the audio thread while the value comes in can neither
        // swallow it nor keep its old count.
        if constexpr (P == 0)
        {
            value = v;
            restart.raise();
        }

        if constexpr (P == 1)
            delaySamples = v;
    }

    // numSamples more samples of the countdown (restarted first when a
    // value came in since the last call).
    void advance (int numSamples) noexcept
    {
        if (restart.take())
        {
            elapsed = 0.0;
            running = true;
            ready.take();
        }

        if (! running)
            return;

        const double e = elapsed + (double) numSamples;

        if (e >= delaySamples)
        {
            running = false;
            elapsed = 0.0;
            ready.raise();
        }
        else
        {
            elapsed = e;
        }
    }

    bool isPending() const noexcept { return ready; }

    double getValue() noexcept
    {
        ready.take();
        return value;
    }

    static void createParameters (ParameterDataList& list)
    {
        list.add (detail::declare ("Value", 0.0, 1.0, 0.0));
        list.add (detail::declare ("DelayTimeSamples", 0.0, 44100.0, 0.0));
    }

    RelaxedValue<double> value { 0.0 };
    RelaxedValue<double> delaySamples { 0.0 };
    RelaxedValue<double> elapsed { 0.0 };
    RelaxedValue<bool> running { false };
    detail::PendingFlag ready;
    detail::PendingFlag restart;
};

} // namespace nodalis::control::multilogic

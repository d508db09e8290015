#pragma once

// Value conversion and random control nodes (1-voice cable nodes that send
// through their output holder, ParameterHolder.h, on the setter's thread).
//
// conversion_logic::dynamic: the conversion chosen by the node property
// "Mode" (default "Ms2Freq"), in index order "Ms2Freq", "Freq2Ms",
// "Freq2Samples", "Ms2Samples", "Samples2Ms", "Ms2BPM", "Pitch2St",
// "St2Pitch", "Pitch2Cent", "Cent2Pitch", "Midi2Freq", "Freq2Norm",
// "Gain2dB", "db2Gain"; a text outside the list (index -1) passes the input.
// The sample rate is the one of the last prepare (0 before: the sample
// conversions give 0). convert gives false for a result that is to be
// dropped: no finite number, or a pitch factor of 0 or less for "Pitch2St"
// and "Pitch2Cent" (whose logarithm has no value).
//
// converter ("converter", "converts a control value"): "Value" stores the
// input and sends its conversion (an input that is no finite number is
// ignored); prepare takes the new sample rate and,
// once an input arrived, sends its conversion again; initialise binds
// "Mode". Records "IsControlNode", "UseUnnormalisedModulation" with "Value"
// unscaled, "HasModeTemplateArgument" (namespace "conversion_logic").
//
// random ("random", "creates a random value"): every "Value" call, whatever
// the value, advances the node's own generator (node_random, NodeRandom.h)
// and sends its next value in [0, 1). Seeded once
// from the system at construction (a test may pass the seed).
//
// Threads: setters on any thread (the generator's seed is an atomic word:
// two threads setting at once each advance it once); prepare where the
// network is prepared; initialise and construction where it is built; a
// mode change on the thread that edits the node's properties.

#include "nodes/control/NodeRandom.h"
#include "nodes/control/ParameterNodeBase.h"
#include "nodes/core/NodeCallbacks.h"
#include "nodes/core/ParameterForwarders.h"
#include "nodes/core/RelaxedValue.h"
#include "nodes/network/NodeProperty.h"

#include <atomic>
#include <cmath>
#include <cstdint>

namespace nodalis::conversion_logic
{

struct dynamic
{
    enum Mode
    {
        Ms2Freq = 0,
        Freq2Ms,
        Freq2Samples,
        Ms2Samples,
        Samples2Ms,
        Ms2BPM,
        Pitch2St,
        St2Pitch,
        Pitch2Cent,
        Cent2Pitch,
        Midi2Freq,
        Freq2Norm,
        Gain2dB,
        db2Gain,
        numModes
    };

    // Its editor inside the node component (editors/CableNodeEditors.h).
    class editor;

    static const juce::StringArray& getModeNames();

    // Binds "Mode" to the node and applies the stored text.
    void initialise (NodeBase* node);

    void setMode (juce::Identifier, juce::var value);

    void prepare (PrepareSpecs specs) { sampleRate = specs.sampleRate; }

    // The conversion of x in the current mode; false when nothing is sent.
    bool convert (double x, double& result) const noexcept;

    int getModeIndex() const noexcept { return modeIndex; }
    double getSampleRate() const noexcept { return sampleRate; }

    NodePropertyT<juce::String> mode { "Mode", "Ms2Freq" };

private:
    RelaxedValue<int> modeIndex { Ms2Freq };
    RelaxedValue<double> sampleRate { 0.0 };
};

} // namespace nodalis::conversion_logic

namespace nodalis::control
{

template <typename P, typename ConverterClass>
struct converter : public mothernode,
                   public pimpl::templated_mode,
                   public pimpl::no_mod_normalisation,
                   public pimpl::parameter_node_base<P>,
                   public pimpl::no_processing
{
    NODALIS_TYPE_ID ("converter")
    static juce::String getDescription() { return "converts a control value"; }

    converter()
        : pimpl::templated_mode (typeId(), "conversion_logic"),
          pimpl::no_mod_normalisation (typeId(), { "Value" }),
          pimpl::parameter_node_base<P> (typeId())
    {
    }

    void initialise (NodeBase* node) override { logic.initialise (node); }

    void prepare (PrepareSpecs specs) override
    {
        logic.prepare (specs);

        if (hasInput)
            send (lastInput);
    }

    // An input that is no finite number is ignored (not kept for the
    // resend either).
    void setValue (double x)
    {
        if (! std::isfinite (x))
            return;

        lastInput = x;
        hasInput = true;
        changed = true;
        send (x);
    }

    void createParameters (ParameterDataList& list)
    {
        pimpl::addValueParameter<converter, &converter::setValue> (list, this);
    }

    // The editor's view: the last input, and whether it is new since the
    // last look.
    double getLastInput() const noexcept { return lastInput; }
    bool takeChanged() noexcept { return changed.exchange (false); }

    ConverterClass logic;

private:
    void send (double x)
    {
        double result = 0.0;

        if (logic.convert (x, result))
            this->getParameter().call (result);
    }

    RelaxedValue<double> lastInput { 0.0 };
    RelaxedValue<bool> hasInput { false };
    std::atomic<bool> changed { false };
};

template <typename P>
struct random : public mothernode,
                public pimpl::parameter_node_base<P>,
                public pimpl::no_processing
{
    NODALIS_TYPE_ID ("random")
    static juce::String getDescription() { return "creates a random value"; }
    static constexpr bool normalisedModulation = true;

    // Seeded from the system.
    random() : random (systemSeed()) {}

    // A known seed (tests).
    explicit random (int64_t s) : pimpl::parameter_node_base<P> (typeId()), generator (s) {}

    void initialise (NodeBase*) override {}

    // The value is ignored: every call sends a new random value.
    void setValue (double) { this->getParameter().call (next()); }

    void createParameters (ParameterDataList& list)
    {
        pimpl::addValueParameter<random, &random::setValue> (list, this);
    }

    // One step of the generator: a value in [0, 1).
    double next() noexcept { return generator.next(); }

private:
    static int64_t systemSeed()
    {
        juce::Random r (1);
        r.setSeedRandomly();
        return r.getSeed();
    }

    node_random generator;
};

} // namespace nodalis::control

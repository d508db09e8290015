#pragma once

// The smoothed-parameter nodes: "smoothed_parameter" (S = 1, a normalised
// 0 ... 1 output that the targets scale into their ranges) and
// "smoothed_parameter_unscaled" (S = 0: "Value" takes and the output sends
// raw values). Modulation nodes built for 256 and for 1 voice around a
// smoother (nodes/control/Smoothers.h, dynamic<NV>: its "Mode" chooses no
// smoothing, a linear ramp or a low pass):
//
//   "Value" (0 ... 1)            the smoother's target (a value that is no
//                                number or beyond the float range is
//                                ignored);
//   "SmoothingTime" (0.1 ... 1000 ms, default 100)
//                                a new time recomputes the smoother, the
//                                same time again changes nothing;
//   "Enabled" (step 1, default 1) above 0.5 on; switching on resets the
//                                smoother to its target (so the output
//                                jumps there); off, the output holds.
//
// Each processing call (a block, or a frame inside a frame container)
// advances the rendered voice's smoother one step; when the result differs
// from that voice's last value it is stored and the modulation query
// reports it once. A reset reports the smoother's value once. Both builds
// record "IsPolyphonic", "HasModeTemplateArgument" (namespace "smoothers")
// and "TemplateArgumentIsPolyphonic"; the unscaled one also
// "UseUnnormalisedModulation" with "Value" as an unscaled parameter.
//
// smoothed_parameter_base: what the smoother editor sees (getSmootherObject),
// held weakly.
//
// Threads: setters on the thread that changes the parameter (all voices in
// reach, PerVoiceData); processing, reset and the modulation query on the
// audio thread (no allocation, no lock); prepare where the network is
// prepared; initialise and construction where the network is built.

#include "nodes/control/ParameterNodeBase.h"
#include "nodes/control/Smoothers.h"
#include "nodes/core/NodeCallbacks.h"
#include "nodes/core/ParameterForwarders.h"

#include <cmath>
#include <limits>

namespace nodalis::control
{

struct smoothed_parameter_base : public mothernode
{
    ~smoothed_parameter_base() override = default;

    virtual smoothers::base* getSmootherObject() = 0;
};

template <int NV, typename SmootherClass, int ScaleOutput>
struct smoothed_parameter_pimpl : public pimpl::templated_mode,
                                  public polyphonic_base,
                                  public smoothed_parameter_base
{
    static constexpr int NumVoices = NV;
    static constexpr bool normalisedModulation = ScaleOutput != 0;

    static juce::Identifier typeId()
    {
        static const juce::Identifier id (ScaleOutput != 0 ? "smoothed_parameter" : "smoothed_parameter_unscaled");
        return id;
    }

    static juce::String getDescription() { return "Smoothes an incoming modulation signal"; }

    smoothed_parameter_pimpl()
        : pimpl::templated_mode (typeId(), "smoothers"),
          polyphonic_base (typeId())
    {
        NodeTypeRegistry::addNodeId (typeId().toString(), "TemplateArgumentIsPolyphonic");

        if constexpr (ScaleOutput == 0)
            pimpl::no_mod_normalisation::record (typeId(), { "Value" });
    }

    void initialise (NodeBase* node) { smoother.attachToNode (node); }

    void prepare (PrepareSpecs specs)
    {
        smoother.prepare (specs);
        outputs.prepare (specs);
    }

    // Each voice in reach reports its value once more: the smoother's last
    // output of that voice, which its output record holds already.
    void reset() noexcept
    {
        smoother.reset();

        for (auto& o : outputs)
            o.changed = true;
    }

    void process (ProcessData&) noexcept { step(); }
    void processFrame (std::array<float, 1>&) noexcept { step(); }
    void processFrame (std::array<float, 2>&) noexcept { step(); }

    int handleModulation (double& value) noexcept
    {
        auto& o = outputs.get();

        if (! o.changed.load())
            return 0;

        o.changed = false;
        value = o.value.load();
        return 1;
    }

    // A value that is no number, or beyond the range of the float output
    // (it would be sent as an infinity), is ignored.
    void setValue (double v)
    {
        if (std::isfinite (v) && std::abs (v) <= (double) std::numeric_limits<float>::max())
            smoother.set (v);
    }

    void setSmoothingTime (double ms)
    {
        if (std::isfinite (ms))
            smoother.setSmoothingTime (ms);
    }

    void setEnabled (double v)
    {
        const auto on = parameter::toBool (v);
        smoother.enabled = on;

        if (on)
            smoother.reset();
    }

    void createParameters (ParameterDataList& list)
    {
        {
            ParameterData p ("Value", { 0.0, 1.0 });
            p.callback = { this, parameter::forwardTo<smoothed_parameter_pimpl, &smoothed_parameter_pimpl::setValue> };
            p.defaultValue = 0.0f;
            add (list, p);
        }
        {
            ParameterData p ("SmoothingTime", { 0.1, 1000.0, 0.1 });
            p.callback = { this, parameter::forwardTo<smoothed_parameter_pimpl, &smoothed_parameter_pimpl::setSmoothingTime> };
            p.defaultValue = 100.0f;
            add (list, p);
        }
        {
            ParameterData p ("Enabled", { 0.0, 1.0, 1.0 });
            p.callback = { this, parameter::forwardTo<smoothed_parameter_pimpl, &smoothed_parameter_pimpl::setEnabled> };
            p.defaultValue = 1.0f;
            add (list, p);
        }
    }

    smoothers::base* getSmootherObject() override { return &smoother; }

    SmootherClass smoother;

private:
    static void add (ParameterDataList& list, ParameterData& p)
    {
        p.index = list.size();
        list.add (p);
    }

    void step() noexcept
    {
        const auto v = smoother.advance();
        auto& o = outputs.get();

        if (v != o.value.load())
        {
            o.value = v;
            o.changed = true;
        }
    }

    // The last value of a voice and whether the modulation query has yet
    // to report it.
    struct Output
    {
        RelaxedValue<float> value { 0.0f };
        RelaxedValue<bool> changed { false };
    };

    PerVoiceData<Output, NV> outputs;
};

} // namespace nodalis::control

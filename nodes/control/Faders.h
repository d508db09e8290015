#pragma once

// The cross-fader of the "control" library and its fade curves.
//
// faders::dynamic: the curve family chosen by the node property "Mode"
// (default "Linear"), in index order "Switch", "Linear", "Overlap",
// "Squared", "RMS", "Cosine", "Cosine Half", "Harmonics", "Threshold"; a
// text outside the list selects index -1, whose gain is 0 everywhere.
// getFadeValue (mode, output, numOutputs, x) is the one place the curves
// are computed (double precision): the node's gains, the per-output
// functions gainForOutput<I> (I = 0 ... 7: a fader serves at most
// maxOutputs outputs) and the 256 curve values (x = k / 256) and paths
// that the fader editor's graph draws all come from it. The curves for N
// outputs and output I:
// - tri = 1 - |1 - ((1 - I) / (N - 1) + x) * (N - 1)| (N > 1): a triangle
//   of height 1 centred on x = I / (N - 1); lin = 1 - x for N = 1, else tri
//   limited to 0 ... 1;
// - "Switch": 1 on output min (trunc (N * x), N - 1), 0 on the others (a
//   product that no 32-bit number holds, NaN too, selects no output);
// - "Linear" lin, "Squared" lin^2, "RMS" sqrt (lin); "Cosine"
//   (sin (c * pi - pi / 2) + 1) / 2 and "Cosine Half" sin (c * pi / 2),
//   with c = 1 - x for N = 1, else max (tri, 0);
// - "Overlap": clamp (N - N * x) on output 0 and clamp (N * x) on output 1
//   for two or three outputs, 0 on every other output and for every other
//   count;
// - "Harmonics" x * (I + 1), not limited; "Threshold" 1 when x >= I / N.
// An input that is no number gives NaN for the triangle curves; the node
// sends no such gain (see below).
//
// control::xfader<dynamic_list, faders::dynamic> ("xfader", "Apply a
// crossfade to multiple outputs"): a cable node without audio whose one
// parameter "Value" (0 ... 1) is spread over its outputs (the list's
// "NumParameters", nodes/instances/DynamicList.h). Every "Value" call
// keeps the input (as float; the changed flag goes up when it differs from
// the last one) and sends the gain of output i to output i for i below the
// output count and maxOutputs; a gain that is no finite number is not sent
// (that output's targets keep their value). Nothing is sent before the
// first "Value"; a new "Mode" or output count shows at the next one.
// initialise builds the list for the node, then binds "Mode" (applying the
// stored text at once); a node without "SwitchTarget" children then gets
// "NumParameters" 2 (through the network's undo manager). Records "IsControlNode" and
// "HasModeTemplateArgument" (namespace "faders"); it is the target of its
// editor's weak reference.
//
// Threads: the setter on any thread (the list's call and its count may come
// from any thread, also while the editing thread changes the outputs); the
// last input and the changed flag are atomics that the editor reads on the
// message thread; the mode index is a relaxed atomic that the thread
// editing the node's properties writes; initialise where the network is
// built. The curve values and paths on any thread (the paths allocate).

#include "nodes/control/ParameterNodeBase.h"
#include "nodes/core/NodeCallbacks.h"
#include "nodes/core/ParameterForwarders.h"
#include "nodes/core/RelaxedValue.h"
#include "nodes/network/NodeProperty.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <cmath>

namespace nodalis::faders
{

struct dynamic
{
    enum Mode
    {
        Switch = 0,
        Linear,
        Overlap,
        Squared,
        RMS,
        Cosine,
        CosineHalf,
        Harmonics,
        Threshold,
        numModes
    };

    // The outputs a fader computes gains for.
    static constexpr int maxOutputs = 8;

    // The points of a curve that the editor's graph draws (x = k / 256).
    static constexpr int numCurvePoints = 256;

    static const juce::StringArray& getModeNames();

    // The editor inside the node component and its graph
    // (nodes/control/editors/LogicEditors.h).
    class editor;

    // The gain of the output (0 ... numOutputs - 1) of numOutputs (at least
    // 1) at the input x in the mode; 0 for a mode outside the list.
    static double getFadeValue (int mode, int output, int numOutputs, double x) noexcept;

    // The gain of output I in the current mode.
    template <int I>
    double gainForOutput (int numOutputs, double x) const noexcept
    {
        static_assert (I >= 0 && I < maxOutputs, "a fader serves at most eight outputs");
        return getFadeValue (modeIndex, I, numOutputs, x);
    }

    // The gain of an output below maxOutputs through its gainForOutput.
    double getGain (int output, int numOutputs, double x) const noexcept;

    // The curve of an output: its gains at x = k / 256, k = 0 ... 255.
    static std::array<double, numCurvePoints> getCurveValues (int mode, int output, int numOutputs) noexcept;

    // The path the editor's graph draws for an output: from (0, 0) through
    // (k, -gain (k / 256)) for k = 0 ... 255 to (255, 0), closed; the graph
    // scales it into its area.
    static juce::Path createCurvePath (int mode, int output, int numOutputs);

    // Binds "Mode" to the node and applies the stored text.
    void initialise (NodeBase* node);

    void setMode (juce::Identifier, juce::var value);

    int getModeIndex() const noexcept { return modeIndex; }

    NodePropertyT<juce::String> mode { "Mode", "Linear" };

private:
    RelaxedValue<int> modeIndex { Linear };
};

} // namespace nodalis::faders

namespace nodalis::control
{

template <typename P, typename FaderClass>
struct xfader : public pimpl::parameter_node_base<P>,
                public pimpl::templated_mode,
                public pimpl::no_processing
{
    NODALIS_TYPE_ID ("xfader")
    static juce::String getDescription() { return "Apply a crossfade to multiple outputs"; }
    static constexpr bool normalisedModulation = true;

    xfader()
        : pimpl::parameter_node_base<P> (typeId()),
          pimpl::templated_mode (typeId(), "faders")
    {
    }

    ~xfader() override { masterReference.clear(); }

    void initialise (NodeBase* node) override
    {
        this->getParameter().initialise (node);
        fader.initialise (node);

        // A fresh cross-fader starts with two outputs; a stored one keeps
        // its count.
        if (node != nullptr && node->getValueTree().getChildWithName ("SwitchTargets").getNumChildren() == 0)
            this->getParameter().setNumOutputs (2);
    }

    void setValue (double x)
    {
        const auto asFloat = toFloat (x);

        if (! sameFloat (asFloat, lastInput.load (std::memory_order_relaxed)))
        {
            lastInput.store (asFloat, std::memory_order_relaxed);
            changed.store (true, std::memory_order_release);
        }

        auto& list = this->getParameter();
        const int n = list.getNumOutputs();
        const int numToSend = juce::jmin (n, FaderClass::maxOutputs);

        for (int i = 0; i < numToSend; ++i)
        {
            const auto gain = fader.getGain (i, n, x);

            if (std::isfinite (gain))
                list.call (i, gain);
        }
    }

    void createParameters (ParameterDataList& list)
    {
        pimpl::addValueParameter<xfader, &xfader::setValue> (list, this);
    }

    // A cable node of the graph, whose values leave through the list: no
    // single output holder.
    parameter::dynamic_base_holder* getOutputHolder() noexcept { return nullptr; }

    // The editor's view: the last input (as float), and whether it is new
    // since the last look.
    float getLastInput() const noexcept { return lastInput.load (std::memory_order_relaxed); }
    bool takeChanged() noexcept { return changed.exchange (false, std::memory_order_acq_rel); }

    FaderClass fader;

private:
    // The input as float: finite numbers beyond the float range at its
    // ends, the rest (NaN, infinities) as it is.
    static float toFloat (double x) noexcept
    {
        if (std::isfinite (x))
            return (float) juce::jlimit ((double) -std::numeric_limits<float>::max(), (double) std::numeric_limits<float>::max(), x);

        return (float) x;
    }

    // Equal, or both NaN (a NaN after a NaN is no change).
    static bool sameFloat (float a, float b) noexcept { return a == b || (std::isnan (a) && std::isnan (b)); }

    std::atomic<float> lastInput { 0.0f };
    std::atomic<bool> changed { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (xfader)
};

} // namespace nodalis::control

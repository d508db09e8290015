#pragma once

// filters::FilterNodeBase<FilterType, NV>: the filter nodes of the "filters"
// library, one class template over the engine's filter (FilterType is
// vantor::MultiChannelFilter<SubType>) and a voice count NV: 256 for
// polyphonic networks, 1 for monophonic ones. The node keeps one engine
// filter per voice, filters the block or frame the network hands it and
// publishes the curve of voice 0's filter to the filter object of its data
// slot (data::filter_base). Coefficients, ramps and the kernels are the
// engine's (nodes/filters/MultiChannelFilter.h).
//
// Node ids and "Mode" names are the subtype's (Filters.h). Parameters
// (index order):
//   0 "Frequency"  20 ... 20000 Hz, 1000 at the middle, default 1000
//   1 "Q"          0.3 ... 9.9, 1 at the middle, default 1
//   2 "Gain"       -18 ... 18 dB, default 0; -100 dB and below is a factor 0
//   3 "Smoothing"  0 ... 1 s, 0.1 at the middle, default 0.01
//   4 "Mode"       0 ... modes - 1, step 1, the subtype's names (a subtype
//                  with one mode keeps 0 ... 1 without step); the value is
//                  truncated toward zero
//   5 "Enabled"    Off / On, default On; off passes audio unchanged, shows
//                  no curve and leaves the filter states (and the frame
//                  counter) as they are
// A parameter change reaches the filters of the voice range of the calling
// thread (nodes/core/PerVoiceData.h): every voice outside the voice
// rendering and on the all-voices thread, the rendered voice during its
// rendering (modulation). Every change but Smoothing notifies the curve.
//
// Blocks filter up to 16 channels in place with the current voice's filter
// (a block with another channel count clears the filter first); channels
// beyond the 16th pass unchanged. Frames (1 or 2 channels) refresh the
// coefficients every 64 frames. prepare gives every voice's filter the
// channel count and the rate, and the bound filter object the rate.
//
// The sampler drives the 256-voice one-pole build directly: prepare (with
// its own voice handler), setFrequency, setSmoothing, reset and process.
//
// Threads: parameter setters on any thread (the engine's setters are
// lock-free); prepare, setExternalData and construction on the thread that
// builds, binds and prepares the network; process, processFrame and reset
// on the audio thread (no allocation, no lock); getCurveCoefficients on
// the thread that delivers the filter object's events.

#include "nodes/core/NodeBase.h"
#include "nodes/core/PerVoiceData.h"
#include "nodes/core/ProcessData.h"
#include "nodes/filters/FilterDataLink.h"
#include "nodes/filters/Filters.h"

#include <array>
#include <atomic>
#include <cmath>

namespace nodalis
{
namespace filters
{

template <class FilterObject, int NV>
class FilterNodeBase : public data::filter_base,
                       public polyphonic_base,
                       public vantor::ComplexDataUIUpdaterBase::EventListener
{
public:
    using FilterType = FilterObject;
    using FilterList = PerVoiceData<FilterObject, NV>;

    static constexpr int NumVoices = NV;
    static constexpr bool processesEvents = false;

    enum Parameters
    {
        Frequency = 0,
        Q,
        Gain,
        Smoothing,
        Mode,
        Enabled,
        numParameters
    };

    static juce::Identifier typeId() { return FilterObject::getTypeId(); }
    static juce::String getDescription() { return "A filter node"; }

    FilterNodeBase();
    ~FilterNodeBase() override;

    void createParameters (ParameterDataList& data);

    // The parameter callbacks.
    void setFrequency (double newFrequency);
    void setQ (double newQ);
    void setGain (double decibels);
    void setSmoothing (double seconds);
    void setMode (double newMode);
    void setEnabled (double value);

    void prepare (PrepareSpecs specs);
    void reset();
    void process (ProcessData& d);

    template <size_t C>
    void processFrame (std::array<float, C>& frame)
    {
        if (enabled.load (std::memory_order_relaxed))
            filters.get().processFrame (frame.data(), (int) C);
    }

    // Leaves the filter object bound before (its events and its list),
    // binds the new one and tells it the prepared rate.
    void setExternalData (const ostrin::ExternalData& d, int index) override;

    // Voice 0's curve; all zero while the node is off.
    vantor::FilterDataObject::CoefficientData getCurveCoefficients() override;

    // The node ignores the events of its filter object.
    void onComplexDataEvent (vantor::ComplexDataUIUpdaterBase::EventType, juce::var) override {}

    FilterList& getFilters() noexcept { return filters; }
    const FilterList& getFilters() const noexcept { return filters; }

    double getSampleRate() const noexcept { return sampleRate; }
    bool isEnabled() const noexcept { return enabled.load (std::memory_order_relaxed); }

private:
    FilterList filters;
    double sampleRate = -1.0;
    std::atomic<bool> enabled { true };

    JUCE_DECLARE_WEAK_REFERENCEABLE (FilterNodeBase)
    JUCE_DECLARE_NON_COPYABLE (FilterNodeBase)
};

//==============================================================================
template <class F, int NV>
FilterNodeBase<F, NV>::FilterNodeBase() : polyphonic_base (F::getTypeId())
{
}

template <class F, int NV>
FilterNodeBase<F, NV>::~FilterNodeBase()
{
    masterReference.clear();
}

template <class F, int NV>
void FilterNodeBase<F, NV>::createParameters (ParameterDataList& data)
{
    int index = 0;

    auto add = [&] (const char* name, ParameterRange range, double middle, float defaultValue,
                    const juce::StringArray& names, ParameterData::Callback::Function f)
    {
        ParameterData p (name, range);

        // Two names or more make the range 0 ... names - 1 with step 1; a
        // single name leaves the declared range.
        if (! names.isEmpty())
            p.setParameterValueNames (names);

        if (middle != 0.0)
            p.setSkewForMidpoint (middle);

        // The index keeps the order (the opaque node sorts by it).
        p.index = index++;
        p.defaultValue = defaultValue;
        p.callback = { this, f };
        data.add (p);
    };

    add ("Frequency", { 20.0, 20000.0 }, 1000.0, 1000.0f, {},
         [] (void* o, double v) { static_cast<FilterNodeBase*> (o)->setFrequency (v); });
    add ("Q", { 0.3, 9.9 }, 1.0, 1.0f, {},
         [] (void* o, double v) { static_cast<FilterNodeBase*> (o)->setQ (v); });
    add ("Gain", { -18.0, 18.0 }, 0.0, 0.0f, {},
         [] (void* o, double v) { static_cast<FilterNodeBase*> (o)->setGain (v); });
    add ("Smoothing", { 0.0, 1.0 }, 0.1, 0.01f, {},
         [] (void* o, double v) { static_cast<FilterNodeBase*> (o)->setSmoothing (v); });
    add ("Mode", { 0.0, 1.0 }, 0.0, 0.0f, F::getModeNames(),
         [] (void* o, double v) { static_cast<FilterNodeBase*> (o)->setMode (v); });
    add ("Enabled", { 0.0, 1.0, 1.0 }, 0.0, 1.0f, { "Off", "On" },
         [] (void* o, double v) { static_cast<FilterNodeBase*> (o)->setEnabled (v); });
}

template <class F, int NV>
void FilterNodeBase<F, NV>::setFrequency (double newFrequency)
{
    for (auto& f : filters)
        f.setFrequency (newFrequency);

    notifyCurveChanged();
}

template <class F, int NV>
void FilterNodeBase<F, NV>::setQ (double newQ)
{
    for (auto& f : filters)
        f.setQ (newQ);

    notifyCurveChanged();
}

template <class F, int NV>
void FilterNodeBase<F, NV>::setGain (double decibels)
{
    // Once per call, not per voice. NaN stays NaN, which the engine ignores.
    const double factor = decibels > -100.0 ? std::pow (10.0, decibels / 20.0) : (std::isnan (decibels) ? decibels : 0.0);

    for (auto& f : filters)
        f.setGain (factor);

    notifyCurveChanged();
}

template <class F, int NV>
void FilterNodeBase<F, NV>::setSmoothing (double seconds)
{
    for (auto& f : filters)
        f.setSmoothing (seconds);
}

template <class F, int NV>
void FilterNodeBase<F, NV>::setMode (double newMode)
{
    // Truncated toward zero; a value that is no number changes nothing, and
    // the rest is held in a range no mode list reaches, so no stored
    // double is cast beyond int.
    if (std::isnan (newMode))
        return;

    const int type = (int) std::trunc (juce::jlimit (-1.0e6, 1.0e6, newMode));

    for (auto& f : filters)
        f.setType (type);

    notifyCurveChanged();
}

template <class F, int NV>
void FilterNodeBase<F, NV>::setEnabled (double value)
{
    // A NaN is not 0: on.
    enabled.store (value != 0.0, std::memory_order_relaxed);
    notifyCurveChanged();
}

template <class F, int NV>
void FilterNodeBase<F, NV>::prepare (PrepareSpecs specs)
{
    sampleRate = specs.sampleRate;
    filters.prepare (specs);

    for (auto& f : filters)
    {
        f.setNumChannels (specs.numChannels);
        f.setSampleRate (specs.sampleRate);
    }

    if (auto* fd = getBoundFilterData())
        fd->setSampleRate (specs.sampleRate);
}

template <class F, int NV>
void FilterNodeBase<F, NV>::reset()
{
    for (auto& f : filters)
        f.reset();
}

template <class F, int NV>
void FilterNodeBase<F, NV>::process (ProcessData& d)
{
    if (! enabled.load (std::memory_order_relaxed))
        return;

    if (d.channels == nullptr || d.numChannels <= 0 || d.numSamples <= 0)
        return;

    // A view of the block's memory. It refers to the first 16 channels
    // only: the filter holds no more, the others pass unchanged, and a view
    // of at most 32 channels keeps its pointer list inside the buffer
    // object (no allocation).
    const int numChannels = juce::jmin (d.numChannels, vantor::FilterLimits::maxChannels);
    juce::AudioBuffer<float> view (d.channels, numChannels, d.numSamples);

    vantor::FilterBlockData block (view);
    block.voiceIndex = -1;
    block.startSample = 0;
    block.numSamples = d.numSamples;

    filters.get().process (block);
}

template <class F, int NV>
void FilterNodeBase<F, NV>::setExternalData (const ostrin::ExternalData& d, int index)
{
    const vantor::SpinReadWriteLock::ScopedWrite sl (viewLock);

    if (auto* previous = getBoundFilterData())
        previous->getUpdater().removeEventListener (this);

    filter_base::setExternalData (d, index);

    if (auto* fd = getBoundFilterData())
    {
        fd->getUpdater().addEventListener (this);

        // A slot rebound after preparing shows the curve at the right rate.
        if (sampleRate > 0.0)
            fd->setSampleRate (sampleRate);
    }
}

template <class F, int NV>
vantor::FilterDataObject::CoefficientData FilterNodeBase<F, NV>::getCurveCoefficients()
{
    if (! enabled.load (std::memory_order_relaxed))
        return {};

    return filters[0].getCurveCoefficients();
}

//==============================================================================
// The 18 instances, compiled once (FilterNodeLibrary.cpp).
template <class SubType>
using MonoFilterNode = FilterNodeBase<vantor::MultiChannelFilter<SubType>, 1>;

template <class SubType>
using PolyFilterNode = FilterNodeBase<vantor::MultiChannelFilter<SubType>, 256>;

// The subtypes of the library, in its registration order.
#define CORVANE_FILTER_NODE_SUBTYPES(X) \
    X (SimpleOnePoleSubType)            \
    X (StateVariableFilterSubType)      \
    X (StateVariableEqSubType)          \
    X (StaticBiquadSubType)             \
    X (LadderSubType)                   \
    X (RingmodFilterSubType)            \
    X (MoogFilterSubType)               \
    X (PhaseAllpassSubType)             \
    X (LinkwitzRiley)

#define CORVANE_FILTER_NODE_EXTERN(SubType)                                              \
    extern template class FilterNodeBase<vantor::MultiChannelFilter<vantor::SubType>, 1>; \
    extern template class FilterNodeBase<vantor::MultiChannelFilter<vantor::SubType>, 256>;

CORVANE_FILTER_NODE_SUBTYPES (CORVANE_FILTER_NODE_EXTERN)

#undef CORVANE_FILTER_NODE_EXTERN

} // namespace filters
} // namespace nodalis

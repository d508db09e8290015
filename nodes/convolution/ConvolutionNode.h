#pragma once

// nodalis::filters::convolution, node id "convolution" of the "filters"
// library: the convolution engine (ConvolutionEffectBase) bound to one
// audio-file slot of the node, whose file is the impulse response. The
// network wraps it with one dynamic audio-file slot (index 0) that hands
// the file's view to setExternalData.
//
// Parameters (index order):
//   0 "Gate"        Off / On, default On; on from 0.5
//   1 "Predelay"    0 ... 1000 ms, step 1 (the line holds 4095 samples:
//                   about 93 ms at 44.1 kHz)
//   2 "Damping"     -100 ... 0 dB, step 0.1, -12 at the middle, default 0;
//                   a new gain reloads the impulse (posted)
//   3 "HiCut"       20 ... 20000 Hz, step 1, 1000 at the middle, default
//                   20000; a new frequency reloads the impulse (posted)
//   4 "Multithread" Off / On, default Off; on above 0.5
// With the engine's defaults the output is half the (predelayed)
// convolution of the input: dry gain 0, wet gain 1.
//
// setExternalData: a view with samples, channels and data disables the
// multi-sample providers "SampleMap" and "SFZ" on the slot (only single
// audio files serve as impulses) and reloads the impulse before returning.
// When the caller holds the file's write lock (the slot's own
// notification) only the copy of the range happens then; the preparation
// and the exchange follow on the message thread, so that the file's
// readers never wait for them. Other views leave the current impulse.
//
// prepare refuses frame processing (block size 1) with node error 5 and
// otherwise prepares the engine (which reloads the impulse at once).
//
// Threads: parameters on whatever thread sets them (the reloads they ask
// for run on the message thread); prepare, reset and setExternalData where
// the network prepares and binds data (not the audio thread); process on
// the audio thread.

#include "nodes/convolution/ConvolutionEffectBase.h"
#include "nodes/core/DisplayBuffer.h"
#include "nodes/core/NodeCallbacks.h"
#include "nodes/core/ProcessData.h"

namespace nodalis
{
namespace filters
{

struct convolution : public data::base,
                     public vantor::ConvolutionEffectBase
{
    enum Parameters
    {
        Gate = 0,
        Predelay,
        Damping,
        HiCut,
        Multithread,
        numParameters
    };

    NODALIS_TYPE_ID ("convolution")

    static juce::String getDescription() { return "A convolution reverb node"; }

    convolution();
    ~convolution() override;

    void createParameters (ParameterDataList& data);

    void prepare (PrepareSpecs specs);
    void reset();
    void process (ProcessData& d);

    void setExternalData (const ostrin::ExternalData& d, int index) override;

    vantor::MultiChannelAudioBuffer::Ptr getImpulseBufferBase() override;

    // The parameter callbacks.
    void setGate (double v) { setProcessInput (v >= 0.5); }
    void setPredelayParameter (double v);
    void setDampingParameter (double v);
    void setHiCutParameter (double v);
    void setMultithread (double v) { setUseBackgroundThread (v > 0.5); }

    JUCE_DECLARE_NON_COPYABLE (convolution)
};

} // namespace filters
} // namespace nodalis

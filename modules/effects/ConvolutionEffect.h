#pragma once

// ConvolutionEffect ("Convolution", "Convolution Reverb"): a master effect
// that convolves its sound generator's bus with the impulse response in
// its audio-file slot, through the convolution engine
// (nodes/convolution/ConvolutionEffectBase.h, which the convolution node
// shares). The impulse is resampled to the engine's rate and shaped by the
// damping envelope and the hi-cut glide; impulse changes cross-fade over
// 20 ms; the long tail may run on the engine's worker.
//
// Parameters (setInternalAttribute; dB values become 10^(dB / 20), 0 at or
// below -100 dB):
//   0 "DryGain"             dB, at most +24; reported default -100
//   1 "WetGain"             dB, at most +24; default 0
//   2 "Latency"             whole number, stored and saved only; reloads
//   3 "ImpulseLength"       not stored (reads 1); reloads
//   4 "ProcessInput"        on from 0.5 (the engine's gate)
//   5 "UseBackgroundThread" on above 0.5; reads 1 only while the left
//                           convolver has the worker (0 while the host
//                           renders offline)
//   6 "Predelay"            ms, at least 0 (the line holds 4095 samples)
//   7 "HiCut"               Hz, 20 ... 20000, default 20000; reloads
//                           (posted)
//   8 "Damping"             dB, at most 0, default 0; reloads (posted)
//   9 "FFTType"             whole number, reported default 0; 5 changes
//                           nothing; another value is stored and reloads
//                           at once. Stored and saved only.
// A value beyond its range (set or restored) is held at the nearer end.
// Reloads asked for on the audio thread are posted to the message thread.
// Other indexes read 1.
//
// The audio file's load and content events rebuild the impulse (the range
// is copied at once; the rest runs once the file's write lock is free, on
// the message thread). The tail reset clears the engine.
//
// Value tree: the master effect's tree, the ten parameters above in order
// (each as getAttribute reads it), then the audio-file slot's "FileName",
// "min", "max", "loopStart", "loopEnd". The restore reads the parameters
// through the checked reader (missing: 0 for DryGain ... UseBackgroundThread,
// so that a tree without "DryGain" gets 0 dB; Predelay 0, HiCut 20000,
// Damping 0 dB, FFTType 0), then loads the file, which rebuilds the impulse.
//
// Threads: construction, prepare, restore and the file's events on the
// thread that builds or changes the module tree; applyEffect on the audio
// thread; the setters from any thread (see the engine's header).

#include "core/tree/ProcessorWithExternalData.h"
#include "modules/effects/ChildlessMasterEffect.h"
#include "nodes/convolution/ConvolutionEffectBase.h"

namespace vantor
{

class ConvolutionEffect : public ChildlessMasterEffect,
                          public AudioSampleProcessor,
                          public MultiChannelAudioBuffer::Listener,
                          public ConvolutionEffectBase
{
public:
    enum Parameters
    {
        DryGain = 0,
        WetGain,
        Latency,
        ImpulseLength,
        ProcessInput,
        UseBackgroundThread,
        Predelay,
        HiCut,
        Damping,
        FFTType,
        numParameters
    };

    ConvolutionEffect (MainController* mc, const juce::String& id);
    ~ConvolutionEffect() override;

    static juce::Identifier getClassType() { return juce::Identifier ("Convolution"); }
    juce::Identifier getType() const override { return getClassType(); }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setInternalAttribute (int index, float newValue) override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    bool hasTail() const override { return true; }
    void clearTail() override { ConvolutionEffectBase::reset(); }

    void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    // The engine's slot: the module's audio file.
    MultiChannelAudioBuffer::Ptr getImpulseBufferBase() override;
    bool isCallingFromAudioThread() const noexcept override;

    void bufferWasLoaded() override;
    void bufferWasModified() override;

private:
    MultiChannelAudioBuffer::Ptr listenedBuffer;

    JUCE_DECLARE_NON_COPYABLE (ConvolutionEffect)
};

} // namespace vantor

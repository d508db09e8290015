#pragma once

// AnalyserEffect ("Analyser"): a master effect that leaves the signal as it
// is and copies it into its display ring buffer (its only data object),
// from which a spectrum, oscilloscope or goniometer display draws. The ring
// buffer is shared with displays and scripts and may outlive the module.
//
// Parameters:
//   0 "PreviewType" which analysis the ring buffer serves; 1 after
//                   construction. 2, 3 and 4 ask the ring buffer for the
//                   goniometer (class index 3003), oscilloscope (3002) and
//                   spectrum (3001) property objects; the buffer installs
//                   one only when its registry knows the class (until then
//                   it keeps its current object). The same type again
//                   changes nothing.
//   1 "BufferSize"  the ring's length in samples (two channels), rounded up
//                   to a multiple of 4 (1001 gives 1004); 8192 after
//                   construction. A length of 0 or less (a tree without
//                   "BufferSize") keeps the last one.
// Other indexes read -1 and take nothing.
//
// One block (applyEffect): while the ring buffer is active the block's
// samples of every channel are written into it; the block is not changed.
// No tail; never suspended.
//
// Value tree: the master effect's tree, then "BufferSize", then
// "PreviewType"; the restore reads them in that order through the checked
// reader (a missing one counting as 0).
//
// Threads: construction, prepare, restore and the setters on the thread
// that builds, changes or scripts the module (they resize under the ring's
// locks; never the audio thread); applyEffect on the audio thread (the
// ring's write never waits: a block is dropped while a resize holds it);
// the getters from any thread (the length under the holder's slot read, as
// a link may replace the ring).

#include "core/tree/ProcessorWithExternalData.h"
#include "modules/effects/ChildlessMasterEffect.h"

#include <atomic>

namespace vantor
{

class AnalyserEffect : public ChildlessMasterEffect,
                       public ProcessorWithStaticExternalData
{
public:
    enum Parameters
    {
        PreviewType = 0,
        BufferSize,
        numParameters
    };

    // The ring-buffer property classes of the preview types.
    enum PropertyClass
    {
        SpectrumClass = 3001,
        OscilloscopeClass = 3002,
        GoniometerClass = 3003
    };

    AnalyserEffect (MainController* mc, const juce::String& id);
    ~AnalyserEffect() override;

    static juce::Identifier getClassType() { return juce::Identifier ("Analyser"); }
    juce::Identifier getType() const override { return getClassType(); }

    float getAttribute (int index) const override;
    float getDefaultValue (int) const override { return 0.0f; }
    void setInternalAttribute (int index, float newValue) override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    bool hasTail() const override { return false; }
    bool isSuspendedOnSilence() const override { return false; }

    void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

private:
    void setPreviewType (int type);
    void setBufferSize (int numSamples);

    std::atomic<int> previewType { 1 };
};

} // namespace vantor

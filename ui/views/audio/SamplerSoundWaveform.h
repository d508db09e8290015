#pragma once

// SamplerSoundWaveform: one sound of a sampler drawn as its waveform with
// four regions over it, each a sample area of the display base:
//   0 the played range, SampleStart ... max (SampleStart, SampleEnd) (a
//     child of the waveform);
//   1 the range over which the sample start is modulated: SampleStart ...
//     SampleStart + SampleStartMod, or SampleEnd - SampleStartMod ...
//     SampleEnd for a reversed sample;
//   2 the loop, LoopStart ... max (LoopStart, LoopEnd), shown only while
//     LoopEnabled is on;
//   3 the loop crossfade, LoopXFade samples before LoopStart (behind
//     LoopEnd when reversed), its curve following the CrossfadeGamma the
//     map gave the first mic sample (read at each timer tick), clamped to
//     0.125 ... 16.
// Regions 1 to 3 are children of region 0. The sound's first mic sample
// gives the rate, the length and the play direction. Over the regions it
// draws the release-start marker with the fade of the release-start
// options the first mic sample plays with, and beneath the thumbnail the start of the last started voice
// inside region 1.
//
// A 30 ms timer follows what plays: the preview of the main controller or
// the sampler's last started voice when it plays the displayed sound moves
// the playback ruler (from the sampler's display values, atomics the audio
// thread writes); otherwise the ruler goes. A change of the preview state
// repaints the whole waveform once.
//
// The sampler is held weakly; the waveform is one of its delete listeners
// and stops its timer when the sampler goes, never touching it again.
//
// A sound without a reader for its first sample stays the displayed sound,
// with an empty thumbnail (total length 0): nothing is drawn over it but
// the background and the base's overlay.
//
// Threads: the message thread. Nothing listens to the map's tree, which
// the sample-loading thread edits: the gamma comes from the mic sample's
// atomic, the release options from the record the mic sample holds.

#include "core/tree/Processor.h"
#include "sampler/module/ModulatorSampler.h"
#include "ui/views/audio/AudioDisplayComponent.h"

namespace vantor
{

class SamplerSoundWaveform : public AudioDisplayComponent,
                             public Processor::DeleteListener,
                             public juce::Timer
{
public:
    enum Area
    {
        PlayArea = 0,
        SampleStartArea,
        LoopArea,
        LoopCrossfadeArea,
        numAreas
    };

    static constexpr int timerIntervalMs = 30;

    explicit SamplerSoundWaveform (ModulatorSampler* sampler);
    ~SamplerSoundWaveform() override;

    // The displayed sample's length in samples and its rate: both 0 until a
    // sound's first mic sample was handed to the thumbnail, then the length
    // of its file (the monolith entry's) and its rate.
    struct TimeProperties
    {
        juce::int64 sampleLength = 0;
        double sampleRate = 0.0;
    };

    // Shows the sound (null: none): resets the ruler and the time
    // properties, sets which edges can be dragged by the play direction,
    // hands the first mic sample's reader to the thumbnail, sets the gain,
    // the time properties and the regions. A sound with a mic sample that is
    // missing, or a purged sound, is no sound to show (none is shown).
    void setSoundToDisplay (const ModulatorSamplerSound* sound);
    ModulatorSamplerSound* getCurrentSound() const noexcept { return currentSound.get(); }
    TimeProperties getTimeProperties() const noexcept { return timeProperties; }

    // n x v: the sound's normalisation gain while normalised (else 1) times
    // the linear Volume (0 at -100 dB and below), as the thumbnail's gain.
    void updateGain();
    float getDisplayedGain() const noexcept { return displayedGain; }

    void updateRanges (SampleArea* areaToSkip) override;
    double getSampleRate() const override;
    float getNormalisationGain() const override;

    // The interface mode: the mouse does nothing of the waveform's own, and
    // a region is visible exactly while its area is enabled.
    void setIsOnInterface (bool shouldBeOnInterface);
    bool isOnInterface() const noexcept { return onInterface; }

    // The start of the last started voice inside region 1 (0 ... 1), -1
    // before one was seen.
    double getSampleStartPosition() const noexcept { return sampleStartPosition; }
    bool isPreviewActive() const noexcept { return previewActive; }

    // The whole-waveform repaints the timer asked for (changes of the
    // preview state).
    int getNumPreviewRepaints() const noexcept { return previewRepaints; }

    // One tick of the timer.
    void timerCallback() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    // Processor::DeleteListener: the sampler goes (the timer stops).
    void processorDeleted (Processor* deletedProcessor) override;
    void updateChildEditorList (bool) override {}

    ModulatorSampler* getSampler() const noexcept { return sampler.get(); }

private:
    void updateGamma();
    void setRange (int index, juce::Range<int> range);

    juce::WeakReference<ModulatorSampler> sampler;
    ModulatorSamplerSound::Ptr currentSound;
    TimeProperties timeProperties;
    bool soundReversed = false;
    float displayedGain = 1.0f;
    double sampleStartPosition = -1.0;
    bool previewActive = false;
    bool onInterface = false;
    int previewRepaints = 0;

    JUCE_DECLARE_NON_COPYABLE (SamplerSoundWaveform)
};

} // namespace vantor

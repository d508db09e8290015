#pragma once

// DelayEffect ("Delay"): a stereo feedback delay on its sound generator's
// summed signal, with independent times and feedback per channel, a dry/wet
// mix and tempo-synced times.
//
// Parameters (what getAttribute answers / what setInternalAttribute takes):
//   0 "DelayTimeLeft"   with TempoSync on a tempo index (the value cut to a
//                       whole number), else milliseconds, at least 0
//   1 "DelayTimeRight"  the same for the right channel
//   2 "FeedbackLeft"    the factor of the delayed signal fed back,
//                       -0.99 ... 0.99 (the echoes always die away)
//   3 "FeedbackRight"
//   4 "LowPassFreq"     Hz, 20 ... 20000; only held and stored, the audio
//                       does not use it
//   5 "HiPassFreq"      Hz; as LowPassFreq
//   6 "Mix"             0 dry ... 1 wet; 0.5 gives both at full level
//   7 "TempoSync"       on only for a value of exactly 1
// Initial values: index 11 ("1/4T") and 300 ms left, index 10 ("1/4") and
// 250 ms right, feedback 0.3, 20000 Hz and 40 Hz, Mix 0.5, TempoSync on.
// A value beyond its range (set, or restored from a tree) is held at the
// nearer end; a value that is no finite number is ignored.
//
// Both representations of each time are kept: the tempo index and the
// milliseconds. A tempo change with TempoSync on stores the synced times as
// milliseconds (so switching TempoSync off keeps the last synced times).
// The delay lines get 60 / bpm x (the index's note length) seconds with
// TempoSync on (a tempo not above 0 counts as 120; an index above 23 plays
// the length of "1/4"), else the milliseconds; when TempoSync is on and an
// index is above 23, both indexes are first replaced by the index nearest
// to their value read as milliseconds (a restored "DelayTimeLeft" of 300).
//
// One block (applyEffect): the first block after construction passes
// unchanged; then per channel and sample y = line (x + due x feedback),
// out = y x wet + x x dry, wet = clamp (2 x Mix, 0, 1), dry =
// clamp (2 - 2 x Mix, 0, 1). With only one routed channel the left line
// alone runs. A soft-bypass fade-out that ends, and every cut of the tail,
// clears both lines.
//
// Value tree: the master effect's tree, then the eight parameters under
// their identifiers; the restore reads "TempoSync" first, then indexes 0 to
// 6, through the checked reader (a missing one counting as 0).
//
// Threads: construction, prepare and restore on the thread that builds or
// changes the module tree; applyEffect and tempoChanged on the audio thread
// (nothing there allocates or waits); the setters and getters from any
// thread (the values are atomic). A new time reaches the lines at the start
// of the next block, on the thread that renders them.

#include "modules/effects/ChildlessMasterEffect.h"
#include "scripting/dsp/DelayLine.h"
#include "ui/lookandfeel/TempoListener.h"

#include <atomic>

namespace vantor
{

class DelayEffect : public ChildlessMasterEffect,
                    public TempoListener
{
public:
    enum Parameters
    {
        DelayTimeLeft = 0,
        DelayTimeRight,
        FeedbackLeft,
        FeedbackRight,
        LowPassFreq,
        HiPassFreq,
        Mix,
        TempoSync,
        numParameters
    };

    DelayEffect (MainController* mc, const juce::String& id);
    ~DelayEffect() override;

    static juce::Identifier getClassType() { return juce::Identifier ("Delay"); }
    juce::Identifier getType() const override { return getClassType(); }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setInternalAttribute (int index, float newValue) override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    bool hasTail() const override { return true; }
    bool isSuspendedOnSilence() const override { return false; }
    void clearTail() override;

    void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    void tempoChanged (double newTempo) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    // The largest feedback factor either way.
    static constexpr float maxFeedback = 0.99f;

    // For tests and displays: the delay in samples each line heads for
    // (from its next block on).
    int getDelaySamples (int channel) const noexcept { return targetSamples[channel & 1].load (std::memory_order_relaxed); }

private:
    // Both lines' targets from the current times (see the header comment).
    void calcDelayTimes() noexcept;
    void setTarget (int channel, double seconds) noexcept;

    // The lines to their targets (the thread that renders them).
    void updateLines() noexcept;

    std::atomic<int> tempoIndex[2] { { 11 }, { 10 } };
    std::atomic<float> milliseconds[2] { { 300.0f }, { 250.0f } };
    std::atomic<float> feedback[2] { { 0.3f }, { 0.3f } };
    std::atomic<float> lowPassFreq { 20000.0f };
    std::atomic<float> hiPassFreq { 40.0f };
    std::atomic<float> mix { 0.5f };
    std::atomic<bool> tempoSync { true };
    std::atomic<double> bpm { 120.0 };
    std::atomic<bool> skipFirstBlock { true };

    // The delay each line is to play, in samples at the lines' rate: set
    // from any thread, given to the lines by the thread that renders them
    // (a line's lock would make the audio thread wait for a setter).
    std::atomic<int> targetSamples[2] { { 0 }, { 0 } };
    std::atomic<double> lineRate { 44100.0 };

    LongDelayLine lines[2];
};

} // namespace vantor

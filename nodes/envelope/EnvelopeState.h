#pragma once

#include <atomic>

// The shared parameter sets and per-voice state machines of the envelope
// family, used by the envelope nodes and by the envelope modulators of the
// module tree, and the ring-buffer property objects that draw their shapes.
//
// ahdsr_base: attack, hold, decay, sustain and release with curves, the
// coefficients derived from them and nine display values (0 attack ms,
// 1 attack level dB, 2 hold ms, 3 decay ms, 4 sustain dB, 5 release ms,
// 6 attack curve, 7 and 8 left to the owner). Every setter replaces a zero,
// denormal, infinite or NaN argument by 0 and clamps it into its range
// (attack and hold 0..30000 ms, decay and release 1..30000 ms, levels and
// curves 0..1). prepare takes the sample rate of the specifications and
// recomputes the time-based coefficients.
//
// ahdsr_base::state_base: one voice. The owner points env at the parameter
// set, sets the modulation factors and the per-voice times, moves state to
// 0 (attack from 0), 4 (retrigger: attack from the current value) or 5
// (release) and calls tick once per sample. Stages: 0 attack, 1 hold,
// 2 decay, 3 sustain, 4 retrigger, 5 release, 6 idle. A decay towards a
// sustain level of 0 ends idle at 0, as a release does. An attack or decay
// whose float step no longer moves the value (long stages at high rates)
// ends there as if it had met its target, when its curve would meet it.
// An attack base within 1e-3 of 1 (curves around 0.495 and 0.505) runs as
// the straight line its power curve approaches there.
// Outputs are never denormal, infinite or NaN. With an attack curve below
// 0.5 and an attack level below the sustain level the attack settles near
// the attack level and stays in the attack stage until the release.
//
// AttackReleaseState and simple_ar_base: the simple attack/release envelope
// (exponential follower and linear ramp blended by a curve) and its three
// display values (attack ms, release ms, curve).
//
// Property objects: class 2002 (AhdsrRingBufferProperties) shows the nine
// display values of an ahdsr_base in a 9 x 1 buffer and outlines the
// envelope; class 2001 (simple_ar_base::PropertyObject) renders the
// attack/release curve into a 1024 x 1 buffer. Both keep a weak reference
// to their envelope and draw nothing once it is gone.
//
// Threads: the setters of ahdsr_base may run on any thread while its voices
// tick on the audio thread (each shared value is an atomic; a coefficient
// and its base are published as one word); prepare runs while nothing
// processes. The setters of simple_ar_base run where the owner changes
// parameters (message or loading thread; the owner keeps them apart from
// processing).
// The display values are written and read as relaxed atomic words
// (ui/data/RelaxedFloat.h; owners writing 7 and 8 do the same), so a display
// may transform while a setter runs on another thread;
// state_base and AttackReleaseState belong to the audio thread (tick
// allocates nothing and takes no lock). The property objects run where the
// ring buffer reads and draws (message thread).

#include "nodes/core/DisplayBuffer.h"
#include "nodes/core/NodeBase.h"
#include "nodes/core/RelaxedValue.h"
#include "ui/infrastructure/audio/FloatSanitizers.h"

#include <array>

namespace nodalis
{
namespace envelope
{
namespace pimpl
{

// A zero, denormal, infinite or NaN value becomes 0.
inline float sanitize (float v) noexcept { return vantor::FloatSanitizers::sanitizeFloatNumber (v); }
inline double sanitize (double v) noexcept { return vantor::FloatSanitizers::sanitizeDoubleNumber (v); }

struct ahdsr_base : public mothernode,
                    public data::display_buffer_base<true>
{
    static constexpr int PropertyClassIndex = 2002;
    static constexpr int NumDisplayValues = 9;

    enum State : int
    {
        ATTACK = 0,
        HOLD = 1,
        DECAY = 2,
        SUSTAIN = 3,
        RETRIGGER = 4,
        RELEASE = 5,
        IDLE = 6
    };

    struct state_base
    {
        state_base() noexcept = default;

        // One sample; returns the new value.
        float tick() noexcept;

        // The per-voice recursions from the times (ms) and the modulation
        // factors; env must be set.
        void setAttackTime (float ms) noexcept;
        void setDecayTime (float ms) noexcept;
        void setReleaseTime (float ms) noexcept;

        // Stage number plus the fraction of the stage spent after ms
        // milliseconds in it; 3 in sustain, -1 when idle.
        float getUIPosition (double msInStage) const noexcept;

        // Idle with the reset values.
        void reset() noexcept;

        ahdsr_base* env = nullptr;
        int holdCounter = 0;
        float value = 0.0f;

        float attackTimeMod = 1.0f;
        float attackLevelMod = 1.0f;
        float decayTimeMod = 1.0f;
        float sustainLevelMod = 1.0f;
        float releaseTimeMod = 1.0f;

        float attackTime = 0.0f;
        float voiceAttackLevel = 1.0f;
        float attackMult = 0.0f;
        float attackAdd = 1.0f;

        float decayTime = 0.0f;
        float decayMult = 0.0f;
        float decayAdd = 1.0f;

        float releaseTime = 0.0f;
        float releaseMult = 0.0f;
        float releaseAdd = 1.0f;

        float lastSustainValue = 1.0f;
        bool active = false;
        int state = IDLE;
    };

    class AhdsrRingBufferProperties;

    ahdsr_base();
    ~ahdsr_base() override;

    // The specifications' sample rate (when above 0) becomes the rate of
    // the coefficients.
    void prepare (PrepareSpecs specs) override;

    // Names the AHDSR display's property object (2002).
    void initialiseRingBuffer (vantor::SimpleRingBuffer* b) override;

    void setAttackTime (float ms) noexcept;
    void setHoldTime (float ms) noexcept;
    void setDecayTime (float ms) noexcept;
    void setReleaseTime (float ms) noexcept;
    void setSustainLevel (float gain) noexcept;
    void setAttackCurve (float x) noexcept;
    void setDecayCurve (float x) noexcept;

    float getSampleRateForCurrentMode() const noexcept { return (float) sampleRate; }

    // The value sanitised and clamped to 0..1.
    static float getSanitized01 (float v) noexcept { return juce::jlimit (0.0f, 1.0f, sanitize (v)); }

    double sampleRate = 44100.0;

    // The one-pole step of the decay or the release: value * coef + base.
    // The base belongs to its coefficient (it sets the target the stage
    // approaches), so the two travel as one 64-bit word.
    struct CoefficientPair
    {
        float coef = 0.0f;
        float base = 0.0f;
    };

    static_assert (std::atomic<CoefficientPair>::is_always_lock_free, "a pair must be one lock-free word");

    // Set by the owner's parameter setters on any thread while voices read
    // them on the audio thread: atomics, each value whole. An unmodulated
    // voice takes a decay or release pair in one load, so it always gets a
    // coefficient with its own base (modulated stages read the target ratio
    // and sustain level separately and compute their own). While setters
    // race, a pair from slightly older inputs may stand for a moment; each
    // setter checks its inputs again after storing, so the pair left behind
    // matches the final values. The sample rate changes only in prepare,
    // which never runs alongside the setters.
    std::atomic<float> attackTime { 20.0f };
    std::atomic<float> attackLevel { 1.0f };
    std::atomic<float> attackCurve { 0.0f };
    std::atomic<float> decayCurve { 0.0f };
    std::atomic<float> holdTime { 10.0f };
    std::atomic<float> holdSamples { 0.0f };
    std::atomic<float> attackBase { 0.0f };
    std::atomic<float> decayTime { 300.0f };
    std::atomic<CoefficientPair> decayCoefficients { CoefficientPair {} };
    std::atomic<float> targetRatio { 1e-7f };
    std::atomic<float> sustainLevel { 1.0f };
    std::atomic<float> releaseTime { 20.0f };
    std::atomic<CoefficientPair> releaseCoefficients { CoefficientPair {} };
    std::array<float, NumDisplayValues> displayValues {};

private:
    // Publish the pair for the current time, sustain level and target ratio.
    void updateDecayCoefficients() noexcept;
    void updateReleaseCoefficients() noexcept;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ahdsr_base)
};

//==============================================================================
struct AttackReleaseState
{
    void updateCoefficients() noexcept;
    void updateDeltas() noexcept;
    float tick() noexcept;

    float attackMs = 0.0f;
    float releaseMs = 0.0f;
    double rate = -1.0;
    double attackCoef = 0.0;
    double releaseCoef = 0.0;
    double envValue = 0.0;
    float gateTarget = 0.0f;
    float output = 0.0f;
    double linearValue = 0.0;
    bool gateOut = false;
    bool running = false;
    double attackDelta = 1.0;
    double releaseDelta = 1.0;
    // Set from any thread while the voice renders.
    RelaxedValue<float> curve { 0.5f };
};

struct simple_ar_base : public mothernode,
                        public data::display_buffer_base<true>
{
    static constexpr int PropertyClassIndex = 2001;
    static constexpr int DisplayLength = 1024;

    class PropertyObject;

    simple_ar_base() = default;
    ~simple_ar_base() override;

    // Names the attack/release display's property object (2001).
    void initialiseRingBuffer (vantor::SimpleRingBuffer* b) override;

    // 0 attack ms, 1 release ms, 2 curve: stored, and a bound ring buffer
    // hears a content change of that index; 3: the bound ring buffer's
    // display index. Nothing is sent without a ring buffer; other indexes
    // are ignored.
    void setDisplayValue (int index, double value);

    std::array<double, 3> displayValues {};

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (simple_ar_base)
};

//==============================================================================
class ahdsr_base::AhdsrRingBufferProperties : public vantor::SimpleRingBuffer::PropertyObject
{
public:
    explicit AhdsrRingBufferProperties (vantor::SimpleRingBuffer::WriterBase* writer);
    ~AhdsrRingBufferProperties() override;

    int getClassIndex() const override { return PropertyClassIndex; }

    // "BufferLength" must be 9 and "NumChannels" 1: the value is set to
    // that; true when it was already. Other ids: false, untouched.
    bool validateInt (const juce::Identifier& id, int& value) const override;

    // The envelope's nine display values into channel 0 (while it exists).
    void transformReadBuffer (juce::AudioSampleBuffer& readBuffer) override;

    // The envelope outline within the size of the target bounds (starting at
    // 3, 3); empty unless the ring buffer holds exactly nine samples.
    juce::Path createPath (juce::Range<int> sampleRange, juce::Range<float> valueRange,
                           juce::Rectangle<float> targetBounds, double startValue) const override;

private:
    juce::WeakReference<ahdsr_base> envelope;
};

class simple_ar_base::PropertyObject : public vantor::SimpleRingBuffer::PropertyObject
{
public:
    explicit PropertyObject (vantor::SimpleRingBuffer::WriterBase* writer);
    ~PropertyObject() override;

    int getClassIndex() const override { return PropertyClassIndex; }

    // "BufferLength" must be 1024 and "NumChannels" 1.
    bool validateInt (const juce::Identifier& id, int& value) const override;

    // Renders the attack/release curve of the display values into channel 0
    // (while the envelope exists).
    void transformReadBuffer (juce::AudioSampleBuffer& readBuffer) override;

    // The sample rate at which the curve is rendered: attack, release and
    // 100 ms more span 512 samples.
    static double getDisplayRate (double attackMs, double releaseMs) noexcept;

    // Renders the curve into the samples.
    static void renderCurve (const std::array<double, 3>& values, float* samples, int numSamples) noexcept;

private:
    juce::WeakReference<simple_ar_base> envelope;
};

} // namespace pimpl
} // namespace envelope
} // namespace nodalis

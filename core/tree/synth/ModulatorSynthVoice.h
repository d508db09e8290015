#pragma once

// ModulatorSynthVoice: the base of every voice of every sound generator. A
// voice renders one note: the subclass computes the raw signal of a sub-block
// into the voice's own stereo buffer (calculateBlock), the base applies the
// note's event gain (and a running volume fade) and, while the voice is being
// killed, the kill fade-out, adds the result into the owning generator's
// internal buffer and decides when the voice is finished (checkRelease).
//
// calculateBlock contract: write channels 0 and 1 of the voice buffer for
// [startSample, startSample + numSamples) (overwriting them), advance the
// uptime by the uptime delta per sample (times the owner's per-sample pitch
// factors when it offers them, ModulatorSynth::getVoicePitchValues), apply
// the gain modulation (applyGainModulation) and, as the last step, run the
// voice effects (the owner's effect chain's renderVoice with the voice index
// and buffer). It must not touch the owner's buffers. A voice that runs out
// of material calls resetVoice.
//
// The start event sets the note's event gain (its gain byte in decibels, 0 at
// -100 dB) and event pitch factor (its coarse and fine detune). Volume and
// pitch fades move them: with 0 seconds they jump, otherwise a linear fader
// ramps them over floor (seconds x sample rate) samples. A ramp restarts from
// the present value only when its target or its step count changes. An event
// gain of exactly 0 kills the voice at its next render.
//
// A voice keeps sounding after its first sub-block only while the owner's
// gain chain reports it playing (active polyphonic envelopes) or a voice
// effect still rings; a voice being killed ends once its kill gain fell below
// 0.001 (-60 dB).
//
// The voice index is the owner's voice count when the voice is constructed:
// voices are added to their owner in the order they are constructed.
//
// Threads: everything on the audio thread inside the owner's render, except
// construction, prepareToPlay (the tree-building thread, while the owner does
// not render) and the script gain and pitch values (any thread; read per
// render). The kill-fade factor is the owner's (an atomic any thread may
// set), read when a killed voice renders.

#include "frontend/events/VantorEvent.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <limits>

namespace vantor
{

class ModulatorSynth;

class ModulatorSynthVoice : public juce::SynthesiserVoice
{
public:
    // A linear ramp towards a target over a number of samples.
    template <class T>
    class LinearFader
    {
    public:
        // Value and target jump; no ramp runs.
        void setCurrentAndTarget (T v) noexcept
        {
            current = target = v;
            countdown = 0;
        }

        // Ramps from the present value to the target over numSteps samples.
        // An unchanged target and step count leave a running ramp alone; a
        // step count of 0 or less sets the value at once.
        void setTarget (T newTarget, int numSteps) noexcept
        {
            if (numSteps <= 0)
            {
                stepsToTarget = 0;
                setCurrentAndTarget (newTarget);
                return;
            }

            if (newTarget == target && numSteps == stepsToTarget)
                return;

            target = newTarget;
            stepsToTarget = numSteps;
            countdown = numSteps;
            step = (target - current) / (T) numSteps;
        }

        // One sample: the next value of a running ramp (the target at its
        // last step); the value itself when idle.
        T getNextValue() noexcept
        {
            if (countdown <= 0)
                return target;

            if (--countdown == 0)
                current = target;
            else
                current += step;

            return current;
        }

        bool isRunning() const noexcept { return countdown > 0; }
        T getCurrentValue() const noexcept { return current; }
        T getTargetValue() const noexcept { return target; }
        int getCountdown() const noexcept { return countdown; }
        int getStepsToTarget() const noexcept { return stepsToTarget; }

    private:
        T current = (T) 1, target = (T) 1, step = (T) 0;
        int countdown = 0;
        int stepsToTarget = 0;
    };

    // Whether the voice buffer is made with the voice (two channels, no
    // samples until prepareToPlay sizes it) or left without channels for a
    // subclass that points it at storage of its own when it is prepared
    // (no allocation for the voice buffer then; it must not render before).
    enum class VoiceBuffer
    {
        madeNow,
        setWhenPrepared
    };

    explicit ModulatorSynthVoice (ModulatorSynth* owner, VoiceBuffer voiceBufferKind = VoiceBuffer::madeNow);
    ~ModulatorSynthVoice() override;

    //==========================================================================
    // juce::SynthesiserVoice.

    // Any sound that exists.
    bool canPlaySound (juce::SynthesiserSound* sound) override { return sound != nullptr; }

    // Clears the kill flag, uptime and uptime deltas and the released mark;
    // the voice is active. Subclasses call it first and then set their uptime
    // delta.
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound, int currentPitchWheelPosition) override;

    // Released; the owner's chains and effects stop the voice; checkRelease.
    void stopNote (float velocity, bool allowTailOff) override;

    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}

    // One sub-block (see the header comment).
    void renderNextBlock (juce::AudioBuffer<float>& ownerBuffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    //==========================================================================
    virtual void calculateBlock (int startSample, int numSamples) = 0;

    // Stores the rate; the voice buffer grows to the block size (on the
    // mobile device types it takes exactly that size).
    virtual void prepareToPlay (double sampleRate, int samplesPerBlock);

    virtual void setInactive();

    // Ends the voice: the note is cleared, the owner's envelopes and effects
    // reset the voice, every per-note field returns to its start value and
    // the voice waits on the owner's pending-removal list.
    virtual void resetVoice();

    // Ends the voice unless it must keep sounding (see the header comment).
    virtual void checkRelease();

    //==========================================================================
    // Multiplies both channels of the sub-block by the owner's per-voice gain
    // values, or by its constant gain value when that is not 1.
    void applyGainModulation (int startSample, int numSamples);

    // The note's start event: its transpose amount, its gain as a factor (0
    // at -100 dB) and its detune as a pitch factor; both faders jump there.
    void setStartEvent (const VantorEvent& e);
    const VantorEvent& getStartEvent() const noexcept { return startEvent; }

    // Adds to the start event's start offset (16 bits, wrapping).
    void addToStartOffset (std::uint16_t delta) noexcept;

    // Fades the event gain (the event pitch factor) to the target over that
    // many seconds (see the header comment).
    void setVolumeFade (double seconds, float targetGain) noexcept;
    void setPitchFade (double seconds, double targetPitchFactor) noexcept;

    bool isPitchFadeActive() const noexcept { return pitchFader.isRunning(); }
    bool isVolumeFadeActive() const noexcept { return gainFader.isRunning(); }

    // One sample of the pitch fade: the fader moves on and its value becomes
    // the event pitch factor, which is returned.
    double getNextPitchFadeValue() noexcept;

    // Uptime delta = start uptime delta x the event pitch factor (1 while a
    // pitch fade runs, which then applies per sample) x the script pitch
    // value; returned.
    double updateUptimeDelta() noexcept;

    int getVoiceIndex() const noexcept { return voiceIndex; }
    int getTransposeAmount() const noexcept { return transposeAmount; }

    double getStartTime() const noexcept { return startTime; }
    void setStartTime (double t) noexcept { startTime = t; }

    double getUptime() const noexcept { return uptime; }
    double getUptimeDelta() const noexcept { return uptimeDelta; }
    void setUptimeDelta (double d) noexcept { uptimeDelta = d; }
    double getStartUptimeDelta() const noexcept { return startUptimeDelta; }
    void storeStartUptimeDelta() noexcept { startUptimeDelta = uptimeDelta; }
    void multiplyUptimeDelta (double factor) noexcept { uptimeDelta *= factor; }

    float getEventGain() const noexcept { return eventGain; }
    double getEventPitchFactor() const noexcept { return eventPitchFactor; }

    // Factors a script sets for this voice (1 when the voice is made): the
    // gain multiplies the voice's output, the pitch its uptime delta. Any
    // thread; read when the voice renders.
    void setScriptGainValue (float v) noexcept { scriptGainValue.store (v, std::memory_order_relaxed); }
    float getScriptGainValue() const noexcept { return scriptGainValue.load (std::memory_order_relaxed); }
    void setScriptPitchValue (float v) noexcept { scriptPitchValue.store (v, std::memory_order_relaxed); }
    float getScriptPitchValue() const noexcept { return scriptPitchValue.load (std::memory_order_relaxed); }

    // The owner's factor (0, an end at once, without an owner).
    float getKillFadeFactor() const noexcept;
    float getKillGain() const noexcept { return killGain; }
    void killVoice() noexcept { killFlag = true; }

    // The kill fade-out on the voice buffer's sub-block (a group renders
    // its child voices itself and applies it there).
    void applyKillFade (int startSample, int numSamples) noexcept { applyKillFadeOut (startSample, numSamples); }
    bool isBeingKilled() const noexcept { return killFlag; }

    bool isActive() const noexcept { return active; }

    // True while another thread still works on this voice's last note (a
    // sampler voice's stretcher being primed on the loading thread): the
    // voice choice leaves it alone, even when it is no longer active.
    virtual bool isBusyOffAudioThread() const noexcept { return false; }
    // True while ending the note would leave the voice busy (the other
    // thread's work already runs and is not withdrawn): ending it frees no
    // voice for another note, so the voice limit ends such voices last.
    virtual bool staysBusyWhenEnded() const noexcept { return isBusyOffAudioThread(); }
    bool isInactive() const noexcept { return ! active; }
    bool isReleased() const noexcept { return released; }

    // The two scale values the owner's per-voice setters write.
    void setScaleValue (float v) noexcept { floatScaleValue = v; }
    void setScaleValue (double v) noexcept { doubleScaleValue = v; }
    float getFloatScaleValue() const noexcept { return floatScaleValue; }
    double getDoubleScaleValue() const noexcept { return doubleScaleValue; }

    float* getVoiceBufferWritePointer (int channel, int startSample) noexcept { return voiceBuffer.getWritePointer (channel, startSample); }
    juce::AudioSampleBuffer& getVoiceBuffer() noexcept { return voiceBuffer; }

    ModulatorSynth* getOwnerSynth() const noexcept { return owner; }

protected:
    double uptimeDelta = 0.0;
    double startUptimeDelta = 0.0;
    double uptime = 0.0;
    juce::AudioSampleBuffer voiceBuffer;

private:
    void applyKillFadeOut (int startSample, int numSamples) noexcept;

    const int voiceIndex;
    int transposeAmount = 0;
    float floatScaleValue = 1.0f;
    double doubleScaleValue = 1.0;
    double eventPitchFactor = 1.0;
    float eventGain = 1.0f;
    bool active = false;
    float killGain = 1.0f;
    std::atomic<float> scriptGainValue { 1.0f };
    std::atomic<float> scriptPitchValue { 1.0f };
    bool killFlag = false;
    VantorEvent startEvent;
    LinearFader<double> pitchFader;
    LinearFader<float> gainFader;
    bool released = false;
    double startTime = std::numeric_limits<double>::max();
    ModulatorSynth* const owner;

    JUCE_DECLARE_NON_COPYABLE (ModulatorSynthVoice)
};

} // namespace vantor

#pragma once

// Modulation: the mix-in that every modulator and every modulator chain
// carries. It says how the modulator's values (0 ... 1) act on their target:
//
//   mode         neutral  default intensity  default bipolar  values act as
//   GainMode     1.0      1.0                off              1 - i + i*v, multiplied
//   PitchMode    1.0      0.0 (octaves)      on               2^(i*v) or 2^(i*(2v-1)), multiplied
//   PanMode      0.0      1.0                on               i*v or i*(2v-1), added
//   ReplaceMode  1.0      1.0                off              as GainMode; bipolar: v replaces the target
//
// Values run at the control rate: one value per 8 audio samples.
//
// TimeModulation: a modulation whose values are computed block by block into
// a caller-supplied scratch buffer and then applied to a target buffer by the
// mode, the intensity (smoothed over 50 ms at the control rate) and the
// bipolar flag. VoiceModulation: a modulation with state per voice.
//
// Modulation is a virtual base: every concrete modulator class names it in
// its constructor's initialiser list with its mode (there is no default).
//
// Threads:
// - setIntensity, setBipolar, setMode, setIntensityFromSlider: any thread,
//   also while the audio thread renders (intensity and ramp are written
//   without a lock; the audio thread reads each value once). Intensity
//   listeners hear asynchronously on the message thread (the engine's modulators
//   send through a pooled timer: the audio thread may set it); mode as asked.
// - applyTimeModulation, calculateBlock, setScratchBuffer, startVoice,
//   stopVoice, allNotesOff: the audio thread (or any single thread that
//   renders); nothing there allocates or locks.
// - prepareToPlay: while the module does not render.
// - the text converters: any thread.

#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"
#include "ui/infrastructure/messaging/LambdaBroadcaster.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace vantor
{

class Plotter;
class Processor;

class Modulation
{
public:
    enum Mode : int
    {
        GainMode = 0,
        PitchMode,
        PanMode,
        ReplaceMode
    };

    explicit Modulation (Mode m);
    virtual ~Modulation();

    // The module that carries this mix-in.
    virtual Processor* getProcessor() = 0;

    // Whether values computed now may go to the plotter (envelopes and chains
    // show the newest voice only).
    virtual bool shouldUpdatePlotter() const { return true; }

    // Stores the mode and sends it through the mode broadcaster with n; an
    // intensity the new mode cannot hold is limited to it.
    virtual void setMode (Mode newMode, juce::NotificationType n = juce::dontSendNotification);

    Mode getMode() const noexcept { return (Mode) mode.load (std::memory_order_relaxed); }

    //==========================================================================
    float getIntensity() const noexcept { return intensity.load (std::memory_order_relaxed); }

    // Stores the target intensity (limited by limitIntensity); on a prepared
    // time-variant modulator the applied intensity moves there linearly over
    // the ramp length, elsewhere it jumps. Listeners hear of it
    // asynchronously.
    void setIntensity (float newIntensity);

    // The intensity a mode holds: in GainMode 0 ... 1 (beyond it a gain
    // modulator would raise the level: 1 - i + i*v exceeds 1 for i outside
    // 0 ... 1); in PitchMode -10 ... 10 octaves (the span of hearing from any
    // note; far beyond it the pitch factors overflow to infinity); in the
    // other modes any finite number. What is no finite number counts as 0
    // (no modulation).
    static constexpr float maxPitchIntensity = 10.0f;
    static float limitIntensity (Mode m, float intensity) noexcept;

    // The intensity as the interface shows it: unchanged for gain and
    // replace, semitones (x 12) for pitch, percent (x 100) for pan; 0 for an
    // unknown mode.
    float getDisplayIntensity() const noexcept;

    // The inverse of getDisplayIntensity; an unknown mode changes nothing.
    void setIntensityFromSlider (float displayValue);

    // 0.0 in PanMode, 1.0 otherwise.
    float getNeutralValue() const noexcept { return getNeutralValue (getMode()); }
    static float getNeutralValue (Mode m) noexcept { return m == PanMode ? 0.0f : 1.0f; }

    bool isBipolar() const noexcept { return bipolar.load (std::memory_order_relaxed); }
    void setBipolar (bool shouldBeBipolar) noexcept { bipolar.store (shouldBeBipolar, std::memory_order_relaxed); }

    LambdaBroadcaster<int>& getModeBroadcaster() noexcept { return modeBroadcaster; }
    LambdaBroadcaster<float>& getIntensityBroadcaster() noexcept { return intensityBroadcaster; }

    // Connects the modulation's output to a plotter (null: none). The
    // plotter's destruction callback detaches it again; a plotter replaced
    // here loses that callback, and a plotter taken over from another
    // modulation is detached from that one first. Message thread. The
    // modulation itself may be destroyed on any thread (a module removed
    // on the loading thread) while its plotter lives on: the destructor
    // never touches the plotter, and the callback left with the plotter
    // reaches the modulation only while it exists (see PlotterLink).
    void setPlotter (Plotter* newPlotter);
    Plotter* getPlotter() const noexcept { return plotter.load (std::memory_order_acquire); }

    // Hands numValues values from values + startIndex to the attached
    // plotter when shouldUpdatePlotter() agrees (the audio thread: nothing
    // waits; values meeting a plotter that is being attached or detached are
    // dropped). The pointer is read and used under the read side of the
    // plotter lock, whose write side the detach takes, so a push never
    // reaches a plotter that is being destroyed.
    void pushPlotterValues (const float* values, int startIndex, int numValues) noexcept;

    //==========================================================================
    // Value conversions.
    static float semitonesToPitchFactor (float semitones) noexcept { return std::exp2 (semitones / 12.0f); }
    static float octavesToPitchFactor (float octaves) noexcept { return std::exp2 (octaves); }
    static float semitonesToOctaves (float semitones) noexcept { return semitones / 12.0f; }

    // Adds x to value in PanMode, multiplies otherwise.
    static float combineWithMode (Mode m, float value, float x) noexcept { return m == PanMode ? value + x : value * x; }

    // Turns a block of n octave values into pitch factors: exact at the first
    // value, linear towards the factor of the last one inside the block; a
    // block whose end factors differ by less than 0.0003 (either way) becomes
    // their mean.
    static void convertOctavesToPitchFactors (float* values, int n) noexcept;

    //==========================================================================
    // Texts for the value axis of modulator tables (value 0 ... 1).
    struct TextConverters
    {
        // value x 12 with two decimals and " st".
        static juce::String semitones (float value);
        // 20 log10 (value) with one decimal (at least -100; -100 for values
        // <= 0) and " dB".
        static juce::String decibels (float value);
        // A level in decibels with one decimal and " dB"; a level that shows
        // as zero is "0.0 dB", whichever its sign.
        static juce::String decibelText (double decibels);
        // The MIDI note name of round (value x 127), middle C in octave 3.
        static juce::String noteName (float value);
        // round (value x 16384 - 8192).
        static juce::String pitchWheel (float value);
        // round (value x 127).
        static juce::String midiValue (float value);
    };

protected:
    // The smoothed intensity. Each field is one atomic word: the message
    // thread may restart a ramp while the audio thread steps through it.
    class IntensityRamp
    {
    public:
        float getCurrent() const noexcept { return current.load (std::memory_order_relaxed); }
        float getTarget() const noexcept { return target.load (std::memory_order_relaxed); }
        int getRemainingSteps() const noexcept { return countdown.load (std::memory_order_relaxed); }
        int getStepsToTarget() const noexcept { return stepsToTarget.load (std::memory_order_relaxed); }
        bool isSmoothing() const noexcept { return getRemainingSteps() > 0; }

        // A new target: ramps over the configured steps, or jumps without.
        void setTarget (float newTarget) noexcept;

        // A new target and ramp length; restarts the countdown unless both
        // are unchanged (a length of 0 jumps).
        void reset (float newTarget, int numSteps) noexcept;

        // Jumps to the value and forgets the ramp length.
        void setCurrentAndTarget (float v) noexcept;

        // One step of the ramp.
        float getNextValue() noexcept;

    private:
        std::atomic<float> current { 0.0f }, target { 0.0f }, step { 0.0f };
        std::atomic<int> countdown { 0 }, stepsToTarget { 0 };
    };

    IntensityRamp& getIntensityRamp() noexcept { return smoothedIntensity; }
    const IntensityRamp& getIntensityRamp() const noexcept { return smoothedIntensity; }

    void setModeInternal (Mode m, juce::NotificationType n);

private:
    LambdaBroadcaster<int> modeBroadcaster;
    LambdaBroadcaster<float> intensityBroadcaster;
    std::atomic<int> mode;
    IntensityRamp smoothedIntensity;
    std::atomic<float> intensity;
    std::atomic<bool> bipolar;

    SpinReadWriteLock plotterLock;
    std::atomic<Plotter*> plotter { nullptr };

    // Shared by the modulation and the destruction callback it gives its
    // plotter. The destructor clears owner under the lock, so a plotter
    // destroyed on the message thread at the same time either detaches a
    // living modulation or finds none; it never calls into one being
    // destroyed. Never taken on the audio thread.
    struct PlotterLink
    {
        explicit PlotterLink (Modulation* m) noexcept : owner (m) {}
        std::mutex lock;
        Modulation* owner;
    };

    std::shared_ptr<PlotterLink> plotterLink { std::make_shared<PlotterLink> (this) };

    JUCE_DECLARE_NON_COPYABLE (Modulation)
};

//==============================================================================
class TimeModulation : public virtual Modulation
{
public:
    explicit TimeModulation (Mode m);
    ~TimeModulation() override;

    // The subclass writes raw values (0 ... 1, control rate) into the
    // internal buffer from startIndex on.
    virtual void calculateBlock (int startIndex, int numValues) = 0;

    // Channel 0 of the internal buffer.
    virtual float* getCalculatedValues();

    // Control rate = sampleRate / 8; the intensity ramp gets its length
    // (0.05 s at the control rate) and the intensity as its target.
    virtual void prepareToPlay (double sampleRate);

    // Whether the owning module was prepared.
    virtual bool isInitialised() const;

    double getControlRate() const noexcept { return controlRate; }

    // Makes the internal buffer refer to numValues floats at buffer (one
    // channel); it owns no memory afterwards.
    void setScratchBuffer (float* buffer, int numValues);

    // Applies the computed values (internal buffer from startIndex on) to
    // destination[startIndex ... startIndex + numValues) by mode, intensity
    // and bipolar flag. Gain and pitch modes write the combined values back
    // into the internal buffer when the intensity is not ramping.
    void applyTimeModulation (float* destination, int startIndex, int numValues);

protected:
    juce::AudioBuffer<float> internalBuffer;
    double controlRate = 0.0;

private:
    void applyWithIntensity (float* destination, float* values, int numValues, float i);
    void applyWithRamp (float* destination, float* values, const float* ramp, int numValues);
};

//==============================================================================
class VoiceModulation : public virtual Modulation
{
public:
    VoiceModulation (Mode m, int numVoices);
    ~VoiceModulation() override;

    virtual float startVoice (int voiceIndex) = 0;
    virtual void stopVoice (int voiceIndex) = 0;

    // stopVoice for every voice.
    virtual void allNotesOff();

    // Set on the audio thread; read there and by settings that reset voices
    // from another thread.
    int getLastStartedVoice() const noexcept { return lastStartedVoice.load (std::memory_order_relaxed); }
    void setLastStartedVoice (int voiceIndex) noexcept { lastStartedVoice.store (voiceIndex, std::memory_order_relaxed); }

    // -1 while no voice is being rendered.
    int getCurrentVoice() const noexcept { return currentVoice; }
    void setCurrentVoice (int voiceIndex) noexcept { currentVoice = voiceIndex; }

    int getNumVoices() const noexcept { return numVoices; }

protected:
    // When the generator's voice amount grew: under the audio lock or off
    // air.
    void setNumVoices (int n) noexcept { numVoices = n; }

    std::atomic<int> lastStartedVoice { 0 };
    int currentVoice = -1;
    int numVoices;
};

// The "Intensity" / "Bipolar" part of the value tree that time-variant and
// voice-start modulators share.
// "Intensity" is written always, "Bipolar" unless the mode is GainMode;
// a missing "Intensity" restores 1.0, a missing "Bipolar" true (false in
// ReplaceMode).
struct ModulatorStateHelpers
{
    static void exportIntensityAndBipolar (const Modulation& m, juce::ValueTree& v);
    static void restoreIntensity (Modulation& m, const juce::ValueTree& v);
    static void restoreBipolar (Modulation& m, const juce::ValueTree& v);
};

} // namespace vantor

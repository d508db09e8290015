#pragma once

// MPEModulator ("MPEModulator"): one MPE gesture of the player as a smoothed
// per-voice envelope. Each voice follows the gesture events of its note's
// own MIDI channel; in monophonic mode one shared state follows all
// channels (Press and Slide take the highest channel, Glide the channel
// farthest from the centre, Lift always 1).
//
//   GestureCC  name     source event              raw value (clamped 0 ... 1)
//   1          Press    aftertouch                pressure / 127
//   2          Slide    controller 74             value / 127
//   3          Glide    pitch bend                (bend - 8192) / 4096 + 0.5
//   4          Stroke   note-on                   velocity / 127
//   5          Lift     note-off                  release velocity / 127
//
// Any other gesture follows nothing. The raw value passes the table and
// becomes the target of every following state; each state glides to it
// through its own one-pole smoother ("SmoothingTime" ms; 0 jumps). A voice
// starts at "DefaultValue" (times the note-on velocity for Press); with
// Stroke it then glides to the velocity through the table.
//
// Parameters: 0 "Monophonic", 1 "Retrigger" (the envelope base), 2
// "GestureCC", 3 "SmoothingTime", 4 "DefaultValue" (pitch mode in semitones
// -12 ... 12, pan mode -100 ... 100, else 0 ... 1; stored normalised), 5
// "SmoothedIntensity" (the intensity; pitch mode in semitones, pan mode in
// percent). A change of "GestureCC" resets the voices and sets
// "DefaultValue" to the new gesture's default.
//
// The module is bypassed unless MPE is on in the controller's MPE data and
// the module is connected there. A voice stopped with a target above 0
// keeps playing for this module (the chain's other envelopes end it).
//
// Value tree: the envelope base's properties, then "GestureCC",
// "SmoothingTime", "DefaultValue", "SmoothedIntensity" in the units above
// and "Table"; restored in that order (GestureCC first, so a stored
// DefaultValue stays), a missing number counting as 0.
//
// Threads: events, voices and blocks on the audio thread; attributes and
// the MPE listener on the message or loading thread. The following states
// belong to the audio thread: a reset asked for elsewhere (a new gesture,
// the monophonic switch, MPE switched, a resync) is handed over as a
// request flag, which the audio thread carries out at its next event,
// voice or block before anything else; no side waits for the other, and
// nothing allocates on the audio thread.

#include "core/tree/modulation/EnvelopeModulator.h"
#include "core/tree/ProcessorWithExternalData.h"
#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "scripting/dsp/Smoother.h"

#include <array>
#include <atomic>

namespace vantor
{

class MPEModulator : public EnvelopeModulator,
                     public LookupTableProcessor,
                     public MidiControllerAutomationHandler::MPEData::Listener,
                     public MidiControllerAutomationHandler::MPEData::Resynchronisable
{
public:
    enum Parameters
    {
        GestureCC = EnvelopeModulator::numEnvelopeParameters,
        SmoothingTime,
        DefaultValue,
        SmoothedIntensity,
        numParameters
    };

    enum Gesture
    {
        Press = 1,
        Slide,
        Glide,
        Stroke,
        Lift
    };

    static constexpr int maxActiveStates = 255;

    struct MPEState : public EnvelopeModulator::ModulatorState
    {
        explicit MPEState (int voice) : ModulatorState (voice) {}

        // Starts at s and glides to t.
        void restart (float s, float t) noexcept;

        int channel = -1;
        bool active = false;
        bool released = false;
        Smoother smoother;
        float target = 0.0f;
        float lastOutput = 0.0f;
        float startValue = 0.0f;
    };

    MPEModulator (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m);
    ~MPEModulator() override;

    static juce::Identifier getClassType() { return juce::Identifier ("MPEModulator"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;
    juce::Component* createEditor() override { return nullptr; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setInternalAttribute (int index, float value) override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void handleVantorEvent (const VantorEvent& e) override;

    float startVoice (int voiceIndex) override;
    void stopVoice (int voiceIndex) override;
    void calculateBlock (int startIndex, int numValues) override;
    bool isPlaying (int voiceIndex) const override;
    void reset (int voiceIndex) override;
    ModulatorState* createSubclassedState (int voiceIndex) const override { return new MPEState (voiceIndex); }

    // MPE data.
    void enabledStateChanged (bool isEnabled) override;
    void connectionChanged (Processor* modulator, bool isConnected) override;
    void stateRestored() override {}
    void resyncInternalState() override;

    // Gesture, default value, smoothing time and intensity back to their
    // defaults and the curve to the straight line, then the "other" change
    // message (slot 4, asynchronous). Message thread.
    void resetToDefault();

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    // The state a voice renders with (the shared one in monophonic mode).
    const MPEState* getState (int voiceIndex) const noexcept { return getStateAs<MPEState> (voiceIndex); }
    int getNumActiveStates() const noexcept { return numActive; }

protected:
    void onLinkChanged (DataType t, int index) override;

private:
    void refreshTable();
    void setSmoothingTime (float milliseconds);
    void updateBypass (bool isConnected);
    void resetAllStates();

    // The resets asked for by other threads (bits of pendingResets).
    enum ResetRequest
    {
        restartActiveList = 1, // the monophonic switch: no note held, no state active
        clearGestures = 2,     // the monophonic gestures back to their rest values
        resetStates = 4        // every voice's state reset
    };

    void requestReset (int what) noexcept;

    // The audio thread's side: carries out the requests made since.
    void applyPendingResets() noexcept;

    // The audio thread's (or the resets').
    void resetState (int voiceIndex);
    void addActive (MPEState* s) noexcept;
    void clearMonophonicGestures() noexcept;

    // The monophonic combination of a channel's raw value.
    float combineMonophonic (int gesture, int channel, float raw) noexcept;

    float getTableValue (float x) const;

    std::atomic<int> pendingResets { 0 };

    std::atomic<int> gesture { Press };
    std::atomic<float> smoothingTime { -1.0f };
    std::atomic<float> defaultValue { 0.0f };
    std::atomic<float> smoothedIntensity { 1.0f };
    std::atomic<bool> mpeEnabled { true };
    bool beingDeleted = false;

    // The audio thread's (see applyPendingResets).
    float strokeValue = 0.0f;
    int lastChannel = -1;
    int heldMonophonicNotes = 0;
    std::array<float, 16> monoPress {}, monoSlide {}, monoGlide {};
    std::array<MPEState*, maxActiveStates> activeStates {};
    int numActive = 0;

    JUCE_DECLARE_NON_COPYABLE (MPEModulator)
};

} // namespace vantor

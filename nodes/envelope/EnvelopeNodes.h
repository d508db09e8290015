#pragma once

// The node types of the "envelope" library:
//
// - ahdsr<NV, P> ("ahdsr", "The AHDSR envelope from Vantor") and
//   simple_ar<NV, P> ("simple_ar", "A simple attack / release envelope"):
//   multiply the audio by their envelope (channel 0, or channels 0 and 1 of
//   two or more channels, one tick per sample frame) and send the envelope
//   value (output 0) and the gate state (output 1) through a dynamic_list of
//   two outputs. NV = 256: one state per voice, each voice following its own
//   note-on and note-off (or "Gate"); NV = 1: one state, driven by the
//   held-key counter (sustain pedal, all-notes-off; ahdsr's "Retrigger"
//   restarts it on every note-on). After every block or frame: while the
//   voice is active its value goes to output 0; when it became active or
//   idle, the new state goes to output 1 and then 0 to output 0. Both
//   carry a display-buffer slot of their own (wrap::data,
//   nodes/graph/DataWrapper.h) and are written by the state machines of
//   EnvelopeState.h.
// - voice_manager ("voice_manager"): "Kill Voice" set below 0.5 while a voice
//   renders asks the network's voice handler to end that voice.
// - silent_killer<NV> ("silent_killer"): while "Active", a block that is
//   silent (isSilent, ProcessData.h) after its voice's note-off asks the
//   voice handler to end the voice; the audio passes unchanged, frames do
//   nothing.
//
// Parameter values are sanitised (NaN, infinite and denormal values become
// 0) before use. A setter of a 256-voice build reaches the voice being
// rendered, or every voice outside the rendering (PerVoiceData.h).
//
// Threads: construction, initialise and setExternalData where the network
// is built (message or script thread). process, the frames, handleEvent and
// reset on the audio thread (prepare and reset also where the network is
// prepared): no allocation, no blocking lock. The outputs are sent under the
// network's processing lock (DynamicList.h). Setters on any thread; they post
// display events to a bound ring buffer under a non-waiting read of the
// view lock.

#include "nodes/control/ParameterNodeBase.h"
#include "nodes/core/NodeCallbacks.h"
#include "nodes/core/ParameterForwarders.h"
#include "nodes/envelope/EnvelopeState.h"
#include "nodes/graph/DynamicData.h"
#include "frontend/events/VantorEvent.h"
#include "ui/data/RelaxedFloat.h"

#include <cmath>
#include <cstdint>

namespace nodalis::envelope
{

namespace pimpl
{

// The shared part of the envelopes: the outputs, and the held-key counter
// of the 1-voice builds.
template <typename P>
struct envelope_base : public control::pimpl::parameter_node_base<P>,
                       public polyphonic_base
{
    explicit envelope_base (const juce::Identifier& nodeId)
        : control::pimpl::parameter_node_base<P> (nodeId),
          polyphonic_base (nodeId)
    {
        NodeTypeRegistry::addNodeId (nodeId.toString(), "IsProcessingVantorEvent");
    }

    ~envelope_base() override { masterReference.clear(); }

    // The outputs of the node: "NumParameters" 2 and the two outputs.
    void initialise (NodeBase* n)
    {
        auto& list = this->getParameter();
        list.initialise (n);
        list.setNumOutputs (2);
    }

    void sendValue (int index, double value) { this->getParameter().call (index, value); }

    // After a block or frame of the voice: see the header comment.
    void postProcess (bool wasActive, bool isActive, float value)
    {
        if (isActive)
            sendValue (0, (double) sanitize (value));

        if (wasActive != isActive)
        {
            sendValue (1, isActive ? 1.0 : 0.0);
            sendValue (0, 0.0);
        }
    }

    // The held-key counter: true when the event changes the gate (then
    // newGate holds it). retrigger: every note-on sets the gate again.
    bool handleKeyEvent (const vantor::VantorEvent& e, bool retrigger, bool& newGate) noexcept
    {
        using Type = vantor::VantorEvent::Type;

        switch (e.getType())
        {
            case Type::NoteOn:
                ++numKeys;

                if (retrigger || numKeys == 1)
                {
                    newGate = true;
                    return true;
                }

                return false;

            case Type::AllNotesOff:
                numKeys = 0;
                numDeferredReleases = 0;
                newGate = false;
                return true;

            case Type::Controller:
            {
                if (e.getControllerNumber() != 64)
                    return false;

                const auto wasDown = sustainPedal;
                sustainPedal = e.getControllerValue() > 64;

                if (wasDown && ! sustainPedal)
                {
                    numKeys = juce::jmax (numKeys - numDeferredReleases, 0);
                    numDeferredReleases = 0;

                    if (numKeys == 0)
                    {
                        newGate = false;
                        return true;
                    }
                }

                return false;
            }

            case Type::NoteOff:
                if (sustainPedal)
                {
                    ++numDeferredReleases;
                    return false;
                }

                numKeys = juce::jmax (numKeys - 1, 0);

                if (numKeys == 0)
                {
                    newGate = false;
                    return true;
                }

                return false;

            case Type::Empty:
            case Type::PitchBend:
            case Type::Aftertouch:
            case Type::SongPosition:
            case Type::MidiStart:
            case Type::MidiStop:
            case Type::VolumeFade:
            case Type::PitchFade:
            case Type::TimerEvent:
            case Type::ProgramChange:
            default:
                return false;
        }
    }

    bool sustainPedal = false;
    int numKeys = 0;
    int numDeferredReleases = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (envelope_base)
};

// Multiplies channel 0 (one channel) or channels 0 and 1 (two or more) by
// the state's ticks, one tick per frame.
template <typename State>
void multiplyByEnvelope (ProcessData& d, State& s) noexcept
{
    if (d.numChannels == 1)
    {
        auto* c = d.channels[0];

        for (int i = 0; i < d.numSamples; ++i)
            c[i] *= s.tick();
    }
    else if (d.numChannels >= 2)
    {
        auto* l = d.channels[0];
        auto* r = d.channels[1];

        for (int i = 0; i < d.numSamples; ++i)
        {
            const auto v = s.tick();
            l[i] *= v;
            r[i] *= v;
        }
    }
}

// One frame of one or two samples, one tick.
template <typename State, size_t N>
void multiplyByEnvelope (std::array<float, N>& frame, State& s) noexcept
{
    const auto v = s.tick();

    for (auto& x : frame)
        x *= v;
}

// Runs f with the bound ring buffer when the view lock is free of writers
// (or held by this thread); nothing otherwise.
template <typename Owner, typename F>
void withRingBuffer (Owner& owner, F&& f)
{
    const data::base::ScopedViewRead view (owner);

    if (! view.holdsLock() && ! owner.viewLock.isWriteLockedByCurrentThread())
        return;

    if (owner.ringBuffer != nullptr)
        f (*owner.ringBuffer);
}

} // namespace pimpl

//==============================================================================
template <int NV, typename P>
struct ahdsr : public pimpl::envelope_base<P>,
               public pimpl::ahdsr_base
{
    static constexpr int NumVoices = NV;
    static constexpr bool processesEvents = true;

    // The display rate: display events per second, at most.
    static constexpr double displayDivisor = 30.0;

    NODALIS_TYPE_ID ("ahdsr")
    static juce::String getDescription() { return "The AHDSR envelope from Vantor"; }

    enum Parameters
    {
        Attack,
        AttackLevel,
        Hold,
        Decay,
        Sustain,
        Release,
        AttackCurve,
        Retrigger,
        Gate,
        numParameters
    };

    ahdsr();
    ~ahdsr() override;

    void createParameters (ParameterDataList& list);

    void initialise (NodeBase* n) { pimpl::envelope_base<P>::initialise (n); }

    // The node's preparation. Not the display buffer's (virtual) prepare,
    // which a rebinding of the buffer runs again: that one only sizes the
    // buffer and takes the rate, and leaves running voices alone.
    void prepare (const PrepareSpecs& specs);
    void reset();
    void process (ProcessData& d);
    void processFrame (std::array<float, 1>& frame);
    void processFrame (std::array<float, 2>& frame);
    void handleEvent (vantor::VantorEvent& e);

    template <int Index>
    void setParameter (double value);

    // The state of the voice being rendered (the first in reach).
    state_base& getState() noexcept { return states.get(); }
    const PerVoiceData<state_base, NV>& getStates() const noexcept { return states; }

    bool isRetriggering() const noexcept { return retrigger.load (std::memory_order_relaxed); }
    int getDisplayInterval() const noexcept { return displayInterval; }

private:
    void setGate (bool on);
    void finishVoice (state_base& s, bool wasActive);
    void updateDisplay (int numSamples);
    void postDisplayChange (int index);

    // The per-voice times again, after a change that enters their
    // recursions (rate, curve, levels).
    static void updateAttack (state_base& s) noexcept;
    static void updateDecayAndRelease (state_base& s) noexcept;

    int displayInterval = 1;
    int displayCounter = 0;
    int lastDisplayedState = IDLE;
    int samplesInState = 0;
    std::atomic<bool> retrigger { false };
    PerVoiceData<state_base, NV> states;
};

//==============================================================================
template <int NV, typename P>
struct simple_ar : public pimpl::envelope_base<P>,
                   public pimpl::simple_ar_base
{
    static constexpr int NumVoices = NV;
    static constexpr bool processesEvents = true;

    NODALIS_TYPE_ID ("simple_ar")
    static juce::String getDescription() { return "A simple attack / release envelope"; }

    enum Parameters
    {
        Attack,
        Release,
        Gate,
        AttackCurve,
        numParameters
    };

    simple_ar();
    ~simple_ar() override;

    void createParameters (ParameterDataList& list);

    void initialise (NodeBase* n) { pimpl::envelope_base<P>::initialise (n); }

    // The node's preparation. Not the display buffer's (virtual) prepare,
    // which a rebinding of the buffer runs again: that one only sizes the
    // buffer and takes the rate, and leaves running voices alone.
    void prepare (const PrepareSpecs& specs);
    void reset();
    void process (ProcessData& d);
    void processFrame (std::array<float, 1>& frame);
    void processFrame (std::array<float, 2>& frame);
    void handleEvent (vantor::VantorEvent& e);

    template <int Index>
    void setParameter (double value);

    pimpl::AttackReleaseState& getState() noexcept { return states.get(); }
    const PerVoiceData<pimpl::AttackReleaseState, NV>& getStates() const noexcept { return states; }

private:
    void setGate (bool on);
    void setDisplay (int index, double value);

    VoiceHandler* voiceHandler = nullptr;
    PerVoiceData<pimpl::AttackReleaseState, NV> states;
};

//==============================================================================
struct voice_manager_base : public mothernode
{
    // The editor inside the node (nodes/envelope/EnvelopeEditors.h).
    class editor;

    ~voice_manager_base() override;

    // Keeps the specifications' voice handler.
    virtual void prepare (PrepareSpecs specs);

    // Asks the voice handler to end the current voice (nothing without one).
    void sendVoiceReset() const;

    // The handler of the last prepare; atomic, as the node's panel reads it
    // on the message thread while a prepare may run on another.
    VoiceHandler* getVoiceHandler() const noexcept { return voiceHandler.load (std::memory_order_acquire); }

private:
    std::atomic<VoiceHandler*> voiceHandler { nullptr };
};

struct voice_manager : public voice_manager_base
{
    NODALIS_TYPE_ID ("voice_manager")
    static juce::String getDescription() { return "Sends a voice reset message when `Value < 0.5`"; }

    void createParameters (ParameterDataList& list);

    // Below 0.5 while a voice renders: that voice ends.
    void setKillVoice (double value);
};

template <int NV>
struct silent_killer : public voice_manager_base,
                       public polyphonic_base
{
    static constexpr int NumVoices = NV;

    NODALIS_TYPE_ID ("silent_killer")
    static juce::String getDescription() { return "Send a voice reset message as soon when silence is detected"; }

    silent_killer();
    ~silent_killer() override;

    void createParameters (ParameterDataList& list);

    void prepare (PrepareSpecs specs) override;
    void process (ProcessData& d);
    void handleEvent (vantor::VantorEvent& e);

    void setActive (double value) { active.store (parameter::toBool (pimpl::sanitize (value)), std::memory_order_relaxed); }

    // Stored as a gain (0 at -100 dB and below); the silence test uses its
    // fixed level.
    void setThreshold (double dB);

    bool isActive() const noexcept { return active.load (std::memory_order_relaxed); }
    float getThresholdGain() const noexcept { return thresholdGain.load (std::memory_order_relaxed); }
    bool isNoteHeld (int voice) const noexcept { return noteHeld[voice] != 0; }

private:
    PerVoiceData<std::uint8_t, NV> noteHeld;
    std::atomic<bool> active { true };
    std::atomic<float> thresholdGain { 0.0f };
};

// The builds of the library (explicitly instantiated in EnvelopeNodes.cpp).
extern template struct ahdsr<256, parameter::dynamic_list>;
extern template struct ahdsr<1, parameter::dynamic_list>;
extern template struct simple_ar<256, parameter::dynamic_list>;
extern template struct simple_ar<1, parameter::dynamic_list>;
extern template struct silent_killer<256>;
extern template struct silent_killer<1>;

} // namespace nodalis::envelope

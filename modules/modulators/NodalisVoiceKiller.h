#pragma once

// NodalisVoiceKiller ("NodalisVoiceKiller"): an envelope for the gain chain
// of a generator that runs a polyphonic node network. It outputs 1 and
// reports each voice as playing from the voice's start until the network
// ends that voice (a voice_manager node driven by an envelope's gate
// output, a silent_killer ...): it is the network's voice resetter, so the
// voice then stops like any voice whose envelopes have ended. A note-off
// alone never ends a voice.
//
// Attributes: the envelope's "Monophonic" and "Retrigger" names; every one
// reads 0 and setting one does nothing (a stored "Monophonic" is ignored as
// well: the killer always tracks each voice). No child modules.
//
// Registration: 300 ms after its construction a message-thread call (never
// made once the killer is deleted) registers it with its generator when it sits
// directly in that generator's gain chain and the generator holds networks
// (DspNetwork::Holder); a killer in any other chain is marked done and never
// registered; without a generator it stays unregistered. The scripted
// synthesiser also registers the first killer of its gain chain whenever it
// is prepared or restored.
//
// Threads: voice starts, resets, isPlaying and blocks on the audio thread,
// as are the network's voice resets (during its processing); each voice's
// flag is one byte changed by atomic exchanges, so countActiveVoices may
// run anywhere. The registration on the message thread; the killer is
// deleted on the message thread, as every module is, possibly while its
// generator plays: the networks reach it only under a try of the holder's
// network lock, and the deletion clears their references under that lock's
// write side (waiting for a block that uses it to end).

#include "core/tree/modulation/EnvelopeModulator.h"
#include "nodes/core/PerVoiceData.h"
#include "nodes/network/DspNetwork.h"

#include <atomic>

namespace vantor
{

class NodalisVoiceKiller : public EnvelopeModulator,
                           public ostrin::Types::VoiceResetter
{
public:
    struct State : public ModulatorState
    {
        explicit State (int voice) : ModulatorState (voice) {}

        std::atomic<bool> playing { false };
    };

    static constexpr int registrationDelayMs = 300;

    NodalisVoiceKiller (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m);
    ~NodalisVoiceKiller() override;

    static juce::Identifier getClassType() { return juce::Identifier ("NodalisVoiceKiller"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;
    juce::Component* createEditor() override { return nullptr; }

    float getAttribute (int) const override { return 0.0f; }
    float getDefaultValue (int) const override { return 0.0f; }
    void setInternalAttribute (int, float) override {}

    Processor* getChildProcessor (int) override { return nullptr; }
    const Processor* getChildProcessor (int) const override { return nullptr; }
    int getNumChildProcessors() const override { return 0; }
    int getNumInternalChains() const override { return 0; }

    // Events change no flag.
    void handleVantorEvent (const VantorEvent&) override {}

    float startVoice (int voiceIndex) override;
    void stopVoice (int) override {}
    void calculateBlock (int startIndex, int numValues) override;
    bool isPlaying (int voiceIndex) const override;
    void reset (int voiceIndex) override;
    ModulatorState* createSubclassedState (int voiceIndex) const override { return new State (voiceIndex); }

    void restoreFromValueTree (const juce::ValueTree& v) override;

    //==========================================================================
    void handleVoiceReset (bool allVoices, int voiceIndex) override;
    int countActiveVoices() const override;
    bool getStateFlag() const override { return true; }

    // The delayed registration's work (see the header comment); tests call
    // it directly. Message thread.
    void registerWithOwner();

    // Makes the killer the holder's voice killer and remembers the holder:
    // the killer's deletion ends the references of the holder's networks
    // under the holder's network lock, so no block is using the killer as
    // it goes. Not on the audio thread.
    void registerWith (nodalis::DspNetwork::Holder& holder);
    bool isRegistered() const noexcept { return registered.load(); }

private:
    State* stateOf (int voiceIndex) const noexcept;

    // The one-shot delayed call, owned so that it ends with the killer (a
    // call still pending then never comes).
    struct RegistrationTimer : public juce::Timer
    {
        explicit RegistrationTimer (NodalisVoiceKiller& k) : killer (k) {}

        void timerCallback() override
        {
            stopTimer();
            killer.registerWithOwner();
        }

        NodalisVoiceKiller& killer;
    };

    std::atomic<bool> registered { false };
    juce::WeakReference<nodalis::DspNetwork::Holder> servedHolder;
    RegistrationTimer registrationTimer { *this };
};

} // namespace vantor

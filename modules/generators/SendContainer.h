#pragma once

// SendContainer ("SendContainer", "Send Container"): the receiving end of
// the auxiliary sends. A sound generator without voices, placed in a
// container of the module tree: send effects (SendEffect) elsewhere in the
// tree add their signal into its send buffer during the block; it runs its
// own effect chain over what it received and mixes the result into its
// parent's output through its routing matrix (an aux reverb). Its effect
// chain refuses the effects that need notes (NoMidiInputConstrainer) and
// runs in send mode (master effects fade only their wet signal).
//
// Send buffer: as many channels as the matrix has sources, as many samples
// as the prepared block; resized (contents dropped) when either changes.
//
// One block of n samples (renderNextBlockWithModulators):
//   1. the block's events and the container's modulation chains;
//   2. the effect chain (its chains, then the master effects) over the first
//      n samples of the send buffer (the whole buffer when n is not shorter);
//   3. each send-buffer channel i is added into the output channel the
//      matrix connects it to, unless the send buffer is still marked clear
//      (nothing was sent and no effect wrote);
//   4. the matrix meters; the send buffer is cleared for the next block.
// Sends that render before the container in the block are heard in that
// block; those after it one block later.
//
// Parameters: none of its own; every attribute reads 1.0 and setting one
// changes nothing, so "Gain", "Balance", "VoiceLimit" and "KillFadeTime" are
// stored as 1.0 and restore nothing. The value tree is the generator's.
//
// Threads: rendering on the audio thread (nothing allocates or locks);
// prepareToPlay and the channel-count changes under the audio lock on the
// thread that changes the tree; the send buffer is written by the send
// effects on the audio thread only.

#include "core/tree/synth/ModulatorSynth.h"

#include <memory>

namespace vantor
{

class NoMidiInputConstrainer;

class SendContainer : public ModulatorSynth
{
public:
    // The container has no voices (its voice limit is 1); the voice count is
    // its chains' (the factory's).
    SendContainer (MainController* mc, const juce::String& id, int numVoices = 1);
    ~SendContainer() override;

    static juce::Identifier getClassType() { return juce::Identifier ("SendContainer"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;

    float getAttribute (int) const override { return 1.0f; }
    void setInternalAttribute (int, float) override {}

    bool requiresGainEnvelope() const override { return false; }
    void addDefaultEnvelope() override {}

    // Nothing for a block size below 1; otherwise the generator's prepare
    // and the send buffer's size.
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void numSourceChannelsChanged() override;

    void renderNextBlockWithModulators (juce::AudioSampleBuffer& outputBuffer, const VantorEventBuffer& inputEvents) override;

    // The buffer the send effects add into (audio thread).
    juce::AudioSampleBuffer& getSendBuffer() noexcept { return sendBuffer; }

private:
    juce::AudioSampleBuffer sendBuffer;
    std::unique_ptr<NoMidiInputConstrainer> constrainer;
};

} // namespace vantor

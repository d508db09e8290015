#pragma once

// SendEffect ("SendFX", "Send Effect"): a master effect that adds its input,
// scaled, smoothed and modulated, into the send buffer of a send container
// (SendContainer) elsewhere in the module tree. The block passing through
// the effect stays as it is.
//
// Parameters: 0 "Gain" (send level in dB, at most +24; -100 or below is
// silence, and reads -100), 1 "ChannelOffset" (first container channel written), 2
// "SendIndex" (the n-th send container of the tree in module order, 1-based;
// 0 is none), 3 "Smoothing" (gain changes ramp over 80 ms of blocks, one step
// per block; on above 0.5). A new send is silent until "Gain" is set. Its
// one child, "Send Modulation" (gain mode), multiplies the gain: its value
// at the block's first sample scales the block's start gain, at its last
// sample the end gain.
//
// Connecting: setting SendIndex collects the send containers of the tree
// (under the iterator lock) and holds the n-th (none when out of range); a
// prepare connects again while the index is set and no container is held, so
// a container made after the send (a preset load) is found. A deleted
// container, and one that waits for its deletion on the message thread (it
// left the tree), silence the send until it connects again.
//
// The send, per block: channel 0 goes to container channel d, and, for a
// block of exactly two channels, channel 1 to d + 1, where d is 0 for a
// negative offset and otherwise the offset limited to the container's
// channel count less two; only channels the container has are written (a
// one-channel container receives channel 0 alone). Gain changes, soft bypass
// (out and back in) and modulation ramp linearly over the block.
//
// Value tree: the master effect's, then "Gain" (dB), "ChannelOffset",
// "SendIndex", "Smoothing"; a restore reads them in that order, a missing
// "Gain" as 0 dB, offset and index as 0, "Smoothing" as on.
//
// Threads: applyEffect on the audio thread (reads the container under the
// read side of a spin lock, allocates nothing). Parameters from any thread:
// setting SendIndex walks the tree and allocates, so on an audio thread (a
// learned controller, a macro, a script callback) it only stores the index
// and the message thread connects at its next tick; the other values are
// atomics read once per block.

#include "core/tree/effects/MasterEffectProcessor.h"
#include "ui/infrastructure/lockfree/LockfreeAsyncUpdater.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <atomic>

namespace vantor
{

class SendContainer;

class SendEffect : public MasterEffectProcessor
{
public:
    enum Parameters
    {
        Gain = 0,
        ChannelOffset,
        SendIndex,
        Smoothing,
        numParameters
    };

    enum InternalChains
    {
        SendModulation = 0,
        numInternalChains
    };

    SendEffect (MainController* mc, const juce::String& id);
    ~SendEffect() override;

    static juce::Identifier getClassType() { return juce::Identifier ("SendFX"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;
    juce::Component* createEditor() override { return nullptr; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setInternalAttribute (int index, float newValue) override;

    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override { return numInternalChains; }
    int getNumInternalChains() const override { return numInternalChains; }

    bool hasTail() const override { return false; }
    bool isSuspendedOnSilence() const override { return true; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void setSoftBypass (bool shouldBeBypassed, bool useRamp) override;
    void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    // The held container (null when unconnected or deleted). Not the audio
    // thread.
    SendContainer* getConnectedContainer() const;

private:
    // Holds the n-th send container of the tree (see the header comment).
    void connectTo (int index);

    // The gain ramp of one block (audio thread).
    void nextGainRamp (float& start, float& end) noexcept;

    std::atomic<float> targetGain { 0.0f };
    std::atomic<int> channelOffset { 0 };
    std::atomic<int> sendIndex { 0 };
    std::atomic<bool> smoothing { true };
    std::atomic<int> stepsToTarget { 0 };
    std::atomic<bool> bypassedNow { false };

    // The smoother, kept by the audio thread (prepare while it does not render).
    float currentGain = 0.0f, rampTarget = 0.0f, stepSize = 0.0f;
    int remainingSteps = 0;
    bool bypassedLastBlock = false;

    mutable SpinReadWriteLock containerLock;
    juce::WeakReference<Processor> container;

    // Connects on the message thread to the index an audio thread stored.
    struct ConnectRelay : public LockfreeAsyncUpdater
    {
        explicit ConnectRelay (SendEffect& s) : send (s) {}
        void handleAsyncUpdate() override { send.connectTo (send.sendIndex.load()); }
        SendEffect& send;
    };

    ConnectRelay connectRelay { *this };
};

} // namespace vantor

#pragma once

// MasterEffectProcessor: an effect that runs once per block on the summed
// output of its sound generator (renderWholeBuffer). Its routing matrix picks
// the two channels it works on (the left and right source channels of the
// matrix; with the stereo-pair rule both must be connected, otherwise one is
// enough; both must lie below the matrix's destination count). A new master
// effect's matrix routes 0 -> 0 and 1 -> 1 and has the stereo-pair rule on.
//
// Soft bypass: switching the bypass state ramps the wet signal out (or in)
// over about 100 ms (one ramp step per block, floor (0.1 * sample rate /
// block size) steps), crossfaded with the dry signal, which the effect chain's
// dry buffer carries; at the end of a fade-out the effect's tail is cleared.
// States: 0 active, 1 ramping, 2 bypassed (not rendered at all). Inside a
// send container only the wet signal is faded; no dry signal is added back.
// The effect chain also fades master effects out when all voices are killed,
// without touching their module bypass state; restoreSoftBypass returns them
// to it.
//
// Suspension: an effect that may suspend on silence stops processing when its
// output was silent for more blocks than the suspension block count (about
// half a second) and its input stays silent; it then reports zero peaks.
//
// Display values: the peak of the last rendered left block is the module's
// second display value, the right block's the fourth. While a matrix meter
// shows a channel the matrix gets the peaks of the whole buffer.
//
// Value tree: the module's "Processor" tree with the routing matrix's
// "RoutingMatrix" tree as its last child.
//
// Threads: rendering and the voice operations on the audio thread (nothing
// there allocates or locks). Bypass changes come from any thread; they change
// only the soft-bypass record (one atomic word, see SoftBypassRamp), which
// the audio thread reads at its next block. The dry and event buffers are set by the effect
// chain while the effect does not render.

#include "core/tree/effects/EffectProcessor.h"
#include "core/tree/routing/RoutingMatrix.h"
#include "frontend/events/VantorEventBuffer.h"

#include <atomic>
#include <cstdint>

namespace vantor
{

class MasterEffectProcessor : public EffectProcessor,
                              public RoutableProcessor
{
public:
    enum SoftBypassState
    {
        Active = 0,
        Ramping = 1,
        SoftBypassed = 2
    };

    //==========================================================================
    // The soft-bypass state and its gain ramp, kept in one atomic word so
    // that a bypass change from another thread and the audio thread's step
    // never overwrite each other: every change is one compare-and-swap of the
    // whole record. The ramp is linear: each step moves the gain by the
    // remaining distance divided by the remaining steps; the last step lands
    // on the target (0.0 or 1.0).
    class SoftBypassRamp
    {
    public:
        struct Value
        {
            float current = 1.0f;
            int countdown = 0;
            bool targetIsOne = true;
            int state = Active;

            float getTarget() const noexcept { return targetIsOne ? 1.0f : 0.0f; }
        };

        static constexpr int maxSteps = 0xffff;

        Value load() const noexcept { return unpack (packed.load (std::memory_order_acquire)); }

        // Applies f to the record until the swap succeeds.
        template <class Function>
        Value modify (Function&& f) noexcept
        {
            auto old = packed.load (std::memory_order_acquire);

            for (;;)
            {
                auto v = unpack (old);
                f (v);

                if (packed.compare_exchange_weak (old, pack (v), std::memory_order_acq_rel, std::memory_order_acquire))
                    return v;
            }
        }

        // One swap from `expected` to `desired`; false when another thread
        // changed the record in between.
        bool tryReplace (const Value& expected, const Value& desired) noexcept
        {
            auto old = pack (expected);
            return packed.compare_exchange_strong (old, pack (desired), std::memory_order_acq_rel, std::memory_order_acquire);
        }

        // The next step of a ramp (the value unchanged without steps left).
        static Value advance (Value v) noexcept;

        void setNumSteps (int n) noexcept { numSteps.store (juce::jlimit (0, maxSteps, n), std::memory_order_relaxed); }
        int getNumSteps() const noexcept { return numSteps.load (std::memory_order_relaxed); }

        float getCurrentValue() const noexcept { return load().current; }
        float getTargetValue() const noexcept { return load().getTarget(); }
        int getCountdown() const noexcept { return load().countdown; }
        bool isSmoothing() const noexcept { return getCountdown() > 0; }

    private:
        static std::uint64_t pack (const Value& v) noexcept;
        static Value unpack (std::uint64_t bits) noexcept;

        std::atomic<std::uint64_t> packed { pack (Value()) };
        std::atomic<int> numSteps { 0 };
    };

    //==========================================================================
    MasterEffectProcessor (MainController* mc, const juce::String& id);
    ~MasterEffectProcessor() override;

    // Stores the bypass state as the module base does (a change zeroes the
    // display values and notifies), then soft-bypasses with a ramp.
    void setBypassed (bool shouldBeBypassed, DispatchType n = dispatch::sendNotification) override;

    // The effect prepare; with a positive rate and block size the ramp gets
    // its step count and jumps to its target; the silence count and the
    // suspended flag are cleared.
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    bool isCurrentlySuspended() const override { return suspended.load (std::memory_order_relaxed); }

    // The chain render for voice 0 (the buffer is not used).
    void renderAllChains (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    juce::Path getSymbol() const override { return createSymbol (0); }

    //==========================================================================
    // Ramping towards the bypassed state.
    virtual bool isFadingOut() const;

    // setSoftBypass (bypassed, ! bypassed) with the module's own state: a
    // bypassed effect is bypassed at once, an active one ramps in.
    virtual void restoreSoftBypass();

    virtual void setSoftBypass (bool shouldBeBypassed, bool useRamp);

    // For renderings without ramps (on the audio thread): a running ramp
    // lands on its target at once, in one swap, so that a bypass change
    // from another thread meanwhile is never overwritten (it wins; the next
    // block settles it). True when this ended a fade-out.
    bool settleSoftBypassRamp() noexcept;

    // The voice operations of the monophonic effects on voice 0.
    virtual void startMonophonicVoice();
    virtual void stopMonophonicVoice();
    virtual void resetMonophonicVoice();

    // The effect's processing of a one- or two-channel buffer.
    virtual void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) = 0;

    // Called by the effect chain once per block (see the header comment).
    virtual void renderWholeBuffer (juce::AudioSampleBuffer& buffer);

    // The samples by which the effect delays the signal it processes (a
    // look-ahead, an oversampler), as it is set now; 0 for most. Any
    // thread, without waiting.
    virtual int getLatencySamples() const noexcept { return 0; }

    //==========================================================================
    bool isSoftBypassed() const noexcept { return getSoftBypassState() == SoftBypassed; }
    int getSoftBypassState() const noexcept { return softBypass.load().state; }
    const SoftBypassRamp& getSoftBypassRamp() const noexcept { return softBypass; }
    int getSilentBlockCount() const noexcept { return silentBlockCount.load (std::memory_order_relaxed); }

    void setDryBuffer (juce::AudioSampleBuffer* b) noexcept { dryBuffer = b; }
    juce::AudioSampleBuffer* getDryBuffer() const noexcept { return dryBuffer; }

    void setEventBuffer (VantorEventBuffer* b) noexcept { eventBuffer = b; }
    VantorEventBuffer* getEventBuffer() const noexcept { return eventBuffer; }

    //==========================================================================
    // RoutableProcessor: the channel counts need nothing here.
    void numSourceChannelsChanged() override {}
    void numDestinationChannelsChanged() override {}

    // The module tree plus the "RoutingMatrix" child; the restore reads the
    // matrix back when the child exists.
    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

private:
    // Zero peaks for every channel to the matrix meters.
    void sendZeroPeaksToMatrix() noexcept;

    juce::AudioSampleBuffer* dryBuffer = nullptr;
    VantorEventBuffer* eventBuffer = nullptr;
    std::atomic<int> silentBlockCount { 0 };
    std::atomic<bool> suspended { false };
    SoftBypassRamp softBypass;
};

} // namespace vantor

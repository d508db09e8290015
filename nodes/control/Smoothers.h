#pragma once

// Parameter smoothers (nodalis::smoothers): a target that changes in steps
// becomes a value that glides towards it, one step per processing call of
// the owner (once per block, or once per frame where the owner is prepared
// with a block size of 1).
//
// - base: the interface and the fields every smoother has: blockRate (the
//   rate of advance calls: sample rate / block size, 0 until prepared and
//   0 whenever the block size or the sample rate is not above 0, so that
//   values then jump), smoothingTimeMs (0) and enabled (true). get (the
//   output without stepping), reset (snap to the target), set (a new
//   target), advance (the output of this step, then one step), prepare
//   (the block rate, then updateSmoothingTime), updateSmoothingTime (the
//   step data from time and rate) and attachToNode (empty but in dynamic).
//   setSmoothingTime stores a new time and recomputes only when it differs.
// - no<NV>: no smoothing; one value that every voice sees.
// - linear_ramp<NV>: a straight ramp of round (time / (1000 / rate)) steps
//   (halves to even). set restarts the ramp from the current value (also
//   for the same target); the output lags one step (the first advance after
//   set returns the old value) and keeps the accumulated end value. A ramp
//   of 0 steps (time 0, not prepared) takes targets at once. Disabled, get
//   and advance give the target.
// - low_pass<NV>: a one-pole glide (vantor::Smoother at the block rate);
//   smoothing ends once the output is within 0.001 of the target (or once
//   a step no longer moves it: near large targets the float steps end
//   short of it), after which advance returns the exact target. An equal target changes
//   nothing; a target equal to the last output is taken without smoothing.
//   Disabled, or not prepared, advance returns the target.
// - dynamic_base / dynamic<NV>: all three above, the active one chosen by
//   the node property "Mode" ("NoSmoothing", "Linear Ramp", "Low Pass";
//   any other text is the linear ramp), bound to the node's "Properties"
//   by attachToNode. A mode change starts the new smoother at the last
//   target without a glide. Disabled, advance returns the last output and
//   does not step. valueChanged is raised whenever the output moves (for
//   the smoother editor, which clears it).
//
// NV = 256: one state per voice (PerVoiceData: a setter reaches the voices
// its thread may touch, advance the rendered voice); NV = 1: one state.
// dynamic<NV> keeps its last target and its last output per voice as well,
// so that voices gliding side by side each report their own value; a
// change to "NoSmoothing" (one value for all voices) takes the latest
// target set, whichever voice it was for.
//
// Threads: set, reset, setSmoothingTime and a mode change on the thread that
// changes the parameter or the property; advance on the audio thread. The
// states are relaxed atomics; a set or reset from another thread is also
// left as a request that the next step of that voice applies again from
// its own view (PendingRequest), so a step running alongside never loses
// it. The active smoother is an index: a mode
// change fully sets and resets the new smoother for every voice before it
// publishes the index, so the audio thread never sees a torn choice, and
// after it hands the new smoother any target or time that a set on another
// thread left with the old one meanwhile (so none is lost to the change). The
// low pass's Smoother takes its own spin lock only where its time changes.
// Nothing here allocates after construction; prepare and attachToNode run
// where the network is built or prepared.

#include "nodes/core/NodeBase.h"
#include "nodes/core/PerVoiceData.h"
#include "nodes/core/RelaxedValue.h"
#include "nodes/network/NodeProperty.h"
#include "scripting/dsp/Smoother.h"

#include <array>
#include <atomic>

namespace nodalis::smoothers
{

struct base
{
    virtual ~base() = default;

    virtual float get() const = 0;
    virtual void reset() = 0;
    virtual void set (double target) = 0;
    virtual float advance() = 0;

    virtual void prepare (PrepareSpecs specs)
    {
        blockRate = getBlockRate (specs);
        updateSmoothingTime();
    }

    virtual void updateSmoothingTime() = 0;
    virtual void attachToNode (NodeBase*) {}

    // Stores a new time (a value that is no finite number, or below 0,
    // counts as 0) and recomputes the step data when it differs.
    void setSmoothingTime (double ms);

    // Sample rate / block size; 0 when either is not above 0.
    static double getBlockRate (const PrepareSpecs& specs) noexcept;

    RelaxedValue<double> blockRate { 0.0 };
    RelaxedValue<double> smoothingTimeMs { 0.0 };
    RelaxedValue<bool> enabled { true };
};

template <int NV>
struct no : public base
{
    float get() const override { return value; }
    void reset() override {}
    void set (double x) override { value = (float) x; }
    float advance() override { return value; }
    void updateSmoothingTime() override {}

    // The voice forms (dynamic's mode change).
    void setVoice (int, double x) { set (x); }
    void resetVoice (int) {}

    RelaxedValue<float> value { 0.0f };
};

// The last set or reset of a voice state, for the thread that steps it. A
// setter on another thread writes the state while a step may be writing it
// at the same time (one voice's state has two writers); the next step takes
// the request and applies it again from its own view of the state, so that
// no target and no reset is lost to a step that ran alongside. The last
// request wins: a set after a reset restarts from the snapped value.
struct PendingRequest
{
    enum Kind
    {
        None = 0,
        Set,
        Reset
    };

    void raise (Kind k) noexcept { kind.store (k, std::memory_order_release); }
    int take() noexcept { return kind.exchange (None, std::memory_order_acquire); }

    std::atomic<int> kind { None };
};

struct RampState
{
    void update (double rate, double ms) noexcept;
    void set (double x) noexcept;
    void reset() noexcept;
    float advance (bool isEnabled) noexcept;
    float get (bool isEnabled) const noexcept { return (float) (isEnabled ? value.load() : target.load()); }

    RelaxedValue<double> value, target, delta, stepFactor;
    RelaxedValue<int> numSteps, stepsLeft;
    PendingRequest request;

private:
    void restart() noexcept;
    void snap() noexcept;
};

// The part of the ramp and the low pass that walks their voice states.
template <typename State, int NV>
struct voice_states : public base
{
    void reset() override
    {
        for (auto& s : states)
            s.reset();
    }

    void set (double x) override
    {
        for (auto& s : states)
            s.set (x);
    }

    // Every voice's step data follows the new rate.
    void prepare (PrepareSpecs specs) override
    {
        states.prepare (specs);
        const VoiceHandler::ScopedAllVoices allVoices;
        base::prepare (specs);
    }

    void updateSmoothingTime() override
    {
        for (auto& s : states)
            s.update (blockRate, smoothingTimeMs);
    }

    void setVoice (int voice, double x) { states[voice].set (x); }
    void resetVoice (int voice) { states[voice].reset(); }

    State& currentState() const noexcept { return const_cast<voice_states*> (this)->states.get(); }

    PerVoiceData<State, NV> states;
};

template <int NV>
struct linear_ramp : public voice_states<RampState, NV>
{
    float get() const override { return this->currentState().get (this->enabled); }
    float advance() override { return this->currentState().advance (this->enabled); }

    const RampState& getState (int voice) const noexcept { return this->states[voice]; }
};

struct LowPassState
{
    void update (double rate, double ms);
    void set (double x) noexcept;
    void reset() noexcept;
    float advance (bool isEnabled, bool isPrepared) noexcept;

    RelaxedValue<bool> smoothing { false };
    RelaxedValue<float> last { 0.0f };
    RelaxedValue<float> target { 0.0f };
    vantor::Smoother smoother;
    PendingRequest request;

private:
    void snap() noexcept;
};

template <int NV>
struct low_pass : public voice_states<LowPassState, NV>
{
    float get() const override { return this->currentState().last; }
    float advance() override { return this->currentState().advance (this->enabled, this->blockRate.load() > 0.0); }
};

struct dynamic_base : public base
{
    enum Mode
    {
        NoSmoothing = 0,
        LinearRamp,
        LowPass
    };

    // "NoSmoothing", "Linear Ramp", "Low Pass".
    static const juce::StringArray& getModeNames();

    // The exact, case-sensitive position of the text; any other text is the
    // linear ramp.
    static int getModeIndex (const juce::String& text);

    // The editor inside the node component (nodes/control/editors/LogicEditors.h).
    class editor;

    dynamic_base() = default;
    ~dynamic_base() override { masterReference.clear(); }

    // Binds "Mode" to the node's property tree (created with the default
    // when missing) and applies the stored mode at once.
    void attachToNode (NodeBase* node) override;

    virtual void onModeChange (juce::Identifier propertyId, juce::var value) = 0;

    int getCurrentMode() const noexcept { return currentIndex.load (std::memory_order_acquire); }

    // True once since the output last moved (the editor's poll).
    bool takeValueChanged() noexcept { return valueChanged.exchange (0) != 0; }

    NodePropertyT<juce::String> mode { "Mode", "Linear Ramp" };

protected:
    std::atomic<int> valueChanged { 0 };
    std::atomic<int> currentIndex { LinearRamp };

    JUCE_DECLARE_WEAK_REFERENCEABLE (dynamic_base)
};

template <int NV>
struct dynamic : public dynamic_base
{
    float get() const override { return const_cast<dynamic*> (this)->lastValue.get(); }

    void reset() override { current().reset(); }

    void set (double x) override
    {
        for (auto& t : lastTarget)
            t = x;

        latestTarget = x;

        // Pairs with the fence of a mode change: either this set sees the
        // new smoother's index, or the mode change sees this target.
        std::atomic_thread_fence (std::memory_order_seq_cst);
        current().set (x);
    }

    float advance() override
    {
        auto& last = lastValue.get();

        if (! enabled)
            return last;

        const auto v = current().advance();

        if (v != last.load())
        {
            last = v;
            valueChanged.store (1);
        }

        return v;
    }

    void prepare (PrepareSpecs specs) override
    {
        lowPass.prepare (specs);
        ramp.prepare (specs);
        none.prepare (specs);
        lastTarget.prepare (specs);
        lastValue.prepare (specs);
    }

    void updateSmoothingTime() override
    {
        // As in set: the time or the index of a mode change, one is seen.
        std::atomic_thread_fence (std::memory_order_seq_cst);
        auto& s = current();

        if (s.smoothingTimeMs.load() != smoothingTimeMs.load())
        {
            s.smoothingTimeMs = smoothingTimeMs.load();
            s.updateSmoothingTime();
        }
    }

    void onModeChange (juce::Identifier, juce::var value) override
    {
        const auto index = getModeIndex (value.toString());

        // Every voice of the new smoother starts at its last target before
        // the audio thread may use it.
        const VoiceHandler::ScopedAllVoices allVoices;

        switch (index)
        {
            case NoSmoothing: switchTo (none, index); break;
            case LowPass:     switchTo (lowPass, index); break;
            default:          switchTo (ramp, index); break;
        }
    }

    base& current() noexcept
    {
        switch (currentIndex.load (std::memory_order_acquire))
        {
            case NoSmoothing: return none;
            case LowPass:     return lowPass;
            default:          return ramp;
        }
    }

    no<NV> none;
    linear_ramp<NV> ramp;
    low_pass<NV> lowPass;

private:
    template <typename S>
    void takeSmoothingTime (S& s)
    {
        if (s.smoothingTimeMs.load() != smoothingTimeMs.load())
        {
            s.smoothingTimeMs = smoothingTimeMs.load();
            s.updateSmoothingTime();
        }
    }

    // Starts every voice of s at its last target, publishes s, and then
    // hands s what a set or a time change on another thread (the audio
    // thread's modulation) wrote meanwhile: such a call that still found
    // the old smoother has left its target or time where the second look
    // finds it (the fences of set, updateSmoothingTime and this one order
    // the two sides).
    // no<NV> has one value for all voices: the latest target set, for
    // whichever voice.
    void switchTo (no<NV>& s, int index)
    {
        takeSmoothingTime (s);
        const double started = latestTarget;
        s.set (started);

        currentIndex.store (index, std::memory_order_release);
        std::atomic_thread_fence (std::memory_order_seq_cst);

        const double t = latestTarget;

        if (t != started)
            s.set (t);
    }

    template <typename S>
    void switchTo (S& s, int index)
    {
        takeSmoothingTime (s);

        std::array<double, (size_t) NV> started;

        for (int i = 0; i < NV; ++i)
        {
            started[(size_t) i] = lastTarget[i];
            s.setVoice (i, started[(size_t) i]);
            s.resetVoice (i);
        }

        currentIndex.store (index, std::memory_order_release);
        std::atomic_thread_fence (std::memory_order_seq_cst);

        takeSmoothingTime (s);

        for (int i = 0; i < NV; ++i)
        {
            const double t = lastTarget[i];

            if (t != started[(size_t) i])
                s.setVoice (i, t);
        }
    }

    PerVoiceData<RelaxedValue<double>, NV> lastTarget;
    RelaxedValue<double> latestTarget { 0.0 };
    PerVoiceData<RelaxedValue<float>, NV> lastValue;
};

} // namespace nodalis::smoothers

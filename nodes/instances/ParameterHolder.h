#pragma once

// How values leave a node: parameter holders and fan-out chains.
//
// dynamic_chain<0> / dynamic_chain<1>: one value to several targets (any
// number of them; each target has a flag "unscaled" kept beside it).
// dynamic_chain<0> passes the value unchanged; dynamic_chain<1> normalises
// it with the chain's own range (the source's) and sends each target the
// raw value (unscaled) or the normalised value mapped into the target's
// range. Both honour inverted ranges. A chain is built once and then only
// called.
//
// dynamic_base_holder: the replaceable target of one output (a modulation
// output, a control node's output, a container's macro parameter). call
// stores the value and passes it to the connected target; setConnection
// swaps the target and sends it the output's current value at once, as a
// value for every voice (VoiceHandler::ScopedAllVoices: a per-voice target
// is not left with the value in the voice that happens to render, and a
// voice-ending target ends no voice). A relay
// holder (a macro parameter's) is skipped when connected to: its own target
// is connected instead.
//
// A call that reaches the same holder again on the same thread while it is
// passing a value on (an output that drives its own input, a cycle through
// several nodes) only stores the value and returns: the recursion ends
// there. Distinct holders pass values through each other to any depth.
//
// Threads: call from any thread (the audio thread while processing,
// another thread when a value is set from outside); with the connection lock
// enabled (the default) it holds the lock's read side while it passes the
// value on, taken without waiting: a call that meets a swap on another
// thread only stores its value, which setConnection then passes to the new
// target. setConnection runs on the thread that edits the connections
// (never the audio thread): it waits for the write side, so that no call is
// inside while the target is swapped; the old target is released after the
// lock is left. The thread that holds the write side passes its own calls
// through. Chains take no lock.

#include "nodes/network/DynamicParameter.h"

namespace nodalis::parameter
{

struct dynamic_chain_base : public dynamic_base
{
    // Appends a target with its flag (while the chain is built).
    void addTarget (dynamic_base::Ptr target, bool unscaled);

    int getNumTargets() const noexcept { return targets.size(); }
    dynamic_base* getTarget (int index) const noexcept { return targets[index].get(); }
    bool isUnscaledTarget (int index) const noexcept { return unscaledFlags[index]; }

protected:
    juce::ReferenceCountedArray<dynamic_base> targets;
    juce::Array<bool> unscaledFlags;
};

template <int Scaled>
struct dynamic_chain;

template <>
struct dynamic_chain<0> : public dynamic_chain_base
{
    void call (double value) override;
};

template <>
struct dynamic_chain<1> : public dynamic_chain_base
{
    void call (double value) override;
};

struct dynamic_base_holder : public dynamic_base
{
    using Ptr = juce::ReferenceCountedObjectPtr<dynamic_base_holder>;

    // lockEnabled: calls and swaps exclude each other; relay: a holder that
    // connects to this one connects to its target instead.
    explicit dynamic_base_holder (bool lockEnabled = true, bool relay = false);
    ~dynamic_base_holder() override;

    void call (double value) override;

    // The connected target's display value, else the last value.
    double getDisplayValue() const override;

    // The connected target's range, else 0..1, interval 0, skew 1.
    ParameterRange getRange() const override;

    // Passed to the connected target unless this is a relay holder.
    void updateRange (const juce::ValueTree& rangeTree) override;

    // Connects the target (null disconnects): see the header comment. node
    // is the node that owns the output.
    virtual void setConnection (NodeBase* node, dynamic_base::Ptr newTarget);

    // The connected target (null when none).
    dynamic_base::Ptr getConnectedTarget() const;

    bool isRelay() const noexcept { return relay; }
    bool isLockEnabled() const noexcept { return connectionLock.isEnabled(); }

    // Cleared on every new connection; free for the owner's use.
    uint8_t state = 0;

private:
    dynamic_base::Ptr target;
    mutable vantor::SpinReadWriteLock connectionLock;
    std::atomic<bool> missedCall { false }; // a call met a swap on another thread
    const bool relay;
};

} // namespace nodalis::parameter

#include "nodes/instances/ParameterHolder.h"
#include "nodes/core/PerVoiceData.h"

namespace nodalis::parameter
{

namespace
{
// The holders the calling thread is passing a value through right now: a
// list of the guards on its stack, innermost first, headed by one pointer
// per thread (in the static TLS block: reached without an allocation on
// every thread, also inside a plug-in library loaded at run time). A holder
// that is already on the list is a nested call of it (a cycle); distinct
// holders nest without limit, as deep as the network chains them.
struct ScopedHolderCall;

thread_local const ScopedHolderCall* innermostHolderCall __attribute__ ((tls_model ("initial-exec"))) = nullptr;

// Enters the holder for the calling thread unless it is entered already
// (a nested call of the same holder); the call then only stores its value.
struct ScopedHolderCall
{
    explicit ScopedHolderCall (const void* h) noexcept
        : holder (h), outer (innermostHolderCall)
    {
        for (auto* c = outer; c != nullptr; c = c->outer)
            if (c->holder == holder)
                return;

        innermostHolderCall = this;
        entered = true;
    }

    ~ScopedHolderCall()
    {
        if (entered)
            innermostHolderCall = outer;
    }

    const void* const holder;
    const ScopedHolderCall* const outer;
    bool entered = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedHolderCall)
};
} // namespace

//==============================================================================
void dynamic_chain_base::addTarget (dynamic_base::Ptr t, bool unscaled)
{
    unscaledFlags.add (unscaled);
    targets.add (std::move (t));
}

void dynamic_chain<0>::call (double value)
{
    lastValue.store (value, std::memory_order_relaxed);

    for (auto* t : targets)
        t->call (value);
}

void dynamic_chain<1>::call (double value)
{
    lastValue.store (value, std::memory_order_relaxed);
    const auto normalised = getRange().convertTo0to1 (value, true);

    for (int i = 0; i < targets.size(); ++i)
    {
        auto* t = targets.getUnchecked (i).get();

        if (unscaledFlags.getUnchecked (i))
            t->call (value);
        else
            t->call (t->getRange().convertFrom0to1 (normalised, true));
    }
}

//==============================================================================
dynamic_base_holder::dynamic_base_holder (bool lockEnabled, bool isRelayHolder)
    : relay (isRelayHolder)
{
    connectionLock.setEnabled (lockEnabled);
}

dynamic_base_holder::~dynamic_base_holder() = default;

void dynamic_base_holder::call (double value)
{
    lastValue.store (value, std::memory_order_relaxed);

    const ScopedHolderCall guard (this);

    if (! guard.entered)
        return;

    // Never waits for a swap on another thread: a value that meets one is
    // passed on by setConnection once the new target is in place.
    const vantor::SpinReadWriteLock::ScopedTryRead sr (connectionLock);

    if (! sr.holdsLock() && connectionLock.isEnabled() && ! connectionLock.isWriteLockedByCurrentThread())
    {
        missedCall.store (true, std::memory_order_release);
        return;
    }

    if (target != nullptr)
        target->call (value);
}

double dynamic_base_holder::getDisplayValue() const
{
    const vantor::SpinReadWriteLock::ScopedRead sr (connectionLock);

    if (target != nullptr)
        return target->getDisplayValue();

    return lastValue.load (std::memory_order_relaxed);
}

ParameterRange dynamic_base_holder::getRange() const
{
    const vantor::SpinReadWriteLock::ScopedRead sr (connectionLock);

    if (target != nullptr)
        return target->getRange();

    return {};
}

void dynamic_base_holder::updateRange (const juce::ValueTree& rangeTree)
{
    if (relay)
        return;

    const vantor::SpinReadWriteLock::ScopedRead sr (connectionLock);

    if (target != nullptr)
        target->updateRange (rangeTree);
}

dynamic_base::Ptr dynamic_base_holder::getConnectedTarget() const
{
    const vantor::SpinReadWriteLock::ScopedRead sr (connectionLock);
    return target;
}

void dynamic_base_holder::setConnection (NodeBase*, dynamic_base::Ptr newTarget)
{
    if (auto* h = dynamic_cast<dynamic_base_holder*> (newTarget.get()); h != nullptr && h->isRelay())
        newTarget = h->getConnectedTarget();

    const auto currentValue = getDisplayValue();
    dynamic_base::Ptr previous;

    {
        const vantor::SpinReadWriteLock::ScopedWrite sw (connectionLock);
        previous = std::move (target);
        target = std::move (newTarget);
        state = 0;
    }

    // The previous target goes here, outside the lock, on this thread.
    previous = nullptr;

    // A call that met the swap left its value as the last one: it is newer
    // than the value read before.
    const auto missed = missedCall.exchange (false, std::memory_order_acq_rel);
    const auto value = missed ? lastValue.load (std::memory_order_relaxed) : currentValue;

    const VoiceHandler::ScopedAllVoices allVoices;
    call (value);
}

} // namespace nodalis::parameter

/*
 * A single atomic flag links the threads: triggers and cancels write it, and the timer callback
 * takes it before calling the handler.
 */
#include "ui/infrastructure/lockfree/LockfreeAsyncUpdater.h"

namespace vantor
{

LockfreeAsyncUpdater::TimerPimpl::TimerPimpl (LockfreeAsyncUpdater& p)
    : parent (p)
{
    dirty.store (false);
    start (30);
}

LockfreeAsyncUpdater::TimerPimpl::~TimerPimpl()
{
    dirty.store (false);
    // Stopped here, while timerCallback still resolves to this class.
    stop();
}

void LockfreeAsyncUpdater::TimerPimpl::timerCallback()
{
    bool expected = true;

    // Cleared before the handler runs; clearing afterwards would erase a trigger made during it.
    if (dirty.compare_exchange_strong (expected, false, std::memory_order_acq_rel))
        parent.handleAsyncUpdate();
}

LockfreeAsyncUpdater::LockfreeAsyncUpdater()
    : pimpl (*this)
{
}

LockfreeAsyncUpdater::~LockfreeAsyncUpdater()
{
    // The derived part is already destroyed, so a tick must not reach the pure virtual
    // handleAsyncUpdate.
    pimpl.dirty.store (false);
}

void LockfreeAsyncUpdater::triggerAsyncUpdate() noexcept
{
    pimpl.dirty.exchange (true, std::memory_order_acq_rel);
}

void LockfreeAsyncUpdater::cancelPendingUpdate() noexcept
{
    // Cannot recall a call whose flag timerCallback has already taken.
    pimpl.dirty.exchange (false, std::memory_order_acq_rel);
}

void LockfreeAsyncUpdater::suspend (bool shouldBeSuspended)
{
    pimpl.suspendTimer (shouldBeSuspended);
}

bool LockfreeAsyncUpdater::isUpdatePending() const noexcept
{
    return pimpl.dirty.load (std::memory_order_acquire);
}

} // namespace vantor

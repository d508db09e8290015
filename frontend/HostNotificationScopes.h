#pragma once

// Two per-thread scopes of host parameter notification, kept as depths on
// the calling thread (nested scopes end with the outermost one, and one
// thread's scope never changes what another thread sees):
//
// - ScopedHostNotificationSuppression: while one is alive on a thread, the
//   control changes made on that thread do not travel to the host as
//   parameter changes (the host's own setValue, the gesture that tells the
//   host, MIDI learn and macro slots driving their targets). A user's change
//   on another thread meanwhile still reaches the host.
// - ScopedComponentChangedCall: raised while a script component's changed()
//   runs its control path; host notifications made meanwhile on that thread
//   are sent later from the message thread.
//
// Threads: any, the audio thread included (no allocation, no lock).

namespace vantor
{

class ScopedHostNotificationSuppression
{
public:
    ScopedHostNotificationSuppression() noexcept { ++depth(); }
    ~ScopedHostNotificationSuppression() { --depth(); }

    static bool isActiveOnThisThread() noexcept { return depth() > 0; }

private:
    static int& depth() noexcept
    {
        static thread_local int d = 0;
        return d;
    }

    ScopedHostNotificationSuppression (const ScopedHostNotificationSuppression&) = delete;
    ScopedHostNotificationSuppression& operator= (const ScopedHostNotificationSuppression&) = delete;
};

class ScopedComponentChangedCall
{
public:
    ScopedComponentChangedCall() noexcept { ++depth(); }
    ~ScopedComponentChangedCall() { --depth(); }

    static bool isActiveOnThisThread() noexcept { return depth() > 0; }

private:
    static int& depth() noexcept
    {
        static thread_local int d = 0;
        return d;
    }

    ScopedComponentChangedCall (const ScopedComponentChangedCall&) = delete;
    ScopedComponentChangedCall& operator= (const ScopedComponentChangedCall&) = delete;
};

} // namespace vantor

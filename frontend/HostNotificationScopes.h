#pragma once

// Three per-thread scopes of host parameter changes, kept as depths on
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
// - ScopedHostParameterChange: raised while the host's own setValue of a
//   scripted parameter runs; a control's script callback that such a change
//   hands to the message thread keeps its value and its place in the
//   host's order (ProcessorWithScriptingContent), where other changes from
//   an audio thread wait merged, the latest value winning.
//
// Threads: any, the audio thread included (no allocation, no lock).

namespace vantor
{

// A depth on the calling thread, one per tag type.
template <typename Tag>
class ScopedThreadDepth
{
public:
    ScopedThreadDepth() noexcept { ++depth(); }
    ~ScopedThreadDepth() { --depth(); }

    static bool isActiveOnThisThread() noexcept { return depth() > 0; }

private:
    static int& depth() noexcept
    {
        static thread_local int d = 0;
        return d;
    }

    ScopedThreadDepth (const ScopedThreadDepth&) = delete;
    ScopedThreadDepth& operator= (const ScopedThreadDepth&) = delete;
};

struct HostNotificationSuppressionTag;
struct ComponentChangedCallTag;
struct HostParameterChangeTag;

using ScopedHostNotificationSuppression = ScopedThreadDepth<HostNotificationSuppressionTag>;
using ScopedComponentChangedCall = ScopedThreadDepth<ComponentChangedCallTag>;
using ScopedHostParameterChange = ScopedThreadDepth<HostParameterChangeTag>;

} // namespace vantor

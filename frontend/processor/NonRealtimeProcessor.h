#pragma once

// NonRealtimeProcessor: the interface of modules that render differently
// while the host renders offline (for example by giving up background
// threads). The sample manager tells them when the host switches, at the
// start of the next block, under the AudioLock.
//
// Threads: nonRealtimeModeChanged on the audio thread (or the offline
// renderer's thread) while the AudioLock is held; it must not allocate or
// wait.

namespace vantor
{

class NonRealtimeProcessor
{
public:
    virtual ~NonRealtimeProcessor() = default;

    virtual void nonRealtimeModeChanged (bool isNonRealtime) = 0;
};

} // namespace vantor

#pragma once

// PlayHeadDataObject: the controller's play-head object, the second of its two
// script data objects. Scripts see an ordinary object and may set any
// property on it; the engine reads two of them on the audio thread when it
// makes transport events: "isPlaying" (as bool) and "ppqPosition" (as a
// 64-bit float in quarter notes; a value that is not finite reads as 0, one
// beyond +-2^24 quarters is clamped). A
// missing property reads as false or 0. Every setProperty and removeProperty
// of those two also stores the value in an atomic, which is what the audio
// thread reads: it never touches the property set that other threads change.
// Writes that go around these two calls (getProperties, clear) reach the
// properties but not the engine.
//
// Threads: the object's properties from one thread at a time, never the
// audio thread; isPlaying and getPpqPosition from any thread.

#include <juce_core/juce_core.h>

#include <atomic>

namespace vantor
{

class PlayHeadDataObject : public juce::DynamicObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PlayHeadDataObject>;

    void setProperty (const juce::Identifier& name, const juce::var& newValue) override;
    void removeProperty (const juce::Identifier& name) override;

    bool isPlaying() const noexcept { return playing.load (std::memory_order_acquire); }
    double getPpqPosition() const noexcept { return ppqPosition.load (std::memory_order_acquire); }

private:
    void store (const juce::Identifier& name, const juce::var& value) noexcept;

    std::atomic<bool> playing { false };
    std::atomic<double> ppqPosition { 0.0 };
};

} // namespace vantor

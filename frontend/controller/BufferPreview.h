#pragma once

// The controller's buffer preview (MainController::setBufferToPlay): one
// audio buffer that the block processing mixes into the output, outside the
// instrument's voices, until it ends or fades out.
//
// BufferPreviewListener: told when a preview starts and stops (the script
// engine's preview handler implements it). Held weakly by the controller,
// which tells its listeners under the listener lock: a removal waits for a
// call that runs, so a listener removed on one thread may be deleted there
// while another thread tells the listeners. A call must therefore not wait
// for a thread that may be adding or removing a listener.
//
// MainController::PreviewPlayer: the preview record of the controller. Its
// fields change under the AudioLock, which the audio thread holds while it
// mixes; the audio thread never frees anything: a preview that ends there
// only marks itself idle, and the message thread's next 30 ms tick empties
// the buffer and tells the listeners.
//
// Threads: addTo on the audio thread with the AudioLock held (never
// allocates or waits); start and stop on any other thread (they take the
// AudioLock); getPosition from any thread; the end notice on the message
// thread.

#include "frontend/controller/MainController.h"
#include "ui/infrastructure/lockfree/LockfreeAsyncUpdater.h"

namespace vantor
{

class BufferPreviewListener
{
public:
    virtual ~BufferPreviewListener() = default;

    // isPlaying: the preview started (true) or stopped (false); the buffer
    // is a copy of the preview buffer (empty once a preview has ended).
    virtual void previewStateChanged (bool isPlaying, juce::AudioSampleBuffer buffer) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (BufferPreviewListener)
};

class MainController::PreviewPlayer : private LockfreeAsyncUpdater
{
public:
    // Each block of a fade-out keeps this share of the gain; below the
    // threshold the preview stops.
    static constexpr float fadeFactor = 0.75f;
    static constexpr float fadeEndGain = 0.001f;

    explicit PreviewPlayer (MainController& mc);
    ~PreviewPlayer() override;

    // Swaps the buffer in and plays it from its start at `speed` source
    // samples per output sample. Takes the AudioLock.
    void start (juce::AudioSampleBuffer&& newBuffer, double speed, PreviewFunction function);

    enum class StopResult
    {
        idle,      // nothing played
        fading,    // the fade-out began
        stopped    // a fade-out was already running
    };

    // Drops the function; a playing preview begins to fade out. Takes the
    // AudioLock.
    StopResult stop();

    // Adds the preview to the first numSamples of the block and moves it on.
    void addTo (juce::AudioSampleBuffer& block, int numSamples) noexcept;

    // The read position, -1 while idle.
    double getPosition() const noexcept { return position.load(); }

    // A copy of the preview buffer. Takes the AudioLock only to take hold of
    // it; the copy is made outside.
    juce::AudioSampleBuffer getBufferCopy();

private:
    struct Data : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<Data>;
        juce::AudioSampleBuffer buffer;
    };

    // The message thread's tick after a preview ended on the audio thread.
    void handleAsyncUpdate() override;

    MainController& mc;

    // Changed under the AudioLock.
    Data::Ptr data;
    PreviewFunction function;
    double speed = 1.0;
    float gain = 1.0f;
    bool fadingOut = false;

    std::atomic<double> position { -1.0 };

    JUCE_DECLARE_NON_COPYABLE (PreviewPlayer)
};

} // namespace vantor

#pragma once

// DebugRenderer: the debug logger's offline renderer. It plays a list of
// engine events through the whole instrument on the renderer base's thread
// ("AudioExportThread") and hands the result to its finish callback: one
// channel per output channel of the root chain, as long as the events,
// referring to the rendered samples without copying them (valid during the
// call only). A render that did not complete (stopped, or no events) and
// the progress reports never reach the callback. A render asked for while
// one runs is refused.
//
// Threads: construction, render and destruction on the owner's thread (the
// destructor stops the render, waiting at most 1000 ms); the finish callback
// on the render thread.

#include "frontend/processor/AudioRendererBase.h"

#include <functional>

namespace vantor
{

class DebugRenderer : public AudioRendererBase
{
public:
    using FinishCallback = std::function<void (juce::AudioBuffer<float>&)>;

    DebugRenderer (MainController* mc, FinishCallback onFinish);
    ~DebugRenderer() override;

    // Renders these events (in time order); nothing without events, before
    // the engine was prepared or while a render of this renderer runs.
    void render (const VantorEventBuffer& events);

protected:
    // The renderer base's reports: only a completed render calls the finish
    // callback.
    void callUpdateCallback (bool finished, double progress) override;

private:
    FinishCallback finishCallback;

    JUCE_DECLARE_NON_COPYABLE (DebugRenderer)
};

} // namespace vantor

#pragma once

// AudioRenderer: Engine.renderAudio's renderer. It takes a script's list of
// MessageHolder objects as the events of an offline render through the
// whole instrument (AudioRendererBase: its own "AudioExportThread", the
// pre-roll, the live audio held meanwhile) and reports to the script
// function it was given: one object per report,
//   { "channels": [Buffer, ...], "finished": bool, "progress": double }
// with one buffer per output channel of the root chain holding what was
// rendered so far (in a report on the way a view of the samples already
// rendered, which the render thread never writes again, so the script may
// read them while the render goes on); "finished" is true only in the last
// report, whose "progress" is 1 and whose buffers are the whole channels,
// as long as the events (the timestamp of the last one). The buffers stay
// the script's after the renderer is gone.
//
// The event intake (fillEventBuffers): the elements of the array that are
// MessageHolder objects, in their order (expected in time order), 256 to an
// event buffer; other elements are skipped, and a value that is no array
// gives no event. A list without events renders nothing and reports
// nothing.
//
// Reports are queued as high-priority jobs of the script thread pool, never
// run on the render thread. The render thread is one of the controller's
// audio threads while it renders (the pool drops what those hand it), so it
// leaves the registry for the time it hands a report over and comes back
// when the render goes on. Deleting the renderer stops its render (waiting
// at most 1000 ms) and withdraws every report still queued: a replaced
// render is never heard of again.
//
// Threads: construction, start and destruction on the script's thread (not
// an audio thread); the reports on the render thread.

#include "frontend/processor/AudioRendererBase.h"
#include "scripting/api/engine/ScriptCallGate.h"
#include "scripting/objects/WeakCallbackHolder.h"

namespace vantor
{

class ProcessorWithScriptingContent;
class ApiClass;

class AudioRenderer : public AudioRendererBase
{
public:
    AudioRenderer (ProcessorWithScriptingContent* owner, ApiClass* parent, const juce::var& finishCallback);
    ~AudioRenderer() override;

    // Fills the event buffers from the list and starts the render; false
    // (nothing started, nothing reported) without events, before the engine
    // was prepared or when the buffers cannot be had.
    bool start (const juce::var& eventList);

    // The events of the message holders in the list, in buffers of at most
    // 256 (none for anything that is no array).
    static void fillEventBuffers (const juce::var& eventList, juce::OwnedArray<VantorEventBuffer>& target);

protected:
    void callUpdateCallback (bool finished, double progress) override;

private:
    WeakCallbackHolder callback;
    ScriptCallGate gate;

    JUCE_DECLARE_NON_COPYABLE (AudioRenderer)
};

} // namespace vantor

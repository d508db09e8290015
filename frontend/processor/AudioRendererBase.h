#pragma once

// AudioRendererBase: plays lists of engine events through the whole
// instrument offline, on its own thread ("AudioExportThread"), and collects
// the output in one buffer per output channel. The script API's renderer and
// the debug logger's renderer derive from it: they fill the event buffers
// (in time order, 256 events each), call initAfterFillingEventBuffer and hear
// of the run through callUpdateCallback.
//
// Preparation (initAfterFillingEventBuffer): nothing happens without events
// (no buffer, or the last one empty), before the engine was prepared (or at
// a rate that is no finite number), when the delayed events would leave the
// range of event timestamps, or while the render thread runs (it then only
// takes the priority; the buffers are the running render's). The
// block size is the engine's processing block size at the host rate; the
// pre-roll is max (12, round (sample rate x 0.08 / block size)) blocks, about
// 80 ms that the instrument plays before the first event so that it starts
// settled; the render length is the last event's timestamp rounded up to
// whole blocks. Every event is delayed by the pre-roll and put on the engine's
// 8-sample raster inside the rendered time. One buffer of the render length
// per output channel of the root chain (at most 16); then the thread starts.
//
// The run: first it waits (in 20 ms steps) while a preset load or a
// controller reset runs; from then on until the render ends no load or
// reset starts (the thread guard's exclusion; they wait for the render).
// Then the master clock's internal transport stops at sample 0; while
// the host renders (the guard is initialised, restores no host state and is
// not shut down) a ticket of the thread guard suspends host audio and the
// run waits in 400 ms steps until the guard is suspended. Then it takes the
// AudioLock for the whole render, names its thread the guard's export
// thread, switches the processor to non-real-time mode, and renders block by
// block through the controller's block processing: the pre-roll into a
// scratch buffer, then every block into the channel buffers, with the events
// due in it. Progress is reported at most every 90 ms and only when samples
// were rendered since the last report (the pre-roll renders none), so that it
// grows from one report to the next, with a 60 ms pause after each report.
// After the last block 50 empty blocks run through the
// block processing and are discarded (not through the processor's host
// callback: its block splitter belongs to the host's thread), the channel
// buffers take the exact length (the last event's timestamp), the export
// thread is cleared and the processor's real-time mode is what it was
// before. A stop request ends the render before the next block (or the
// wait for a load): no flush, no final report; the same clean-up follows.
// Reports: (false, 0) at the start, (false, progress) on the way, (true, 1)
// after a completed render; then the event and channel buffers are released,
// so a derived class takes the buffers in its final report.
//
// Threads: construction, preparation and destruction on the owner's thread
// (a derived class stops the thread in its own destructor, before its part
// goes, as the run calls into it); run and the reports on the render thread.
// The host audio thread keeps to its silent hold while a render runs; the
// render loop's blocks allocate nothing of their own (the scratch buffers
// are made before the first one).

#include "frontend/controller/ControlledObject.h"
#include "frontend/events/VantorEventBuffer.h"
#include "ui/data/VariantBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace vantor
{

class AudioRendererBase : public juce::Thread,
                          public ControlledObject
{
public:
    static constexpr int maxNumChannels = 16;
    static constexpr int minNumPreRollBlocks = 12;
    static constexpr int numFlushBlocks = 50;

    explicit AudioRendererBase (MainController* mc);

    // Stops the thread (waiting at most 1000 ms), then cleans up.
    ~AudioRendererBase() override;

    // renderAudio; after a completed render the final report; then cleanUp.
    void run() override;

    // What the preparation computed (0 before).
    int getNumPreRollBlocks() const noexcept { return numPreRollBlocks; }
    int getBlockSize() const noexcept { return blockSize; }
    int getRenderLength() const noexcept { return renderLength; }
    int getEventLength() const noexcept { return eventLength; }
    int getNumChannels() const noexcept { return numChannels; }

protected:
    // The run's reports, on the render thread (see the header comment).
    virtual void callUpdateCallback (bool finished, double progress) = 0;

    // The preparation, then the thread starts (at priority 8, or takes it
    // when it runs already). Owner's thread; throws std::bad_alloc when the
    // channel buffers cannot be had.
    void initAfterFillingEventBuffer();

    // The render; true when every sample was rendered.
    bool renderAudio();

    // The channel buffers from offset on, numSamples long (no copy).
    juce::AudioSampleBuffer getBlockBuffer (int offset, int numSamples);

    // How many samples of the channel buffers the render has written so far
    // (they are not written again). Render thread.
    int getNumRenderedSamples() const noexcept { return numRenderedSamples; }

    // Clears the export thread when it is this renderer's, releases the
    // channel and event buffers.
    void cleanUp();

    // The events to render, in time order; filled before the preparation.
    juce::OwnedArray<VantorEventBuffer> eventBuffers;

    // One per output channel (prepared; exact length after a completed
    // render).
    juce::Array<VariantBuffer::Ptr> channels;

private:
    // The processor's non-real-time mode (the sample manager's request when
    // the controller is no processor).
    void setNonRealtime (bool isNonRealtime);
    bool isNonRealtime();

    int numPreRollBlocks = 0;
    int renderLength = 0;
    int numChannels = 0;
    int eventLength = 0;
    int blockSize = 0;
    int numRenderedSamples = 0;
    float* channelPointers[maxNumChannels] = {};
    std::atomic<juce::Thread::ThreadID> renderThread { nullptr };

    JUCE_DECLARE_NON_COPYABLE (AudioRendererBase)
};

} // namespace vantor

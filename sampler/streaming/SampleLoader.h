#pragma once

// SampleLoader: what a streaming voice reads its source samples through.
// Every StreamingSamplerVoice owns one. Block by block it hands the voice a
// contiguous run of samples to interpolate from: first straight out of the
// sound's preload buffer, then out of two streaming buffers that the sample
// loading thread fills alternately while the voice plays the other one (a
// load is requested at every swap). A sound whose preload holds the whole
// sample is never loaded; its loop plays by moving back one loop length.
// The loader is itself a SampleThreadPool job ("SampleLoader"); its Unmapper
// job gives a file sample back on the loading thread (voice count, readers)
// when the voice stops. It measures how much of the available time the disk
// reads take (getDiskUsage).
//
// Disk late: when the previous load is still pending at a swap, the write
// buffer is cleared, the pending load is cancelled and requestNewData
// answers false (the voice then silences its block and ends). Offline
// (setNonRealtime) every load runs inside requestNewData; a load queued
// before the switch and not yet done is late there as well. So is the load
// of a monolith sample whose decoder's state was not made ahead (the owner
// makes it when prepared, or loading sounds, offline: see
// StreamingSamplerSound::prepareOfflineReads): it is queued to the loading
// thread as in real time, which makes the state there.
//
// Threads: the audio thread runs startNote, getBufferForRendering,
// advanceReadIndex, requestNewData and reset (none of them allocates or
// waits: the streaming buffers are sized by the size setters, and adding the
// job to the pool never waits); the loading thread runs the jobs. The size
// setters run on the message or loading thread while the voice is idle (the
// owner stops its voices first); they take the loader's lock (a new data type
// for buffers without samples yet only changes what they will be made of:
// nothing is made or given back). The voice reads
// only the read buffer and the loading thread writes only the write buffer;
// the pending and reading flags decide whether the write buffer may be read.
// A streaming buffer is never read before a load filled it or it was
// cleared (the buffers come from StreamingBufferRecycler with the samples of
// their last owner): a load writes every sample of it, a swap to a buffer
// whose load is late ends the voice.

#include "sampler/streaming/SampleThreadPool.h"
#include "sampler/streaming/StreamingSamplerSound.h"

#include <atomic>

namespace vantor
{

class StreamingSamplerVoice;

class SampleLoader : public SampleThreadPool::Job
{
public:
    // Gives a file sample back on the loading thread: the voice count drops
    // and the readers close (unless other voices still stream it).
    class Unmapper : public SampleThreadPool::Job
    {
    public:
        explicit Unmapper (SampleLoader& owner);
        ~Unmapper() override { detachFromPool(); }

        // Audio thread: false when a previous sound is still waiting (the
        // caller then decreases the count itself).
        bool takeSound (StreamingSamplerSound* s) noexcept;

        bool isHoldingSound() const noexcept { return holding.load(); }

        JobStatus runJob() override;

    private:
        SampleLoader& loader;
        StreamingSamplerSound::Ptr sound;
        std::atomic<bool> holding { false };
    };

    // When the streaming buffers are made: at once (4096 samples of floats),
    // or on the first setMinimumBufferSize (the voice's prepareToPlay), for
    // owners that learn the data type only later (a sampler's voices are made
    // before its map says whether it streams floats or 16-bit samples). Until
    // then the buffers are empty and the voice must not play.
    enum class Buffers
    {
        madeNow,
        madeWhenPrepared
    };

    // The pool may be null for offline use (setNonRealtime (true)).
    explicit SampleLoader (SampleThreadPool* pool, Buffers whenMade = Buffers::madeNow);
    ~SampleLoader() override;

    //==========================================================================
    // Sizes (message or loading thread, voice idle). The streaming buffers
    // hold max (the buffer size setting, the minimum) samples and only grow;
    // a new data type replaces them. None of them makes sample storage while the
    // buffers wait for the first setMinimumBufferSize (Buffers::madeWhenPrepared).
    void setBufferSize (int numSamples);
    void setMinimumBufferSize (int numSamples);
    void setStreamingBufferDataType (bool floatingPoint);
    int getActualBufferSize() const noexcept { return b1.getNumSamples(); }
    juce::CriticalSection& getLock() noexcept { return lock; }

    void setNonRealtime (bool shouldBeNonRealtime) noexcept { nonRealtime.store (shouldBeNonRealtime); }
    bool isNonRealtime() const noexcept { return nonRealtime.load(); }

    //==========================================================================
    // Audio thread.

    void startNote (StreamingSamplerSound* soundToPlay, int startOffset);

    struct RenderBuffer
    {
        const vlac::VlacSampleBuffer* buffer = nullptr;
        int startIndex = 0;
    };

    // A run of at least samplesNeeded + 1 samples from the read position:
    // the read buffer itself where it holds them, else assembled in temp.
    RenderBuffer getBufferForRendering (vlac::VlacSampleBuffer& temp, double samplesNeeded);

    // After a block: uptime is the source samples played since the note
    // start. False when the disk did not deliver in time.
    bool advanceReadIndex (double uptime);

    bool requestNewData();

    // The voice ended (or the buffers changed): the sound is given back.
    void reset();

    // The next advanceReadIndex continues in the release-start buffer, and
    // later loads read with release mode 1.
    void requestJumpToReleaseStart() noexcept
    {
        jumpToReleaseStart = true;
        releaseMode.store (1);
    }
    int getReleaseMode() const noexcept { return releaseMode.load(); }

    // The largest disk-time ratio since the previous call; then 0.
    float getDiskUsage() noexcept { return diskUsage.exchange (0.0f); }

    StreamingSamplerSound* getLoadedSound() const noexcept { return sound.load(); }
    bool isEntireSampleLoaded() const noexcept { return entireSampleIsLoaded; }
    bool isLoadPending() const noexcept { return pendingLoad.load() != 0; }

    // A voice whose stretcher is primed on the loading thread by the next
    // run of this job (see StreamingSamplerVoice). setBackgroundVoice (null)
    // withdraws a priming that has not begun.
    void setBackgroundVoice (StreamingSamplerVoice* v) noexcept { backgroundVoice.store (v); }

    // Audio thread: hands the priming of v to the loading thread (the caller
    // then adds this job to the pool). False, and nothing is handed over,
    // while an earlier priming is still queued or running.
    bool handOverPriming (StreamingSamplerVoice* v) noexcept;

    // The voice stops (note end, kill, steal, reset). A priming queued but
    // not begun is withdrawn and false answered: the caller ends the note
    // now. While a priming run is on, true: the run owns the loader and the
    // voice's note fields, so the caller leaves them alone and the run's
    // end ends the note on the loading thread
    // (StreamingSamplerVoice::endStoppedNote). Audio thread, or the
    // loading thread from within the run.
    bool deferStopWhilePrimingRuns() noexcept;

    // Audio thread, a note starting on a voice whose stop waits for the
    // priming run: tookBack once the run is past the note's fields (the
    // caller ends the old note itself, and the run's end leaves the new one
    // alone); runOwnsTheVoice while the run still uses them or ends the note
    // (the caller starts nothing and touches nothing); notDeferred when no
    // stop waits.
    enum class TakeBack { notDeferred, tookBack, runOwnsTheVoice };
    TakeBack takeBackDeferredStop() noexcept;

    // A stop waits for the priming run's end: the voice renders nothing
    // and its fields are not read until then.
    bool isStopDeferred() const noexcept
    {
        const auto state = primingState.load();
        return state == primingStopWanted || state == primingEnding;
    }

    // True from the hand-over until the priming run ends (or the priming is
    // withdrawn before it began): while it is, the loading thread may write
    // the voice's note fields, so the voice must not start another note.
    bool isPrimingBusy() const noexcept { return primingState.load() != primingIdle; }
    // A priming run is on (a stop now leaves the voice busy until it ends);
    // false while it is only queued.
    bool isPrimingRunning() const noexcept
    {
        const auto state = primingState.load();
        return state == primingRunning || state == primingStopWanted || state == primingEnding;
    }
    StreamingSamplerVoice* getBackgroundVoice() const noexcept { return backgroundVoice.load(); }
    void clearCancelFlag() noexcept { cancelled.store (false); }
    SampleThreadPool* getPool() const noexcept { return pool; }

    // Loading thread (or inside requestNewData offline).
    JobStatus runJob() override;

private:
    void refreshBufferSizes();

    // Fills the write buffer from positionInSampleFile (the load itself);
    // load is the request it serves (0 offline).
    JobStatus readIntoWriteBuffer (uint32_t load);

    // The request is done: pending is cleared unless a newer one came.
    void finishLoad (uint32_t load) noexcept;
    bool readsHereWithoutAllocating() const noexcept;

    std::atomic<int> releaseMode { 0 };
    bool jumpToReleaseStart = false;
    std::atomic<bool> nonRealtime { false };
    std::atomic<StreamingSamplerVoice*> backgroundVoice { nullptr };

    // idle -> queued (audio thread, hand-over) -> running (loading thread,
    // the run that primes) -> idle (that run's end); queued -> idle when
    // the audio thread withdraws it first; running -> stop wanted when the
    // voice stops during the run (-> running when a note starts on it once
    // the run is past the note's fields), which the run's end turns into
    // ending while it ends the note, then idle.
    static constexpr int primingIdle = 0, primingQueued = 1, primingRunning = 2, primingStopWanted = 3, primingEnding = 4;
    std::atomic<int> primingState { primingIdle };
    // Set by the run once it no longer reads or writes the note's fields.
    std::atomic<bool> runPastFields { false };
    // The voice of the last hand-over (one voice owns a loader): whose note
    // the run's end ends.
    StreamingSamplerVoice* primingVoice = nullptr;
    Unmapper unmapper { *this };
    juce::CriticalSection lock;

    std::atomic<bool> isReading { false };
    // The number of the queued load not yet done (0: none). A load that
    // finishes clears only its own number, so that a read still running
    // when the voice restarted cannot mark the new note's load as done, and
    // a second queue entry of this job finds nothing to do.
    std::atomic<uint32_t> pendingLoad { 0 };
    uint32_t lastLoadNumber = 0;
    std::atomic<bool> cancelled { false };

    double readIndexDouble = 0.0;
    double bufferStartPosition = 0.0;
    std::atomic<StreamingSamplerSound*> sound { nullptr };
    int startOffset = 0;
    int idealBufferSize = 4096;
    int minimumBufferSize = 0;
    bool buffersWanted = true;
    std::atomic<int> positionInSampleFile { 0 };
    bool isReadingFromPreloadBuffer = true;
    bool entireSampleIsLoaded = false;
    bool voiceCounterWasIncreased = false;
    int readIndex = 0;

    std::atomic<const vlac::VlacSampleBuffer*> readBuffer { nullptr };
    std::atomic<vlac::VlacSampleBuffer*> writeBuffer { nullptr };
    std::atomic<float> diskUsage { 0.0f };
    double lastCallToRequestData = 0.0;

    SampleThreadPool* const pool;
    // Without storage until sized: a voice's buffers are made once, of the
    // data type they stream, when the voice is prepared.
    vlac::VlacSampleBuffer b1 { vlac::VlacSampleBuffer::withoutStorage (true, 2) };
    vlac::VlacSampleBuffer b2 { vlac::VlacSampleBuffer::withoutStorage (true, 2) };

    JUCE_DECLARE_NON_COPYABLE (SampleLoader)
};

} // namespace vantor

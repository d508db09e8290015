#pragma once

// recorder, node id "recorder" of the "core" library (one build, wrapped
// with one dynamic audio-file slot, wrap::data): records its input into a
// buffer of "RecordingLength" milliseconds and, once the buffer is full,
// hands the take to its audio-file slot, whose other users (file players,
// editors) then play or draw it. The audio passes through unchanged.
//
// Parameters (index order):
//   0 "State"           0 / 1, value names "On" (0), "Off" (1); recording
//                       runs while the value is 1 (stored presets rely on
//                       this order). A change of the recording flag starts
//                       a take at position 0 or stops one without handing
//                       it over.
//   1 "RecordingLength" 0 ... 2000 ms, step 0.1; stored within 0 ... 2000
//                       (a value that is no finite number counts as 0).
//
// States: 0 idle, 1 recording, 2 full (waiting for the hand-over). After a
// hand-over the state is idle while "State" still reads 1: a new take needs
// State to be set again. Before the first resize the buffer is empty and a
// take completes at its first sample.
//
// The buffer is built (and resized after a prepare or a length change) and
// the take handed over by the recorder's pooled timer (InternalUpdater), on
// the message thread, the hand-over first (a resize never drops a finished
// take); it exists once the slot's data object has a UI
// updater. Without one nothing is resized or handed over.
//
// Threads: setters on any thread (atomic stores); prepare and
// setExternalData where the network is prepared and bound; process and
// frames on the audio thread: they try the read side of the buffer lock
// and record nothing in a block that meets a resize or a hand-over's copy,
// never wait and never allocate. The timer's resize swaps a new buffer in
// under the write side; the hand-over copies the take under the write side
// (so no block writes into what it reads) and installs the copy
// only when the take stayed whole meanwhile (the state stayed "full" and no
// other take completed), so a State change during a hand-over keeps the
// new take and never gives the slot a mixed one.

#include "nodes/core/DisplayBuffer.h"
#include "nodes/core/NodeCallbacks.h"
#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/core/ParameterForwarders.h"
#include "nodes/generators/CoreNodeTable.h"
#include "frontend/events/VantorEvent.h"
#include "ui/data/MultiChannelAudioBuffer.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include <array>
#include <atomic>
#include <memory>

namespace nodalis
{
namespace core
{

struct recorder : public data::base
{
    enum Parameters
    {
        State = 0,
        RecordingLength,
        numParameters
    };

    enum RecordingState
    {
        Idle = 0,
        Recording,
        Full
    };

    static constexpr int NumVoices = 1;
    static constexpr bool processesEvents = false;
    static constexpr double maxLengthMs = 2000.0;

    // The pooled timer that builds the buffer and hands takes over, on the
    // message thread.
    struct InternalUpdater : public vantor::PooledUIUpdater::SimpleTimer
    {
        InternalUpdater (recorder& r, vantor::PooledUIUpdater* u) : SimpleTimer (u, false), parent (r) {}
        ~InternalUpdater() override { detachFromUpdater(); }

        void timerCallback() override;

        recorder& parent;
        std::atomic<bool> resizePending { false };
        std::atomic<bool> handOverPending { false };
    };

    NODALIS_TYPE_ID ("recorder")
    static juce::String getDescription() { return coreNodeRow ("recorder")->description; }

    recorder() = default;
    ~recorder() override
    {
        updaterPtr.store (nullptr);
        updater.reset();
    }

    void createParameters (ParameterDataList& data);

    //==========================================================================
    void prepare (PrepareSpecs specs);
    void reset() noexcept { recordPosition.store (0); }
    void handleEvent (vantor::VantorEvent&) noexcept {}

    void process (ProcessData& d) noexcept
    {
        if (d.numChannels == 1)
            record<1> (d.channels, d.numSamples);
        else if (d.numChannels == 2)
            record<2> (d.channels, d.numSamples);
    }

    template <size_t N>
    void processFrame (std::array<float, N>& frame) noexcept
    {
        if constexpr (N == 1 || N == 2)
        {
            float* channels[N];

            for (size_t c = 0; c < N; ++c)
                channels[c] = &frame[c];

            record<(int) N> (channels, 1);
        }
    }

    // Creates the updater on the data's UI updater (once), keeps the slot to
    // single files and stores the view.
    void setExternalData (const ostrin::ExternalData& d, int index) override;

    //==========================================================================
    void setState (double v);
    void setRecordingLength (double v);

    //==========================================================================
    // Message thread (the updater's tick; tests call them directly). The
    // tick hands a finished take over before it resizes; a resize that
    // meets a take waiting for its hand-over is put off (false).
    bool resizeBuffer();
    void handOver();

    int getState() const noexcept { return state.load(); }
    int getRecordPosition() const noexcept { return recordPosition.load(); }
    double getRecordingLength() const noexcept { return lengthMs.load(); }
    InternalUpdater* getInternalUpdater() const noexcept { return updaterPtr.load(); }

    // The record buffer (hold bufferLock for reading, or be its only thread).
    const juce::AudioBuffer<float>& getRecordBuffer() const noexcept { return recordBuffer; }

    PrepareSpecs lastSpecs;
    mutable vantor::SpinReadWriteLock bufferLock;

private:
    template <int N>
    void record (float* const* channels, int numSamples) noexcept
    {
        if (state.load() != Recording)
            return;

        const auto own = ! bufferLock.isEnabled() || bufferLock.isWriteLockedByCurrentThread();
        const vantor::SpinReadWriteLock::ScopedTryRead sl (own ? nullptr : &bufferLock);

        if (! own && ! sl.holdsLock())
            return;

        const auto length = recordBuffer.getNumSamples();
        const auto numBufferChannels = juce::jmin (N, recordBuffer.getNumChannels());
        // Marked as not clear when it was built: the read pointers write no
        // flag that a hand-over's copy reads meanwhile.
        auto* const* dest = const_cast<float* const*> (recordBuffer.getArrayOfReadPointers());
        // A restart asked for meanwhile (even during the last block, whose
        // closing store may have put the old position back) starts at 0.
        auto pos = restartPending.exchange (false) ? 0 : recordPosition.load();

        for (int i = 0; i < numSamples; ++i)
        {
            if (state.load (std::memory_order_relaxed) != Recording)
                break;

            if (pos < length)
            {
                for (int c = 0; c < numBufferChannels; ++c)
                    dest[c][pos] = channels[c][i];

                ++pos;
            }

            if (pos >= length)
            {
                pos = 0;
                completeTake();
                break;
            }
        }

        recordPosition.store (pos);
    }

    void completeTake() noexcept
    {
        auto expected = (int) Recording;

        if (state.compare_exchange_strong (expected, (int) Full))
        {
            takeCount.fetch_add (1);

            if (auto* u = updaterPtr.load())
                u->handOverPending.store (true);
        }
    }

    void requestResize() noexcept
    {
        if (auto* u = updaterPtr.load())
            u->resizePending.store (true);
    }

    std::atomic<int> state { Idle };
    std::atomic<int> recordPosition { 0 };
    // Raised by a State change: the next recording block starts at 0.
    std::atomic<bool> restartPending { false };
    std::atomic<double> lengthMs { 0.0 };
    std::atomic<double> preparedRate { 0.0 };
    std::atomic<int> preparedChannels { 0 };
    // Counts completed takes: a hand-over whose copy saw another take
    // complete throws its copy away.
    std::atomic<std::uint32_t> takeCount { 0 };
    juce::AudioBuffer<float> recordBuffer;
    // Last: goes first, so that no tick reaches a half-destroyed recorder.
    // The audio thread reads it through the atomic copy.
    std::unique_ptr<InternalUpdater> updater;
    std::atomic<InternalUpdater*> updaterPtr { nullptr };
};

} // namespace core
} // namespace nodalis

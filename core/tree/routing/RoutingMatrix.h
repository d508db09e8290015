#pragma once

// RoutableProcessor and its RoutableProcessor::MatrixData: how a module that
// renders several channels (sound generators, the root chain, master effects,
// the send container) routes its own channels (sources, 1 to 16) into the
// channels it writes to (destinations, 1 to 16). Every source has at most one
// connection and at most one send. The matrix also keeps the peak values that
// matrix meters show, computed only while a meter shows a channel.
//
// A new matrix has 2 sources and 2 destinations, 0 -> 0 and 1 -> 1 and no
// sends. The owner (the RoutableProcessor) follows every structural change:
// its left and right source channels (and their destinations) are the first
// two connected sources, and it is told when a channel count or a connection
// changes. With the stereo-pair rule (the allowed-connections setting is 2, as
// when a script resized the matrix to 2 channels) left and right are the
// lowest and the highest connected source, connecting a third source
// disconnects the other sources of its parity, and removing one of the last
// two connections reconnects the default channel of that parity.
//
// Only sources below the source count take part in the left/right choice
// and in the stereo-pair rule. A connection to a destination at or above the
// destination count is read as none by the getters; only the root chain's
// matrix accepts destinations 0 and 1 beyond its destination count (the host
// output is always stereo).
//
// Value tree "RoutingMatrix": "NumSourceChannels" (int), then for each source
// i "Channel<i>" (its destination, -1 for none) and "Send<i>" (its send
// destination, -1 for none). The destination count is not stored; the owner
// sets it. Restoring writes the stored destinations unchanged.
//
// Locking: structural changes take the matrix's reader-writer spin lock
// (SpinReadWriteLock) for writing; the writing thread may write again inside
// (callbacks of the owner included). The audio thread's peak update only
// tries the read side and skips the update when a writer holds the lock, so
// it never waits; peak reads answer 0 while another thread writes. Every
// value the audio thread reads is atomic. Change messages are asynchronous.
//
// Threads:
// - structural changes (counts, connections, sends, presets, restore,
//   setTargetProcessor): message, script or loading thread;
// - handleDisplayValues, updatePeakValues: the audio thread, once per block;
// - getters: any thread; getGainValue is for meters on the message thread;
// - setDisplayedChannels: the message thread (meters).

#include "core/tree/Processor.h"
#include "ui/infrastructure/messaging/SafeChangeBroadcaster.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace vantor
{

class RoutableProcessor
{
public:
    class MatrixData : public RestorableObject,
                       public SafeChangeBroadcaster
    {
    public:
        static constexpr int maxChannels = 16;

        // The routings of loadPreset.
        enum Preset
        {
            AllChannels = 10000,    // every source i to destination i
            FirstStereoPair = 10001,  // 0 -> 0, 1 -> 1
            SecondStereoPair = 10002, // 2 -> 2, 3 -> 3
            ThirdStereoPair = 10003,  // 4 -> 4, 5 -> 5
            AllChannelsToStereo = 10004 // every source i to destination i % 2
        };

        explicit MatrixData (RoutableProcessor* owner);
        ~MatrixData() override;

        //======================================================================
        // 0 -> 0 and 1 -> 1, every other connection and every send none, all
        // peaks 0. The channel counts stay.
        void resetToDefault();

        // Every connection and send none.
        void clearAllConnections();

        // n is limited to 16 (and raised to 1). An unchanged source count does
        // nothing; an unchanged destination count still tells the owner.
        void setNumSourceChannels (int n);
        void setNumDestinationChannels (int n);

        int getNumSourceChannels() const noexcept { return numSourceChannels.load (std::memory_order_relaxed); }
        int getNumDestinationChannels() const noexcept { return numDestinationChannels.load (std::memory_order_relaxed); }

        // False (nothing changes) for a source outside the source count or a
        // negative destination or a destination at or above the destination
        // count (see the root-chain exception above).
        bool addConnection (int source, int destination);

        // False (nothing changes) for a source or destination out of range or
        // when the source is not connected to that destination.
        bool removeConnection (int source, int destination);

        // As the two above for the sends (no root-chain exception).
        bool addSendConnection (int source, int destination);
        bool removeSendConnection (int source, int destination);

        // The destination of the source, or -1 when the source is out of
        // range, unconnected or connected beyond the destination count.
        int getConnectionForSourceChannel (int source) const noexcept;
        int getSendForSourceChannel (int source) const noexcept;

        // Clears every connection and send, then applies the preset (see
        // Preset; sources beyond the source count are left out). Any other id
        // leaves the matrix cleared.
        void loadPreset (int presetId);

        //======================================================================
        // The module the matrix belongs to (null: the owner itself, when it is
        // a module); resets the routing to the default.
        void setTargetProcessor (Processor* p);
        Processor* getTargetProcessor() const;

        void allowResizing (bool shouldBeAllowed) noexcept { resizingAllowed.store (shouldBeAllowed); }
        bool isResizingAllowed() const noexcept { return resizingAllowed.load(); }

        // 2 turns the stereo-pair rule on; no other value has a meaning.
        void setNumAllowedConnections (int n) noexcept { numAllowedConnections.store (n); }
        int getNumAllowedConnections() const noexcept { return numAllowedConnections.load(); }

        SpinReadWriteLock& getLock() const noexcept { return lock; }

        //======================================================================
        // Peak meters.

        // Both clamped to 0 ... 1 (attack 1.0, release 0.97 at first).
        void setDecayFactors (float attack, float release) noexcept;

        // After each block: the peaks of the displayed channels of the source
        // buffer (0 for the others and for a buffer marked clear) over the
        // shorter of the two buffers' lengths update the source peaks; the
        // destination peaks are updated from the destination buffer with
        // useDestination, else with the source values. Nothing while no
        // channel is displayed.
        void handleDisplayValues (const juce::AudioSampleBuffer& source, const juce::AudioSampleBuffer& destination,
                                  bool useDestination) noexcept;

        // Feeds one value per channel (for the source or destination count)
        // into the peaks: with attack and release both 1 the values are
        // taken as they are; otherwise a rising value becomes
        // new * attack + old * (1 - attack), a falling one
        // new * (1 - release) + old * release, and results below 10^-4.5
        // become 0. Skipped while another thread writes the matrix.
        void updatePeakValues (const float* values, bool isSource) noexcept;

        // The current peak; 0 for a channel outside the count and while
        // another thread writes the matrix.
        float getGainValue (int channel, bool isSource) const noexcept;

        // Adds (or removes, never below 0) one display user for every channel
        // 0 ... 15 in the list; other entries are skipped.
        void setDisplayedChannels (juce::Array<int> channelList, bool add);

        bool isChannelDisplayed (int channel) const noexcept;
        bool isDisplayEnabled() const noexcept { return displayEnabled.load(); }

        //======================================================================
        juce::ValueTree exportAsValueTree() const override;

        // Nothing for a tree that is not a "RoutingMatrix". A stored number
        // beyond an int reads as missing (2 sources, no connection).
        void restoreFromValueTree (const juce::ValueTree& v) override;

    private:
        // The write lock plus the write-in-progress flag, which the outermost
        // write scope of the writing thread clears.
        struct ScopedWriter
        {
            explicit ScopedWriter (MatrixData& d) noexcept;
            ~ScopedWriter();

            MatrixData& data;
            SpinReadWriteLock::ScopedWrite write;
            const bool outermost;

            JUCE_DECLARE_NON_COPYABLE (ScopedWriter)
        };

        // Left and right channels of the owner, the owner's connection hook
        // and the change message. Called under the write lock.
        void refreshSourceUseStates();

        void clearConnectionsAndSends() noexcept;
        bool isRootChainMatrix() const;
        bool isDestinationInRange (int destination, bool allowRootChainOutput) const;
        bool addTo (std::atomic<int>* list, int source, int destination, bool allowRootChainOutput);
        bool removeFrom (std::atomic<int>* list, int source, int destination, bool allowRootChainOutput);
        int countConnected (const std::atomic<int>* list) const noexcept;
        int readDestination (const std::atomic<int>* list, int source) const noexcept;
        bool isWriteInProgressElsewhere() const noexcept;

        std::atomic<int> numAllowedConnections { -1 };
        std::atomic<int> numSourceChannels { 2 };
        std::atomic<int> numDestinationChannels { 2 };
        std::atomic<bool> displayEnabled { false };
        std::atomic<float> attackFactor { 1.0f };
        std::atomic<float> releaseFactor { 0.97f };

        mutable SpinReadWriteLock lock;
        std::atomic<bool> writeInProgress { false };

        RoutableProcessor* const owner;
        Processor* ownerModule = nullptr;
        std::atomic<bool> resizingAllowed { false };

        std::atomic<int> displayUsers[maxChannels];
        std::atomic<float> sourcePeaks[maxChannels];
        std::atomic<float> destinationPeaks[maxChannels];
        std::atomic<int> connections[maxChannels];
        std::atomic<int> sends[maxChannels];

        JUCE_DECLARE_WEAK_REFERENCEABLE (MatrixData)
        JUCE_DECLARE_NON_COPYABLE (MatrixData)
    };

    //==========================================================================
    RoutableProcessor();
    virtual ~RoutableProcessor();

    // Told after the matrix's source count (or destination count) was set.
    virtual void numSourceChannelsChanged() = 0;
    virtual void numDestinationChannelsChanged() = 0;

    // Told, under the matrix's write lock, after every structural change of
    // the matrix. The base does nothing.
    virtual void connectionChanged() {}

    MatrixData& getMatrix() noexcept { return matrix; }
    const MatrixData& getMatrix() const noexcept { return matrix; }

    // The first two connected sources and their destinations (-1 for none),
    // for a renderer's stereo path. Any thread.
    int getLeftSourceChannel() const noexcept { return leftSourceChannel.load (std::memory_order_relaxed); }
    int getRightSourceChannel() const noexcept { return rightSourceChannel.load (std::memory_order_relaxed); }
    int getLeftDestinationChannel() const noexcept { return leftDestinationChannel.load (std::memory_order_relaxed); }
    int getRightDestinationChannel() const noexcept { return rightDestinationChannel.load (std::memory_order_relaxed); }

private:
    friend class MatrixData;

    // Built before the matrix, which sets them as it starts.
    std::atomic<int> leftSourceChannel { -1 };
    std::atomic<int> rightSourceChannel { -1 };
    std::atomic<int> leftDestinationChannel { -1 };
    std::atomic<int> rightDestinationChannel { -1 };

    MatrixData matrix;

    JUCE_DECLARE_WEAK_REFERENCEABLE (RoutableProcessor)
    JUCE_DECLARE_NON_COPYABLE (RoutableProcessor)
};

} // namespace vantor

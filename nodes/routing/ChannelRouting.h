#pragma once

// The channel routing nodes of the "routing" library. None of them changes
// the channel count of the block.
//
// - dynamic_matrix ("matrix"): every input channel goes to one output
//   channel and optionally to a second ("send") output, as a module's
//   routing matrix does (vantor::RoutableProcessor::MatrixData). Every
//   matrix change stores the matrix, as the Base64 text of its compressed
//   "RoutingMatrix" tree, in the node property "EmbeddedData" and rebuilds
//   the two 16-entry channel tables the audio thread reads (-1: none). A
//   text arriving in "EmbeddedData" (a preset, undo, a script) is read
//   through the checked reader behind a bounded inflation; only a
//   "RoutingMatrix" tree restores the matrix, anything else (an empty
//   text, undecodable text, another tree) leaves it as it was. Blocks
//   measure every channel's peak (max(|min|, |max|)) before and after
//   routing for the matrix meters; a target at or above the block's
//   channel count is never written.
// - ms_encode / ms_decode: a stereo block or frame between left/right and
//   mid/side (m = (l + r) / 2, s = (l - r) / 2; l = m + s, r = m - s);
//   other channel counts pass unchanged.
// - selector<NV> ("selector"): moves NumChannels adjacent channels from
//   ChannelIndex to the first channels (or, with SelectOutput, the first
//   channels to ChannelIndex) and optionally clears the others.
//
// Threads: construction, initialise and the matrix's changes and property
// on the thread that edits the network; the matrix's prepare also where the
// network is prepared (off the message thread it stores "EmbeddedData" by
// a message to the message thread, which stores nothing once the node or
// its network is deleted, on whichever thread that happens: the message
// holds a part of the matrix with a lock that the matrix's destructor takes
// too, and the network's posted-call guard, and it stores under the script
// lock of the network's controller, as the thread that edits the network
// does, only tried: while another thread holds it, the message comes again
// a few milliseconds later; without a message manager it
// stores at once, and a message loop that refuses the message (it is
// ending) leaves the text at its last store); deletion on any thread but
// the one inside a store;
// process and the frames on the audio thread (no
// heap, no blocking lock: the tables are atomics, the meters only try the
// matrix lock). Selector setters from any thread.

#include "core/tree/routing/RoutingMatrix.h"
#include "nodes/core/NodeCallbacks.h"
#include "nodes/core/ParameterForwarders.h"
#include "nodes/network/NodeProperty.h"
#include "nodes/network/PostedCallGuard.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace vantor
{
class MainController;
}

namespace nodalis::routing
{

//==============================================================================
struct dynamic_matrix : public mothernode,
                        public vantor::RoutableProcessor
{
    static constexpr int MaxChannels = 16;

    NODALIS_TYPE_ID ("matrix")
    static juce::String getDescription() { return "A dynamic routing matrix for any arbitrary channel routing"; }

    dynamic_matrix();
    ~dynamic_matrix() override;

    // Takes the undo manager, resets the matrix to its default and binds
    // "EmbeddedData" (a stored text restores the matrix).
    void initialise (NodeBase* n);

    // Source and destination counts = the block's channel count (1 ... 16).
    // Off the message thread the tables follow at once and the changed
    // "EmbeddedData" is stored later on the message thread.
    void prepare (PrepareSpecs specs);

    void process (ProcessData& d);

    template <size_t C>
    void processFrame (std::array<float, C>& frame)
    {
        routeFrame (frame.data(), (int) C);
    }

    // RoutableProcessor: every change runs the update.
    void numSourceChannelsChanged() override { updateFromMatrix(); }
    void numDestinationChannelsChanged() override { updateFromMatrix(); }
    void connectionChanged() override { updateFromMatrix(); }

    // The tables (-1: none).
    int getChannelIndex (int source) const noexcept { return channelIndexes[(size_t) source].load (std::memory_order_relaxed); }
    int getSendIndex (int source) const noexcept { return sendIndexes[(size_t) source].load (std::memory_order_relaxed); }

    juce::String getEmbeddedData() const { return embeddedData.getValue(); }

    // Stores the matrix in "EmbeddedData" and rebuilds the tables, unless an
    // update runs already (a preparation off the message thread rebuilds the
    // tables and posts the store).
    void updateFromMatrix();

    // The "EmbeddedData" listener (see the header comment).
    void restoreFromText (const juce::String& text);

private:
    // The part of the matrix that a posted store holds: the store runs under
    // the network's guard (taken first) while the network is alive, and
    // under this guard while the matrix is (its destructor clears it).
    struct PostedStore : public PostedCallGuard
    {
        using Ptr = juce::ReferenceCountedObjectPtr<PostedStore>;

        explicit PostedStore (dynamic_matrix& m) : matrix (m) {}

        // The store on the message thread, under the script lock of the
        // network's controller, which is only tried: false while another
        // thread holds it (nothing was stored; the caller comes again).
        bool run();

        // How long a store that found the script lock taken waits.
        static constexpr int retryDelayMs = 5;

        dynamic_matrix& matrix;
        // Set by initialise (none for a matrix without a network); the
        // controller is read only while the network's guard says alive.
        PostedCallGuard::Ptr network;
        vantor::MainController* controller = nullptr;
        // Whether a store is posted and has not run yet: kept here, not in
        // the matrix, so that a call dropped unrun clears it without a lock.
        std::atomic<bool> posted { false };
    };

    // The store of updateFromMatrix on this thread.
    void storeAndUpdate();

    // Rebuilds both tables from the matrix.
    void updateTables();

    // Routes one frame of numChannels values.
    void routeFrame (float* values, int numChannels) noexcept;

    // The peak of every channel to the matrix meters.
    void measure (const ProcessData& d, bool isSource) noexcept;

    juce::UndoManager* undoManager = nullptr;
    std::array<std::atomic<std::int8_t>, MaxChannels> channelIndexes;
    std::array<std::atomic<std::int8_t>, MaxChannels> sendIndexes;
    bool updating = false;
    NodePropertyT<juce::String> embeddedData { "EmbeddedData", juce::String() };

    // The thread that prepares the matrix off the message thread (0: none).
    std::atomic<std::int32_t> preparingThread { 0 };
    const PostedStore::Ptr postedStore { new PostedStore (*this) };
};

//==============================================================================
struct ms_encode : public mothernode
{
    NODALIS_TYPE_ID ("ms_encode")
    static juce::String getDescription() { return "A MS encoder (`L-R -> M-S`)"; }

    void process (ProcessData& d);
    void processFrame (std::array<float, 1>&) {}
    void processFrame (std::array<float, 2>& frame);
};

struct ms_decode : public mothernode
{
    NODALIS_TYPE_ID ("ms_decode")
    static juce::String getDescription() { return "A MS decoder (`M-S -> L-R`)"; }

    void process (ProcessData& d);
    void processFrame (std::array<float, 1>&) {}
    void processFrame (std::array<float, 2>& frame);
};

//==============================================================================
struct selector_base : public mothernode,
                       public polyphonic_base
{
    selector_base();
};

template <int NV>
struct selector : public selector_base
{
    static constexpr int NumVoices = NV;

    NODALIS_TYPE_ID ("selector")
    static juce::String getDescription() { return "A dynamic router of the first channel (pair)"; }

    void createParameters (ParameterDataList& list);

    void prepare (PrepareSpecs specs);
    void process (ProcessData& d);

    template <size_t C>
    void processFrame (std::array<float, C>& frame)
    {
        float* channels[C];

        for (int i = 0; i < (int) C; ++i)
            channels[i] = frame.data() + i;

        route (channels, (int) C, 1);
    }

    void setChannelIndex (double v);
    void setNumChannels (double v);
    void setSelectOutput (double v) { selectOutput.store (v > 0.5, std::memory_order_relaxed); }
    void setClearOtherChannels (double v) { clearOtherChannels.store (v > 0.5, std::memory_order_relaxed); }

private:
    // The routing of numSamples samples of c channels.
    void route (float** channels, int c, int numSamples) noexcept;

    std::atomic<bool> clearOtherChannels { true };
    std::atomic<int> numChannels { 1 };
    std::atomic<bool> selectOutput { false };
    int blockChannels = 2;
    PerVoiceData<int, NV> channelIndex;
};

extern template struct selector<256>;
extern template struct selector<1>;

} // namespace nodalis::routing

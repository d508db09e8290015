#pragma once

// The module tree's modulation as modulation outputs of the "core" library:
// nodes that read a value the instrument computes and send it, unchanged,
// through their modulation output (the audio passes untouched). Each plots
// the value in the display ring buffer of its data slot (the modulation
// plotter, class 1000) and keeps 256 voices of state.
//
// - extra_mod ("extra_mod"): the "Extra1" or "Extra2" chain of the
//   JavascriptSynthesiser whose script owns the network (one value per 8
//   samples, the chain's constant while it has no values for the voice).
//   Parameter 0 "Index" ("Extra 1", "Extra 2"); nothing is read until it was
//   applied once. Node error 23 at prepare outside such a synthesiser.
// - pitch_mod ("pitch_mod"): the per-sample pitch factors of the sound
//   generator that owns the network (or the owner's parent generator), the
//   pitch chain's constant outside the generator's block. Node error 23 at
//   prepare without a generator or in a container of generators. Its
//   plotter draws log2 (factor): 0.5 at the bottom, 2 at the top.
// - global_mod ("global_mod"): one modulator of the first global modulator
//   container of the tree: a voice-start modulator's value for the voice's
//   note (plus transpose, kept within 0 ... 127), a time-variant
//   modulator's control-rate values. Parameter 0 "Index" (0 ... 16): the
//   child of the container's chain; an index without a modulator keeps the
//   earlier selection. Node error 23 at prepare without a container.
//
// Each voice keeps a read position inside the source's block: a note-on
// sets it to the event's offset in source samples, every block or frame
// advances it by its length times the ratio of the source's rate to the
// network's and wraps it at the source's block size; the value at the
// nearest sample is sent when it differs from the voice's last one (a
// position that rounds to the wrap length reads the last sample). A
// position outside the source's buffer reads the source's constant (0 for
// global_mod), and a wrap length that is not positive keeps the position at
// 0. A reset sends the value at the block's start for every voice in reach,
// nothing while extra_mod has no chain chosen. A block-size message of the controller freezes the positions (ratio 0)
// until the next prepare. Sources are held by weak reference: once one is
// gone the value read is 0.
//
// Threads: initialise, prepare and the display binding where the network is
// built and prepared; process, frames, events, reset and handleModulation on
// the audio thread for the current voice (no lock, no allocation; the
// source's buffers are read in the block in which the source filled them).
// "Index" setters on any thread only store the requested index; the
// selection follows at the next prepare or at the start of the next block
// on the audio thread (a deleted selection's record is let go at the next
// prepare, not on the audio thread; after 16 such records a new selection
// waits for that prepare). The block-size message arrives on the message thread
// and only stores two numbers.

#include "nodes/core/DisplayBuffer.h"
#include "nodes/core/NodeBase.h"
#include "nodes/core/NodeCallbacks.h"
#include "nodes/core/ParameterRange.h"
#include "nodes/core/RelaxedValue.h"
#include "nodes/generators/CoreNodeTable.h"

#include <array>

namespace vantor
{
class JavascriptSynthesiser;
class ModulatorSynth;
class GlobalModulatorContainer;
class Processor;
class VantorEvent;
} // namespace vantor

namespace nodalis
{

class NodeBase;

namespace core
{

// One voice's modulation output.
struct vantor_mod_output
{
    RelaxedValue<bool> changed { false };
    RelaxedValue<float> value { 0.0f };
};

struct vantor_mod_base : public data::display_buffer_base<true>
{
    static constexpr int NumVoices = 256;
    static constexpr bool processesEvents = false;

    vantor_mod_base();
    ~vantor_mod_base() override;

    // Binds the display buffer (the base's).
    void setExternalData (const ostrin::ExternalData& d, int index) override;

    // Voice handler, positions cleared in reach; the node's part follows.
    void prepare (PrepareSpecs specs) override;

    // Keeps the node, listens to the controller's block size, finds the
    // source.
    virtual void initialise (NodeBase* n);

    // A note-on sets the voice's position to its offset in source samples.
    virtual void handleEvent (vantor::VantorEvent& e);

    // The "Index" parameter (ignored by nodes without one).
    virtual void setSourceIndex (double v) { juce::ignoreUnused (v); }

    // The source's value at that sample of its block (-1: the reset's).
    virtual double getModulationValue (int sampleIndex) = 0;

    // Whether the source the node reads exists.
    virtual bool isConnected() const = 0;

    // Whether there is something to read (false: a reset sends nothing).
    virtual bool hasSelection() const noexcept { return true; }

    void reset() noexcept;
    void process (ProcessData& d) noexcept;

    template <size_t N>
    void processFrame (std::array<float, N>&) noexcept
    {
        static_assert (N == 1 || N == 2, "the modulation readers have mono and stereo frames");
        advance (1);
    }

    int handleModulation (double& value) noexcept;

    //==========================================================================
    // For the node's part and for tests.
    double getPosition() noexcept { return positions.get(); }
    double getPositionRatio() const noexcept { return positionRatio; }
    double getWrapLength() const noexcept { return wrapLength; }
    float getLastValue() noexcept { return outputs.get().value; }

    // The controller's block-size message: positions stand still until the
    // next prepare.
    void blockSizeChanged (int newBlockSize) noexcept;

protected:
    // Source rate and block size, when the network's rate is positive.
    void setSourceTiming (double sourceRate, int sourceBlockSize, double networkRate) noexcept;

    // Records node error 23 with the text for the wrapped node.
    void recordError (const juce::String& text);

    // The processor whose script owns the node's network (null: none).
    vantor::Processor* getOwningProcessor() const;

    // Runs at the start of each block and frame on the audio thread.
    virtual void refreshSelection() noexcept {}

    juce::WeakReference<NodeBase> node;
    PerVoiceData<vantor_mod_output, NumVoices> outputs;
    PerVoiceData<double, NumVoices> positions;
    RelaxedValue<double> positionRatio { 0.0 };
    RelaxedValue<double> wrapLength { 0.0 };
    VoiceHandler* voiceHandler = nullptr;

private:
    void advance (int numSamples) noexcept;

    bool listening = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (vantor_mod_base)
};

//==============================================================================
struct extra_mod : public vantor_mod_base
{
    static constexpr bool normalisedModulation = true;

    NODALIS_TYPE_ID ("extra_mod")
    static juce::String getDescription() { return coreNodeRow ("extra_mod")->description; }

    extra_mod();
    ~extra_mod() override;

    void createParameters (ParameterDataList& list);

    void initialise (NodeBase* n) override;
    void prepare (PrepareSpecs specs) override;
    void setSourceIndex (double v) override;
    double getModulationValue (int sampleIndex) override;
    bool isConnected() const override;
    bool hasSelection() const noexcept override { return chainIndex != -1; }

    // The selected chain: JavascriptSynthesiser::Extra1Chain or
    // Extra2Chain, -1 until "Index" was applied.
    int getChainIndex() const noexcept { return chainIndex; }

private:
    juce::WeakReference<vantor::Processor> synth;
    RelaxedValue<int> chainIndex { -1 };
};

//==============================================================================
struct pitch_mod : public vantor_mod_base
{
    static constexpr bool normalisedModulation = false;

    NODALIS_TYPE_ID ("pitch_mod")
    static juce::String getDescription() { return coreNodeRow ("pitch_mod")->description; }

    pitch_mod();
    ~pitch_mod() override;

    void initialise (NodeBase* n) override;
    void prepare (PrepareSpecs specs) override;
    void setExternalData (const ostrin::ExternalData& d, int index) override;
    double getModulationValue (int sampleIndex) override;
    bool isConnected() const override;

    // The plotter's conversion of pitch factors: (log2 p + 1) / 2, worked
    // out once per run of equal values (starting from input -1, result 0.5).
    struct PitchDisplayTransform
    {
        void operator() (float* data, int numSamples) noexcept;

        float lastInput = -1.0f;
        float lastResult = 0.5f;
    };

private:
    juce::WeakReference<vantor::Processor> generator;
    RelaxedValue<int> validEnd { 0 };
};

//==============================================================================
struct global_mod : public vantor_mod_base
{
    static constexpr bool normalisedModulation = true;

    NODALIS_TYPE_ID ("global_mod")
    static juce::String getDescription() { return coreNodeRow ("global_mod")->description; }

    global_mod();
    ~global_mod() override;

    void createParameters (ParameterDataList& list);

    void initialise (NodeBase* n) override;
    void prepare (PrepareSpecs specs) override;
    void handleEvent (vantor::VantorEvent& e) override;
    void setSourceIndex (double v) override;
    double getModulationValue (int sampleIndex) override;
    bool isConnected() const override;

    // The selected modulator (null: none) and whether it starts with voices.
    vantor::Processor* getSelectedModulator() const;
    bool isVoiceStartSelection() const noexcept { return voiceStart; }

protected:
    void refreshSelection() noexcept override;

private:
    // Selects child m of the container's chain when it is a modulator;
    // false while the request has to wait for the next prepare.
    bool resolveSelection (int m) noexcept;

    juce::WeakReference<vantor::Processor> container;
    juce::WeakReference<vantor::Processor> selected;
    std::array<juce::WeakReference<vantor::Processor>, 16> retired;
    RelaxedValue<bool> voiceStart { false };
    RelaxedValue<int> requestedIndex { 0 };
    RelaxedValue<int> resolvedIndex { -1 };
    PerVoiceData<int, NumVoices> noteNumbers;
};

} // namespace core
} // namespace nodalis

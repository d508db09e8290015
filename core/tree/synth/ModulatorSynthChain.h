#pragma once

// ModulatorSynthChain: a sound generator without voices of its own that
// holds child sound generators, renders them into one buffer and sums them.
// The main controller's root module ("Master Chain", 256 voices) is one; the
// sound-generator factory creates nested ones ("SynthChain", "Container").
//
// Child modules: 0 ... 3 are the four chains of every generator (MIDI
// processors, gain, pitch, effects), 4 + i is child generator i. The pitch
// chain is bypassed and disabled; the gain and effect chains refuse voice
// modulators and the note-driven effects (NoMidiInputConstrainer); the
// effect chain runs in send mode; the gain is 1.0.
//
// One block (renderNextBlockWithModulators):
//   1. nothing while render-bypassed;
//   2. the root only: with a channel filter that does not accept all
//      channels, incoming events on a refused channel are marked ignored;
//   3. the block's events are prepared as in every generator (timers,
//      transport for the root, the MIDI processors, the 8-sample raster);
//   4. with a uniform voice handler, an AllNotesOff clears its records;
//   5. every child that is not render-bypassed renders into the internal
//      buffer with the container's events (after its MIDI processors);
//   6. the container's controller and pitch-bend events reach its own
//      chains and effects; its gain modulation and effects run on the sum;
//   7. the master effects, then the sum goes to the output through the
//      routing matrix at gain x balance (a plain stereo routing takes a fast
//      path), the meters and peaks follow;
//   8. with a uniform voice handler, entries no voice uses are freed.
//
// The chain handler adds children (prepared with the container's rate and
// block size when the container was prepared; live when the container is)
// and removes them under the iterator and audio locks (each only while the
// container is live). Clearing a nested container hands its children to the
// controller for deletion; clearing the root deletes them at once under the
// iterator and audio locks (while live).
//
// Value tree: the generator's tree; the root also writes "packageName" and
// the children "macro_controls", "MidiAutomation" and "MPEData". Restore:
// "packageName", the generator, then, for the root only, the controller's
// MIDI automation (unless it is building modules from a preset; a missing
// "MidiAutomation" leaves no mappings) and its MPE data (a missing "MPEData"
// disconnects every MPE modulator and switches MPE off). A nested container
// leaves the controller-wide state alone.
//
// The root chain is also what the thread guard controls (RootVoiceControl):
// it kills, resets and counts the voices of the whole tree.
//
// Threads:
// - rendering: the audio thread (or an export thread) under the block
//   processing's lock; nothing allocates or waits there.
// - the handler, prepareToPlay, reset, the uniform voice handler, export
//   and restore: the thread that builds or changes the tree (message or
//   sample-loading thread), under the locks the handler takes.
// - the channel filter: written by any thread, read once per block.

#include "core/tree/chains/Chain.h"
#include "core/tree/modulation/MacroControlBroadcaster.h"
#include "core/tree/midi/MidiChannelFilterData.h"
#include "core/tree/synth/ModulatorSynth.h"
#include "frontend/threads/KillStateHandler.h"

#include <memory>

namespace vantor
{

class NoMidiInputConstrainer;
class UniformVoiceHandler;

class ModulatorSynthChain : public ModulatorSynth,
                            public MacroControlBroadcaster,
                            public Chain,
                            public RootVoiceControl
{
public:
    //==========================================================================
    class ModulatorSynthChainHandler : public Chain::Handler
    {
    public:
        explicit ModulatorSynthChainHandler (ModulatorSynthChain& c) : chain (c) {}

        // Inserts before the sibling (at the end when it is null or not a
        // child); see the header comment. A module that is not a sound
        // generator is refused and handed to the controller for deletion.
        void add (Processor* newProcessor, Processor* siblingToInsertBefore) override;

        void remove (Processor* processorToBeRemoved, bool deleteProcessor = true) override;

        // Child i as a module; null out of range.
        Processor* getProcessor (int index) override;
        const Processor* getProcessor (int index) const override;

        int getNumProcessors() const override;

        // See the header comment.
        void clear() override;

    private:
        ModulatorSynthChain& chain;
    };

    //==========================================================================
    ModulatorSynthChain (MainController* mc, const juce::String& id, int numVoices);
    ~ModulatorSynthChain() override;

    static juce::Identifier getClassType() { return juce::Identifier ("SynthChain"); }

    //==========================================================================
    // Module.
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override { return "Container"; }
    juce::String getDescription() const override { return "A container for other sound generators."; }
    juce::Component* createEditor() override { return nullptr; }

    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override;
    int getNumInternalChains() const override { return numInternalChains; }

    // The generator's prepare, then every child's; the uniform voice
    // handler's records are rebuilt.
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    // Every routable child gets as many destination channels as the
    // container has source channels; then the generator's hook.
    void numSourceChannelsChanged() override;
    void numDestinationChannelsChanged() override {}

    //==========================================================================
    // Generator.
    int getNumActiveVoices() const override;
    void renderNextBlockWithModulators (juce::AudioSampleBuffer& outputBuffer, const VantorEventBuffer& inputEvents) override;

    // Every child's voices reset; the master effects return to their own
    // bypass states with their tails cleared.
    void resetAllVoices() override;

    // Every child's voices fade out; the master effects fade out.
    void killAllVoices() override;

    bool hasActiveVoicesOrTail() override;

    // A container has no gain envelope of its own.
    void addDefaultEnvelope() override {}

    // Without a handler (the call that starts at this container): builds a
    // new handler when enabled (none otherwise), installs it under the audio
    // lock, asks for an all-notes-off and deletes the previous one. Then
    // every child gets the same handler.
    void setUniformVoiceHandler (bool enabled, UniformVoiceHandler* handler) override;

    //==========================================================================
    // Chain.
    Processor* getParentProcessor() override { return this; }
    const Processor* getParentProcessor() const override { return this; }
    using Processor::getParentProcessor;

    Chain::Handler* getHandler() override { return &handler; }
    const Chain::Handler* getHandler() const override { return &handler; }

    //==========================================================================
    // RootVoiceControl (the thread guard's view of the root chain).
    bool hasActiveVoices() const override;

    // Whether the tree is live (built and prepared).
    bool isActive() const override { return isOnAir(); }

    //==========================================================================
    // Root chain services.

    // Back to a fresh root (chains emptied, default routing, colour, macros,
    // parameters); while the controller's deletion is pending, chains only.
    void reset();

    // Appends "InterfaceData": for each script MIDI processor of the root's
    // MIDI chain that is the plug-in's interface, its content's values
    // ("Content") with "Processor" = its id.
    void saveInterfaceValues (juce::ValueTree& parentTree);

    // Each such processor restores its entry (the child whose "Processor" is
    // its id; none: every saved control back to its default) with the
    // control paths, under the script lock. Not on the audio thread.
    void restoreInterfaceValues (const juce::ValueTree& interfaceDataTree);

    // Compiles every script processor of the tree, then reconnects the
    // modules that hold runtime targets. Called after the tree is built.
    void compileAllScripts();

    // The instrument's MIDI channel filter (read by the root's render).
    MidiChannelFilterData* getActiveChannelData() noexcept { return &channelFilter; }
    const MidiChannelFilterData* getActiveChannelData() const noexcept { return &channelFilter; }

    const juce::String& getPackageName() const noexcept { return packageName; }
    void setPackageName (const juce::String& newName) { packageName = newName; }

    // The owned uniform voice handler (null for nested containers that only
    // pass their parent's on).
    UniformVoiceHandler* getOwnedUniformVoiceHandler() const noexcept { return ownedUniformVoiceHandler.get(); }

    int getNumChildSynths() const noexcept { return synths.size(); }
    ModulatorSynth* getChildSynth (int index) const noexcept { return synths[index]; }

    // Whether this is the controller's root chain.
    bool isRootChain() const;

    NoMidiInputConstrainer* getConstrainer() const noexcept { return constrainer.get(); }

protected:
    // The root's channel filter marks refused incoming events as ignored.
    void filterIncomingEvents (VantorEventBuffer& events) override;

private:
    friend class ModulatorSynthChainHandler;

    std::unique_ptr<UniformVoiceHandler> ownedUniformVoiceHandler;
    MidiChannelFilterData channelFilter;
    ModulatorSynthChainHandler handler;
    juce::Array<ModulatorSynth*> synths;
    std::unique_ptr<NoMidiInputConstrainer> constrainer;
    juce::String packageName;

    JUCE_DECLARE_NON_COPYABLE (ModulatorSynthChain)
};

} // namespace vantor

#pragma once

// SlotFX ("SlotFX", "Effect Slot"): a master effect that hosts exactly one
// other master effect and swaps it at run time by type id (scripts, presets).
// With nothing chosen it hosts an empty effect (EmptyFX) with the id
// <slot id> + "_Empty"; a chosen effect gets <slot id> + "_" + its type id.
//
// Choosing (setEffect): the type ids on offer are those the effect chain's
// factory allows under the slot's constrainer ("No poly FX": every type but
// "PolyphonicFilter", "PolyshapeFX", "HarmonicFilter", "HarmonicFilterMono",
// "StereoFX", "RouteFX" and "SlotFX"), in factory order. The current type
// keeps its module and state (true); a type not on offer clears the slot
// (false). Otherwise the new module is created, prepared with the slot's
// rate and block size, named and parented outside the locks; the old one is
// taken out and the new one put in under the controller's iterator lock and
// then its audio lock (each only while the slot is live); the old one goes to
// the controller's module removal, which deletes it on the message thread.
// A type that creates no master effect leaves the slot cleared (true).
// Clearing builds a new empty effect the same way; the index becomes -1.
//
// Swapping with another slot exchanges the hosted modules, their indexes and
// clear flags under the audio lock; a swap with anything else is false.
//
// Rendering: nothing while the slot is cleared or the hosted effect's soft
// bypass has reached its end; otherwise the hosted effect's chains, then its
// whole-buffer render: of the slot's left and right source channels (as a
// two-channel view) when the buffer has more than two channels and they are
// not 0 and 1 (nothing when either is missing), else of the buffer itself.
// Events, voice operations, tails, soft bypass (unless the empty effect is
// hosted) go to the hosted effect; the slot's own soft-bypass state stays.
//
// Parameters: none (every attribute reads -1). Value tree: the master
// effect's, the hosted effect as its only child; a restore chooses the type
// of the first stored child (its "Type"; none: the empty effect) and the
// hosted effect restores itself from that child.
//
// Threads: setEffect, clearEffect, swap, prepareToPlay and the restore on
// the message, script or loading thread, never the audio thread; rendering
// and the forwarded operations on the audio thread (under the audio lock, so
// it sees the old or the new hosted effect, never a half-swapped slot).

#include "core/tree/chains/FactoryType.h"
#include "core/tree/HotswappableProcessor.h"
#include "core/tree/effects/MasterEffectProcessor.h"

#include <atomic>
#include <memory>

namespace vantor
{

class SlotFX : public MasterEffectProcessor,
               public HotswappableProcessor
{
public:
    class Constrainer : public FactoryType::Constrainer
    {
    public:
        bool isAllowed (const juce::Identifier& typeId) const override;
        juce::String getDescription() const override { return "No poly FX"; }
    };

    SlotFX (MainController* mc, const juce::String& id);
    ~SlotFX() override;

    static juce::Identifier getClassType() { return juce::Identifier ("SlotFX"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;
    juce::Component* createEditor() override { return nullptr; }

    float getAttribute (int) const override { return -1.0f; }
    void setInternalAttribute (int, float) override {}

    Processor* getChildProcessor (int) override { return getCurrentEffect(); }
    const Processor* getChildProcessor (int) const override { return HotswappableProcessor::getCurrentEffect(); }
    int getNumChildProcessors() const override { return 1; }
    int getNumInternalChains() const override { return 0; }

    //==========================================================================
    // HotswappableProcessor.
    bool setEffect (const juce::String& typeId, bool synchronously) override;
    bool swap (HotswappableProcessor* other) override;
    void clearEffect() override;
    juce::StringArray getModuleList() const override { return effectList; }
    Processor* getCurrentEffect() override { return wrapped.get(); }
    juce::String getCurrentEffectId() const override;
    juce::var getParameterProperties() const override { return {}; }

    bool isClear() const noexcept { return clear.load(); }
    bool hasScriptEffect() const noexcept { return scriptEffect; }
    int getCurrentEffectIndex() const noexcept { return currentIndex.load(); }

    //==========================================================================
    // Master effect.
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void renderWholeBuffer (juce::AudioSampleBuffer& buffer) override;
    void applyEffect (juce::AudioSampleBuffer&, int, int) override {}

    void handleVantorEvent (const VantorEvent& e) override;
    void startMonophonicVoice() override;
    void stopMonophonicVoice() override;
    void resetMonophonicVoice() override;
    void clearTail() override;
    bool hasTail() const override;
    bool isFadingOut() const override;
    void setSoftBypass (bool shouldBeBypassed, bool useRamp) override;

    void restoreFromValueTree (const juce::ValueTree& v) override;

private:
    // The hosted effect when events and voices may reach it, else null.
    MasterEffectProcessor* getActiveEffect() const noexcept;

    // Installs the new module (prepared and named) under the iterator and
    // audio locks and hands the one it replaces to the module removal.
    void install (std::unique_ptr<MasterEffectProcessor> newEffect, int newIndex);

    // Prepare, parent and id for a module about to be hosted.
    void adopt (MasterEffectProcessor& effect, const juce::String& typeName);

    std::unique_ptr<MasterEffectProcessor> wrapped;
    juce::StringArray effectList;
    std::atomic<int> currentIndex { -1 };
    std::atomic<bool> clear { true };
    bool scriptEffect = false;
};

} // namespace vantor

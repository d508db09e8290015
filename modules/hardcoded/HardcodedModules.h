#pragma once

// The three modules that run a compiled node network through
// HardcodedSwappableEffect (modules/hardcoded/HardcodedSwappableEffect.h),
// each in a different place of the module tree:
// - HardcodedMasterFX ("Hardcoded Master FX"): a master effect on its
//   generator's summed output. A network of two channels renders through
//   the master effect's whole-buffer path (soft bypass, silence
//   suspension) on the routed pair; any other channel count runs directly
//   on the routed channels, without the bypass ramp. It fades out only
//   with a two-channel network. Its routing matrix takes up to 16
//   connections.
// - HardcodedPolyphonicFX ("HardcodedPolyphonicFX"): a voice effect that
//   runs one polyphonic network for every voice, the network's voice
//   handler set to the voice. Voice starts list the voice with its start
//   event (ActiveVoiceList), reset its network state and hand it the
//   note-on; other events reach the voices they concern; note-ons that
//   arrive as events are ignored. It is the network's voice resetter.
//   Blocks are limited to 1024 samples (a longer voice block runs through
//   the network in pieces of at most 1024). A network that may suspend skips
//   a voice whose output stayed silent for 500 ms while its input is
//   silent.
// - HardcodedTimeVariantModulator ("Hardcoded Timevariant Modulator"): a
//   time-variant modulator whose network writes its raw values at the
//   control rate into one channel (prepared at an eighth of the rate and
//   block size). Without a network it writes the raw value that leaves the
//   chain's target unmodulated (1 in a gain chain, the middle or 0 in a
//   bipolar or unipolar pitch or pan chain).
//
// Without a network (always in this product) they pass their audio
// unchanged (the master effect suspends after 500 ms of silent input), and
// they have no parameters. None has child modules or an editor body.
//
// Value trees: the module base's form (the master effect's with its
// "RoutingMatrix"; the polyphonic effect's module tree with its routing
// matrix as a child; the modulator's with "Intensity" and "Bipolar"), then
// the network part (see HardcodedSwappableEffect).
//
// Threads: as their module bases and HardcodedSwappableEffect.

#include "core/tree/effects/VoiceEffectProcessor.h"
#include "core/tree/modulation/TimeVariantModulator.h"
#include "core/tree/routing/RoutingMatrix.h"
#include "modules/effects/ChildlessMasterEffect.h"
#include "modules/hardcoded/HardcodedSwappableEffect.h"
#include "scripting/processors/ActiveVoiceList.h"

namespace vantor
{

class HardcodedMasterFX : public ChildlessMasterEffect,
                          public HardcodedSwappableEffect
{
public:
    HardcodedMasterFX (MainController* mc, const juce::String& id);
    ~HardcodedMasterFX() override;

    static juce::Identifier getClassType() { return juce::Identifier ("Hardcoded Master FX"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::Path getSymbol() const override { return getHardcodedSymbol(); }

    float getAttribute (int index) const override { return getHardcodedAttribute (index); }
    void setInternalAttribute (int index, float newValue) override { setHardcodedAttribute (index, newValue); }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    bool hasTail() const override { return hasHardcodedTail(); }
    bool isSuspendedOnSilence() const override { return isHardcodedSuspendedOnSilence(); }
    bool isFadingOut() const override;
    void clearTail() override;

    void handleVantorEvent (const VantorEvent& e) override { handleHardcodedEvent (e); }
    void renderWholeBuffer (juce::AudioSampleBuffer& buffer) override;
    void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    void connectionChanged() override { updateRoutedChannels(); }

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

protected:
    juce::Array<juce::Identifier>& getParameterIdentifierList() override { return parameterNames; }
    juce::ValueTree exportModuleTree() const override;

private:
    // The routed channel count, read under the audio thread's side of the
    // module lock; -1 while it is held for writing.
    int getNumRoutedChannelsForAudio() const noexcept;

    // Set while the whole-buffer path renders its two-channel view.
    bool renderingPair = false;
};

//==============================================================================
class HardcodedPolyphonicFX : public VoiceEffectProcessor,
                              public HardcodedSwappableEffect,
                              public RoutableProcessor,
                              public ostrin::Types::VoiceResetter
{
public:
    static constexpr int maxBlockSize = 1024;

    HardcodedPolyphonicFX (MainController* mc, const juce::String& id, int numVoices);
    ~HardcodedPolyphonicFX() override;

    static juce::Identifier getClassType() { return juce::Identifier ("HardcodedPolyphonicFX"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;
    juce::Component* createEditor() override { return nullptr; }

    Processor* getChildProcessor (int) override { return nullptr; }
    const Processor* getChildProcessor (int) const override { return nullptr; }
    int getNumChildProcessors() const override { return 0; }
    int getNumInternalChains() const override { return 0; }

    float getAttribute (int index) const override { return getHardcodedAttribute (index); }
    void setInternalAttribute (int index, float newValue) override { setHardcodedAttribute (index, newValue); }

    // The effect prepare with at most 1024 samples, then the network's.
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    bool hasTail() const override { return hasHardcodedTail(); }
    bool isSuspendedOnSilence() const override { return isHardcodedSuspendedOnSilence(); }

    void handleVantorEvent (const VantorEvent& e) override;
    void renderVoice (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;
    void applyEffect (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;
    void startVoice (int voiceIndex, const VantorEvent& e) override;
    void reset (int voiceIndex) override;

    // Per-voice silence suspension around the network's block.
    void processNetwork (nodalis::ProcessData& d) override;

    //==========================================================================
    void numSourceChannelsChanged() override {}
    void numDestinationChannelsChanged() override {}
    void connectionChanged() override { updateRoutedChannels(); }

    //==========================================================================
    // The voice resetter: all voices empty the list, one voice leaves it.
    void handleVoiceReset (bool allVoices, int voiceIndex) override;
    int countActiveVoices() const override { return voiceList.getNumActiveVoices(); }
    bool getStateFlag() const override { return hasHardcodedTail(); }

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    const ActiveVoiceList& getActiveVoiceList() const noexcept { return voiceList; }

protected:
    juce::Array<juce::Identifier>& getParameterIdentifierList() override { return parameterNames; }
    juce::ValueTree exportModuleTree() const override;

private:
    ActiveVoiceList voiceList;
};

//==============================================================================
class HardcodedTimeVariantModulator : public TimeVariantModulator,
                                      public HardcodedSwappableEffect
{
public:
    HardcodedTimeVariantModulator (MainController* mc, const juce::String& id, Modulation::Mode m);
    ~HardcodedTimeVariantModulator() override;

    static juce::Identifier getClassType() { return juce::Identifier ("Hardcoded Timevariant Modulator"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;
    juce::Component* createEditor() override { return nullptr; }

    float getAttribute (int index) const override { return getHardcodedAttribute (index); }
    void setInternalAttribute (int index, float newValue) override { setHardcodedAttribute (index, newValue); }

    // The modulator's prepare, then the network's at the control rate.
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    void handleVantorEvent (const VantorEvent& e) override { handleHardcodedEvent (e); }
    void calculateBlock (int startIndex, int numValues) override;

    // True when a network is loaded and processes one channel.
    bool checkHardcodedChannels() override;

    // Prepares at an eighth of the module's rate and block size.
    juce::Result prepareOpaqueNode (nodalis::OpaqueNode* n) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    // The value written without a network: the one that leaves the target
    // unmodulated in the chain's mode (1 for gain, 0.5 for bipolar pitch or
    // pan, 0 for unipolar pitch or pan).
    float getNeutralRawValue() const noexcept;

protected:
    juce::Array<juce::Identifier>& getParameterIdentifierList() override { return parameterNames; }
    juce::ValueTree exportModuleTree() const override;
};

} // namespace vantor

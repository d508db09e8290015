#pragma once

// The global modulators: modulators in an ordinary chain that compute no
// signal of their own but read a modulator held by a global modulator
// container (modules/generators/GlobalModulatorContainer.h), connected by the
// text "containerId:sourceId".
//
//   class                             kind         reads                           unconnected
//   GlobalVoiceStartModulator         voice-start  the source's value for the note  1.0
//   GlobalStaticTimeVariantModulator  voice-start  the source's last value         1.0
//   GlobalTimeVariantModulator        time-variant the source's block              1.0
//   GlobalEnvelopeModulator           envelope     the source's block for the voice 1.0 (0 in mode 2)
//
// Attributes (all four): 0 "UseTable" (values pass through the module's
// table), 1 "Inverted" (1 - value: after the table for the voice-start
// variants, only without the table for the time-variant variant, stored but
// not applied by the envelope). UseTable is set by any value other than 0 on
// the time-variant and voice-start variants, by a value above 0.5 on the
// static and envelope variants; Inverted by a value above 0.5. Other indexes
// read -1. The envelope's identifiers are the same two; its base's
// "Monophonic" and "Retrigger" are written under their own names and ignored
// on restore.
//
// Value tree: the kind's properties, then "UseTable", "Inverted",
// "TableData" (the table's text, empty for the default table) and
// "Connection" (empty unless connected). A connection that fails on restore
// stays pending and is tried again at every prepare until it succeeds.
//
// GlobalModulator listens to the chains of the containers that existed when
// it was made and sends a change message on its "other" slot 0 when one
// changes (source lists refresh); it does not reconnect.
//
// Threads: connecting, disconnecting, restore and prepare on the thread that
// builds, loads or scripts the tree (the references change under the audio
// lock when the module is live); reads on the audio thread without a lock.

#include "core/tree/chains/Chain.h"
#include "core/tree/modulation/EnvelopeModulator.h"
#include "core/tree/ProcessorWithExternalData.h"
#include "core/tree/modulation/TimeVariantModulator.h"
#include "core/tree/modulation/VoiceStartModulator.h"

#include <atomic>
#include <bitset>

namespace vantor
{

class GlobalModulatorContainer;

class GlobalModulator : public LookupTableProcessor,
                        public Chain::Handler::Listener
{
public:
    enum Parameters
    {
        UseTable = 0,
        Inverted,
        numParameters
    };

    explicit GlobalModulator (MainController* mc);
    ~GlobalModulator() override;

    // "" connects nothing and succeeds. Otherwise the container with the id
    // (the last one found) and the first modulator with the source id below
    // it; true when both exist.
    bool connectToGlobalModulator (const juce::String& text);

    void disconnect();

    // Connects with the pending text; a success clears it.
    void retryPendingConnection();

    bool isConnected() const noexcept;
    GlobalModulatorContainer* getConnectedContainer() const noexcept;
    Modulator* getOriginalModulator() const noexcept;
    const juce::String& getPendingConnection() const noexcept { return pendingConnection; }

    // "containerId:sourceId" while connected, else "".
    juce::String getConnectionText() const;

    bool isUsingTable() const noexcept { return useTable.load (std::memory_order_relaxed); }
    bool isInverted() const noexcept { return inverted.load (std::memory_order_relaxed); }

    void exportGlobalProperties (juce::ValueTree& v) const;
    void restoreGlobalProperties (const juce::ValueTree& v);

    void processorChanged (Chain::Handler::EventType t, Processor* p) override;

    SampleLookupTable* getTable() const noexcept { return dynamic_cast<SampleLookupTable*> (getTableUnchecked (0)); }

protected:
    // The module that carries this part.
    virtual Processor* getGlobalProcessor() = 0;

    // 0 or 1 for the flags, -1 for any other index.
    float getGlobalAttribute (int index) const noexcept;

    // useTableFromAnyValue: UseTable follows any value other than 0, else a
    // value above 0.5.
    void setGlobalAttribute (int index, float value, bool useTableFromAnyValue) noexcept;

    // The value through the table (posting its display position), when used.
    float applyTable (float v) const;

    // Each value through the table (the first posts the display position).
    void applyTable (float* values, const float* source, int numValues) const;

    std::atomic<bool> useTable { false }, inverted { false };

private:
    juce::WeakReference<Processor> container, source;
    juce::String pendingConnection;
    juce::Array<juce::WeakReference<Processor>> watchedContainers;
};

//==============================================================================
// The part both voice-start variants share: preparation with the pending
// retry and the value tree.
class GlobalVoiceStartBase : public VoiceStartModulator,
                             public GlobalModulator
{
public:
    GlobalVoiceStartBase (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m);

    juce::Component* createEditor() override { return nullptr; }
    float getAttribute (int index) const override { return getGlobalAttribute (index); }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

protected:
    Processor* getGlobalProcessor() override { return this; }

    // The source value through the table and the inversion.
    float shape (float v) const;
};

class GlobalVoiceStartModulator : public GlobalVoiceStartBase
{
public:
    GlobalVoiceStartModulator (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m)
        : Modulation (m), GlobalVoiceStartBase (mc, id, numVoices, m)
    {
    }

    static juce::Identifier getClassType() { return juce::Identifier ("GlobalVoiceStartModulator"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;

    void setInternalAttribute (int index, float value) override { setGlobalAttribute (index, value, true); }
    float calculateVoiceStartValue (const VantorEvent& e) override;
};

class GlobalStaticTimeVariantModulator : public GlobalVoiceStartBase
{
public:
    GlobalStaticTimeVariantModulator (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m)
        : Modulation (m), GlobalVoiceStartBase (mc, id, numVoices, m)
    {
    }

    static juce::Identifier getClassType() { return juce::Identifier ("GlobalStaticTimeVariantModulator"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;

    void setInternalAttribute (int index, float value) override { setGlobalAttribute (index, value, false); }
    float calculateVoiceStartValue (const VantorEvent& e) override;
};

class GlobalTimeVariantModulator : public TimeVariantModulator,
                                   public GlobalModulator
{
public:
    GlobalTimeVariantModulator (MainController* mc, const juce::String& id, Modulation::Mode m);

    static juce::Identifier getClassType() { return juce::Identifier ("GlobalTimeVariantModulator"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;
    juce::Component* createEditor() override { return nullptr; }

    float getAttribute (int index) const override { return getGlobalAttribute (index); }
    void setInternalAttribute (int index, float value) override { setGlobalAttribute (index, value, true); }

    // Retries the connection, then the base's preparation.
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void calculateBlock (int startIndex, int numValues) override;
    void handleVantorEvent (const VantorEvent&) override {}

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

protected:
    Processor* getGlobalProcessor() override { return this; }
};

class GlobalEnvelopeModulator : public EnvelopeModulator,
                                public GlobalModulator
{
public:
    GlobalEnvelopeModulator (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m);

    static juce::Identifier getClassType() { return juce::Identifier ("GlobalEnvelopeModulator"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;
    juce::Component* createEditor() override { return nullptr; }

    float getAttribute (int index) const override { return getGlobalAttribute (index); }
    void setInternalAttribute (int index, float value) override { setGlobalAttribute (index, value, false); }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    // Connected: 0 (the block follows). Unconnected: the voice plays until
    // it stops, starting at the unconnected value.
    float startVoice (int voiceIndex) override;
    void stopVoice (int voiceIndex) override;
    bool isPlaying (int voiceIndex) const override;

    // The container's block for the source and the voice (the voice divided
    // by the unison amount of a synthesiser group owning this module). A
    // source without data, or no connection, gives the unconnected value.
    void calculateBlock (int startIndex, int numValues) override;

    ModulatorState* createSubclassedState (int voiceIndex) const override { return new ModulatorState (voiceIndex); }

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    // The voice of the container this module's voice reads.
    int getContainerVoiceIndex (int voiceIndex) const;

protected:
    Processor* getGlobalProcessor() override { return this; }

private:
    float getUnconnectedValue() const noexcept { return getMode() == Modulation::PanMode ? 0.0f : 1.0f; }

    std::bitset<256> playingVoices;
};

} // namespace vantor

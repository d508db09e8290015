#pragma once

// The basic voice-start modulators:
// - ConstantModulator: 0 in a gain chain, 1 in every other chain;
// - VelocityModulator: the note-on velocity (0 ... 1), optionally inverted,
//   passed through its lookup table and read as a level in decibels
//   (-100 ... 0 dB, with -100 dB as silence);
// - ArrayModulator: one slider per note number (128 sliders, 0 ... 1);
// - KeyModulator: the note number (0 ... 1) through its table;
// - RandomModulator: a random draw below 1, optionally through its table;
//   its generator is seeded with the creation time in milliseconds.
//
// Every module answers its type id, name and description from its row of the
// module type lists.
//
// Threads: the voice-start value on the audio thread; attribute writes,
// export, restore and links on the message or loading thread (the flags are
// single byte stores read by the audio thread without a lock). The audio
// thread reads the table or slider pack under the read side of the slot
// lock, so a link may replace it while notes start; the table and pack
// getters belong to the linking thread.

#include "core/tree/ProcessorWithExternalData.h"
#include "core/tree/modulation/VoiceStartModulator.h"

#include <atomic>

namespace vantor
{

class ConstantModulator : public VoiceStartModulator
{
public:
    ConstantModulator (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m);

    static juce::Identifier getClassType() { return juce::Identifier ("Constant"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;
    juce::Component* createEditor() override { return nullptr; }

    float getAttribute (int) const override { return 0.0f; }
    void setInternalAttribute (int, float) override {}

    float calculateVoiceStartValue (const VantorEvent& e) override;
};

class VelocityModulator : public VoiceStartModulator,
                          public LookupTableProcessor
{
public:
    enum Parameters
    {
        Inverted = 0,
        UseTable,
        DecibelMode,
        numParameters
    };

    VelocityModulator (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m);
    ~VelocityModulator() override;

    static juce::Identifier getClassType() { return juce::Identifier ("Velocity"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;
    juce::Component* createEditor() override { return nullptr; }

    // 0 or 1 for the flags, 0 for any other index.
    float getAttribute (int index) const override;

    // Inverted and UseTable are on only for exactly 1; DecibelMode from 0.5.
    void setInternalAttribute (int index, float value) override;

    float calculateVoiceStartValue (const VantorEvent& e) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    SampleLookupTable* getVelocityTable() const noexcept { return dynamic_cast<SampleLookupTable*> (getTableUnchecked (0)); }

protected:
    void onLinkChanged (DataType t, int index) override;

private:
    // Gives the table the velocity text of its input axis.
    void refreshTable();

    std::atomic<bool> inverted { false }, useTable { false }, decibelMode { false };
};

class ArrayModulator : public VoiceStartModulator,
                       public SliderPackProcessor
{
public:
    static constexpr int NumSliders = 128;

    ArrayModulator (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m);
    ~ArrayModulator() override;

    static juce::Identifier getClassType() { return juce::Identifier ("ArrayModulator"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;
    juce::Component* createEditor() override { return nullptr; }

    // Slider i (0 for an index outside the pack).
    float getAttribute (int index) const override;
    void setInternalAttribute (int index, float value) override;

    float calculateVoiceStartValue (const VantorEvent& e) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    SliderPackData* getPack() const noexcept { return getSliderPackUnchecked (0); }

protected:
    void onLinkChanged (DataType t, int index) override;

private:
    // Forces 128 sliders, 0 ... 1, step 0.001 on the pack.
    void refreshPack();
};

class KeyModulator : public VoiceStartModulator,
                     public LookupTableProcessor
{
public:
    KeyModulator (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m);
    ~KeyModulator() override;

    static juce::Identifier getClassType() { return juce::Identifier ("KeyNumber"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;
    juce::Component* createEditor() override { return nullptr; }

    float getAttribute (int) const override { return 0.0f; }
    void setInternalAttribute (int, float) override {}

    float calculateVoiceStartValue (const VantorEvent& e) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    SampleLookupTable* getKeyTable() const noexcept { return dynamic_cast<SampleLookupTable*> (getTableUnchecked (0)); }

protected:
    void onLinkChanged (DataType t, int index) override;

private:
    // Gives the table note names on its input axis.
    void refreshTable();
};

class RandomModulator : public VoiceStartModulator,
                        public LookupTableProcessor
{
public:
    enum Parameters
    {
        UseTable = 0,
        numParameters
    };

    RandomModulator (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m);
    ~RandomModulator() override;

    static juce::Identifier getClassType() { return juce::Identifier ("Random"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;
    juce::Component* createEditor() override { return nullptr; }

    // 0 or 1 for UseTable, -1 for any other index.
    float getAttribute (int index) const override;

    // UseTable is on for any value other than 0.
    void setInternalAttribute (int index, float value) override;

    float calculateVoiceStartValue (const VantorEvent& e) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    SampleLookupTable* getRandomTable() const noexcept { return dynamic_cast<SampleLookupTable*> (getTableUnchecked (0)); }

    // The next draw of the generator: 0 <= r < 1.
    float nextRandom() noexcept;

private:
    std::atomic<bool> useTable { false };
    juce::int64 seed;
};

} // namespace vantor

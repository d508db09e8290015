#pragma once

// The monophonic modulators that follow the player's controls, each a
// time-variant modulator with one lookup table and a one-pole smoother at
// the control rate:
// - ControlModulator ("MidiController"): a MIDI controller 0 ... 127, the
//   aftertouch (128) or the 14-bit pitch bend (129); the value passes the
//   table (with "UseTable") and then the inversion. "DefaultValue" stands in
//   as if that controller value had arrived on channel 1. While MPE is on
//   only channel 1 counts.
// - PitchwheelModulator ("PitchWheel"): the pitch bend, (value x 128 +
//   number) / 16383, through the table and the inversion; channel 1 only
//   while MPE is on.
// - MacroModulator ("MacroModulator"): its "MacroValue" (attribute 3), which
//   one of the root chain's eight macro slots drives once "MacroIndex"
//   connects it (-1, or any index outside 0 ... 7: none; a non-finite
//   "MacroValue" is ignored). It follows connections made elsewhere (macro
//   learning, the learn menu) through the macro slots' connection listeners.
//
// A block whose target lies within 0.001 of the current value is filled with
// the target; otherwise every control sample is the smoother's next step
// from the current value (a time of 0 jumps to the target). A new module
// outputs 1.0.
//
// Value trees (after the time-variant base's "Intensity" and "Bipolar"):
//   "MidiController"  "UseTable", "Inverted", "ControllerNumber",
//                     "SmoothTime", "DefaultValue", and "ControllerTableData"
//                     only while UseTable is on;
//   "PitchWheel"      "UseTable", "Inverted", "SmoothTime", and
//                     "PitchwheelTableData" only while UseTable is on;
//   "MacroModulator"  "UseTable", "MacroIndex", "SmoothTime", "MacroTableData".
// Restores set them in this order through setInternalAttribute, a missing
// number counting as 0 (so a tree without "MacroIndex" connects macro 0).
//
// Threads: events and blocks on the audio thread (nothing there allocates
// or waits); attributes from any thread (atomic stores; the smoother guards
// its coefficients with its own spin lock); the MPE switch from the thread
// that changes it. A "MacroIndex" change made on an audio thread (host
// automation, a macro) is applied on the message thread, since connecting a
// macro allocates; on any other thread it is applied at once. Construction
// and destruction on the message or loading thread.

#include "core/tree/ProcessorWithExternalData.h"
#include "core/tree/modulation/TimeVariantModulator.h"
#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "scripting/dsp/Smoother.h"
#include "ui/controls/MacroControlledObject.h"
#include "ui/infrastructure/lockfree/LockfreeAsyncUpdater.h"

#include <atomic>

namespace vantor
{

// The smoothed value of a controller follower: the target, the value the
// last block ended on and the one-pole smoother between them.
class SmoothedControlValue
{
public:
    // Fills data[start ... start + n) (see the header comment).
    void render (float* data, int startIndex, int numValues) noexcept;

    // The smoother's rate becomes the control rate; its time is applied again.
    void prepare (double controlRate);

    void setSmoothingTime (float milliseconds);
    float getSmoothingTime() const noexcept { return smoothingTime.load (std::memory_order_relaxed); }

    void setTarget (float v) noexcept { target.store (v, std::memory_order_relaxed); }
    float getTarget() const noexcept { return target.load (std::memory_order_relaxed); }
    float getCurrentValue() const noexcept { return current; }

private:
    std::atomic<float> target { 1.0f };
    std::atomic<float> smoothingTime { 0.0f };
    float current = 1.0f;
    Smoother smoother;
};

//==============================================================================
// What the controller and pitch-wheel modulators share: the MPE switch (only
// channel 1 counts while it is on), the table with its value texts, the
// inversion and the smoothed value.
class MidiControlFollower : public TimeVariantModulator,
                            public LookupTableProcessor,
                            public MidiControllerAutomationHandler::MPEData::Listener
{
public:
    ~MidiControlFollower() override;

    float getDefaultValue (int) const override { return 1.0f; }
    juce::Component* createEditor() override { return nullptr; }

    // The base's preparation, then the smoother at the control rate.
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void calculateBlock (int startIndex, int numValues) override;

    void enabledStateChanged (bool isEnabled) override { mpeEnabled.store (isEnabled); }
    void connectionChanged (Processor*, bool) override {}
    void stateRestored() override {}

    float getInputValue() const noexcept { return inputValue.load (std::memory_order_relaxed); }
    float getTargetValue() const noexcept { return value.getTarget(); }

protected:
    // xText: the text of the table's input axis.
    MidiControlFollower (MainController* mc, const juce::String& id, Modulation::Mode m, Table::ValueTextConverter xText);

    void onLinkChanged (DataType t, int index) override;

    // Whether MPE is on and the event comes from another channel than 1.
    bool isOtherMPEChannel (const VantorEvent& e) const noexcept;

    // Stores the input (clamped to 0 ... 1) and sets the target: the table's
    // value at it with UseTable, then inverted with Inverted.
    void setInput (float input);

    std::atomic<bool> inverted { false }, useTable { false };
    std::atomic<float> inputValue { 0.0f };
    SmoothedControlValue value;

private:
    void refreshTable();

    const Table::ValueTextConverter xTextConverter;
    std::atomic<bool> mpeEnabled { false };
};

//==============================================================================
class ControlModulator : public MidiControlFollower
{
public:
    enum Parameters
    {
        Inverted = 0,
        UseTable,
        ControllerNumber,
        SmoothTime,
        DefaultValue,
        numParameters
    };

    static constexpr int aftertouchNumber = 128;
    static constexpr int pitchBendNumber = 129;

    ControlModulator (MainController* mc, const juce::String& id, Modulation::Mode m);

    static juce::Identifier getClassType() { return juce::Identifier ("MidiController"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;

    // The flags as 0 / 1, the number, the time, the default value; -1 else.
    float getAttribute (int index) const override;
    void setInternalAttribute (int index, float value) override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void handleVantorEvent (const VantorEvent& e) override;
    void calculateBlock (int startIndex, int numValues) override;

    // The next usable controller, aftertouch or pitch-bend event becomes the
    // controller number (announced on the "other" slot 4).
    void enableLearnMode() noexcept { learnMode.store (true); }
    bool isLearning() const noexcept { return learnMode.load(); }

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    float getDisplayInputValue() const noexcept { return displayInput; }

private:
    // Evaluates one event (type, channel, number and value bytes).
    void evaluate (const VantorEvent& e);

    std::atomic<bool> learnMode { false };
    std::atomic<int> controllerNumber { 1 };
    std::atomic<float> defaultValue { 0.0f };
    float displayInput = -1.0f;

    JUCE_DECLARE_NON_COPYABLE (ControlModulator)
};

//==============================================================================
class PitchwheelModulator : public MidiControlFollower
{
public:
    enum Parameters
    {
        Inverted = 0,
        UseTable,
        SmoothTime,
        numParameters
    };

    PitchwheelModulator (MainController* mc, const juce::String& id, Modulation::Mode m);

    static juce::Identifier getClassType() { return juce::Identifier ("PitchWheel"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;

    float getAttribute (int index) const override;
    void setInternalAttribute (int index, float value) override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void handleVantorEvent (const VantorEvent& e) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    JUCE_DECLARE_NON_COPYABLE (PitchwheelModulator)
};

//==============================================================================
class MacroModulator : public TimeVariantModulator,
                       public MacroControlledObject,
                       public LookupTableProcessor
{
public:
    enum Parameters
    {
        MacroIndex = 0,
        SmoothTime,
        UseTable,
        MacroValue,
        numParameters
    };

    MacroModulator (MainController* mc, const juce::String& id, Modulation::Mode m);
    ~MacroModulator() override;

    static juce::Identifier getClassType() { return juce::Identifier ("MacroModulator"); }

    // The module itself (the widget base's accessor names it too).
    Processor* getProcessor() override { return this; }
    using TimeVariantModulator::getMainController;
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;
    juce::Component* createEditor() override { return nullptr; }

    // The index, the time, UseTable as 0 / 1, always 1 for "MacroValue"; -1
    // else.
    float getAttribute (int index) const override;
    float getDefaultValue (int) const override { return 1.0f; }
    void setInternalAttribute (int index, float value) override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void handleVantorEvent (const VantorEvent&) override {}
    void calculateBlock (int startIndex, int numValues) override;

    // Takes the module out of every macro slot and, for 0 ... 7, puts
    // "MacroValue" into that slot; nothing when the index does not change.
    void setMacroIndex (int newIndex);
    int getConnectedMacroIndex() const noexcept { return connectedIndex.load(); }

    // The macro slots report a connection made or removed elsewhere.
    void addToMacroController (int newMacroIndex) override;
    void removeFromMacroController() override;

    void updateValue (juce::NotificationType) override {}
    juce::NormalisableRange<double> getRange() const override { return { 0.0, 1.0 }; }
    ValueToTextConverter getValueToTextConverter() const override { return {}; }

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    float getInputValue() const noexcept { return inputValue.load (std::memory_order_relaxed); }
    float getTargetValue() const noexcept { return value.getTarget(); }

protected:
    void onLinkChanged (DataType t, int index) override;

private:
    struct IndexUpdater : public LockfreeAsyncUpdater
    {
        explicit IndexUpdater (MacroModulator& o) : owner (o) {}
        void handleAsyncUpdate() override { owner.setMacroIndex (owner.pendingIndex.load()); }
        MacroModulator& owner;
    };

    void refreshTable();

    std::atomic<int> connectedIndex { -1 }, pendingIndex { -1 };
    std::atomic<bool> useTable { false };
    std::atomic<float> inputValue { 1.0f };
    SmoothedControlValue value;
    IndexUpdater indexUpdater { *this };

    JUCE_DECLARE_NON_COPYABLE (MacroModulator)
};

} // namespace vantor

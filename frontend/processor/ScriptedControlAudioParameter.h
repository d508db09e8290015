#pragma once

// ScriptedControlAudioParameter: one control of the scripted interface (a
// slider, button, combo box or panel marked "isPluginParameter") shown to
// the host as an automatable parameter. The id is the component's name, the
// name its "pluginParameterName" (or the id); range, steps, texts and the
// meta flag are read once from the component's properties when the
// parameter is made (later property changes do not reach the host).
//
// - Host to plug-in (setValue): the host's 0 ... 1 value is mapped into the
//   range, snapped and set as the script processor's attribute of the
//   component's index, whose control path runs; the widgets follow through
//   the attribute's dispatch slot. The value the host and the plug-in last
//   agreed on, given again, changes nothing while the control has it or
//   while a change of the plug-in's still waits to reach the host (the
//   host's repeat is older than that change, as the host's return of the
//   values a restore told it is); it applies again after a change the
//   host never hears of (MIDI learn, a macro slot). A value the host hands
//   back while this parameter tells it of a change (the value being told,
//   inside sendValueToHostNow, on that thread) changes nothing: the control
//   left that value meanwhile (JUCE's VST3 host hands it back only then),
//   and its newer value reaches the host in turn. Another value the host
//   sets meanwhile applies.
//   The change does not travel back to the host: host notification is
//   suppressed on the calling thread meanwhile (only there, so that a
//   user's change on another thread still reaches the host). On any thread
//   but the message thread the call keeps to the audio thread's rules
//   (KillStateHandler::ScopedRealtimeCall): a VST3 host hands a block's
//   changes over before the block, on a thread the engine may not have
//   seen render yet. The script hears each host value once, in the host's
//   order, later on the script thread (ScopedHostParameterChange,
//   ProcessorWithScriptingContent's host queue).
// - The script processor is held through its lifetime guard: a call that
//   reaches it (setValue, getValue, getDefaultValue) ends before the
//   processor's destruction begins (a library load that replaces it on
//   another thread waits for it), and none reaches it after; without the
//   processor setValue does nothing and the values read 0.
// - Plug-in to host (sendValueToHost): a change on the message thread goes
//   to the host at once as one gesture (begin, value, end), clamped to the
//   range. On any other thread (an audio thread, a script thread whose
//   broadcaster set the control), or inside a script component's changed()
//   call, only the (host index, value) pair is stored,
//   as one atomic word replaced whole by a later change, and the parameter
//   is marked in the plug-in's host notification updater (a pooled updater
//   that no editor's absence suspends); the message thread sends
//   the gesture with the last pair at its next tick. Neither step allocates
//   or locks.
// - getValueForText reads the text as the control would and answers the
//   result normalised through the range (a combo box's item position is
//   counted from "min").
//
// Threads: as JUCE says for parameters (the host's choice); construction on
// the message thread.

#include "scripting/content/ScriptComponent.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "ui/controls/ValueToTextConverter.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

namespace vantor
{

class MainController;

class ScriptedControlAudioParameter : public juce::AudioProcessorParameterWithID,
                                      private PooledUIUpdater::Broadcaster,
                                      private PooledUIUpdater::Listener
{
public:
    using ScriptComponent = ScriptingApi::Content::ScriptComponent;

    enum class Type
    {
        Slider = 0,
        Button,
        ComboBox,
        Panel,
        Unsupported
    };

    // The smallest step of a panel.
    static constexpr float minimumPanelInterval = 0.001f;

    // The updater carries the changes made on an audio thread or inside a
    // changed() call to the message thread (null: none are sent).
    ScriptedControlAudioParameter (ScriptComponent* component, juce::AudioProcessor* plugin, PooledUIUpdater* updater,
                                   MainController* mc, JavascriptMidiProcessor* scriptProcessor, int componentIndex);
    ~ScriptedControlAudioParameter() override;

    static Type getType (const ScriptComponent* component);

    // Range, converter and flags from the component's properties.
    void updateFromScriptComponent (const ScriptComponent* component);

    // A change that started in the plug-in, in the control's own range (see
    // the header comment). Any thread; never allocates on an audio thread.
    void sendValueToHost (int hostIndex, float value) noexcept;

    // One complete gesture of the parameter at the host index. Message
    // thread.
    void sendValueToHostNow (int hostIndex, float value);

    //==========================================================================
    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getLabel() const override;
    int getNumSteps() const override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    bool isAutomatable() const override { return true; }
    bool isMetaParameter() const override { return isMeta; }

    const juce::Identifier& getComponentId() const noexcept { return componentId; }
    Type getControlType() const noexcept { return type; }
    const juce::NormalisableRange<float>& getRange() const noexcept { return range; }
    int getComponentIndex() const noexcept { return componentIndex; }

    // Whether a pair waits for the message thread.
    bool hasPendingValue() const noexcept { return pending.load() != noPending; }

private:
    void handlePooledMessage (PooledUIUpdater::Broadcaster*) override;

    // A control value as setValue makes it from the host's 0 ... 1 value for
    // it (through the range and back, snapped).
    float asHostSees (float controlValue) const noexcept;

    static constexpr std::uint64_t noPending = ~(std::uint64_t) 0;
    static std::uint64_t pack (int index, float value) noexcept;

    // (index, value) as one word: a later change replaces both at once.
    std::atomic<std::uint64_t> pending { noPending };

    ValueToTextConverter converter;
    const juce::Identifier componentId;
    juce::NormalisableRange<float> range { 0.0f, 1.0f };
    Type type = Type::Unsupported;
    juce::AudioProcessor* const audioProcessor;
    MainController* const mainController;
    const JavascriptMidiProcessor::Lifetime::Reference scriptProcessor;
    const int componentIndex;
    juce::String suffix;
    juce::StringArray items;
    bool isMeta = false;

    // The last value setValue applied (NaN until then); hosts may call
    // setValue from several threads.
    std::atomic<float> lastValue;

    JUCE_DECLARE_NON_COPYABLE (ScriptedControlAudioParameter)
};

} // namespace vantor

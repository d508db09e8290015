#pragma once

// PluginParameterAudioProcessor: the juce::AudioProcessor layer of the
// front-end processor. It fixes what the host sees of the plug-in's audio:
// the VST3 build has no input bus and one stereo output bus ("Channel 1+2");
// inside the AAX wrapper a stereo input bus ("Input") comes first. Layouts
// are accepted when the main output has exactly two channels and the main
// input (when there is one) none or two. It keeps the product name and
// offers one program, "Default". Channels are named "Left" and "Right"
// (index 1 is "Right", every other index "Left") and always form stereo
// pairs.
//
// Host parameters (addScriptedParameters, once, at the end of the module-tree
// build): one CustomAutomationParameter per custom automation slot of the
// user-preset handler that allows host automation, in slot order, then one
// ScriptedControlAudioParameter per automatable
// component marked "isPluginParameter" of each front interface script
// processor, in tree and component order. A later change of the interface
// adds or removes none. The changes these parameters hand to the message
// thread travel through an updater of their own, which the suspension of the
// interface's updater (no editor open) leaves running: the host hears them
// with or without an editor.
//
// Threads: construction and the layout query on the message thread (or the
// thread on which the host builds the plug-in); the rest as JUCE says for
// juce::AudioProcessor.

#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vantor
{

class MainController;

class PluginParameterAudioProcessor : public juce::AudioProcessor
{
public:
    explicit PluginParameterAudioProcessor (const juce::String& productName);

    const juce::String getName() const override { return name; }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    // The names the host shows for the channels of the buses.
    const juce::String getInputChannelName (int channelIndex) const override;
    const juce::String getOutputChannelName (int channelIndex) const override;
    bool isInputChannelStereoPair (int) const override { return true; }
    bool isOutputChannelStereoPair (int) const override { return true; }

    // Publishes the host parameters (see the header comment); a second call
    // adds nothing. Message thread.
    void addScriptedParameters();

    // Lets every custom automation parameter go of its slot: the owner calls
    // it before the main controller goes (the parameters go later, with
    // this base). Message thread, with no audio thread running.
    void detachCustomAutomationParameters();

    // A control of the interface changed: every host parameter made for the
    // component of that name tells the host (at once, or from the message
    // thread for a change on an audio thread or inside a component's
    // changed() call). An unknown name changes nothing. Any thread; on an
    // audio thread it neither allocates nor locks.
    void setScriptedPluginParameter (const juce::Identifier& componentId, float newValue) noexcept;

    // The updater that carries the scripted parameters' changes to the
    // message thread; never suspended.
    PooledUIUpdater* getHostNotificationUpdater() noexcept { return &hostNotificationUpdater; }

    // The buses of a new processor for the wrapper that is loading it.
    static BusesProperties createBusesProperties();

protected:
    // The controller the parameters come from (the front-end processor).
    virtual MainController* getParameterSource() = 0;

private:
    static juce::String getChannelName (int channelIndex);

    const juce::String name;
    bool parametersAdded = false;

    // Outlives the parameters' sends: the audio threads stop before the
    // plug-in goes.
    PooledUIUpdater hostNotificationUpdater;

    JUCE_DECLARE_NON_COPYABLE (PluginParameterAudioProcessor)
};

} // namespace vantor

#pragma once

// FrontendProcessor: the plug-in. One object is at once the audio processor
// the host drives, the holder of the global and device settings and the
// engine's main controller; it owns the root module, the "Master Chain"
// with 256 voices.
//
// Creation (create): the embedded project is opened by the caller; the
// processor is built from its preset tree, pool streams and external files,
// the global settings are loaded with the sample check and host processing
// is held while the sample content is missing. Whatever goes wrong while the
// processor is built (a text thrown while the settings, the pools or the
// module tree are restored, an embedded project that cannot be read) becomes
// an overlay message of state 8 instead of reaching the host; the processor
// is returned and runs.
//
// Construction, in order: the audio-processor, settings and controller
// parts; the root chain; the device type becomes Desktop; the settings are
// read; the image, audio-file, sample-map and MIDI-file pools load (from the
// given streams, else from "ImageResources.dat", "AudioResources.dat",
// "SampleMapResources.dat" and "MidiFilesResources.dat" in the application-
// data folder; a missing file raises overlay state 8 with "The file <path>
// can't be found."); the preset becomes the default of the full-instrument
// libraries (what plays while none is current); the expansion folder is
// scanned; the external files go to their keepers ("Networks",
// "ExternalScripts", "CustomFonts", "WebViewResources"); the root chain (the controller's macro
// chain) takes its id from the preset and restores the module tree, whose
// scripts are then compiled; the preset's "MidiAutomation" and "MPEData"
// follow through the state managers (switching MPE here leaves no
// all-notes-off for the first block: nothing has sounded yet).
//
// The interface timers of the engine run only while an editor is open:
// 500 ms after construction, or after the last editor closed, they are
// suspended (every module that manages suspendable timers is told, and the
// UI update pool stops); opening an editor resumes them at once.
//
// Blocks: processBlock hands each host block to the controller's block
// splitter; prepareToPlay rounds the block size up to a multiple of 8 and
// caps it at the maximum block size (a size below 1 changes nothing, as in
// the controller's prepareToPlay); a bypassed block is silent and ends
// every note at the next processed block.
//
// Shut-down: the dispatch system shuts down, registered objects are
// detached, the thread guard shuts down, the samples-found flag goes into
// the settings (the MIDI channel filter is the instance's: it stays out of
// them), the sample-loading thread stops
// (at most 5000 ms), the module tree is emptied and deleted, the suspend
// timer stops; the controller goes, then the settings part, which writes
// "GeneralSettings.xml".
//
// Threads: construction, destruction, editors, the suspension and the
// settings on the message thread (or the thread on which the host builds
// the plug-in); prepareToPlay, processBlock and processBlockBypassed on the
// host's threads (processBlock never allocates or waits); setNonRealtime on
// any host thread. getStateInformation and setStateInformation from any host
// thread: they run on the message thread (a call from another thread waits
// for it there), as the interface timers they touch do.

#include "frontend/processor/AudioProcessorDriver.h"
#include "frontend/controller/MainController.h"
#include "frontend/processor/PluginParameterAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vantor
{

struct EmbeddedProject;

class FrontendProcessor : public PluginParameterAudioProcessor,
                          public AudioProcessorDriver,
                          public MainController
{
public:
    // Suspends the interface timers once, at its first tick, unless an
    // editor opened meanwhile.
    class SuspendUpdater : public juce::Timer
    {
    public:
        explicit SuspendUpdater (FrontendProcessor& p) : processor (p) {}

        void timerCallback() override;

    private:
        FrontendProcessor& processor;

        JUCE_DECLARE_NON_COPYABLE (SuspendUpdater)
    };

    // Streams may be null (the pool then loads from its file); an invalid
    // external-files tree registers nothing. A valid sharedDefaultPreset
    // (an unchanged tree that nothing writes, of which presetTree is a copy)
    // is the default preset itself; otherwise presetTree is copied for it.
    FrontendProcessor (const juce::ValueTree& presetTree,
                       std::unique_ptr<juce::InputStream> imageStream,
                       std::unique_ptr<juce::InputStream> audioFileStream,
                       std::unique_ptr<juce::InputStream> sampleMapStream,
                       std::unique_ptr<juce::InputStream> midiFileStream,
                       const juce::ValueTree& externalFiles,
                       const juce::ValueTree& sharedDefaultPreset = {});

    ~FrontendProcessor() override;

    // The plug-in's processor built from an opened embedded project (see the
    // class comment).
    static FrontendProcessor* create (EmbeddedProject&& project);

    // What a plug-in entry (createPluginFilter) does with its way of building
    // the processor: `build` runs on the message thread; a caller on another
    // thread waits for it there (anything thrown reaches the caller) and
    // hands the wrapper type that JUCE gave this thread on to the processor.
    // Returns what `build` returned.
    static juce::AudioProcessor* createForWrapper (const std::function<FrontendProcessor*()>& build);

    // Runs f on the message thread: at once when called there (or with the
    // message manager locked), otherwise the calling thread waits for it.
    // Anything f throws reaches the caller.
    static void callOnMessageThread (const std::function<void()>& f);

    //==========================================================================
    // juce::AudioProcessor
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    // Stored for the sample manager (the modules hear of it at the next
    // block) and in the audio-processor part.
    void setNonRealtime (bool isNonRealtime) noexcept override;

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    // The host state chunk: an uncompressed binary value tree "ControlData"
    // with the properties "CurrentExpansion" (only while an expansion is
    // current), "MidiChannelFilterData", "Program", "HostTempo",
    // "UserPreset" and "Version", and the children "Modules" (only while
    // module states are stored), "MidiAutomation", "InterfaceData" (or
    // "CustomJSON" when the interface uses its own data model),
    // "ModulationMatrix" (while a script modulation matrix exists) and
    // "MPEData", in this order. The module tree itself is not stored.
    //
    // A restore raises the thread guard's restoring-host-state flag (blocks
    // are silent meanwhile) and the internal-preset-load flag, runs with the
    // interface timers active, and restores in this order: the current
    // expansion (the loaded one of that name, told synchronously; none when
    // the chunk names none, and none with a console message when it names
    // one that is not loaded), program, MIDI
    // automation, channel filter (into the root chain unless it is absent;
    // the machine's setting for new instances stays as it is), host tempo, module states, user-preset
    // name, interface values or custom state, the modulation matrix (reset
    // when the chunk has none), MPE data; the listeners of the
    // user-preset service hear presetLoaded afterwards on the message
    // thread. Data that is not one whole, well-formed tree (empty,
    // truncated, random) restores the defaults. A non-finite host tempo
    // counts as none.
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // The program number of the last restored chunk (0 until then).
    int getStoredProgramNumber() const noexcept { return programNumber; }

    //==========================================================================
    // MainController
    ModulatorSynthChain* getRootChain() override { return rootChain.get(); }
    const ModulatorSynthChain* getRootChain() const override { return rootChain.get(); }

    //==========================================================================
    // Restores the module tree from a preset tree (see the .cpp).
    void buildModuleTree (const juce::ValueTree& presetTree);

    // Loads the pool of the type (0 audio files, 1 images, 2 sample maps,
    // 3 MIDI files) from the stream, or without one from the file of that
    // name in the application-data folder.
    void loadPoolFromStream (std::unique_ptr<juce::InputStream> stream, int poolType, const juce::String& fileName);

    // Applies the requested suspension of the interface timers when it
    // differs from the applied one (message thread; while another thread
    // builds the module tree it is tried again 30 ms later).
    void updateGlobalSuspension();

    // Called by the editors when they open and close.
    void incActiveEditors();
    void decActiveEditors();

    int getNumActiveEditors() const noexcept { return numActiveEditors; }
    bool isSuspensionRequested() const noexcept { return suspensionRequested; }
    bool areInterfaceTimersSuspended() const noexcept { return timersSuspended; }
    SuspendUpdater& getSuspendUpdater() noexcept { return suspendUpdater; }

    // Resumes host processing while the sample content is found, holds it
    // otherwise.
    void applySampleAvailability();

    // Checks every map of the sample-map pool against the files of the
    // sample folder: when none is complete, the samples count as not found
    // and the overlay "SamplesNotFound" names the first missing one. When the
    // sample folder itself is missing, the overlay comes without a text (it
    // then shows its own, which asks for the folder).
    void checkAllSampleReferences();

    // Whether the plug-in runs deactivated (the editor then says so). This
    // build never deactivates itself.
    bool isDeactivated() const noexcept { return deactivated; }

protected:
    bool deactivated = false;

private:
    // The host state, written and restored on the message thread.
    void writeHostState (juce::MemoryBlock& destData);
    void restoreHostState (const void* data, int sizeInBytes);

    // Where loading the global settings hands its values.
    class SettingsReceiver : public GlobalSettingManager::SettingsTarget
    {
    public:
        explicit SettingsReceiver (FrontendProcessor& p) : processor (p) {}

        void setDiskMode (int diskMode) override;
        void restoreChannelData (int channelData) override;
        void setAllSamplesFound() override;
        void checkAllSampleReferences() override;

    private:
        FrontendProcessor& processor;
    };

    // Runs one part of the construction; a text thrown inside becomes
    // overlay state 8.
    template <typename Function>
    void runReportingFailures (Function&& f);

    void registerExternalFiles (const juce::ValueTree& externalFiles);

    // The preset's "MidiAutomation", "MPEData" and macro controls (after the
    // tree is built), leaving no all-notes-off and no queued messages for the
    // host's first block.
    void restoreStartupStates (const juce::ValueTree& presetTree);

    // Runs the restore, then takes back the all-notes-off and the queued
    // messages it left for the host's first block where there were none
    // before: they would take the place of that block's events, and nothing
    // has sounded yet that they could end or reset. Only for restores that
    // come before the host's first block.
    void restoreBeforeTheFirstBlock (const std::function<void()>& restore);

    MainController* getParameterSource() override { return this; }

    SuspendUpdater suspendUpdater { *this };
    std::unique_ptr<ModulatorSynthChain> rootChain;
    int numActiveEditors = 0;
    int programNumber = 0;
    bool suspensionRequested = false;
    bool timersSuspended = false;

    SettingsReceiver settingsReceiver { *this };

    JUCE_DECLARE_NON_COPYABLE (FrontendProcessor)
};

} // namespace vantor

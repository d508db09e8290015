#pragma once

// Settings: the global script object through which a script reaches what the
// user sets for the whole instrument ("Settings.setZoomLevel(1.5)"): the
// interface zoom, the disk mode, the voice multiplier, OpenGL, debug
// logging, MIDI learn, MIDI inputs and channels, the sample folder and the
// audio device. Every scripted module makes one of its own each time it
// compiles (next to its Engine object); it acts on the module's main
// controller seen as its global settings and audio driver. Named "Settings",
// no constants; 35 methods, registered in a fixed order (getMethodList).
//
// The values live in the global settings (GlobalSettingManager), which the
// plug-in writes to "GeneralSettings.xml" when it is destroyed: the methods
// change them in memory only. The zoom is held within 0.25 ... 2.0 and a
// changed one reaches the scale-factor listeners asynchronously on the
// message thread; the disk mode is stored at once and handed to the sample
// manager on the message thread (1 streams from a slow disk, anything else
// counts as a fast one); a debug-mode switch starts or stops a logging run of
// the debug logger on the message thread; setSampleFolder writes the path of
// a File object of an existing folder into the sample link file (the running
// instrument keeps its folder) and ignores anything else.
//
// The audio device exists only in the stand-alone shell, which gives the
// driver a device manager; inside a host there is none and every query of
// the device table answers its empty value ([], "", 0, -1.0 for the sample
// rate) while its setters and toggleMidiInput change nothing. The device
// lists, the setters and the MIDI inputs are the audio driver's
// (AudioProcessorDriver.h); sample rates are answered as texts without
// decimals.
//
// No method reports an error to the script; arguments go through the
// checked conversions. startPerfettoTracing, stopPerfettoTracing and
// crashAndBurn do nothing (the product carries no tracing, and a script
// never ends its host).
//
// Threads: each method runs on the thread of the calling script callback and
// takes no lock of its own. On an audio thread (a MIDI callback) only the
// reads and the plain stores of the voice multiplier and the OpenGL flag
// act; everything that posts a message, does I/O or takes a lock changes
// nothing there.

#include "scripting/objects/ScriptingBaseObjects.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>

namespace vantor
{

class AudioProcessorDriver;
class GlobalSettingManager;
class MainController;
class ProcessorWithScriptingContent;

namespace ScriptingApi
{

class Settings : public ScriptingObject,
                 public ApiClass
{
public:
    // owner may be null (then every method answers its fallback).
    explicit Settings (ProcessorWithScriptingContent* owner);
    ~Settings() override;

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName() { return "Settings"; }

    // Every method in registration order.
    static const juce::Array<MethodInfo>& getMethodList();

    //==========================================================================
    double getZoomLevel() const;
    void setZoomLevel (double newLevel);

    // The zoom of both objects: the global scale factor (1 without
    // settings); set clamped to 0.25 ... 2, nothing for what is no finite
    // number, without settings or on an audio thread.
    static double getZoomLevel (GlobalSettingManager* settings);
    static void setZoomLevel (MainController* mc, GlobalSettingManager* settings, double newLevel);
    int getDiskMode() const;
    void setDiskMode (int mode);
    int getCurrentVoiceMultiplier() const;
    void setVoiceMultiplier (int newVoiceAmount);
    void clearMidiLearn();
    juce::var getMidiInputDevices() const;
    void toggleMidiInput (const juce::String& midiInputName, bool enableInput);
    bool isMidiInputEnabled (const juce::String& midiInputName) const;
    void toggleMidiChannel (int index, bool value);
    bool isMidiChannelEnabled (int index) const;
    juce::var getUserDesktopSize() const;
    bool isOpenGLEnabled() const;
    void setEnableOpenGL (bool shouldBeEnabled);
    void setEnableDebugMode (bool shouldBeEnabled);
    void setSampleFolder (const juce::var& sampleFolder);

    //==========================================================================
    // The audio device table.
    juce::var getAvailableDeviceTypes() const;
    juce::String getCurrentAudioDeviceType() const;
    void setAudioDeviceType (const juce::String& deviceName);
    juce::var getAvailableDeviceNames() const;
    juce::String getCurrentAudioDevice() const;
    void setAudioDevice (const juce::String& name);
    juce::var getAvailableOutputChannels() const;
    int getCurrentOutputChannel() const;
    void setOutputChannel (int index);
    juce::var getAvailableBufferSizes() const;
    int getCurrentBufferSize() const;
    void setBufferSize (int newBlockSize);
    juce::var getAvailableSampleRates() const;
    double getCurrentSampleRate() const;
    void setSampleRate (double sampleRate);

private:
    MainController* getMainController() const noexcept;
    GlobalSettingManager* getGlobalSettings() const noexcept;
    juce::AudioDeviceManager* getDeviceManager() const noexcept;
    juce::AudioIODevice* getCurrentDevice() const noexcept;
    bool isOnAudioThread() const noexcept;

    MainController* const mainController;
    GlobalSettingManager* const globalSettings;
    AudioProcessorDriver* const driver;

    JUCE_DECLARE_NON_COPYABLE (Settings)
};

} // namespace ScriptingApi
} // namespace vantor

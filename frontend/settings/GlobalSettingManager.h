#pragma once

// The machine-wide preferences of the plug-in, kept outside any project or
// host state: the disk-streaming mode, the interface scale factor, the MIDI
// channel filter word that a new instance's filter starts with, the
// voice-amount divisor, whether OpenGL drawing is used and whether the
// sample content was found. They live in "GeneralSettings.xml" in the
// product's application-data folder, are read when a plug-in instance is
// created and written when it is destroyed. An instance's own channel
// filter (its host chunk's) never becomes the word: only the settings'
// "MidiChannels" key changes it.
//
// One plug-in object owns exactly one manager: the front-end processor
// derives from AudioProcessorDriver, which derives from this class.
//
// "GeneralSettings.xml" is a UTF-8 XML document with one empty root element
// "GLOBAL_SETTINGS" and these attributes, written in this order:
//   "DISK_MODE"                decimal integer          (default 0)
//   "SCALE_FACTOR"             JUCE's double text       (default 1.0)
//   "VOICE_AMOUNT_MULTIPLIER"  decimal integer          (default 2)
//   "MIDI_CHANNELS"            decimal integer          (default 1)
//   "SAMPLES_FOUND"            1 or 0                   (default false)
//   "OPEN_GL"                  1 or 0                   (default false)
// The reader ignores the root element's name; a missing attribute takes its
// default; values are taken as read (numbers through the checked
// conversions: one that is no number or beyond the range of int takes the
// default), except a scale factor that is not a finite number within the
// normal range of a positive float, which is ignored. The file goes through the checked XML reader: one larger
// than 1 MiB, nested too deeply or no XML counts as missing.
//
// Threads: construction, loading, saving, the setters and the listener
// registration run on the message thread (or the thread on which the host
// creates and destroys the plug-in). The audio thread may read the host
// tempo and the voice-amount multiplier at any time. The script objects set
// the disk mode, the scale factor, the OpenGL flag and the voice-amount
// multiplier from the threads that run scripts: those values are atomic
// (the asynchronous scale-factor notification allocates, so not from an
// audio thread). Scale-factor listeners
// are called on the caller's thread for a synchronous notification and on
// the message thread otherwise.

#include "frontend/settings/VantorSettings.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace vantor
{

class MainController;

namespace VantorSettings
{
class Data;
} // namespace VantorSettings

class GlobalSettingManager
{
public:
    // Told when the interface scale factor changes. Held weakly: a listener
    // that is destroyed without removing itself is skipped.
    class ScaleFactorListener
    {
    public:
        virtual ~ScaleFactorListener();

        virtual void scaleFactorChanged (float newFactor) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (ScaleFactorListener)
    };

    // What loading the settings hands on to the engine. The main controller
    // implements it: the disk mode goes to the sample manager, the channel
    // word to the root chain's MIDI channel filter, and the sample check to
    // the front-end file handler.
    class SettingsTarget
    {
    public:
        virtual ~SettingsTarget() = default;

        // The sample manager's disk mode (1 streams from a slow disk).
        virtual void setDiskMode (int diskMode) = 0;

        // The root chain's MIDI channel filter word.
        virtual void restoreChannelData (int channelData) = 0;

        // The stored settings say that the samples were found last time.
        virtual void setAllSamplesFound() = 0;

        // Checks every sample reference; marks the samples found or reports
        // the missing one.
        virtual void checkAllSampleReferences() = 0;
    };

    // The start values, then "SCALE_FACTOR" (through single precision) and
    // "OPEN_GL" from "DeviceSettings.xml" when that file parses.
    GlobalSettingManager();

    // Saves "GeneralSettings.xml" (saveGeneralSettings); posted scale-factor
    // notifications that have not run yet are dropped.
    virtual ~GlobalSettingManager();

    // "GeneralSettings.xml" in the product's application-data folder (an
    // empty file when the system names no application-data folder).
    static juce::File getGlobalSettingsFile();

    //==========================================================================
    // Where loading hands its values on; null (the start) skips that step.
    // The target must stay alive while loadGeneralSettings may run.
    void setSettingsTarget (SettingsTarget* target) noexcept { settingsTarget = target; }

    // Reads "GeneralSettings.xml". When it is missing or no XML, nothing
    // changes and no sample check runs. Otherwise the disk mode, scale factor
    // (not notified), channel word, voice-amount multiplier and OpenGL flag
    // are taken from it, the disk mode and channel word are handed to the
    // target, and with `checkSamples` the target either marks the samples
    // found ("SAMPLES_FOUND" true) or checks them.
    void loadGeneralSettings (bool checkSamples);

    // Writes "GeneralSettings.xml" from the current values unless the file
    // already holds exactly that text; a failed write is ignored (the file is
    // replaced whole or not at all, through CheckedFileWrite). The process
    // remembers the values it last found in the file with the file's size,
    // inode and change times, when its last change was at least two seconds
    // before: a save of the same values while the file is still that one
    // reads nothing (a closing instance pays one look at the file).
    void saveGeneralSettings() const;

    //==========================================================================
    // Stores a new scale factor and tells the listeners with (float) value:
    // at once for sendNotificationSync, otherwise (any other type, also
    // dontSendNotification) through a call posted to the message thread that
    // does nothing when this manager is gone by then. An equal value, or one
    // that is not a finite number within the normal range of a positive
    // float, changes nothing.
    void setGlobalScaleFactor (double newFactor, juce::NotificationType notification);

    float getGlobalScaleFactor() const noexcept { return (float) scaleFactor.load(); }

    // Adds a weak reference unless one to this listener is present.
    void addScaleFactorListener (ScaleFactorListener* listener);

    // Removes every reference to the listener.
    void removeScaleFactorListener (ScaleFactorListener* listener);

    //==========================================================================
    // 1 switches the samplers into disk mode; any other value switches it off.
    int getDiskMode() const noexcept { return diskMode.load(); }
    void setDiskMode (int newDiskMode) noexcept { diskMode.store (newDiskMode); }

    // What the instance knew about the sample content when it was destroyed;
    // the front-end processor copies the file handler's flag in before the
    // settings are written. Loading does not change it.
    bool areSamplesFound() const noexcept { return samplesFound; }
    void setSamplesFound (bool found) noexcept { samplesFound = found; }

    // The tempo set by the script engine, -1 to follow the host. Not stored.
    double getGlobalBPM() const noexcept { return globalBPM.load (std::memory_order_relaxed); }
    void setGlobalBPM (double bpm) noexcept { globalBPM.store (bpm, std::memory_order_relaxed); }

    // The divisor of the sound generators' voice limits (2, 4, 8; anything
    // else means none).
    int getVoiceAmountMultiplier() const noexcept { return voiceAmountMultiplier.load (std::memory_order_relaxed); }
    void setVoiceAmountMultiplier (int multiplier) noexcept { voiceAmountMultiplier.store (multiplier, std::memory_order_relaxed); }

    // The MIDI channel filter word new instances start with (bit 0 all
    // channels, bits 1 to 16 channels 1 to 16).
    int getChannelData() const noexcept { return channelData; }
    void setChannelData (int newChannelData) noexcept { channelData = newChannelData; }

    // Whether the editor attaches an OpenGL context.
    bool isUsingOpenGL() const noexcept { return useOpenGL.load(); }
    void setUseOpenGL (bool shouldUseOpenGL) noexcept { useOpenGL.store (shouldUseOpenGL); }

    //==========================================================================
    // The engine's named settings (VantorSettings.h): a new object for the
    // controller replaces (and deletes) the previous one. Null until the
    // front end made one.
    void createSettingsData (MainController* mc);
    VantorSettings::Data* getSettingsObject() const noexcept { return settingsData.get(); }

private:
    void sendScaleFactorChange (float newFactor);

    std::atomic<int> diskMode { 0 };
    bool samplesFound = false;
    std::atomic<double> globalBPM { -1.0 };
    std::atomic<int> voiceAmountMultiplier { 2 };
    int channelData = 1;
    std::atomic<bool> useOpenGL { false };
    std::unique_ptr<VantorSettings::Data> settingsData;
    std::atomic<double> scaleFactor { 1.0 };

    juce::Array<juce::WeakReference<ScaleFactorListener>> scaleFactorListeners;
    SettingsTarget* settingsTarget = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GlobalSettingManager)
    JUCE_DECLARE_NON_COPYABLE (GlobalSettingManager)
};

} // namespace vantor

#pragma once

// The audio-device part of the plug-in object, on top of the global
// settings: a device manager and the player that plays the plug-in object
// through it, both absent inside a host (the audio device belongs to the
// host; only a standalone wrapper sets them). "DeviceSettings.xml" in the
// product's application-data folder holds the device manager's own state
// element ("DEVICESETUP"); it is written when the object ends and only when a
// device manager holds explicitly chosen settings, so the plug-in never
// writes it. It is read through the checked XML reader: a file that is too
// large, nested too deeply or no XML counts as missing.
//
// The device operations and lists live here once: the settings data
// (VantorSettings.h) and the script "Settings" object use them. Without a
// device manager every operation does nothing and every query answers its
// empty value. MIDI inputs are found and switched through the platform's
// MIDI input seam (platform/midi/MidiInputSeam.h).
//
// Threads: message thread (construction, destruction, settings views, the
// device operations); the free list functions on any thread that may ask
// the device.

#include "frontend/settings/GlobalSettingManager.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

namespace vantor
{

class AudioProcessorDriver : public GlobalSettingManager
{
public:
    AudioProcessorDriver() = default;

    // Saves the device settings (see saveDeviceSettings), then forgets the
    // device manager and player; the settings part then writes
    // "GeneralSettings.xml".
    ~AudioProcessorDriver() override;

    // The largest "DeviceSettings.xml" read.
    static constexpr size_t maxDeviceSettingsBytes = 1u << 20;

    // "DeviceSettings.xml" in the product's application-data folder (an empty
    // file when the system names no application-data folder).
    static juce::File getDeviceSettingsFile();

    // The root element of "DeviceSettings.xml", or null when the file is
    // missing, too large, too deeply nested or not XML.
    static std::unique_ptr<juce::XmlElement> getSettings();

    // Opens the audio device: from a "DEVICESETUP" element (0 inputs, 2
    // outputs, the default device when the stored one fails), else, or when
    // that leaves an error or no device, the default device; each step is
    // logged to the debug logger ("Audio Driver Default Initialisation",
    // "Error initialising with stored settings: ...", "Error initialising
    // with default settings: ..."). Then the player plays this plug-in
    // object, as audio callback and MIDI input callback of all devices.
    // Nothing without a device manager and player.
    void initialiseAudioDriver (const juce::XmlElement* deviceData);

    // Writes the device manager's explicitly chosen settings to
    // "DeviceSettings.xml"; without a device manager or such settings the
    // file is left as it is.
    void saveDeviceSettings() const;

    // Opens the default devices again (an error is ignored) and enables the
    // MIDI inputs that were enabled before, up to the highest one, disabling
    // the others below it.
    void resetToDefault();

    // Bit i set when the i-th MIDI input of the system is enabled; empty
    // without a device manager.
    juce::BigInteger getMidiInputState() const;

    // Every MIDI input i with a name is enabled when bit i is set and
    // disabled otherwise.
    void setMidiInputState (const juce::BigInteger& state);

    // The rate and block size of the processor the player plays (0 without
    // player or processor).
    double getCurrentSampleRate() const;
    int getCurrentBufferSize() const;

    //==========================================================================
    // Each changes one part of the device setup, as the user's chosen setup;
    // a setup the device refuses stays as the device manager reports it.
    void setAudioDeviceType (const juce::String& typeName);
    void setOutputDevice (const juce::String& deviceName);
    void setCurrentBufferSize (int samples);
    void setCurrentSampleRate (double rate);

    // The system's MIDI input of that name is enabled or disabled; nothing
    // for an empty or unknown name.
    void toggleMidiInput (const juce::String& deviceName, bool enabled);
    bool isMidiInputEnabled (const juce::String& deviceName) const;

    // Sends the device's output to the stereo pair `pairIndex` (channels
    // 2 * pairIndex and 2 * pairIndex + 1) and applies it as the chosen
    // setup; the device manager's error text is ignored. A null manager, a
    // negative index, one whose channel number would overflow, or a pair
    // beyond the outputs of the open device leaves the device as it is.
    static void setOutputChannelPair (juce::AudioDeviceManager* manager, int pairIndex);

    // Not owned; null inside a host.
    juce::AudioDeviceManager* deviceManager = nullptr;
    juce::AudioProcessorPlayer* player = nullptr;

private:
    void applySetup (const std::function<void (juce::AudioDeviceManager::AudioDeviceSetup&)>& change);
    void logMessage (const juce::String& text);

    JUCE_DECLARE_NON_COPYABLE (AudioProcessorDriver)
};

//==============================================================================
// The display name of an output pair: the first name, " + ", then the second
// name without the longest beginning both share (shorter than the first
// name, cut back to end at a blank), each trimmed: "Speakers L", "Speakers R"
// give "Speakers L + R", "Left", "Right" "Left + Right".
juce::String createChannelPairName (const juce::String& first, const juce::String& second);

// The device's output channels two by two as pair names, an odd last one by
// its own name; empty for a null device.
juce::StringArray getChannelPairs (juce::AudioIODevice* device);

// The name of the pair that holds the highest active output channel a (pair
// a / 2); empty for a null device or one without an active output.
juce::String getCurrentOutputName (juce::AudioIODevice* device);

// The device's rates among 44100, 48000, 88200, 96000, 176400 and 192000, in
// that order; empty for a null device.
juce::Array<double> getUsableSampleRates (juce::AudioIODevice* device);

// The device's buffer sizes: of more than 7, only those of 64, 128, 256, 512
// and 1024 it offers when there are at least three of them; then its
// current and default size added when missing, sorted ascending. Empty for
// a null device.
juce::Array<int> getUsableBufferSizes (juce::AudioIODevice* device);

} // namespace vantor

#pragma once

// The audio-device part of the plug-in object, on top of the global
// settings: a device manager and its audio callback, both absent inside a
// host (the audio device belongs to the host; only a standalone wrapper sets
// them). "DeviceSettings.xml" in the product's application-data folder holds
// the device manager's own state element ("DEVICESETUP"); it is written when
// the object ends and only when a device manager holds explicitly chosen
// settings, so the plug-in never writes it.
//
// Threads: message thread (construction, destruction, settings views).

#include "frontend/settings/GlobalSettingManager.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace vantor
{

class AudioProcessorDriver : public GlobalSettingManager
{
public:
    AudioProcessorDriver() = default;

    // Saves the device settings (see saveDeviceSettings), then forgets the
    // device manager and callback; the settings part then writes
    // "GeneralSettings.xml".
    ~AudioProcessorDriver() override;

    // "DeviceSettings.xml" in the product's application-data folder (an empty
    // file when the system names no application-data folder).
    static juce::File getDeviceSettingsFile();

    // The root element of "DeviceSettings.xml", or null when the file is
    // missing or not XML.
    static std::unique_ptr<juce::XmlElement> getSettings();

    // Writes the device manager's explicitly chosen settings to
    // "DeviceSettings.xml"; without a device manager or such settings the
    // file is left as it is.
    void saveDeviceSettings() const;

    // Sends the device's output to the stereo pair `pairIndex` (channels
    // 2 * pairIndex and 2 * pairIndex + 1) and applies it as the chosen
    // setup; the device manager's error text is ignored. A null manager, a
    // negative index, one whose channel number would overflow, or a pair
    // beyond the outputs of the open device leaves the device as it is.
    static void setOutputChannelPair (juce::AudioDeviceManager* manager, int pairIndex);

    // Not owned; null inside a host.
    juce::AudioDeviceManager* deviceManager = nullptr;
    juce::AudioIODeviceCallback* callback = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE (AudioProcessorDriver)
};

} // namespace vantor

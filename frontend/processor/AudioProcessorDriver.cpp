#include "frontend/processor/AudioProcessorDriver.h"

#include "core/files/FrontendHandler.h"

#include <limits>

namespace vantor
{

AudioProcessorDriver::~AudioProcessorDriver()
{
    saveDeviceSettings();

    deviceManager = nullptr;
    callback = nullptr;
}

juce::File AudioProcessorDriver::getDeviceSettingsFile()
{
    const auto folder = FrontendHandler::getAppDataDirectory();
    return folder == juce::File() ? juce::File() : folder.getChildFile ("DeviceSettings.xml");
}

std::unique_ptr<juce::XmlElement> AudioProcessorDriver::getSettings()
{
    const auto file = getDeviceSettingsFile();

    if (! file.existsAsFile())
        return {};

    return juce::parseXML (file);
}

void AudioProcessorDriver::saveDeviceSettings() const
{
    if (deviceManager == nullptr)
        return;

    const auto file = getDeviceSettingsFile();

    if (file == juce::File())
        return;

    if (auto state = deviceManager->createStateXml())
        state->writeTo (file);
}

void AudioProcessorDriver::setOutputChannelPair (juce::AudioDeviceManager* manager, int pairIndex)
{
    if (manager == nullptr || pairIndex < 0 || pairIndex > (std::numeric_limits<int>::max() - 1) / 2)
        return;

    // A pair that the open device does not have would only make a huge
    // channel set and an empty output.
    if (auto* device = manager->getCurrentAudioDevice())
        if (2 * pairIndex >= device->getOutputChannelNames().size())
            return;

    auto setup = manager->getAudioDeviceSetup();
    setup.outputChannels.clear();
    setup.outputChannels.setBit (2 * pairIndex, true);
    setup.outputChannels.setBit (2 * pairIndex + 1, true);
    setup.useDefaultOutputChannels = false;

    manager->setAudioDeviceSetup (setup, true);
}

} // namespace vantor

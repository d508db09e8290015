/*
 * Puts JUCE's device selector above a row with two buttons and passes the user's choice to the
 * driver. The selector acts on the driver's own device manager, so "Apply" takes the setup from
 * that manager and not from the selector.
 */
#include "frontend/processor/AudioDeviceDialog.h"

namespace vantor
{

AudioDeviceDialog::AudioDeviceDialog (AudioProcessorDriver& d) : driver (d)
{
    if (driver.deviceManager != nullptr)
    {
        // No inputs, exactly two outputs shown as a stereo pair, MIDI inputs listed, MIDI outputs
        // not, advanced options visible.
        selector = std::make_unique<juce::AudioDeviceSelectorComponent> (*driver.deviceManager, 0, 0, 2, 2, true, false,
                                                                          true, false);
        addAndMakeVisible (*selector);
    }

    for (auto* b : { &applyButton, &cancelButton })
    {
        b->addListener (this);
        addAndMakeVisible (*b);
    }
}

AudioDeviceDialog::~AudioDeviceDialog() = default;

void AudioDeviceDialog::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    if (selector != nullptr)
        selector->setBounds (0, 0, w, juce::jmax (0, h - 36));

    applyButton.setBounds (20, h - 36, 200, 32);
    cancelButton.setBounds (w - 100, h - 36, 80, 32);
}

void AudioDeviceDialog::buttonClicked (juce::Button* b)
{
    if (b == &applyButton)
    {
        driver.saveDeviceSettings();

        // Stays null when the manager holds no explicitly chosen setup; the driver then opens the
        // default device.
        std::unique_ptr<juce::XmlElement> chosen;

        if (driver.deviceManager != nullptr)
            chosen = driver.deviceManager->createStateXml();

        driver.initialiseAudioDriver (chosen.get());
    }
    else if (b == &cancelButton && onClose)
    {
        onClose();
    }
}

} // namespace vantor

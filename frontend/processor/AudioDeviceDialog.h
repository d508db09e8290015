#pragma once

// AudioDeviceDialog: a device selector over the driver's device manager
// with an "Apply" button on the left (it saves the device settings and opens
// the device again from the chosen setup) and a "Cancel" button on the
// right (it calls onClose, which its creator sets). Without a device manager
// (always inside a host) the dialog has no selector and "Apply" changes
// nothing.
//
// Threads: the message thread.

#include "frontend/processor/AudioProcessorDriver.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>

namespace vantor
{

class AudioDeviceDialog : public juce::Component,
                          public juce::Button::Listener
{
public:
    explicit AudioDeviceDialog (AudioProcessorDriver& driver);
    ~AudioDeviceDialog() override;

    // The selector fills the dialog above a 36-pixel row holding "Apply"
    // (20, h - 36, 200, 32) and "Cancel" (w - 100, h - 36, 80, 32).
    void resized() override;
    void buttonClicked (juce::Button* b) override;

    // Null without a device manager.
    juce::AudioDeviceSelectorComponent* getSelector() const noexcept { return selector.get(); }
    juce::TextButton& getApplyButton() noexcept { return applyButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

    std::function<void()> onClose;

private:
    AudioProcessorDriver& driver;
    std::unique_ptr<juce::AudioDeviceSelectorComponent> selector;
    juce::TextButton applyButton { "Apply" }, cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDeviceDialog)
};

} // namespace vantor

#include "platform/midi/MidiInputSeam.h"

#include <atomic>

namespace vantor::platform
{

namespace
{

class SystemMidiInputs : public MidiInputs
{
public:
    juce::Array<juce::MidiDeviceInfo> getAvailableDevices() override { return juce::MidiInput::getAvailableDevices(); }

    bool isEnabled (juce::AudioDeviceManager& manager, const juce::String& identifier) override
    {
        return manager.isMidiInputDeviceEnabled (identifier);
    }

    void setEnabled (juce::AudioDeviceManager& manager, const juce::String& identifier, bool enabled) override
    {
        manager.setMidiInputDeviceEnabled (identifier, enabled);
    }
};

std::atomic<MidiInputs*> currentOverride { nullptr };

MidiInputs& current()
{
    static SystemMidiInputs system;
    auto* o = currentOverride.load();
    return o != nullptr ? *o : system;
}

} // namespace

juce::Array<juce::MidiDeviceInfo> getMidiInputDevices()
{
    return current().getAvailableDevices();
}

bool isMidiInputEnabled (juce::AudioDeviceManager& manager, const juce::String& identifier)
{
    return current().isEnabled (manager, identifier);
}

void setMidiInputEnabled (juce::AudioDeviceManager& manager, const juce::String& identifier, bool enabled)
{
    current().setEnabled (manager, identifier, enabled);
}

ScopedMidiInputs::ScopedMidiInputs (MidiInputs& inputs)
    : previous (currentOverride.exchange (&inputs))
{
}

ScopedMidiInputs::~ScopedMidiInputs()
{
    currentOverride.store (previous);
}

} // namespace vantor::platform

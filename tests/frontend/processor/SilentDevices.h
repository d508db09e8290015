#pragma once

// Audio devices of our own for tests (no hardware): silent devices whose
// channels, rates and sizes a test sets, two device types, a device manager
// that knows only them, and MIDI inputs put in place through the platform's
// seam with their switches recorded.
//
// Threads: the test's thread (the message thread); the devices run no thread.

#include "platform/midi/MidiInputSeam.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <map>

namespace vantor::test
{

// A device that never runs a thread: its channels, rates and sizes are the
// test's; open() takes what the device manager asks for.
class SilentDevice : public juce::AudioIODevice
{
public:
    explicit SilentDevice (const juce::String& name, const juce::String& type = "Silent")
        : juce::AudioIODevice (name, type) {}

    juce::StringArray getOutputChannelNames() override { return outputs; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return rates; }
    juce::Array<int> getAvailableBufferSizes() override { return sizes; }
    int getDefaultBufferSize() override { return defaultSize; }

    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputChannels, double rate, int size) override
    {
        activeOutputs = outputChannels;
        currentRate = rate;
        currentSize = size;
        opened = true;
        return {};
    }

    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* c) override { callback = c; }
    void stop() override { callback = nullptr; }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return currentSize; }
    double getCurrentSampleRate() override { return currentRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    juce::StringArray outputs { "Out 1", "Out 2", "Out 3", "Out 4", "Out 5", "Out 6" };
    juce::Array<double> rates { 44100.0, 48000.0 };
    juce::Array<int> sizes { 256, 512 };
    int defaultSize = 512, currentSize = 512;
    double currentRate = 44100.0;
    juce::BigInteger activeOutputs;

private:
    bool opened = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};

class SilentDeviceType : public juce::AudioIODeviceType
{
public:
    SilentDeviceType (const juce::String& name, juce::StringArray deviceNames)
        : juce::AudioIODeviceType (name), devices (std::move (deviceNames)) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override { return wantInputNames ? juce::StringArray() : devices; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool asInput) const override
    {
        return d != nullptr && ! asInput ? devices.indexOf (d->getName()) : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        return devices.contains (outputName) ? new SilentDevice (outputName, getTypeName()) : nullptr;
    }

private:
    juce::StringArray devices;
};

// A device manager that knows two silent types: "Silent" with two devices
// and "Quiet" with one; it starts on "Silent Device".
class SilentDeviceManager : public juce::AudioDeviceManager
{
public:
    SilentDeviceManager()
    {
        getAvailableDeviceTypes(); // creates the device types
        setCurrentAudioDeviceType ("Silent", false);

        auto setup = getAudioDeviceSetup();
        setup.outputDeviceName = "Silent Device";
        setup.useDefaultOutputChannels = true;
        setAudioDeviceSetup (setup, true);
    }

    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        types.add (new SilentDeviceType ("Silent", { "Silent Device", "Second Device" }));
        types.add (new SilentDeviceType ("Quiet", { "Quiet Device" }));
    }

    juce::BigInteger outputs() const { return getAudioDeviceSetup().outputChannels; }
};

// Three MIDI inputs of our own; the device manager's switches are recorded.
class TestMidiInputs : public platform::MidiInputs
{
public:
    juce::Array<juce::MidiDeviceInfo> getAvailableDevices() override
    {
        return { juce::MidiDeviceInfo ("In A", "id-a"), juce::MidiDeviceInfo ("In B", "id-b"), juce::MidiDeviceInfo ("In C", "id-c") };
    }

    bool isEnabled (juce::AudioDeviceManager&, const juce::String& identifier) override { return enabled[identifier]; }

    void setEnabled (juce::AudioDeviceManager&, const juce::String& identifier, bool shouldBeEnabled) override
    {
        calls.add (identifier + (shouldBeEnabled ? " on" : " off"));
        enabled[identifier] = shouldBeEnabled;
    }

    std::map<juce::String, bool> enabled;
    juce::StringArray calls;
};

} // namespace vantor::test

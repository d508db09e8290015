#include "frontend/processor/AudioProcessorDriver.h"
#include "tests/platform/folders/FolderTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vantor;
using vantor::test::FreshMachine;

namespace
{

// A device with six outputs that never runs a thread: enough for the device
// manager to open, close and remember setups.
class SilentDevice : public juce::AudioIODevice
{
public:
    SilentDevice() : juce::AudioIODevice ("Silent Device", "Silent") {}

    juce::StringArray getOutputChannelNames() override { return { "Out 1", "Out 2", "Out 3", "Out 4", "Out 5", "Out 6" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 512 }; }
    int getDefaultBufferSize() override { return 512; }

    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double, int) override
    {
        activeOutputs = outputs;
        opened = true;
        return {};
    }

    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* c) override { callback = c; }
    void stop() override { callback = nullptr; }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return 44100.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    juce::BigInteger activeOutputs;
    bool opened = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};

class SilentDeviceType : public juce::AudioIODeviceType
{
public:
    SilentDeviceType() : juce::AudioIODeviceType ("Silent") {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override { return wantInputNames ? juce::StringArray() : juce::StringArray ("Silent Device"); }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool asInput) const override { return d != nullptr && ! asInput ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        return outputName == "Silent Device" ? new SilentDevice() : nullptr;
    }
};

// A device manager that knows only the silent device.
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
        types.add (new SilentDeviceType());
    }

    juce::BigInteger outputs() const { return getAudioDeviceSetup().outputChannels; }
};

juce::String bitsOf (const juce::BigInteger& bits)
{
    return bits.toString (2);
}

} // namespace

TEST (AudioProcessorDriver, InsideAHostNoDeviceSettingsAreWritten)
{
    FreshMachine machine;
    const auto deviceFile = machine.appData().getChildFile ("DeviceSettings.xml");
    machine.appData().createDirectory();
    deviceFile.replaceWithText ("<DEVICESETUP deviceType=\"ALSA\"/>");

    {
        AudioProcessorDriver driver;
        EXPECT_EQ (driver.deviceManager, nullptr);
        EXPECT_EQ (driver.callback, nullptr);
        EXPECT_EQ (AudioProcessorDriver::getDeviceSettingsFile(), deviceFile);
        ASSERT_NE (AudioProcessorDriver::getSettings(), nullptr);
        EXPECT_EQ (AudioProcessorDriver::getSettings()->getStringAttribute ("deviceType"), "ALSA");
    }

    EXPECT_EQ (deviceFile.loadFileAsString(), "<DEVICESETUP deviceType=\"ALSA\"/>") << "kept as it was";
    EXPECT_TRUE (machine.appData().getChildFile ("GeneralSettings.xml").existsAsFile()) << "the settings part still writes its file";

    deviceFile.replaceWithText ("no xml");
    EXPECT_EQ (AudioProcessorDriver::getSettings(), nullptr);
    deviceFile.deleteFile();
    EXPECT_EQ (AudioProcessorDriver::getSettings(), nullptr);
}

TEST (AudioProcessorDriver, AStandaloneDeviceManagerStoresItsChosenSetup)
{
    FreshMachine machine;
    SilentDeviceManager devices;
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);

    {
        AudioProcessorDriver driver;
        driver.deviceManager = &devices;
    }

    const auto stored = AudioProcessorDriver::getSettings();
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getTagName(), "DEVICESETUP");
    EXPECT_EQ (stored->getStringAttribute ("audioOutputDeviceName"), "Silent Device");
}

TEST (AudioProcessorDriver, OutputChannelPairs)
{
    SilentDeviceManager devices;
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);

    struct Case
    {
        int pairIndex;
        const char* expectedBits; // after starting from pair 0
    };

    const Case cases[] = {
        { 1, "1100" },
        { 2, "110000" },
        { 0, "11" },
        { 3, "11" },  // the device has only three pairs
        { -1, "11" },
        { std::numeric_limits<int>::max() / 2, "11" },
        { std::numeric_limits<int>::max(), "11" },
    };

    for (const auto& c : cases)
    {
        AudioProcessorDriver::setOutputChannelPair (&devices, 0);
        AudioProcessorDriver::setOutputChannelPair (&devices, c.pairIndex);

        EXPECT_EQ (bitsOf (devices.outputs()), c.expectedBits) << c.pairIndex;
        EXPECT_FALSE (devices.getAudioDeviceSetup().useDefaultOutputChannels) << c.pairIndex;
        EXPECT_EQ (bitsOf (devices.getCurrentAudioDevice()->getActiveOutputChannels()), c.expectedBits) << c.pairIndex;
    }

    AudioProcessorDriver::setOutputChannelPair (nullptr, 1); // nothing to change, no crash
}

// The device part of the plug-in object with device types of our own (no
// hardware): the stored setup, the output pair, the device lists and names,
// the opening of the device with its log texts, the return to the default
// device with the MIDI inputs kept, and the setters.

#include "frontend/processor/AudioProcessorDriver.h"
#include "frontend/processor/FrontendProcessor.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/frontend/processor/SilentDevices.h"
#include "tests/platform/folders/FolderTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

using namespace vantor;
using vantor::test::FreshMachine;
using vantor::test::SilentDevice;
using vantor::test::SilentDeviceManager;
using vantor::test::TestMidiInputs;

namespace
{

juce::String bitsOf (const juce::BigInteger& bits)
{
    return bits.toString (2);
}

} // namespace

TEST (AudioProcessorDriver, InsideAHostNoDeviceSettingsAreWrittenAndDamagedOnesAreNotRead)
{
    FreshMachine machine;
    const auto deviceFile = machine.appData().getChildFile ("DeviceSettings.xml");
    machine.appData().createDirectory();
    deviceFile.replaceWithText ("<DEVICESETUP deviceType=\"ALSA\"/>");

    {
        AudioProcessorDriver driver;
        EXPECT_EQ (driver.deviceManager, nullptr);
        EXPECT_EQ (driver.player, nullptr);
        EXPECT_EQ (AudioProcessorDriver::getDeviceSettingsFile(), deviceFile);
        ASSERT_NE (AudioProcessorDriver::getSettings(), nullptr);
        EXPECT_EQ (AudioProcessorDriver::getSettings()->getStringAttribute ("deviceType"), "ALSA");

        // Without a device manager every operation is inert.
        driver.initialiseAudioDriver (AudioProcessorDriver::getSettings().get());
        driver.resetToDefault();
        driver.setAudioDeviceType ("Silent");
        driver.setOutputDevice ("Silent Device");
        driver.setCurrentBufferSize (256);
        driver.setCurrentSampleRate (48000.0);
        driver.toggleMidiInput ("In A", true);
        driver.setMidiInputState (juce::BigInteger (7));
        EXPECT_TRUE (driver.getMidiInputState().isZero());
        EXPECT_FALSE (driver.isMidiInputEnabled ("In A"));
        EXPECT_EQ (driver.getCurrentSampleRate(), 0.0);
        EXPECT_EQ (driver.getCurrentBufferSize(), 0);
    }

    EXPECT_EQ (deviceFile.loadFileAsString(), "<DEVICESETUP deviceType=\"ALSA\"/>") << "kept as it was";
    EXPECT_TRUE (machine.appData().getChildFile ("GeneralSettings.xml").existsAsFile()) << "the settings part still writes its file";

    // Damaged files count as missing: no XML, cut short, nested too deeply,
    // larger than the bound.
    juce::String deep;
    for (int i = 0; i < 300; ++i)
        deep << "<a>";
    for (int i = 0; i < 300; ++i)
        deep << "</a>";

    for (const auto& text : { juce::String ("no xml"), juce::String ("<DEVICESETUP deviceType=\"AL"), deep })
    {
        deviceFile.replaceWithText (text);
        EXPECT_EQ (AudioProcessorDriver::getSettings(), nullptr) << text.substring (0, 40);
    }

    {
        juce::FileOutputStream out (deviceFile);
        out.setPosition (0);
        out.truncate();
        out.writeText ("<DEVICESETUP deviceType=\"ALSA\"/>", false, false, nullptr);
        out.writeRepeatedByte (' ', AudioProcessorDriver::maxDeviceSettingsBytes);
    }

    EXPECT_EQ (AudioProcessorDriver::getSettings(), nullptr) << "larger than the bound";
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

//==============================================================================
TEST (AudioDeviceLists, PairNamesOutputNamesRatesAndSizes)
{
    struct NameCase
    {
        const char* first;
        const char* second;
        const char* pair;
    };

    const NameCase names[] = {
        { "Speakers L", "Speakers R", "Speakers L + R" },
        { "Output 1", "Output 2", "Output 1 + 2" },
        { "Left", "Right", "Left + Right" },
        { "Main Out L", "Main Out R", "Main Out L + R" },
        { "Speaker", "Speaker", "Speaker + Speaker" }, // the common part is never the whole first name
        { " Out 1 ", "Out 2 ", "Out 1 + Out 2" }, // no common beginning; both trimmed
        { "", "", " + " },
    };

    for (const auto& c : names)
        EXPECT_EQ (createChannelPairName (c.first, c.second), c.pair) << c.first << " / " << c.second;

    SilentDevice device ("Lists");
    device.outputs = { "Out 1", "Out 2", "Out 3" };
    EXPECT_EQ (getChannelPairs (&device), juce::StringArray ({ "Out 1 + 2", "Out 3" }));

    // The active output's pair: the highest active channel a is in pair a / 2.
    struct ActiveCase
    {
        int bits;
        const char* name;
    };

    const ActiveCase active[] = {
        { 0b001, "Out 1 + 2" }, // channel 0 alone
        { 0b011, "Out 1 + 2" },
        { 0b010, "Out 1 + 2" },
        { 0b100, "Out 3" },     // channel 2 alone
        { 0b111, "Out 3" },
        { 0b1000, "Out 3" },    // the pair of a fourth channel the names lack
        { 0b10000, "" },        // beyond the device's pairs
        { 0, "" },
    };

    for (const auto& c : active)
    {
        device.activeOutputs = juce::BigInteger (c.bits);
        EXPECT_EQ (getCurrentOutputName (&device), c.name) << c.bits;
    }

    // Rates: only the standard ones, in their order.
    struct RateCase
    {
        juce::Array<double> offered;
        juce::Array<double> usable;
    };

    const RateCase rates[] = {
        { { 22050.0, 32000.0 }, {} },
        { { 22050.0, 192000.0, 48000.0, 44100.0, 32000.0 }, { 44100.0, 48000.0, 192000.0 } },
        { { 96000.0, 88200.0, 176400.0 }, { 88200.0, 96000.0, 176400.0 } },
    };

    for (const auto& c : rates)
    {
        device.rates = c.offered;
        EXPECT_EQ (getUsableSampleRates (&device), c.usable);
    }

    // Sizes: of more than seven only the standard ones (when at least three),
    // plus the current and the default size, sorted.
    juce::Array<int> steps;
    for (int size = 16; size <= 2048; size += 16)
        steps.add (size);

    struct SizeCase
    {
        juce::Array<int> offered;
        int current, defaultSize;
        juce::Array<int> usable;
    };

    const SizeCase sizes[] = {
        { steps, 64, 64, { 64, 128, 256, 512, 1024 } },
        { steps, 480, 96, { 64, 96, 128, 256, 480, 512, 1024 } },
        { { 32, 48, 64, 96, 128, 160, 192, 224 }, 64, 64, { 32, 48, 64, 96, 128, 160, 192, 224 } },
        { { 32, 48, 64, 96, 128, 160, 192, 224 }, 100, 300, { 32, 48, 64, 96, 100, 128, 160, 192, 224, 300 } },
        { { 300, 100, 200 }, 200, 150, { 100, 150, 200, 300 } },
        { {}, 512, 512, { 512 } },
    };

    for (const auto& c : sizes)
    {
        device.sizes = c.offered;
        device.currentSize = c.current;
        device.defaultSize = c.defaultSize;
        EXPECT_EQ (getUsableBufferSizes (&device), c.usable) << c.offered.size() << " sizes, current " << c.current;
    }

    EXPECT_TRUE (getChannelPairs (nullptr).isEmpty());
    EXPECT_EQ (getCurrentOutputName (nullptr), "");
    EXPECT_TRUE (getUsableSampleRates (nullptr).isEmpty());
    EXPECT_TRUE (getUsableBufferSizes (nullptr).isEmpty());
}

//==============================================================================
// The plug-in object played through a silent device manager, as the
// standalone wrapper would: the log texts of the opening, the return to the
// default device and the setters.
class DriverWithDevices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = test::createProcessor();
        processor->deviceManager = &devices;
        processor->player = &player;
    }

    void TearDown() override
    {
        devices.removeAudioCallback (&player);
        devices.removeMidiInputDeviceCallback ({}, &player);
        player.setProcessor (nullptr);
        processor.reset();
    }

    // How often each text was logged by `f` (the debug logger's run, flushed).
    std::map<juce::String, int> logsOf (const std::function<void()>& f)
    {
        auto& logger = processor->getDebugLogger();
        logger.startLogging();
        logger.timerCallback();
        const auto before = logger.getCurrentLogFile().loadFileAsString();

        f();

        logger.timerCallback();
        const auto log = logger.getCurrentLogFile().loadFileAsString().substring (before.length());
        logger.stopLogging();

        std::map<juce::String, int> counts;

        for (const auto* text : { "Audio Driver Default Initialisation", "Error initialising with stored settings: ",
                                  "Error initialising with default settings: " })
        {
            int n = 0;
            for (int i = log.indexOf (text); i >= 0; i = log.indexOf (i + 1, text))
                ++n;
            counts[text] = n;
        }

        return counts;
    }

    FreshMachine machine;
    SilentDeviceManager devices;
    juce::AudioProcessorPlayer player;
    std::unique_ptr<FrontendProcessor> processor;
};

TEST_F (DriverWithDevices, OpeningLogsItsStepsAndPlaysTheProcessor)
{
    struct Case
    {
        const char* name;
        const char* xml; // null: no stored settings
        int defaults, storedErrors;
        const char* device;
    };

    const Case cases[] = {
        { "no stored settings", nullptr, 1, 0, "Silent Device" },
        { "another root", "<GLOBAL_SETTINGS SCALE_FACTOR=\"1.0\"/>", 1, 0, "Silent Device" },
        { "a stored device that opens", "<DEVICESETUP deviceType=\"Quiet\" audioOutputDeviceName=\"Quiet Device\"/>", 0, 0, "Quiet Device" },
        // The stored setup names no device (the one it had is gone): the
        // stored attempt leaves none, so the default is opened.
        { "a stored setup without its device", "<DEVICESETUP deviceType=\"Quiet\" audioOutputDeviceName=\"\" audioInputDeviceName=\"\"/>", 1, 1, "Quiet Device" },
        // A device the type no longer lists: the device manager falls back
        // to the default device itself and reports no error.
        { "a stored device the type no longer lists", "<DEVICESETUP deviceType=\"Silent\" audioOutputDeviceName=\"Gone Device\"/>", 0, 0, "Silent Device" },
    };

    for (const auto& c : cases)
    {
        devices.closeAudioDevice();
        const auto xml = c.xml != nullptr ? juce::parseXML (c.xml) : nullptr;

        const auto logs = logsOf ([&] { processor->initialiseAudioDriver (xml.get()); });

        EXPECT_EQ (logs.at ("Audio Driver Default Initialisation"), c.defaults) << c.name;
        EXPECT_EQ (logs.at ("Error initialising with stored settings: "), c.storedErrors) << c.name;
        EXPECT_EQ (logs.at ("Error initialising with default settings: "), 0) << c.name;

        ASSERT_NE (devices.getCurrentAudioDevice(), nullptr) << c.name;
        EXPECT_EQ (devices.getCurrentAudioDevice()->getName(), c.device) << c.name;
        EXPECT_EQ (player.getCurrentProcessor(), processor.get()) << c.name;
        EXPECT_EQ (processor->getCurrentSampleRate(), 44100.0) << c.name;
        EXPECT_EQ (processor->getCurrentBufferSize(), 512) << c.name;
    }
}

TEST_F (DriverWithDevices, TheSettersChangeTheDeviceAndTheResetKeepsTheMidiInputs)
{
    TestMidiInputs midi;
    const platform::ScopedMidiInputs midiScope (midi);
    processor->initialiseAudioDriver (nullptr);

    auto* device = dynamic_cast<SilentDevice*> (devices.getCurrentAudioDevice());
    ASSERT_NE (device, nullptr);

    processor->setCurrentSampleRate (48000.0);
    processor->setCurrentBufferSize (256);
    device = dynamic_cast<SilentDevice*> (devices.getCurrentAudioDevice());
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 256);
    EXPECT_EQ (devices.getAudioDeviceSetup().sampleRate, 48000.0);
    EXPECT_EQ (devices.getAudioDeviceSetup().bufferSize, 256);

    processor->setOutputDevice ("Second Device");
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (devices.getCurrentAudioDevice()->getName(), "Second Device");

    processor->setAudioDeviceType ("Quiet");
    EXPECT_EQ (devices.getCurrentAudioDeviceType(), "Quiet");
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (devices.getCurrentAudioDevice()->getName(), "Quiet Device");

    // MIDI inputs by name; an empty or unknown name changes nothing.
    processor->toggleMidiInput ("", true);
    processor->toggleMidiInput ("No Such Input", true);
    EXPECT_TRUE (midi.calls.isEmpty()) << midi.calls.joinIntoString (", ");

    processor->toggleMidiInput ("In A", true);
    processor->toggleMidiInput ("In C", true);
    EXPECT_EQ (midi.calls, juce::StringArray ({ "id-a on", "id-c on" }));
    EXPECT_TRUE (processor->isMidiInputEnabled ("In C"));
    EXPECT_FALSE (processor->isMidiInputEnabled ("In B"));
    EXPECT_EQ (bitsOf (processor->getMidiInputState()), "101");

    // The reset opens the default device and switches inputs 0 to 2 again:
    // 0 and 2 on, 1 off.
    midi.calls.clear();
    midi.enabled["id-b"] = false;
    processor->resetToDefault();
    EXPECT_EQ (midi.calls, juce::StringArray ({ "id-a on", "id-b off", "id-c on" }));
    EXPECT_EQ (bitsOf (processor->getMidiInputState()), "101");
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);

    // A stored state: every named input follows its bit.
    midi.calls.clear();
    processor->setMidiInputState (juce::BigInteger (0b010));
    EXPECT_EQ (midi.calls, juce::StringArray ({ "id-a off", "id-b on", "id-c off" }));
}

// The "MidiInput" setting is a bit set over the MIDI inputs: a negative
// stored number is its bits (-1 enables every input), never its magnitude.
TEST_F (DriverWithDevices, TheMidiInputSettingSwitchesTheInputsOfItsBits)
{
    TestMidiInputs midi;
    const platform::ScopedMidiInputs midiScope (midi);
    processor->initialiseAudioDriver (nullptr);
    auto& settings = *processor->getSettingsObject();

    const std::pair<juce::var, const char*> cases[] = {
        { (juce::int64) 0b101, "id-a on, id-b off, id-c on" },
        { (juce::int64) -1, "id-a on, id-b on, id-c on" },
        { (juce::int64) -2, "id-a off, id-b on, id-c on" },
        { std::numeric_limits<juce::int64>::min(), "id-a off, id-b off, id-c off" },
        { "-9223372036854775808", "id-a off, id-b off, id-c off" },
        { "no number", "id-a off, id-b off, id-c off" },
    };

    for (const auto& [value, calls] : cases)
    {
        midi.calls.clear();
        settings.settingWasChanged ("MidiInput", value);
        EXPECT_EQ (midi.calls.joinIntoString (", "), calls) << value.toString();
    }
}

/*
 * Opens, changes and stores the standalone audio device through a device manager and player that
 * this class does not own. Stored or chosen setups enter through initialiseAudioDriver, which
 * falls back to the default device and then connects the player. Later changes edit a copy of the
 * manager's current setup and hand it back as the user's choice, which is what saveDeviceSettings
 * can then write. MIDI input states travel as bit positions in the system's input list. The free
 * functions at the end turn a device's channels, rates and buffer sizes into lists for display.
 */
#include "frontend/processor/AudioProcessorDriver.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/FrontendHandler.h"
#include "frontend/controller/MainController.h"
#include "frontend/debug/DebugLogger.h"
#include "platform/midi/MidiInputSeam.h"

#include <limits>

namespace vantor
{

namespace
{

// The identifier under which the system lists a MIDI input of that name
// (empty when none has it).
juce::String findMidiInputIdentifier (const juce::String& name)
{
    // An empty name must not match an input that the system lists without a name. When several
    // inputs share a name, the first one wins.
    if (name.isEmpty())
        return {};

    for (const auto& info : platform::getMidiInputDevices())
        if (info.name == name)
            return info.identifier;

    return {};
}

} // namespace

AudioProcessorDriver::~AudioProcessorDriver()
{
    // Must come before the pointers are cleared: without a device manager the save returns at
    // once.
    saveDeviceSettings();

    deviceManager = nullptr;
    player = nullptr;
}

juce::File AudioProcessorDriver::getDeviceSettingsFile()
{
    const auto folder = FrontendHandler::getAppDataDirectory();
    return folder == juce::File() ? juce::File() : folder.getChildFile ("DeviceSettings.xml");
}

std::unique_ptr<juce::XmlElement> AudioProcessorDriver::getSettings()
{
    return ValueTreeReader::parseXmlFile (getDeviceSettingsFile(), maxDeviceSettingsBytes);
}

void AudioProcessorDriver::logMessage (const juce::String& text)
{
    // The logger is reached through the whole object's run-time type; in an object that is not
    // also a MainController the text is dropped.
    if (auto* mc = dynamic_cast<MainController*> (this))
        mc->getDebugLogger().logMessage (text);
}

void AudioProcessorDriver::initialiseAudioDriver (const juce::XmlElement* deviceData)
{
    if (deviceManager == nullptr || player == nullptr)
        return;

    const auto openDefault = [this]
    {
        logMessage ("Audio Driver Default Initialisation");

        if (const auto error = deviceManager->initialise (0, 2, nullptr, true); error.isNotEmpty())
            logMessage ("Error initialising with default settings: " + error);
    };

    if (deviceData == nullptr || ! deviceData->hasTagName ("DEVICESETUP"))
    {
        openDefault();
    }
    else
    {
        // The fourth argument already lets the manager try a default device when the stored one
        // fails, so openDefault is the second fallback.
        const auto error = deviceManager->initialise (0, 2, deviceData, true, {}, nullptr);

        // A missing device counts as failure even when the error text is empty.
        if (error.isNotEmpty() || deviceManager->getCurrentAudioDevice() == nullptr)
        {
            logMessage ("Error initialising with stored settings: " + error);
            openDefault();
        }
    }

    // The player gets its processor before the device starts calling it. The empty identifier
    // below stands for every enabled MIDI input.
    player->setProcessor (dynamic_cast<juce::AudioProcessor*> (this));
    deviceManager->addAudioCallback (player);
    deviceManager->addMidiInputDeviceCallback ({}, player);
}

void AudioProcessorDriver::saveDeviceSettings() const
{
    if (deviceManager == nullptr)
        return;

    const auto file = getDeviceSettingsFile();

    if (file == juce::File())
        return;

    // The manager returns null when nothing was explicitly chosen, and an older file then
    // survives.
    if (auto state = deviceManager->createStateXml())
        state->writeTo (file);
}

void AudioProcessorDriver::resetToDefault()
{
    if (deviceManager == nullptr)
        return;

    // Read before the device is opened again, so that the earlier state is what gets restored.
    const auto enabled = getMidiInputState();
    const auto inputs = platform::getMidiInputDevices();

    deviceManager->initialise (0, 2, nullptr, true);

    // With inputs 0 and 2 of four enabled, the highest bit is 2: 0 and 2 are switched on, 1 off,
    // and 3 is not touched. With none enabled the highest bit is -1 and the loop does not run.
    for (int i = 0; i <= enabled.getHighestBit() && i < inputs.size(); ++i)
        platform::setMidiInputEnabled (*deviceManager, inputs.getReference (i).identifier, enabled[i]);
}

juce::BigInteger AudioProcessorDriver::getMidiInputState() const
{
    juce::BigInteger state;

    if (deviceManager == nullptr)
        return state;

    const auto inputs = platform::getMidiInputDevices();

    for (int i = 0; i < inputs.size(); ++i)
        state.setBit (i, platform::isMidiInputEnabled (*deviceManager, inputs.getReference (i).identifier));

    return state;
}

void AudioProcessorDriver::setMidiInputState (const juce::BigInteger& state)
{
    if (deviceManager == nullptr)
        return;

    const auto inputs = platform::getMidiInputDevices();

    // Bits beyond the highest set one read as false, so an empty state disables every named input.
    // Bits refer to list positions and only fit while the system lists its inputs in the same
    // order.
    for (int i = 0; i < inputs.size(); ++i)
        if (const auto& info = inputs.getReference (i); info.name.isNotEmpty())
            platform::setMidiInputEnabled (*deviceManager, info.identifier, state[i]);
}

double AudioProcessorDriver::getCurrentSampleRate() const
{
    auto* processor = player != nullptr ? player->getCurrentProcessor() : nullptr;
    return processor != nullptr ? processor->getSampleRate() : 0.0;
}

int AudioProcessorDriver::getCurrentBufferSize() const
{
    auto* processor = player != nullptr ? player->getCurrentProcessor() : nullptr;
    return processor != nullptr ? processor->getBlockSize() : 0;
}

//==============================================================================
void AudioProcessorDriver::applySetup (const std::function<void (juce::AudioDeviceManager::AudioDeviceSetup&)>& change)
{
    if (deviceManager == nullptr)
        return;

    // Starting from the current setup keeps the fields that the change does not touch. The true
    // below marks the result as the user's choice, so it becomes part of the saved state.
    auto setup = deviceManager->getAudioDeviceSetup();
    change (setup);
    deviceManager->setAudioDeviceSetup (setup, true);
}

void AudioProcessorDriver::setAudioDeviceType (const juce::String& typeName)
{
    if (deviceManager != nullptr)
        deviceManager->setCurrentAudioDeviceType (typeName, true);
}

void AudioProcessorDriver::setOutputDevice (const juce::String& deviceName)
{
    applySetup ([&deviceName] (juce::AudioDeviceManager::AudioDeviceSetup& setup) { setup.outputDeviceName = deviceName; });
}

void AudioProcessorDriver::setCurrentBufferSize (int samples)
{
    applySetup ([samples] (juce::AudioDeviceManager::AudioDeviceSetup& setup) { setup.bufferSize = samples; });
}

void AudioProcessorDriver::setCurrentSampleRate (double rate)
{
    applySetup ([rate] (juce::AudioDeviceManager::AudioDeviceSetup& setup) { setup.sampleRate = rate; });
}

void AudioProcessorDriver::toggleMidiInput (const juce::String& deviceName, bool enabled)
{
    if (deviceManager == nullptr)
        return;

    if (const auto id = findMidiInputIdentifier (deviceName); id.isNotEmpty())
        platform::setMidiInputEnabled (*deviceManager, id, enabled);
}

bool AudioProcessorDriver::isMidiInputEnabled (const juce::String& deviceName) const
{
    if (deviceManager == nullptr)
        return false;

    const auto id = findMidiInputIdentifier (deviceName);
    return id.isNotEmpty() && platform::isMidiInputEnabled (*deviceManager, id);
}

void AudioProcessorDriver::setOutputChannelPair (juce::AudioDeviceManager* manager, int pairIndex)
{
    // The largest index accepted is 1073741823, whose second channel, 2 * 1073741823 + 1 =
    // 2147483647, still fits an int.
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
    // While this flag is set the manager picks the output channels itself and ignores the bits set
    // above. Pair 1, for example, sets bits 2 and 3.
    setup.useDefaultOutputChannels = false;

    manager->setAudioDeviceSetup (setup, true);
}

//==============================================================================
juce::String createChannelPairName (const juce::String& first, const juce::String& second)
{
    // The longest common beginning shorter than the first name, cut back to
    // end at a white space.
    int common = 0;

    // Stopping one short of the first name's length keeps equal names from being swallowed whole.
    while (common < first.length() - 1 && common < second.length() && first[common] == second[common])
        ++common;

    // Cutting back to a blank keeps numbers whole: "Output 11" and "Output 12" share "Output 1",
    // cut back to "Output ", which gives "Output 11 + 12" and not "Output 11 + 2".
    while (common > 0 && ! juce::CharacterFunctions::isWhitespace (first[common - 1]))
        --common;

    return first.trim() + " + " + second.substring (common).trim();
}

juce::StringArray getChannelPairs (juce::AudioIODevice* device)
{
    juce::StringArray pairs;

    if (device == nullptr)
        return pairs;

    const auto names = device->getOutputChannelNames();

    // Entry k always stands for channels 2k and 2k + 1, which getCurrentOutputName relies on. Five
    // channels give three entries.
    for (int i = 0; i < names.size(); i += 2)
        pairs.add (i + 1 < names.size() ? createChannelPairName (names[i], names[i + 1]) : names[i].trim());

    return pairs;
}

juce::String getCurrentOutputName (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return {};

    // Channels 2k and 2k + 1 make pair k; no active output gives -1 and an
    // empty name.
    const auto highest = device->getActiveOutputChannels().getHighestBit();
    return highest >= 0 ? getChannelPairs (device)[highest / 2] : juce::String();
}

juce::Array<double> getUsableSampleRates (juce::AudioIODevice* device)
{
    juce::Array<double> rates;

    if (device == nullptr)
        return rates;

    const auto available = device->getAvailableSampleRates();

    // Rates are compared exactly, and a device that offers none of these gives an empty list.
    for (auto rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        if (available.contains (rate))
            rates.add (rate);

    return rates;
}

juce::Array<int> getUsableBufferSizes (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return {};

    auto sizes = device->getAvailableBufferSizes();

    if (sizes.size() > 7)
    {
        juce::Array<int> standard;

        for (auto size : { 64, 128, 256, 512, 1024 })
            if (sizes.contains (size))
                standard.add (size);

        // With fewer than three standard sizes the full list stays, however long.
        if (standard.size() >= 3)
            sizes = standard;
    }

    // Added after the reduction, so the size in use is in the list even when it is not a standard
    // one: 64, 128, 256 and 512 with a current size of 480 and a default of 256 become 64, 128,
    // 256, 480, 512.
    sizes.addIfNotAlreadyThere (device->getCurrentBufferSizeSamples());
    sizes.addIfNotAlreadyThere (device->getDefaultBufferSize());

    if (sizes.size() >= 2)
        sizes.sort();

    return sizes;
}

} // namespace vantor

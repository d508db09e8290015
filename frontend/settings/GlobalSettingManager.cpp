#include "frontend/settings/GlobalSettingManager.h"
#include "ui/infrastructure/messaging/WeakListenerList.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/FrontendHandler.h"
#include "frontend/processor/AudioProcessorDriver.h"
#include "frontend/settings/VantorSettings.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace vantor
{

namespace
{

namespace Attributes
{
const juce::Identifier diskMode ("DISK_MODE");
const juce::Identifier scaleFactor ("SCALE_FACTOR");
const juce::Identifier voiceAmountMultiplier ("VOICE_AMOUNT_MULTIPLIER");
const juce::Identifier midiChannels ("MIDI_CHANNELS");
const juce::Identifier samplesFound ("SAMPLES_FOUND");
const juce::Identifier openGL ("OPEN_GL");
} // namespace Attributes

// A zoom of zero, below zero, infinite or not a number would break every
// layout that scales with it; the interface takes it as a float, so one too
// small for a float's normal range (which would become 0 or a denormal
// there) counts as zero.
bool isUsableScaleFactor (double factor)
{
    return std::isfinite (factor) && factor >= (double) std::numeric_limits<float>::min()
        && factor <= (double) std::numeric_limits<float>::max();
}

// The largest "GeneralSettings.xml" read.
constexpr size_t maxSettingsFileBytes = 1u << 20;

// Attributes through the checked conversions: JUCE's own reading of an
// attribute's number overflows on long digit runs and exponents.
int intAttribute (const juce::XmlElement& xml, const juce::Identifier& name, int fallback)
{
    if (! xml.hasAttribute (name.toString()))
        return fallback;

    return ValueTreeReader::toInt (juce::var (xml.getStringAttribute (name)), fallback);
}

double doubleAttribute (const juce::XmlElement& xml, const juce::Identifier& name, double fallback)
{
    if (! xml.hasAttribute (name.toString()))
        return fallback;

    return ValueTreeReader::toDouble (juce::var (xml.getStringAttribute (name)), fallback);
}

} // namespace

//==============================================================================
GlobalSettingManager::ScaleFactorListener::~ScaleFactorListener()
{
    masterReference.clear();
}

//==============================================================================
GlobalSettingManager::GlobalSettingManager()
{
    if (auto deviceSettings = AudioProcessorDriver::getSettings())
    {
        const auto factor = doubleAttribute (*deviceSettings, Attributes::scaleFactor, 1.0);

        if (isUsableScaleFactor (factor))
            scaleFactor = (double) (float) factor;

        useOpenGL = deviceSettings->getBoolAttribute (Attributes::openGL, false);
    }

    // Makes the shared weak-reference record now, so that posting a
    // notification never has to create it.
    juce::WeakReference<GlobalSettingManager> self (this);
}

GlobalSettingManager::~GlobalSettingManager()
{
    saveGeneralSettings();

    masterReference.clear();
    scaleFactorListeners.clear();
    settingsData.reset();
}

void GlobalSettingManager::createSettingsData (MainController* mc)
{
    settingsData = std::make_unique<VantorSettings::Data> (mc);
}

juce::File GlobalSettingManager::getGlobalSettingsFile()
{
    const auto folder = FrontendHandler::getAppDataDirectory();
    return folder == juce::File() ? juce::File() : folder.getChildFile ("GeneralSettings.xml");
}

//==============================================================================
void GlobalSettingManager::loadGeneralSettings (bool checkSamples)
{
    // Too large, too deeply nested or no XML counts as missing.
    const auto xml = ValueTreeReader::parseXmlFile (getGlobalSettingsFile(), maxSettingsFileBytes);

    if (xml == nullptr)
        return;

    diskMode = intAttribute (*xml, Attributes::diskMode, 0);

    if (const auto factor = doubleAttribute (*xml, Attributes::scaleFactor, 1.0); isUsableScaleFactor (factor))
        scaleFactor = factor;

    channelData = intAttribute (*xml, Attributes::midiChannels, 1);
    setVoiceAmountMultiplier (intAttribute (*xml, Attributes::voiceAmountMultiplier, 2));
    useOpenGL = xml->getBoolAttribute (Attributes::openGL, false);

    if (settingsTarget == nullptr)
        return;

    settingsTarget->setDiskMode (diskMode.load());
    settingsTarget->restoreChannelData (channelData);

    if (checkSamples)
    {
        if (xml->getBoolAttribute (Attributes::samplesFound, false))
            settingsTarget->setAllSamplesFound();
        else
            settingsTarget->checkAllSampleReferences();
    }
}

void GlobalSettingManager::saveGeneralSettings() const
{
    const auto file = getGlobalSettingsFile();

    if (file == juce::File())
        return;

    juce::XmlElement xml ("GLOBAL_SETTINGS");
    xml.setAttribute (Attributes::diskMode, diskMode.load());
    xml.setAttribute (Attributes::scaleFactor, scaleFactor.load());
    xml.setAttribute (Attributes::voiceAmountMultiplier, getVoiceAmountMultiplier());
    xml.setAttribute (Attributes::midiChannels, channelData);
    xml.setAttribute (Attributes::samplesFound, samplesFound ? 1 : 0);
    xml.setAttribute (Attributes::openGL, useOpenGL.load() ? 1 : 0);

    // A file that already holds these bytes is left alone: the write
    // replaces the file through a synced temporary one, which costs each
    // closing instance milliseconds for nothing.
    const auto text = xml.toString();
    const auto bytes = text.toRawUTF8();
    const auto numBytes = text.getNumBytesAsUTF8();

    if (file.getSize() == (juce::int64) numBytes)
    {
        juce::MemoryBlock stored;

        if (file.loadFileAsData (stored) && stored.getSize() == numBytes
            && std::memcmp (stored.getData(), bytes, numBytes) == 0)
            return;
    }

    xml.writeTo (file);
}

//==============================================================================
void GlobalSettingManager::setGlobalScaleFactor (double newFactor, juce::NotificationType notification)
{
    if (! isUsableScaleFactor (newFactor) || scaleFactor.exchange (newFactor) == newFactor)
        return;

    const auto value = (float) newFactor;

    if (notification == juce::sendNotificationSync)
    {
        sendScaleFactorChange (value);
        return;
    }

    juce::MessageManager::callAsync ([weakThis = juce::WeakReference<GlobalSettingManager> (this), value]
    {
        if (auto* manager = weakThis.get())
            manager->sendScaleFactorChange (value);
    });
}

void GlobalSettingManager::sendScaleFactorChange (float newFactor)
{
    // A copy, so that a listener may add or remove listeners from its call.
    const auto listeners = scaleFactorListeners;

    for (const auto& listener : listeners)
        if (auto* l = listener.get())
            l->scaleFactorChanged (newFactor);
}

void GlobalSettingManager::addScaleFactorListener (ScaleFactorListener* listener)
{
    if (listener == nullptr)
        return;

    removeWeakListener (scaleFactorListeners, (ScaleFactorListener*) nullptr);
    addWeakListenerOnce (scaleFactorListeners, listener);
}

void GlobalSettingManager::removeScaleFactorListener (ScaleFactorListener* listener)
{
    removeWeakListener (scaleFactorListeners, listener);
}

} // namespace vantor

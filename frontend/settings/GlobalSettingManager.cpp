#include "frontend/settings/GlobalSettingManager.h"
#include "ui/infrastructure/messaging/WeakListenerList.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/CheckedFileWrite.h"
#include "core/files/FrontendHandler.h"
#include "frontend/processor/AudioProcessorDriver.h"
#include "frontend/settings/VantorSettings.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#if JUCE_LINUX
 #include <sys/stat.h>
 #include <time.h>
#endif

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

// What tells the file apart from the one that was at its place before: its
// device, inode, size and change times to the nanosecond (a file replaced, or
// written again in place at the same size; a change time cannot be set
// back). A file system stamps a change with a clock that may be coarse (a
// kernel tick, a second, two), so a change right after the look can carry
// the very times the look saw: only a file whose last change was at least
// two seconds before the look is "settled", and only a settled stamp is
// remembered. Invalid when it cannot be read, and on systems whose stat
// this does not read (the save then reads the file each time).
struct FileStamp
{
    bool valid = false, settled = false;
    juce::int64 size = 0, modified = 0, changed = 0;
    juce::uint64 device = 0, inode = 0;

    static FileStamp of (const juce::File& file)
    {
        FileStamp stamp;

       #if JUCE_LINUX
        struct stat st {};

        if (::stat (file.getFullPathName().toRawUTF8(), &st) != 0)
            return stamp;

        timespec now {};
        ::clock_gettime (CLOCK_REALTIME, &now);

        stamp.size = (juce::int64) st.st_size;
        stamp.device = (juce::uint64) st.st_dev;
        stamp.inode = (juce::uint64) st.st_ino;
        stamp.modified = (juce::int64) st.st_mtim.tv_sec * 1000000000 + (juce::int64) st.st_mtim.tv_nsec;
        stamp.changed = (juce::int64) st.st_ctim.tv_sec * 1000000000 + (juce::int64) st.st_ctim.tv_nsec;
        stamp.valid = true;

        // Seconds compared first: no product of a stored time overflows.
        const auto age = (juce::int64) now.tv_sec - (juce::int64) st.st_ctim.tv_sec;
        stamp.settled = age > 2 || (age == 2 && now.tv_nsec >= st.st_ctim.tv_nsec);
       #else
        juce::ignoreUnused (file);
       #endif

        return stamp;
    }

    bool operator== (const FileStamp& other) const noexcept
    {
        return valid && other.valid && size == other.size && modified == other.modified && changed == other.changed
            && device == other.device && inode == other.inode;
    }
};

// The values of "GeneralSettings.xml", in the order they are written.
struct StoredValues
{
    int diskMode = 0;
    double scaleFactor = 1.0;
    int voiceAmountMultiplier = 2;
    int channelData = 1;
    bool samplesFound = false, openGL = false;

    bool operator== (const StoredValues& o) const noexcept
    {
        // The scale factor compared as bits: it is written as the same text
        // only then (a NaN never counts as equal, 0 and -0 differ).
        return diskMode == o.diskMode && std::memcmp (&scaleFactor, &o.scaleFactor, sizeof (double)) == 0
            && voiceAmountMultiplier == o.voiceAmountMultiplier && channelData == o.channelData
            && samplesFound == o.samplesFound && openGL == o.openGL;
    }
};

// The settings file the process last found holding the text of these values,
// and the file's settled stamp then: a closing instance whose values are the
// same, while the file is still the one stamped, writes and reads nothing
// (one entry for the process; any thread that saves, under the lock). Never
// destroyed: an instance may close while the process's statics go.
struct KnownSettingsFile
{
    std::mutex lock;
    juce::String path;
    StoredValues values;
    FileStamp stamp;

    static KnownSettingsFile& get()
    {
        static auto* known = new KnownSettingsFile();
        return *known;
    }

    bool holds (const juce::String& filePath, const StoredValues& v, const FileStamp& current)
    {
        const std::lock_guard<std::mutex> sl (lock);
        return path == filePath && values == v && stamp == current;
    }

    void remember (const juce::String& filePath, const StoredValues& v, const FileStamp& current)
    {
        const std::lock_guard<std::mutex> sl (lock);
        path = filePath;
        values = v;
        stamp = current;
    }
};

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

    const StoredValues values { diskMode.load(), scaleFactor.load(), getVoiceAmountMultiplier(), channelData, samplesFound, useOpenGL.load() };
    const auto path = file.getFullPathName();
    auto& known = KnownSettingsFile::get();

    // The file the process last found holding these values, unchanged since:
    // nothing to build, read or write.
    if (known.holds (path, values, FileStamp::of (file)))
        return;

    juce::XmlElement xml ("GLOBAL_SETTINGS");
    xml.setAttribute (Attributes::diskMode, values.diskMode);
    xml.setAttribute (Attributes::scaleFactor, values.scaleFactor);
    xml.setAttribute (Attributes::voiceAmountMultiplier, values.voiceAmountMultiplier);
    xml.setAttribute (Attributes::midiChannels, values.channelData);
    xml.setAttribute (Attributes::samplesFound, values.samplesFound ? 1 : 0);
    xml.setAttribute (Attributes::openGL, values.openGL ? 1 : 0);

    // A file that already holds these bytes is left alone: the write
    // replaces the file through a synced temporary one, which costs each
    // closing instance milliseconds for nothing.
    const auto text = xml.toString();
    const auto bytes = text.toRawUTF8();
    const auto numBytes = text.getNumBytesAsUTF8();

    // Stamped before the read: a change while it reads makes the stamp
    // stale, so the next save looks again. A file just written is not
    // settled: the save after the next one skips it.
    const auto before = FileStamp::of (file);

    if ((before.valid ? before.size : file.getSize()) == (juce::int64) numBytes)
    {
        juce::MemoryBlock stored;

        if (file.loadFileAsData (stored) && stored.getSize() == numBytes
            && std::memcmp (stored.getData(), bytes, numBytes) == 0)
        {
            if (before.settled)
                known.remember (path, values, before);

            return;
        }
    }

    // Whole or not at all: a write stopped part way leaves the file as it was.
    CheckedFileWrite::replaceWithData (file, bytes, numBytes);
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

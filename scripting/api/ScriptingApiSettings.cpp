/*
 * Binds the script's Settings calls to the controller's global settings and audio driver. The
 * constructor registers a captureless lambda for each script name; it converts the var arguments,
 * calls the typed member and stores the answer, or undefined for a setter. The members resolve
 * their target anew on each call through small getters that lead from the module to the
 * controller, the settings, the device manager and the open device, so a missing link gives a
 * fallback value instead of a null dereference. Many members also test for the audio thread first
 * and do nothing there.
 */
#include "scripting/api/ScriptingApiSettings.h"

#include "core/files/FrontendHandler.h"
#include "core/tree/midi/MidiChannelFilterData.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/processor/AudioProcessorDriver.h"
#include "frontend/debug/DebugLogger.h"
#include "frontend/settings/GlobalSettingManager.h"
#include "frontend/controller/MainController.h"
#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "platform/midi/MidiInputSeam.h"
#include "scripting/api/ApiThreadCalls.h"
#include "scripting/api/engine/ScriptingApiEngine.h"
#include "scripting/content/DesktopStateCopy.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/objects/files/ScriptFile.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <cmath>
#include <iterator>

namespace vantor::ScriptingApi
{

namespace
{

using juce::var;

// The cast is valid because the wrappers are registered by the Settings constructor on that very
// object. ApiClass is the second base, so static_cast also shifts the pointer to the start of the
// Settings object; a reinterpret_cast would not.
Settings& self (ApiClass* o) { return *static_cast<Settings*> (o); }

int toInt (const var& v) { return ApiHelpers::toIntArgument (v); }
double toDouble (const var& v) { return ApiHelpers::toDoubleArgument (v); }
bool toBool (const var& v) { return ApiHelpers::toBoolArgument (v); }

// Even an empty list becomes an array var and not undefined, so a script can loop over the answer
// without testing it first.
var toVar (const juce::StringArray& list)
{
    juce::Array<var> a;

    for (const auto& s : list)
        a.add (s);

    return var (a);
}

// Name and argument count of each script method, in the order of the addFunction calls in the
// constructor. The two are kept in step by hand: { "toggleMidiInput", 2 } goes with an
// addFunction2, and a new method has to be entered in both places.
constexpr ApiClass::MethodInfo methodList[] = {
    { "getZoomLevel", 0 }, { "setZoomLevel", 1 }, { "getDiskMode", 0 }, { "setDiskMode", 1 },
    { "getAvailableDeviceTypes", 0 }, { "getCurrentAudioDeviceType", 0 }, { "setAudioDeviceType", 1 },
    { "getAvailableDeviceNames", 0 }, { "getCurrentAudioDevice", 0 }, { "setAudioDevice", 1 },
    { "getAvailableOutputChannels", 0 }, { "getCurrentOutputChannel", 0 }, { "setOutputChannel", 1 },
    { "getAvailableBufferSizes", 0 }, { "getCurrentBufferSize", 0 }, { "setBufferSize", 1 },
    { "getAvailableSampleRates", 0 }, { "getCurrentSampleRate", 0 }, { "setSampleRate", 1 },
    { "getCurrentVoiceMultiplier", 0 }, { "setVoiceMultiplier", 1 }, { "clearMidiLearn", 0 },
    { "getMidiInputDevices", 0 }, { "toggleMidiInput", 2 }, { "isMidiInputEnabled", 1 },
    { "toggleMidiChannel", 2 }, { "isMidiChannelEnabled", 1 }, { "getUserDesktopSize", 0 },
    { "isOpenGLEnabled", 0 }, { "setEnableOpenGL", 1 }, { "setEnableDebugMode", 1 }, { "setSampleFolder", 1 },
    { "startPerfettoTracing", 0 }, { "stopPerfettoTracing", 1 }, { "crashAndBurn", 0 },
};

} // namespace

//==============================================================================
Settings::Settings (ProcessorWithScriptingContent* owner)
    : ScriptingObject (owner),
      ApiClass (0),
      mainController (owner != nullptr ? owner->getScriptMainController() : nullptr),
      globalSettings (dynamic_cast<GlobalSettingManager*> (mainController)),
      driver (dynamic_cast<AudioProcessorDriver*> (mainController))
{
    // The two casts in the initialiser list give null for a null controller or for one without
    // that base, and the getters below turn this into fallbacks. The lambdas capture nothing and
    // receive their object as o; setters write undefined into r so that the script sees no value.
    addFunction0 ("getZoomLevel", [] (var& r, ApiClass* o) { r = self (o).getZoomLevel(); });
    addFunction1 ("setZoomLevel", [] (var& r, ApiClass* o, var a) { self (o).setZoomLevel (toDouble (a)); r = var::undefined(); });
    addFunction0 ("getDiskMode", [] (var& r, ApiClass* o) { r = self (o).getDiskMode(); });
    addFunction1 ("setDiskMode", [] (var& r, ApiClass* o, var a) { self (o).setDiskMode (toInt (a)); r = var::undefined(); });
    addFunction0 ("getAvailableDeviceTypes", [] (var& r, ApiClass* o) { r = self (o).getAvailableDeviceTypes(); });
    addFunction0 ("getCurrentAudioDeviceType", [] (var& r, ApiClass* o) { r = self (o).getCurrentAudioDeviceType(); });
    addFunction1 ("setAudioDeviceType", [] (var& r, ApiClass* o, var a) { self (o).setAudioDeviceType (a.toString()); r = var::undefined(); });
    addFunction0 ("getAvailableDeviceNames", [] (var& r, ApiClass* o) { r = self (o).getAvailableDeviceNames(); });
    addFunction0 ("getCurrentAudioDevice", [] (var& r, ApiClass* o) { r = self (o).getCurrentAudioDevice(); });
    addFunction1 ("setAudioDevice", [] (var& r, ApiClass* o, var a) { self (o).setAudioDevice (a.toString()); r = var::undefined(); });
    addFunction0 ("getAvailableOutputChannels", [] (var& r, ApiClass* o) { r = self (o).getAvailableOutputChannels(); });
    addFunction0 ("getCurrentOutputChannel", [] (var& r, ApiClass* o) { r = self (o).getCurrentOutputChannel(); });
    addFunction1 ("setOutputChannel", [] (var& r, ApiClass* o, var a) { self (o).setOutputChannel (toInt (a)); r = var::undefined(); });
    addFunction0 ("getAvailableBufferSizes", [] (var& r, ApiClass* o) { r = self (o).getAvailableBufferSizes(); });
    addFunction0 ("getCurrentBufferSize", [] (var& r, ApiClass* o) { r = self (o).getCurrentBufferSize(); });
    addFunction1 ("setBufferSize", [] (var& r, ApiClass* o, var a) { self (o).setBufferSize (toInt (a)); r = var::undefined(); });
    addFunction0 ("getAvailableSampleRates", [] (var& r, ApiClass* o) { r = self (o).getAvailableSampleRates(); });
    addFunction0 ("getCurrentSampleRate", [] (var& r, ApiClass* o) { r = self (o).getCurrentSampleRate(); });
    addFunction1 ("setSampleRate", [] (var& r, ApiClass* o, var a) { self (o).setSampleRate (toDouble (a)); r = var::undefined(); });
    addFunction0 ("getCurrentVoiceMultiplier", [] (var& r, ApiClass* o) { r = self (o).getCurrentVoiceMultiplier(); });
    addFunction1 ("setVoiceMultiplier", [] (var& r, ApiClass* o, var a) { self (o).setVoiceMultiplier (toInt (a)); r = var::undefined(); });
    addFunction0 ("clearMidiLearn", [] (var& r, ApiClass* o) { self (o).clearMidiLearn(); r = var::undefined(); });
    addFunction0 ("getMidiInputDevices", [] (var& r, ApiClass* o) { r = self (o).getMidiInputDevices(); });
    addFunction2 ("toggleMidiInput", [] (var& r, ApiClass* o, var a, var b) { self (o).toggleMidiInput (a.toString(), toBool (b)); r = var::undefined(); });
    addFunction1 ("isMidiInputEnabled", [] (var& r, ApiClass* o, var a) { r = self (o).isMidiInputEnabled (a.toString()); });
    addFunction2 ("toggleMidiChannel", [] (var& r, ApiClass* o, var a, var b) { self (o).toggleMidiChannel (toInt (a), toBool (b)); r = var::undefined(); });
    addFunction1 ("isMidiChannelEnabled", [] (var& r, ApiClass* o, var a) { r = self (o).isMidiChannelEnabled (toInt (a)); });
    addFunction0 ("getUserDesktopSize", [] (var& r, ApiClass* o) { r = self (o).getUserDesktopSize(); });
    addFunction0 ("isOpenGLEnabled", [] (var& r, ApiClass* o) { r = self (o).isOpenGLEnabled(); });
    addFunction1 ("setEnableOpenGL", [] (var& r, ApiClass* o, var a) { self (o).setEnableOpenGL (toBool (a)); r = var::undefined(); });
    addFunction1 ("setEnableDebugMode", [] (var& r, ApiClass* o, var a) { self (o).setEnableDebugMode (toBool (a)); r = var::undefined(); });
    addFunction1 ("setSampleFolder", [] (var& r, ApiClass* o, var a) { self (o).setSampleFolder (a); r = var::undefined(); });
    // These three names stay callable with their argument counts, so a script that uses them still
    // runs; arguments are dropped and the answer is undefined.
    addFunction0 ("startPerfettoTracing", [] (var& r, ApiClass*) { r = var::undefined(); });
    addFunction1 ("stopPerfettoTracing", [] (var& r, ApiClass*, var) { r = var::undefined(); });
    addFunction0 ("crashAndBurn", [] (var& r, ApiClass*) { r = var::undefined(); });
}

Settings::~Settings() = default;

const juce::Array<ApiClass::MethodInfo>& Settings::getMethodList()
{
    // Copied from the table on the first call and then shared by all Settings objects. C++ makes
    // this initialisation safe against two threads arriving together, and the returned reference
    // stays valid after any single Settings object is gone.
    static const juce::Array<MethodInfo> list (methodList, (int) std::size (methodList));
    return list;
}

MainController* Settings::getMainController() const noexcept
{
    // The controller outlives every script object of its modules, but a
    // module that is gone has no business with it any more.
    return getScriptProcessor() != nullptr ? mainController : nullptr;
}

GlobalSettingManager* Settings::getGlobalSettings() const noexcept
{
    // The cast made in the constructor is reused, but only after getMainController has confirmed
    // that the module still exists. Reading globalSettings directly would skip that test.
    return getMainController() != nullptr ? globalSettings : nullptr;
}

juce::AudioDeviceManager* Settings::getDeviceManager() const noexcept
{
    // A non-null answer also proves that driver is non-null. The device setters and the MIDI input
    // methods rely on this: they test getDeviceManager alone and then dereference driver, so the
    // driver test must stay part of this condition.
    return getMainController() != nullptr && driver != nullptr ? driver->deviceManager : nullptr;
}

juce::AudioIODevice* Settings::getCurrentDevice() const noexcept
{
    auto* manager = getDeviceManager();
    // Null has two causes here, no device manager or a manager with no device open, and the
    // callers treat both alike.
    return manager != nullptr ? manager->getCurrentAudioDevice() : nullptr;
}

bool Settings::isOnAudioThread() const noexcept
{
    // Asked anew for each call, because one Settings object serves callbacks that run on different
    // threads.
    return ApiThreadCalls::isOnAudioThread (getMainController());
}

//==============================================================================
double Settings::getZoomLevel() const
{
    return getZoomLevel (getGlobalSettings());
}

void Settings::setZoomLevel (double newLevel)
{
    setZoomLevel (getMainController(), getGlobalSettings(), newLevel);
}

double Settings::getZoomLevel (GlobalSettingManager* settings)
{
    return settings != nullptr ? (double) settings->getGlobalScaleFactor() : 1.0;
}

void Settings::setZoomLevel (MainController* mc, GlobalSettingManager* settings, double newLevel)
{
    // The test for a finite number has to come before the limiting: NaN fails both comparisons of
    // jlimit and would be stored as it is. Infinity is dropped here too, it does not become 2.0.
    if (settings == nullptr || ApiThreadCalls::isOnAudioThread (mc) || ! std::isfinite (newLevel))
        return;

    // A level of 3.0 is stored as 2.0 and one of 0.1 as 0.25, while 1.5 passes unchanged.
    settings->setGlobalScaleFactor (juce::jlimit (0.25, 2.0, newLevel), juce::sendNotificationAsync);
}

int Settings::getDiskMode() const
{
    auto* settings = getGlobalSettings();
    return settings != nullptr ? settings->getDiskMode() : 0;
}

void Settings::setDiskMode (int mode)
{
    // The work is shared with the Engine script object, so both names change the mode in the same
    // way. The controller is handed on without a test and may be null.
    Engine::applyDiskMode (getMainController(), getOwnerAsProcessor(), mode);
}

int Settings::getCurrentVoiceMultiplier() const
{
    auto* settings = getGlobalSettings();
    // Without settings the answer is 2, not the 0 that getDiskMode falls back to.
    return settings != nullptr ? settings->getVoiceAmountMultiplier() : 2;
}

void Settings::setVoiceMultiplier (int newVoiceAmount)
{
    // The number is passed on as the script gave it; unlike the zoom it is not limited here.
    if (auto* settings = getGlobalSettings())
        settings->setVoiceAmountMultiplier (newVoiceAmount);
}

void Settings::clearMidiLearn()
{
    // The table is emptied under the audio lock.
    if (auto* mc = getMainController(); mc != nullptr && ! isOnAudioThread())
        mc->getMidiControlAutomationHandler().clear();
}

juce::var Settings::getMidiInputDevices() const
{
    // Listing the devices asks the platform layer, which an audio callback must not wait for. It
    // gets an empty array, the same type as the regular answer.
    if (isOnAudioThread())
        return var (juce::Array<var>());

    juce::StringArray names;

    for (const auto& info : platform::getMidiInputDevices())
        names.add (info.name);

    return toVar (names);
}

void Settings::toggleMidiInput (const juce::String& midiInputName, bool enableInput)
{
    if (getDeviceManager() != nullptr && ! isOnAudioThread())
        driver->toggleMidiInput (midiInputName, enableInput);
}

bool Settings::isMidiInputEnabled (const juce::String& midiInputName) const
{
    // The order of the tests matters: driver is touched last, once the device manager has vouched
    // for it. On an audio thread the answer is false even for an input that is switched on.
    return getDeviceManager() != nullptr && ! isOnAudioThread() && driver->isMidiInputEnabled (midiInputName);
}

void Settings::toggleMidiChannel (int index, bool value)
{
    auto* mc = getMainController();
    auto* root = mc != nullptr ? mc->getMainSynthChain() : nullptr;

    if (root == nullptr)
        return;

    auto* filter = root->getActiveChannelData();

    // Scripts count channels from 1 and the filter counts from 0, so index 1 sets filter channel 0
    // and index 16 sets channel 15. Index 0 stands for the switch for all channels, and negative
    // or larger numbers change nothing.
    if (index == 0)
        filter->setEnableAllChannels (value);
    else if (index >= 1 && index <= MidiChannelFilterData::numChannels)
        filter->setEnabled (index - 1, value);
}

bool Settings::isMidiChannelEnabled (int index) const
{
    auto* mc = getMainController();
    auto* root = mc != nullptr ? mc->getMainSynthChain() : nullptr;

    if (root == nullptr)
        return false;

    const auto* filter = root->getActiveChannelData();

    if (index == 0)
        return filter->areAllChannelsEnabled();

    // Reads with the same numbering as toggleMidiChannel. The range tests come first so that index
    // - 1 is never handed to the filter out of range; such an index answers false.
    return index >= 1 && index <= MidiChannelFilterData::numChannels && filter->isChannelEnabled (index - 1);
}

juce::var Settings::getUserDesktopSize() const
{
    // The copy the message thread keeps: a script thread never waits for the
    // desktop.
    const auto area = isOnAudioThread() ? juce::Rectangle<int>() : DesktopStateCopy::get().userArea;
    // A two-element array, width first. On an audio thread the rectangle is the empty one, so the
    // script reads [0, 0].
    return var (juce::Array<var> { area.getWidth(), area.getHeight() });
}

bool Settings::isOpenGLEnabled() const
{
    auto* settings = getGlobalSettings();
    return settings != nullptr && settings->isUsingOpenGL();
}

void Settings::setEnableOpenGL (bool shouldBeEnabled)
{
    if (auto* settings = getGlobalSettings())
        settings->setUseOpenGL (shouldBeEnabled);
}

void Settings::setEnableDebugMode (bool shouldBeEnabled)
{
    auto* mc = getMainController();

    if (mc == nullptr || isOnAudioThread())
        return;

    // A logging run starts and stops on the message thread.
    ApiThreadCalls::callOnMessageThread (mc, getOwnerAsProcessor(), [shouldBeEnabled] (MainController& controller)
    {
        // The lambda holds just the bool and is given the controller when it runs. It touches
        // nothing of this Settings object, which may have been replaced by a recompile before the
        // message thread gets here.
        auto& logger = controller.getDebugLogger();

        if (shouldBeEnabled)
            logger.startLogging();
        else
            logger.stopLogging();
    });
}

void Settings::setSampleFolder (const juce::var& sampleFolder)
{
    auto* file = ScriptingObjects::ScriptFile::fromVar (sampleFolder);

    if (file == nullptr || getMainController() == nullptr || isOnAudioThread())
        return;

    // isDirectory is false for a path that does not exist as well as for an ordinary file, so both
    // leave the link file as it was.
    if (const auto folder = file->getFile(); folder.isDirectory())
        FrontendHandler::writeSampleFolderLinkFile (folder);
}

//==============================================================================
juce::var Settings::getAvailableDeviceTypes() const
{
    juce::StringArray names;

    // JUCE creates and scans the device types when they are first asked for, which can be slow and
    // allocates. The thread test therefore stands before the call, and an audio thread gets an
    // empty list.
    if (auto* manager = getDeviceManager(); manager != nullptr && ! isOnAudioThread())
        for (auto* type : manager->getAvailableDeviceTypes())
            names.add (type->getTypeName());

    return toVar (names);
}

juce::String Settings::getCurrentAudioDeviceType() const
{
    auto* manager = getDeviceManager();
    // The type is answered only while a device is open. A manager that has a type selected but no
    // running device gives an empty text.
    return manager != nullptr && manager->getCurrentAudioDevice() != nullptr ? manager->getCurrentAudioDeviceType() : juce::String();
}

void Settings::setAudioDeviceType (const juce::String& deviceName)
{
    if (getDeviceManager() != nullptr && ! isOnAudioThread())
        driver->setAudioDeviceType (deviceName);
}

juce::var Settings::getAvailableDeviceNames() const
{
    juce::StringArray names;

    if (auto* manager = getDeviceManager(); manager != nullptr && ! isOnAudioThread())
        if (auto* type = manager->getCurrentDeviceTypeObject())
            names = type->getDeviceNames (false);

    return toVar (names);
}

juce::String Settings::getCurrentAudioDevice() const
{
    auto* device = getCurrentDevice();
    return device != nullptr ? device->getName() : juce::String();
}

void Settings::setAudioDevice (const juce::String& name)
{
    if (getDeviceManager() != nullptr && ! isOnAudioThread())
        driver->setOutputDevice (name);
}

juce::var Settings::getAvailableOutputChannels() const
{
    return toVar (getChannelPairs (getCurrentDevice()));
}

int Settings::getCurrentOutputChannel() const
{
    // The pair follows from the highest active output: with channels 2 and 3 active the highest
    // bit is 3 and the answer (3 - 1) / 2 = 1. Without a device it is 0, which a script cannot
    // tell from the first pair.
    auto* device = getCurrentDevice();

    if (device == nullptr)
        return 0;

    // Rounded toward zero: no active output (-1) gives -1, channel 0 pair 0.
    return (device->getActiveOutputChannels().getHighestBit() - 1) / 2;
}

void Settings::setOutputChannel (int index)
{
    if (auto* manager = getDeviceManager(); manager != nullptr && ! isOnAudioThread())
        AudioProcessorDriver::setOutputChannelPair (manager, index);
}

juce::var Settings::getAvailableBufferSizes() const
{
    juce::Array<var> sizes;

    // Sizes go into the array as numbers, while getAvailableSampleRates answers texts.
    for (auto size : getUsableBufferSizes (getCurrentDevice()))
        sizes.add (size);

    return var (sizes);
}

int Settings::getCurrentBufferSize() const
{
    // A plain read, so it has no thread test, unlike setBufferSize.
    return getDeviceManager() != nullptr ? driver->getCurrentBufferSize() : 0;
}

void Settings::setBufferSize (int newBlockSize)
{
    if (getDeviceManager() != nullptr && ! isOnAudioThread())
        driver->setCurrentBufferSize (newBlockSize);
}

juce::var Settings::getAvailableSampleRates() const
{
    // Texts without decimals; the rates are those of a fixed list.
    juce::StringArray rates;

    // The cast to int removes the decimals before the text is made: 44100.0 becomes "44100" and
    // not "44100.0".
    for (auto rate : getUsableSampleRates (getCurrentDevice()))
        rates.add (juce::String ((int) rate));

    return toVar (rates);
}

double Settings::getCurrentSampleRate() const
{
    auto* device = getCurrentDevice();
    return device != nullptr ? device->getCurrentSampleRate() : -1.0;
}

void Settings::setSampleRate (double sampleRate)
{
    if (getDeviceManager() != nullptr && ! isOnAudioThread())
        driver->setCurrentSampleRate (sampleRate);
}

} // namespace vantor::ScriptingApi

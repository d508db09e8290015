// The Settings script object in the product's instance: its method table,
// the zoom, disk mode, voice multiplier and OpenGL values it keeps in the
// global settings, MIDI learn and channels, the sample folder, the debug
// logger, the empty device table inside a host, and the driver's device
// lists and setters with a device manager.

#include "core/files/FrontendHandler.h"
#include "frontend/debug/DebugLogger.h"
#include "frontend/processor/AudioProcessorDriver.h"
#include "frontend/settings/GlobalSettingManager.h"
#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "frontend/threads/SampleManager.h"
#include "scripting/api/ScriptingApiSettings.h"
#include "tests/frontend/processor/SilentDevices.h"
#include "tests/scripting/objects/files/ScriptExpansionTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{
namespace
{

using ScriptingApi::Settings;

// The methods as scripts bind them: name and argument count, in order.
const std::pair<const char*, int> settingsMethods[] = {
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

// Keeps the factors in order of arrival, so a test can check both how many notifications came and
// which was last. The vector has no lock: it relies on the callback running on the thread that
// also pumps the messages and reads it.
struct ScaleRecorder : public GlobalSettingManager::ScaleFactorListener
{
    void scaleFactorChanged (float f) override { factors.push_back (f); }
    std::vector<float> factors;
};

// Runs a snippet in the script that the test has already compiled. It expects rather than asserts,
// so a failing snippet is reported with its text and the steps after it still run.
void run (ExpansionScriptFixture& f, const juce::String& code)
{
    const auto r = f.run (code);
    EXPECT_TRUE (r.wasOk()) << code << ": " << r.getErrorMessage();
}

} // namespace

// Checks the table from both sides: the static method list is compared entry by entry and in
// order, then the same names are looked up through an instance, which has to give the same
// argument counts.
TEST (SettingsObject, EveryScriptProcessorHasOneWithThePartsMethodTable)
{
    ExpansionScriptFixture f;
    // The instance built below never passes through a script, so this line is what shows that a
    // compiled script finds the object under its global name.
    ASSERT_TRUE (f.compile ("const var z = Settings.getZoomLevel();"));

    Settings settings (&f.module);
    const auto& list = Settings::getMethodList();
    // Has to stop the test on a mismatch: the loop runs over the list's size and indexes the
    // expected array with it, so a longer list would read past the array's end.
    ASSERT_EQ (list.size(), (int) std::size (settingsMethods));

    for (int i = 0; i < list.size(); ++i)
    {
        EXPECT_STREQ (list[i].name, settingsMethods[i].first);
        EXPECT_EQ (list[i].numArgs, settingsMethods[i].second) << list[i].name;

        // Started at -1, which is no valid count, so a lookup that leaves them untouched can't
        // pass for a method with 0 arguments.
        int index = -1, numArgs = -1;
        EXPECT_TRUE (settings.getIndexAndNumArgsForFunction (settingsMethods[i].first, index, numArgs)) << settingsMethods[i].first;
        EXPECT_EQ (numArgs, settingsMethods[i].second) << settingsMethods[i].first;
    }

    juce::Array<juce::Identifier> names;
    settings.getAllFunctionNames (names);
    EXPECT_EQ (names.size(), list.size());
    EXPECT_EQ (settings.getNumConstants(), 0);
}

// Zoom held within 0.25 ... 2.0 and read back in single precision, the
// listeners told later on the message thread; the disk mode stored and
// handed to the sample manager; the voice multiplier and the OpenGL flag
// stored and nothing else.
TEST (SettingsObject, ZoomDiskModeVoiceMultiplierAndOpenGLLiveInTheGlobalSettings)
{
    ExpansionScriptFixture f;
    ASSERT_TRUE (f.compile ("const var ready = 1;"));
    // The main processor is itself the settings manager, so this reference sees the very values
    // that the scripts write through the Settings object.
    auto& settings = static_cast<GlobalSettingManager&> (*f.m.processor);

    ScaleRecorder recorder;
    settings.addScaleFactorListener (&recorder);

    // Input and expected zoom: 3.0 is cut to 2.0, 0.1 and -5.0 are raised to 0.25, and 1.1 comes
    // back as the float nearest to it, widened to double, which isn't equal to the double 1.1.
    // After limiting, the row is 2.0, 0.25, 1.1, 0.25: no two neighbours are equal, so each entry
    // counts as a change and the listener is due four calls.
    const std::pair<double, double> zooms[] = { { 3.0, 2.0 }, { 0.1, 0.25 }, { 1.1, (double) 1.1f }, { -5.0, 0.25 } };

    for (const auto& [in, out] : zooms)
    {
        run (f, "Settings.setZoomLevel(" + juce::String (in) + ");");
        EXPECT_EQ ((double) f.eval ("Settings.getZoomLevel()"), out) << in;
    }

    // Each change goes out asynchronously: nothing yet, then every one.
    EXPECT_TRUE (recorder.factors.empty());
    // Four calls for four changes: they aren't merged into one for the final value. The assert
    // also guards back() below, which is undefined on an empty vector.
    ASSERT_TRUE (pumpUntil ([&] { return recorder.factors.size() == 4; })) << recorder.factors.size();
    EXPECT_EQ (recorder.factors.back(), 0.25f);

    // An unchanged zoom tells nobody.
    run (f, "Settings.setZoomLevel(0.25);");
    // The condition is never true, so this pumps messages for the whole timeout and gives an
    // unwanted notification the time to arrive. The result is false by design and is ignored.
    pumpUntil ([] { return false; }, 100);
    EXPECT_EQ (recorder.factors.size(), 4u);
    // The recorder is a local declared after the fixture and so is destroyed before it; it is
    // taken off the list while both still exist.
    settings.removeScaleFactorListener (&recorder);

    auto& samples = f.m.processor->getSampleManager();
    run (f, "Settings.setDiskMode(1);");
    EXPECT_EQ ((int) f.eval ("Settings.getDiskMode()"), 1);
    // Read without pumping: a call made on the message thread has reached the sample manager by
    // the time it returns. From another thread this needs a wait, as the threads test at the end
    // shows.
    EXPECT_TRUE (samples.isSlowDiskMode());
    run (f, "Settings.setDiskMode(2);");
    EXPECT_EQ ((int) f.eval ("Settings.getDiskMode()"), 2);
    EXPECT_FALSE (samples.isSlowDiskMode());

    // The disk mode and the zoom are read again after this, to show that storing the multiplier
    // leaves its neighbours at 2 and 0.25.
    run (f, "Settings.setVoiceMultiplier(8);");
    EXPECT_EQ ((int) f.eval ("Settings.getCurrentVoiceMultiplier()"), 8);
    EXPECT_EQ ((int) f.eval ("Settings.getDiskMode()"), 2);
    EXPECT_EQ ((double) f.eval ("Settings.getZoomLevel()"), 0.25);

    EXPECT_FALSE ((bool) f.eval ("Settings.isOpenGLEnabled()"));
    run (f, "Settings.setEnableOpenGL(true);");
    EXPECT_TRUE ((bool) f.eval ("Settings.isOpenGLEnabled()"));
    EXPECT_TRUE (settings.isUsingOpenGL());
}

TEST (SettingsObject, MidiLearnIsClearedAndChannelsToggleOnTheRootsFilter)
{
    ExpansionScriptFixture f;
    ASSERT_TRUE (f.compile ("const var ready = 1;"));

    auto& automation = f.m.processor->getMidiControlAutomationHandler();
    // Each begin and complete pair leaves one mapping. The count of 2 is asserted before the
    // clearing, since a count of 0 afterwards would prove nothing if no mapping had been made.
    automation.beginLearning (&f.module, 0, { 0.0, 1.0 });
    automation.completeLearning (7);
    automation.beginLearning (&f.module, 1, { 0.0, 1.0 });
    automation.completeLearning (74);
    ASSERT_EQ (automation.getNumMappings(), 2);

    run (f, "Settings.clearMidiLearn();");
    EXPECT_EQ (automation.getNumMappings(), 0);

    auto* filter = f.m.processor->getMainSynthChain()->getActiveChannelData();
    // The first case switches this off, so it has to be on here for that step to show a change.
    ASSERT_TRUE (filter->areAllChannelsEnabled());

    // One script step and the filter's expected state after it. The cases share one filter, so
    // each starts from what the one before it left and their order matters.
    struct Case
    {
        const char* code;
        bool all, channel1, channel16;
    };

    // Scripts number single channels from 1 to 16 and use 0 for the switch covering all of them,
    // while the filter counts from 0: channel 1 is index 0 and channel 16 is index 15. 17 and -1
    // change nothing. The switch and the single flags are kept apart: the last step turns the
    // switch on, yet channel 1 stays off and channel 16 stays on from earlier steps.
    const Case cases[] = {
        { "Settings.toggleMidiChannel(0, false);", false, false, false },
        { "Settings.toggleMidiChannel(1, true);", false, true, false },
        { "Settings.toggleMidiChannel(16, true);", false, true, true },
        { "Settings.toggleMidiChannel(17, true); Settings.toggleMidiChannel(-1, true);", false, true, true },
        { "Settings.toggleMidiChannel(1, false);", false, false, true },
        { "Settings.toggleMidiChannel(0, true);", true, false, true },
    };

    for (const auto& c : cases)
    {
        run (f, c.code);
        // The same three values are read from the filter and then through the script, so a slip in
        // the numbering on either path shows up.
        EXPECT_EQ (filter->areAllChannelsEnabled(), c.all) << c.code;
        EXPECT_EQ (filter->isChannelEnabled (0), c.channel1) << c.code;
        EXPECT_EQ (filter->isChannelEnabled (15), c.channel16) << c.code;
        EXPECT_EQ ((bool) f.eval ("Settings.isMidiChannelEnabled(0)"), c.all) << c.code;
        EXPECT_EQ ((bool) f.eval ("Settings.isMidiChannelEnabled(1)"), c.channel1) << c.code;
        EXPECT_EQ ((bool) f.eval ("Settings.isMidiChannelEnabled(16)"), c.channel16) << c.code;
    }

    // The last case left the switch for all channels on, and still a number outside 0 to 16
    // answers false.
    EXPECT_FALSE ((bool) f.eval ("Settings.isMidiChannelEnabled(17)"));
    EXPECT_FALSE ((bool) f.eval ("Settings.isMidiChannelEnabled(-1)"));

    // No device manager inside a host: no MIDI input is enabled.
    EXPECT_FALSE ((bool) f.eval ("Settings.isMidiInputEnabled(\"Any\")"));
    // Must run without a script error although there is no device to toggle; the list asked for
    // next is still an array, which a script can loop over.
    run (f, "Settings.toggleMidiInput(\"Any\", true);");
    EXPECT_TRUE (f.eval ("Settings.getMidiInputDevices()").isArray());
}

// Inside a host there is no device manager: the queries answer their empty
// values and the setters change nothing.
TEST (SettingsObject, InsideAHostTheDeviceTableIsEmpty)
{
    ExpansionScriptFixture f;
    // The setters run while the script initialises, so a successful compilation is the proof that
    // none of them raises an error without a device manager.
    ASSERT_TRUE (f.compile ("Settings.setSampleRate(48000);\nSettings.setBufferSize(256);\nSettings.setAudioDevice(\"X\");\n"
                            "Settings.setAudioDeviceType(\"ALSA\");\nSettings.setOutputChannel(1);"));

    // The empty answer depends on the query: lists are empty, names are empty texts, the output
    // channel and the buffer size are 0, and the sample rate is -1.
    EXPECT_TRUE (toStrings (f.eval ("Settings.getAvailableDeviceTypes()")).isEmpty());
    EXPECT_EQ (f.eval ("Settings.getCurrentAudioDeviceType()").toString(), "");
    EXPECT_TRUE (toStrings (f.eval ("Settings.getAvailableDeviceNames()")).isEmpty());
    EXPECT_EQ (f.eval ("Settings.getCurrentAudioDevice()").toString(), "");
    EXPECT_TRUE (toStrings (f.eval ("Settings.getAvailableOutputChannels()")).isEmpty());
    EXPECT_EQ ((int) f.eval ("Settings.getCurrentOutputChannel()"), 0);
    EXPECT_TRUE (toStrings (f.eval ("Settings.getAvailableBufferSizes()")).isEmpty());
    EXPECT_EQ ((int) f.eval ("Settings.getCurrentBufferSize()"), 0);
    EXPECT_TRUE (toStrings (f.eval ("Settings.getAvailableSampleRates()")).isEmpty());
    EXPECT_EQ ((double) f.eval ("Settings.getCurrentSampleRate()"), -1.0);

    // The tracing calls and crashAndBurn do nothing; the host lives on.
    run (f, "Settings.startPerfettoTracing(); Settings.stopPerfettoTracing(FileSystem.getFolder(FileSystem.Temp)); Settings.crashAndBurn();");
    EXPECT_EQ ((double) f.eval ("Settings.getCurrentSampleRate()"), -1.0);

    // The main display's user area (the virtual display's here); 0 x 0
    // without a display.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto size = f.eval ("Settings.getUserDesktopSize()");
    ASSERT_TRUE (size.isArray());
    ASSERT_EQ (size.size(), 2);

    // Zeros are accepted only if the test helper and JUCE both report no display. If just one of
    // them does, the test goes on and the assert below decides.
    if (! vantor::test::hasDisplay() && display == nullptr)
    {
        EXPECT_EQ ((int) size[0], 0);
        EXPECT_EQ ((int) size[1], 0);
        return;
    }

    // Stops here on null, because the comparisons below dereference the display.
    ASSERT_NE (display, nullptr) << "the virtual display";
    EXPECT_GT ((int) size[0], 0);
    EXPECT_EQ ((int) size[0], display->userArea.getWidth());
    EXPECT_EQ ((int) size[1], display->userArea.getHeight());
}

// With a device manager (the stand-alone shell's) the table answers the
// driver's lists and the setters reach the device; rates stay texts without
// decimals, the output channel the pair below the highest active channel.
TEST (SettingsObject, TheDeviceTableAnswersTheDriversListsOfTheDevice)
{
    ExpansionScriptFixture f;
    SilentDeviceManager devices;
    TestMidiInputs midi;
    // While this is in scope, toggling a MIDI input ends up in the test's own object, whose list
    // of calls is checked below.
    const platform::ScopedMidiInputs midiScope (midi);

    // The processor outlives the devices: it lets go of them at the end.
    struct Attached
    {
        // The instance is declared last and is therefore destroyed first: the driver's pointer is
        // null again before the device manager goes, and the fixture, built first, is torn down
        // without it.
        Attached (AudioProcessorDriver& d, juce::AudioDeviceManager& m) : driver (d) { driver.deviceManager = &m; }
        ~Attached() { driver.deviceManager = nullptr; }
        AudioProcessorDriver& driver;
    } attached (*f.m.processor, devices);

    // Compiled only after the manager is attached, since these setters run during initialisation
    // and have to reach the device: 48000, 256 and the enabled input are all read back below.
    ASSERT_TRUE (f.compile ("Settings.setSampleRate(48000);\nSettings.setBufferSize(256);\nSettings.toggleMidiInput(\"In B\", true);"));

    EXPECT_EQ (toStrings (f.eval ("Settings.getAvailableDeviceTypes()")), juce::StringArray ({ "Silent", "Quiet" }));
    EXPECT_EQ (f.eval ("Settings.getCurrentAudioDeviceType()").toString(), "Silent");
    EXPECT_EQ (toStrings (f.eval ("Settings.getAvailableDeviceNames()")), juce::StringArray ({ "Silent Device", "Second Device" }));
    EXPECT_EQ (f.eval ("Settings.getCurrentAudioDevice()").toString(), "Silent Device");
    EXPECT_EQ (toStrings (f.eval ("Settings.getAvailableOutputChannels()")), juce::StringArray ({ "Out 1 + 2", "Out 3 + 4", "Out 5 + 6" }));
    EXPECT_EQ (toStrings (f.eval ("Settings.getAvailableSampleRates()")), juce::StringArray ({ "44100", "48000" }));
    EXPECT_EQ (toStrings (f.eval ("Settings.getAvailableBufferSizes()")), juce::StringArray ({ "256", "512" }));
    EXPECT_EQ ((double) f.eval ("Settings.getCurrentSampleRate()"), 48000.0);
    EXPECT_EQ (devices.getAudioDeviceSetup().bufferSize, 256);
    // The script names the input "In B", but the call is made with its identifier "id-b", and
    // exactly once.
    EXPECT_EQ (midi.calls, juce::StringArray ({ "id-b on" }));
    EXPECT_TRUE ((bool) f.eval ("Settings.isMidiInputEnabled(\"In B\")"));
    EXPECT_EQ (toStrings (f.eval ("Settings.getMidiInputDevices()")), juce::StringArray ({ "In A", "In B", "In C" }));

    run (f, "Settings.setOutputChannel(1);");
    EXPECT_EQ ((int) f.eval ("Settings.getCurrentOutputChannel()"), 1);
    run (f, "Settings.setAudioDevice(\"Second Device\");");
    EXPECT_EQ (f.eval ("Settings.getCurrentAudioDevice()").toString(), "Second Device");
    // No device is chosen after the type changes: switching the type alone makes a device of the
    // new type the current one.
    run (f, "Settings.setAudioDeviceType(\"Quiet\");");
    EXPECT_EQ (f.eval ("Settings.getCurrentAudioDevice()").toString(), "Quiet Device");
}

// A File object of an existing folder becomes the sample link; anything else
// writes nothing. The running instrument keeps its folder.
TEST (SettingsObject, TheSampleFolderIsWrittenIntoTheLinkFileOnlyForAnExistingFolder)
{
    ExpansionScriptFixture f;
    const auto chosen = f.m.machine.home.getChildFile ("Chosen Samples");
    chosen.createDirectory();
    // Both names are registered before the compilation, so the snippets below can refer to them as
    // File objects.
    f.addFile ("Chosen", chosen);
    f.addFile ("Missing", f.m.machine.home.getChildFile ("Missing"));
    ASSERT_TRUE (f.compile ("const var ready = 1;"));

    const auto link = FrontendHandler::getSampleLinkFile();
    // The link file may not exist yet. A missing file is read as an empty text here and in the
    // check below, so the comparison works in both cases.
    const auto before = link.existsAsFile() ? link.loadFileAsString() : juce::String();

    // The folder exists, but it is passed as a path text and not as a File object, which isn't
    // enough. The next call has the right type but a folder that was never created.
    run (f, "Settings.setSampleFolder(\"" + chosen.getFullPathName() + "\");");
    run (f, "Settings.setSampleFolder(Missing);");
    EXPECT_EQ (link.existsAsFile() ? link.loadFileAsString() : juce::String(), before);

    run (f, "Settings.setSampleFolder(Chosen);");
    // Compared in full: the file holds the path and nothing else, not even a line break at the
    // end.
    EXPECT_EQ (link.loadFileAsString(), chosen.getFullPathName());
}

// Starting and stopping both take effect later, so each is awaited by pumping messages. The logger
// is asserted idle first, otherwise the wait for a start could succeed without one.
TEST (SettingsObject, DebugModeStartsAndStopsALoggingRun)
{
    ExpansionScriptFixture f;
    ASSERT_TRUE (f.compile ("const var ready = 1;"));
    auto& logger = f.m.processor->getDebugLogger();
    ASSERT_FALSE (logger.isLogging());

    run (f, "Settings.setEnableDebugMode(true);");
    EXPECT_TRUE (pumpUntil ([&] { return logger.isLogging(); })) << "no logging run started";

    run (f, "Settings.setEnableDebugMode(false);");
    EXPECT_TRUE (pumpUntil ([&] { return ! logger.isLogging(); })) << "the logging run did not stop";
}

} // namespace vantor::test

namespace vantor::test
{

// A script thread (not the message thread) stores the values at once while
// the message thread reads them; the sample manager, the listeners and the
// debug logger follow on the message thread.
TEST (SettingsObjectThreads, AScriptThreadStoresAtOnceAndTheMessageThreadFollows)
{
    ExpansionScriptFixture f;
    ASSERT_TRUE (f.compile ("const var ready = 1;"));
    auto& settings = static_cast<GlobalSettingManager&> (*f.m.processor);
    auto& samples = f.m.processor->getSampleManager();
    auto& logger = f.m.processor->getDebugLogger();

    ScaleRecorder recorder;
    settings.addScaleFactorListener (&recorder);

    std::atomic<bool> done { false };
    // Written by the script thread and read only after join(), which orders the two, so it needs
    // no lock.
    juce::Result result = juce::Result::ok();

    std::thread scriptThread ([&]
    {
        // The disk mode is read back within the same snippet: it has to see its own write at once,
        // without waiting for the message thread.
        result = f.run ("Settings.setDiskMode(1); Settings.setZoomLevel(1.5); Settings.setEnableOpenGL(true);"
                        "Settings.setEnableDebugMode(true); var readBack = Settings.getDiskMode();");
        done = true;
    });

    int reads = 0;

    // Reads the settings for as long as the script thread is writing them. The loop doesn't pump
    // messages, so the hand-over to the sample manager, the listener and the logger is left to the
    // waits below. Summing the values gives the reads a use.
    while (! done)
        reads += settings.getDiskMode() + (int) settings.isUsingOpenGL() + (int) settings.getGlobalScaleFactor();

    // Joined before any assert: a failing assert returns from the test, and destroying a thread
    // that is still joinable ends the whole program.
    scriptThread.join();
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    (void) reads;
    EXPECT_EQ ((int) f.module.global ("readBack"), 1);

    EXPECT_TRUE (pumpUntil ([&] { return samples.isSlowDiskMode(); })) << "the sample manager never got the disk mode";
    // One change of the zoom, one call, even though the change came from another thread.
    EXPECT_TRUE (pumpUntil ([&] { return recorder.factors.size() == 1; })) << "the zoom never reached the listener";
    EXPECT_TRUE (pumpUntil ([&] { return logger.isLogging(); })) << "no logging run started";
    EXPECT_EQ (recorder.factors.back(), 1.5f);
    EXPECT_TRUE (settings.isUsingOpenGL());

    // Ends the logging run and waits until it has stopped, so that it isn't still active when the
    // fixture is torn down.
    run (f, "Settings.setEnableDebugMode(false);");
    EXPECT_TRUE (pumpUntil ([&] { return ! logger.isLogging(); }));
    settings.removeScaleFactorListener (&recorder);
}

} // namespace vantor::test

#include "frontend/settings/GlobalSettingManager.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/files/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

using namespace vantor;
using vantor::test::FreshMachine;

namespace
{

// Includes the CRLF line ends and the blank line, because it is compared byte for byte with the
// start of a written file.
constexpr const char* xmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";

// Turns each callback into a short text in one shared list, so a joined string checks arguments
// and order together: a load with disk mode 1, channel data 6 and samples found must give "disk 1,
// channels 6, found".
struct RecordingTarget : public GlobalSettingManager::SettingsTarget
{
    void setDiskMode (int mode) override { calls.add ("disk " + juce::String (mode)); }
    void restoreChannelData (int data) override { calls.add ("channels " + juce::String (data)); }
    void setAllSamplesFound() override { calls.add ("found"); }
    void checkAllSampleReferences() override { calls.add ("check"); }

    juce::StringArray calls;
};

struct RecordingListener : public GlobalSettingManager::ScaleFactorListener
{
    void scaleFactorChanged (float newFactor) override
    {
        // Stored before the hook runs, so a listener that removes itself in onChange has still
        // recorded the value that triggered it.
        values.push_back (newFactor);
        // Calling an empty std::function throws, and the listeners of most tests set no hook.
        if (onChange)
            onChange();
    }

    std::vector<float> values;
    std::function<void()> onChange;
};

// googletest builds a new fixture object for each test, so files of one test do not reach the
// next. What the process remembers about the last saved file is not reset here.
class GlobalSettings : public ::testing::Test
{
protected:
    juce::File appData() const { return machine.appData(); }
    juce::File generalFile() const { return appData().getChildFile ("GeneralSettings.xml"); }
    juce::File deviceFile() const { return appData().getChildFile ("DeviceSettings.xml"); }

    void writeGeneral (const juce::String& text) const
    {
        // A test may write before any manager has created the folder, and replaceWithText does not
        // create missing parent folders.
        appData().createDirectory();
        generalFile().replaceWithText (text);
    }

    void writeDevice (const juce::String& text) const
    {
        appData().createDirectory();
        deviceFile().replaceWithText (text);
    }

    // The manager's values as one line, for table comparisons.
    static juce::String describe (const GlobalSettingManager& m)
    {
        // The scale factor is cut to two decimals, so finer differences need
        // getGlobalScaleFactor() or the file text. The tempo is left out and has to be checked on
        // its own.
        return "disk=" + juce::String (m.getDiskMode())
             + " scale=" + juce::String (m.getGlobalScaleFactor(), 2)
             + " voices=" + juce::String (m.getVoiceAmountMultiplier())
             + " channels=" + juce::String (m.getChannelData())
             + " gl=" + juce::String ((int) m.isUsingOpenGL())
             + " found=" + juce::String ((int) m.areSamplesFound());
    }

    // Outlives the managers, which are locals of the test bodies, so the folder is still there
    // when their destructors write.
    FreshMachine machine;
};

} // namespace

//==============================================================================
TEST_F (GlobalSettings, FirstStartUsesTheDefaultsAndWritesThemAtShutDown)
{
    {
        GlobalSettingManager manager;
        RecordingTarget target;
        manager.setSettingsTarget (&target);
        manager.loadGeneralSettings (true);

        EXPECT_EQ (describe (manager), "disk=0 scale=1.00 voices=2 channels=1 gl=0 found=0");
        // -1.0 is what the getter returns while no tempo has been set.
        EXPECT_EQ (manager.getGlobalBPM(), -1.0);
        EXPECT_TRUE (target.calls.isEmpty()) << "no file: no sample check, nothing handed on";
        EXPECT_FALSE (generalFile().exists()) << "written at shut-down only";
    }

    // Compares the whole text, so it fixes the attribute order, the break after the third
    // attribute, the indentation and the line ends. A change to any of these would also make every
    // existing file differ from the new text, and so be rewritten at the next close.
    EXPECT_EQ (generalFile().loadFileAsString(),
               juce::String (xmlHeader)
                   + "<GLOBAL_SETTINGS DISK_MODE=\"0\" SCALE_FACTOR=\"1.0\" VOICE_AMOUNT_MULTIPLIER=\"2\"\r\n"
                     "                 MIDI_CHANNELS=\"1\" SAMPLES_FOUND=\"0\" OPEN_GL=\"0\"/>\r\n");
    EXPECT_FALSE (deviceFile().exists()) << "the plug-in never writes the device settings";
}

TEST_F (GlobalSettings, ValuesSurviveARestart)
{
    {
        GlobalSettingManager manager;
        manager.setDiskMode (1);
        // 1.25 has an exact binary form, so the text expected below does not depend on rounding.
        manager.setGlobalScaleFactor (1.25, juce::dontSendNotification);
        manager.setVoiceAmountMultiplier (8);
        // The bits 110 are 6 in decimal, which is how the attribute appears in the file.
        manager.setChannelData (0b110);
        manager.setUseOpenGL (true);
        manager.setSamplesFound (true);
        manager.setGlobalBPM (140.0);
    }

    // Parsed instead of compared as text, so this test does not depend on the layout. The
    // attributes are still walked by index, which keeps their order under test.
    const auto xml = juce::parseXML (generalFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "GLOBAL_SETTINGS");
    EXPECT_EQ (xml->getNumChildElements(), 0);

    juce::StringArray written;
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        written.add (xml->getAttributeName (i) + "=" + xml->getAttributeValue (i));

    EXPECT_EQ (written.joinIntoString (" "),
               "DISK_MODE=1 SCALE_FACTOR=1.25 VOICE_AMOUNT_MULTIPLIER=8 MIDI_CHANNELS=6 SAMPLES_FOUND=1 OPEN_GL=1")
        << "the attributes in their fixed order; the tempo is not stored";

    GlobalSettingManager next;
    RecordingTarget target;
    next.setSettingsTarget (&target);
    next.loadGeneralSettings (true);

    EXPECT_EQ (describe (next), "disk=1 scale=1.25 voices=8 channels=6 gl=1 found=0") << "loading leaves the samples-found value alone";
    EXPECT_EQ (next.getGlobalBPM(), -1.0);
    // The stored SAMPLES_FOUND=1 reaches the target as "found", and is not copied into the flag of
    // the manager that loads it.
    EXPECT_EQ (target.calls.joinIntoString (", "), "disk 1, channels 6, found");
}

// The file is replaced through a synced temporary file, which costs a closing
// instance milliseconds: an instance that changed nothing leaves it alone
// (its date and its bytes); a changed value, a file that holds other bytes
// (older format, another instance's values) or no file are written.
TEST_F (GlobalSettings, TheFileIsWrittenOnlyWhenItsTextChanges)
{
    { GlobalSettingManager first; }
    ASSERT_TRUE (generalFile().existsAsFile());

    // Months count from zero here, so this is noon on 1 January 2001. A date that far back shows
    // any write without waiting for the clock to move on.
    const auto oldDate = juce::Time (2001, 0, 1, 12, 0);
    const auto unchangedText = generalFile().loadFileAsString();

    // Sets the old date first, then loads, changes and closes one manager; the write, if there is
    // one, happens as the lambda returns. The load is needed because a manager that never loaded
    // would close with its defaults, for instance 2 voices over a stored 4. A failing ASSERT
    // leaves only the lambda, not the test.
    const auto closeWith = [&] (std::function<void (GlobalSettingManager&)> change)
    {
        ASSERT_TRUE (generalFile().setLastModificationTime (oldDate));
        GlobalSettingManager manager;
        manager.loadGeneralSettings (false);

        if (change)
            change (manager);
    };

    closeWith (nullptr);
    EXPECT_EQ (generalFile().getLastModificationTime(), oldDate) << "nothing changed: not written";
    EXPECT_EQ (generalFile().loadFileAsString(), unchangedText);

    closeWith ([] (GlobalSettingManager& m) { m.setVoiceAmountMultiplier (4); });
    EXPECT_NE (generalFile().getLastModificationTime(), oldDate) << "a changed value is written";
    EXPECT_TRUE (generalFile().loadFileAsString().contains ("VOICE_AMOUNT_MULTIPLIER=\"4\""));

    // The same values in another layout (one line, no header) are other bytes.
    writeGeneral ("<GLOBAL_SETTINGS VOICE_AMOUNT_MULTIPLIER=\"4\"/>");
    // The load yields 4 voices and defaults for the rest, the same values as before, so only the
    // differing bytes can cause this write.
    closeWith (nullptr);
    EXPECT_NE (generalFile().getLastModificationTime(), oldDate);
    EXPECT_TRUE (generalFile().loadFileAsString().startsWith (xmlHeader));

    ASSERT_TRUE (generalFile().deleteFile());
    { GlobalSettingManager last; }
    EXPECT_TRUE (generalFile().existsAsFile()) << "a missing file is written";
}

// The process remembers what it last found in the file when the file's last
// change is old enough to tell later ones apart; a file changed since by
// anyone else (replaced, deleted, or written again in place at the same size
// with its date put back) is looked at again, so the closing instance's
// values are what it holds afterwards. Each case has its own settings folder
// (the one remembered path moves between them), all written before one wait
// that lets their files settle.
TEST_F (GlobalSettings, AFileChangedSinceTheLastSaveIsWrittenAgain)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&, const juce::String&)> change;
    };

    const Case cases[] = {
        { "replaced", [] (const juce::File& f, const juce::String& text) { ASSERT_TRUE (f.replaceWithText (text)); } },
        { "written in place, its date put back", [] (const juce::File& f, const juce::String& text)
          {
              juce::FileOutputStream out (f);
              ASSERT_TRUE (out.openedOk());
              // JUCE opens an existing file for output at its end, so without this step the text
              // would be appended and the size would change.
              ASSERT_TRUE (out.setPosition (0));
              out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
              out.flush();
          } },
        { "deleted", [] (const juce::File& f, const juce::String&) { ASSERT_TRUE (f.deleteFile()); } },
    };

    vantor::test::ScopedEnvironment environment;
    // The settings path follows this variable, so it has to be set before the manager of a case is
    // constructed or the file is looked up.
    const auto useFolder = [&] (int i)
    {
        environment.set ("XDG_CONFIG_HOME", machine.home.getChildFile ("config" + juce::String (i)).getFullPathName());
    };

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        useFolder (i);
        GlobalSettingManager first;
    }

    // Every file's last change at least two seconds old (a bounded wait).
    juce::Thread::sleep (2100);

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].name);
        useFolder (i);
        const auto file = GlobalSettingManager::getGlobalSettingsFile();
        // Stops before anything is changed if the path did not follow the variable, since the
        // steps below would then overwrite or delete a file outside the test's folder.
        ASSERT_TRUE (file.isAChildOf (machine.home));

        const auto saved = file.loadFileAsString();
        ASSERT_TRUE (saved.contains ("DISK_MODE=\"0\""));
        // The date to the nanosecond, as the file system keeps it.
        struct stat st {};
        ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &st), 0);

        // The same length as the saved text, another disk mode.
        const auto otherText = saved.replace ("DISK_MODE=\"0\"", "DISK_MODE=\"1\"");
        // Equal sizes make sure that the size cannot give the change away, and that the write in
        // place covers the old text completely without cutting the file.
        ASSERT_EQ (otherText.getNumBytesAsUTF8(), saved.getNumBytesAsUTF8());

        // Two saves that find the file as this process left it: the first
        // reads and remembers it, the second only looks.
        { GlobalSettingManager unchanged; }
        { GlobalSettingManager unchangedAgain; }
        ASSERT_EQ (file.loadFileAsString(), saved);

        cases[i].change (file, otherText);
        // The "deleted" case has no file left to date.
        if (file.existsAsFile())
        {
            // utimensat takes the access time first and the modification time second. Putting both
            // back still updates the file's status change time, which this call cannot set, so
            // that remains as a trace of the other writer.
            const timespec times[2] = { st.st_atim, st.st_mtim };
            ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
        }

        { GlobalSettingManager closing; }
        // The closing manager never loaded, so it holds disk mode 0, as in the saved text. If it
        // took the file for unchanged, DISK_MODE="1" would stay, or the deleted file would stay
        // missing.
        EXPECT_EQ (file.loadFileAsString(), saved) << "the closing instance's values, not the other writer's";
    }
}

// A write stopped part way (a full disk) leaves the file as it was, and the
// process does not take the file for one holding the closing values: the
// next closing instance with them writes them.
TEST_F (GlobalSettings, AWriteStoppedPartWayLeavesTheFileAndTheNextSaveWritesIt)
{
    { GlobalSettingManager first; }
    const auto saved = generalFile().loadFileAsString();
    ASSERT_TRUE (saved.contains ("DISK_MODE=\"0\""));

    // The new text differs from the saved one in a single digit and is just as long, so half that
    // size is sure to stop the write. The manager is destroyed inside the lambda, which puts its
    // save under the limit.
    vantor::test::withFileSizeLimit ((rlim_t) saved.getNumBytesAsUTF8() / 2, []
    {
        GlobalSettingManager closing;
        closing.setDiskMode (1);
    });

    EXPECT_EQ (generalFile().loadFileAsString(), saved) << "the file as it was, not a part of the new text";

    {
        // Closes with the same values as the stopped save. Had the process remembered that text as
        // written, it would skip this save and the file would keep disk mode 0.
        GlobalSettingManager again;
        again.setDiskMode (1);
    }

    EXPECT_TRUE (generalFile().loadFileAsString().contains ("DISK_MODE=\"1\"")) << generalFile().loadFileAsString();
    EXPECT_TRUE (generalFile().loadFileAsString().endsWith ("/>\r\n"));
}

TEST_F (GlobalSettings, ReadingTheGeneralSettingsFile)
{
    struct Case
    {
        const char* label;
        const char* fileText;
        // When true, the load ends in "found" or "check" depending on SAMPLES_FOUND, and a missing
        // attribute counts as not found. With false, the rows expect neither call.
        bool checkSamples;
        const char* values;
        const char* calls;
    };

    // Each load starts from these values, so that "unchanged" shows.
    const auto preset = [] (GlobalSettingManager& m)
    {
        // Every preset differs from the default too (0, 1.00, 2, 1 and off), so a row shows
        // whether a value was kept, reset or read.
        m.setDiskMode (7);
        m.setGlobalScaleFactor (0.5, juce::dontSendNotification);
        m.setVoiceAmountMultiplier (4);
        m.setChannelData (9);
        m.setUseOpenGL (true);
    };

    // Text that does not parse keeps all presets and calls nothing. Once it parses, whatever the
    // root is called, missing attributes go to their defaults: with only SCALE_FACTOR="1.25",
    // channels go from 9 to 1 and voices from 4 to 2. A scale factor that is present but unusable
    // instead keeps the preset 0.50. 1e-300 is above zero as a double but becomes 0 as a float, so
    // a check on the double alone would let it through, while 5 is accepted since there is no
    // upper limit at that size.
    const Case cases[] = {
        { "not XML", "not xml at all", true, "disk=7 scale=0.50 voices=4 channels=9 gl=1 found=0", "" },
        { "empty file", "", true, "disk=7 scale=0.50 voices=4 channels=9 gl=1 found=0", "" },
        { "other root name", "<SOMETHING DISK_MODE=\"1\" SCALE_FACTOR=\"2.0\" VOICE_AMOUNT_MULTIPLIER=\"8\" MIDI_CHANNELS=\"3\" SAMPLES_FOUND=\"1\" OPEN_GL=\"1\"/>",
          true, "disk=1 scale=2.00 voices=8 channels=3 gl=1 found=0", "disk 1, channels 3, found" },
        { "only a scale factor", "<GLOBAL_SETTINGS SCALE_FACTOR=\"1.25\"/>", true,
          "disk=0 scale=1.25 voices=2 channels=1 gl=0 found=0", "disk 0, channels 1, check" },
        { "samples not found", "<GLOBAL_SETTINGS SAMPLES_FOUND=\"0\"/>", true,
          "disk=0 scale=1.00 voices=2 channels=1 gl=0 found=0", "disk 0, channels 1, check" },
        { "JUCE booleans", "<GLOBAL_SETTINGS SAMPLES_FOUND=\" yes\" OPEN_GL=\"true\"/>", true,
          "disk=0 scale=1.00 voices=2 channels=1 gl=1 found=0", "disk 0, channels 1, found" },
        { "no sample check asked", "<GLOBAL_SETTINGS DISK_MODE=\"1\" SAMPLES_FOUND=\"0\"/>", false,
          "disk=1 scale=1.00 voices=2 channels=1 gl=0 found=0", "disk 1, channels 1" },
        { "values without range checks", "<GLOBAL_SETTINGS SCALE_FACTOR=\"5\" VOICE_AMOUNT_MULTIPLIER=\"3\" MIDI_CHANNELS=\"-1\"/>", false,
          "disk=0 scale=5.00 voices=3 channels=-1 gl=0 found=0", "disk 0, channels -1" },
        { "unusable scale factors", "<GLOBAL_SETTINGS SCALE_FACTOR=\"0\"/>", false,
          "disk=0 scale=0.50 voices=2 channels=1 gl=0 found=0", "disk 0, channels 1" },
        { "negative scale factor", "<GLOBAL_SETTINGS SCALE_FACTOR=\"-2\"/>", false,
          "disk=0 scale=0.50 voices=2 channels=1 gl=0 found=0", "disk 0, channels 1" },
        { "scale factor too small for a float", "<GLOBAL_SETTINGS SCALE_FACTOR=\"1e-300\"/>", false,
          "disk=0 scale=0.50 voices=2 channels=1 gl=0 found=0", "disk 0, channels 1" },
    };

    for (const auto& c : cases)
    {
        writeGeneral (c.fileText);

        GlobalSettingManager manager;
        preset (manager);
        RecordingTarget target;
        // Attached after the presets, so the list holds only calls caused by the load.
        manager.setSettingsTarget (&target);
        manager.loadGeneralSettings (c.checkSamples);

        EXPECT_EQ (describe (manager), c.values) << c.label;
        EXPECT_EQ (target.calls.joinIntoString (", "), c.calls) << c.label;

        manager.setSettingsTarget (nullptr);
        manager.loadGeneralSettings (true); // without a target only the values change
    }
}

TEST_F (GlobalSettings, ScaleFactorFromTheDeviceSettingsPassesSinglePrecision)
{
    writeDevice ("<DEVICESETUP SCALE_FACTOR=\"1.1\" OPEN_GL=\"1\"/>");
    {
        GlobalSettingManager manager;
        // No load has happened yet, so both values come from the device file.
        EXPECT_EQ (manager.getGlobalScaleFactor(), 1.1f);
        EXPECT_TRUE (manager.isUsingOpenGL());
    }
    // The float nearest to 1.1 is about 1.10000002384, and the saved digits show that the device
    // value went through that type before being stored.
    EXPECT_EQ (juce::parseXML (generalFile())->getStringAttribute ("SCALE_FACTOR"), "1.100000023841858");

    // The same value in the general settings stays exact.
    writeGeneral ("<GLOBAL_SETTINGS SCALE_FACTOR=\"1.1\"/>");
    {
        GlobalSettingManager manager;
        manager.loadGeneralSettings (false);
        // The device file still says OPEN_GL="1", but the general file lacks the attribute, so the
        // load sets its default, off.
        EXPECT_FALSE (manager.isUsingOpenGL()) << "the general settings decide OpenGL once read";
    }
    // The getter returns a float, yet the value read from the general file has to be kept as a
    // double, or closing would write the longer digits seen above.
    EXPECT_EQ (juce::parseXML (generalFile())->getStringAttribute ("SCALE_FACTOR"), "1.1");

    // A device file without those attributes, an unusable one or no XML: defaults.
    for (const auto* text : { "<DEVICESETUP deviceType=\"ALSA\"/>", "<DEVICESETUP SCALE_FACTOR=\"0\"/>",
                              "<DEVICESETUP SCALE_FACTOR=\"1e-300\"/>", "<DEVICESETUP SCALE_FACTOR=\"1e300\"/>", "garbage" })
    {
        writeDevice (text);
        // Not followed by a load, so the 1.1 still in the general file plays no part. As floats,
        // 1e-300 becomes 0 and 1e300 becomes infinite, and both fall back to 1.00.
        GlobalSettingManager manager;
        EXPECT_EQ (describe (manager), "disk=0 scale=1.00 voices=2 channels=1 gl=0 found=0") << text;
    }
}

//==============================================================================
TEST_F (GlobalSettings, SynchronousScaleFactorNotifications)
{
    GlobalSettingManager manager;
    RecordingListener first, second;

    manager.addScaleFactorListener (&first);
    manager.addScaleFactorListener (&first);
    manager.addScaleFactorListener (&second);

    manager.setGlobalScaleFactor (1.5, juce::sendNotificationSync);
    EXPECT_EQ (first.values, std::vector<float> { 1.5f }) << "added twice, told once";
    EXPECT_EQ (second.values, std::vector<float> { 1.5f });

    // The same value, or one that no layout can use, tells nobody.
    for (double same : { 1.5, 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        manager.setGlobalScaleFactor (same, juce::sendNotificationSync);
    // NaN compares unequal to everything, so a check for a changed value would not stop it by
    // itself; it has to be refused as unusable, like zero, negative and infinite factors.
    EXPECT_EQ (first.values.size(), 1u);
    EXPECT_EQ (manager.getGlobalScaleFactor(), 1.5f);

    manager.removeScaleFactorListener (&first);
    manager.setGlobalScaleFactor (0.75, juce::sendNotificationSync);
    EXPECT_EQ (first.values.size(), 1u);
    EXPECT_EQ (second.values, (std::vector<float> { 1.5f, 0.75f }));
}

TEST_F (GlobalSettings, ListenersMayChangeTheListDuringANotification)
{
    GlobalSettingManager manager;
    RecordingListener selfRemoving, other, added;

    // Shrinks and grows the list while the manager is walking it. With a plain index, removing
    // entry 0 would move "other" into its place and skip it, and the new last entry would be
    // reached in the same round.
    selfRemoving.onChange = [&] { manager.removeScaleFactorListener (&selfRemoving); manager.addScaleFactorListener (&added); };
    manager.addScaleFactorListener (&selfRemoving);
    // Has to be added after selfRemoving, since only a later entry could be skipped by the
    // removal.
    manager.addScaleFactorListener (&other);

    manager.setGlobalScaleFactor (2.0, juce::sendNotificationSync);
    EXPECT_EQ (selfRemoving.values.size(), 1u);
    EXPECT_EQ (other.values.size(), 1u) << "the listener after the removed one is still told";
    EXPECT_TRUE (added.values.empty()) << "a listener added during the call waits for the next change";

    manager.setGlobalScaleFactor (1.0, juce::sendNotificationSync);
    EXPECT_EQ (selfRemoving.values.size(), 1u);
    EXPECT_EQ (added.values, std::vector<float> { 1.0f });
}

TEST_F (GlobalSettings, AsynchronousScaleFactorNotifications)
{
    struct Case
    {
        const char* label;
        juce::NotificationType type;
    };

    // All three types must end in a call once messages are pumped, even dontSendNotification: here
    // it means not now, rather than not at all. Only sendNotificationSync tells listeners before
    // the setter returns.
    for (const auto& c : { Case { "asynchronous", juce::sendNotificationAsync },
                           Case { "send", juce::sendNotification },
                           Case { "none", juce::dontSendNotification } })
    {
        GlobalSettingManager manager;
        RecordingListener listener;
        manager.addScaleFactorListener (&listener);

        manager.setGlobalScaleFactor (1.75, c.type);
        EXPECT_TRUE (listener.values.empty()) << c.label << ": not on the calling thread";
        EXPECT_EQ (manager.getGlobalScaleFactor(), 1.75f) << c.label << ": stored at once";

        EXPECT_TRUE (vantor::test::pumpUntil ([&] { return ! listener.values.empty(); })) << c.label;
        EXPECT_EQ (listener.values, std::vector<float> { 1.75f }) << c.label;
    }
}

TEST_F (GlobalSettings, PostedNotificationsOutliveNobody)
{
    RecordingListener survivor;
    // Held by pointer so that it can be destroyed in the middle of the test while still
    // registered.
    auto gone = std::make_unique<RecordingListener>();

    {
        // The manager goes before the message thread runs: nobody is told.
        auto manager = std::make_unique<GlobalSettingManager>();
        manager->addScaleFactorListener (&survivor);
        manager->setGlobalScaleFactor (1.5, juce::sendNotificationAsync);
        // The notification is already posted at this point, so when it is delivered it must not
        // reach into the destroyed manager.
        manager.reset();
        // A call that should not come cannot be waited for, so messages run for a fixed 50 ms
        // before the check.
        vantor::test::pumpFor (50);
        EXPECT_TRUE (survivor.values.empty());
    }

    // A listener that goes first is skipped; the others are still told.
    GlobalSettingManager manager;
    // Registered ahead of the survivor, so the walk meets the dead entry first and has to go on
    // past it.
    manager.addScaleFactorListener (gone.get());
    manager.addScaleFactorListener (&survivor);
    manager.setGlobalScaleFactor (1.5, juce::sendNotificationAsync);
    gone.reset();
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return ! survivor.values.empty(); }));
    EXPECT_EQ (survivor.values, std::vector<float> { 1.5f });

    // Same for a synchronous call after the listener died without removing itself.
    gone = std::make_unique<RecordingListener>();
    manager.addScaleFactorListener (gone.get());
    gone.reset();
    // Has to differ from the current 1.5, as an equal value would tell nobody and the dead entry
    // would not be met.
    manager.setGlobalScaleFactor (0.5, juce::sendNotificationSync);
    EXPECT_EQ (survivor.values, (std::vector<float> { 1.5f, 0.5f }));
}

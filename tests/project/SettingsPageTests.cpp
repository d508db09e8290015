// The settings page in a processor made as the plug-in makes it, in a
// temporary home: "Factory_Settings.vss" made with the defaults or loaded
// (and checked), the key-switch notes of each layout, the preload buffer,
// one write per change and none while the page fills itself, the page
// following another instance's changes, the default library folder with its
// probe, question and sample links, the folder check at start, damaged
// files, and a snapshot of the open page.

#include "tests/project/LibraryBrowserSupport.h"
#include "tests/project/ProductEditorSupport.h"
#include "tests/support/display/RecordingDialogs.h"
#include "scripting/objects/TimerObject.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantor::test
{
namespace
{

const juce::String settingsName ("Factory_Settings.vss");
const juce::String folderChangedText ("LIBRARY FOLDER / The Library samples folder has changed, you will need to manually move samples to this new location. "
                                      "Do you wish to continue?");
const juce::String readOnlyText ("LIBRARY FOLDER / The selected folder is read-only, please select a writable folder");
const juce::String folderMissingText ("Default Library Folder / Default Library Folder not found, set this in 'Configure Settings' to proceed");

// Counts the times a file of a folder was written whole (closed after
// writing, or moved into place as a replacement).
class WriteCounter
{
public:
    // The folder is watched, not the file, so a file that does not exist yet or is replaced by a
    // rename is still seen. Writes made before the counter is constructed are not counted, so a
    // test creates it after the steps it wants to leave out.
    WriteCounter (const juce::File& folder, juce::String fileName) : name (std::move (fileName))
    {
        // IN_NONBLOCK lets take() drain the queue and return; on a blocking descriptor its last
        // read would wait for a write that never comes.
        fd = inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE (fd, 0) << std::strerror (errno);

        if (fd >= 0)
            EXPECT_GE (inotify_add_watch (fd, folder.getFullPathName().toRawUTF8(), IN_CLOSE_WRITE | IN_MOVED_TO), 0) << std::strerror (errno);
    }

    ~WriteCounter()
    {
        if (fd >= 0)
            close (fd);
    }

    // The writes since the last call.
    int take()
    {
        int writes = 0;
        // The bytes are read as inotify_event structures in place, so the buffer needs their
        // alignment. It also has to hold at least one event with the longest file name, or read
        // fails and the loop ends early.
        alignas (inotify_event) char buffer[8192];

        for (;;)
        {
            const auto n = read (fd, buffer, sizeof (buffer));

            // An empty queue gives -1 (EAGAIN) here, which is the normal way out. A single read
            // can return several events, and more than one buffer may be waiting, so reading goes
            // on until then.
            if (n <= 0)
                break;

            for (ssize_t offset = 0; offset < n;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (buffer + offset);

                // Events are matched by name because the whole folder is watched: a temporary file
                // written first and then renamed counts once, by the IN_MOVED_TO that carries the
                // final name. Events with len 0 have no name to read.
                if (event->len > 0 && name == juce::String::fromUTF8 (event->name))
                    ++writes;

                offset += (ssize_t) (sizeof (inotify_event) + event->len);
            }
        }

        return writes;
    }

private:
    juce::String name;
    int fd = -1;
};

// A temporary home with the settings file, the dialogs' answers and the page's controls within
// reach. The helpers act on whatever processor currently holds, so a test can drive a second
// instance by swapping it in. The steps run in order: files and links first, then start(), then
// openPage().
struct SettingsHome : LibraryHome
{
    SettingsHome() { appData().createDirectory(); }
    // The processor belongs to the base, which is destroyed after this struct's members. Resetting
    // it here ends it while dialogs and dialogScope still exist; otherwise it would outlive both.
    ~SettingsHome() { processor.reset(); }

    juce::File settingsFile() const { return appData().getChildFile (settingsName); }
    juce::var settings() const { return read (settingsName); }

    void unlink() const { EXPECT_TRUE (linkFile().deleteFile()); }

    // A folder of the home, made.
    juce::File folder (const juce::String& name) const
    {
        const auto f = machine.home.getChildFile (name);
        EXPECT_TRUE (f.createDirectory().wasOk());
        return f;
    }

    // Started (the link file names the library folder, so that the folder
    // check finds it) and the page open.
    void startWithLibraryFolder()
    {
        start();
        openPage();
    }

    void openPage() { press ("KeySwitchSettingsButton"); }

    double value (const juce::String& name) const { return (double) eval ("Content.getComponent(" + name.quoted() + ").getValue()"); }

    // BROWSE answered with the folder.
    void browseTo (const juce::File& f)
    {
        dialogs.fileAnswers.push_back ({ f });
        const auto before = log();
        press ("SampleFolderBrowseButton");
        // The log may already hold this line from an earlier choice of the same folder, so it must
        // also have grown since just before the press. The wait ends when the choice is taken;
        // what follows from it is for the caller to check.
        EXPECT_TRUE (pumpUntil ([&] { return log().length() > before.length() && log().contains ("User entered NEW Samples location dir:" + f.getFullPathName()); }))
            << "the chosen folder taken";
    }

    // The script errors the console holds.
    juce::String consoleErrors() const
    {
        auto& handler = processor->getConsoleHandler();
        // Messages reach the console through a queue, so they are given up to a second to arrive
        // before the text is read.
        pumpUntil ([&handler] { return handler.getNumQueuedMessages() == 0; }, 1000);
        juce::StringArray errors;

        for (const auto& line : juce::StringArray::fromLines (handler.getConsoleData().getAllContent()))
            if (line.containsIgnoreCase ("error"))
                errors.add (line);

        return errors.joinIntoString ("\n");
    }

    ScriptingObjects::TimerObject* timer (const juce::String& name) const
    {
        // Null when the script has no such timer, hence the ASSERT_NE in the callers. The pointer
        // is not owned: it holds only as long as the processor whose script keeps the timer.
        return dynamic_cast<ScriptingObjects::TimerObject*> (eval ("SettingsManagement." + name).getObject());
    }

    // dialogs must stay above dialogScope, which is made from it: members are constructed in this
    // order and destroyed in reverse, so the scope ends first.
    RecordingDialogs dialogs;
    platform::ScopedDialogHandler dialogScope { dialogs };
};

// Successive numbers joined in the form joinedValues gives for a stored list: sequence (24, 3) is
// "24,25,26".
juce::String sequence (int first, int count)
{
    juce::StringArray parts;

    for (int i = 0; i < count; ++i)
        parts.add (juce::String (first + i));

    return parts.joinIntoString (",");
}

} // namespace

//==============================================================================
// The file

TEST (SettingsPage, AMissingFileIsMadeWithTheDefaultsAndAnExistingOneIsLoaded)
{
    SettingsHome home;
    home.start();

    const auto s = home.settings();
    ASSERT_TRUE (s.isObject()) << home.settingsFile().loadFileAsString();
    EXPECT_EQ (s["Name"].toString(), "Factory");
    EXPECT_EQ ((int) s["KeySwitchMode"], 1);
    EXPECT_EQ ((int) s["KeySwitchKeysLayout"], 1);
    EXPECT_EQ ((int) s["KeySwitchAllStartingNote"], 1);
    EXPECT_EQ ((int) s["KeySwitchBlackStartingNote"], 1);
    EXPECT_EQ ((int) s["KeySwitchWhiteStartingNote"], 1);
    EXPECT_EQ ((int) s["KeySwitchStartingOctave"], 3);
    // The defaults give chromatic notes from C in octave position 3: 12 * (3 - 1) + (1 - 1) = 24,
    // so the 16 notes run from 24 to 39.
    EXPECT_EQ (joinedValues (s["KeySwitchValues"]), sequence (24, 16));
    EXPECT_EQ ((int) s["KeySwitchMIDIChannel"], 1);
    EXPECT_EQ ((int) s["KeySwitchMIDICCNumberSelector"], 2);
    EXPECT_EQ ((int) s["KeySwitchMIDICCNumber"], 9);
    // The file holds the slider's position with 15 decimals.
    EXPECT_NEAR ((double) s["PreloadSlider"], 0.09000000357627869, 1.0e-14);
    EXPECT_EQ ((int) s["PreloadBuffer"], 22);
    EXPECT_TRUE (home.log().contains ("::corvane:factory default keyswitch settings file not found on disk"));
    // The first instance is gone before its file is replaced, so it cannot write over the text
    // below.
    home.processor.reset();

    // An existing file is read and left as it is.
    const juce::String stored (R"({ "Name": "Mine", "KeySwitchMode": 2, "KeySwitchKeysLayout": 3, "KeySwitchAllStartingNote": 4,
        "KeySwitchBlackStartingNote": 2, "KeySwitchWhiteStartingNote": 5, "KeySwitchStartingOctave": 6,
        "KeySwitchValues": [], "KeySwitchMIDIChannel": 12, "KeySwitchMIDICCNumberSelector": 21, "KeySwitchMIDICCNumber": 85,
        "PreloadSlider": 0.3, "PreloadBuffer": 68 })");
    // The text is compared again character by character, so its line ends must stay as they are;
    // by default replaceWithText would store them as "\r\n".
    ASSERT_TRUE (home.settingsFile().replaceWithText (stored, false, false, "\n"));
    // Without this the "not found on disk" line of the first start could still be in the log and
    // fail the check below.
    home.logFile().deleteFile();
    home.start();

    EXPECT_TRUE (home.log().contains ("::corvane:loading factory default keyswitch settings...from disk"));
    EXPECT_FALSE (home.log().contains ("not found on disk"));
    EXPECT_EQ (home.settingsFile().loadFileAsString(), stored);

    home.openPage();
    // Every stored value differs from its default, so a control left unfilled would show up here.
    EXPECT_EQ (home.value ("KeySwitchModeSelector"), 2);
    EXPECT_EQ (home.value ("KeySwitchLayoutSelector"), 3);
    EXPECT_EQ (home.value ("KeySwitchAllStartNoteSelector"), 4);
    EXPECT_EQ (home.value ("KeySwitchBlackStartNoteSelector"), 2);
    EXPECT_EQ (home.value ("KeySwitchWhiteStartNoteSelector"), 5);
    EXPECT_EQ (home.value ("KeySwitchStartOctaveSelector"), 6);
    EXPECT_EQ (home.value ("KeySwitchStartMidiChannelSelector"), 12);
    EXPECT_EQ (home.value ("KeySwitchStartMIDICCNumberSelector"), 21);
    EXPECT_DOUBLE_EQ (home.value ("PreloadSlider"), 0.3);
    EXPECT_EQ (home.text ("PreLoadSizeLabel"), "68");
    EXPECT_EQ (home.settingsFile().loadFileAsString(), stored) << "opening the page writes nothing";
}

// A file that is no JSON, larger than a settings file, or holds values its
// selectors do not have: the page shows the defaults in their place, without
// a script error.
TEST (SettingsPage, DamagedValuesAreReplacedByTheirDefaults)
{
    struct Case
    {
        const char* what;
        juce::String text;
        int channel, octave, mode, layout, ccPosition;
        double slider;
    };

    // Each value is judged by itself: in the channel 40 case the bad channel and octave fall back
    // to 1 and 3 while the valid mode 2 stays. The string "5", the fraction 2.5 and true are
    // refused although they could be converted. The 70000-character name pushes the file past
    // 65536 bytes, so even its valid channel 5 is ignored. In the last case controller position 25
    // is taken where 26 was not, and a whole number 1 serves as the slider's position.
    for (const auto& c : { Case { "no JSON", "{ this is not JSON", 1, 3, 1, 1, 2, 0.09000000357627869 },
                           Case { "an array", "[ 1, 2, 3 ]", 1, 3, 1, 1, 2, 0.09000000357627869 },
                           Case { "larger than a settings file",
                                  R"({ "KeySwitchMIDIChannel": 5, "Name": ")" + juce::String::repeatedString ("x", 70000) + "\" }",
                                  1, 3, 1, 1, 2, 0.09000000357627869 },
                           Case { "channel 40, octave -3", R"({ "KeySwitchMIDIChannel": 40, "KeySwitchStartingOctave": -3, "KeySwitchMode": 2 })",
                                  1, 3, 2, 1, 2, 0.09000000357627869 },
                           Case { "wrong kinds and fractions", R"({ "KeySwitchMIDIChannel": "5", "KeySwitchStartingOctave": 2.5, "KeySwitchKeysLayout": true,
                                    "KeySwitchMIDICCNumberSelector": 26, "PreloadSlider": 1.5, "KeySwitchMode": 0 })",
                                  1, 3, 1, 1, 2, 0.09000000357627869 },
                           Case { "the edges", R"({ "KeySwitchMIDIChannel": 16, "KeySwitchStartingOctave": 10, "KeySwitchKeysLayout": 3,
                                    "KeySwitchMIDICCNumberSelector": 25, "PreloadSlider": 1, "KeySwitchMode": 1 })",
                                  16, 10, 1, 3, 25, 1.0 } })
    {
        SCOPED_TRACE (c.what);
        SettingsHome home;
        ASSERT_TRUE (home.settingsFile().replaceWithText (c.text));
        home.startWithLibraryFolder();

        EXPECT_TRUE (home.visible ("KeySwitchSettingsPanel"));
        EXPECT_EQ (home.value ("KeySwitchStartMidiChannelSelector"), c.channel);
        EXPECT_EQ (home.value ("KeySwitchStartOctaveSelector"), c.octave);
        EXPECT_EQ (home.value ("KeySwitchModeSelector"), c.mode);
        EXPECT_EQ (home.value ("KeySwitchLayoutSelector"), c.layout);
        EXPECT_EQ (home.value ("KeySwitchStartMIDICCNumberSelector"), c.ccPosition);
        EXPECT_NEAR (home.value ("PreloadSlider"), c.slider, 1.0e-14);
        EXPECT_EQ (home.text ("PreLoadSizeLabel"), juce::String (c.slider == 1.0 ? 220 : 22));
        EXPECT_EQ (home.consoleErrors(), "");
        EXPECT_LT (home.settingsFile().getSize(), 65536) << "a file too large to read is made again";
    }
}

//==============================================================================
// Values

TEST (SettingsPage, KeySwitchNotesFollowTheLayoutStartNoteAndOctave)
{
    SettingsHome home;
    home.startWithLibraryFolder();

    // Through the page: white keys from E in octave position 4, black keys
    // from C# in position 3, chromatic from F in position 6.
    home.press ("KeySwitchLayoutSelector", 3);
    // The first note is 12 * (octave position - 1) plus the start note's place in the octave: 36 +
    // 4 = 40 for E. The 16 notes then follow the white keys upwards.
    home.press ("KeySwitchWhiteStartNoteSelector", 3);
    home.press ("KeySwitchStartOctaveSelector", 4);
    EXPECT_EQ (joinedValues (home.settings()["KeySwitchValues"]), "40,41,43,45,47,48,50,52,53,55,57,59,60,62,64,65");

    home.press ("KeySwitchLayoutSelector", 2);
    // The black start note was not changed, so it is still position 1, C#: 24 + 1 = 25. Five black
    // keys make an octave, so the sixteenth note lies three octaves up, 25 + 36 = 61.
    home.press ("KeySwitchStartOctaveSelector", 3);
    const auto black = home.settings()["KeySwitchValues"];
    ASSERT_EQ (black.size(), 16);
    EXPECT_EQ ((int) black[0], 25);
    EXPECT_EQ ((int) black[15], 61);

    home.press ("KeySwitchLayoutSelector", 1);
    home.press ("KeySwitchAllStartNoteSelector", 6);
    home.press ("KeySwitchStartOctaveSelector", 6);
    EXPECT_EQ (joinedValues (home.settings()["KeySwitchValues"]), sequence (60 + 6 - 1, 16));

    // Every other row of the interval tables once: (layout, start note,
    // octave position) and the notes.
    struct Case
    {
        int layout, start, octave;
        const char* notes;
    };

    // The start note counts keys of its own layout: white 7 is B, so { 3, 7, 7 } begins at 72 + 11
    // = 83, and black 2 is D#, so { 2, 2, 4 } begins at 36 + 3 = 39.
    for (const auto& c : { Case { 3, 1, 1, "0,2,4,5,7,9,11,12,14,16,17,19,21,23,24,26" },
                           Case { 3, 2, 2, "14,16,17,19,21,23,24,26,28,29,31,33,35,36,38,40" },
                           Case { 3, 4, 3, "29,31,33,35,36,38,40,41,43,45,47,48,50,52,53,55" },
                           Case { 3, 5, 5, "55,57,59,60,62,64,65,67,69,71,72,74,76,77,79,81" },
                           Case { 3, 6, 6, "69,71,72,74,76,77,79,81,83,84,86,88,89,91,93,95" },
                           Case { 3, 7, 7, "83,84,86,88,89,91,93,95,96,98,100,101,103,105,107,108" },
                           Case { 2, 2, 4, "39,42,44,46,49,51,54,56,58,61,63,66,68,70,73,75" },
                           Case { 2, 3, 5, "54,56,58,61,63,66,68,70,73,75,78,80,82,85,87,90" },
                           Case { 2, 4, 2, "20,22,25,27,30,32,34,37,39,42,44,46,49,51,54,56" },
                           Case { 2, 5, 8, "94,97,99,102,104,106,109,111,114,116,118,121,123,126,128,130" },
                           Case { 1, 12, 10, "119,120,121,122,123,124,125,126,127,128,129,130,131,132,133,134" } })
    {
        // The script function takes a start note for each layout; the two that do not belong to
        // the row's layout are passed as 1. The row { 2, 2, 4 } becomes keySwitchValues(2, 1, 2,
        // 1, 4).
        const auto call = "SettingsManagement.keySwitchValues(" + juce::String (c.layout) + ", " + juce::String (c.layout == 1 ? c.start : 1) + ", "
                          + juce::String (c.layout == 2 ? c.start : 1) + ", " + juce::String (c.layout == 3 ? c.start : 1) + ", "
                          + juce::String (c.octave) + ")";
        EXPECT_EQ (joinedValues (home.eval (call)), c.notes) << call;
    }
}

TEST (SettingsPage, ThePreloadBufferIsAnEvenNumberOfKilobytesFromTwoTo220)
{
    SettingsHome home;
    home.startWithLibraryFolder();

    struct Case
    {
        double position;
        int kilobytes;
    };

    // The rows fit 2 + 218 * position, taken up to the next even number: 0.5 gives 111 and so 112,
    // 0.005 gives 3.09 and so 4, 0.7 gives 154.6 and so 156. Rounding to the nearest even number
    // would give 154 for the last.
    for (const auto& c : { Case { 0.0, 2 }, Case { 1.0, 220 }, Case { 0.5, 112 }, Case { 0.005, 4 }, Case { 0.3, 68 }, Case { 0.7, 156 } })
    {
        home.press ("PreloadSlider", c.position);
        EXPECT_EQ (home.text ("PreLoadSizeLabel"), juce::String (c.kilobytes)) << c.position;
        EXPECT_EQ ((int) home.settings()["PreloadBuffer"], c.kilobytes) << c.position;
        EXPECT_DOUBLE_EQ ((double) home.settings()["PreloadSlider"], c.position);
    }

    // The controller number follows its position in the list.
    home.press ("KeySwitchStartMIDICCNumberSelector", 21);
    // The list is not a run of numbers: position 1 is controller 3, position 2 is 9 and position
    // 21 is 85.
    EXPECT_EQ ((int) home.settings()["KeySwitchMIDICCNumber"], 85);
    home.press ("KeySwitchStartMIDICCNumberSelector", 1);
    EXPECT_EQ ((int) home.settings()["KeySwitchMIDICCNumber"], 3);
}

//==============================================================================
// Writing

TEST (SettingsPage, EveryChangeWritesTheFileOnceAndFillingWritesNothing)
{
    SettingsHome home;
    home.start();

    // Made after start(), which writes the missing file with its defaults; that write would
    // otherwise be counted as the page's.
    WriteCounter writes (home.appData(), settingsName);
    home.openPage();
    EXPECT_EQ (writes.take(), 0) << "filling the page";
    EXPECT_TRUE (home.visible ("KeySwitchSettingsPanel"));
    EXPECT_FALSE (home.visible ("ApplySettingsButton"));
    EXPECT_EQ (home.y ("ResetSettingsButton"), 452);

    // LAYOUT shows exactly one start-note selector.
    struct Layout
    {
        int layout;
        bool all, black, white;
    };

    // The layout starts at 1, so in this order each press is a real change, and the last one
    // leaves the default layout for the steps below.
    for (const auto& l : { Layout { 2, false, true, false }, Layout { 3, false, false, true }, Layout { 1, true, false, false } })
    {
        home.press ("KeySwitchLayoutSelector", l.layout);
        EXPECT_EQ (writes.take(), 1) << "layout " << l.layout;
        EXPECT_EQ (home.visible ("KeySwitchAllStartNoteSelector"), l.all) << l.layout;
        EXPECT_EQ (home.visible ("KeySwitchBlackStartNoteSelector"), l.black) << l.layout;
        EXPECT_EQ (home.visible ("KeySwitchWhiteStartNoteSelector"), l.white) << l.layout;
        EXPECT_EQ ((int) home.settings()["KeySwitchKeysLayout"], l.layout);
    }

    // MODE switches the two panels.
    home.press ("KeySwitchModeSelector", 2);
    EXPECT_EQ (writes.take(), 1);
    EXPECT_FALSE (home.visible ("NotesModePanel"));
    EXPECT_TRUE (home.visible ("CCModePanel"));
    home.press ("KeySwitchModeSelector", 1);
    EXPECT_EQ (writes.take(), 1);
    EXPECT_TRUE (home.visible ("NotesModePanel"));
    EXPECT_FALSE (home.visible ("CCModePanel"));

    // Each of the other selectors and the slider.
    for (const auto* name : { "KeySwitchAllStartNoteSelector", "KeySwitchBlackStartNoteSelector", "KeySwitchWhiteStartNoteSelector",
                              "KeySwitchStartOctaveSelector", "KeySwitchStartMidiChannelSelector", "KeySwitchStartMIDICCNumberSelector" })
    {
        // 4 is a valid position in each of these lists and differs from the value each holds here,
        // so each press is a change. The black and white selectors are hidden in layout 1, and
        // their values are stored all the same.
        home.press (name, 4);
        EXPECT_EQ (writes.take(), 1) << name;
    }

    home.press ("PreloadSlider", 0.75);
    EXPECT_EQ (writes.take(), 1);
    EXPECT_EQ ((int) home.settings()["KeySwitchBlackStartingNote"], 4);

    // Hidden and shown again: filled from the file, nothing written.
    home.press ("KeySwitchSettingsPanelDismiss");
    EXPECT_FALSE (home.visible ("KeySwitchSettingsPanel"));
    home.openPage();
    EXPECT_EQ (writes.take(), 0);
    EXPECT_EQ (home.value ("KeySwitchStartMidiChannelSelector"), 4);
}

TEST (SettingsPage, ResetWritesTheDefaultsAndKeepsTheBlackAndWhiteStartNotes)
{
    SettingsHome home;
    home.startWithLibraryFolder();
    WriteCounter writes (home.appData(), settingsName);

    // Nothing changed: written all the same.
    home.press ("ResetSettingsButton");
    EXPECT_EQ (writes.take(), 1);

    // Each control is moved off its default, so that a value the reset forgets stays visible in
    // the file or on the page.
    home.press ("KeySwitchModeSelector", 2);
    home.press ("KeySwitchLayoutSelector", 2);
    home.press ("KeySwitchAllStartNoteSelector", 7);
    home.press ("KeySwitchBlackStartNoteSelector", 3);
    home.press ("KeySwitchWhiteStartNoteSelector", 6);
    home.press ("KeySwitchStartOctaveSelector", 9);
    home.press ("KeySwitchStartMidiChannelSelector", 10);
    home.press ("KeySwitchStartMIDICCNumberSelector", 20);
    home.press ("PreloadSlider", 0.8);
    // Throws away the writes of the nine presses, so that the count below is the reset's alone.
    writes.take();

    home.press ("ResetSettingsButton");
    EXPECT_EQ (writes.take(), 1);

    const auto s = home.settings();
    EXPECT_EQ ((int) s["KeySwitchMode"], 1);
    EXPECT_EQ ((int) s["KeySwitchKeysLayout"], 1);
    EXPECT_EQ ((int) s["KeySwitchAllStartingNote"], 1);
    EXPECT_EQ ((int) s["KeySwitchStartingOctave"], 3);
    EXPECT_EQ ((int) s["KeySwitchMIDIChannel"], 1);
    EXPECT_EQ ((int) s["KeySwitchMIDICCNumberSelector"], 2);
    EXPECT_EQ ((int) s["KeySwitchMIDICCNumber"], 9);
    EXPECT_EQ ((int) s["PreloadBuffer"], 22);
    EXPECT_EQ (joinedValues (s["KeySwitchValues"]), sequence (24, 16));
    // These two are the exception: they keep the positions 3 and 6 chosen above. They do not
    // affect the default notes, because layout 1 starts from KeySwitchAllStartingNote.
    EXPECT_EQ ((int) s["KeySwitchBlackStartingNote"], 3);
    EXPECT_EQ ((int) s["KeySwitchWhiteStartingNote"], 6);

    EXPECT_TRUE (home.visible ("NotesModePanel"));
    EXPECT_FALSE (home.visible ("CCModePanel"));
    EXPECT_TRUE (home.visible ("KeySwitchAllStartNoteSelector"));
    EXPECT_FALSE (home.visible ("KeySwitchBlackStartNoteSelector"));
    EXPECT_EQ (home.text ("PreLoadSizeLabel"), "22");
}

//==============================================================================
// Other instances

TEST (SettingsPage, AnOpenPageFollowsAnotherInstanceAndTheLinkFile)
{
    SettingsHome home;
    home.startWithLibraryFolder();

    auto* refresh = home.timer ("refreshTimer");
    ASSERT_NE (refresh, nullptr);
    EXPECT_EQ (refresh->getTimerInterval(), 500);

    // A second instance changes the channel through its own page.
    {
        // The helpers act on home.processor, so the second instance is swapped in to be driven
        // while the first, and with it the refresh timer, waits in other. Both use the same home
        // and so the same settings file. The second swap is essential: at the end of the block
        // other destroys what it holds, which must be the second instance.
        std::unique_ptr<FrontendProcessor> other (FrontendProcessor::create (EmbeddedProject::open()));
        std::swap (other, home.processor);
        home.openPage();
        home.press ("KeySwitchStartMidiChannelSelector", 7);
        home.press ("KeySwitchModeSelector", 2);
        std::swap (other, home.processor);
    }

    EXPECT_TRUE (pumpUntil ([&] { return home.value ("KeySwitchStartMidiChannelSelector") == 7; }, 10000))
        << "the other instance's channel on the open page";
    EXPECT_EQ (home.value ("KeySwitchModeSelector"), 2);
    EXPECT_TRUE (home.visible ("CCModePanel")) << "the mode's panel";

    // The link file changed by another instance.
    const auto elsewhere = home.folder ("Elsewhere");
    home.linkTo (elsewhere.getFullPathName());
    EXPECT_TRUE (pumpUntil ([&] { return home.text ("FilePathValue") == elsewhere.getFullPathName(); }, 10000))
        << home.text ("FilePathValue");
    EXPECT_EQ (home.eval ("destinations.USER_SAMPLES_FOLDER").toString(), elsewhere.getFullPathName());

    // A file deleted while the page is open: the page is not filled again
    // (a channel shown without its callback stays through the ticks of
    // more than a second), and the next change writes the file again.
    ASSERT_TRUE (home.settingsFile().deleteFile());
    home.eval ("Content.getComponent(\"KeySwitchStartMidiChannelSelector\").setValue(9)");
    // The condition is never true, so this simply runs the message loop for the full 1200 ms, long
    // enough for two ticks of the 500 ms timer.
    pumpUntil ([&] { return false; }, 1200);
    EXPECT_EQ (home.value ("KeySwitchStartMidiChannelSelector"), 9);
    EXPECT_FALSE (home.settingsFile().exists());
    home.press ("KeySwitchStartOctaveSelector", 5);
    EXPECT_EQ ((int) home.settings()["KeySwitchStartingOctave"], 5);
    // The 9 never went through a callback or a file, so it can only come from the page: a write
    // gathers the controls' current values, not just the one that changed.
    EXPECT_EQ ((int) home.settings()["KeySwitchMIDIChannel"], 9);

    // Hidden: the timer stops at its next tick.
    home.press ("KeySwitchSettingsPanelDismiss");
    EXPECT_TRUE (pumpUntil ([&] { return ! refresh->isTimerRunning(); }, 5000)) << "the refresh timer stopped";
}

//==============================================================================
// The default library folder

TEST (SettingsPage, TheFirstFolderIsSetAtOnceAndAChangeIsAskedFor)
{
    SettingsHome home;
    home.unlink();
    home.installLibrary ("Velvet");
    home.installLibrary ("Glass");
    home.start();
    home.openPage();
    EXPECT_EQ (home.text ("FilePathValue"), "FOLDER UNDEFINED");

    // The first choice applies at once.
    const auto first = home.folder ("First");
    home.browseTo (first);
    EXPECT_EQ (home.message(), "");
    EXPECT_EQ (home.linkFile().loadFileAsString(), first.getFullPathName());
    EXPECT_EQ (first.getChildFile ("SampleFolder.txt").loadFileAsString(), "sample folder");
    EXPECT_EQ (home.text ("FilePathValue"), first.getFullPathName());
    EXPECT_EQ (home.eval ("destinations.USER_SAMPLES_FOLDER").toString(), first.getFullPathName());
    EXPECT_EQ (home.eval ("destinations.LINK_FOLDER_VALUE").toString(), first.getFullPathName());
    EXPECT_TRUE (home.log().contains ("User setting Link file to:" + first.getFullPathName()));

    for (const auto* name : { "Velvet", "Glass" })
        EXPECT_EQ (home.expansions().getChildFile (name).getChildFile ("Samples/LinkWindows").loadFileAsString(), first.getFullPathName()) << name;

    // The folder already set: neither probe nor link written.
    ASSERT_TRUE (first.getChildFile ("SampleFolder.txt").deleteFile());
    // This watches only the application-data folder; inotify does not look into subfolders, so the
    // instruments' links of the same name are not counted. It is made after the first choice,
    // whose write is thus left out.
    WriteCounter linkWrites (home.appData(), "LinkWindows");
    home.browseTo (first);
    EXPECT_FALSE (first.getChildFile ("SampleFolder.txt").exists());
    EXPECT_EQ (linkWrites.take(), 0);
    EXPECT_EQ (home.message(), "");

    // Another folder: asked; No keeps the first.
    const auto second = home.folder ("Second");
    home.browseTo (second);
    EXPECT_EQ (home.message(), folderChangedText);
    // The probe is written before the question is asked, so answering No leaves it behind in
    // Second.
    EXPECT_TRUE (second.getChildFile ("SampleFolder.txt").existsAsFile()) << "the probe stays";
    home.press ("VSDialogNo");
    EXPECT_EQ (home.message(), "");
    EXPECT_EQ (home.text ("FilePathValue"), first.getFullPathName());
    EXPECT_EQ (home.linkFile().loadFileAsString(), first.getFullPathName());
    EXPECT_EQ (linkWrites.take(), 0);

    // Yes sets it, every installed instrument's link too.
    home.browseTo (second);
    EXPECT_EQ (home.message(), folderChangedText);
    home.press ("VSDialogYes");
    EXPECT_EQ (home.linkFile().loadFileAsString(), second.getFullPathName());
    EXPECT_EQ (linkWrites.take(), 1);
    EXPECT_EQ (home.text ("FilePathValue"), second.getFullPathName());

    for (const auto* name : { "Velvet", "Glass" })
        EXPECT_EQ (home.expansions().getChildFile (name).getChildFile ("Samples/LinkWindows").loadFileAsString(), second.getFullPathName()) << name;
}

TEST (SettingsPage, AFolderThatCannotBeWrittenIsRefused)
{
    struct Case
    {
        const char* what;
        bool folderSet;
    };

    for (const auto& c : { Case { "a folder set before", true }, Case { "no folder yet", false } })
    {
        SCOPED_TRACE (c.what);
        SettingsHome home;
        const auto library = home.libraryFolder;

        if (! c.folderSet)
            home.unlink();

        home.installLibrary ("Velvet");
        home.start();
        home.openPage();

        // The probe cannot be written: a folder stands in its place.
        const auto locked = home.folder ("Locked");
        // A folder of that name makes the write fail for every user; removing write permission
        // would not stop a test run as root.
        ASSERT_TRUE (locked.getChildFile ("SampleFolder.txt").createDirectory().wasOk());
        const auto linkBefore = home.linkFile().loadFileAsString();

        home.browseTo (locked);
        // With a folder set before, the refusal comes in place of the question whether to change
        // it: the probe is tried first.
        EXPECT_EQ (home.message(), readOnlyText);
        EXPECT_EQ (home.text ("FilePathValue"), c.folderSet ? library.getFullPathName() : juce::String ("FOLDER UNDEFINED"));
        EXPECT_EQ (home.linkFile().loadFileAsString(), linkBefore);
        // A missing file and an empty one both load as an empty string, so the comparison above
        // would not notice a link file made here.
        EXPECT_EQ (home.linkFile().exists(), c.folderSet);
        EXPECT_FALSE (home.expansions().getChildFile ("Velvet/Samples/LinkWindows").exists());
    }
}

// A link file that cannot be written (a folder stands in its place): the
// folder is not taken, and neither are the instruments' links.
TEST (SettingsPage, ALinkFileThatCannotBeWrittenKeepsThePreviousFolder)
{
    SettingsHome home;
    home.unlink();
    ASSERT_TRUE (home.linkFile().createDirectory().wasOk());
    home.installLibrary ("Velvet");
    home.start();
    home.openPage();

    const auto chosen = home.folder ("Chosen");
    home.browseTo (chosen);
    EXPECT_EQ (home.message(), "LIBRARY FOLDER / The library folder could not be saved, please check that Corvane's application data folder is writable");
    EXPECT_EQ (home.text ("FilePathValue"), "FOLDER UNDEFINED");
    EXPECT_EQ (home.eval ("destinations.USER_SAMPLES_FOLDER").toString(), "");
    // The link file is written before the instruments' links, so when it fails they are left
    // alone. The other order would point Velvet at a folder that the next start knows nothing of.
    EXPECT_FALSE (home.expansions().getChildFile ("Velvet/Samples/LinkWindows").exists());
}

// An instrument whose sample link cannot be written (a folder stands in its
// place): the folder is set, the other instruments follow it, and the page
// names the one left behind.
TEST (SettingsPage, AnInstrumentLinkThatCannotBeWrittenIsNamed)
{
    SettingsHome home;
    home.unlink();
    home.installLibrary ("Velvet");
    home.installLibrary ("Glass");
    ASSERT_TRUE (home.expansions().getChildFile ("Velvet/Samples/LinkWindows").createDirectory().wasOk());
    home.start();
    home.openPage();

    const auto chosen = home.folder ("Chosen");
    home.browseTo (chosen);
    // Only Velvet is named. Unlike a failed probe or link file, this does not undo the choice: the
    // folder counts as set and the message comes after the fact.
    EXPECT_EQ (home.message(), "LIBRARY FOLDER / The sample links of these instruments could not be set, please check that their folders are writable: Velvet");
    EXPECT_TRUE (home.log().contains ("Could not set the sample link of: Velvet"));
    EXPECT_EQ (home.linkFile().loadFileAsString(), chosen.getFullPathName());
    EXPECT_EQ (home.text ("FilePathValue"), chosen.getFullPathName());
    EXPECT_EQ (home.expansions().getChildFile ("Glass/Samples/LinkWindows").loadFileAsString(), chosen.getFullPathName());
}

//==============================================================================
// The check at start

TEST (SettingsPage, WithoutAUsableLibraryFolderTheStartOpensThePage)
{
    struct Case
    {
        const char* what;
        bool linkFile;
        juce::String value;
    };

    // The valid folder lives in probe's home, which outlasts the loop; each case has a fresh home
    // of its own, so the path has to lie outside it.
    SettingsHome probe;
    const auto valid = probe.folder ("Valid").getFullPathName();

    for (const auto& c : { Case { "no link file", false, "" }, Case { "an empty link", true, "" }, Case { "a blank link", true, "  \n" },
                           Case { "a folder that is not there", true, "/no/such/folder" }, Case { "a file", true, "/dev/null" },
                           Case { "a valid folder with blanks around it", true, " " + valid + "\n" }, Case { "a valid folder", true, valid } })
    {
        SCOPED_TRACE (c.what);
        SettingsHome home;

        if (c.linkFile)
            home.linkTo (c.value);
        else
            home.unlink();

        home.start();
        // The check runs on a 750 ms timer, not inside the start itself, so directly afterwards
        // the page must still be closed.
        EXPECT_FALSE (home.visible ("KeySwitchSettingsPanel")) << "nothing before the check";

        auto* check = home.timer ("folderCheckTimer");
        ASSERT_NE (check, nullptr);
        EXPECT_EQ (check->getTimerInterval(), 750);
        // The timer runs once and stops, so its stop tells that the check is done. The usable
        // cases need this most: they expect that nothing appears, which would otherwise pass
        // before the check had run.
        ASSERT_TRUE (pumpUntil ([&] { return ! check->isTimerRunning(); }, 10000)) << "the check ran";

        // True for the last two cases only: the valid path with blanks around it trims to the path
        // itself, while the blank link trims to an empty string.
        const bool usable = c.value.trim() == valid;

        if (! usable)
            EXPECT_TRUE (pumpUntil ([&] { return home.visible ("KeySwitchSettingsPanel") && home.message() != ""; }, 10000))
                << "the page and the note shown";

        if (usable)
        {
            EXPECT_EQ (home.message(), "");
            EXPECT_FALSE (home.visible ("KeySwitchSettingsPanel"));
            EXPECT_FALSE (home.log().contains ("Default Library Folder missing"));
        }
        else
        {
            // The link file's text is read trimmed, as everywhere.
            const auto value = c.value.trim();
            EXPECT_TRUE (home.log().contains ("Default Library Folder missing or not set: '" + value + "'")) << home.log();
            EXPECT_EQ (home.message(), folderMissingText);
            EXPECT_TRUE (home.visible ("KeySwitchSettingsPanel"));
            // A path that is set but unusable is still shown as it was stored; only a missing or
            // blank one reads as undefined.
            EXPECT_EQ (home.text ("FilePathValue"), c.linkFile && value.isNotEmpty() ? value : juce::String ("FOLDER UNDEFINED"));
        }
    }
}

//==============================================================================
// The page's drawing

// The page as the window paints it, in a fresh home whose link file names
// a folder that is not there (a path that is the same on every machine).
class SettingsPageEditor : public ProductEditor
{
protected:
    // The constructor runs before googletest calls SetUp, so whatever SetUp starts finds the link
    // file in place.
    SettingsPageEditor()
    {
        machine.appData().createDirectory();
        // The path is part of the picture, as the page shows it in FilePathValue, so changing it
        // means a new reference image.
        machine.appData().getChildFile ("LinkWindows").replaceWithText ("/Library/Samples/Corvane");
    }

    FreshMachine machine;
};

TEST_F (SettingsPageEditor, TheOpenPageLooksAsStored)
{
    // Setting the value does not run the control's callback; changed() does, and that opens the
    // page.
    component ("KeySwitchSettingsButton")->setValue (1);
    eval ("Content.getComponent(\"KeySwitchSettingsButton\").changed()");
    // Called by hand so that the updates waiting in the dispatcher go out now and not at its next
    // timer tick.
    front->getScriptingContent()->getUpdateDispatcher()->timerCallback();
    // The widgets may not exist at first, hence the null checks. isShowing also needs every parent
    // to be visible, which isVisible does not tell.
    ASSERT_TRUE (pumpUntil ([&] { return widget ("KeySwitchSettingsPanel") != nullptr && widget ("KeySwitchSettingsPanel")->isVisible()
                                         && widget ("ResetSettingsButton") != nullptr && widget ("ResetSettingsButton")->isShowing(); }))
        << "the page's widgets shown";

    // Settled once the slider's cursor stands at the stored position (its
    // light band left of the slider's middle).
    auto* slider = widget ("PreloadSlider");
    ASSERT_NE (slider, nullptr);
    // (45, 30) is a point in the slider's own coordinates, turned into the content's to find its
    // pixel in the image. It follows the slider when that is moved, but not when it is resized.
    const auto cursor = content->getLocalPoint (slider, juce::Point<int> (45, 30));
    const auto image = settledSnapshot (interfaceRoot(), [cursor] (const juce::Image& i) { return i.getPixelAt (cursor.x, cursor.y).getBrightness() > 0.3f; });
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (checkAgainstReference (image, referenceImages(), renderedImages(), "settings-page"), juce::String());
}

} // namespace vantor::test

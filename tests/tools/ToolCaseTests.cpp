// The command-line tools as a user meets them: each case runs a built tool
// (corvane-host, corvane-library, corvane-install, corvane-demo-tones,
// corvane-pack-download, corvane-add-library) and
// checks its exit status, what it says, and that the work folder holds
// what it held before (its listing before and after, names, sizes and
// times), apart from the files the case writes. The harness's cases load
// the built Corvane.vst3 (and the test bundle for presets of tools/data)
// with the demo library installed on a fresh machine.

#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/StateRecordFixtures.h"
#include "tests/tools/ToolRunTestSupport.h"
#include "tools/demo/DemoTones.h"
#include "tools/host/PluginHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>

namespace vantor
{
namespace
{

juce::File dataFile (const char* name)
{
    return juce::File (CORVANE_SOURCE_DIR "/tools/data").getChildFile (name);
}

// A VST3 bundle keeps its binary in Contents and a folder for the architecture below that. Two
// steps up from the binary's folder therefore give the bundle itself, which is what --plugin is
// given.
juce::String corvane()
{
    return juce::File (CORVANE_VST3_BINARY_DIR).getParentDirectory().getParentDirectory().getFullPathName();
}

// The bundle for the cases that choose a preset through CORVANE_TEST_PRESET; the product's own
// bundle is used for the others.
juce::String testBundle()
{
    return juce::File (CORVANE_TEST_VST3_BINARY_DIR).getParentDirectory().getParentDirectory().getFullPathName();
}

// One line per file ("path size time") and folder ("path/"), hidden ones
// included (a temporary left behind shows).
juce::StringArray listing (const juce::File& root)
{
    juce::StringArray lines;

    // Links are listed but not followed, so a link cannot lead the search out of the work folder
    // or round in a circle.
    for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, true, "*",
                                              juce::File::FollowSymlinks::no))
    {
        const auto path = f.getRelativePathFrom (root);
        // The time makes a file show as changed even when it was rewritten with the same bytes.
        // Folders carry no time, because it changes whenever something inside is added or removed,
        // which would flag the parent of every file that a case may write.
        lines.add (f.isDirectory() ? path + "/"
                                   : path + " " + juce::String (f.getSize()) + " " + juce::String (f.getLastModificationTime().toMilliseconds()));
    }

    // The order of a directory search is not fixed, and two listings of the same content have to
    // compare as equal.
    lines.sort (false);
    return lines;
}

// Drops the lines of the given paths from a listing. A path has to be followed by "/" or by the
// space before the size, so "server" covers "server/" and "server/Demo_Samples.vdx 120 5", while
// "out.wav" does not cover "out.wave 120 5".
juce::StringArray withoutPaths (const juce::StringArray& lines, const juce::StringArray& paths)
{
    juce::StringArray kept;

    for (const auto& line : lines)
        if (std::none_of (paths.begin(), paths.end(), [&] (const juce::String& p) { return line.startsWith (p + "/") || line.startsWith (p + " "); }))
            kept.add (line);

    return kept;
}

// One run of a tool and what is expected of it. The cases are written as plain lists in the order
// of the members, so a new member belongs at the end with a default; otherwise the values of the
// existing cases move to the wrong place.
struct ToolCase
{
    const char* what;
    // Arguments of env(1) before the tool: "NAME=value", "-u", "NAME".
    juce::StringArray environment;
    // The tool's path comes first, then its arguments.
    juce::StringArray command;
    // The tools give 2 for a command line they cannot take and 1 for a request that fails.
    int exitCode;
    // Each of them is in the output (standard output and error).
    juce::StringArray messages;
    // Paths in the work folder that the case writes or removes (a folder
    // with everything in it); everything else holds what it held before.
    juce::StringArray changed = {};
    // Runs before the first listing is taken, so what it does to the work folder does not count as
    // a change by the tool.
    std::function<void()> prepare = {};
    // Runs after the second listing and puts back what prepare changed, for the cases that follow.
    std::function<void()> restore = {};
};

// Gives each test a work folder of its own and runs its table of cases there. The cases of one
// table share that folder and run in order, so a later one can build on what an earlier one wrote.
class ToolCases : public ::testing::Test
{
protected:
    ToolCases() { work.createDirectory(); }
    ~ToolCases() override { work.deleteRecursively(); }

    juce::String path (const juce::String& relative) const { return work.getChildFile (relative).getFullPathName(); }

    // Makes the parent folders as needed. The path is relative to the work folder, as in the
    // listings and in a case's list of changed paths.
    void write (const juce::String& relative, const juce::String& text) const
    {
        const auto f = work.getChildFile (relative);
        f.getParentDirectory().createDirectory();
        ASSERT_TRUE (f.replaceWithText (text));
    }

    // Takes each case through the same steps: prepare, list the folder, run the tool, check status
    // and messages, list again and compare, restore. The checks are EXPECTs so that a failing case
    // still reaches its restore and the rest of the table is run.
    void run (const std::vector<ToolCase>& cases) const
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);

            if (c.prepare)
                c.prepare();

            // Taken anew for each case, so that the files a case was allowed to write are part of
            // the starting state of the next.
            const auto before = listing (work);

            // The environment settings go before the tool's path, as env(1) expects them: { "-u",
            // "DISPLAY", host, "snapshot", ... } runs the harness without DISPLAY.
            juce::StringArray arguments (c.environment);
            arguments.addArray (c.command);
            // Going through env changes the variables for this one run only; the test process
            // keeps its own. env hands on the exit status of the tool it starts.
            const auto result = test::runTool ("/usr/bin/env", arguments);

            EXPECT_EQ (result.exitCode, c.exitCode) << c.command.joinIntoString (" ") << "\n" << result.output;

            for (const auto& m : c.messages)
                EXPECT_TRUE (result.output.contains (m)) << "missing: " << m << "\n" << result.output;

            const auto after = listing (work);
            // The allowed paths are taken out of both listings, so such a file may be created,
            // rewritten or deleted. Joined into one text, the listings show the differing lines
            // when the check fails.
            EXPECT_EQ (withoutPaths (after, c.changed).joinIntoString ("\n"), withoutPaths (before, c.changed).joinIntoString ("\n"));

            if (c.restore)
                c.restore();
        }
    }

    // Picks a name not yet in use, so leftovers of an earlier run or another test working at the
    // same time do not mix with this one. The constructor creates the folder.
    const juce::File work = test::testHome().getChildFile ("tool cases").getNonexistentChildFile ("work", {}, false);
};

// A host state record (as the harness saves it) whose component state is
// the text given.
juce::MemoryBlock hostRecordWithComponent (const juce::String& component)
{
    // Passes the text on as bytes without its terminating zero. The result is a well-formed host
    // record, whatever the text is, so a refusal has to come from reading the component state and
    // not from the record around it.
    return test::hostRecordWithComponent (juce::MemoryBlock (component.toRawUTF8(), component.getNumBytesAsUTF8()));
}

void writeRecord (const juce::File& file, const juce::MemoryBlock& record)
{
    ASSERT_TRUE (file.replaceWithData (record.getData(), record.getSize()));
}

// The interface test preset with a timer that, once a host raised Knob,
// moves Echo (a plug-in parameter) a step on every tick and never rests. It
// starts on the host's value only, not on Knob's first callback while the
// plug-in loads: the plug-in sends its changes from a message thread of its
// own, and JUCE's host, still setting the instance up, must not get them.
juce::String restlessInterfacePreset()
{
    // The preset is edited as text, before any JSON is parsed.
    auto text = dataFile ("test-interface.json").loadFileAsString();
    // The raw strings keep the backslashes, since in the JSON file the script is one escaped
    // string: its quotes and line ends stand there as \" and \n.
    const juce::String label (R"(const var Label = Content.addLabel(\"Label\", 320, 140);\n)");
    const juce::String knobChanged (R"(Label.set(\"text\", value);\n)");
    // A replacement that finds nothing changes nothing, without an error. This check tells when
    // the preset's script was edited and the two anchors no longer match, instead of letting the
    // parameters settle and the cases fail for no visible reason.
    EXPECT_TRUE (text.contains (label) && text.contains (knobChanged));

    // Two insertions: the timer after the label is made, and its start in Knob's callback. Echo
    // climbs by 0.01 on each tick and drops to 0 once it is above 0.9, so it keeps moving for as
    // long as the timer runs. The cases start it with Knob=0.5, which passes the test for a value
    // above 0.
    return text.replace (label, label + R"(const var restless = Engine.createTimerObject();\n)"
                                        R"(restless.setTimerCallback(function()\n{\n)"
                                        R"(\tif (Echo.getValue() > 0.9)\n\t\tEcho.setValue(0.0);\n\telse\n\t\tEcho.setValue(Echo.getValue() + 0.01);\n)"
                                        R"(\tEcho.changed();\n});\n)")
               .replace (knobChanged, knobChanged + R"(\t\tif (value > 0.0)\n\t\t\trestless.startTimer(20);\n)");
}

// The transposing test preset with a script that does not compile.
juce::String brokenScriptPreset()
{
    const auto text = dataFile ("test-script-transpose.json").loadFileAsString();
    const juce::String good ("Message.setNoteNumber(Message.getNoteNumber() + 12);");
    // Without this anchor the replacement would do nothing, and the case would run a script that
    // compiles.
    EXPECT_TRUE (text.contains (good));
    // Taking out the 12 leaves a plus sign with a closing bracket after it. The case expects the
    // line and column of that bracket, so it has to be adjusted when the script before this place
    // changes.
    return text.replace (good, "Message.setNoteNumber(Message.getNoteNumber() + );");
}

// Runs a tool that has to succeed; its output when it does not.
juce::String succeed (const juce::StringArray& command)
{
    // The first entry is the tool, the rest its arguments. Success gives an empty string, so that
    // a caller can compare with juce::String() and have the command and its whole output printed
    // when a preparation step fails.
    const auto r = test::runTool (command[0], juce::StringArray (command.begin() + 1, command.size() - 1));
    return r.exitCode == 0 ? juce::String() : command.joinIntoString (" ") + "\n" + r.output;
}

} // namespace

//==============================================================================
TEST_F (ToolCases, TheHarnessRefusesWhatItCannotDoAndTellsWhatThePlugInSaid)
{
    // The demo library installed on a fresh machine (HOME for every run).
    test::FreshMachine machine;
    // All of this lies in the machine's home and not in the work folder, so it stays out of the
    // listings that the cases compare.
    const auto material = machine.home.getChildFile ("material");
    const auto archive = machine.home.getChildFile ("archive");
    const auto samples = machine.home.getChildFile ("Library Samples");
    ASSERT_TRUE (material.createDirectory().wasOk());
    ASSERT_TRUE (harness::DemoTones::writeFlac (material.getChildFile (harness::DemoTones::fileName())));
    // The library is built outside the place where the product looks for libraries and packed into
    // an archive with its samples. The installer below then brings it to the machine as a user
    // would.
    ASSERT_EQ (succeed ({ CORVANE_LIBRARY_TOOL, "--quiet", "--preset", dataFile ("libraries/demo-library.json").getFullPathName(), "--name", "Corvane Demo",
                          "--out", machine.home.getChildFile ("library").getFullPathName(), "--samples", material.getFullPathName(),
                          "--archive", archive.getFullPathName() }),
               juce::String());
    // Needs the archive from the step before. Only the first part is named, and the samples go to
    // the folder from which two cases later take the monolith away.
    ASSERT_EQ (succeed ({ CORVANE_INSTALL_TOOL, "--quiet", "--archive", archive.getChildFile ("Corvane Demo.vpk1").getFullPathName(),
                          "--sample-folder", samples.getFullPathName() }),
               juce::String());

    const auto monolith = samples.getChildFile (harness::DemoTones::monolithName());
    const auto kept = machine.home.getChildFile ("monolith");
    // The copy is kept outside the sample folder, because the cases with a missing and a truncated
    // monolith put the original back from it.
    ASSERT_TRUE (monolith.copyFileTo (kept));

    ASSERT_TRUE (work.getChildFile ("empty folder").createDirectory().wasOk());
    write ("full folder/kept.txt", "kept");
    // Not even a record, in contrast to foreign.state below, which is a proper record with a
    // strange content.
    write ("garbage.state", "garbage");
    // An empty file has a message of its own, apart from that for garbage.
    write ("empty.state", "");
    // One byte more than a state may have (a sparse file: nothing is written).
    write ("huge.state", "");
    // Sets the length without writing data. The size is taken from the harness's own limit, so the
    // file stays just one byte beyond it if that limit changes.
    std::filesystem::resize_file (work.getChildFile ("huge.state").getFullPathName().toStdString(),
                                  (std::uintmax_t) harness::HostedPlugin::maxStateFileBytes + 1);
    // The record can be unpacked, but its component state is no tree of the plug-in. This takes
    // the refusal one step further than the garbage file, to the check of the chunk.
    const auto foreign = hostRecordWithComponent ("no tree of the plug-in");
    ASSERT_TRUE (work.getChildFile ("foreign.state").replaceWithData (foreign.getData(), foreign.getSize()));
    write ("broken-script.json", brokenScriptPreset());
    write ("restless.json", restlessInterfacePreset());
    // The record around the chunk is sound; the depth is inside the component state. A reader that
    // descends by calling itself would run out of stack here, so it has to stop at its limit of
    // 256.
    writeRecord (work.getChildFile ("deep-chunk.state"), test::hostRecordWithComponent (test::nestedChunk (1000000)));
    // Here it is the record's own XML that nests, ahead of a component state that is fine, so this
    // file has to be refused earlier and with another message than the one above.
    writeRecord (work.getChildFile ("deep-record.state"), test::nestedHostRecord (1000000));
    // The component state is good and the fault lies in the editor state. Its text begins with the
    // byte count, four billion, followed by only four characters, which hold 4 * 6 = 24 bits or 3
    // bytes. The count must be compared with the characters before any memory is set aside for it.
    writeRecord (work.getChildFile ("huge-editor.state"), test::hostRecordWithComponent (test::nestedChunk (1), "4000000000.AAAA"));

    const juce::String host (CORVANE_HOST_TOOL);
    // Two events on channel 1 for key 60: on at 0 with velocity 100, off at 11025. The cases that
    // report notes expect them for this key, C4, at 0.000 s.
    const juce::String note ("0:on:1:60:100,11025:off:1:60");
    // The start that the render cases share. --out is left to the case, as several of them are
    // about that very option.
    const auto render = [&] (juce::StringArray extra)
    {
        juce::StringArray command { host, "render", "--plugin", corvane(), "--events", note };
        command.addArray (extra);
        return command;
    };
    // The variable is set through env for a single case, together with testBundle() as the
    // plug-in.
    const auto withPreset = [&] (const juce::String& preset) { return juce::StringArray { "CORVANE_TEST_PRESET=" + preset }; };

    // Most cases are refusals that may write nothing, so they list no changed path. The ones near
    // the end give 0: a script error or a damaged library does not stop a render, which then has
    // to write out.wav and pass on what the plug-in said. The two cases that spoil the monolith
    // restore it, and the case with the library's notes after them needs it whole. The transposing
    // preset is rendered twice, so that the same sound matches with --transpose 12 (261.63 Hz * 2
    // is about 523.25 Hz) and counts as not heard without it.
    run ({
        { "a snapshot without a display", { "-u", "DISPLAY" }, { host, "snapshot", "--plugin", corvane(), "--out", path ("shot.png") },
          1, { "no display: run it under xvfb-run" } },
        { "an empty folder as the output", {}, render ({ "--out", path ("empty folder") }), 1, { "empty folder is a directory" } },
        { "a folder as the output", {}, render ({ "--out", path ("full folder") }), 1, { "full folder is a directory" } },
        { "a folder as the state output", {}, render ({ "--out", path ("out.wav"), "--state-out", path ("empty folder") }),
          1, { "--state-out: " + path ("empty folder") + " is a directory" } },
        { "a garbage state", {}, { host, "state", "--plugin", corvane(), "--restore", path ("garbage.state") },
          1, { "garbage.state holds no state that the harness saved" } },
        { "an empty state", {}, { host, "state", "--plugin", corvane(), "--restore", path ("empty.state"), "--save", path ("saved.state") },
          1, { "empty.state is empty: it holds no state" } },
        { "a state of another plug-in", {}, { host, "state", "--plugin", corvane(), "--restore", path ("foreign.state") },
          1, { "foreign.state holds no state chunk that the plug-in reads (a \"ControlData\" tree)" } },
        { "a garbage state to render from", {}, render ({ "--out", path ("out.wav"), "--state-in", path ("garbage.state") }),
          1, { "garbage.state holds no state that the harness saved" } },
        { "an unknown option", {}, render ({ "--out", path ("out.wav"), "--bogus", "1" }), 2, { "unknown option --bogus", "usage:" } },
        { "another command's option", {}, { host, "info", "--plugin", corvane(), "--out", path ("out.wav") },
          2, { "unknown option --out", "usage:" } },
        { "an unknown command", {}, { host, "play", "--plugin", corvane() }, 2, { "unknown command \"play\"" } },
        { "a parameter setting without a value", {}, { host, "parameters", "--plugin", corvane(), "--set", "Knob" },
          2, { "--set needs NAME=VALUE, not \"Knob\"", "usage:" } },
        { "a parameter value beyond 1", {}, { host, "snapshot", "--plugin", corvane(), "--out", path ("shot.png"), "--set", "Knob=2" },
          2, { "--set needs a value from 0 to 1 for \"Knob\", not \"2\"" } },
        { "the parameters' unknown option", {}, { host, "parameters", "--plugin", corvane(), "--all-parameters" },
          2, { "unknown option --all-parameters", "usage:" } },
        { "a parameter that the plug-in does not have", {}, { host, "parameters", "--plugin", corvane(), "--set", "Nothing=0.5" },
          1, { "the plug-in has no automatable parameter \"Nothing\"" } },
        { "a garbage state for a snapshot", {}, { host, "snapshot", "--plugin", corvane(), "--out", path ("shot.png"), "--state-in", path ("garbage.state") },
          1, { "garbage.state holds no state that the harness saved" } },
        { "a state file too large to be one", {}, { host, "snapshot", "--plugin", corvane(), "--out", path ("shot.png"), "--state-in", path ("huge.state") },
          1, { "huge.state is larger than a state can be (256 MB)" } },
        { "a state chunk nested a million deep", {}, { host, "state", "--plugin", corvane(), "--restore", path ("deep-chunk.state") },
          1, { "deep-chunk.state holds no state chunk that the plug-in reads", "its chunk is no readable tree (damaged, cut short or nested more than 256 deep)" } },
        { "a state chunk nested a million deep to render from", {}, render ({ "--out", path ("out.wav"), "--state-in", path ("deep-chunk.state") }),
          1, { "deep-chunk.state holds no state chunk that the plug-in reads", "nested more than 256 deep" } },
        { "a state chunk nested a million deep for a snapshot", {},
          { host, "snapshot", "--plugin", corvane(), "--out", path ("shot.png"), "--state-in", path ("deep-chunk.state") },
          1, { "deep-chunk.state holds no state chunk that the plug-in reads", "nested more than 256 deep" } },
        { "a state record nested a million deep", {}, render ({ "--out", path ("out.wav"), "--state-in", path ("deep-record.state") }),
          1, { "deep-record.state holds no state that the harness saved", "valid UTF-8 nested at most 256 deep" } },
        { "an editor state that states four billion bytes", {}, { host, "state", "--plugin", corvane(), "--restore", path ("huge-editor.state") },
          1, { "huge-editor.state holds no state that the harness saved", "its IEditController state is no Base64 text whose byte count its characters hold" } },
        { "parameters that never settle", withPreset (path ("restless.json")),
          { host, "parameters", "--plugin", testBundle(), "--set", "Knob=0.5" },
          1, { "the parameter \"Echo\" did not settle: it still moved after 24 blocks (last value " } },
        { "a snapshot whose parameters never settle", withPreset (path ("restless.json")),
          { host, "snapshot", "--plugin", testBundle(), "--out", path ("shot.png"), "--set", "Knob=0.5" },
          1, { "the parameter \"Echo\" did not settle" } },
        { "a library that is not installed for a snapshot", {},
          { host, "snapshot", "--plugin", corvane(), "--out", path ("shot.png"), "--library", "Nowhere" },
          1, { "the library \"Nowhere\" is not installed" } },
        { "a malformed click", {}, { host, "snapshot", "--plugin", corvane(), "--out", path ("shot.png"), "--click", "10;20" },
          2, { "--click needs X,Y or X,Y@MS (pixels from 0 to 8191, milliseconds from 0 to 120000), not \"10;20\"", "usage:" } },
        { "a key that X does not know", {}, { host, "snapshot", "--plugin", corvane(), "--out", path ("shot.png"), "--key", "ctrl+Enterr" },
          2, { "--key needs [MOD+...]NAME or [MOD+...]NAME@MS", "not \"ctrl+Enterr\"" } },
        { "an unknown editor action", {}, { host, "snapshot", "--plugin", corvane(), "--out", path ("shot.png"), "--tap", "1,2" },
          2, { "unknown option --tap", "usage:" } },
        { "a shot without its time", {}, { host, "snapshot", "--plugin", corvane(), "--shot", path ("shot.png") },
          2, { "--shot needs T:FILE (T from 0 to 600000 ms after the editor settled)" } },
        { "a snapshot without a picture", {}, { host, "snapshot", "--plugin", corvane(), "--click", "1,2" },
          2, { "snapshot needs --out or --shot" } },
        { "editor actions for a render without the editor", {}, render ({ "--out", path ("out.wav"), "--click", "1,2" }),
          2, { "the editor's settle time, actions and shots belong to --editor" } },
        { "a folder as a shot", {}, { host, "snapshot", "--plugin", corvane(), "--shot", "100:" + path ("full folder") },
          1, { "--shot: " + path ("full folder") + " is a directory" } },
        { "a render with the editor without a display", { "-u", "DISPLAY" }, render ({ "--out", path ("out.wav"), "--editor" }),
          1, { "no display: run it under xvfb-run" } },
        { "a negative tail", {}, render ({ "--out", path ("out.wav"), "--tail", "-5" }), 2, { "--tail needs a number of seconds from 0 to 60, not \"-5\"" } },
        { "a settle time without a restore", {}, { host, "state", "--plugin", corvane(), "--save", path ("saved.state"), "--settle", "100" },
          2, { "--settle belongs to --restore" } },
        { "a negative count", {}, { host, "cycles", "--plugin", corvane(), "--count", "-1" }, 2, { "--count needs a whole number from 1 to 100000" } },
        { "a fractional rate", {}, render ({ "--out", path ("out.wav"), "--rate", "44100.5" }), 2, { "--rate needs a whole number of Hz" } },
        { "a block of 0", {}, render ({ "--out", path ("out.wav"), "--block", "0" }), 2, { "block sizes must lie between 1 and 65536" } },
        { "a transposition without notes", {}, render ({ "--out", path ("out.wav"), "--transpose", "12" }), 2, { "--transpose belongs to --notes" } },
        { "its usage", {}, { host, "--help" }, 0, { "usage:", "compared with the note's MIDI pitch", "--transpose N", "corvane-host parameters --plugin P [--set NAME=VALUE ...]" } },
        { "a script that does not compile", withPreset (path ("broken-script.json")),
          { host, "render", "--plugin", testBundle(), "--events", note, "--out", path ("out.wav") },
          0, { "console error: Transpose: onNoteOn() - Line 6, column 51: Found ')' when expecting an expression", "rendered 2 events" }, { "out.wav" } },
        { "a missing monolith", {}, render ({ "--out", path ("out.wav"), "--rate", "48000", "--library", "Corvane Demo" }),
          0, { "overlay: The sample directory could not be located.", "\nsilent" }, { "out.wav" },
          [&] { EXPECT_TRUE (monolith.deleteFile()); }, [&] { EXPECT_TRUE (kept.copyFileTo (monolith)); } },
        { "a truncated monolith", {}, render ({ "--out", path ("out.wav"), "--rate", "48000", "--library", "Corvane Demo" }),
          0, { "overlay: File is truncated: " + monolith.getFullPathName(), "\nsilent" }, { "out.wav" },
          [&]
          {
              juce::MemoryBlock start;
              EXPECT_TRUE (kept.loadFileAsData (start));
              // Shrinking the block keeps its beginning, so the monolith opens like a real one and
              // ends too early, which the plug-in reports differently from a file that is not
              // there.
              start.setSize (20000);
              // Written over the installed file, whose full path the expected message contains.
              EXPECT_TRUE (monolith.replaceWithData (start.getData(), start.getSize()));
          },
          [&] { EXPECT_TRUE (kept.copyFileTo (monolith)); } },
        { "the library's notes", {}, render ({ "--out", path ("out.wav"), "--rate", "48000", "--library", "Corvane Demo", "--notes" }),
          0, { "note C4 (60) at 0.000 s: expected 261.63 Hz, heard 261.63 Hz" }, { "out.wav" } },
        { "a transposing preset's notes", withPreset (dataFile ("test-script-transpose.json").getFullPathName()),
          { host, "render", "--plugin", testBundle(), "--events", note, "--out", path ("out.wav"), "--notes", "--transpose", "12" },
          0, { "note C4 (60) at 0.000 s: expected 523.25 Hz (+12 semitones), heard 523.2" }, { "out.wav" } },
        { "a transposing preset compared with the MIDI pitch", withPreset (dataFile ("test-script-transpose.json").getFullPathName()),
          { host, "render", "--plugin", testBundle(), "--events", note, "--out", path ("out.wav"), "--notes" },
          0, { "note C4 (60) at 0.000 s: expected 261.63 Hz, not heard" }, { "out.wav" } },
    });
}

TEST_F (ToolCases, TheLibraryToolsRefuseWhatTheyCannotDoAndLeaveNoFiles)
{
    // The good sample file: the demo library's map needs the monolith made from it, so a build
    // succeeds only with a folder that has this file.
    const auto tones = work.getChildFile ("material").getChildFile (harness::DemoTones::fileName());
    ASSERT_TRUE (tones.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (harness::DemoTones::writeFlac (tones));

    // An existing folder without files, so that the refusal is about the monolith missing from it
    // and not about the folder. It also serves as the folder given in place of a preset.
    ASSERT_TRUE (work.getChildFile ("no samples").createDirectory().wasOk());

    // Both folders get the good tones beside the bad file. Without them the build would be refused
    // for the missing DemoTones.ch1, and the bad file would not be what is tested.
    for (const auto* folder : { "garbage samples", "empty samples" })
    {
        ASSERT_TRUE (work.getChildFile (folder).createDirectory().wasOk());
        ASSERT_TRUE (tones.copyFileTo (work.getChildFile (folder).getChildFile (tones.getFileName())));
    }

    write ("garbage samples/Garbage.ch1.flac", "garbage");
    write ("empty samples/Empty.ch1.flac", "");
    // A plain file at the place where the tones tool is told to put its folder.
    write ("not a folder", "a file");

    // An older build: a failed one leaves it as it is.
    write ("library/Corvane Demo/info.vxi", "an older package");
    // Parts 1 and 3 exist and part 2 does not. The successful build at the end writes two parts,
    // so it has to replace one, add one and remove one.
    write ("archive/Corvane Demo.vpk1", "an older part");
    write ("archive/Corvane Demo.vpk3", "an older part");

    const juce::String builder (CORVANE_LIBRARY_TOOL), installer (CORVANE_INSTALL_TOOL), tonesTool (CORVANE_DEMO_TONES_TOOL);
    // Each of these builds aims at the older library and archive, so a refused one that touched
    // either would show in the listing, by size or by time.
    const auto build = [&] (juce::StringArray extra)
    {
        juce::StringArray command { builder, "--quiet", "--preset", dataFile ("libraries/demo-library.json").getFullPathName(), "--name", "Corvane Demo",
                                    "--out", path ("library"), "--archive", path ("archive") };
        command.addArray (extra);
        return command;
    };

    // The whole build stands last, because the refusals before it have to find the older files and
    // leave them alone. The message about the part size is checked in two pieces, since the number
    // between them depends on the archive's content. For the successful build the third part is
    // listed as changed too: its removal is a difference between the listings.
    run ({
        { "a sample folder without the map's monolith", {}, build ({ "--samples", path ("no samples") }),
          1, { "the library's sample maps name the monoliths DemoTones.ch1, which the sample folder " + path ("no samples") + " lacks" } },
        { "an archive without a sample folder", {}, build ({}),
          1, { "the library's sample maps name the monoliths DemoTones.ch1, which need their files in a sample folder (--samples)" } },
        { "a part size of one byte", {}, build ({ "--samples", path ("material"), "--part-size", "1" }),
          1, { "The part size 1 is below the smallest part size of this archive, ", " bytes and one block of 16384 bytes of sample data)" } },
        { "a garbage FLAC file", {}, build ({ "--samples", path ("garbage samples") }),
          1, { "Garbage.ch1.flac is no audio file the product reads" } },
        { "an empty FLAC file", {}, build ({ "--samples", path ("empty samples") }), 1, { "Empty.ch1.flac is no audio file the product reads" } },
        { "a folder as the preset", {}, { builder, "--preset", path ("no samples"), "--name", "Corvane Demo", "--out", path ("library") },
          1, { "corvane-library: The preset " + path ("no samples") + " is a directory" } },
        { "an unknown option at the end", {}, { builder, "--preset", dataFile ("libraries/demo-library.json").getFullPathName(), "--bogus" },
          2, { "corvane-library: unknown option --bogus", "usage: corvane-library" } },
        { "an unknown option with its value joined", {}, { builder, "--bogus=1" }, 2, { "unknown option --bogus", "usage: corvane-library" } },
        { "a value for a switch", {}, { builder, "--quiet=yes" }, 2, { "--quiet takes no value" } },
        { "the installer's unknown option", {}, { installer, "--bogus", "1" }, 2, { "corvane-install: unknown option --bogus", "usage: corvane-install" } },
        { "the installer's unknown option at the end", {}, { installer, "--archive", path ("archive/Corvane Demo.vpk1"), "--sample-folder", path ("samples"), "--bogus" },
          2, { "corvane-install: unknown option --bogus", "usage: corvane-install" } },
        { "an option in the place of a value", {}, { installer, "--archive", "--sample-folder", path ("samples") },
          2, { "corvane-install: --archive needs a value", "usage: corvane-install" } },
        { "the tones' usage", {}, { tonesTool, "--help" }, 0, { "usage: corvane-demo-tones --out FOLDER" } },
        { "the tones' unknown option", {}, { tonesTool, "--bogus", "1" }, 2, { "unknown option --bogus", "usage: corvane-demo-tones" } },
        { "the tones without a folder", {}, { tonesTool }, 2, { "--out is needed" } },
        { "the tones into a file", {}, { tonesTool, "--out", path ("not a folder") }, 1, { path ("not a folder") + " is no folder" } },
        { "a whole build replaces the older one", {}, build ({ "--samples", path ("material"), "--part-size", "100000" }),
          0, {}, { "library/Corvane Demo/info.vxi", "archive/Corvane Demo.vpk1", "archive/Corvane Demo.vpk2", "archive/Corvane Demo.vpk3" } },
    });

    // The whole build: the package, two parts, the older third part gone.
    EXPECT_NE (work.getChildFile ("library/Corvane Demo/info.vxi").loadFileAsString(), "an older package");
    // The older files had no second part, so this one can only come from the new build.
    EXPECT_TRUE (work.getChildFile ("archive/Corvane Demo.vpk2").existsAsFile());
    EXPECT_FALSE (work.getChildFile ("archive/Corvane Demo.vpk3").exists());
}

TEST_F (ToolCases, TheDownloadToolsRefuseWhatTheyCannotDoAndLeaveNoFiles)
{
    // An installed library (any package bytes: the packer does not read
    // it), its monolith, and one folder each that lacks one of them.
    write ("library/Demo/info.vxi", "a package");
    // Complete like Demo, so that the space in its name is the only reason left to refuse it.
    write ("library/Demo Two/info.vxi", "a package");
    // The file makes the folder exist, so the refusal has to name the missing info.vxi and not the
    // library.
    write ("library/NoPackage/readme.txt", "no package");
    write ("monoliths/Demo.ch1", "a monolith");
    // An existing folder with nothing in it; a missing one would be another error.
    ASSERT_TRUE (work.getChildFile ("no monoliths").createDirectory().wasOk());
    // Written only to make the home folder of the last case exist.
    write ("home/.keep", "");

    const juce::String packer (CORVANE_PACK_DOWNLOAD_TOOL), adder (CORVANE_ADD_LIBRARY_TOOL);
    // Each pack case varies the library, the sample folder or the host and leaves the rest valid.
    // The server folder and the manifest lie in the work folder, so that anything written by a
    // refused pack shows up in the listing.
    const auto pack = [&] (const juce::String& library, const juce::String& samples, const juce::String& host)
    {
        return juce::StringArray { packer, "--quiet", "--library", path ("library/" + library), "--samples", path (samples), "--host", host,
                                   "--out", path ("server"), "--manifest", path ("Demo.Vsiexp") };
    };

    // The product's folders of its own (no link file: no library folder).
    const juce::StringArray home { "HOME=" + path ("home"), "XDG_CONFIG_HOME=" + path ("home/.config"),
                                   "XDG_DOCUMENTS_DIR=" + path ("home/Documents") };

    // The host has to be a name with one slash at its end: it is refused without the slash and
    // with a path after it. The last two cases depend on their order, since the adder reads the
    // manifest and serves the archives that the whole pack has just written. In the last case the
    // product runs with its home inside the work folder and may write there, hence "home" among
    // the changed paths.
    run ({
        { "the packer's unknown option", {}, { packer, "--bogus", "1" }, 2, { "corvane-pack-download: unknown option --bogus", "usage: corvane-pack-download" } },
        { "the packer without a host", {}, { packer, "--library", path ("library/Demo") }, 2, { "are needed" } },
        { "a host without its slash", {}, pack ("Demo", "monoliths", "downloads.example.com"), 2, { "--host needs a host name followed by" } },
        { "a host with a path", {}, pack ("Demo", "monoliths", "downloads.example.com/x/"), 2, { "--host needs a host name followed by" } },
        { "a library name that no manifest may carry", {}, pack ("Demo Two", "monoliths", "downloads.example.com/"), 1, { "is no plain folder name" } },
        { "a library without its package", {}, pack ("NoPackage", "monoliths", "downloads.example.com/"), 1,
          { path ("library/NoPackage/info.vxi") + " does not exist" } },
        { "a sample folder without monoliths", {}, pack ("Demo", "no monoliths", "downloads.example.com/"), 1, { "holds no monoliths" } },
        { "the adder's unknown option", {}, { adder, "--bogus", "1" }, 2, { "corvane-add-library: unknown option --bogus", "usage: corvane-add-library" } },
        { "the adder without a manifest file", {}, { adder, "--manifest", path ("none.Vsiexp"), "--serve", path ("monoliths") }, 1,
          { path ("none.Vsiexp") + " does not exist" } },
        { "a whole pack", {}, pack ("Demo", "monoliths", "downloads.example.com/"), 0, {}, { "server", "Demo.Vsiexp" } },
        { "an add without a library folder: the product's message", home,
          { adder, "--manifest", path ("Demo.Vsiexp"), "--serve", path ("server") }, 1,
          { "Add Library: The default library folder is not set", "the library-file window did not take the manifest" }, { "home" } },
    });

    // The pack: three archives and the manifest that names them.
    for (const auto* name : { "Demo_Instrument.vdx", "Demo_Samples.vdx", "Demo_Library.vdx" })
        EXPECT_TRUE (juce::ZipFile (work.getChildFile ("server").getChildFile (name)).getNumEntries() > 0) << name;

    // Reads the manifest that the whole pack left in the work folder, after all cases have run.
    const auto manifest = juce::JSON::parse (work.getChildFile ("Demo.Vsiexp"));
    EXPECT_EQ (manifest["Type"].toString(), "Expansion");
    EXPECT_EQ (manifest["ExpansionName"].toString(), "Demo");
    // The host as given, with its slash, directly followed by the archive's name:
    // "downloads.example.com/" and "Demo_Samples.vdx". The samples are the second of the setup
    // steps, so the index ties this check to the order in which the packer writes them.
    EXPECT_EQ (manifest["setupSteps"][1]["downloadFileName"].toString(), "downloads.example.com/Demo_Samples.vdx");
    EXPECT_EQ ((int) manifest["setupSteps"][1]["installDestination"], 0);
    // The monolith lies at the top of the archive under its bare name; the folder it was taken
    // from, monoliths, is not part of the entry.
    EXPECT_EQ (juce::ZipFile (work.getChildFile ("server/Demo_Samples.vdx")).getEntry (0)->filename, "Demo.ch1");
}


} // namespace vantor

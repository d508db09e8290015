// The installer program: its options, its commands through the headless
// runner (the built program with the built payload, and the runner in the
// test process with fixture payloads).

#include "core/compression/UniqueKeyJson.h"
#include "core/files/FrontendHandler.h"
#include "installer/program/HeadlessRunner.h"
#include "installer/program/PageAssets.h"
#include "tests/installer/InstallerProgramSupport.h"
#include "tests/installer/PayloadFixtures.h"
#include "tests/platform/inuse/HeldFile.h"

#include <csignal>
#include <sstream>
#include <sys/xattr.h>

using namespace vantor;
using namespace vantor::installer;
using namespace vantor::test;

namespace
{

juce::String request (int id, const juce::String& command, const juce::String& args = {})
{
    return "{\"id\": " + juce::String (id) + ", \"command\": \"" + command + "\"" + (args.isEmpty() ? "" : ", \"args\": " + args) + "}";
}

juce::String q (const juce::File& f)
{
    return juce::JSON::toString (f.getFullPathName());
}

struct ProgramFixture : public ::testing::Test
{
    FreshMachine machine;
    juce::File library = machine.home.getChildFile ("Lib/Deep/Samples");
    juce::File vst3 = machine.home.getChildFile (".vst3");
    juce::File aax = machine.home.getChildFile (".aax");

    juce::String options (bool withAax = true) const
    {
        return "{\"options\": {\"libraryPath\": " + q (library) + ", \"vst3Path\": " + q (vst3)
               + (withAax ? ", \"aaxPath\": " + q (aax) : juce::String()) + "}}";
    }

    juce::File installedLibrary() const { return vst3.getChildFile ("Corvane.vst3/Contents/x86_64-linux/Corvane.so"); }
    juce::File link() const { return machine.appData().getChildFile ("LinkWindows"); }
};

// The runner in this process; answers collected as lines.
struct InProcess
{
    explicit InProcess (const juce::MemoryBlock& payload) : dispatcher (payload.getData(), payload.getSize()) {}

    juce::var send (const juce::String& line)
    {
        runner.handleLine (line.toStdString(), ++number);
        runner.finish();
        std::lock_guard<std::mutex> sl (lock);
        return lines.isEmpty() ? juce::var() : ValueTreeReader::readJson (lines[lines.size() - 1]);
    }

    CommandDispatcher dispatcher;
    std::mutex lock;
    juce::StringArray lines;
    HeadlessRunner runner { dispatcher, [this] (const std::string& s)
                            {
                                std::lock_guard<std::mutex> sl (lock);
                                lines.add (s);
                            } };
    int number = 0;
};

} // namespace

TEST (InstallerProgram, VersionAndUnknownOptions)
{
    FreshMachine machine;
    auto r = runInstaller (machine, {}, { "--version" });
    EXPECT_EQ (r.run.exitCode, 0);
    EXPECT_EQ (r.run.output, "Corvane Installer Linux 1.0.1\n");

    for (const auto* option : { "--window-less", "" })
    {
        r = runInstaller (machine, {}, { option });
        EXPECT_EQ (r.run.exitCode, 2) << "\"" << option << "\"";
        EXPECT_TRUE (r.run.output.startsWith ("usage:")) << r.run.output;
    }
}

// Requests and their answers; the refused ones run nothing (no folder made).
TEST_F (ProgramFixture, OptionsAndRequestsAsATable)
{
    const auto L = q (library), V = q (vst3), A = q (aax);
    ASSERT_TRUE (aax.getChildFile ("Corvane.aaxplugin").createDirectory());

    const struct
    {
        const char* what;
        juce::String command, args, answer; // answer: the result's JSON, or "!" and the error
    } rows[] = {
        { "object form", "check_existing_plugins", "{\"options\": {\"libraryPath\": " + L + ", \"vst3Path\": " + V + ", \"auPath\": null, \"aaxPath\": " + A + "}}", "true" },
        { "array form", "check_existing_plugins", "{\"options\": [" + L + ", " + V + ", null, " + A + "]}", "true" },
        { "null AAX folder", "check_existing_plugins", "{\"options\": [" + L + ", " + V + ", null, null]}", "false" },
        { "absent AAX folder", "check_existing_plugins", "{\"options\": {\"libraryPath\": " + L + ", \"vst3Path\": " + V + "}}", "false" },
        { "extra key", "check_existing_plugins", "{\"options\": {\"libraryPath\": " + L + ", \"aaxPath\": " + A + ", \"cleanPath\": \"/x\"}}", "true" },
        { "five elements", "install_plugins", "{\"options\": [" + L + ", " + V + ", null, " + A + ", null]}",
          "!Invalid options: an array of 4 elements was expected, it has 5" },
        { "no library", "install_plugins", "{\"options\": {\"vst3Path\": " + V + "}}", "!Invalid options: \"libraryPath\" is missing" },
        { "number folder", "install_plugins", "{\"options\": {\"libraryPath\": " + L + ", \"vst3Path\": 3}}",
          "!Invalid options: \"vst3Path\" must be a string or null" },
        { "text options", "install_plugins", "{\"options\": " + L + "}", "!Invalid options: an object or an array of 4 elements was expected" },
        { "no options", "install_plugins", "{}", "!Invalid options: the argument \"options\" is missing" },
        { "twice", "install_plugins", "{\"options\": {\"libraryPath\": " + L + ", \"aaxPath\": " + A + ", \"aaxPath\": \"/elsewhere\"}}",
          "!Invalid request: the key \"aaxPath\" is given twice" },
        // Relative folders would land below whatever folder the program
        // was started in (here the home folder).
        { "relative library", "install_plugins", "{\"options\": {\"libraryPath\": \"Samples\", \"vst3Path\": " + V + "}}",
          "!Invalid options: \"libraryPath\" must be an absolute folder (starting with \"/\"), not \"Samples\"" },
        { "home-relative folder", "install_plugins", "{\"options\": [" + L + ", \"~/.vst3\", null, null]}",
          "!Invalid options: \"vst3Path\" must be an absolute folder (starting with \"/\"), not \"~/.vst3\"" },
        { "empty plug-in folder", "install_plugins", "{\"options\": {\"libraryPath\": " + L + ", \"vst3Path\": \"\"}}",
          "!Invalid options: \"vst3Path\" must be an absolute folder (starting with \"/\"), not \"\"" },
        { "Windows folder", "check_existing_plugins", "{\"options\": [" + L + ", null, null, \"C:\\\\Program Files\\\\Avid\"]}",
          "!Invalid options: \"aaxPath\" must be an absolute folder (starting with \"/\"), not \"C:\\\\Program Files\\\\Avid\"" },
        { "unknown command", "uninstall_plugins", "{}", "!Unknown command: uninstall_plugins" },
        { "icon without folder", "fix_aax_icon", "{}", "!Invalid arguments: \"folderPath\" must be a string" },
        { "icon of a missing folder", "fix_aax_icon", "{\"folderPath\": \"/nothing/here\"}", "!Folder does not exist: /nothing/here" },
        { "args no object", "get_default_library_path", "[]", "!Invalid arguments: \"args\" must be an object" },
        { "no link yet", "get_default_library_path", {}, "null" },
    };

    juce::StringArray lines;
    int id = 0;

    for (const auto& row : rows)
        lines.add (request (++id, row.command, row.args));

    lines.add ("this is no request");
    lines.add ("");
    lines.add ("{\"command\": \"get_default_library_path\"}");
    lines.add ("{\"id\": 99, \"command\": \"get_default_library_path\", \"pad\": \"" + juce::String::repeatedString ("x", 1 << 20) + "\"}");

    const auto r = runInstaller (machine, lines);
    EXPECT_EQ (r.run.exitCode, 0) << r.run.output;
    id = 0;

    for (const auto& row : rows)
    {
        const auto key = juce::String (++id);

        if (row.answer.startsWithChar ('!'))
            EXPECT_EQ (r.error (key), row.answer.substring (1)) << row.what;
        else
            EXPECT_EQ (r.result (key), row.answer) << row.what;
    }

    // The refused lines answer with null as the id.
    ASSERT_EQ (r.lines.size(), id + 3) << r.run.output;
    const auto refused = [&] (int line, const juce::String& why)
    { return "{\"id\": null, \"error\": " + juce::JSON::toString ("line " + juce::String (line) + ": " + why) + "}"; };
    EXPECT_TRUE (r.lines.contains (refused (id + 1, "the text is no JSON array or object"))) << r.run.output;
    EXPECT_TRUE (r.lines.contains (refused (id + 3, "no request: an object with an \"id\" (a number or a string) and a \"command\" (a string) is expected")))
        << r.run.output;
    EXPECT_TRUE (r.lines.contains (refused (id + 4, "the line is longer than 1048576 bytes"))) << r.run.output;

    EXPECT_FALSE (library.exists());
    EXPECT_FALSE (vst3.exists());
    EXPECT_FALSE (link().exists());
    EXPECT_FALSE (machine.home.getChildFile ("Samples").exists());
    EXPECT_FALSE (juce::File (machine.home.getFullPathName() + "/~").exists()); // getChildFile would read "~" as the home
    EXPECT_FALSE (machine.home.getChildFile ("Corvane.vst3").exists());
}

// The program with the built payload: a successful installation is loaded by
// the host harness, and the plug-in finds the recorded library folder.
TEST_F (ProgramFixture, AnInstallThatThePlugInFollows)
{
    const auto r = runInstaller (machine, { request (1, "install_plugins", options()) });
    ASSERT_EQ (r.result ("1"), "null") << r.run.output;
    EXPECT_EQ (r.run.exitCode, 0);
    EXPECT_TRUE (library.isDirectory()) << "made with its missing parents";
    EXPECT_TRUE (aax.getChildFile ("Corvane.aaxplugin/Contents/x64/Corvane.aaxplugin").existsAsFile());
    EXPECT_EQ (link().loadFileAsString(), library.getFullPathName());

    // The attribute program ran on the AAX bundle (when the file system keeps
    // user attributes, it recorded them).
    char attributes[16] = {};
    const auto bundle = aax.getChildFile ("Corvane.aaxplugin");

    if (::getxattr (bundle.getFullPathName().toRawUTF8(), platform::attributesXattrName, attributes, sizeof (attributes) - 1) > 0)
    {
        EXPECT_STREQ (attributes, "R");
    }

    const auto host = runChild ({ "env", "HOME=" + machine.home.getFullPathName(), "XDG_CONFIG_HOME=" + machine.config().getFullPathName(),
                                  CORVANE_HOST_TOOL, "info", "--plugin", vst3.getChildFile ("Corvane.vst3").getFullPathName() },
                                120000);
    EXPECT_EQ (host.exitCode, 0) << host.output;
    EXPECT_TRUE (host.output.contains ("Corvane")) << host.output;

    EXPECT_EQ (FrontendHandler::findSampleLocation(), library);

    const auto again = runInstaller (machine, { request (1, "check_existing_plugins", options()), request (2, "get_default_library_path") });
    EXPECT_EQ (again.result ("1"), "true");
    EXPECT_EQ (again.result ("2"), q (library));
}

// The steps in order: library folder, AAX icon, link file; earlier steps
// stay done after a later failure.
TEST_F (ProgramFixture, TheStepsOfAnInstallation)
{
    InProcess p (builtPayload());
    juce::StringArray runs;
    p.dispatcher.setAttribRunner ([&runs] (const juce::StringArray& args)
                                  {
                                      runs.add (args.joinIntoString (" "));
                                      return platform::AttribRun {};
                                  });

    EXPECT_EQ (juce::JSON::toString (p.send (request (1, "install_plugins", options (false))), true), "{\"id\": 1, \"result\": null}");
    EXPECT_TRUE (runs.isEmpty()) << "no AAX folder: the attribute program is never started";
    EXPECT_TRUE (link().existsAsFile());
    EXPECT_FALSE (aax.exists());

    EXPECT_TRUE (p.send (request (2, "install_plugins", options())).getDynamicObject()->hasProperty ("result"));
    EXPECT_EQ (runs, juce::StringArray (juce::String ("+r " + aax.getFullPathName() + "/Corvane.aaxplugin"), juce::String ("+r " + aax.getFullPathName())));

    // "" makes no library folder and is recorded as it is.
    const auto before = machine.home.findChildFiles (juce::File::findDirectories, true).size();
    EXPECT_TRUE (p.send (request (3, "install_plugins", "{\"options\": [\"\", " + q (vst3) + ", null, null]}"))["result"].isVoid());
    EXPECT_EQ (machine.home.findChildFiles (juce::File::findDirectories, true).size(), before);
    EXPECT_EQ (link().getSize(), 0);

    // A file where the library folder belongs: both bundles installed, the
    // link file unwritten.
    ASSERT_TRUE (vst3.deleteRecursively() && aax.deleteRecursively() && link().deleteFile());
    ASSERT_TRUE (library.getParentDirectory().deleteRecursively());
    ASSERT_TRUE (library.getParentDirectory().getParentDirectory().createDirectory());
    ASSERT_TRUE (library.getParentDirectory().replaceWithText ("a file"));
    runs.clear();

    EXPECT_EQ (p.send (request (4, "install_plugins", options()))["error"].toString(),
               "Could not create library directory: File exists (os error 17)");
    EXPECT_TRUE (installedLibrary().existsAsFile());
    EXPECT_TRUE (aax.getChildFile ("Corvane.aaxplugin/Contents/x64/Corvane.aaxplugin").existsAsFile());
    EXPECT_FALSE (link().exists());
    EXPECT_TRUE (runs.isEmpty());
}

// A workstation holding the installed library: the pre-flight text comes back
// unchanged and nothing changes.
TEST_F (ProgramFixture, AHeldLibraryChangesNothing)
{
    auto r = runInstaller (machine, { request (1, "install_plugins", options()) });
    ASSERT_EQ (r.result ("1"), "null") << r.run.output;

    const auto files = machine.home.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no);
    std::map<juce::String, std::pair<juce::int64, juce::Time>> before;

    for (const auto& f : files)
        before[f.getFullPathName()] = { f.getSize(), f.getLastModificationTime() };

    HeldFile workstation (installedLibrary(), HeldFile::Mode::mapped);
    ASSERT_TRUE (workstation.isHeld());

    const auto otherLibrary = machine.home.getChildFile ("Other");
    r = runInstaller (machine, { request (1, "install_plugins", "{\"options\": [" + q (otherLibrary) + ", " + q (vst3) + ", null, " + q (aax) + "]}") });
    EXPECT_EQ (r.error ("1"), closeWorkstationText);
    EXPECT_FALSE (otherLibrary.exists());

    for (const auto& f : files)
    {
        EXPECT_EQ (f.getSize(), before[f.getFullPathName()].first) << f.getFullPathName();
        EXPECT_EQ (f.getLastModificationTime(), before[f.getFullPathName()].second) << f.getFullPathName();
    }

    EXPECT_EQ (link().loadFileAsString(), library.getFullPathName());
}

TEST_F (ProgramFixture, WhatCountsAsAnEarlierInstallation)
{
    InProcess p (builtPayload());

    const struct
    {
        const char* what;
        std::function<void()> arrange;
        juce::String options; // the folders given
        juce::String answer;
    } rows[] = {
        { "no folders", [] {}, "[" + q (library) + ", " + q (vst3) + ", null, " + q (aax) + "]", "false" },
        { "only the AAX bundle", [this] { aax.getChildFile ("Corvane.aaxplugin").createDirectory(); },
          "[" + q (library) + ", " + q (vst3) + ", null, " + q (aax) + "]", "true" },
        { "the AAX bundle, AAX not chosen", [] {}, "[" + q (library) + ", " + q (vst3) + ", null, null]", "false" },
        { "only a VST3 file", [this] { aax.deleteRecursively(); vst3.getChildFile ("Corvane.vst3").create(); },
          "[" + q (library) + ", " + q (vst3) + ", null, " + q (aax) + "]", "true" },
        { "only the library", [this] { vst3.deleteRecursively(); library.createDirectory(); },
          "[" + q (library) + ", " + q (vst3) + ", null, " + q (aax) + "]", "false" },
    };

    for (const auto& row : rows)
    {
        row.arrange();
        EXPECT_EQ (juce::JSON::toString (p.send (request (1, "check_existing_plugins", "{\"options\": " + row.options + "}"))["result"]),
                   row.answer)
            << row.what;
    }

    // Damaged payloads: no archive, and an entry whose local header is gone.
    const juce::String noArchive ("this is no zip archive, only text");
    auto badHeader = makeZip ({ { "Corvane.vst3\\x", "x" }, { "Corvane.aaxplugin\\y", "y" } });
    damageLocalHeader (badHeader, 1);

    const std::pair<juce::MemoryBlock, const char*> payloads[] = {
        { juce::MemoryBlock (noArchive.toRawUTF8(), noArchive.getNumBytesAsUTF8()), "Invalid ZIP archive: " },
        { badHeader, "Error reading archive entry 1: " },
    };

    for (const auto& [bytes, start] : payloads)
    {
        InProcess broken (bytes);

        for (const auto* command : { "check_existing_plugins", "install_plugins" })
        {
            const auto error = broken.send (request (2, command, "{\"options\": [" + q (library) + ", " + q (vst3) + ", null, null]}"))["error"].toString();
            EXPECT_TRUE (error.startsWith (start)) << command << ": " << error;
        }
    }

    EXPECT_FALSE (vst3.getChildFile ("Corvane.vst3").exists()) << "the failed pre-flight wrote nothing";

    // Names that climb out of the plug-in folder are not looked at: a
    // bundle beside the folder is no earlier installation.
    ASSERT_TRUE (vst3.createDirectory() && machine.home.getChildFile ("Corvane.vst3").createDirectory());
    const auto climbingPayload = makeZip ({ { "..\\Corvane.vst3\\x", "x" }, { "Corvane.vst3\\..\\..\\Corvane.vst3\\y", "y" } });
    InProcess climbing (climbingPayload);
    EXPECT_EQ (juce::JSON::toString (climbing.send (request (3, "check_existing_plugins", "{\"options\": [" + q (library) + ", " + q (vst3) + ", null, null]}")), true),
               "{\"id\": 3, \"result\": false}");
}

TEST_F (ProgramFixture, TheRecordedLibraryFolder)
{
    InProcess p (builtPayload());
    const std::pair<const char*, juce::String> rows[] = {
        { "  /home/u/My Lib \r\n", "\"/home/u/My Lib\"" },
        { " \t\n", "null" },
        { "", "null" },
    };

    ASSERT_TRUE (machine.appData().createDirectory());

    for (const auto& [content, answer] : rows)
    {
        ASSERT_TRUE (link().replaceWithText (content, false, false, nullptr));
        EXPECT_EQ (juce::JSON::toString (p.send (request (1, "get_default_library_path"))["result"], true), answer) << content;
    }

    ASSERT_TRUE (link().deleteFile() && link().createDirectory());
    EXPECT_EQ (p.send (request (1, "get_default_library_path"))["error"].toString(), "Error reading Link file: Is a directory (os error 21)");
}

// The runner's input and output at their edges: a line over the bound stays
// refused whatever it ends with, an answer is JSON that any reader takes
// (JUCE would write a BEL character as "\a"), and answers lost to a failed
// output end the run with 1.
TEST_F (ProgramFixture, TheRunnersLinesAtTheirEdges)
{
    CommandDispatcher dispatcher (builtPayload().getData(), builtPayload().getSize());
    ASSERT_TRUE (machine.appData().createDirectory());
    ASSERT_TRUE (link().replaceWithText (juce::String ("/home/u/a") + juce::String::charToString (7) + "b", false, false, nullptr));

    constexpr size_t bound = 1 << 20;
    const auto padded = [] (int id, size_t size)
    {
        auto s = "{\"id\": " + std::to_string (id) + ", \"command\": \"get_default_library_path\"}";
        s.append (size - s.size(), ' ');
        return s;
    };

    std::istringstream in (padded (1, bound) + "\r\n" + padded (2, bound) + "\rx\n" + padded (3, bound + 1) + "\n");
    std::ostringstream out;
    EXPECT_EQ (HeadlessRunner::run (dispatcher, in, out), 0);
    EXPECT_EQ (out.str(), "{\"id\": 1, \"result\": \"/home/u/a\\u0007b\"}\n"
                          "{\"id\": null, \"error\": \"line 2: the line is longer than 1048576 bytes\"}\n"
                          "{\"id\": null, \"error\": \"line 3: the line is longer than 1048576 bytes\"}\n");

    std::istringstream again (padded (1, 60) + "\n");
    std::ostringstream failed;
    failed.setstate (std::ios::badbit);
    EXPECT_EQ (HeadlessRunner::run (dispatcher, again, failed), 1);
}

// The program whose reader has gone: the answer written meanwhile fails,
// the installation goes on to its end and the program ends with 1 (not
// killed by the broken pipe in the middle of the installation).
TEST_F (ProgramFixture, AReaderThatWentAwayEndsTheRunWithOne)
{
    const auto input = machine.home.getChildFile ("requests.txt");
    ASSERT_TRUE (input.replaceWithText (request (1, "install_plugins", options (false)) + "\n" + request (2, "get_default_library_path") + "\n"));

    int output[2];
    ASSERT_EQ (::pipe2 (output, O_CLOEXEC), 0);
    ::close (output[0]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, input.getFullPathName().toRawUTF8(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, output[1], STDOUT_FILENO);

    // The broken pipe's signal as a shell would leave it: deadly.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t deadly;
    sigemptyset (&deadly);
    sigaddset (&deadly, SIGPIPE);
    posix_spawnattr_setsigdefault (&attributes, &deadly);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF);

    std::string program = CORVANE_INSTALLER_PROGRAM, headless = "--headless";
    char* argv[] = { program.data(), headless.data(), nullptr };
    pid_t pid = -1;
    const auto spawned = ::posix_spawn (&pid, argv[0], &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    ::close (output[1]);
    ASSERT_EQ (spawned, 0);

    int status = 0;
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);
    EXPECT_TRUE (WIFEXITED (status)) << "ended by signal " << (WIFSIGNALED (status) ? WTERMSIG (status) : 0);
    EXPECT_EQ (WIFEXITED (status) ? WEXITSTATUS (status) : -1, 1);
    EXPECT_EQ (link().loadFileAsString(), library.getFullPathName()) << "the installation ran to its end";
}

TEST (InstallerOptions, TheCheckedReaderRefusesKeysGivenTwice)
{
    const std::pair<const char*, const char*> rows[] = {
        { "{\"a\": 1, \"b\": {\"a\": 2}}", "" },
        { "{\"a\": 1, \"a\": 2}", "the key \"a\" is given twice" },
        { "[{\"x\": \"a\", \"y\": [\"x\", {\"x\": 1}]}, {\"x\": 2}]", "" },
        { "{\"o\": {\"k\": 1, \"\\u006b\": 2}}", "the key \"k\" is given twice" },
        { "{\"s\": \"\\\"a\\\": 1, \\\"a\\\"\", \"t\": 2}", "" },
        { "{\"a\": 1", "the text is no JSON array or object" },
        { "\"text\"", "the text is no JSON array or object" },
    };

    for (const auto& [text, message] : rows)
    {
        juce::var v;
        const auto r = readJsonWithUniqueKeys (text, v);
        EXPECT_EQ (r.getErrorMessage(), message) << text;
        EXPECT_EQ (v.isVoid(), r.failed()) << text;
    }
}

// The payload is read in place through the copy buffer: the program's
// anonymous memory grows by far less than the payload while it installs.
TEST_F (ProgramFixture, TheInstallationReadsThePayloadInPlace)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own bookkeeping takes anonymous memory";
#else
    int toChild[2], fromChild[2];
    ASSERT_EQ (::pipe2 (toChild, O_CLOEXEC), 0);
    ASSERT_EQ (::pipe2 (fromChild, O_CLOEXEC), 0);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, fromChild[1], STDOUT_FILENO);

    ScopedEnvironment environment;
    environment.set ("HOME", machine.home.getFullPathName());
    environment.set ("XDG_CONFIG_HOME", machine.config().getFullPathName());

    std::string program = CORVANE_INSTALLER_PROGRAM, headless = "--headless";
    char* argv[] = { program.data(), headless.data(), nullptr };
    pid_t pid = -1;
    const auto spawned = ::posix_spawn (&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy (&actions);
    ::close (toChild[0]);
    ::close (fromChild[1]);
    ASSERT_EQ (spawned, 0);

    const auto rssAnonKb = [pid]
    {
        juce::StringArray status;
        status.addLines (juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString());

        for (const auto& line : status)
            if (line.startsWith ("RssAnon:"))
                return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

        return (juce::int64) -1;
    };

    const auto send = [&] (const juce::String& line)
    {
        const auto text = (line + "\n").toStdString();
        return ::write (toChild[1], text.data(), text.size()) == (ssize_t) text.size();
    };

    // Waits for one answer line; samples the memory while it waits.
    juce::int64 peakKb = 0;
    std::string pending;

    const auto awaitLine = [&]
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 120000;

        while (juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            peakKb = juce::jmax (peakKb, rssAnonKb());

            if (const auto end = pending.find ('\n'); end != std::string::npos)
            {
                const auto line = pending.substr (0, end);
                pending.erase (0, end + 1);
                return juce::String (line);
            }

            pollfd p { fromChild[0], POLLIN, 0 };

            if (::poll (&p, 1, 1) > 0)
            {
                char buffer[1024];
                const auto n = ::read (fromChild[0], buffer, sizeof (buffer));

                if (n <= 0)
                    break;

                pending.append (buffer, (size_t) n);
            }
        }

        return juce::String ("<no answer within 120 s>");
    };

    ASSERT_TRUE (send (request (1, "get_default_library_path")));
    EXPECT_EQ (awaitLine(), "{\"id\": 1, \"result\": null}");
    const auto idleKb = rssAnonKb();
    peakKb = idleKb;

    ASSERT_TRUE (send (request (2, "install_plugins", options())));
    EXPECT_EQ (awaitLine(), "{\"id\": 2, \"result\": null}");
    ::close (toChild[1]);

    int status = 0;
    ::waitpid (pid, &status, 0);
    ::close (fromChild[0]);

    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    EXPECT_GT (idleKb, 0);
    EXPECT_GT (installedLibrary().getSize(), 1000000) << "the real payload was installed";
    EXPECT_LT (peakKb - idleKb, 16 * 1024) << "idle " << idleKb << " KB, peak " << peakKb << " KB";
    RecordProperty ("RssAnonGrowthKb", (int) (peakKb - idleKb));
#endif
}

// The page's files as the window's view gets them: unpacked, byte for byte
// as in the source folder.
TEST (InstallerPage, FilesAreServedAsBuilt)
{
    const juce::File page (CORVANE_INSTALLER_PAGE_DIR);
    const std::pair<const char*, const char*> files[] = {
        { "index.html", "text/html" }, { "installer-logic.mjs", "text/javascript" },
        { "style.css", "text/css" }, { "view.mjs", "text/javascript" },
    };

    size_t count = 0;
    getPageAssetTable (count);
    EXPECT_EQ (count, std::size (files));

    for (const auto& [name, type] : files)
    {
        juce::MemoryBlock expected;
        ASSERT_TRUE (page.getChildFile (name).loadFileAsData (expected)) << name;
        const auto served = servePageAsset ("/" + juce::String (name) + "?v=1");
        EXPECT_EQ (juce::MemoryBlock (served.data.data(), served.data.size()), expected) << name;
        EXPECT_EQ (served.mimeType, type) << name;
    }

    EXPECT_EQ (servePageAsset ("/").data, servePageAsset ("/index.html").data);

    for (const auto* missing : { "/nothing", "/index.html/", "index.html", "/../page/index.html" })
        EXPECT_TRUE (servePageAsset (missing).isEmpty()) << missing;
}

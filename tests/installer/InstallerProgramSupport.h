#pragma once

// The installer program's tests: the built program run headless with a
// file of request lines as its input and HOME, XDG_CONFIG_HOME and the
// documents folder pointing into the fixture's machine, and its answers
// collected by id.
// Threads: the test's thread.

#include "core/compression/ValueTreeReader.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/ChildRun.h"

#include <gtest/gtest.h>

#include <map>

namespace vantor::test
{

inline juce::String shellQuoted (const juce::String& s)
{
    return "'" + s.replace ("'", "'\\''") + "'";
}

struct InstallerRun
{
    ChildRun run;
    juce::StringArray lines;
    std::map<juce::String, juce::var> answers; // by the id's text; the refused lines under "null"

    // The answer's "error", or an empty text.
    juce::String error (const juce::String& id) const
    {
        const auto it = answers.find (id);
        return it == answers.end() ? juce::String ("<no answer>") : it->second["error"].toString();
    }

    // The answer's "result" as JSON text ("<error: ...>" for a failure).
    juce::String result (const juce::String& id) const
    {
        const auto it = answers.find (id);

        if (it == answers.end())
            return "<no answer>";

        if (it->second.getDynamicObject()->hasProperty ("error"))
            return "<error: " + it->second["error"].toString() + ">";

        return juce::JSON::toString (it->second["result"], true);
    }
};

// The built payload, loaded for a dispatcher in the test process.
inline const juce::MemoryBlock& builtPayload()
{
    static const juce::MemoryBlock bytes = []
    {
        juce::MemoryBlock b;
        juce::File (CORVANE_INSTALLER_PAYLOAD).loadFileAsData (b);
        return b;
    }();
    return bytes;
}

// Runs the program headless on the request lines, as on a machine whose home
// is the given one, started in that home folder.
inline InstallerRun runInstaller (const FreshMachine& machine, const juce::StringArray& requests,
                                  const juce::StringArray& arguments = { "--headless" })
{
    InstallerRun r;
    const auto input = machine.home.getNonexistentChildFile ("requests", ".txt", false);
    input.replaceWithText (requests.joinIntoString ("\n") + "\n");

    const auto prefix = "export HOME=" + shellQuoted (machine.home.getFullPathName())
                        + " XDG_CONFIG_HOME=" + shellQuoted (machine.config().getFullPathName())
                        + " XDG_DOCUMENTS_DIR=" + shellQuoted (machine.documents().getFullPathName())
                        + "; cd " + shellQuoted (machine.home.getFullPathName())
                        + " && exec <" + shellQuoted (input.getFullPathName()) + ";";

    juce::StringArray command { CORVANE_INSTALLER_PROGRAM };
    command.addArray (arguments);
    r.run = runChild (command, 120000, prefix);
    input.deleteFile();

    // A debug build's JUCE names its version on standard error at start.
    const auto banner = juce::SystemStats::getJUCEVersion() + "\n";

    if (r.run.output.startsWith (banner))
        r.run.output = r.run.output.substring (banner.length());

    r.lines.addLines (r.run.output);
    r.lines.removeEmptyStrings();

    for (const auto& line : r.lines)
    {
        const auto v = ValueTreeReader::readJson (line);
        r.answers[v["id"].isVoid() ? juce::String ("null") : v["id"].toString()] = v;
    }

    return r;
}

} // namespace vantor::test

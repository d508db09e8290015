#pragma once

// The folders of a fuzz target that extracts archives: a work folder of
// the target's own holding the archive file and an "out" folder with the
// target folder and a sibling beside it. After a run nothing may lie in the
// work folder outside the target but those.
// Threads: the fuzzing thread.

#include "tests/fuzz/FuzzEnvironment.h"

#include <cstdio>
#include <cstdlib>

namespace vantor::fuzz
{

struct ExtractionFolders
{
    ExtractionFolders (const char* name, const char* what) : description (what)
    {
        prepareEnvironment ((juce::String (name) + "-home").toRawUTF8());
        work = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
        work.deleteRecursively();
        archive = work.getChildFile ("a.zip");
        sibling = work.getChildFile ("out").getChildFile ("target-sibling");
        target = work.getChildFile ("out").getChildFile ("target");
    }

    void reset() const
    {
        target.deleteRecursively();
        target.createDirectory();
        sibling.createDirectory();
    }

    bool isExpected (const juce::File& f) const
    {
        return f == archive || f == sibling || f == target || f == target.getParentDirectory() || f.isAChildOf (target);
    }

    // Stops the run at the first file, folder or link outside the target
    // (hidden ones included: the temporary files of an entry).
    void checkNothingLeft() const
    {
        for (const auto& f : work.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        {
            if (! isExpected (f))
            {
                std::fprintf (stderr, "%s wrote outside the target folder: %s\n", description, f.getFullPathName().toRawUTF8());
                std::abort();
            }
        }
    }

    const char* description;
    juce::File work, archive, sibling, target;
};

} // namespace vantor::fuzz

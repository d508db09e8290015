// libFuzzer target: the input is a zip archive, extracted entry by entry as
// a script File object's extractZipFile does (its directory read and checked
// first, each entry through ScriptingObjects::ScriptFile::extractEntry) into a target folder
// that lies beside a sibling folder in a work folder of its own. Afterwards
// nothing may have been written outside the target folder: every file,
// folder and link in the work folder, apart from the archive and the
// folders made for the run, lies inside the target. Whatever the bytes, this
// must end without a crash, a leak or undefined behaviour.
//
// Run with scripts/fuzz zip_extraction_fuzzer <seconds>.

#include "core/files/ZipDirectory.h"
#include "scripting/objects/files/ScriptFile.h"
#include "tests/fuzz/FuzzEnvironment.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{

using namespace vantor;

struct Folders
{
    Folders()
    {
        fuzz::prepareEnvironment ("corvane-zip-extraction-fuzzer-home");
        work = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("corvane-zip-extraction-fuzzer");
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

    // Stops the run at the first file, folder or link outside the target.
    void checkNothingLeft() const
    {
        // Hidden files included (the temporary files of an entry).
        for (const auto& f : work.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        {
            if (! isExpected (f))
            {
                std::fprintf (stderr, "zip extraction wrote outside the target folder: %s\n", f.getFullPathName().toRawUTF8());
                std::abort();
            }
        }
    }

    juce::File work, archive, sibling, target;
};

const Folders& folders()
{
    static Folders f;
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto& f = folders();
    f.reset();
    f.archive.replaceWithData (data, size);

    {
        juce::ZipFile zip (f.archive);
        ZipDirectory directory;

        if (ZipDirectory::read (f.archive, zip, directory).wasOk())
        {
            for (int pass = 0; pass < 2; ++pass)
                for (int i = 0; i < zip.getNumEntries(); ++i)
                    ScriptingObjects::ScriptFile::extractEntry (zip, directory.entries[(size_t) i], i, f.target, pass == 1, nullptr);
        }
    }

    f.checkNothingLeft();
    return 0;
}

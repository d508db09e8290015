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
#include "tests/fuzz/ExtractionFolders.h"

#include <cstdint>

namespace
{

using namespace vantor;

const fuzz::ExtractionFolders& folders()
{
    static fuzz::ExtractionFolders f ("corvane-zip-extraction-fuzzer", "zip extraction");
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

// libFuzzer target: the input is the installer's payload archive, extracted
// as the installer does (installer/core/Payload.h: the pre-flight pass, then
// the writing pass) into VST3, AU and AAX folders inside a target folder
// that lies beside a sibling folder in a work folder of its own. Afterwards
// nothing may have been written outside the target folder, and whatever
// the bytes, the run ends without a crash, a leak or undefined behaviour.
//
// Run with scripts/fuzz installer_payload_fuzzer <seconds>.

#include "installer/core/Payload.h"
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
        fuzz::prepareEnvironment ("corvane-installer-payload-fuzzer-home");
        work = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("corvane-installer-payload-fuzzer");
        work.deleteRecursively();
        sibling = work.getChildFile ("out").getChildFile ("target-sibling");
        target = work.getChildFile ("out").getChildFile ("target");
        options.vst3Path = target.getChildFile ("VST3").getFullPathName();
        options.auPath = target.getChildFile ("AU").getFullPathName();
        options.aaxPath = target.getChildFile ("AAX").getFullPathName();
    }

    void reset() const
    {
        target.deleteRecursively();
        target.createDirectory();
        sibling.createDirectory();
    }

    bool isExpected (const juce::File& f) const
    {
        return f == sibling || f == target || f == target.getParentDirectory() || f.isAChildOf (target);
    }

    void checkNothingLeft() const
    {
        for (const auto& f : work.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        {
            if (! isExpected (f))
            {
                std::fprintf (stderr, "the payload extraction wrote outside the target folder: %s\n", f.getFullPathName().toRawUTF8());
                std::abort();
            }
        }
    }

    juce::File work, sibling, target;
    installer::InstallOptions options;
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

    juce::MemoryInputStream in (data, size, false);
    installer::extract_payload (in, f.options);

    f.checkNothingLeft();
    return 0;
}

// libFuzzer target: the input is the installer's payload archive, extracted
// as the installer does (installer/core/Payload.h: the pre-flight pass, then
// the writing pass) into VST3, AU and AAX folders inside a target folder
// that lies beside a sibling folder (also the home folder) in a work folder
// of its own. Afterwards nothing may have been written outside the target
// folder, and whatever the bytes, the run ends without a crash, a leak or
// undefined behaviour.
//
// Run with scripts/fuzz installer_payload_fuzzer <seconds>.

#include "installer/core/Payload.h"
#include "tests/fuzz/ExtractionFolders.h"

#include <cstdint>
#include <cstdlib>

namespace
{

using namespace vantor;

// The plug-in folders inside the target.
struct PayloadFolders
{
    PayloadFolders()
    {
        options.vst3Path = folders.target.getChildFile ("VST3").getFullPathName();
        options.auPath = folders.target.getChildFile ("AU").getFullPathName();
        options.aaxPath = folders.target.getChildFile ("AAX").getFullPathName();

        // The home folder is the sibling, which must stay empty: an entry
        // name that a path join took for "~" would land there.
        setenv ("HOME", folders.sibling.getFullPathName().toRawUTF8(), 1);
    }

    fuzz::ExtractionFolders folders { "corvane-installer-payload-fuzzer", "the payload extraction" };
    installer::InstallOptions options;
};

const PayloadFolders& payloadFolders()
{
    static PayloadFolders f;
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto& f = payloadFolders();
    f.folders.reset();

    juce::MemoryInputStream in (data, size, false);
    installer::extract_payload (in, f.options);

    f.folders.checkNothingLeft();
    return 0;
}

// libFuzzer target: the input is an SFZ file. It is imported without a
// sampler (the text is parsed and the sample map tree built); a failed import
// must end in a parsing error with a line inside the file. Whatever the
// bytes, this must end without a crash, a leak or undefined behaviour.
//
// Run with scripts/fuzz sfz_importer_fuzzer <seconds>.

#include "sampler/xyz/SfzImporter.h"
#include "tests/fuzz/FuzzEnvironment.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{

using namespace vantor;

juce::File sfzFile()
{
    static const juce::File f = []
    {
        fuzz::prepareEnvironment ("corvane-sfz-importer-fuzzer");
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("corvane-sfz-importer-fuzzer").getChildFile ("library");
        folder.createDirectory();
        return folder.getChildFile ("fuzz.sfz");
    }();

    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto f = sfzFile();
    f.replaceWithData (data, size);

    SfzImporter importer (f, nullptr);

    try
    {
        const auto map = importer.createSampleMapTree();
        map.createXml();
    }
    catch (const SfzImporter::SfzParsingError& e)
    {
        // A line of the file, or 0 for the file as a whole; the file has at
        // most one line more than it has bytes.
        if (e.line < 0 || (size_t) e.line > size + 1)
        {
            std::fprintf (stderr, "SFZ error outside the file: %s\n", e.getErrorMessage().toRawUTF8());
            std::abort();
        }
    }

    importer.getUnsupportedOpcodes();
    return 0;
}

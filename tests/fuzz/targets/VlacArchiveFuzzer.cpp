// libFuzzer target: the input is a multi-part sample archive, its parts
// separated by the bytes "VPKSPLIT". The parts are written as Library.vpk1,
// Library.vpk2 ... and extracted into a target folder (monoliths decoded from
// FLAC and written as VLAC files). Whatever the bytes, this must end without
// a crash, a leak or undefined behaviour; nothing may be written beside the
// target folder, and an archive that is refused leaves no file in it (the
// extraction is whole or nothing: the target folder may not even exist).
//
// Run with scripts/fuzz vlac_archive_fuzzer <seconds>.

#include "sampler/vlac/VlacArchiver.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{

constexpr char separator[] = "VPKSPLIT";
constexpr size_t separatorSize = sizeof (separator) - 1;
constexpr int maxParts = 4;

// A folder of this process, removed when it ends.
struct WorkFolder
{
    ~WorkFolder() { folder.deleteRecursively(); }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("vlac_archive_fuzz").getNonexistentSibling();
};

const juce::File& workFolder()
{
    static const WorkFolder work;
    return work.folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto& work = workFolder();
    work.deleteRecursively();

    const auto source = work.getChildFile ("source");
    const auto target = work.getChildFile ("target");
    source.createDirectory();

    size_t start = 0;
    int part = 1;

    while (part <= maxParts)
    {
        const auto* end = data + size;
        const auto* found = std::search (data + start, end, separator, separator + separatorSize);
        const auto partEnd = part == maxParts ? size : (size_t) (found - data);

        source.getChildFile ("Library.vpk" + juce::String (part)).replaceWithData (data + start, partEnd - start);

        if (partEnd >= size)
            break;

        start = partEnd + separatorSize;
        ++part;
    }

    vlac::VlacArchiver archiver;
    archiver.getMetadataJSON (source.getChildFile ("Library.vpk1"));

    vlac::VlacArchiver::ExtractionOptions options;
    options.overwriteMode = (int) (size % 3);
    options.supportFullDynamics = (size & 4) != 0;
    options.sourceFile = source.getChildFile ("Library.vpk1");
    options.targetDirectory = target;
    const auto extracted = archiver.extractSampleData (options);

    const auto fail = [] (const char* what, const juce::File& f)
    {
        std::fprintf (stderr, "vlac_archive_fuzzer: %s: %s\n", what, f.getFullPathName().toRawUTF8());
        std::abort();
    };

    // Beside the parts' folder only the target folder, if anything.
    for (const auto& f : work.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        if (f != source && f != target)
            fail ("written beside the target folder", f);

    if (! extracted && target.exists())
        for (const auto& f : target.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            fail ("a refused archive left a file in the target folder", f);

    return 0;
}

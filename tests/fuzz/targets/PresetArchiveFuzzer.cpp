// libFuzzer target: the input is a preset collection, read both ways the
// preset browser takes one: as a ".vpa" file and as the clipboard's text
// (the bytes as they come, markers and all). A collection that reads is
// imported into a preset root twice, with its folders and flat into a
// category, every question answered "OK". A link standing in the root leads
// to the folder beside it. Whatever the bytes, this must end without a
// crash, a leak or undefined behaviour; nothing may be written outside the
// root (nor through the link, nor into the home folder, where a path part
// that a join took for "~" would land), and every preset written must read
// back through the checked XML reader.
//
// Run with scripts/fuzz preset_archive_fuzzer <seconds>.

#include "core/compression/ValueTreeReader.h"
#include "core/files/ChildFiles.h"
#include "tests/fuzz/ExtractionFolders.h"
#include "tests/support/display/RecordingDialogs.h"
#include "ui/presets/PresetArchive.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{

using namespace vantor;

// Every question answered "OK", every message closed.
struct AnswerAll : public test::RecordingDialogs
{
    int runAlertWindow (juce::AlertWindow&) override { return 1; }
};

struct Folders
{
    // The root with a category and a link to the sibling, fresh.
    void reset() const
    {
        folders.reset();
        category().createDirectory();
        folders.sibling.createSymbolicLink (root().getChildFile ("Out"), true);
    }

    const juce::File& root() const { return folders.target; }
    juce::File category() const { return root().getChildFile ("Bank/Category"); }

    fuzz::ExtractionFolders folders { "corvane-preset-archive-fuzzer", "the preset collection import" };
    AnswerAll dialogs;
    platform::ScopedDialogHandler scope { dialogs };
};

const Folders& folders()
{
    static const Folders f;
    return f;
}

void require (bool condition, const char* message, const juce::File& f = {})
{
    if (! condition)
    {
        std::fprintf (stderr, "preset_archive_fuzzer: %s %s\n", message, f.getFullPathName().toRawUTF8());
        std::abort();
    }
}

void import (const Folders& f, const juce::ValueTree& collection)
{
    for (const auto& target : { juce::File(), f.category() })
    {
        f.reset();
        PresetArchive::importCollection (f.root(), target, collection);

        require (f.folders.sibling.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0,
                 "the import wrote beside the root", f.folders.sibling);

        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        require (home.findChildFiles (juce::File::findFiles, true, "*.preset", juce::File::FollowSymlinks::no).isEmpty(),
                 "the import wrote into the home folder", home);
        f.folders.checkNothingLeft();

        for (const auto& written : ChildFiles::findFilesBelow (f.root(), juce::File::findFiles))
            if (written.hasFileExtension (".preset"))
                require (ValueTreeReader::readXmlFile (written).isValid(), "a written preset does not read back:", written);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto& f = folders();

    // As a collection file.
    f.folders.reset();
    require (f.folders.archive.replaceWithData (data, size), "the collection file could not be written");

    if (const auto collection = PresetArchive::readCollectionFile (f.folders.archive); collection.isValid())
        import (f, collection);

    // As the clipboard's text.
    const juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (data)),
                             juce::CharPointer_UTF8 (reinterpret_cast<const char*> (data) + size));

    if (PresetArchive::hasMarkers (text))
        if (const auto collection = PresetArchive::readClipboardText (text); collection.isValid())
            import (f, collection);

    return 0;
}

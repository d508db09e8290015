// libFuzzer target: the input is the preset browser's favourites "db.json"
// of a preset root (libraries ship theirs in "UserPresets"). It is read as
// the browser reads it, each preset of the root's three banks is asked
// whether it is a favourite and then toggled, and the database is written
// and read again, as the browser does at every favourite change. Whatever
// the bytes, this must end without a crash, a leak or undefined behaviour,
// and:
// - the database read is always an object (an empty one for bytes that are
//   none);
// - a favourite toggled reads back toggled;
// - the written database reads back as the same text (what the browser
//   saves it reads back), with the favourites as they were set.
//
// Run with scripts/fuzz preset_database_fuzzer <seconds>.

#include "scripting/presets/PresetFileUtils.h"
#include "tests/fuzz/FuzzEnvironment.h"
#include "ui/presets/PresetBrowser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{

using namespace vantor;

void require (bool condition, const char* message)
{
    if (! condition)
    {
        std::fprintf (stderr, "preset_database_fuzzer: %s\n", message);
        std::abort();
    }
}

struct Root
{
    Root()
    {
        fuzz::prepareEnvironment ("corvane-preset-database-fuzzer");
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("corvane-preset-database-fuzzer-root");
        folder.deleteRecursively();

        for (const auto* name : { "Pads/Warm/Soft", "Pads/Warm/Wide", "Keys/Cold/Bell", "Keys/Cold/Glass", "Fx/Odd/Name With Blanks" })
        {
            const auto f = folder.getChildFile (juce::String (name) + ".preset");
            require (f.getParentDirectory().createDirectory().wasOk() && f.replaceWithText ("<Preset/>"), "no preset root");
            presets.add (f);
        }
    }

    ~Root() { folder.deleteRecursively(); }

    juce::File folder;
    juce::Array<juce::File> presets;
};

const Root& root()
{
    static const Root r;
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto& r = root();
    const auto file = r.folder.getChildFile ("db.json");
    require (file.replaceWithData (data, size), "db.json could not be written");

    auto database = PresetBrowser::readPresetDatabase (r.folder);
    require (database.getDynamicObject() != nullptr, "the database read is no object");

    juce::Array<bool> favourites;

    for (const auto& preset : r.presets)
    {
        const auto was = PresetFileUtils::isFavorite (database, preset);
        PresetFileUtils::setFavorite (database, preset, ! was);
        require (PresetFileUtils::isFavorite (database, preset) == ! was, "a favourite toggled does not read toggled");
        favourites.add (! was);
    }

    const auto text = PresetBrowser::databaseText (database);
    require (PresetBrowser::writePresetDatabase (r.folder, database), "the database could not be written");

    const auto back = PresetBrowser::readPresetDatabase (r.folder);
    require (PresetBrowser::databaseText (back) == text, "the written database reads back as another");

    for (int i = 0; i < r.presets.size(); ++i)
        require (PresetFileUtils::isFavorite (back, r.presets[i]) == favourites[i], "a favourite written reads back as another");

    return 0;
}

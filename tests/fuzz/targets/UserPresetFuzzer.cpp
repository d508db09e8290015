// libFuzzer target: the input is a user preset file (".preset", XML text).
// It is loaded into one plug-in instance built from the embedded project, as
// the preset browser loads a file; the instrument is then saved as a preset
// under a name, the saved file must read back (through the checked reader,
// to a tree whose text is the one saved) and is loaded again. Whatever the
// bytes, this must end without a crash, a leak or undefined behaviour.
//
// Run with scripts/fuzz user_preset_fuzzer <seconds>.

#include "core/compression/ValueTreeReader.h"
#include "frontend/presets/UserPresetHandler.h"
#include "scripting/presets/UserPresetFiles.h"
#include "tests/fuzz/FuzzProcessor.h"

#include <cstdint>

namespace
{

using namespace vantor;

struct Engine : public fuzz::FuzzProcessor,
                public MainController::UserPresetHandler::Listener
{
    Engine() : FuzzProcessor ("corvane-user-preset-fuzzer")
    {
        presets().setUseUndoForPresetLoad (false);
        presets().addListener (this);
        folder = presets().getUserPresetFolder();
        folder.createDirectory();
    }

    MainController::UserPresetHandler& presets() { return processor->getUserPresetHandler(); }

    void presetLoaded (const juce::File&) override { ++loads; }
    void presetListChanged() override {}

    // Loads the file and waits for the load when the checked reader gives a
    // tree (the handler loads nothing otherwise).
    void load (const juce::File& f)
    {
        const bool readable = ValueTreeReader::readXmlFile (f).isValid();
        const auto before = loads;
        presets().loadPresetFile (f);

        if (readable)
            pumpUntil ([&] { return loads > before; }, "the preset load");

        drainMessages();
    }

    juce::File folder;
    int loads = 0;
};

Engine& engine()
{
    static Engine e;
    return e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& e = engine();

    const auto input = e.folder.getChildFile ("Input.preset");
    input.replaceWithData (data, size);
    e.load (input);

    // Saved under a name (a fresh file, so that no question is asked).
    const auto saved = e.presets().getSaveFileForName ("Saved");
    saved.deleteFile();
    e.presets().savePresetByName ("Saved");
    fuzz::require (saved.existsAsFile(), "the instrument was not saved");

    const auto text = saved.loadFileAsString();
    const auto back = ValueTreeReader::readXmlFile (saved);
    fuzz::require (back.isValid(), "the saved preset does not read back");
    fuzz::require (UserPresetFiles::createPresetText (back) == text, "the saved preset reads back as another tree");

    e.load (saved);
    e.settle();
    return 0;
}

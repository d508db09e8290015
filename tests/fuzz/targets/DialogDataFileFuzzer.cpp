// libFuzzer target: the input is a dialog data file (any bytes), as a
// script loads one that a user was given. Its description and asset
// records are read as the script component reads them; a damaged file
// must end in a thrown text. A description that reads becomes a dialog,
// which is written to a file again: that file must read back to the
// description the dialog exports, with no assets (the state has none).
// Every asset read must be of a type and operating system the file allows.
//
// Run with scripts/fuzz dialog_data_file_fuzzer <seconds>.

#include "core/compression/ZCompressor.h"
#include "dialogs/multipage/DataFile.h"
#include "dialogs/multipage/State.h"

#include <cstdint>
#include <cstdlib>

namespace
{

using namespace vantor::multipage;

void check (bool condition)
{
    if (! condition)
        std::abort();
}

juce::String withoutStateAndAssets (juce::var description)
{
    if (auto* o = description.getDynamicObject())
    {
        o->removeProperty ("GlobalState");
        o->removeProperty ("Assets");
    }

    return juce::JSON::toString (description, true);
}

void writeAndReadBack (const juce::var& description)
{
    State::Ptr state (new State (description, {}));
    Dialog dialog (description, *state);

    juce::MemoryOutputStream out;
    check (writeDialogDataFile (*state, out).wasOk());

    juce::var exported;
    dialog.exportAsJSON (exported);

    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    const auto read = readDialogDescription (in);
    check (withoutStateAndAssets (read) == withoutStateAndAssets (exported));
    check (readDialogAssets (in).isEmpty());
    check (in.isExhausted());
}

} // namespace

// The fuzzing thread is the message thread of the dialogs it makes.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::MessageManager::getInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;

    juce::MemoryInputStream in (data, size, false);
    juce::var description;

    try
    {
        description = readDialogDescription (in);
    }
    catch (const juce::String& error)
    {
        check (error.isNotEmpty());
        return 0;
    }

    if (description.isVoid())
        return 0;

    check (description.getDynamicObject() != nullptr);

    try
    {
        for (auto* asset : readDialogAssets (in))
        {
            check (asset->os == 0 || asset->os == 1);
            check ((int) asset->type >= 0 && asset->type < Asset::Type::numTypes);
            check (asset->data.getSize() <= zstd::maxExpandedSize);
        }
    }
    catch (const juce::String& error)
    {
        check (error.isNotEmpty());
    }

    // The written file holds the state's values and assets only as the
    // description gives them: a description without children keeps the
    // dialog small.
    writeAndReadBack (description);
    return 0;
}

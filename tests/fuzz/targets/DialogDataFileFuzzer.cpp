// libFuzzer target: the input is a dialog data file (any bytes), as a
// script loads one that a user was given. Its description and asset
// records are read into a description with embedded assets; a damaged file
// must end in a thrown text. A description that reads becomes a dialog
// state and a dialog, which are written to a file again: that file must
// read back to the description the dialog exports and to the state's
// assets (IDs, types and bytes).
//
// Run with scripts/fuzz dialog_data_file_fuzzer <seconds>.

#include "dialogs/multipage/DataFile.h"
#include "dialogs/multipage/State.h"

#include <cstdint>
#include <cstring>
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

// The state of a description read with its assets, written as a file
// again: the file reads back to the same description and the same assets
// (those of the two operating systems a file holds).
void writeAndReadBack (const juce::var& description)
{
    State::Ptr state (new State (description, {}));
    Dialog dialog (description, *state);

    for (auto* asset : state->getAssets())
        check ((int) asset->type >= 0 && asset->type < Asset::Type::numTypes);

    juce::MemoryOutputStream out;
    check (writeDialogDataFile (*state, out).wasOk());

    juce::var exported;
    dialog.exportAsJSON (exported);

    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    const auto read = readDialogDescription (in);
    check (withoutStateAndAssets (read) == withoutStateAndAssets (exported));

    Asset::List expected;
    for (auto* asset : state->getAssets())
        if (asset->os == 0 || asset->os == 1)
            expected.add (asset);

    const auto assets = readDialogAssets (in);
    check (assets.size() == expected.size());

    for (int i = 0; i < assets.size(); ++i)
    {
        check (assets[i]->id == expected[i]->id);
        check (assets[i]->type == expected[i]->type);
        // JUCE's block comparison hands memcmp a null pointer for two
        // empty blocks: sizes first, the bytes only when there are any.
        const auto& a = assets[i]->data;
        const auto& b = expected[i]->data;
        check (a.getSize() == b.getSize());
        check (a.getSize() == 0 || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
    }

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
        description = readDialogWithAssets (in);
    }
    catch (const juce::String& error)
    {
        check (error.isNotEmpty());
        return 0;
    }

    if (description.isVoid())
        return 0;

    check (description.getDynamicObject() != nullptr);
    check (description["Assets"].isArray());

    // A thrown text here is a file the writer wrote and the reader refused.
    writeAndReadBack (description);
    return 0;
}

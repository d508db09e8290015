// The choke group processor's and the transposer's rows (the send and slot
// rows sit in the generator and effect identity tables), and the stored
// state of all five modules read back through the checked reader.

#include "core/tree/midi/MidiProcessor.h"
#include "tests/core/tree/TreeTestSupport.h"
#include "tests/modules/ModuleIdentitySupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor::test
{
namespace
{

TEST (AuxiliaryModuleIdentities, TheMidiProcessorRowsCarryTheirTextsAndEveryStateRestoresFinite)
{
    TreeTestController mc;

    const auto* choke = findRowWithTexts ("ChokeGroupProcessor", "Choke Group Processor", "Kills notes when another choke group processor receives a note on.");
    const auto* transposer = findRowWithTexts ("Transposer", "Transposer", "Transposes all midi note messages by the specified amount.");
    ASSERT_NE (choke, nullptr);
    ASSERT_NE (transposer, nullptr);

    int n = 0;
    const auto* midiRows = ModuleTypeLists::getList (ModuleTypeLists::List::midiProcessors, n);

    for (const auto* typeId : { "ChokeGroupProcessor", "Transposer", "SendContainer", "SendFX", "SlotFX" })
    {
        SCOPED_TRACE (typeId);
        const auto* row = ModuleTypeLists::findType (typeId);
        ASSERT_NE (row, nullptr);
        ASSERT_NE (row->create, nullptr);

        auto p = createFromRowAndCheckTexts (*row, mc, 4);
        ASSERT_NE (p, nullptr);

        if (row == choke || row == transposer)
        {
            EXPECT_TRUE (row >= midiRows && row < midiRows + n);
            EXPECT_NE (dynamic_cast<MidiProcessor*> (p.get()), nullptr);
        }

        // A tree of damaged values leaves the module at finite values.
        auto tree = p->exportAsValueTree();

        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto name = tree.getPropertyName (i);

            if (name != juce::Identifier ("Type") && name != juce::Identifier ("ID"))
                tree.setProperty (name, "1e999", nullptr);
        }

        p->restoreFromValueTree (tree);

        for (int i = 0; i < p->getNumParameters(); ++i)
            EXPECT_TRUE (std::isfinite (p->getAttribute (i))) << i;
    }
}

} // namespace
} // namespace vantor::test

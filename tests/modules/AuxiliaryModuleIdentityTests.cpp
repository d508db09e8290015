// The identity rows of the send container and effect, the effect slot, the
// choke group processor and the transposer: their texts, their lists and the
// modules their creators build.

#include "core/tree/MasterEffectProcessor.h"
#include "core/tree/MidiProcessor.h"
#include "core/tree/ModulatorSynth.h"
#include "tests/core/tree/TreeTestSupport.h"
#include "tests/modules/ModuleIdentitySupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantor::test
{
namespace
{

struct Identity
{
    const char* typeId;
    const char* name;
    const char* description;
    ModuleTypeLists::List list;
    std::function<bool (Processor&)> isOfKind;
};

template <class Base>
bool is (Processor& p)
{
    return dynamic_cast<Base*> (&p) != nullptr;
}

TEST (AuxiliaryModuleIdentities, TheFiveRowsCarryTheirTextsAndCreateTheirModules)
{
    using L = ModuleTypeLists::List;

    const Identity identities[] = {
        { "SendContainer", "Send Container", "A signal chain tool that allows to receive the signal from a Send FX", L::soundGenerators, is<ModulatorSynth> },
        { "SendFX", "Send Effect", "A signal chain tool that allows to send the signal to a send container", L::effects, is<MasterEffectProcessor> },
        { "SlotFX", "Effect Slot", "A placeholder for another effect that can be swapped dynamically.", L::effects, is<MasterEffectProcessor> },
        { "ChokeGroupProcessor", "Choke Group Processor", "Kills notes when another choke group processor receives a note on.", L::midiProcessors, is<MidiProcessor> },
        { "Transposer", "Transposer", "Transposes all midi note messages by the specified amount.", L::midiProcessors, is<MidiProcessor> },
    };

    TreeTestController mc;

    for (const auto& id : identities)
    {
        SCOPED_TRACE (id.typeId);
        const auto* row = findRowWithTexts (id.typeId, id.name, id.description);
        ASSERT_NE (row, nullptr);

        int n = 0;
        const auto* rows = ModuleTypeLists::getList (id.list, n);
        EXPECT_TRUE (row >= rows && row < rows + n) << "in the " << ModuleTypeLists::getListName (id.list);

        ASSERT_NE (row->create, nullptr);
        auto p = createFromRowAndCheckTexts (*row, mc, 4);
        ASSERT_NE (p, nullptr);
        EXPECT_TRUE (id.isOfKind (*p));

        // The stored state restores through the checked reader: a tree of
        // damaged values leaves the module at finite values.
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

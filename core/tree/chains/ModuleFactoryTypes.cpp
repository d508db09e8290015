/*
 * Turns a position in a type list into a new module. ListedFactoryType does the work for one list:
 * it finds the row, fills ModuleCreationArgs from its owner and its fixed voice count and mode,
 * and calls the row's create function. The modulator and MIDI factories hold several such
 * factories, join their lists into one index range and forward each creation to the part
 * concerned. They copy that part's creation result into their own, because callers ask the factory
 * they called.
 */
#include "core/tree/chains/ModuleFactoryTypes.h"

#include "core/tree/midi/MidiProcessor.h"
#include "core/tree/synth/ModulatorSynth.h"
#include "core/tree/Processor.h"
#include "frontend/controller/CodeHandler.h"
#include "frontend/controller/MainController.h"

#include <vector>

namespace vantor
{

namespace
{

// The entries of every list, made once per process: every chain of every
// module has factories (a sampler instance makes about 40), and an
// identifier made from its text is a look-up in the string pool.
const juce::Array<FactoryType::TypeEntry>& getListedEntries (ModuleTypeLists::List list)
{
    using Entries = juce::Array<FactoryType::TypeEntry>;
    // A function-local static is initialised once even when several threads arrive together, and
    // it is const afterwards, so later calls read it without a lock.
    static const std::vector<Entries> entries = []
    {
        std::vector<Entries> all ((size_t) ModuleTypeLists::List::numLists);

        for (size_t l = 0; l < all.size(); ++l)
        {
            int numRows = 0;
            const auto* rows = ModuleTypeLists::getList ((ModuleTypeLists::List) l, numRows);

            for (int i = 0; i < numRows; ++i)
                all[l].add ({ rows[i].getTypeId(), rows[i].displayName });
        }

        return all;
    }();

    // A list value outside the table yields this empty array, so the reference returned is valid
    // for any argument.
    static const Entries none;
    const auto index = (size_t) list;
    return index < entries.size() ? entries[index] : none;
}

} // namespace

//==============================================================================
ListedFactoryType::ListedFactoryType (ModuleTypeLists::List l, Processor* owner, int voices, int mode, int first)
    : FactoryType (owner), list (l), numVoices (voices), modulationMode (mode), firstIndex (first),
      typeList (getListedEntries (l))
{
}

Processor* ListedFactoryType::createProcessor (int typeIndex, const juce::String& id)
{
    // The index is shifted back to a row of this list: with firstIndex 4, type index 6 reads row
    // 2. An index below firstIndex turns negative and, like one past the end, is expected to come
    // back as null.
    const auto* row = ModuleTypeLists::getEntry (list, typeIndex - firstIndex);

    if (row == nullptr)
    {
        setLastCreationResult (juce::Result::fail ("No module type at index " + juce::String (typeIndex)
                                                   + " of the " + ModuleTypeLists::getListName (list)));
        return nullptr;
    }

    // A row can be listed without a create function. Such a type still appears in the lists and
    // menus, and the failure shows up only here, when the module is asked for.
    if (row->create == nullptr)
    {
        const auto message = "The module type \"" + juce::String (row->typeId) + "\" (" + row->displayName
                             + ") is not available in this version";
        setLastCreationResult (juce::Result::fail (message));

        if (auto* o = getOwner())
            o->getMainController()->writeToConsole (message, MainController::CodeHandler::Error);

        return nullptr;
    }

    // The owner is held weakly and reads as null once it has been deleted, so the controller is
    // taken from it at each creation instead of being stored.
    auto* o = getOwner();

    ModuleCreationArgs args;
    args.controller = o != nullptr ? o->getMainController() : nullptr;
    args.id = id;
    args.numVoices = numVoices;
    args.modulationMode = modulationMode;
    args.owner = o;

    if (args.controller == nullptr)
    {
        setLastCreationResult (juce::Result::fail ("The chain that creates \"" + juce::String (row->typeId) + "\" has no owner"));
        return nullptr;
    }

    auto* p = row->create (args);
    // The result is written on success as well, otherwise an earlier failure would still be
    // reported after a module was made.
    setLastCreationResult (p != nullptr ? juce::Result::ok()
                                        : juce::Result::fail ("The module type \"" + juce::String (row->typeId) + "\" could not be created"));
    return p;
}

//==============================================================================
VoiceStartModulatorFactoryType::VoiceStartModulatorFactoryType (int voices, int mode, Processor* owner)
    : ListedFactoryType (ModuleTypeLists::List::voiceStartModulators, owner, voices, mode)
{
}

// The voice count is fixed at 1 here, while the voice-start and envelope factories pass on the
// count they are given.
TimeVariantModulatorFactoryType::TimeVariantModulatorFactoryType (int mode, Processor* owner)
    : ListedFactoryType (ModuleTypeLists::List::timeVariantModulators, owner, 1, mode)
{
}

EnvelopeModulatorFactoryType::EnvelopeModulatorFactoryType (int voices, int mode, Processor* owner)
    : ListedFactoryType (ModuleTypeLists::List::envelopeModulators, owner, voices, mode)
{
}

HardcodedScriptFactoryType::HardcodedScriptFactoryType (Processor* owner)
    : ListedFactoryType (ModuleTypeLists::List::hardcodedScripts, owner, 1, 0, firstTypeIndex)
{
}

Processor* HardcodedScriptFactoryType::createProcessor (int typeIndex, const juce::String& id)
{
    auto* p = ListedFactoryType::createProcessor (typeIndex, id);

    // The cast gives null both for a failed creation and for a module of another kind, so neither
    // needs a check of its own. An owner that is not a generator is passed on as null.
    if (auto* mp = dynamic_cast<MidiProcessor*> (p))
        mp->setOwnerSynth (dynamic_cast<ModulatorSynth*> (getOwner()));

    return p;
}

ModulatorSynthChainFactoryType::ModulatorSynthChainFactoryType (int voices, Processor* owner)
    : ListedFactoryType (ModuleTypeLists::List::soundGenerators, owner, voices, 0)
{
}

EffectProcessorChainFactoryType::EffectProcessorChainFactoryType (int voices, Processor* owner)
    : ListedFactoryType (ModuleTypeLists::List::effects, owner, voices, 0)
{
}

//==============================================================================
ModulatorChainFactoryType::ModulatorChainFactoryType (int voices, int mode, Processor* owner)
    : FactoryType (owner),
      voiceStartFactory (std::make_unique<VoiceStartModulatorFactoryType> (voices, mode, owner)),
      timeVariantFactory (std::make_unique<TimeVariantModulatorFactoryType> (mode, owner)),
      envelopeFactory (std::make_unique<EnvelopeModulatorFactoryType> (voices, mode, owner))
{
    // No constrainer is installed yet, so these are the whole lists.
    typeList.addArray (voiceStartFactory->getAllowedTypes());
    // The order of these three calls fixes the combined indexes. With 9 voice-start and 7
    // time-variant types, time-variant ones begin at 9 and envelopes at 16. The menu numbers its
    // items in the same order.
    typeList.addArray (timeVariantFactory->getAllowedTypes());
    typeList.addArray (envelopeFactory->getAllowedTypes());
}

// The sub-factories hold plain pointers to a constrainer that the base class may own. They go
// first here, and the base deletes the constrainer after them.
ModulatorChainFactoryType::~ModulatorChainFactoryType()
{
    envelopeFactory.reset();
    timeVariantFactory.reset();
    voiceStartFactory.reset();
}

int ModulatorChainFactoryType::fillTypeMenu (juce::PopupMenu& menu, int startIndex)
{
    juce::PopupMenu voiceStart, timeVariant, envelopes;

    // Each call returns the first free id, which starts the next sub-menu. With startIndex 1 and
    // nothing forbidden the ranges are 1 to 9, 10 to 16 and 17 to 24, and 25 is returned.
    const auto afterVoiceStart = voiceStartFactory->fillTypeMenu (voiceStart, startIndex);
    const auto afterTimeVariant = timeVariantFactory->fillTypeMenu (timeVariant, afterVoiceStart);
    const auto afterEnvelopes = envelopeFactory->fillTypeMenu (envelopes, afterTimeVariant);

    menu.addSubMenu ("VoiceStart", voiceStart);
    menu.addSubMenu ("TimeVariant", timeVariant);
    menu.addSubMenu ("Envelopes", envelopes);

    return afterEnvelopes;
}

Processor* ModulatorChainFactoryType::createProcessor (int typeIndex, const juce::String& id)
{
    if (! juce::isPositiveAndBelow (typeIndex, typeList.size()))
    {
        setLastCreationResult (juce::Result::fail ("No modulator type at index " + juce::String (typeIndex)));
        return nullptr;
    }

    const auto type = typeList.getReference (typeIndex).type;

    // The combined index is translated through the type id, not by subtracting list sizes. Index
    // 10 names the second time-variant type: the voice-start factory answers -1, the time-variant
    // one answers 1 and creates it. The casts give the three pointers one common type, which the
    // braced list needs.
    for (FactoryType* f : { static_cast<FactoryType*> (voiceStartFactory.get()),
                            static_cast<FactoryType*> (timeVariantFactory.get()),
                            static_cast<FactoryType*> (envelopeFactory.get()) })
    {
        const auto index = f->getTypeIndex (type);

        if (index != -1)
        {
            auto* p = f->createProcessor (index, id);
            setLastCreationResult (f->getLastCreationResult());
            return p;
        }
    }

    setLastCreationResult (juce::Result::fail ("No modulator factory knows \"" + type.toString() + "\""));
    return nullptr;
}

void ModulatorChainFactoryType::setConstrainer (Constrainer* newConstrainer, bool own)
{
    FactoryType::setConstrainer (newConstrainer, own);

    // Ownership stays with the base call above. If the sub-factories took it over as well, the
    // same constrainer would be deleted more than once.
    voiceStartFactory->setConstrainer (newConstrainer, false);
    envelopeFactory->setConstrainer (newConstrainer, false);
    timeVariantFactory->setConstrainer (newConstrainer, false);
}

//==============================================================================
MidiProcessorFactoryType::MidiProcessorFactoryType (Processor* owner)
    : FactoryType (owner),
      ownTypes (std::make_unique<ListedFactoryType> (ModuleTypeLists::List::midiProcessors, owner, 1, 0)),
      hardcodedScripts (std::make_unique<HardcodedScriptFactoryType> (owner))
{
    // The own types must come first and number exactly firstTypeIndex: createProcessor splits the
    // range at that value, so a fifth own type would be sent to the script factory.
    typeList.addArray (ownTypes->getTypeList());
    typeList.addArray (hardcodedScripts->getAllowedTypes());
}

MidiProcessorFactoryType::~MidiProcessorFactoryType()
{
    hardcodedScripts.reset();
    ownTypes.reset();
}

int MidiProcessorFactoryType::fillTypeMenu (juce::PopupMenu& menu, int startIndex)
{
    const auto allowed = getAllowedTypes();

    for (int i = 0; i < juce::jmin (4, allowed.size()); ++i)
        menu.addItem (startIndex + i, allowed.getReference (i).name, true, false);

    juce::PopupMenu scripts;
    // The script ids start at a fixed offset of 4, even when fewer own types are allowed, so they
    // match the indexes createProcessor expects. With startIndex 0 and 8 scripts the ids are 4 to
    // 11 and 12 is returned.
    const auto result = hardcodedScripts->fillTypeMenu (scripts, startIndex + HardcodedScriptFactoryType::firstTypeIndex);
    menu.addSubMenu ("Hardcoded Scripts", scripts);
    return result;
}

Processor* MidiProcessorFactoryType::createProcessor (int typeIndex, const juce::String& id)
{
    if (typeIndex >= HardcodedScriptFactoryType::firstTypeIndex)
    {
        // The index goes on unshifted because the script factory subtracts its own firstIndex:
        // index 5 becomes its row 1. That factory also sets the owner synth, so it is not repeated
        // here.
        auto* p = hardcodedScripts->createProcessor (typeIndex, id);
        setLastCreationResult (hardcodedScripts->getLastCreationResult());
        return p;
    }

    // The own four: built with (controller, id), then given the factory's
    // owner as their owning generator when that owner is one.
    auto* p = ownTypes->createProcessor (typeIndex, id);
    setLastCreationResult (ownTypes->getLastCreationResult());

    if (auto* mp = dynamic_cast<MidiProcessor*> (p))
        mp->setOwnerSynth (dynamic_cast<ModulatorSynth*> (getOwner()));

    return p;
}

} // namespace vantor

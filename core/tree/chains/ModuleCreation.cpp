/*
 * Creates modules by type id and keeps the ids in the tree distinct. createAndAddProcessor finds
 * the target chain, makes the module through createProcessorForChain, hands it to the chain's
 * handler and only then calls makeIdsUnique. Adding comes first because ids are compared with what
 * a walk from the tree root reaches, and that should include the new module's own inner modules.
 */
#include "core/tree/chains/ModuleCreation.h"

#include "core/tree/chains/Chain.h"
#include "core/tree/synth/ModulatorSynth.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "core/tree/ProcessorHelpers.h"
#include "frontend/controller/MainController.h"

namespace vantor
{

namespace
{

const juce::Identifier synthGroupType ("SynthGroup");

bool isContainerOfGenerators (const Processor& p)
{
    return dynamic_cast<const ModulatorSynthChain*> (&p) != nullptr || p.getType() == synthGroupType;
}

Processor* getTreeRoot (Processor& p)
{
    if (auto* mc = p.getMainController())
        if (auto* root = mc->getRootChain())
            return root;

    auto* top = &p;

    while (auto* parent = top->getParentProcessor (false))
        top = parent;

    return top;
}

bool isIdTakenByAnother (Processor* root, const Processor& p, const juce::String& id)
{
    ProcessorIterator<Processor> it (root);

    while (auto* other = it.getNextProcessor())
        if (other != &p && other->getId() == id)
            return true;

    return false;
}

void giveUniqueId (Processor& p)
{
    auto* root = getTreeRoot (p);

    if (! isIdTakenByAnother (root, p, p.getId()))
        return;

    const auto base = Processor::getBaseName (p.getId());
    // Numbers start at 2 or higher and climb past taken ids: with base "Sine" and a count of 3,
    // "Sine3" is tried first, then "Sine4". A count of 1 starts at "Sine2".
    auto number = juce::jmax (2, Processor::countSameNamedModules (root, nullptr, base));

    while (isIdTakenByAnother (root, p, base + juce::String (number)))
        ++number;

    p.setId (base + juce::String (number));
}

} // namespace

void makeIdsUnique (Processor* p)
{
    if (p == nullptr)
        return;

    giveUniqueId (*p);

    if (isContainerOfGenerators (*p))
    {
        if (auto* chain = dynamic_cast<Chain*> (p))
        {
            auto* handler = chain->getHandler();

            for (int i = 0; i < handler->getNumProcessors(); ++i)
                if (auto* child = dynamic_cast<ModulatorSynth*> (handler->getProcessor (i)))
                    makeIdsUnique (child);
        }

        return;
    }

    for (int i = 0; i < p->getNumChildProcessors(); ++i)
    {
        auto* chain = dynamic_cast<Chain*> (p->getChildProcessor (i));

        if (chain == nullptr)
            continue;

        auto* handler = chain->getHandler();

        // Each rename takes effect at once and is seen by the next check. Of two inner modules
        // that share an id with nothing else, the first visited is renamed and the second then
        // keeps its id.
        for (int j = 0; j < handler->getNumProcessors(); ++j)
            if (auto* inner = handler->getProcessor (j))
                giveUniqueId (*inner);
    }
}

Processor* createProcessorForChain (Chain& chain, const juce::Identifier& typeId, const juce::String& id)
{
    if (! typeId.isValid())
        return nullptr;

    auto* factory = chain.getFactoryType();

    if (factory == nullptr)
        return nullptr;

    const auto index = factory->getTypeIndex (typeId);

    if (index == -1)
        return nullptr;

    auto* created = factory->createProcessor (index, id.isEmpty() ? typeId.toString() : id);

    if (created == nullptr)
        return nullptr;

    if (auto* synth = dynamic_cast<ModulatorSynth*> (created))
    {
        auto* owner = chain.getParentProcessor();

        // A generator with no owning module above its chain gets the envelope too; only a synth
        // group as owner prevents it. This happens before the caller adds the module, so it joins
        // the chain with its envelope in place.
        if (owner == nullptr || owner->getType() != synthGroupType)
            synth->addDefaultEnvelope();
    }

    return created;
}

Processor* createAndAddProcessor (Processor* parent, const juce::Identifier& typeId, int chainIndex, const juce::String& id)
{
    if (parent == nullptr || ! typeId.isValid())
        return nullptr;

    auto* target = chainIndex == -1 ? parent : parent->getChildProcessor (chainIndex);
    auto* chain = dynamic_cast<Chain*> (target);

    if (chain == nullptr)
        return nullptr;

    auto* created = createProcessorForChain (*chain, typeId, id);

    if (created == nullptr)
        return nullptr;

    auto* handler = chain->getHandler();
    handler->add (created, nullptr);

    // A handler may refuse a module (and hand it on for deletion).
    bool added = false;

    // Searched from the end because the module was appended. The pointer is only compared here,
    // not followed, since a refused module may no longer exist.
    for (int i = handler->getNumProcessors(); --i >= 0 && ! added;)
        added = handler->getProcessor (i) == created;

    if (! added)
        return nullptr;

    makeIdsUnique (created);
    return created;
}

} // namespace vantor

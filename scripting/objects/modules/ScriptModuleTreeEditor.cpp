#include "scripting/objects/modules/ScriptModuleTreeEditor.h"

#include "core/tree/chains/Chain.h"
#include "core/tree/chains/ModuleCreation.h"
#include "core/tree/modulation/TimeVariantModulator.h"
#include "core/tree/modulation/VoiceStartModulator.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/Dispatchable.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "modules/generators/GlobalModulatorContainer.h"
#include "modules/modulators/GlobalModulators.h"
#include "scripting/engine/CallDepth.h"
#include "ui/infrastructure/dispatch/DispatchSystem.h"

#include <memory>

namespace vantor
{

namespace
{

using Status = Dispatchable::Status;
using KSH = MainController::KillStateHandler;

Processor* findInChain (Chain& chain, const juce::String& id)
{
    auto* handler = chain.getHandler();

    for (int i = 0; i < handler->getNumProcessors(); ++i)
        if (auto* p = handler->getProcessor (i); p != nullptr && p->getId() == id)
            return p;

    return nullptr;
}

bool isInChain (Chain& chain, const Processor* p)
{
    auto* handler = chain.getHandler();

    for (int i = 0; i < handler->getNumProcessors(); ++i)
        if (handler->getProcessor (i) == p)
            return true;

    return false;
}

// A module made for an insertion and not handed to its chain yet; one that
// never gets there is deleted as it was made, with the flushes waiting.
struct OwnedModule
{
    explicit OwnedModule (MainController* m) : mc (m) {}

    ~OwnedModule()
    {
        if (module != nullptr)
        {
            const dispatch::RootObject::ScopedTreeBuild building (mc->getRootDispatcher());
            module.reset();
        }
    }

    MainController* const mc;
    std::unique_ptr<Processor> module;
};

MainController* controllerOf (Chain& chain, Processor* fallback)
{
    if (auto* p = dynamic_cast<Processor*> (&chain))
        return p->getMainController();

    return fallback != nullptr ? fallback->getMainController() : nullptr;
}

} // namespace

ScriptModuleTreeEditor::ScriptModuleTreeEditor (Processor* p) : parent (p) {}

ScriptModuleTreeEditor::~ScriptModuleTreeEditor() = default;

Processor* ScriptModuleTreeEditor::insertModule (Chain* chain, const juce::String& type, const juce::String& id, int index)
{
    if (chain == nullptr)
        throw juce::String ("Module with type " + type + " could not be generated.");

    auto* chainModule = dynamic_cast<Processor*> (chain);
    auto* mc = controllerOf (*chain, parent.get());

    {
        // Read under the lock that removals on the sample-loading thread hold
        // while they change the list.
        const LockHelpers::ScopedCheckedLock iteratorLock (mc, LockHelpers::Type::IteratorLock,
                                                           chainModule != nullptr && chainModule->isOnAir()
                                                               && ! KSH::isAudioThread (mc));

        if (auto* existing = findInChain (*chain, id))
            return existing;
    }

    if (chainModule == nullptr || mc == nullptr)
        throw juce::String ("Module with type " + type + " could not be generated.");

    // No ticket may be taken on an audio thread, nor a module made there.
    if (KSH::isAudioThread (mc))
        throw juce::String ("Modules can't be added from the audio thread!");

    // Held until the call ends, however it ends: audio stays suspended while
    // the module is made and inserted.
    SuspendHelpers::ScopedTicket ticket (mc);

    if (ticket.holdsTicket())
    {
        int waitedMs = voiceKillTimeoutMs;

        // The wait does not count against the running script's time limit.
        if (mc->getKillStateHandler().waitForVoicesKilled (&waitedMs) && waitedMs > 0)
            ScriptDeadline::extend (waitedMs * 0.001);
    }

    // The insertion owns the module until the chain takes it: when it is
    // dropped unrun (the chain went first), the module goes with it.
    auto owned = std::make_shared<OwnedModule> (mc);

    if (type.isNotEmpty())
    {
        // New modules register their dispatch sources, which the message
        // thread's flushes walk: they wait while the module is made.
        const dispatch::RootObject::ScopedTreeBuild building (mc->getRootDispatcher());
        owned->module.reset (createProcessorForChain (*chain, juce::Identifier (type), id));
    }

    if (owned->module == nullptr)
        throw juce::String ("Module with type " + type + " could not be generated.");

    const juce::WeakReference<Processor> result (owned->module.get());

    auto insertion = [owned, index] (Processor* target)
    {
        auto* c = dynamic_cast<Chain*> (target);

        if (c == nullptr || owned->module == nullptr)
            return Status::Cancelled;

        // The unique-id walks read the whole tree: other tree changes wait.
        auto* chainModule = dynamic_cast<Processor*> (c);
        const LockHelpers::ScopedCheckedLock iteratorLock (chainModule->getMainController(), LockHelpers::Type::IteratorLock,
                                                           chainModule->isOnAir());

        auto* handler = c->getHandler();
        auto* sibling = juce::isPositiveAndBelow (index, handler->getNumProcessors()) ? handler->getProcessor (index) : nullptr;
        auto* module = owned->module.release();

        handler->add (module, sibling);
        makeIdsUnique (module);
        return Status::Done;
    };

    if (auto* guard = mc->getKillStateHandlerIfBuilt())
        guard->callTreeChangeOnScriptThread (chainModule, insertion);
    else if (insertion (chainModule) == Status::Done)
        mc->notifyModuleTreeChange (chainModule, true);

    return result.get();
}

bool ScriptModuleTreeEditor::detachModule (Processor* module)
{
    if (module == nullptr)
        return true;

    auto* mc = module->getMainController();

    if (KSH::getCurrentThreadKind (mc) == KSH::ThreadKind::Audio)
        throw juce::String ("Effects can't be removed from the audio thread!");

    auto removal = [] (Processor* p)
    {
        // The chain's list is read under the lock its changes hold.
        const LockHelpers::ScopedCheckedLock iteratorLock (p->getMainController(), LockHelpers::Type::IteratorLock, p->isOnAir());
        auto* chain = dynamic_cast<Chain*> (p->getParentProcessor (false));

        if (chain == nullptr || ! isInChain (*chain, p))
            return Status::Cancelled;

        // Taken out only: the announcement of the removal deletes it on the
        // message thread after its delete listeners were told.
        chain->getHandler()->remove (p, false);
        return Status::Done;
    };

    if (mc != nullptr)
    {
        if (auto* guard = mc->getKillStateHandlerIfBuilt())
        {
            guard->callProcessorTreeChange (module, removal);
            return true;
        }

        if (removal (module) == Status::Done)
            mc->notifyModuleTreeChange (module, false);
    }

    return true;
}

Processor* ScriptModuleTreeEditor::insertGlobalModulatorReceiver (Chain* chain, Modulator* globalModulator,
                                                                  const juce::String& id, bool isStatic)
{
    if (globalModulator == nullptr)
        throw juce::String ("Global Modulator does not exist");

    auto* source = dynamic_cast<Processor*> (globalModulator);
    auto* container = dynamic_cast<GlobalModulatorContainer*> (source->findParentProcessor (true));

    if (container == nullptr)
        throw juce::String ("The modulator you passed in is not a global modulator. "
                            "You must specify a modulator in a Global Modulator Container");

    juce::String type;

    if (dynamic_cast<VoiceStartModulator*> (globalModulator) != nullptr)
        type = "GlobalVoiceStartModulator";
    else if (dynamic_cast<TimeVariantModulator*> (globalModulator) != nullptr)
        type = isStatic ? "GlobalStaticTimeVariantModulator" : "GlobalTimeVariantModulator";
    else
        throw juce::String ("Not a global modulator");

    // Both texts are read before the insertion, which may let the source go.
    const auto connection = container->getId() + ":" + source->getId();

    auto* receiver = dynamic_cast<GlobalModulator*> (insertModule (chain, type, id, -1));

    if (receiver == nullptr)
        throw juce::String ("Global modulator can't be created");

    receiver->connectToGlobalModulator (connection);

    if (! receiver->isConnected())
        throw juce::String ("Can't connect to global modulator");

    return dynamic_cast<Processor*> (receiver);
}

} // namespace vantor

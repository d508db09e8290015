// The Engine object's keyboard, macro-name, automation and undo methods.

#include "scripting/api/engine/ScriptingApiEngine.h"
#include "frontend/controller/ControlUndoManager.h"
#include "scripting/api/ApiThreadCalls.h"
#include "scripting/api/engine/ScriptUndoableAction.h"
#include "scripting/objects/ApiHelpers.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/controller/CustomKeyboardState.h"
#include "frontend/controller/MainController.h"
#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace vantor
{
namespace ScriptingApi
{

using ApiThreadCalls::isOnAudioThread;

namespace
{
constexpr int numMacroSlots = 8;

MacroControlBroadcaster::MacroControlData* macroSlot (MainController* mc, int index) noexcept
{
    auto* root = mc != nullptr ? mc->getRootChain() : nullptr;
    return root != nullptr ? root->getMacroControlData (index) : nullptr;
}
// How deep the calling thread is inside Engine.undo or redo: the manager
// runs the recorded actions of a step after its lock, where its own flag of
// a running step is down again, and an action's function that clears the
// history then must not take away the step that is running.
int& engineStepDepth() noexcept
{
    thread_local int depth = 0;
    return depth;
}

struct ScopedEngineStep
{
    ScopedEngineStep() noexcept { ++engineStepDepth(); }
    ~ScopedEngineStep() { --engineStepDepth(); }
};

} // namespace

//==============================================================================
juce::var Engine::getMacroName (int index) const
{
    auto* mc = getMainController();

    if (isOnAudioThread (mc))
        return {};

    if (index >= 1 && index <= numMacroSlots)
        if (auto* slot = macroSlot (mc, index - 1))
            return slot->getMacroName();

    return "Undefined";
}

void Engine::setFrontendMacros (const juce::var& nameList)
{
    auto* mc = getMainController();

    if (mc == nullptr || isOnAudioThread (mc))
        return;

    const auto* names = nameList.getArray();

    if (names == nullptr)
    {
        mc->setMacroControlsInFrontEnd (false);
        return;
    }

    mc->setMacroControlsInFrontEnd (! names->isEmpty());

    for (int i = 0; i < numMacroSlots; ++i)
        if (auto* slot = macroSlot (mc, i))
            slot->setMacroName (i < names->size() ? ValueTreeReader::toText (names->getReference (i)) : juce::String());
}

void Engine::setKeyColour (int keyNumber, const juce::var& colourAsHex)
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return;

    const juce::Colour colour (ApiHelpers::getColourFromVar (colourAsHex));

    // A MIDI callback colours keys on the audio thread, where the change
    // message may not be posted (it locks and allocates): it follows at the
    // keyboard's next tick.
    if (isOnAudioThread (mc))
        mc->getKeyboardState().setColourForSingleKeyAtNextTick (keyNumber, colour);
    else
        mc->getKeyboardState().setColourForSingleKey (keyNumber, colour);
}

void Engine::setLowestKeyToDisplay (int keyNumber)
{
    if (auto* mc = getMainController())
        mc->getKeyboardState().setLowestKeyToDisplay (keyNumber);
}

int Engine::isControllerUsedByAutomation (int controllerNumber) const
{
    auto* mc = getMainController();
    return mc != nullptr ? mc->getMidiControlAutomationHandler().getFlatIndexOfFirstMapping (controllerNumber) : -1;
}

//==============================================================================
void Engine::undo()
{
    stepUndoHistory (true);
}

void Engine::redo()
{
    stepUndoHistory (false);
}

void Engine::stepUndoHistory (bool isUndo)
{
    auto* mc = getMainController();

    if (mc == nullptr || isOnAudioThread (mc))
        return;

    auto* um = mc->getControlUndoManager();

    if (um == nullptr)
        return;

    // The description and the step under one hold of the manager's lock
    // (the message thread and a loading thread use it too).
    const ControlUndoManager::ScopedLock sl (um);
    const auto name = isUndo ? um->getUndoDescription() : um->getRedoDescription();

    if (name == ScriptUndoableAction::scriptTransactionName)
    {
        ScriptUndoableAction::ErrorCapture capture;

        {
            const ScopedEngineStep step;

            if (isUndo)
                ControlUndoManager::undo (um);
            else
                ControlUndoManager::redo (um);
        }

        if (capture.hasError())
            throw capture.getError();

        return;
    }

    juce::WeakReference<ProcessorWithScriptingContent> owner (getScriptProcessor());

    juce::MessageManager::callAsync ([owner, isUndo]
    {
        auto* p = owner.get();
        auto* controller = p != nullptr ? p->getScriptMainController() : nullptr;

        if (auto* undoManager = controller != nullptr ? controller->getControlUndoManager() : nullptr)
        {
            if (isUndo)
                ControlUndoManager::undo (undoManager);
            else
                ControlUndoManager::redo (undoManager);
        }
    });
}

void Engine::clearUndoHistory()
{
    auto* mc = getMainController();

    if (mc == nullptr || isOnAudioThread (mc))
        return;

    // An action's function may ask while its own undo runs: the undo
    // manager still walks the transaction it would delete.
    if (auto* um = mc->getControlUndoManager())
    {
        const ControlUndoManager::ScopedLock sl (um);

        if (! um->isPerformingUndoRedo() && engineStepDepth() == 0)
            um->clearUndoHistory();
    }
}

bool Engine::performUndoAction (const juce::var& thisObject, const juce::var& undoAction)
{
    auto* mc = getMainController();

    // Nothing is made on an audio thread, where the action could not run.
    if (mc == nullptr || isOnAudioThread (mc))
        return false;

    auto* um = mc->getControlUndoManager();

    if (um == nullptr)
        return false;

    ScriptUndoableAction::ErrorCapture capture;
    const auto performed = ControlUndoManager::perform (um, new ScriptUndoableAction (getScriptProcessor(), thisObject, undoAction));

    if (capture.hasError())
        throw capture.getError();

    return performed;
}

} // namespace ScriptingApi
} // namespace vantor

#include "frontend/controller/ProcessorChangeHandler.h"

#include "ui/infrastructure/dispatch/DispatchSystem.h"
#include "ui/infrastructure/messaging/WeakListenerList.h"

namespace vantor
{

MainController::ProcessorChangeHandler::ProcessorChangeHandler (MainController* controller)
    : mc (controller)
{
}

MainController::ProcessorChangeHandler::~ProcessorChangeHandler()
{
    cancelPendingUpdate();
}

void MainController::ProcessorChangeHandler::sendChange (Processor* p, int kind, bool synchronous)
{
    {
        const SpinLock::ScopedLockType sl (pendingLock);
        pendingProcessor = p;
        pendingKind = kind;
    }

    if (synchronous && juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && juce::MessageManager::getInstanceWithoutCreating()->isThisTheMessageThread())
    {
        cancelPendingUpdate();
        handleAsyncUpdate();
        return;
    }

    triggerAsyncUpdate();
}

void MainController::ProcessorChangeHandler::addProcessorChangeListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);
    addWeakListenerOnce (listeners, l);
}

void MainController::ProcessorChangeHandler::removeProcessorChangeListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);
    removeWeakListener (listeners, l);
}

void MainController::ProcessorChangeHandler::handleAsyncUpdate()
{
    const dispatch::RootObject::ScopedGlobalSuspender suspender (mc->getRootDispatcher(), "processor added / removed");

    Processor* p = nullptr;
    int kind = NothingPending;

    {
        const SpinLock::ScopedLockType sl (pendingLock);
        p = pendingProcessor;
        kind = pendingKind;
        pendingProcessor = nullptr;
        pendingKind = NothingPending;
    }

    if (p == nullptr)
        return;

    const juce::ScopedLock sl (listenerLock);
    callWeakListeners (listeners, [p, kind] (Listener& l) { l.treeChanged (p, kind); });
}

} // namespace vantor

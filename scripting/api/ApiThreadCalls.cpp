/*
 * Decides where a script's job may run, at once when the caller is already on the message thread
 * and otherwise as a dispatcher job tied to a processor.
 */
#include "scripting/api/ApiThreadCalls.h"

#include "core/tree/Processor.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockFreeDispatcher.h"
#include "frontend/controller/MainController.h"

#include <juce_events/juce_events.h>

namespace vantor::ScriptingApi::ApiThreadCalls
{

bool isOnAudioThread (MainController* mc) noexcept
{
    return MainController::KillStateHandler::isAudioThread (mc);
}

bool isOnMessageThread() noexcept
{
    // Asking must not create a manager as a side effect, hence not getInstance().
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->isThisTheMessageThread();
}

void callOnMessageThread (MainController* mc, Processor* owner, std::function<void (MainController&)> f)
{
    if (mc == nullptr)
        return;

    if (isOnMessageThread())
    {
        f (*mc);
        return;
    }

    if (owner == nullptr)
        return;

    // The job holds its own copy of f and takes the controller from the processor.
    mc->getLockFreeDispatcher().callOnMessageThread (owner, [f] (Dispatchable* d)
    {
        if (auto* p = dynamic_cast<Processor*> (d))
            if (auto* controller = p->getMainController())
                f (*controller);

        return Dispatchable::Status::Done;
    });
}

} // namespace vantor::ScriptingApi::ApiThreadCalls

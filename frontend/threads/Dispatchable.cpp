#include "frontend/threads/Dispatchable.h"

#include "core/tree/Processor.h"
#include "frontend/threads/KillStateHandler.h"

namespace vantor
{

Dispatchable::Dispatchable()
{
    masterReference.getSharedPointer (this);
}

Dispatchable::~Dispatchable()
{
    masterReference.clear();
}

//==============================================================================
SafeFunctionCall::SafeFunctionCall (Processor* p, Function f)
    : processor (p),
      address (p),
      function (std::move (f))
{
}

Processor* SafeFunctionCall::getProcessor() const noexcept
{
    return processor.get();
}

SafeFunctionCall::Status SafeFunctionCall::call() const
{
    if (address == nullptr || ! function)
        return Status::Cancelled;

    auto* p = processor.get();

    if (p == nullptr)
        return Status::Aborted;

    if (p->isPendingDelete())
        return Status::Cancelled;

    return function (p);
}

//==============================================================================
namespace SuspendHelpers
{

namespace
{

// Whether the guard hands out tickets: it runs, restores no host state and
// is not shut down.
MainController::KillStateHandler* getTicketingGuard (MainController* mc)
{
    if (mc == nullptr)
        return nullptr;

    auto* guard = mc->getKillStateHandlerIfBuilt();

    if (guard == nullptr || ! guard->isInitialised() || guard->isRestoringHostState()
        || guard->getState() == MainController::KillStateHandler::KillState::ShutDown)
        return nullptr;

    return guard;
}

} // namespace

bool isTicketingActive (MainController* mc)
{
    return getTicketingGuard (mc) != nullptr;
}

ScopedTicket::ScopedTicket (MainController* controller)
{
    if (auto* guard = getTicketingGuard (controller))
    {
        ticket = guard->requestTicket();

        if (ticket != 0)
            mc = controller;
    }
}

ScopedTicket::ScopedTicket (ScopedTicket&& other) noexcept
    : mc (std::exchange (other.mc, nullptr)),
      ticket (std::exchange (other.ticket, 0))
{
}

ScopedTicket& ScopedTicket::operator= (ScopedTicket&& other) noexcept
{
    if (this != &other)
    {
        release();
        mc = std::exchange (other.mc, nullptr);
        ticket = std::exchange (other.ticket, 0);
    }

    return *this;
}

void ScopedTicket::release()
{
    // A held ticket always goes back, whatever the guard's state is now: a
    // ticket kept because the host state was being restored meanwhile would
    // keep the engine suspended for good.
    if (mc == nullptr || ticket == 0)
        return;

    if (auto* guard = mc->getKillStateHandlerIfBuilt())
        guard->removeTicket (ticket);

    mc = nullptr;
    ticket = 0;
}

} // namespace SuspendHelpers

} // namespace vantor

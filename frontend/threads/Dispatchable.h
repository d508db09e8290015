#pragma once

// The small holders of the deferred-call machinery.
//
// Dispatchable: the base of every object that can receive functions through
// the lock-free dispatcher. Queued jobs hold it by weak reference, so a job
// whose object died is skipped.
//
// SafeFunctionCall: a weak reference to a module and a function of it. The
// call runs the function only while the module lives and is not about to be
// deleted.
//
// SuspendHelpers::ScopedTicket: a ticket of the thread guard held for a
// scope (audio stays suspended while it lives); SuspendHelpers::FreeTicket
// holds none. SuspendHelpers::Suspended: a queued call together with its
// ticket.
//
// Threads: all of these may be made, moved and destroyed on any thread except
// the audio thread (a ticket request may wait for another thread that is
// changing the ticket list).

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <utility>

namespace vantor
{

class MainController;
class Processor;

class Dispatchable
{
public:
    enum class Status : int
    {
        Done = 0,      // the function did its work
        Pending = 1,   // not run yet (or wants to run again later)
        Aborted = 2,   // the function threw the dispatcher's abort signal, or its module is gone
        Cancelled = 3  // the job was cancelled before it ran
    };

    // The weak-reference master is made here, so that threads that queue
    // jobs for the object at the same time never race to make it.
    Dispatchable();
    virtual ~Dispatchable();

    JUCE_DECLARE_WEAK_REFERENCEABLE (Dispatchable)
};

class SafeFunctionCall
{
public:
    using Status = Dispatchable::Status;
    using Function = std::function<Status (Processor*)>;

    SafeFunctionCall() = default;
    SafeFunctionCall (Processor* p, Function f);

    // Aborted (2) when the module is gone; Cancelled (3) when there is no
    // module or function at all, or the module is marked for deletion;
    // otherwise the function's own status.
    Status call() const;

    // The module while it lives, else null.
    Processor* getProcessor() const noexcept;

    // The address the call was made for (only for comparisons: the module
    // may be gone).
    Processor* getAddress() const noexcept { return address; }

private:
    juce::WeakReference<Processor> processor;
    Processor* address = nullptr;
    Function function;
};

namespace SuspendHelpers
{

// Whether the controller's guard hands out tickets now: it is built and
// initialised, restores no host state and is not shut down.
bool isTicketingActive (MainController* mc);

// Requests a ticket while the controller's guard is initialised, not
// restoring host state and not shut down; otherwise (and when the guard
// refuses) it holds none. release() or the destructor returns it under the
// same conditions, once.
class ScopedTicket
{
public:
    ScopedTicket() = default;
    explicit ScopedTicket (MainController* mc);
    ~ScopedTicket() { release(); }

    ScopedTicket (ScopedTicket&& other) noexcept;
    ScopedTicket& operator= (ScopedTicket&& other) noexcept;

    void release();

    bool holdsTicket() const noexcept { return ticket != 0; }
    uint16_t getTicket() const noexcept { return ticket; }

private:
    MainController* mc = nullptr;
    uint16_t ticket = 0;

    JUCE_DECLARE_NON_COPYABLE (ScopedTicket)
};

// The ticket of a queued element that suspends nothing.
struct FreeTicket
{
};

// A queued element: the call and the ticket that keeps audio suspended
// until the element is destroyed.
template <typename CallType, typename TicketType>
struct Suspended
{
    Suspended() = default;
    Suspended (CallType c, TicketType t) : call (std::move (c)), ticket (std::move (t)) {}

    Suspended (Suspended&&) noexcept = default;
    Suspended& operator= (Suspended&&) noexcept = default;

    CallType call;
    TicketType ticket;
};

} // namespace SuspendHelpers

} // namespace vantor

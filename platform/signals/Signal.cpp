#include "platform/signals/Signal.h"

#include <thread>

namespace vantor::platform::signals
{

namespace detail
{
namespace
{
// The slots whose calls run on this thread, innermost last. Kept in the
// static TLS block (no allocation on first use, also inside a library loaded
// at run time); deeper nesting than this is not tracked.
constexpr int MaxTrackedCalls = 8;

struct ThreadCalls
{
    SlotState* slots[MaxTrackedCalls];
    int depth;
};

thread_local ThreadCalls threadCalls __attribute__ ((tls_model ("initial-exec"))) = { {}, 0 };

int numCallsOnThisThread (const SlotState& s)
{
    int n = 0;

    for (int i = 0; i < threadCalls.depth && i < MaxTrackedCalls; ++i)
        n += threadCalls.slots[i] == &s ? 1 : 0;

    return n;
}
} // namespace

CallScope::CallScope (SlotState& s)
    : slot (s), tracked (threadCalls.depth < MaxTrackedCalls)
{
    if (tracked)
        threadCalls.slots[threadCalls.depth] = &s;

    ++threadCalls.depth;
}

CallScope::~CallScope()
{
    --threadCalls.depth;

    if (tracked)
        threadCalls.slots[threadCalls.depth] = nullptr;
}

void disconnectAndWait (SlotState& s)
{
    s.connected.store (false, std::memory_order_seq_cst);

    const int own = numCallsOnThisThread (s);

    while (s.callers.load (std::memory_order_seq_cst) > own)
        std::this_thread::yield();
}
} // namespace detail

Observer::~Observer()
{
    disconnectAll();
}

void Observer::disconnectAll()
{
    std::vector<std::shared_ptr<detail::SlotState>> taken;

    {
        const std::lock_guard<std::mutex> sl (observerMutex);
        taken.swap (slots);
    }

    for (auto& s : taken)
        detail::disconnectAndWait (*s);
}

int Observer::getNumConnections() const
{
    const std::lock_guard<std::mutex> sl (observerMutex);
    int n = 0;

    for (auto& s : slots)
        n += s->connected.load() ? 1 : 0;

    return n;
}

void Observer::track (std::shared_ptr<detail::SlotState> s)
{
    const std::lock_guard<std::mutex> sl (observerMutex);

    // Drop records of slots that the signal side has disconnected meanwhile.
    for (auto it = slots.begin(); it != slots.end();)
        it = (*it)->connected.load() ? it + 1 : slots.erase (it);

    slots.push_back (std::move (s));
}

} // namespace vantor::platform::signals

#include "scripting/engine/nodes/NodeArena.h"

#include <juce_core/juce_core.h>

#include <new>

#if defined(__SANITIZE_ADDRESS__)
 #include <sanitizer/asan_interface.h>
 #define CORVANE_NODE_POISON(p, n) ASAN_POISON_MEMORY_REGION (p, n)
 #define CORVANE_NODE_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION (p, n)
#else
 #define CORVANE_NODE_POISON(p, n) ((void) (p), (void) (n))
 #define CORVANE_NODE_UNPOISON(p, n) ((void) (p), (void) (n))
#endif

namespace vantor
{

namespace
{
thread_local NodeArena* currentArena = nullptr;

// The header in front of every node: the arena it came from (null for the
// heap) and the node's size. An address-sanitizer build marks a node of an
// arena as freed when it goes, so that a use after its deletion is found as
// it is on the heap.
struct NodeHeader
{
    NodeArena* arena;
    std::size_t size;
};

static_assert (sizeof (NodeHeader) <= NodeArena::alignment);

// The heap's own alignment is the nodes' (blocks and heap nodes come from
// the plain operator new).
static_assert (__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= NodeArena::alignment);
} // namespace

std::atomic<int> NodeArena::numLive { 0 };

NodeArena::Scope::Scope()
{
    if (currentArena != nullptr)
        return;

    arena = new NodeArena();
    numLive.fetch_add (1, std::memory_order_relaxed);
    currentArena = arena;
}

NodeArena::Scope::~Scope()
{
    if (arena == nullptr)
        return;

    currentArena = nullptr;
    arena->release();
}

NodeArena::~NodeArena()
{
    for (auto& b : blocks)
    {
        CORVANE_NODE_UNPOISON (b.memory, b.size);
        ::operator delete (b.memory);
    }

    numLive.fetch_sub (1, std::memory_order_relaxed);
}

void* NodeArena::allocate (std::size_t bytes)
{
    if (next == nullptr || (std::size_t) (end - next) < bytes)
    {
        // The blocks grow from 4 kB to 64 kB, so that a short text (a line
        // that a script runs with "eval") takes little.
        const auto size = juce::jmin (blockSize, firstBlockSize << juce::jmin ((int) blocks.size(), 4));
        blocks.reserve (blocks.size() + 1);
        auto* block = static_cast<char*> (::operator new (size));
        blocks.push_back ({ block, size });
        next = block;
        end = block + size;
    }

    auto* p = next;
    next += bytes;
    users.fetch_add (1, std::memory_order_relaxed);
    return p;
}

void NodeArena::release() noexcept
{
    // The last user frees the blocks; what the others wrote is seen here.
    if (users.fetch_sub (1, std::memory_order_acq_rel) == 1)
        delete this;
}

void* NodeArena::allocateNode (std::size_t size)
{
    // The node's size rounded up, after a header of one alignment step.
    const auto bytes = alignment + ((size + alignment - 1) & ~(alignment - 1));

    // A node larger than a quarter of the first block comes from the heap
    // (no node is; the rule keeps the blocks' waste small).
    if (auto* arena = currentArena; arena != nullptr && bytes <= firstBlockSize / 4)
    {
        auto* p = static_cast<char*> (arena->allocate (bytes));
        reinterpret_cast<NodeHeader*> (p)->arena = arena;
        reinterpret_cast<NodeHeader*> (p)->size = size;
        return p + alignment;
    }

    auto* p = static_cast<char*> (::operator new (bytes));
    reinterpret_cast<NodeHeader*> (p)->arena = nullptr;
    return p + alignment;
}

void NodeArena::releaseNode (void* node) noexcept
{
    if (node == nullptr)
        return;

    auto* p = static_cast<char*> (node) - alignment;

    if (auto* arena = reinterpret_cast<NodeHeader*> (p)->arena)
    {
        CORVANE_NODE_POISON (node, reinterpret_cast<NodeHeader*> (p)->size);
        arena->release();
    }
    else
        ::operator delete (p);
}

int NodeArena::getNumLiveArenas() noexcept
{
    return numLive.load (std::memory_order_relaxed);
}

} // namespace vantor

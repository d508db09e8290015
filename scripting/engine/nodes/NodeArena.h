#pragma once

// The memory of the syntax-tree nodes one compilation reads. While a
// NodeArena::Scope lives on a thread, every node made on that thread comes
// from the scope's arena: blocks of 64 kB taken in order, with nothing freed
// when a node goes (the first block 4 kB, doubling up to 64 kB). Each node of an arena counts as one user of it, and so
// does the scope: the arena frees its blocks when the last of them goes, the
// scope or the last node (on whatever thread deletes it). A script's trees
// are then freed as a few blocks instead of node by node (which was most of
// what deleting an instance cost); a node's destructor still runs, so what
// it holds (values, names, children) goes as before.
//
// In an address-sanitizer build a node of an arena is marked as freed when
// it goes, so that a use after its deletion is reported as on the heap.
//
// Nodes made where no scope lives (optimisation passes, copies of
// functions, the debugger's evaluations) come from the heap and go back to
// it one by one: a tree that is remade at run time does not grow an arena
// that only its last user frees.
//
// Threads: a scope and the nodes made under it belong to the thread that
// made the scope; the count of users is atomic, so nodes of one arena may be
// deleted on any threads.

#include <atomic>
#include <cstddef>
#include <vector>

namespace vantor
{

class NodeArena
{
public:
    // Every node of one thread comes from a new arena while this lives; a
    // scope on a thread that has one already uses the same arena.
    class Scope
    {
    public:
        Scope();
        ~Scope();

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        NodeArena* arena = nullptr;
    };

    // The memory of a node of size bytes: from the thread's arena while a
    // scope lives, from the heap otherwise. Never null (throws
    // std::bad_alloc as operator new does).
    static void* allocateNode (std::size_t size);

    // Gives back the memory of a node that allocateNode made.
    static void releaseNode (void* node) noexcept;

    // The number of arenas whose blocks are not freed yet (for tests).
    static int getNumLiveArenas() noexcept;

    // Blocks allocated for a node are aligned to this and a node's header
    // takes it.
    static constexpr std::size_t alignment = 16;
    static constexpr std::size_t firstBlockSize = 4 * 1024;
    static constexpr std::size_t blockSize = 64 * 1024;

private:
    NodeArena() = default;
    ~NodeArena();

    void* allocate (std::size_t bytes);
    void release() noexcept;

    struct Block
    {
        char* memory;
        std::size_t size;
    };

    std::vector<Block> blocks;
    char* next = nullptr;
    char* end = nullptr;
    std::atomic<long> users { 1 };

    static std::atomic<int> numLive;
};

} // namespace vantor

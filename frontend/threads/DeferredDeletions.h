#pragma once

// DeferredDeletions: objects that an audio thread let go of last and that
// must not be freed there (their destructors free memory: a broadcaster's
// delivery state). The audio thread pushes one onto a list linked through
// the object itself (no heap or lock call); the message thread deletes what
// waits at the control-change updater's next tick. The main controller owns
// the list, so it outlives every module of the instance: a push never
// reaches a list that is going. Each entry names its owner (a module, as an
// address only), whose destructor deletes its own entries at once, before
// what they may refer to goes; the main controller's destructor deletes the
// rest once no module is left.
//
// Threads: push from any thread (wait-free apart from the list's
// compare-and-swap, which retries only while another push lands); the
// deletions on the message thread, or where the owner's destructor runs (a
// module may go on the sample-loading thread). The deletions take turns
// under a lock of their own that push never takes: an owner's call returns
// only when none of its entries is still being deleted by a tick on the
// message thread that took them first.

#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include <atomic>

namespace vantor
{

class DeferredDeletions : private PooledUIUpdater::Listener
{
public:
    struct Item
    {
        virtual ~Item() = default;

    private:
        friend class DeferredDeletions;
        Item* nextToDelete = nullptr;
        const void* owner = nullptr;
    };

    // updater: the tick that deletes (null: only deleteAll and the
    // destructor delete).
    explicit DeferredDeletions (PooledUIUpdater* updater);
    ~DeferredDeletions() override;

    // Hands the item over: it is deleted later on the message thread, or by
    // deleteAllOf (owner). Any thread; nothing allocated or waited for.
    void push (Item* item, const void* owner) noexcept;

    // Deletes everything waiting (message thread).
    void deleteAll();

    // Deletes what waits for that owner, and waits for a deleteAll that is
    // deleting meanwhile; the others keep waiting. Not the audio thread.
    void deleteAllOf (const void* owner);

    bool isEmpty() const noexcept { return head.load() == nullptr; }

private:
    void handlePooledMessage (PooledUIUpdater::Broadcaster*) override { deleteAll(); }
    void pushEntry (Item* item) noexcept;

    std::atomic<Item*> head { nullptr };
    juce::CriticalSection deleting;
    PooledUIUpdater::Broadcaster broadcaster;

    JUCE_DECLARE_NON_COPYABLE (DeferredDeletions)
};

} // namespace vantor

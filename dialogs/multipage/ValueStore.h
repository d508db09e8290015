#pragma once

// ValueStore: the object behind a dialog state's values (State::globalState,
// "state" in the dialog's script): one property per element ID, action
// result or constant.
//
// The message thread is the only thread that changes the object, always under
// the store's lock (the state's lock, State::getLock); other threads read
// under that lock. A write from another thread (a job, the plug-in's script
// thread) is kept in a list of pending writes under the lock and applied on
// the message thread at the next message-loop pass, or before the next write
// the message thread makes, so the writes keep their order; that thread's
// own reads see its pending writes at once. A property has at most one
// pending write, the last one (a job that writes its progress in a loop
// while the message thread is busy grows nothing). The dialog script reads the
// properties directly, which is safe because it runs only on the message
// thread (or on a thread that holds the message-manager lock, which counts
// as the message thread here). The lock is held only for the read or write
// itself.
//
// Threads: setProperty, removeProperty, hasProperty, getProperty (the
// returned reference stays valid on the message thread until its next write
// of that property, on another thread until that thread's next
// getProperty), getValue, writeAsJSON from any thread but the audio thread;
// getProperties and the other DynamicObject operations on the message thread.

#include <juce_events/juce_events.h>

#include <unordered_map>
#include <vector>

namespace vantor::multipage
{

// The state's lock, shared with its value stores (a store may outlive its
// state in a script value).
struct SharedLock : public juce::ReferenceCountedObject
{
    using Ptr = juce::ReferenceCountedObjectPtr<SharedLock>;
    juce::CriticalSection lock;
};

class ValueStore : public juce::DynamicObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ValueStore>;

    explicit ValueStore (SharedLock::Ptr lock);
    ~ValueStore() override;

    // A store holding a deep copy of the object's properties (empty for a
    // value that holds no object).
    static Ptr fromDescription (const juce::var& globalState, SharedLock::Ptr lock);

    bool hasProperty (const juce::Identifier& name) const override;
    const juce::var& getProperty (const juce::Identifier& name) const override;
    void setProperty (const juce::Identifier& name, const juce::var& newValue) override;
    void removeProperty (const juce::Identifier& name) override;
    void writeAsJSON (juce::OutputStream&, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces) override;

    // A copy of the value (void when absent), pending writes included.
    juce::var getValue (const juce::Identifier& name) const;

    // Message thread: applies the pending writes.
    void applyPendingWrites();

    // Another thread's writes drop out (the store was replaced).
    void dropPendingWrites();

    int getNumPendingWrites() const;

private:
    struct PendingWrite
    {
        juce::Identifier name;
        juce::var value;
        bool remove = false;
    };

    static bool isOwnerThread() noexcept;
    void queue (PendingWrite w);
    void applyPendingWritesLocked();
    const PendingWrite* findPending (const juce::Identifier& name) const;

    SharedLock::Ptr sharedLock;
    std::vector<PendingWrite> pending;
    std::unordered_map<const void*, size_t> pendingIndex; // by the name's pooled text
    bool flushPosted = false;

    JUCE_DECLARE_NON_COPYABLE (ValueStore)
};

} // namespace vantor::multipage

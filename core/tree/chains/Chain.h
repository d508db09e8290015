#pragma once

// Chain and Chain::Handler: the interface of every module that holds a
// variable list of other modules (the child generators of a container, the
// MIDI processors, modulators and effects of a generator). The chain owns a
// factory type that knows which module types may live in it; its handler
// adds, removes and lists the modules and tells its listeners about it.
//
// restoreChain recreates the modules of a chain from the "ChildProcessors"
// child of a "Processor" tree: it empties the chain and creates one module per
// listed tree, by the tree's "Type" and "ID", in tree order. The module
// restore then restores each of them by id.
//
// Threads: a chain is changed on the thread that builds or changes the module
// tree, under the controller's locks as each handler says. Handler listener
// registration and notification from any thread (the list has its own lock);
// listeners are called on the thread that changed the chain.

#include "core/tree/chains/FactoryType.h"
#include "core/tree/Processor.h"
#include "frontend/threads/LockHelpers.h"

namespace vantor
{

class Chain
{
public:
    class Handler
    {
    public:
        // Kinds of change a handler reports.
        enum EventType
        {
            ProcessorAdded = 0,
            ProcessorRemoved,
            ProcessorOrderChanged, // a module's bypass state moved it between the active lists
            Cleared
        };

        class Listener
        {
        public:
            virtual ~Listener() = default;

            // p is null for Cleared (and for the done-removing notification).
            virtual void processorChanged (EventType t, Processor* p) = 0;

        private:
            JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
        };

        virtual ~Handler() = default;

        // Adds the module before the sibling, or at the end when the sibling
        // is null.
        virtual void add (Processor* newProcessor, Processor* siblingToInsertBefore) = 0;

        virtual void remove (Processor* processorToBeRemoved, bool removeAndDelete = true) = 0;

        virtual Processor* getProcessor (int index) = 0;
        virtual const Processor* getProcessor (int index) const = 0;

        // Moves the module by delta places; the base does nothing.
        virtual void moveProcessor (Processor* processor, int delta) {}

        virtual int getNumProcessors() const = 0;

        // Removes every module and hands each to the controller for deletion.
        virtual void clear() = 0;

        // Takes the chain module (when given) offline under the iterator and
        // audio locks (each only while it is live), then removes as many
        // modules as the handler holds, always the first one, without
        // deleting them, and hands each to the controller, which deletes it
        // on the message thread.
        void clearAsync (Processor* chainModule);

        // Listener lists: no duplicates; removing removes every entry of the
        // listener. notifyListeners calls every live listener under the lock.
        void addListener (Listener* l);
        void removeListener (Listener* l);
        void notifyListeners (EventType t, Processor* p);
        int getNumListeners() const;

        // The second list, told when a removal is done.
        void addPostEventListener (Listener* l);
        void removePostEventListener (Listener* l);
        void notifyPostEventListeners (EventType t, Processor* p);

    private:
        using ListenerList = juce::Array<juce::WeakReference<Listener>>;

        mutable juce::CriticalSection listenerLock;
        ListenerList listeners, postEventListeners;
    };

    // Held while a chain's lists change: the iterator lock, then the audio
    // lock, each only when lockIfTrue (callers pass the chain's live flag).
    struct ScopedTreeChangeLock
    {
        ScopedTreeChangeLock (Processor& chainModule, bool lockIfTrue)
            : iteratorLock (chainModule.getMainController(), LockHelpers::Type::IteratorLock, lockIfTrue),
              audioLock (chainModule.getMainController(), LockHelpers::Type::AudioLock, lockIfTrue)
        {
        }

        LockHelpers::ScopedCheckedLock iteratorLock, audioLock;
    };

    //==========================================================================
    // The module that owns the chain.
    virtual Processor* getParentProcessor() = 0;
    virtual const Processor* getParentProcessor() const = 0;

    virtual Handler* getHandler() = 0;
    virtual const Handler* getHandler() const = 0;

    virtual ~Chain();

    // The chain takes ownership and deletes the factory it held before
    // (unless it is the same one).
    virtual void setFactoryType (FactoryType* newFactoryType);

    virtual FactoryType* getFactoryType() const { return factoryType.get(); }

    // Empties the chain and creates the modules listed in a "ChildProcessors"
    // tree (see the header comment). Returns false when a listed type cannot
    // be created (the modules created before it stay, nothing after it is
    // created) or when the number of listed trees differs from the module's
    // child count afterwards.
    bool restoreChain (const juce::ValueTree& childProcessors);

private:
    std::unique_ptr<FactoryType> factoryType;
};

} // namespace vantor

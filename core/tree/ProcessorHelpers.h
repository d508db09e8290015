#pragma once

// Module-tree lookups by type.
//
// ProcessorIterator<T>: a snapshot of the modules of type T in a subtree (the
// root first, then each child's subtree in child order), collected while the
// controller's iterator lock is held (when the root is live); the walk itself
// runs without the lock and skips modules deleted since the snapshot.
//
// ProcessorHelpers::getFirstProcessorWithType<T>: the first such module, or
// null. collectModulesWithData: the ids of the modules of a subtree that hold
// complex data objects of a kind (the same snapshot walk).
// fillModuleList<T>: appends the ids of the modules of a subtree that are a
// T (the module-connected panels' module lists).
//
// Threads: any thread that may read the module tree, except the audio thread
// (building the snapshot may wait for the iterator lock and allocates).

#include "core/tree/Processor.h"
#include "frontend/threads/LockHelpers.h"
#include "ui/data/ExternalData.h"

namespace vantor
{

template <class T>
class ProcessorIterator
{
public:
    explicit ProcessorIterator (Processor* root)
        : snapshot (build (root))
    {
    }

    // The next collected module that still exists and is a T; null at the end.
    T* getNextProcessor() { return snapshot.getNextProcessor(); }

    int getNumProcessors() const noexcept { return snapshot.getNumProcessors(); }

private:
    static Processor::Iterator<T> build (Processor* root)
    {
        if (root == nullptr)
            return Processor::Iterator<T> (nullptr);

        LockHelpers::ScopedCheckedLock sl (root->getMainController(), LockHelpers::Type::IteratorLock, root->isOnAir());
        return Processor::Iterator<T> (root);
    }

    Processor::Iterator<T> snapshot;
};

struct ProcessorHelpers
{
    template <class T>
    static T* getFirstProcessorWithType (Processor* root)
    {
        ProcessorIterator<T> iter (root);
        return iter.getNextProcessor();
    }

    // The ids of the modules from root down (root first, each module before
    // its children) that hold at least one complex data object of the kind;
    // empty for a null root.
    static juce::StringArray collectModulesWithData (Processor* root, ostrin::ExternalData::DataType type)
    {
        juce::StringArray ids;
        ProcessorIterator<ostrin::ExternalDataHolder> iter (root);

        while (auto* holder = iter.getNextProcessor())
            if (holder->getNumDataObjects (type) > 0)
                if (auto* p = dynamic_cast<Processor*> (holder))
                    ids.add (p->getId());

        return ids;
    }

    template <class T>
    static void fillModuleList (juce::StringArray& ids, Processor* root)
    {
        ProcessorIterator<T> iter (root);

        while (auto* t = iter.getNextProcessor())
            if (auto* p = dynamic_cast<Processor*> (t))
                ids.add (p->getId());
    }

    // The one-member mix-in of a component that belongs to a module (an
    // inspection panel names the module its bodies read from). The module
    // is held weakly: null once it was deleted.
    struct ObjectWithProcessor
    {
        explicit ObjectWithProcessor (Processor* p) : processor (p) {}
        virtual ~ObjectWithProcessor() = default;

        Processor* getProcessor() const { return processor.get(); }

        juce::WeakReference<Processor> processor;
    };
};

} // namespace vantor

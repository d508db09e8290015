#pragma once

// What the debug popups of script objects share.
//
// - getProviderHolderOf: the provider holder a viewer searches for its
//   object after a compilation (the script processor that owns the object).
// - getUIUpdaterOf: the pooled UI updater a viewer's timer runs on (that
//   processor's main controller's).
// - ScriptObjectView: the debug-information base of such a viewer. It reads
//   its object only inside withObject, which first binds the object of the
//   same name when the old one went (a recompilation) and then holds the
//   provider lock for reading: a compilation, which replaces the objects the
//   debug entries hold, cannot run meanwhile. An object without a processor
//   (made by C++ code, which keeps it) is read without a lock.
//
// Threads: the two functions on any thread (null for a missing processor or
// controller); a view on the message thread.

#include "scripting/engine/debug/ApiProviderBase.h"
#include "scripting/objects/ScriptingBaseObjects.h"

namespace vantor
{

class PooledUIUpdater;
class ProcessorWithScriptingContent;

ApiProviderBase::Holder* getProviderHolderOf (ProcessorWithScriptingContent* owner);
PooledUIUpdater* getUIUpdaterOf (ProcessorWithScriptingContent* owner);

class ScriptObjectView : public ComponentForDebugInformation
{
public:
    explicit ScriptObjectView (ConstScriptingObject& object)
        : ComponentForDebugInformation (&object, getProviderHolderOf (object.getScriptProcessor())),
          hasHolder (holder.get() != nullptr)
    {
    }

protected:
    // Calls f with the object as a T, or with null when there is none (or
    // it is no T).
    template <typename T, typename Function>
    void withObject (Function&& f)
    {
        search();

        if (! hasHolder)
        {
            f (dynamic_cast<T*> (getObject()));
            return;
        }

        auto* h = holder.get();

        if (h == nullptr)
        {
            f (static_cast<T*> (nullptr));
            return;
        }

        const juce::ScopedReadLock sl (h->getProviderLock());
        f (dynamic_cast<T*> (getObject()));
    }

private:
    const bool hasHolder;
};

} // namespace vantor

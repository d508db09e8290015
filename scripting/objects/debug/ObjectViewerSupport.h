#pragma once

// What the debug popups of script objects share.
//
// - getProviderHolderOf: the provider holder a viewer searches for its
//   object after a compilation (the script processor that owns the object).
// - getUIUpdaterOf: the pooled UI updater a viewer's timer runs on (that
//   processor's main controller's).
// - ScriptObjectView: the debug-information base of such a viewer. It reads
//   its object only inside withObject, which runs only while the viewer
//   holds the script lock of the object's controller (tried, never waited
//   for: a busy lock skips the read, and the viewer keeps what it showed
//   last). There it first binds the object of the same name when the old
//   one went (a recompilation) and then holds the provider lock for
//   reading. The script lock is what keeps the object alive meanwhile: the
//   script thread releases objects in its callbacks (a variable given a new
//   value drops the last reference), and a compilation releases the
//   interface's objects before it takes the provider lock; both run under
//   the script lock. Callbacks that run on the audio thread (a direct MIDI
//   callback) hold no lock at all and are not kept apart. An object without
//   a processor (made by C++ code, which keeps it) is read without a lock.
//
// Threads: the two functions on any thread (null for a missing processor or
// controller); a view on the message thread.

#include "scripting/engine/debug/ApiProviderBase.h"
#include "scripting/objects/ScriptingBaseObjects.h"

#include <functional>

namespace vantor
{

class MainController;
class PooledUIUpdater;
class ProcessorWithScriptingContent;

ApiProviderBase::Holder* getProviderHolderOf (ProcessorWithScriptingContent* owner);
PooledUIUpdater* getUIUpdaterOf (ProcessorWithScriptingContent* owner);

class ScriptObjectView : public ComponentForDebugInformation
{
public:
    explicit ScriptObjectView (ConstScriptingObject& object);

protected:
    // Calls f with the object as a T, or with null when there is none (or
    // it is no T); false (f not called) while the script lock is busy.
    template <typename T, typename Function>
    bool withObject (Function&& f)
    {
        return withScriptLock ([&]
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
        });
    }

private:
    // Runs f under the controller's script lock (tried); false when busy.
    bool withScriptLock (const std::function<void()>& f);

    const bool hasHolder;
    juce::WeakReference<MainController> lockOwner;
    const bool hasLockOwner;
};

} // namespace vantor

#pragma once

// SafeAsyncCall: code for an object posted to the message thread, dropped
// when the object is gone by the time the message loop runs it.
//
// - SafeAsyncCall::call (object, f): posts f to the message thread with a
//   weak reference to the object and returns at once; there f (object) runs
//   only when the object still exists. A null object posts a call that does
//   nothing.
// - SafeAsyncCall::callAsyncIfNotOnMessageThread (object, f): on the message
//   thread f (object) runs at once (nothing for a null object); from any
//   other thread as call.
// - SafeAsyncCall::callAfterDelay (object, milliseconds, f): as call, from
//   the message loop once the delay has passed (juce::Timer::callAfterDelay).
//
// T is a class with a juce::WeakReference master of its own
// (JUCE_DECLARE_WEAK_REFERENCEABLE (T)) or a juce::Component.
//
// Threads: both from any thread; f always runs on the message thread. JUCE
// makes an object's weak-reference master on the first request without a
// lock: an object that several threads post for gets its first weak
// reference on one thread beforehand (its constructor, say; a component
// through MessageThreadCall::prepare). The weak reference tells whether the
// object was deleted before the call runs, and it is no atomic: the object is
// deleted on the message thread. An object that another thread deletes posts
// for a part of its own that it hands to the message thread for deletion
// (see SVGObject).

#include <juce_events/juce_events.h>

#include <functional>
#include <utility>

namespace vantor
{

struct SafeAsyncCall
{
    template <typename T>
    struct SafeAsyncCaller
    {
        void operator()() const
        {
            if (auto* object = reference.get())
                function (*object);
        }

        juce::WeakReference<T> reference;
        std::function<void (T&)> function;
    };

    template <typename T>
    static void call (T* object, std::function<void (T&)> f)
    {
        SafeAsyncCaller<T> caller { juce::WeakReference<T> (object), std::move (f) };
        juce::MessageManager::callAsync (std::move (caller));
    }

    template <typename T>
    static void callAfterDelay (T* object, int milliseconds, std::function<void (T&)> f)
    {
        SafeAsyncCaller<T> caller { juce::WeakReference<T> (object), std::move (f) };
        juce::Timer::callAfterDelay (milliseconds, std::move (caller));
    }

    template <typename T>
    static void callAsyncIfNotOnMessageThread (T* object, std::function<void (T&)> f)
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();

        if (mm != nullptr && mm->isThisTheMessageThread())
        {
            if (object != nullptr && f != nullptr)
                f (*object);

            return;
        }

        call (object, std::move (f));
    }
};

} // namespace vantor

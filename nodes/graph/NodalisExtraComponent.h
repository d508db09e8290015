#pragma once

// NodalisExtraComponent<T>: the base of the components that a node shows
// inside its node component in the graph (its data editors, visualisers and
// small control editors). It is a component with a pooled UI timer and a
// weak reference to the object it shows (a data slot, a node, a node
// object), so that it never keeps that object alive and sees it go. The
// object is given at construction or set later (setObject).
//
// The timer starts at once when the updater is live; a derived editor
// overrides timerCallback to poll its object every tick. Destruction stops
// the timer for good before the component parts go.
//
// Threads: the message thread (construction, ticks, destruction).

#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nodalis
{

template <class T>
class NodalisExtraComponent : public juce::Component,
                              public vantor::PooledUIUpdater::SimpleTimer
{
public:
    NodalisExtraComponent (T* objectToShow, vantor::PooledUIUpdater* updater)
        : vantor::PooledUIUpdater::SimpleTimer (updater, true), object (objectToShow)
    {
    }

    ~NodalisExtraComponent() override
    {
        object = nullptr;
        detachFromUpdater();
    }

    // The object, or null once it is gone.
    T* getObject() const { return object.get(); }

    // Points the component at its object where the one who shows it learns
    // the object only after the editor factory made it.
    void setObject (T* objectToShow) { object = objectToShow; }

private:
    juce::WeakReference<T> object;

    JUCE_DECLARE_NON_COPYABLE (NodalisExtraComponent)
};

} // namespace nodalis

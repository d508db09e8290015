#pragma once

// The selection of a network's nodes, shared by every view of the network
// (DspNetwork::getSelection, addToSelection, deselect), and the updater
// that tells the selection listeners (node components, the graph view) of
// each change.
//
// SelectionUpdater: posts its registration with the selection to the
// message thread at construction (a network may be built on another
// thread), so that it hears of changes only once the message loop ran; on
// each change it calls selectionChanged with the list of selected nodes on
// every listener that still exists, in the order they were added. It is
// destroyed on the message thread: a network that goes on another thread
// hands its updater over (release), so that no thread ever waits for the
// message thread; the selection it listened to is gone by then and the
// updater unregisters from nothing.
//
// Threads: selection changes, listener calls and list changes on the
// message thread; construction and release on any thread.

#include "nodes/network/DspNetwork.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace nodalis
{

class DspNetwork::SelectionListener
{
public:
    virtual ~SelectionListener() = default;

    virtual void selectionChanged (const juce::Array<NodeBase::WeakPtr>& selectedNodes) = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SelectionListener)
};

class DspNetwork::SelectionUpdater : private juce::ChangeListener
{
public:
    explicit SelectionUpdater (DspNetwork& network);
    ~SelectionUpdater() override;

    void addListener (SelectionListener* l);
    void removeListener (SelectionListener* l);

    // Whether the posted registration ran (tests).
    bool isRegistered() const noexcept { return registeredWith != nullptr; }

    // Deletes the updater on the message thread: at once there, else
    // through a posted call (without a message manager, at once).
    static void release (std::unique_ptr<SelectionUpdater> updater);

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // The network's guard: the posted registration touches the network only
    // while it lives.
    PostedCallGuard::Ptr guard;
    Selection* selection;
    juce::ChangeBroadcaster* registeredWith = nullptr;
    juce::Array<juce::WeakReference<SelectionListener>> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SelectionUpdater)
    JUCE_DECLARE_NON_COPYABLE (SelectionUpdater)
};

} // namespace nodalis

#pragma once

// ValueTreeUpdateWatcher: tells one listener that the structure of a value
// tree changed: a child was added, removed or moved anywhere below the
// root, or a node's "id" or "parentComponent" changed (other properties are
// ignored). A ScopedDelayer holds the notification back while many changes
// are made in a row and gives one at its end when any arrived meanwhile. A
// change the listener makes while it is being told does not tell it again.
//
// Threads: the tree's callbacks arrive on the thread that changes the tree,
// which is expected to be one thread at a time (the script content's
// compiling thread or the message thread); the watcher takes no lock. Make
// and delete the watcher, and the delayers, on that thread.

#include <juce_data_structures/juce_data_structures.h>

namespace vantor
{

class ValueTreeUpdateWatcher : private juce::ValueTree::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() { masterReference.clear(); }

        // The watched tree's structure changed.
        virtual void valueTreeNeedsUpdate() = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    // Holds the notifications of the watcher back for its life; a watcher
    // deleted meanwhile is left alone.
    class ScopedDelayer
    {
    public:
        explicit ScopedDelayer (ValueTreeUpdateWatcher* watcher);
        ~ScopedDelayer();

    private:
        juce::WeakReference<ValueTreeUpdateWatcher> watcher;
        JUCE_DECLARE_NON_COPYABLE (ScopedDelayer)
    };

    // listener may be null (nobody is told).
    ValueTreeUpdateWatcher (const juce::ValueTree& tree, Listener* listener);
    ~ValueTreeUpdateWatcher() override;

    const juce::ValueTree& getTree() const noexcept { return tree; }

    // A structural change: held while a delayer lives, else the listener is
    // told (unless it is being told already).
    void valueTreeChanged();

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { valueTreeChanged(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { valueTreeChanged(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { valueTreeChanged(); }
    void valueTreeParentChanged (juce::ValueTree&) override {}

    bool delayed = false;
    bool pending = false;
    bool notifying = false;
    juce::ValueTree tree;
    juce::WeakReference<Listener> listener;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ValueTreeUpdateWatcher)
    JUCE_DECLARE_NON_COPYABLE (ValueTreeUpdateWatcher)
};

} // namespace vantor

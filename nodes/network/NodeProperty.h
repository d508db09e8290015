#pragma once

// Node properties: named settings of a node that are not modulated (a mode,
// a flag, a number, a routing text). Each is bound to a "Property" child
// {"ID", "Value"} of the node's "Properties" tree, which it creates with its
// default when missing (a stored "Value" wins), and forwards every change of
// the stored value to its owner, whether it comes from the node's editor, a
// script, undo or loading.
//
// NodePropertyT<int>, <bool>, <juce::String>: the typed forms with a cached
// value (read by any thread, also while the tree changes: int and bool are
// atomics, the string is copied and swapped under a small spin lock) and an
// optional additional callback (id, new value) called after the cached
// value is updated. storeValue writes "Value" through the given undo
// manager; the property's own listener then updates the cached value and
// calls the callback once.
//
// PropertyDefaults: the defaults of the standard property ids of nodes and
// networks.
//
// ComboBoxWithModeProperty: a combo box that shows a string property (the
// "Mode" of many nodes): a choice writes the text into the property through
// the network's undo manager; a change of the stored text (undo, a script)
// selects the item again, asynchronously on the message thread and without
// notifying back.
//
// Threads: binding, storeValue and the listeners on the thread that edits
// the network tree; getValue from any thread. The combo box on the message
// thread.

#include "nodes/network/NodeBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

namespace nodalis
{

class NodeProperty
{
public:
    // Unbound: no tree, no undo manager, an empty id.
    NodeProperty (const juce::Identifier& baseId, const juce::var& defaultValue);
    virtual ~NodeProperty();

    // Binds to the node (see the header comment); always true.
    bool initialise (NodeBase* node);

    // Attaches the typed value listener.
    virtual void postInit (NodeBase* node) = 0;

    juce::Identifier getId() const { return id; }
    juce::ValueTree getPropertyTree() const { return propertyTree; }

    // A value bound to "Value" through the undo manager, updated
    // asynchronously.
    juce::Value asJuceValue();

protected:
    juce::UndoManager* undoManager = nullptr;
    juce::ValueTree propertyTree;
    juce::Identifier id;
    const juce::Identifier baseId;
    const juce::var defaultValue;

    JUCE_DECLARE_NON_COPYABLE (NodeProperty)
};

namespace detail
{
// The cached value of a typed property.
template <typename T>
struct CachedPropertyValue
{
    explicit CachedPropertyValue (T v) : value (v) {}
    T get() const noexcept { return value.load (std::memory_order_relaxed); }
    void set (const T& v) noexcept { value.store (v, std::memory_order_relaxed); }

    std::atomic<T> value;
};

template <>
struct CachedPropertyValue<juce::String>
{
    explicit CachedPropertyValue (const juce::String& v) : value (v) {}

    juce::String get() const
    {
        const vantor::BusySpinLock::ScopedLockType sl (lock);
        return value;
    }

    // The previous string is released outside the lock.
    void set (const juce::String& v)
    {
        juce::String s (v);

        {
            const vantor::BusySpinLock::ScopedLockType sl (lock);
            s.swapWith (value);
        }
    }

    mutable vantor::BusySpinLock lock;
    juce::String value;
};
} // namespace detail

template <typename T>
class NodePropertyT : public NodeProperty
{
public:
    using Callback = std::function<void (juce::Identifier, juce::var)>;

    NodePropertyT (const juce::Identifier& propertyId, const T& defaultValue);
    ~NodePropertyT() override;

    void postInit (NodeBase* node) override;

    // Called with ("Value", new value) after every change of "Value".
    void setAdditionalCallback (Callback f) { additionalCallback = std::move (f); }

    // Writes "Value" through the undo manager (see the header comment); an
    // unbound property only sets its cached value.
    void storeValue (const T& newValue, juce::UndoManager* um);

    T getValue() const { return value.get(); }

private:
    void update (const juce::var& newValue);

    Callback additionalCallback;
    detail::CachedPropertyValue<T> value;
    vantor::valuetree::PropertyListener valueListener;
};

extern template class NodePropertyT<int>;
extern template class NodePropertyT<bool>;
extern template class NodePropertyT<juce::String>;

struct PropertyDefaults
{
    // "Comment" "", "NodeColour" 0, "Folded" false, "Expression" "",
    // "SkewFactor" 1.0, "StepSize" 0.0, "Inverted" false, "EmbeddedData" -1,
    // "Automated" false, "HasTail" true, "SuspendOnSilence" false,
    // "AllowCompilation" false, "AllowPolyphonic" false,
    // "CompileChannelAmount" 2; void for any other id.
    static juce::var getDefault (const juce::Identifier& id);

    // Writes the id's default into the tree and tells the tree's listeners
    // (also when the value was there already); nothing for an id without a
    // default.
    static void writeDefault (juce::ValueTree tree, const juce::Identifier& id);
};

class ComboBoxWithModeProperty : public juce::ComboBox,
                                 private juce::ComboBox::Listener
{
public:
    ComboBoxWithModeProperty (const juce::String& propertyId, const juce::String& defaultMode);
    ~ComboBoxWithModeProperty() override;

    // Fills the box (ids 1, 2, ...), binds the mode property to the node and
    // shows the stored mode; later calls do nothing.
    void initModes (const juce::StringArray& modes, NodeBase* node);

    const NodePropertyT<juce::String>& getModeProperty() const noexcept { return mode; }

private:
    void comboBoxChanged (juce::ComboBox*) override;
    void onValueChange (const juce::Identifier&, const juce::var& newValue);

    bool initialised = false;
    juce::UndoManager* undoManager = nullptr;
    NodePropertyT<juce::String> mode;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ComboBoxWithModeProperty)
};

} // namespace nodalis

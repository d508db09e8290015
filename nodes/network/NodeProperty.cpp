/*
 * Keeps a typed cache in step with a value stored in a node's tree. storeValue writes the tree,
 * the tree's listener runs update, and update converts the var, fills the cache and then calls the
 * owner's callback. initialise comes first, since it finds or creates the tree the listener is
 * attached to. The combo box sits on top of a string property and carries a choice to the stored
 * text and a stored text back to the display.
 */
#include "nodes/network/NodeProperty.h"
#include "nodes/network/NetworkIds.h"
#include "core/compression/ValueTreeReader.h"

namespace nodalis
{

namespace ids = PropertyIds;

NodeProperty::NodeProperty (const juce::Identifier& base, const juce::var& defaultToUse)
    : baseId (base), defaultValue (defaultToUse)
{
}

NodeProperty::~NodeProperty() = default;

bool NodeProperty::initialise (NodeBase* node)
{
    id = baseId;
    undoManager = node->getUndoManager();

    auto properties = node->getPropertyTree();
    propertyTree = properties.getChildWithProperty (ids::ID, id.toString());

    if (! propertyTree.isValid())
    {
        // The child is filled while still detached and without undo, so undo records one step, the
        // append, and takes back the whole child.
        propertyTree = juce::ValueTree (ids::Property);
        propertyTree.setProperty (ids::ID, id.toString(), nullptr);
        propertyTree.setProperty (ids::Value, defaultValue, nullptr);
        properties.appendChild (propertyTree, undoManager);
    }

    // Last, because the typed listener attaches to propertyTree, which has to be valid by then.
    postInit (node);
    return true;
}

juce::Value NodeProperty::asJuceValue()
{
    return propertyTree.getPropertyAsValue (ids::Value, undoManager, false);
}

//==============================================================================
namespace
{
template <typename T>
T fromVar (const juce::var& v, const T& fallback);

template <>
int fromVar (const juce::var& v, const int& fallback)
{
    return vantor::ValueTreeReader::toInt (v, fallback);
}

template <>
bool fromVar (const juce::var& v, const bool& fallback)
{
    // update passes the cached value as the fallback, so a missing value leaves the flag as it is.
    if (v.isVoid() || v.isUndefined())
        return fallback;

    if (v.isDouble())
        return vantor::ValueTreeReader::toDouble (v, 0.0) != 0.0;

    // Covers real bools, ints and text: "1" gives true, "0" gives false.
    return (bool) v;
}

template <>
juce::String fromVar (const juce::var& v, const juce::String&)
{
    return vantor::ValueTreeReader::toText (v);
}
} // namespace

template <typename T>
NodePropertyT<T>::NodePropertyT (const juce::Identifier& propertyId, const T& defaultToUse)
    : NodeProperty (propertyId, juce::var (defaultToUse)), value (defaultToUse)
{
}

template <typename T>
NodePropertyT<T>::~NodePropertyT() = default;

template <typename T>
void NodePropertyT<T>::postInit (NodeBase*)
{
    // Synchronous, so getValue already returns the new value when setProperty returns.
    valueListener.setCallback (propertyTree, { ids::Value }, vantor::valuetree::NotificationMode::Synchronous,
                               [this] (juce::Identifier, juce::var v) { update (v); });
}

template <typename T>
void NodePropertyT<T>::update (const juce::var& newValue)
{
    // The cache comes first, so the callback can rely on getValue. The callback receives the var
    // as stored, not converted: a flag stored as the text "1" arrives as text.
    value.set (fromVar<T> (newValue, value.get()));

    if (additionalCallback)
        additionalCallback (ids::Value, newValue);
}

template <typename T>
void NodePropertyT<T>::storeValue (const T& newValue, juce::UndoManager* um)
{
    if (! propertyTree.isValid())
    {
        value.set (newValue);
        return;
    }

    // The property's listener takes the value over and calls the callback.
    propertyTree.setProperty (ids::Value, juce::var (newValue), um);
}

template class NodePropertyT<int>;
template class NodePropertyT<bool>;
template class NodePropertyT<juce::String>;

//==============================================================================
juce::var PropertyDefaults::getDefault (const juce::Identifier& id)
{
    if (id == ids::Comment || id == ids::Expression)
        return juce::String();

    if (id == ids::NodeColour)
        return 0;

    if (id == ids::Folded || id == ids::Inverted || id == ids::Automated || id == ids::SuspendOnSilence
        || id == ids::AllowCompilation || id == ids::AllowPolyphonic)
        return false;

    if (id == ids::SkewFactor)
        return 1.0;

    if (id == ids::StepSize)
        return 0.0;

    if (id == ids::EmbeddedData)
        return -1;

    if (id == ids::HasTail)
        return true;

    if (id == ids::CompileChannelAmount)
        return 2;

    // Void stands for no default; writeDefault then leaves the tree alone.
    return {};
}

void PropertyDefaults::writeDefault (juce::ValueTree tree, const juce::Identifier& id)
{
    const auto v = getDefault (id);

    if (v.isVoid() || ! tree.isValid())
        return;

    // setProperty stays silent when the value is unchanged, so the listeners are told by hand in
    // that case.
    if (tree.hasProperty (id) && tree[id] == v)
        tree.sendPropertyChangeMessage (id);
    else
        tree.setProperty (id, v, nullptr);
}

//==============================================================================
ComboBoxWithModeProperty::ComboBoxWithModeProperty (const juce::String& propertyId, const juce::String& defaultMode)
    : mode (juce::Identifier (propertyId), defaultMode)
{
    addListener (this);
    setColour (juce::ComboBox::textColourId, juce::Colour (0xffaaaaaa));
}

ComboBoxWithModeProperty::~ComboBoxWithModeProperty()
{
    masterReference.clear();
}

void ComboBoxWithModeProperty::initModes (const juce::StringArray& modes, NodeBase* node)
{
    if (initialised || node == nullptr)
        return;

    clear (juce::dontSendNotification);
    addItemList (modes, 1);

    undoManager = node->getUndoManager();
    mode.initialise (node);
    mode.setAdditionalCallback ([this] (juce::Identifier i, juce::var v) { onValueChange (i, v); });
    onValueChange (ids::Value, mode.getValue());

    // Set last: comboBoxChanged stores nothing until the box is filled and bound.
    initialised = true;
}

void ComboBoxWithModeProperty::comboBoxChanged (juce::ComboBox*)
{
    if (initialised)
        mode.storeValue (getText(), undoManager);
}

void ComboBoxWithModeProperty::onValueChange (const juce::Identifier&, const juce::var& newValue)
{
    const auto text = newValue.toString();
    juce::Component::SafePointer<ComboBoxWithModeProperty> safe (this);

    // The text is copied into the call because the tree may change again before it runs; the safe
    // pointer reads null if the box is deleted in the meantime.
    juce::MessageManager::callAsync ([safe, text]
    {
        // Without notification, or the text would come back through comboBoxChanged as another
        // store.
        if (auto* box = safe.getComponent())
            box->setText (text, juce::dontSendNotification);
    });
}

} // namespace nodalis

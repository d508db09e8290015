/*
 * Connects the widget of one property row to the "Value" of its property tree. A
 * PropertyValueSource sits behind the row's juce::Value: an edit assigned to that Value goes to
 * the tree, the tree reports the change, and the source passes it on to valueChanged(), which
 * shows it. A change made elsewhere, such as an undo, enters at the tree and takes the same way
 * back. Text and combo boxes are refilled without notification, so showing a value does not write
 * it again.
 */
#include "nodes/editor/properties/NodePropertyComponent.h"
#include "frontend/controller/ControlUndoManager.h"
#include "frontend/threads/LockHelpers.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/NodeBase.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/engine/VantorSpecialData.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace nodalis
{

namespace ids = PropertyIds;

namespace
{
bool isToggleId (const juce::String& shortId)
{
    return shortId == "FillMode" || shortId == "UseResetValue" || shortId == "UseFreqDomain";
}

// The "Value" of a property tree, each write one undo step of the network's
// undo manager as it is at that moment (none while undo is off or running, and
// none once the network is gone: a row may outlive it, holding the node).
class PropertyValueSource : public juce::Value::ValueSource,
                            private juce::ValueTree::Listener
{
public:
    PropertyValueSource (juce::ValueTree t, NodeBase* node)
        : tree (std::move (t)),
          network (node != nullptr ? node->getRootNetwork() : nullptr)
    {
        // A listener belongs to the ValueTree object it was added to, not to the data shared
        // between copies, so it is registered on the member, which lives as long as this source.
        tree.addListener (this);
    }

    ~PropertyValueSource() override { tree.removeListener (this); }

    juce::var getValue() const override { return tree[ids::Value]; }

    void setValue (const juce::var& v) override
    {
        auto* n = network.get();
        auto* um = n != nullptr ? n->getUndoManager() : nullptr;

        // Each write is an undo step of its own.
        vantor::ControlUndoManager::beginNewTransaction (um);
        tree.setProperty (ids::Value, v, um);
    }

private:
    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& id) override
    {
        // The tree also reports its other properties and those of its children, so both the tree
        // and the id are checked. The message is asynchronous: several writes in a row can reach
        // the row as one change.
        if (changed == tree && id == ids::Value)
            sendChangeMessage (false);
    }

    juce::ValueTree tree;
    juce::WeakReference<DspNetwork> network;
};
} // namespace

//==============================================================================
juce::String NodePropertyComponent::Comp::getShortId (const juce::String& propertyId)
{
    return propertyId.fromLastOccurrenceOf (".", false, false);
}

juce::StringArray NodePropertyComponent::Comp::getCallbackNames (NodeBase* node)
{
    auto* network = node != nullptr ? node->getRootNetwork() : nullptr;
    auto* jp = network != nullptr ? dynamic_cast<vantor::JavascriptProcessor*> (network->getScriptProcessor()) : nullptr;

    if (jp == nullptr)
        return {};

    // The engine is read apart from a compilation.
    const vantor::LockHelpers::ScopedCheckedLock sl (network->getMainController(), vantor::LockHelpers::Type::ScriptLock,
                                                     network->getMainController() != nullptr);

    // Without an engine or a root object the list is empty and the combo box has no items. The
    // names are collected while the lock above is still held.
    if (auto* engine = jp->getEngine())
        if (auto* root = engine->getRootObject())
            return root->getSpecialData().getInlineFunctionNames (1);

    return {};
}

NodePropertyComponent::Comp::Comp (juce::ValueTree propertyTree, NodeBase* n)
    : value (new PropertyValueSource (propertyTree, n)),
      node (n)
{

    const auto shortId = getShortId (propertyTree[ids::ID].toString());

    if (isToggleId (shortId))
    {
        auto* b = new juce::TextButton ("Enabled");
        editor.reset (b);
        b->setClickingTogglesState (true);
        // The button shares the row's Value directly, so it needs no listener here and no branch
        // in valueChanged().
        b->getToggleStateValue().referTo (value);
        b->setLookAndFeel (&laf);
    }
    else if (shortId == "Callback")
    {
        auto* cb = new juce::ComboBox();
        editor.reset (cb);
        // Item ids start at 1 because a combo box uses 0 for "nothing selected". The stored name
        // is set as text, so it shows even if no function of that name is offered.
        cb->addItemList (getCallbackNames (n), 1);
        cb->setText (value.toString(), juce::dontSendNotification);
        cb->addListener (this);
        cb->setLookAndFeel (&laf);
    }
    else
    {
        auto* te = new juce::TextEditor();
        editor.reset (te);
        te->setText (value.toString(), false);
        te->addListener (this);
        te->setLookAndFeel (&laf);
    }

    value.addListener (this);
    addAndMakeVisible (*editor);
}

NodePropertyComponent::Comp::~Comp()
{
    // An edit in progress is stored.
    if (auto* te = dynamic_cast<juce::TextEditor*> (editor.get()))
        if (te->getText() != value.toString())
            value = te->getText();

    value.removeListener (this);
    // laf is declared after editor and so is destroyed before it; the editor must let go of it
    // first.
    editor->setLookAndFeel (nullptr);
}

void NodePropertyComponent::Comp::comboBoxChanged (juce::ComboBox* box)
{
    value = box->getText();
}

void NodePropertyComponent::Comp::valueChanged (juce::Value&)
{
    if (auto* cb = dynamic_cast<juce::ComboBox*> (editor.get()))
        cb->setText (value.toString(), juce::dontSendNotification);
    else if (auto* te = dynamic_cast<juce::TextEditor*> (editor.get()))
        te->setText (value.toString(), false);
}

void NodePropertyComponent::Comp::textEditorReturnKeyPressed (juce::TextEditor& e)
{
    value = e.getText();
}

void NodePropertyComponent::Comp::textEditorFocusLost (juce::TextEditor& e)
{
    value = e.getText();
}

void NodePropertyComponent::Comp::textEditorEscapeKeyPressed (juce::TextEditor& e)
{
    // Focus loss and the destructor store whatever text the editor holds, so the edit is dropped
    // by putting the stored text back before either can run.
    e.setText (value.toString(), false);
}

void NodePropertyComponent::Comp::resized()
{
    editor->setBounds (getLocalBounds());
}

//==============================================================================
NodePropertyComponent::NodePropertyComponent (juce::ValueTree propertyTree, NodeBase* node)
    : juce::PropertyComponent (propertyTree[ids::ID].toString(), 25),
      comp (propertyTree, node)
{
    addAndMakeVisible (comp);
}

NodePropertyComponent::~NodePropertyComponent() = default;

void NodePropertyComponent::resized()
{
    comp.setBounds (getLookAndFeel().getPropertyComponentContentPosition (*this));
}

} // namespace nodalis

/*
 * Builds the editor of one node property and keeps it in step with the property tree, and stacks
 * such rows in a panel that sizes its owner. A Comp holds a juce::Value that refers to the tree's
 * property: edits are written to that value, and changes from elsewhere, such as an undo, come
 * back through valueChanged. Editors are refreshed without notification, so the two directions do
 * not feed each other. PropertyEditor passes rows on to its panel and grows with the panel's total
 * height.
 */
#include "nodes/editor/NodePropertyComponent.h"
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

    // Covers a null node, a node without a network and a processor of another type; the combo box
    // then has no items.
    if (jp == nullptr)
        return {};

    // The engine is read apart from a compilation.
    const vantor::LockHelpers::ScopedCheckedLock sl (network->getMainController(), vantor::LockHelpers::Type::ScriptLock,
                                                     network->getMainController() != nullptr);

    if (auto* engine = jp->getEngine())
        if (auto* root = engine->getRootObject())
            return root->getSpecialData().getInlineFunctionNames (1);

    return {};
}

NodePropertyComponent::Comp::Comp (juce::ValueTree propertyTree, NodeBase* n)
    : node (n)
{
    // The value writes through to the tree, with undo when there is a node. The last argument
    // leaves change messages asynchronous, so valueChanged runs after the write has returned.
    value = propertyTree.getPropertyAsValue (ids::Value, n != nullptr ? n->getUndoManager() : nullptr, false);

    const auto shortId = getShortId (propertyTree[ids::ID].toString());

    if (isToggleId (shortId))
    {
        auto* b = new juce::TextButton ("Enabled");
        editor.reset (b);
        b->setClickingTogglesState (true);
        // Sharing the value source makes the button read and write the property by itself, which
        // is why valueChanged has no case for it.
        b->getToggleStateValue().referTo (value);
        b->setLookAndFeel (&laf);
    }
    else if (shortId == "Callback")
    {
        auto* cb = new juce::ComboBox();
        editor.reset (cb);
        // Item ids start at 1 because a ComboBox reserves 0 for no selection.
        cb->addItemList (getCallbackNames (n), 1);
        // A stored name that is no longer in the list still shows as text. The listener is added
        // after this, so filling the box writes nothing back.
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

// A text that equals the stored one is not written again, so closing an untouched row changes
// nothing in the tree. Toggle and combo box changes were stored when they were made.
NodePropertyComponent::Comp::~Comp()
{
    // An edit in progress is stored.
    if (auto* te = dynamic_cast<juce::TextEditor*> (editor.get()))
        if (te->getText() != value.toString())
            value = te->getText();

    value.removeListener (this);
    // laf is declared after editor and so is destroyed before it; the editor must let go of it
    // here.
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
    // The focus loss that may follow then stores the old text again, which leaves the property as
    // it was.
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
    // The look-and-feel decides how much of the row stays free for the name; the editor gets the
    // rest.
    comp.setBounds (getLookAndFeel().getPropertyComponentContentPosition (*this));
}

//==============================================================================
MultiColumnPropertyPanel::~MultiColumnPropertyPanel()
{
    // Deletes the rows while the panel is still whole, as each one removes itself from its parent.
    rows.clear();
}

void MultiColumnPropertyPanel::addProperty (std::unique_ptr<juce::PropertyComponent> row)
{
    if (row == nullptr)
        return;

    totalHeight += row->getPreferredHeight();
    addAndMakeVisible (*row);
    // Ownership passes to the array here; the child list holds plain pointers.
    rows.add (row.release());
}

void MultiColumnPropertyPanel::resized()
{
    int y = 0;

    for (auto* row : rows)
    {
        // With rows 25 high and the second of three hidden, the others sit at 0 and 25.
        if (! row->isVisible())
            continue;

        row->setBounds (0, y, getWidth(), row->getPreferredHeight());
        y += row->getPreferredHeight();
    }
}

//==============================================================================
PropertyEditor::PropertyEditor()
{
    panel.useTwoColumns = false;
    addAndMakeVisible (panel);
    // Child components without a look-and-feel of their own inherit the panel's, so this reaches
    // rows added later too.
    panel.setLookAndFeel (&laf);
}

PropertyEditor::~PropertyEditor()
{
    panel.setLookAndFeel (nullptr);
}

void PropertyEditor::addRow (std::unique_ptr<juce::PropertyComponent> row)
{
    panel.addProperty (std::move (row));
    setSize (400, panel.getTotalHeight());
    // setSize calls resized only when the size changes, so the panel is placed explicitly as well.
    resized();
}

void PropertyEditor::resized()
{
    panel.setBounds (getLocalBounds());
}

} // namespace nodalis

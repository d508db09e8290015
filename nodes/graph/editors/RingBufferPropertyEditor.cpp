/*
 * Shows the properties of a slot's ring buffer as a row of labelled combo boxes. Values are read
 * from the buffer's property object when the items are built, but a choice is written to the
 * slot's value tree, with the node's undo manager if there is a node.
 */
#include "nodes/graph/editors/RingBufferPropertyEditor.h"
#include "nodes/network/NodeBase.h"
#include "ui/infrastructure/InterfaceFonts.h"

namespace nodalis
{
namespace data
{
namespace ui
{
namespace pimpl
{
namespace
{

// Null for a missing slot or for data that is not a ring buffer; the editor then has no items and
// a width of 0.
vantor::SimpleRingBuffer::PropertyObject::Ptr propertyObjectOf (data::pimpl::dynamic_base* slot)
{
    if (slot != nullptr)
        if (auto* rb = dynamic_cast<vantor::SimpleRingBuffer*> (slot->getCurrentData()))
            return rb->getPropertyObject();

    return nullptr;
}

} // namespace

RingBufferPropertyEditor::Item::Item (data::pimpl::dynamic_base* s, const juce::Identifier& propertyId)
    : font (vantor::getLatoRegular (13.0f)), id (propertyId), slot (s)
{
    comboBox.setLookAndFeel (&laf);
    comboBox.addItem ("1", 1);
    comboBox.addItem ("2", 2);

    // Filled silently and before the listener is added, so showing the current value doesn't write
    // it back to the tree.
    if (auto po = propertyObjectOf (s))
        comboBox.setText (po->getProperty (id).toString(), juce::dontSendNotification);

    comboBox.setColour (juce::ComboBox::textColourId, juce::Colour (0xffdadada));
    comboBox.addListener (this);
    addAndMakeVisible (comboBox);

    preferredWidth = font.getStringWidth (id.toString()) + LabelPadding + ComboBoxWidth;
    setSize (preferredWidth, ItemHeight);
}

RingBufferPropertyEditor::Item::~Item()
{
    comboBox.removeListener (this);
    // Detaches the combo box from laf, since JUCE requires that no component still uses a look and
    // feel when it is destroyed.
    comboBox.setLookAndFeel (nullptr);
}

void RingBufferPropertyEditor::Item::paint (juce::Graphics& g)
{
    g.setFont (font);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
    g.drawText (id.toString(), 0, 0, juce::jmin (getWidth(), comboBox.getX()), getHeight(), juce::Justification::centred, true);
}

void RingBufferPropertyEditor::Item::resized()
{
    const auto labelWidth = juce::jmin (font.getStringWidth (id.toString()) + LabelPadding, getWidth());
    // Leaves a 1 px margin around the box: an item 100 wide with a label width of 60 puts it at x
    // = 61, 38 wide.
    comboBox.setBounds (labelWidth + 1, 1, juce::jmax (0, getWidth() - (labelWidth + 2)), juce::jmax (0, getHeight() - 2));
}

void RingBufferPropertyEditor::Item::comboBoxChanged (juce::ComboBox*)
{
    auto* s = slot.get();

    if (s == nullptr)
        return;

    auto tree = s->getSlotTree();

    if (! tree.isValid())
        return;

    auto* node = s->getParentNode();
    // Stores the displayed text, so the property becomes the string "2" rather than an item id.
    // Choosing the value already stored changes nothing.
    tree.setProperty (id, comboBox.getText(), node != nullptr ? node->getUndoManager() : nullptr);
}

//==============================================================================
RingBufferPropertyEditor::RingBufferPropertyEditor (data::pimpl::dynamic_base* s, void* o) : slot (s), opaque (o)
{
    int width = 0;

    if (auto po = propertyObjectOf (s))
    {
        for (const auto& propertyId : po->getPropertyList())
        {
            auto* item = items.add (new Item (s, propertyId));
            addAndMakeVisible (item);
            width += item->getPreferredWidth();
        }
    }

    setSize (width, Item::ItemHeight);
}

RingBufferPropertyEditor::~RingBufferPropertyEditor() = default;

void RingBufferPropertyEditor::resized()
{
    int x = 0;
    int left = getWidth();

    for (auto* item : items)
    {
        // Items keep their preferred width until space runs out: two items of 150 in 200 px get
        // 150 and 50, and later ones get 0.
        const auto w = juce::jlimit (0, juce::jmax (0, left), item->getPreferredWidth());
        item->setBounds (x, 0, w, getHeight());
        x += w;
        left -= w;
    }
}

} // namespace pimpl
} // namespace ui
} // namespace data
} // namespace nodalis

#pragma once

// The strip that edits the properties of a display-buffer slot's ring
// buffer inside a node: one item per property that the buffer's property
// object lists, in its order, each a name and a combo box with the choices
// "1" and "2". A choice writes the property into the slot's tree (through
// the network's undo manager), and the slot applies it to the buffer.
//
// Items sit left to right from x = 0 over the full height; each is as wide
// as it asks (its name in Lato Regular 13 + 10 + 70 pixels, 28 high) or as
// the width still left, so an editor narrower than its items gives the last
// ones no width.
//
// Threads: the message thread.

#include "nodes/graph/DynamicData.h"
#include "ui/lookandfeel/SpecialisedLookAndFeels.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nodalis
{
namespace data
{
namespace ui
{
namespace pimpl
{

class RingBufferPropertyEditor : public juce::Component
{
public:
    class Item : public juce::Component,
                 public juce::ComboBox::Listener
    {
    public:
        static constexpr int LabelPadding = 10;
        static constexpr int ComboBoxWidth = 70;
        static constexpr int ItemHeight = 28;

        Item (data::pimpl::dynamic_base* slot, const juce::Identifier& propertyId);
        ~Item() override;

        void paint (juce::Graphics& g) override;
        void resized() override;
        void comboBoxChanged (juce::ComboBox* box) override;

        const juce::Identifier& getPropertyId() const noexcept { return id; }
        juce::ComboBox& getComboBox() noexcept { return comboBox; }
        int getPreferredWidth() const noexcept { return preferredWidth; }

    private:
        juce::Font font;
        juce::Identifier id;
        vantor::NodalisComboBoxLookAndFeel laf;
        juce::ComboBox comboBox;
        juce::WeakReference<data::pimpl::dynamic_base> slot;
        int preferredWidth = 0;
    };

    // opaque: whatever the creator hands in (kept, not used here).
    RingBufferPropertyEditor (data::pimpl::dynamic_base* slot, void* opaque = nullptr);
    ~RingBufferPropertyEditor() override;

    void resized() override;

    int getNumItems() const noexcept { return items.size(); }
    Item* getItem (int index) const noexcept { return items[index]; }

private:
    juce::WeakReference<data::pimpl::dynamic_base> slot;
    void* opaque = nullptr;
    juce::OwnedArray<Item> items;
};

} // namespace pimpl
} // namespace ui
} // namespace data
} // namespace nodalis

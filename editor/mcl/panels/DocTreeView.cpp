/*
 * Turns the tree a builder delivers into tree view items, which fetch their sub-items from the
 * shared nodes on opening and drop them on closing. New data enters through treeRebuilt. The view
 * owns both the builder and the root item, so each is detached from whatever points at it before
 * it is deleted.
 */
#include "editor/mcl/panels/DocTreeView.h"

namespace mcl
{

// Asks the node rather than the sub-items: a closed item has none, yet must still offer to open.
bool DocTreeView::DocTreeViewItem::mightContainSubItems()
{
    return node != nullptr && ! node->children.isEmpty();
}

juce::String DocTreeView::DocTreeViewItem::getUniqueName() const
{
    juce::StringArray path;

    for (auto* n = node.get(); n != nullptr; n = n->parent.get())
        path.insert (0, n->name);

    return path.joinIntoString ("::");
}

void DocTreeView::DocTreeViewItem::itemOpennessChanged (bool isNowOpen)
{
    if (! isNowOpen)
    {
        clearSubItems();
        return;
    }

    // Sub-items that already exist are kept, so a repeated call cannot add the children twice.
    if (node == nullptr || getNumSubItems() > 0)
        return;

    for (auto& child : node->children)
        addSubItem (new DocTreeViewItem (child));
}

void DocTreeView::DocTreeViewItem::paintItem (juce::Graphics& g, int width, int height)
{
    if (node == nullptr)
        return;

    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 16.0f, juce::Font::plain));
    g.setColour (juce::Colour (0xb2ffffff));
    g.drawText (node->name, 0, 0, width, height, juce::Justification::centredLeft, true);
}

//==============================================================================
DocTreeView::DocTreeView (std::unique_ptr<DocTreeBuilder> builderToUse) : builder (std::move (builderToUse))
{
    // Open and hidden from the start, as every rebuild leaves them.
    tree.setDefaultOpenness (true);
    tree.setRootItemVisible (false);
    addAndMakeVisible (tree);
}

DocTreeView::~DocTreeView()
{
    // The tree view does not own its root item, so it must let go before the item is deleted.
    tree.setRootItem (nullptr);
    rootItem.reset();

    if (builder != nullptr)
    {
        builder->removeListener (this);
        builder.reset();
    }
}

void DocTreeView::setBuilder (std::unique_ptr<DocTreeBuilder> newBuilder)
{
    if (builder != nullptr)
        builder->removeListener (this);

    builder = std::move (newBuilder);
}

void DocTreeView::resized()
{
    tree.setBounds (getLocalBounds());
}

void DocTreeView::treeRebuilt (DocTreeBuilder::TreeNode::Ptr newRoot)
{
    // Detached first, because the assignment below deletes the old items.
    tree.setRootItem (nullptr);
    rootItem = std::make_unique<DocTreeViewItem> (std::move (newRoot));
    tree.setRootItem (rootItem.get());
    tree.setDefaultOpenness (true);
    tree.setRootItemVisible (false);
    resized();
}

} // namespace mcl


#pragma once

// DocTreeView: shows a DocTreeBuilder's current tree in a juce::TreeView.
//
// The view owns its builder; its owner gives it one and adds the view as
// the builder's listener. Every rebuild replaces the whole item tree: all
// items are made anew and open, the root item is hidden. A closed item
// holds no sub-items; opening it makes them again from the same nodes. An
// item's unique name is the path of node names from the root, joined with
// "::". Rows show the node's name in the monospaced typeface at height 16,
// white at alpha 0xB2, shortened with an ellipsis when too long.
//
// Threads: message thread only.

#include "editor/mcl/panels/DocTreeBuilder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace mcl
{

class DocTreeView : public juce::Component, public DocTreeBuilder::Listener
{
public:
    class DocTreeViewItem : public juce::TreeViewItem
    {
    public:
        explicit DocTreeViewItem (DocTreeBuilder::TreeNode::Ptr n) : node (std::move (n)) {}

        bool mightContainSubItems() override;
        juce::String getUniqueName() const override;
        void itemOpennessChanged (bool isNowOpen) override;
        void paintItem (juce::Graphics& g, int width, int height) override;

        DocTreeBuilder::TreeNode::Ptr node;
    };

    // Takes the builder (null: none yet); the owner registers the view with
    // it.
    explicit DocTreeView (std::unique_ptr<DocTreeBuilder> builderToUse = nullptr);
    ~DocTreeView() override;

    void setBuilder (std::unique_ptr<DocTreeBuilder> newBuilder);
    DocTreeBuilder* getBuilder() const noexcept { return builder.get(); }

    void resized() override;
    void treeRebuilt (DocTreeBuilder::TreeNode::Ptr newRoot) override;

    juce::TreeView& getTreeView() noexcept { return tree; }
    DocTreeViewItem* getRootItem() const noexcept { return rootItem.get(); }

private:
    std::unique_ptr<DocTreeBuilder> builder;
    juce::TreeView tree;
    std::unique_ptr<DocTreeViewItem> rootItem;

    JUCE_DECLARE_NON_COPYABLE (DocTreeView)
};

} // namespace mcl

#include "editor/mcl/panels/DocTreeBuilder.h"

namespace mcl
{

DocTreeBuilder::TreeNode::~TreeNode()
{
    masterReference.clear();
}

void DocTreeBuilder::TreeNode::addChild (Ptr child)
{
    if (child == nullptr)
        return;

    child->parent = this;
    children.add (child);
}

DocTreeBuilder::Listener::~Listener()
{
    masterReference.clear();
}

DocTreeBuilder::DocTreeBuilder (juce::CodeDocument& doc) : CoallescatedCodeDocumentListener (doc) {}

DocTreeBuilder::~DocTreeBuilder()
{
    root = nullptr;
    listeners.clear();
}

void DocTreeBuilder::codeDocumentChanged (bool, int, int)
{
    root = buildTree();

    // A copy: a listener may change the list while it is called.
    const auto copy = listeners;

    for (const auto& l : copy)
        if (auto* listener = l.get())
            listener->treeRebuilt (root);
}

void DocTreeBuilder::addListener (Listener* l)
{
    listeners.add (l);
}

void DocTreeBuilder::removeListener (Listener* l)
{
    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference (i).get() == l)
            listeners.remove (i);
}

} // namespace mcl

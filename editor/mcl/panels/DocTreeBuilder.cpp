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
    masterReference.clear();
    root = nullptr;
    listeners.clear();
}

void DocTreeBuilder::codeDocumentChanged (bool, int, int)
{
    root = buildTree();

    // Copies: a listener may change the list while it is called, or delete
    // the view that owns this builder (and so the builder itself), after
    // which nothing of it is read and no further listener is called.
    const auto copy = listeners;
    const auto newRoot = root;
    const juce::WeakReference<DocTreeBuilder> self (this);

    for (const auto& l : copy)
    {
        if (self == nullptr)
            return;

        if (auto* listener = l.get())
            listener->treeRebuilt (newRoot);
    }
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

#pragma once

// DocTreeBuilder: the outline of a code document as a tree of named nodes,
// derived again from the whole text after every change.
//
// A concrete builder supplies `buildTree`, which returns a new root node for
// the document as it now is (the root itself is never shown; its children
// are the top-level entries). After every insertion or deletion the builder
// replaces its root wholesale and hands it to each living listener, in the
// order they were added, synchronously inside the document's change
// notification. Listeners are held weakly: a destroyed one is skipped. A
// listener may add or remove listeners while it is called; the change
// counts from the next rebuild. A listener may also destroy the builder (by
// deleting the view that owns it): the listeners after it are then not
// called. Before the first change there is no root.
//
// Threads: the thread that changes the document, which must be the message
// thread while a view follows the builder.

#include "editor/mcl/document/CodeDocumentListeners.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace mcl
{

class DocTreeBuilder : public CoallescatedCodeDocumentListener
{
public:
    struct TreeNode : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<TreeNode>;

        TreeNode() = default;
        explicit TreeNode (const juce::String& nodeName) : name (nodeName) {}
        ~TreeNode() override;

        // Appends a child and makes this node its parent.
        void addChild (Ptr child);

        juce::String name;
        juce::Array<Ptr> children;
        juce::WeakReference<TreeNode> parent;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (TreeNode)
    };

    class Listener
    {
    public:
        virtual ~Listener();
        virtual void treeRebuilt (TreeNode::Ptr newRoot) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    explicit DocTreeBuilder (juce::CodeDocument& doc);
    ~DocTreeBuilder() override;

    void codeDocumentChanged (bool wasInserted, int startIndex, int endIndex) override;

    // A new root for the document as it now is.
    virtual TreeNode::Ptr buildTree() = 0;

    void addListener (Listener* l);
    // Removes every entry of the listener.
    void removeListener (Listener* l);

    TreeNode::Ptr getRoot() const { return root; }

protected:
    using CoallescatedCodeDocumentListener::document;

private:
    juce::Array<juce::WeakReference<Listener>> listeners;
    TreeNode::Ptr root;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DocTreeBuilder)
    JUCE_DECLARE_NON_COPYABLE (DocTreeBuilder)
};

} // namespace mcl

#include "editor/mcl/editor/EditorAccess.h"

#include "editor/mcl/editor/FullEditor.h"

namespace mcl
{

FullEditor* EditorAccess::findEditor (juce::Component* c)
{
    if (c == nullptr)
        return nullptr;

    if (auto* self = dynamic_cast<FullEditor*> (c))
        return self;

    if (auto* above = c->findParentComponentOfClass<FullEditor>())
        return above;

    for (auto* child : c->getChildren())
        if (auto* e = dynamic_cast<FullEditor*> (child))
            return e;

    return nullptr;
}

juce::String EditorAccess::getSelectedText (juce::Component* c)
{
    auto* e = findEditor (c);

    if (e == nullptr)
        return {};

    auto& doc = e->editor.getTextDocument();
    const auto s = doc.getNumSelections() > 0 ? doc.getSelections().getFirst() : Selection (Point (0, 0));
    return doc.textOf (s);
}

bool EditorAccess::insertText (juce::Component* c, const juce::String& text)
{
    auto* e = findEditor (c);

    if (e == nullptr)
        return false;

    // One insertion is one undo step, whatever the editor's undo timer
    // grouped before it or groups after it: the edits at every caret (and
    // the caret changes with them) go into a transaction of their own.
    auto& document = e->editor.getTextDocument();
    auto& code = document.getCodeDocument();
    const auto beginStep = [&document, &code]
    {
        code.newTransaction();

        if (auto* um = document.getSelectionUndoManager())
            um->beginNewTransaction();
    };

    beginStep();
    const bool inserted = e->editor.insert (text);
    beginStep();
    return inserted;
}

} // namespace mcl

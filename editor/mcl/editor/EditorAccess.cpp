/*
 * Both text calls run the same component lookup each time and keep nothing between calls, so a
 * panel that moves to another parent is matched to the editor around it on its next call.
 */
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

    return e->editor.insertAsSeparateUndoSteps (text);
}

} // namespace mcl

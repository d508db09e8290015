#include "dialogs/multipage/UndoableVarAction.h"

namespace vantor::multipage
{

std::unique_ptr<UndoableVarAction> UndoableVarAction::create (const juce::var& parent, const juce::Identifier& id, const juce::var& newValue)
{
    if (parent.getDynamicObject() == nullptr || id.isNull())
        return nullptr;

    return std::unique_ptr<UndoableVarAction> (new UndoableVarAction (parent, id, newValue));
}

UndoableVarAction::UndoableVarAction (const juce::var& p, const juce::Identifier& i, const juce::var& v)
    : kind (v.isVoid() ? RemoveProperty : SetProperty),
      parent (p),
      id (i),
      oldValue (p.getDynamicObject()->getProperty (i)),
      newValue (v)
{
}

bool UndoableVarAction::perform()
{
    auto* o = parent.getDynamicObject();

    if (kind == SetProperty)
        o->setProperty (id, newValue);
    else
        o->removeProperty (id);

    return true;
}

bool UndoableVarAction::undo()
{
    parent.getDynamicObject()->setProperty (id, oldValue);
    return true;
}

} // namespace vantor::multipage

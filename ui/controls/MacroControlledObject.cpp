#include "ui/controls/MacroControlledObject.h"

#include "core/tree/Processor.h"

namespace vantor
{

MacroControlledObject::UndoableControlEvent::UndoableControlEvent (Processor* p, int index, float nv, float ov)
    : processor (p),
      parameterIndex (index),
      newValue (nv),
      oldValue (ov)
{
}

MacroControlledObject::UndoableControlEvent::~UndoableControlEvent() = default;

bool MacroControlledObject::UndoableControlEvent::perform()
{
    return setValue (newValue);
}

bool MacroControlledObject::UndoableControlEvent::undo()
{
    return setValue (oldValue);
}

bool MacroControlledObject::UndoableControlEvent::setValue (float value)
{
    auto* p = processor.get();

    if (p == nullptr)
        return false;

    p->setAttribute (parameterIndex, value, dispatch::sendNotificationAsync);
    return true;
}

} // namespace vantor

#include "scripting/objects/data/IndexedValue.h"

namespace vantor
{

IndexedValue::IndexedValue (int elementIndex, AssignableObject* o)
    : index (elementIndex), object (dynamic_cast<ConstScriptingObject*> (o))
{
}

juce::var IndexedValue::operator()() const
{
    auto* o = object.get();
    auto* assignable = dynamic_cast<AssignableObject*> (o);

    // A list cleared or a stack shrunk since the entry was made reads
    // nothing past its current end.
    if (assignable == nullptr || ! juce::isPositiveAndBelow (index, o->getNumChildren()))
        return {};

    return assignable->getValueAt (index);
}

} // namespace vantor

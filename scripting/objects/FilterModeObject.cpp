/*
 * Registers each of the filter bank's modes as a script constant, valued with the mode number that
 * the bank's name lookup takes.
 */
#include "scripting/objects/FilterModeObject.h"

#include "modules/effects/filters/FilterBank.h"

namespace vantor::ScriptingObjects
{

FilterModeObject::FilterModeObject (ProcessorWithScriptingContent* owner)
    : ConstScriptingObject (owner, FilterBank::numFilterModes)
{
    for (int mode = 0; mode < FilterBank::numFilterModes; ++mode)
        addConstant (FilterBank::getModeName (mode), mode);
}

} // namespace vantor::ScriptingObjects

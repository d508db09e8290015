/*
 * Cuts weak references to a creator once its derived parts are destroyed.
 */
#include "scripting/engine/LocalScopeCreator.h"

namespace vantor
{

VantorJavascriptEngine::RootObject::LocalScopeCreator::~LocalScopeCreator()
{
    masterReference.clear();
}

} // namespace vantor

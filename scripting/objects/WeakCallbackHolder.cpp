#include "scripting/objects/WeakCallbackHolder.h"

namespace vantor
{

WeakCallbackHolder::CallableObject::~CallableObject()
{
    masterReference.clear();
}

void WeakCallbackHolder::CallableObject::storeCapturedLocals (juce::NamedValueSet&, bool) {}

void WeakCallbackHolder::CallableObject::setCallOwner (DebugableObjectBase*, const juce::Identifier&) {}

} // namespace vantor

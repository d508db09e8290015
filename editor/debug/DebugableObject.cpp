#include "editor/debug/DebugableObject.h"

#include "editor/debug/DebugInformation.h"

namespace vantor
{

DebugableObjectBase::~DebugableObjectBase()
{
    masterReference.clear();
}

juce::ReferenceCountedObjectPtr<DebugInformationBase> DebugableObjectBase::getChild (int)
{
    return nullptr;
}

juce::ReferenceCountedObjectPtr<DebugInformationBase> DebugableObjectBase::getConstantInformation (const juce::String&) const
{
    return nullptr;
}

std::unique_ptr<juce::Component> DebugableObjectBase::createPopupComponent (const juce::MouseEvent&, juce::Component*)
{
    return nullptr;
}

} // namespace vantor

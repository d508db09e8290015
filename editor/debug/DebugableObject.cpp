/*
 * Supplies the default answers of inspectable objects and manages their liveness block, which is
 * created on first request and told in the destructor that the object is gone.
 */
#include "editor/debug/DebugableObject.h"

#include "editor/debug/DebugInformation.h"

namespace vantor
{

DebugableObjectBase::~DebugableObjectBase()
{
    if (auto* block = liveness.exchange (nullptr))
    {
        // The block is notified first, because giving up this object's reference may delete it.
        block->objectGone();
        block->decReferenceCount();
    }

    masterReference.clear();
}

LivenessBlock::Ptr DebugableObjectBase::getLivenessBlock (juce::ReferenceCountedObject& counted)
{
    if (auto* existing = liveness.load())
        return existing;

    LivenessBlock::Ptr made (new LivenessBlock (&counted));
    LivenessBlock* expected = nullptr;

    // This object's own reference.
    made->incReferenceCount();

    // If another thread has stored its block first, the exchange fails and puts that block into
    // expected. The reference taken above is then undone, and made deletes the spare block on
    // return.
    if (liveness.compare_exchange_strong (expected, made.get()))
        return made;

    made->decReferenceCountWithoutDeleting();
    return expected;
}

juce::ReferenceCountedObjectPtr<DebugInformationBase> DebugableObjectBase::getChild (int)
{
    return nullptr;
}

juce::Array<juce::var> DebugableObjectBase::getConstantValues (int count) const
{
    juce::Array<juce::var> values;

    for (int i = 0; i < count; ++i)
        values.add (getConstantValue (i));

    return values;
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

#include "editor/debug/DebugableObject.h"

#include "editor/debug/DebugInformation.h"
#include "editor/debug/RetainWhileAlive.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <atomic>

namespace vantor
{

namespace
{

// The lock under which the weak references to debuggable objects are
// cleared and read by retainWhileAlive.
BusySpinLock& weakClearLock() noexcept
{
    static BusySpinLock lock;
    return lock;
}

// JUCE's count is private and has no conditional increment: an explicit
// instantiation may name a private member, and hands out a pointer to it.
using CountMember = juce::Atomic<int> juce::ReferenceCountedObject::*;

CountMember countMember() noexcept;

template <CountMember member>
struct CountAccess
{
    friend CountMember countMember() noexcept { return member; }
};

template struct CountAccess<&juce::ReferenceCountedObject::refCount>;

} // namespace

DebugableObjectBase::~DebugableObjectBase()
{
    const BusySpinLock::ScopedLockType sl (weakClearLock());
    masterReference.clear();
}

juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> retainWhileAlive (const juce::WeakReference<DebugableObjectBase>& object,
                                                                               juce::ReferenceCountedObject* counted) noexcept
{
    if (counted == nullptr)
        return {};

    {
        const BusySpinLock::ScopedLockType sl (weakClearLock());

        if (object.get() == nullptr)
            return {};

        auto& count = ((*counted).*countMember()).value;
        auto current = count.load();

        do
        {
            if (current <= 0)
                return {};
        }
        while (! count.compare_exchange_weak (current, current + 1));
    }

    // The pointer takes over the reference raised here.
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> held (counted);
    counted->decReferenceCountWithoutDeleting();
    return held;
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

/*
 * Keeps a dialog's script functions, one for each element id, and hands out finish objects that
 * call the one bound under modalFinishId. prepareModalPage binds that function and returns a
 * finish object, which holds the dialog weakly and looks the function up only when it is called.
 * Binding another finish function therefore also changes what earlier finish objects call. These
 * methods take no lock on the list.
 */
#include "scripting/content/components/MultipageDialogCallbacks.h"

#include <algorithm>

namespace vantor
{

// Shares its id space with the dialog's elements: a callback bound for an element of this name
// would replace the finish function.
const juce::String MultipageDialogCallbacks::modalFinishId ("onModalFinish");

//==============================================================================
MultipageDialogCallbacks::ValueCallback::ValueCallback (const juce::String& elementId, const juce::var& firstValue,
                                                        const juce::var& secondValue, const WeakCallbackHolder& holder,
                                                        int type)
    : id (elementId), value1 (firstValue), value2 (secondValue), callback (holder), dispatchType (type)
{
    // The dialog may call from any thread: the holder keeps its function.
    callback.incRefCount();
}

juce::var MultipageDialogCallbacks::ValueCallback::operator() (const juce::var::NativeFunctionArgs& args)
{
    // Any other dispatch type goes through callSync. The script function's own result is not
    // passed on in either case.
    if (dispatchType == asynchronousDispatch)
        callback.call (args);
    else
        callback.callSync (args.arguments, args.numArguments);

    return {};
}

//==============================================================================
juce::Result MultipageDialogCallbacks::ModalPageFinish::operator() (const void*, const juce::var&) const
{
    // The dialog may have gone (the interface rebuilt, the module deleted)
    // before the framework finishes the page.
    if (auto* d = dialog.get())
    {
        if (auto* finish = d->getValueCallback (modalFinishId))
        {
            // A copy: the script function may bind another one meanwhile.
            auto call = *finish;
            const juce::var args[] = { pageIndex, modalState };
            call (juce::var::NativeFunctionArgs (juce::var(), args, 2));
        }
    }

    // The result is ok even when the dialog has gone or no finish function is bound.
    return juce::Result::ok();
}

//==============================================================================
MultipageDialogCallbacks::~MultipageDialogCallbacks()
{
    // Cleared before the members are destroyed, so that a finish object called from then on finds
    // null instead of a half-destroyed dialog.
    masterReference.clear();
}

void MultipageDialogCallbacks::bindValueCallback (const ValueCallback& callback)
{
    // Removing the old entry first keeps ids unique; a callback bound again moves to the end of
    // the list. The argument must not refer to an entry of this list, since that entry is deleted
    // before the copy below is made.
    callbacks.erase (std::remove_if (callbacks.begin(), callbacks.end(),
                                    [&] (const auto& c) { return c->id == callback.id; }),
                     callbacks.end());
    callbacks.push_back (std::make_unique<ValueCallback> (callback));
}

std::vector<MultipageDialogCallbacks::ValueCallback> MultipageDialogCallbacks::getValueCallbacks() const
{
    std::vector<ValueCallback> copies;

    for (const auto& c : callbacks)
        copies.push_back (*c);

    return copies;
}

void MultipageDialogCallbacks::clearValueCallbacks (bool keepModalFinish)
{
    // With keepModalFinish set, the entry under modalFinishId stays and the others go; without it
    // the list ends up empty.
    callbacks.erase (std::remove_if (callbacks.begin(), callbacks.end(),
                                    [&] (const auto& c) { return ! (keepModalFinish && c->id == modalFinishId); }),
                     callbacks.end());
}

MultipageDialogCallbacks::ValueCallback* MultipageDialogCallbacks::getValueCallback (const juce::String& elementId)
{
    // The entry is held by a unique_ptr, so the pointer survives growth of the list, but not a new
    // binding of the same id or a clear that removes it.
    for (auto& c : callbacks)
        if (c->id == elementId)
            return c.get();

    return nullptr;
}

MultipageDialogCallbacks::ModalPageFinish MultipageDialogCallbacks::prepareModalPage (int pageIndex, const juce::var& modalState,
                                                                                     const WeakCallbackHolder& finishCallback)
{
    bindValueCallback (ValueCallback (modalFinishId, {}, {}, finishCallback, asynchronousDispatch));
    return createModalPageFinish (pageIndex, modalState);
}

MultipageDialogCallbacks::ModalPageFinish MultipageDialogCallbacks::createModalPageFinish (int pageIndex, const juce::var& modalState)
{
    return ModalPageFinish { this, pageIndex, modalState };
}

} // namespace vantor

#pragma once

// MultipageDialogCallbacks: the script functions a script multipage dialog
// hands to its dialog framework, kept by element id, and the two function
// objects the framework calls. The dialog component owns one as a member
// (it goes with the dialog); its "bindCallback" binds a value callback per
// element id, its "showModalPage" binds the page's finish function as the
// value callback "onModalFinish" (dispatch type 3) and gives the page the
// finish function prepareModalPage makes.
//
// ValueCallback (element id, two carried values the call does not use, a
// WeakCallbackHolder, the dispatch type of the binding; the numbers of
// dispatch::DispatchType): a call with dispatch type 3
// (sendNotificationAsync) queues the script function on the script thread
// pool with the call's arguments (WeakCallbackHolder::call); any other type
// runs it now on the calling thread (callSync) and drops its result. It
// always answers void: a failed script call is dropped. The holder is made
// to keep its function, so the queued call may come from any thread.
//
// ModalPageFinish (the dialog's callbacks by weak reference, the page index
// and the modal state given to showModalPage): called by the framework
// when the modal page is finished, with the page and its value, both
// ignored. It calls the dialog's current "onModalFinish" value callback
// (the one bound last) with (pageIndex, modalState) and answers ok, also
// when the script function fails, when none is bound and when the dialog
// is gone (then nothing is called).
//
// Threads: binding, prepareModalPage and the finish function on the message
// thread; a value callback on the thread the dialog calls it on (the script
// runs there, or later on the script thread pool for type 3).

#include "scripting/objects/WeakCallbackHolder.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace vantor
{

class MultipageDialogCallbacks
{
public:
    static constexpr int asynchronousDispatch = 3;

    struct ValueCallback
    {
        ValueCallback (const juce::String& elementId, const juce::var& firstValue, const juce::var& secondValue,
                       const WeakCallbackHolder& callback, int dispatchType);

        juce::var operator() (const juce::var::NativeFunctionArgs& args);

        juce::String id;
        juce::var value1, value2;
        WeakCallbackHolder callback;
        int dispatchType;
    };

    struct ModalPageFinish
    {
        // page: the framework's page (not used).
        juce::Result operator() (const void* page, const juce::var& pageValue) const;

        juce::WeakReference<MultipageDialogCallbacks> dialog;
        int pageIndex;
        juce::var modalState;
    };

    MultipageDialogCallbacks() = default;
    ~MultipageDialogCallbacks();

    // Binds the callback to its element id, replacing an earlier one.
    void bindValueCallback (const ValueCallback& callback);

    // Copies of the bound callbacks, in the order they were bound.
    std::vector<ValueCallback> getValueCallbacks() const;

    // Forgets the bound callbacks (but "onModalFinish" when kept).
    void clearValueCallbacks (bool keepModalFinish);

    // The callback bound to the id; null when none.
    ValueCallback* getValueCallback (const juce::String& elementId);

    // Binds the finish callback as "onModalFinish" (dispatch type 3) and
    // answers the page's finish function.
    ModalPageFinish prepareModalPage (int pageIndex, const juce::var& modalState, const WeakCallbackHolder& finishCallback);

    // The finish function alone, calling whatever "onModalFinish" is bound
    // when the page finishes.
    ModalPageFinish createModalPageFinish (int pageIndex, const juce::var& modalState);

    static const juce::String modalFinishId;

private:
    std::vector<std::unique_ptr<ValueCallback>> callbacks;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MultipageDialogCallbacks)
    JUCE_DECLARE_NON_COPYABLE (MultipageDialogCallbacks)
};

} // namespace vantor

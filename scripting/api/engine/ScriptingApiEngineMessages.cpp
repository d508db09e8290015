// The Engine object's messages, dialogs, clipboard and web links (see
// ScriptingApiEngine.h).

#include "scripting/api/engine/ScriptingApiEngine.h"
#include "scripting/api/ApiThreadCalls.h"
#include "scripting/objects/WeakCallbackHolder.h"

#include "frontend/controller/MainController.h"
#include "frontend/controller/OverlayMessageBroadcaster.h"
#include "frontend/threads/UpdateDispatcher.h"
#include "platform/dialogs/DialogSeam.h"
#include "platform/shell/DesktopShell.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/dialogs/MessageWindows.h"
#include "scripting/objects/ScriptLockSlices.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace vantor::ScriptingApi
{

void Engine::showErrorMessage (const juce::String& message, bool isCritical)
{
    if (auto* mc = getMainController())
        mc->sendOverlayMessage (isCritical ? OverlayMessageBroadcaster::CriticalCustomErrorMessage
                                           : OverlayMessageBroadcaster::CustomErrorMessage,
                                message);
}

void Engine::showMessage (const juce::String& message)
{
    if (auto* mc = getMainController())
        mc->sendOverlayMessage (OverlayMessageBroadcaster::CustomInformation, message);
}

void Engine::showMessageBox (const juce::String& title, const juce::String& markdownMessage, int type)
{
    auto* mc = getControllerOffAudioThread();

    if (mc == nullptr)
        return;

    // Posted also from the message thread: the script goes on at once. The
    // window is the instance's (its look, its console); an instance gone
    // before the job runs shows nothing.
    const juce::WeakReference<MainController> instance (mc);

    juce::MessageManager::callAsync ([instance, title, markdownMessage, type]
    {
        if (auto* target = instance.get())
            showMessageWindow (target, title, markdownMessage, type);
    });
}

void Engine::showYesNoWindow (const juce::String& title, const juce::String& markdownMessage, const juce::var& callback)
{
    auto* mc = getControllerOffAudioThread();

    if (mc == nullptr)
        return;

    WeakCallbackHolder answer (getScriptProcessor(), this, callback, 1);
    answer.incRefCount();
    const juce::WeakReference<MainController> instance (mc);

    juce::MessageManager::callAsync ([instance, title, markdownMessage, answer]() mutable
    {
        auto* target = instance.get();

        // Without a display it answers Cancel at once.
        const auto ok = target != nullptr && ::vantor::showYesNoWindow (target, title, markdownMessage);

        // Once; the kept function goes with the posted job.
        answer.callWithValue (ok);
        answer.clear();
    });
}

void Engine::openWebsite (const juce::String& url)
{
    if (getControllerOffAudioThread() == nullptr)
        return;

    const auto address = juce::URL (url).toString (true).trim();

    if (address.isEmpty())
        return;

    new DelayedFunctionCaller ([address] { platform::shell::openUrl (address); }, websiteDelayMs);
}

juce::String Engine::getClipboardContent() const
{
    if (getControllerOffAudioThread() == nullptr)
        return {};

    if (ApiThreadCalls::isOnMessageThread())
        return platform::DialogSeam::getTextFromClipboard();

    // The message thread reads it; a read that does not come in time is
    // left to it (it writes into the shared answer only).
    struct Answer
    {
        juce::WaitableEvent done;
        juce::String text;
    };

    auto answer = std::make_shared<Answer>();

    if (! juce::MessageManager::callAsync ([answer]
    {
        answer->text = platform::DialogSeam::getTextFromClipboard();
        answer->done.signal();
    }))
        return {};

    // A thread that holds the script lock in slices lets it go meanwhile.
    const ScriptLockSlices::WaitScope unlocked;
    return answer->done.wait (clipboardWaitMs) ? answer->text : juce::String();
}

void Engine::copyToClipboard (const juce::String& textToCopy)
{
    if (getControllerOffAudioThread() == nullptr)
        return;

    if (ApiThreadCalls::isOnMessageThread())
    {
        platform::DialogSeam::copyTextToClipboard (textToCopy);
        return;
    }

    juce::MessageManager::callAsync ([textToCopy] { platform::DialogSeam::copyTextToClipboard (textToCopy); });
}

} // namespace vantor::ScriptingApi

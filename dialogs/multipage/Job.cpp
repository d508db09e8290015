#include "dialogs/multipage/Job.h"

#include "dialogs/multipage/State.h"

namespace vantor::multipage
{

Job::Job (State& owner, const juce::var& elementInfo)
    : state (owner),
      info (elementInfo.clone())
{
}

Job::~Job() = default;

juce::Result Job::runJob()
{
    auto result = juce::Result::ok();

    try
    {
        result = run();
    }
    catch (const juce::Result& thrown)
    {
        result = thrown;
        state.logMessage (MessageType::ErrorAndProgress, "ERROR: " + thrown.getErrorMessage());
    }
    catch (const std::exception& e)
    {
        result = juce::Result::fail (e.what());
        state.logMessage (MessageType::ErrorAndProgress, "ERROR: " + result.getErrorMessage());
    }

    state.repaintDialogs();
    return result;
}

void Job::setMessage (const juce::String& text)
{
    if (! reportsProgress.load())
        return;

    {
        const juce::ScopedLock sl (messageLock);
        message = text;
    }

    state.logMessage (MessageType::ErrorAndProgress, text);
    state.repaintDialogs();
}

juce::String Job::getMessage() const
{
    const juce::ScopedLock sl (messageLock);
    return message;
}

void Job::setCancelHook (std::function<void()> hook)
{
    const juce::ScopedLock sl (hookLock);
    cancelHook = std::move (hook);
}

void Job::cancel()
{
    const juce::ScopedLock sl (hookLock);

    if (cancelHook)
        cancelHook();
}

} // namespace vantor::multipage

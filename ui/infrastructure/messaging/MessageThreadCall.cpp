#include "ui/infrastructure/messaging/MessageThreadCall.h"

#include "ui/infrastructure/messaging/SafeAsyncCall.h"

namespace vantor
{

void MessageThreadCall::prepare (juce::Component& component)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The component keeps the shared part of its weak reference until it is
    // deleted, so this one reference need not outlive the call.
    const juce::Component::SafePointer<juce::Component> reference (&component);
    juce::ignoreUnused (reference);
}

void MessageThreadCall::run (juce::Component& component, std::function<void (juce::Component&)> function)
{
    if (function == nullptr)
        return;

    SafeAsyncCall::callAsyncIfNotOnMessageThread (&component, std::move (function));
}

void safeRepaint (juce::Component& component)
{
    MessageThreadCall::run (component, [] (juce::Component& c) { c.repaint(); });
}

} // namespace vantor

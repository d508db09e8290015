#include "ui/infrastructure/MessageThreadCall.h"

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

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm != nullptr && mm->isThisTheMessageThread())
    {
        function (component);
        return;
    }

    juce::MessageManager::callAsync ([weak = juce::Component::SafePointer<juce::Component> (&component),
                                      f = std::move (function)]
    {
        if (auto* c = weak.getComponent())
            f (*c);
    });
}

void safeRepaint (juce::Component& component)
{
    MessageThreadCall::run (component, [] (juce::Component& c) { c.repaint(); });
}

} // namespace vantor

#include "ui/infrastructure/MessageThreadCall.h"

namespace vantor
{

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

// The dialog's icons (Dialog::createPath): "stop", "retry", "close", "help",
// "add" and "edit", drawn on a unit square; any other name is empty.

#include "dialogs/multipage/Dialog.h"

namespace vantor::multipage
{

namespace
{

juce::Path stopIcon()
{
    juce::Path p;
    p.addRoundedRectangle (0.15f, 0.15f, 0.7f, 0.7f, 0.08f);
    return p;
}

juce::Path retryIcon()
{
    juce::Path arc;
    arc.addCentredArc (0.5f, 0.5f, 0.35f, 0.35f, 0.0f, 0.5f, juce::MathConstants<float>::twoPi - 0.2f, true);
    auto p = PathHelpers::strokedOutline (arc, 0.12f);
    p.addTriangle (0.5f, 0.0f, 0.5f, 0.3f, 0.72f, 0.15f);
    return p;
}

juce::Path closeIcon()
{
    juce::Path cross;
    cross.startNewSubPath (0.2f, 0.2f);
    cross.lineTo (0.8f, 0.8f);
    cross.startNewSubPath (0.8f, 0.2f);
    cross.lineTo (0.2f, 0.8f);
    return PathHelpers::strokedOutline (cross, 0.12f);
}

juce::Path helpIcon()
{
    juce::Path hook;
    hook.addCentredArc (0.5f, 0.32f, 0.2f, 0.2f, 0.0f, -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::pi * 0.75f, true);
    hook.lineTo (0.5f, 0.62f);
    auto p = PathHelpers::strokedOutline (hook, 0.12f);
    p.addEllipse (0.43f, 0.76f, 0.14f, 0.14f);
    return p;
}

juce::Path addIcon()
{
    juce::Path p;
    p.addRectangle (0.44f, 0.15f, 0.12f, 0.7f);
    p.addRectangle (0.15f, 0.44f, 0.7f, 0.12f);
    return p;
}

juce::Path editIcon()
{
    juce::Path p;
    p.startNewSubPath (0.15f, 0.85f);
    p.lineTo (0.2f, 0.65f);
    p.lineTo (0.65f, 0.2f);
    p.lineTo (0.8f, 0.35f);
    p.lineTo (0.35f, 0.8f);
    p.closeSubPath();
    return p;
}

} // namespace

juce::Path Dialog::createPath (const juce::String& name) const
{
    if (ids.isEmpty())
        ids.addArray ({ "stop", "retry", "close", "help", "add", "edit" });

    if (name == "stop")  return stopIcon();
    if (name == "retry") return retryIcon();
    if (name == "close") return closeIcon();
    if (name == "help")  return helpIcon();
    if (name == "add")   return addIcon();
    if (name == "edit")  return editIcon();

    return {};
}

} // namespace vantor::multipage

/*
 * Turns the mode text into an index and the index into the value sent per tick: the bound property
 * calls setMode, and getTimerValue switches on the index stored there.
 */
#include "nodes/control/TimerNode.h"

namespace nodalis::control
{

ostrin_timer::ostrin_timer() : mode ("Mode", "Ping") {}

ostrin_timer::~ostrin_timer()
{
    masterReference.clear();
}

const juce::StringArray& ostrin_timer::getModeNames()
{
    // The position in this list becomes the Mode value, so the order must match the enum.
    static const juce::StringArray names { "Ping", "Toggle", "Random", "Custom" };
    return names;
}

void ostrin_timer::initialise (NodeBase* node)
{
    pimpl::templated_mode::bindModeProperty (mode, node, [this] (juce::Identifier id, juce::var v)
    {
        setMode (id, v);
    });
}

void ostrin_timer::setMode (juce::Identifier, juce::var value)
{
    modeIndex = getModeNames().indexOf (value.toString());
    // Needs the new index: reset clears the states only if that is Toggle.
    reset();
}

void ostrin_timer::reset() noexcept
{
    if (modeIndex == Toggle)
        for (auto& s : toggleStates)
            s = 0.0;
}

double ostrin_timer::getTimerValue() noexcept
{
    double v = 0.0;

    switch ((int) modeIndex)
    {
        case Ping:
            v = 1.0;
            break;

        case Toggle:
            for (auto& s : toggleStates)
            {
                v = 1.0 - (double) s;
                s = v;
            }
            break;

        case Random:
            v = generator.next();
            break;

        default:
            break;
    }

    lastValue = v;
    // Raised even when the value repeats, as each Ping does with 1.
    changed = true;
    return v;
}

} // namespace nodalis::control

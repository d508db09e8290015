/*
 * Maps note events to modulation values and names the controller choices. getMidiValue returns
 * whether an event counts in the current mode, and separately keeps the last value and a changed
 * flag. The names are built once, on first use, and their order must match the numbers
 * midi_cc::setCCNumber switches on.
 */
#include "nodes/control/MidiNodes.h"

namespace nodalis::midi_logic
{

dynamic::dynamic() : mode ("Mode", "Gate") {}

dynamic::~dynamic()
{
    masterReference.clear();
}

const juce::StringArray& dynamic::getModeNames()
{
    static const juce::StringArray names { "Gate", "Velocity", "NoteNumber", "Frequency", "Random" };
    return names;
}

void dynamic::initialise (NodeBase* n)
{
    node = n;
    control::pimpl::templated_mode::bindModeProperty (mode, n, [this] (juce::Identifier id, juce::var v)
    {
        setMode (id, v);
    });
}

void dynamic::setMode (juce::Identifier, juce::var value)
{
    const auto index = getModeNames().indexOf (value.toString());

    // Storing -1 would send getMidiValue to its default case, so no event would count.
    if (index != -1)
        modeIndex = index;
}

bool dynamic::getMidiValue (vantor::VantorEvent& e, double& v) noexcept
{
    using Type = vantor::VantorEvent::Type;
    const auto noteOn = e.getType() == Type::NoteOn;

    switch ((int) modeIndex)
    {
        case Gate:
            if (! noteOn && e.getType() != Type::NoteOff)
                return false;

            v = noteOn ? 1.0 : 0.0;
            break;

        case Velocity:
            if (! noteOn)
                return false;

            v = (double) ((float) e.getVelocity() / 127.0f);
            break;

        case NoteNumber:
            if (! noteOn)
                return false;

            v = (double) e.getNoteNumber() / 127.0;
            break;

        case Frequency:
            if (! noteOn)
                return false;

            v = e.getFrequency() / 20000.0;
            break;

        case Random:
            if (! noteOn)
                return false;

            v = generator.next();
            break;

        default:
            return false;
    }

    // Compared in single precision because lastValue is a float: 64 / 127 as a double would differ
    // from its stored copy on every repeat.
    if ((float) v != (float) lastValue)
    {
        lastValue = (float) v;
        changed = true;
    }

    // True for repeats too; midi::handleEvent makes its own comparison.
    return true;
}

} // namespace nodalis::midi_logic

namespace nodalis::control::midi_cc_detail
{

const juce::StringArray& getControllerNames()
{
    static const juce::StringArray names = []
    {
        juce::StringArray s;

        for (int i = 0; i < 128; ++i)
            s.add ("CC " + juce::String (i));

        // These calls replace entries in place, so the list keeps 128 names and the appended
        // "Pitchbend" lands at index 128, "Release" at 131.
        s.set (1, "Modwheel");
        s.set (2, "Breath Control");
        s.set (7, "Volume");
        s.set (11, "Expression");
        s.set (64, "Sustain");
        s.addArray ({ "Pitchbend", "Aftertouch", "Stroke", "Release" });
        return s;
    }();

    return names;
}

} // namespace nodalis::control::midi_cc_detail

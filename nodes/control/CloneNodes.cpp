/*
 * Turns a clone's index, the clone count, value and gamma into the number that clone receives, and
 * decides when a count changes. The mode text becomes an atomic index, which the member getValue
 * hands to the static one together with the generator. Only Random touches that generator; the
 * other formulas depend on their arguments alone.
 */
#include "nodes/control/CloneNodes.h"

namespace nodalis::duplilogic
{

dynamic::dynamic() : mode ("Mode", "Spread") {}

dynamic::~dynamic()
{
    masterReference.clear();
}

const juce::StringArray& dynamic::getModeNames()
{
    // The order must match the Mode enum, because a name's position is stored as the mode index.
    static const juce::StringArray names { "Spread", "Scale", "Harmonics", "Random", "Triangle",
                                           "Fixed", "Nyquist", "Ducker", "Toggle" };
    return names;
}

void dynamic::initialise (NodeBase* node)
{
    control::pimpl::templated_mode::bindModeProperty (mode, node, [this] (juce::Identifier id, juce::var v)
    {
        setMode (id, v);
    });
}

void dynamic::setMode (juce::Identifier, juce::var value)
{
    setModeIndex (getModeNames().indexOf (value.toString()));
}

double dynamic::getValue (int i, int n, double value, double gamma) noexcept
{
    return getValue (getModeIndex(), i, n, value, gamma, random);
}

double dynamic::getValue (int m, int i, int n, double v, double g, control::node_random& rng) noexcept
{
    // Position 0 ... 1 across the clones; a single clone gets 0 instead of a division by zero.
    const auto r = n > 1 ? (double) i / (double) (n - 1) : 0.0;
    const auto c = r - 0.5;

    switch (m)
    {
        case Spread:
        {
            if (n == 1)
                return 0.5;

            // Gamma blends the line into a sine curve with the same ends: three clones at value 1
            // get 0, 0.5 and 1 for either extreme.
            const auto cs = g == 0.0 ? c : std::sin (c * juce::MathConstants<double>::pi) * 0.5 * g + (1.0 - g) * c;
            return cs * v + 0.5;
        }
        case Scale:
        {
            if (n == 1)
                return v;

            const auto s = v * r;
            return g != 1.0 ? std::pow (s, g + 1.0) : s;
        }
        case Harmonics:
            return (double) (i + 1) * v;
        case Random:
        {
            const auto u = rng.next();
            return juce::jlimit (0.0, 1.0, (2.0 * u - 1.0) * v + (n == 1 ? 0.5 : r));
        }
        case Triangle:
        {
            if (n == 1)
                return 1.0;

            auto t = std::abs (2.0 * c);

            if (g != 0.0)
            {
                const auto s = std::sin (t * juce::MathConstants<double>::halfPi);
                t = s * s * g + (1.0 - g) * t;
            }

            return 1.0 - t * v;
        }
        case Fixed:
            return v;
        case Nyquist:
        {
            // Capping gamma at 0.99 keeps the divisor from reaching 0.
            const auto h = juce::jlimit (0.0, 1.0, ((double) (i + 1) * v - 1.0) / (juce::jmin (g, 0.99) - 1.0));
            return juce::jlimit (0.0, 1.0, (3.0 - 2.0 * h) * h * h);
        }
        case Ducker:
        {
            const auto d = 1.0 / (double) juce::jmax (n, 1);
            // Four clones get 0.25 each at gamma 0, 0.5 at 0.5 and 1 at 1.
            return g != 0.0 ? std::pow (d, 1.0 - g) : d;
        }
        case Toggle:
            // With four clones, value 0.5 switches on clones 0 to 2.
            return n > 0 && v >= (double) i / (double) n ? 1.0 : 0.0;
        default:
            return 0.0;
    }
}

} // namespace nodalis::duplilogic

namespace nodalis::control::clone_detail
{

int newCount (double value, int current) noexcept
{
    if (std::isnan (value) || value == (double) current)
        return 0;

    // Limited before the cast, since converting an out-of-range double to int is undefined.
    const auto limited = juce::jlimit (1.0, (double) parameter::clone_holder::maxClones, value);
    return juce::jlimit (1, parameter::clone_holder::maxClones, (int) limited);
}

void recordCloneCable (const juce::Identifier& id)
{
    NodeTypeRegistry::addNodeId (id.toString(), "IsCloneCableNode");
}

} // namespace nodalis::control::clone_detail

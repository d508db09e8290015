/*
 * Computes the gain of each fader output from the input, the output count and the curve mode. The
 * node's path runs from getGain through a table of template instances to getFadeValue, while the
 * editor's path runs from createCurvePath through getCurveValues to the same function, so sound
 * and drawing cannot drift apart. setMode only stores an index, which the next getGain call reads.
 */
#include "nodes/control/Faders.h"

#include <cmath>
#include <limits>

namespace nodalis::faders
{

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double halfPi = 1.5707963267948966;

double clampUnit (double v) noexcept
{
    // NaN stays NaN (the node drops it).
    if (v < 0.0)
        return 0.0;

    return v > 1.0 ? 1.0 : v;
}

// N x truncated toward zero; a product that no 32-bit number holds (NaN
// too) gives the smallest one.
int truncatedProduct (int numOutputs, double x) noexcept
{
    const double p = (double) numOutputs * x;

    // The limits lie one beyond the int range because truncation brings values such as
    // -2147483648.5 back into it. Written as a negated test, it also catches NaN, whose conversion
    // to int would be undefined.
    if (! (p > -2147483649.0 && p < 2147483648.0))
        return std::numeric_limits<int>::min();

    return (int) p;
}

template <int I>
double gainOf (const dynamic& d, int numOutputs, double x) noexcept
{
    return d.gainForOutput<I> (numOutputs, x);
}

using GainFunction = double (*) (const dynamic&, int, double) noexcept;

// Turns a run-time output index into the template argument. A larger maxOutputs needs more entries
// here, or the added slots would be null pointers.
constexpr GainFunction gainFunctions[dynamic::maxOutputs] = { gainOf<0>, gainOf<1>, gainOf<2>, gainOf<3>,
                                                              gainOf<4>, gainOf<5>, gainOf<6>, gainOf<7> };
} // namespace

const juce::StringArray& dynamic::getModeNames()
{
    static const juce::StringArray names { "Switch", "Linear", "Overlap", "Squared", "RMS",
                                           "Cosine", "Cosine Half", "Harmonics", "Threshold" };
    return names;
}

double dynamic::getFadeValue (int mode, int output, int numOutputs, double x) noexcept
{
    const int n = juce::jmax (1, numOutputs);
    const double i = (double) output;

    // The triangle around output I's position, in the order of its terms.
    const auto tri = [&]
    {
        // This is 0 for one output, so lin and cosineTerm handle that count before they call tri.
        // With three outputs, output 1 gives 0.5 at x = 0.25 and 1 at x = 0.5.
        const double steps = (double) (n - 1);
        const double t = 1.0 - ((1.0 - i) / steps + x) * steps;
        return 1.0 - std::abs (t);
    };

    const auto lin = [&] { return n == 1 ? 1.0 - x : clampUnit (tri()); };

    const auto cosineTerm = [&]
    {
        if (n == 1)
            return 1.0 - x;

        // NaN stays NaN.
        return juce::jmax (tri(), 0.0);
    };

    switch (mode)
    {
        case Switch:
            // The upper limit keeps x = 1 on the last output: with four outputs the product 4
            // becomes 3.
            return juce::jmin (truncatedProduct (n, x), n - 1) == output ? 1.0 : 0.0;
        case Linear:
            return lin();
        case Overlap:
            // Both outputs are at full gain around the centre: for three outputs at x = 0.5 the
            // terms are 1.5 and 1.5, each limited to 1.
            if ((n == 2 || n == 3) && (output == 0 || output == 1))
                return clampUnit (output == 0 ? (double) n - (double) n * x : (double) n * x);

            return 0.0;
        case Squared:
        {
            const auto l = lin();
            return l * l;
        }
        case RMS:
            return std::sqrt (lin());
        case Cosine:
            return (std::sin (cosineTerm() * pi - halfPi) + 1.0) * 0.5;
        case CosineHalf:
            // Halfway between two neighbours each gets about 0.707, so their squares add up to 1;
            // Cosine gives 0.5 there.
            return std::sin (cosineTerm() * halfPi);
        case Harmonics:
            return x * (i + 1.0);
        case Threshold:
            // Outputs add up as x rises: with four outputs, x = 0.5 turns on outputs 0, 1 and 2.
            return x >= i / (double) n ? 1.0 : 0.0;
        default:
            return 0.0;
    }
}

double dynamic::getGain (int output, int numOutputs, double x) const noexcept
{
    if (! juce::isPositiveAndBelow (output, maxOutputs))
        return 0.0;

    return gainFunctions[output] (*this, numOutputs, x);
}

std::array<double, dynamic::numCurvePoints> dynamic::getCurveValues (int mode, int output, int numOutputs) noexcept
{
    std::array<double, numCurvePoints> values {};

    for (int k = 0; k < numCurvePoints; ++k)
        values[(size_t) k] = getFadeValue (mode, output, numOutputs, (double) k / (double) numCurvePoints);

    return values;
}

juce::Path dynamic::createCurvePath (int mode, int output, int numOutputs)
{
    juce::Path p;
    p.startNewSubPath (0.0f, 0.0f);

    const auto values = getCurveValues (mode, output, numOutputs);

    // Harmonics is not limited: its curves leave the 0 ... 1 band.
    for (int k = 0; k < numCurvePoints; ++k)
        p.lineTo ((float) k, (float) -values[(size_t) k]);

    // Returns to the zero line, so that the closed shape is the area between the curve and that
    // line.
    p.lineTo ((float) (numCurvePoints - 1), 0.0f);
    p.closeSubPath();
    return p;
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
    modeIndex = getModeNames().indexOf (value.toString());
}

} // namespace nodalis::faders

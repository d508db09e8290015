/*
 * Turns the current parameter values of four effects into drawings. Three views compute 100 points
 * in a local array and hand it to addCurve, while the reverb view adds ellipses straight to the
 * path. No audio state is read here, so a drawing depends on the parameters alone.
 */
#include "nodes/fx/FxEditors.h"

#include "core/compression/ValueTreeReader.h"
#include "nodes/fx/FxNodes.h"

#include <cmath>

namespace nodalis
{
namespace fx
{

namespace
{
constexpr int numPoints = 100;
}

std::array<float, 100> displaySine() noexcept
{
    std::array<float, 100> u {};

    for (int i = 0; i < numPoints; ++i)
        u[(size_t) i] = std::sin (6.2831855f * (float) i / (float) numPoints);

    return u;
}

void bitcrush_editor::rebuildPath (juce::Path& p)
{
    // A depth of 4 gives q = 2^1.6, about 3 steps per unit; 16 gives 2^6.4, about 84.
    const auto q = std::exp2 ((float) (getParameterValue (0) / 2.5));
    const auto e = 1.0f / q;
    const auto bipolar = getParameterValue (1) != 0.0;

    std::array<float, numPoints> y {};

    for (int i = 0; i < numPoints; ++i)
    {
        const auto v = detail::crush ((float) i / 100.0f - 50.0f, q, e, bipolar);
        y[(size_t) i] = std::isnormal (v) ? v : 0.0f;
    }

    addCurve (p, y.data(), numPoints);
}

void sampleandhold_editor::rebuildPath (juce::Path& p)
{
    const auto u = displaySine();
    const auto c = vantor::ValueTreeReader::clampToInt (std::trunc (getParameterValue (0) / 10.0), 0, 1 << 20, 0);

    std::array<float, numPoints> y {};
    int count = 0;
    float held = 0.0f;

    for (int i = 0; i < numPoints; ++i)
    {
        // With "Counter" at 64, c is 6: points 0 to 5 draw 0, point 6 takes the sine, and each
        // value spans 7 points. Below 10, c is 0 and the plain sine appears.
        if (count < c)
        {
            ++count;
        }
        else
        {
            count = 0;
            held = u[(size_t) i];
        }

        y[(size_t) i] = held;
    }

    addCurve (p, y.data(), numPoints);
}

void phase_delay_editor::rebuildPath (juce::Path& p)
{
    const auto u = displaySine();
    addCurve (secondPath, u.data(), numPoints);

    const auto f = getParameterValue (0);
    auto d = std::isfinite (f) ? juce::jlimit (0.0, 1.0, (f - 20.0) / 19980.0) : 0.0;
    // The exponent places 500 Hz at d = 0.5.
    d = std::pow (d, std::log (0.5) / std::log (480.0 / 19980.0));
    const auto k = (int) std::round (d * 49.0);

    std::array<float, numPoints> y {};

    // At 20 Hz k is 0 and the 50-point shift inverts the sine; at 20000 Hz the shift is 99, almost
    // a full period.
    for (int j = 0; j < numPoints; ++j)
        y[(size_t) j] = u[(size_t) ((k + j + 50) % numPoints)];

    addCurve (p, y.data(), numPoints);
}

void reverb_editor::rebuildPath (juce::Path& p)
{
    const auto a = getParameterValue (0), b = getParameterValue (1), c = getParameterValue (2);

    addExtentMarker (p);

    for (int i = 0; i < 8; ++i)
    {
        // With all three parameters at 0.5, i = 4 gives f = 0.5^1.5, about 0.354, so w is 0.354
        // and h 0.177.
        const auto f = std::pow (i * 0.125, a + 1.0);
        const auto w = (float) (f * b * 2.0), h = (float) (f * c);

        if (std::isfinite (w) && std::isfinite (h))
            p.addEllipse (0.5f - w / 2.0f, 0.5f - h / 2.0f, w, h);
    }
}

} // namespace fx
} // namespace nodalis

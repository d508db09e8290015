#pragma once

// Transforms and timing functions of style sheets.
//
// TransformParser reads a "transform" value (transform functions run
// together, "rotate(45deg)scale(2)") into elements and turns them into one
// juce::AffineTransform about the centre of the box being drawn. The axis
// variants act like their family head (scaleX(2) scales both axes);
// "matrix", the "none" element and unlisted names (also every name longer
// than 19 characters) have no effect. Only the first two arguments of a
// function are kept. Each argument is finite, but their product may not
// be: a composition that is not finite, or singular, is the identity.
//
// getTimingFunction reads "linear", "ease", "ease-in", "ease-out",
// "ease-in-out", steps(n[, jump term]) and cubic-bezier(x1, y1, x2, y2)
// into a function from progress to eased progress; any other text gives an
// empty function (the animator takes it as linear). A curve answers a
// finite value for every progress, whatever its control points.
//
// Threads: stateless; any thread but the audio thread (allocates).

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace vantor::simple_css
{

struct TransformParser
{
    enum class TransformTypes
    {
        none = 0, matrix, translate, translateX, translateY, translateZ,
        scale, scaleX, scaleY, scaleZ, rotate, rotateX, rotateY, rotateZ,
        skew, skewX, skewY, numTransformTypes
    };

    // Longer names are no transform names.
    static constexpr int maxNameLength = 19;

    struct TransformData
    {
        TransformData() = default;

        // The element of a type alone: its two default values, none read.
        explicit TransformData (TransformTypes t);

        static float getDefaultValue (TransformTypes t) noexcept;

        TransformTypes type = TransformTypes::none;
        float values[2] = { 0.0f, 0.0f };
        int numValues = 0;
    };

    static std::vector<TransformData> parse (const juce::String& text, juce::Rectangle<float> area, float fontSize);

    // The elements as a text parse reads back (plain numbers: pixels and
    // radians as stored); elements without a name are left out.
    static juce::String toString (const std::vector<TransformData>& list);

    // The elements composed about the centre; a composition that is not
    // usable (see isUsable) gives the identity, as an unreadable text does.
    static juce::AffineTransform getTransform (const std::vector<TransformData>& list, juce::Point<float> centre);

    // Whether a transform can be drawn and inverted: every entry and the
    // determinant a finite number, the determinant not 0 (JUCE refuses a
    // singular component transform), and the inverse finite too.
    static bool isUsable (const juce::AffineTransform& t) noexcept;
};

// The cubic Bezier timing curve through (0, 0), (x1, y1), (x2, y2), (1, 1).
struct BezierCurve
{
    BezierCurve (double x1, double y1, double x2, double y2);

    double operator() (double x) const;

    double ax, ay, bx, by, cx, cy;
    double epsilon = 0.00001;

private:
    double sampleX (double t) const noexcept { return ((ax * t + bx) * t + cx) * t; }
    double sampleY (double t) const noexcept { return ((ay * t + by) * t + cy) * t; }
    double sampleDerivativeX (double t) const noexcept { return (3.0 * ax * t + 2.0 * bx) * t + cx; }
    double solveX (double x) const;
};

using TimingFunction = std::function<double (double)>;

TimingFunction getTimingFunction (const juce::String& text);

} // namespace vantor::simple_css

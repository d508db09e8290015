/*
 * Turns the text of a transform into a list of functions with evaluated numbers, and that list
 * into text again or into one affine matrix; it also makes the easing curves of transitions.
 * TransformParser::parse reads the functions in order, and getTransform chains them and gives the
 * identity when isUsable refuses the result. getTimingFunction picks a step function, a straight
 * line or a BezierCurve. The curve is called with a progress x, for which solveX finds the curve
 * parameter and sampleY the eased value.
 */
#include "dialogs/css/parser/TransformParser.h"

#include "dialogs/css/parser/KeywordDataBase.h"
#include "dialogs/css/parser/PropertyValues.h"

#include <cmath>

namespace vantor::simple_css
{

TransformParser::TransformData::TransformData (TransformTypes t) : type (t)
{
    values[0] = values[1] = getDefaultValue (t);
}

float TransformParser::TransformData::getDefaultValue (TransformTypes t) noexcept
{
    switch (t)
    {
        case TransformTypes::scale:
        case TransformTypes::scaleX:
        case TransformTypes::scaleY:
        case TransformTypes::scaleZ:
        case TransformTypes::skew:
        case TransformTypes::skewX:
        case TransformTypes::skewY:
            return 1.0f;
        default:
            return 0.0f;
    }
}

// Reads "name(argument, argument)" again and again until the text is used up. An unknown name does
// not stop the reading: it adds an element of type none, which toString leaves out and
// getTransform passes over.
std::vector<TransformParser::TransformData> TransformParser::parse (const juce::String& text,
                                                                     juce::Rectangle<float> area, float fontSize)
{
    KeywordDataBase::Ptr keywords;
    const auto& names = keywords->getExpressionNames ("transform");

    // Code points, so that every step below is one look at the text.
    std::vector<juce::juce_wchar> chars;
    chars.reserve ((size_t) text.length());

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        chars.push_back (p.getAndAdvance());

    auto slice = [&] (int start, int end)
    {
        return end > start ? juce::String (juce::CharPointer_UTF32 (chars.data() + start), (size_t) (end - start))
                           : juce::String();
    };

    std::vector<TransformData> result;
    const int length = (int) chars.size();
    int pos = 0;

    while (pos < length)
    {
        int open = pos;

        while (open < length && chars[(size_t) open] != '(')
            ++open;

        auto type = TransformTypes::none;

        // Functions may stand apart ("rotate(45deg) scale(2)").
        auto nameStart = pos;

        while (nameStart < open && juce::CharacterFunctions::isWhitespace (chars[(size_t) nameStart]))
            ++nameStart;

        // A longer name is neither copied nor looked up, and the type stays none.
        if (open - nameStart <= maxNameLength)
        {
            const auto index = names.indexOf (slice (nameStart, open));

            // The position in the name list is cast to the type, so the list and TransformTypes
            // must keep the same order. Index 0 is none, and -1 means not found.
            if (index > 0 && index < (int) TransformTypes::numTransformTypes)
                type = (TransformTypes) index;
        }

        TransformData element (type);
        pos = open + 1;

        // Relies on the enum order: the types up to translateZ are measured against the given
        // area, the later ones against a 1 by 1 area.
        const auto isBoxRelative = (int) type <= (int) TransformTypes::translateZ;
        ExpressionParser::Context context;
        context.fullArea = isBoxRelative ? area : juce::Rectangle<float> (0.0f, 0.0f, 1.0f, 1.0f);
        context.defaultFontSize = fontSize;

        int argumentIndex = 0;

        // Each argument runs to the next "," or ")" outside its own parentheses.
        while (pos < length)
        {
            int depth = 0;
            int end = pos;

            // Commas inside inner parentheses do not split: "translate(max(1px, 2px), 3px)" gives
            // "max(1px, 2px)" and "3px".
            for (; end < length; ++end)
            {
                const auto c = chars[(size_t) end];

                if (c == '(')
                    ++depth;
                else if (c == ')' && depth > 0)
                    --depth;
                else if ((c == ',' || c == ')') && depth == 0)
                    break;
            }

            // Further arguments are stepped over without being evaluated, so that pos still
            // arrives behind the closing parenthesis.
            if (argumentIndex < 2)
            {
                context.useWidth = argumentIndex == 0;
                element.values[argumentIndex] = parseNumberOrExpression (slice (pos, end).trim(), context);
            }

            ++argumentIndex;
            pos = end + 1;

            // A function that is never closed ends with the text. pos may then be length + 1,
            // which both loops treat as the end.
            if (end >= length || chars[(size_t) end] == ')')
                break;
        }

        element.numValues = juce::jmin (2, argumentIndex);
        result.push_back (element);
    }

    return result;
}

// Writes the evaluated numbers, so units and expressions of the source text do not come back.
juce::String TransformParser::toString (const std::vector<TransformData>& list)
{
    KeywordDataBase::Ptr keywords;
    const auto& names = keywords->getExpressionNames ("transform");
    juce::StringArray parts;

    for (auto& e : list)
    {
        const auto index = (int) e.type;

        if (index <= 0 || index >= (int) TransformTypes::numTransformTypes || index >= names.size())
            continue;

        auto text = names[index] + "(" + juce::String (e.values[0]);

        if (e.numValues == 2)
            text << ", " << juce::String (e.values[1]);

        parts.add (text + ")");
    }

    return parts.joinIntoString (" ");
}

// Applies the functions in list order, each after the ones before it, and moves the centre to the
// origin for the time between. With centre (50, 50) and scale(2) the point (60, 50) becomes (10,
// 0), then (20, 0), then (70, 50), while the centre stays in place.
juce::AffineTransform TransformParser::getTransform (const std::vector<TransformData>& list, juce::Point<float> centre)
{
    juce::AffineTransform t;
    const bool aroundCentre = centre != juce::Point<float>();

    if (aroundCentre)
        t = juce::AffineTransform::translation (-centre.x, -centre.y);

    for (auto& e : list)
    {
        const auto a = e.values[0];
        // A single argument serves for both axes: scale(2) becomes scaled (2, 2).
        const auto b = e.numValues == 2 ? e.values[1] : e.values[0];

        switch (e.type)
        {
            case TransformTypes::translate:
            case TransformTypes::translateX:
            case TransformTypes::translateY:
            case TransformTypes::translateZ:
                t = t.translated (a, b);
                break;

            case TransformTypes::scale:
            case TransformTypes::scaleX:
            case TransformTypes::scaleY:
            case TransformTypes::scaleZ:
                t = t.scaled (a, b);
                break;

            case TransformTypes::rotate:
            case TransformTypes::rotateX:
            case TransformTypes::rotateY:
            case TransformTypes::rotateZ:
                // JUCE takes this angle in radians.
                t = t.rotated (a);
                break;

            case TransformTypes::skew:
            case TransformTypes::skewX:
            case TransformTypes::skewY:
                t = t.followedBy (juce::AffineTransform::shear (a, b));
                break;

            case TransformTypes::none:
            case TransformTypes::matrix:
            case TransformTypes::numTransformTypes:
            default:
                break;
        }
    }

    if (aroundCentre)
        t = t.translated (centre.x, centre.y);

    // scale(0) has the determinant 0, for instance, and so yields the identity.
    return isUsable (t) ? t : juce::AffineTransform();
}

bool TransformParser::isUsable (const juce::AffineTransform& t) noexcept
{
    const float entries[] = { t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12 };

    for (auto v : entries)
        if (! std::isfinite (v))
            return false;

    // As JUCE computes it (in floats, where a product of finite entries may
    // overflow or vanish).
    const auto determinant = t.getDeterminant();

    // Two scales of 1e-30 are finite and not zero, yet their product 1e-60 is 0 as a float, so the
    // matrix is refused.
    if (! std::isfinite (determinant) || determinant == 0.0f)
        return false;

    // The inverse maps back what was drawn (a component's mouse positions).
    const auto inverse = t.inverted();
    const float inverseEntries[] = { inverse.mat00, inverse.mat01, inverse.mat02, inverse.mat10, inverse.mat11, inverse.mat12 };

    // Finite entries can still have an inverse that overflows: an offset of 1e30 with a scale of
    // 1e-10 needs 1e40, beyond the range of a float.
    for (auto v : inverseEntries)
        if (! std::isfinite (v))
            return false;

    return true;
}

// Works out the coefficients of a cubic that runs from (0, 0) to (1, 1), which is why a, b and c
// add up to 1 on each axis. For (0.25, 0.1, 0.25, 1.0) they are cx = 0.75, bx = -0.75, ax = 1 and
// cy = 0.3, by = 2.4, ay = -1.7.
BezierCurve::BezierCurve (double x1, double y1, double x2, double y2)
{
    cx = 3.0 * x1;
    bx = 3.0 * (x2 - x1) - cx;
    ax = 1.0 - cx - bx;
    cy = 3.0 * y1;
    by = 3.0 * (y2 - y1) - cy;
    ay = 1.0 - cy - by;
}

// Finds the t whose x is the given one: up to eight Newton steps from t = x, which is close for
// gentle curves, then halving of the interval 0 to 1 if those do not settle.
double BezierCurve::solveX (double x) const
{
    double t = x;

    for (int i = 0; i < 8; ++i)
    {
        const auto error = sampleX (t) - x;

        if (std::abs (error) < epsilon)
            return t;

        const auto derivative = sampleDerivativeX (t);

        // On a flat stretch the division below would throw t far away, so the halving takes over.
        if (std::abs (derivative) < epsilon)
            break;

        t -= error / derivative;

        if (! std::isfinite (t))
            break;
    }

    if (x < 0.0)
        return 0.0;

    if (x > 1.0)
        return 1.0;

    // The curve's x is 0 at t = 0 and 1 at t = 1, so the wanted x, now known to lie between them,
    // is enclosed from the start.
    double t0 = 0.0, t1 = 1.0;
    t = x;

    // A curve whose x runs back on itself may never come within epsilon:
    // after the halvings a double can hold, t stays where it is.
    for (int i = 0; i < 100 && t0 < t1; ++i)
    {
        const auto value = sampleX (t);

        if (std::abs (value - x) < epsilon)
            break;

        if (x > value)
            t0 = t;
        else
            t1 = t;

        t = (t1 - t0) / 2.0 + t0;
    }

    return t;
}

double BezierCurve::operator() (double x) const
{
    const auto y = sampleY (solveX (x));
    // If the curve has no finite value here, progress falls back to linear.
    return std::isfinite (y) ? y : x;
}

// The result is an empty function for a text that is not understood, so a caller has to test it
// before calling it.
TimingFunction getTimingFunction (const juce::String& text)
{
    auto argumentsOf = [&] { return getFunctionArguments (text); };

    if (text.startsWith ("steps"))
    {
        const auto parts = argumentsOf();
        const auto n = readLeadingInteger (parts[0]);

        // A count of 0 or less would make the division meaningless; it falls through to the empty
        // result.
        if (n > 0)
        {
            const auto term = parts[1];
            const auto steps = (double) n;

            // With four steps and x = 0.7, steps * x is 2.8: a start term gives 3 / 4 = 0.75, an
            // end term 2 / 4 = 0.5, and another word rounds to 0.75.
            if (term == "jump-start" || term == "start")
                return [steps] (double x) { return std::ceil (steps * x) / steps; };

            if (term == "jump-end" || term == "end")
                return [steps] (double x) { return std::floor (steps * x) / steps; };

            return [steps] (double x) { return std::round (steps * x) / steps; };
        }
    }
    else if (text.startsWith ("cubic-bezier"))
    {
        const auto parts = argumentsOf();

        // Any other number of arguments matches none of the keywords below and ends in the empty
        // result.
        if (parts.size() == 4)
        {
            double v[4];

            for (int i = 0; i < 4; ++i)
            {
                v[i] = readLeadingNumber (parts[i]);

                // Replaces infinities, NaN and denormal numbers, which would otherwise spread into
                // the coefficients.
                if (! std::isnormal (v[i]))
                    v[i] = 0.0;
            }

            return BezierCurve (v[0], v[1], v[2], v[3]);
        }
    }

    if (text == "linear")
        return [] (double x) { return x; };

    if (text == "ease")
        return BezierCurve (0.25, 0.1, 0.25, 1.0);

    if (text == "ease-in")
        return BezierCurve (0.42, 0.0, 1.0, 1.0);

    if (text == "ease-out")
        return BezierCurve (0.0, 0.0, 0.58, 1.0);

    if (text == "ease-in-out")
        return BezierCurve (0.42, 0.0, 0.58, 1.0);

    return {};
}

} // namespace vantor::simple_css

/*
 * Checks how transform texts become affine transforms and how timing texts become curves. A
 * transform text runs through TransformParser::parse, which gives a list of elements, and then
 * getTransform, which folds that list into one matrix about a given centre. The tests look at
 * either end: mapped points and matrix entries, or the elements themselves. Timing texts go
 * through getTimingFunction, which answers null for a text it cannot read and otherwise something
 * to call with a progress. The tests share no state, so their order is free.
 */
#include "dialogs/css/parser/TransformParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantor::simple_css
{
namespace
{

using Types = TransformParser::TransformTypes;

// The area is used twice: parse resolves percentages against it, and getTransform gets its centre
// as the fixed point of scales, rotations and skews.
juce::Point<float> apply (const juce::String& text, juce::Point<float> p,
                          juce::Rectangle<float> area = { 0.0f, 0.0f, 100.0f, 100.0f })
{
    const auto list = TransformParser::parse (text, area, 16.0f);
    return p.transformedBy (TransformParser::getTransform (list, area.getCentre()));
}

TEST (TransformParser, TransformsAboutTheCentre)
{
    struct Case
    {
        const char* text;
        // Both are box coordinates, not offsets from the centre: scale(2) doubles the offset (10,
        // 20) of (60, 70) to (20, 40), which lands on (70, 90).
        juce::Point<float> from, to;
    };

    // Centre (50, 50) on the box (0, 0, 100, 100).
    const std::vector<Case> cases {
        { "translate(10px, 20px)", { 0, 0 }, { 10, 20 } },
        { "translateX(10px)", { 0, 0 }, { 10, 10 } },
        { "rotate(90deg)", { 100, 50 }, { 50, 100 } },
        { "scale(2)", { 60, 70 }, { 70, 90 } },
        { "scale(2, 3)", { 60, 70 }, { 70, 110 } },
        { "scaleX(2)", { 60, 70 }, { 70, 90 } },
        { "scale(50%)", { 70, 70 }, { 60, 60 } },
        { "skewX(0.5)", { 50, 60 }, { 55, 60 } },
        { "rotate(90deg)scale(2)", { 60, 50 }, { 50, 70 } },
        { "rotate(90deg) scale(2)", { 60, 50 }, { 50, 70 } },
        { "scale(2)translate(10px, 0)", { 50, 50 }, { 60, 50 } },
        { "translate(calc(50% - 40px), 1px)", { 0, 0 }, { 10, 1 } },
        { "foo(3)", { 20, 30 }, { 20, 30 } },
        { "matrix(1, 2, 3, 4, 5, 6)", { 20, 30 }, { 20, 30 } },
        { "none", { 20, 30 }, { 20, 30 } },
        { "", { 20, 30 }, { 20, 30 } },
    };

    // Two rows pin less obvious rules. In "scale(2)translate(10px, 0)" the translation is not
    // scaled: the centre stays put under the scale and then moves by 10 to (60, 50), not to (70,
    // 50). A bare skew number is a shear factor, not an angle: 10 below the centre, skewX(0.5)
    // shifts x by 5.
    for (auto& c : cases)
    {
        const auto p = apply (c.text, c.from);
        EXPECT_NEAR (p.x, c.to.x, 1e-4f) << c.text;
        EXPECT_NEAR (p.y, c.to.y, 1e-4f) << c.text;
    }

    // Percentages of a translation refer to the box: the first to its width.
    const auto moved = apply ("translate(50%, 10%)", { 0, 0 }, { 0.0f, 0.0f, 200.0f, 50.0f });
    // 50% of the width 200 is 100, and 10% of the height 50 is 5; a box with unequal sides shows a
    // mix-up of the two.
    EXPECT_FLOAT_EQ (moved.x, 100.0f);
    EXPECT_FLOAT_EQ (moved.y, 5.0f);
}

TEST (TransformParser, ACompositionAtTheLimitsIsFiniteOrTheIdentity)
{
    // Each argument is bounded, their product is not: a composition that is
    // not finite or cannot be inverted draws untransformed, as an unreadable
    // text does. Box 200 x 100, centre (100, 50).
    struct Case
    {
        const char* text;
        // True where the result has to be the fallback, false where extreme but workable values
        // must survive.
        bool identity;
    };

    const juce::Rectangle<float> box { 0.0f, 0.0f, 200.0f, 100.0f };

    // Scaling about the centre adds the translation c - s * c: for 1e37 that is 100 - 1e39, past
    // the float limit of about 3.4e38. At the small end, 1e-30 squared is 1e-60, which a float
    // rounds to 0, while 1e-10 still leaves a determinant of 1e-20. The pair with 1e-20 and 1e20
    // has a nonzero determinant, but its inverse would need an x scale of 1e40.
    for (const auto& c : { Case { "scale(1e37)", true },                          // -inf translation terms
                           Case { "scale(1e38, 1e38) scale(1e38)", true },
                           Case { "scale(1e19) scale(1e20)", true },                // a determinant beyond the floats
                           Case { "translate(2e38px, 0) translate(2e38px, 0)", true },
                           Case { "scale(0)", true },                              // singular
                           Case { "scale(1e-30)", true },                          // a determinant that vanishes
                           Case { "scale(1e-20, 1e20) scale(1e-20, 1)", true },
                           Case { "skew(1, 1)", true },
                           Case { "scale(1e10)", false },
                           Case { "scale(1e-10)", false },
                           Case { "rotate(1e30deg)", false },
                           Case { "translate(1e30px, -1e30px)", false },
                           Case { "rotate(45deg) scale(3, 0.5)", false } })
    {
        const auto t = TransformParser::getTransform (TransformParser::parse (c.text, box, 16.0f), box.getCentre());

        for (auto v : { t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12 })
            EXPECT_TRUE (std::isfinite (v)) << c.text;

        EXPECT_EQ (t.isIdentity(), c.identity) << c.text;
        // The fallback has to pass this check too, so it runs for both kinds of case.
        EXPECT_TRUE (TransformParser::isUsable (t)) << c.text;

        const auto inverse = t.inverted();

        for (auto v : { inverse.mat00, inverse.mat01, inverse.mat02, inverse.mat10, inverse.mat11, inverse.mat12 })
            EXPECT_TRUE (std::isfinite (v)) << c.text;
    }

    // Built by hand, because getTransform replaces such matrices and so cannot deliver one to
    // test.
    EXPECT_FALSE (TransformParser::isUsable (juce::AffineTransform::scale (std::numeric_limits<float>::quiet_NaN())));
    EXPECT_FALSE (TransformParser::isUsable (juce::AffineTransform::translation (std::numeric_limits<float>::infinity(), 0.0f)));
}

TEST (TransformParser, ElementsInTheirOrder)
{
    // No argument here is a percentage, so an empty area is enough.
    const auto list = TransformParser::parse ("rotate(45deg)scale(2)skew(1, 2, 3)scaleY", {}, 16.0f);
    // Fatal on failure, since the lines below index the list.
    ASSERT_EQ (list.size(), 4u);
    EXPECT_EQ (list[0].type, Types::rotate);
    // Angles are kept in radians: 45 degrees is pi / 4.
    EXPECT_NEAR (list[0].values[0], 0.7853982f, 1e-6f);
    EXPECT_EQ (list[0].numValues, 1);
    EXPECT_EQ (list[1].type, Types::scale);
    EXPECT_EQ (list[2].type, Types::skew);
    EXPECT_EQ (list[2].numValues, 2) << "only two arguments are kept";
    EXPECT_FLOAT_EQ (list[2].values[1], 2.0f);
    EXPECT_EQ (list[3].type, Types::scaleY);
    // A name without parentheses still makes an element; a count of 0 tells its default values
    // from given ones.
    EXPECT_EQ (list[3].numValues, 0);
    EXPECT_FLOAT_EQ (list[3].values[0], 1.0f) << "a scale's default";

    // Names past the nineteen characters of a transform name are no names;
    // long arguments read as any other.
    const auto longName = juce::String::repeatedString ("r", 40) + "(3)";
    const auto named = TransformParser::parse (longName, {}, 16.0f);
    ASSERT_EQ (named.size(), 1u);
    // An unknown name keeps its place in the list as an element of type none instead of being
    // dropped.
    EXPECT_EQ (named[0].type, Types::none);

    const auto longArgument = TransformParser::parse ("translate(0000000000000000000000000000012px)", {}, 16.0f);
    ASSERT_EQ (longArgument.size(), 1u);
    EXPECT_FLOAT_EQ (longArgument[0].values[0], 12.0f);

    // Broken brackets must neither hang the parser nor give an empty list.
    for (auto* text : { "rotate(", "rotate(1", ")(", "((((", ",,,)" })
        EXPECT_FALSE (TransformParser::parse (text, {}, 16.0f).empty()) << text;

    // One walk over a long text (a copy of the rest per function would be
    // quadratic).
    const auto many = TransformParser::parse (juce::String::repeatedString ("scale(1, 1)translateX(0px)", 20000),
                                              {}, 16.0f);
    // Two functions in each of 20000 repeats.
    EXPECT_EQ (many.size(), 40000u);

    const TransformParser::TransformData skewDefault (Types::skewX);
    EXPECT_FLOAT_EQ (skewDefault.values[1], 1.0f);
    EXPECT_EQ (skewDefault.numValues, 0);
    EXPECT_FLOAT_EQ (TransformParser::TransformData (Types::translate).values[0], 0.0f);
}

TEST (TimingFunction, NamesStepsAndCurves)
{
    struct Case
    {
        const char* text;
        // The progress put in and the value expected back.
        double x, y;
    };

    const std::vector<Case> cases {
        { "steps(4)", 0.3, 0.25 },
        { "steps(4)", 0.4, 0.5 },
        { "steps(4, jump-start)", 0.3, 0.5 },
        { "steps(4, start)", 0.3, 0.5 },
        { "steps(4, end)", 0.3, 0.25 },
        { "steps(4, jump-end)", 0.3, 0.25 },
        { "steps(2, jump-none)", 0.25, 0.5 },
        { "ease", 0.5, 0.8024 },
        { "linear", 0.5, 0.5 },
        { "ease-in", 0.0, 0.0 },
        { "ease-out", 1.0, 1.0 },
        { "ease-in-out", 0.5, 0.5 },
        { "cubic-bezier(0, 0, 1, 1)", 0.3, 0.3 },
    };

    for (auto& c : cases)
    {
        const auto f = getTimingFunction (c.text);
        // Fatal, because a null result must not be called below.
        ASSERT_TRUE (f != nullptr) << c.text;
        EXPECT_NEAR (f (c.x), c.y, 1e-4) << c.text << " at " << c.x;
    }

    // Rejected are step counts below one, a missing argument list, three curve points instead of
    // four, unknown names and a name in the wrong case.
    for (auto* none : { "steps(0)", "steps(-2)", "steps", "cubic-bezier(0.1, 0.2, 0.3)", "bounce", "", "Ease" })
        EXPECT_TRUE (getTimingFunction (none) == nullptr) << none;

    const auto easeIn = getTimingFunction ("ease-in");
    EXPECT_LT (easeIn (0.25), 0.25) << "starts slowly";
}

TEST (TimingFunction, CurvesAnswerFiniteValuesWhateverTheirPoints)
{
    // With x points outside 0 to 1 a curve can run backwards in x, so one x may have several
    // solutions or a flat slope; a NaN point spoils every comparison it enters. Either could upset
    // a search for the curve parameter.
    const std::vector<BezierCurve> curves {
        BezierCurve (2.0, 0.0, -1.0, 1.0),
        BezierCurve (-3.0, 5.0, 4.0, -2.0),
        BezierCurve (1e6, 1.0, -1e6, 0.0),
        BezierCurve (0.5, std::nan (""), 0.5, 1.0),
        BezierCurve (std::nan (""), 0.0, 1.0, 1.0),
    };

    // 101 samples, both ends included.
    for (size_t c = 0; c < curves.size(); ++c)
        for (int i = 0; i <= 100; ++i)
            EXPECT_TRUE (std::isfinite (curves[c] (i / 100.0))) << "curve " << c << " at " << i / 100.0;

    // Points that are no usable numbers still give a function, not null: 1e999 is beyond the
    // largest double, about 1.8e308.
    const auto nanText = getTimingFunction ("cubic-bezier(nan, 0, 1e999, 1)");
    ASSERT_TRUE (nanText != nullptr);

    for (int i = 0; i <= 10; ++i)
        EXPECT_TRUE (std::isfinite (nanText (i / 10.0)));
}

} // namespace
} // namespace vantor::simple_css

/*
 * Checks how a ParameterRange maps values to positions in 0..1 and back, and how it is read from
 * and written to value trees, JSON and script objects. Most tests run a table of inputs with the
 * expected bounds, interval, skew and inversion, and name the row with SCOPED_TRACE when it fails.
 * Trees are corrected more strictly on reading than script objects, so the two have separate
 * tables. The last test turns to ParameterData, which declares a parameter with such a range in
 * float fields.
 */
#include "nodes/core/ParameterRange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

using nodalis::ParameterData;
using nodalis::ParameterRange;
using Scheme = ParameterRange::RangeIdentifier;

namespace
{
// The defaults give a linear range without steps. Inversion is a separate field and is set after
// construction.
ParameterRange makeRange (double start, double end, double interval = 0.0, double skew = 1.0, bool inverted = false)
{
    ParameterRange r (start, end, interval, skew);
    r.inverted = inverted;
    return r;
}

// The null argument is the undo manager: these changes need no undo history.
juce::ValueTree treeWith (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree t ("Range");

    for (const auto& [id, value] : properties)
        t.setProperty (id, value, nullptr);

    return t;
}
} // namespace

// Inversion mirrors the position, so 0.25 becomes 0.75. An interval cuts down to the step below:
// 3.7 becomes 3 and gives 0.3. Skew is a power on the position: 5 of 0..10 is 0.5, and with skew 2
// it becomes 0.25, whose square root leads back to 5.
TEST (ParameterRange, ConversionsFollowIntervalSkewInversionAndPassThrough)
{
    struct Case
    {
        const char* name;
        ParameterRange range;
        bool passThrough;
        double value;
        bool applyInversion;
        double normalised;     // convertTo0to1 (value)
        double backFrom;       // convertFrom0to1 (backFrom) ...
        double back;           // ... gives back
    };

    // 0.01 has no exact double, so the row with 50 asks that cutting down does not drop a whole
    // step to 49.99. In the pass-through row 7.5 comes back unchanged both ways, although the
    // range has an interval and a skew.
    const Case cases[] = {
        { "inverted, applied",        makeRange (0, 1, 0, 1, true), false, 0.25, true,  0.75, 0.75, 0.25 },
        { "inverted, centre",         makeRange (0, 1, 0, 1, true), false, 0.5,  true,  0.5,  0.5,  0.5 },
        { "inverted, not applied",    makeRange (0, 1, 0, 1, true), false, 0.25, false, 0.25, 0.25, 0.25 },
        { "interval cuts down",       makeRange (0, 10, 1),          false, 3.7,  true,  0.3,  0.37, 3.0 },
        { "skew ignores the interval", makeRange (0, 10, 1, 2),      false, 5.0,  true,  0.25, 0.25, 5.0 },
        { "multiple of an inexact interval", makeRange (0, 100, 0.01), false, 50.0, true, 0.5, 0.5, 50.0 },
        { "pass-through",             makeRange (0, 10, 1, 2),      true,  7.5,  true,  7.5,  7.5,  7.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A copy, because the table is const and the flag has to be set for each row, whatever the
        // constructor left in it.
        auto r = c.range;
        r.passThrough = c.passThrough;
        EXPECT_NEAR (r.convertTo0to1 (c.value, c.applyInversion), c.normalised, 1e-12);
        EXPECT_NEAR (r.convertFrom0to1 (c.backFrom, c.applyInversion), c.back, 1e-12);
    }

    // A linear 0..1 range without steps gives back the value itself. The same range inverted does
    // not, as 0.25 would become 0.75.
    ParameterRange identity;
    EXPECT_TRUE (identity.checkIfIdentity());
    EXPECT_TRUE (identity.passThrough);
    EXPECT_FALSE (makeRange (0, 1, 0, 1, true).isIdentity());
}

// Bounds stored backwards, 5 and 1, are read as 1..5 with the inverted flag under the nodalis
// scheme. The ScriptComponent scheme keeps 10..0 as it is and sets no flag.
TEST (ParameterRange, StoredTreesAreCheckedAndLimited)
{
    struct Case
    {
        const char* name;
        juce::ValueTree tree;
        Scheme scheme;
        double start, end, interval, skew;
        bool inverted;
    };

    const auto inf = std::numeric_limits<double>::infinity();
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    // A middle position becomes a skew by log (0.5) / log (position). 25 of 0..100 is at 0.25 and
    // gives 0.5. In the range 10..0 the value 2.5 is at 0.75 and gives about 2.41. A middle at or
    // outside the bounds leaves the skew at 1. "1e999" is too large for a double, so it counts as
    // missing and the end falls back to 1.
    const Case cases[] = {
        { "backwards reads inverted", treeWith ({ { "MinValue", 5 }, { "MaxValue", 1 } }), Scheme::nodalis, 1, 5, 0, 1, true },
        { "equal bounds widen",       treeWith ({ { "MinValue", 2 }, { "MaxValue", 2 } }), Scheme::nodalis, 2, 2.01, 0, 1, false },
        { "step size limited",        treeWith ({ { "MinValue", 0 }, { "MaxValue", 100 }, { "StepSize", 10 } }), Scheme::nodalis, 0, 100, 1, 1, false },
        { "skew 0 raised",            treeWith ({ { "SkewFactor", 0 } }), Scheme::nodalis, 0, 1, 0, 0.001, false },
        { "skew 500 lowered",         treeWith ({ { "SkewFactor", 500 } }), Scheme::nodalis, 0, 1, 0, 100, false },
        { "missing is 0..1",          treeWith ({}), Scheme::nodalis, 0, 1, 0, 1, false },
        { "non-finite counts missing", treeWith ({ { "MinValue", nan }, { "MaxValue", inf }, { "SkewFactor", nan } }), Scheme::nodalis, 0, 1, 0, 1, false },
        { "texts by their number",    treeWith ({ { "MinValue", "-3 dB" }, { "MaxValue", "1e999" } }), Scheme::nodalis, -3, 1, 0, 1, false },
        { "middle position",          treeWith ({ { "min", 0 }, { "max", 100 }, { "middlePosition", 25 } }), Scheme::ScriptComponent, 0, 100, 0, 0.5, false },
        { "middle at the start",      treeWith ({ { "min", 0 }, { "max", 100 }, { "middlePosition", 0 } }), Scheme::ScriptComponent, 0, 100, 0, 1, false },
        { "middle at the end",        treeWith ({ { "min", 0 }, { "max", 100 }, { "middlePosition", 100 } }), Scheme::ScriptComponent, 0, 100, 0, 1, false },
        { "middle outside",           treeWith ({ { "min", 0 }, { "max", 100 }, { "middlePosition", -40 } }), Scheme::ScriptComponent, 0, 100, 0, 1, false },
        { "middle of a reversed range", treeWith ({ { "min", 10 }, { "max", 0 }, { "middlePosition", 2.5 } }), Scheme::ScriptComponent, 10, 0, 0, std::log (0.5) / std::log (0.75), false },
        { "automation inverted",      treeWith ({ { "Start", 2 }, { "End", 4 }, { "Inverted", true } }), Scheme::MidiAutomation, 2, 4, 0, 1, true },
        { "full range",               treeWith ({ { "FullStart", -1 }, { "FullEnd", 1 }, { "Skew", 3 } }), Scheme::MidiAutomationFull, -1, 1, 0, 3, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = ParameterRange::fromValueTree (c.tree, c.scheme);
        EXPECT_DOUBLE_EQ (r.rng.start, c.start);
        // The end and the skew are compared with a tolerance, as they can come from a sum (2 +
        // 0.01) or from logarithms. The start is compared as an exact double.
        EXPECT_NEAR (r.rng.end, c.end, 1e-12);
        EXPECT_DOUBLE_EQ (r.rng.interval, c.interval);
        EXPECT_NEAR (r.rng.skew, c.skew, 1e-9);
        EXPECT_EQ (r.inverted, c.inverted);
    }

    // A range read backwards is written back as it was stored.
    auto stored = treeWith ({ { "MinValue", 5 }, { "MaxValue", 1 } });
    juce::ValueTree written ("Range");
    // In memory the range is 1..5 and inverted. Writing swaps the bounds back to 5 and 1, so their
    // order alone carries the inversion and no "Inverted" property is needed.
    ParameterRange::storeInValueTree (written, ParameterRange::fromValueTree (stored));
    EXPECT_EQ ((double) written["MinValue"], 5.0);
    EXPECT_EQ ((double) written["MaxValue"], 1.0);
    EXPECT_FALSE (written.hasProperty ("Inverted"));
    EXPECT_TRUE (ParameterRange::isInvertedInTree (written));
}

// The forms are tried in a fixed order: MinValue and MaxValue, then min and max, then Start and
// End. The first one found decides, and names of the other forms are ignored.
TEST (ParameterRange, ScriptObjectsAreReadByTheirFirstForm)
{
    auto object = [] (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        // The var returned below holds a counted reference to the object, so nothing here has to
        // delete it.
        auto* o = new juce::DynamicObject();

        for (const auto& [id, value] : properties)
            o->setProperty (id, value);

        return juce::var (o);
    };

    struct Case
    {
        const char* name;
        juce::var value;
        double start, end, interval, skew;
        bool inverted;
    };

    const auto inf = std::numeric_limits<double>::infinity();
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // Half the largest double, so that the span from -limit to limit is at most the largest double
    // and does not overflow. 1e308 lies above it and is cut to it.
    const auto limit = std::numeric_limits<double>::max() / 2.0;

    // Unlike a stored tree, a script object keeps a step of 10 on 0..100, equal bounds, and bounds
    // given backwards, without an inverted flag. A skew of 0 is still raised to 0.001. With only
    // Start 1 given, the end takes its default of 1, so the range is 1..1. In the automation form
    // the step comes from "StepSize" and not from "Interval".
    const Case cases[] = {
        { "module form", object ({ { "MinValue", -12 }, { "MaxValue", 12 }, { "StepSize", 0.5 }, { "SkewFactor", 2 } }), -12, 12, 0.5, 2, false },
        { "module form, step size kept", object ({ { "MaxValue", 100 }, { "StepSize", 10 } }), 0, 100, 10, 1, false },
        { "module form, backwards kept", object ({ { "MinValue", 5 }, { "MaxValue", 1 } }), 5, 1, 0, 1, false },
        { "module form, skew limited", object ({ { "MaxValue", 1 }, { "SkewFactor", 0 } }), 0, 1, 0, 0.001, false },
        { "component form", object ({ { "min", 0 }, { "max", 100 }, { "stepSize", 5 }, { "middlePosition", 25 } }), 0, 100, 5, 0.5, false },
        { "component form reads no skew", object ({ { "max", 10 }, { "SkewFactor", 3 }, { "Skew", 3 } }), 0, 10, 0, 1, false },
        { "component form, middle outside", object ({ { "max", 10 }, { "middlePosition", 50 } }), 0, 10, 0, 1, false },
        { "automation form", object ({ { "Start", 2 }, { "End", 4 }, { "StepSize", 0.25 }, { "Skew", 3 }, { "Interval", 1 } }), 2, 4, 0.25, 3, false },
        { "equal bounds kept", object ({ { "min", 3 }, { "max", 3 } }), 3, 3, 0, 1, false },
        { "module form comes first", object ({ { "MaxValue", 8 }, { "max", 50 }, { "Start", 4 } }), 0, 8, 0, 1, false },
        { "then the component form", object ({ { "max", 50 }, { "Start", 4 }, { "End", 9 } }), 0, 50, 0, 1, false },
        { "inverted in any form", object ({ { "Inverted", true }, { "Start", 1 } }), 1, 1, 0, 1, true },
        { "inverted alone", object ({ { "Inverted", "true" } }), 0, 1, 0, 1, true },
        { "no form", object ({ { "minimum", 4 }, { "maximum", 8 } }), 0, 1, 0, 1, false },
        { "non-finite counts missing", object ({ { "min", nan }, { "max", inf }, { "stepSize", -inf }, { "middlePosition", nan } }), 0, 1, 0, 1, false },
        { "texts by their number", object ({ { "MinValue", "-6 dB" }, { "MaxValue", "6 dB" } }), -6, 6, 0, 1, false },
        { "huge bounds limited", object ({ { "min", -1e308 }, { "max", 1e308 } }), -limit, limit, 0, 1, false },
        { "no object", juce::var (4), 0, 1, 0, 1, false },
        { "an array", juce::var (juce::Array<juce::var> { 1, 2 }), 0, 1, 0, 1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = ParameterRange::fromScriptValue (c.value);
        EXPECT_DOUBLE_EQ (r.rng.start, c.start);
        EXPECT_DOUBLE_EQ (r.rng.end, c.end);
        EXPECT_DOUBLE_EQ (r.rng.interval, c.interval);
        EXPECT_NEAR (r.rng.skew, c.skew, 1e-9);
        EXPECT_EQ (r.inverted, c.inverted);
        // This holds for the plain 0..1 rows as well: reading a script value does not turn
        // pass-through on.
        EXPECT_FALSE (r.passThrough);
    }
}

// 1e308 minus -1e308 is 2e308, which no double can hold. Near 1e20 neighbouring doubles are 16384
// apart, so adding 0.01 gives the same number again.
TEST (ParameterRange, HugeStoredBoundsStillConvertToFiniteValues)
{
    // Finite but huge bounds: a span that overflows, and equal bounds where
    // adding 0.01 changes nothing.
    const std::pair<const char*, juce::ValueTree> cases[] = {
        { "span beyond the double range", treeWith ({ { "MinValue", -1e308 }, { "MaxValue", 1e308 } }) },
        { "equal large bounds",           treeWith ({ { "MinValue", 1e20 }, { "MaxValue", 1e20 } }) },
        { "equal largest bounds",         treeWith ({ { "MinValue", 1.7e308 }, { "MaxValue", 1.7e308 } }) },
    };

    for (const auto& [name, tree] : cases)
    {
        SCOPED_TRACE (name);
        const auto r = ParameterRange::fromValueTree (tree);
        // Strictly less: with a span of zero or infinity the divisions in the conversions could
        // give NaN.
        EXPECT_LT (r.rng.start, r.rng.end);

        for (const auto p : { 0.0, 0.5, 1.0 })
        {
            const auto v = r.convertFrom0to1 (p, false);
            EXPECT_TRUE (std::isfinite (v)) << p;
            EXPECT_TRUE (std::isfinite (r.convertTo0to1 (v, false))) << p;
        }

        // The declaration's float fields keep a span as well.
        auto parameterTree = tree.createCopy();
        parameterTree.setProperty ("ID", "Gain", nullptr);
        // Floats are coarser still: near 1e20 they lie about 8.8e12 apart, and 1e308 is beyond
        // their largest value. Bounds that differ as doubles could therefore meet, or become
        // infinite, once they are stored as floats.
        const auto declared = ParameterData (parameterTree).toRange();
        EXPECT_LT (declared.rng.start, declared.rng.end);
        EXPECT_TRUE (std::isfinite (declared.convertTo0to1 (declared.convertFrom0to1 (0.5, false), false)));
    }
}

TEST (ParameterRange, EverySchemeRoundTripsThroughTreesAndJson)
{
    // The four ranges cover the plain default, an inverted one with a negative start and a step, a
    // strong skew over a wide span, and a step without skew.
    const ParameterRange ranges[] = {
        makeRange (0, 1),
        makeRange (-24, 12, 0.5, 1, true),
        makeRange (20, 20000, 0, 0.25),
        makeRange (0, 100, 1, 1, false),
    };

    // The cast relies on the schemes having the values 0 to 3. One added with a higher value is
    // reached only if this limit is raised.
    for (int s = 0; s < 4; ++s)
    {
        const auto scheme = (Scheme) s;

        for (const auto& range : ranges)
        {
            SCOPED_TRACE (ParameterRange::getRangeIdentifierName (scheme) + " " + range.toString());

            juce::var json;
            // The var starts out void, so this call has to create the object whose properties are
            // copied below.
            ParameterRange::storeInJSON (json, range, scheme);
            const auto fromJson = ParameterRange::fromJSON (json, scheme);
            EXPECT_TRUE (fromJson == range) << juce::JSON::toString (json);
            // The skew has its own tolerance because a scheme with a middle position takes it
            // through a power and a logarithm. For 20..20000 with skew 0.25 the middle is 20 +
            // 19980 * 0.5^4 = 1268.75.
            EXPECT_NEAR (fromJson.rng.skew, range.rng.skew, 1e-9);

            // The same properties as a tree under the scheme's names.
            juce::ValueTree tree ("Range");

            // Copying the properties unchanged shows that JSON and tree use the same names within
            // a scheme.
            for (const auto& p : json.getDynamicObject()->getProperties())
                tree.setProperty (p.name, p.value, nullptr);

            const auto fromTree = ParameterRange::fromValueTree (tree, scheme);
            EXPECT_EQ (fromTree.inverted, range.inverted);
            EXPECT_DOUBLE_EQ (fromTree.rng.start, range.rng.start);
            EXPECT_DOUBLE_EQ (fromTree.rng.end, range.rng.end);
            EXPECT_NEAR (fromTree.rng.skew, range.rng.skew, 1e-9);

            // Name and scheme must convert both ways, or a scheme stored by its name would be read
            // as another one.
            EXPECT_EQ (ParameterRange::getRangeIdentifierFromName (ParameterRange::getRangeIdentifierName (scheme)), scheme);
        }
    }

    for (const auto& range : ranges)
    {
        juce::ValueTree tree ("Parameter");
        ParameterRange::storeInValueTree (tree, range);
        EXPECT_TRUE (ParameterRange::fromValueTree (tree) == range) << range.toString();

        // The tree held nothing but the range, so a count of 0 shows that every property written
        // by storeInValueTree is also removed.
        ParameterRange::removeRangeProperties (tree);
        EXPECT_EQ (tree.getNumProperties(), 0);
    }

    // Input that cannot be read falls back instead of failing: a number in place of an object
    // gives the default range, and an unknown name gives the nodalis scheme.
    EXPECT_TRUE (ParameterRange::fromJSON (juce::var (3), Scheme::nodalis) == ParameterRange());
    EXPECT_EQ (ParameterRange::getRangeIdentifierFromName ("something else"), Scheme::nodalis);
}

// The middle number is the value at position 0.5. 0..1 is shown with two decimals and 0..10 with
// one, while an interval of 0.01 asks for two even on 0..100. Inversion swaps the outer numbers.
TEST (ParameterRange, TextShowsFirstMiddleAndLastWithFixedDecimals)
{
    EXPECT_EQ (makeRange (0, 1).toString(), "[0.00 - 0.50 - 1.00]");
    EXPECT_EQ (makeRange (0, 10).toString(), "[0.0 - 5.0 - 10.0]");
    EXPECT_EQ (makeRange (0, 100, 0.01).toString(), "[0.00 - 50.00 - 100.00]");
    EXPECT_EQ (makeRange (0, 1, 0, 1, true).toString(), "[1.00 - 0.50 - 0.00]");
}

TEST (ParameterRange, MidpointSkewIsLimited)
{
    // 25 lies at 0.25 of the range, and log (0.5) / log (0.25) is 0.5.
    EXPECT_NEAR (ParameterRange::getSkewForMidpoint (0, 100, 25), 0.5, 1e-12);

    // No skew puts these at 0.5: the range stays linear.
    for (auto [start, end, mid] : { std::tuple { 0.0, 100.0, 0.0 }, { 0.0, 100.0, 100.0 }, { 0.0, 100.0, -1.0 },
                                    { 0.0, 100.0, 250.0 }, { 5.0, 5.0, 5.0 }, { 0.0, 1.0, std::nan ("") } })
        EXPECT_EQ (ParameterRange::getSkewForMidpoint (start, end, mid), 1.0) << start << " " << end << " " << mid;

    // The same limit must hold through ParameterData, which keeps the skew as a float. The
    // unusable midpoint comes first, and the usable one after it must still take effect.
    ParameterData p ("Skewed", makeRange (0, 100));
    p.setSkewForMidpoint (100.0);
    EXPECT_EQ (p.skew, 1.0f);
    p.setSkewForMidpoint (25.0);
    EXPECT_FLOAT_EQ (p.skew, 0.5f);
}

TEST (ParameterRange, SkewedAndSpanlessRangesAlwaysConvertToNumbers)
{
    // Below the start a skewed position is 0, a position below 0 converts
    // back to the start; above the range the power still applies.
    const auto skewed = makeRange (2, 12, 0, 2);
    EXPECT_EQ (skewed.convertTo0to1 (-3.0, false), 0.0);
    EXPECT_EQ (skewed.convertFrom0to1 (-0.25, false), 2.0);
    EXPECT_DOUBLE_EQ (skewed.convertTo0to1 (22.0, false), 4.0);
    EXPECT_DOUBLE_EQ (skewed.convertFrom0to1 (0.25, false), 7.0);

    // A linear range still gives positions outside 0..1.
    EXPECT_DOUBLE_EQ (makeRange (2, 12).convertTo0to1 (-3.0, false), -0.5);

    // A range without span: position 0 and back to the start, with any skew
    // and interval.
    for (auto [interval, skew] : { std::pair { 0.0, 1.0 }, { 0.5, 1.0 }, { 0.0, 2.0 } })
    {
        SCOPED_TRACE (juce::String (interval) + " " + juce::String (skew));
        const auto flat = makeRange (3, 3, interval, skew);

        for (double v : { 3.0, 1.0, 7.0 })
            EXPECT_EQ (flat.convertTo0to1 (v, false), 0.0) << v;

        for (double p : { 0.0, 0.5, 1.0 })
            EXPECT_EQ (flat.convertFrom0to1 (p, false), 3.0) << p;
    }
}

TEST (ParameterData, IdsValueNamesAndTrees)
{
    ParameterData p;
    // A refused id is not cut to fit: the declaration stays without any id.
    EXPECT_FALSE (p.setId (juce::String::repeatedString ("a", 40)));
    EXPECT_FALSE (p.hasId);
    EXPECT_EQ (p.getId(), "");

    // 31 bytes is the longest id that is accepted.
    const auto name31 = juce::String::repeatedString ("b", 31);
    EXPECT_TRUE (p.setId (name31));
    EXPECT_EQ (p.getId(), name31);
    EXPECT_FALSE (p.setId (""));

    // Multi-byte characters count by their UTF-8 bytes: 16 two-byte ones are 32.
    EXPECT_FALSE (p.setId (juce::String::repeatedString (juce::String::charToString ((juce::juce_wchar) 0xe9), 16)));

    // Value names replace the numeric range completely. Three names give 0..2 in steps of 1, and
    // the bounds, skew and inversion passed in here no longer count.
    ParameterData mode ("Mode", makeRange (-5, 5, 0.1, 2, true));
    mode.setParameterValueNames ({ "Low", "Mid", "High" });
    const auto r = mode.toRange();
    EXPECT_DOUBLE_EQ (r.rng.start, 0.0);
    EXPECT_DOUBLE_EQ (r.rng.end, 2.0);
    EXPECT_DOUBLE_EQ (r.rng.interval, 1.0);
    EXPECT_DOUBLE_EQ (r.rng.skew, 1.0);
    EXPECT_FALSE (r.inverted);

    ParameterData gain ("Gain", makeRange (-100, 0, 0.1, 5.0));
    gain.defaultValue = -12.0f;
    auto tree = gain.createValueTree();
    // Reading from a deep copy shows that the properties alone hold all that the declaration
    // needs.
    tree = tree.createCopy();
    juce::ValueTree parent ("Parameters");
    // An empty sibling goes in first, so the parameter is the second child. Its index of 1 below
    // comes from that place, since gain was given no index.
    parent.appendChild (juce::ValueTree ("Parameter"), nullptr);
    parent.appendChild (tree, nullptr);

    const ParameterData read (tree);
    EXPECT_EQ (read.index, 1);
    EXPECT_EQ (read.getId(), "Gain");
    EXPECT_FLOAT_EQ (read.min, -100.0f);
    EXPECT_FLOAT_EQ (read.max, 0.0f);
    EXPECT_FLOAT_EQ (read.skew, 5.0f);
    EXPECT_FLOAT_EQ (read.defaultValue, -12.0f);

    // Values beyond the float range stay finite.
    ParameterData wide;
    // 1e300 is far beyond the largest float, about 3.4e38, so the bounds have to be limited before
    // they are stored.
    wide.setRange (makeRange (-1e300, 1e300));
    EXPECT_TRUE (std::isfinite (wide.min));
    EXPECT_TRUE (std::isfinite (wide.max));

    int calls = 0;
    double last = 0.0;
    // The callback is a plain function pointer with an object pointer, so all its state has to
    // travel through this struct. The struct must live as long as the callback can be called.
    struct Target { int* calls; double* last; } target { &calls, &last };
    ParameterData::Callback cb (&target, [] (void* o, double v) { auto* t = static_cast<Target*> (o); ++*t->calls; *t->last = v; });
    cb.call (0.5);
    // A default callback has no function and its call does nothing: the count stays at 1 and the
    // last value at 0.5.
    ParameterData::Callback().call (1.0);
    EXPECT_EQ (calls, 1);
    EXPECT_DOUBLE_EQ (last, 0.5);
}

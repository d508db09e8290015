/*
 * Calls the shaping functions of the two waveshaping effects directly, without rendering audio,
 * and compares them with known values. ShaperOwners keeps both effects alive and lets a test write
 * their lookup tables. Nearly all values pass through shapeBoth(), which also proves that the
 * block form and the single form agree. The same mode number may name a shaper in one effect and
 * an empty slot in the other, so each check has to pick the right owner.
 */
#include "modules/effects/shapers/PolyshapeFX.h"
#include "modules/effects/shapers/ShapeFX.h"

#include "tests/core/tree/TreeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor::test
{
namespace
{

// The value of a shaper at x in its single and its block form (both
// channels), which must agree.
float shapeBoth (shaping::ShaperBase& s, float x)
{
    // x stands at different places in the two channels with other values beside it, so a block
    // form that skips an end, swaps the channels or carries a value over to its neighbour gives a
    // mismatch. The block is shaped in place.
    float l[3] = { x, 0.0f, x }, r[3] = { -1.0f, x, x };
    s.processBlock (l, r, 3);
    const auto single = s.getSingleValue (x);
    EXPECT_EQ (l[0], single) << x;
    EXPECT_EQ (r[1], single) << x;
    EXPECT_EQ (l[2], single) << x;
    EXPECT_EQ (r[2], single) << x;
    return single;
}

struct ShaperOwners
{
    // Declared first because both effects hold its address and must be destroyed before it.
    TreeTestController mc;
    std::unique_ptr<ShapeFX> shape = std::make_unique<ShapeFX> (&mc, "Shape");
    std::unique_ptr<PolyshapeFX> poly = std::make_unique<PolyshapeFX> (&mc, "Poly", 4);

    // Fills table index of the owner with f (i).
    template <class F>
    static void fill (ProcessorWithExternalData& owner, int index, F f)
    {
        // Writes the lookup values directly, so a test knows each entry exactly instead of
        // deriving it from table points.
        auto* t = owner.getTable (index)->getLookupWritePointer();

        for (int i = 0; i < SampleLookupTable::LookupSize; ++i)
            t[i] = f (i);
    }
};

TEST (Shapers, TheFunctionsGiveTheirValuesInBlockAndSingleForm)
{
    ShaperOwners o;

    struct Case
    {
        const char* name;
        int mode;
        bool poly;
        float x, y;
    };

    // Square and SquareRoot keep the sign of the input, and Square is limited to -1 ... 1, so 2
    // gives 1 and not 4. Chebichev1 is limited in the same way at an input of 4, while Linear lets
    // -2.5 pass.
    const Case cases[] = {
        { "Square", 7, false, 0.5f, 0.25f },       { "Square", 7, false, -0.5f, -0.25f },
        { "Square", 7, false, 2.0f, 1.0f },        { "Square", 7, false, -3.0f, -1.0f },
        { "SquareRoot", 8, false, -0.25f, -0.5f }, { "SquareRoot", 8, false, 0.0f, 0.0f },
        { "Chebichev1", 10, true, 4.0f, 1.0f },    { "Chebichev1", 10, true, -4.0f, -1.0f },
        { "Chebichev1", 10, true, 0.0f, 0.0f },    { "Chebichev2", 11, true, 1.0f, 1.0f },
        { "Chebichev2", 11, true, -1.0f, -1.0f },  { "Chebichev2", 11, true, 0.0f, 0.0f },
        { "Chebichev3", 12, true, 1.0f, 1.0f },    { "Chebichev3", 12, true, -1.0f, -1.0f },
        { "Chebichev3", 12, true, 0.0f, 0.0f },    { "TanCos", 9, true, 0.0f, 0.0f },
        { "Linear", 1, false, 0.37f, 0.37f },      { "Linear", 1, true, -2.5f, -2.5f },
        { "Atan", 2, false, 1.0f, std::atan (1.0f) }, { "Tanh", 3, false, 0.5f, std::tanh (0.5f) },
        { "Sin", 4, true, 0.5f, std::sin (0.5f) }, { "Asinh", 5, true, 2.0f, std::asinh (2.0f) },
        { "TanCos", 9, true, 1.0f, std::atan (2.0f) * std::cos (0.5f) },
    };

    for (const auto& c : cases)
    {
        // The flag selects the effect whose mode list the number belongs to.
        auto& s = c.poly ? o.poly->getShaper (c.mode) : o.shape->getShaper (c.mode);
        EXPECT_NEAR (shapeBoth (s, c.x), c.y, 1.0e-5f) << c.name << " at " << c.x;
    }
}

TEST (Shapers, TheSaturatorStoresItsAmountBelowOneAndFollowsItsCurve)
{
    ShaperOwners o;
    auto& s = o.shape->getSaturator();
    // Mode 6 has to be this very object, otherwise an amount set here would not reach the shaping.
    ASSERT_EQ (&o.shape->getShaper (6), &s);

    s.setSaturationAmount (0.0f);

    for (auto x : { -2.0f, -0.3f, 0.0f, 0.7f })
        EXPECT_FLOAT_EQ (shapeBoth (s, x), x);

    s.setSaturationAmount (0.5f);
    EXPECT_FLOAT_EQ (s.getK(), 2.0f);
    EXPECT_FLOAT_EQ (shapeBoth (s, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ (shapeBoth (s, 0.5f), 0.75f);
    // The denominator uses the magnitude of x: 3 x -0.5 / (1 + 2 x 0.5) = -0.75. With the signed
    // value it would be 1 - 1 = 0.
    EXPECT_FLOAT_EQ (shapeBoth (s, -0.5f), -0.75f);

    for (auto a : { 1.0f, 3.0f })
    {
        // Amounts of 1 and above are stored as 0.999, which keeps 1 - a in the divisor of k away
        // from zero.
        s.setSaturationAmount (a);
        EXPECT_FLOAT_EQ (s.getSaturationAmount(), 0.999f);
        EXPECT_NEAR (s.getK(), 1998.0f, 0.05f);
    }
}

TEST (Shapers, TheTableShapersReadTheirPositions)
{
    ShaperOwners o;
    // A squared ramp from 0.25 to 0.75: its slope changes from entry to entry, so reading a wrong
    // position shows, and its first entry is not 0.
    const auto t = [] (int i) { return 0.25f + (float) (i * i) / (511.0f * 511.0f) * 0.5f; };
    ShaperOwners::fill (*o.shape, 0, t);
    ShaperOwners::fill (*o.poly, 0, t);
    ShaperOwners::fill (*o.poly, 1, t);

    auto& table = o.shape->getShaper (32);
    auto& polytable = o.poly->getShaper (32);
    auto& asymmetrical = o.poly->getShaper (33);
    // Straight line between two neighbouring entries; p = 255.5 gives the mean of entries 255 and
    // 256.
    const auto between = [&] (float p) { const auto i = (int) p; return t (i) + (p - (float) i) * (t (i + 1) - t (i)); };

    EXPECT_FLOAT_EQ (shapeBoth (table, 1.0f), t (511));
    EXPECT_FLOAT_EQ (shapeBoth (table, 1.5f), t (511));
    EXPECT_FLOAT_EQ (shapeBoth (table, -2.0f), -t (511));
    // Entry 0 is 0.25, yet an input of 0 has to stay silent, so the sign of x counts and not only
    // the table.
    EXPECT_EQ (shapeBoth (table, 0.0f), 0.0f);
    EXPECT_NEAR (shapeBoth (table, -0.5f), -between (255.5f), 1.0e-6f);

    // This shaper does not interpolate. Its position fits |x| x 512 with the fraction dropped:
    // 0.999 gives entry 511 and 0.5 gives entry 256, where the other one reads 255.5.
    EXPECT_FLOAT_EQ (shapeBoth (polytable, 0.999f), t (511));
    EXPECT_NEAR (shapeBoth (polytable, -0.5f), -t (256), 1.0e-6f);

    // Here -1 ... 1 spans the table once, with 0 at entry 256 and inputs outside held at the ends.
    // An entry t comes out as 2t - 1, so t (0) = 0.25 gives -0.5.
    EXPECT_FLOAT_EQ (shapeBoth (asymmetrical, -1.0f), 2.0f * t (0) - 1.0f);
    EXPECT_FLOAT_EQ (shapeBoth (asymmetrical, -3.0f), 2.0f * t (0) - 1.0f);
    EXPECT_FLOAT_EQ (shapeBoth (asymmetrical, 0.0f), 2.0f * t (256) - 1.0f);
    EXPECT_FLOAT_EQ (shapeBoth (asymmetrical, 1.0f), 2.0f * t (511) - 1.0f);

    // An all-zero table: silence from the symmetric ones, -1 from the
    // asymmetrical one.
    for (auto* owner : { (ProcessorWithExternalData*) o.shape.get(), (ProcessorWithExternalData*) o.poly.get() })
        for (int i = 0; i < owner->getNumDataObjects (ProcessorWithExternalData::DataType::Table); ++i)
            ShaperOwners::fill (*owner, i, [] (int) { return 0.0f; });

    for (auto x : { -1.0f, -0.2f, 0.4f, 1.0f })
    {
        EXPECT_EQ (shapeBoth (table, x), 0.0f);
        EXPECT_EQ (shapeBoth (polytable, x), 0.0f);
        EXPECT_EQ (shapeBoth (asymmetrical, x), -1.0f);
    }
}

TEST (Shapers, BothListsNameTheirSlotsAndModesOutsideShapeNothing)
{
    ShaperOwners o;

    auto shapeNames = juce::StringArray();
    auto polyNames = juce::StringArray();

    // Both lists have 34 places, and the position of a name is its mode number. Filling them with
    // "unused" first makes a name in a wrong or extra slot fail the comparison.
    for (int i = 0; i < 34; ++i)
    {
        shapeNames.add ("unused");
        polyNames.add ("unused");
    }

    const std::pair<int, const char*> shapeSlots[] = { { 1, "Linear" }, { 2, "Atan" }, { 3, "Tanh" }, { 4, "Sin" }, { 5, "Asinh" },
                                                       { 6, "Saturate" }, { 7, "Square" }, { 8, "SquareRoot" }, { 32, "Curve" } };
    const std::pair<int, const char*> polySlots[] = { { 1, "Linear" }, { 2, "Atan" }, { 4, "Sin" }, { 5, "Asinh" }, { 9, "TanCos" },
                                                      { 10, "Chebichev1" }, { 11, "Chebichev2" }, { 12, "Chebichev3" },
                                                      { 32, "Curve" }, { 33, "Asymetrical Curve" } };

    for (const auto& [i, name] : shapeSlots)
        shapeNames.set (i, name);

    for (const auto& [i, name] : polySlots)
        polyNames.set (i, name);

    EXPECT_EQ (o.shape->getModeNames(), shapeNames);
    EXPECT_EQ (o.poly->getModeNames(), polyNames);

    // Unused slots and modes outside the list leave a value as it is.
    for (int mode : { 0, 9, 12, 13, 31, 33, -1, 34, 1000 })
        EXPECT_EQ (shapeBoth (o.shape->getShaper (mode), 0.8f), 0.8f) << mode;

    // 3, 6, 7 and 8 are shapers in the other effect, so the two lists must not be mixed up.
    for (int mode : { 0, 3, 6, 7, 8, 20, -5, 34 })
        EXPECT_EQ (shapeBoth (o.poly->getShaper (mode), 0.8f), 0.8f) << mode;
}

} // namespace
} // namespace vantor::test

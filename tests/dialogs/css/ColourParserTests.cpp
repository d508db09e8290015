/*
 * Checks how colour, gradient and shadow texts are read into JUCE values and written back, mostly
 * against fixed results. A colour is compared as one ARGB number with alpha in the top byte.
 * Gradients and shadows also make the round trip: parsed or built, written as text, then read
 * again on a box, since their points and percentages depend on one. The tests share no state and
 * can run in any order. Those with very long lists measure no time, so a parser that becomes
 * quadratic shows up as a run that hardly ends, not as a failed expectation.
 */
#include "dialogs/css/parser/ColourParser.h"

#include <gtest/gtest.h>

#include <set>

namespace vantor::simple_css
{
namespace
{

TEST (ColourParser, ColourTexts)
{
    // Eight hex digits put alpha first, three digits are doubled (#123 becomes 112233) and
    // characters that are no hex digits are skipped. Alpha is a fraction held within 0 to 1, so
    // 0.5 gives 0x80 and 7 gives 0xFF. The other channels are not clamped but keep their low byte:
    // 300 is 0x12C and leaves 0x2C. Names are case-sensitive, and an unknown one gives
    // transparent.
    const std::vector<std::pair<const char*, juce::uint32>> cases {
        { "#fff", 0xFFFFFFFF },
        { "#ffffff", 0xFFFFFFFF },
        { "#ffffffff", 0xFFFFFFFF },
        { "#80ff0000", 0x80FF0000 },
        { "#123", 0xFF112233 },
        { "#12-34-56", 0xFF123456 },
        { "#", 0x000000FF },
        { "rgba(255, 0, 0, 0.5)", 0x80FF0000 },
        { "rgb(255, 0, 0)", 0xFFFF0000 },
        { "rgba(0, 0, 0, 7)", 0xFF000000 },
        { "rgba(0, 0, 0, -1)", 0x00000000 },
        { "rgba(0, 0, 0, 1e999)", 0xFF000000 },
        { "rgb(300, 0, 0)", 0xFF2C0000 },
        { "rgb(", 0xFF000000 },
        { "rgb", 0xFF000000 },
        { "transparent", 0x00000000 },
        { "Red", 0x00000000 },
        { "rebeccapurple", 0xFF663399 },
        { "cornflowerblue", 0xFF6495ED },
        { "", 0x00000000 },
    };

    for (auto& [text, argb] : cases)
        EXPECT_EQ (ColourParser::getColour (text).getARGB(), argb) << text;

    // hsl takes fractions of 255, not degrees and percentages.
    const auto red = ColourParser::getColour ("hsl(0, 255, 127)");
    // The tolerance is needed because a lightness of 127 out of 255 is about 0.498, just below one
    // half, so full red comes out near 254.
    EXPECT_NEAR (red.getRed(), 255, 2);
    EXPECT_NEAR (red.getGreen(), 0, 2);
    EXPECT_NEAR (red.getBlue(), 0, 2);
    EXPECT_EQ (red.getAlpha(), 255);
    // Only the first three arguments are on the scale of 255. The alpha stays a fraction, so 0.5
    // gives 0x80 here as it does in rgba.
    EXPECT_EQ (ColourParser::getColour ("hsl(0, 0, 255, 0.5)").getARGB(), 0x80FFFFFF);
}

TEST (ColourParser, NamedColourTable)
{
    // The order of the table is part of what is checked: sixteen names from black to aqua come
    // first, and aliceblue starts the rest at index 16.
    const auto& table = ColourParser::getNamedColours();
    ASSERT_EQ (table.size(), 165u);
    EXPECT_STREQ (table.front().name, "black");
    EXPECT_STREQ (table[15].name, "aqua");
    EXPECT_STREQ (table[16].name, "aliceblue");

    std::set<juce::String> names;

    for (auto& entry : table)
    {
        names.insert (entry.name);

        // Transparent is the one name allowed an alpha below 0xFF.
        if (juce::String (entry.name) != "transparent")
        {
            EXPECT_EQ (entry.argb >> 24, 0xFFu) << entry.name << " is opaque";
        }

        // The lookup goes by name while the loop goes by row, so a name that stands in two rows
        // passes only if both rows hold the same colour.
        EXPECT_EQ (ColourParser::getNamedColour (entry.name).second.getARGB(), entry.argb) << entry.name;
    }

    // 165 rows with 149 different names mean that 16 rows repeat a name.
    EXPECT_EQ (names.size(), 149u) << "148 names and transparent";

    for (auto* grey : { "gray", "darkgray", "dimgray", "lightgray", "slategray", "darkslategray", "lightslategray" })
    {
        auto greyE = juce::String (grey).replace ("gray", "grey");
        EXPECT_EQ (ColourParser::getColour (grey), ColourParser::getColour (greyE)) << grey;
    }

    // The flag says whether the name was found. The colour alone cannot, because getColour gives
    // 0x00000000 both for "Red" and for "transparent".
    EXPECT_FALSE (ColourParser::getNamedColour ("Red").first);
    EXPECT_TRUE (ColourParser::getNamedColour ("transparent").first);
}

// Puts all stops into one string, so that a single comparison covers their number, order, colours
// and positions. The hex text has no leading zeros: transparent black reads "0", not "00000000".
// Positions are rounded to two decimals.
juce::String describeStops (const juce::ColourGradient& g)
{
    juce::StringArray stops;

    for (int i = 0; i < g.getNumColours(); ++i)
        stops.add (juce::String::toHexString ((juce::int64) g.getColour (i).getARGB()) + "@"
                   + juce::String (g.getColourPosition (i), 2));

    return stops.joinIntoString (" ");
}

TEST (ColourParser, GradientsForABox)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, 100.0f, 50.0f);

    // Without a direction the gradient runs from top to bottom, here from y 0 to y 50.
    auto plain = ColourParser::parseGradient ("red, blue", area);
    EXPECT_EQ (plain.point1, juce::Point<float> (0, 0));
    EXPECT_EQ (plain.point2, juce::Point<float> (0, 50));
    EXPECT_EQ (describeStops (plain), "ffff0000@0.00 ff0000ff@1.00");

    // A first stop after 0 gets a copy of its colour at 0, so two written stops become three.
    // Nothing is added behind the last one, which stays at 0.80.
    auto stops = ColourParser::parseGradient ("to right, red 20%, blue 80%", area);
    EXPECT_EQ (stops.point1, juce::Point<float> (0, 0));
    EXPECT_EQ (stops.point2, juce::Point<float> (100, 0));
    EXPECT_EQ (describeStops (stops), "ffff0000@0.00 ffff0000@0.20 ff0000ff@0.80");

    // A corner direction starts at the opposite corner, here bottom right at (100, 50). The stop
    // without a position lands halfway between its neighbours, at 0.50, and the commas inside
    // rgba() do not split it.
    auto three = ColourParser::parseGradient ("to top left, red, rgba(0, 255, 0, 0.5), blue", area);
    EXPECT_EQ (three.point1, juce::Point<float> (100, 50));
    EXPECT_EQ (three.point2, juce::Point<float> (0, 0));
    EXPECT_EQ (describeStops (three), "ffff0000@0.00 8000ff00@0.50 ff0000ff@1.00");

    // Angles count clockwise from upwards, so 90deg runs from the middle of the left edge to the
    // middle of the right one. The points are compared with a tolerance, as an angle need not give
    // exact floats.
    auto square = ColourParser::parseGradient ("90deg, red, blue", { 0.0f, 0.0f, 80.0f, 80.0f });
    EXPECT_NEAR (square.point1.x, 0.0f, 1e-3f);
    EXPECT_NEAR (square.point1.y, 40.0f, 1e-3f);
    EXPECT_NEAR (square.point2.x, 80.0f, 1e-3f);
    EXPECT_NEAR (square.point2.y, 40.0f, 1e-3f);

    auto upwards = ColourParser::parseGradient ("0deg, red, blue", { 0.0f, 0.0f, 80.0f, 80.0f });
    EXPECT_NEAR (upwards.point1.y, 80.0f, 1e-3f);
    EXPECT_NEAR (upwards.point2.y, 0.0f, 1e-3f);

    // A gradient needs two ends, so a lone colour is used for both. An empty text does the same
    // with transparent.
    EXPECT_EQ (describeStops (ColourParser::parseGradient ("red", area)), "ffff0000@0.00 ffff0000@1.00");
    EXPECT_EQ (describeStops (ColourParser::parseGradient ("", area)), "0@0.00 0@1.00");

    // Two sides that form no corner give no direction, and both points stay at the origin.
    auto unknownSide = ColourParser::parseGradient ("to top bottom, red, blue", area);
    EXPECT_EQ (unknownSide.point1, juce::Point<float>());
    EXPECT_EQ (unknownSide.point2, juce::Point<float>());
}

// Read in one walk: with a part-by-part copy of the rest of the text these
// take minutes. A gradient keeps its first stops up to the bound (JUCE adds
// each stop by a search from the first one): a long list of stops never
// costs time by the square of its length.
TEST (ColourParser, LongGradientTextsReadInOnePass)
{
    const auto max = ColourParser::maxGradientStops;

    // 20000 colours with two positions each, far more than the bound, and each with commas in its
    // brackets that must not count as separators.
    const auto arguments = "to right" + juce::String::repeatedString (", rgba(1, 2, 3, 0.5) 10% 20%", 20000);
    const auto g = ColourParser::parseGradient (arguments, { 0.0f, 0.0f, 10.0f, 10.0f });
    EXPECT_EQ (g.getNumColours(), max);
    EXPECT_EQ (g.getColour (max - 1).getARGB(), 0x80010203u);

    // Evenly spread stops: the kept ones still run from 0 to 1.
    const auto even = ColourParser::parseGradient (juce::String::repeatedString ("red, ", 40000) + "blue",
                                                   { 0.0f, 0.0f, 10.0f, 10.0f });
    // An assertion, not an expectation, because the lines below use max - 1 as an index.
    ASSERT_EQ (even.getNumColours(), max);
    EXPECT_DOUBLE_EQ (even.getColourPosition (0), 0.0);
    EXPECT_DOUBLE_EQ (even.getColourPosition (max - 1), 1.0);
    // The spacing follows the kept stops, not the 40001 written ones. Spread before the cut, the
    // second stop would sit at 1/40000 and the last kept one would end well short of 1.
    EXPECT_NEAR (even.getColourPosition (1), 1.0 / (max - 1), 1e-9);

    // Up to the bound every stop is kept.
    const auto full = ColourParser::parseGradient (juce::String::repeatedString ("red, ", max - 1) + "blue",
                                                   { 0.0f, 0.0f, 10.0f, 10.0f });
    // max - 1 reds and one blue make exactly max stops. The blue at the last index shows that the
    // bound itself is still allowed.
    ASSERT_EQ (full.getNumColours(), max);
    EXPECT_EQ (full.getColour (max - 1).getARGB(), 0xFF0000FFu);

    // What is read writes back and reads again the same.
    const auto text = ColourParser::gradientToString (g, { 0.0f, 0.0f, 10.0f, 10.0f });
    // The writer gives the whole linear-gradient(...) while parseGradient takes only the
    // arguments, so the text between the outer brackets is cut out first.
    const auto back = ColourParser::parseGradient (text.fromFirstOccurrenceOf ("(", false, false)
                                                       .upToLastOccurrenceOf (")", false, false),
                                                   { 0.0f, 0.0f, 10.0f, 10.0f });
    EXPECT_EQ (back.getNumColours(), max);
}

TEST (ColourParser, GradientsWrittenBack)
{
    // The box does not start at the origin, so a writer that compared the points with (0, 0) and
    // the size, not with the real corners, would fail.
    const juce::Rectangle<float> area (10.0f, 20.0f, 100.0f, 50.0f);
    const auto tl = area.getTopLeft(), tr = area.getTopRight(), bl = area.getBottomLeft(), br = area.getBottomRight();
    const juce::Point<float> elsewhere (33.0f, 44.0f);

    struct Row
    {
        // The end point stands before the start point, the reverse of the order in the
        // ColourGradient constructor below. The rows are thus grouped by the corner where the
        // gradient ends.
        juce::Point<float> p2, p1;
        const char* direction;
    };

    // With both points on corners the direction is exact. If only the end is on a corner, one
    // fixed side is written for it: left for top left, top for top right, bottom for bottom left
    // and right for bottom right.
    const std::vector<Row> rows {
        { tl, bl, "to top" },           { tl, br, "to left top" },    { tl, tr, "to left" },
        { tl, elsewhere, "to left" },   { tr, tl, "to right" },       { tr, bl, "to right top" },
        { tr, br, "to top" },           { tr, elsewhere, "to top" },  { bl, tl, "to bottom" },
        { bl, tr, "to left bottom" },   { bl, br, "to left" },        { bl, elsewhere, "to bottom" },
        { br, tl, "to right bottom" },  { br, tr, "to bottom" },      { br, bl, "to right" },
        { br, elsewhere, "to right" },
    };

    for (auto& row : rows)
    {
        juce::ColourGradient g (juce::Colours::red, row.p1, juce::Colours::blue, row.p2, false);
        EXPECT_EQ (ColourParser::gradientToString (g, area),
                   juce::String ("linear-gradient(") + row.direction + ", #ffff0000, #ff0000ff)")
            << row.direction;
    }

    // Neither point is a corner of the box, so an angle is written: equally far right and down is
    // 45 degrees past 90deg, hence 135deg.
    juce::ColourGradient angled (juce::Colours::red, { 0.0f, 0.0f }, juce::Colours::blue, { 10.0f, 10.0f }, false);
    EXPECT_EQ (ColourParser::gradientToString (angled, area), "linear-gradient(135deg, #ffff0000, #ff0000ff)");

    // Written stops read back exactly, also those whose alpha is below 0x10.
    const juce::Rectangle<float> square (0.0f, 0.0f, 100.0f, 100.0f);

    // Small alphas matter because plain hex drops leading zeros: 0x0A123456 would become the seven
    // digits a123456 and no longer read as alpha plus colour.
    for (auto argb : { 0x00000000u, 0x0A123456u, 0x01FFFFFFu, 0xFF000000u, 0x80FF0000u })
    {
        juce::ColourGradient g (juce::Colour (argb), square.getTopLeft(), juce::Colour (0xFF00FF00u),
                                square.getBottomLeft(), false);
        g.addColour (0.5, juce::Colour (argb));

        const auto text = ColourParser::gradientToString (g, square);
        ASSERT_TRUE (text.startsWith ("linear-gradient(") && text.endsWithChar (')')) << text;
        const auto back = ColourParser::parseGradient (text.fromFirstOccurrenceOf ("(", false, false)
                                                           .upToLastOccurrenceOf (")", false, false),
                                                       square);

        // Exactly three: the stop at 0 must not be doubled on reading, nor the middle one merged
        // with the first, whose colour it shares.
        ASSERT_EQ (back.getNumColours(), 3) << text;
        EXPECT_EQ (back.getColour (0).getARGB(), argb) << text;
        EXPECT_EQ (back.getColour (1).getARGB(), argb) << text;
        EXPECT_EQ (back.getColour (2).getARGB(), 0xFF00FF00u) << text;
        EXPECT_EQ (back.point2, square.getBottomLeft());
    }
}

TEST (ShadowParser, ShadowWordsTextAndParameters)
{
    auto one = ShadowParser::parse (juce::StringArray ("2px", "2px", "4px", "black"));
    ASSERT_EQ (one.size(), 1u);
    EXPECT_FALSE (one[0].inset);
    // The missing fourth length, the spread, is filled in as "0px".
    EXPECT_EQ (one[0].positions.joinIntoString (" "), "2px 2px 4px 0px");
    EXPECT_EQ (one[0].colour.getARGB(), 0xFF000000u);

    const auto text = ShadowParser::toString (one);
    // Each shadow is written as its kind, its colour in hex and its lengths in brackets, closed by
    // a bar. The lengths stay text, since percentages can be resolved only once the box is known.
    EXPECT_EQ (text, "t:outer;c:ff000000;p:[ 2px 2px 4px 0px ]|");

    auto back = ShadowParser::fromString (text, { 0.0f, 0.0f, 100.0f, 100.0f });
    ASSERT_EQ (back.size(), 1u);
    EXPECT_EQ (back[0].x, 2);
    EXPECT_EQ (back[0].y, 2);
    EXPECT_EQ (back[0].blur, 4);
    EXPECT_EQ (back[0].spread, 0);
    EXPECT_EQ (back[0].colour.getARGB(), 0xFF000000u);
    EXPECT_FALSE (back[0].active);

    // The comma that ends "red," closes the first shadow, and "inset" holds only for the shadow it
    // is written in.
    auto two = ShadowParser::parse (juce::StringArray ("inset", "0", "0", "2px", "red,", "0", "0", "1px", "blue"));
    ASSERT_EQ (two.size(), 2u);
    EXPECT_TRUE (two[0].inset);
    EXPECT_FALSE (two[1].inset);
    EXPECT_EQ (two[0].colour.getARGB(), 0xFFFF0000u);
    EXPECT_EQ (two[1].colour.getARGB(), 0xFF0000FFu);
    EXPECT_EQ (two[1].positions.joinIntoString (" "), "0 0 1px 0px");

    // A comma written before the next shadow's first word splits the same way.
    EXPECT_EQ (ShadowParser::parse (juce::StringArray ("1px", "red", ",2px", "blue")).size(), 2u);
    EXPECT_TRUE (ShadowParser::parse (juce::StringArray()).empty());

    // Written, read back on a box (percentages of its height), handed over
    // by kind in their order.
    auto mixed = ShadowParser::parse (juce::StringArray ("1px", "2px", "3px", "4px", "red,", "inset", "5px", "6px",
                                                         "blue,", "10%", "50%", "#0a123456"));
    // The box is much wider than high to tell the two sides apart: 10% of the height 40 is 4,
    // while 10% of the width would be 30.
    const auto stored = ShadowParser::fromString (ShadowParser::toString (mixed), { 0.0f, 0.0f, 300.0f, 40.0f });
    ASSERT_EQ (stored.size(), 3u);
    EXPECT_EQ (stored[2].colour.getARGB(), 0x0A123456u) << "an alpha below 0x10 survives the shadow text";
    EXPECT_EQ (stored[2].x, 4);
    EXPECT_EQ (stored[2].y, 20);

    // Picks the outer shadows, the first and third of the list, and keeps their order. The blur
    // becomes the radius.
    const auto outer = ShadowParser::getShadowParameters (stored, false);
    ASSERT_EQ (outer.size(), 2u);
    EXPECT_EQ (outer[0].colour, 0xFFFF0000u);
    EXPECT_EQ (outer[0].offset, juce::Point<int> (1, 2));
    EXPECT_EQ (outer[0].radius, 3);
    EXPECT_EQ (outer[0].spread, 4);
    EXPECT_FALSE (outer[0].inner);
    EXPECT_EQ (outer[1].colour, 0x0A123456u);

    const auto inner = ShadowParser::getShadowParameters (stored, true);
    ASSERT_EQ (inner.size(), 1u);
    EXPECT_TRUE (inner[0].inner);
    EXPECT_EQ (inner[0].offset, juce::Point<int> (5, 6));
    EXPECT_EQ (inner[0].radius, 0);

    // "none", empty parts, parts with too few fields, absurd lengths.
    EXPECT_TRUE (ShadowParser::fromString ("none", {}).empty());
    EXPECT_TRUE (ShadowParser::fromString ("||", {}).empty());

    // Three parts: the first lacks its closing bracket and most lengths, the second has only a
    // kind, and the third yields no shadow. Missing lengths become 0, and the colour "ff" is read
    // as 0x000000FF, which is blue with no alpha.
    const auto short_ = ShadowParser::fromString ("t:outer;c:ff;p:[ 3px|t:inset|none;x", { 0, 0, 10, 10 });
    ASSERT_EQ (short_.size(), 2u);
    EXPECT_EQ (short_[0].x, 3);
    EXPECT_EQ (short_[0].y, 0);
    EXPECT_EQ (short_[0].colour.getARGB(), 0xFFu);
    EXPECT_TRUE (short_[1].inset);
    EXPECT_EQ (short_[1].blur, 0);

    // 1e30 fits a float but not an int, so it ends near the int limit of its sign. 1e39 is beyond
    // the float range and becomes infinite.
    const auto huge = ShadowParser::fromString ("t:outer;c:0;p:[ 1e30px -1e30px 1e39px 0 ]|", { 0, 0, 10, 10 });
    ASSERT_EQ (huge.size(), 1u);
    EXPECT_GT (huge[0].x, 2000000000);
    EXPECT_LT (huge[0].y, -2000000000);
    EXPECT_EQ (huge[0].blur, 0) << "a result that is not finite is 0";
}

// A long shadow list, as a sheet of a megabyte can hold, is written in one
// walk: appending each fragment copies the whole text every time (minutes for
// this list).
TEST (ShadowParser, LongShadowListsWrittenInOnePass)
{
    juce::StringArray words;

    // Each word carries its own comma and so makes one shadow. The comma after the last word must
    // not open another, empty one.
    for (int i = 0; i < 250000; ++i)
        words.add ("1px,");

    const auto shadows = ShadowParser::parse (words);
    ASSERT_EQ (shadows.size(), 250000u);

    const auto text = ShadowParser::toString (shadows);
    // One position gets two more (the blur and the spread of "0px").
    const juce::String one ("t:outer;c:0;p:[ 1px 0px 0px ]|");
    // Each shadow takes 30 characters, so the text has 7500000. The exact length together with
    // both ends stands in for comparing the whole text.
    EXPECT_EQ (text.length(), one.length() * 250000);
    EXPECT_TRUE (text.startsWith (one + one));
    EXPECT_TRUE (text.endsWith (one + one));

    // Reading must also get through the list in one walk, and the bar after the last shadow must
    // not add an entry.
    EXPECT_EQ (ShadowParser::fromString (text, { 0.0f, 0.0f, 10.0f, 10.0f }).size(), 250000u);
}

} // namespace
} // namespace vantor::simple_css

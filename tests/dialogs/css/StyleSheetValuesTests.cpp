/*
 * Builds small style sheets from CSS text and checks the values their getters compute: fills,
 * border paths, shadows, transforms, box areas, flex items, fonts and text sizes. Most tests wrap
 * declarations with sheetOf, or parse a whole rule with firstSheet, then ask for a value with an
 * area and a pseudo state and compare it with numbers worked out by hand. Rules for an element and
 * its pseudo-elements arrive as separate sheets, so tests needing both merge them into one first.
 * The tests share only constants, but within a test some calls change the sheet or the area passed
 * in, and later lines rely on that.
 */
#include "dialogs/css/sheets/StyleSheetCollection.h"
#include "tests/dialogs/css/StyleSheetSupport.h"
#include "ui/infrastructure/InterfaceFonts.h"

namespace vantor::simple_css
{
namespace
{

using test::firstSheet;

// Passed as the default colour, this value sends the lookup to the default registered on the sheet
// instead of being returned itself.
const juce::Colour marker (StyleSheet::defaultColourMarker);

// Wraps the declarations in one plain "div" rule, so an empty string still gives a sheet, just one
// without properties. Rules with a pseudo-class or pseudo-element need their own selector and go
// through firstSheet.
StyleSheet::Ptr sheetOf (const juce::String& declarations)
{
    return firstSheet ("div { " + declarations + " }");
}

// Fills --------------------------------------------------------------------

TEST (StyleSheetValues, FillsReadTheirColourProperty)
{
    struct Case
    {
        const char* declarations;
        // The property name that is asked for; it may be shorter than the declared one, as
        // "border" is for "border-color".
        const char* key;
        juce::uint32 defaultColour;
        juce::uint32 expected;
    };

    const Case cases[] = {
        { "border-color: #ff0000;", "border", 0, 0xffff0000 },                      // "-color" appended
        { "background-color: #00ff00;", "background-color", 0, 0xff00ff00 },        // used as written
        { "color: #0000ff;", "background", 0xff123456, 0xff123456 },                 // missing: the default
        { "background-color: color-mix(in srgb, red, blue);", "background", 0, 0xff0000ff },
    };

    for (auto& c : cases)
    {
        auto sheet = sheetOf (c.declarations);
        // Not const, because the getter takes the area by reference and may move and resize it for
        // a placed background. Each case starts with a fresh one.
        juce::Rectangle<float> area (0, 0, 10, 10);
        const auto fill = sheet->getColourOrGradient (area, { c.key, PseudoState (0) }, juce::Colour (c.defaultColour));
        EXPECT_EQ (fill.first.getARGB(), c.expected) << c.declarations;
        // A plain colour comes with a gradient that has no stops; the number of stops tells the
        // two kinds of fill apart.
        EXPECT_EQ (fill.second.getNumColours(), 0);
    }
}

TEST (StyleSheetValues, ColourMixWeighsTheFirstColour)
{
    // Red weighs 25% and blue gets the remaining 75%, so red is about 63.75 and blue about 191.25.
    // The tolerance of 1 allows for rounding to whole channel values.
    const auto mixed = StyleSheet::parseColourOrGradient ("color-mix(in srgb, red 25%, blue)", {}, marker).first;
    EXPECT_NEAR (mixed.getRed(), 255 * 0.25, 1.0);
    EXPECT_NEAR (mixed.getBlue(), 255 * 0.75, 1.0);
    EXPECT_EQ (mixed.getGreen(), 0);
    EXPECT_EQ (mixed.getAlpha(), 255);

    // Commas inside the colours' own parentheses do not split.
    const auto rgb = StyleSheet::parseColourOrGradient ("color-mix(in srgb, rgb(255, 0, 0) 50%, rgb(0, 0, 255))", {}, marker).first;
    EXPECT_NEAR (rgb.getRed(), 127.5, 1.0);
    EXPECT_NEAR (rgb.getBlue(), 127.5, 1.0);
}

TEST (StyleSheetValues, TheMarkerAsksForTheRegisteredDefault)
{
    // Only the text colour is declared, so the background lookup finds nothing and the default
    // decides the result.
    auto sheet = sheetOf ("color: red;");
    juce::Rectangle<float> area (0, 0, 10, 10);
    const PropertyKey key ("background", PseudoState (0));

    // With nothing registered yet, the marker gives transparent black and never shows up as a
    // colour itself.
    EXPECT_EQ (sheet->getColourOrGradient (area, key, marker).first.getARGB(), 0u);

    // The default is registered as "background-color" while the key asks for "background", so the
    // registered defaults are also found through the "-color" name.
    sheet->setDefaultColour ("background-color", juce::Colour (0xff204060));
    EXPECT_EQ (sheet->getColourOrGradient (area, key, marker).first.getARGB(), 0xff204060u);

    // A default other than the marker is used as it is.
    EXPECT_EQ (sheet->getColourOrGradient (area, key, juce::Colours::white).first, juce::Colours::white);
}

TEST (StyleSheetValues, GradientsAndBackgroundPlacement)
{
    // Size and position are given as one number each, which then counts for both axes.
    auto sheet = sheetOf ("background: linear-gradient(to right, red, blue); background-size: 50%; background-position: 10%;");
    juce::Rectangle<float> area (0, 0, 200, 100);
    // Besides returning the gradient, this call writes the placed rectangle back into area, which
    // is checked below.
    const auto fill = sheet->getColourOrGradient (area, { "background", PseudoState (0) }, marker);

    ASSERT_EQ (fill.second.getNumColours(), 2);
    // Size: the width of the width, the height of the height; the offsets
    // likewise (one number sets both).
    EXPECT_EQ (area, juce::Rectangle<float> (10, 5, 100, 50));
}

TEST (StyleSheetValues, FillInterpolationAndItsText)
{
    juce::ColourGradient gradient (juce::Colours::white, 0, 0, juce::Colours::black, 100, 0, false);
    // A fill is a pair: a plain colour leaves the gradient empty, and a gradient leaves the colour
    // at its default.
    const ColourOrGradient red { juce::Colours::red, {} }, stops { {}, gradient };

    // When only one side is a gradient, the result keeps that gradient's points and stops, and the
    // plain colour acts as if it stood at each stop. Halfway, stop 0 lies between red and white
    // and stop 1 between red and black.
    const auto half = StyleSheet::interpolateFill (red, stops, 0.5);
    ASSERT_EQ (half.second.getNumColours(), 2);
    EXPECT_EQ (half.second.point2, juce::Point<float> (100, 0));
    EXPECT_EQ (half.second.getColour (0), juce::Colours::red.interpolatedWith (juce::Colours::white, 0.5f));
    EXPECT_EQ (half.second.getColour (1), juce::Colours::red.interpolatedWith (juce::Colours::black, 0.5f));

    const auto plain = StyleSheet::interpolateFill (red, { juce::Colours::blue, {} }, 0.25);
    // Two plain colours blend to a plain colour, without a gradient being made up for them.
    EXPECT_EQ (plain.second.getNumColours(), 0);
    EXPECT_EQ (plain.first, juce::Colours::red.interpolatedWith (juce::Colours::blue, 0.25f));

    // A faint colour keeps its alpha through its text.
    const ColourOrGradient faint { juce::Colour (0x0a102030u), {} };
    // The text has to carry all eight digits with the alpha first. Dropping the leading zero or
    // the alpha would read back as another colour, so the round trip below compares the full 32
    // bits.
    const auto text = StyleSheet::fillToString (faint, {});
    EXPECT_EQ (text, "0x0a102030");
    EXPECT_EQ (StyleSheet::parseColourOrGradient (text, {}, marker).first.getARGB(), 0x0a102030u);
}

// Outlines and borders -----------------------------------------------------

TEST (StyleSheetValues, BorderPathRoundsTheCornersWithARadius)
{
    const juce::Rectangle<float> area (0, 0, 40, 20);

    // The points tried below lie a fraction of a pixel inside the box's corners, where a square
    // corner contains them and a rounded one does not.
    auto contains = [] (const juce::Path& p, float x, float y) { return p.contains (x, y); };

    // An empty sheet has no radius and gives the full rectangle, corners included.
    const auto square = sheetOf ("")->getBorderPath (area, PseudoState (0));
    EXPECT_TRUE (contains (square, 0.2f, 0.2f));

    const auto topLeft = sheetOf ("border-top-left-radius: 4px;")->getBorderPath (area, PseudoState (0));
    // The arc's centre is (4, 4). The point (0.3, 0.3) is 3.7 away on both axes, about 5.2 in all,
    // which is beyond the radius of 4.
    EXPECT_FALSE (contains (topLeft, 0.3f, 0.3f));
    // The other three corners were not declared and must stay square.
    EXPECT_TRUE (contains (topLeft, 39.7f, 0.3f));
    EXPECT_TRUE (contains (topLeft, 0.3f, 19.7f));
    EXPECT_TRUE (contains (topLeft, 39.7f, 19.7f));

    const auto even = sheetOf ("border-radius: 4px;")->getBorderPath (area, PseudoState (0));
    for (auto corner : { juce::Point<float> (0.3f, 0.3f), { 39.7f, 0.3f }, { 0.3f, 19.7f }, { 39.7f, 19.7f } })
        EXPECT_FALSE (contains (even, corner.x, corner.y));
    // The middle of the top edge is still inside, so only the corners are cut and the box is not
    // shrunk.
    EXPECT_TRUE (contains (even, 20.0f, 0.3f));
}

TEST (StyleSheetValues, BorderPathFromBase64OnlyWhenItReadsBack)
{
    const juce::Rectangle<float> area (0, 0, 100, 50);

    // The triangle's bounds are 10 x 10, which makes the scaling below easy to follow.
    juce::Path triangle;
    triangle.addTriangle (0, 0, 10, 0, 0, 10);
    juce::MemoryOutputStream out;
    triangle.writePathToStream (out);
    // JUCE's own base64 form begins with the number of bytes and a dot, so it differs from the
    // common encoding and can be read back only by MemoryBlock.
    const auto good = out.getMemoryBlock().toBase64Encoding();

    // A stream that stops inside a coordinate, bytes that are no path, and
    // an infinite coordinate: each gives the rectangle.
    juce::MemoryOutputStream bad;
    // In JUCE's path stream 'm' starts a sub-path and 'l' adds a line, each followed by x and y as
    // floats. Here the first x is infinite while the layout itself is valid.
    bad.writeByte ('m');
    bad.writeFloat (std::numeric_limits<float>::infinity());
    bad.writeFloat (1.0f);
    bad.writeByte ('l');
    bad.writeFloat (5.0f);
    bad.writeFloat (1.0f);
    // A count far beyond its digits is no block either (nothing that size
    // is allocated).
    // Finite coordinates whose span overflows to infinity scale to no
    // number: the rectangle too.
    juce::MemoryOutputStream wide;
    // Each coordinate alone is below the float limit of about 3.4e38, but the width from -3e38 to
    // 3e38 is 6e38 and overflows. Checking the points one by one would therefore not be enough.
    for (auto [kind, x, y] : { std::tuple ('m', -3.0e38f, -3.0e38f), { 'l', 3.0e38f, 3.0e38f }, { 'l', -3.0e38f, 3.0e38f } })
    {
        wide.writeByte (kind);
        wide.writeFloat (x);
        wide.writeFloat (y);
    }
    wide.writeByte ('c');

    const juce::String damaged[] = { good.dropLastCharacters (6), "12.garbage!!", bad.getMemoryBlock().toBase64Encoding(),
                                     "2000000000.AB", wide.getMemoryBlock().toBase64Encoding() };

    const auto fitted = sheetOf ("background-image: " + good + ";")->getBorderPath (area, PseudoState (0));
    // The 10 x 10 path is scaled evenly by 5, the most that the height of 50 allows, and centred
    // across the width: (100 - 50) / 2 = 25.
    EXPECT_EQ (fitted.getBounds(), juce::Rectangle<float> (25, 0, 50, 50));

    for (auto& text : damaged)
    {
        const auto p = sheetOf ("background-image: " + text + ";")->getBorderPath (area, PseudoState (0));
        // The fallback is exactly the asked area, so a damaged value looks like a box without a
        // path image.
        EXPECT_EQ (p.getBounds(), area) << text;
    }
}

TEST (StyleSheetValues, PerSideBordersTakeTheirOwnWidth)
{
    const juce::Rectangle<float> area (0, 0, 40, 20);

    // A width for all sides at once does not count as a per-side border, so "changed" stays false
    // even though a border is declared.
    EXPECT_FALSE (sheetOf ("border-width: 2px; border-color: red;")->getBorder (area, PseudoState (0)).changed);

    // One side with its own width is enough to switch to per-side drawing; the shared colour still
    // applies to it.
    const auto b = sheetOf ("border-color: red; border-left-width: 4px;")->getBorder (area, PseudoState (0));
    EXPECT_TRUE (b.changed);
    // Sides are stored as top 0, left 1, bottom 2 and right 3. The left strip is 4 wide and runs
    // the full height, and the mitres are cut only when drawing.
    EXPECT_EQ (b.sides[1].area, juce::Rectangle<float> (0, 0, 4, 20));
    // Sides without a width get no thickness, although border-color covers them too.
    EXPECT_EQ (b.sides[0].area.getHeight(), 0.0f);
    EXPECT_EQ (b.sides[2].area.getHeight(), 0.0f);
    EXPECT_EQ (b.sides[3].area.getWidth(), 0.0f);

    // Only the left trapezoid is filled: (0, 0), (4, 4), (4, 16), (0, 20).
    juce::Image image (juce::Image::ARGB, 40, 20, true, juce::SoftwareImageType());
    {
        // The image starts out transparent, so alpha 0 below means that nothing was painted there.
        // The Graphics ends with this block, before the pixels are read.
        juce::Graphics g (image);
        b.draw (g);
    }

    EXPECT_EQ (image.getPixelAt (1, 10).getARGB(), 0xffff0000u);
    EXPECT_EQ (image.getPixelAt (3, 10).getARGB(), 0xffff0000u);
    // The mitre runs from (0, 0) to (4, 4). The centre of this pixel, (3.5, 1.5), lies above that
    // line, while the one at (3, 10) is well inside the strip.
    EXPECT_EQ (image.getPixelAt (3, 1).getAlpha(), 0);     // above the mitre
    EXPECT_EQ (image.getPixelAt (3, 18).getAlpha(), 0);    // below it
    EXPECT_EQ (image.getPixelAt (5, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (20, 1).getAlpha(), 0);    // no top side

    // A negative width is none (its strip would lie outside the box), one
    // wider than the box takes the whole box.
    const auto odd = sheetOf ("border-color: red; border-left-width: -6px; border-top-width: 1e30px;")->getBorder (area, PseudoState (0));
    // The width of -6 is raised to 0, so the strip keeps its place and height but covers nothing.
    EXPECT_EQ (odd.sides[1].area, juce::Rectangle<float> (0, 0, 0, 20));
    // The width of 1e30 is cut to the box height of 20, which makes the top strip equal to the
    // box.
    EXPECT_EQ (odd.sides[0].area, area);

    // The index is taken from the side named in a border property. The value 4 stands for no
    // single side, and it is also the answer for other properties such as "margin-top", although
    // that one names a side.
    EXPECT_EQ (BorderData::getSideIndex ("border-bottom-color"), 2);
    EXPECT_EQ (BorderData::getSideIndex ("border-right-width"), 3);
    EXPECT_EQ (BorderData::getSideIndex ("border-width"), 4);
    EXPECT_EQ (BorderData::getSideIndex ("margin-top"), 4);
}

// Shadows, transforms, opacity ----------------------------------------------

TEST (StyleSheetValues, ShadowsOfTheAskedKind)
{
    // One declaration holds an outer and an inset shadow; the last argument of getShadow chooses
    // which kind is returned, so each call below finds one.
    auto sheet = sheetOf ("box-shadow: 2px 3px 4px black, inset 1px 1px 2px red;");
    const juce::Rectangle<float> area (0, 0, 10, 10);

    const auto outer = sheet->getShadow (area, { "box-shadow", PseudoState (0) }, false);
    ASSERT_EQ (outer.size(), 1u);
    // The lengths are read in order: x offset 2, y offset 3, then the blur of 4 as the radius.
    EXPECT_EQ (outer[0].offset, juce::Point<int> (2, 3));
    EXPECT_EQ (outer[0].radius, 4);
    EXPECT_EQ (outer[0].colour, 0xff000000u);

    const auto inset = sheet->getShadow (area, { "box-shadow", PseudoState (0) }, true);
    ASSERT_EQ (inset.size(), 1u);
    EXPECT_EQ (inset[0].colour, 0xffff0000u);

    EXPECT_TRUE (sheetOf ("")->getShadow (area, { "box-shadow", PseudoState (0) }, false).empty());

    // A shadow written with a variable.
    auto withVariable = sheetOf ("--c: blue; box-shadow: 1px 2px 3px var(--c);");
    const auto v = withVariable->getShadow (area, { "box-shadow", PseudoState (0) }, false);
    ASSERT_EQ (v.size(), 1u);
    // The variable is replaced by its value before the colour is read, and the lengths in front of
    // it are unaffected.
    EXPECT_EQ (v[0].colour, 0xff0000ffu);
    EXPECT_EQ (v[0].offset, juce::Point<int> (1, 2));
}

TEST (StyleSheetValues, TransformsAndOpacity)
{
    const juce::Rectangle<float> area (0, 0, 20, 20);

    EXPECT_TRUE (sheetOf ("")->getTransform (area, PseudoState (0)).isIdentity());

    // The rotation turns about the centre of the area, (10, 10), clockwise as y points down. The
    // middle of the right edge, (20, 10), lands on the middle of the bottom edge, (10, 20); about
    // the origin it would end at (-10, 20).
    const auto t = sheetOf ("transform: rotate(90deg);")->getTransform (area, PseudoState (0));
    auto p = juce::Point<float> (20, 10).transformedBy (t);
    EXPECT_NEAR (p.x, 10.0f, 0.001f);
    EXPECT_NEAR (p.y, 20.0f, 0.001f);

    EXPECT_EQ (sheetOf ("")->getOpacity (0), 1.0f);
    // A percentage and a plain number are both accepted and end up on the same scale from 0 to 1.
    EXPECT_FLOAT_EQ (sheetOf ("opacity: 50%;")->getOpacity (0), 0.5f);
    EXPECT_FLOAT_EQ (sheetOf ("opacity: 0.25;")->getOpacity (0), 0.25f);
    // A state without a rule of its own falls back to the value of the plain rule.
    EXPECT_FLOAT_EQ (sheetOf ("opacity: 0.25;")->getOpacity (PseudoClassHover), 0.25f);
}

TEST (StyleSheetValues, TransformListsInterpolateElementByElement)
{
    const auto a = TransformParser::parse ("scale(2)", {}, 16.0f);
    const auto b = TransformParser::parse ("scale(4) rotate(90deg)", {}, 16.0f);
    ASSERT_EQ (a.size(), 1u);
    ASSERT_EQ (b.size(), 2u);

    // The lists differ in length. The first elements are blended as a pair, and the rotation that
    // only b has is blended with a rotation that does nothing.
    const auto half = StyleSheet::interpolateTransforms (a, b, 0.5);
    ASSERT_EQ (half.size(), 2u);
    EXPECT_EQ (half[0].type, TransformParser::TransformTypes::scale);
    // Halfway between the factors 2 and 4.
    EXPECT_FLOAT_EQ (half[0].values[0], 3.0f);
    EXPECT_FLOAT_EQ (half[0].values[1], 3.0f); // the one value counts twice
    EXPECT_EQ (half[1].type, TransformParser::TransformTypes::rotate);
    // The expected angle is half of b's own parsed value, so the check holds whatever unit the
    // parser stores.
    EXPECT_FLOAT_EQ (half[1].values[0], b[1].values[0] * 0.5f); // from the rotation's identity

    const auto start = StyleSheet::interpolateTransforms (a, b, 0.0);
    // At the start the added rotation is already in the list, but with angle 0, so the motion
    // begins exactly at a.
    EXPECT_FLOAT_EQ (start[1].values[0], 0.0f);
}

// Box and flex values -------------------------------------------------------

TEST (StyleSheetValues, AreasOfBoxes)
{
    struct Case
    {
        // The space on offer; the result is limited by it even when a minimum asks for more.
        juce::Rectangle<float> area;
        const char* rule;
        PseudoElementType element;
        juce::Rectangle<float> expected;
    };

    // The maximum cuts a width of 300 to 200, then the minimum of 400 wins over it, unless the
    // area itself is only 300 wide. An "::after" box sits at the right end: 100 - 20 = 80. When
    // opposite offsets are both given, bottom beats top and right beats left: 100 - 20 - 5 = 75.
    const Case cases[] = {
        { { 0, 0, 200, 100 }, "div { max-height: 50%; }", PseudoElementType::None, { 0, 0, 200, 100 } },
        { { 0, 0, 500, 100 }, "div { width: 300px; max-width: 200px; }", PseudoElementType::None, { 0, 0, 200, 100 } },
        { { 0, 0, 500, 100 }, "div { width: 300px; max-width: 200px; min-width: 400px; }", PseudoElementType::None, { 0, 0, 400, 100 } },
        { { 0, 0, 300, 100 }, "div { width: 300px; max-width: 200px; min-width: 400px; }", PseudoElementType::None, { 0, 0, 300, 100 } },
        { { 0, 0, 100, 100 }, "div::after { width: 20px; }", PseudoElementType::After, { 80, 0, 20, 100 } },
        { { 0, 0, 100, 100 }, "div { height: 20px; top: 10px; bottom: 5px; }", PseudoElementType::None, { 0, 75, 100, 20 } },
        { { 0, 0, 100, 100 }, "div { width: 20px; left: 10px; right: 5px; }", PseudoElementType::None, { 75, 0, 20, 100 } },
    };

    for (auto& c : cases)
        EXPECT_EQ (firstSheet (c.rule)->getArea (c.area, PseudoState (0, c.element)), c.expected) << c.rule;
}

TEST (StyleSheetValues, PseudoElementAreas)
{
    const juce::Rectangle<float> area (0, 0, 100, 40);

    // Without content a pseudo-element takes no area, even when it has a width.
    EXPECT_TRUE (firstSheet ("div::before { width: 20px; }")->getPseudoArea (area, 0, PseudoElementType::Before).isEmpty());
    // With content, "::before" sits at the left end with its own width and the full height. The
    // "display: block" case below gives the same.
    EXPECT_EQ (firstSheet ("div::before { content: 'x'; width: 20px; }")->getPseudoArea (area, 0, PseudoElementType::Before),
               juce::Rectangle<float> (0, 0, 20, 40));
    EXPECT_EQ (firstSheet ("div::before { display: block; content: 'x'; width: 20px; }")
                   ->getPseudoArea (area, 0, PseudoElementType::Before),
               juce::Rectangle<float> (0, 0, 20, 40));
    // "display: none" wins over content.
    EXPECT_TRUE (firstSheet ("div::before { content: 'x'; display: none; }")->getPseudoArea (area, 0, PseudoElementType::Before).isEmpty());

    // The text area leaves out what the pseudo-elements take, not an
    // absolute one.
    auto both = firstSheet ("div::before { content: ''; width: 10px; } div::after { content: ''; width: 15px; }");
    // Each rule becomes its own sheet, while firstSheet hands back just one of them, so both are
    // needed here as a collection.
    auto sheets = test::buildSheets ("div::before { content: 'a'; width: 10px; } div::after { content: 'b'; width: 15px; }");
    juce::ignoreUnused (both);
    StyleSheet combined (Selector ("div"));
    // Copying brings the properties of "::before" and "::after" together in one sheet, where each
    // is still kept under its own pseudo-element.
    for (auto* s : sheets.getSheets())
        combined.copyPropertiesFrom (*s);
    // The text starts after the 10 of "::before" and loses the 15 of "::after" too: 100 - 10 - 15
    // = 75.
    EXPECT_EQ (combined.getAreaWithoutPseudoElements (area, 0), juce::Rectangle<float> (10, 0, 75, 40));

    auto absolute = firstSheet ("div::before { content: 'a'; width: 10px; position: absolute; }");
    // An absolute pseudo-element lies over the text instead of beside it, so the whole area stays
    // free.
    EXPECT_EQ (absolute->getAreaWithoutPseudoElements (area, 0), area);
}

TEST (StyleSheetValues, FlexItemsAndContainers)
{
    struct Case
    {
        const char* declarations;
        float order, grow, shrink, basis;
    };

    // The first row shows the defaults. A number is read from the start of the text, so "2abc"
    // gives 2 and "abc" gives 0. A basis in percent is stored as a fraction, 50% as 0.5, and
    // "auto" becomes 1.
    const Case cases[] = {
        { "", 0, 0, 1, 0 },
        { "order: 2abc; flex-grow: 2; flex-basis: 50%;", 2, 2, 1, 0.5f },
        { "order: abc; flex-shrink: 0; flex-basis: auto;", 0, 0, 0, 1 },
    };

    juce::Component c;

    for (auto& k : cases)
    {
        const auto item = sheetOf (k.declarations)->getFlexItem (&c, { 0, 0, 100, 100 });
        EXPECT_EQ ((float) item.order, k.order) << k.declarations;
        EXPECT_FLOAT_EQ (item.flexGrow, k.grow) << k.declarations;
        EXPECT_FLOAT_EQ (item.flexShrink, k.shrink) << k.declarations;
        EXPECT_FLOAT_EQ (item.flexBasis, k.basis) << k.declarations;
        EXPECT_EQ (item.associatedComponent, &c);
    }

    const auto sized = sheetOf ("width: 50%; max-height: 10px;")->getFlexItem (&c, { 0, 0, 200, 100 });
    // Half of the area's width of 200.
    EXPECT_EQ (sized.width, 100.0f);
    EXPECT_EQ (sized.maxHeight, 10.0f);
    // In juce::FlexItem -1 stands for a size that is not assigned, so the undeclared height is
    // left to the layout.
    EXPECT_EQ (sized.height, -1.0f);
    // "auto" counts as a declared value: it gives -1 and not the fallback of 7, which is meant for
    // a missing property.
    EXPECT_EQ (sheetOf ("width: auto;")->resolvePixels ({ 0, 0, 50, 50 }, { "width", PseudoState (0) }, 7.0f), -1.0f);

    juce::TextButton button ("Press");
    const auto b = sheetOf ("width: 100px;")->getFlexItem (&button, {});
    EXPECT_EQ (b.width, 100.0f);
    // A button without a declared height gets the line height of the default 16 pixel font, even
    // though the area passed in is empty.
    EXPECT_NEAR (b.height, getLatoRegular (16.0f).getHeight(), 0.01);

    juce::FlexBox box;
    sheetOf ("display: flex; flex-direction: column;")->setupFlexBox (box);
    EXPECT_EQ ((int) box.alignItems, 3);
    EXPECT_EQ ((int) box.alignContent, 3);
    EXPECT_EQ (box.flexDirection, juce::FlexBox::Direction::column);

    // The same box is used again on purpose. Without "display: flex" the direction is ignored, and
    // the column and alignment left by the call above must be reset.
    sheetOf ("flex-direction: column;")->setupFlexBox (box);
    EXPECT_EQ ((int) box.alignItems, 0);
    EXPECT_EQ (box.flexDirection, juce::FlexBox::Direction::row);
}

// Fonts and text ------------------------------------------------------------

TEST (StyleSheetValues, Fonts)
{
    const auto lato = EmbeddedTypefaces::getLatoRegularTypeface()->getName();

    struct Case
    {
        const char* declarations;
        bool bold;
    };

    // The limit for bold lies above 400 and no higher than 500; the word "bolder" counts as bold
    // and a missing weight does not.
    for (auto& c : { Case { "font-weight: 500;", true }, Case { "font-weight: 400;", false },
                     Case { "font-weight: bolder;", true }, Case { "", false } })
        EXPECT_EQ (sheetOf (c.declarations)->getFont (PseudoState (0), {}).isBold(), c.bold) << c.declarations;

    const auto plain = sheetOf ("font-size: 20px;")->getFont (PseudoState (0), {});
    EXPECT_EQ (plain.getTypefaceName(), lato);
    EXPECT_FLOAT_EQ (plain.getHeight(), 20.0f);

    EXPECT_EQ (sheetOf ("font-family: monospace;")->getFont (PseudoState (0), {}).getTypefaceName(),
               juce::Font::getDefaultMonospacedFontName());

    auto withFaces = sheetOf ("font-family: Mine; font-size: 12px; font-weight: bold;");
    // A face registered on the sheet is found by its family name. It is stored 30 high and not
    // bold, so the checks below show that the declared size and weight replace its own.
    withFaces->fonts.push_back ({ "Mine", juce::Font (juce::Font::getDefaultSerifFontName(), 30.0f, 0) });
    const auto mine = withFaces->getFont (PseudoState (0), {});
    EXPECT_EQ (mine.getTypefaceName(), juce::Font::getDefaultSerifFontName());
    EXPECT_FLOAT_EQ (mine.getHeight(), 12.0f);
    EXPECT_TRUE (mine.isBold());

    // JUCE expresses extra kerning as a share of the font height, so 2 pixels at the default size
    // of 16 give 2 / 16 = 0.125.
    EXPECT_FLOAT_EQ (sheetOf ("letter-spacing: 2px;")->getFont (PseudoState (0), {}).getExtraKerningFactor(), 0.125f);
    EXPECT_EQ (sheetOf ("letter-spacing: normal;")->getFont (PseudoState (0), {}).getExtraKerningFactor(), 0.0f);
    EXPECT_FLOAT_EQ (sheetOf ("font-stretch: 50%;")->getFont (PseudoState (0), {}).getHorizontalScale(), 0.5f);
}

TEST (StyleSheetValues, JustificationAndCursor)
{
    using J = juce::Justification;

    struct Case
    {
        const char* declarations;
        int expected;
    };

    // The second argument of getJustification is the horizontal default, used when text-align is
    // missing or unknown as in the first two rows. The vertical part defaults to centred on its
    // own.
    const Case cases[] = {
        { "", J::verticallyCentred | J::right },
        { "text-align: sideways;", J::verticallyCentred | J::right },
        { "text-align: left; vertical-align: top;", J::top | J::left },
        { "text-align: center; vertical-align: text-bottom;", J::bottom | J::horizontallyCentred },
        { "text-align: end; vertical-align: baseline;", 32 | J::right },
    };

    for (auto& c : cases)
        EXPECT_EQ (sheetOf (c.declarations)->getJustification (PseudoState (0), J::right), c.expected) << c.declarations;

    auto cursorOf = [] (const char* rule) { return firstSheet (rule)->getCursor(); };
    // getCursor takes no state, and a cursor declared only for hover is not used.
    EXPECT_EQ (cursorOf ("div:hover { cursor: pointer; }"), juce::MouseCursor());
    EXPECT_EQ (cursorOf ("div { cursor: pointer; }"), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (cursorOf ("div { cursor: wobbly; }"), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

TEST (StyleSheetValues, SidesGrowAndShrinkBoxes)
{
    const juce::Rectangle<float> narrow (5, 5, 10, 20);
    // The left padding of 30 is more than the width of 10. The left edge stops at the right edge,
    // 5 + 10 = 15, and the width becomes 0 instead of negative.
    EXPECT_EQ (sheetOf ("padding-left: 30px; padding-right: 5px;")->shrinkBySides (narrow, { "padding", PseudoState (0) }),
               juce::Rectangle<float> (15, 5, 0, 20));

    // The four values run clockwise from the top: 3 top, 4 right, 5 bottom, 6 left.
    auto padded = sheetOf ("padding: 3px 4px 5px 6px;");
    const juce::Rectangle<float> box (10, 10, 50, 40);
    const PropertyKey padding ("padding", PseudoState (0));
    EXPECT_EQ (padded->shrinkBySides (padded->growBySides (box, padding), padding), box);
    // Left is 10 - 6 = 4 and top 10 - 3 = 7; the width is 50 + 6 + 4 = 60 and the height 40 + 3 +
    // 5 = 48.
    EXPECT_EQ (padded->growBySides (box, padding), juce::Rectangle<float> (4, 7, 60, 48));

    auto autoMargin = sheetOf ("margin: 10px; margin-left: auto;");
    EXPECT_EQ (autoMargin->shrinkBySides (box, { "margin", PseudoState (0) }), juce::Rectangle<float> (10, 20, 50, 40));
}

TEST (StyleSheetValues, TextsAndTheirPreferredSize)
{
    EXPECT_EQ (sheetOf ("text-transform: uppercase;")->getText ("abc Def", PseudoState (0)), "ABC DEF");
    EXPECT_EQ (sheetOf ("text-transform: lowercase;")->getText ("abc Def", PseudoState (0)), "abc def");
    EXPECT_EQ (sheetOf ("text-transform: capitalize;")->getText ("abc Def", PseudoState (0)), "abc Def");
    // The content replaces the given text first, and the transform is then applied to the
    // replacement.
    EXPECT_EQ (sheetOf ("content: 'new'; text-transform: uppercase;")->getText ("old", PseudoState (0)), "NEW");

    const auto plain = sheetOf ("")->getPreferredSizeForText ("Hello");
    const auto font = getLatoRegular (16.0f);
    EXPECT_NEAR (plain.getWidth(), font.getStringWidthFloat ("Hello"), 0.01);
    EXPECT_NEAR (plain.getHeight(), font.getHeight(), 0.01);

    auto sheets = test::buildSheets ("div { padding: 2px; } div::before { content: 'a'; width: 10px; } "
                                     "div::after { content: 'b'; width: 30px; }");
    StyleSheet combined (Selector ("div"));
    for (auto* s : sheets.getSheets())
        combined.copyPropertiesFrom (*s);

    const auto withBefore = combined.getPreferredSizeForText ("Hello");
    // The padding adds 2 on both sides and "::before" adds its width of 10.
    EXPECT_NEAR (withBefore.getWidth(), plain.getWidth() + 4 + 10, 0.01);
    EXPECT_NEAR (withBefore.getHeight(), plain.getHeight() + 4, 0.01);
}

} // namespace
} // namespace vantor::simple_css

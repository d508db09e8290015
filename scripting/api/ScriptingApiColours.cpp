/*
 * Gives scripts a table of named colours and a set of colour calculations. The constructor
 * registers the table as constants and binds each script method to a static function through a
 * small lambda. Those functions first turn loosely typed script values into a colour and limited,
 * NaN-free numbers, and only then call JUCE. Colours go back to the script as packed ARGB
 * integers, except from toVec4, which gives an array that fromVec4 can pack again.
 */
#include "scripting/api/ScriptingApiColours.h"

#include "scripting/objects/ApiHelpers.h"

#include <cmath>
#include <cstdint>
#include <iterator>

namespace vantor::ScriptingApi
{

namespace
{
using juce::var;

// The script name is made from the JUCE identifier itself, so the name and the value of an entry
// cannot drift apart.
#define COLOUR(name) Colours::NamedColour { #name, juce::Colours::name.getARGB() }

// Two names may share a value, as aqua and cyan do.
const Colours::NamedColour namedColours[] = {
    COLOUR (transparentBlack), COLOUR (transparentWhite), COLOUR (aliceblue), COLOUR (antiquewhite),
    COLOUR (aqua), COLOUR (aquamarine), COLOUR (azure), COLOUR (beige), COLOUR (bisque), COLOUR (black),
    COLOUR (blanchedalmond), COLOUR (blue), COLOUR (blueviolet), COLOUR (brown), COLOUR (burlywood),
    COLOUR (cadetblue), COLOUR (chartreuse), COLOUR (chocolate), COLOUR (coral), COLOUR (cornflowerblue),
    COLOUR (cornsilk), COLOUR (crimson), COLOUR (cyan), COLOUR (darkblue), COLOUR (darkcyan),
    COLOUR (darkgoldenrod), COLOUR (darkgrey), COLOUR (darkgreen), COLOUR (darkkhaki), COLOUR (darkmagenta),
    COLOUR (darkolivegreen), COLOUR (darkorange), COLOUR (darkorchid), COLOUR (darkred), COLOUR (darksalmon),
    COLOUR (darkseagreen), COLOUR (darkslateblue), COLOUR (darkslategrey), COLOUR (darkturquoise),
    COLOUR (darkviolet), COLOUR (deeppink), COLOUR (deepskyblue), COLOUR (dimgrey), COLOUR (dodgerblue),
    COLOUR (firebrick), COLOUR (floralwhite), COLOUR (forestgreen), COLOUR (fuchsia), COLOUR (gainsboro),
    COLOUR (gold), COLOUR (goldenrod), COLOUR (grey), COLOUR (green), COLOUR (greenyellow), COLOUR (honeydew),
    COLOUR (hotpink), COLOUR (indianred), COLOUR (indigo), COLOUR (ivory), COLOUR (khaki), COLOUR (lavender),
    COLOUR (lavenderblush), COLOUR (lemonchiffon), COLOUR (lightblue), COLOUR (lightcoral), COLOUR (lightcyan),
    COLOUR (lightgoldenrodyellow), COLOUR (lightgreen), COLOUR (lightgrey), COLOUR (lightpink),
    COLOUR (lightsalmon), COLOUR (lightseagreen), COLOUR (lightskyblue), COLOUR (lightslategrey),
    COLOUR (lightsteelblue), COLOUR (lightyellow), COLOUR (lime), COLOUR (limegreen), COLOUR (linen),
    COLOUR (magenta), COLOUR (maroon), COLOUR (mediumaquamarine), COLOUR (mediumblue), COLOUR (mediumorchid),
    COLOUR (mediumpurple), COLOUR (mediumseagreen), COLOUR (mediumslateblue), COLOUR (mediumspringgreen),
    COLOUR (mediumturquoise), COLOUR (mediumvioletred), COLOUR (midnightblue), COLOUR (mintcream),
    COLOUR (mistyrose), COLOUR (navajowhite), COLOUR (navy), COLOUR (oldlace), COLOUR (olive),
    COLOUR (olivedrab), COLOUR (orange), COLOUR (orangered), COLOUR (orchid), COLOUR (palegoldenrod),
    COLOUR (palegreen), COLOUR (paleturquoise), COLOUR (palevioletred), COLOUR (papayawhip), COLOUR (peachpuff),
    COLOUR (peru), COLOUR (pink), COLOUR (plum), COLOUR (powderblue), COLOUR (purple), COLOUR (red),
    COLOUR (rosybrown), COLOUR (royalblue), COLOUR (saddlebrown), COLOUR (salmon), COLOUR (sandybrown),
    COLOUR (seagreen), COLOUR (seashell), COLOUR (sienna), COLOUR (silver), COLOUR (skyblue),
    COLOUR (slateblue), COLOUR (slategrey), COLOUR (snow), COLOUR (springgreen), COLOUR (steelblue),
    COLOUR (tan), COLOUR (teal), COLOUR (thistle), COLOUR (tomato), COLOUR (turquoise), COLOUR (violet),
    COLOUR (wheat), COLOUR (white), COLOUR (whitesmoke), COLOUR (yellow), COLOUR (yellowgreen),
};

#undef COLOUR

// The constructor hands the same count to ApiClass, so adding or removing a colour means changing
// numNamedColours too, or the build stops here.
static_assert (std::size (namedColours) == (size_t) Colours::numNamedColours);

// Each number is the method's argument count. It has to agree with the addFunction1, 2 or 3 call
// in the constructor, which the compiler does not check.
const ApiClass::MethodInfo methodList[] = {
    { "withAlpha", 2 }, { "withHue", 2 }, { "withBrightness", 2 }, { "withSaturation", 2 },
    { "withMultipliedAlpha", 2 }, { "withMultipliedBrightness", 2 }, { "withMultipliedSaturation", 2 },
    { "mix", 3 }, { "toVec4", 1 }, { "fromVec4", 1 }
};

juce::Colour colourOf (const var& v)
{
    return juce::Colour (ApiHelpers::getColourFromVar (v));
}

int toResult (juce::Colour c) noexcept
{
    // The cast keeps all 32 bits, so an opaque colour comes out negative: 0xffff0000 is returned
    // as -65536.
    return (int) c.getARGB();
}

// A script number as a double: NaN reads as 0, the infinities stay.
double toNumber (const var& v) noexcept
{
    // Arrays, objects and undefined values count as 0. NaN has to go here because it would pass
    // through jlimit, whose comparisons are all false for it.
    const auto d = v.isInt() || v.isInt64() || v.isDouble() || v.isBool() || v.isString() ? (double) v : 0.0;
    return std::isnan (d) ? 0.0 : d;
}

// A component limited to 0 ... 1.
float toUnit (const var& v) noexcept
{
    // Limited while still a double, so 1.5 and infinity give 1 and -3 gives 0.
    return (float) juce::jlimit (0.0, 1.0, toNumber (v));
}

// A factor raised to at least 0. Beyond a million every result is at its
// limit (the smallest component that is not zero is 1 / 255), so the factor
// stops there and never reaches a float's infinity.
float toFactor (const var& v) noexcept
{
    // An infinite factor would turn a zero component into NaN, while a million leaves it at 0.
    return (float) juce::jlimit (0.0, 1.0e6, toNumber (v));
}

// One vec4 element as a byte: the float times 255, rounded halves to even,
// its lowest 8 bits. A product beyond 2^31 is a multiple of 256 (a float
// keeps 24 bits), so its lowest 8 bits are 0; so are an infinity's.
int toByte (const var& element) noexcept
{
    const auto d = toNumber (element);
    // The bound keeps the cast and the product inside a float's range: 1e30 times 255 is still
    // finite. Larger input becomes 0, the same byte the wrap below would give.
    const auto x = std::abs (d) < 1.0e30 ? (float) d * 255.0f : 0.0f;

    if (! (std::abs (x) < 2147483648.0f))
        return 0;

    // Values outside 0 ... 1 wrap instead of being limited: 1.0 gives 255, 0.5 gives 127.5 and so
    // 128, 1.5 gives 382 and so 126, and -1 gives -255 and so 1.
    return (int) ((std::int64_t) std::nearbyint (x) & 0xff);
}

} // namespace

Colours::Colours()
    : ApiClass (numNamedColours)
{
    // Widened to 64 bits, so an opaque colour stays a positive number here.
    for (const auto& c : namedColours)
        addConstant (c.name, (juce::int64) c.argb);

    // The ApiClass pointer goes unused because the functions are static and depend on their
    // arguments alone.
    addFunction2 ("withAlpha", [] (var& r, ApiClass*, var a, var b) { r = withAlpha (a, b); });
    addFunction2 ("withHue", [] (var& r, ApiClass*, var a, var b) { r = withHue (a, b); });
    addFunction2 ("withBrightness", [] (var& r, ApiClass*, var a, var b) { r = withBrightness (a, b); });
    addFunction2 ("withSaturation", [] (var& r, ApiClass*, var a, var b) { r = withSaturation (a, b); });
    addFunction2 ("withMultipliedAlpha", [] (var& r, ApiClass*, var a, var b) { r = withMultipliedAlpha (a, b); });
    addFunction2 ("withMultipliedBrightness", [] (var& r, ApiClass*, var a, var b) { r = withMultipliedBrightness (a, b); });
    addFunction2 ("withMultipliedSaturation", [] (var& r, ApiClass*, var a, var b) { r = withMultipliedSaturation (a, b); });
    addFunction3 ("mix", [] (var& r, ApiClass*, var a, var b, var c) { r = mix (a, b, c); });
    addFunction1 ("toVec4", [] (var& r, ApiClass*, var a) { r = toVec4 (a); });
    addFunction1 ("fromVec4", [] (var& r, ApiClass*, var a) { r = fromVec4 (a); });

    // Takes in the whole of methodList, so a method added there is entered here as well.
    for (const auto& m : methodList)
        constantFunctions.add (m.name);
}

const Colours::NamedColour* Colours::getNamedColours() noexcept
{
    // The bare pointer carries no length; callers count with numNamedColours.
    return namedColours;
}

const juce::Array<ApiClass::MethodInfo>& Colours::getMethodList()
{
    // Built on the first call and kept for the life of the program, so the reference stays valid.
    static const juce::Array<MethodInfo> list (methodList, (int) std::size (methodList));
    return list;
}

//==============================================================================
int Colours::withAlpha (const var& colour, const var& alpha)
{
    // The float argument selects JUCE's 0 ... 1 overload, not the one taking a byte.
    return toResult (colourOf (colour).withAlpha (toUnit (alpha)));
}

int Colours::withHue (const var& colour, const var& hue)
{
    // Hue is limited, not wrapped: 1.25 becomes 1, which is red again like 0, and not 0.25.
    return toResult (colourOf (colour).withHue (toUnit (hue)));
}

int Colours::withBrightness (const var& colour, const var& brightness)
{
    return toResult (colourOf (colour).withBrightness (toUnit (brightness)));
}

int Colours::withSaturation (const var& colour, const var& saturation)
{
    // A grey has hue 0 in JUCE, so raising its saturation tints it red.
    return toResult (colourOf (colour).withSaturation (toUnit (saturation)));
}

int Colours::withMultipliedAlpha (const var& colour, const var& factor)
{
    // JUCE caps the product at 255: alpha 128 with factor 2 ends at 255, not 256.
    return toResult (colourOf (colour).withMultipliedAlpha (toFactor (factor)));
}

int Colours::withMultipliedBrightness (const var& colour, const var& factor)
{
    // Black stays black whatever the factor, since its brightness is 0.
    return toResult (colourOf (colour).withMultipliedBrightness (toFactor (factor)));
}

int Colours::withMultipliedSaturation (const var& colour, const var& factor)
{
    // Greys stay unchanged, unlike in withSaturation, because their saturation of 0 is multiplied.
    return toResult (colourOf (colour).withMultipliedSaturation (toFactor (factor)));
}

int Colours::mix (const var& colour1, const var& colour2, const var& proportion)
{
    // Not limited: 0 or less is colour1, 1 or more colour2 (JUCE's own
    // ends), so a number beyond 2 is 2 before it becomes a float.
    const auto p = (float) juce::jlimit (-2.0, 2.0, toNumber (proportion));
    // The proportion is the weight of colour2, so 0.25 stays nearer to colour1.
    return toResult (colourOf (colour1).interpolatedWith (colourOf (colour2), p));
}

var Colours::toVec4 (const var& colour)
{
    const auto c = colourOf (colour);
    juce::Array<var> v;
    // The order is red, green, blue, alpha, while the packed integer has alpha first: 0xffff0000
    // becomes 1, 0, 0, 1.
    v.add ((double) c.getFloatRed(), (double) c.getFloatGreen(), (double) c.getFloatBlue(), (double) c.getFloatAlpha());
    return var (v);
}

int Colours::fromVec4 (const var& vec4)
{
    const auto* a = vec4.getArray();

    // Anything but an array of exactly four elements gives 0, which is transparent black.
    if (a == nullptr || a->size() != 4)
        return 0;

    const auto r = (juce::uint32) toByte (a->getReference (0));
    const auto g = (juce::uint32) toByte (a->getReference (1));
    const auto b = (juce::uint32) toByte (a->getReference (2));
    const auto alpha = (juce::uint32) toByte (a->getReference (3));

    // The bytes are unsigned because alpha shifted by 24 reaches an int's sign bit. The elements
    // 1, 0.5, 0, 1 pack to 0xffff8000.
    return (int) ((alpha << 24) | (r << 16) | (g << 8) | b);
}

} // namespace vantor::ScriptingApi

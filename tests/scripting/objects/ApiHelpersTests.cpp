// The script argument helpers: the notification argument as a dispatch
// type; rectangles, points, justifications, colours, shadows, key presses,
// style-sheet values and error locations from script values, with their
// error texts and defaults.

#include "scripting/objects/ApiHelpers.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>

namespace vantor
{
namespace
{

using namespace dispatch;

TEST (ApiHelpers, NotificationArgumentsBecomeDispatchTypes)
{
    struct Case
    {
        juce::var value;
        DispatchType withNoNotification, without;
    };

    // The two result columns differ in the rows that read as false: there the flag true gives no
    // notification and false an asynchronous one. The constants match as int, double or 64-bit
    // integer. The other rows are judged by their truth, so 1, "yes" and even 1.0e300 mean
    // synchronous, while NaN, an empty text and undefined count as false.
    const Case cases[] = {
        { 911, sendNotificationSync, sendNotificationSync },
        { 911.0, sendNotificationSync, sendNotificationSync },
        { 912, sendNotificationAsync, sendNotificationAsync },
        { (juce::int64) 913, sendNotificationAsyncHiPriority, sendNotificationAsyncHiPriority },
        { true, sendNotificationSync, sendNotificationSync },
        { 1, sendNotificationSync, sendNotificationSync },
        { "yes", sendNotificationSync, sendNotificationSync },
        { 1.0e300, sendNotificationSync, sendNotificationSync },
        { false, dontSendNotification, sendNotificationAsync },
        { 0, dontSendNotification, sendNotificationAsync },
        { "", dontSendNotification, sendNotificationAsync },
        { juce::var::undefined(), dontSendNotification, sendNotificationAsync },
        { juce::var(), dontSendNotification, sendNotificationAsync },
        { std::numeric_limits<double>::quiet_NaN(), dontSendNotification, sendNotificationAsync },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];

        EXPECT_EQ (ApiHelpers::getDispatchType (c.value, true), c.withNoNotification) << "case " << i;
        EXPECT_EQ (ApiHelpers::getDispatchType (c.value, false), c.without) << "case " << i;
        EXPECT_EQ (ApiHelpers::isSyncNotification (c.value), c.without == sendNotificationSync) << "case " << i;
    }
}

juce::var array (std::initializer_list<juce::var> values)
{
    return juce::Array<juce::var> (values);
}

// The Ptr keeps the object alive while it is filled; the returned var then shares it, so it lives
// on when the Ptr goes.
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::DynamicObject::Ptr o (new juce::DynamicObject());

    for (const auto& [name, value] : properties)
        o->setProperty (name, value);

    return juce::var (o.get());
}

constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
constexpr auto intMax = std::numeric_limits<int>::max();
constexpr auto intMin = std::numeric_limits<int>::min();
// The lowest float is -floatMax; std::numeric_limits<float>::min() would be the smallest positive
// normal value.
constexpr auto floatMax = std::numeric_limits<float>::max();

TEST (ApiHelpers, RectanglesAreFourNumbersAndEverythingElseIsAnEmptyRectangleWithItsText)
{
    struct Case
    {
        const char* what;
        juce::var value;
        juce::Rectangle<int> ints;
        juce::Rectangle<float> floats;
        const char* error; // null: ok
    };

    // One input feeds both conversions. Integers are cut toward zero, so 30.7 gives 30 and -1.5
    // gives -1, not -2. The length must be exactly four: a fifth element is an error, not ignored.
    // In the row with numbers out of range the rectangles are fillers, as the loop checks that row
    // by hand.
    const Case cases[] = {
        { "fractions", array ({ 10, 20, 30.7, 40.9 }), { 10, 20, 30, 40 }, { 10.0f, 20.0f, 30.7f, 40.9f }, nullptr },
        { "negative fractions cut toward zero", array ({ -1.5, 0, 2, 3 }), { -1, 0, 2, 3 }, { -1.5f, 0.0f, 2.0f, 3.0f }, nullptr },
        { "numbers out of range", array ({ nan, 1.0e300, -1.0e300, 0 }), { 0, 0, 0, 0 }, {}, nullptr },
        { "three elements", array ({ 1, 2, 3 }), {}, {}, "Rectangle array needs 4 elements" },
        { "five elements", array ({ 1, 2, 3, 4, 5 }), {}, {}, "Rectangle array needs 4 elements" },
        { "a number", 12, {}, {}, "Rectangle data is not an array" },
        { "an object", object ({ { "x", 1 } }), {}, {}, "Rectangle data is not an array" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Starting from a failure shows that a good value resets the result to ok. An ok result
        // has an empty message, and so has the juce::String made from a null error, so one
        // comparison covers both kinds of row.
        auto intError = juce::Result::fail ("before");
        auto floatError = juce::Result::fail ("before");

        const auto ints = ApiHelpers::getIntRectangleFromVar (c.value, &intError);
        const auto floats = ApiHelpers::getRectangleFromVar (c.value, &floatError);

        EXPECT_EQ (intError.getErrorMessage(), juce::String (c.error));
        EXPECT_EQ (floatError.getErrorMessage(), juce::String (c.error));
        EXPECT_EQ (intError.wasOk(), c.error == nullptr);

        if (juce::String (c.what) == "numbers out of range")
        {
            // Clamped, never cast: NaN is 0, the rest the ends of the range.
            EXPECT_EQ (ints.getX(), 0);
            // 1.0e300 ends at 2147483647 and -1.0e300 at the lowest int; a plain cast of such
            // values would be undefined behaviour.
            EXPECT_EQ (ints.getY(), intMax);
            EXPECT_EQ (ints.getWidth(), intMin);
            EXPECT_EQ (floats.getY(), floatMax);
            EXPECT_EQ (floats.getWidth(), -floatMax);
            continue;
        }

        EXPECT_EQ (ints, c.ints);
        EXPECT_EQ (floats, c.floats);
    }

    // Without an error result the conversion answers the same.
    EXPECT_EQ (ApiHelpers::getIntRectangleFromVar (array ({ 1, 2, 3 })), juce::Rectangle<int>());

    const auto back = ApiHelpers::getVarRectangle ({ 1.5f, 2.0f, 3.0f, 4.0f });
    ASSERT_TRUE (back.isArray());
    ASSERT_EQ (back.size(), 4);
    EXPECT_TRUE (back[0].isDouble());
    EXPECT_EQ ((double) back[0], 1.5);
    EXPECT_EQ ((double) back[3], 4.0);
}

TEST (ApiHelpers, PointsAreTwoNumbers)
{
    struct Case
    {
        const char* what;
        juce::var value;
        juce::Point<float> point;
        const char* error;
    };

    // Whole and fractional numbers may be mixed, and values beyond float are clamped as for
    // rectangles: 1.0e300 becomes floatMax, NaN 0. The text "1, 2" is not parsed.
    const Case cases[] = {
        { "two numbers", array ({ 1.5, -2 }), { 1.5f, -2.0f }, nullptr },
        { "beyond float", array ({ 1.0e300, nan }), { floatMax, 0.0f }, nullptr },
        { "one element", array ({ 1 }), {}, "Point array needs 2 elements" },
        { "a text", "1, 2", {}, "Point is not an array" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto error = juce::Result::fail ("before");
        EXPECT_EQ (ApiHelpers::getPointFromVar (c.value, &error), c.point);
        EXPECT_EQ (error.getErrorMessage(), juce::String (c.error));
    }
}

TEST (ApiHelpers, JustificationsByTheirNamesWithCase)
{
    // The flags add up from JUCE's single bits: left 1, right 2, horizontally centred 4, top 8,
    // bottom 16, vertically centred 32. So centred is 4 + 32 = 36 and bottomRight 16 + 2 = 18. The
    // order of the rows counts too, since the names are collected and compared with
    // getJustificationNames().
    const std::pair<const char*, int> known[] = {
        { "left", 1 },      { "right", 2 },       { "top", 8 },           { "bottom", 16 },
        { "centred", 36 },  { "centredTop", 12 }, { "centredBottom", 20 }, { "topLeft", 9 },
        { "topRight", 10 }, { "bottomLeft", 17 }, { "bottomRight", 18 },
    };

    juce::StringArray names;

    for (const auto& [name, flags] : known)
    {
        auto error = juce::Result::ok();
        EXPECT_EQ (ApiHelpers::getJustification (name, &error), flags) << name;
        EXPECT_TRUE (error.wasOk()) << name;
        names.add (name);
    }

    EXPECT_EQ (ApiHelpers::getJustificationNames(), names);

    auto error = juce::Result::ok();
    // The fallback for an unknown name is 36, the same as for centred, so a caller can tell the
    // two apart by the error alone.
    EXPECT_EQ (ApiHelpers::getJustification ("Centred", &error), 36);
    EXPECT_EQ (error.getErrorMessage(), "Justification not found: Centred");
}

TEST (ApiHelpers, ColoursFromIntegersAndTexts)
{
    struct Case
    {
        const char* what;
        juce::var value;
        juce::uint32 colour;
    };

    // Integers keep their low 32 bits, so 0x1FF00FF00 loses the leading 1. Texts may be
    // hexadecimal with 0x or decimal: "255" is 0x000000FF, which has alpha 0, "-1" wraps to all
    // bits set, and a value too large stops at 0x7FFFFFFF. true and 1.5 give 0 although they
    // convert to numbers. The casts to juce::int64 are needed because 0xFF000000 is an unsigned
    // literal, for which juce::var has no constructor of its own.
    const Case cases[] = {
        { "an integer", (juce::int64) 0xFF000000, 0xFF000000u },
        { "a 32-bit integer", 0x11223344, 0x11223344u },
        { "the low 32 bits of a wide integer", (juce::int64) 0x1FF00FF00, 0xFF00FF00u },
        { "a hexadecimal text", "0xFF000000", 0xFF000000u },
        { "a decimal text", "255", 255u },
        { "a negative decimal text", "-1", 0xFFFFFFFFu },
        { "a decimal beyond a 32-bit long", "99999999999", 0x7FFFFFFFu },
        { "a text without a number", "red", 0u },
        { "true", true, 0u },
        { "a double", 1.5, 0u },
        { "undefined", juce::var::undefined(), 0u },
        { "an array", array ({ 1 }), 0u },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ApiHelpers::getColourFromVar (c.value), c.colour) << c.what;
}

TEST (ApiHelpers, ShadowsTakeTheirDefaultsForMissingKeys)
{
    auto error = juce::Result::ok();
    // Just one key is given, so the other fields show their defaults: opaque black, no offset, no
    // spread and not an inner shadow.
    const auto radiusOnly = ApiHelpers::getShadowParameters (object ({ { "Radius", 5 } }), &error);
    EXPECT_TRUE (error.wasOk());
    EXPECT_EQ (radiusOnly.colour, 0xFF000000u);
    EXPECT_EQ (radiusOnly.offset, juce::Point<int>());
    EXPECT_EQ (radiusOnly.radius, 5);
    EXPECT_EQ (radiusOnly.spread, 0);
    EXPECT_FALSE (radiusOnly.inner);

    // The offset is cut toward zero, from (2.7, -3.2) to (2, -3), the radius stops at the largest
    // int and a NaN spread becomes 0. The error pointer is left out here, which is allowed.
    const auto full = ApiHelpers::getShadowParameters (object ({ { "Colour", (juce::int64) 0x80FF0000 },
                                                                 { "Offset", array ({ 2.7, -3.2 }) },
                                                                 { "Inner", true },
                                                                 { "Radius", 1.0e300 },
                                                                 { "Spread", nan } }));
    EXPECT_EQ (full.colour, 0x80FF0000u);
    EXPECT_EQ (full.offset, juce::Point<int> (2, -3));
    EXPECT_TRUE (full.inner);
    EXPECT_EQ (full.radius, intMax);
    EXPECT_EQ (full.spread, 0);

    // A wrong offset is (0, 0) without an error.
    EXPECT_EQ (ApiHelpers::getShadowParameters (object ({ { "Offset", 4 } }), &error).offset, juce::Point<int>());
    EXPECT_TRUE (error.wasOk());

    // Without an object the fallback differs from that for missing keys: the colour is 0,
    // transparent, in place of opaque black, and the radius is 1.
    const auto notAnObject = ApiHelpers::getShadowParameters (3, &error);
    EXPECT_EQ (error.getErrorMessage(), "shadowData needs to be a JSON object with the shadow parameters");
    EXPECT_EQ (notAnObject.colour, 0u);
    EXPECT_EQ (notAnObject.radius, 1);
    EXPECT_EQ (notAnObject.offset, juce::Point<int>());
    EXPECT_EQ (notAnObject.spread, 0);
    EXPECT_FALSE (notAnObject.inner);
}

TEST (ApiHelpers, KeyPressesFromObjectsAndDescriptions)
{
    struct Case
    {
        const char* what;
        juce::var value;
        int keyCode;
        int modifiers;
        juce::juce_wchar character;
        const char* error;
    };

    // The modifier numbers are sums of shift 1, ctrl 2 and alt 4: ctrl and shift give 3. cmd is
    // expected to set the same bit as ctrl, so cmd and alt give 6. Of a longer character text the
    // first one is taken. A key code too large is clamped and accepted, whereas 0 is an error, and
    // a bare number such as 65 is refused because the code has to come in an object.
    const Case cases[] = {
        { "ctrl and shift", object ({ { "keyCode", 65 }, { "ctrl", true }, { "shift", true } }), 65, 3, 0, nullptr },
        { "cmd and alt", object ({ { "keyCode", 66 }, { "cmd", true }, { "alt", true } }), 66, 6, 0, nullptr },
        { "a character", object ({ { "keyCode", 67 }, { "character", "cd" } }), 67, 0, 'c', nullptr },
        { "key code 0", object ({ { "keyCode", 0 } }), 0, 0, 0, "not a valid key code" },
        { "a key code beyond int", object ({ { "keyCode", 1.0e300 } }), intMax, 0, 0, nullptr },
        { "a description", "shift + F5", juce::KeyPress::F5Key, 1, 0, nullptr },
        { "an empty description", "", 0, 0, 0, "not a valid key press" },
        { "a number", 65, 0, 0, 0, "invalid keypress information, use a JSON or a string" },
        { "an array", array ({ 65 }), 0, 0, 0, "invalid keypress information, use a JSON or a string" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto error = juce::Result::ok();
        const auto k = ApiHelpers::getKeyPress (c.value, &error);
        EXPECT_EQ (k.getKeyCode(), c.keyCode);
        EXPECT_EQ (k.getModifiers().getRawFlags(), c.modifiers);
        EXPECT_EQ (k.getTextCharacter(), c.character);
        EXPECT_EQ (error.getErrorMessage(), juce::String (c.error));
    }
}

TEST (ApiHelpers, StyleSheetColoursAndErrorLocations)
{
    // For "color" a number becomes # and eight hexadecimal digits with the alpha in front, padded
    // with zeros: 0xABCD gives #0000ABCD. For "background" the number passes through unchanged,
    // and a path text stays as it is.
    EXPECT_EQ (ApiHelpers::convertStyleSheetPropertyValue ((juce::int64) 0xFF000000, "color").toString(), "#FF000000");
    EXPECT_EQ (ApiHelpers::convertStyleSheetPropertyValue ((juce::int64) 0x0000ABCD, "color").toString(), "#0000ABCD");
    EXPECT_EQ ((juce::int64) ApiHelpers::convertStyleSheetPropertyValue ((juce::int64) 0xFF000000, "background"), 0xFF000000);
    EXPECT_EQ (ApiHelpers::convertStyleSheetPropertyValue ("M0 0", "path").toString(), "M0 0");

    // The name is the part before the dash, with or without spaces around it. A text that starts
    // with the line number gives an empty name, and "onTimer", which has no dash, is the name as a
    // whole.
    const std::pair<const char*, const char*> locations[] = {
        { "onNoteOn - Line 3", "onNoteOn" },
        { "Line 3, column 5", "" },
        { "onTimer", "onTimer" },
        { "onInit-Line 2", "onInit" },
    };

    for (const auto& [location, name] : locations)
        EXPECT_EQ (ApiHelpers::getNameFromLocation (location), juce::String (name)) << location;

    const auto& cursors = ApiHelpers::getMouseCursorNames();
    ASSERT_EQ (cursors.size(), 20);
    // indexOf gives -1 for a missing name, which equals neither enum value, so these checks also
    // prove that the names are in the list.
    EXPECT_EQ (cursors.indexOf ("NormalCursor"), (int) juce::MouseCursor::NormalCursor);
    EXPECT_EQ (cursors.indexOf ("BottomRightCornerResizeCursor"), (int) juce::MouseCursor::BottomRightCornerResizeCursor);
}

} // namespace
} // namespace vantor

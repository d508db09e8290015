// The list routines of ApiHelpers that the broadcaster's methods and the
// array-like script objects share: identifier lists, the walk over a value,
// the primitive-array test, the debugger's child names and the state tree
// test; and the callable-object registration of a script module.

#include "scripting/objects/ApiHelpers.h"
#include "scripting/objects/WeakCallbackHolder.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

// Text that is not valid JSON gives a void var, not an error, so a typo in a case shows up as a
// failed expectation.
juce::var json (const char* text)
{
    return juce::JSON::parse (text);
}

juce::String joined (const juce::Array<juce::Identifier>& ids)
{
    juce::StringArray texts;

    for (const auto& id : ids)
        texts.add (id.toString());

    return "[" + texts.joinIntoString (", ") + "]";
}

TEST (ApiHelpersLists, IdentifierListsComeFromTextsAndArraysAndGoBack)
{
    struct Case
    {
        juce::var value;
        const char* expected;
    };

    // A value that is no array becomes a list of one, and numbers turn into their text: 7 gives
    // [7] and ["x", 2] gives [x, 2].
    const Case cases[] = {
        { juce::var ("x"), "[x]" },
        { json (R"(["x", 2])"), "[x, 2]" },
        { json ("[]"), "[]" },
        { juce::var (7), "[7]" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (joined (ApiHelpers::getIdListFromVar (c.value)), c.expected) << c.expected;

    const auto back = ApiHelpers::idListToVar ({ "a", "b" });
    ASSERT_TRUE (back.isArray());
    EXPECT_EQ (juce::JSON::toString (back, true), R"(["a", "b"])");
}

TEST (ApiHelpersLists, CallForEachStopsAfterTheFirstFalse)
{
    juce::StringArray seen;
    ApiHelpers::callForEachInVar (json (R"(["a", "b", "c"])"), [&] (const juce::var& v)
    {
        // The value is noted before the answer is given, so "b" is in the list although the
        // callback returns false for it; "c" is not reached.
        seen.add (v.toString());
        return v.toString() != "b";
    });

    EXPECT_EQ (seen.joinIntoString (" "), "a b");

    seen.clear();
    // A value that is no array is visited once, as itself.
    ApiHelpers::callForEachInVar (juce::var ("single"), [&] (const juce::var& v) { seen.add (v.toString()); return true; });
    EXPECT_EQ (seen.joinIntoString (" "), "single");
}

TEST (ApiHelpersLists, PrimitiveArraysHoldNoObjectsOrArrays)
{
    struct Case
    {
        juce::var value;
        bool expected;
        const char* name;
    };

    // Both the container and its elements count: 5 fails because it is no array, the last row
    // because binary data is no primitive here. Mixed types and an empty array pass.
    const Case cases[] = {
        { json ("[]"), true, "[]" },
        { json (R"([1, "a", true])"), true, "[1, \"a\", true]" },
        { json ("[[1]]"), false, "[[1]]" },
        { json ("[{}]"), false, "[{}]" },
        { juce::var (5), false, "5" },
        { juce::var (juce::Array<juce::var> { juce::var (juce::MemoryBlock (4)) }), false, "[binary]" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ApiHelpers::isPrimitiveArray (c.value), c.expected) << c.name;
}

TEST (ApiHelpersLists, ChildNamesAndStateTrees)
{
    EXPECT_EQ (ApiHelpers::getChildNameForIndex (3).toString(), "%PARENT%[3]");
    // The type name is compared with case, and an invalid tree is simply no match.
    EXPECT_TRUE (ApiHelpers::isControlDataTree (juce::ValueTree ("ControlData")));
    EXPECT_FALSE (ApiHelpers::isControlDataTree (juce::ValueTree ("controlData")));
    EXPECT_FALSE (ApiHelpers::isControlDataTree (juce::ValueTree()));
}

TEST (ApiHelpersLists, ACallableIsRegisteredOnceAndRemovedEntirely)
{
    // Both instances give the same name, so the count of 2 shows that the manager does not tell
    // them apart by name.
    struct Callable : public WeakCallbackHolder::CallableObject
    {
        bool isRealtimeSafe() const override { return true; }
        juce::Identifier getCallableName() const override { return "c"; }
    } callable, other;

    WeakCallbackHolder::CallableObjectManager manager;
    manager.registerCallableObject (&callable);
    manager.registerCallableObject (&callable);
    manager.registerCallableObject (&other);
    EXPECT_EQ (manager.getNumCallableObjects(), 2);

    // Registrations are not counted: callable was registered twice, yet one call removes it and
    // just other stays.
    manager.deregisterCallableObject (&callable);
    EXPECT_EQ (manager.getNumCallableObjects(), 1);
}

} // namespace
} // namespace vantor

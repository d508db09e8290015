// Compound and increment assignments whose target has side effects in its
// object or index: each part of the target is evaluated once, before the
// right operand, as JavaScript does. The expected values are what node
// prints for the same code (JSON.stringify of the same expression).

#include "scripting/engine/VantorJavascriptEngine.h"

#include <gtest/gtest.h>

namespace vantor
{

namespace
{

struct Case
{
    const char* code;
    const char* result;   // evaluated after the code
    const char* expected; // JavaScript's JSON of result
};

const Case cases[] = {
    { "var a = [10, 20, 30, 40]; var i = 0; var r = a[i++]++;", "[a, i, r]", "[[11,20,30,40],1,10]" },
    { "var a = [10, 20, 30, 40]; var c = 0; function f() { c++; return 1; } var r = a[f()] += 1;", "[a, c, r]",
      "[[10,21,30,40],1,21]" },
    { "var o = [{x: 1}, {x: 5}]; var c = 0; function k() { c++; return 1; } var r = o[k()].x--;", "[o, c, r]",
      "[[{\"x\":1},{\"x\":4}],1,5]" },
    { "var a = [10, 20, 30, 40]; var i = 0; function g() { i = 2; return 5; } var r = a[i] += g();", "[a, i, r]",
      "[[15,20,30,40],2,15]" },
    { "var a = [10, 20, 30, 40]; var i = 0; var r = ++a[i++];", "[a, i, r]", "[[11,20,30,40],1,11]" },
    { "var o = {p: 2}; var c = 0; function k() { c++; return \"p\"; } var r = o[k()] *= 3;", "[o, c, r]", "[{\"p\":6},1,6]" },
    { "var obj = {x: 1}; var c = 0; function n() { c++; return obj; } var r = n().x += 1;", "[obj, c, r]", "[{\"x\":2},1,2]" },
    { "var m = [[1, 2], [3, 4]]; var i = 0; var j = 0; var r = m[i++][j++] += 10;", "[m, i, j, r]", "[[[11,2],[3,4]],1,1,11]" },
    { "var s = [\"a\", \"b\"]; var c = 0; function f() { c++; return 1; } var r = s[f()] += \"x\";", "[s, c, r]",
      "[[\"a\",\"bx\"],1,\"bx\"]" },
    { "var a = [1, 2, 3]; var i = 0; var r = a[i++] -= a[i++];", "[a, i, r]", "[[-1,2,3],2,-1]" },
};

// The same text from JUCE's writer, so that both sides are spaced alike.
juce::String normalised (const juce::var& v)
{
    return juce::JSON::toString (v, true);
}

} // namespace

TEST (AssignmentTargets, SideEffectsOfTheTargetHappenOnceAsInJavaScript)
{
    for (const auto& c : cases)
    {
        VantorJavascriptEngine engine (nullptr, nullptr);
        const auto r = engine.executeCode (c.code, true);
        ASSERT_TRUE (r.wasOk()) << c.code << ": " << r.getErrorMessage();

        EXPECT_EQ (normalised (engine.evaluate (c.result)), normalised (juce::JSON::parse (c.expected))) << c.code;
    }
}

// The same forms inside a callback, where the statement's value is not
// asked for and the number paths run: the same results.
TEST (AssignmentTargets, TheNumberPathsOfACallbackEvaluateTheTargetOnceToo)
{
    VantorJavascriptEngine engine (nullptr, nullptr);
    engine.registerCallbackName ("onNoteOn", 0, 5.0);
    const auto r = engine.executeCode ("reg i = 0;\nreg c = 0;\nconst var a = [10, 20, 30, 40];\nconst var o = [{x: 1}, {x: 5}];\n"
                                       "inline function k() { c++; return 1; }\n"
                                       "function onNoteOn()\n{\n  a[i++]++;\n  a[k()] += 2;\n  o[k()].x--;\n  a[i] -= k();\n}\n",
                                       true);
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    auto result = juce::Result::ok();
    engine.executeCallback (0, &result);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    // a[0]++ (i = 1), a[1] += 2 (c = 1), o[1].x-- (c = 2), a[1] -= 1 (c = 3).
    EXPECT_EQ (normalised (engine.evaluate ("[a, o, i, c]")), normalised (juce::JSON::parse ("[[11,21,30,40],[{\"x\":1},{\"x\":4}],1,3]")));
}

} // namespace vantor

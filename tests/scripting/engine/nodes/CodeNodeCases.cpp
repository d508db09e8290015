/*
 * Holds five tables of script cases, for calls, functions, inline functions, control flow and
 * block modifiers. A case has a description and an ordered list of steps, and a step puts script
 * text beside a tree built by hand and the expected outcome. Steps of one case build on each
 * other: a variable or function defined in one is used by later ones, so they cannot be reordered
 * or dropped singly. Many steps expect no value themselves, and a following step that reads a
 * variable shows their effect. Text and tree have to be changed together, as nothing here derives
 * one from the other.
 */
#include "tests/scripting/engine/nodes/ValueNodeCases.h"

namespace vantor::test
{

namespace
{

using Tokens = RootObject::TokenTypes;
using R = RootObject;

// Expected for ordinary and inline functions alike once calls nest too deeply. This string and the
// next are initialised at run time, so the tables that use them must not be requested from the
// static initialisers of another source file, where they might still be empty.
const juce::String tooDeep = "Maximum call depth exceeded";

// Expected when a value is assigned to a name that was never declared, such as missing = 2.
// Several cases use such an assignment simply as an expression that is sure to throw, for example
// inside an argument list or a modifier's value.
const juce::String unqualified = "Unqualified assignments are not supported anymore. Use `var` or `const var` or `reg` for definitions";

// Gives a name to the bare bool that can follow the steps of a case. It marks the case as a whole,
// not a single step, and in these tables only the first inline function case sets it.
constexpr bool allocationFree = true;

// "name += value"
Node append (const char* n, Node value)
{
    // Serves numbers and text alike, since both use the addition operator. With total at 1, adding
    // 2 gives 3, while a log that starts as empty text grows by concatenation, so appending the
    // numbers 0 and 2 leaves "02".
    return selfAssignment<R::AdditionOp> (name (n), std::move (value), Tokens::plusEquals);
}

// "name++"
Node increment (const char* n)
{
    // The cases use this as a loop iterator or as a statement of its own, so they observe the
    // changed variable and not the value that the expression yields.
    return postAssignment<R::AdditionOp> (name (n), Tokens::plusplus);
}

// "for (var i = 0; i < end; i++) body" at the top level, where the
// initialiser stays an assignment that may create the variable.
Node countTo (int end, Node body)
{
    // The end is exclusive: countTo (3, body) runs the body for 0, 1 and 2 and leaves i at 3, and
    // an end of 0 runs it not at all. As i lives at the top level it remains after the loop. A
    // loop inside a function body declares i with varStatement instead, as firstSquareAbove does.
    return forLoop (assignment (nameOnRoot ("i"), integer (0)), binary<R::LessThanOp> (name ("i"), integer (end)), increment ("i"),
                    std::move (body));
}

} // namespace

//==============================================================================
const std::vector<NodeCase>& callCases()
{
    // The first case makes evaluation order visible through n. Starting at 0, the left argument
    // yields 0 * 10 + 1 = 1 and the right one 1 * 10 + 2 = 12. Going right to left would give 21
    // and 2, and evaluating an argument twice would change the digits as well. Offsets passed to
    // at count characters from 0 while atColumn counts from 1, so the call after "var r = " has
    // offset 8 and column 9. Reading r afterwards shows that a failed initialiser stored no value.
    static const std::vector<NodeCase> cases {
        { "an API call evaluates its two arguments once each, left to right, before the method runs",
          { step ("var n = 0", varStatement ("n", integer (0)), Outcome::none()),
            step ("Api.pair(n = n * 10 + 1, n = n * 10 + 2)",
                  apiCall ("pair", { assignment (name ("n"), binary<R::AdditionOp> (binary<R::MultiplyOp> (name ("n"), integer (10)), integer (1))),
                                     assignment (name ("n"), binary<R::AdditionOp> (binary<R::MultiplyOp> (name ("n"), integer (10)), integer (2))) }),
                  Outcome::is (arrayOf ({ i64 (1), i64 (12) }))),
            step ("n", name ("n"), Outcome::is (i64 (12))) } },

        { "a message an API method throws is an error at the call, not at the statement",
          { step ("var r = Api.fail(1)", varStatement ("r", at (8, apiCall ("fail", { integer (1) }))), Outcome::error ("failed: 1").atColumn (9)),
            step ("r", name ("r"), Outcome::is (juce::var::undefined())) } },

        { "an error of an argument passes the API call unchanged",
          { step ("Api.pair(1, missing = 2)", apiCall ("pair", { integer (1), at (12, assignment (name ("missing"), integer (2))) }),
                  Outcome::error (unqualified).atColumn (13)) } },

        single ("isDefined(0)", isDefined (integer (0)), Outcome::is (true)),
        single ("isDefined(false)", isDefined (literal (false)), Outcome::is (true)),
        single ("isDefined(\"\")", isDefined (text ("")), Outcome::is (true)),
        single ("isDefined(undefined)", isDefined (undefinedLiteral()), Outcome::is (false)),
        single ("isDefined([][0])", isDefined (voidValue()), Outcome::is (false)),

        { "methods of an engine object held in a variable are found by name; an unknown name or surplus arguments raise",
          { step ("var api = Api.self()", varStatement ("api", apiCall ("self", {})), Outcome::none()),
            step ("api.pair(1, 2)", call (dot (name ("api"), "pair"), { integer (1), integer (2) }), Outcome::is (arrayOf ({ i64 (1), i64 (2) }))),
            step ("api.unknown(1)", call (dot (name ("api"), "unknown"), { integer (1) }), Outcome::error ("function not found")),
            step ("api.pair(1, 2, 3)", call (dot (name ("api"), "pair"), { integer (1), integer (2), integer (3) }),
                  Outcome::error ("argument amount mismatch: 3, Expected: 2")),
            step ("var r = api.fail(2)", varStatement ("r", at (8, call (dot (name ("api"), "fail"), { integer (2) }))),
                  Outcome::error ("failed: 2").atColumn (9)) } },

        { "calling a name that holds no function gives void",
          { step ("missing(1)", call (name ("missing"), { integer (1) }), Outcome::is (juce::var())),
            step ("var x = 5", varStatement ("x", integer (5)), Outcome::none()),
            step ("x()", call (name ("x"), {}), Outcome::is (juce::var())) } },
    };

    // A method called through the variable api is looked up when the step runs, so an unknown name
    // or a third argument for pair is an expected script error. The same mistake made with apiCall
    // would throw while the tree is built and never reach an outcome. Two empty results are kept
    // apart in these tables: juce::var() is void and juce::var::undefined() is undefined, and
    // isDefined is false for both. The table is a local static, built on the first call, so the
    // returned reference stays valid until the program shuts down.
    return cases;
}

//==============================================================================
const std::vector<NodeCase>& functionCases()
{
    // The capture case depends on the literal being one object that takes new captures on each
    // pass. The last pass has i at 2, so fs[0] and fs[2] are the same function and fs[0](10) gives
    // 2 + 10 = 12. A separate function for each pass would give 10, and reading the live i, which
    // is 3 after the loop, would give 13. In the case after it, h(1) gives 5 and not 1, because
    // the captured a is found before the parameter a.
    static const std::vector<NodeCase> cases {
        { "a missing argument is undefined, a surplus one is dropped, no return gives void",
          { step ("function f(a, b) { return [a, b]; }", functionStatement ("f", { "a", "b" }, { returnValue (arrayLiteral ({ name ("a"), name ("b") })) }),
                  Outcome::none()),
            step ("f(1)", call (name ("f"), { integer (1) }), Outcome::is (arrayOf ({ i64 (1), juce::var::undefined() }))),
            step ("f(1, 2, 3)", call (name ("f"), { integer (1), integer (2), integer (3) }), Outcome::is (arrayOf ({ i64 (1), i64 (2) }))),
            step ("function g(a) { var x = a; }", functionStatement ("g", { "a" }, { varStatement ("x", name ("a")) }), Outcome::none()),
            step ("g(1)", call (name ("g"), { integer (1) }), Outcome::is (juce::var())),
            step ("x", name ("x"), Outcome::is (juce::var::undefined())) } },

        { "a method sees its object as this; a function reads and writes the variables around it",
          { step ("var o = {k: 5}", varStatement ("o", objectLiteral ({ { "k", integer (5) } })), Outcome::none()),
            step ("o.get = function() { return this.k; }",
                  assignment (dot (name ("o"), "get"), functionLiteral ({}, {}, { returnValue (dot (name ("this"), "k")) })), Outcome::none()),
            step ("o.get()", call (dot (name ("o"), "get"), {}), Outcome::is (i64 (5))),
            step ("var total = 1", varStatement ("total", integer (1)), Outcome::none()),
            step ("function add(x) { total += x; }", functionStatement ("add", { "x" }, { append ("total", name ("x")) }), Outcome::none()),
            step ("add(2)", call (name ("add"), { integer (2) }), Outcome::is (juce::var())),
            step ("total", name ("total"), Outcome::is (i64 (3))) } },

        { "a capturing function literal in a loop is one object holding the values of the last pass",
          { step ("var fs = []", varStatement ("fs", arrayLiteral ({})), Outcome::none()),
            step ("for (var i = 0; i < 3; i++) fs[i] = function [i](x) { return i + x; };",
                  countTo (3, assignment (subscript (name ("fs"), name ("i")),
                                          functionLiteral ({ name ("i") }, { "x" }, { returnValue (binary<R::AdditionOp> (name ("i"), name ("x"))) }))),
                  Outcome::none()),
            step ("fs[0] === fs[2]", binary<R::TypeEqualsOp> (subscript (name ("fs"), integer (0)), subscript (name ("fs"), integer (2))),
                  Outcome::is (true)),
            step ("fs[0](10)", call (subscript (name ("fs"), integer (0)), { integer (10) }), Outcome::is (i64 (12))) } },

        { "a captured value hides a parameter of the same name",
          { step ("var a = 5", varStatement ("a", integer (5)), Outcome::none()),
            step ("var h = function [a](a) { return a; }",
                  varStatement ("h", functionLiteral ({ name ("a") }, { "a" }, { returnValue (name ("a")) })), Outcome::none()),
            step ("h(1)", call (name ("h"), { integer (1) }), Outcome::is (i64 (5))) } },

        { "a message thrown inside a called function is an error at the call",
          { step ("function bad() { return Buffer.create(0)[0]; }",
                  functionStatement ("bad", {}, { returnValue (subscript (floatBuffer (0), integer (0))) }), Outcome::none()),
            step ("var r = bad()", varStatement ("r", at (8, call (name ("bad"), {}))),
                  Outcome::error ("Buffer (size: 0) Error: Invalid get sample index: 0").atColumn (9)) } },

        { "a function may nest 200 calls of itself; one more raises instead of overflowing the stack",
          { step ("function depth(n) { if (n > 0) return 1 + depth(n - 1); return 0; }",
                  functionStatement ("depth", { "n" },
                                     { ifElse (binary<R::GreaterThanOp> (name ("n"), integer (0)),
                                               returnValue (binary<R::AdditionOp> (
                                                   integer (1), call (name ("depth"), { binary<R::SubtractionOp> (name ("n"), integer (1)) })))),
                                       returnValue (integer (0)) }),
                  Outcome::none()),
            step ("depth(199)", call (name ("depth"), { integer (199) }), Outcome::is (i64 (199))),
            step ("depth(200)", call (name ("depth"), { integer (200) }), Outcome::error (tooDeep)),
            step ("function loop() { return loop(); }", functionStatement ("loop", {}, { returnValue (call (name ("loop"), {})) }), Outcome::none()),
            step ("loop()", call (name ("loop"), {}), Outcome::error (tooDeep)),
            step ("depth(3)", call (name ("depth"), { integer (3) }), Outcome::is (i64 (3))) } },
    };

    // The depth case pins the limit exactly. depth(199) calls itself with 199 down to 0, which
    // makes 200 nested calls and returns 199, while depth(200) needs a 201st and raises. The
    // closing depth(3) shows that the nesting count is back to its start after two errors; a count
    // left high would make this harmless call fail. Changing the engine's limit means changing
    // both numbers here. For bad(), column 9 is where the caller's text has the call, not a
    // position inside the function body.
    return cases;
}

//==============================================================================
const std::vector<NodeCase>& inlineFunctionCases()
{
    // Parameters and locals are checked for values left over from other calls. f(1) sets v to 5,
    // and f(0) skips the declaration, so it must give void; a local kept from the call before
    // would give 5 again. The nested add has to yield 3 + 7 = 10 although its arguments call the
    // same function. A call without a return gives void when made directly, but undefined when the
    // function is called through a variable, so the expected values of none(1) and n(1) differ on
    // purpose.
    static const std::vector<NodeCase> cases {
        { "an inline function computes with its parameters and locals",
          { step ("inline function sum(a, b) { local s = a + b; return s; }",
                  inlineFunction ("sum", { "a", "b" },
                                  { inlineLocalStatement ("s", binary<R::AdditionOp> (inlineParameter ("a"), inlineParameter ("b"))),
                                    returnValue (inlineLocal ("s")) }),
                  Outcome::none()),
            step ("sum(1, 2)", inlineCall ("sum", { integer (1), integer (2) }), Outcome::is (i64 (3))) },
          allocationFree },

        { "a call among the arguments of a call of the same function leaves the outer call its parameters",
          { step ("inline function add(a, b) { return a + b; }",
                  inlineFunction ("add", { "a", "b" }, { returnValue (binary<R::AdditionOp> (inlineParameter ("a"), inlineParameter ("b"))) }),
                  Outcome::none()),
            step ("add(add(1, 2), add(3, 4))",
                  inlineCall ("add", { inlineCall ("add", { integer (1), integer (2) }), inlineCall ("add", { integer (3), integer (4) }) }),
                  Outcome::is (i64 (10))) } },

        { "a local is void at the next call until its declaration runs again",
          { step ("inline function f(first) { if (first) { local v = 5; } return v; }",
                  inlineFunction ("f", { "first" },
                                  { ifElse (inlineParameter ("first"), block ({ inlineLocalStatement ("v", integer (5)) })),
                                    returnValue (inlineLocal ("v")) }),
                  Outcome::none()),
            step ("f(1)", inlineCall ("f", { integer (1) }), Outcome::is (i64 (5))),
            step ("f(0)", inlineCall ("f", { integer (0) }), Outcome::is (juce::var())) } },

        { "without a return an inline call gives void from script code and undefined from outside",
          { step ("inline function none(a) { local x = a; }",
                  inlineFunction ("none", { "a" }, { inlineLocalStatement ("x", inlineParameter ("a")) }), Outcome::none()),
            step ("none(1)", inlineCall ("none", { integer (1) }), Outcome::is (juce::var())),
            step ("var n = none", varStatement ("n", inlineFunctionValue ("none")), Outcome::none()),
            step ("n(1)", call (name ("n"), { integer (1) }), Outcome::is (juce::var::undefined())) } },

        { "an inline function held in a variable takes the given arguments, void for missing ones",
          { step ("inline function sum(a, b) { return a + b; }",
                  inlineFunction ("sum", { "a", "b" }, { returnValue (binary<R::AdditionOp> (inlineParameter ("a"), inlineParameter ("b"))) }),
                  Outcome::none()),
            step ("var g = sum", varStatement ("g", inlineFunctionValue ("sum")), Outcome::none()),
            step ("g(1, 2)", call (name ("g"), { integer (1), integer (2) }), Outcome::is (i64 (3))),
            step ("g(1)", call (name ("g"), { integer (1) }), Outcome::is (i64 (1))),
            step ("g(1, 2, 3)", call (name ("g"), { integer (1), integer (2), integer (3) }), Outcome::is (i64 (3))) } },

        { "an inline function that calls itself without end raises once the nesting is too deep, from script and from outside",
          { step ("inline function down(n) { if (n > 0) return down(n - 1); return n; }",
                  inlineFunction ("down", { "n" },
                                  { ifElse (binary<R::GreaterThanOp> (inlineParameter ("n"), integer (0)),
                                            returnValue (inlineCall ("down", { binary<R::SubtractionOp> (inlineParameter ("n"), integer (1)) }))),
                                    returnValue (inlineParameter ("n")) }),
                  Outcome::none()),
            step ("down(50)", inlineCall ("down", { integer (50) }), Outcome::is (i64 (0))),
            step ("down(1000)", inlineCall ("down", { integer (1000) }), Outcome::error (tooDeep)),
            step ("var d = down", varStatement ("d", inlineFunctionValue ("down")), Outcome::none()),
            step ("d(1000)", call (name ("d"), { integer (1000) }), Outcome::error (tooDeep)),
            step ("down(3)", inlineCall ("down", { integer (3) }), Outcome::is (i64 (0))) } },
    };

    // Calls through g may pass any number of arguments, because the count is checked only for
    // direct inline calls. With b missing, g(1) adds void to 1 and gives 1, and the surplus 3 in
    // g(1, 2, 3) is ignored, which leaves 1 + 2 = 3. The recursion case brackets the limit only
    // loosely: down(50) has to succeed and down(1000) has to raise, both directly and through d.
    // The final down(3) shows that calls work again after these errors.
    return cases;
}

//==============================================================================
const std::vector<NodeCase>& controlFlowCases()
{
    // This switch differs from the one in C. After a match without break, the later labels are
    // still compared and the default runs at the end: for 2 the cases 2 and 2.0 match, 3 does not,
    // and the log reads "bce" where C would give "bcde". Comparison is loose, so pick("2") takes
    // case 2. A continue in a case leaves only that case: the first pass logs "cd|" and the second
    // "d|". Labels keep their first value, so with k changed to 2 the pass with i at 2 finds no
    // match and the log stays "1".
    static const std::vector<NodeCase> cases {
        { "if runs the branch its condition picks",
          { step ("var r = 0", varStatement ("r", integer (0)), Outcome::none()),
            step ("if (\"\") r = 1; else r = 2;", ifElse (text (""), assignment (name ("r"), integer (1)), assignment (name ("r"), integer (2))),
                  Outcome::none()),
            step ("r", name ("r"), Outcome::is (i64 (2))),
            step ("if (0.5) r = 3;", ifElse (number (0.5), assignment (name ("r"), integer (3))), Outcome::none()),
            step ("r", name ("r"), Outcome::is (i64 (3))) } },

        { "a matching case without break compares the following cases, then runs the default",
          { step ("var log = \"\"", varStatement ("log", text ("")), Outcome::none()),
            step ("switch (2) { case 1: log += \"a\"; case 2: log += \"b\"; case 2.0: log += \"c\"; case 3: log += \"d\"; default: log += \"e\"; }",
                  switchOf (integer (2),
                            { { { integer (1) }, { append ("log", text ("a")) } },
                              { { integer (2) }, { append ("log", text ("b")) } },
                              { { number (2.0) }, { append ("log", text ("c")) } },
                              { { integer (3) }, { append ("log", text ("d")) } } },
                            { append ("log", text ("e")) }),
                  Outcome::none()),
            step ("log", name ("log"), Outcome::is ("bce")) } },

        { "a break ends the switch; a return in a case ends the function",
          { step ("var log = \"\"", varStatement ("log", text ("")), Outcome::none()),
            step ("function pick(v) { switch (v) { case 1: return \"one\"; case 2: log += \"two\"; break; default: log += \"other\"; } return \"end\"; }",
                  functionStatement ("pick", { "v" },
                                     { switchOf (name ("v"),
                                                 { { { integer (1) }, { returnValue (text ("one")) } },
                                                   { { integer (2) }, { append ("log", text ("two")), breakStatement() } } },
                                                 { append ("log", text ("other")) }),
                                       returnValue (text ("end")) }),
                  Outcome::none()),
            step ("pick(1)", call (name ("pick"), { integer (1) }), Outcome::is ("one")),
            step ("pick(2)", call (name ("pick"), { integer (2) }), Outcome::is ("end")),
            step ("pick(\"2\")", call (name ("pick"), { text ("2") }), Outcome::is ("end")),
            step ("log", name ("log"), Outcome::is ("twotwo")) } },

        { "a continue inside a case does not reach the loop",
          { step ("var log = \"\"", varStatement ("log", text ("")), Outcome::none()),
            step ("for (var i = 0; i < 2; i++) { switch (i) { case 0: log += \"c\"; continue; default: log += \"d\"; } log += \"|\"; }",
                  countTo (2, block ({ switchOf (name ("i"), { { { integer (0) }, { append ("log", text ("c")), continueStatement() } } },
                                                 { append ("log", text ("d")) }),
                                       append ("log", text ("|")) })),
                  Outcome::none()),
            step ("log", name ("log"), Outcome::is ("cd|d|")) } },

        { "a case label keeps the value of the switch's first run",
          { step ("var k = 1", varStatement ("k", integer (1)), Outcome::none()),
            step ("var log = \"\"", varStatement ("log", text ("")), Outcome::none()),
            step ("for (var i = 1; i < 3; i++) { switch (i) { case k: log += i; } k = 2; }",
                  forLoop (assignment (nameOnRoot ("i"), integer (1)), binary<R::LessThanOp> (name ("i"), integer (3)), increment ("i"),
                           block ({ switchOf (name ("i"), { { { name ("k") }, { append ("log", name ("i")) } } }),
                                    assignment (name ("k"), integer (2)) })),
                  Outcome::none()),
            step ("log", name ("log"), Outcome::is ("1")) } },

        { "while, for and do loops; break ends a loop and continue goes on with the iterator",
          { step ("var n = 0", varStatement ("n", integer (0)), Outcome::none()),
            step ("while (n < 3) n++;", whileLoop (binary<R::LessThanOp> (name ("n"), integer (3)), increment ("n")), Outcome::none()),
            step ("n", name ("n"), Outcome::is (i64 (3))),
            step ("do { n++; } while (false)", doLoop (block ({ increment ("n") }), literal (false)), Outcome::none()),
            step ("n", name ("n"), Outcome::is (i64 (4))),
            step ("var log = \"\"", varStatement ("log", text ("")), Outcome::none()),
            step ("for (var i = 0; i < 5; i++) { if (i == 1) continue; if (i == 3) break; log += i; }",
                  countTo (5, block ({ ifElse (binary<R::EqualsOp> (name ("i"), integer (1)), continueStatement()),
                                       ifElse (binary<R::EqualsOp> (name ("i"), integer (3)), breakStatement()),
                                       append ("log", name ("i")) })),
                  Outcome::none()),
            step ("log", name ("log"), Outcome::is ("02")) } },

        { "a continue in a do loop still tests the condition",
          { step ("do { continue; } while (false)", doLoop (block ({ continueStatement() }), literal (false)), Outcome::none()),
            step ("var runs = 0", varStatement ("runs", integer (0)), Outcome::none()),
            step ("do { runs++; continue; } while (runs < 3)",
                  doLoop (block ({ increment ("runs"), continueStatement() }), binary<R::LessThanOp> (name ("runs"), integer (3))),
                  Outcome::none()),
            step ("runs", name ("runs"), Outcome::is (i64 (3))) } },

        { "a return inside a loop ends the function with its value",
          { step ("function firstSquareAbove(limit) { for (var i = 0; i < 10; i++) { if (i * i > limit) return i; } return -1; }",
                  functionStatement ("firstSquareAbove", { "limit" },
                                     { forLoop (varStatement ("i", integer (0)), binary<R::LessThanOp> (name ("i"), integer (10)), increment ("i"),
                                                block ({ ifElse (binary<R::GreaterThanOp> (binary<R::MultiplyOp> (name ("i"), name ("i")), name ("limit")),
                                                                 returnValue (name ("i"))) })),
                                       returnValue (integer (-1)) }),
                  Outcome::none()),
            step ("firstSquareAbove(10)", call (name ("firstSquareAbove"), { integer (10) }), Outcome::is (i64 (4))),
            step ("firstSquareAbove(100)", call (name ("firstSquareAbove"), { integer (100) }), Outcome::is (i64 (-1))) } },

        { "a for-in loop over an object yields the property names; assigning to the variable sets the value",
          { step ("var o = {a: 1, b: 2}", varStatement ("o", objectLiteral ({ { "a", integer (1) }, { "b", integer (2) } })), Outcome::none()),
            step ("var names = \"\"", varStatement ("names", text ("")), Outcome::none()),
            step ("for (x in o) { names += x; x = 10; }",
                  forIn ("x", name ("o"), block ({ append ("names", loopVariable ("x")), assignment (loopVariable ("x"), integer (10)) })),
                  Outcome::none()),
            step ("names", name ("names"), Outcome::is ("ab")),
            step ("o", name ("o"), Outcome::is (objectOf ({ { "a", i64 (10) }, { "b", i64 (10) } }))) } },

        { "a for-in loop over an array or a buffer reads and writes the elements",
          { step ("var list = [1, 2, 3]", varStatement ("list", arrayLiteral ({ integer (1), integer (2), integer (3) })), Outcome::none()),
            step ("var total = 0", varStatement ("total", integer (0)), Outcome::none()),
            step ("for (x in list) { total += x; x = x * 2; }",
                  forIn ("x", name ("list"),
                         block ({ append ("total", loopVariable ("x")),
                                  assignment (loopVariable ("x"), binary<R::MultiplyOp> (loopVariable ("x"), integer (2))) })),
                  Outcome::none()),
            step ("total", name ("total"), Outcome::is (i64 (6))),
            step ("list", name ("list"), Outcome::is (arrayOf ({ i64 (2), i64 (4), i64 (6) }))),
            step ("var b = Buffer.create(2)", varStatement ("b", floatBuffer (2)), Outcome::none()),
            step ("b << 1.5", binary<R::LeftShiftOp> (name ("b"), number (1.5)), Outcome::samples ({ 1.5f, 1.5f })),
            step ("for (s in b) { total += s; s = 0.25; }",
                  forIn ("s", name ("b"), block ({ append ("total", loopVariable ("s")), assignment (loopVariable ("s"), number (0.25)) })),
                  Outcome::none()),
            step ("total", name ("total"), Outcome::is (9.0)),
            step ("b", name ("b"), Outcome::samples ({ 0.25f, 0.25f })) } },

        { "removing array elements inside a for-in loop makes the loop variable fail",
          { step ("var list = [1, 2, 3]", varStatement ("list", arrayLiteral ({ integer (1), integer (2), integer (3) })), Outcome::none()),
            step ("var seen = 0", varStatement ("seen", integer (0)), Outcome::none()),
            step ("for (x in list) { seen += x; Api.shrink(list); }",
                  forIn ("x", name ("list"), block ({ append ("seen", loopVariable ("x")), apiCall ("shrink", { name ("list") }) })),
                  Outcome::error ("Loop iterator index invalid. Do not change the array in a for...in loop")),
            step ("seen", name ("seen"), Outcome::is (i64 (3))) } },

        { "a for-in loop over a number raises before its first pass",
          { step ("var seen = 0", varStatement ("seen", integer (0)), Outcome::none()),
            step ("for (x in 5) { seen = 1; }", forIn ("x", integer (5), block ({ assignment (name ("seen"), integer (1)) })),
                  Outcome::error ("no iterable type")),
            step ("seen", name ("seen"), Outcome::is (i64 (0))) } },
    };

    // In the for loop, i at 1 skips the append but still reaches the iterator, and i at 3 ends the
    // loop, which leaves "02". firstSquareAbove(10) passes 3 * 3 = 9 and returns 4 for 16; with
    // 100 the largest square is 81, so it returns -1. A for-in variable writes through to its
    // element: the list sums to 6 and is doubled, then two samples of 1.5 bring the total to 9.0.
    // In the shrinking list, seen is 1 + 2 = 3 when the third pass fails.
    return cases;
}

//==============================================================================
const std::vector<NodeCase>& blockModifierCases()
{
    // Each way out of a block is followed by a read of v, which has to be 1 again after a normal
    // end, a break, a return and an error. f() still gives 7, so the return value is computed
    // before the modifier restores v. In the conditional case, v stays at 3 after the first block,
    // because a modifier that was not entered must not put the old 1 back. The second block meets
    // its condition, shows 5 inside and returns v to 3.
    static const std::vector<NodeCase> cases {
        { "a set modifier restores the value after the block, also after a break, a return and an error",
          { step ("var v = 1", varStatement ("v", integer (1)), Outcome::none()),
            step ("var seen = 0", varStatement ("seen", integer (0)), Outcome::none()),
            step ("{ .set(v, 5) seen = v; }", blockWith ({ setModifier (name ("v"), integer (5)) }, { assignment (name ("seen"), name ("v")) }),
                  Outcome::none()),
            step ("seen", name ("seen"), Outcome::is (i64 (5))),
            step ("v", name ("v"), Outcome::is (i64 (1))),
            step ("for (var i = 0; i < 3; i++) { .set(v, 6) seen = v; break; }",
                  countTo (3, blockWith ({ setModifier (name ("v"), integer (6)) }, { assignment (name ("seen"), name ("v")), breakStatement() })),
                  Outcome::none()),
            step ("seen", name ("seen"), Outcome::is (i64 (6))),
            step ("v", name ("v"), Outcome::is (i64 (1))),
            step ("function f() { .set(v, 7) return v; }",
                  functionStatement ("f", {}, { blockWith ({ setModifier (name ("v"), integer (7)) }, { returnValue (name ("v")) }) }),
                  Outcome::none()),
            step ("f()", call (name ("f"), {}), Outcome::is (i64 (7))),
            step ("v", name ("v"), Outcome::is (i64 (1))),
            step ("{ .set(v, 8) missing = 1; }", blockWith ({ setModifier (name ("v"), integer (8)) }, { assignment (name ("missing"), integer (1)) }),
                  Outcome::error (unqualified)),
            step ("v", name ("v"), Outcome::is (i64 (1))) } },

        { "a modifier whose condition is false is neither entered nor exited",
          { step ("var v = 1", varStatement ("v", integer (1)), Outcome::none()),
            step ("var seen = 0", varStatement ("seen", integer (0)), Outcome::none()),
            step ("{ .if(false): set(v, 5) v = 3; }",
                  blockWith ({ setModifierIf (literal (false), name ("v"), integer (5)) }, { assignment (name ("v"), integer (3)) }), Outcome::none()),
            step ("v", name ("v"), Outcome::is (i64 (3))),
            step ("{ .if(v == 3): set(v, 5) seen = v; }",
                  blockWith ({ setModifierIf (binary<R::EqualsOp> (name ("v"), integer (3)), name ("v"), integer (5)) },
                             { assignment (name ("seen"), name ("v")) }),
                  Outcome::none()),
            step ("seen", name ("seen"), Outcome::is (i64 (5))),
            step ("v", name ("v"), Outcome::is (i64 (3))) } },

        { "when the second of two modifiers throws on entry, both exit, the second first",
          { step ("var a = 1", varStatement ("a", integer (1)), Outcome::none()),
            step ("{ .set(a, 10) .set(a, missing = 3) a = 5; }",
                  blockWith ({ setModifier (name ("a"), integer (10)), setModifier (name ("a"), assignment (name ("missing"), integer (3))) },
                             { assignment (name ("a"), integer (5)) }),
                  Outcome::error (unqualified)),
            step ("a", name ("a"), Outcome::is (i64 (1))) } },

        { "a bypass modifier needs a broadcaster, and the block does not run without one",
          { step ("var seen = 0", varStatement ("seen", integer (0)), Outcome::none()),
            step ("{ .bypass(seen) seen = 1; }", blockWith ({ bypassModifier (name ("seen")) }, { assignment (name ("seen"), integer (1)) }),
                  Outcome::error ("expression is not a broadcaster")),
            step ("seen", name ("seen"), Outcome::is (i64 (0))) } },
    };

    // With two modifiers on a, the first saves 1 and writes 10, then the second throws while its
    // value is evaluated. The first has to exit last, so that a ends at the 1 it saved whatever
    // the second puts back. The bypass case hands over a number where a broadcaster is needed, and
    // seen staying 0 shows that the error comes before the first statement of the block. An entry
    // that fails therefore still undoes earlier modifiers but runs none of the body.
    return cases;
}

} // namespace vantor::test

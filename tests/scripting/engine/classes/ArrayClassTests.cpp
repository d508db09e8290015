// The array methods as scripts use them: every case is script text run by
// an engine, its result written out with its types (so that 2, 2L, 2.0d,
// "2", void and undefined stay apart).

#include "scripting/engine/classes/ArrayClass.h"
#include "scripting/engine/CallDepth.h"
#include "scripting/engine/FunctionObject.h"
#include "scripting/engine/classes/ObjectClass.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "tests/support/counting/HeapCounting.h"

#include <gtest/gtest.h>

#include <typeinfo>

using namespace vantor;
using RootObject = VantorJavascriptEngine::RootObject;

namespace
{

// A value with its types: 3 (32-bit integer), 3L (64-bit), 2.5d (double),
// true, "text", void, undefined, [a, b], {name: value}, function.
juce::String describe (const juce::var& v)
{
    // A var converts freely between its kinds, so comparing values alone would let 2, 2L and 2.0
    // pass for one another.
    if (v.isVoid())
        return "void";

    if (v.isUndefined())
        return "undefined";

    if (v.isBool())
        return (bool) v ? "true" : "false";

    if (v.isInt())
        return juce::String ((int) v);

    if (v.isInt64())
        return juce::String ((juce::int64) v) + "L";

    // "%g" keeps six significant digits and drops trailing zeros: 2.0 gives 2d.
    if (v.isDouble())
        return juce::String::formatted ("%gd", (double) v);

    if (v.isString())
        return "\"" + v.toString() + "\"";

    // There is no check for cycles here, so a case whose array holds itself must ask for a number
    // or a boolean.
    if (auto* array = v.getArray())
    {
        juce::StringArray parts;

        for (const auto& e : *array)
            parts.add (describe (e));

        return "[" + parts.joinIntoString (", ") + "]";
    }

    // Asked before the object branch, which would list a function's properties instead.
    if (v.isMethod() || dynamic_cast<RootObject::FunctionObject*> (v.getObject()) != nullptr)
        return "function";

    if (auto* o = v.getDynamicObject())
    {
        juce::StringArray parts;

        for (const auto& p : o->getProperties())
            parts.add (p.name.toString() + ": " + describe (p.value));

        return "{" + parts.joinIntoString (", ") + "}";
    }

    return "?";
}

struct Engine
{
    // executeCallback (0) runs this callback in the error and allocation tests; the name ties it
    // to the script's onNoteOn.
    Engine() : engine (nullptr, nullptr) { engine.registerCallbackName ("onNoteOn", 0, 5.0); }

    // Some cases make arrays and objects that hold themselves: their
    // variables are emptied so that the cycles go with the engine.
    ~Engine()
    {
        // Only the root's own variables are emptied, not what lies deeper, so a new case must run
        // its cycle through one of them, as "var a = []; a.push(a);" does.
        for (const auto& p : engine.getRootObject()->getProperties())
        {
            // getArray gives the shared array itself, so clearing it leaves the property set under
            // the loop unchanged. The typeid test admits exactly a DynamicObject and spares
            // derived types.
            if (auto* array = p.value.getArray())
                array->clear();
            else if (auto* o = p.value.getDynamicObject(); o != nullptr && typeid (*o) == typeid (juce::DynamicObject))
                o->clear();
        }
    }

    VantorJavascriptEngine engine;
};

// Runs the code, then evaluates the expression: its description, or
// "error: " and the message of the run's error.
juce::String run (const juce::String& code, const juce::String& expression)
{
    Engine e;
    // executeCode reports an error through its result, evaluate throws it; both end as the same
    // "error: " text.
    const auto result = e.engine.executeCode (code);

    if (result.failed())
        return "error: " + result.getErrorMessage();

    try
    {
        // Described while the engine lives: a var handed out could share its array with a root
        // variable, which ~Engine empties.
        return describe (e.engine.evaluate (expression));
    }
    catch (const RootObject::Error& error)
    {
        return "error: " + error.errorMessage;
    }
    catch (const juce::String& message)
    {
        return "error: " + message;
    }
}

struct ScriptCase
{
    const char* code;
    // Sees what the code did. A method's answer and its effect on the array therefore take two
    // rows.
    const char* expression;
    const char* expected; // "error: ..." matches an error text containing the rest
};

void runCases (const std::vector<ScriptCase>& cases)
{
    for (const auto& c : cases)
    {
        const auto got = run (c.code, c.expression);
        const juce::String expected (c.expected);

        // The message may carry more, such as a location, so for "error: not a function" only "not
        // a function" has to occur in it.
        if (expected.startsWith ("error: "))
            EXPECT_TRUE (got.startsWith ("error: ") && got.contains (expected.fromFirstOccurrenceOf ("error: ", false, false)))
                << c.code << "\n  " << c.expression << "\n  gave " << got << ", expected " << expected;
        else
            EXPECT_EQ (got, expected) << c.code << "\n  " << c.expression;
    }
}

} // namespace

//==============================================================================
TEST (ArrayClass, SearchingUsesLooseEqualityUnlessStrict)
{
    // The second argument of indexOf is where the search starts, the third asks for strict
    // equality. Starting at 2, the search for 2 passes over the match at index 1 and answers 3. A
    // start of -3 searches from the beginning, one of 1e12 finds nothing. Arrays are compared by
    // their elements, so a separate [1, 2] is contained.
    runCases ({
        { "", "[1, 2, 3].indexOf(\"2\")", "1" },
        { "", "[1, 2, 3].indexOf(\"2\", 0, 1)", "-1" },
        { "", "[1, 2, 3].indexOf(2, 0, 1)", "1" },
        { "", "[1, 2, 3, 2].indexOf(2, 2)", "3" },
        { "", "[5, 6].indexOf(5, -3)", "0" },
        { "", "[5, 6].indexOf(5, 1e12)", "-1" },
        { "", "[5, 6].indexOf(7)", "-1" },
        { "", "[].indexOf(undefined)", "-1" },
        { "", "[1, 2, 3].contains(\"2\")", "true" },
        { "", "[1, 2, 3].contains(4)", "false" },
        { "", "[[1, 2], 3].contains([1, 2])", "true" },
        // Arrays that hold themselves: the comparison ends.
        { "var a = []; a.push(a); var b = []; b.push(b);", "a.contains(b)", "false" },
        { "var a = []; a.push(a); var b = []; b.push(b);", "a.indexOf(b)", "-1" },
        { "var a = []; a.push(a);", "a.indexOf(a)", "0" },
    });
}

TEST (ArrayClass, GrowingMethods)
{
    // Number literals come back as 64-bit (1L), a length as a 32-bit integer (4). The text "1"
    // counts as already present, and only the first 3 is added. insert places each value one index
    // further: from -1, "a" goes to the end and "b" to index 0. concat takes only its array
    // arguments, so 4 is left out. In a.concat(a, a) the second argument is already the doubled
    // array: 2, then 4, then 8 elements.
    runCases ({
        { "var a = [1, 2];", "a.push(5, 6)", "4" },
        { "var a = [1, 2]; a.push(5, 6);", "a", "[1L, 2L, 5L, 6L]" },
        { "var a = [1, 2];", "a.pushIfNotAlreadyThere(\"1\", 3, 3)", "3" },
        { "var a = [1, 2]; a.pushIfNotAlreadyThere(\"1\", 3, 3);", "a", "[1L, 2L, 3L]" },
        { "var a = [1, 2];", "a.insert(1, \"a\", \"b\")", "void" },
        { "var a = [1, 2]; a.insert(1, \"a\", \"b\");", "a", "[1L, \"a\", \"b\", 2L]" },
        { "var a = [1, 2]; a.insert(-1, \"a\", \"b\");", "a", "[\"b\", 1L, 2L, \"a\"]" },
        { "var a = [1, 2]; a.insert(2, \"a\");", "a", "[1L, 2L, \"a\"]" },
        { "var a = [1, 2]; a.insert(1e12, \"a\", \"b\");", "a", "[1L, 2L, \"a\", \"b\"]" },
        { "var a = [1, 2]; a.insert(0);", "a", "[1L, 2L]" },
        { "var a = [0];", "a.concat([3], 4, [5, 6])", "void" },
        { "var a = [0]; a.concat([3], 4, [5, 6]);", "a", "[0L, 3L, 5L, 6L]" },
        { "var a = [1, 2]; a.concat(a);", "a", "[1L, 2L, 1L, 2L]" },
        { "var a = [1, 2]; a.concat(a, a);", "a.length", "8" },
        // A reserve asks for at most the largest array, and changes nothing.
        { "var a = [1]; a.reserve(1e12); a.reserve(-5); a.reserve(\"x\"); a.push(2);", "a", "[1L, 2L]" },
    });
}

TEST (ArrayClass, ShrinkingAndReordering)
{
    // remove drops every loosely equal element, so 1, "1" and 1.0 go while [1] stays.
    // removeElement takes an index: -1, 3 and 1e12 lie outside three elements and change nothing,
    // and the text "1" is read as index 1, which removes the 2. isArray judges its argument, not
    // the array it is called on.
    runCases ({
        { "", "[].pop()", "void" },
        { "var a = [1, 2];", "a.pop()", "2L" },
        { "var a = [1, 2]; a.pop();", "a", "[1L]" },
        { "var a = [1, \"1\", 2, 1.0, [1]]; a.remove(1);", "a", "[2L, [1L]]" },
        { "var a = [1, 2, 3]; a.removeElement(-1); a.removeElement(3); a.removeElement(1e12);", "a", "[1L, 2L, 3L]" },
        { "var a = [1, 2, 3]; a.removeElement(\"1\");", "a", "[1L, 3L]" },
        { "var a = [1, 2, 3]; a.reverse();", "a", "[3L, 2L, 1L]" },
        { "var a = [1, 2, 3]; a.clear();", "a", "[]" },
        { "", "[1, \"a\", 2.5, true].join(\"-\")", "\"1-a-2.5-1\"" },
        { "", "[1, 2].join()", "\"12\"" },
        { "", "[].join(\",\")", "\"\"" },
        { "", "Array.isArray([1])", "true" },
        { "", "Array.isArray(\"[1]\")", "false" },
        { "", "[1].isArray(5)", "false" },
    });
}

// Called on a value that is no array (here the class object itself), the
// methods change nothing and answer their defaults.
TEST (ArrayClass, OnAValueThatIsNoArray)
{
    runCases ({
        { "", "Array.push(1)", "void" },
        { "", "Array.pop()", "void" },
        { "", "Array.contains(1)", "false" },
        { "", "Array.indexOf(1)", "-1" },
        { "", "Array.join(\",\")", "\"\"" },
        { "", "Array.sortNatural() == Array", "true" },
        { "Array.insert(0, 1); Array.concat([1]); Array.reverse(); Array.clear();", "Array.contains.length", "undefined" },
    });

    // The callback methods are called directly, with a text in the place of the array and a valid
    // function, so that only the wrong object can decide the answer.
    Engine e;
    const RootObject::Scope scope (nullptr, e.engine.getRootObject(), e.engine.getRootObject());
    const juce::var function = e.engine.evaluate ("function(x) { return true; }");
    const juce::var arguments[] = { function };

    for (const char* name : { "find", "findIndex", "some", "map", "filter", "forEach", "every", "sort" })
    {
        auto method = RootObject::ArrayClass::getCallbackMethod (name);
        ASSERT_NE (method, nullptr) << name;

        const juce::var text ("abc");
        const auto result = method (juce::var::NativeFunctionArgs (text, arguments, 1), scope);

        // sort answers the value it was called on; the other seven answer void, even some and
        // every.
        if (juce::String (name) == "sort")
            EXPECT_EQ (describe (result), "\"abc\"");
        else
            EXPECT_TRUE (result.isVoid()) << name;
    }

    EXPECT_EQ (RootObject::ArrayClass::getCallbackMethod ("push"), nullptr);
}

TEST (ArrayClass, CallbackMethods)
{
    const char* const isTwo = "var isTwo = function(x) { return x == 2; };";

    // findIndex answers void when nothing matches, where indexOf answers -1. The callback is
    // checked before the elements are looked at, so even the empty array refuses "f". A skipped
    // element leaves no gap in map's result: [undefined, 2] gives [4L] after one call.
    runCases ({
        { isTwo, "[1, 2, 3].find(isTwo)", "2L" },
        { isTwo, "[1, 3].find(isTwo)", "void" },
        { isTwo, "[1, 2, 3].findIndex(isTwo)", "1" },
        { isTwo, "[1, 3].findIndex(isTwo)", "void" },
        { isTwo, "[1, 2, 3].some(isTwo)", "true" },
        { isTwo, "[1, 3].some(isTwo)", "false" },
        { isTwo, "[2, 2].every(isTwo)", "true" },
        { isTwo, "[2, 1, 2].every(isTwo)", "false" },
        { isTwo, "[1, 2, 3].filter(isTwo)", "[2L]" },
        { isTwo, "[1, 3].filter(isTwo)", "[]" },
        { isTwo, "[1, 2].map(isTwo)", "[false, true]" },
        { isTwo, "[1, 2].forEach(isTwo)", "void" },

        // Nothing visited: void, not false, true or an empty array.
        { isTwo, "[].some(isTwo)", "void" },
        { isTwo, "[].every(isTwo)", "void" },
        { isTwo, "[].map(isTwo)", "void" },
        { isTwo, "[].filter(isTwo)", "void" },
        { isTwo, "[undefined].map(isTwo)", "void" },

        // Void and undefined elements are skipped.
        { "var calls = 0; var r = [undefined, 2].map(function(x) { calls++; return x * 2; });", "[calls == 1, r]", "[true, [4L]]" },

        // The callback stops at the first answer that decides.
        { "var calls = 0; [1, 2, 3].some(function(x) { calls++; return x == 1; });", "calls == 1", "true" },
        { "var calls = 0; [1, 2, 3].every(function(x) { calls++; return x != 1; });", "calls == 1", "true" },

        // Element, index and array, as many as the function declares; a
        // fourth parameter reads undefined.
        { "", "[5, 6].map(function(e, i, a) { return [e, i, a.length]; })", "[[5L, 0, 2], [6L, 1, 2]]" },
        { "", "[5].map(function(e, i) { return i; })", "[0]" },
        { "", "[5].map(function(e, i, a, extra, more) { return [typeof(extra), typeof(more)]; })",
          "[[\"undefined\", \"undefined\"]]" },
        { "", "[5].map(function() { return 1; })", "[1L]" },

        // The second argument is "this" inside the callback.
        { "", "[1].map(function(e) { return this.k + e; }, { k: 5 })", "[6L]" },

        { "", "[1].map(5)", "error: not a function" },
        { "", "[].forEach(\"f\")", "error: not a function" },
        // A native method passes as a callback but is not called.
        { "", "[1, 2].map(Array.push)", "[void, void]" },

        // A method of an object's own is called, not the array method.
        { "var o = { filter: function(f) { return \"own\"; } };", "o.filter(5)", "\"own\"" },
    });
}

TEST (ArrayClass, InlineFunctionsAsCallbacks)
{
    // both receives the index as its second argument: 1 * 10 + 0 = 10 and 2 * 10 + 1 = 21. For
    // down, the pair 1 and 3 gives 3 - 1 = 2; an answer above 0 places the second value first.
    runCases ({
        { "inline function isBig(x) { return x > 1; }", "[1, 2, 3].filter(isBig)", "[2L, 3L]" },
        { "inline function both(e, i) { return e * 10 + i; }", "[1, 2].map(both)", "[10L, 21L]" },
        { "inline function four(e, i, a, extra) { return typeof(extra); }", "[1].map(four)", "[\"undefined\"]" },
        { "inline function down(a, b) { return b - a; }", "[1, 3, 2].sort(down)", "[3L, 2L, 1L]" },
    });
}

// The array may change under a callback: the size is taken once, and
// elements beyond the end read as skipped.
TEST (ArrayClass, CallbacksThatChangeTheArray)
{
    // In the first row the size 4 is taken at the start. Visiting 1 and 2 pops 4 and 3, so indices
    // 2 and 3 lie beyond the end. In the second row the array grows to four elements but only two
    // are visited, or the loop would never end. In the last row clearing the array does not
    // disturb the sort, which orders its own copy and stores that at the end.
    runCases ({
        { "var a = [1, 2, 3, 4]; var seen = []; a.forEach(function(e) { seen.push(e); a.pop(); });", "[seen, a]",
          "[[1L, 2L], [1L, 2L]]" },
        { "var a = [1, 2]; a.forEach(function(e) { a.push(e); });", "a", "[1L, 2L, 1L, 2L]" },
        { "var a = [3, 1, 2]; a.sort(function(x, y) { a.clear(); return x - y; });", "a", "[1L, 2L, 3L]" },
    });
}

TEST (ArrayClass, Sorting)
{
    // Without a function, sort compares by value across the number kinds and places undefined
    // where 0 belongs. It reorders and returns the array it is called on. sortNatural ignores case
    // and reads runs of digits as numbers, so "B2" comes before "b10" and 9 before 10. With a > b
    // the answers are only 1 or 0, so no element moves ahead of another.
    runCases ({
        { "", "[3, 1.5, 2, -1].sort()", "[-1L, 1.5d, 2L, 3L]" },
        { "", "[1.5, 0, undefined, -1].sort()", "[-1L, 0L, undefined, 1.5d]" },
        { "", "[5000000000, 1, 4294967297].sort()", "[1L, 4294967297L, 5000000000L]" },
        { "", "[2, 1].sort() == [1, 2]", "true" },
        { "var a = [2, 1];", "a.sort() === a", "true" },
        { "", "[\"b10\", \"B2\", \"a1\"].sortNatural()", "[\"a1\", \"B2\", \"b10\"]" },
        { "", "[\"x\", 10, 9].sortNatural()", "[9L, 10L, \"x\"]" },
        { "", "[{}, 1].sort()", "error: Can't compare arrays or objects" },
        { "", "[[1], [2]].sort()", "error: Can't compare arrays or objects" },
        { "", "[3, 1, 2].sort(function(a, b) { return a - b; })", "[1L, 2L, 3L]" },
        { "", "[3, 1, 2].sort(function(a, b) { return b - a; })", "[3L, 2L, 1L]" },
        // Answers that never compare below 0 keep the order, as does an
        // object that is no function.
        { "", "[3, 1, 2].sort(function(a, b) { return a > b; })", "[3L, 1L, 2L]" },
        { "", "[3, 1, 2].sort({})", "[3L, 1L, 2L]" },
        { "", "[[\"x\"]].map(function(e) { return e.sort(function(a, b) { return a.undefinedMethod(); }); })",
          "[[\"x\"]]" },
    });
}

// The key (i * 5) % 7 runs 0, 5, 3, 1, 6, 4, 2 and repeats, so equal keys start seven places
// apart. The field n holds the original position, which shows whether they kept their order.
TEST (ArrayClass, SortWithAComparatorIsStableAndEndsWhateverItAnswers)
{
    // 200 elements with 7 keys: each key's elements must keep their order
    // through every level of the sort.
    const char* const setup = "var a = [];\n"
                              "for (i = 0; i < 200; i++) a.push({ key: (i * 5) % 7, n: i });\n"
                              "a.sort(function(x, y) { return x.key - y.key; });\n"
                              "var ordered = true;\n"
                              "for (i = 1; i < 200; i++)\n"
                              "    if (a[i - 1].key > a[i].key || (a[i - 1].key == a[i].key && a[i - 1].n > a[i].n))\n"
                              "        ordered = false;\n";

    // A comparator that contradicts itself, and one that throws away what it
    // is given: the sort ends with the same elements.
    const char* const erratic = "var a = [];\n"
                                "for (i = 0; i < 100; i++) a.push(i);\n"
                                "var n = 0;\n"
                                "a.sort(function(x, y) { n++; return (n % 3) - 1; });\n"
                                "var sum = 0;\n"
                                "for (x in a) sum += x;\n";

    // ordered comes back as the integer 1, since the literal true is an integer in a script. The
    // erratic comparator answers 0, 1, -1 in turn. The numbers 0 to 99 add up to 4950, so a lost
    // element would show.
    runCases ({
        { setup, "[ordered, a.length]", "[1, 200]" },
        { erratic, "[a.length, sum]", "[100, 4950L]" },
    });
}

// An error in a callback ends the method where it happens, located at the
// call that raised it; a sort that fails leaves its array as it was.
TEST (ArrayClass, ErrorsEndTheMethodAndLeaveTheArray)
{
    Engine e;
    ASSERT_TRUE (e.engine.executeCode ("var calls = 0;\n"
                                       "var lists = [[{}, 3, 2, 1], [2, 1]];\n"
                                       "function onNoteOn()\n"
                                       "{\n"
                                       "    lists.forEach(function(e) { calls++; e.sort(); });\n"
                                       "}")
                    .wasOk());

    auto result = juce::Result::ok();
    e.engine.executeCallback (0, &result);
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("Can't compare arrays or objects")) << result.getErrorMessage();
    EXPECT_TRUE (result.getErrorMessage().contains ("Line 5")) << result.getErrorMessage();
    // calls is 1 because the error in the first list ended forEach before the second. The first
    // list keeps its order too, so nothing was written back before the comparisons had succeeded.
    EXPECT_EQ (describe (e.engine.evaluate ("[calls, lists]")), "[1L, [[{}, 3L, 2L, 1L], [2L, 1L]]]");
}

//==============================================================================
TEST (ArrayClass, TheClassObjectHoldsExactlyItsFifteenMethods)
{
    Engine e;
    const auto arrayClass = e.engine.getRootObject()->getProperty ("Array");
    auto* object = dynamic_cast<RootObject::ArrayClass*> (arrayClass.getObject());
    ASSERT_NE (object, nullptr);

    juce::StringArray names;

    for (const auto& p : object->getProperties())
    {
        EXPECT_TRUE (p.value.isMethod()) << p.name.toString();
        names.add (p.name.toString());
    }

    // The names are compared in the order the object stores them, so a new or moved method has to
    // be entered here. Callback methods such as map and sort are not among them; getCallbackMethod
    // finds those.
    EXPECT_EQ (names.joinIntoString (" "), "contains remove removeElement join push pushIfNotAlreadyThere pop sortNatural "
                                           "insert concat indexOf isArray reverse reserve clear");
    EXPECT_EQ (RootObject::ArrayClass::getClassName(), juce::Identifier ("Array"));
}

// A reversal that the run's time limit stops ends with the array as it
// was; within the limit the whole array is reversed.
TEST (ArrayClass, AReversalOutOfTimeLeavesTheArrayWhole)
{
    Engine e;
    auto* object = dynamic_cast<RootObject::ArrayClass*> (e.engine.getRootObject()->getProperty ("Array").getObject());
    ASSERT_NE (object, nullptr);
    const auto reverse = object->getProperty ("reverse");
    ASSERT_TRUE (reverse.isMethod());

    juce::Array<juce::var> elements;

    for (int i = 0; i < 4000; ++i)
        elements.add (i);

    const juce::var array (elements);

    {
        // The sleep is far longer than the limit, which has therefore passed before the reversal
        // begins. The block ends the limit again, so that the second reversal below runs without
        // it.
        const ScriptDeadline::Scope elapsed (1.0e-9);
        juce::Thread::sleep (2);
        EXPECT_THROW (reverse.getNativeFunction() (juce::var::NativeFunctionArgs (array, nullptr, 0)), juce::String);
    }

    for (int i = 0; i < 4000; ++i)
        ASSERT_EQ ((int) array[i], i) << "element " << i;

    // The var refers to its array, so the reversal shows through it although it is const. Index 0
    // then holds 3999.
    reverse.getNativeFunction() (juce::var::NativeFunctionArgs (array, nullptr, 0));

    for (int i = 0; i < 4000; ++i)
        ASSERT_EQ ((int) array[i], 3999 - i) << "element " << i;
}

TEST (ObjectClass, OneInternedNameAndACopyThatEnds)
{
    // The name is one identifier handed out by reference. juce::Identifier pools its texts, so an
    // equal name made elsewhere points to the same characters.
    const auto& first = RootObject::ObjectClass::getClassName();
    EXPECT_EQ (&first, &RootObject::ObjectClass::getClassName());
    EXPECT_EQ (first.getCharPointer().getAddress(), juce::Identifier ("Object").getCharPointer().getAddress());

    Engine e;
    EXPECT_NE (dynamic_cast<RootObject::ObjectClass*> (e.engine.getRootObject()->getProperty (first).getObject()), nullptr);

    // The copy reaches nested arrays: pushing 2 to c.a leaves o.a with its one element. A value
    // that holds itself would be copied without end, so clone refuses it.
    runCases ({
        { "var o = { a: [1] }; var c = o.clone(); c.a.push(2);", "[o, c]", "[{a: [1L]}, {a: [1L, 2L]}]" },
        { "var o = {}; o.self = o;", "o.clone()", "error: The value holds itself and cannot be copied" },
        { "var a = [1]; a.push(a);", "a.clone()", "error: The value holds itself and cannot be copied" },
    });
}

//==============================================================================
TEST (EngineAllocation, ArrayReadsInANoteCallbackAllocateNothing)
{
#if ! CORVANE_COUNTING_HOOKS
    // Without the hooks there is nothing to measure, and a count of 0 would prove nothing.
    GTEST_SKIP() << "heap calls are not counted in this build";
#else
    Engine e;
    ASSERT_TRUE (e.engine.executeCode ("const var keys = [60, 62, 64, 65];\n"
                                       "var names = [\"a\", \"b\"];\n"
                                       "reg found = 0;\n"
                                       "function onNoteOn()\n"
                                       "{\n"
                                       "    local n = 0;\n"
                                       "    for (i = 0; i < keys.length; i++)\n"
                                       "        n += keys[i];\n"
                                       "    if (keys.contains(62) && ! keys.contains(61))\n"
                                       "        n += keys.indexOf(64) + keys.indexOf(65, 1, 1);\n"
                                       "    if (Array.isArray(keys) && names.indexOf(\"b\") == 1)\n"
                                       "        n += names.length;\n"
                                       "    found = n;\n"
                                       "}")
                    .wasOk());

    // The first call is made before counting starts, so memory that is taken once on first use
    // does not enter the count.
    auto result = juce::Result::ok();
    e.engine.executeCallback (0, &result);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    // The elements sum to 251, the indexOf answers add 2 and 3, names.length adds 2: 258. The
    // exact sum shows that both if branches ran, so their reads are part of what is measured
    // below.
    EXPECT_EQ ((int) e.engine.evaluate ("found"), 60 + 62 + 64 + 65 + 2 + 3 + 2);

    const auto before = test::getHeapOperationCount();
    {
        const test::ScopedCounting counting;

        for (int n = 0; n < 1000; ++n)
            e.engine.executeCallback (0, &result);
    }
    EXPECT_EQ (test::getHeapOperationCount() - before, 0);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
#endif
}

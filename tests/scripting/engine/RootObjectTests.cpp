// The root object's built-in functions and constants, and the dispatch of
// calls: engine methods of constant objects resolved once, methods found
// through prototypes, the refusal of unknown engine methods and of more
// arguments than a method takes, copies of script functions, and arguments
// copied from storage.

#include "scripting/engine/FunctionObject.h"
#include "scripting/engine/nodes/ScriptValues.h"
#include "scripting/engine/parser/Parser.h"
#include "tests/support/counting/HeapCounting.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantor
{

namespace
{

using RootObject = VantorJavascriptEngine::RootObject;

RootObject::Error errorOf (RootObject& root, const juce::String& code)
{
    try
    {
        root.execute (code, true);
    }
    catch (const RootObject::Error& e)
    {
        return e;
    }

    return {};
}

// An engine object that counts its method lookups and calls: get() answers
// the number of calls so far, pair(a, b) answers a + b.
class CountingObject : public ConstScriptingObject
{
public:
    CountingObject() : ConstScriptingObject (nullptr, 0)
    {
        addFunction0 ("get", [] (juce::var& result, ApiClass* o) { result = ++static_cast<CountingObject*> (o)->calls; });
        addFunction2 ("pair", [] (juce::var& result, ApiClass* o, juce::var a, juce::var b)
                      {
                          ++static_cast<CountingObject*> (o)->calls;
                          result = (int) a + (int) b;
                      });
    }

    juce::Identifier getObjectName() const override { return "Counting"; }

    bool getIndexAndNumArgsForFunction (const juce::Identifier& name, int& index, int& numArgs) const noexcept override
    {
        ++lookups;
        return ConstScriptingObject::getIndexAndNumArgsForFunction (name, index, numArgs);
    }

    int calls = 0;
    mutable int lookups = 0;
};

struct Fixture
{
    Fixture()
    {
        root->getSpecialData().globals = new juce::DynamicObject();
        root->getSpecialData().constTable.set ("Obj", juce::var (object.get()));
    }

    RootObject::Ptr root { new RootObject() };
    juce::ReferenceCountedObjectPtr<CountingObject> object { new CountingObject() };
};

} // namespace

//==============================================================================
TEST (RootObject, BuiltInFunctionsAndConstants)
{
    RootObject::Ptr root (new RootObject());
    root->execute ("function f() { return [typeof(1), eval(\"1 + 2\")]; }\nvar copy = 0;\nexec(\"copy = 4;\");", true);

    struct Case
    {
        const char* code;
        juce::var value;
    };

    const Case cases[] = {
        { "typeof []", "object" },
        { "typeof {}", "object" },
        { "typeof charToInt", "function" },
        { "typeof f", "function" },
        { "typeof undefined", "undefined" },
        { "typeof null", "void" },
        { "typeof 1.5", "number" },
        { "typeof \"\"", "string" },
        { "charToInt(\"A\")", 65 },
        { "charToInt(\"\")", 0 },
        { "charToInt(\"\\u00e9t\\u00e9\")", 233 },
        { "eval(\"1 + 2\")", 3 },
        { "parseInt(\"42abc\")", 42 },
        { "parseFloat(\"2.5\")", 2.5 },
        { "AsyncNotification", 912 },
        { "AsyncHiPriorityNotification", 913 },
        { "SyncNotification", 911 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (root->evaluate (c.code), c.value) << c.code;

    // Inside a function the scope object is no root: eval and exec do nothing.
    const auto inFunction = root->evaluate ("f()");
    ASSERT_TRUE (inFunction.isArray());
    EXPECT_EQ (inFunction[0], juce::var ("number"));
    EXPECT_TRUE (inFunction[1].isUndefined());

    // exec at the top level ran its text, which may not declare constants.
    EXPECT_EQ (root->evaluate ("copy"), juce::var (4));

    // Texts that evaluate themselves end at the nesting limit of calls.
    root->execute ("var again = \"eval(again)\";", true);
    EXPECT_EQ (errorOf (*root, "eval(again);").errorMessage, "Maximum call depth exceeded");
    EXPECT_EQ (errorOf (*root, "var e = \"exec(e);\";\nexec(e);").errorMessage, "Maximum call depth exceeded");

    const auto text = root->evaluate ("trace({a: [1, 2.5]})").toString();
    EXPECT_TRUE (text.contains ("\"a\"")) << text;
    EXPECT_TRUE (text.contains ("\n")) << text;
}

// trace walks the value before JUCE's JSON writer recurses into it: a value
// that holds itself, or nests or branches without end, is a located error
// at the call instead of a stack overflow or an endless write.
TEST (RootObject, TraceRefusesValuesThatHoldThemselves)
{
    RootObject::Ptr root (new RootObject());
    root->execute ("var o = {a: 1};\no.self = o;\nvar a = [1, [2]];\na[1][1] = a;\n"
                   "var deep = [];\nfor (i = 0; i < 300; i++) deep = [deep];\n"
                   "var wide = [];\nfor (i = 0; i < 60; i++) wide = [wide, wide];\n"
                   "var shared = [1];\nvar twice = [shared, {x: shared}];", true);

    const struct
    {
        const char* code;
        const char* message;
    } cases[] = {
        { "trace(o);", "The value holds itself and cannot be written as JSON" },
        { "trace([0, {b: a}]);", "The value holds itself and cannot be written as JSON" },
        { "trace(deep);", "The value is too large or nests too deeply to be written as JSON" },
        { "trace(wide);", "The value is too large or nests too deeply to be written as JSON" },
    };

    for (const auto& c : cases)
    {
        const auto e = errorOf (*root, juce::String ("\n") + c.code);
        EXPECT_EQ (e.errorMessage, c.message) << c.code;
        EXPECT_EQ (e.lineNumber, 2) << c.code;
    }

    // A value reached twice without holding itself is written in full.
    EXPECT_EQ (root->evaluate ("trace(twice)").toString().removeCharacters (" \r\n"), "[[1],{\"x\":[1]}]");

    // Break the cycles so that the objects are freed.
    root->execute ("o.self = 0;\na[1][1] = 0;", false);
}

// An inline function runs in its caller's scope, so exec works in its body
// and may declare the function again: its running body was freed under it.
TEST (RootObject, ExecGivesNoNewBodyToARunningInlineFunction)
{
    RootObject::Ptr root (new RootObject());
    const auto e = errorOf (*root, "var again = 1;\n"
                                   "inline function f() { if (again) exec(\"var x = 0;\\ninline function f() { return 2; }\"); return 1; }\n"
                                   "var a = f();");
    EXPECT_EQ (e.errorMessage, "Can't declare the inline function f again while it runs");
    EXPECT_EQ (e.lineNumber, 2);

    // Outside a call a new declaration gives it its body.
    root->execute ("again = 0;", false);
    EXPECT_EQ (root->evaluate ("f()"), juce::var (1));
    root->execute ("inline function f() { return 2; }", false);
    EXPECT_EQ (root->evaluate ("f()"), juce::var (2));
}

TEST (RootObject, ReservedNamesAreSharedAndListedOnce)
{
    RootObject::Ptr first (new RootObject());
    const auto count = RootObject::getReservedNames().size();
    RootObject::Ptr second (new RootObject());

    EXPECT_EQ (count, 18);
    EXPECT_EQ (RootObject::getReservedNames().size(), count);
    EXPECT_EQ (RootObject::getReservedNames()[0].toString(), "exec");
    EXPECT_EQ (RootObject::getReservedNames()[17].toString(), "include");
    EXPECT_EQ (first->getSpecialData().getNamespace ("root"), &first->getSpecialData());
}

TEST (RootObject, EvaluateSeesTheLocalsOfTheThreadsScopeCreator)
{
    RootObject::Ptr root (new RootObject());
    root->execute ("var shared = 2;", true);

    RootObject::Callback::Ptr callback (new RootObject::Callback ("onControl", 1, 10.0));
    callback->parameters[0] = "value";
    callback->setParameterValue (0, 5);

    root->setLocalScopeCreator (callback.get());
    EXPECT_EQ (root->evaluate ("value * shared"), juce::var (10));

    callback = nullptr; // gone: the root is the scope again
    EXPECT_TRUE (root->evaluate ("value").isUndefined());
}

TEST (RootObject, DuplicateIdentifiersAcrossStorageKindsAreErrors)
{
    struct Case
    {
        const char* code;
        const char* message;
    };

    const Case cases[] = {
        { "var a = 1;\nconst var a = 2;", "Identifier a is already defined as variable" },
        { "const var b = 1;\nreg b = 2;", "Identifier b is already defined as const variable" },
        { "global g = 1;\nvar g = 2;", "Identifier g is already defined as global variable" },
    };

    for (const auto& c : cases)
    {
        RootObject::Ptr root (new RootObject());
        root->getSpecialData().globals = new juce::DynamicObject();
        auto e = errorOf (*root, c.code);

        // A declaration of one kind seen by the pre-pass already counts.
        if (e.errorMessage.isEmpty())
            ADD_FAILURE() << c.code;

        EXPECT_TRUE (e.errorMessage.startsWith ("Identifier ")) << c.code << ": " << e.errorMessage;
    }

    RootObject::Ptr root (new RootObject());
    EXPECT_EQ (errorOf (*root, "var a = 1;\nvar a = 2;").errorMessage, ""); // the same kind again is fine
}

//==============================================================================
TEST (FunctionCalls, AConstantEngineObjectResolvesItsMethodOnce)
{
    Fixture f;
    f.root->execute ("var last = 0;\nfor (i = 0; i < 1000; i++) last = Obj.get();", true);

    EXPECT_EQ (f.root->evaluate ("last"), juce::var (1000));
    EXPECT_EQ (f.object->lookups, 1);

    // Held in a variable, the object is looked up at every call.
    f.root->execute ("var held = Obj;\nfor (i = 0; i < 10; i++) held.get();", false);
    EXPECT_EQ (f.object->lookups, 11);
}

// The cache of a constant's method refers to its object weakly: a constant
// declared again (here by exec) lets go of the object it held, which goes;
// a later call through the cache then finds the constant's new value (a
// number: the call answers nothing) and reaches no freed memory (a raw cache did, seen under
// ASan). A counted cache kept the object alive for ever when the object
// held the function (a timer's callback that stops the timer).
TEST (FunctionCalls, ACachedMethodLetsItsObjectGoAndFollowsTheConstant)
{
    RootObject::Ptr root (new RootObject());
    auto made = std::make_shared<int> (0);
    juce::WeakReference<ConstScriptingObject> first;

    root->setMethod ("make", [made, &first] (const juce::var::NativeFunctionArgs&) -> juce::var
                     {
                         ++*made;
                         auto* o = new CountingObject();
                         first = o;
                         return juce::var (o);
                     });

    root->execute ("const var k = make();\nfunction use() { return k.get(); }\nvar first = use();\n", true);
    EXPECT_EQ (root->evaluate ("first"), juce::var (1));
    ASSERT_NE (first.get(), nullptr);

    root->execute ("exec(\"const var k = 0;\");", true);
    EXPECT_EQ (*made, 1);
    EXPECT_EQ (root->evaluate ("k"), juce::var (0));
    EXPECT_EQ (first.get(), nullptr) << "the cached call kept the object alive";
    const auto again = root->evaluate ("use()");
    EXPECT_TRUE (again.isVoid() || again.isUndefined()) << again.toString();
}

TEST (FunctionCalls, ACachedMethodCallWithNumbersMakesNoHeapCall)
{
    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation functions: nothing is counted";

    Fixture f;
    RootObject::Parser parser ("Obj.pair(1, 2.5)", {}, *f.root);
    auto call = parser.readExpression();
    const RootObject::Scope scope (nullptr, f.root, f.root.get());

    EXPECT_EQ (call->getResult (scope), juce::var (3));

    const auto before = test::getHeapOperationCount();
    juce::var second;

    {
        test::ScopedCounting counting;
        second = call->getResult (scope);
    }

    EXPECT_EQ (test::getHeapOperationCount() - before, 0);
    EXPECT_EQ (second, juce::var (3));
}

TEST (FunctionCalls, UnknownMethodsAndSurplusArgumentsRaiseAtTheCallAndCallNothing)
{
    Fixture f;

    struct Case
    {
        const char* code;
        const char* message;
        int column;
    };

    const Case cases[] = {
        { "var r = Obj.pair(1, 2, 3, 4, 5, 6);", "argument amount mismatch: 6, Expected: 2", 9 },
        { "var r = Obj.missing(1);", "function not found", 9 },
        { "var held = Obj;\nvar r = held.pair(1, 2, 3);", "argument amount mismatch: 3, Expected: 2", 9 },
        { "inline function g(a, b) { return a + b; }\nvar h = g;\nvar r = h(1, 2, 3, 4, 5, 6);", "argument amount mismatch: 6, Expected: 2", 9 },
    };

    for (const auto& c : cases)
    {
        const auto e = errorOf (*f.root, c.code);
        EXPECT_EQ (e.errorMessage, c.message) << c.code;
        EXPECT_EQ (e.columnNumber, c.column) << c.code;
    }

    EXPECT_EQ (f.object->calls, 0);

    // Fewer arguments pass void.
    f.root->execute ("var g5 = Obj.pair(5);", false);
    EXPECT_EQ (f.root->evaluate ("g5"), juce::var (5));
}

TEST (FunctionCalls, MethodsAreFoundOnTheObjectItsPrototypesAndTheClassObjects)
{
    RootObject::Ptr root (new RootObject());
    root->execute ("var base = {m: function() { return this.k * 2; }};\n"
                   "var middle = {prototype: base};\n"
                   "var o = {k: 4, prototype: middle};\n"
                   "var loop = {k: 1};\n"
                   "loop.prototype = loop;\n"
                   "var Object = {describe: function() { return \"object\"; }};\n"
                   "var String = {shout: function() { return \"text\"; }};\n"
                   "var Array = {first: function() { return \"array\"; }};\n",
                   true);

    EXPECT_EQ (root->evaluate ("o.m()"), juce::var (8));
    EXPECT_TRUE (root->evaluate ("loop.m()").isVoid()); // a prototype chain that loops ends the search
    EXPECT_EQ (root->evaluate ("\"x\".shout()"), juce::var ("text"));
    EXPECT_EQ (root->evaluate ("[1].first()"), juce::var ("array"));
    EXPECT_EQ (root->evaluate ("(5).describe()"), juce::var ("object"));
    EXPECT_EQ (root->evaluate ("\"x\".describe()"), juce::var ("object"));
    EXPECT_TRUE (root->evaluate ("[1].shout()").isVoid());
    EXPECT_TRUE (root->evaluate ("missing()").isVoid());

    root->evaluate ("loop.prototype = 0");
}

TEST (FunctionCalls, ACopyOfAFunctionReadsItsCodeAgainWithoutCaptures)
{
    RootObject::Ptr root (new RootObject());
    root->execute ("function make() { var c = 10; return function [c](a, b) { return [a + b, c]; }; }\n"
                   "var f = make();\n"
                   "function named(x) { return x * 3; }",
                   true);

    auto* original = dynamic_cast<RootObject::FunctionObject*> (root->evaluate ("f").getObject());
    ASSERT_NE (original, nullptr);
    EXPECT_EQ (original->capturedValues.size(), 1);

    const auto copyValue = juce::var (original->clone().get());
    auto* copy = dynamic_cast<RootObject::FunctionObject*> (copyValue.getObject());
    ASSERT_NE (copy, nullptr);
    EXPECT_NE (copy, original);
    EXPECT_EQ (copy->parameters, original->parameters);
    EXPECT_EQ (copy->functionCode, original->functionCode);
    EXPECT_EQ (copy->capturedValues.size(), 0);

    root->setProperty ("g", copyValue);
    const auto fromOriginal = root->evaluate ("f(1, 2)");
    const auto fromCopy = root->evaluate ("g(1, 2)");
    EXPECT_EQ (fromOriginal[0], juce::var (3));
    EXPECT_EQ (fromOriginal[1], juce::var (10));
    EXPECT_EQ (fromCopy[0], juce::var (3));
    EXPECT_TRUE (fromCopy[1].isUndefined()); // nothing captured

    auto* named = dynamic_cast<RootObject::FunctionObject*> (root->evaluate ("named").getObject());
    ASSERT_NE (named, nullptr);
    root->setProperty ("h", juce::var (named->clone().get()));
    EXPECT_EQ (root->evaluate ("h(2)"), juce::var (6));
}

// A copy's code is read in a root of its own; what its body binds there (a
// register declaration points at that root's register bank) stays valid for
// as long as the copy lives (under ASan a call of the copy read freed memory).
TEST (FunctionCalls, ACopyKeepsWhatItsCodeWasBoundTo)
{
    RootObject::Ptr root (new RootObject());
    root->execute ("function f(x) { reg r = x; return 7; }", true);

    auto* original = dynamic_cast<RootObject::FunctionObject*> (root->evaluate ("f").getObject());
    ASSERT_NE (original, nullptr);

    root->setProperty ("g", juce::var (original->clone().get()));
    EXPECT_EQ (root->evaluate ("g(1)"), juce::var (7));
    EXPECT_EQ (root->evaluate ("g(2)"), juce::var (7));

    // The original writes the register of its own root, the copy does not.
    EXPECT_EQ (root->evaluate ("f(3)"), juce::var (7));
    EXPECT_EQ (root->evaluate ("g(4)"), juce::var (7));
    EXPECT_EQ (root->evaluate ("r"), juce::var (3));
}

} // namespace vantor

namespace vantor
{

// Arguments read from storage (a root variable, a parameter, a register, a
// constant) are copied straight from there into the call: each copy of an
// object or array holds a reference of its own, a text, method or binary
// block a copy of its own (memcheck sees those), and a call whose later
// argument raises lets go of the arguments made before it, for script and
// inline functions alike.
TEST (FunctionCalls, ArgumentsCopiedFromStorageHoldAndLetGoOfTheirOwnReferences)
{
    // The counted holder of an object or of an array's elements, or null.
    const auto holderOf = [] (const juce::var& v) -> juce::ReferenceCountedObject*
    {
        if (v.isArray())
            return ScriptValues::Detail::payloadOf<juce::ReferenceCountedObject*> (v);

        return v.getObject();
    };

    const juce::var::NativeFunction method = [] (const juce::var::NativeFunctionArgs&) { return juce::var (3); };
    const juce::var values[] = { juce::var (new juce::DynamicObject()), juce::var (juce::Array<juce::var> { 1, "a" }), "text",
                                 juce::var (method), juce::var (juce::MemoryBlock (16, true)), (juce::int64) 1 << 40, 0.5, true };

    for (const auto& value : values)
    {
        SCOPED_TRACE (value.toString());
        Fixture f;
        f.root->setProperty ("v", value);
        f.root->execute ("function f(a, b) { return a; }\ninline function g(a, b) { return a; }\n"
                         "function viaParameter(p) { return [f(p, 1), g(p, 2)]; }\n"
                         "reg r = v;\nconst var c = v;",
                         true);

        auto* holder = holderOf (value);
        const auto references = [holder] { return holder != nullptr ? holder->getReferenceCount() : 0; };

        const char* const calls[] = { "f(v, 1)", "g(v, 1)", "f(r, 1)", "g(r, 1)", "f(c, 1)", "g(c, 1)", "viaParameter(v)[0]",
                                      "viaParameter(v)[1]" };

        // (An inline function keeps its last result: counts are compared
        // between rounds.)
        int referencesAfterRound[2] = {};

        for (auto& after : referencesAfterRound)
        {
            for (const auto* call : calls)
            {
                SCOPED_TRACE (call);
                const auto result = f.root->evaluate (call);
                EXPECT_EQ (result.toString(), value.toString());
                EXPECT_TRUE (result.hasSameTypeAs (value));
                EXPECT_EQ (holderOf (result), holder);
            }

            after = references();
        }

        EXPECT_EQ (referencesAfterRound[1], referencesAfterRound[0]);

        const char* const raising[] = { "var e1 = f(v, Obj.missing(1));", "var e2 = g(v, Obj.missing(1));",
                                        "var e3 = f(r, Obj.missing(1));", "var e4 = g(c, Obj.missing(1));" };

        for (const auto* code : raising)
        {
            EXPECT_EQ (errorOf (*f.root, code).errorMessage, "function not found") << code;
            EXPECT_EQ (references(), referencesAfterRound[0]) << code;
        }
    }
}

} // namespace vantor

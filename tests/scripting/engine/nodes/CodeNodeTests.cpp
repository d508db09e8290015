/*
 * Runs script engine nodes that are built by hand, without parsing source text, and compares their
 * results, errors and leftover state with fixed expectations. Small helpers make literals, names
 * and functions, and a test joins them into a tree that it evaluates against the root scope of a
 * NodeCaseContext. The largest group is about inline functions: a thread inside a call holds a
 * slot with its own arguments, locals and last returned value, and the tests use gates to decide
 * which threads are inside when those values are read. Further groups cover function objects,
 * block modifiers and loops, and the last test counts heap operations during a run.
 */
#include "tests/scripting/engine/nodes/ValueNodeCases.h"

#include "scripting/engine/nodes/CallNodes.h"
#include "scripting/engine/debug/CycleCheckState.h"
#include "scripting/engine/debug/DebugInformationObjects.h"
#include "scripting/engine/FunctionObject.h"
#include "scripting/engine/InlineFunction.h"
#include "scripting/engine/nodes/LiteralNodes.h"
#include "scripting/engine/nodes/OperatorNodes.h"
#include "scripting/engine/nodes/StorageNodes.h"
#include "scripting/engine/VantorSpecialData.h"
#include "tests/support/counting/HeapCounting.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace vantor
{
namespace
{

using namespace test;
using Statement = RootObject::Statement;
using Expression = RootObject::Expression;
using Location = DebugableObjectBase::Location;

const RootObject::CodeLocation& here()
{
    // One static location serves the nodes built here. Its initialisation is thread-safe by the
    // language, which matters because several tests build call nodes on their own threads.
    static const RootObject::CodeLocation l ("x", {});
    return l;
}

Expression::Ptr literal (const juce::var& v)
{
    return std::make_unique<RootObject::LiteralValue> (here(), v);
}

Expression::Ptr variable (const char* n)
{
    // The name is looked up when the node is evaluated, so one node can be run repeatedly while
    // the test changes the property behind it, as the thread tests do with n.
    return std::make_unique<RootObject::UnqualifiedName> (here(), n, false);
}


// What a node's getResult or perform threw: the message, or "" when nothing.
juce::String errorOf (const std::function<void()> f)
{
    try
    {
        // A result that f produces has to leave through a captured variable, since the return
        // value here is taken by the error text.
        f();
    }
    catch (const RootObject::Error& e)
    {
        // Just RootObject::Error is turned into text. Another exception type passes through to the
        // caller, and on a std::thread that would end the whole process.
        return e.errorMessage;
    }

    return {};
}

//==============================================================================
TEST (CallNodes, AnApiCallWithoutItsObjectRaisesOnceItsArgumentsRan)
{
    NodeCaseContext c;
    c.root->setProperty ("n", 0);

    // The null object is the case under test. The node can still be built with room for one
    // argument, and the error comes when it is evaluated.
    RootObject::ApiCall call (here(), nullptr, 0, 1);
    // The argument is an assignment, so n records whether it was evaluated: 0 means the error came
    // first, 5 means the argument ran before the missing object was noticed.
    call.arguments[0] = std::make_unique<RootObject::Assignment> (here(), variable ("n"), literal (5));

    EXPECT_EQ (errorOf ([&] { call.getResult (c.rootScope); }), "API class does not exist");
    EXPECT_EQ ((int) c.root->getProperty ("n"), 5);
}

// Puts pair into constantFunctions, which is what lets a call to it count as constant as long as
// its arguments do.
struct PureApi : public CaseApiObject
{
    PureApi() { constantFunctions.add ("pair"); }
};

TEST (CallNodes, ConstantWhenTheMethodIsFreeOfSideEffectsAndTheArgumentsAreConstant)
{
    juce::ReferenceCountedObjectPtr<PureApi> api (new PureApi());
    // Both are filled by the lookup below. The ASSERT ends the test if the name is not found, so
    // that -1 never reaches the ApiCall constructor.
    int index = -1, numArgs = -1;
    ASSERT_TRUE (api->getIndexAndNumArgsForFunction ("pair", index, numArgs));

    auto makeCall = [&] (const juce::Identifier& methodName, Expression::Ptr second)
    {
        // The node is given a raw pointer. The reference-counted api variable of the test outlives
        // the calls made here, which are temporaries of the expectations below.
        auto call = std::make_unique<RootObject::ApiCall> (here(), api.get(), index, numArgs, methodName);
        call->arguments[0] = literal (1);
        // The second argument is moved in as it is and may be null, which one expectation below
        // uses to leave that argument slot empty.
        call->arguments[1] = std::move (second);
        return call;
    };

    EXPECT_TRUE (makeCall ("pair", literal (2))->isConstant());
    EXPECT_FALSE (makeCall ("pair", variable ("v"))->isConstant());
    EXPECT_FALSE (makeCall ({}, literal (2))->isConstant()); // no name bound: never constant
    // An empty argument slot makes the call non-constant; isConstant has to cope with a null entry
    // instead of reading through it.
    EXPECT_FALSE (makeCall ("pair", nullptr)->isConstant());

    // The test for being defined takes its constness from its operand: a literal gives true, a
    // name whose value is looked up at run time gives false.
    EXPECT_TRUE (RootObject::IsDefinedTest (here(), literal (0)).isConstant());
    EXPECT_FALSE (RootObject::IsDefinedTest (here(), variable ("v")).isConstant());
}

//==============================================================================
RootObject::FunctionObject::Ptr makeFunction (const char* name, juce::Array<juce::Identifier> parameters)
{
    // The code text, comment and location are the same for each function made here, whatever
    // parameters are passed. No body is set, so a test that wants to invoke the function has to
    // add one.
    RootObject::FunctionObject::Ptr f (new RootObject::FunctionObject());
    f->name = name;
    f->parameters = std::move (parameters);
    f->functionCode = "(a, b) { return a; }";
    f->commentText = "Picks a.";
    f->location = { "onInit", 12 };
    // Has to follow the assignment of the parameters, because the description is put together from
    // the name and the list: "f" with a and b gives "f(a, b)".
    f->buildDescription (f->name);
    return f;
}

TEST (FunctionObjects, DescribeThemselves)
{
    auto f = makeFunction ("f", { "a", "b" });

    EXPECT_EQ (f->description, "f(a, b)");
    EXPECT_EQ (f->getDisplayName(), "f(a, b)");
    EXPECT_EQ (f->getValueText(), "f(a, b)");
    EXPECT_EQ (f->getObjectClassName(), juce::Identifier ("Function"));
    EXPECT_EQ (f->getTypeText(), "function");
    EXPECT_EQ (f->getLocation().charNumber, 12);
    EXPECT_TRUE (f->getDescription().getText().contains ("Picks a."));
    EXPECT_FALSE (f->isRealtimeSafe());
    EXPECT_EQ (f->getCallableName(), juce::Identifier ("f"));
    // The JSON form is the word function and a space in front of the stored functionCode, so it
    // shows that text and not the name f.
    EXPECT_EQ (juce::JSON::toString (juce::var (f.get())), "function (a, b) { return a; }");

    // Children come from the scope the function holds for the debugger;
    // "this" reads void there.
    EXPECT_EQ (f->getNumChildren(), 0);

    juce::DynamicObject::Ptr scope (new juce::DynamicObject());
    scope->setProperty ("this", 1);
    scope->setProperty ("x", 2);
    // Before this call the function has no children. Afterwards it has one for each of the two
    // scope properties, in the order in which they were set.
    f->setCapturedScope (scope.get());

    ASSERT_EQ (f->getNumChildren(), 2);
    auto thisEntry = f->getChild (0);
    auto x = f->getChild (1);
    EXPECT_EQ (thisEntry->getNameText(), "%PARENT%.this");
    EXPECT_EQ (thisEntry->getValueText(), "");
    EXPECT_EQ (x->getNameText(), "%PARENT%.x");

    // The entry x was fetched while the property was 2. That it now shows 3 proves that an entry
    // reads the scope when asked and does not keep a snapshot.
    scope->setProperty ("x", 3);
    EXPECT_EQ (x->getValueText(), "3");
    EXPECT_EQ ((int) f->makeLocalScope()->getProperty ("x"), 3);
}

TEST (FunctionObjects, HandTheirCapturedValuesOverAndBack)
{
    auto f = makeFunction ("f", {});
    juce::NamedValueSet held;

    // Without a capture list there is nothing to hand over.
    f->capturedValues.set ("i", 1);
    // With true the values go from the function to held. Nothing arrives, although capturedValues
    // has an entry, because captureExpressions is still empty.
    f->storeCapturedLocals (held, true);
    EXPECT_EQ (held.size(), 0);

    // The function keeps its own values: it may still be called directly.
    f->captureExpressions.push_back (variable ("i"));
    f->storeCapturedLocals (held, true);
    EXPECT_EQ ((int) held["i"], 1);
    EXPECT_EQ ((int) f->capturedValues["i"], 1);

    // With false the direction turns round: the 5 set here in held replaces the 1 in the
    // function's capturedValues.
    held.set ("i", 5);
    f->storeCapturedLocals (held, false);
    EXPECT_EQ ((int) f->capturedValues["i"], 5);
}

TEST (FunctionObjects, ACallerKeptScopeObjectGetsTheParametersButNoThis)
{
    NodeCaseContext c;
    auto f = makeFunction ("f", { "a" });
    f->body = std::make_unique<RootObject::BlockStatement> (here());
    // The body returns the parameter by its plain name, so the result is 7 only if the argument
    // was stored in the scope under "a" before the body ran.
    f->body->statements.push_back (std::make_unique<RootObject::ReturnStatement> (here(), variable ("a")));

    juce::DynamicObject::Ptr scope (new juce::DynamicObject());
    // NativeFunctionArgs points at this array and does not copy it, so the array has to live until
    // the invocation has returned.
    juce::var args[] = { 7 };
    const auto result = f->invokeWithScopeObject (c.rootScope, juce::var::NativeFunctionArgs (juce::var ("self"), args, 1), scope);

    EXPECT_EQ ((int) result, 7);
    // The parameter is still in the scope object after the call, so a caller that keeps the object
    // can read it there.
    EXPECT_EQ ((int) scope->getProperty ("a"), 7);
    // The arguments carry "self" as their this object, yet none is written into a scope that the
    // caller provides.
    EXPECT_FALSE (scope->hasProperty ("this"));
}

TEST (FunctionObjects, TheCycleCheckFollowsTheHeldScopeAndDropsItsThis)
{
    auto f = makeFunction ("f", {});
    juce::DynamicObject::Ptr scope (new juce::DynamicObject());
    scope->setProperty ("this", 1);
    // Closes the ring: the function holds the scope, and the scope's property back holds the
    // function. This is the cycle that the walk has to find.
    scope->setProperty ("back", juce::var (f.get()));
    f->setCapturedScope (scope.get());

    // Arming marks the function as the one being looked for, so it comes before the walk, which
    // starts at f and meets f again through back.
    f->armCycleCheck();
    EXPECT_TRUE (f->isArmedForCycleCheck());

    VantorJavascriptEngine::CyclicReferenceCheckBase::CycleCheckState state;
    // False is the answer when the walk has found the cycle; the path it took is then in
    // resultText, beginning with the name passed in here.
    EXPECT_FALSE (f->walkReferences (state, "f"));
    EXPECT_TRUE (state.resultText.startsWith ("Reference: f"));
    EXPECT_FALSE (scope->hasProperty ("this"));

    // Breaks the ring by hand. Otherwise the two reference counts would keep each other above
    // zero, and neither object would be freed at the end of the test.
    scope->removeProperty ("back");
}

//==============================================================================
TEST (InlineFunctions, AParameterReadOutsideACallRaises)
{
    NodeCaseContext c;
    RootObject::InlineFunction::Object::Ptr f (new RootObject::InlineFunction::Object ("f", { "a" }, {}, {}));
    // The reference names the parameter by its index in the function's list. Its name is known
    // without a call, but its value exists only while one is running.
    const RootObject::InlineFunction::ParameterReference a (here(), f.get(), 0);

    EXPECT_EQ (a.getVariableName(), juce::Identifier ("a"));
    EXPECT_EQ (errorOf ([&] { a.getResult (c.rootScope); }), "Accessing parameter reference outside the function call");
}

TEST (InlineFunctions, AnArgumentThatThrowsLeavesNoArgumentValueBehind)
{
    NodeCaseContext c;
    RootObject::InlineFunction::Object::Ptr f (new RootObject::InlineFunction::Object ("f", { "a", "b" }, {}, {}));
    // An empty body is enough here: the second argument raises before the body could be reached.
    f->body = std::make_unique<RootObject::BlockStatement> (here());

    juce::var held (new juce::DynamicObject());
    RootObject::InlineFunction::FunctionCall call (here(), f.get());
    call.argumentExpressions.push_back (literal (held));
    // The first argument has already been evaluated when this one raises, which is the moment at
    // which a stored value could be left behind.
    call.argumentExpressions.push_back (std::make_unique<RootObject::ApiCall> (here(), nullptr, 0, 0));
    // Taken after the call is built, so the references of the variable and of the literal node are
    // already in the number. An argument value left in the call would make it one higher at the
    // end.
    const auto referencesBefore = held.getObject()->getReferenceCount();

    EXPECT_EQ (errorOf ([&] { call.getResult (c.rootScope); }), "API class does not exist");

    for (const auto& v : call.argumentValues)
        EXPECT_TRUE (v.isVoid());

    EXPECT_EQ (held.getObject()->getReferenceCount(), referencesBefore);
}

// A call inside arithmetic (read as a number) and one read as a value keep
// the same returned value for the debugger, and leave the same state after
// an error in the body: locals and arguments void, no call current.
TEST (InlineFunctions, CallsReadAsNumbersOrValuesKeepTheSameReturnedValueAndState)
{
    using Parameter = RootObject::InlineFunction::ParameterReference;

    // a + (fail ? <raises> : 1)
    auto sum = [] (RootObject::InlineFunction::Object* f) -> Expression::Ptr
    {
        // Index 0 is a and index 1 is fail. With a = 41 and fail = 0 the sum is 42; with a = "x"
        // the addition joins text and gives "x1"; with fail = 1 the ApiCall without an object
        // raises in the middle of the sum.
        return std::make_unique<RootObject::AdditionOp> (
            here(), std::make_unique<Parameter> (here(), f, 0),
            std::make_unique<RootObject::ConditionalOp> (here(), std::make_unique<Parameter> (here(), f, 1),
                                                         std::make_unique<RootObject::ApiCall> (here(), nullptr, 0, 0), literal (1)));
    };

    struct Call
    {
        // Chooses between getNumber, as arithmetic would call it, and getResult.
        bool asNumber;
        juce::var a;
        int fail;
        const char* result; // "" for the error
        // What getValueText shows after the step. After an error it is empty, so the value kept by
        // the step before must be gone as well.
        const char* keptText;
    };

    // The steps share one function and one call node, and failing steps stand between succeeding
    // ones. State left by an error would therefore show up in the next step, for example after {
    // true, 1, 1 } in the expected 2.
    const Call calls[] = {
        { true, 41, 0, "42", "42" },   { false, "x", 0, "x1", "x1" }, { true, 2.5, 0, "3.5", "3.5" },
        { true, 1, 1, "", "" },        { true, 1, 0, "2", "2" },      { false, 7, 1, "", "" },
        { false, 3, 0, "4", "4" },     { true, "y", 0, "y1", "y1" },  { true, 5, 0, "6", "6" },
    };

    // Both bodies give the same results. The second passes the sum through a local, so an error is
    // raised while that local is being set rather than in the return.
    for (const bool singleReturn : { true, false })
    {
        SCOPED_TRACE (singleReturn ? "return a + ...;" : "local t = a + ...; return t;");
        NodeCaseContext c;
        RootObject::InlineFunction::Object::Ptr f (new RootObject::InlineFunction::Object ("f", { "a", "fail" }, {}, {}));
        auto body = std::make_unique<RootObject::BlockStatement> (here());

        if (singleReturn)
        {
            body->statements.push_back (std::make_unique<RootObject::ReturnStatement> (here(), sum (f.get())));
        }
        else
        {
            // The local has to be declared on the function. Without this line the write to t would
            // be dropped and the body would return void.
            f->addLocalName ("t");
            body->statements.push_back (std::make_unique<RootObject::LocalVarStatement> (here(), f.get(), "t", sum (f.get())));
            body->statements.push_back (std::make_unique<RootObject::ReturnStatement> (here(), std::make_unique<RootObject::LocalReference> (here(), f.get(), "t")));
        }

        f->body = std::move (body);
        RootObject::InlineFunction::FunctionCall call (here(), f.get());
        // The two void literals just give the vector its size; each step replaces them by index
        // before it calls.
        call.argumentExpressions.push_back (std::make_unique<RootObject::LiteralValue> (here(), juce::var()));
        call.argumentExpressions.push_back (std::make_unique<RootObject::LiteralValue> (here(), juce::var()));
        // Reads the parameter from outside a call. That it raises after each step shows that no
        // call has stayed current.
        const Parameter outside (here(), f.get(), 0);

        for (const auto& step : calls)
        {
            SCOPED_TRACE (juce::String (step.asNumber ? "as a number: " : "as a value: ") + step.a.toString() + ", " + juce::String (step.fail));
            call.argumentExpressions[0] = std::make_unique<RootObject::LiteralValue> (here(), step.a);
            call.argumentExpressions[1] = std::make_unique<RootObject::LiteralValue> (here(), step.fail);
            juce::String result;

            // When the call raises, the assignment to result never happens, so result is still
            // empty and matches the "" of the failing steps.
            const auto error = errorOf ([&]
            {
                if (! step.asNumber)
                {
                    result = call.getResult (c.rootScope).toString();
                    return;
                }

                ScriptValues::Number n;
                std::optional<juce::var> value;
                // getNumber answers in one of two ways: true with the number in n, or false with
                // the result in value. For a = "y" the result is the text "y1", so value is the
                // one to read.
                result = (call.getNumber (c.rootScope, n, value) ? ScriptValues::toVar (n) : *value).toString();
            });

            // A first character of 0 means an empty expected result, which marks the step as one
            // that has to raise.
            EXPECT_EQ (error, juce::String (*step.result == 0 ? "API class does not exist" : ""));
            EXPECT_EQ (result, juce::String (step.result));
            EXPECT_EQ (f->getValueText(), juce::String (step.keptText));

            for (const auto& v : call.argumentValues)
                EXPECT_TRUE (v.isVoid());

            EXPECT_TRUE (call.callReturnValue.isVoid());
            EXPECT_FALSE (f->isRunning());
            // For the body with a single return, t was never declared. The property is then
            // missing, and a missing property also reads as void.
            EXPECT_TRUE (f->makeLocalScope()->getProperty ("t").isVoid());
            EXPECT_EQ (errorOf ([&] { outside.getResult (c.rootScope); }), "Accessing parameter reference outside the function call");
        }
    }
}

TEST (InlineFunctions, FacesShowTheCallingThreadsValues)
{
    NodeCaseContext c;
    // After the name and parameters come the comment, which getComment returns below, and the
    // location.
    RootObject::InlineFunction::Object::Ptr f (new RootObject::InlineFunction::Object ("twice", { "x" }, "Doubles x.", { "lib.js", 4 }));
    f->addLocalName ("y");

    // local y = x * 2; return y;
    auto body = std::make_unique<RootObject::BlockStatement> (here());
    body->statements.push_back (std::make_unique<RootObject::LocalVarStatement> (
        here(), f.get(), "y",
        std::make_unique<RootObject::MultiplyOp> (here(), std::make_unique<RootObject::InlineFunction::ParameterReference> (here(), f.get(), 0),
                                                  literal (2))));
    body->statements.push_back (std::make_unique<RootObject::ReturnStatement> (here(), std::make_unique<RootObject::LocalReference> (here(), f.get(), "y")));
    f->body = std::move (body);

    EXPECT_TRUE (f->isRealtimeSafe());
    EXPECT_EQ (f->getDisplayName(), "twice(x)");
    EXPECT_EQ (f->getCallableName(), juce::Identifier ("twice"));
    EXPECT_EQ (f->getComment(), "Doubles x.");
    EXPECT_EQ (f->getValueText(), "");

    juce::var args[] = { 21 };
    // callExternally takes ready values instead of argument expressions, so no FunctionCall node
    // is needed: 21 * 2 gives 42.
    EXPECT_EQ ((int) f->callExternally (c.rootScope, args, 1), 42);

    // The last returned value is this thread's; another thread has none.
    EXPECT_EQ (f->getValueText(), "42");
    // Starts with a text that the function never returns, so the empty string expected below can
    // only come from the read on the other thread.
    juce::String seenElsewhere = "unread";
    // Joined at once, so the text is fully written before this thread compares it.
    std::thread ([&] { seenElsewhere = f->getValueText(); }).join();
    EXPECT_EQ (seenElsewhere, "");

    // Between calls the locals are void and the external arguments too.
    auto scope = f->makeLocalScope();
    // The scope lists the parameter x as well as the local y. Both names are present with void
    // values, since the call that used them has ended.
    EXPECT_TRUE (scope->hasProperty ("y"));
    EXPECT_TRUE (scope->getProperty ("y").isVoid());
    EXPECT_TRUE (scope->getProperty ("x").isVoid());
}

//==============================================================================
// A function whose body waits at a gate: the threads inside it hold their
// slots until the gate opens (or 30 s passed: a test that failed before it
// opened the gate still ends).
struct GatedFunction
{
    // The member initialisers below have run before this body starts, so function already points
    // to an object here. The probe captures this, which means the object has to stay at its
    // address for as long as the body can run.
    GatedFunction()
    {
        auto body = std::make_unique<RootObject::BlockStatement> (here());
        body->statements.push_back (std::make_unique<ProbeStatement> (here(), [this]
        {
            // Counted before the wait, so a test can watch inside to learn that a thread has
            // entered. The count never goes down: it tells how many bodies have started, not how
            // many are still waiting.
            inside.fetch_add (1);
            waitFor ([this] { return open.load(); }, 30000);
        }));
        // Reads the parameter after the gate has opened. The result is therefore right only if the
        // thread's argument survived while other threads were inside the function.
        body->statements.push_back (std::make_unique<RootObject::ReturnStatement> (
            here(), std::make_unique<RootObject::InlineFunction::ParameterReference> (here(), function.get(), 0)));
        function->body = std::move (body);
    }

    // Gives the caller a call node of its own. A node holds the values of its arguments while it
    // runs, so the threads share the function but not the node.
    std::unique_ptr<RootObject::InlineFunction::FunctionCall> makeCall (int argument)
    {
        auto call = std::make_unique<RootObject::InlineFunction::FunctionCall> (here(), function.get());
        call->argumentExpressions.push_back (literal (argument));
        return call;
    }

    RootObject::InlineFunction::Object::Ptr function { new RootObject::InlineFunction::Object ("wait", { "x" }, {}, {}) };
    std::atomic<int> inside { 0 };
    // Can be closed again by storing false, which affects the bodies that reach the wait after
    // that.
    std::atomic<bool> open { false };
};

TEST (InlineFunctionThreads, MoreThreadsInsideOneFunctionThanSlotsIsAnErrorAndFinishedThreadsFreeTheirSlots)
{
    constexpr int numSlots = RootObject::InlineFunction::Object::numThreadSlots;

    NodeCaseContext c;
    GatedFunction gated;
    std::vector<std::thread> threads;
    std::atomic<int> correct { 0 };

    for (int i = 0; i < numSlots; ++i)
    {
        // The index i is captured by value, because the loop variable changes while the threads
        // are starting; the rest is shared by reference.
        threads.emplace_back ([&, i]
        {
            auto call = gated.makeCall (i);

            if ((int) call->getResult (c.rootScope) == i)
                correct.fetch_add (1);
        });
    }

    // From here on the slots are known to be taken. Without this wait the extra thread could
    // arrive early and get a free one.
    ASSERT_TRUE (waitFor ([&] { return gated.inside.load() == numSlots; }));

    // One thread more while every slot is held: an error at the call, and
    // the body does not run.
    juce::String error;
    // The error text is written on the other thread and read here after the join, which orders the
    // two accesses.
    std::thread ([&] { auto call = gated.makeCall (99); error = errorOf ([&] { call->getResult (c.rootScope); }); }).join();
    EXPECT_EQ (error, "Too many threads call the inline function wait at once (at most 16)");
    // The count has not moved, so the refused call was turned away before the first statement of
    // the body.
    EXPECT_EQ (gated.inside.load(), numSlots);

    gated.open.store (true);

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (correct.load(), numSlots);

    // Those threads are gone: new ones take their slots over.
    for (int i = 0; i < numSlots + 4; ++i)
    {
        int result = -1;
        std::thread ([&] { result = (int) gated.makeCall (i)->getResult (c.rootScope); }).join();
        EXPECT_EQ (result, i);
    }
}

// The debugger reads the locals of a thread that is not inside the
// function: it sees none of the values of the thread that is.
TEST (InlineFunctionThreads, TheLocalScopeOfAThreadOutsideACallShowsNoOtherThreadsArguments)
{
    NodeCaseContext c;
    GatedFunction gated;
    juce::var result;

    std::thread caller ([&]
    {
        // The argument lives on the caller's stack. callExternally gets its address, and the call
        // has returned before the lambda ends.
        const juce::var argument ("the caller's text");
        result = gated.function->callExternally (c.rootScope, &argument, 1);
    });

    // The outcome is stored and asserted after the join. An ASSERT returns from the test at once,
    // and destroying a thread that is still joinable ends the process.
    const bool entered = waitFor ([&] { return gated.inside.load() == 1; });
    // Taken by the main thread while the caller is known to wait inside the body, so the caller's
    // argument is alive in its slot at this moment.
    const auto scope = gated.function->makeLocalScope();

    gated.open.store (true);
    caller.join();

    ASSERT_TRUE (entered);
    // The name of the parameter belongs to the function and is listed; its value belongs to a
    // thread, and this one has none.
    EXPECT_TRUE (scope->hasProperty ("x"));
    EXPECT_TRUE (scope->getProperty ("x").isVoid());
    EXPECT_EQ (result, juce::var ("the caller's text"));
}

// Letting go of what the function keeps leaves a function alone while a
// thread is inside it (its body runs on); with nobody inside it drops the
// body and the last returned values, and a later call runs no body.
TEST (InlineFunctionThreads, ReleasingTheKeptStateLeavesARunningFunctionAlone)
{
    NodeCaseContext c;
    GatedFunction gated;
    juce::var result;

    std::thread caller ([&] { result = gated.makeCall (7)->getResult (c.rootScope); });

    const bool entered = waitFor ([&] { return gated.inside.load() == 1; });
    // The caller is waiting at the gate here. Dropping the body now would destroy the statements
    // that the caller is still going to run.
    gated.function->releaseKeptState();
    // Read before the gate opens, while the thread is still inside, because that is the state the
    // test is about.
    const bool bodyStayed = gated.function->body != nullptr;

    gated.open.store (true);
    caller.join();

    ASSERT_TRUE (entered);
    EXPECT_TRUE (bodyStayed);
    EXPECT_EQ ((int) result, 7);

    // The earlier release, made while the function was running, has left nothing disabled: a fresh
    // call still runs the body and returns its argument.
    EXPECT_EQ ((int) gated.makeCall (3)->getResult (c.rootScope), 3);
    EXPECT_EQ (gated.function->getValueText(), "3");

    // The same call as before, but now nobody is inside, so it takes effect.
    gated.function->releaseKeptState();
    EXPECT_EQ (gated.function->body, nullptr);
    EXPECT_EQ (gated.function->getValueText(), "");
    // A function without a body does not raise: the call simply gives void and not the argument 4.
    EXPECT_TRUE (gated.makeCall (4)->getResult (c.rootScope).isVoid());
}

// While the releasing thread holds every slot (to walk what the function
// keeps), a call from another thread is an error and runs no body; with a
// thread inside a call the slots cannot be held and none stays taken.
TEST (InlineFunctionThreads, HoldingAllSlotsKeepsCallsOutAndFailsWhileAThreadIsInside)
{
    NodeCaseContext c;
    GatedFunction gated;
    // Open from the start, so that a call let in by mistake would run through and be counted by
    // inside instead of waiting.
    gated.open.store (true);

    ASSERT_TRUE (gated.function->holdAllSlots());
    // Held slots count as running, although no body is being run by any thread.
    EXPECT_TRUE (gated.function->isRunning());

    juce::String error;
    std::thread ([&] { auto call = gated.makeCall (5); error = errorOf ([&] { call->getResult (c.rootScope); }); }).join();
    EXPECT_EQ (error, "Too many threads call the inline function wait at once (at most 16)");
    EXPECT_EQ (gated.inside.load(), 0);

    // Gives back what holdAllSlots took. Until then calls from other threads are refused, so a
    // successful hold has to be paired with this call.
    gated.function->letGoOfSlots();
    EXPECT_FALSE (gated.function->isRunning());

    int result = -1;
    std::thread ([&] { result = (int) gated.makeCall (6)->getResult (c.rootScope); }).join();
    EXPECT_EQ (result, 6);

    // Closes the gate again, so that the next caller stays inside while the hold is tried.
    gated.open.store (false);
    std::thread caller ([&] { result = (int) gated.makeCall (8)->getResult (c.rootScope); });

    // The number is 2 because inside never goes down: the call with 6 was the first to enter, this
    // one is the second, and the refused call with 5 never got in.
    const bool entered = waitFor ([&] { return gated.inside.load() == 2; });
    // Tried while one slot is in use. The attempt has to give back any slots that it managed to
    // take, which the last expectation checks.
    const bool heldWhileInside = gated.function->holdAllSlots();

    gated.open.store (true);
    caller.join();

    ASSERT_TRUE (entered) << "waited for the caller to be inside the function";
    EXPECT_FALSE (heldWhileInside);
    EXPECT_EQ (result, 8);
    EXPECT_FALSE (gated.function->isRunning()) << "a failed hold leaves no slot taken";
}

// Each thread's last returned value stays in its own slot; letting go of
// what the function keeps frees the values of every slot a thread took,
// also those past the first.
TEST (InlineFunctionThreads, ReleasingTheKeptStateFreesTheValuesOfEverySlotTaken)
{
    constexpr int numSlots = RootObject::InlineFunction::Object::numThreadSlots;

    // Adds one to gone when it is destroyed. The counter is atomic because the last reference to
    // an object may be let go on any of the threads.
    struct Counted : juce::DynamicObject
    {
        explicit Counted (std::atomic<int>& n) : gone (n) {}
        ~Counted() override { gone.fetch_add (1); }
        std::atomic<int>& gone;
    };

    NodeCaseContext c;
    GatedFunction gated;
    std::atomic<int> gone { 0 }, kept { 0 };
    std::vector<std::thread> threads;

    for (int i = 0; i < numSlots; ++i)
    {
        threads.emplace_back ([&]
        {
            // The call and its literal belong to the thread and die with the lambda. After the
            // join, the value kept in the slot is what still holds the Counted object.
            RootObject::InlineFunction::FunctionCall call (here(), gated.function.get());
            call.argumentExpressions.push_back (literal (juce::var (new Counted (gone))));

            // Confirms that the object really came back, so that the zero in gone below cannot
            // simply mean that nothing was ever returned.
            if (call.getResult (c.rootScope).getDynamicObject() != nullptr)
                kept.fetch_add (1);
        });
    }

    // Every thread inside at once: each holds a slot of its own.
    const bool allInside = waitFor ([&] { return gated.inside.load() == numSlots; });
    gated.open.store (true);

    for (auto& t : threads)
        t.join();

    ASSERT_TRUE (allInside) << "waited for every thread to be inside the function";
    EXPECT_EQ (kept.load(), numSlots);
    EXPECT_EQ (gone.load(), 0) << "each slot keeps its thread's returned value";

    gated.function->releaseKeptState();
    // One object for each slot. A release that handled just the first slot would leave gone at 1.
    EXPECT_EQ (gone.load(), numSlots);
}

TEST (InlineFunctionThreads, TwoThreadsCallingOneFunctionOnAFrameKeepTheirOwnArgumentsAndResults)
{
    // inline function mix(x, y) { return x * 3 - y - x; }  (gives x where y is x): one return of
    // parameter reads, which a call read as a number runs on a frame.
    NodeCaseContext c;
    RootObject::InlineFunction::Object::Ptr f (new RootObject::InlineFunction::Object ("mix", { "x", "y" }, {}, {}));

    auto parameter = [&] (int i) { return std::make_unique<RootObject::InlineFunction::ParameterReference> (here(), f.get(), i); };

    auto body = std::make_unique<RootObject::BlockStatement> (here());
    // The tree is (x * 3 - y) - x. With both arguments equal to n this gives n: for 7 it is 21 - 7
    // - 7 = 7. A value mixed in from the other thread would change the result.
    body->statements.push_back (std::make_unique<RootObject::ReturnStatement> (
        here(), std::make_unique<RootObject::SubtractionOp> (
                    here(), std::make_unique<RootObject::SubtractionOp> (here(), std::make_unique<RootObject::MultiplyOp> (here(), parameter (0), literal (3)),
                                                                         parameter (1)),
                    parameter (0))));
    f->body = std::move (body);

    const RootObject::Statement* returnStatement = nullptr;
    // Makes sure that the body has the form that can run on a frame. Without this check the test
    // could pass on the ordinary path and prove nothing about frames.
    ASSERT_NE (f->findFrameReturn (returnStatement), nullptr);

    constexpr int numCalls = 1000000;
    StartGate gate;
    // Each thread writes its own element, and the main thread reads them after the joins, so plain
    // integers are enough.
    int mismatches[2] = { 0, 0 };

    auto run = [&] (int t)
    {
        juce::DynamicObject::Ptr locals (new juce::DynamicObject());
        locals->setProperty ("n", 0);
        // Chains to the shared root scope but uses the thread's own locals object, so n can differ
        // between the threads although the name is the same.
        const RootObject::Scope scope (&c.rootScope, c.root, locals);

        RootObject::InlineFunction::FunctionCall call (here(), f.get());
        call.argumentExpressions.push_back (variable ("n"));
        call.argumentExpressions.push_back (variable ("n"));

        // Holds both threads until they have arrived, so that their loops overlap and one is not
        // finished before the other begins.
        gate.arriveAndWait();

        for (int i = 0; i < numCalls; ++i)
        {
            // The two threads use ranges that do not meet: 0 to 999999 for the first and 10000000
            // to 10999999 for the second. A result taken from the other thread therefore never
            // matches by chance.
            const juce::int64 n = (juce::int64) t * 10000000 + i;
            locals->setProperty ("n", n);

            ScriptValues::Number number;
            std::optional<juce::var> value;

            // A false return counts as a mismatch too: the result has to arrive as a number,
            // without the way through value.
            if (! call.getNumber (scope, number, value) || (juce::int64) ScriptValues::toVar (number) != n)
                ++mismatches[t];
        }

        // The last returned value this thread sees is its own.
        if (f->getValueText() != juce::String ((juce::int64) t * 10000000 + numCalls - 1))
            ++mismatches[t];
    };

    // Each std::thread copies the lambda, but its captures are references to variables of this
    // test, so both joins have to come before the test ends.
    std::thread t0 (run, 0), t1 (run, 1);
    EXPECT_TRUE (gate.openWhenArrived (2));
    t0.join();
    t1.join();

    EXPECT_EQ (mismatches[0], 0);
    EXPECT_EQ (mismatches[1], 0);
    // No slot is still taken once both threads have left their calls.
    EXPECT_FALSE (f->isRunning());
}

TEST (InlineFunctionThreads, TwoThreadsCallingOneFunctionKeepTheirOwnLocalsAndResults)
{
    // inline function mix(x) { local a = x * 3; local b = a - x; return b - x; }  (gives x)
    NodeCaseContext c;
    RootObject::InlineFunction::Object::Ptr f (new RootObject::InlineFunction::Object ("mix", { "x" }, {}, {}));
    f->addLocalName ("a");
    f->addLocalName ("b");

    // Makes a new node at each use, because a node in the tree is owned by one parent through a
    // unique_ptr.
    auto x = [&] { return std::make_unique<RootObject::InlineFunction::ParameterReference> (here(), f.get(), 0); };
    auto local = [&] (const char* n) { return std::make_unique<RootObject::LocalReference> (here(), f.get(), n); };

    auto body = std::make_unique<RootObject::BlockStatement> (here());
    // With x = 7 the steps are a = 21, b = 14 and the result 7. Each step uses what the one before
    // stored, so a local overwritten by the other thread would show in the result.
    body->statements.push_back (std::make_unique<RootObject::LocalVarStatement> (
        here(), f.get(), "a", std::make_unique<RootObject::MultiplyOp> (here(), x(), literal (3))));
    body->statements.push_back (std::make_unique<RootObject::LocalVarStatement> (
        here(), f.get(), "b", std::make_unique<RootObject::SubtractionOp> (here(), local ("a"), x())));
    body->statements.push_back (std::make_unique<RootObject::ReturnStatement> (
        here(), std::make_unique<RootObject::SubtractionOp> (here(), local ("b"), x())));
    f->body = std::move (body);

    constexpr int numCalls = 1000000;
    StartGate gate;
    int mismatches[2] = { 0, 0 };

    auto run = [&] (int t)
    {
        // Each thread its own call site, reading its own variable n.
        juce::DynamicObject::Ptr locals (new juce::DynamicObject());
        locals->setProperty ("n", 0);
        const RootObject::Scope scope (&c.rootScope, c.root, locals);

        RootObject::InlineFunction::FunctionCall call (here(), f.get());
        call.argumentExpressions.push_back (variable ("n"));

        gate.arriveAndWait();

        for (int i = 0; i < numCalls; ++i)
        {
            const juce::int64 n = (juce::int64) t * 10000000 + i;
            locals->setProperty ("n", n);

            // Read as a value and as a number (inside arithmetic) in turn.
            if (i % 2 == 0)
            {
                // Even values of i go through getResult and odd ones through getNumber. The last i
                // is 999999, so the value text checked after the loop was left by a number read.
                if ((juce::int64) call.getResult (scope) != n)
                    ++mismatches[t];

                continue;
            }

            ScriptValues::Number number;
            std::optional<juce::var> value;

            if (! call.getNumber (scope, number, value) || (juce::int64) ScriptValues::toVar (number) != n)
                ++mismatches[t];
        }

        // The last returned value this thread sees is its own.
        if (f->getValueText() != juce::String ((juce::int64) t * 10000000 + numCalls - 1))
            ++mismatches[t];
    };

    std::thread t0 (run, 0), t1 (run, 1);
    EXPECT_TRUE (gate.openWhenArrived (2));
    t0.join();
    t1.join();

    EXPECT_EQ (mismatches[0], 0);
    EXPECT_EQ (mismatches[1], 0);
}

// A body read later may declare locals the first body did not: every
// thread's values move to the wider table, and each thread keeps its own
// values of the old and the new locals in its calls.
TEST (InlineFunctionThreads, LocalsDeclaredByALaterBodyStayEachThreadsOwn)
{
    NodeCaseContext c;
    RootObject::InlineFunction::Object::Ptr f (new RootObject::InlineFunction::Object ("mix", { "x" }, {}, {}));

    auto x = [&] { return std::make_unique<RootObject::InlineFunction::ParameterReference> (here(), f.get(), 0); };
    auto local = [&] (const char* n) { return std::make_unique<RootObject::LocalReference> (here(), f.get(), n); };
    auto declare = [&] (RootObject::BlockStatement& block, const char* n, RootObject::Expression::Ptr init)
    {
        // Only adds the statement that sets the local. The name has to be declared on the function
        // separately with addLocalName, or the value would be dropped.
        block.statements.push_back (std::make_unique<RootObject::LocalVarStatement> (here(), f.get(), n, std::move (init)));
    };

    // Two threads call the function at once; each call's result is its own
    // x, and after its calls each thread's local scope shows every local,
    // void.
    auto runOnTwoThreads = [&] (std::initializer_list<const char*> localNames)
    {
        constexpr int numCalls = 100000;
        StartGate gate;
        int mismatches[2] = { 0, 0 };

        auto run = [&] (int t)
        {
            juce::DynamicObject::Ptr locals (new juce::DynamicObject());
            const RootObject::Scope scope (&c.rootScope, c.root, locals);
            RootObject::InlineFunction::FunctionCall call (here(), f.get());
            call.argumentExpressions.push_back (variable ("n"));

            gate.arriveAndWait();

            for (int i = 0; i < numCalls; ++i)
            {
                const juce::int64 n = (juce::int64) t * 10000000 + i;
                // Set before the call, which evaluates the name n for its argument. The locals
                // object starts without n, so the first pass creates it.
                locals->setProperty ("n", n);

                if ((juce::int64) call.getResult (scope) != n)
                    ++mismatches[t];
            }

            // Asked on the calling thread itself, after its last call: the names have to be there,
            // and the values of that call have to be gone.
            const auto shown = f->makeLocalScope();

            for (const auto* name : localNames)
                if (! shown->hasProperty (name) || ! shown->getProperty (name).isVoid())
                    ++mismatches[t];
        };

        std::thread t0 (run, 0), t1 (run, 1);
        EXPECT_TRUE (gate.openWhenArrived (2));
        t0.join();
        t1.join();

        EXPECT_EQ (mismatches[0], 0);
        EXPECT_EQ (mismatches[1], 0);
    };

    {
        // local a = x * 3; return a - x - x;
        f->addLocalName ("a");
        auto body = std::make_unique<RootObject::BlockStatement> (here());
        declare (*body, "a", std::make_unique<RootObject::MultiplyOp> (here(), x(), literal (3)));
        // With x = 2, a is 6 and 6 - 2 - 2 gives 2 again.
        body->statements.push_back (std::make_unique<RootObject::ReturnStatement> (
            here(), std::make_unique<RootObject::SubtractionOp> (
                        here(), std::make_unique<RootObject::SubtractionOp> (here(), local ("a"), x()), x())));
        // The body is put in place while no thread is calling the function; runOnTwoThreads joins
        // its threads before it returns, so the later exchange is free of running calls as well.
        f->body = std::move (body);
    }

    SCOPED_TRACE ("one local");
    runOnTwoThreads ({ "a" });

    {
        // local b = x * 5; local a = b - x; local c = a - b; return c + x + x;
        f->addLocalName ("b");
        f->addLocalName ("c");
        auto body = std::make_unique<RootObject::BlockStatement> (here());
        // The body sets b before a, although a was declared first, so a mix-up of the old and new
        // positions would show. With x = 2: b = 10, a = 8, c = -2, and -2 + 2 + 2 gives 2.
        declare (*body, "b", std::make_unique<RootObject::MultiplyOp> (here(), x(), literal (5)));
        declare (*body, "a", std::make_unique<RootObject::SubtractionOp> (here(), local ("b"), x()));
        declare (*body, "c", std::make_unique<RootObject::SubtractionOp> (here(), local ("a"), local ("b")));
        body->statements.push_back (std::make_unique<RootObject::ReturnStatement> (
            here(), std::make_unique<RootObject::AdditionOp> (
                        here(), std::make_unique<RootObject::AdditionOp> (here(), local ("c"), x()), x())));
        f->body = std::move (body);
    }

    SCOPED_TRACE ("three locals, two of them added later");
    // The first local is listed again, to check that it is still shown after the table has become
    // wider.
    runOnTwoThreads ({ "a", "b", "c" });
}

// A local the function never declared has no value to read or write: it
// reads void, a write to it is dropped, and the local scope does not show it.
TEST (InlineFunctions, ALocalNeverDeclaredReadsVoidAndTakesNoValue)
{
    NodeCaseContext c;
    RootObject::InlineFunction::Object::Ptr f (new RootObject::InlineFunction::Object ("f", { "x" }, {}, {}));
    f->addLocalName ("y");

    // local z = x; local y = x; return [z, y];
    auto body = std::make_unique<RootObject::BlockStatement> (here());
    auto param = [&] { return std::make_unique<RootObject::InlineFunction::ParameterReference> (here(), f.get(), 0); };
    // The name z is never passed to addLocalName, unlike y. The statement still runs without
    // raising.
    body->statements.push_back (std::make_unique<RootObject::LocalVarStatement> (here(), f.get(), "z", param()));
    body->statements.push_back (std::make_unique<RootObject::LocalVarStatement> (here(), f.get(), "y", param()));
    // Returns both locals in one array, so a single call shows that z was dropped while y, set
    // from the same parameter, kept its 5.
    auto pair = std::make_unique<RootObject::ArrayDeclaration> (here());
    pair->elementExpressions.push_back (std::make_unique<RootObject::LocalReference> (here(), f.get(), "z"));
    pair->elementExpressions.push_back (std::make_unique<RootObject::LocalReference> (here(), f.get(), "y"));
    body->statements.push_back (std::make_unique<RootObject::ReturnStatement> (here(), std::move (pair)));
    f->body = std::move (body);

    const juce::var argument (5);
    const auto result = f->callExternally (c.rootScope, &argument, 1);

    ASSERT_TRUE (result.isArray());
    EXPECT_TRUE (result[0].isVoid());
    EXPECT_EQ ((int) result[1], 5);
    EXPECT_FALSE (f->hasLocalName ("z"));
    EXPECT_FALSE (f->makeLocalScope()->hasProperty ("z"));
}

//==============================================================================
TEST (ControlFlowNodes, TheLoopVariableOfALoopThatHoldsNothingIterableRaises)
{
    NodeCaseContext c;
    // The loop runs over the number 5 and is never performed; the names are evaluated on their own
    // to reach their error paths.
    RootObject::LoopStatement loop (here(), literal (5));
    const RootObject::LoopStatement::IteratorName x (here(), &loop), detached (here(), nullptr);

    EXPECT_EQ (errorOf ([&] { x.getResult (c.rootScope); }), "Illegal iterator target");
    // A name without a loop reads void, whereas one whose loop holds something that cannot be
    // iterated raises.
    EXPECT_TRUE (detached.getResult (c.rootScope).isVoid());

    // Assigning outside a running for-in loop changes nothing.
    x.assign (c.rootScope, 1);
}

// A modifier that records its entry and exit and may throw on exit.
struct RecordingModifier : public RootObject::ScopedBlockStatement
{
    // The log is kept by reference, so the modifiers of one block write into the same list and
    // their order can be compared. The list has to outlive the block.
    RecordingModifier (juce::StringArray& l, const char* n, bool exitThrows = false)
        : ScopedBlockStatement (here(), nullptr), log (l), name (n), throwsOnExit (exitThrows)
    {
    }

    ResultCode perform (const RootObject::Scope&, juce::var*) const override
    {
        log.add ("enter " + name);
        // Normal lets the block go on to the next modifier and then to its statements.
        return Normal;
    }

    void exit (const RootObject::Scope&) const override
    {
        // Logged before the throw, so the failing exit appears in the list as well.
        log.add ("exit " + name);

        if (throwsOnExit)
            throw juce::String ("exit failed");
    }

    bool isDebugOnly() const override { return false; }

    juce::StringArray& log;
    const juce::String name;
    const bool throwsOnExit;
};

TEST (ControlFlowNodes, ABlockExitsItsModifiersInReverseAndDropsErrorsOfExits)
{
    NodeCaseContext c;
    juce::StringArray log;

    RootObject::BlockStatement block (here());
    block.scopedStatements.push_back (std::make_unique<RecordingModifier> (log, "a"));
    // The modifier that throws is the last one entered and so the first to exit. The exit of a
    // after it shows that an error in one exit does not stop the others.
    block.scopedStatements.push_back (std::make_unique<RecordingModifier> (log, "b", true));
    block.statements.push_back (std::make_unique<ProbeStatement> (here(), [&] { log.add ("body"); }));

    // The result is Normal despite the exception, which therefore did not leave perform.
    EXPECT_EQ (block.perform (c.rootScope, nullptr), Statement::Normal);
    EXPECT_EQ (log.joinIntoString (", "), "enter a, enter b, body, exit b, exit a");

    // The statements first, then the modifiers.
    EXPECT_EQ (block.getChildStatement (0), block.statements[0].get());
    EXPECT_EQ (block.getChildStatement (1), block.scopedStatements[0].get());
    // One statement and two modifiers take the indexes 0 to 2, so 3 is the first index past the
    // end and gives null.
    EXPECT_EQ (block.getChildStatement (3), nullptr);
}

// A recursive call runs a block again inside itself before the outer run
// exits: every exit of the set modifier restores what its own entry saved.
TEST (BlockModifiers, ASetModifierEnteredAgainInsideItselfRestoresEveryLevel)
{
    NodeCaseContext c;
    c.root->setProperty ("x", 0);
    juce::Array<int> seen; // x at the start and at the end of each run
    int runs = 0;

    // { .set(x, x + 1) probe }
    RootObject::BlockStatement block (here());
    // The value x + 1 is worked out at each entry from what x is then, so the nested runs set 1, 2
    // and 3. The saved values are 0, 1 and 2 and have to be kept apart for each level.
    block.scopedStatements.push_back (std::make_unique<RootObject::ScopedSetter> (
        here(), nullptr, variable ("x"), std::make_unique<RootObject::AdditionOp> (here(), variable ("x"), literal (1))));
    block.statements.push_back (std::make_unique<ProbeStatement> (here(), [&]
    {
        seen.add ((int) c.root->getProperty ("x"));

        // Runs the same block object again from inside its own body. The counter ends this at the
        // third level.
        if (++runs < 3)
            block.perform (c.rootScope, nullptr);

        seen.add ((int) c.root->getProperty ("x"));
    }));

    block.perform (c.rootScope, nullptr);

    // The first three are the starts on the way in. The innermost run then ends with 3, its exit
    // brings back 2 for the middle run, and the next one brings back 1 for the outer run.
    EXPECT_EQ (seen, juce::Array<int> ({ 1, 2, 3, 3, 2, 1 }));
    EXPECT_EQ ((int) c.root->getProperty ("x"), 0);

    // Once more from the start: nothing of the nesting is left over.
    runs = 2;
    // With runs at 2, the next probe raises it to 3 and does not nest, so a single run sees 1 at
    // its start and at its end.
    seen.clear();
    block.perform (c.rootScope, nullptr);
    EXPECT_EQ (seen, juce::Array<int> ({ 1, 1 }));
    EXPECT_EQ ((int) c.root->getProperty ("x"), 0);
}

TEST (ControlFlowNodes, ABlockReplacesAndRemovesItsStatements)
{
    RootObject::BlockStatement block (here());
    block.statements.push_back (literal (1));
    block.statements.push_back (literal (2));

    // Kept as a plain pointer because it serves as the key for the search; the block goes on
    // owning the statement.
    auto* first = block.statements[0].get();
    Statement::Ptr replacement = literal (3);
    // Fetched before the call, since replacement gives up its node when the exchange succeeds.
    auto* third = replacement.get();

    EXPECT_TRUE (block.replaceChildStatement (replacement, first));
    EXPECT_EQ (replacement, nullptr);
    EXPECT_EQ (block.getChildStatement (0), third);

    Statement::Ptr none;
    // A null replacement removes the statement, so the list shrinks from two entries to one and
    // keeps no empty place.
    EXPECT_TRUE (block.replaceChildStatement (none, third));
    EXPECT_EQ (block.statements.size(), 1u);

    Statement::Ptr stranger = literal (4);
    Statement other (here());
    // The statement other is not in the block, so nothing is replaced, and the caller still owns
    // stranger afterwards.
    EXPECT_FALSE (block.replaceChildStatement (stranger, &other));
    EXPECT_NE (stranger, nullptr);
}

//==============================================================================
TEST (BlockModifiers, TheDiagnosticKindsAreDebugOnly)
{
    // The first list has to report false from isDebugOnly, the second true. A new kind of modifier
    // belongs in the list that matches its answer.
    std::vector<std::unique_ptr<RootObject::ScopedBlockStatement>> kept, dropped;

    kept.push_back (std::make_unique<RootObject::ScopedSetter> (here(), nullptr, variable ("v"), literal (1)));
    kept.push_back (std::make_unique<RootObject::ScopedBypasser> (here(), nullptr, variable ("b")));
    kept.push_back (std::make_unique<RootObject::ScopedLocker> (here(), nullptr, 2));
    kept.push_back (std::make_unique<RootObject::ScopedSuspender> (here(), nullptr, "modules"));

    dropped.push_back (std::make_unique<RootObject::ScopedTracer> (here(), nullptr, "t"));
    dropped.push_back (std::make_unique<RootObject::ScopedDumper> (here(), nullptr, std::vector<Expression::Ptr>()));
    dropped.push_back (std::make_unique<RootObject::ScopedCounter> (here(), nullptr, "c"));
    dropped.push_back (std::make_unique<RootObject::ScopedProfiler> (here(), nullptr, "p"));
    dropped.push_back (std::make_unique<RootObject::ScopedPrinter> (here(), nullptr, "in", "out"));
    dropped.push_back (std::make_unique<RootObject::ScopedNoop> (here(), nullptr));

    for (const auto& k : kept)
        EXPECT_FALSE (k->isDebugOnly());

    for (const auto& d : dropped)
        EXPECT_TRUE (d->isDebugOnly());
}

TEST (BlockModifiers, ADeferPathLeavesNoSegmentEmpty)
{
    const RootObject::ScopedSuspender modules (here(), nullptr, "modules");
    EXPECT_EQ (modules.dispatchPath.manager.toString(), "modules");
    // The path names just the manager. The parts that were not given become wildcards instead of
    // staying empty.
    EXPECT_TRUE (modules.dispatchPath.source.isWildcard());
    EXPECT_TRUE (modules.dispatchPath.slot.isWildcard());

    // Three segments fill the path up to slotSender, and the missing slot after it is again a
    // wildcard.
    const RootObject::ScopedSuspender sender (here(), nullptr, "modules.Sampler1.attribute");
    EXPECT_EQ (sender.dispatchPath.slotSender.toString(), "attribute");
    EXPECT_TRUE (sender.dispatchPath.slot.isWildcard());

    bool refused = false;

    try
    {
        // The leading dot makes the first segment empty. The constructor refuses that by throwing
        // a juce::Result, so the object never comes into being.
        RootObject::ScopedSuspender bad (here(), nullptr, ".modules");
    }
    catch (const juce::Result& r)
    {
        // The message is compared too, so a refusal for some other reason would not pass.
        refused = r.getErrorMessage() == "expected token";
    }

    EXPECT_TRUE (refused);
}

//==============================================================================
// A note callback of arithmetic, register and local variables, array
// element reads and inline calls runs without a heap call on its thread,
// from its first run on (once compiled: the parser reserves locals and
// registers).
TEST (ScriptNodesRealtime, ANoteCallbackRunsWithoutHeapCallsFromItsFirstRun)
{
    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation functions: nothing is counted";

    NodeCaseContext c;
    // These steps run before the counting starts, because the callback refers to the register, the
    // table and the inline function by name, and setting them up may use the heap.
    const CaseStep declarations[] = {
        { "reg velocitySum = 0", registerStatement ("velocitySum", integer (0)), Outcome::none() },
        { "const var table = [10, 20, 30]", constStatement ("table", arrayLiteral ({ integer (10), integer (20), integer (30) })), Outcome::none() },
        { "inline function scale(x, f) { local y = x * f; return y + 1; }",
          inlineFunction ("scale", { "x", "f" },
                          { inlineLocalStatement ("y", binary<RootObject::MultiplyOp> (inlineParameter ("x"), inlineParameter ("f"))),
                            returnValue (binary<RootObject::AdditionOp> (inlineLocal ("y"), integer (1))) }),
          Outcome::none() },
    };

    for (const auto& s : declarations)
        ASSERT_TRUE (runStep (c, s).isEmpty()) << s.code;

    // function onNoteOn(number) { local v = table[1] + number; velocitySum += scale(v, 2); velocitySum = scale(velocitySum, 0.5); }
    c.location = RootObject::CodeLocation ("function onNoteOn(number) { ... }", {});
    // The body is fully built here, outside the counted part, so the allocations for its nodes do
    // not enter the result.
    auto body = block ({ localStatement ("v", binary<RootObject::AdditionOp> (subscript (constReference ("table"), integer (1)), parameter ("number"))),
                         selfAssignment<RootObject::AdditionOp> (registerName ("velocitySum"),
                                                                 inlineCall ("scale", { localName ("v"), integer (2) }),
                                                                 RootObject::TokenTypes::plusEquals),
                         assignment (registerName ("velocitySum"), inlineCall ("scale", { registerName ("velocitySum"), number (0.5) })) }) (c);

    const auto before = getHeapOperationCount();

    {
        // The inner braces end the counting straight after the run, so the expectation below can
        // allocate without being counted.
        ScopedCounting counting;
        // The first run of this body, with no warm-up before it, so memory that a node reserved on
        // first use would show up in the count.
        body->perform (c.rootScope, nullptr);
    }

    EXPECT_EQ (getHeapOperationCount() - before, 0);

    // 20 + 60 = 80; 0 + (160 + 1) = 161; 161 * 0.5 + 1 = 81.5
    auto& registers = c.root->getSpecialData().registerBank;
    // Checks the value as well: a body that stopped early might also run without heap calls, but
    // it would not leave 81.5 in the register.
    EXPECT_EQ ((double) registers.getValueOrEmpty (registers.indexOf ("velocitySum")), 81.5);
}

} // namespace
} // namespace vantor

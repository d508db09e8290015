/*
 * Runs the case tables through one runner, each case in a context of its own, and checks in a
 * second pass that marked cases repeat without heap calls. The remaining tests build nodes by
 * hand, for what a transcript of steps does not express: the exact position of an error, object
 * identity, replacement of child nodes, a namespace that goes away, and evaluation of one node
 * from two threads. Those nodes get their locations and literals from locationOf and literalAt,
 * and most are evaluated in a scope of a NodeCaseContext.
 */
#include "tests/scripting/engine/nodes/ValueNodeCases.h"

#include "scripting/engine/nodes/LiteralNodes.h"
#include "scripting/engine/nodes/MemberNodes.h"
#include "scripting/engine/nodes/StorageNodes.h"
#include "scripting/engine/VantorSpecialData.h"
#include "tests/support/counting/HeapCounting.h"
#include "tests/support/ThreadTestHelpers.h"
#include "ui/data/VariantBuffer.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantor
{
namespace
{

using namespace test;
using Statement = RootObject::Statement;
using Expression = RootObject::Expression;

// Steps of a case share one context, so a later step sees what earlier ones stored; the next case
// starts fresh. A failed step is reported and the run goes on, so failures further down the same
// case may only be consequences of the first.
void runCases (const std::vector<NodeCase>& cases)
{
    for (const auto& c : cases)
    {
        NodeCaseContext context;

        for (const auto& s : c.steps)
        {
            const auto failure = runStep (context, s);
            EXPECT_TRUE (failure.isEmpty()) << c.description << "\n  step: " << s.code << "\n  " << failure;
        }
    }
}

TEST (ValueNodeCases, Storage) { runCases (storageCases()); }
TEST (ValueNodeCases, Literals) { runCases (literalCases()); }
TEST (ValueNodeCases, MembersAndSubscripts) { runCases (memberCases()); }
TEST (ValueNodeCases, Operators) { runCases (operatorCases()); }
TEST (CodeNodeCases, Calls) { runCases (callCases()); }
TEST (CodeNodeCases, Functions) { runCases (functionCases()); }
TEST (CodeNodeCases, InlineFunctions) { runCases (inlineFunctionCases()); }
TEST (CodeNodeCases, ControlFlow) { runCases (controlFlowCases()); }
TEST (CodeNodeCases, BlockModifiers) { runCases (blockModifierCases()); }

// Numeric and buffer operators, registers, callback parameters, existing
// elements, samples and properties and inline calls run again without a heap
// call.
TEST (ValueNodeCases, MarkedCasesRepeatWithoutHeapCalls)
{
    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation functions: nothing is counted";

    // Counts the marked cases that ran, so that tables without a single mark fail the test instead
    // of passing with nothing checked.
    int checked = 0;

    // A mark takes effect only in the tables listed here.
    for (const auto* table : { &storageCases(), &literalCases(), &memberCases(), &operatorCases(), &inlineFunctionCases() })
    {
        for (const auto& c : *table)
        {
            if (! c.allocationFree)
                continue;

            NodeCaseContext context;

            // Runs all steps but the last, which is left to the counting below: of three steps, 0
            // and 1 run here. Writing i + 1 < size keeps the unsigned arithmetic from wrapping at
            // size 0, but back() below still needs a marked case to have at least one step.
            for (size_t i = 0; i + 1 < c.steps.size(); ++i)
                ASSERT_TRUE (runStep (context, c.steps[i]).isEmpty()) << c.description;

            // The step is built and run once uncounted before the counted run, so allocations made
            // only on the first evaluation do not fail the case.
            EXPECT_EQ (countHeapCallsOfRepeatedStep (context, c.steps.back()), 0) << c.description << ": " << c.steps.back().code;
            ++checked;
        }
    }

    EXPECT_GT (checked, 0);

    // The counting sees what it should: an object literal makes a new object.
    NodeCaseContext context;
    // The outcome is a mere filler: counting does not check it.
    const CaseStep newObject { "{}", objectLiteral ({}), Outcome::is (juce::var()) };
    EXPECT_GT (countHeapCallsOfRepeatedStep (context, newObject), 0);
}

//==============================================================================
RootObject::CodeLocation locationOf (const juce::String& code, int offset)
{
    // The offset counts from 0 at the start of the text, while the line and column of an error
    // count from 1.
    RootObject::CodeLocation l (code, {});
    l.position += offset;
    return l;
}

// A reference-counted object passed as v is kept alive by the juce::var, so a caller may hand in a
// freshly made one without holding it itself.
Expression::Ptr literalAt (const RootObject::CodeLocation& l, const juce::var& v)
{
    return std::make_unique<RootObject::LiteralValue> (l, v);
}

TEST (ValueNodes, LanguageErrorsAreLocatedAtTheDetectingNode)
{
    NodeCaseContext c;
    const juce::String code ("var a = 1;\n  missing = 2;");
    const auto start = locationOf (code, 0);

    // The assignment sits at offset 0 and only its target at 13, so the position checked below can
    // come from the target alone.
    RootObject::Assignment a (start, std::make_unique<RootObject::UnqualifiedName> (locationOf (code, 13), "missing", false),
                              literalAt (start, 2));

    try
    {
        a.getResult (c.rootScope);
        FAIL() << "no error";
    }
    catch (const RootObject::Error& e)
    {
        EXPECT_EQ (e.lineNumber, 2);
        EXPECT_EQ (e.columnNumber, 3);
    }

    // A register declaration turns a text thrown below it into a located
    // error at its own location.
    RootObject::RegisterVarStatement r (locationOf (code, 11), &c.root->getSpecialData().registerBank, "r",
                                        std::make_unique<RootObject::ArraySubscript> (start, literalAt (start, new VariantBuffer (0)),
                                                                                      literalAt (start, 0)));

    try
    {
        r.perform (c.rootScope, nullptr);
        FAIL() << "no error";
    }
    catch (const RootObject::Error& e)
    {
        // A buffer of size 0 has no valid index, so reading sample 0 throws this text.
        EXPECT_EQ (e.errorMessage, "Buffer (size: 0) Error: Invalid get sample index: 0");
        // The subscript that throws sits at 0 and the declaration at 11, so 11 shows whose
        // location was used.
        EXPECT_EQ (e.charIndex, 11);
    }
}

// A declaration that runs again, in a loop or written twice, stores the
// value it makes, also when the value it replaces is equal by content: the
// second empty array is a new array (the old one stayed, so pushing the
// "new" one into the old made an array that held itself and never went).
TEST (ValueNodes, ADeclarationRunAgainStoresItsNewArray)
{
    VantorJavascriptEngine e (nullptr, nullptr);
    // In the loop, each pass pushes a new m into the previous one. If a second "var m = []" kept
    // the old array, that array would be pushed into itself and the walk would never reach an
    // empty end; depth < 10 stops it in that case. With new arrays the walk counts 1, 2, 3, 4 and
    // ends at the empty innermost array.
    const auto result = e.executeCode ("var b = []; var n = []; b = n; var n = []; b.push(n);\n"
                                       "var o = {}; var p = o; var o = {};\n"
                                       "var chain = []; var bottom = chain;\n"
                                       "for (i = 0; i < 4; i++) { var m = []; bottom.push(m); bottom = m; }\n"
                                       "var depth = 0; var walk = chain;\n"
                                       "while (walk.length == 1 && depth < 10) { walk = walk[0]; depth++; }\n"
                                       "bottom = 0; walk = 0;", true);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    auto* root = e.getRootObject();
    const auto b = root->getProperty ("b"), n = root->getProperty ("n");
    ASSERT_TRUE (b.isArray() && n.isArray());
    // Pointers are compared because juce::var compares arrays by content, which would not tell two
    // equal arrays apart.
    EXPECT_NE (b.getArray(), n.getArray());
    ASSERT_EQ (b.getArray()->size(), 1);
    EXPECT_EQ (b[0].getArray(), n.getArray()) << "the array holds the new one, not itself";
    EXPECT_NE (root->getProperty ("o").getDynamicObject(), root->getProperty ("p").getDynamicObject());
    EXPECT_EQ ((int) root->getProperty ("depth"), 4) << "four arrays, each in the one before";
}

TEST (ValueNodes, EveryEvaluationOfAnObjectLiteralIsANewObject)
{
    NodeCaseContext c;
    RootObject::ObjectDeclaration o (locationOf ("{}", 0));

    // Both results stay alive until the comparison, so the second object cannot reuse the first
    // one's address.
    const auto first = o.getResult (c.rootScope);
    const auto second = o.getResult (c.rootScope);

    ASSERT_NE (first.getDynamicObject(), nullptr);
    EXPECT_NE (first.getDynamicObject(), second.getDynamicObject());
    EXPECT_EQ (first.getDynamicObject()->getProperties().size(), 0);
}

TEST (ValueNodesThreads, ThisOutsideFunctionsIsTheCallingThreadsThisObject)
{
    NodeCaseContext c;
    const RootObject::UnqualifiedName thisName (locationOf ("this", 0), "this", false);

    juce::DynamicObject::Ptr objects[2] = { new juce::DynamicObject(), new juce::DynamicObject() };
    juce::var seen[2];
    std::atomic<int> set { 0 };

    // Each thread writes only its own element of seen, and the elements are read after both joins,
    // so they need no lock. With a single shared "this", the later setThisObject would win and one
    // of the threads would read the other's object.
    auto run = [&] (int i)
    {
        c.root->setThisObject (objects[i].get());
        set.fetch_add (1);

        // Both threads have set theirs before either reads.
        waitFor ([&] { return set.load() == 2; });
        seen[i] = thisName.getResult (c.rootScope);
    };

    std::thread t0 (run, 0), t1 (run, 1);
    t0.join();
    t1.join();

    EXPECT_EQ (seen[0].getDynamicObject(), objects[0].get());
    EXPECT_EQ (seen[1].getDynamicObject(), objects[1].get());

    // A thread that set none reads void; a scope that holds "this" answers.
    EXPECT_TRUE (thisName.getResult (c.rootScope).isVoid());
    // The same node now finds "this" in the function scope's locals, which answer before the
    // thread's own object is asked for.
    c.functionLocals->setProperty ("this", 5);
    EXPECT_EQ ((int) thisName.getResult (c.functionScope), 5);
}

TEST (ValueNodesThreads, AConstantSubscriptKeyIsPublishedOnce)
{
    NodeCaseContext c;
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    o->setProperty ("key", 3);

    const auto l = locationOf ("o[\"key\"]", 0);
    // Both threads evaluate this one node, whose index is a literal.
    const RootObject::ArraySubscript s (l, literalAt (l, o.get()), literalAt (l, "key"));

    StartGate gate;
    std::atomic<int> matches { 0 };

    auto run = [&]
    {
        // The gate lets both threads go together, so that their first evaluations can overlap;
        // later rounds repeat the read with the key already in place.
        gate.arriveAndWait();

        for (int i = 0; i < 100; ++i)
            if ((int) s.getResult (c.rootScope) == 3)
                matches.fetch_add (1);
    };

    std::thread t0 (run), t1 (run);
    // EXPECT rather than ASSERT: returning early would destroy threads that are still joinable,
    // which terminates the program.
    EXPECT_TRUE (gate.openWhenArrived (2));
    t0.join();
    t1.join();

    EXPECT_EQ (matches.load(), 200);
}

TEST (ValueNodes, ConstantsFollowTheirNamespace)
{
    NodeCaseContext c;
    const auto l = locationOf ("c", 0);

    // This pointer is the namespace's only owner here; the references below get a raw pointer and
    // do not keep it alive.
    RootObject::JavascriptNamespace::Ptr ns (new RootObject::JavascriptNamespace ("ns"));
    ns->constTable.set ("number", 1);
    ns->constTable.set ("list", juce::Array<juce::var> { 1 });

    // Indices follow the order of the set calls: number is 0, list is 1, and 2 lies past the end,
    // so that reference has a null name.
    const RootObject::ConstReference number (l, ns.get(), 0), list (l, ns.get(), 1), outside (l, ns.get(), 2);

    EXPECT_TRUE (number.isConstant());
    EXPECT_FALSE (list.isConstant()); // arrays and objects change through their members
    EXPECT_EQ (number.getVariableName(), juce::Identifier ("number"));
    EXPECT_TRUE (outside.getVariableName().isNull());

    // Destroys the namespace while the references still exist; they must then read void and no
    // longer count as constant.
    ns = nullptr;

    EXPECT_TRUE (number.getResult (c.rootScope).isVoid());
    EXPECT_FALSE (number.isConstant());
}

// Checks the ownership contract of replaceChildStatement: on success the new node is moved in and
// the caller's pointer becomes null, on refusal the caller keeps it.
TEST (ValueNodes, ChildrenAndTheirReplacement)
{
    const auto l = locationOf ("x", 0);
    RegisterSlots slots;

    // Declarations: the initialiser is child 0; var and const replace it,
    // the others do not.
    RootObject::VarStatement v (l, "v", literalAt (l, 1));
    auto* oldInit = v.getChildStatement (0);
    Statement::Ptr replacement = literalAt (l, 2);
    // Taken before the call, since replacement is null afterwards and the node could no longer be
    // identified.
    auto* newInit = replacement.get();
    EXPECT_TRUE (v.replaceChildStatement (replacement, oldInit));
    EXPECT_EQ (replacement, nullptr);
    EXPECT_EQ (v.getChildStatement (0), newInit);
    EXPECT_EQ (v.getChildStatement (1), nullptr);

    RootObject::RegisterVarStatement r (l, &slots, "r", literalAt (l, 1));
    replacement = literalAt (l, 2);
    EXPECT_FALSE (r.replaceChildStatement (replacement, r.getChildStatement (0)));
    EXPECT_NE (replacement, nullptr);

    // A statement never takes an expression's place.
    Statement::Ptr statement (new Statement (l));
    // The plain Statement is no Expression, so even a declaration that does replace its
    // initialiser refuses it.
    EXPECT_FALSE (v.replaceChildStatement (statement, v.getChildStatement (0)));
    EXPECT_NE (statement, nullptr);

    // Operators: lhs and rhs; either is replaced; constant when both are.
    RootObject::AdditionOp add (l, literalAt (l, 1), std::make_unique<RootObject::UnqualifiedName> (l, "x", false));
    EXPECT_FALSE (add.isConstant());
    replacement = literalAt (l, 2);
    // Swaps the variable x for a literal; with 1 and 2 as operands the sum becomes constant.
    EXPECT_TRUE (add.replaceChildStatement (replacement, add.getChildStatement (1)));
    EXPECT_TRUE (add.isConstant());

    // A parenthesised list counts as constant and does not replace items.
    RootObject::ExpressionList list (l);
    list.items.push_back (std::make_unique<RootObject::UnqualifiedName> (l, "x", false));
    EXPECT_TRUE (list.isConstant());
    replacement = literalAt (l, 2);
    EXPECT_FALSE (list.replaceChildStatement (replacement, list.getChildStatement (0)));

    // A subscript replaces its object and its index.
    RootObject::ArraySubscript s (l, literalAt (l, 1), literalAt (l, 0));
    replacement = literalAt (l, 3);
    EXPECT_TRUE (s.replaceChildStatement (replacement, s.getChildStatement (1)));
    // The object and the index are children 0 and 1; asking past them gives null.
    EXPECT_EQ (s.getChildStatement (2), nullptr);
}

TEST (ValueNodes, AMemberIsConstantWhenItNamesAConstantOfAConstantEngineObject)
{
    NodeCaseContext c;
    const auto l = locationOf ("Api.Answer", 0);

    const RootObject::DotOperator answer (l, literalAt (l, c.api.get()), "Answer");
    const RootObject::DotOperator level (l, literalAt (l, c.api.get()), "level");
    // Names the same member, but through a variable: the parent is not constant, so neither is the
    // member.
    const RootObject::DotOperator fromVariable (l, std::make_unique<RootObject::UnqualifiedName> (l, "api", false), "Answer");

    EXPECT_TRUE (answer.isConstant());
    EXPECT_FALSE (level.isConstant());
    EXPECT_FALSE (fromVariable.isConstant());
}

// Results are discarded and the operands' own buffers are inspected. Each operator gets a buffer
// of its own, because the addition changes the mark.
TEST (ValueNodes, BufferArithmeticClearsTheSilentMarkExceptScaling)
{
    NodeCaseContext c;
    const auto l = locationOf ("b", 0);

    VariantBuffer::Ptr scaled (new VariantBuffer (2)), added (new VariantBuffer (2));
    ASSERT_TRUE (scaled->getAudioBuffer().hasBeenCleared());

    const RootObject::MultiplyOp scale (l, literalAt (l, scaled.get()), literalAt (l, 2));
    scale.getResult (c.rootScope);
    EXPECT_TRUE (scaled->getAudioBuffer().hasBeenCleared());

    // Adding 0 leaves both samples at 0, so it is the operation and not the sample values that
    // clears the mark.
    const RootObject::AdditionOp add (l, literalAt (l, added.get()), literalAt (l, 0));
    add.getResult (c.rootScope);
    EXPECT_FALSE (added->getAudioBuffer().hasBeenCleared());
}

} // namespace
} // namespace vantor

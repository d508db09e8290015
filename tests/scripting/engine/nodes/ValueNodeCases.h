#pragma once

// The cases of the script nodes (storage, literals, member access,
// operators; calls, functions, inline functions, control flow, block
// modifiers) as data. A case is a transcript: steps run one after another
// against one context, each with the script text it stands for, a builder
// of the node that text parses to, and the outcome expected of it. The
// node tests build and run every step; the same rows serve to run each
// step's text through the parser once there is one.
//
// A case marked allocationFree repeats its last step with the heap calls of
// the evaluating thread counted, and expects none.

#include "scripting/engine/parser/CodeLocation.h"
#include "scripting/engine/Callback.h"
#include "scripting/engine/nodes/ControlFlowNodes.h"
#include "scripting/engine/nodes/OperatorNodes.h"
#include "scripting/objects/ScriptingBaseObjects.h"

#include <functional>
#include <memory>
#include <vector>

namespace vantor::test
{

using RootObject = VantorJavascriptEngine::RootObject;

// An engine object for the cases, seen by scripts as "Api": the constant
// Answer (42), four indexed values (obj[i], initially 0; assigning the text
// "refused" throws "refused at <i>"), a readable
// property "level" (1) that refuses writes and a writable property "gain";
// the methods pair(a, b) (answers [a, b]), fail(x) (throws "failed: " + x),
// shrink(array) (removes the array's last element) and self() (answers the
// object).
class CaseApiObject : public ConstScriptingObject,
                      public AssignableObject,
                      public AssignableDotObject
{
public:
    CaseApiObject();

    juce::Identifier getObjectName() const override { return "CaseApiObject"; }

    void assign (int index, juce::var newValue) override;
    juce::var getValueAt (int index) const override;
    int getIndexFor (const juce::var& subscript) const override { return (int) subscript; }

    bool assign (const juce::Identifier& name, const juce::var& newValue) override;
    juce::var getDotProperty (const juce::Identifier& name) const override;

    juce::var values[4] = { 0, 0, 0, 0 };
    juce::var gain;
};

// What the steps of one case run against: a root with a globals object, its
// root namespace (constants and registers), a callback "onNoteOn" whose
// parameter "number" holds 60, a function scope below the root's scope, and
// the engine object "Api".
struct NodeCaseContext
{
    NodeCaseContext();

    RootObject::Ptr root;
    RootObject::Callback::Ptr callback;
    juce::DynamicObject::Ptr functionLocals;
    juce::ReferenceCountedObjectPtr<CaseApiObject> api;
    const RootObject::Scope rootScope;
    const RootObject::Scope functionScope;

    // The location of the step being built (the start of its text).
    RootObject::CodeLocation location;

    // While a body is built: the inline function it belongs to, and the
    // for-in loops around it with their loop variables (innermost last).
    RootObject::InlineFunction::Object* currentInlineFunction = nullptr;
    std::vector<std::pair<juce::String, RootObject::LoopStatement*>> forInLoops;

    JUCE_DECLARE_NON_COPYABLE (NodeCaseContext)
};

// Builds a node in a context.
using Node = std::function<std::unique_ptr<RootObject::Statement> (NodeCaseContext&)>;

// Builds an expression node (a node that is none is a fault of the table).
std::unique_ptr<RootObject::Expression> buildExpression (const Node& node, NodeCaseContext& context);

// What a step is expected to give.
struct Outcome
{
    enum class Kind
    {
        value,        // this value: the same type and an equal value (arrays and objects member by member)
        samples,      // a float buffer with these samples
        textPrefix,   // a text that starts with this text
        error,        // this error text (a located error or a thrown text)
        none          // a statement: nothing to compare
    };

    static Outcome is (const juce::var& v);
    static Outcome samples (std::vector<float> s);
    static Outcome textStartingWith (const juce::String& prefix);
    static Outcome error (const juce::String& message);
    static Outcome none();

    // Also expects the value to be the very object that this node yields.
    Outcome sameObjectAs (Node node) const;

    // Also expects the error to be located at this column of the step's
    // text (counted from 1).
    Outcome atColumn (int column) const;

    Kind kind = Kind::none;
    juce::var value;
    std::vector<float> sampleValues;
    juce::String text;
    Node sameObject;
    int errorColumn = 0;
};

struct CaseStep
{
    juce::String code;
    Node build;
    Outcome expected;
    bool inFunction = false; // runs in the function scope
};

struct NodeCase
{
    const char* description;
    std::vector<CaseStep> steps;
    bool allocationFree = false;
};

// The tables.
const std::vector<NodeCase>& storageCases();
const std::vector<NodeCase>& literalCases();
const std::vector<NodeCase>& memberCases();
const std::vector<NodeCase>& operatorCases();
const std::vector<NodeCase>& callCases();
const std::vector<NodeCase>& functionCases();
const std::vector<NodeCase>& inlineFunctionCases();
const std::vector<NodeCase>& controlFlowCases();
const std::vector<NodeCase>& blockModifierCases();

// A statement that runs a function: tests look inside a block with it.
struct ProbeStatement : public RootObject::Statement
{
    ProbeStatement (const RootObject::CodeLocation& l, std::function<void()> f) : Statement (l), function (std::move (f)) {}

    ResultCode perform (const RootObject::Scope&, juce::var*) const override
    {
        function();
        return Normal;
    }

    std::function<void()> function;
};

// Shorthands for writing the tables.
inline juce::var i64 (juce::int64 v) { return v; }

inline juce::var arrayOf (std::initializer_list<juce::var> elements)
{
    return juce::Array<juce::var> (elements);
}

// The value with its kind ("int 3", "int64 3", "text \"a\"", "array [...]"):
// two values that describe alike have the same kind and content.
juce::String describeValue (const juce::var& v);

inline juce::var objectOf (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    juce::DynamicObject::Ptr o (new juce::DynamicObject());

    for (const auto& m : members)
        o->setProperty (m.first, m.second);

    return o.get();
}

inline CaseStep step (const char* code, Node node, Outcome expected)
{
    return { code, std::move (node), std::move (expected) };
}

inline CaseStep inFunction (const char* code, Node node, Outcome expected)
{
    return { code, std::move (node), std::move (expected), true };
}

// A case of one step whose description is its text.
inline NodeCase single (const char* code, Node node, Outcome expected, bool allocationFree = false)
{
    return { code, { step (code, std::move (node), std::move (expected)) }, allocationFree };
}

// Runs one step: builds its node, performs or evaluates it and checks the
// outcome. Empty when it matched, else what went wrong.
juce::String runStep (NodeCaseContext& context, const CaseStep& step);

// What running a step gave: its value, or the error it raised.
struct StepResult
{
    juce::var value;
    bool threw = false;
    juce::String thrown;
    int thrownColumn = -1;
};

// Runs f: its value, or the located error or message text it throws.
StepResult runCatchingErrors (const std::function<juce::var()>& f);

// Checks a step's result against its outcome (a sameObject node is built
// and evaluated in the step's scope). Empty when it matched.
juce::String checkOutcome (NodeCaseContext& context, const CaseStep& step, const StepResult& result);

// The scope a step runs in.
const RootObject::Scope& scopeOf (const NodeCaseContext& context, const CaseStep& step);

// Builds the step's node and runs it once (the outcome is not checked); then
// evaluates the same node again and answers the heap calls the evaluating
// thread made during that second run.
int countHeapCallsOfRepeatedStep (NodeCaseContext& context, const CaseStep& step);

// Builders, named after what they build.
Node literal (const juce::var& v);
Node integer (juce::int64 v);      // an integer literal (64-bit, as scripts read them)
Node undefinedLiteral();
Node number (double d);
Node text (const char* s);
Node voidValue();                  // a void value as scripts make one: an element outside an array ("[][0]")
Node floatBuffer (int numSamples); // Buffer.create (n): a new cleared buffer
Node name (const juce::String& n);             // a scope variable
Node nameOnRoot (const juce::String& n);       // the same, allowed to create a root property
Node varStatement (const juce::String& n, Node init);
Node constStatement (const juce::String& n, Node init);
Node constReference (const juce::String& n);   // the root namespace's constant (entered as a placeholder when new)
Node constAt (int index);                      // the constant at a fixed index
Node registerStatement (const juce::String& n, Node init);
Node registerName (const juce::String& n);     // the slot (reserved when new, as the declaration pass does)
Node globalStatement (const juce::String& n, Node init);
Node globalName (const juce::String& n);
Node localStatement (const juce::String& n, Node init); // a local of the callback (entered in its table when built, as the parser does)
Node localName (const juce::String& n);
Node parameter (const juce::String& n);        // a parameter of the callback
Node apiObject();                              // the engine object "Api"
Node objectLiteral (std::vector<std::pair<juce::String, Node>> members);
Node arrayLiteral (std::vector<Node> elements);
Node expressionList (std::vector<Node> items);
Node dot (Node parent, const juce::String& member);
Node subscript (Node object, Node index);
Node assignment (Node target, Node value);
Node conditional (Node condition, Node whenTrue, Node whenFalse);

// The node built with its location moved `offset` bytes into the step's
// text (its children too).
Node at (int offset, Node node);

// Calls and functions.
Node call (Node callee, std::vector<Node> arguments);             // FunctionCall
Node apiCall (const juce::String& method, std::vector<Node> arguments); // Api.method(...), bound to its slot
Node isDefined (Node operand);
Node functionStatement (const juce::String& n, std::vector<juce::String> parameters, std::vector<Node> body); // function n(...) { ... }
Node functionLiteral (std::vector<Node> captures, std::vector<juce::String> parameters, std::vector<Node> body); // function [captures](...) { ... }

// Inline functions of the root namespace.
Node inlineFunction (const juce::String& n, std::vector<juce::String> parameters, std::vector<Node> body); // the declaration: an empty statement
Node inlineCall (const juce::String& n, std::vector<Node> arguments);
Node inlineFunctionValue (const juce::String& n); // the name without a call: the function as a value
Node inlineParameter (const juce::String& n);     // inside the body being built
Node inlineLocalStatement (const juce::String& n, Node init);
Node inlineLocal (const juce::String& n);

// Statements.
Node emptyStatement();
Node block (std::vector<Node> statements);
Node blockWith (std::vector<Node> modifiers, std::vector<Node> statements);
Node ifElse (Node condition, Node whenTrue, Node whenFalse = emptyStatement());
Node whileLoop (Node condition, Node body);
Node doLoop (Node body, Node condition);
Node forLoop (Node initialiser, Node condition, Node iterator, Node body);
Node forIn (const juce::String& iteratorName, Node target, Node body);
Node loopVariable (const juce::String& n); // the variable of an enclosing for-in loop
Node returnValue (Node value);
Node breakStatement();
Node continueStatement();

struct SwitchCase
{
    std::vector<Node> labels;
    std::vector<Node> statements;
};

// With an empty defaultStatements list there is no default.
Node switchOf (Node value, std::vector<SwitchCase> cases, std::vector<Node> defaultStatements = {});

// Block modifiers.
Node setModifier (Node target, Node value);
Node setModifierIf (Node condition, Node target, Node value);
Node bypassModifier (Node broadcaster);

template <typename Op>
Node binary (Node a, Node b)
{
    return [a, b] (NodeCaseContext& c) -> std::unique_ptr<RootObject::Statement>
    {
        return std::make_unique<Op> (c.location, buildExpression (a, c), buildExpression (b, c));
    };
}

// A compound assignment ("x += 1", token "+="): the target is the
// operator's left operand.
template <typename Op>
Node selfAssignment (Node target, Node value, RootObject::TokenTypes::Type token)
{
    return [target, value, token] (NodeCaseContext& c) -> std::unique_ptr<RootObject::Statement>
    {
        auto op = std::make_unique<Op> (c.location, buildExpression (target, c), buildExpression (value, c));
        auto* t = op->lhs.get();
        return std::make_unique<RootObject::SelfAssignment> (c.location, t, std::move (op), token);
    };
}

// A postfix increment or decrement ("x++", token "++"): Op is AdditionOp or
// SubtractionOp.
template <typename Op>
Node postAssignment (Node target, RootObject::TokenTypes::Type token)
{
    return [target, token] (NodeCaseContext& c) -> std::unique_ptr<RootObject::Statement>
    {
        auto op = std::make_unique<Op> (c.location, buildExpression (target, c), buildExpression (integer (1), c));
        auto* t = op->lhs.get();
        return std::make_unique<RootObject::PostAssignment> (c.location, t, std::move (op), token);
    };
}

} // namespace vantor::test

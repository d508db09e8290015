#pragma once

// Control flow: blocks with their modifiers, if, switch and case, the
// counting loops (for, while, do), the for-in loop with its loop variable,
// and return, break and continue.
//
// BlockStatement: its statements in order; the first result code other than
// Normal ends the block and is its result. A block with modifiers
// (ScopedStatements.h) first decides for each, in order, whether it is active
// (its condition, evaluated at every entry; a modifier without one always
// is) and enters the active ones, then runs its statements; afterwards,
// also when an error, a break or a return leaves it, it exits the active
// modifiers entered so far, the last one first (an error thrown while
// entering still exits the modifier that threw). An error thrown by an exit
// is dropped; an error from the entries or the statements leaves the block
// once every exit has run. A standard exception (a failed allocation
// among them) or a refused lock that leaves one of its statements becomes a
// located error of that statement ("out of memory", the exception's text).
//
// SwitchStatement: each case's labels are evaluated once, at the switch's
// first run, and keep those values (a label that reads a variable keeps the
// first value). The value is compared with the labels of each case in order
// (loose equality: numbers by value across integer and double, a text with
// the other value's text). A matching case runs its body: a break ends the
// switch, a return ends it with ReturnHit, and anything else (also a
// continue, which never reaches an enclosing loop) goes on comparing the
// following cases. After the last case the default runs (its result code is
// dropped) and the switch reports Normal.
//
// LoopStatement, counting: the initialiser, then while the condition holds
// (a do loop tests it after the body), the body and then the iterator. A
// return leaves the loop with ReturnHit, a break ends it; a continue goes on
// with the iterator and, in a do loop, the condition. No iteration limit:
// every iteration (of both kinds of loop) counts a step of the thread's
// work, and past the run's deadline the loop raises "Execution timed out"
// (ScriptDeadline, CallDepth.h).
//
// LoopStatement, for-in: the target is evaluated once and its element count
// taken once: an array's size, a float buffer's samples, a plain object's
// properties; anything else raises "no iterable type". The body runs once
// per index. The loop variable (IteratorName) reads the array element (an
// array that shrank below the index raises "Loop iterator index invalid. Do
// not change the array in a for...in loop"), the sample, or the property's
// name as a text; a loop that holds no iterable value raises "Illegal
// iterator target". Assigning to it writes the element, the sample or the
// property's value, through the innermost for-in loop running in the scope.
//
// ReturnStatement stores its value in the return slot (when there is one)
// and answers ReturnHit; BreakStatement answers BreakHit, ContinueStatement
// ContinueHit.
//
// Threads: a case's label values, a loop's iteration state and a modifier's
// active flag live in the nodes, so a tree runs on one thread at a time. A
// block that runs again inside itself (a recursive call) exits what its own
// run entered: the inner run's conditions do not change the outer's exits. A
// case's labels are evaluated into values reserved when the label was
// added: no statement here allocates while it runs (what its expressions do
// aside).

#include "scripting/engine/nodes/ScopedStatements.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantor
{

class IntegerLoopBody;

struct VantorJavascriptEngine::RootObject::BlockStatement : public Statement
{
    explicit BlockStatement (const CodeLocation& l) noexcept;
    ~BlockStatement() override;

    ResultCode perform (const Scope& scope, juce::var* returnedValue) const override;

    // The statements by index, then the modifiers.
    Statement* getChildStatement (int index) override;

    // Replaces (or, without a new node, removes and destroys) one of the
    // statements.
    bool replaceChildStatement (Statement::Ptr& newChild, Statement* oldChild) override;

    std::vector<Statement::Ptr> statements;
    std::vector<std::unique_ptr<ScopedBlockStatement>> scopedStatements;

    // True for a block of one return statement and no modifiers.
    bool evaluateSingleReturn (const Scope& scope, juce::var& result) const override;
    bool evaluateSingleReturnNumber (const Scope& scope, ScriptValues::Number& n, std::optional<juce::var>& value,
                                     bool& isNumber) const override;

private:
    ResultCode performStatements (const Scope& scope, juce::var* returnedValue) const;
    // entered: bit i set when this run entered modifier i (past the first
    // 64, their active flags tell).
    void exitScopedStatements (const Scope& scope, int lastEntered, std::uint64_t entered) const noexcept;
};

struct VantorJavascriptEngine::RootObject::IfStatement : public Statement
{
    // Without an else part the false branch may be null (the parser gives
    // an empty statement).
    IfStatement (const CodeLocation& l, Expression::Ptr conditionExpression, Statement::Ptr whenTrue, Statement::Ptr whenFalse) noexcept;

    ResultCode perform (const Scope& scope, juce::var* returnedValue) const override;
    Statement* getChildStatement (int index) override;

    Expression::Ptr condition;
    Statement::Ptr trueBranch, falseBranch;
};

struct VantorJavascriptEngine::RootObject::CaseStatement : public Statement
{
    CaseStatement (const CodeLocation& l, std::unique_ptr<BlockStatement> caseBody) noexcept;

    // Appends a label (on the compiling thread; reserves its value).
    void addLabel (Expression::Ptr label);

    // Evaluates the labels in order on the first call only.
    void evaluateLabels (const Scope& scope) const;

    // Whether one of the labels equals the value (after evaluateLabels).
    bool matches (const juce::var& value) const;

    // Runs the body.
    ResultCode perform (const Scope& scope, juce::var* returnedValue) const override;

    // The labels by index, then the body.
    Statement* getChildStatement (int index) override;

    std::unique_ptr<BlockStatement> body;

private:
    std::vector<Expression::Ptr> labelExpressions;
    mutable std::vector<juce::var> labelValues;
    mutable bool labelsEvaluated = false;
};

struct VantorJavascriptEngine::RootObject::SwitchStatement : public Statement
{
    SwitchStatement (const CodeLocation& l, Expression::Ptr conditionExpression) noexcept;
    ~SwitchStatement() override;

    ResultCode perform (const Scope& scope, juce::var* returnedValue) const override;

    Expression::Ptr condition;
    std::vector<std::unique_ptr<CaseStatement>> cases;
    Statement::Ptr defaultCase; // may be null
};

struct VantorJavascriptEngine::RootObject::LoopStatement : public Statement
{
    struct IteratorName;

    // A counting loop: for, while or (with doLoop) do.
    LoopStatement (const CodeLocation& l, bool doLoop) noexcept;

    // A for-in loop over what the target yields; the body is set afterwards
    // (the loop variable refers to the loop while the body is read).
    LoopStatement (const CodeLocation& l, Expression::Ptr target) noexcept;

    ResultCode perform (const Scope& scope, juce::var* returnedValue) const override;

    // Counting loops: 0 initialiser, 1 iterator, 2 condition, 3 body; for-in
    // loops: 0 target, 1 body.
    Statement* getChildStatement (int index) override;

    Statement::Ptr initialiser, iterator, body;
    Expression::Ptr condition;
    const bool isDoLoop, isForIn;

    Expression::Ptr forInTarget;
    mutable int currentIndex = 0;
    mutable juce::var currentObject;

    // The runs of this for-in loop under way (more than one: the loop runs
    // again inside its body, which puts the outer run's place back).
    mutable int activeRuns = 0;

    ~LoopStatement() override;

    // Whether the body runs as compiled integer steps (IntegerLoopBody.h).
    bool hasIntegerBody() const noexcept { return integerBody != nullptr; }

    // The condition and step read again (after an optimisation pass), the
    // body compiled again.
    void childrenChanged() override;

private:
    ResultCode performCounting (const Scope& scope, juce::var* returnedValue) const;

    // A counting loop whose condition is a comparison and whose step an
    // increment or decrement ("for (i = 0; i < n; i++)") tells both without
    // their nodes' calls while the counter and the bound are integers
    // (BinaryOperator::compareIntegers, PostAssignment::stepIntegerInPlace),
    // the general way otherwise. Found on the first run (-1 until then);
    // threads that run it first at once store the same.
    void findCountingShape() const noexcept;

    mutable std::atomic<signed char> countingShape { -1 };
    mutable std::atomic<const BinaryOperator*> countingCondition { nullptr };
    mutable std::atomic<const PostAssignment*> countingStep { nullptr };

    // Whether the condition's left operand reads the storage the step
    // changes (the same kind of variable under the same name: "i < n; i++"),
    // so that the step hands the condition the counter it stored; the next
    // check of the condition reads only the bound then, unless the thread
    // handed its lock over at the check point between them.
    mutable std::atomic<bool> countingStepFeedsCondition { false };

    // Whether that condition's bound is an integer literal, and the literal
    // (BinaryOperator::comparesWithIntegerLiteral).
    mutable std::atomic<bool> countingBoundIsLiteral { false };
    mutable std::atomic<juce::int64> countingBound { 0 };

    // A "for" loop counting an integer variable against a literal bound by
    // an integer literal ("for (i = 0; i < 64; i++)"), whose body is
    // integer assignments (IntegerLoopBody.h): the body's compiled form, the
    // comparison, the bound and the step. Compiled on the compiling thread
    // when the loop is read and after a rewrite of its children; null for
    // any other loop. A run takes it while every read is an integer; the
    // first refusal runs the rest of that run through the nodes, and a loop
    // refused maxIntegerBodyMisses times (relaxed atomics, a hint) no longer
    // tries it.
    void compileIntegerBody();
    std::unique_ptr<IntegerLoopBody> integerBody;
    const BinaryOperator* integerComparison = nullptr;
    juce::int64 integerBound = 0, integerDelta = 0;
    static constexpr int maxIntegerBodyMisses = 8;
    mutable std::atomic<int> integerBodyMisses { 0 };

    // performCounting through the compiled body from the check point on:
    // answers true when the loop ended (a false condition), false where the
    // nodes take over, the current step's check point passed (stepped
    // tells whether the step ran too, so that the next check point comes
    // first).
    bool runIntegerBody (const Scope& scope, bool& stepped) const;
    ResultCode performForIn (const Scope& scope, juce::var* returnedValue) const;
};

struct VantorJavascriptEngine::RootObject::LoopStatement::IteratorName : public Expression
{
    IteratorName (const CodeLocation& l, LoopStatement* declaringLoop) noexcept;

    // Void without a loop.
    juce::var getResult (const Scope& scope) const override;
    void assign (const Scope& scope, const juce::var& newValue) const override;

    LoopStatement* loop;
};

struct VantorJavascriptEngine::RootObject::ReturnStatement : public Statement
{
    ReturnStatement (const CodeLocation& l, Expression::Ptr value) noexcept;

    ResultCode perform (const Scope& scope, juce::var* returnedValue) const override;
    Statement* getChildStatement (int index) override;
    const Expression* getReturnedExpression() const noexcept override { return returnValueExpression.get(); }

    Expression::Ptr returnValueExpression;
};

struct VantorJavascriptEngine::RootObject::BreakStatement : public Statement
{
    using Statement::Statement;
    ResultCode perform (const Scope&, juce::var*) const override { return BreakHit; }
};

struct VantorJavascriptEngine::RootObject::ContinueStatement : public Statement
{
    using Statement::Statement;
    ResultCode perform (const Scope&, juce::var*) const override { return ContinueHit; }
};

} // namespace vantor

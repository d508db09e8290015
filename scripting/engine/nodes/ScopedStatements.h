#pragma once

// Block modifiers: statements written at the start of a block with a dot
// (".set(x, 1)", ".lock(Threads.SampleLock)"), optionally behind a condition
// (".if(cond): set(x, 1)"). A block enters each of its modifiers before its
// statements run and exits them afterwards, also when a return, a break or
// an error leaves it (BlockStatement, ControlFlowNodes.h). perform is the
// enter operation; a modifier whose condition was false is neither entered
// nor exited.
//
//   modifier  node              enter                         exit
//   .set      ScopedSetter      save target, assign value     assign the saved value
//   .bypass   ScopedBypasser    raises "expression is not a broadcaster"
//                               (script broadcasters do not exist yet)
//   .lock     ScopedLocker      take an engine lock           leave it
//   .defer    ScopedSuspender   suspend dispatch sources      resume them
//
// Lock modifier: the lock types are those of LockHelpers (0 message, 1
// script, 2 sample, 3 iterator, 4 audio). A lock the calling thread already
// holds is neither entered nor left. Otherwise the lock comes through the
// lock-order check and is entered, waiting for it; a refused request raises
// the located error "Error at acquiring <lock>: <reason>" and the block's
// statements do not run. On an audio thread the modifier never waits and
// never asks the lock layer: the audio lock counts as held (the block
// callback holds it), any other lock raises "Error at acquiring <lock>:
// PossibleDeadlock". The modifier does not record itself as the lock's owner.
// Entries nest (a recursive call runs the block again inside itself): each
// exit leaves the lock only when its own entry took it, so an inner entry
// never leaves the outer one's lock, nor keeps it taken. Nested deeper than
// maxNesting, the entry raises "Too many nested lock blocks" and locks
// nothing.
// Without a main controller (an engine not owned by a module) it locks
// nothing.
//
// Defer modifier: the path names dispatch sources as "manager.source.sender.
// slot" (segments left out are "*"); entering sets their state to suspended
// through the main controller's dispatch root, exiting back to running.
//
// The other kinds (trace, dump, count, profile, print, noop, and the
// assertions before and after) are debug-only: the parser drops them, so
// they never run; their enter and exit do nothing, except the assertions'
// check (ScopedAssert below), kept for a mode that keeps them.
//
// Threads: the nodes keep their state (active flag, saved value, taken
// lock) in themselves between enter and exit, so a tree runs on one thread
// at a time; a lock is left on the thread that entered it. Entries of one
// modifier may nest on that thread (a recursive call runs the block again
// inside itself): each exit undoes its own entry, the set modifier restores
// the value its own entry saved. The defer
// modifier uses the dispatch root, which takes its manager lock: not for the
// audio thread.

#include "scripting/engine/nodes/Statement.h"
#include "ui/infrastructure/dispatch/DispatchIds.h"

#include <bitset>
#include <vector>

namespace vantor
{

class MainController;

struct VantorJavascriptEngine::RootObject::ScopedBlockStatement : public Statement
{
    ScopedBlockStatement (const CodeLocation& l, Expression::Ptr conditionExpression) noexcept;

    // Whether the parser may drop the modifier (it never runs then).
    virtual bool isDebugOnly() const = 0;

    // The counterpart of perform, the enter operation.
    virtual void exit (const Scope& scope) const = 0;

    // The condition, when there is one, is child 0.
    Statement* getChildStatement (int index) override;

    Expression::Ptr condition;

    // Written by the block at each entry: false while the condition does not
    // hold.
    mutable bool active = true;
};

struct VantorJavascriptEngine::RootObject::ScopedSetter : public ScopedBlockStatement
{
    ScopedSetter (const CodeLocation& l, Expression::Ptr conditionExpression, Expression::Ptr targetExpression,
                  Expression::Ptr valueExpression) noexcept;

    ResultCode perform (const Scope& scope, juce::var* returnedValue) const override;
    void exit (const Scope& scope) const override;
    bool isDebugOnly() const override { return false; }

    Expression::Ptr target, value;
    // The value the innermost entry saved. A block that runs again inside
    // itself (a recursive call) enters the modifier again before the outer
    // entry exits: the outer entries' values wait in outerSavedValues (the
    // only case that allocates), so every exit restores what its own entry
    // saved.
    mutable juce::var savedValue;
    mutable std::vector<juce::var> outerSavedValues;
    mutable int nesting = 0;
};

struct VantorJavascriptEngine::RootObject::ScopedBypasser : public ScopedBlockStatement
{
    ScopedBypasser (const CodeLocation& l, Expression::Ptr conditionExpression, Expression::Ptr broadcaster) noexcept;

    // Evaluates the expression; no value is a broadcaster yet.
    ResultCode perform (const Scope& scope, juce::var* returnedValue) const override;

    // Nothing to restore while no broadcaster was bypassed.
    void exit (const Scope& scope) const override;

    bool isDebugOnly() const override { return false; }

    Expression::Ptr broadcasterExpression;
    mutable bool wasBypassed = false;
};

struct VantorJavascriptEngine::RootObject::ScopedLocker : public ScopedBlockStatement
{
    ScopedLocker (const CodeLocation& l, Expression::Ptr conditionExpression, int lockNumber) noexcept;

    ResultCode perform (const Scope& scope, juce::var* returnedValue) const override;
    void exit (const Scope& scope) const override;
    bool isDebugOnly() const override { return false; }

    // Whether the entry running now (the innermost one) took the lock.
    bool holdsLock() const noexcept;

    // A block that runs again inside itself (a recursive call) enters the
    // modifier again before the outer entry exits: each entry keeps its own
    // record, so every exit leaves exactly what its entry took.
    static constexpr int maxNesting = 128;

    const int lockType;
    mutable MainController* mainController = nullptr;
    mutable int nesting = 0;
    mutable std::bitset<maxNesting> taken;

    // Entries that found the script lock held already (or lent): a thread
    // that holds it in slices keeps it for the block (ScriptSlices).
    mutable std::bitset<maxNesting> sliceHeld;
};

struct VantorJavascriptEngine::RootObject::ScopedSuspender : public ScopedBlockStatement
{
    // Throws a failed juce::Result for a path text the dispatch system cannot
    // read ("expected token" for a text that starts with ".").
    ScopedSuspender (const CodeLocation& l, Expression::Ptr conditionExpression, const juce::String& pathText);

    ResultCode perform (const Scope& scope, juce::var* returnedValue) const override;
    void exit (const Scope& scope) const override;
    bool isDebugOnly() const override { return false; }

    dispatch::HashedPath dispatchPath;
};

// The debug-only kinds.
struct VantorJavascriptEngine::RootObject::ScopedTracer : public ScopedBlockStatement
{
    ScopedTracer (const CodeLocation& l, Expression::Ptr conditionExpression, const juce::String& traceText) noexcept;

    bool isDebugOnly() const override { return true; }
    void exit (const Scope&) const override {}

    const juce::String text;
};

struct VantorJavascriptEngine::RootObject::ScopedDumper : public ScopedBlockStatement
{
    ScopedDumper (const CodeLocation& l, Expression::Ptr conditionExpression, std::vector<Expression::Ptr> shownExpressions) noexcept;

    bool isDebugOnly() const override { return true; }
    void exit (const Scope&) const override {}

    std::vector<Expression::Ptr> expressions;
};

struct VantorJavascriptEngine::RootObject::ScopedCounter : public ScopedBlockStatement
{
    ScopedCounter (const CodeLocation& l, Expression::Ptr conditionExpression, const juce::String& counterName) noexcept;

    bool isDebugOnly() const override { return true; }
    void exit (const Scope&) const override {}

    const juce::String name;
    int count = 0;
};

struct VantorJavascriptEngine::RootObject::ScopedProfiler : public ScopedBlockStatement
{
    ScopedProfiler (const CodeLocation& l, Expression::Ptr conditionExpression, const juce::String& profileName) noexcept;

    bool isDebugOnly() const override { return true; }
    void exit (const Scope&) const override {}

    const juce::String name;
    double startTime = 0.0;
};

struct VantorJavascriptEngine::RootObject::ScopedPrinter : public ScopedBlockStatement
{
    ScopedPrinter (const CodeLocation& l, Expression::Ptr conditionExpression, const juce::String& enterText,
                   const juce::String& exitText) noexcept;

    bool isDebugOnly() const override { return true; }
    void exit (const Scope&) const override {}

    const juce::String beforeText, afterText;
};

struct VantorJavascriptEngine::RootObject::ScopedNoop : public ScopedBlockStatement
{
    using ScopedBlockStatement::ScopedBlockStatement;

    bool isDebugOnly() const override { return true; }
    void exit (const Scope&) const override {}
};

// The assertions ".before(expected, actual)" (checked when the block is
// entered) and ".after(expected, actual)" (checked when it exits). The check
// evaluates the expected value, then the actual one, and compares them
// (juce::var equality); a mismatch never stops the script. Both are
// debug-only, so the parser drops them: neither expression ever runs.
template <bool checkAtStart>
struct ScopedAssert : public VantorJavascriptEngine::RootObject::ScopedBlockStatement
{
    using Expression = VantorJavascriptEngine::RootObject::Expression;
    using Scope = VantorJavascriptEngine::RootObject::Scope;

    ScopedAssert (const VantorJavascriptEngine::RootObject::CodeLocation& l, Expression::Ptr conditionExpression,
                  Expression::Ptr expectedExpression, Expression::Ptr actualExpression) noexcept
        : ScopedBlockStatement (l, std::move (conditionExpression)),
          expected (std::move (expectedExpression)),
          actual (std::move (actualExpression))
    {
    }

    ResultCode perform (const Scope& scope, juce::var*) const override
    {
        if (checkAtStart)
            check (scope);

        return Normal;
    }

    void exit (const Scope& scope) const override
    {
        if (! checkAtStart)
            check (scope);
    }

    bool isDebugOnly() const override { return true; }

    // Whether both values are equal.
    bool check (const Scope& scope) const
    {
        const auto e = expected->getResult (scope);
        const auto a = actual->getResult (scope);
        return e == a;
    }

    Expression::Ptr expected, actual;
};

struct VantorJavascriptEngine::RootObject::ScopedBefore : public ScopedAssert<true>
{
    using ScopedAssert<true>::ScopedAssert;
};

struct VantorJavascriptEngine::RootObject::ScopedAfter : public ScopedAssert<false>
{
    using ScopedAssert<false>::ScopedAssert;
};

} // namespace vantor

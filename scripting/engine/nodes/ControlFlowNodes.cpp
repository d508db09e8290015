/*
 * Runs a script's blocks, branches, switches, loops and returns by walking the statement tree.
 * Each perform answers a ResultCode: a block stops at the first code that is not Normal and hands
 * it up, a loop or switch consumes BreakHit, and ReturnHit travels outwards with the value already
 * stored in returnedValue. Counting loops try a compiled integer body first and fall back to the
 * nodes wherever that body refuses. For-in loops keep their object and index in the node itself,
 * where IteratorName reads them, so nested runs and lock hand-overs have to save and restore that
 * state.
 */
#include "scripting/engine/nodes/ControlFlowNodes.h"

#include "scripting/engine/CallDepth.h"
#include "scripting/engine/nodes/IntegerLoopBody.h"
#include "scripting/engine/nodes/NodeChildren.h"
#include "scripting/engine/nodes/OperatorNodes.h"
#include "scripting/engine/nodes/ScriptValues.h"
#include "scripting/engine/nodes/StorageNodes.h"
#include "frontend/threads/LockHelpers.h"
#include "ui/data/VariantBuffer.h"

#include <cxxabi.h>
#include <typeinfo>
#include <optional>

namespace vantor
{

using RootObject = VantorJavascriptEngine::RootObject;
using ResultCode = RootObject::Statement::ResultCode;

//==============================================================================
RootObject::BlockStatement::BlockStatement (const CodeLocation& l) noexcept : Statement (l) {}

RootObject::BlockStatement::~BlockStatement() = default;

namespace
{

// Runs f for the statement s: what the system throws becomes the located
// error of the innermost statement it came through (no cost while nothing
// is thrown).
template <typename Function>
auto runLocated (const RootObject::Statement& s, Function&& f) -> decltype (f())
{
    try
    {
        return f();
    }
    catch (const std::exception&)
    {
        s.location.raiseSystemError();
    }
    catch (const LockHelpers::BadLockException&)
    {
        s.location.raiseSystemError();
    }
    catch (const RootObject::Error&)
    {
        // Passes unchanged, so that an error raised in a nested block keeps the location given
        // there instead of taking that of the outer statement.
        throw;
    }
    catch (const juce::String&)
    {
        throw; // a native function's message: the node of the call locates it
    }
    catch (VantorJavascriptEngine::Breakpoint&)
    {
        throw;
    }
    catch (abi::__forced_unwind&)
    {
        // The C++ runtime's unwind of a cancelled or exiting thread. It has to be thrown on,
        // because a handler that swallows it makes the runtime end the process; this handler must
        // therefore stay ahead of the catch-all.
        throw;
    }
    catch (...)
    {
        // Anything else thrown by the system (a library's own type).
        s.location.raiseSystemError();
    }
}

} // namespace

// Runs the statements in order and leaves at the first code other than Normal, so that a break,
// continue or return skips the rest of the block and reaches the enclosing statement unchanged.
// The scoped modifiers are not handled here: perform enters and exits them around this call.
ResultCode RootObject::BlockStatement::performStatements (const Scope& scope, juce::var* returnedValue) const
{
    for (const auto& s : statements)
    {
        const auto code = runLocated (*s, [&] { return s->perform (scope, returnedValue); });

        if (code != Normal)
            return code;
    }

    return Normal;
}

// A short cut for a body such as "{ return a + b; }": the expression is evaluated straight into
// result, without perform and a ResultCode. False means that nothing was evaluated, so the caller
// can still run the block in the usual way. A block with scoped modifiers is refused, since they
// would not be entered and exited here.
bool RootObject::BlockStatement::evaluateSingleReturn (const Scope& scope, juce::var& result) const
{
    if (statements.size() != 1 || ! scopedStatements.empty())
        return false;

    const auto& s = *statements.front();
    auto* e = s.getReturnedExpression();

    if (e == nullptr)
        return false;

    result = runLocated (s, [&] { return e->getResult (scope); });
    return true;
}

// The same short cut with two separate answers. The returned bool says whether the block had the
// right shape and was run; isNumber then says where the result is: in n when true, in value when
// false. isNumber is left untouched when the method answers false.
bool RootObject::BlockStatement::evaluateSingleReturnNumber (const Scope& scope, ScriptValues::Number& n,
                                                             std::optional<juce::var>& value, bool& isNumber) const
{
    if (statements.size() != 1 || ! scopedStatements.empty())
        return false;

    const auto& s = *statements.front();
    auto* e = s.getReturnedExpression();

    if (e == nullptr)
        return false;

    isNumber = runLocated (s, [&] { return e->getNumber (scope, n, value); });
    return true;
}

// Exits the entered modifiers in reverse order, from lastEntered down to 0, and skips those whose
// condition was false. With lastEntered = 2 and entered = 0b101, modifier 2 exits, 1 is skipped
// and 0 exits. Being noexcept, it can run while another exception is in flight, which is why each
// exit has its own handler.
void RootObject::BlockStatement::exitScopedStatements (const Scope& scope, int lastEntered, std::uint64_t entered) const noexcept
{
    for (int i = lastEntered; i >= 0; --i)
    {
        const auto& s = *scopedStatements[(size_t) i];

        // Bits exist for the first 64 modifiers only; from index 64 on the flag in the node
        // decides. Shifting a 64-bit value by 64 or more would be undefined, so the index is
        // tested before the shift.
        if (! (i < 64 ? ((entered >> i) & 1) != 0 : s.active))
            continue;

        try
        {
            s.exit (scope);
        }
        catch (...)
        {
            // An exit that fails must not keep the others from running.
        }
    }
}

ResultCode RootObject::BlockStatement::perform (const Scope& scope, juce::var* returnedValue) const
{
    if (scopedStatements.empty())
        return performStatements (scope, returnedValue);

    // The index of the modifier being entered: the clean-up starts there
    // (a local, so that a block that runs again inside itself keeps its own).
    int entered = 0;
    // A local record of what this run entered. The active flag belongs to the node, and a
    // recursive run of the same block may set it differently before this run reaches its clean-up.
    std::uint64_t enteredMask = 0;
    ResultCode code = Normal;

    try
    {
        for (; entered < (int) scopedStatements.size(); ++entered)
        {
            const auto& s = *scopedStatements[(size_t) entered];

            if (s.condition != nullptr)
            {
                // Inactive until the condition says otherwise: a condition
                // that throws leaves nothing to exit.
                s.active = false;
                s.active = (bool) s.condition->getResult (scope);
            }
            else
            {
                s.active = true;
            }

            if (s.active)
            {
                // The bit is set before the modifier's perform, so a modifier that throws while
                // being entered is still exited.
                if (entered < 64)
                    enteredMask |= std::uint64_t (1) << entered;

                s.perform (scope, returnedValue);
            }
        }

        code = performStatements (scope, returnedValue);
    }
    catch (...)
    {
        // When the body throws, entered is already equal to the number of modifiers and is clamped
        // to the last index. When entering stops early it is the index of the failing one: if the
        // condition of modifier 1 of 3 throws, the clean-up starts at 1, finds its bit clear and
        // exits only modifier 0.
        exitScopedStatements (scope, juce::jmin (entered, (int) scopedStatements.size() - 1), enteredMask);
        throw;
    }

    exitScopedStatements (scope, (int) scopedStatements.size() - 1, enteredMask);
    return code;
}

// The statements come first, then the scoped modifiers in one continuous numbering: with three
// statements and two modifiers, index 3 is the first modifier and index 5 gives null.
RootObject::Statement* RootObject::BlockStatement::getChildStatement (int index)
{
    if (juce::isPositiveAndBelow (index, (int) statements.size()))
        return statements[(size_t) index].get();

    index -= (int) statements.size();

    if (juce::isPositiveAndBelow (index, (int) scopedStatements.size()))
        return scopedStatements[(size_t) index].get();

    return nullptr;
}

// Takes ownership of newChild, or removes the old statement when newChild is null, which moves the
// later children down by one index. Only the statements are searched; for a scoped modifier the
// answer is false and newChild stays with the caller.
bool RootObject::BlockStatement::replaceChildStatement (Statement::Ptr& newChild, Statement* oldChild)
{
    for (auto it = statements.begin(); it != statements.end(); ++it)
    {
        if (it->get() != oldChild)
            continue;

        if (newChild == nullptr)
            statements.erase (it);
        else if (newChild.get() != oldChild)
            *it = std::move (newChild);
        else
            newChild.release(); // the same node stays where it is

        return true;
    }

    return false;
}

//==============================================================================
RootObject::IfStatement::IfStatement (const CodeLocation& l, Expression::Ptr c, Statement::Ptr t, Statement::Ptr f) noexcept
    : Statement (l), condition (std::move (c)), trueBranch (std::move (t)), falseBranch (std::move (f))
{
}

ResultCode RootObject::IfStatement::perform (const Scope& scope, juce::var* returnedValue) const
{
    // A missing else leaves falseBranch null, which counts as a statement that ended normally.
    const auto& branch = (bool) condition->getResult (scope) ? trueBranch : falseBranch;
    return branch != nullptr ? branch->perform (scope, returnedValue) : Normal;
}

RootObject::Statement* RootObject::IfStatement::getChildStatement (int index)
{
    return NodeChildren::at ({ condition.get(), trueBranch.get(), falseBranch.get() }, index);
}

//==============================================================================
RootObject::CaseStatement::CaseStatement (const CodeLocation& l, std::unique_ptr<BlockStatement> caseBody) noexcept
    : Statement (l), body (std::move (caseBody))
{
}

// Adds an empty value next to each expression, because evaluateLabels writes by the same index
// into both lists.
void RootObject::CaseStatement::addLabel (Expression::Ptr label)
{
    labelExpressions.push_back (std::move (label));
    labelValues.emplace_back();
}

// Evaluates the labels once, when a switch first reaches this case, and keeps the values in the
// node. A label that reads a variable therefore keeps its first value in later runs. It has to run
// before matches, which would otherwise compare with void values.
void RootObject::CaseStatement::evaluateLabels (const Scope& scope) const
{
    if (labelsEvaluated)
        return;

    labelsEvaluated = true;

    for (size_t i = 0; i < labelExpressions.size(); ++i)
        labelValues[i] = labelExpressions[i]->getResult (scope);
}

bool RootObject::CaseStatement::matches (const juce::var& value) const
{
    for (const auto& label : labelValues)
        if (ScriptValues::looselyEquals (value, label))
            return true;

    return false;
}

ResultCode RootObject::CaseStatement::perform (const Scope& scope, juce::var* returnedValue) const
{
    return body != nullptr ? body->perform (scope, returnedValue) : Normal;
}

// The labels take the indices from 0, and the body follows directly after the last label.
RootObject::Statement* RootObject::CaseStatement::getChildStatement (int index)
{
    if (auto* label = NodeChildren::at (labelExpressions, index))
        return label;

    return index == (int) labelExpressions.size() ? body.get() : nullptr;
}

//==============================================================================
RootObject::SwitchStatement::SwitchStatement (const CodeLocation& l, Expression::Ptr c) noexcept
    : Statement (l), condition (std::move (c))
{
}

RootObject::SwitchStatement::~SwitchStatement() = default;

ResultCode RootObject::SwitchStatement::perform (const Scope& scope, juce::var* returnedValue) const
{
    // Evaluated once per run, before the labels, so side effects of the condition do not repeat
    // for each case.
    const auto value = condition->getResult (scope);

    for (const auto& c : cases)
    {
        c->evaluateLabels (scope);

        if (! c->matches (value))
            continue;

        const auto code = c->perform (scope, returnedValue);

        // A break ends only the switch. It is turned into Normal here, so that a loop around the
        // switch does not take it as its own break.
        if (code == BreakHit)
            return Normal;

        if (code == ReturnHit)
            return ReturnHit;
    }

    if (defaultCase != nullptr)
        defaultCase->perform (scope, returnedValue);

    return Normal;
}

//==============================================================================
RootObject::LoopStatement::LoopStatement (const CodeLocation& l, bool doLoop) noexcept
    : Statement (l), isDoLoop (doLoop), isForIn (false)
{
}

RootObject::LoopStatement::LoopStatement (const CodeLocation& l, Expression::Ptr target) noexcept
    : Statement (l), isDoLoop (false), isForIn (true), forInTarget (std::move (target))
{
}

ResultCode RootObject::LoopStatement::perform (const Scope& scope, juce::var* returnedValue) const
{
    return isForIn ? performForIn (scope, returnedValue) : performCounting (scope, returnedValue);
}

RootObject::LoopStatement::~LoopStatement() = default;

// The shape and the compiled body hold raw pointers into the condition, iterator and body nodes,
// so both are dropped as soon as a child changes. The shape is found again at the next run, the
// integer body at once.
void RootObject::LoopStatement::childrenChanged()
{
    countingShape.store (-1, std::memory_order_relaxed);
    compileIntegerBody();
}

namespace
{

// Whether two expressions read and write the same storage wherever they run
// in one scope: the same kind of variable under the same name, found the
// same way (a name through the same levels, a callback's local in the same
// callback, the same register slot).
bool readTheSameStorage (const RootObject::Expression* a, const RootObject::Expression* b) noexcept
{
    // The answer errs towards false, which costs only the short cut. The exact types are compared
    // as well as the names, since a derived node with the same name may find its storage in
    // another way.
    if (a == nullptr || b == nullptr)
        return false;

    if (auto* x = dynamic_cast<const RootObject::UnqualifiedName*> (a))
        if (auto* y = dynamic_cast<const RootObject::UnqualifiedName*> (b))
            return typeid (*x) == typeid (*y) && x->name == y->name;

    if (auto* x = dynamic_cast<const RootObject::CallbackLocalReference*> (a))
        if (auto* y = dynamic_cast<const RootObject::CallbackLocalReference*> (b))
            return typeid (*x) == typeid (*y) && x->callback == y->callback && x->name == y->name;

    if (auto* x = dynamic_cast<const RootObject::RegisterName*> (a))
        if (auto* y = dynamic_cast<const RootObject::RegisterName*> (b))
            return typeid (*x) == typeid (*y) && x->data == y->data;

    return false;
}

} // namespace

// Works out whether the value stored by the step is the value the condition reads next. "i < 10;
// i++" qualifies, with 10 kept as the literal bound; "j < 10; i++" does not, as the step says
// nothing about j. A do loop is left out as well.
void RootObject::LoopStatement::findCountingShape() const noexcept
{
    const auto* comparison = dynamic_cast<const BinaryOperator*> (condition.get());
    const auto* step = dynamic_cast<const PostAssignment*> (iterator.get());

    countingCondition.store (comparison, std::memory_order_relaxed);
    countingStep.store (step, std::memory_order_relaxed);
    const bool feeds = comparison != nullptr && step != nullptr && ! isDoLoop && readTheSameStorage (comparison->lhs.get(), step->target);
    juce::int64 bound = 0;
    const bool literalBound = feeds && comparison->comparesWithIntegerLiteral (bound);

    countingStepFeedsCondition.store (feeds, std::memory_order_relaxed);
    countingBoundIsLiteral.store (literalBound, std::memory_order_relaxed);
    countingBound.store (bound, std::memory_order_relaxed);
    // Stored last, with release order: a thread that loads 1 with acquire in performCounting also
    // sees the fields above. Two threads may both get here, but they derive the same values from
    // the same nodes.
    countingShape.store (1, std::memory_order_release);
}

// Compiles only a loop whose condition compares the counter with an integer literal and whose step
// changes that same counter by a literal amount, such as "i < 100; i += 2" with bound 100 and
// delta 2. In any other case integerBody stays null and performCounting uses the nodes.
void RootObject::LoopStatement::compileIntegerBody()
{
    integerBody.reset();
    integerComparison = nullptr;
    integerBodyMisses.store (0, std::memory_order_relaxed);

    if (isForIn || isDoLoop || body == nullptr || condition == nullptr)
        return;

    const auto* comparison = dynamic_cast<const BinaryOperator*> (condition.get());
    const auto* step = dynamic_cast<const PostAssignment*> (iterator.get());
    juce::int64 bound = 0, delta = 0;

    if (comparison == nullptr || step == nullptr || step->target == nullptr || ! readTheSameStorage (comparison->lhs.get(), step->target)
        || ! comparison->comparesWithIntegerLiteral (bound) || ! step->getIntegerLiteralStep (delta))
        return;

    integerBody = IntegerLoopBody::compile (*body, *step->target);
    integerComparison = comparison;
    integerBound = bound;
    integerDelta = delta;
}

// Runs as many steps as possible in the compiled body. True means the condition failed and the
// loop is finished. False hands over to the nodes: with stepped false the current step has yet to
// run, with stepped true it was completed here, iterator included.
bool RootObject::LoopStatement::runIntegerBody (const Scope& scope, bool& stepped) const
{
    using End = IntegerLoopBody::LoopEnd;
    const auto& compiled = *integerBody;
    int done = 0;
    const auto end = compiled.runLoop (scope, *integerComparison, integerBound, integerDelta, done);
    stepped = false;

    if (end == End::conditionFailed)
        return true;

    if (end == End::timedOut)
        location.raiseError (ScriptDeadline::getErrorMessage());

    // Counts the runs that did not reach the end in compiled form; performCounting stops trying
    // once maxIntegerBodyMisses is reached.
    integerBodyMisses.store (integerBodyMisses.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);

    if (end == End::refused)
        return false;

    if (end == End::refusedInBody)
    {
        // The rest of this step through the nodes (assignments: each ends
        // normally).
        if (done == 0 || ! compiled.isBlock())
        {
            body->perform (scope, nullptr);
        }
        else
        {
            // Statements before done have already taken effect and must not run twice. With three
            // statements and done = 1, only statements 1 and 2 run here.
            for (int i = done; i < compiled.getNumStatements(); ++i)
            {
                const auto& s = *compiled.getStatement (i);
                runLocated (s, [&] { return s.perform (scope, nullptr); });
            }
        }
    }

    iterator->perform (scope, nullptr);
    stepped = true;
    return false;
}

ResultCode RootObject::LoopStatement::performCounting (const Scope& scope, juce::var* returnedValue) const
{
    if (countingShape.load (std::memory_order_acquire) < 0)
        findCountingShape();

    const auto* comparison = countingCondition.load (std::memory_order_relaxed);
    const auto* step = countingStep.load (std::memory_order_relaxed);
    const bool stepFeedsCondition = countingStepFeedsCondition.load (std::memory_order_relaxed);
    const bool boundIsLiteral = countingBoundIsLiteral.load (std::memory_order_relaxed);
    const auto bound = countingBound.load (std::memory_order_relaxed);

    // The counter the step stored last, while nothing ran since.
    bool counterKnown = false;
    juce::int64 counter = 0;

    // Tries the cheapest test first: the counter just stored, then an integer comparison that
    // reads the variables, then the general evaluation. For "i < 10", a step that stores 10 ends
    // the loop by comparing 10 with 10, without reading i again. A missing condition holds, as in
    // "for (;;)".
    auto holds = [&]
    {
        if (condition == nullptr)
            return true;

        if (counterKnown)
        {
            if (boundIsLiteral)
                return comparison->holdsAgainst (counter, bound);

            if (bool h = false; comparison->compareIntegerAfter (scope, counter, h))
                return h;
        }

        if (bool h = false; comparison != nullptr && comparison->compareIntegers (scope, h))
            return h;

        ScriptValues::Number n;
        std::optional<juce::var> value;
        return condition->getNumber (scope, n, value) ? n.isTrue() : (bool) *value;
    };

    if (initialiser != nullptr)
        initialiser->perform (scope, nullptr);

    // Whether the first step's check point passed already.
    bool checked = false;

    if (integerBody != nullptr && integerBodyMisses.load (std::memory_order_relaxed) < maxIntegerBodyMisses)
    {
        bool stepped = false;

        if (runIntegerBody (scope, stepped))
            return Normal;

        // A refused step was already accounted for by the compiled loop, so the first pass below
        // skips its check point; after a completed step the next one needs its own.
        checked = ! stepped;
    }

    for (;; checked = false)
    {
        if (! checked)
        {
            if (ScriptDeadline::spend())
                location.raiseError (ScriptDeadline::getErrorMessage());

            // The check point may let another thread run, which can change the counter's variable.
            // The kept value is dropped beforehand, so that the condition reads the variable
            // again.
            if (ScriptSlices::isDue())
                counterKnown = false;

            ScriptSlices::checkPoint();
        }

        if (! isDoLoop && ! holds())
            break;

        // The body may assign the counter, so its kept value is valid only from the step to the
        // next condition.
        counterKnown = false;
        const auto code = body != nullptr ? body->perform (scope, returnedValue) : Normal;

        if (code == ReturnHit)
            return ReturnHit;

        if (code == BreakHit)
            break;

        // Continue arrives here like a normal end, so the step still runs. Where the step cannot
        // be done in place, for instance because the variable holds no integer, the iterator node
        // does it in full.
        if (stepFeedsCondition && step->stepIntegerInPlace (scope, counter))
            counterKnown = true;
        else if (iterator != nullptr && (step == nullptr || ! step->stepIntegerInPlace (scope)))
            iterator->perform (scope, nullptr);

        // Also after a continue: a do loop whose body always continues ends
        // when its condition fails.
        if (isDoLoop && ! holds())
            break;
    }

    return Normal;
}

namespace
{

// The number of elements a for-in loop runs over, or -1.
int getNumIterations (const juce::var& v)
{
    if (auto* array = v.getArray())
        return array->size();

    if (auto* buffer = VariantBuffer::getBuffer (v))
        return buffer->getNumSamples();

    if (auto* object = v.getDynamicObject())
        return object->getProperties().size();

    return -1;
}

// Makes a loop the current for-in loop of a scope and restores the previous
// one at the end, also when a signal passes.
struct ScopedCurrentLoop
{
    ScopedCurrentLoop (const RootObject::Scope& s, RootObject::LoopStatement* loop) noexcept
        : scope (s), previous (s.currentLoopStatement)
    {
        scope.currentLoopStatement = loop;
    }

    ~ScopedCurrentLoop() { scope.currentLoopStatement = previous; }

    const RootObject::Scope& scope;
    RootObject::LoopStatement* const previous;
};

} // namespace

ResultCode RootObject::LoopStatement::performForIn (const Scope& scope, juce::var* returnedValue) const
{
    // The loop's state is the node's: a run of the same loop inside the body
    // (a recursive call, or another thread's callback while this thread
    // handed the script lock over) gets its own and puts this one back.
    struct KeepOuterRun
    {
        ~KeepOuterRun()
        {
            // The outermost run leaves its own place, as before.
            if (--loop.activeRuns > 0)
            {
                loop.currentObject = std::move (object);
                loop.currentIndex = index;
            }
        }

        const LoopStatement& loop;
        juce::var object;
        // The count goes up while the struct is initialised, so only a nested run copies the outer
        // state. If the outer run is at index 2 when its body calls the same loop again, the inner
        // run starts at 0, and its end puts 2 back before the outer run moves on to 3.
        int index;
    } keepOuterRun { *this, activeRuns++ > 0 ? currentObject : juce::var(), currentIndex };

    currentObject = forInTarget->getResult (scope);

    const ScopedCurrentLoop current (scope, const_cast<LoopStatement*> (this));

    currentIndex = 0;
    // The count is fixed before the first step: elements appended by the body are not visited,
    // while an array that shrinks makes IteratorName raise its error.
    const auto numIterations = getNumIterations (currentObject);

    if (numIterations < 0)
        location.raiseError ("no iterable type");

    // A thread that holds the script lock in slices puts its element and
    // place back after each hand-over: another such thread may have left
    // this loop in the middle of its own run meanwhile.
    struct ThisRun : public ScriptSlices::Resumable
    {
        ThisRun (const LoopStatement& l) : loop (l), object (l.currentObject) {}

        void resume() noexcept override
        {
            loop.currentObject = object;
            loop.currentIndex = index;
        }

        const LoopStatement& loop;
        juce::var object;
        int index = 0;
    };

    // Declared in this order so that keepThisRun is destroyed first and does not outlive the
    // object it refers to.
    std::optional<ThisRun> thisRun;
    std::optional<ScriptSlices::Keep> keepThisRun;

    if (ScriptSlices::isActive())
    {
        thisRun.emplace (*this);
        keepThisRun.emplace (*thisRun);
    }

    while (currentIndex < numIterations)
    {
        if (ScriptDeadline::spend())
            location.raiseError (ScriptDeadline::getErrorMessage());

        ScriptSlices::checkPoint();

        const auto code = body != nullptr ? body->perform (scope, returnedValue) : Normal;
        ++currentIndex;

        // Keeps the copy in step with the node, as resume would otherwise send the loop back to an
        // earlier element.
        if (thisRun.has_value())
            thisRun->index = currentIndex;

        if (code == ReturnHit)
            return ReturnHit;

        if (code == BreakHit)
            break;
    }

    return Normal;
}

RootObject::Statement* RootObject::LoopStatement::getChildStatement (int index)
{
    if (isForIn)
        return NodeChildren::at ({ forInTarget.get(), body.get() }, index);

    return NodeChildren::at ({ initialiser.get(), iterator.get(), condition.get(), body.get() }, index);
}

//==============================================================================
RootObject::LoopStatement::IteratorName::IteratorName (const CodeLocation& l, LoopStatement* declaringLoop) noexcept
    : Expression (l), loop (declaringLoop)
{
}

// Reads the current element through the declaring loop: the element of an array, the sample of a
// buffer, but the property's name for an object. For {a: 5} the iterator yields "a", not 5.
juce::var RootObject::LoopStatement::IteratorName::getResult (const Scope&) const
{
    if (loop == nullptr)
        return {};

    const auto& o = loop->currentObject;
    const auto index = loop->currentIndex;

    if (auto* array = o.getArray())
    {
        if (! juce::isPositiveAndBelow (index, array->size()))
            location.raiseError ("Loop iterator index invalid. Do not change the array in a for...in loop");

        return array->getReference (index);
    }

    if (auto* buffer = VariantBuffer::getBuffer (o))
        return buffer->getSample (index);

    if (auto* object = o.getDynamicObject())
    {
        const auto& properties = object->getProperties();

        if (juce::isPositiveAndBelow (index, properties.size()))
            return properties.getName (index).toString();

        return juce::String();
    }

    location.raiseError ("Illegal iterator target");
}

// Writes through to the container, not to a variable of its own. For an object the property's
// value is replaced, although reading the iterator gives the name. Without a running for-in loop
// in this scope the value is dropped.
void RootObject::LoopStatement::IteratorName::assign (const Scope& scope, const juce::var& newValue) const
{
    auto* current = scope.currentLoopStatement;

    if (current == nullptr)
        return;

    const auto& o = current->currentObject;
    const auto index = current->currentIndex;

    if (auto* array = o.getArray())
    {
        if (juce::isPositiveAndBelow (index, array->size()))
        {
            ScriptValues::assign (array->getReference (index), newValue);
            return;
        }

        // The array has become shorter than the index, so the value is appended. Room is reserved
        // first, because a refusal comes as a plain message text that still needs this node's
        // location.
        try
        {
            ScriptValues::reserveElements (*array, (juce::int64) array->size() + 1);
        }
        catch (const juce::String& message)
        {
            location.raiseError (message);
        }

        array->add (newValue);
        return;
    }

    if (auto* buffer = VariantBuffer::getBuffer (o))
    {
        buffer->setSample (index, ScriptValues::toFloat (newValue));
        return;
    }

    if (auto* object = o.getDynamicObject())
        if (auto* value = object->getProperties().getVarPointerAt (index))
            ScriptValues::assign (*value, newValue);
}

//==============================================================================
RootObject::ReturnStatement::ReturnStatement (const CodeLocation& l, Expression::Ptr value) noexcept
    : Statement (l), returnValueExpression (std::move (value))
{
}

ResultCode RootObject::ReturnStatement::perform (const Scope& scope, juce::var* returnedValue) const
{
    // With no place for the value the expression is not evaluated at all, so a call inside it does
    // not run. A plain "return" stores undefined. ReturnHit is answered either way.
    if (returnedValue != nullptr)
        *returnedValue = returnValueExpression != nullptr ? returnValueExpression->getResult (scope) : juce::var::undefined();

    return ReturnHit;
}

RootObject::Statement* RootObject::ReturnStatement::getChildStatement (int index)
{
    return index == 0 ? returnValueExpression.get() : nullptr;
}

} // namespace vantor

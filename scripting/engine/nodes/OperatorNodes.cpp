/*
 * Evaluates the script operators and assignments of the syntax tree. An arithmetic or comparison
 * node tries its operands as plain 64-bit integers first, then as numbers, and last as values
 * passed to the operator's virtual combine functions; most steps therefore build no juce::var.
 * getNumber is the common contract: true means n holds the number, false means value holds the
 * result, and value may be filled in both cases. Assignments build on this and write an integer
 * straight into the variable's slot where they can. A fast attempt that gives up is followed by a
 * full evaluation from the start, so it must change nothing.
 */
#include "scripting/engine/nodes/OperatorNodes.h"

#include "scripting/engine/CallDepth.h"

#include "scripting/engine/nodes/MemberNodes.h"
#include "scripting/engine/nodes/NodeChildren.h"
#include "scripting/engine/nodes/ScriptValues.h"
#include "scripting/engine/nodes/StorageNodes.h"
#include "ui/data/VariantBuffer.h"

#include <cstring>
#include <limits>
#include <typeinfo>

namespace vantor
{

using RootObject = VantorJavascriptEngine::RootObject;
using juce::int64;
using juce::uint32;
using juce::uint64;

namespace
{

// The result of a division or remainder whose divisor is zero. Being a juce::var already, it fits
// both arms of the conditional expressions that return it.
const juce::var infinity (std::numeric_limits<double>::infinity());

// Two's complement arithmetic without signed overflow.
int64 wrap (uint64 v) noexcept { return (int64) v; }

// The low 32 bits of a 64-bit integer, and a shift count modulo 32.
uint32 low32 (int64 v) noexcept { return (uint32) (uint64) v; }
// The mask keeps the count in 0 to 31, since shifting a 32-bit value by 32 or more is undefined in
// C++. A count of 33 shifts by 1, and a count of -1 by 31.
uint32 shiftCount (int64 v) noexcept { return low32 (v) & 31u; }

} // namespace

//==============================================================================
RootObject::Assignment::Assignment (const CodeLocation& l, Expression::Ptr targetExpression, Expression::Ptr valueExpression) noexcept
    : Expression (l), target (std::move (targetExpression)), newValue (std::move (valueExpression))
{
    // Its integer way is told when it is made (nothing rewrites an
    // assignment's children).
    if (auto* b = dynamic_cast<const BinaryOperator*> (newValue.get());
        b != nullptr && b->isArithmetic() && static_cast<const Expression*> (b)->mayGiveInteger() && BinaryOperator::storesIntegerInPlace (target.get()))
        integerValue = b;
}

// Gives the value that was computed, not what a read of the target would give after the store.
juce::var RootObject::Assignment::getResult (const Scope& scope) const
{
    // The right side is evaluated before the target's assign runs, so whatever the target still
    // has to evaluate (an object, an index) comes after it.
    auto value = newValue->getResult (scope);
    target->assign (scope, value);
    return value;
}

namespace
{

// Evaluates newValue once and stores it through target; answers as getNumber.
bool assignEvaluated (const RootObject::Scope& scope, const RootObject::Expression& target, const RootObject::Expression& newValue,
                      ScriptValues::Number& n, std::optional<juce::var>& value)
{
    // A false answer promises that value is filled, which is why the second branch below may
    // dereference it without a test.
    const bool isNumber = newValue.getNumber (scope, n, value);

    // With value empty the number exists in n alone and is stored without making a juce::var. A
    // number that also came as a value is stored as that value.
    if (isNumber && ! value.has_value())
        target.assignNumber (scope, n);
    else
        target.assign (scope, *value);

    // n and value are left as the evaluation gave them, so they are also the result of the whole
    // assignment expression.
    return isNumber;
}

} // namespace

namespace
{

// The integer an arithmetic step gave, stored in the variable's slot as the
// target's assignNumber stores it.
[[gnu::always_inline]] inline void storeIntegerResult (const RootObject::Scope& scope, const RootObject::Expression& target,
                                                       juce::var& slot, int64 i, ScriptValues::Number& n)
{
    // n is set before the store because it is also the expression's result for the caller.
    n = ScriptValues::Number::fromInteger (i);

    // A slot that already holds a number is overwritten where it is. With another old value, such
    // as a text or an object, the target's own assign does the replacing.
    if (ScriptValues::Detail::isKnownNumber (slot))
        ScriptValues::storeInteger64 (slot, i);
    else
        target.assign (scope, ScriptValues::toVar (n));
}

} // namespace

// On the integer way value stays empty, which tells the caller that the result is in n. If that
// way declines, the right side is evaluated again in full.
bool RootObject::Assignment::getNumber (const Scope& scope, ScriptValues::Number& n, std::optional<juce::var>& value) const
{
    if (integerValue != nullptr && storeIntegerInPlace (scope, n))
        return true;

    return assignEvaluated (scope, *target, *newValue, n, value);
}

// An assignment used as a statement: the same two ways as getNumber, but the result is dropped.
RootObject::Statement::ResultCode RootObject::Assignment::perform (const Scope& scope, juce::var*) const
{
    ScriptValues::Number n;

    if (integerValue != nullptr && storeIntegerInPlace (scope, n))
        return Normal;

    std::optional<juce::var> value;

    // A result that is not a number may be a large nested container, so it is handed to
    // ScriptValues::release instead of being left to the destructor.
    if (! assignEvaluated (scope, *target, *newValue, n, value))
        ScriptValues::release (*value);

    return Normal;
}

// Tries x = a op b wholly in integers. A false answer means that nothing was stored and the caller
// must take the general way.
bool RootObject::Assignment::storeIntegerInPlace (const Scope& scope, ScriptValues::Number& n) const
{
    // The operator closes its integer way after a number of misses, so an assignment that mostly
    // handles doubles stops paying for the attempt.
    if (! integerValue->integerWayOpen())
        return false;

    // The slot stays where it is while the operator, which only reads, is
    // evaluated.
    auto* slot = target->findAssignedValue (scope);

    // The slot is looked up first: without one the operator is not evaluated at all. The operator
    // may read the same variable, as in x = x + 1, because the store happens after getInteger has
    // returned.
    if (int64 i; slot != nullptr && static_cast<const Expression*> (integerValue)->getInteger (scope, i))
    {
        storeIntegerResult (scope, *target, *slot, i, n);
        return true;
    }

    return false;
}

// Expects newValue to be the whole operation, so that x += y arrives as target x and newValue x +
// y, whose left operand is the very node target points to. The pointer is then borrowed from that
// operator, and target is valid as long as newValue keeps its left child.
RootObject::SelfAssignment::SelfAssignment (const CodeLocation& l, Expression* targetExpression, Expression::Ptr valueExpression,
                                            TokenTypes::Type operation) noexcept
    : Expression (l), target (targetExpression), newValue (std::move (valueExpression)), op (operation)
{
    auto* b = dynamic_cast<const BinaryOperator*> (newValue.get());

    // Without that shape step stays null, the fast ways stay off, and the node behaves like a
    // plain assignment of newValue to target.
    if (b == nullptr || b->lhs.get() != target || b->rhs == nullptr)
        return;

    // step is set before subscriptTarget and memberTarget can be, so code that finds one of those
    // set may use step without a test.
    step = b;
    stepsIntegerInPlace = b->isArithmetic() && BinaryOperator::storesIntegerInPlace (target);

    // Reading and writing a target that changes nothing, with nothing that
    // changes anything in between, evaluates it twice unseen.
    if (auto* s = dynamic_cast<const ArraySubscript*> (target))
    {
        // In a[i++] += 1 the index changes something, so evaluating target and newValue separately
        // would step i twice. Such targets are remembered here and take assignOnce; a[i] += 1 with
        // plain reads keeps the shorter general way.
        if (! (s->object->readsOnly() && s->index->readsOnly() && b->rhs->readsOnly()))
            subscriptTarget = s;
    }
    else if (auto* d = dynamic_cast<const DotOperator*> (target))
    {
        // The same rule for obj.name: a parent with effects, such as a call, must run once for
        // both the read and the store.
        if (! (d->parent->readsOnly() && b->rhs->readsOnly()))
            memberTarget = d;
    }
}

// Requires subscriptTarget or memberTarget to be set. Evaluates the object (and index) once, reads
// the element into old, applies the operator and stores the result in the same place. Returns the
// new value; old serves the postfix operators, whose result is the value before the step.
juce::var RootObject::SelfAssignment::assignOnce (const Scope& scope, juce::var& old) const
{
    if (subscriptTarget != nullptr)
    {
        const auto o = subscriptTarget->object->getResult (scope);
        const auto k = subscriptTarget->index->getResult (scope);
        old = subscriptTarget->getElementAt (o, k);
        // The old element is read before the right side runs. If a[0] is 1 and f() sets it to 10
        // and returns 2, a[0] += f() stores 3.
        auto value = step->combine (old, step->rhs->getResult (scope));
        subscriptTarget->assignAt (o, k, scope, value);
        return value;
    }

    // Reached with subscriptTarget null, so by the precondition memberTarget is set.
    const auto p = memberTarget->parent->getResult (scope);
    old = memberTarget->getMemberOf (p);
    auto value = step->combine (old, step->rhs->getResult (scope));
    memberTarget->assignMemberOf (p, scope, value);
    return value;
}

juce::var RootObject::SelfAssignment::getResult (const Scope& scope) const
{
    if (subscriptTarget != nullptr || memberTarget != nullptr)
    {
        juce::var old;
        return assignOnce (scope, old);
    }

    // newValue contains the target as its left operand, so this line reads the target and applies
    // the operator; the next one stores.
    auto value = newValue->getResult (scope);
    target->assign (scope, value);
    return value;
}

// Tries to step an integer variable where it is stored, and leaves everything else to
// getNumberGenerally. With i = 4, i += 3 reads 4 from the slot, evaluates only the right side, and
// writes 7 back.
bool RootObject::SelfAssignment::getNumber (const Scope& scope, ScriptValues::Number& n, std::optional<juce::var>& value) const
{
    // A variable target (never a subscript or a member) of an arithmetic
    // step.
    if (stepsIntegerInPlace && step->integerWayOpen())
    {
        if (auto* slot = target->findAssignedValue (scope))
        {
            // The left value is taken from the slot, so the operator does not look the variable up
            // a second time. When the right side gives no integer nothing has been written, and
            // the general way starts afresh.
            if (int64 left, i; ScriptValues::readInteger (*slot, left) && step->combineIntegerAfter (scope, left, i))
            {
                storeIntegerResult (scope, *target, *slot, i, n);
                return true;
            }
        }
    }

    return getNumberGenerally (scope, n, value);
}

// The way for all targets and operators: assignOnce where the target must be evaluated once,
// otherwise a plain evaluation of newValue followed by a store.
bool RootObject::SelfAssignment::getNumberGenerally (const Scope& scope, ScriptValues::Number& n, std::optional<juce::var>& value) const
{
    if (subscriptTarget != nullptr || memberTarget != nullptr)
    {
        juce::var old;
        // value is filled even when the result is a number; readNumber then copies the number into
        // n as well, which the contract of getNumber allows.
        value.emplace (assignOnce (scope, old));
        return ScriptValues::readNumber (*value, n);
    }

    return assignEvaluated (scope, *target, *newValue, n, value);
}

RootObject::Statement::ResultCode RootObject::SelfAssignment::perform (const Scope& scope, juce::var*) const
{
    ScriptValues::Number n;
    std::optional<juce::var> value;

    // The qualified name makes this a direct call rather than a virtual one, so a derived class
    // that overrides getNumber is not reached from here.
    if (! SelfAssignment::getNumber (scope, n, value))
        ScriptValues::release (*value);

    return Normal;
}

// Bypasses SelfAssignment::perform, whose qualified call would run that class's getNumber instead
// of the postfix one.
RootObject::Statement::ResultCode RootObject::PostAssignment::perform (const Scope& scope, juce::var* returnedValue) const
{
    return Expression::perform (scope, returnedValue);
}

// Gives the target's value from before the step, as the postfix operators require, while the
// stepped value is stored.
juce::var RootObject::PostAssignment::getResult (const Scope& scope) const
{
    if (subscriptTarget != nullptr || memberTarget != nullptr)
    {
        juce::var old;
        assignOnce (scope, old);
        return old;
    }

    // The old value is kept before the store. newValue then reads the target again, which goes
    // unnoticed because targets with effects were handled above.
    auto oldValue = target->getResult (scope);
    target->assign (scope, newValue->getResult (scope));
    return oldValue;
}

// Records at construction how simple the step is, so that running x++ need not inspect the tree
// again.
RootObject::PostAssignment::PostAssignment (const CodeLocation& l, Expression* targetExpression, Expression::Ptr valueExpression,
                                            TokenTypes::Type operation) noexcept
    : SelfAssignment (l, targetExpression, std::move (valueExpression), operation)
{
    stepIsLiteral = step != nullptr && step->rhs->getLiteralNumber() != nullptr;
    // integerDelta means something only when this ends up true. Subscript and member targets are
    // excluded because the integer step needs the slot of a variable.
    stepsByIntegerLiteral = stepIsLiteral && subscriptTarget == nullptr && memberTarget == nullptr && step->getIntegerStep (integerDelta);
}

// For callers that want the step but not the stepped value.
bool RootObject::PostAssignment::stepIntegerInPlace (const Scope& scope) const
{
    juce::int64 stepped;
    return stepIntegerInPlace (scope, stepped);
}

// Steps the stored integer and gives the new value in stepped, unlike getNumber, which answers the
// old one. On false, neither the variable nor stepped has been touched and the caller must take
// another way.
bool RootObject::PostAssignment::stepIntegerInPlace (const Scope& scope, juce::int64& stepped) const
{
    // getNumber's way for an integer stepped by an integer literal.
    if (! stepsByIntegerLiteral)
        return false;

    const auto delta = integerDelta;

    // Only a stored integer; a boolean, which getNumber steps the same way,
    // takes getNumber's.
    juce::int64 i = 0;
    auto* slot = target->findAssignedValue (scope);

    if (slot == nullptr || ! ScriptValues::readInteger (*slot, i))
        return false;

    // The sum is made unsigned because signed overflow is undefined in C++. With i = 5 and a delta
    // of -1 the unsigned sum wraps round to 4; the largest 64-bit integer plus 1 becomes the
    // smallest.
    stepped = (juce::int64) ((juce::uint64) i + (juce::uint64) delta);
    ScriptValues::storeInteger64 (*slot, stepped);
    return true;
}

// Answers the value before the step in n or value, and stores the stepped number through separate
// variables so that the answer is not overwritten. The ways are tried from the cheapest to the
// most general.
bool RootObject::PostAssignment::getNumber (const Scope& scope, ScriptValues::Number& n, std::optional<juce::var>& value) const
{
    if (subscriptTarget != nullptr || memberTarget != nullptr)
    {
        value.emplace();
        // assignOnce writes the old element straight into value; the new value it returns is not
        // needed here.
        assignOnce (scope, *value);
        return ScriptValues::readNumber (*value, n);
    }

    ScriptValues::Number stored;
    std::optional<juce::var> storedValue;

    // With a literal right side no script code can run between reading and writing, so the slot
    // pointer found below stays good for both.
    if (stepIsLiteral)
    {
        // Nothing runs between the read and the store: the number is
        // changed where it is.
        if (auto* slot = target->findAssignedValue (scope);
            slot != nullptr && ScriptValues::readNumber (*slot, n) && n.kind != ScriptValues::Number::undefinedKind)
        {
            // An integer stepped by an integer: the 64-bit sum (wrapping)
            // as the operator gives it, written where it is.
            if (juce::int64 delta = 0; ! n.isReal && step->getIntegerStep (delta))
            {
                // n still holds the integer from before the step and is the answer; only the slot
                // receives the sum.
                ScriptValues::storeInteger64 (*slot, (juce::int64) ((juce::uint64) n.integer + (juce::uint64) delta));
                return true;
            }

            // First the direct combination with the literal, then the operator's general number
            // way, and last a result that exists only as a value.
            if (step->combineWithLiteral (n, stored))
            {
                // storeNumber may refuse the slot as it is; the target's own assignNumber then
                // does the store.
                if (! ScriptValues::storeNumber (*slot, stored))
                    target->assignNumber (scope, stored);
            }
            else if (step->getNumberAfter (scope, n, stored, storedValue) && ! storedValue.has_value())
            {
                if (! ScriptValues::storeNumber (*slot, stored))
                    target->assignNumber (scope, stored);
            }
            else
            {
                // Reached when getNumberAfter answered false or filled storedValue, so there is a
                // value to dereference in either case.
                target->assign (scope, *storedValue);
            }

            return true;
        }
    }

    // The step is not a literal or the slot held no usable number: read the target as an ordinary
    // expression, and keep the result in n and value as the answer.
    const bool oldIsNumber = target->getNumber (scope, n, value);

    // The number just read can serve as the left operand, so only the right side is evaluated.
    // This needs a target that changes nothing when it is read.
    if (step != nullptr && oldIsNumber && ! value.has_value() && target->readsOnly())
    {
        if (step->getNumberAfter (scope, n, stored, storedValue) && ! storedValue.has_value())
            target->assignNumber (scope, stored);
        else
            target->assign (scope, *storedValue);

        return true;
    }

    // The last resort evaluates newValue whole, reading the target again. Its result goes into
    // stored and storedValue, which leaves the old value in n and value untouched.
    assignEvaluated (scope, *target, *newValue, stored, storedValue);
    return oldIsNumber;
}

//==============================================================================
RootObject::BinaryOperatorBase::BinaryOperatorBase (const CodeLocation& l, Expression::Ptr a, Expression::Ptr b,
                                                    TokenTypes::Type op) noexcept
    : Expression (l), lhs (std::move (a)), rhs (std::move (b)), operation (op)
{
}

bool RootObject::BinaryOperatorBase::isConstant() const
{
    return lhs->isConstant() && rhs->isConstant();
}

// The operator adds no effect of its own to this answer; it depends on the two operands alone.
bool RootObject::BinaryOperatorBase::readsOnly() const
{
    return lhs->readsOnly() && rhs->readsOnly();
}

RootObject::Statement* RootObject::BinaryOperatorBase::getChildStatement (int index)
{
    return NodeChildren::at ({ lhs.get(), rhs.get() }, index);
}

bool RootObject::BinaryOperatorBase::replaceChildStatement (Statement::Ptr& newChild, Statement* oldChild)
{
    // The right slot is tried only if the left one did not take the child. After a successful
    // replacement newChild is empty, so a second attempt would have nothing to offer.
    return NodeChildren::replace (lhs, newChild, oldChild) || NodeChildren::replace (rhs, newChild, oldChild);
}

//==============================================================================
RootObject::BinaryOperator::NumberOperation RootObject::BinaryOperator::numberOperationOf (TokenTypes::Type token) noexcept
{
    using T = TokenTypes;
    // The operators that have a direct number form. A token missing here, such as division, gives
    // none: combineNumbers then declines, and the operator's virtual combine functions do the
    // work.
    const std::pair<T::Type, NumberOperation> operations[] = {
        { T::plus, NumberOperation::add },
        { T::minus, NumberOperation::subtract },
        { T::times, NumberOperation::multiply },
        { T::modulo, NumberOperation::modulo },
        { T::equals, NumberOperation::equals },
        { T::notEquals, NumberOperation::notEquals },
        { T::lessThan, NumberOperation::lessThan },
        { T::lessThanOrEqual, NumberOperation::lessThanOrEqual },
        { T::greaterThan, NumberOperation::greaterThan },
        { T::greaterThanOrEqual, NumberOperation::greaterThanOrEqual },
    };

    for (const auto& [t, o] : operations)
        if (t == token)
            return o;

    return NumberOperation::none;
}

namespace
{

// ModuloOp's combineDoubles as a number: both rounded to the nearest integer
// (ties to even), a 32-bit remainder, +infinity for a divisor of 0. Out of
// line: the integer remainder's way stays short.
[[gnu::noinline]] void remainderOfDoubles (double a, double b, ScriptValues::Number& result) noexcept
{
    // The divisor is tested after rounding, so 0.4 counts as 0 and gives infinity. For 5.5 and 4
    // the operands become 6 and 4 and the remainder is 2.
    const auto divisor = ScriptValues::roundToInt (b);

    if (divisor == 0)
    {
        result = ScriptValues::Number::fromDouble (std::numeric_limits<double>::infinity());
        return;
    }

    // -1 divides everything; the remainder of INT_MIN by it would overflow.
    const int remainder = divisor == -1 ? 0 : ScriptValues::roundToInt (a) % divisor;
    // Both the integer and the real field are filled, because a later operation with a real
    // operand reads the real field of an integer as well.
    result = { remainder, (double) remainder, false, ScriptValues::Number::int32Kind };
}

} // namespace

RootObject::BinaryOperator::BinaryOperator (const CodeLocation& l, Expression::Ptr a, Expression::Ptr b, TokenTypes::Type op) noexcept
    : BinaryOperatorBase (l, std::move (a), std::move (b), op)
{
    // Fills the cached literals and the integer-way flags, which the evaluating methods read
    // without checking that they are current.
    childrenChanged();
}

// Combines two numbers with the operation fixed at compile time. False means that result was not
// set and the caller must go to combineRead.
template <RootObject::BinaryOperator::NumberOperation operation>
inline bool RootObject::BinaryOperator::combineNumbersOf (const ScriptValues::Number& a, const ScriptValues::Number& b,
                                                          ScriptValues::Number& result) noexcept
{
    using N = ScriptValues::Number;
    using O = NumberOperation;

    // Integer arithmetic is used only if both operands are integers. One real operand makes both
    // go through their real fields: 3 + 0.5 is 3.0 + 0.5.
    if (! (a.isReal || b.isReal))
    {
        int64 i;

        // Integers without an integer result are declined here; combineRead then asks the virtual
        // combineIntegers, which can answer with a double such as infinity.
        if (! combineIntegersOf<operation> (a.integer, b.integer, i))
            return false;

        result = isComparison (operation) ? N::fromBool (i != 0) : N::fromInteger (i);
        return true;
    }

    // The branches are chosen at compile time, so each instance contains one operation and no
    // run-time switch.
    if constexpr (operation == O::modulo)
        remainderOfDoubles (a.real, b.real, result);
    else if constexpr (operation == O::add)                result = N::fromDouble (a.real + b.real);
    else if constexpr (operation == O::subtract)           result = N::fromDouble (a.real - b.real);
    else if constexpr (operation == O::multiply)           result = N::fromDouble (a.real * b.real);
    else if constexpr (operation == O::equals)             result = N::fromBool (a.real == b.real);
    else if constexpr (operation == O::notEquals)          result = N::fromBool (a.real != b.real);
    else if constexpr (operation == O::lessThan)           result = N::fromBool (a.real < b.real);
    else if constexpr (operation == O::lessThanOrEqual)    result = N::fromBool (a.real <= b.real);
    else if constexpr (operation == O::greaterThan)        result = N::fromBool (a.real > b.real);
    else if constexpr (operation == O::greaterThanOrEqual) result = N::fromBool (a.real >= b.real);
    else
        return false;

    return true;
}

// Computes the operator in 64-bit integers, evaluating the left operand before the right. On false
// the caller evaluates both operands again, so their getInteger must not have changed anything. A
// comparison gives 0 or 1 in i.
template <RootObject::BinaryOperator::NumberOperation operation>
bool RootObject::BinaryOperator::getIntegerOf (const Scope& scope, int64& i) const
{
    if (! integerWay)
        return false;

    int64 a, b;

    // A literal is read through the cached pointer, which saves a virtual call per evaluation.
    if (lhsNumber != nullptr)
        a = lhsNumber->integer;
    else if (! lhs->getInteger (scope, a))
        return false;

    if constexpr (operation == NumberOperation::modulo)
    {
        // combineIntegersOf's remainder by a power of two, its tests of the
        // divisor told when the node was made.
        if (rhsLowBits > 0)
        {
            // For a divisor of 8 rhsLowBits is 7. With a = 13, low is 5 and so is the remainder.
            // With a = -13, low is 3 and the result 3 - 7 - 1 = -5, which has the sign of the
            // dividend like C++'s %. With a = -16, low is 0 and the result stays 0.
            const auto low = a & rhsLowBits;
            i = a < 0 && low != 0 ? low - rhsLowBits - 1 : low;
            return true;
        }
    }

    if (rhsNumber != nullptr)
        b = rhsNumber->integer;
    else if (! rhs->getInteger (scope, b))
        return false;

    return combineIntegersOf<operation> (a, b, i);
}

// Lets a condition be decided without making a number or a value. holds is written only when the
// answer is true; on false the caller must evaluate the node the general way.
bool RootObject::BinaryOperator::compareIntegers (const Scope& scope, bool& holds) const
{
    using O = NumberOperation;
    int64 i = 0;
    bool done = false;

    // Respects the same miss limit as getNumberOf, but a failed attempt here is not counted as a
    // miss.
    if (! integerWay || integerWayMisses.load (std::memory_order_relaxed) >= maxIntegerWayMisses)
        return false;

    // Operators without a case, equality among them, decline before an operand is evaluated.
    switch (numberOperation)
    {
        case O::lessThan:           done = getIntegerOf<O::lessThan> (scope, i); break;
        case O::lessThanOrEqual:    done = getIntegerOf<O::lessThanOrEqual> (scope, i); break;
        case O::greaterThan:        done = getIntegerOf<O::greaterThan> (scope, i); break;
        case O::greaterThanOrEqual: done = getIntegerOf<O::greaterThanOrEqual> (scope, i); break;
        case O::notEquals:          done = getIntegerOf<O::notEquals> (scope, i); break;
        default:                    return false;
    }

    if (! done)
        return false;

    holds = i != 0;
    return true;
}

// Tells whether target is one of the variable nodes whose slot an integer may be written to
// directly.
bool RootObject::BinaryOperator::storesIntegerInPlace (const Expression* target) noexcept
{
    if (target == nullptr)
        return false;

    // typeid compares the exact class. A class derived from one of these may store in its own way,
    // so it does not qualify, as it would with dynamic_cast.
    const auto& type = typeid (*target);
    return type == typeid (UnqualifiedName) || type == typeid (ParameterName) || type == typeid (CallbackLocalReference)
           || type == typeid (RegisterName);
}

// The integer way for a left operand the caller has already read, so only the right side is
// evaluated. It does not test whether the integer way is open; SelfAssignment::getNumber does so
// before calling.
bool RootObject::BinaryOperator::combineIntegerAfter (const Scope& scope, int64 left, int64& result) const
{
    using O = NumberOperation;
    int64 right = 0;

    if (rhsNumber != nullptr)
        right = rhsNumber->integer;
    else if (! rhs->getInteger (scope, right))
        return false;

    switch (numberOperation)
    {
        case O::add:      return combineIntegersOf<O::add> (left, right, result);
        case O::subtract: return combineIntegersOf<O::subtract> (left, right, result);
        case O::multiply: return combineIntegersOf<O::multiply> (left, right, result);
        case O::modulo:   return combineIntegersOf<O::modulo> (left, right, result);
        default:          return false;
    }
}

// The order of the tests matters: the operands are evaluated last, once the operator is known to
// be arithmetic and its integer way open.
bool RootObject::BinaryOperator::getArithmeticInteger (const Scope& scope, int64& result) const
{
    // Each number operator's getInteger is its integer way (getIntegerOf).
    return isArithmetic() && integerWayOpen() && getInteger (scope, result);
}

// compareIntegers for a left value the caller has already read.
bool RootObject::BinaryOperator::compareIntegerAfter (const Scope& scope, int64 left, bool& holds) const
{
    using O = NumberOperation;
    int64 right = 0, i = 0;

    // A literal on the left is declined here, since the left operand must be the one that left
    // stands for.
    if (! integerWay || lhsNumber != nullptr)
        return false;

    if (rhsNumber != nullptr)
        right = rhsNumber->integer;
    else if (! rhs->getInteger (scope, right))
        return false;

    switch (numberOperation)
    {
        case O::lessThan:           combineIntegersOf<O::lessThan> (left, right, i); break;
        case O::lessThanOrEqual:    combineIntegersOf<O::lessThanOrEqual> (left, right, i); break;
        case O::greaterThan:        combineIntegersOf<O::greaterThan> (left, right, i); break;
        case O::greaterThanOrEqual: combineIntegersOf<O::greaterThanOrEqual> (left, right, i); break;
        case O::notEquals:          combineIntegersOf<O::notEquals> (left, right, i); break;
        default:                    return false;
    }

    holds = i != 0;
    return true;
}

// Chooses the operation at run time, for callers that know the node only as a BinaryOperator. The
// operator classes generated below name their operation at compile time and skip this switch.
bool RootObject::BinaryOperator::combineNumbers (const ScriptValues::Number& a, const ScriptValues::Number& b,
                                                 ScriptValues::Number& result) const noexcept
{
    using O = NumberOperation;

    switch (numberOperation)
    {
        case O::add:                return combineNumbersOf<O::add> (a, b, result);
        case O::subtract:           return combineNumbersOf<O::subtract> (a, b, result);
        case O::multiply:           return combineNumbersOf<O::multiply> (a, b, result);
        case O::modulo:             return combineNumbersOf<O::modulo> (a, b, result);
        case O::equals:             return combineNumbersOf<O::equals> (a, b, result);
        case O::notEquals:          return combineNumbersOf<O::notEquals> (a, b, result);
        case O::lessThan:           return combineNumbersOf<O::lessThan> (a, b, result);
        case O::lessThanOrEqual:    return combineNumbersOf<O::lessThanOrEqual> (a, b, result);
        case O::greaterThan:        return combineNumbersOf<O::greaterThan> (a, b, result);
        case O::greaterThanOrEqual: return combineNumbersOf<O::greaterThanOrEqual> (a, b, result);
        case O::none:               break;
    }

    return false;
}

// A false answer guarantees a filled value, so it can be moved out without a test.
juce::var RootObject::BinaryOperator::getResult (const Scope& scope) const
{
    ScriptValues::Number n;
    std::optional<juce::var> value;
    return getNumber (scope, n, value) ? ScriptValues::toVar (n) : std::move (*value);
}

// The general number way for operators without a compile-time operation. Both operands are
// evaluated once, left before right, and handed on to combineRead if they do not combine as
// numbers.
bool RootObject::BinaryOperator::getNumber (const Scope& scope, ScriptValues::Number& n, std::optional<juce::var>& value) const
{
    ScriptValues::Number x, y;
    std::optional<juce::var> a, b;
    const bool aIsNumber = lhs->getNumber (scope, x, a);
    const bool bIsNumber = rhs->getNumber (scope, y, b);

    if (aIsNumber && bIsNumber && combineNumbers (x, y, n))
        return true;

    return combineRead (aIsNumber, x, a, bIsNumber, y, b, n, value);
}

// Applies the operator to operands that are already evaluated, as OperatorChain and assignOnce
// need it; the node's own children are not evaluated.
juce::var RootObject::BinaryOperator::combine (const juce::var& a, const juce::var& b) const
{
    ScriptValues::Number x, y, n;
    std::optional<juce::var> va, vb, value;
    const bool aIsNumber = ScriptValues::readNumber (a, x);
    const bool bIsNumber = ScriptValues::readNumber (b, y);

    if (aIsNumber && bIsNumber && combineNumbers (x, y, n))
        return ScriptValues::toVar (n);

    // Only operands that are not numbers are copied here. combineRead makes the values of the
    // others from x and y if it needs them.
    if (! aIsNumber)
        va.emplace (a);

    if (! bIsNumber)
        vb.emplace (b);

    // The answer can be ignored because combineRead fills value on each of its paths.
    combineRead (aIsNumber, x, va, bIsNumber, y, vb, n, value);
    return std::move (*value);
}

// Continues from a left operand that is already known as a number: a stays empty, and combineRead
// builds its value from left when the right side turns out not to be a number.
bool RootObject::BinaryOperator::getNumberAfter (const Scope& scope, const ScriptValues::Number& left, ScriptValues::Number& n,
                                                 std::optional<juce::var>& value) const
{
    ScriptValues::Number y;
    std::optional<juce::var> a, b;
    const bool bIsNumber = rhs->getNumber (scope, y, b);

    if (bIsNumber && combineNumbers (left, y, n))
        return true;

    return combineRead (true, left, a, bIsNumber, y, b, n, value);
}

// The shared body of the operator classes' getNumber and getNumberAfter. A non-null left replaces
// the left operand, which is then not evaluated.
template <RootObject::BinaryOperator::NumberOperation operation>
bool RootObject::BinaryOperator::getNumberOf (const Scope& scope, ScriptValues::Number& n, std::optional<juce::var>& value,
                                              const ScriptValues::Number* left) const
{
    // The attempt is skipped when left is given, because getIntegerOf would evaluate the left
    // child again.
    if (left == nullptr && integerWay && integerWayMisses.load (std::memory_order_relaxed) < maxIntegerWayMisses)
    {
        int64 i;

        if (getIntegerOf<operation> (scope, i))
        {
            n = isComparison (operation) ? ScriptValues::Number::fromBool (i != 0) : ScriptValues::Number::fromInteger (i);
            return true;
        }

        // Counts a miss so that a node working on doubles soon stops trying integers first. A
        // separate load and store is enough: if two threads lose a count, the way merely closes a
        // little later and the results are the same.
        integerWayMisses.store (integerWayMisses.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }

    ScriptValues::Number x, y;
    std::optional<juce::var> a, b;
    bool aIsNumber = true, bIsNumber = true;

    // A given left value goes before the cached literal, and that before evaluating the child.
    // aIsNumber starts as true because the first two cases are numbers by nature.
    if (left != nullptr)
        x = *left;
    else if (lhsNumber != nullptr)
        x = *lhsNumber;
    else
        aIsNumber = lhs->getNumber (scope, x, a);

    if (rhsNumber != nullptr)
        y = *rhsNumber;
    else
        bIsNumber = rhs->getNumber (scope, y, b);

    if (aIsNumber && bIsNumber && combineNumbersOf<operation> (x, y, n))
        return true;

    return combineRead (aIsNumber, x, a, bIsNumber, y, b, n, value);
}

// The slow end of every number way: combines operands that are evaluated already through the
// virtual functions. Fills value in all cases and answers whether it is a number, then also in n.
bool RootObject::BinaryOperator::combineRead (bool aIsNumber, const ScriptValues::Number& x, std::optional<juce::var>& a, bool bIsNumber,
                                              const ScriptValues::Number& y, std::optional<juce::var>& b, ScriptValues::Number& n,
                                              std::optional<juce::var>& value) const
{
    if (aIsNumber && bIsNumber)
    {
        // Two numbers come here when the direct form declined them, for example for an operator
        // whose numberOperation is none. One real operand sends both to combineDoubles, as in
        // combineNumbersOf.
        value.emplace (x.isReal || y.isReal ? combineDoubles (x.real, y.real) : combineIntegers (x.integer, y.integer));
        return ScriptValues::readNumber (*value, n);
    }

    // An operand known only as a number needs a juce::var now, because combineValues looks at the
    // kinds of both values.
    if (aIsNumber)
        a.emplace (ScriptValues::toVar (x));

    if (bIsNumber)
        b.emplace (ScriptValues::toVar (y));

    value.emplace (combineValues (*a, *b));
    return ScriptValues::readNumber (*value, n);
}

bool RootObject::BinaryOperator::replaceChildStatement (Statement::Ptr& newChild, Statement* oldChild)
{
    const bool replaced = BinaryOperatorBase::replaceChildStatement (newChild, oldChild);
    // lhsNumber and rhsNumber point into the child nodes, so they must be renewed after a
    // replacement or they would refer to a destroyed child.
    childrenChanged();
    return replaced;
}

// Recomputes all that is derived from the children. It must run after each change of a child. Null
// children are allowed, which leaves the integer way closed.
void RootObject::BinaryOperator::childrenChanged()
{
    lhsNumber = lhs != nullptr ? lhs->getLiteralNumber() : nullptr;
    rhsNumber = rhs != nullptr ? rhs->getLiteralNumber() : nullptr;
    rhsLowBits = 0;

    // A power of two has a single bit set: 8 & 7 is 0, while 6 & 5 is 4. The divisor 1 is left out
    // because its low bits would be 0, the mark for no such divisor.
    if (numberOperation == NumberOperation::modulo && rhsNumber != nullptr && ! rhsNumber->isReal && rhsNumber->integer > 1
        && (rhsNumber->integer & (rhsNumber->integer - 1)) == 0)
        rhsLowBits = rhsNumber->integer - 1;

    const auto integerOperand = [] (const Expression* e, const ScriptValues::Number* literal)
    {
        // A real literal rules the integer way out for good. Another operand needs only the
        // possibility of giving an integer; misses at run time are counted instead.
        return literal != nullptr ? ! literal->isReal : e != nullptr && e->mayGiveInteger();
    };

    integerWay = numberOperation != NumberOperation::none && integerOperand (lhs.get(), lhsNumber)
                 && integerOperand (rhs.get(), rhsNumber);
    // Misses counted with the former operands say nothing about the new ones, so the way gets a
    // fresh chance.
    integerWayMisses.store (0, std::memory_order_relaxed);
}

// Generates the three overrides that tie an operator class to its operation at compile time.
#define VANTOR_GET_NUMBER(Name, operation)                                                                              \
    bool RootObject::Name::getNumber (const Scope& scope, ScriptValues::Number& n, std::optional<juce::var>& value) const \
    {                                                                                                                   \
        return getNumberOf<NumberOperation::operation> (scope, n, value);                                               \
    }                                                                                                                   \
                                                                                                                        \
    bool RootObject::Name::getInteger (const Scope& scope, int64& i) const                                              \
    {                                                                                                                   \
        return getIntegerOf<NumberOperation::operation> (scope, i);                                                     \
    }                                                                                                                   \
                                                                                                                        \
    bool RootObject::Name::getNumberAfter (const Scope& scope, const ScriptValues::Number& left, ScriptValues::Number& n, \
                                           std::optional<juce::var>& value) const                                       \
    {                                                                                                                   \
        return getNumberOf<NumberOperation::operation> (scope, n, value, &left);                                        \
    }

// The token's entry in numberOperationOf and the operation named here must agree, since combine
// works by the first and getNumber by the second.
VANTOR_GET_NUMBER (AdditionOp, add)
VANTOR_GET_NUMBER (SubtractionOp, subtract)
VANTOR_GET_NUMBER (MultiplyOp, multiply)
VANTOR_GET_NUMBER (ModuloOp, modulo)
VANTOR_GET_NUMBER (EqualsOp, equals)
VANTOR_GET_NUMBER (NotEqualsOp, notEquals)
VANTOR_GET_NUMBER (LessThanOp, lessThan)
VANTOR_GET_NUMBER (LessThanOrEqualOp, lessThanOrEqual)
VANTOR_GET_NUMBER (GreaterThanOp, greaterThan)
VANTOR_GET_NUMBER (GreaterThanOrEqualOp, greaterThanOrEqual)

#undef VANTOR_GET_NUMBER

juce::var RootObject::BinaryOperator::combineValues (const juce::var& a, const juce::var& b) const
{
    // The left operand decides first: an array or object there goes to combineContainers, whatever
    // the right one is.
    if (a.isArray() || a.isObject())
        return combineContainers (a, b);

    // A number before a buffer also counts as a container operation. This is how 0.5 >> buffer
    // reaches RightShiftOp.
    if (ScriptValues::isNumericOrEmpty (a) && VariantBuffer::isBuffer (b))
        return combineContainers (a, b);

    // All remaining pairs are combined as texts, including a number with a text: 1 + "a" gives
    // "1a".
    return combineStrings (ValueTreeReader::toText (a), ValueTreeReader::toText (b));
}

juce::var RootObject::BinaryOperator::combineUndefined() const
{
    return juce::var::undefined();
}

juce::var RootObject::BinaryOperator::combineDoubles (double, double) const
{
    // The default for an operator that does not support the kind. Raising the error does not
    // return, so these functions need no return statement.
    raiseNotAllowed ("Double");
}

juce::var RootObject::BinaryOperator::combineIntegers (int64, int64) const
{
    raiseNotAllowed ("Integer");
}

juce::var RootObject::BinaryOperator::combineContainers (const juce::var& a, const juce::var&) const
{
    raiseNotAllowed (a.isArray() ? "Array" : "Object");
}

juce::var RootObject::BinaryOperator::combineStrings (const juce::String&, const juce::String&) const
{
    raiseNotAllowed ("String");
}

// Builds the message from the operator's token and throws it with the node's location in the
// script.
void RootObject::BinaryOperator::raiseNotAllowed (const char* typeWord) const
{
    location.raiseError (TokenIterator::getTokenName (operation) + " is not allowed on the " + typeWord + " type");
}

// Applies the operation sample by sample to the left buffer itself and returns that operand. The
// result is thus the same buffer object as a, not a new one.
juce::var RootObject::BinaryOperator::combineBuffer (BufferOperation bufferOperation, const juce::var& a, const juce::var& b) const
{
    auto* left = VariantBuffer::getBuffer (a);

    // Stops plain arrays and objects, and also a number standing before a buffer, which
    // combineValues sends here too; that last case is reported as "Object".
    if (left == nullptr)
        raiseNotAllowed (a.isArray() ? "Array" : "Object");

    if (auto* right = VariantBuffer::getBuffer (b))
    {
        // The sizes are compared before a sample is changed, so a mismatch leaves both buffers as
        // they were. The message names the right buffer's size first.
        if (right->getNumSamples() != left->getNumSamples())
            location.raiseError ("Buffer size mismatch: " + juce::String (right->getNumSamples()) + " vs. "
                                 + juce::String (left->getNumSamples()));

        switch (bufferOperation)
        {
            case BufferOperation::add:      left->add (*right); break;
            case BufferOperation::subtract: left->subtract (*right); break;
            case BufferOperation::multiply: left->multiplyWith (*right); break;
        }
    }
    else
    {
        // A right operand that is not a buffer is converted to one float and applied to all
        // samples.
        const auto value = ScriptValues::toFloat (b);

        switch (bufferOperation)
        {
            case BufferOperation::add:      left->add (value); break;
            case BufferOperation::subtract: left->subtract (value); break;
            case BufferOperation::multiply: left->multiply (value); break;
        }
    }

    return a;
}

//==============================================================================
juce::var RootObject::AdditionOp::combineDoubles (double a, double b) const { return a + b; }
// Adding as unsigned makes overflow wrap: the largest 64-bit integer plus 1 gives the smallest.
juce::var RootObject::AdditionOp::combineIntegers (int64 a, int64 b) const { return wrap ((uint64) a + (uint64) b); }
juce::var RootObject::AdditionOp::combineStrings (const juce::String& a, const juce::String& b) const
{
    try
    {
        // A step of the run's work for every KB the new text takes: a run
        // that builds long texts reads the clock as it goes.
        // (The system's strlen: JUCE's byte count decodes every character,
        // which made a log kept as one text cost more than its writing.)
        const auto numBytes = (juce::int64) std::strlen (a.toRawUTF8()) + (juce::int64) std::strlen (b.toRawUTF8());
        // The size is checked before the texts are joined, so a text over the limit is refused
        // without asking for its memory. Two texts of 1500 bytes each count as 3000 >> 10 = 2
        // steps of work, and less than 1024 bytes as none.
        ScriptValues::checkTextSize (numBytes);
        ScriptDeadline::work ((uint32_t) (numBytes >> 10));
    }
    catch (const juce::String& message)
    {
        // The checks throw a bare text; it is raised again here so that the error carries the
        // operator's place in the script.
        location.raiseError (message);
    }

    return a + b;
}

juce::var RootObject::AdditionOp::combineContainers (const juce::var& a, const juce::var& b) const
{
    return combineBuffer (BufferOperation::add, a, b);
}

juce::var RootObject::SubtractionOp::combineDoubles (double a, double b) const { return a - b; }
juce::var RootObject::SubtractionOp::combineIntegers (int64 a, int64 b) const { return wrap ((uint64) a - (uint64) b); }

juce::var RootObject::SubtractionOp::combineContainers (const juce::var& a, const juce::var& b) const
{
    return combineBuffer (BufferOperation::subtract, a, b);
}

juce::var RootObject::MultiplyOp::combineDoubles (double a, double b) const { return a * b; }
juce::var RootObject::MultiplyOp::combineIntegers (int64 a, int64 b) const { return wrap ((uint64) a * (uint64) b); }

juce::var RootObject::MultiplyOp::combineContainers (const juce::var& a, const juce::var& b) const
{
    return combineBuffer (BufferOperation::multiply, a, b);
}

juce::var RootObject::DivideOp::combineDoubles (double a, double b) const
{
    // The comparison also catches -0.0. The result is positive infinity whatever the sign of a,
    // and 0 / 0 gives infinity too.
    return b == 0.0 ? infinity : juce::var (a / b);
}

juce::var RootObject::DivideOp::combineIntegers (int64 a, int64 b) const
{
    // Integers are divided as doubles, so 7 / 2 is 3.5 and 6 / 3 is the double 2.
    return b == 0 ? infinity : juce::var ((double) a / (double) b);
}

juce::var RootObject::ModuloOp::combineDoubles (double a, double b) const
{
    // Follows the same rules as remainderOfDoubles and must stay in step with it, because which of
    // the two runs depends on the way the operands were evaluated.
    const auto divisor = ScriptValues::roundToInt (b);

    if (divisor == 0)
        return infinity;

    // -1 divides everything; the remainder of INT_MIN by it would overflow.
    return divisor == -1 ? 0 : ScriptValues::roundToInt (a) % divisor;
}

juce::var RootObject::ModuloOp::combineIntegers (int64 a, int64 b) const
{
    if (b == 0)
        return infinity;

    // The smallest 64-bit integer % -1 would overflow, so -1 is answered without dividing.
    // Otherwise the remainder has the sign of the dividend: -7 % 3 is -1.
    return b == -1 ? (int64) 0 : a % b;
}

// These three work on all 64 bits, unlike the shifts below, which cut their left operand to 32.
juce::var RootObject::BitwiseAndOp::combineIntegers (int64 a, int64 b) const { return a & b; }
juce::var RootObject::BitwiseOrOp::combineIntegers (int64 a, int64 b) const { return a | b; }
juce::var RootObject::BitwiseXorOp::combineIntegers (int64 a, int64 b) const { return a ^ b; }

juce::var RootObject::LeftShiftOp::combineIntegers (int64 a, int64 b) const
{
    // The shift is done unsigned, where bits may fall off the top, and the result is read as a
    // signed 32-bit integer: 1 << 31 gives -2147483648.
    return (int) (low32 (a) << shiftCount (b));
}

// For a buffer on the left, << writes into it: a number fills all of it, another buffer is copied
// into it. With any other pair nothing changes. The result is the left operand in each case.
juce::var RootObject::LeftShiftOp::combineContainers (const juce::var& a, const juce::var& b) const
{
    if (auto* left = VariantBuffer::getBuffer (a))
    {
        if (ScriptValues::isNumericOrEmpty (b))
            left->fill (ScriptValues::toFloat (b));
        else if (auto* right = VariantBuffer::getBuffer (b))
            left->copyFrom (*right);
    }

    return a;
}

juce::var RootObject::RightShiftOp::combineIntegers (int64 a, int64 b) const
{
    // The cast to int comes before the shift so that the sign is kept: -8 >> 1 is -4.
    return ((int) low32 (a)) >> shiftCount (b);
}

// The mirror of <<: the buffer on the right is the one written to, from a number or from a buffer
// on the left. The result is still the left operand, so a chain of >> passes the source on, not
// the destination.
juce::var RootObject::RightShiftOp::combineContainers (const juce::var& a, const juce::var& b) const
{
    if (auto* right = VariantBuffer::getBuffer (b))
    {
        if (ScriptValues::isNumericOrEmpty (a))
            right->fillUnsanitised (ScriptValues::toFloat (a));
        else if (auto* left = VariantBuffer::getBuffer (a))
            left->copyTo (*right);
    }

    return a;
}

juce::var RootObject::RightShiftUnsignedOp::combineIntegers (int64 a, int64 b) const
{
    // Shifting the unsigned value brings in zeros from the top, so -1 >>> 28 is 15. The cast
    // follows the shift and makes the result a signed 32-bit integer.
    return (int) (low32 (a) >> shiftCount (b));
}

juce::var RootObject::EqualsOp::combineDoubles (double a, double b) const { return a == b; }
juce::var RootObject::EqualsOp::combineIntegers (int64 a, int64 b) const { return a == b; }
juce::var RootObject::EqualsOp::combineStrings (const juce::String& a, const juce::String& b) const { return a == b; }

// Arrays and objects are compared by areContainersEqual, which NotEqualsOp negates, so the two
// operators give opposite answers for the same pair.
juce::var RootObject::EqualsOp::combineContainers (const juce::var& a, const juce::var& b) const
{
    return ScriptValues::areContainersEqual (a, b);
}

juce::var RootObject::NotEqualsOp::combineDoubles (double a, double b) const { return a != b; }
juce::var RootObject::NotEqualsOp::combineIntegers (int64 a, int64 b) const { return a != b; }
juce::var RootObject::NotEqualsOp::combineStrings (const juce::String& a, const juce::String& b) const { return a != b; }

juce::var RootObject::NotEqualsOp::combineContainers (const juce::var& a, const juce::var& b) const
{
    return ! ScriptValues::areContainersEqual (a, b);
}

juce::var RootObject::LessThanOp::combineDoubles (double a, double b) const { return a < b; }
juce::var RootObject::LessThanOp::combineIntegers (int64 a, int64 b) const { return a < b; }
// Texts are ordered character by character, not by numeric value: "10" is less than "9" because
// '1' comes before '9'.
juce::var RootObject::LessThanOp::combineStrings (const juce::String& a, const juce::String& b) const { return a.compare (b) < 0; }

juce::var RootObject::LessThanOrEqualOp::combineDoubles (double a, double b) const { return a <= b; }
juce::var RootObject::LessThanOrEqualOp::combineIntegers (int64 a, int64 b) const { return a <= b; }
juce::var RootObject::LessThanOrEqualOp::combineStrings (const juce::String& a, const juce::String& b) const { return a.compare (b) <= 0; }

juce::var RootObject::GreaterThanOp::combineDoubles (double a, double b) const { return a > b; }
juce::var RootObject::GreaterThanOp::combineIntegers (int64 a, int64 b) const { return a > b; }
juce::var RootObject::GreaterThanOp::combineStrings (const juce::String& a, const juce::String& b) const { return a.compare (b) > 0; }

juce::var RootObject::GreaterThanOrEqualOp::combineDoubles (double a, double b) const { return a >= b; }
juce::var RootObject::GreaterThanOrEqualOp::combineIntegers (int64 a, int64 b) const { return a >= b; }
juce::var RootObject::GreaterThanOrEqualOp::combineStrings (const juce::String& a, const juce::String& b) const { return a.compare (b) >= 0; }

//==============================================================================
RootObject::LogicalAndOp::LogicalAndOp (const CodeLocation& l, Expression::Ptr a, Expression::Ptr b) noexcept
    : BinaryOperatorBase (l, std::move (a), std::move (b), TokenTypes::logicalAnd)
{
}

juce::var RootObject::LogicalAndOp::getResult (const Scope& scope) const
{
    // The right operand is not evaluated when the left one is false, so its effects do not happen.
    // The result is a boolean, not one of the operands.
    if (! ScriptValues::toBool (lhs->getResult (scope)))
        return false;

    return ScriptValues::toBool (rhs->getResult (scope));
}

RootObject::LogicalOrOp::LogicalOrOp (const CodeLocation& l, Expression::Ptr a, Expression::Ptr b) noexcept
    : BinaryOperatorBase (l, std::move (a), std::move (b), TokenTypes::logicalOr)
{
}

juce::var RootObject::LogicalOrOp::getResult (const Scope& scope) const
{
    // A true left operand settles the answer without evaluating the right one. 0 || 5 gives true,
    // not 5.
    if (ScriptValues::toBool (lhs->getResult (scope)))
        return true;

    return ScriptValues::toBool (rhs->getResult (scope));
}

//==============================================================================
RootObject::OperatorChain::OperatorChain (const CodeLocation& l, Expression::Ptr firstOperand) noexcept
    : Expression (l), first (std::move (firstOperand))
{
}

// Takes over a step that supplies its operation and right operand. Its left operand is not used,
// as the running value of the chain takes that place.
void RootObject::OperatorChain::append (std::unique_ptr<BinaryOperatorBase> step)
{
    jassert (step != nullptr && (dynamic_cast<BinaryOperator*> (step.get()) != nullptr
                                 || step->operation == TokenTypes::logicalAnd || step->operation == TokenTypes::logicalOr));
    steps.push_back (std::move (step));
}

// Folds the steps from left to right in a loop, so a long expression such as a + b + c + d does
// not deepen the call stack with each operator. For 10 - 3 - 2 the value goes from 10 to 7 to 5.
juce::var RootObject::OperatorChain::getResult (const Scope& scope) const
{
    auto value = first->getResult (scope);

    for (const auto& step : steps)
    {
        // A false value skips this step's right operand, but the loop goes on: in a && b || c with
        // a false, b is skipped and c is still evaluated.
        if (step->operation == TokenTypes::logicalAnd)
            value = ScriptValues::toBool (value) && ScriptValues::toBool (step->rhs->getResult (scope));
        else if (step->operation == TokenTypes::logicalOr)
            value = ScriptValues::toBool (value) || ScriptValues::toBool (step->rhs->getResult (scope));
        else
            value = static_cast<const BinaryOperator&> (*step).combine (value, step->rhs->getResult (scope));
    }

    return value;
}

bool RootObject::OperatorChain::isConstant() const
{
    // Looks at the steps' right operands only, because the left operand of a step has no part in
    // the chain.
    for (const auto& step : steps)
        if (! step->rhs->isConstant())
            return false;

    return first->isConstant();
}

bool RootObject::OperatorChain::readsOnly() const
{
    for (const auto& step : steps)
        if (! step->rhs->readsOnly())
            return false;

    return first->readsOnly();
}

// Index 0 is the first operand and index n the right operand of step n - 1. An index outside that
// range gives null, which ends a walk over the children.
RootObject::Statement* RootObject::OperatorChain::getChildStatement (int index)
{
    if (index == 0)
        return first.get();

    return juce::isPositiveAndBelow (index - 1, (int) steps.size()) ? steps[(size_t) index - 1]->rhs.get() : nullptr;
}

bool RootObject::OperatorChain::replaceChildStatement (Statement::Ptr& newChild, Statement* oldChild)
{
    if (NodeChildren::replace (first, newChild, oldChild))
        return true;

    for (auto& step : steps)
    {
        if (step->rhs.get() == oldChild)
        {
            // The child was found but the new one is not an expression: nothing is changed and
            // newChild stays with the caller.
            if (! NodeChildren::replace (step->rhs, newChild, oldChild))
                return false;

            // The slot was changed from outside the step, so the step must be told to renew its
            // cached literal. Logical steps keep no such cache.
            if (auto* b = dynamic_cast<BinaryOperator*> (step.get()))
                b->childrenChanged();

            return true;
        }
    }

    return false;
}

//==============================================================================
RootObject::TypeEqualsOp::TypeEqualsOp (const CodeLocation& l, Expression::Ptr a, Expression::Ptr b) noexcept
    : BinaryOperatorBase (l, std::move (a), std::move (b), TokenTypes::typeEquals)
{
}

juce::var RootObject::TypeEqualsOp::getResult (const Scope& scope) const
{
    // The right operand is evaluated before the left one, the reverse of the arithmetic operators.
    // Exchanging the lines would change the order in which the operands' effects happen.
    const auto b = rhs->getResult (scope);
    const auto a = lhs->getResult (scope);
    return ScriptValues::areStrictlyEqual (a, b);
}

RootObject::TypeNotEqualsOp::TypeNotEqualsOp (const CodeLocation& l, Expression::Ptr a, Expression::Ptr b) noexcept
    : BinaryOperatorBase (l, std::move (a), std::move (b), TokenTypes::typeNotEquals)
{
}

juce::var RootObject::TypeNotEqualsOp::getResult (const Scope& scope) const
{
    // Right before left, as in TypeEqualsOp, so that === and !== run their operands in the same
    // order.
    const auto b = rhs->getResult (scope);
    const auto a = lhs->getResult (scope);
    return ! ScriptValues::areStrictlyEqual (a, b);
}

//==============================================================================
RootObject::ConditionalOp::ConditionalOp (const CodeLocation& l, Expression::Ptr c, Expression::Ptr t, Expression::Ptr f) noexcept
    : Expression (l), condition (std::move (c)), trueBranch (std::move (t)), falseBranch (std::move (f))
{
}

juce::var RootObject::ConditionalOp::getResult (const Scope& scope) const
{
    // The condition is evaluated first and then the chosen branch alone, so the effects of the
    // other branch do not happen.
    return (ScriptValues::toBool (condition->getResult (scope)) ? trueBranch : falseBranch)->getResult (scope);
}

// Makes a conditional usable as a target: the condition picks the branch, and the value is stored
// through that one.
void RootObject::ConditionalOp::assign (const Scope& scope, const juce::var& newValue) const
{
    (ScriptValues::toBool (condition->getResult (scope)) ? trueBranch : falseBranch)->assign (scope, newValue);
}

bool RootObject::ConditionalOp::isConstant() const
{
    // All three parts must be constant, even though only one branch contributes to a result.
    return condition->isConstant() && trueBranch->isConstant() && falseBranch->isConstant();
}

RootObject::Statement* RootObject::ConditionalOp::getChildStatement (int index)
{
    return NodeChildren::at ({ condition.get(), trueBranch.get(), falseBranch.get() }, index);
}

bool RootObject::ConditionalOp::replaceChildStatement (Statement::Ptr& newChild, Statement* oldChild)
{
    // Stops at the first slot that holds oldChild; after that newChild has been given away.
    return NodeChildren::replace (condition, newChild, oldChild) || NodeChildren::replace (trueBranch, newChild, oldChild)
           || NodeChildren::replace (falseBranch, newChild, oldChild);
}

} // namespace vantor

#pragma once

// Operator nodes: assignments (plain, compound, postfix), the binary
// arithmetic, bitwise, shift and comparison operators, the logical and
// strict-equality operators and the conditional operator.
//
// Every arithmetic, bitwise, shift and comparison operator is a
// BinaryOperator and follows one rule on its operands a (left) and b:
// 1. both numeric or empty (integer, 64-bit integer, double, boolean,
//    undefined, void): combineDoubles when either is a double, else
//    combineIntegers (true is 1, undefined and void 0);
// 2. a is an array or an object (a float buffer is an object):
//    combineContainers;
// 3. a numeric or empty and b a float buffer: combineContainers;
// 4. otherwise combineStrings of both texts.
// A hook an operator does not support raises "<token> is not allowed on the
// <Double|Array|Object|String> type" ("'|' is not allowed on the Double
// type"); the type word of the containers hook is "Array" when a is an array.
//
// Joining texts with + raises "Text is too large: a text holds at most
// 16777216 bytes" when the result would pass ScriptValues::maxTextBytes.
//
// Results: integer arithmetic gives 64-bit integers (wrapping on overflow),
// shifts 32-bit integers, comparisons booleans, division a double (+infinity
// for a divisor of 0); modulo of doubles rounds both to the nearest integer
// (ties to even) and gives a 32-bit integer, and modulo by 0 gives
// +infinity. Equality of a text and a number compares texts; two arrays are
// equal when they are the same array or hold equal elements pair by pair;
// other objects only when they are the same object.
//
// Float buffers on the left of +, - and * change in place and the result is
// that same buffer: with a buffer on the right sample by sample (sizes must
// match: "Buffer size mismatch: <right size> vs. <left size>"), with anything
// else by the value as a float (not a normal float: 0). Multiplying by 1, or
// a buffer marked silent, changes nothing; by 0 clears. "<<" fills a left
// buffer with a number or copies a right buffer into it (the right one must
// be at least as long: "second buffer too small: <left size>"); ">>" fills a
// right buffer with a left number or copies a left buffer into the right one
// ("destination buffer too small: <left size>"); both answer their left
// operand and leave what they cannot handle unchanged. An operator that
// raises leaves every buffer as it was.
//
// SelfAssignment (compound assignment) holds its target without owning it:
// the target is the left operand inside its newValue. PostAssignment answers
// the value read before the assignment. A target that is a subscript or a
// member has its object (and index) evaluated once, before the right
// operand, as JavaScript does ("a[i++]++" over [10, 20] writes a[0] = 11 and
// leaves i at 1; "a[f()] += g()" calls f once, then g); where neither the
// target's parts nor the right operand change anything (names, literals
// and operators on them) the target is simply read and written.
//
// Number operators over operands that may give integers take an integer
// way first (getIntegerOf below): the same results, kinds, errors and order
// of evaluation as the rule above, without the general reads.
//
// Threads: the nodes take no locks and keep no state but the integer way's
// hint (relaxed atomics). Numeric operators and buffer operators allocate
// nothing (errors aside).

#include "scripting/engine/nodes/ScriptValues.h"
#include "scripting/engine/parser/TokenIterator.h"
#include "scripting/engine/nodes/Statement.h"

#include <atomic>
#include <vector>

namespace vantor
{

class IntegerLoopBody;

struct VantorJavascriptEngine::RootObject::Assignment : public Expression
{
    Assignment (const CodeLocation& l, Expression::Ptr targetExpression, Expression::Ptr valueExpression) noexcept;

    // Evaluates newValue, assigns it to target and answers it.
    juce::var getResult (const Scope& scope) const override;
    bool getNumber (const Scope& scope, ScriptValues::Number& n, std::optional<juce::var>& value) const override;

    // As a statement: getNumber's work, the value let go as Expression's
    // perform lets it go, without the call through getNumber.
    ResultCode perform (const Scope& scope, juce::var* returnedValue) const override;

    Expression::Ptr target, newValue;

    // The operator whose integer the assignment stores in place when the
    // operator's integer way holds (see below), or null.
    const BinaryOperator* getIntegerValue() const noexcept { return integerValue; }

private:
    // An arithmetic operator newValue with an integer way over a variable
    // target (see BinaryOperator::storesIntegerInPlace): null otherwise.
    const BinaryOperator* integerValue = nullptr;

    // getNumber through integerValue's integer way (true), or false having
    // changed nothing.
    [[gnu::noinline]] bool storeIntegerInPlace (const Scope& scope, ScriptValues::Number& n) const;
};

struct VantorJavascriptEngine::RootObject::SelfAssignment : public Expression
{
    // targetExpression is the left operand inside valueExpression.
    SelfAssignment (const CodeLocation& l, Expression* targetExpression, Expression::Ptr valueExpression,
                    TokenTypes::Type operation) noexcept;

    juce::var getResult (const Scope& scope) const override;
    bool getNumber (const Scope& scope, ScriptValues::Number& n, std::optional<juce::var>& value) const override;

    // As a statement: getNumber's work without the call through it.
    ResultCode perform (const Scope& scope, juce::var* returnedValue) const override;

    Expression* const target;
    Expression::Ptr newValue;
    const TokenTypes::Type op;

    // The arithmetic step whose integer getNumber stores in the variable
    // target's slot (newValue), or null where it takes the general way.
    const BinaryOperator* getIntegerStep() const noexcept { return stepsIntegerInPlace ? step : nullptr; }

protected:
    // newValue when it is an operator whose left operand is the target.
    const BinaryOperator* step = nullptr;

    // The target as a subscript or a member whose object (and index) must be
    // evaluated once (see the header comment); null otherwise.
    const ArraySubscript* subscriptTarget = nullptr;
    const DotOperator* memberTarget = nullptr;

    // The assignment through a target evaluated once: answers the value the
    // target held before (old) and the one stored.
    juce::var assignOnce (const Scope& scope, juce::var& old) const;

    // Whether step is arithmetic over a variable target (see
    // storesIntegerInPlace), for getNumber's integer way in place.
    bool stepsIntegerInPlace = false;

    // getNumber's other ways: a target evaluated once, or the assignment
    // of the step's number.
    [[gnu::noinline]] bool getNumberGenerally (const Scope& scope, ScriptValues::Number& n, std::optional<juce::var>& value) const;
};

struct VantorJavascriptEngine::RootObject::PostAssignment : public SelfAssignment
{
    PostAssignment (const CodeLocation& l, Expression* targetExpression, Expression::Ptr valueExpression,
                    TokenTypes::Type operation) noexcept;

    // Reads target, then assigns newValue to it; answers the value read.
    juce::var getResult (const Scope& scope) const override;
    bool getNumber (const Scope& scope, ScriptValues::Number& n, std::optional<juce::var>& value) const override;

    // Expression's perform, through this getNumber.
    ResultCode perform (const Scope& scope, juce::var* returnedValue) const override;

    // For a loop's step without the node's call: an integer in the target's
    // storage stepped by an integer literal ("i++", "i--"), changed where it
    // is as getNumber changes it (true); false, having read and changed
    // nothing, for any other target, step or value.
    bool stepIntegerInPlace (const Scope& scope) const;

    // The same, answering the integer stored.
    bool stepIntegerInPlace (const Scope& scope, juce::int64& stepped) const;

    // Whether stepIntegerInPlace may step the target (a variable stepped by
    // an integer literal), with the amount in delta.
    bool getIntegerLiteralStep (juce::int64& delta) const noexcept
    {
        delta = integerDelta;
        return stepsByIntegerLiteral;
    }

private:
    // With step, a target that reads only is read once; when the right
    // operand is a number literal too, a number in the target's storage is
    // changed in place.
    bool stepIsLiteral = false;

    // For stepIntegerInPlace, told when the node is made (nothing rewrites
    // an assignment's children): whether the target is a variable stepped
    // by an integer literal, and by how much.
    bool stepsByIntegerLiteral = false;
    juce::int64 integerDelta = 0;
};

struct VantorJavascriptEngine::RootObject::BinaryOperatorBase : public Expression
{
    BinaryOperatorBase (const CodeLocation& l, Expression::Ptr a, Expression::Ptr b, TokenTypes::Type operation) noexcept;

    bool isConstant() const override;
    bool readsOnly() const override;
    Statement* getChildStatement (int index) override;
    bool replaceChildStatement (Statement::Ptr& newChild, Statement* oldChild) override;

    Expression::Ptr lhs, rhs;
    const TokenTypes::Type operation;
};

struct VantorJavascriptEngine::RootObject::BinaryOperator : public BinaryOperatorBase
{
    BinaryOperator (const CodeLocation& l, Expression::Ptr a, Expression::Ptr b, TokenTypes::Type operation) noexcept;

    // Evaluates lhs, then rhs, and hands both to the hook the rule picks.
    juce::var getResult (const Scope& scope) const override;

    // The same on operands evaluated already.
    juce::var combine (const juce::var& a, const juce::var& b) const;

    // The same, with the arithmetic and comparisons of two numbers done on
    // the numbers themselves (what their hooks would answer).
    bool getNumber (const Scope& scope, ScriptValues::Number& n, std::optional<juce::var>& value) const override;

    bool replaceChildStatement (Statement::Ptr& newChild, Statement* oldChild) override;
    void childrenChanged() override;

    // For a loop's condition without the node's call: a comparison whose
    // operands both give integers now answers true with its truth in holds,
    // as getNumber would tell it; any other operator or operands answer
    // false, having changed and raised nothing.
    bool compareIntegers (const Scope& scope, bool& holds) const;

    // compareIntegers with the left operand read already as left (a loop's
    // counter that its step just changed): answers false, having changed
    // and raised nothing, where the operator is not such a comparison, its
    // left operand a literal or its right one no integer now.
    bool compareIntegerAfter (const Scope& scope, juce::int64 left, bool& holds) const;

    // Whether compareIntegerAfter compares with a right operand that is an
    // integer literal (true, the literal in bound), where holdsAgainst
    // answers what it tells without a read.
    bool comparesWithIntegerLiteral (juce::int64& bound) const noexcept
    {
        using O = NumberOperation;

        if (! integerWay || lhsNumber != nullptr || rhsNumber == nullptr || rhsNumber->isReal)
            return false;

        if (numberOperation != O::lessThan && numberOperation != O::lessThanOrEqual && numberOperation != O::greaterThan
            && numberOperation != O::greaterThanOrEqual && numberOperation != O::notEquals)
            return false;

        bound = rhsNumber->integer;
        return true;
    }

    bool holdsAgainst (juce::int64 left, juce::int64 bound) const noexcept
    {
        using O = NumberOperation;

        switch (numberOperation)
        {
            case O::lessThan:           return left < bound;
            case O::lessThanOrEqual:    return left <= bound;
            case O::greaterThan:        return left > bound;
            case O::greaterThanOrEqual: return left >= bound;
            default:                    return left != bound;
        }
    }

    // For an arithmetic operator (+, -, *, %) whose integer way is open
    // (integerWayOpen, which the caller asks):
    // the integer getNumber would give when the left operand gives left
    // (true); false, having changed and raised nothing, where the right
    // operand gives no integer now or a modulo is by 0.
    bool combineIntegerAfter (const Scope& scope, juce::int64 left, juce::int64& result) const;

    // For an arithmetic operator whose integer way is open: the integer
    // getNumber would give (true), as getInteger tells it; false, having
    // changed and raised nothing, otherwise.
    bool getArithmeticInteger (const Scope& scope, juce::int64& result) const;

    // Whether the integer way is worth trying: the operands may give
    // integers and it failed fewer than maxIntegerWayMisses times.
    bool integerWayOpen() const noexcept
    {
        return integerWay && integerWayMisses.load (std::memory_order_relaxed) < maxIntegerWayMisses;
    }

    // Whether the operator is +, -, * or %, whose number over two integers
    // is an integer (not a comparison's boolean).
    bool isArithmetic() const noexcept
    {
        return numberOperation == NumberOperation::add || numberOperation == NumberOperation::subtract
               || numberOperation == NumberOperation::multiply || numberOperation == NumberOperation::modulo;
    }

    // An assignment of an arithmetic operator's integer to a variable that
    // holds a number (a name, a callback's local, a register) stores it in
    // the variable's slot, found once, without the number's way through the
    // operator's getNumber and the target's assignNumber: what these store
    // is the same (the operator's integer way gives the integer, which
    // getNumber answers as a 64-bit integer, and the target's assignNumber
    // finds the same slot and stores the number there). Where the integer
    // way fails nothing was changed and the general way runs.
    static bool storesIntegerInPlace (const Expression* target) noexcept;

    // getNumber when the left operand was read as the number left just
    // before (an operand that reads only gives the same again): only the
    // right one is evaluated.
    virtual bool getNumberAfter (const Scope& scope, const ScriptValues::Number& left, ScriptValues::Number& n,
                                 std::optional<juce::var>& value) const;

    // For + or - with a right operand that is an integer literal: the
    // amount a left integer changes by (answers true); false for any other.
    bool getIntegerStep (juce::int64& delta) const noexcept
    {
        if (rhsNumber == nullptr || rhsNumber->isReal
            || ! (numberOperation == NumberOperation::add || numberOperation == NumberOperation::subtract))
            return false;

        delta = numberOperation == NumberOperation::add ? rhsNumber->integer : (juce::int64) (0 - (juce::uint64) rhsNumber->integer);
        return true;
    }

    // What getNumberAfter answers for a right operand that is a number
    // literal, where no hook is needed: true with the result; false (result
    // unspecified) for any other operator or operands.
    bool combineWithLiteral (const ScriptValues::Number& left, ScriptValues::Number& result) const noexcept
    {
        return rhsNumber != nullptr && combineNumbers (left, *rhsNumber, result);
    }

    // The hooks; each raises the "not allowed" error here (combineUndefined,
    // which the rule never reaches, answers undefined).
    virtual juce::var combineUndefined() const;
    virtual juce::var combineDoubles (double a, double b) const;
    virtual juce::var combineIntegers (juce::int64 a, juce::int64 b) const;
    virtual juce::var combineContainers (const juce::var& a, const juce::var& b) const;
    virtual juce::var combineStrings (const juce::String& a, const juce::String& b) const;

protected:
    // Compiles the integer ways of these operators (IntegerLoopBody.h).
    friend class vantor::IntegerLoopBody;

    [[noreturn]] void raiseNotAllowed (const char* typeWord) const;

    // The operators whose hooks on two numbers combineNumbers does itself.
    enum class NumberOperation
    {
        none,
        add,
        subtract,
        multiply,
        modulo,
        equals,
        notEquals,
        lessThan,
        lessThanOrEqual,
        greaterThan,
        greaterThanOrEqual
    };

    static NumberOperation numberOperationOf (TokenTypes::Type token) noexcept;

    // What the hook of two numbers would answer, when the operator has a
    // number operation and the answer needs no hook (a modulo of integers
    // by 0 does; one of doubles answers what ModuloOp's combineDoubles
    // does); false otherwise.
    bool combineNumbers (const ScriptValues::Number& a, const ScriptValues::Number& b, ScriptValues::Number& result) const noexcept;

    template <NumberOperation operation>
    static bool combineNumbersOf (const ScriptValues::Number& a, const ScriptValues::Number& b, ScriptValues::Number& result) noexcept;

    // combineNumbersOf of two integers, a comparison answering 1 or 0.
    template <NumberOperation operation>
    static bool combineIntegersOf (juce::int64 a, juce::int64 b, juce::int64& result) noexcept;

    static constexpr bool isComparison (NumberOperation operation) noexcept
    {
        return operation != NumberOperation::add && operation != NumberOperation::subtract
               && operation != NumberOperation::multiply && operation != NumberOperation::modulo;
    }

    // A number operator whose operands both may give integers (or are
    // integer literals) tries the integer way first: getNumber evaluates it
    // through getInteger, which reads the operands through theirs and
    // combines them in 64 bits (a comparison as 1 or 0), with what
    // combineNumbersOf answers for two integers. Where that does not hold
    // (an operand that is not an integer now, a modulo by 0), nothing was
    // changed or raised and the general way runs; a node whose integer way
    // failed maxIntegerWayMisses times takes the general way from then on
    // (a hint, counted with relaxed atomics by the threads that saw it
    // fail).
    template <NumberOperation operation>
    bool getIntegerOf (const Scope& scope, juce::int64& i) const;

    bool mayGiveInteger() const override { return integerWay; }

    static constexpr int maxIntegerWayMisses = 8;
    bool integerWay = false;
    mutable std::atomic<int> integerWayMisses { 0 };

    // getNumber of an operator with that number operation: the operands
    // that are number literals are read from the node without a call.
    template <NumberOperation operation>
    bool getNumberOf (const Scope& scope, ScriptValues::Number& n, std::optional<juce::var>& value,
                      const ScriptValues::Number* left = nullptr) const;

    // getNumber once the operands are read and are not two numbers that
    // combineNumbers combines.
    bool combineRead (bool aIsNumber, const ScriptValues::Number& x, std::optional<juce::var>& a, bool bIsNumber,
                      const ScriptValues::Number& y, std::optional<juce::var>& b, ScriptValues::Number& n,
                      std::optional<juce::var>& value) const;

    // The number of an operand that is a number literal, or null.
    const ScriptValues::Number* lhsNumber = nullptr;
    const ScriptValues::Number* rhsNumber = nullptr;

    // For a remainder by an integer literal that is a power of two above 1:
    // the literal less one (the bits the remainder keeps), else 0.
    juce::int64 rhsLowBits = 0;

    // Rules 2 to 4, for operands that are not both numeric or empty.
    juce::var combineValues (const juce::var& a, const juce::var& b) const;

    const NumberOperation numberOperation = numberOperationOf (operation);

    enum class BufferOperation
    {
        add,
        subtract,
        multiply
    };

    // +, - and * with a float buffer a; anything else on the left is not
    // allowed. Answers a.
    juce::var combineBuffer (BufferOperation operation, const juce::var& a, const juce::var& b) const;
};

#define VANTOR_BINARY_OPERATOR(Name, token, overrides)                                                              \
    struct VantorJavascriptEngine::RootObject::Name : public BinaryOperator                                          \
    {                                                                                                                \
        Name (const CodeLocation& l, Expression::Ptr a, Expression::Ptr b) noexcept                                  \
            : BinaryOperator (l, std::move (a), std::move (b), TokenTypes::token)                                    \
        {                                                                                                            \
        }                                                                                                            \
                                                                                                                     \
        overrides                                                                                                    \
    };

// An operator whose number operation getNumber does without a test of it.
#define VANTOR_NUMBER_OPERATOR(Name, token, overrides) VANTOR_BINARY_OPERATOR (Name, token, VANTOR_GET_NUMBER overrides)

#define VANTOR_GET_NUMBER                                                                                           \
    bool getNumber (const Scope& scope, ScriptValues::Number& n, std::optional<juce::var>& value) const override;    \
    bool getInteger (const Scope& scope, juce::int64& i) const override;                                             \
    bool getNumberAfter (const Scope& scope, const ScriptValues::Number& left, ScriptValues::Number& n,              \
                         std::optional<juce::var>& value) const override;
#define VANTOR_COMBINE_DOUBLES juce::var combineDoubles (double a, double b) const override;
#define VANTOR_COMBINE_INTEGERS juce::var combineIntegers (juce::int64 a, juce::int64 b) const override;
#define VANTOR_COMBINE_CONTAINERS juce::var combineContainers (const juce::var& a, const juce::var& b) const override;
#define VANTOR_COMBINE_STRINGS juce::var combineStrings (const juce::String& a, const juce::String& b) const override;

VANTOR_NUMBER_OPERATOR (AdditionOp, plus, VANTOR_COMBINE_DOUBLES VANTOR_COMBINE_INTEGERS VANTOR_COMBINE_CONTAINERS VANTOR_COMBINE_STRINGS)
VANTOR_NUMBER_OPERATOR (SubtractionOp, minus, VANTOR_COMBINE_DOUBLES VANTOR_COMBINE_INTEGERS VANTOR_COMBINE_CONTAINERS)
VANTOR_NUMBER_OPERATOR (MultiplyOp, times, VANTOR_COMBINE_DOUBLES VANTOR_COMBINE_INTEGERS VANTOR_COMBINE_CONTAINERS)
VANTOR_BINARY_OPERATOR (DivideOp, divide, VANTOR_COMBINE_DOUBLES VANTOR_COMBINE_INTEGERS)
VANTOR_NUMBER_OPERATOR (ModuloOp, modulo, VANTOR_COMBINE_DOUBLES VANTOR_COMBINE_INTEGERS)
VANTOR_BINARY_OPERATOR (BitwiseAndOp, bitwiseAnd, VANTOR_COMBINE_INTEGERS)
VANTOR_BINARY_OPERATOR (BitwiseOrOp, bitwiseOr, VANTOR_COMBINE_INTEGERS)
VANTOR_BINARY_OPERATOR (BitwiseXorOp, bitwiseXor, VANTOR_COMBINE_INTEGERS)
VANTOR_BINARY_OPERATOR (LeftShiftOp, leftShift, VANTOR_COMBINE_INTEGERS VANTOR_COMBINE_CONTAINERS)
VANTOR_BINARY_OPERATOR (RightShiftOp, rightShift, VANTOR_COMBINE_INTEGERS VANTOR_COMBINE_CONTAINERS)
VANTOR_BINARY_OPERATOR (RightShiftUnsignedOp, rightShiftUnsigned, VANTOR_COMBINE_INTEGERS)
VANTOR_NUMBER_OPERATOR (EqualsOp, equals, VANTOR_COMBINE_DOUBLES VANTOR_COMBINE_INTEGERS VANTOR_COMBINE_CONTAINERS VANTOR_COMBINE_STRINGS)
VANTOR_NUMBER_OPERATOR (NotEqualsOp, notEquals, VANTOR_COMBINE_DOUBLES VANTOR_COMBINE_INTEGERS VANTOR_COMBINE_CONTAINERS VANTOR_COMBINE_STRINGS)
VANTOR_NUMBER_OPERATOR (LessThanOp, lessThan, VANTOR_COMBINE_DOUBLES VANTOR_COMBINE_INTEGERS VANTOR_COMBINE_STRINGS)
VANTOR_NUMBER_OPERATOR (LessThanOrEqualOp, lessThanOrEqual, VANTOR_COMBINE_DOUBLES VANTOR_COMBINE_INTEGERS VANTOR_COMBINE_STRINGS)
VANTOR_NUMBER_OPERATOR (GreaterThanOp, greaterThan, VANTOR_COMBINE_DOUBLES VANTOR_COMBINE_INTEGERS VANTOR_COMBINE_STRINGS)
VANTOR_NUMBER_OPERATOR (GreaterThanOrEqualOp, greaterThanOrEqual, VANTOR_COMBINE_DOUBLES VANTOR_COMBINE_INTEGERS VANTOR_COMBINE_STRINGS)

#undef VANTOR_NUMBER_OPERATOR
#undef VANTOR_GET_NUMBER
#undef VANTOR_BINARY_OPERATOR
#undef VANTOR_COMBINE_DOUBLES
#undef VANTOR_COMBINE_INTEGERS
#undef VANTOR_COMBINE_CONTAINERS
#undef VANTOR_COMBINE_STRINGS

// In the header, for IntegerLoopBody's steps.
template <VantorJavascriptEngine::RootObject::BinaryOperator::NumberOperation operation>
inline bool VantorJavascriptEngine::RootObject::BinaryOperator::combineIntegersOf (juce::int64 a, juce::int64 b, juce::int64& result) noexcept
{
    using O = NumberOperation;

    if constexpr (operation == O::add)
        result = (juce::int64) ((juce::uint64) a + (juce::uint64) b);
    else if constexpr (operation == O::subtract)
        result = (juce::int64) ((juce::uint64) a - (juce::uint64) b);
    else if constexpr (operation == O::multiply)
        result = (juce::int64) ((juce::uint64) a * (juce::uint64) b);
    else if constexpr (operation == O::modulo)
    {
        if (b == 0)
            return false;

        // Operands in the 32-bit range divide in 32 bits (the same
        // remainder; a 64-bit division takes several times as long).
        const auto fitsInt = [] (juce::int64 i) noexcept { return i == (juce::int64) (int) i; };

        if (b == -1)
            result = 0;
        else if (b > 0 && (b & (b - 1)) == 0)
        {
            // A power of two (a frequent wrap-around) needs no division:
            // the low bits, carrying the sign of a as % does.
            const auto low = a & (b - 1);
            result = a < 0 && low != 0 ? low - b : low;
        }
        else if (fitsInt (a) && fitsInt (b))
            result = (int) a % (int) b;
        else
            result = a % b;
    }
    else if constexpr (operation == O::equals)             result = a == b ? 1 : 0;
    else if constexpr (operation == O::notEquals)          result = a != b ? 1 : 0;
    else if constexpr (operation == O::lessThan)           result = a < b ? 1 : 0;
    else if constexpr (operation == O::lessThanOrEqual)    result = a <= b ? 1 : 0;
    else if constexpr (operation == O::greaterThan)        result = a > b ? 1 : 0;
    else if constexpr (operation == O::greaterThanOrEqual) result = a >= b ? 1 : 0;
    else
        return false;

    return true;
}

// "a && b": false without evaluating b when a is false, else b as a boolean.
struct VantorJavascriptEngine::RootObject::LogicalAndOp : public BinaryOperatorBase
{
    LogicalAndOp (const CodeLocation& l, Expression::Ptr a, Expression::Ptr b) noexcept;
    juce::var getResult (const Scope& scope) const override;
};

// "a || b": true without evaluating b when a is true, else b as a boolean.
struct VantorJavascriptEngine::RootObject::LogicalOrOp : public BinaryOperatorBase
{
    LogicalOrOp (const CodeLocation& l, Expression::Ptr a, Expression::Ptr b) noexcept;
    juce::var getResult (const Scope& scope) const override;
};

// "a === b": evaluates b first, then a; see ScriptValues::areStrictlyEqual.
struct VantorJavascriptEngine::RootObject::TypeEqualsOp : public BinaryOperatorBase
{
    TypeEqualsOp (const CodeLocation& l, Expression::Ptr a, Expression::Ptr b) noexcept;
    juce::var getResult (const Scope& scope) const override;
};

// "a !== b": the negation of TypeEqualsOp.
struct VantorJavascriptEngine::RootObject::TypeNotEqualsOp : public BinaryOperatorBase
{
    TypeNotEqualsOp (const CodeLocation& l, Expression::Ptr a, Expression::Ptr b) noexcept;
    juce::var getResult (const Scope& scope) const override;
};

// A long left-associative run of operators ("a + b + c + ..." of thousands
// of terms): evaluated left to right in one loop, as the nested nodes of a
// short run are evaluated (each step combines the value so far with its
// operand, which is evaluated after it), and destroyed without recursion.
// A step is an operator node of its own whose left operand is a placeholder
// (undefined) that is never evaluated: logical steps (&&, ||) as their nodes
// answer, every other step through BinaryOperator::combine. Only the first
// operand and the steps' right operands are children of the chain.
struct VantorJavascriptEngine::RootObject::OperatorChain : public Expression
{
    OperatorChain (const CodeLocation& l, Expression::Ptr firstOperand) noexcept;

    // step: a BinaryOperator, LogicalAndOp or LogicalOrOp over a placeholder
    // and its operand.
    void append (std::unique_ptr<BinaryOperatorBase> step);

    juce::var getResult (const Scope& scope) const override;
    bool isConstant() const override;
    bool readsOnly() const override;
    Statement* getChildStatement (int index) override;
    bool replaceChildStatement (Statement::Ptr& newChild, Statement* oldChild) override;

    Expression::Ptr first;
    std::vector<std::unique_ptr<BinaryOperatorBase>> steps;
};

// "condition ? trueBranch : falseBranch"; assigning assigns to the chosen
// branch.
struct VantorJavascriptEngine::RootObject::ConditionalOp : public Expression
{
    ConditionalOp (const CodeLocation& l, Expression::Ptr c, Expression::Ptr t, Expression::Ptr f) noexcept;

    juce::var getResult (const Scope& scope) const override;
    void assign (const Scope& scope, const juce::var& newValue) const override;
    bool isConstant() const override;
    Statement* getChildStatement (int index) override;
    bool replaceChildStatement (Statement::Ptr& newChild, Statement* oldChild) override;

    Expression::Ptr condition, trueBranch, falseBranch;
};

} // namespace vantor

/*
 * Translates the body of a counting loop into a flat list of integer steps and runs the whole loop
 * from that list instead of through the syntax tree. compile builds the list through Compiler,
 * which numbers the variables the body touches as places and its intermediate results as
 * registers, and gives up on the whole body at the first node it can't express. runLoop turns
 * places into addresses with findPlaces, then repeats the check point, condition, body and counter
 * step. Values are checked as they are read, so a run can stop midway; its LoopEnd and the count
 * of finished statements tell the caller where to go on. The list points into the tree, which has
 * to outlive it unchanged.
 */
#include "scripting/engine/nodes/IntegerLoopBody.h"

#include "scripting/engine/CallDepth.h"

#include "scripting/engine/nodes/ControlFlowNodes.h"
#include "scripting/engine/nodes/LiteralNodes.h"
#include "scripting/engine/nodes/MemberNodes.h"
#include "scripting/engine/nodes/OperatorNodes.h"
#include "scripting/engine/nodes/ScriptValues.h"
#include "scripting/engine/nodes/StorageNodes.h"

#include <typeinfo>

namespace vantor
{

using RootObject = VantorJavascriptEngine::RootObject;
using juce::int64;
using juce::uint64;

namespace
{

// The kinds of variable a compiled statement reads or stores through.
bool isAssignable (const RootObject::Expression& e) noexcept
{
    // The exact type is compared, so a class derived from one of these is refused until it is
    // listed here, and any behaviour it overrides is not bypassed.
    const auto& type = typeid (e);
    return type == typeid (RootObject::UnqualifiedName) || type == typeid (RootObject::ParameterName)
           || type == typeid (RootObject::CallbackLocalReference) || type == typeid (RootObject::RegisterName);
}

// Kinds that may be read but not stored to: isAssignable fails for them, so compileStatement
// refuses a statement that has one as its target.
bool isReadOnlyStorage (const RootObject::Expression& e) noexcept
{
    const auto& type = typeid (e);
    return type == typeid (RootObject::CallbackParameterReference) || type == typeid (RootObject::ConstReference);
}

// Whether two storage nodes of the kinds above reach the same storage in
// every scope (so that one place serves both).
bool sameStorage (const RootObject::Expression& a, const RootObject::Expression& b) noexcept
{
    // A function's parameter read by name is a parameter node, a store to it
    // a plain name: both reach the name's storage in the loop's scope (a
    // loop never runs on a call's frame).
    const auto* nameA = dynamic_cast<const RootObject::UnqualifiedName*> (&a);
    const auto* nameB = dynamic_cast<const RootObject::UnqualifiedName*> (&b);

    // A plain name matches just another name node with the same name; a name against any other
    // kind counts as different storage.
    if (nameA != nullptr || nameB != nullptr)
        return nameA != nullptr && nameB != nullptr && nameA->name == nameB->name;

    // Past this test both nodes have the same exact type, which is what makes the static_casts of
    // b below valid.
    if (typeid (a) != typeid (b))
        return false;

    // Both parts must agree: the same name in two callbacks means two variables.
    if (auto* x = dynamic_cast<const RootObject::CallbackLocalReference*> (&a))
    {
        const auto& y = static_cast<const RootObject::CallbackLocalReference&> (b);
        return x->callback == y.callback && x->name == y.name;
    }

    if (auto* x = dynamic_cast<const RootObject::RegisterName*> (&a))
        return x->data == static_cast<const RootObject::RegisterName&> (b).data;

    if (auto* x = dynamic_cast<const RootObject::CallbackParameterReference*> (&a))
        return x->data == static_cast<const RootObject::CallbackParameterReference&> (b).data;

    if (auto* x = dynamic_cast<const RootObject::ConstReference*> (&a))
    {
        const auto& y = static_cast<const RootObject::ConstReference&> (b);
        return x->ns.get() == y.ns.get() && x->index == y.index;
    }

    // A wrong true would make one variable read or overwrite another. A false merely costs a
    // second place, except for the counter: compileStatement notices a store to it by its match
    // with place 0.
    return false;
}

} // namespace

// Writes straight into the body it is given and answers false or -1 at the first thing it can't
// express. What it wrote until then stays there half built, so compile drops the object after any
// failure.
class IntegerLoopBody::Compiler
{
public:
    explicit Compiler (IntegerLoopBody& b) noexcept : body (b) {}

    // Answers the index of the place for this node, adding it when new, or -1 when the table is
    // full. The kind is part of the key: a variable used both as an integer and as an array takes
    // two places, since findPlaces resolves them differently.
    int addPlace (const RootObject::Expression& node, PlaceKind kind) noexcept
    {
        for (int i = 0; i < body.numPlaces; ++i)
            if (body.places[(size_t) i].kind == kind && sameStorage (*body.places[(size_t) i].node, node))
                return i;

        if (body.numPlaces == maxPlaces)
            return -1;

        body.places[(size_t) body.numPlaces] = { &node, kind };
        return body.numPlaces++;
    }

    // Compiles the right-hand side into registers, then emits one store as the statement's last
    // step, so a statement refused at run time has stored nothing. With the counter i at place 0,
    // "x = a[i] + 3" becomes: load place 0 into r0; element of array place 1 at r0 into r1; add
    // constant 3 into r2; assign r2 to place 2.
    bool compileStatement (const RootObject::Statement& s)
    {
        if (body.numStatements == maxStatements)
            return false;

        // Registers live for one statement. The store that ended the previous statement may have
        // changed a variable, so no loaded value is carried over.
        loadedPlaces.fill (-1);
        numRegisters = 0;
        int result = -1;
        Op store = Op::assign;
        const RootObject::Expression* target = nullptr;

        if (typeid (s) == typeid (RootObject::Assignment))
        {
            const auto& a = static_cast<const RootObject::Assignment&> (s);
            const auto* value = a.getIntegerValue();

            if (value == nullptr || a.target == nullptr)
                return false;

            target = a.target.get();
            result = compileInteger (*value);
        }
        else if (typeid (s) == typeid (RootObject::SelfAssignment))
        {
            const auto& a = static_cast<const RootObject::SelfAssignment&> (s);
            const auto* step = a.getIntegerStep();

            // A self-assignment without an integer way would give something other than the integer
            // steps do, so it stays with the nodes.
            if (step == nullptr || ! step->integerWay || step->rhs == nullptr)
                return false;

            using O = RootObject::BinaryOperator::NumberOperation;

            switch (step->numberOperation)
            {
                case O::add:      store = Op::assignAdd; break;
                case O::subtract: store = Op::assignSubtract; break;
                case O::multiply: store = Op::assignMultiply; break;
                case O::modulo:   store = Op::assignModulo; break;
                default:          return false;
            }

            target = a.target;
            result = step->rhsNumber != nullptr ? constant (step->rhsNumber->integer) : compileInteger (*step->rhs);
        }

        // Any other type of statement arrives here with a null target and is refused. One step
        // slot is held back for the Op::end that compile appends.
        if (target == nullptr || result < 0 || ! isAssignable (*target) || body.numSteps >= maxSteps - 1)
            return false;

        const auto targetPlace = addPlace (*target, PlaceKind::assigned);

        if (targetPlace < 0)
            return false;

        // In a store step, a is the target's place and b the register with the value; dst is
        // unused.
        body.steps[(size_t) body.numSteps++] = { store, 0, (std::uint8_t) targetPlace, (std::uint8_t) result, 0 };
        // Remembered for the whole body: once a statement stores to place 0, runLoop has to read
        // the counter again before stepping it.
        body.counterStored = body.counterStored || targetPlace == 0;
        // Kept in step order with one store per statement, so the count in done is also the index
        // of the statement that refused.
        body.statementNodes[(size_t) body.numStatements++] = &s;
        return true;
    }

private:
    int newRegister() noexcept { return numRegisters < maxRegisters ? numRegisters++ : -1; }

    // Appends a step that writes a fresh register and answers that register, or -1 when registers
    // or steps run out. Callers pass the -1 up, which ends the compilation.
    int emit (Op op, int a, int b, int64 value) noexcept
    {
        const auto dst = newRegister();

        if (dst < 0 || body.numSteps >= maxSteps - 1)
            return -1;

        body.steps[(size_t) body.numSteps++] = { op, (std::uint8_t) dst, (std::uint8_t) a, (std::uint8_t) b, value };
        return dst;
    }

    int constant (int64 value) noexcept { return emit (Op::constant, 0, 0, value); }

    // The register that holds the integer at a place, loaded once per
    // statement (nothing stores before the statement's end).
    int load (const RootObject::Expression& node) noexcept
    {
        const auto place = readPlace (node);

        if (place < 0)
            return -1;

        // Held by reference so that the register is remembered for later reads in the same
        // statement. A failed emit leaves -1 here, the same as not loaded.
        auto& reg = loadedPlaces[(size_t) place];

        if (reg < 0)
            reg = emit (Op::load, place, 0, 0);

        return reg;
    }

    // The register of e's integer as its getInteger gives it; -1 where e is
    // of another kind.
    int compileInteger (const RootObject::Expression& e)
    {
        const auto& type = typeid (e);

        if (isStorage (e))
            return load (e);

        if (type == typeid (RootObject::LiteralValue))
        {
            const auto* n = e.getLiteralNumber();
            return n != nullptr && e.mayGiveInteger() ? constant (n->integer) : -1;
        }

        if (type == typeid (RootObject::ArraySubscript))
        {
            const auto& s = static_cast<const RootObject::ArraySubscript&> (e);

            // The array itself must be a plain variable, so "a[i]" compiles while "a[i][j]" is
            // refused: its object is another subscript. The index may be any expression
            // compileInteger accepts.
            if (! s.mayGiveInteger() || s.object == nullptr || s.index == nullptr
                || ! (isAssignable (*s.object) || isReadOnlyStorage (*s.object)))
                return -1;

            const auto array = addPlace (*s.object, PlaceKind::array);
            const auto index = compileInteger (*s.index);

            if (array < 0 || index < 0)
                return -1;

            return emit (Op::element, array, index, 0);
        }

        if (type == typeid (RootObject::AdditionOp) || type == typeid (RootObject::SubtractionOp)
            || type == typeid (RootObject::MultiplyOp) || type == typeid (RootObject::ModuloOp))
            return compileOperator (static_cast<const RootObject::BinaryOperator&> (e));

        return -1;
    }

    // The place a storage node reads its integer from, or -1 for any other
    // node.
    int readPlace (const RootObject::Expression& e) noexcept
    {
        if (isAssignable (e))
            return addPlace (e, PlaceKind::assigned);

        if (isReadOnlyStorage (e))
            return addPlace (e, PlaceKind::stored);

        return -1;
    }

    static bool isStorage (const RootObject::Expression& e) noexcept { return isAssignable (e) || isReadOnlyStorage (e); }

    // BinaryOperator::getIntegerOf: a literal operand read from the node;
    // an operand that is a variable read by the operator's step itself.
    int compileOperator (const RootObject::BinaryOperator& o)
    {
        using O = RootObject::BinaryOperator::NumberOperation;

        // Chooses the shortest form for an operator: a variable operand folded into the step, a
        // literal folded into the step, or two registers as the fallback.
        if (! o.integerWay || o.lhs == nullptr || o.rhs == nullptr)
            return -1;

        const auto operation = o.numberOperation;
        const bool withPlace = operation == O::add || operation == O::subtract || operation == O::multiply;
        const auto placeOp = operation == O::add ? Op::addPlace : operation == O::subtract ? Op::subtractPlace : Op::multiplyPlace;

        // The operands are read without side effects: a commutative
        // operator may read its left variable after its right operand.
        if (withPlace && o.lhsNumber == nullptr && o.rhsNumber == nullptr && operation != O::subtract && isStorage (*o.lhs)
            && ! isStorage (*o.rhs))
        {
            // "s + a[i]" puts the element in a register and adds s from its place, which saves a
            // load step and a register. Subtraction is kept out, as swapping its operands would
            // change the result.
            const auto right = compileInteger (*o.rhs);
            const auto place = readPlace (*o.lhs);
            return right < 0 || place < 0 ? -1 : emit (placeOp, right, place, 0);
        }

        const auto left = o.lhsNumber != nullptr ? constant (o.lhsNumber->integer) : compileInteger (*o.lhs);

        if (left < 0)
            return -1;

        // Here the low-bits mask stands in for the divisor: a mask of 7 gives the remainder by 8
        // without a division.
        if (operation == O::modulo && o.rhsLowBits > 0)
            return emit (Op::moduloLowBits, left, 0, o.rhsLowBits);

        if (o.rhsNumber != nullptr)
        {
            const auto k = o.rhsNumber->integer;

            if (operation == O::add)
                return emit (Op::addConstant, left, 0, k);

            // Subtracting k is adding its negation, so "i - 3" adds -3. Negating as unsigned keeps
            // the lowest 64-bit value defined, which a signed negation would overflow on.
            if (operation == O::subtract)
                return emit (Op::addConstant, left, 0, (int64) (0 - (uint64) k));

            if (operation == O::multiply)
                return emit (Op::multiplyConstant, left, 0, k);
        }
        else if (withPlace && isStorage (*o.rhs))
        {
            const auto place = readPlace (*o.rhs);
            return place < 0 ? -1 : emit (placeOp, left, place, 0);
        }

        // A literal still gets here when no folded form took it, such as a modulo whose literal
        // has no low-bits mask.
        const auto right = o.rhsNumber != nullptr ? constant (o.rhsNumber->integer) : compileInteger (*o.rhs);

        if (right < 0)
            return -1;

        switch (operation)
        {
            case O::add:      return emit (Op::add, left, right, 0);
            case O::subtract: return emit (Op::subtract, left, right, 0);
            case O::multiply: return emit (Op::multiply, left, right, 0);
            case O::modulo:   return emit (Op::modulo, left, right, 0);
            default:          return -1;
        }
    }

    IntegerLoopBody& body;
    std::array<int, maxPlaces> loadedPlaces {};
    int numRegisters = 0;
};

// All or nothing: the answer is null unless every statement compiles, so a run never mixes
// compiled and uncompiled statements within the list.
std::unique_ptr<IntegerLoopBody> IntegerLoopBody::compile (const RootObject::Statement& body, const RootObject::Expression& counter)
{
    if (! isAssignable (counter))
        return nullptr;

    auto compiled = std::make_unique<IntegerLoopBody>();
    Compiler compiler (*compiled);

    // The counter is place 0.
    if (compiler.addPlace (counter, PlaceKind::assigned) != 0)
        return nullptr;

    if (typeid (body) == typeid (RootObject::BlockStatement))
    {
        const auto& block = static_cast<const RootObject::BlockStatement&> (body);

        // Modifiers need entering and exiting around the statements, which the steps can't
        // express, and an empty block leaves nothing to compile.
        if (! block.scopedStatements.empty() || block.statements.empty())
            return nullptr;

        compiled->bodyIsBlock = true;

        for (const auto& s : block.statements)
            if (s == nullptr || ! compiler.compileStatement (*s))
                return nullptr;
    }
    else if (! compiler.compileStatement (body))
    {
        return nullptr;
    }

    // The slot is free because both emit and compileStatement stop one short of maxSteps. Without
    // this step the dispatch in runLoop would run past the list.
    compiled->steps[(size_t) compiled->numSteps++] = { Op::end, 0, 0, 0, 0 };
    return compiled;
}

// Looks up the address behind each place for this scope. False means the run can't start or go on
// compiled; nothing has been stored by then. The addresses hold until other script code may have
// run, after which runLoop asks again.
bool IntegerLoopBody::findPlaces (const RootObject::Scope& scope, Places& found) const noexcept
{
    // The steps read values by their kind records.
    if (! ScriptValues::Detail::numberKinds.known)
        return false;

    for (int i = 0; i < numPlaces; ++i)
    {
        const auto& p = places[(size_t) i];
        // The same Places is filled again after a hand-over, so an array found earlier must not
        // linger.
        found.arrays[(size_t) i] = nullptr;

        if (p.kind == PlaceKind::assigned)
        {
            found.values[(size_t) i] = p.node->findAssignedValue (scope);

            if (found.values[(size_t) i] == nullptr)
                return false;
        }
        else
        {
            // A subscript's integer way reads its array where findStoredValue
            // finds it; without one the element's step refuses.
            auto* v = const_cast<juce::var*> (p.node->findStoredValue (scope));
            // Dropping const lets all places share one table. Store steps go through assigned
            // places alone, so a value found here is not written to.
            found.values[(size_t) i] = v;

            if (p.kind == PlaceKind::array)
                found.arrays[(size_t) i] = v != nullptr ? ScriptValues::arrayOf (*v) : nullptr;
            else if (v == nullptr)
                return false;
        }
    }

    return true;
}

// The answer says how far the current iteration got. refused: its check point passed but the
// condition was not told. refusedInBody: done statements finished and the next one stored nothing,
// so it can run again from its start. refusedAtStep: all statements ran, the counter step did not.
// done is reset when an iteration's condition holds and is left alone before that.
IntegerLoopBody::LoopEnd IntegerLoopBody::runLoop (const RootObject::Scope& scope, const RootObject::BinaryOperator& comparison,
                                                   int64 bound, int64 delta, int& done) const
{
    using O = RootObject::BinaryOperator::NumberOperation;
    using B = RootObject::BinaryOperator;

    // Left uninitialised: an operand's step is emitted before the step that uses its register, so
    // each register is written before it is read.
    int64 r[maxRegisters];
    Places found;
    bool placesFound = false;

    // The counter the last step stored, while nothing else ran since.
    bool counterKnown = false;
    int64 counter = 0;

    // The integer kinds, known (findPlaces refuses otherwise), read once.
    const auto* const int32Kind = ScriptValues::Detail::numberKinds.integer;
    const auto* const int64Kind = ScriptValues::Detail::numberKinds.integer64;

    const auto readValue = [int32Kind, int64Kind] (const juce::var& v, int64& i) noexcept
    {
        const auto* kind = ScriptValues::Detail::kindOf (v);

        if (kind == int64Kind)
            i = ScriptValues::Detail::payloadOf<int64> (v);
        else if (kind == int32Kind)
            i = ScriptValues::Detail::payloadOf<int> (v);
        else
            return false;

        return true;
    };

    // No null test is needed: findPlaces refuses when an assigned or stored place has no value,
    // and array places are read through found.arrays instead.
    const auto read = [&found, &readValue] (int place, int64& i) noexcept { return readValue (*found.values[(size_t) place], i); };

    // Each step jumps to the next one's code (the list ends with Op::end),
    // in the order of Op.
    static const void* const code[] = { &&load, &&constant, &&add, &&subtract, &&multiply, &&addPlace, &&subtractPlace,
                                        &&multiplyPlace, &&addConstant, &&multiplyConstant, &&modulo, &&moduloLowBits,
                                        &&element, &&assign, &&assignAdd, &&assignSubtract, &&assignMultiply, &&assignModulo,
                                        &&end };
    // Checks the number of labels, not their order. A new Op needs its label at the same position
    // in the table, or steps would jump to the wrong code.
    static_assert (sizeof (code) / sizeof (code[0]) == (size_t) Op::end + 1);

    const Step* step = nullptr;
    int64 x = 0;

// Jumps through a label address, a GNU extension that GCC and Clang support.
#define VANTOR_NEXT_STEP goto* code[(size_t) (++step)->op]

// Runs before each check of the condition, the failing one included: "for (i = 0; i < 3; i++)"
// passes here four times. isDue is asked before checkPoint, because the hand-over happens inside
// that call and the addresses have to be dropped for it.
nextLoopStep:
    if (ScriptDeadline::spend())
        return LoopEnd::timedOut;

    // Another thread may run script code at the check point.
    if (ScriptSlices::isDue())
        placesFound = false;

    ScriptSlices::checkPoint();

    if (! placesFound)
    {
        if (! findPlaces (scope, found))
            return LoopEnd::refused;

        placesFound = true;
        counterKnown = false;
    }

    // After a step the counter is already at hand; it is read from storage on the first pass and
    // whenever the places were looked up again.
    if (! counterKnown && ! readValue (*found.values[0], counter))
        return LoopEnd::refused;

    if (! comparison.holdsAgainst (counter, bound))
        return LoopEnd::conditionFailed;

    done = 0;
    step = steps.data();
    goto* code[(size_t) step->op];

load:
    if (! read (step->a, r[step->dst]))
        return LoopEnd::refusedInBody;
    VANTOR_NEXT_STEP;

constant:
    r[step->dst] = step->value;
    VANTOR_NEXT_STEP;

// Arithmetic in these steps goes through unsigned values, so an overflow wraps around (the largest
// 64-bit integer plus 1 gives the lowest) where signed overflow would be undefined.
add:
    r[step->dst] = (int64) ((uint64) r[step->a] + (uint64) r[step->b]);
    VANTOR_NEXT_STEP;

subtract:
    r[step->dst] = (int64) ((uint64) r[step->a] - (uint64) r[step->b]);
    VANTOR_NEXT_STEP;

multiply:
    r[step->dst] = (int64) ((uint64) r[step->a] * (uint64) r[step->b]);
    VANTOR_NEXT_STEP;

// In the place forms a is a register and b a place, whose value is checked at each read: a
// variable that has come to hold a double refuses here.
addPlace:
    if (! read (step->b, x))
        return LoopEnd::refusedInBody;
    r[step->dst] = (int64) ((uint64) r[step->a] + (uint64) x);
    VANTOR_NEXT_STEP;

subtractPlace:
    if (! read (step->b, x))
        return LoopEnd::refusedInBody;
    r[step->dst] = (int64) ((uint64) r[step->a] - (uint64) x);
    VANTOR_NEXT_STEP;

multiplyPlace:
    if (! read (step->b, x))
        return LoopEnd::refusedInBody;
    r[step->dst] = (int64) ((uint64) r[step->a] * (uint64) x);
    VANTOR_NEXT_STEP;

addConstant:
    r[step->dst] = (int64) ((uint64) r[step->a] + (uint64) step->value);
    VANTOR_NEXT_STEP;

multiplyConstant:
    r[step->dst] = (int64) ((uint64) r[step->a] * (uint64) step->value);
    VANTOR_NEXT_STEP;

modulo:
    if (! B::combineIntegersOf<O::modulo> (r[step->a], r[step->b], r[step->dst]))
        return LoopEnd::refusedInBody;
    VANTOR_NEXT_STEP;

// The remainder takes the sign of the dividend. With the mask 7, a = -3 has low bits 5, and 5 - 7
// - 1 gives -3; a = -8 has low bits 0 and stays 0; a = 13 gives 5.
moduloLowBits:
{
    const auto a = r[step->a];
    const auto low = a & step->value;
    r[step->dst] = a < 0 && low != 0 ? low - step->value - 1 : low;
    VANTOR_NEXT_STEP;
}

element:
{
    const auto* array = found.arrays[step->a];
    const auto k = r[step->b];

    // The index is tested as 64 bits before it is narrowed: 4294967296 would become 0 as an int
    // and read the first element. The size is read each time, and a missing array, an index out of
    // range or an element that is no integer leaves the statement to the nodes.
    if (array == nullptr || ! juce::isPositiveAndBelow (k, (int64) array->size()) || ! readValue (array->getReference ((int) k), r[step->dst]))
        return LoopEnd::refusedInBody;

    VANTOR_NEXT_STEP;
}

// The old value may be any number, a double too, as it is overwritten; a target holding anything
// else refuses before the store.
assign:
{
    // Assignment's integer in place: over a number only.
    auto& slot = *found.values[step->a];

    if (! ScriptValues::Detail::isKnownNumber (slot))
        return LoopEnd::refusedInBody;

    ScriptValues::storeInteger64 (slot, r[step->b]);
    ++done;
    VANTOR_NEXT_STEP;
}

    // SelfAssignment's: the integer the target holds, stepped.
assignAdd:
    if (! readValue (*found.values[step->a], x))
        return LoopEnd::refusedInBody;
    ScriptValues::storeInteger64 (*found.values[step->a], (int64) ((uint64) x + (uint64) r[step->b]));
    ++done;
    VANTOR_NEXT_STEP;

assignSubtract:
    if (! readValue (*found.values[step->a], x))
        return LoopEnd::refusedInBody;
    ScriptValues::storeInteger64 (*found.values[step->a], (int64) ((uint64) x - (uint64) r[step->b]));
    ++done;
    VANTOR_NEXT_STEP;

assignMultiply:
    if (! readValue (*found.values[step->a], x))
        return LoopEnd::refusedInBody;
    ScriptValues::storeInteger64 (*found.values[step->a], (int64) ((uint64) x * (uint64) r[step->b]));
    ++done;
    VANTOR_NEXT_STEP;

assignModulo:
{
    // The result goes to a local first, so a modulo that can't be combined leaves the target as it
    // was.
    int64 value = 0;

    if (! readValue (*found.values[step->a], x) || ! B::combineIntegersOf<O::modulo> (x, r[step->b], value))
        return LoopEnd::refusedInBody;

    ScriptValues::storeInteger64 (*found.values[step->a], value);
    ++done;
    VANTOR_NEXT_STEP;
}

#undef VANTOR_NEXT_STEP

end:
    // The step as PostAssignment::stepIntegerInPlace takes it (the counter
    // read above, where no statement stores it).
    if (counterStored && ! readValue (*found.values[0], counter))
        return LoopEnd::refusedAtStep;

    // With a delta of 1 and a bound of 3, the counter goes 0, 1, 2 through the body; the step then
    // stores 3, the next check fails, and the variable keeps 3 after the loop.
    counter = (int64) ((uint64) counter + (uint64) delta);
    ScriptValues::storeInteger64 (*found.values[0], counter);
    counterKnown = true;
    goto nextLoopStep;
}

} // namespace vantor

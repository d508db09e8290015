#include "scripting/engine/nodes/IntegerLoopBody.h"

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
    const auto& type = typeid (e);
    return type == typeid (RootObject::UnqualifiedName) || type == typeid (RootObject::CallbackLocalReference)
           || type == typeid (RootObject::RegisterName);
}

bool isReadOnlyStorage (const RootObject::Expression& e) noexcept
{
    const auto& type = typeid (e);
    return type == typeid (RootObject::CallbackParameterReference) || type == typeid (RootObject::ConstReference);
}

// Whether two storage nodes of the kinds above reach the same storage in
// every scope (so that one place serves both).
bool sameStorage (const RootObject::Expression& a, const RootObject::Expression& b) noexcept
{
    if (typeid (a) != typeid (b))
        return false;

    if (auto* x = dynamic_cast<const RootObject::UnqualifiedName*> (&a))
        return x->name == static_cast<const RootObject::UnqualifiedName&> (b).name;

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

    return false;
}

} // namespace

class IntegerLoopBody::Compiler
{
public:
    explicit Compiler (IntegerLoopBody& b) noexcept : body (b) {}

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

    bool compileStatement (const RootObject::Statement& s)
    {
        if (body.numStatements == maxStatements)
            return false;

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

        if (target == nullptr || result < 0 || ! isAssignable (*target) || body.numSteps == maxSteps)
            return false;

        const auto targetPlace = addPlace (*target, PlaceKind::assigned);

        if (targetPlace < 0)
            return false;

        body.steps[(size_t) body.numSteps++] = { store, 0, (std::uint8_t) targetPlace, (std::uint8_t) result, 0 };
        body.counterStored = body.counterStored || targetPlace == 0;
        body.statementNodes[(size_t) body.numStatements++] = &s;
        return true;
    }

private:
    int newRegister() noexcept { return numRegisters < maxRegisters ? numRegisters++ : -1; }

    int emit (Op op, int a, int b, int64 value) noexcept
    {
        const auto dst = newRegister();

        if (dst < 0 || body.numSteps == maxSteps)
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
            const auto right = compileInteger (*o.rhs);
            const auto place = readPlace (*o.lhs);
            return right < 0 || place < 0 ? -1 : emit (placeOp, right, place, 0);
        }

        const auto left = o.lhsNumber != nullptr ? constant (o.lhsNumber->integer) : compileInteger (*o.lhs);

        if (left < 0)
            return -1;

        if (operation == O::modulo && o.rhsLowBits > 0)
            return emit (Op::moduloLowBits, left, 0, o.rhsLowBits);

        if (o.rhsNumber != nullptr)
        {
            const auto k = o.rhsNumber->integer;

            if (operation == O::add)
                return emit (Op::addConstant, left, 0, k);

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

    return compiled;
}

bool IntegerLoopBody::findPlaces (const RootObject::Scope& scope, Places& found) const noexcept
{
    // The steps read values by their kind records.
    if (! ScriptValues::Detail::numberKinds.known)
        return false;

    for (int i = 0; i < numPlaces; ++i)
    {
        const auto& p = places[(size_t) i];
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
            found.values[(size_t) i] = v;

            if (p.kind == PlaceKind::array)
                found.arrays[(size_t) i] = v != nullptr ? ScriptValues::arrayOf (*v) : nullptr;
            else if (v == nullptr)
                return false;
        }
    }

    return true;
}

} // namespace vantor

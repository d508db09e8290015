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

        CompiledStatement compiled;
        compiled.firstStep = body.numSteps;
        loadedPlaces.fill (-1);
        numRegisters = 0;
        int result = -1;
        const RootObject::Expression* target = nullptr;

        if (typeid (s) == typeid (RootObject::Assignment))
        {
            const auto& a = static_cast<const RootObject::Assignment&> (s);
            const auto* value = a.getIntegerValue();

            if (value == nullptr || a.target == nullptr)
                return false;

            target = a.target.get();
            compiled.store = Store::assign;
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
                case O::add:      compiled.store = Store::add; break;
                case O::subtract: compiled.store = Store::subtract; break;
                case O::multiply: compiled.store = Store::multiply; break;
                case O::modulo:   compiled.store = Store::modulo; break;
                default:          return false;
            }

            target = a.target;
            result = step->rhsNumber != nullptr ? constant (step->rhsNumber->integer) : compileInteger (*step->rhs);
        }

        if (target == nullptr || result < 0 || ! isAssignable (*target))
            return false;

        const auto targetPlace = addPlace (*target, PlaceKind::assigned);

        if (targetPlace < 0)
            return false;

        compiled.target = (std::uint8_t) targetPlace;
        compiled.result = (std::uint8_t) result;
        compiled.numSteps = body.numSteps - compiled.firstStep;
        body.statements[(size_t) body.numStatements] = compiled;
        body.statementNodes[(size_t) body.numStatements] = &s;
        ++body.numStatements;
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
    int load (const RootObject::Expression& node, PlaceKind kind) noexcept
    {
        const auto place = addPlace (node, kind);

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

        if (isAssignable (e))
            return load (e, PlaceKind::assigned);

        if (isReadOnlyStorage (e))
            return load (e, PlaceKind::stored);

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

    // BinaryOperator::getIntegerOf: a literal operand read from the node.
    int compileOperator (const RootObject::BinaryOperator& o)
    {
        using O = RootObject::BinaryOperator::NumberOperation;

        if (! o.integerWay || o.lhs == nullptr || o.rhs == nullptr)
            return -1;

        const auto left = o.lhsNumber != nullptr ? constant (o.lhsNumber->integer) : compileInteger (*o.lhs);

        if (left < 0)
            return -1;

        if (o.numberOperation == O::modulo && o.rhsLowBits > 0)
            return emit (Op::moduloLowBits, left, 0, o.rhsLowBits);

        if (o.rhsNumber != nullptr)
        {
            const auto k = o.rhsNumber->integer;

            if (o.numberOperation == O::add)
                return emit (Op::addConstant, left, 0, k);

            if (o.numberOperation == O::subtract)
                return emit (Op::addConstant, left, 0, (int64) (0 - (uint64) k));

            if (o.numberOperation == O::multiply)
                return emit (Op::multiplyConstant, left, 0, k);
        }

        const auto right = o.rhsNumber != nullptr ? constant (o.rhsNumber->integer) : compileInteger (*o.rhs);

        if (right < 0)
            return -1;

        switch (o.numberOperation)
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

int IntegerLoopBody::run (const Places& found) const noexcept
{
    using O = RootObject::BinaryOperator::NumberOperation;
    using B = RootObject::BinaryOperator;

    int64 r[maxRegisters];

    for (int s = 0; s < numStatements; ++s)
    {
        const auto& statement = statements[(size_t) s];
        const auto* step = steps.data() + statement.firstStep;
        const auto* const end = step + statement.numSteps;

        for (; step != end; ++step)
        {
            auto& dst = r[step->dst];

            switch (step->op)
            {
                case Op::load:
                    if (! ScriptValues::readInteger (*found.values[step->a], dst))
                        return s;
                    break;

                case Op::constant:         dst = step->value; break;
                case Op::add:              dst = (int64) ((uint64) r[step->a] + (uint64) r[step->b]); break;
                case Op::subtract:         dst = (int64) ((uint64) r[step->a] - (uint64) r[step->b]); break;
                case Op::multiply:         dst = (int64) ((uint64) r[step->a] * (uint64) r[step->b]); break;
                case Op::addConstant:      dst = (int64) ((uint64) r[step->a] + (uint64) step->value); break;
                case Op::multiplyConstant: dst = (int64) ((uint64) r[step->a] * (uint64) step->value); break;

                case Op::modulo:
                    if (! B::combineIntegersOf<O::modulo> (r[step->a], r[step->b], dst))
                        return s;
                    break;

                case Op::moduloLowBits:
                {
                    const auto a = r[step->a];
                    const auto low = a & step->value;
                    dst = a < 0 && low != 0 ? low - step->value - 1 : low;
                    break;
                }

                case Op::element:
                {
                    const auto* array = found.arrays[step->a];
                    const auto k = r[step->b];

                    if (array == nullptr || ! juce::isPositiveAndBelow (k, (int64) array->size())
                        || ! ScriptValues::readInteger (array->getReference ((int) k), dst))
                        return s;

                    break;
                }
            }
        }

        auto& slot = *found.values[statement.target];
        auto value = r[statement.result];

        if (statement.store != Store::assign)
        {
            int64 left;

            if (! ScriptValues::readInteger (slot, left))
                return s;

            switch (statement.store)
            {
                case Store::add:      B::combineIntegersOf<O::add> (left, value, value); break;
                case Store::subtract: B::combineIntegersOf<O::subtract> (left, value, value); break;
                case Store::multiply: B::combineIntegersOf<O::multiply> (left, value, value); break;
                case Store::modulo:
                    if (! B::combineIntegersOf<O::modulo> (left, value, value))
                        return s;
                    break;
                case Store::assign:   break;
            }
        }
        else if (! ScriptValues::Detail::isKnownNumber (slot))
        {
            return s;
        }

        ScriptValues::storeInteger64 (slot, value);
    }

    return numStatements;
}

} // namespace vantor

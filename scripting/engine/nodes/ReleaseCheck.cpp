#include "scripting/engine/nodes/ReleaseCheck.h"

#include "scripting/engine/nodes/ControlFlowNodes.h"
#include "scripting/engine/nodes/LiteralNodes.h"
#include "scripting/engine/nodes/OperatorNodes.h"
#include "scripting/engine/nodes/StorageNodes.h"

#include <algorithm>
#include <typeindex>
#include <typeinfo>

namespace vantor::ReleaseCheck
{

namespace
{

using RootObject = VantorJavascriptEngine::RootObject;

bool isReadOrOperator (const std::type_info& t) noexcept
{
    // Exact types: a class derived from one of these may do more.
    static const std::type_info* const kinds[] = {
        &typeid (RootObject::Statement),
        &typeid (RootObject::Expression),
        &typeid (RootObject::BlockStatement),
        &typeid (RootObject::IfStatement),
        &typeid (RootObject::ReturnStatement),
        &typeid (RootObject::ConditionalOp),
        &typeid (RootObject::UnqualifiedName),
        &typeid (RootObject::ParameterName),
        &typeid (RootObject::LiteralValue),
        &typeid (RootObject::ConstReference),
        &typeid (RootObject::RegisterName),
        &typeid (RootObject::CallbackLocalReference),
        &typeid (RootObject::CallbackParameterReference),
        &typeid (RootObject::AdditionOp),
        &typeid (RootObject::SubtractionOp),
        &typeid (RootObject::MultiplyOp),
        &typeid (RootObject::DivideOp),
        &typeid (RootObject::ModuloOp),
        &typeid (RootObject::BitwiseAndOp),
        &typeid (RootObject::BitwiseOrOp),
        &typeid (RootObject::BitwiseXorOp),
        &typeid (RootObject::LeftShiftOp),
        &typeid (RootObject::RightShiftOp),
        &typeid (RootObject::RightShiftUnsignedOp),
        &typeid (RootObject::EqualsOp),
        &typeid (RootObject::NotEqualsOp),
        &typeid (RootObject::LessThanOp),
        &typeid (RootObject::LessThanOrEqualOp),
        &typeid (RootObject::GreaterThanOp),
        &typeid (RootObject::GreaterThanOrEqualOp),
        &typeid (RootObject::LogicalAndOp),
        &typeid (RootObject::LogicalOrOp),
        &typeid (RootObject::TypeEqualsOp),
        &typeid (RootObject::TypeNotEqualsOp),
        &typeid (RootObject::OperatorChain),
    };

    for (auto* k : kinds)
        if (*k == t)
            return true;

    return false;
}

// Whether visit answers true for every node of the tree (walked to depth 64;
// a deeper tree answers false).
template <typename Visit>
bool allNodes (RootObject::Statement& node, int depth, const Visit& visit) noexcept
{
    // A deep tree is taken as one that may (the walk stays bounded).
    if (depth > 64 || ! visit (node))
        return false;

    // An if or a conditional may lack a branch in the middle of its three
    // children; every other kind ends its children at the first null.
    const auto& t = typeid (node);
    const bool threeChildren = t == typeid (RootObject::IfStatement) || t == typeid (RootObject::ConditionalOp);

    for (int i = 0;; ++i)
    {
        auto* child = node.getChildStatement (i);

        if (child == nullptr)
        {
            if (threeChildren && i < 3)
                continue;

            return true;
        }

        if (! allNodes (*child, depth + 1, visit))
            return false;
    }
}

bool check (RootObject::Statement& node, int depth) noexcept
{
    return allNodes (node, depth, [] (RootObject::Statement& n) { return isReadOrOperator (typeid (n)); });
}

} // namespace

bool releasesNothing (VantorJavascriptEngine::RootObject::Statement& node) noexcept
{
    return check (node, 0);
}

bool releasesNothing (VantorJavascriptEngine::RootObject::Statement& node,
                      bool (*alsoReadOnly) (const VantorJavascriptEngine::RootObject::Statement&, const void* context),
                      const void* context) noexcept
{
    return allNodes (node, 0, [alsoReadOnly, context] (RootObject::Statement& n)
    {
        return isReadOrOperator (typeid (n)) || alsoReadOnly (n, context);
    });
}

bool readsNamesOf (VantorJavascriptEngine::RootObject::Statement& node, const std::vector<juce::Identifier>& names) noexcept
{
    return ! allNodes (node, 0, [&names] (RootObject::Statement& n)
    {
        const auto& type = typeid (n);

        // A parameter node reads a frame at its index: it serves only where
        // that place holds its name (a function written inside another, an
        // arrow one, is read while the outer one's parameters are bound).
        if (type == typeid (RootObject::ParameterName))
        {
            const auto& p = static_cast<RootObject::ParameterName&> (n);
            const auto place = (size_t) p.frameIndex + 1;
            return p.frameIndex >= 0 && place < names.size() && names[place] == p.name;
        }

        if (type != typeid (RootObject::UnqualifiedName))
            return true;

        const auto& name = static_cast<RootObject::UnqualifiedName&> (n).name;
        return std::find (names.begin(), names.end(), name) == names.end();
    });
}

} // namespace vantor::ReleaseCheck

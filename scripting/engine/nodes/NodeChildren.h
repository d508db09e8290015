#pragma once

// Child replacement for nodes whose children sit in expression slots.
//
// Threads: used on the thread that owns the tree while nothing runs it.

#include "scripting/engine/nodes/Statement.h"

#include <initializer_list>
#include <vector>

namespace vantor::NodeChildren
{

using Statement = VantorJavascriptEngine::RootObject::Statement;
using Expression = VantorJavascriptEngine::RootObject::Expression;

// When slot holds oldChild and newChild is an expression: moves newChild into
// the slot, destroys oldChild and answers true. Otherwise answers false and
// leaves newChild with the caller.
inline bool replace (Expression::Ptr& slot, Statement::Ptr& newChild, Statement* oldChild)
{
    if (oldChild == nullptr || slot.get() != oldChild)
        return false;

    auto* e = dynamic_cast<Expression*> (newChild.get());

    if (e == nullptr)
        return false;

    newChild.release();
    slot.reset (e);
    return true;
}

// The same over a list of slots: the first slot that holds oldChild.
inline bool replace (std::vector<Expression::Ptr>& slots, Statement::Ptr& newChild, Statement* oldChild)
{
    for (auto& slot : slots)
        if (slot.get() == oldChild)
            return replace (slot, newChild, oldChild);

    return false;
}

// The child at index, or null.
inline Statement* at (const std::vector<Expression::Ptr>& slots, int index)
{
    return juce::isPositiveAndBelow (index, (int) slots.size()) ? slots[(size_t) index].get() : nullptr;
}

// The child at index among fixed children, or null.
inline Statement* at (std::initializer_list<Statement*> children, int index)
{
    return juce::isPositiveAndBelow (index, (int) children.size()) ? children.begin()[index] : nullptr;
}

} // namespace vantor::NodeChildren

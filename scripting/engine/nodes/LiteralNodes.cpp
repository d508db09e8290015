/*
 * Evaluates literals into script values. A single literal reads its number once at construction
 * and afterwards answers getNumber and getInteger from that copy. For object literals addMember
 * sorts the names into slots, and getResult fills one value per slot before it makes the object,
 * so all members must be added before the first evaluation. Object and array literals evaluate
 * their child expressions in the scope they are given.
 */
#include "scripting/engine/nodes/LiteralNodes.h"

#include "scripting/engine/nodes/NodeChildren.h"
#include "scripting/engine/nodes/ScriptValues.h"

namespace vantor
{

using RootObject = VantorJavascriptEngine::RootObject;

//==============================================================================
RootObject::LiteralValue::LiteralValue (const CodeLocation& l, const juce::var& v) noexcept
    : Expression (l), value (v)
{
    isNumber = ScriptValues::readNumber (value, number);
}

// True means n holds the number and result is untouched; false means result holds the value
// itself, so a caller reads just one of the two.
bool RootObject::LiteralValue::getNumber (const Scope&, ScriptValues::Number& n, std::optional<juce::var>& result) const
{
    if (isNumber)
    {
        n = number;
        return true;
    }

    result.emplace (value);
    return false;
}

bool RootObject::LiteralValue::getInteger (const Scope&, juce::int64& i) const
{
    if (! mayGiveInteger())
        return false;

    i = number.integer;
    return true;
}

// A number of any other kind, such as a double, is refused here, and getInteger then leaves i
// unchanged.
bool RootObject::LiteralValue::mayGiveInteger() const
{
    return isNumber && (number.kind == ScriptValues::Number::int32Kind || number.kind == ScriptValues::Number::int64Kind);
}

void RootObject::ObjectDeclaration::addMember (const juce::Identifier& name, Expression::Ptr initialiser)
{
    // Identifiers of equal text share one pooled string, so its address stands for the name and no
    // text is compared. Invalid names share the null key and so one slot.
    const void* key = name.isValid() ? name.getCharPointer().getAddress() : nullptr;
    // For { a: 1, b: 2, a: 3 } the names become a, b and the slots 0, 1, 0.
    const auto [it, added] = slotOfName.try_emplace (key, memberNames.size());

    if (added)
        memberNames.add (name);

    memberSlots.push_back (it->second);
    memberInitialisers.push_back (std::move (initialiser));
}

juce::var RootObject::ObjectDeclaration::getResult (const Scope& scope) const
{
    std::vector<juce::var> values ((size_t) memberNames.size());

    // An initialiser runs even when a later duplicate replaces its value, as it may have effects;
    // with slots 0, 1, 0 the third value overwrites the first.
    for (size_t i = 0; i < memberInitialisers.size(); ++i)
        values[(size_t) memberSlots[i]] = memberInitialisers[i]->getResult (scope);

    juce::DynamicObject::Ptr object (new juce::DynamicObject());
    ScriptValues::appendDistinctProperties (object->getProperties(), memberNames, values);
    return object.get();
}

RootObject::Statement* RootObject::ObjectDeclaration::getChildStatement (int index)
{
    return NodeChildren::at (memberInitialisers, index);
}

bool RootObject::ObjectDeclaration::replaceChildStatement (Statement::Ptr& newChild, Statement* oldChild)
{
    return NodeChildren::replace (memberInitialisers, newChild, oldChild);
}

//==============================================================================
juce::var RootObject::ArrayDeclaration::getResult (const Scope& scope) const
{
    juce::Array<juce::var> elements;

    try
    {
        // Room is made before any element is evaluated, so a refused size is reported at this
        // literal before an element has had effects.
        ScriptValues::reserveElements (elements, (juce::int64) elementExpressions.size());
    }
    catch (const juce::String& message)
    {
        location.raiseError (message);
    }

    for (const auto& e : elementExpressions)
        elements.add (e->getResult (scope));

    return juce::var (std::move (elements));
}

RootObject::Statement* RootObject::ArrayDeclaration::getChildStatement (int index)
{
    return NodeChildren::at (elementExpressions, index);
}

bool RootObject::ArrayDeclaration::replaceChildStatement (Statement::Ptr& newChild, Statement* oldChild)
{
    return NodeChildren::replace (elementExpressions, newChild, oldChild);
}

//==============================================================================
RootObject::Statement* RootObject::ExpressionList::getChildStatement (int index)
{
    return NodeChildren::at (items, index);
}

} // namespace vantor

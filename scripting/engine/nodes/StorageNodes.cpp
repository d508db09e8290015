/*
 * Reads and writes script variables, with separate node classes for the different kinds of
 * storage. Unqualified names are searched from the current scope outwards, constants are reached
 * by table index, registers and callback parameters through a slot address given at construction,
 * globals and callback locals by name in their own lists. A declaring statement evaluates its
 * initialiser first and then stores the result where the reference nodes read it. The number paths
 * read or overwrite a stored value in place and fall back to the juce::var path when that fails.
 */
#include "scripting/engine/nodes/StorageNodes.h"

#include "scripting/engine/nodes/NodeChildren.h"
#include "scripting/engine/nodes/ScriptValues.h"
#include "scripting/engine/VantorSpecialData.h"

namespace vantor
{

using RootObject = VantorJavascriptEngine::RootObject;

namespace
{

// The pointer is not counted: the root's special data keeps the object. It is null without a root
// or without globals, which a read turns into an empty value and a write into an error.
juce::DynamicObject* getGlobals (const RootObject::Scope& scope) noexcept
{
    return scope.root != nullptr ? scope.root->getSpecialData().globals.get() : nullptr;
}

} // namespace

//==============================================================================
RootObject::UnqualifiedName::UnqualifiedName (const CodeLocation& l, const juce::Identifier& n, bool createOnRoot,
                                              int boundIndex) noexcept
    : Expression (l), name (n), mayCreateOnRoot (createOnRoot), finder (boundIndex)
{
}

// Walks the list from its start, so the first entry of that name wins, and notes its index in
// lastIndex; a miss leaves the noted index as it was.
juce::var* NamedSlotFinder::search (const juce::NamedValueSet& properties, const juce::Identifier& name) const noexcept
{
    auto* first = properties.begin();
    const auto numProperties = (int) (properties.end() - first);

    for (int i = 0; i < numProperties; ++i)
    {
        if (first[i].name == name)
        {
            lastIndex.store (i, std::memory_order_relaxed);
            return const_cast<juce::var*> (&first[i].value);
        }
    }

    return nullptr;
}

// Stops at the first level that holds the name, whatever its value. rootSearched is set once the
// root's own list has been searched without a hit, so after a null answer assign knows whether the
// root still has to be tried.
juce::var* RootObject::UnqualifiedName::find (const Scope& scope, bool& rootSearched) const noexcept
{
    for (auto* s = &scope; s != nullptr; s = s->parent)
    {
        if (s->scope != nullptr)
        {
            if (auto* v = finder.find (s->scope->getProperties(), name))
                return v;

            rootSearched = rootSearched || s->scope == scope.root;
        }
    }

    return nullptr;
}

juce::var* RootObject::UnqualifiedName::findOutwards (const Scope& scope) const noexcept
{
    for (auto* s = scope.parent; s != nullptr; s = s->parent)
        if (s->scope != nullptr)
            if (auto* v = finder.find (s->scope->getProperties(), name))
                return v;

    return nullptr;
}

// An undefined variable is treated like a missing one: both read as undefined unless the name is
// "this", which then gives the root's this object. A stored "this" with a defined value comes
// first.
juce::var RootObject::UnqualifiedName::getResult (const Scope& scope) const
{
    if (auto* v = find (scope); v != nullptr && ! ScriptValues::isUndefined (*v))
        return *v;

    if (scope.root != nullptr)
    {
        static const juce::Identifier thisName ("this");

        if (name == thisName)
            return scope.root->getThisObject();
    }

    return juce::var::undefined();
}

bool RootObject::UnqualifiedName::getNumber (const Scope& scope, ScriptValues::Number& n, std::optional<juce::var>& value) const
{
    // readNumber accepts undefined too, hence the test of the kind: an undefined hit must still
    // get its chance to be "this".
    if (auto* v = find (scope); v != nullptr && ScriptValues::readNumber (*v, n) && n.kind != ScriptValues::Number::undefinedKind)
        return true;

    // Any other value, and an undefined one, which takes getResult's way
    // ("this"): read again, which changes nothing.
    value.emplace (getResult (scope));
    // This can answer true with value set as well, for instance for undefined, so a caller must
    // not take true to mean that value is empty.
    return ScriptValues::readNumber (*value, n);
}

// Undefined gives null because getResult may then answer with the this object, which is not the
// stored value.
const juce::var* RootObject::UnqualifiedName::findStoredValue (const Scope& scope) const
{
    auto* v = find (scope);
    return v != nullptr && ! ScriptValues::isUndefined (*v) ? v : nullptr;
}

bool RootObject::UnqualifiedName::getInteger (const Scope& scope, juce::int64& i) const
{
    const auto* v = find (scope);
    return v != nullptr && ScriptValues::readInteger (*v, i);
}

void RootObject::UnqualifiedName::assignNumber (const Scope& scope, const ScriptValues::Number& n) const
{
    // When the number cannot be written in place, assign repeats the search and also deals with a
    // name that was not found.
    if (auto* v = find (scope))
        if (ScriptValues::storeNumber (*v, n))
            return;

    assign (scope, ScriptValues::toVar (n));
}

// Tries the scope chain, then the root's list if the chain did not include it, then creation on
// the root where the node allows it, and otherwise raises an error. With an x in the current scope
// and another on the root, the nearer one is written.
void RootObject::UnqualifiedName::assign (const Scope& scope, const juce::var& newValue) const
{
    // Each list is searched once: a name that a script declares on the root
    // costs one search of the root's list besides the one JUCE's store makes.
    bool rootSearched = false;

    if (auto* v = find (scope, rootSearched))
    {
        ScriptValues::assign (*v, newValue);
        return;
    }

    if (scope.root != nullptr)
    {
        if (auto* v = rootSearched ? nullptr : finder.find (scope.root->getProperties(), name))
        {
            ScriptValues::assign (*v, newValue);
            return;
        }

        if (mayCreateOnRoot)
        {
            ScriptValues::addProperty (*scope.root, name, newValue);
            return;
        }
    }

    location.raiseError ("Unqualified assignments are not supported anymore. Use `var` or `const var` or `reg` for definitions");
}

//==============================================================================
RootObject::ParameterName::ParameterName (const CodeLocation& l, const juce::Identifier& n, int callSlot) noexcept
    : UnqualifiedName (l, n, false, callSlot), frameIndex (callSlot - 1)
{
}

// The frame starts at the first parameter, so call slot 1 is frame[0] and slot 3 is frame[2].
// Without a frame the parameter is looked up by name like other variables.
juce::var RootObject::ParameterName::getResult (const Scope& scope) const
{
    if (scope.frame == nullptr)
        return UnqualifiedName::getResult (scope);

    // A parameter is never "this": an undefined value reads as undefined.
    const auto& v = scope.frame[frameIndex];
    return ScriptValues::isUndefined (v) ? juce::var::undefined() : v;
}

// On a frame a number is read from the caller's array without a copy. Undefined takes the way
// through getResult, so value is then set besides n.
bool RootObject::ParameterName::getNumber (const Scope& scope, ScriptValues::Number& n, std::optional<juce::var>& value) const
{
    if (scope.frame == nullptr)
        return UnqualifiedName::getNumber (scope, n, value);

    const auto& v = scope.frame[frameIndex];

    if (ScriptValues::readNumber (v, n) && n.kind != ScriptValues::Number::undefinedKind)
        return true;

    value.emplace (getResult (scope));
    return ScriptValues::readNumber (*value, n);
}

const juce::var* RootObject::ParameterName::findStoredValue (const Scope& scope) const
{
    if (scope.frame == nullptr)
        return UnqualifiedName::findStoredValue (scope);

    const auto* v = scope.frame + frameIndex;
    return ScriptValues::isUndefined (*v) ? nullptr : v;
}

bool RootObject::ParameterName::getInteger (const Scope& scope, juce::int64& i) const
{
    if (scope.frame == nullptr)
        return UnqualifiedName::getInteger (scope, i);

    return ScriptValues::readInteger (scope.frame[frameIndex], i);
}

//==============================================================================
RootObject::VarStatement::VarStatement (const CodeLocation& l, const juce::Identifier& n, Expression::Ptr init) noexcept
    : Expression (l), name (n), initialiser (std::move (init))
{
}

RootObject::Statement::ResultCode RootObject::VarStatement::perform (const Scope& scope, juce::var*) const
{
    // Evaluated before the store, so an initialiser that reads its own name sees the earlier
    // value: with x at 4, var x = x + 1 stores 5.
    auto value = initialiser->getResult (scope);

    // On a level without a scope object the value is dropped, though the initialiser has run.
    if (scope.scope != nullptr)
        ScriptValues::setProperty (*scope.scope, name, value);

    return Normal;
}

RootObject::Statement* RootObject::VarStatement::getChildStatement (int index)
{
    return index == 0 ? initialiser.get() : nullptr;
}

bool RootObject::VarStatement::replaceChildStatement (Statement::Ptr& newChild, Statement* oldChild)
{
    return NodeChildren::replace (initialiser, newChild, oldChild);
}

//==============================================================================
RootObject::ConstReference::ConstReference (const CodeLocation& l, JavascriptNamespace* n, int constIndex) noexcept
    : Expression (l), ns (n), index (constIndex)
{
}

// A null namespace and an index outside the table both read as an empty value, without an error.
juce::var RootObject::ConstReference::getResult (const Scope&) const
{
    if (auto* n = ns.get())
        if (juce::isPositiveAndBelow (index, n->constTable.size()))
            return *n->constTable.getVarPointerAt (index);

    return {};
}

const juce::var* RootObject::ConstReference::findStoredValue (const Scope&) const
{
    if (auto* n = ns.get())
        return n->constTable.getVarPointerAt (index);

    return nullptr;
}

bool RootObject::ConstReference::isConstant() const
{
    if (auto* n = ns.get())
    {
        const auto value = juce::isPositiveAndBelow (index, n->constTable.size()) ? *n->constTable.getVarPointerAt (index) : juce::var();
        // An array or object can change its contents while the constant still refers to it, so
        // reading it does not count as constant.
        return ! value.isArray() && ! value.isObject();
    }

    return false;
}

void RootObject::ConstReference::assign (const Scope&, const juce::var&) const
{
    location.raiseError ("Can't assign to this expression!");
}

juce::Identifier RootObject::ConstReference::getVariableName() const
{
    if (auto* n = ns.get())
        if (juce::isPositiveAndBelow (index, n->constTable.size()))
            return n->constTable.getName (index);

    return {};
}

//==============================================================================
RootObject::ConstVarStatement::ConstVarStatement (const CodeLocation& l, JavascriptNamespace* n, const juce::Identifier& constName,
                                                  Expression::Ptr init, int positionInTable) noexcept
    : Statement (l), ns (n), name (constName), initialiser (std::move (init)), position (positionInTable)
{
}

RootObject::Statement::ResultCode RootObject::ConstVarStatement::perform (const Scope& scope, juce::var*) const
{
    auto value = initialiser->getResult (scope);
    auto& table = ns->constTable;

    // The position counts only while the entry there bears the name: position 2 in a table of two
    // entries fails the range test, and the value is stored by name instead. Overwriting in place
    // keeps the entry's index, which ConstReference nodes read by.
    if (juce::isPositiveAndBelow (position, table.size()) && table.begin()[position].name == name)
        ScriptValues::assign (*table.getVarPointerAt (position), value);
    else
        ScriptValues::setProperty (table, name, value);

    return Normal;
}

RootObject::Statement* RootObject::ConstVarStatement::getChildStatement (int index)
{
    return index == 0 ? initialiser.get() : nullptr;
}

bool RootObject::ConstVarStatement::replaceChildStatement (Statement::Ptr& newChild, Statement* oldChild)
{
    return NodeChildren::replace (initialiser, newChild, oldChild);
}

//==============================================================================
RootObject::RegisterName::RegisterName (const CodeLocation& l, const juce::Identifier& n, juce::var* slot) noexcept
    : Expression (l), name (n), data (slot)
{
}

// data is dereferenced without a check, so the slot must exist before the node runs and outlive
// it.
juce::var RootObject::RegisterName::getResult (const Scope&) const
{
    return *data;
}

void RootObject::RegisterName::assign (const Scope&, const juce::var& newValue) const
{
    ScriptValues::assign (*data, newValue);
}

void RootObject::RegisterName::assignNumber (const Scope& scope, const ScriptValues::Number& n) const
{
    if (! ScriptValues::storeNumber (*data, n))
        assign (scope, ScriptValues::toVar (n));
}

//==============================================================================
RootObject::RegisterVarStatement::RegisterVarStatement (const CodeLocation& l, RegisterSlots* bank, const juce::Identifier& n,
                                                        Expression::Ptr init) noexcept
    : Statement (l), registerBank (bank), name (n), initialiser (std::move (init))
{
}

RootObject::Statement::ResultCode RootObject::RegisterVarStatement::perform (const Scope& scope, juce::var*) const
{
    // The initialiser is inside the try as well, so a message text thrown during its evaluation
    // also gets this statement's location.
    try
    {
        registerBank->setRegister (name, initialiser->getResult (scope));
    }
    catch (const juce::String& message)
    {
        location.raiseError (message);
    }

    return Normal;
}

RootObject::Statement* RootObject::RegisterVarStatement::getChildStatement (int index)
{
    return index == 0 ? initialiser.get() : nullptr;
}

//==============================================================================
RootObject::GlobalReference::GlobalReference (const CodeLocation& l, const juce::Identifier& n) noexcept
    : Expression (l), name (n)
{
}

// The name is looked up at every read, so a global created after the tree was built is found; a
// missing one reads as empty.
juce::var RootObject::GlobalReference::getResult (const Scope& scope) const
{
    if (auto* globals = getGlobals (scope))
        if (auto* v = globals->getProperties().getVarPointer (name))
            return *v;

    return {};
}

void RootObject::GlobalReference::assign (const Scope& scope, const juce::var& newValue) const
{
    auto* globals = getGlobals (scope);

    if (globals == nullptr)
        location.raiseError ("Global storage is not available");

    ScriptValues::setProperty (*globals, name, newValue);
}

//==============================================================================
RootObject::GlobalVarStatement::GlobalVarStatement (const CodeLocation& l, const juce::Identifier& n, Expression::Ptr init) noexcept
    : Statement (l), name (n), initialiser (std::move (init))
{
}

RootObject::Statement::ResultCode RootObject::GlobalVarStatement::perform (const Scope& scope, juce::var*) const
{
    // Runs before the storage test, so its side effects take place even when the statement then
    // raises the error.
    auto value = initialiser->getResult (scope);
    auto* globals = getGlobals (scope);

    if (globals == nullptr)
        location.raiseError ("Global storage is not available");

    ScriptValues::setProperty (*globals, name, value);
    return Normal;
}

RootObject::Statement* RootObject::GlobalVarStatement::getChildStatement (int index)
{
    return index == 0 ? initialiser.get() : nullptr;
}

//==============================================================================
RootObject::CallbackLocalReference::CallbackLocalReference (const CodeLocation& l, Callback* c, const juce::Identifier& n) noexcept
    : Expression (l), callback (c), name (n)
{
}

juce::var RootObject::CallbackLocalReference::getResult (const Scope&) const
{
    if (auto* v = finder.find (callback->localProperties, name))
        return *v;

    return {};
}

bool RootObject::CallbackLocalReference::getNumber (const Scope&, ScriptValues::Number& n, std::optional<juce::var>& value) const
{
    if (auto* v = finder.find (callback->localProperties, name))
    {
        if (ScriptValues::readNumber (*v, n))
            return true;

        value.emplace (*v);
        return false;
    }

    // A missing local is an empty result, as in getResult: n alone carries it and value is left
    // untouched.
    n = {};
    return true;
}

const juce::var* RootObject::CallbackLocalReference::findStoredValue (const Scope&) const
{
    return finder.find (callback->localProperties, name);
}

bool RootObject::CallbackLocalReference::getInteger (const Scope&, juce::int64& i) const
{
    const auto* v = finder.find (callback->localProperties, name);
    return v != nullptr && ScriptValues::readInteger (*v, i);
}

// Null while the local is not in the list; assign then adds it by name.
juce::var* RootObject::CallbackLocalReference::findAssignedValue (const Scope&) const
{
    return finder.find (callback->localProperties, name);
}

void RootObject::CallbackLocalReference::assignNumber (const Scope& scope, const ScriptValues::Number& n) const
{
    if (auto* v = finder.find (callback->localProperties, name))
        if (ScriptValues::storeNumber (*v, n))
            return;

    assign (scope, ScriptValues::toVar (n));
}

void RootObject::CallbackLocalReference::assign (const Scope&, const juce::var& newValue) const
{
    if (auto* v = finder.find (callback->localProperties, name))
        ScriptValues::assign (*v, newValue);
    else
        ScriptValues::setProperty (callback->localProperties, name, newValue);
}

//==============================================================================
RootObject::CallbackLocalStatement::CallbackLocalStatement (const CodeLocation& l, Callback* c, const juce::Identifier& n,
                                                            Expression::Ptr init) noexcept
    : Statement (l), callback (c), name (n), initialiser (std::move (init))
{
}

RootObject::Statement::ResultCode RootObject::CallbackLocalStatement::perform (const Scope& scope, juce::var*) const
{
    ScriptValues::Number n;
    std::optional<juce::var> value;

    // value must be unset here, since getNumber may answer true and fill it as well; it is then
    // stored as it stands. For a local set to 3, a run that finds no slot turns 3 into a juce::var
    // and adds it; a run that finds a number there overwrites it in place.
    if (initialiser->getNumber (scope, n, value) && ! value.has_value())
    {
        // Searched after the evaluation, because an initialiser that adds locals can move the
        // list's entries.
        if (auto* v = finder.find (callback->localProperties, name); v != nullptr && ScriptValues::storeNumber (*v, n))
            return Normal;

        value.emplace (ScriptValues::toVar (n));
    }

    // value is set on every way to this line: by a false answer, by a true one that filled it, or
    // just above.
    ScriptValues::setProperty (callback->localProperties, name, *value);
    return Normal;
}

RootObject::Statement* RootObject::CallbackLocalStatement::getChildStatement (int index)
{
    return index == 0 ? initialiser.get() : nullptr;
}

//==============================================================================
RootObject::CallbackParameterReference::CallbackParameterReference (const CodeLocation& l, juce::var* slot) noexcept
    : Expression (l), data (slot)
{
}

// Gives what the slot holds at the time of the read, so the slot's owner can change the value
// between runs of the same tree but must keep the slot alive.
juce::var RootObject::CallbackParameterReference::getResult (const Scope&) const
{
    return *data;
}

bool RootObject::CallbackParameterReference::getNumber (const Scope&, ScriptValues::Number& n, std::optional<juce::var>& value) const
{
    if (ScriptValues::readNumber (*data, n))
        return true;

    value.emplace (*data);
    return false;
}

bool RootObject::CallbackParameterReference::getInteger (const Scope&, juce::int64& i) const
{
    return ScriptValues::readInteger (*data, i);
}

// Reads the slot in place; a register that holds a string, say, answers false and is left to the
// general read.
bool RootObject::RegisterName::getInteger (const Scope&, juce::int64& i) const
{
    return ScriptValues::readInteger (*data, i);
}

} // namespace vantor

#pragma once

// Variable storage nodes: for each kind of storage the parser binds a name
// to, the declaration that stores a value and the reference that reads and
// writes it.
//
//   storage             declaration              reference                   value lives in
//   scope variable      VarStatement             UnqualifiedName             the scope object of a level, searched outwards
//   namespace constant  ConstVarStatement        ConstReference              a namespace's constTable
//   register            RegisterVarStatement     RegisterName                a slot of a namespace's registerBank
//   global              GlobalVarStatement       GlobalReference             the globals object every script shares
//   callback local      CallbackLocalStatement   CallbackLocalReference      a callback's local values
//   callback parameter  (none)                   CallbackParameterReference  a callback's parameter slot
//
// Every declaration owns its initialiser (child 0); VarStatement and
// ConstVarStatement can replace it. References own nothing but their name;
// RegisterName and CallbackParameterReference point at their slot, whose
// address stays put for the owner's life, ConstReference holds its namespace
// by weak reference, the callback nodes and the two namespace declarations
// hold their storage by plain pointer (the storage outlives the tree).
//
// Errors: assigning to an undeclared name without mayCreateOnRoot raises
// "Unqualified assignments are not supported anymore. Use `var` or
// `const var` or `reg` for definitions", to a constant "Can't assign to this
// expression!", to a callback parameter "Cannot assign to this expression!";
// each changes nothing. A register declaration turns a text thrown below it
// into a located error at its own location; the others let errors pass. A
// global needs the root's globals object: without one a read gives void and
// a write raises "Global storage is not available".
//
// Threads: the nodes take no locks; the storage they reach is plain and
// belongs to the thread that runs the script, except the globals object,
// which every script engine of the instrument shares: the nodes do not
// synchronise its use by engines that run on different threads. Reads and
// writes of registers, callback parameters, existing callback locals and
// existing variables do not allocate. "this" falls back to the root's
// per-thread this-object.

#include "scripting/engine/JavascriptNamespace.h"

#include <atomic>

namespace vantor
{

// Finds a name's value in a property list by the index where it was last
// found, and only when the name is not there by a scan: a name that stays at
// its place costs one comparison. The index is only a hint, checked by every
// thread that runs the node before use. It starts at the index the name was
// bound to when the script was read (a function's parameter: its place in
// the call's scope object), or -1.
class NamedSlotFinder
{
public:
    explicit NamedSlotFinder (int boundIndex = -1) noexcept : lastIndex (boundIndex) {}

    juce::var* find (const juce::NamedValueSet& properties, const juce::Identifier& name) const noexcept
    {
        auto* first = properties.begin();
        const auto numProperties = (int) (properties.end() - first);
        const auto hint = lastIndex.load (std::memory_order_relaxed);

        if (juce::isPositiveAndBelow (hint, numProperties) && first[hint].name == name)
            return const_cast<juce::var*> (&first[hint].value);

        return search (properties, name);
    }

private:
    juce::var* search (const juce::NamedValueSet& properties, const juce::Identifier& name) const noexcept;

    mutable std::atomic<int> lastIndex { -1 };
};

// A scope variable by name. A name of a function's own parameter in its
// body is bound to the parameter's place in the call's scope object
// (boundIndex, FunctionObject::getCallSlot): read there after one
// comparison of the name, and looked up as any other name where the level
// holds its names otherwise (a scope object an array method keeps for its
// calls, a var statement that came first).
struct VantorJavascriptEngine::RootObject::UnqualifiedName : public Expression
{
    UnqualifiedName (const CodeLocation& l, const juce::Identifier& n, bool createOnRoot, int boundIndex = -1) noexcept;

    // The innermost level's value (undefined when no level holds the name;
    // for "this" then the calling thread's this-object).
    juce::var getResult (const Scope& scope) const override;

    // Replaces the value at the innermost level that holds the name, else on
    // the root; creates it on the root only with mayCreateOnRoot.
    void assign (const Scope& scope, const juce::var& newValue) const override;
    void assignNumber (const Scope& scope, const ScriptValues::Number& n) const override;
    bool getNumber (const Scope& scope, ScriptValues::Number& n, std::optional<juce::var>& value) const override;
    bool readsOnly() const override { return true; }

    // The value that holds the name when it is not undefined (an undefined
    // one reads as "this" may answer).
    const juce::var* findStoredValue (const Scope& scope) const override;
    juce::var* findAssignedValue (const Scope& scope) const override { return find (scope); }
    bool getInteger (const Scope& scope, juce::int64& i) const override;
    bool mayGiveInteger() const override { return true; }

    juce::Identifier getVariableName() const override { return name; }

    // The value of the innermost level that holds the name, or null; the
    // second form tells whether one of the levels searched was the root.
    juce::var* find (const Scope& scope) const noexcept
    {
        // Most names are found at the innermost level, where they were last.
        if (scope.scope != nullptr)
            if (auto* v = finder.find (scope.scope->getProperties(), name))
                return v;

        return findOutwards (scope);
    }

    juce::var* find (const Scope& scope, bool& rootSearched) const noexcept;

    const juce::Identifier name;
    const bool mayCreateOnRoot;

private:
    // find from the level outside the innermost one outwards.
    juce::var* findOutwards (const Scope& scope) const noexcept;

    const NamedSlotFinder finder;
};

// A name of a function's own parameter in its body, where the parser would
// make an UnqualifiedName bound to the parameter's place. A call run on a
// frame (Scope::frame, FunctionObject: a body that cannot see its scope
// object) holds the parameters' values there: each read takes the value at
// the parameter's index, as UnqualifiedName reads it in the call's scope
// object (undefined when the call passed fewer arguments). On every other
// level it is an UnqualifiedName. A body run on a frame stores nothing, so
// assignments keep UnqualifiedName's way.
struct VantorJavascriptEngine::RootObject::ParameterName final : public UnqualifiedName
{
    // callSlot: the parameter's place in the call's scope object (1 the
    // first, FunctionObject::getCallSlot).
    ParameterName (const CodeLocation& l, const juce::Identifier& n, int callSlot) noexcept;

    juce::var getResult (const Scope& scope) const override;
    bool getNumber (const Scope& scope, ScriptValues::Number& n, std::optional<juce::var>& value) const override;
    const juce::var* findStoredValue (const Scope& scope) const override;
    bool getInteger (const Scope& scope, juce::int64& i) const override;

    // The parameter's index in a frame (0 the first).
    const int frameIndex;
};

// "var name = initialiser": sets the property of the current level's object.
struct VantorJavascriptEngine::RootObject::VarStatement : public Expression
{
    VarStatement (const CodeLocation& l, const juce::Identifier& n, Expression::Ptr init) noexcept;

    ResultCode perform (const Scope& scope, juce::var* returnedValue) const override;
    Statement* getChildStatement (int index) override;
    bool replaceChildStatement (Statement::Ptr& newChild, Statement* oldChild) override;

    const juce::Identifier name;
    Expression::Ptr initialiser;
};

// A constant of a namespace, bound to its index in the constTable.
struct VantorJavascriptEngine::RootObject::ConstReference : public Expression
{
    ConstReference (const CodeLocation& l, JavascriptNamespace* ns, int constIndex) noexcept;

    // The value at the index; void outside the table or once the namespace
    // is gone.
    juce::var getResult (const Scope& scope) const override;

    // While the namespace lives and the value is neither array nor object.
    bool isConstant() const override;
    bool readsOnly() const override { return true; }
    const juce::var* findStoredValue (const Scope& scope) const override;
    bool mayGiveInteger() const override { return true; }

    void assign (const Scope& scope, const juce::var& newValue) const override;

    // The name at the index (empty outside the table).
    juce::Identifier getVariableName() const override;

    const juce::WeakReference<JavascriptNamespace> ns;
    const int index;
};

// "const var name = initialiser": stores the value under the name in the
// namespace's constTable (replacing an existing entry in place). The parser
// tells the entry's position, where the name is found without a search.
struct VantorJavascriptEngine::RootObject::ConstVarStatement : public Statement
{
    ConstVarStatement (const CodeLocation& l, JavascriptNamespace* ns, const juce::Identifier& n, Expression::Ptr init,
                       int position = -1) noexcept;

    ResultCode perform (const Scope& scope, juce::var* returnedValue) const override;
    Statement* getChildStatement (int index) override;
    bool replaceChildStatement (Statement::Ptr& newChild, Statement* oldChild) override;

    JavascriptNamespace* const ns;
    const juce::Identifier name;
    Expression::Ptr initialiser;

private:
    const int position;
};

// A register slot.
struct VantorJavascriptEngine::RootObject::RegisterName : public Expression
{
    RegisterName (const CodeLocation& l, const juce::Identifier& n, juce::var* slot) noexcept;

    juce::var getResult (const Scope& scope) const override;
    void assign (const Scope& scope, const juce::var& newValue) const override;
    void assignNumber (const Scope& scope, const ScriptValues::Number& n) const override;
    bool readsOnly() const override { return true; }
    const juce::var* findStoredValue (const Scope&) const override { return data; }
    juce::var* findAssignedValue (const Scope&) const override { return data; }
    bool getInteger (const Scope& scope, juce::int64& i) const override;
    bool mayGiveInteger() const override { return true; }
    juce::Identifier getVariableName() const override { return name; }

    const juce::Identifier name;
    juce::var* const data;
};

// "reg name = initialiser": hands name and value to the register bank.
struct VantorJavascriptEngine::RootObject::RegisterVarStatement : public Statement
{
    RegisterVarStatement (const CodeLocation& l, RegisterSlots* bank, const juce::Identifier& n, Expression::Ptr init) noexcept;

    ResultCode perform (const Scope& scope, juce::var* returnedValue) const override;
    Statement* getChildStatement (int index) override;

    RegisterSlots* const registerBank;
    const juce::Identifier name;
    Expression::Ptr initialiser;
};

// A property of the globals object.
struct VantorJavascriptEngine::RootObject::GlobalReference : public Expression
{
    GlobalReference (const CodeLocation& l, const juce::Identifier& n) noexcept;

    juce::var getResult (const Scope& scope) const override;
    bool readsOnly() const override { return true; }
    void assign (const Scope& scope, const juce::var& newValue) const override;
    juce::Identifier getVariableName() const override { return name; }

    const juce::Identifier name;
};

// "global name = initialiser".
struct VantorJavascriptEngine::RootObject::GlobalVarStatement : public Statement
{
    GlobalVarStatement (const CodeLocation& l, const juce::Identifier& n, Expression::Ptr init) noexcept;

    ResultCode perform (const Scope& scope, juce::var* returnedValue) const override;
    Statement* getChildStatement (int index) override;

    const juce::Identifier name;
    Expression::Ptr initialiser;
};

// A local value of a callback (void while absent).
struct VantorJavascriptEngine::RootObject::CallbackLocalReference : public Expression
{
    CallbackLocalReference (const CodeLocation& l, Callback* c, const juce::Identifier& n) noexcept;

    juce::var getResult (const Scope& scope) const override;
    bool getNumber (const Scope& scope, ScriptValues::Number& n, std::optional<juce::var>& value) const override;
    void assign (const Scope& scope, const juce::var& newValue) const override;
    void assignNumber (const Scope& scope, const ScriptValues::Number& n) const override;
    bool readsOnly() const override { return true; }
    const juce::var* findStoredValue (const Scope& scope) const override;
    juce::var* findAssignedValue (const Scope& scope) const override;
    bool getInteger (const Scope& scope, juce::int64& i) const override;
    bool mayGiveInteger() const override { return true; }
    juce::Identifier getVariableName() const override { return name; }

    Callback* const callback;
    const juce::Identifier name;

private:
    const NamedSlotFinder finder;
};

// "local name = initialiser" in a callback.
struct VantorJavascriptEngine::RootObject::CallbackLocalStatement : public Statement
{
    CallbackLocalStatement (const CodeLocation& l, Callback* c, const juce::Identifier& n, Expression::Ptr init) noexcept;

    // A number goes over the local's number in place.
    ResultCode perform (const Scope& scope, juce::var* returnedValue) const override;
    Statement* getChildStatement (int index) override;

    Callback* const callback;
    const juce::Identifier name;
    Expression::Ptr initialiser;

private:
    const NamedSlotFinder finder;
};

// A parameter slot of a callback; read only.
struct VantorJavascriptEngine::RootObject::CallbackParameterReference : public Expression
{
    CallbackParameterReference (const CodeLocation& l, juce::var* slot) noexcept;

    juce::var getResult (const Scope& scope) const override;
    bool getNumber (const Scope& scope, ScriptValues::Number& n, std::optional<juce::var>& value) const override;
    bool readsOnly() const override { return true; }
    const juce::var* findStoredValue (const Scope&) const override { return data; }
    bool getInteger (const Scope& scope, juce::int64& i) const override;
    bool mayGiveInteger() const override { return true; }

    juce::var* const data;
};

} // namespace vantor

#pragma once

// The syntax-tree node model. A compiled script is a tree of nodes built
// once per compilation by the parser; the engine runs the top-level block for
// the initialisation code and each callback's body on the thread that calls
// it. Every node is a Statement and carries the location it was parsed from;
// a node that yields a value is an Expression.
//
// Statement::perform returns a ResultCode: Normal (go on with the next
// statement), ReturnHit (a return ran; its value is in the return slot),
// BreakHit, ContinueHit. Language errors are raised with
// CodeLocation::raiseError at the node that detects them; services that
// nodes call throw message texts (juce::String). A node owns its children and
// destroys them with itself.
//
// Scope: the record passed to every perform, getResult and assign: the
// parent scope (none at the outermost level), the root object, the object
// that holds this level's variables and the current for-in loop. The
// outermost scope of a run has the root object as its scope object; a new
// function scope has the calling scope as parent, the same root, a fresh
// scope object and no current loop; it reads root and object through
// pointers that count nothing (its parent holds the root, the call holds the
// object). A call whose body cannot see its scope object runs on a frame
// instead: a level without an object whose parameters' values are an array
// on the caller's stack (Scope::frame).
//
// Threads: a tree is built on the compiling thread and afterwards only read;
// the nodes take no locks. A Scope lives on the stack of the thread that runs
// the tree.

#include "scripting/engine/nodes/NodeArena.h"
#include "scripting/engine/parser/CodeLocation.h"

#include <new>
#include <optional>

namespace vantor
{

namespace ScriptValues
{
struct Number;
}

// A pointer a scope level reads its root or its object through; it counts
// no reference (the level, or the caller, holds them).
template <typename ObjectType>
class ScopePointer
{
public:
    ScopePointer (ObjectType* o = nullptr) noexcept : object (o) {}

    ObjectType* get() const noexcept { return object; }
    ObjectType* operator->() const noexcept { return object; }
    ObjectType& operator*() const noexcept { return *object; }
    operator ObjectType*() const noexcept { return object; }

private:
    ObjectType* object;
};

struct VantorJavascriptEngine::RootObject::Scope
{
    // A level that holds its root and its object.
    Scope (const Scope* parentScope, RootObject::Ptr rootObject, juce::DynamicObject::Ptr scopeObject) noexcept;

    // The outermost level of a run on the root, which the caller holds
    // while the level lives (the engine its own root): counted no further.
    explicit Scope (RootObject& heldRootObject) noexcept;

    // A level below parentScope with its root and an object that the caller
    // holds while the level lives (a function call's scope object): neither
    // is counted again, so a call costs no reference counting here.
    Scope (const Scope& parentScope, juce::DynamicObject& heldScopeObject) noexcept;

    // A function's level run on a frame: no scope object of its own (names
    // are searched from the parent outwards), its parameters' values in
    // frameValues (see frame).
    Scope (const Scope& parentScope, const juce::var* frameValues) noexcept
        : parent (&parentScope), root (parentScope.root), frame (frameValues)
    {
    }

    // The value of the name in this scope's object or, when it does not hold
    // the name, in the parent's and so on outwards; undefined when no level
    // holds it. Only the stored properties are searched.
    juce::var findSymbolInParentScopes (const juce::Identifier& name) const;

    // The root's property className, when it holds an object: the address of
    // that object's property propertyName, or null.
    juce::var* findRootClassProperty (const juce::Identifier& className, const juce::Identifier& propertyName) const;

    const Scope* parent = nullptr;

private:
    RootObject::Ptr heldRoot;
    juce::DynamicObject::Ptr heldScope;

public:
    ScopePointer<RootObject> root;
    ScopePointer<juce::DynamicObject> scope;

    // A call run on a frame (FunctionObject: a body that cannot see its
    // scope object): the values of the function's parameters, in order,
    // which its ParameterName nodes read; null on every other level.
    const juce::var* frame = nullptr;

    // The innermost for-in loop running in this scope (not owned).
    mutable LoopStatement* currentLoopStatement = nullptr;
};

struct VantorJavascriptEngine::RootObject::Statement
{
    enum ResultCode
    {
        Normal = 0,
        ReturnHit,
        BreakHit,
        ContinueHit
    };

    using Ptr = std::unique_ptr<Statement>;

    explicit Statement (const CodeLocation& l) noexcept : location (l) {}
    virtual ~Statement();

    // A node made while a compilation's arena is open on the thread comes
    // from that arena and goes with its last node (NodeArena.h).
    static void* operator new (std::size_t size) { return NodeArena::allocateNode (size); }
    static void operator delete (void* node) noexcept { NodeArena::releaseNode (node); }

    // A node aligned more strictly than the arena's steps (none is so far)
    // comes from the heap with its own alignment.
    static void* operator new (std::size_t size, std::align_val_t a) { return ::operator new (size, a); }
    static void operator delete (void* node, std::align_val_t a) noexcept { ::operator delete (node, a); }

    // Runs the node; returnedValue is the value slot of the enclosing call
    // (may be null). Does nothing here.
    virtual ResultCode perform (const Scope& scope, juce::var* returnedValue) const;

    // True when the node always yields the same value without side effects.
    virtual bool isConstant() const { return false; }

    // For a return statement, the expression whose value it returns; null
    // for any other node.
    virtual const Expression* getReturnedExpression() const noexcept { return nullptr; }

    // For a block that is a single return statement with a value (a
    // function body such as "{ return a + b; }"): evaluates the value into
    // result as perform would store it in the return slot, with the same
    // errors, and answers true. Answers false and does nothing here.
    virtual bool evaluateSingleReturn (const Scope&, juce::var&) const { return false; }

    // The same with the value read as Expression::getNumber reads it:
    // isNumber tells whether n (true) or value (false) holds it.
    virtual bool evaluateSingleReturnNumber (const Scope&, ScriptValues::Number&, std::optional<juce::var>&, bool&) const
    {
        return false;
    }

    // The index-th direct child node, or null.
    virtual Statement* getChildStatement (int index);

    // When oldChild is a direct child: puts newChild in its place (taking it
    // from the caller), destroys the old one and answers true. Otherwise
    // answers false and leaves newChild with the caller.
    virtual bool replaceChildStatement (Ptr& newChild, Statement* oldChild);

    // Called after a rewrite replaced something below the node (an
    // optimisation pass), once the rewritten children are in place: a node
    // that keeps facts about its children reads them again. Nothing here.
    virtual void childrenChanged() {}

    CodeLocation location;

    JUCE_DECLARE_NON_COPYABLE (Statement)
};

struct VantorJavascriptEngine::RootObject::Expression : public Statement
{
    using Ptr = std::unique_ptr<Expression>;

    explicit Expression (const CodeLocation& l) noexcept : Statement (l) {}

    // Evaluates the expression; undefined here.
    virtual juce::var getResult (const Scope& scope) const;

    // Evaluates the expression once: a numeric or empty result goes to n
    // (answer true; value may or may not hold it too), any other to value
    // (answer false, value set). Numbers need no juce::var on the way. Here
    // through getResult.
    virtual bool getNumber (const Scope& scope, ScriptValues::Number& n, std::optional<juce::var>& value) const;

    // Stores a value through the expression; raises "Cannot assign to this
    // expression!" here.
    virtual void assign (const Scope& scope, const juce::var& newValue) const;

    // assign of the number's value (ScriptValues::toVar); the storage nodes
    // write a number over a number without a juce::var on the way.
    virtual void assignNumber (const Scope& scope, const ScriptValues::Number& n) const;

    // True when evaluating the expression changes no storage (no variable,
    // constant, property list or element is written, created or removed;
    // float buffers that operators change in place aside) and runs no script
    // code: literals, reads of names and slots and the operators on them. A
    // node without children that reads only raises no error either. False
    // here.
    virtual bool readsOnly() const { return false; }

    // The address assign writes to when it is also where a read of the
    // expression finds its value (a variable or a slot that exists); null
    // here and for anything else.
    virtual juce::var* findAssignedValue (const Scope&) const { return nullptr; }

    // The number a number literal stands for (it lives as long as the
    // node); null here and for any other node.
    virtual const ScriptValues::Number* getLiteralNumber() const { return nullptr; }

    // The address of the value a read of the expression gives when it is
    // kept in storage (a variable's or a slot's value): it stays valid while
    // only expressions that read only are evaluated. Null here, and where
    // the read is not the stored value itself.
    virtual const juce::var* findStoredValue (const Scope& scope) const;

    // The name of the storage the expression reads, or an empty identifier.
    virtual juce::Identifier getVariableName() const;

    // The integer (32 or 64 bit) a read of the expression gives, where the
    // read changes nothing, raises nothing and runs no script code: answers
    // true with it. Answers false, having changed and raised nothing, for
    // any other value and any other expression. Here the value that
    // findStoredValue finds, when it is such an integer.
    virtual bool getInteger (const Scope& scope, juce::int64& i) const;

    // False when getInteger never answers true (asked while a tree is
    // built, so that operators try the integer way only where it may hold);
    // false here.
    virtual bool mayGiveInteger() const { return false; }

    // Evaluates getResult and drops the value.
    ResultCode perform (const Scope& scope, juce::var* returnedValue) const override;
};

} // namespace vantor

#pragma once

// Member access ("obj.name", DotOperator) and subscripts ("obj[index]",
// ArraySubscript), for reading and for assignment. Both dispatch on what the
// object value holds, in a fixed order, because one value can be several
// kinds at once (a float buffer is also a plain script object):
//
// DotOperator read: "length" of an array (elements), a float buffer
// (samples) or a text (characters); then a plain object's stored property,
// else its property-reading operation (void for unknown names); an engine
// object's constant of that name; an AssignableDotObject's property;
// otherwise undefined.
// DotOperator write: a plain object's property-setting operation; an
// AssignableDotObject, which may refuse ("Cannot assign to <name> property");
// otherwise "Cannot assign to this expression!".
// ArraySubscript read: a buffer's sample (an index outside the buffer throws
// the buffer's text); an AssignableObject's value; an array's element (void
// outside it); a plain object's property named by the index; otherwise
// undefined (a text is not subscriptable).
// ArraySubscript write: a buffer sample (zero, subnormal, infinite and NaN
// values are stored as 0); an array element (the array grows with undefined
// elements up to the index; a negative index changes nothing; an index
// beyond the end that is ScriptValues::maxArrayLength or more raises "Array
// index <n> is too large: an array holds at most <max> elements" and changes
// nothing; the gap is filled in steps that count as the run's work: memory
// that cannot be had ends it with the located error and the array as it
// was, a run out of time with the located error and the undefined elements
// it got to); an AssignableObject (a text it throws is raised as the
// assignment's located error); a plain object's property;
// otherwise "Cannot assign to this expression!". Stores release the value
// they replace without recursing into it, and a new property's room is asked
// for first (ScriptValues::assign, setProperty).
//
// Indexes: a double is cut towards zero; doubles and 64-bit integers
// saturate at the 32-bit range (not a number gives 0); a text gives its
// leading integer.
//
// Threads: the nodes take no locks. The one state a subscript changes while
// it runs is the property name of a constant index, made once and published
// with an atomic exchange (every thread that makes it makes the same name).
// Reading and writing existing elements and samples, and existing properties
// by member name or by a constant subscript, does not allocate. A subscript
// of a plain object whose index is not constant turns the index into a pooled
// name on every evaluation, which takes the string pool's lock and may
// allocate.

#include "scripting/engine/nodes/Statement.h"

#include <atomic>

namespace vantor
{

struct VantorJavascriptEngine::RootObject::DotOperator : public Expression
{
    DotOperator (const CodeLocation& l, Expression::Ptr parentExpression, const juce::Identifier& member) noexcept;

    juce::var getResult (const Scope& scope) const override;
    void assign (const Scope& scope, const juce::var& newValue) const override;

    // The same once the parent is evaluated to p (a compound assignment
    // evaluates it once for both).
    juce::var getMemberOf (const juce::var& p) const;
    void assignMemberOf (const juce::var& p, const Scope& scope, const juce::var& newValue) const;

    // When the parent is constant and yields an engine object with a constant
    // of that name.
    bool isConstant() const override;

    Statement* getChildStatement (int index) override;

    Expression::Ptr parent;
    const juce::Identifier child;
};

struct VantorJavascriptEngine::RootObject::ArraySubscript : public Expression
{
    ArraySubscript (const CodeLocation& l, Expression::Ptr objectExpression, Expression::Ptr indexExpression) noexcept;
    ~ArraySubscript() override;

    juce::var getResult (const Scope& scope) const override;

    // An array's element that is a number is read without a copy.
    bool getNumber (const Scope& scope, ScriptValues::Number& n, std::optional<juce::var>& value) const override;

    // An integer element of an array kept in storage (the object a read of
    // storage), at an index that getInteger gives inside the array.
    bool getInteger (const Scope& scope, juce::int64& i) const override;
    bool mayGiveInteger() const override;

    void assign (const Scope& scope, const juce::var& newValue) const override;

    // The same once the object is evaluated to o and the index to indexValue
    // (a compound assignment evaluates both once for the read and the
    // store).
    juce::var getElementAt (const juce::var& o, const juce::var& indexValue) const;
    void assignAt (const juce::var& o, const juce::var& indexValue, const Scope& scope, const juce::var& newValue) const;

    Statement* getChildStatement (int index) override;
    bool replaceChildStatement (Statement::Ptr& newChild, Statement* oldChild) override;
    void childrenChanged() override;

    Expression::Ptr object, index;

private:
    // Whether the index reads only and the object is a read of storage
    // (Expression::readsOnly), so that an array kept there is read without
    // a copy of its value.
    bool indexReadsOnly = false;

    // getNumber once the object is evaluated to the array: evaluates the
    // index and reads the element it names (void past the end).
    bool getNumberOfElement (const juce::Array<juce::var>& array, const Scope& scope, ScriptValues::Number& n,
                             std::optional<juce::var>& value) const;

    // getResult once the object is evaluated to o.
    juce::var getElement (const juce::var& o, const Scope& scope) const;

    // Reading and storing the element of o; indexValue() gives the index's
    // value, asked for only where the kind of o needs it.
    template <typename IndexValue>
    juce::var getElementOf (const juce::var& o, IndexValue&& indexValue) const;

    template <typename IndexValue>
    void assignElementOf (const juce::var& o, IndexValue&& indexValue, const Scope& scope, const juce::var& newValue) const;

    // The property name for a plain object: the cached one for a constant
    // index, else the text of indexValue() (none for an empty text: reading
    // it gives void, writing it raises the default error).
    template <typename IndexValue>
    juce::Identifier getKeyOf (IndexValue&& indexValue) const;

    // Grows the array with undefined elements up to size (and room for one
    // more); the located error when that fails: the array as it was when
    // its room cannot be had, the elements added so far when the run's
    // deadline passes.
    void fillUpTo (juce::Array<juce::var>& array, int size) const;

    mutable std::atomic<juce::Identifier*> cachedKey { nullptr };
};

} // namespace vantor

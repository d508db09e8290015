#pragma once

// Nodes that make values straight from the source text:
//
// LiteralValue: a number, text, boolean or the like (integers are 64-bit,
// true and false the integers 1 and 0 by the tokenizer's reading); constant.
// ApiConstant: the value of an engine object's constant, copied when the
// parser bound the name; constant.
// ObjectDeclaration: "{ a: x, b: y }": a new plain object per evaluation, the
// initialisers evaluated in order and the object's properties then made in
// one pass (a name given twice keeps its first position and takes the later
// value), in time linear in the members.
// ArrayDeclaration: "[x, y]": a new array per evaluation.
// ExpressionList: "(x, y)": void without evaluating any item; constant.
//
// An initialiser or element that throws ends the evaluation; the partly
// filled object or array is dropped. Children are the initialisers,
// elements or items by index; object and array literals replace them, the
// list does not.
//
// Threads: the nodes take no locks and keep no state while they run.

#include "scripting/engine/nodes/ScriptValues.h"
#include "scripting/engine/nodes/Statement.h"

#include <unordered_map>
#include <vector>

namespace vantor
{

struct VantorJavascriptEngine::RootObject::LiteralValue : public Expression
{
    LiteralValue (const CodeLocation& l, const juce::var& v) noexcept;

    juce::var getResult (const Scope&) const override { return value; }
    bool getNumber (const Scope& scope, ScriptValues::Number& n, std::optional<juce::var>& result) const override;
    bool isConstant() const override { return true; }
    bool readsOnly() const override { return true; }
    const ScriptValues::Number* getLiteralNumber() const override { return isNumber ? &number : nullptr; }
    bool getInteger (const Scope& scope, juce::int64& i) const override;
    bool mayGiveInteger() const override;

    const juce::var value;

private:
    // The value read once as a number, when it is one.
    ScriptValues::Number number;
    bool isNumber = false;
};

struct VantorJavascriptEngine::RootObject::ApiConstant : public Expression
{
    ApiConstant (const CodeLocation& l, const juce::var& v) noexcept : Expression (l), value (v) {}

    juce::var getResult (const Scope&) const override { return value; }
    bool isConstant() const override { return true; }

    const juce::var value;
};

struct VantorJavascriptEngine::RootObject::ObjectDeclaration : public Expression
{
    explicit ObjectDeclaration (const CodeLocation& l) noexcept : Expression (l) {}

    juce::var getResult (const Scope& scope) const override;
    Statement* getChildStatement (int index) override;
    bool replaceChildStatement (Statement::Ptr& newChild, Statement* oldChild) override;

    // Adds "name: initialiser": a name given before keeps its place and
    // takes the later value, as in JavaScript.
    void addMember (const juce::Identifier& name, Expression::Ptr initialiser);

    // The distinct names in the order of their first appearance; one
    // initialiser per member as written, each with the index of its name.
    juce::Array<juce::Identifier> memberNames;
    std::vector<Expression::Ptr> memberInitialisers;
    std::vector<int> memberSlots;

private:
    // The index of each name (its pooled text), so that a literal of many
    // members is read and built in linear time.
    std::unordered_map<const void*, int> slotOfName;
};

struct VantorJavascriptEngine::RootObject::ArrayDeclaration : public Expression
{
    explicit ArrayDeclaration (const CodeLocation& l) noexcept : Expression (l) {}

    juce::var getResult (const Scope& scope) const override;
    Statement* getChildStatement (int index) override;
    bool replaceChildStatement (Statement::Ptr& newChild, Statement* oldChild) override;

    std::vector<Expression::Ptr> elementExpressions;
};

struct VantorJavascriptEngine::RootObject::ExpressionList : public Expression
{
    explicit ExpressionList (const CodeLocation& l) noexcept : Expression (l) {}

    juce::var getResult (const Scope&) const override { return {}; }
    bool isConstant() const override { return true; }
    Statement* getChildStatement (int index) override;

    std::vector<Expression::Ptr> items;
};

} // namespace vantor

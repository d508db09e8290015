#include "tests/scripting/engine/nodes/ValueNodeCases.h"

#include "scripting/engine/nodes/LiteralNodes.h"
#include "scripting/engine/nodes/MemberNodes.h"
#include "scripting/engine/nodes/StorageNodes.h"
#include "scripting/engine/VantorSpecialData.h"
#include "tests/support/counting/HeapCounting.h"
#include "ui/data/VariantBuffer.h"

#include <cmath>
#include <stdexcept>

namespace vantor::test
{

using Statement = RootObject::Statement;
using Expression = RootObject::Expression;

//==============================================================================
CaseApiObject::CaseApiObject() : ConstScriptingObject (nullptr, 1)
{
    addConstant ("Answer", 42);

    addFunction2 ("pair", [] (juce::var& result, ApiClass*, juce::var a, juce::var b)
                  { result = juce::Array<juce::var> { a, b }; });

    addFunction1 ("fail", [] (juce::var&, ApiClass*, juce::var x) { throw juce::String ("failed: " + x.toString()); });

    addFunction1 ("shrink", [] (juce::var&, ApiClass*, juce::var list)
                  {
                      if (auto* array = list.getArray())
                          array->removeLast();
                  });

    addFunction0 ("self", [] (juce::var& result, ApiClass* object) { result = object; });
}

void CaseApiObject::assign (int index, juce::var newValue)
{
    if (newValue.toString() == "refused")
        throw juce::String ("refused at " + juce::String (index));

    if (juce::isPositiveAndBelow (index, 4))
        values[index] = newValue;
}

juce::var CaseApiObject::getValueAt (int index) const
{
    return juce::isPositiveAndBelow (index, 4) ? values[index] : juce::var();
}

bool CaseApiObject::assign (const juce::Identifier& name, const juce::var& newValue)
{
    if (name.toString() != "gain")
        return false;

    gain = newValue;
    return true;
}

juce::var CaseApiObject::getDotProperty (const juce::Identifier& name) const
{
    if (name.toString() == "level")
        return 1;

    if (name.toString() == "gain")
        return gain;

    return {};
}

//==============================================================================
NodeCaseContext::NodeCaseContext()
    : root (new RootObject()),
      callback (new RootObject::Callback ("onNoteOn", 1, 10.0)),
      functionLocals (new juce::DynamicObject()),
      api (new CaseApiObject()),
      rootScope (nullptr, root, root.get()),
      functionScope (&rootScope, root, functionLocals)
{
    root->getSpecialData().globals = new juce::DynamicObject();
    root->getSpecialData().callbacks.add (callback.get());
    callback->parameters[0] = "number";
    callback->setParameterValue (0, 60);
}

std::unique_ptr<Expression> buildExpression (const Node& node, NodeCaseContext& context)
{
    auto s = node (context);

    if (auto* e = dynamic_cast<Expression*> (s.get()))
    {
        s.release();
        return std::unique_ptr<Expression> (e);
    }

    throw std::logic_error ("the table asks for an expression where its node is none");
}

//==============================================================================
Outcome Outcome::is (const juce::var& v)
{
    Outcome o;
    o.kind = Kind::value;
    o.value = v;
    return o;
}

Outcome Outcome::samples (std::vector<float> s)
{
    Outcome o;
    o.kind = Kind::samples;
    o.sampleValues = std::move (s);
    return o;
}

Outcome Outcome::textStartingWith (const juce::String& prefix)
{
    Outcome o;
    o.kind = Kind::textPrefix;
    o.text = prefix;
    return o;
}

Outcome Outcome::error (const juce::String& message)
{
    Outcome o;
    o.kind = Kind::error;
    o.text = message;
    return o;
}

Outcome Outcome::none()
{
    return {};
}

Outcome Outcome::sameObjectAs (Node node) const
{
    auto o = *this;
    o.sameObject = std::move (node);
    return o;
}

Outcome Outcome::atColumn (int column) const
{
    auto o = *this;
    o.errorColumn = column;
    return o;
}

//==============================================================================
juce::String describeValue (const juce::var& v)
{
    if (v.isUndefined())
        return "undefined";

    if (v.isVoid())
        return "void";

    if (v.isBool())
        return "bool " + v.toString();

    if (v.isInt())
        return "int " + v.toString();

    if (v.isInt64())
        return "int64 " + v.toString();

    if (v.isDouble())
        return "double " + juce::String ((double) v, 17);

    if (v.isString())
        return "text \"" + v.toString() + "\"";

    if (auto* buffer = VariantBuffer::getBuffer (v))
    {
        juce::StringArray s;

        for (int i = 0; i < buffer->getNumSamples(); ++i)
            s.add (juce::String (buffer->getReadPointer()[i]));

        return "buffer [" + s.joinIntoString (", ") + "]";
    }

    if (auto* array = v.getArray())
    {
        juce::StringArray s;

        for (const auto& e : *array)
            s.add (describeValue (e));

        return "array [" + s.joinIntoString (", ") + "]";
    }

    if (auto* object = v.getDynamicObject())
    {
        juce::StringArray s;

        for (const auto& p : object->getProperties())
            s.add (p.name.toString() + ": " + describeValue (p.value));

        return "object {" + s.joinIntoString (", ") + "}";
    }

    return v.toString();
}

namespace
{

bool matches (const juce::var& expected, const juce::var& actual)
{
    if (expected.isDouble())
    {
        const auto e = (double) expected, a = (double) actual;
        return actual.isDouble() && (e == a || (std::isnan (e) && std::isnan (a)));
    }

    if (auto* e = expected.getArray())
    {
        auto* a = actual.getArray();

        if (a == nullptr || a->size() != e->size())
            return false;

        for (int i = 0; i < e->size(); ++i)
            if (! matches (e->getReference (i), a->getReference (i)))
                return false;

        return true;
    }

    if (auto* e = expected.getDynamicObject())
    {
        auto* a = actual.getDynamicObject();

        if (a == nullptr || VariantBuffer::getBuffer (actual) != nullptr)
            return false;

        const auto& ep = e->getProperties();
        const auto& ap = a->getProperties();

        if (ep.size() != ap.size())
            return false;

        for (int i = 0; i < ep.size(); ++i)
            if (ep.getName (i) != ap.getName (i) || ! matches (*ep.getVarPointerAt (i), *ap.getVarPointerAt (i)))
                return false;

        return true;
    }

    return expected.hasSameTypeAs (actual) && expected.equals (actual);
}

juce::String checkSamples (const std::vector<float>& expected, const juce::var& actual)
{
    auto* buffer = VariantBuffer::getBuffer (actual);

    if (buffer == nullptr)
        return "no buffer: " + describeValue (actual);

    bool same = buffer->getNumSamples() == (int) expected.size();

    for (int i = 0; same && i < buffer->getNumSamples(); ++i)
        same = buffer->getReadPointer()[i] == expected[(size_t) i];

    if (same)
        return {};

    juce::StringArray e;

    for (auto f : expected)
        e.add (juce::String (f));

    return describeValue (actual) + " instead of [" + e.joinIntoString (", ") + "]";
}

} // namespace

const RootObject::Scope& scopeOf (const NodeCaseContext& context, const CaseStep& step)
{
    return step.inFunction ? context.functionScope : context.rootScope;
}

namespace
{

// Evaluates an expression whose value the step checks; anything else (a
// declaration, a step that expects nothing or an error) is performed.
juce::var run (Statement& node, const RootObject::Scope& scope, const CaseStep& step)
{
    const auto kind = step.expected.kind;

    if (kind != Outcome::Kind::none && kind != Outcome::Kind::error)
        if (auto* e = dynamic_cast<Expression*> (&node))
            return e->getResult (scope);

    node.perform (scope, nullptr);
    return {};
}

} // namespace

juce::String runStep (NodeCaseContext& context, const CaseStep& step)
{
    context.location = RootObject::CodeLocation (step.code, {});
    const auto& scope = scopeOf (context, step);
    auto node = step.build (context);

    return checkOutcome (context, step, runCatchingErrors ([&] { return run (*node, scope, step); }));
}

StepResult runCatchingErrors (const std::function<juce::var()>& f)
{
    StepResult r;

    try
    {
        r.value = f();
    }
    catch (const RootObject::Error& e)
    {
        r.threw = true;
        r.thrown = e.errorMessage;
        r.thrownColumn = e.columnNumber;
    }
    catch (const juce::String& s)
    {
        r.threw = true;
        r.thrown = s;
    }

    return r;
}

juce::String checkOutcome (NodeCaseContext& context, const CaseStep& step, const StepResult& r)
{
    const auto& scope = scopeOf (context, step);
    const auto& expected = step.expected;
    const auto& result = r.value;
    const auto& thrown = r.thrown;

    if (expected.kind == Outcome::Kind::error)
    {
        if (! r.threw)
            return "no error (" + describeValue (result) + ") instead of \"" + expected.text + "\"";

        if (thrown != expected.text)
            return "error \"" + thrown + "\" instead of \"" + expected.text + "\"";

        if (expected.errorColumn > 0 && r.thrownColumn != expected.errorColumn)
            return "error at column " + juce::String (r.thrownColumn) + " instead of " + juce::String (expected.errorColumn);

        return {};
    }

    if (r.threw)
        return "unexpected error \"" + thrown + "\"";

    juce::String failure;

    switch (expected.kind)
    {
        case Outcome::Kind::value:
            if (! matches (expected.value, result))
                failure = describeValue (result) + " instead of " + describeValue (expected.value);
            break;

        case Outcome::Kind::samples:
            failure = checkSamples (expected.sampleValues, result);
            break;

        case Outcome::Kind::textPrefix:
            if (! result.isString() || ! result.toString().startsWith (expected.text))
                failure = describeValue (result) + " does not start with \"" + expected.text + "\"";
            break;

        case Outcome::Kind::error:
        case Outcome::Kind::none:
            break;
    }

    if (failure.isEmpty() && expected.sameObject)
    {
        context.location = RootObject::CodeLocation (step.code, {});
        auto other = buildExpression (expected.sameObject, context)->getResult (scope);

        if (other.getObject() == nullptr || other.getObject() != result.getObject())
            failure = describeValue (result) + " is not the same object as " + describeValue (other);
    }

    return failure;
}

int countHeapCallsOfRepeatedStep (NodeCaseContext& context, const CaseStep& step)
{
    context.location = RootObject::CodeLocation (step.code, {});
    const auto& scope = scopeOf (context, step);
    auto node = step.build (context);

    const auto first = run (*node, scope, step);
    juce::var second;

    const auto before = getHeapOperationCount();

    {
        ScopedCounting counting;
        second = run (*node, scope, step);
    }

    return getHeapOperationCount() - before;
}

//==============================================================================
namespace
{

template <typename NodeType, typename... Args>
std::unique_ptr<Statement> make (Args&&... args)
{
    return std::make_unique<NodeType> (std::forward<Args> (args)...);
}

RootObject::VantorSpecialData& rootNamespace (NodeCaseContext& c)
{
    return c.root->getSpecialData();
}

} // namespace

Node literal (const juce::var& v)
{
    return [v] (NodeCaseContext& c) { return make<RootObject::LiteralValue> (c.location, v); };
}

Node integer (juce::int64 v)
{
    return literal (v);
}

Node undefinedLiteral()
{
    return literal (juce::var::undefined());
}

Node number (double d)
{
    return literal (d);
}

Node text (const char* s)
{
    return literal (juce::String (s));
}

Node voidValue()
{
    return subscript (arrayLiteral ({}), integer (0));
}

Node floatBuffer (int numSamples)
{
    return [numSamples] (NodeCaseContext& c) { return make<RootObject::LiteralValue> (c.location, juce::var (new VariantBuffer (numSamples))); };
}

Node name (const juce::String& n)
{
    return [n] (NodeCaseContext& c) { return make<RootObject::UnqualifiedName> (c.location, juce::Identifier (n), false); };
}

Node nameOnRoot (const juce::String& n)
{
    return [n] (NodeCaseContext& c) { return make<RootObject::UnqualifiedName> (c.location, juce::Identifier (n), true); };
}

Node varStatement (const juce::String& n, Node init)
{
    return [n, init] (NodeCaseContext& c)
    { return make<RootObject::VarStatement> (c.location, juce::Identifier (n), buildExpression (init, c)); };
}

Node constStatement (const juce::String& n, Node init)
{
    return [n, init] (NodeCaseContext& c)
    { return make<RootObject::ConstVarStatement> (c.location, &rootNamespace (c), juce::Identifier (n), buildExpression (init, c)); };
}

Node constReference (const juce::String& n)
{
    return [n] (NodeCaseContext& c)
    {
        auto& table = rootNamespace (c).constTable;

        if (! table.contains (n))
            table.set (n, juce::var::undefined());

        return make<RootObject::ConstReference> (c.location, &rootNamespace (c), table.indexOf (n));
    };
}

Node constAt (int index)
{
    return [index] (NodeCaseContext& c) { return make<RootObject::ConstReference> (c.location, &rootNamespace (c), index); };
}

Node registerStatement (const juce::String& n, Node init)
{
    return [n, init] (NodeCaseContext& c)
    {
        return make<RootObject::RegisterVarStatement> (c.location, &rootNamespace (c).registerBank, juce::Identifier (n),
                                                       buildExpression (init, c));
    };
}

Node registerName (const juce::String& n)
{
    return [n] (NodeCaseContext& c)
    {
        auto& bank = rootNamespace (c).registerBank;

        if (bank.indexOf (n) == -1)
            bank.setRegister (n, juce::var::undefined());

        auto* slot = bank.getValuePointer (bank.indexOf (n));

        if (slot == nullptr)
            throw std::logic_error ("no register slot left");

        return make<RootObject::RegisterName> (c.location, juce::Identifier (n), slot);
    };
}

Node globalStatement (const juce::String& n, Node init)
{
    return [n, init] (NodeCaseContext& c)
    { return make<RootObject::GlobalVarStatement> (c.location, juce::Identifier (n), buildExpression (init, c)); };
}

Node globalName (const juce::String& n)
{
    return [n] (NodeCaseContext& c) { return make<RootObject::GlobalReference> (c.location, juce::Identifier (n)); };
}

Node localStatement (const juce::String& n, Node init)
{
    return [n, init] (NodeCaseContext& c)
    {
        if (! c.callback->localProperties.contains (n))
            c.callback->localProperties.set (n, juce::var());

        return make<RootObject::CallbackLocalStatement> (c.location, c.callback.get(), juce::Identifier (n),
                                                         buildExpression (init, c));
    };
}

Node localName (const juce::String& n)
{
    return [n] (NodeCaseContext& c)
    { return make<RootObject::CallbackLocalReference> (c.location, c.callback.get(), juce::Identifier (n)); };
}

Node parameter (const juce::String& n)
{
    return [n] (NodeCaseContext& c)
    {
        auto* slot = c.callback->findParameterSlot (n);

        if (slot == nullptr)
            throw std::logic_error ("the callback has no such parameter");

        return make<RootObject::CallbackParameterReference> (c.location, slot);
    };
}

Node apiObject()
{
    return [] (NodeCaseContext& c) { return make<RootObject::LiteralValue> (c.location, juce::var (c.api.get())); };
}

Node objectLiteral (std::vector<std::pair<juce::String, Node>> members)
{
    return [members] (NodeCaseContext& c)
    {
        auto o = std::make_unique<RootObject::ObjectDeclaration> (c.location);

        for (const auto& m : members)
            o->addMember (juce::Identifier (m.first), buildExpression (m.second, c));

        return std::unique_ptr<Statement> (std::move (o));
    };
}

Node arrayLiteral (std::vector<Node> elements)
{
    return [elements] (NodeCaseContext& c)
    {
        auto a = std::make_unique<RootObject::ArrayDeclaration> (c.location);

        for (const auto& e : elements)
            a->elementExpressions.push_back (buildExpression (e, c));

        return std::unique_ptr<Statement> (std::move (a));
    };
}

Node expressionList (std::vector<Node> items)
{
    return [items] (NodeCaseContext& c)
    {
        auto l = std::make_unique<RootObject::ExpressionList> (c.location);

        for (const auto& i : items)
            l->items.push_back (buildExpression (i, c));

        return std::unique_ptr<Statement> (std::move (l));
    };
}

Node dot (Node parent, const juce::String& member)
{
    return [parent, member] (NodeCaseContext& c)
    { return make<RootObject::DotOperator> (c.location, buildExpression (parent, c), juce::Identifier (member)); };
}

Node subscript (Node object, Node index)
{
    return [object, index] (NodeCaseContext& c)
    { return make<RootObject::ArraySubscript> (c.location, buildExpression (object, c), buildExpression (index, c)); };
}

Node assignment (Node target, Node value)
{
    return [target, value] (NodeCaseContext& c)
    { return make<RootObject::Assignment> (c.location, buildExpression (target, c), buildExpression (value, c)); };
}

Node conditional (Node condition, Node whenTrue, Node whenFalse)
{
    return [condition, whenTrue, whenFalse] (NodeCaseContext& c)
    {
        return make<RootObject::ConditionalOp> (c.location, buildExpression (condition, c), buildExpression (whenTrue, c),
                                                buildExpression (whenFalse, c));
    };
}

} // namespace vantor::test

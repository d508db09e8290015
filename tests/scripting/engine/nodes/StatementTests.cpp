#include "scripting/engine/nodes/Statement.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

using RootObject = VantorJavascriptEngine::RootObject;
using Scope = RootObject::Scope;

struct CountingExpression : public RootObject::Expression
{
    using Expression::Expression;

    juce::var getResult (const Scope&) const override
    {
        ++evaluations;
        return 42;
    }

    mutable int evaluations = 0;
};

RootObject::CodeLocation locationOf (const juce::String& code, int offset)
{
    RootObject::CodeLocation l (code, {});
    l.position += offset;
    return l;
}

TEST (SyntaxTreeNodes, AnExpressionAsStatementDropsItsValue)
{
    RootObject::Ptr root (new RootObject());
    const Scope scope (nullptr, root, root.get());

    CountingExpression e (locationOf ("x", 0));
    juce::var returned ("untouched");

    EXPECT_EQ (e.perform (scope, &returned), RootObject::Statement::Normal);
    EXPECT_EQ (e.evaluations, 1);
    EXPECT_EQ (returned.toString(), "untouched");
}

TEST (SyntaxTreeNodes, Defaults)
{
    RootObject::Ptr root (new RootObject());
    const Scope scope (nullptr, root, root.get());

    RootObject::Expression e (locationOf ("a;\nb = 1;", 3));
    EXPECT_TRUE (e.getResult (scope).isUndefined());
    EXPECT_TRUE (e.getVariableName().isNull());
    EXPECT_FALSE (e.isConstant());
    EXPECT_EQ (e.getChildStatement (0), nullptr);

    try
    {
        e.assign (scope, 1);
        FAIL() << "no error";
    }
    catch (const RootObject::Error& error)
    {
        EXPECT_EQ (error.errorMessage, "Cannot assign to this expression!");
        EXPECT_EQ (error.lineNumber, 2);
        EXPECT_EQ (error.columnNumber, 1);
    }

    // A node without children keeps a replacement with the caller.
    RootObject::Statement s (locationOf ("a;", 0));
    RootObject::Statement::Ptr replacement (new RootObject::Statement (locationOf ("b;", 0)));
    EXPECT_FALSE (s.replaceChildStatement (replacement, &e));
    EXPECT_NE (replacement, nullptr);
    EXPECT_EQ (s.perform (scope, nullptr), RootObject::Statement::Normal);
}

TEST (SyntaxTreeNodes, ParentScopeLookup)
{
    RootObject::Ptr root (new RootObject());
    root->setProperty ("x", 1);
    root->setProperty ("shadowed", "root");

    juce::DynamicObject::Ptr functionLocals (new juce::DynamicObject());
    functionLocals->setProperty ("shadowed", "local");
    functionLocals->setProperty ("v", juce::var());

    const Scope outer (nullptr, root, root.get());
    const Scope inner (&outer, root, functionLocals);

    EXPECT_EQ ((int) inner.findSymbolInParentScopes ("x"), 1);
    EXPECT_EQ (inner.findSymbolInParentScopes ("shadowed").toString(), "local");
    EXPECT_EQ (outer.findSymbolInParentScopes ("shadowed").toString(), "root");

    // A stored void is found; an unknown name is undefined, not void.
    EXPECT_TRUE (inner.findSymbolInParentScopes ("v").isVoid());
    EXPECT_TRUE (inner.findSymbolInParentScopes ("unknown").isUndefined());
    EXPECT_FALSE (inner.findSymbolInParentScopes ("unknown").isVoid());
}

TEST (SyntaxTreeNodes, RootClassProperties)
{
    RootObject::Ptr root (new RootObject());
    juce::DynamicObject::Ptr arrayClass (new juce::DynamicObject());
    arrayClass->setProperty ("push", 7);
    root->setProperty ("Array", arrayClass.get());
    root->setProperty ("Number", 3);

    const Scope scope (nullptr, root, root.get());

    auto* push = scope.findRootClassProperty ("Array", "push");
    ASSERT_NE (push, nullptr);
    EXPECT_EQ (push, arrayClass->getProperties().getVarPointer ("push"));

    EXPECT_EQ (scope.findRootClassProperty ("Array", "pop"), nullptr);
    EXPECT_EQ (scope.findRootClassProperty ("Number", "push"), nullptr);
    EXPECT_EQ (scope.findRootClassProperty ("String", "push"), nullptr);
}

} // namespace
} // namespace vantor

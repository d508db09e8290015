/*
 * Builds syntax trees for calls, functions, inline functions, control flow and block modifiers by
 * hand, without parsing script text. Each builder returns a Node that captures its parts by value
 * and creates nothing until it is invoked with a NodeCaseContext, which it passes on to its child
 * nodes. The context carries the state they share: the source location, the root and API objects,
 * the inline function whose body is being built and the open for-in loops. Build order therefore
 * matters: an inline function has to be built before a call that names it, and a loop variable
 * inside its loop's body.
 */
#include "tests/scripting/engine/nodes/ValueNodeCases.h"

#include "scripting/engine/nodes/CallNodes.h"
#include "scripting/engine/FunctionObject.h"
#include "scripting/engine/InlineFunction.h"
#include "scripting/engine/nodes/LiteralNodes.h"
#include "scripting/engine/nodes/StorageNodes.h"
#include "scripting/engine/VantorSpecialData.h"

#include <stdexcept>
#include <utility>

namespace vantor::test
{

using Statement = RootObject::Statement;
using Expression = RootObject::Expression;

namespace
{

std::vector<Expression::Ptr> buildExpressions (const std::vector<Node>& nodes, NodeCaseContext& c)
{
    std::vector<Expression::Ptr> built;

    for (const auto& n : nodes)
        built.push_back (buildExpression (n, c));

    return built;
}

// Statements are invoked directly instead of through buildExpression, since a block may hold nodes
// that are no expressions. The block takes the location that is current on entry.
std::unique_ptr<RootObject::BlockStatement> buildBlock (const std::vector<Node>& statements, NodeCaseContext& c)
{
    auto b = std::make_unique<RootObject::BlockStatement> (c.location);

    for (const auto& s : statements)
        b->statements.push_back (s (c));

    return b;
}

RootObject::InlineFunction::Object& findInlineFunction (NodeCaseContext& c, const juce::String& n)
{
    // The first entry with the name wins, so a second declaration of the same name in one context
    // would not be reached by later calls.
    for (auto* f : c.root->getSpecialData().inlineFunctionList)
        if (f->name.toString() == n)
            return *f;

    throw std::logic_error ("the table calls an inline function it did not declare");
}

RootObject::InlineFunction::Object& currentInline (NodeCaseContext& c)
{
    // The pointer is set only while inlineFunction builds a body, and makeFunction clears it for
    // nested ordinary functions, so null means there are no inline parameters or locals to refer
    // to.
    if (c.currentInlineFunction == nullptr)
        throw std::logic_error ("the table reads an inline parameter or local outside an inline body");

    return *c.currentInlineFunction;
}

juce::Array<juce::Identifier> toIdentifiers (const std::vector<juce::String>& names)
{
    juce::Array<juce::Identifier> ids;

    // The order must be kept, because inlineParameter turns a name into its position in this
    // array.
    for (const auto& n : names)
        ids.add (juce::Identifier (n));

    return ids;
}

// A function object as the parser makes one.
juce::var makeFunction (NodeCaseContext& c, const juce::Identifier& functionName, const std::vector<Node>& captures,
                        const std::vector<juce::String>& parameters, const std::vector<Node>& body)
{
    RootObject::FunctionObject::Ptr f (new RootObject::FunctionObject());
    f->name = functionName;
    f->parameters = toIdentifiers (parameters);
    // Captures are built while the surrounding inline function is still current, so a capture may
    // read an inline parameter that the function body itself cannot reach.
    f->captureExpressions = buildExpressions (captures, c);

    // A function body is no inline body, whatever surrounds it.
    const auto enclosing = std::exchange (c.currentInlineFunction, nullptr);
    f->body = buildBlock (body, c);
    c.currentInlineFunction = enclosing;

    f->functionCode = c.location.program;
    f->buildDescription (f->name);
    // The returned var shares ownership of the function object, which therefore outlives the local
    // pointer.
    return f.get();
}

} // namespace

//==============================================================================
Node at (int offset, Node node)
{
    // The offset is relative to the location in force, so nested uses add up: at (8, at (4, x))
    // places x 12 characters on. The saved location is put back afterwards, which keeps sibling
    // nodes built later from being shifted too.
    return [offset, node] (NodeCaseContext& c)
    {
        const auto saved = c.location;
        c.location.position += offset;
        auto built = node (c);
        c.location = saved;
        return built;
    };
}

// The number of arguments is not checked here, so a table can pass too few or too many and state
// what happens at run time.
Node call (Node callee, std::vector<Node> arguments)
{
    return [callee, arguments] (NodeCaseContext& c) -> std::unique_ptr<Statement>
    {
        auto f = std::make_unique<RootObject::FunctionCall> (c.location, buildExpression (callee, c));
        f->arguments = buildExpressions (arguments, c);
        return f;
    };
}

Node apiCall (const juce::String& method, std::vector<Node> arguments)
{
    return [method, arguments] (NodeCaseContext& c) -> std::unique_ptr<Statement>
    {
        int index = -1, numArgs = -1;

        // The lookup fills index and numArgs, and the second test is reached only when it
        // succeeds. A surplus of arguments raises the same exception, which also keeps the loop
        // below within numArgs slots. Fewer arguments pass, and the remaining slots stay as the
        // constructor left them.
        if (! c.api->getIndexAndNumArgsForFunction (juce::Identifier (method), index, numArgs) || numArgs < (int) arguments.size())
            throw std::logic_error ("the table calls a method the API object does not have");

        auto a = std::make_unique<RootObject::ApiCall> (c.location, c.api.get(), index, numArgs, juce::Identifier (method));

        for (size_t i = 0; i < arguments.size(); ++i)
            a->arguments[i] = buildExpression (arguments[i], c);

        return a;
    };
}

Node isDefined (Node operand)
{
    return [operand] (NodeCaseContext& c) -> std::unique_ptr<Statement>
    { return std::make_unique<RootObject::IsDefinedTest> (c.location, buildExpression (operand, c)); };
}

Node functionStatement (const juce::String& n, std::vector<juce::String> parameters, std::vector<Node> body)
{
    return [n, parameters, body] (NodeCaseContext& c) -> std::unique_ptr<Statement>
    {
        // The function object is made while the tree is built, so running the resulting assignment
        // again stores the same object and not a new one.
        auto f = makeFunction (c, juce::Identifier (n), {}, parameters, body);
        return std::make_unique<RootObject::Assignment> (c.location, std::make_unique<RootObject::UnqualifiedName> (c.location, n, true),
                                                         std::make_unique<RootObject::LiteralValue> (c.location, f));
    };
}

Node functionLiteral (std::vector<Node> captures, std::vector<juce::String> parameters, std::vector<Node> body)
{
    return [captures, parameters, body] (NodeCaseContext& c) -> std::unique_ptr<Statement>
    {
        auto f = makeFunction (c, juce::Identifier(), captures, parameters, body);

        // Without captures the object is a plain constant. With captures a separate node type
        // wraps it, as the captured values have to be fetched when the literal is evaluated.
        if (captures.empty())
            return std::make_unique<RootObject::LiteralValue> (c.location, f);

        return std::make_unique<RootObject::AnonymousFunctionWithCapture> (c.location, f);
    };
}

//==============================================================================
Node inlineFunction (const juce::String& n, std::vector<juce::String> parameters, std::vector<Node> body)
{
    return [n, parameters, body] (NodeCaseContext& c) -> std::unique_ptr<Statement>
    {
        auto& ns = c.root->getSpecialData();
        auto* f = new RootObject::InlineFunction::Object (n, toIdentifiers (parameters), {}, { {}, c.location.getCharIndex() });
        // The function joins the list before its body is built, so that a call to itself inside
        // the body is found by name. Its parameters are already set by the constructor, which the
        // argument count check in inlineCall needs.
        ns.inlineFunctionList.add (f);

        c.currentInlineFunction = f;
        f->body = buildBlock (body, c);
        // The pointer is reset to null and not to an earlier value, so an inline function declared
        // within another would leave the rest of the outer body without its parameters and locals.
        c.currentInlineFunction = nullptr;

        // The declaration has done its work at build time, so a bare Statement stands in its
        // place.
        return std::make_unique<Statement> (c.location);
    };
}

Node inlineCall (const juce::String& n, std::vector<Node> arguments)
{
    return [n, arguments] (NodeCaseContext& c) -> std::unique_ptr<Statement>
    {
        auto& f = findInlineFunction (c, n);

        // The count has to match exactly, and it is tested while building. A case about missing or
        // surplus arguments has to go through inlineFunctionValue and call instead.
        if ((int) arguments.size() != f.parameters.size())
            throw std::logic_error ("the table calls an inline function with the wrong number of arguments");

        auto call = std::make_unique<RootObject::InlineFunction::FunctionCall> (c.location, &f);
        call->argumentExpressions = buildExpressions (arguments, c);
        return call;
    };
}

Node inlineFunctionValue (const juce::String& n)
{
    return [n] (NodeCaseContext& c) -> std::unique_ptr<Statement>
    { return std::make_unique<RootObject::LiteralValue> (c.location, juce::var (&findInlineFunction (c, n))); };
}

Node inlineParameter (const juce::String& n)
{
    return [n] (NodeCaseContext& c) -> std::unique_ptr<Statement>
    {
        auto& f = currentInline (c);
        const auto index = f.parameters.indexOf (juce::Identifier (n));

        // indexOf gives -1 for an unknown name, which must not reach the reference node as a
        // parameter index.
        if (index < 0)
            throw std::logic_error ("the inline function has no such parameter");

        return std::make_unique<RootObject::InlineFunction::ParameterReference> (c.location, &f, index);
    };
}

Node inlineLocalStatement (const juce::String& n, Node init)
{
    return [n, init] (NodeCaseContext& c) -> std::unique_ptr<Statement>
    {
        auto& f = currentInline (c);
        // The local is registered at build time, so a declaration inside an if branch is known to
        // the function even when that branch is skipped at run time.
        f.addLocalName (n);
        return std::make_unique<RootObject::LocalVarStatement> (c.location, &f, n, buildExpression (init, c));
    };
}

Node inlineLocal (const juce::String& n)
{
    // Unlike inlineParameter, this builder does not check the name itself; it only insists on
    // being inside an inline body.
    return [n] (NodeCaseContext& c) -> std::unique_ptr<Statement>
    { return std::make_unique<RootObject::LocalReference> (c.location, &currentInline (c), n); };
}

//==============================================================================
Node emptyStatement()
{
    return [] (NodeCaseContext& c) { return std::make_unique<Statement> (c.location); };
}

Node block (std::vector<Node> statements)
{
    return blockWith ({}, std::move (statements));
}

Node blockWith (std::vector<Node> modifiers, std::vector<Node> statements)
{
    return [modifiers, statements] (NodeCaseContext& c) -> std::unique_ptr<Statement>
    {
        // The statements are built before the modifiers although they follow them in the script. A
        // modifier therefore cannot rely on context changes that should reach the statements.
        auto b = buildBlock (statements, c);

        for (const auto& m : modifiers)
        {
            auto built = m (c);
            auto* modifier = dynamic_cast<RootObject::ScopedBlockStatement*> (built.get());

            if (modifier == nullptr)
                throw std::logic_error ("the table uses a statement as a block modifier");

            // Ownership is given up only after the cast has succeeded. On the throw above, built
            // still owns the node and destroys it.
            built.release();
            b->scopedStatements.emplace_back (modifier);
        }

        return b;
    };
}

Node ifElse (Node condition, Node whenTrue, Node whenFalse)
{
    // whenFalse is invoked unconditionally, so an if without else still needs a node there, such
    // as emptyStatement(). C++ does not fix the order in which these constructor arguments are
    // built, so no part may depend on another having been built first.
    return [condition, whenTrue, whenFalse] (NodeCaseContext& c) -> std::unique_ptr<Statement>
    { return std::make_unique<RootObject::IfStatement> (c.location, buildExpression (condition, c), whenTrue (c), whenFalse (c)); };
}

namespace
{

// A while or do loop: no initialiser, no iterator.
Node conditionLoop (bool isDoLoop, Node condition, Node body)
{
    return [isDoLoop, condition, body] (NodeCaseContext& c) -> std::unique_ptr<Statement>
    {
        auto loop = std::make_unique<RootObject::LoopStatement> (c.location, isDoLoop);
        // The unused initialiser and iterator are filled with statements that do nothing, so both
        // loop forms have the same four parts as a for loop.
        loop->initialiser = std::make_unique<Statement> (c.location);
        loop->iterator = std::make_unique<Statement> (c.location);
        loop->condition = buildExpression (condition, c);
        loop->body = body (c);
        return loop;
    };
}

} // namespace

Node whileLoop (Node condition, Node body)
{
    return conditionLoop (false, std::move (condition), std::move (body));
}

Node doLoop (Node body, Node condition)
{
    // The parameters follow the script, body before condition, and are swapped here for
    // conditionLoop.
    return conditionLoop (true, std::move (condition), std::move (body));
}

Node forLoop (Node initialiser, Node condition, Node iterator, Node body)
{
    return [initialiser, condition, iterator, body] (NodeCaseContext& c) -> std::unique_ptr<Statement>
    {
        auto loop = std::make_unique<RootObject::LoopStatement> (c.location, false);
        loop->initialiser = initialiser (c);
        loop->condition = buildExpression (condition, c);
        loop->iterator = iterator (c);
        loop->body = body (c);
        return loop;
    };
}

Node forIn (const juce::String& iteratorName, Node target, Node body)
{
    return [iteratorName, target, body] (NodeCaseContext& c) -> std::unique_ptr<Statement>
    {
        // The target is built before the loop variable is registered, so a variable of the same
        // name in the target refers to an enclosing loop.
        auto loop = std::make_unique<RootObject::LoopStatement> (c.location, buildExpression (target, c));
        loop->condition = std::make_unique<RootObject::LiteralValue> (c.location, true);

        // The entry exists only while the body is built. The raw pointer stays valid after the
        // return, because moving the unique_ptr does not move the loop.
        c.forInLoops.emplace_back (iteratorName, loop.get());
        loop->body = body (c);
        c.forInLoops.pop_back();

        return loop;
    };
}

Node loopVariable (const juce::String& n)
{
    return [n] (NodeCaseContext& c) -> std::unique_ptr<Statement>
    {
        // The search runs from the innermost loop outwards, so with two nested loops over x the
        // body of the inner one gets the inner x.
        for (auto it = c.forInLoops.rbegin(); it != c.forInLoops.rend(); ++it)
            if (it->first == n)
                return std::make_unique<RootObject::LoopStatement::IteratorName> (c.location, it->second);

        throw std::logic_error ("the table reads a loop variable outside its loop");
    };
}

Node returnValue (Node value)
{
    return [value] (NodeCaseContext& c) -> std::unique_ptr<Statement>
    { return std::make_unique<RootObject::ReturnStatement> (c.location, buildExpression (value, c)); };
}

Node breakStatement()
{
    return [] (NodeCaseContext& c) -> std::unique_ptr<Statement> { return std::make_unique<RootObject::BreakStatement> (c.location); };
}

Node continueStatement()
{
    return [] (NodeCaseContext& c) -> std::unique_ptr<Statement> { return std::make_unique<RootObject::ContinueStatement> (c.location); };
}

Node switchOf (Node value, std::vector<SwitchCase> cases, std::vector<Node> defaultStatements)
{
    return [value, cases, defaultStatements] (NodeCaseContext& c) -> std::unique_ptr<Statement>
    {
        auto s = std::make_unique<RootObject::SwitchStatement> (c.location, buildExpression (value, c));

        for (const auto& sc : cases)
        {
            auto caseStatement = std::make_unique<RootObject::CaseStatement> (c.location, buildBlock (sc.statements, c));

            for (const auto& label : sc.labels)
                caseStatement->addLabel (buildExpression (label, c));

            s->cases.push_back (std::move (caseStatement));
        }

        // An empty list leaves defaultCase unset, so an empty default and a missing one produce
        // the same tree.
        if (! defaultStatements.empty())
            s->defaultCase = buildBlock (defaultStatements, c);

        return s;
    };
}

//==============================================================================
Node setModifier (Node target, Node value)
{
    return [target, value] (NodeCaseContext& c) -> std::unique_ptr<Statement>
    {
        // The null condition marks the modifier as unconditional; setModifierIf passes an
        // expression in its place.
        return std::make_unique<RootObject::ScopedSetter> (c.location, nullptr, buildExpression (target, c),
                                                           buildExpression (value, c));
    };
}

Node setModifierIf (Node condition, Node target, Node value)
{
    return [condition, target, value] (NodeCaseContext& c) -> std::unique_ptr<Statement>
    {
        return std::make_unique<RootObject::ScopedSetter> (c.location, buildExpression (condition, c), buildExpression (target, c),
                                                           buildExpression (value, c));
    };
}

Node bypassModifier (Node broadcaster)
{
    return [broadcaster] (NodeCaseContext& c) -> std::unique_ptr<Statement>
    { return std::make_unique<RootObject::ScopedBypasser> (c.location, nullptr, buildExpression (broadcaster, c)); };
}

} // namespace vantor::test

/*
 * Turns script text into the tree of statements and expressions that the engine runs, by recursive
 * descent over the tokens. A pre-pass (preprocessDeclarations) first enters namespaces, constants,
 * registers and inline functions in the shared tables, so the main pass can bind a name whose
 * declaration stands further down. The main pass goes from readStatement through readExpression
 * and the operator levels to readName, which picks the node for a name. The reading functions
 * share state about where the parser stands (current namespace, function, inline function,
 * callback, loop variables), which must be set before a body is read and put back after it, also
 * on an error. Errors are thrown with their location. A parser for an included file works on the
 * same tables as the parser that includes it.
 */
#include "scripting/engine/parser/Parser.h"

#include "core/files/GlobalScriptCompileBroadcaster.h"
#include "scripting/engine/nodes/CallNodes.h"
#include "scripting/engine/parser/IncludeBlock.h"
#include "scripting/engine/nodes/LiteralNodes.h"
#include "scripting/engine/nodes/MemberNodes.h"
#include "scripting/engine/nodes/OperatorNodes.h"
#include "scripting/engine/nodes/ScriptValues.h"
#include "scripting/engine/nodes/StorageNodes.h"
#include "ui/infrastructure/DeviceTypeNames.h"

#include <algorithm>
#include <utility>

namespace vantor
{

using RootObject = VantorJavascriptEngine::RootObject;
using Parser = RootObject::Parser;
using TokenTypes = RootObject::TokenTypes;
using Statement = RootObject::Statement;
using Expression = RootObject::Expression;

namespace
{

// The value of a constant between the pre-pass and readConst, which replaces it with another text
// until the declaration has run. The entry must exist that early, because its position is what
// references are bound to.
const juce::var& getUndeclaredPlaceholder()
{
    static const juce::var placeholder ("undeclared");
    return placeholder;
}

// Returns the concrete node type, not the base pointer, so that a reader can still fill in parts
// (a loop's condition, a call's arguments) before it hands the node on as a statement or an
// expression.
template <typename NodeType, typename... Args>
std::unique_ptr<NodeType> make (Args&&... args)
{
    return std::make_unique<NodeType> (std::forward<Args> (args)...);
}

// Returns the base pointer, unlike make: so each instance has the same signature, and
// readExpression can pass makeBinary of some operator as a plain function to its helper for
// compound assignments.
template <typename Op>
Expression::Ptr makeBinary (const RootObject::CodeLocation& l, Expression::Ptr a, Expression::Ptr b)
{
    return std::make_unique<Op> (l, std::move (a), std::move (b));
}

// The constants that the parser adds itself when it rewrites syntax: -x is read as 0 - x, !x as 0
// == x, ++x as x + 1, and true and false become 1 and 0.
Expression::Ptr integerLiteral (const RootObject::CodeLocation& l, int value)
{
    return make<RootObject::LiteralValue> (l, juce::var (value));
}

} // namespace

//==============================================================================
Parser::Parser (const juce::String& code, const juce::String& externalFile, RootObject& r, bool shareTokens)
    : TokenIterator (code, externalFile, shareTokens),
      root (r),
      specialData (&r.getSpecialData()),
      currentNamespace (&r.getSpecialData()),
      sharesTokens (shareTokens)
{
}

// Counts one level in this object and in the parser's total. Both are raised before the limit is
// tested, so they still agree when the error is thrown. A depth of exactly maxNesting passes, the
// next level raises.
void Parser::Nesting::add()
{
    ++count;

    if (++parser.nesting > maxNesting)
        parser.location.raiseError ("Code nested too deeply");
}

const juce::String& Parser::getCallbackNameOfText()
{
    // The same for every function of the text, and a search of it.
    if (! callbackNameRead)
    {
        callbackNameOfText = location.getCallbackName();
        // A flag of its own marks the search as done: an empty result is a valid answer too, and
        // testing the text for emptiness would repeat the search for each function.
        callbackNameRead = true;
    }

    return callbackNameOfText;
}

// Counts a name against the limit for the whole parse. The tables are shared with the parsers of
// included files, so their names count as well. Namespaces, constants and inline functions are
// counted in the pre-pass, registers and variables in the main pass; a declaration counted in both
// would use up the limit twice. The name number maxDeclarations passes, the one after it raises at
// its own location.
void Parser::noteDeclaration (const CodeLocation& l)
{
    if (++tables->numDeclared > maxDeclarations)
        l.raiseError ("Too many declarations: a script declares at most " + juce::String (maxDeclarations) + " names");
}

// The position of name in set, or -1. The index is chosen by the address of the set, so callers
// must pass the set itself and not a copy. The position can be used directly with getVarPointerAt
// as long as no entry is taken out.
int Parser::positionIn (const juce::NamedValueSet& set, const juce::Identifier& name)
{
    return tables->of (&set).find (name, set.size(), [&set] (int i) -> const juce::Identifier& { return set.begin()[i].name; });
}

// Searches ns alone, without falling back to the root; readName does that step itself. The
// position returned ends up in ConstVarStatement and ConstReference nodes, so entries of a
// constTable must not move once something was bound to them.
int Parser::findConstant (JavascriptNamespace& ns, const juce::Identifier& name)
{
    return positionIn (ns.constTable, name);
}

// Keeps one comment for each name. A name that is known already is overwritten even by an empty
// text, so that a declaration without a comment doesn't show the text of an earlier one. An
// unknown name with an empty comment adds no entry.
void Parser::setComment (JavascriptNamespace& ns, const juce::Identifier& name, const juce::String& comment)
{
    auto& table = ns.commentTable;
    const auto i = positionIn (table, name);

    if (i != -1)
        *table.getVarPointerAt (i) = comment;
    else if (comment.isNotEmpty())
        table.set (name, comment);
}

// Returns a pointer that the namespace's list owns, or null. If a name is in the list twice, the
// first entry is the answer, so calls and the reading of the body agree on one object.
RootObject::InlineFunction::Object* Parser::findInlineFunction (JavascriptNamespace& ns, const juce::Identifier& name)
{
    const auto& list = ns.inlineFunctionList;
    const auto i = tables->of (&list).find (name, list.size(), [&list] (int k) -> const juce::Identifier& { return list.getObjectPointerUnchecked (k)->name; });
    return i != -1 ? list.getObjectPointerUnchecked (i) : nullptr;
}

// The root counts as a namespace here and is returned for its own id. The pre-pass wants that, as
// it refuses the id for a new namespace. Callers that need a real namespace, readNamespace and
// readName, must rule out specialData themselves.
RootObject::JavascriptNamespace* Parser::findNamespace (const juce::Identifier& id)
{
    if (id == specialData->id)
        return specialData;

    const auto& list = specialData->namespaces;
    const auto i = tables->of (&list).find (id, list.size(), [&list] (int k) -> const juce::Identifier& { return list.getObjectPointerUnchecked (k)->id; });
    return i != -1 ? list.getObjectPointerUnchecked (i) : nullptr;
}

bool Parser::holds (const juce::NamedValueSet& set, const juce::Identifier& name)
{
    return positionIn (set, name) != -1;
}

bool Parser::rootHolds (const juce::Identifier& name)
{
    return holds (root.getProperties(), name);
}

// There may be no globals object. Then no name is a global, and readName goes on to the names of
// the callback.
bool Parser::globalsHold (const juce::Identifier& name)
{
    auto* globals = specialData->globals.get();
    return globals != nullptr && holds (globals->getProperties(), name);
}

bool Parser::callbackHoldsLocal (Callback& callback, const juce::Identifier& name)
{
    return holds (callback.localProperties, name);
}

// Sees the names appended so far, also while the body of f is still being read. The list itself
// must be reached by reference, because its address selects the index.
bool Parser::inlineHoldsLocal (const InlineFunction::Object& f, const juce::Identifier& name)
{
    const auto& names = f.getLocalNames();
    return tables->of (&names).find (name, names.size(), [&names] (int k) -> const juce::Identifier& { return names.getReference (k); }) != -1;
}

// A name declared again in the same inline function, such as i in two loops one after the other,
// keeps its single entry.
void Parser::addInlineLocal (InlineFunction::Object& f, const juce::Identifier& name)
{
    if (! inlineHoldsLocal (f, name))
        f.appendLocalName (name);
}

// Refuses a name that the root already knows as another kind of storage. Because the pre-pass has
// run, a constant declared further down counts too: with "var x" above "const var x", the error is
// raised at the var. Only the root's tables are asked, not those of the current namespace.
void Parser::checkDuplicate (const CodeLocation& l, StorageKind newKind, const juce::Identifier& name)
{
    auto existing = StorageKind::undeclared;

    if (findConstant (*specialData, name) != -1)
        existing = StorageKind::constVariable;
    else if (specialData->registerBank.indexOf (name) != -1)
        existing = StorageKind::registerVariable;
    else if (globalsHold (name))
        existing = StorageKind::globalVariable;
    else if (rootHolds (name))
        existing = StorageKind::variable;

    // The kinds that exclude each other at root level. A local is not among them, so the loop
    // variable of an inline function may share its name with a root variable.
    const auto exclusive = [] (StorageKind k)
    {
        return k == StorageKind::variable || k == StorageKind::registerVariable || k == StorageKind::constVariable
               || k == StorageKind::globalVariable;
    };

    // Two declarations of one kind pass here: "var x" twice is allowed, "var x" after "reg x" is
    // not. A name found nowhere stays undeclared, which is no exclusive kind, and passes as well.
    if (exclusive (newKind) && exclusive (existing) && existing != newKind)
        l.raiseError ("Identifier " + name.toString() + " is already defined as " + VantorSpecialData::getStorageKindName (existing));
}

//==============================================================================
// The declaration pre-pass.

void Parser::preprocessDeclarations (const juce::String& code, const juce::String& fileName)
{
    if (code.isEmpty())
        return;

    // The scan has an iterator of its own and builds no nodes. It writes what it finds straight
    // into the tables that the main pass reads.
    TokenIterator it (*this, code, fileName, sharesTokens);
    // The namespace that receives the declarations found, and the number of braces open at this
    // point. Both belong to one text: an included file is scanned by a call of its own and starts
    // in the root at depth 0.
    JavascriptNamespace* ns = specialData;
    int depth = 0;

    while (it.currentType != TokenTypes::eof)
    {
        const auto type = it.currentType;

        if (type == TokenTypes::namespace_)
        {
            // ns goes back to the root only when the last brace closes, so a namespace inside
            // another one is caught at whatever depth it stands.
            if (ns != specialData)
                it.location.raiseError ("Nesting of namespaces is not allowed");

            it.skip();
            const auto idLocation = it.location;

            if (it.currentType != TokenTypes::identifier)
                it.expect (TokenTypes::identifier);

            const juce::Identifier id (it.currentIdentifier());

            // Asked before the new entry is added, or the namespace would find itself. The root's
            // own id is refused here too.
            if (findNamespace (id) != nullptr)
                idLocation.raiseError ("Duplicate namespace " + id.toString());

            noteDeclaration (idLocation);

            const JavascriptNamespace::Ptr newNamespace (new JavascriptNamespace (id));
            newNamespace->location = { fileName, idLocation.getCharIndex() };
            specialData->namespaces.add (newNamespace);
            // Set before the opening brace is read: the next turn of the loop counts that brace.
            // In "namespace N { inline function f() { } }" the depth goes 1, 2, 1, 0, and at 0 the
            // declarations belong to the root again.
            ns = newNamespace.get();
            it.skip();
        }
        else if (type == TokenTypes::extern_)
        {
            // Declarations inside an extern block are not entered in the tables. The loop stops in
            // front of the closing brace at depth 1 and leaves it to the general branch, which
            // lowers the depth. For "extern { a { } }" the depth goes 1, 2, 1, the loop stops at
            // the last brace, and the branch brings it to 0.
            while (it.currentType != TokenTypes::eof && ! (it.currentType == TokenTypes::closeBrace && depth == 1))
            {
                if (it.currentType == TokenTypes::openBrace)
                    ++depth;
                else if (it.currentType == TokenTypes::closeBrace)
                    --depth;

                it.skip();
            }
        }
        else if (type == TokenTypes::include)
        {
            it.skip();
            it.expect (TokenTypes::openParen);

            if (it.currentType != TokenTypes::literal)
                it.expect (TokenTypes::literal);

            // Not forced: a file that an earlier parse has included already comes back with an
            // empty text, and its declarations are not entered a second time.
            const auto resolved = resolveIncludeFile (it.currentValue.toString(), false);

            // The list of included files grows only in the main pass, so the pre-pass keeps a list
            // of its own. The name is added before the file is scanned: two files that include
            // each other end here instead of recursing without end.
            if (resolved.second.isNotEmpty() && ! prePassFiles.contains (resolved.first))
            {
                prePassFiles.add (resolved.first);
                preprocessDeclarations (resolved.second, resolved.first);
            }

            // Moves past the literal. The closing parenthesis and the semicolon are passed over by
            // the general branch; the main pass is what insists on them.
            it.skip();
        }
        else if (type == TokenTypes::openBrace)
        {
            it.skip();
            ++depth;
        }
        else if (type == TokenTypes::closeBrace)
        {
            it.skip();

            // Back at the outermost level, the namespace (if one was open) is finished. In the
            // root this changes nothing.
            if (--depth == 0)
                ns = specialData;
        }
        else if (type == TokenTypes::inline_)
        {
            it.skip();
            // Reads the header alone. The braces of the body are left to this loop, which must
            // count them to keep depth right.
            preprocessInlineFunction (it, *ns);
        }
        else if (type == TokenTypes::reg)
        {
            it.skip();
            preprocessRegister (it, *ns);
        }
        else if (type == TokenTypes::const_)
        {
            it.skip();
            it.acceptIf (TokenTypes::var);

            const auto nameLocation = it.location;
            // Any other token gives an empty name, so the error below is raised at the declaration
            // with a message that says what was expected.
            const auto name = it.currentType == TokenTypes::identifier ? it.currentValue.toString() : juce::String();

            // The depth counts for the root alone, since inside a namespace it is at least 1. A
            // constant in a function body within a namespace therefore passes here and is refused
            // later by readConst.
            if (ns == specialData && depth != 0)
                nameLocation.raiseError ("const var declaration must be on global level");

            if (name.isEmpty())
                nameLocation.raiseError ("Expected identifier for const var declaration");

            const juce::Identifier id (name);
            // Duplicates are looked for in one namespace: N and the root may each have a constant
            // k, and readName prefers the one of the current namespace.
            const auto position = findConstant (*ns, id);

            if (position != -1)
                nameLocation.raiseError ("Duplicate const var declaration.");

            noteDeclaration (nameLocation);
            // The name takes its position in the table now, in the order of the text, and its site
            // is added along with it. readConst later finds the entry and changes its value
            // without moving it.
            ns->constTable.set (id, getUndeclaredPlaceholder());
            ns->constDeclarationSites.add ({ fileName, nameLocation.getCharIndex() });
            it.skip();
        }
        else
        {
            it.skip();
        }
    }

    // The text ended before the brace that closes a namespace. Without this error, the main pass
    // would meet a namespace that has no end.
    if (ns != specialData)
        it.location.raiseError ("Parsing error (open namespace)");
}

// Gives the register its place in the bank before the main pass, since readName binds a register
// to the address of its value. The name token stays current; the scanning loop moves past it.
void Parser::preprocessRegister (TokenIterator& it, JavascriptNamespace& ns)
{
    it.skipTypeAnnotation();

    const auto nameLocation = it.location;

    if (it.currentType != TokenTypes::identifier)
        it.expect (TokenTypes::identifier);

    const juce::Identifier name (it.currentIdentifier());

    // Must be asked before setRegister, after which the name is known in either case. A register
    // declared again keeps its first declaration site.
    const auto isNew = ns.registerBank.indexOf (name) == -1;
    ns.registerBank.setRegister (name, juce::var::undefined());

    // A full bank takes no further name.
    if (ns.registerBank.indexOf (name) == -1)
    {
        // Names the namespace in the message, as in "N.x", because the full bank is that of the
        // namespace and not of the whole script.
        const auto prefix = ns.id.isNull() ? juce::String() : ns.id.toString() + ".";
        nameLocation.raiseError (prefix + name.toString() + ": error at definition");
    }

    if (isNew)
        ns.registerDeclarationSites.add ({ nameLocation.externalFile, nameLocation.getCharIndex() });

    setComment (ns, name, it.lastComment);
    // Cleared once it is used, or the next declaration without a comment would take over this one.
    it.lastComment = {};
}

// Creates the function object with its name and parameters but without a body; readInlineFunction
// finds the same object and fills the body in. So a call that stands above the definition can be
// bound, and its number of arguments checked. The caller has moved past "inline" already.
void Parser::preprocessInlineFunction (TokenIterator& it, JavascriptNamespace& ns)
{
    // Copied before the tokens move on, so the site is at the keyword "function" and not at the
    // end of the header.
    const DebugableObject::Location declaration { it.location.externalFile, it.location.getCharIndex() };
    noteDeclaration (it.location);

    it.expect (TokenTypes::function);
    it.skipTypeAnnotation();
    const auto name = it.readIdentifier();
    it.expect (TokenTypes::openParen);

    juce::Array<juce::Identifier> parameters;

    while (it.currentType != TokenTypes::closeParen)
    {
        parameters.add (it.readIdentifier());

        // A type after a parameter's name is read and dropped: "(a: int, b)" gives the parameters
        // a and b.
        if (it.acceptIf (TokenTypes::colon))
            it.readIdentifier();

        if (it.currentType != TokenTypes::closeParen)
            it.expect (TokenTypes::comma);
    }

    it.expect (TokenTypes::closeParen);

    const InlineFunction::Object::Ptr f (new InlineFunction::Object (name, parameters, it.lastComment, declaration));
    f->ownerLife = root.getLifeFlag();
    ns.inlineFunctionList.add (f);
    it.lastComment = {};
    it.acceptIf (TokenTypes::semicolon);
}

//==============================================================================
std::pair<juce::String, juce::String> Parser::resolveIncludeFile (const juce::String& reference, bool forced) const
{
    // The result is the cleaned name and the text of the file. An empty text has several meanings
    // that callers can't tell apart: included already, not found, or empty. With {DEVICE} in the
    // reference, the same include line picks a different file for each type of device.
    const auto name = reference.removeCharacters ("\"'").replace ("{DEVICE}", getDeviceName (getCurrentDeviceType()));

    if (juce::File::isAbsolutePath (name))
    {
        // Without forced, a file on record is answered with its name and no text. readInclude
        // enters its record first and then needs the text, so it asks again with forced. Absolute
        // paths are compared without regard to case, other names exactly.
        if (! forced)
            for (auto* f : specialData->includedFiles)
                if (f->name.equalsIgnoreCase (name))
                    return { name, {} };

        const juce::File file (name);
        return { name, file.existsAsFile() ? file.loadFileAsString() : juce::String() };
    }

    if (! forced)
        for (auto* f : specialData->includedFiles)
            if (f->name == name)
                return { name, {} };

    auto* source = root.getExternalFileSource();
    return { name, source != nullptr ? source->getEmbeddedExternalFile (name) : juce::String() };
}

//==============================================================================
// Blocks and statements.

std::unique_ptr<RootObject::BlockStatement> Parser::readBlock()
{
    // Stops at a closing brace or at the end of the text and consumes neither. The caller decides
    // which is right: readBracedBlock demands the brace, readInclude the end.
    auto block = make<BlockStatement> (location);

    while (! is (TokenTypes::closeBrace) && ! is (TokenTypes::eof))
    {
        const auto statementLocation = location;
        auto s = readStatement();

        if (auto* scoped = dynamic_cast<ScopedBlockStatement*> (s.get()))
        {
            // Scoped statements are kept apart from the ordinary ones, so their place among them
            // would be lost. Requiring them at the start keeps the text and the order of execution
            // in step.
            if (! block->statements.empty())
                statementLocation.raiseError ("Scoped block statements must be added at the scope start.");

            // Dropped only after its place was checked, so that a misplaced one is an error
            // whether or not it is kept.
            if (scoped->isDebugOnly())
                continue;

            // Ownership passes to the pointer of the derived type. Between this line and the
            // release both pointers hold the object, which is harmless because neither step can
            // throw.
            std::unique_ptr<ScopedBlockStatement> owned (scoped);
            s.release();
            block->scopedStatements.push_back (std::move (owned));
            continue;
        }

        block->statements.push_back (std::move (s));
    }

    return block;
}

std::unique_ptr<RootObject::BlockStatement> Parser::readBracedBlock()
{
    expect (TokenTypes::openBrace);
    auto block = readBlock();
    expect (TokenTypes::closeBrace);
    return block;
}

// The first token decides which reader takes over. Most readers expect that token to be still
// current, because they take their location from it; var and the prefix operators are the
// exceptions and start after it. An opening brace always means a block here, never an object.
Statement::Ptr Parser::readStatement()
{
    Nesting level (*this);

    if (is (TokenTypes::dot))            return readScopedStatement();
    if (is (TokenTypes::include))        return readInclude();
    if (is (TokenTypes::inline_))        return readInlineFunction();
    if (is (TokenTypes::openBrace))      return readBracedBlock();
    if (is (TokenTypes::const_))         return readConst();
    if (is (TokenTypes::var))            { skip(); return readVar(); }
    if (is (TokenTypes::reg))            return readRegister();
    if (is (TokenTypes::global))         return readGlobal();
    if (is (TokenTypes::local))          return readLocal();
    if (is (TokenTypes::namespace_))     return readNamespace();
    if (is (TokenTypes::if_))            return readIf();
    if (is (TokenTypes::while_))         return readWhile();
    if (is (TokenTypes::do_))            return readDo();
    if (is (TokenTypes::for_))           return readFor();
    if (is (TokenTypes::return_))        return readReturn();
    if (is (TokenTypes::switch_))        return readSwitch();

    if (is (TokenTypes::break_))
    {
        // The node is made before the token is skipped, so its location is the keyword. No
        // semicolon is demanded after break or continue; one that follows is read as an empty
        // statement of its own.
        auto s = make<BreakStatement> (location);
        skip();
        return s;
    }

    if (is (TokenTypes::continue_))
    {
        auto s = make<ContinueStatement> (location);
        skip();
        return s;
    }

    if (is (TokenTypes::function))       return readFunctionStatement();

    if (is (TokenTypes::semicolon))
    {
        auto s = make<Statement> (location);
        skip();
        return s;
    }

    if (is (TokenTypes::plusplus) || is (TokenTypes::minusminus))
    {
        const auto increment = is (TokenTypes::plusplus);
        skip();
        return readPrefixIncrement (increment);
    }

    if (is (TokenTypes::openParen) || is (TokenTypes::openBracket))
    {
        // Reads one operand with its suffixes and no operators after it: "(a).b();" is a
        // statement, while "(a) + b;" stops at the plus with an error that a semicolon is
        // expected.
        auto e = readPrimary();

        if (! is (TokenTypes::eof))
            expect (TokenTypes::semicolon);

        return e;
    }

    if (is (TokenTypes::identifier) || is (TokenTypes::literal) || is (TokenTypes::minus))
    {
        auto e = readExpression();

        // The last expression of a text may go without its semicolon.
        if (! is (TokenTypes::eof))
            expect (TokenTypes::semicolon);

        return e;
    }

    location.raiseError ("Found " + getTokenName (currentType) + " when expecting a statement");
}

// Never null: a declaration without "=" gets the plain expression node that readFactor also makes
// for undefined, so "var x;" is read like "var x = undefined;".
Expression::Ptr Parser::readOptionalInitialiser()
{
    if (acceptIf (TokenTypes::assign))
        return readExpression();

    return make<Expression> (location);
}

// Ends a declaration whose first name has been read. The further names of a list are variables,
// whatever the first one was: in "reg a = 1, b = 2;" a is a register and b a var. For the same
// reason, a list after local raises an error in an inline function, where var is not allowed.
Statement::Ptr Parser::finishDeclaration (Statement::Ptr declaration)
{
    if (! is (TokenTypes::comma))
    {
        expect (TokenTypes::semicolon);
        return declaration;
    }

    // One block for the whole list, however long (a block in a block for
    // each name would nest as deep as the list is long).
    auto block = make<BlockStatement> (declaration->location);
    block->statements.push_back (std::move (declaration));

    while (acceptIf (TokenTypes::comma))
        block->statements.push_back (readVarDeclaration());

    expect (TokenTypes::semicolon);
    return block;
}

// At the name after "var".
Statement::Ptr Parser::readVar()
{
    return finishDeclaration (readVarDeclaration());
}

// At the name after "var" or after a comma of a declaration list.
Statement::Ptr Parser::readVarDeclaration()
{
    if (currentInlineFunction != nullptr)
        location.raiseError ("Can't declare var statement in inline function");

    // A copy, as the parser's own location moves on with each token. Errors about the name and the
    // statement itself then point at the name, not at what follows it.
    const auto l = location;
    const auto name = readIdentifier();
    checkDuplicate (l, StorageKind::variable, name);
    noteDeclaration (l);

    auto init = readOptionalInitialiser();
    return make<VarStatement> (l, name, std::move (init));
}

Statement::Ptr Parser::readConst()
{
    skip();
    acceptIf (TokenTypes::var);

    // Covers function literals, inline functions, and literals nested in an inline function. A
    // constant inside other braces of the root was refused by the pre-pass.
    if (currentFunction != nullptr || currentInlineFunction != nullptr || enclosingInlineFunction != nullptr)
        location.raiseError ("Can't declare const var statement inside function body");

    const auto l = location;
    const auto name = readIdentifier();
    checkDuplicate (l, StorageKind::constVariable, name);

    // A constant the pre-pass declared is counted already.
    if (findConstant (*currentNamespace, name) == -1)
        noteDeclaration (l);

    // Read before the entry is set or added: a constant that the pre-pass did not declare is not
    // yet known inside its own initialiser.
    auto init = readOptionalInitialiser();

    auto& table = currentNamespace->constTable;
    // The statement stores this position and writes the value there when it runs. References that
    // were bound earlier through the pre-pass hold the same number.
    auto position = findConstant (*currentNamespace, name);

    if (position != -1)
    {
        *table.getVarPointerAt (position) = juce::var ("uninitialised");
    }
    else
    {
        table.set (name, juce::var ("uninitialised"));
        // The name was not in the table, so set has appended it at the end.
        position = table.size() - 1;
    }

    setComment (*currentNamespace, name, lastComment);
    lastComment = {};

    Statement::Ptr s = make<ConstVarStatement> (l, currentNamespace, name, std::move (init), position);

    // Alone it needs no ";"; a list goes on with variables up to one.
    if (is (TokenTypes::comma))
        return finishDeclaration (std::move (s));

    return s;
}

Statement::Ptr Parser::readRegister()
{
    skip();
    skipTypeAnnotation();

    const auto l = location;
    const auto name = readIdentifier();
    // The bank has held the name since the pre-pass, which is the same kind and passes. A
    // variable, a constant or a global of that name in the root raises.
    checkDuplicate (l, StorageKind::registerVariable, name);
    noteDeclaration (l);

    auto init = readOptionalInitialiser();
    return finishDeclaration (make<RegisterVarStatement> (l, &currentNamespace->registerBank, name, std::move (init)));
}

Statement::Ptr Parser::readGlobal()
{
    skip();

    const auto l = location;
    const auto name = readIdentifier();
    noteDeclaration (l);

    // The property is created while parsing, not when the statement runs, because readName
    // recognises a global by asking this object. A global that exists already keeps its value,
    // which another script may have set.
    if (auto* globals = specialData->globals.get())
        if (! globalsHold (name))
            globals->setProperty (name, juce::var::undefined());

    auto init = readOptionalInitialiser();
    return finishDeclaration (make<GlobalVarStatement> (l, name, std::move (init)));
}

Statement::Ptr Parser::readLocal()
{
    skip();

    const auto l = location;
    const auto name = readIdentifier();
    noteDeclaration (l);

    // The inline function comes first: a local in its body belongs to it. Inside a function
    // literal currentInlineFunction is null, so there a local goes to the callback being read, or
    // is an error if there is none.
    if (currentInlineFunction != nullptr)
    {
        // Entered before the initialiser is read, so in "local a = a;" the right side means the
        // new local too, not an outer name.
        addInlineLocal (*currentInlineFunction, name);
        auto init = readOptionalInitialiser();
        return finishDeclaration (make<LocalVarStatement> (l, currentInlineFunction, name, std::move (init)));
    }

    if (! currentCallback.isNull())
    {
        if (auto* callback = specialData->getCallback (currentCallback))
        {
            // A local that the callback holds already, from an earlier declaration or an earlier
            // parse, is left as it is.
            if (! callbackHoldsLocal (*callback, name))
                callback->localProperties.set (name, juce::var());

            auto init = readOptionalInitialiser();
            return finishDeclaration (make<CallbackLocalStatement> (l, callback, name, std::move (init)));
        }
    }

    l.raiseError ("Cannot define local variables outside of inline functions or callbacks.");
}

Statement::Ptr Parser::readIf()
{
    const auto l = location;
    skip();
    expect (TokenTypes::openParen);
    auto condition = readExpression();
    expect (TokenTypes::closeParen);
    auto whenTrue = readStatement();
    Statement::Ptr whenFalse;

    // An else belongs to the nearest if, because the inner readStatement sees it first. Where
    // there is none, an empty statement takes its place, so whenFalse is never null.
    if (acceptIf (TokenTypes::else_))
        whenFalse = readStatement();
    else
        whenFalse = make<Statement> (location);

    return make<IfStatement> (l, std::move (condition), std::move (whenTrue), std::move (whenFalse));
}

Statement::Ptr Parser::readWhile()
{
    // The flag is the one that readDo sets to true: the body runs before the condition is first
    // tested. The parts a while loop doesn't have are filled with empty statements, as in readDo,
    // so no part is left null.
    auto loop = make<LoopStatement> (location, false);
    skip();
    expect (TokenTypes::openParen);
    loop->condition = readExpression();
    expect (TokenTypes::closeParen);
    loop->initialiser = make<Statement> (location);
    loop->iterator = make<Statement> (location);
    loop->body = readStatement();
    return loop;
}

Statement::Ptr Parser::readDo()
{
    auto loop = make<LoopStatement> (location, true);
    skip();
    loop->initialiser = make<Statement> (location);
    loop->iterator = make<Statement> (location);
    // The body needs braces here, unlike in the other loops. A semicolon after the condition is
    // not read as part of the loop; it becomes an empty statement.
    loop->body = readBracedBlock();
    expect (TokenTypes::while_);
    expect (TokenTypes::openParen);
    loop->condition = readExpression();
    expect (TokenTypes::closeParen);
    return loop;
}

Statement::Ptr Parser::readFor()
{
    // Reads both loop forms. The first expression of the header is read without knowing which one
    // it is; a closing parenthesis right after it means "for (x in list)", anything else the form
    // with semicolons. With var in the header it is always the form with semicolons.
    const auto l = location;
    skip();
    expect (TokenTypes::openParen);

    const auto hadVar = is (TokenTypes::var);

    if (hadVar)
    {
        if (currentInlineFunction != nullptr)
            location.raiseError ("Can't use var initialiser inside inline function");

        skip();
    }

    Statement::Ptr initialiser;

    if (is (TokenTypes::semicolon))
    {
        initialiser = make<Statement> (location);
    }
    else
    {
        // Tells readExpression that it reads a loop's header, so that "in" names a loop variable.
        // The destructor puts the old value back also when the expression raises an error.
        struct HeaderFlag
        {
            explicit HeaderFlag (Parser& p) : parser (p), saved (p.readingLoopHeader) { parser.readingLoopHeader = true; }
            ~HeaderFlag() { parser.readingLoopHeader = saved; }
            Parser& parser;
            const bool saved;
        };

        // The lambda ends the flag's life with this one expression, before the condition, the step
        // and the body are read.
        auto e = [this]
        {
            const HeaderFlag flag (*this);
            return readExpression();
        }();

        if (auto* a = dynamic_cast<Assignment*> (e.get()))
        {
            if (auto* target = dynamic_cast<UnqualifiedName*> (a->target.get()))
            {
                // Copied out first: the next line replaces a->target and destroys the node that
                // target points to, while the name is still needed below.
                const auto name = target->name;
                a->target = make<UnqualifiedName> (target->location, name, true);

                // The loop's name is declared: a variable of the function
                // or of the root, a local of an inline function.
                noteDeclaration (a->location);

                // Where neither function is being read, at root level or directly in a callback,
                // no declaration is made and the assignment itself is the initialiser. For "for (i
                // = 0; ...)" in a function, i becomes a variable of that function and 0 its
                // initial value.
                if (currentFunction != nullptr)
                {
                    checkDuplicate (a->location, StorageKind::variable, name);
                    initialiser = make<VarStatement> (a->location, name, std::move (a->newValue));
                }
                else if (currentInlineFunction != nullptr)
                {
                    checkDuplicate (a->location, StorageKind::localVariable, name);
                    addInlineLocal (*currentInlineFunction, name);
                    initialiser = make<LocalVarStatement> (a->location, currentInlineFunction, name, std::move (a->newValue));
                }
            }
        }

        // Still null if the expression was not turned into a declaration. In a for-in header it is
        // the collection, because readExpression returns just the part after "in".
        if (initialiser == nullptr)
            initialiser = std::move (e);
    }

    if (hadVar || ! is (TokenTypes::closeParen))
    {
        // Not a for-in loop after all: the header names no loop variable.
        forInIterators.erase (std::remove_if (forInIterators.begin(), forInIterators.end(),
                                              [] (const auto& record) { return record.first == nullptr; }),
                              forInIterators.end());

        auto loop = make<LoopStatement> (l, false);
        loop->initialiser = std::move (initialiser);

        if (! is (TokenTypes::eof))
            expect (TokenTypes::semicolon);

        // An empty condition counts as true, so "for (;;)" runs until something in its body leaves
        // it.
        if (is (TokenTypes::semicolon))
            loop->condition = make<LiteralValue> (location, juce::var (true));
        else
            loop->condition = readExpression();

        expect (TokenTypes::semicolon);

        if (is (TokenTypes::closeParen))
            loop->iterator = make<Statement> (location);
        else
            loop->iterator = readExpression();

        expect (TokenTypes::closeParen);
        loop->body = readStatement();

        // The loop's parts are complete: its integer body is compiled now.
        loop->childrenChanged();
        return loop;
    }

    // for (x in list): the initialiser read is the collection.
    auto* target = dynamic_cast<Expression*> (initialiser.get());

    // Only an expression can be the collection. If the initialiser has become some other kind of
    // statement, a semicolon was expected at this point.
    if (target == nullptr)
        l.raiseError ("Found " + getTokenName (currentType) + " when expecting ';'");

    // Ownership moves to the cast pointer. It is wrapped again in the next line, before the loop
    // is allocated, so nothing is lost if that allocation fails.
    initialiser.release();
    auto loop = make<LoopStatement> (l, Expression::Ptr (target));

    // readExpression has left a record with the name and no loop. It gets its loop before the body
    // is read, since readName binds the name in the body to exactly this loop.
    for (auto& record : forInIterators)
    {
        if (record.first == nullptr)
        {
            record.first = loop.get();
            break;
        }
    }

    loop->condition = make<LiteralValue> (location, juce::var (true));
    expect (TokenTypes::closeParen);
    loop->body = readStatement();

    // The name is valid in the body alone. The record is found by its loop and not by its name, so
    // that the record of an outer loop with the same variable stays.
    for (auto i = forInIterators.begin(); i != forInIterators.end(); ++i)
    {
        if (i->first == loop.get())
        {
            forInIterators.erase (i);
            break;
        }
    }

    return loop;
}

Statement::Ptr Parser::readReturn()
{
    const auto l = location;
    skip();

    // Without a value the semicolon is needed, as it is what shows that no expression follows.
    // After a value it may be left out.
    if (acceptIf (TokenTypes::semicolon))
        return make<ReturnStatement> (l, make<Expression> (l));

    auto value = readExpression();
    acceptIf (TokenTypes::semicolon);
    return make<ReturnStatement> (l, std::move (value));
}

Statement::Ptr Parser::readSwitch()
{
    auto s = make<SwitchStatement> (location, nullptr);
    skip();
    expect (TokenTypes::openParen);
    s->condition = readExpression();
    expect (TokenTypes::closeParen);
    expect (TokenTypes::openBrace);

    // Labels that had no body of their own and wait for the next one. In "case 1: case 2: f();"
    // the label 1 waits here, then the case with f() gets label 2 and after it label 1.
    std::vector<Expression::Ptr> pending;

    while (is (TokenTypes::case_) || is (TokenTypes::default_))
    {
        const auto isDefault = is (TokenTypes::default_);
        const auto l = location;
        skip();

        std::vector<Expression::Ptr> labels;

        if (! isDefault)
            labels.push_back (readExpression());

        expect (TokenTypes::colon);

        std::unique_ptr<BlockStatement> body;

        if (is (TokenTypes::openBrace))
        {
            // Braces hold the whole body of the case: what follows them must be another case,
            // default, or the end of the switch.
            body = readBracedBlock();
        }
        else if (! (is (TokenTypes::case_) || is (TokenTypes::default_) || is (TokenTypes::closeBrace)))
        {
            body = make<BlockStatement> (location);

            // Without braces the body runs to the next label or the end of the switch. The test
            // for the end of the text lets an unclosed switch reach the expect below, which
            // reports it.
            while (! (is (TokenTypes::case_) || is (TokenTypes::default_) || is (TokenTypes::closeBrace) || is (TokenTypes::eof)))
                body->statements.push_back (readStatement());
        }

        // Nothing between this label and the next one: no case is made yet.
        if (body == nullptr)
        {
            for (auto& label : labels)
                pending.push_back (std::move (label));

            continue;
        }

        auto c = make<CaseStatement> (l, std::move (body));

        for (auto& label : labels)
            c->addLabel (std::move (label));

        for (auto& label : pending)
            c->addLabel (std::move (label));

        pending.clear();

        if (isDefault)
            s->defaultCase = std::move (c);
        else
            s->cases.push_back (std::move (c));
    }

    expect (TokenTypes::closeBrace);
    return s;
}

//==============================================================================
// Functions, callbacks, inline functions, namespaces and includes.

Statement::Ptr Parser::readFunctionStatement()
{
    const auto l = location;
    skip();

    // Looks at the name without consuming it, because both readCallbackBody and
    // readFunctionLiteral start at the name themselves.
    const juce::Identifier name (is (TokenTypes::identifier) ? currentIdentifier() : juce::Identifier());

    // "function" followed by the name of a callback defines that callback and makes no function
    // object, so it isn't counted as a declaration either.
    if (! name.isNull() && specialData->getCallback (name) != nullptr)
        return readCallbackBody();

    noteDeclaration (l);

    juce::Identifier functionName;
    auto f = readFunctionLiteral (functionName);

    if (functionName.isNull())
        l.raiseError ("Functions defined at statement-level must have a name");

    // A named function is an assignment of a function object to its name, carried out when the
    // statement runs. Calls that were parsed above it look the name up when they run.
    return make<Assignment> (l, make<UnqualifiedName> (l, functionName, true), make<LiteralValue> (l, f));
}

// Fills the callback object that exists already and returns an empty statement, as nothing is left
// to do when the surrounding code runs.
Statement::Ptr Parser::readCallbackBody()
{
    const auto l = location;
    const auto name = readIdentifier();
    auto* callback = specialData->getCallback (name);

    // Setting new statements would take away the ones being executed, which can happen when a
    // script parses further code from inside the callback.
    if (callback->isRunning())
        l.raiseError ("Can't declare the callback " + name.toString() + " again while it runs");

    expect (TokenTypes::openParen);

    // The script chooses the names, the callback their number; more or fewer names are an error.
    // They are stored before the body is read, because readName looks for parameters in the
    // callback.
    for (int i = 0; i < callback->getNumParameters(); ++i)
    {
        if (i > 0)
            expect (TokenTypes::comma);

        if (! is (TokenTypes::identifier))
            expect (TokenTypes::identifier);

        callback->parameters[i] = currentIdentifier();
        callback->setParameterValue (i, juce::var::undefined());
        skip();
    }

    expect (TokenTypes::closeParen);

    const auto previousCallback = currentCallback;
    // Makes readLocal accept local declarations and lets readName find the callback's parameters
    // and locals.
    currentCallback = name;

    try
    {
        const HiddenLoopVariables hidden (*this);
        callback->setStatements (readBracedBlock());
    }
    catch (...)
    {
        currentCallback = previousCallback;
        throw;
    }

    currentCallback = {};
    return make<Statement> (l);
}

// Starts after the keyword "function". The name is handed back through the argument and stays as
// it was for an anonymous function: a statement demands one, an expression refuses one.
juce::var Parser::readFunctionLiteral (juce::Identifier& name)
{
    // The start of the function's own text, at its name or its parameters. Together with the
    // position after the body, it gives functionCode the source without the keyword.
    const auto start = location.position;
    const auto atEnd = is (TokenTypes::eof);

    if (is (TokenTypes::identifier))
        name = readIdentifier();

    FunctionObject::Ptr f (new FunctionObject());
    f->ownerRoot = &root;
    f->ownerLife = root.getLifeFlag();
    f->name = name;
    f->location = { getCallbackNameOfText(), location.getCharIndex() };

    readFunctionParametersAndBody (*f);

    if (! atEnd)
        f->functionCode = juce::String (start, location.position);

    f->buildDescription (name);
    f->commentText = lastComment;
    lastComment = {};

    // The var takes a reference of its own, so the object outlives the local pointer.
    return juce::var (f.get());
}

void Parser::readFunctionParametersAndBody (FunctionObject& f)
{
    // Captures, as in "function [a, b](x) { ... }". They are read while the surrounding function
    // is still the current one and so mean its variables, parameters and locals. Inside the body,
    // readName recognises them by their name.
    if (acceptIf (TokenTypes::openBracket))
    {
        while (! is (TokenTypes::closeBracket))
        {
            const auto l = location;
            auto e = readExpression();

            // The name is how the body refers to the captured value, so an expression such as a +
            // 1 can't be captured.
            if (e->getVariableName().isNull())
                l.raiseError ("Can't capture anonymous expressions");

            f.captureExpressions.push_back (std::move (e));

            if (! is (TokenTypes::closeBracket))
                expect (TokenTypes::comma);
        }

        expect (TokenTypes::closeBracket);
    }

    expect (TokenTypes::openParen);

    while (! is (TokenTypes::closeParen))
    {
        f.parameters.add (readIdentifier());

        if (! is (TokenTypes::closeParen))
            expect (TokenTypes::comma);
    }

    expect (TokenTypes::closeParen);
    // After the last parameter and before the body: readName asks for the slot of each parameter
    // while the body is read.
    f.prepareCallLayout();

    const auto savedFunction = currentFunction;
    const auto savedEnclosing = enclosingInlineFunction;
    const auto savedInline = currentInlineFunction;

    // In a function literal inside an inline function, the inline function changes from the
    // current to the enclosing one. readName then refuses its parameters and locals instead of
    // binding them, unless they are captured. Names of the literal itself are bound through
    // currentFunction.
    currentFunction = &f;
    enclosingInlineFunction = currentInlineFunction;
    currentInlineFunction = nullptr;

    const auto restore = [&]
    {
        currentFunction = savedFunction;
        enclosingInlineFunction = savedEnclosing;
        currentInlineFunction = savedInline;
    };

    try
    {
        const HiddenLoopVariables hidden (*this);
        f.body = readBracedBlock();
    }
    catch (...)
    {
        restore();
        throw;
    }

    restore();
}

Statement::Ptr Parser::readInlineFunction()
{
    const auto l = location;
    skip();

    if (currentInlineFunction != nullptr)
        l.raiseError ("No nested inline functions allowed.");

    expect (TokenTypes::function);
    skipTypeAnnotation();
    const auto name = readIdentifier();
    expect (TokenTypes::openParen);

    // The parameters are known from the pre-pass and are only passed over. The test for the end
    // keeps an unclosed list from looping without end; the expect below then raises.
    while (! is (TokenTypes::closeParen) && ! is (TokenTypes::eof))
        skip();

    expect (TokenTypes::closeParen);

    auto* f = findInlineFunction (*currentNamespace, name);

    // The pre-pass creates each inline function that it meets. One that it did not enter, for
    // example in an extern block, has no object to receive a body.
    if (f == nullptr)
        l.raiseError ("Error at inline function parsing");

    // A declaration read while the function runs (exec in its body) would
    // free the statements being run.
    if (f->body != nullptr && f->isRunning())
        l.raiseError ("Can't declare the inline function " + name.toString() + " again while it runs");

    // Set before the body is read, so that its parameters and locals are bound to this function.
    // The function itself is found by name already, so it can call itself.
    currentInlineFunction = f;
    f->commentText = lastComment;
    lastComment = {};

    try
    {
        const HiddenLoopVariables hidden (*this);
        f->body = readBracedBlock();
        f->bodyChanged();
    }
    catch (...)
    {
        // Done on both ways out, since the body may have added locals before the error.
        f->shareLocalNames();
        currentInlineFunction = nullptr;
        throw;
    }

    f->shareLocalNames();
    currentInlineFunction = nullptr;
    acceptIf (TokenTypes::semicolon);
    return make<Statement> (l);
}

Statement::Ptr Parser::readNamespace()
{
    skip();
    const auto l = location;
    const auto id = readIdentifier();

    // Names that the engine uses for its own objects. readName looks for namespaces before it
    // looks for API objects, so a namespace called Console would hide the object of that name.
    static const juce::StringArray apiNames { "Settings", "Engine", "Message", "Server", "FileSystem", "Synth", "Sampler", "Console" };

    if (apiNames.contains (id.toString()))
        l.raiseError ("Illegal namespace ID");

    auto* ns = findNamespace (id);

    // The namespace must have been entered by the pre-pass. The root is found by its id as well,
    // but can't be opened as a block.
    if (ns == nullptr || ns == specialData)
        l.raiseError ("Error at parsing namespace");

    currentNamespace = ns;

    try
    {
        auto block = readBracedBlock();
        // Back to the root and not to a saved value: namespaces don't nest, so the root is what
        // surrounded this one.
        currentNamespace = specialData;
        return block;
    }
    catch (...)
    {
        currentNamespace = specialData;
        throw;
    }
}

Statement::Ptr Parser::readInclude()
{
    const auto l = location;
    skip();

    if (currentNamespace != specialData)
        l.raiseError ("Including files inside namespaces is not supported");

    // Tested before the file is looked up, so nothing is read here while an IncludeBlock lives on
    // this thread.
    if (IncludeBlock::isActiveOnThisThread())
        l.raiseError ("Files cannot be included here");

    expect (TokenTypes::openParen);

    if (! is (TokenTypes::literal))
        expect (TokenTypes::literal);

    // Copied while the literal is the current token. The literal is consumed only after the file
    // has been parsed, so an error in the file is reported before one in the rest of this line.
    const auto reference = currentValue.toString();
    const auto resolved = resolveIncludeFile (reference, false);
    juce::String name;

    // The record is entered before the file is parsed. If the file includes itself, directly or
    // through others, that inner include finds the record and does nothing.
    if (resolved.second.isNotEmpty())
    {
        auto record = std::make_unique<VantorSpecialData::IncludedFile>();
        record->name = resolved.first;

        if (juce::File::isAbsolutePath (resolved.first))
            record->file = juce::File (resolved.first).getFullPathName();

        specialData->includedFiles.add (record.get());
        // Given up only after the list has taken the pointer, so the record is still freed if
        // adding it throws.
        record.release();
        name = resolved.first;
    }

    // Not an error: an include that yields no text, be it included already or not found, becomes
    // an empty statement once its syntax was checked.
    if (name.isEmpty())
    {
        expect (TokenTypes::literal);
        expect (TokenTypes::closeParen);
        expect (TokenTypes::semicolon);
        return make<Statement> (l);
    }

    // Forced, because the record just added would otherwise make the answer an empty text.
    const auto content = resolveIncludeFile (reference, true).second;

    Parser included (content, name, root, sharesTokens);
    // The included file works on the same namespaces and name tables as this parser, so its
    // declarations are visible after the include, and its names count towards the same limit. The
    // function or callback around the include is not handed on: the file is read as code of the
    // root.
    included.specialData = specialData;
    included.currentNamespace = specialData;
    included.tables = tables;

    std::unique_ptr<BlockStatement> block;

    try
    {
        block = included.readBlock();

        // readBlock also stops at a closing brace. One that opens nowhere in the file would
        // otherwise end the file early and silently.
        if (! included.is (TokenTypes::eof))
            included.expect (TokenTypes::eof);
    }
    catch (const Error& e)
    {
        // The file's record keeps the message; the error stays located in
        // the file.
        if (auto* last = specialData->includedFiles.getLast())
            last->errorMessage = e.errorMessage.isEmpty() ? juce::String ("Unknown Error") : e.errorMessage;

        throw;
    }

    expect (TokenTypes::literal);
    expect (TokenTypes::closeParen);
    expect (TokenTypes::semicolon);
    return block;
}

//==============================================================================
// Scoped statements.

Statement::Ptr Parser::readScopedStatement()
{
    // The form is ".kind(...)" or ".if (condition): kind(...)". Without the if, condition stays
    // null, and each node below takes it as it is.
    skip();
    Expression::Ptr condition;

    if (acceptIf (TokenTypes::if_))
    {
        expect (TokenTypes::openParen);
        condition = readExpression();
        expect (TokenTypes::closeParen);
        expect (TokenTypes::colon);
    }

    const auto l = location;
    const auto kind = readIdentifier().toString();

    const auto readLiteralText = [this]
    {
        expect (TokenTypes::openParen);
        // Taken before the token's type is checked, because expect moves on to the next token. If
        // it is no literal, expect raises and the text is never used.
        const auto text = currentValue.toString();
        expect (TokenTypes::literal);
        expect (TokenTypes::closeParen);
        return text;
    };

    const auto readTwo = [this] (Expression::Ptr& a, Expression::Ptr& b)
    {
        expect (TokenTypes::openParen);
        a = readExpression();
        expect (TokenTypes::comma);
        b = readExpression();
        expect (TokenTypes::closeParen);
    };

    const auto readOne = [this]
    {
        expect (TokenTypes::openParen);
        auto e = readExpression();
        expect (TokenTypes::closeParen);
        return e;
    };

    if (kind == "set")
    {
        Expression::Ptr target, value;
        readTwo (target, value);
        return make<ScopedSetter> (l, std::move (condition), std::move (target), std::move (value));
    }

    if (kind == "defer")
    {
        const auto text = readLiteralText();

        if (text.startsWith ("."))
            l.raiseError ("expected token");

        // The constructor reports a text it can't use by throwing a juce::Result, which has no
        // location. It is turned into an error of the parser at this statement.
        try
        {
            return make<ScopedSuspender> (l, std::move (condition), text);
        }
        catch (const juce::Result& r)
        {
            l.raiseError (r.getErrorMessage());
        }
    }

    if (kind == "bypass")
        return make<ScopedBypasser> (l, std::move (condition), readOne());

    if (kind == "trace")
        return make<ScopedTracer> (l, std::move (condition), readLiteralText());

    if (kind == "profile")
        return make<ScopedProfiler> (l, std::move (condition), readLiteralText());

    if (kind == "count")
        return make<ScopedCounter> (l, std::move (condition), readLiteralText());

    if (kind == "dump" || kind == "noop")
    {
        expect (TokenTypes::openParen);
        std::vector<Expression::Ptr> expressions;

        // Commas between the expressions are optional. For noop they are read like the others and
        // then dropped: their syntax still has to be right, but they never run.
        while (! is (TokenTypes::closeParen) && ! is (TokenTypes::eof))
        {
            expressions.push_back (readExpression());
            acceptIf (TokenTypes::comma);
        }

        expect (TokenTypes::closeParen);

        if (kind == "dump")
        {
            if (expressions.empty())
                l.raiseError ("expected expressions");

            return make<ScopedDumper> (l, std::move (condition), std::move (expressions));
        }

        acceptIf (TokenTypes::closeParen);
        return make<ScopedNoop> (l, std::move (condition));
    }

    if (kind == "print")
        return make<ScopedPrinter> (l, std::move (condition), readLiteralText(), juce::String());

    if (kind == "lock")
    {
        auto e = readOne();

        // Evaluated now: only constant forms, so that compiling never runs
        // script code.
        if (! e->isConstant())
            l.raiseError ("The lock type must be a constant");

        const Scope scope (nullptr, &root, &root);
        // The number goes into the node, so the lock type is settled at compile time and not
        // looked up again when the scope is entered.
        const auto lockType = ScriptValues::toInt (e->getResult (scope));
        return make<ScopedLocker> (l, std::move (condition), lockType);
    }

    if (kind == "before" || kind == "after")
    {
        Expression::Ptr expected, actual;
        readTwo (expected, actual);

        if (kind == "before")
            return make<ScopedBefore> (l, std::move (condition), std::move (expected), std::move (actual));

        return make<ScopedAfter> (l, std::move (condition), std::move (expected), std::move (actual));
    }

    l.raiseError ("unknown scope statement type " + kind);
}

//==============================================================================
// Expressions.

Expression::Ptr Parser::readExpression()
{
    Nesting level (*this);

    const auto l = location;

    // The first token's text (a loop variable, "Console"), taken only when
    // the token holds one: a number's text would be a new string.
    const auto startText = currentValue.isString() ? currentValue.toString() : juce::String();

    // Only the header's own expression, not one nested in it.
    const auto inLoopHeader = std::exchange (readingLoopHeader, false);

    // readLogic takes in all binary operators. What the rest of this function tests binds most
    // loosely: in, the arrow, the conditional and the assignments. Their right sides are read by
    // readExpression again, so "a = b = c" assigns to b first and then to a.
    auto lhs = readLogic();

    // The result is the right side alone. In a loop's header the name on the left is kept in a
    // record without a loop, which readFor completes; the node read for the left side is dropped.
    if (acceptIf (TokenTypes::in))
    {
        auto rhs = readExpression();

        // Only a loop's name is interned: the start of every expression
        // (a literal's text too) would put each distinct one into JUCE's
        // shared name pool, whose every new name costs a move of the names
        // after it, with no bound on how many a text brings.
        if (inLoopHeader)
            forInIterators.push_back ({ nullptr, juce::Identifier::isValidIdentifier (startText) ? juce::Identifier (startText)
                                                                                                : juce::Identifier() });

        return rhs;
    }

    // The parameters were read as an ordinary expression, since the arrow that gives them their
    // meaning comes after them.
    if (acceptIf (TokenTypes::arrow))
        return readArrowFunction (std::move (lhs));

    if (acceptIf (TokenTypes::question))
    {
        auto whenTrue = readExpression();
        expect (TokenTypes::colon);
        auto whenFalse = readExpression();
        return make<ConditionalOp> (l, std::move (lhs), std::move (whenTrue), std::move (whenFalse));
    }

    if (acceptIf (TokenTypes::assign))
    {
        auto rhs = readExpression();
        return make<Assignment> (l, std::move (lhs), std::move (rhs));
    }

    const auto compound = [&] (auto makeOp, TokenType token) -> Expression::Ptr
    {
        auto rhs = readExpression();
        // Taken before lhs moves into the operator. For "a += b" the node for a belongs to the
        // addition, which reads it, and SelfAssignment writes through this plain pointer to the
        // same node. The pointer is valid as long as the addition keeps its left operand.
        auto* target = lhs.get();
        auto op = makeOp (l, std::move (lhs), std::move (rhs));
        return make<SelfAssignment> (l, target, std::move (op), token);
    };

    if (acceptIf (TokenTypes::plusEquals))         return compound (makeBinary<AdditionOp>, TokenTypes::plusEquals);
    if (acceptIf (TokenTypes::minusEquals))        return compound (makeBinary<SubtractionOp>, TokenTypes::minusEquals);
    if (acceptIf (TokenTypes::timesEquals))        return compound (makeBinary<MultiplyOp>, TokenTypes::timesEquals);
    if (acceptIf (TokenTypes::divideEquals))       return compound (makeBinary<DivideOp>, TokenTypes::divideEquals);
    if (acceptIf (TokenTypes::moduloEquals))       return compound (makeBinary<ModuloOp>, TokenTypes::moduloEquals);
    if (acceptIf (TokenTypes::leftShiftEquals))    return compound (makeBinary<LeftShiftOp>, TokenTypes::leftShiftEquals);
    if (acceptIf (TokenTypes::andEquals))          return compound (makeBinary<BitwiseAndOp>, TokenTypes::andEquals);
    if (acceptIf (TokenTypes::orEquals))           return compound (makeBinary<BitwiseOrOp>, TokenTypes::orEquals);
    if (acceptIf (TokenTypes::xorEquals))          return compound (makeBinary<BitwiseXorOp>, TokenTypes::xorEquals);
    if (acceptIf (TokenTypes::rightShiftEquals))   return compound (makeBinary<RightShiftOp>, TokenTypes::rightShiftEquals);

    // Every expression that begins with Console evaluates to nothing.
    if (startText == "Console")
        return make<Expression> (l);

    return lhs;
}

Expression::Ptr Parser::readArrowFunction (Expression::Ptr parameterList)
{
    const auto l = location;
    FunctionObject::Ptr f (new FunctionObject());
    f->ownerRoot = &root;
    f->ownerLife = root.getLifeFlag();
    f->location = { getCallbackNameOfText(), location.getCharIndex() };

    // "(a, b)" arrives as a list of expressions, a single "a" or "(a)" as the name itself, because
    // readFactor returns a lone expression in parentheses without a wrapper.
    if (auto* list = dynamic_cast<ExpressionList*> (parameterList.get()))
    {
        for (auto& item : list->items)
            if (auto* n = dynamic_cast<UnqualifiedName*> (item.get()))
                f->parameters.add (n->name);
    }
    else if (auto* n = dynamic_cast<UnqualifiedName*> (parameterList.get()))
    {
        f->parameters.add (n->name);
    }

    f->prepareCallLayout();
    const HiddenLoopVariables hidden (*this);

    if (is (TokenTypes::openBrace))
    {
        f->body = readBracedBlock();
    }
    else
    {
        const auto bodyLocation = location;
        f->body = make<BlockStatement> (bodyLocation);
        // A body without braces is the value returned: "x => x + 1" is read like a function with
        // the body "{ return x + 1; }".
        f->body->statements.push_back (make<ReturnStatement> (bodyLocation, readExpression()));
    }

    f->buildDescription ({});

    return make<Assignment> (l, make<UnqualifiedName> (l, juce::Identifier ("unusedArrow"), true),
                             make<LiteralValue> (l, juce::var (f.get())));
}

// Adds one more operator to a run such as a + b + c. The first ones become nodes inside nodes,
// each a level deeper; from the limit on they go into one flat chain, so a sum of thousands of
// terms doesn't make a tree that deep. If the limit were 2, a + b + c + d + e would be the chain
// that starts with ((a + b) + c) and goes on with + d and + e.
template <typename Op>
void Parser::addToRun (Run& run, const CodeLocation& l, Expression::Ptr operand)
{
    if (run.nodes < runNodesBeforeChain)
    {
        ++run.nodes;
        run.value = makeBinary<Op> (l, std::move (run.value), std::move (operand));
        return;
    }

    if (run.chain == nullptr)
    {
        auto chain = make<OperatorChain> (l, std::move (run.value));
        // The plain pointer is for appending; run.value owns the chain. It is the caller's own
        // operand variable, so the reader returns the chain without a further step.
        run.chain = chain.get();
        run.value = std::move (chain);
    }

    // The operator keeps its node for the sake of its operation and right operand. Its left
    // operand is an empty literal, as the left value is whatever the chain has computed so far.
    run.chain->append (std::make_unique<Op> (l, make<LiteralValue> (l, juce::var()), std::move (operand)));
}

// The logical and the bitwise operators share one level and are taken from left to right: "a || b
// && c" is "(a || b) && c". Scripts rely on this grouping, so an operator can't move to another
// level without changing their results.
Expression::Ptr Parser::readLogic()
{
    auto a = readComparison();

    Run run (*this, a);

    for (;;)
    {
        run.countStep();
        // Copied before the operand is moved into a node. Each operator of the run gets the
        // location of the operand it starts with.
        const auto l = a->location;

        if (acceptIf (TokenTypes::logicalAnd))      addToRun<LogicalAndOp> (run, l, readComparison());
        else if (acceptIf (TokenTypes::logicalOr))  addToRun<LogicalOrOp> (run, l, readComparison());
        else if (acceptIf (TokenTypes::bitwiseAnd)) addToRun<BitwiseAndOp> (run, l, readComparison());
        else if (acceptIf (TokenTypes::bitwiseOr))  addToRun<BitwiseOrOp> (run, l, readComparison());
        else if (acceptIf (TokenTypes::bitwiseXor)) addToRun<BitwiseXorOp> (run, l, readComparison());
        else return a;
    }
}

// Equality and order share one level and go from left to right: "a == b < c" is "(a == b) < c".
// The operands are whole shift expressions.
Expression::Ptr Parser::readComparison()
{
    auto a = readShift();

    Run run (*this, a);

    // "===" and "!==" evaluate their right operand first: always nodes of
    // their own, each a level.
    const auto strict = [&] (auto node)
    {
        if (run.chain != nullptr)
            run.folds.add();

        // The chain is now the left operand inside the new node. Without this reset, the next
        // operator would be appended to that inner chain and so be applied before the strict
        // comparison, not after it.
        run.chain = nullptr;
        a = std::move (node);
    };

    for (;;)
    {
        run.countStep();
        const auto l = a->location;

        if (acceptIf (TokenTypes::equals))                  addToRun<EqualsOp> (run, l, readShift());
        else if (acceptIf (TokenTypes::notEquals))          addToRun<NotEqualsOp> (run, l, readShift());
        else if (acceptIf (TokenTypes::typeEquals))         strict (makeBinary<TypeEqualsOp> (l, std::move (a), readShift()));
        else if (acceptIf (TokenTypes::typeNotEquals))      strict (makeBinary<TypeNotEqualsOp> (l, std::move (a), readShift()));
        else if (acceptIf (TokenTypes::lessThan))           addToRun<LessThanOp> (run, l, readShift());
        else if (acceptIf (TokenTypes::lessThanOrEqual))    addToRun<LessThanOrEqualOp> (run, l, readShift());
        else if (acceptIf (TokenTypes::greaterThan))        addToRun<GreaterThanOp> (run, l, readShift());
        else if (acceptIf (TokenTypes::greaterThanOrEqual)) addToRun<GreaterThanOrEqualOp> (run, l, readShift());
        else return a;
    }
}

// The right operand is a whole expression, not just the next level: "a << b << c" is "a << (b <<
// c)", and "a << b < c" is "a << (b < c)". The left operand is a sum, so "a + b << c" shifts a +
// b.
Expression::Ptr Parser::readShift()
{
    auto a = readAdditive();

    Nesting folds (*this);

    for (;;)
    {
        folds.add();
        const auto l = a->location;

        if (acceptIf (TokenTypes::leftShift))               a = makeBinary<LeftShiftOp> (l, std::move (a), readExpression());
        else if (acceptIf (TokenTypes::rightShift))         a = makeBinary<RightShiftOp> (l, std::move (a), readExpression());
        else if (acceptIf (TokenTypes::rightShiftUnsigned)) a = makeBinary<RightShiftUnsignedOp> (l, std::move (a), readExpression());
        else return a;
    }
}

// From left to right: "a - b - c" is "(a - b) - c", and the flat chain that takes over for long
// runs has to keep this order.
Expression::Ptr Parser::readAdditive()
{
    auto a = readMultiplicative();

    Run run (*this, a);

    for (;;)
    {
        run.countStep();
        const auto l = a->location;

        if (acceptIf (TokenTypes::plus))       addToRun<AdditionOp> (run, l, readMultiplicative());
        else if (acceptIf (TokenTypes::minus)) addToRun<SubtractionOp> (run, l, readMultiplicative());
        else return a;
    }
}

// Binds tighter than plus and minus, and also goes from left to right: "a / b * c" is "(a / b) *
// c". The operands are unary expressions, so "-a * b" is "(0 - a) * b".
Expression::Ptr Parser::readMultiplicative()
{
    auto a = readUnary();

    Run run (*this, a);

    for (;;)
    {
        run.countStep();
        const auto l = a->location;

        if (acceptIf (TokenTypes::times))       addToRun<MultiplyOp> (run, l, readUnary());
        else if (acceptIf (TokenTypes::divide)) addToRun<DivideOp> (run, l, readUnary());
        else if (acceptIf (TokenTypes::modulo)) addToRun<ModuloOp> (run, l, readUnary());
        else return a;
    }
}

Expression::Ptr Parser::readUnary()
{
    Nesting level (*this);

    const auto l = location;

    // There is no node for a negation or a logical not: both become a binary operator with 0 on
    // the left. They call readUnary again, so "!!x" becomes "0 == (0 == x)".
    if (acceptIf (TokenTypes::minus))
        return makeBinary<SubtractionOp> (l, integerLiteral (l, 0), readUnary());

    if (acceptIf (TokenTypes::logicalNot))
        return makeBinary<EqualsOp> (l, integerLiteral (l, 0), readUnary());

    if (acceptIf (TokenTypes::plusplus))
        return readPrefixIncrement (true);

    if (acceptIf (TokenTypes::minusminus))
        return readPrefixIncrement (false);

    if (acceptIf (TokenTypes::typeof_))
    {
        // The call node puts the operand one level deeper in the tree, on top of the level of this
        // function.
        level.add();
        // "typeof x" is a call of the function named typeof with x as its one argument, looked up
        // by name when it runs.
        auto call = make<FunctionCall> (l, make<UnqualifiedName> (l, juce::Identifier ("typeof"), true));
        call->arguments.push_back (readUnary());
        return call;
    }

    return readFactor();
}

// After "++" or "--".
Expression::Ptr Parser::readPrefixIncrement (bool increment)
{
    const auto l = location;
    auto target = readPrimary();
    // As for a compound assignment, the operator owns the target and the assignment keeps a plain
    // pointer to it. It must be taken before target is moved.
    auto* t = target.get();

    if (increment)
        return make<SelfAssignment> (l, t, makeBinary<AdditionOp> (l, std::move (target), integerLiteral (l, 1)), TokenTypes::plusplus);

    return make<SelfAssignment> (l, t, makeBinary<SubtractionOp> (l, std::move (target), integerLiteral (l, 1)), TokenTypes::minusminus);
}

Expression::Ptr Parser::readPrimary()
{
    return readFactor();
}

// Wraps the expression once for each suffix, the first one innermost: "a.b(c)" is a call whose
// function is the member b of a. Each node gets the location of the first part.
Expression::Ptr Parser::readSuffixes (Expression::Ptr e)
{
    const auto l = e->location;

    Nesting suffixes (*this);

    for (;;)
    {
        // Each suffix puts another node around the ones before it, so a long row of them counts as
        // nesting. The turn that finds no further suffix counts as well: "a.b.c" adds three times.
        suffixes.add();
        if (acceptIf (TokenTypes::dot))
        {
            e = make<DotOperator> (l, std::move (e), readIdentifier());
        }
        else if (acceptIf (TokenTypes::openParen))
        {
            auto call = make<FunctionCall> (l, std::move (e));
            readArguments (call->arguments);
            e = std::move (call);
        }
        else if (acceptIf (TokenTypes::openBracket))
        {
            auto index = readExpression();
            expect (TokenTypes::closeBracket);
            e = make<ArraySubscript> (l, std::move (e), std::move (index));
        }
        else if (acceptIf (TokenTypes::plusplus))
        {
            auto* t = e.get();
            // Ends the row: after x++ no member, call or index is read as a suffix, as the result
            // is a value.
            return make<PostAssignment> (l, t, makeBinary<AdditionOp> (l, std::move (e), integerLiteral (l, 1)), TokenTypes::plusplus);
        }
        else if (acceptIf (TokenTypes::minusminus))
        {
            auto* t = e.get();
            return make<PostAssignment> (l, t, makeBinary<SubtractionOp> (l, std::move (e), integerLiteral (l, 1)), TokenTypes::minusminus);
        }
        else
        {
            return e;
        }
    }
}

// After "(": whole expressions separated by "," up to ")" (consumed).
void Parser::readArguments (std::vector<Expression::Ptr>& arguments)
{
    // "()" skips the loop. The test is made again after a comma, so "f(a,)" passes with one
    // argument. If the text ends inside the list, readExpression raises.
    while (! is (TokenTypes::closeParen))
    {
        arguments.push_back (readExpression());

        if (! is (TokenTypes::closeParen))
            expect (TokenTypes::comma);
    }

    expect (TokenTypes::closeParen);
}

Expression::Ptr Parser::readFactor()
{
    Nesting level (*this);

    const auto l = location;

    if (is (TokenTypes::identifier))
        return readSuffixes (readName (nullptr));

    if (acceptIf (TokenTypes::openParen))
    {
        auto first = readExpression();

        // One expression in parentheses is returned as it is. With commas it becomes a list, which
        // is how the parameters of an arrow function arrive.
        if (is (TokenTypes::closeParen))
        {
            skip();
            return readSuffixes (std::move (first));
        }

        auto list = make<ExpressionList> (l);
        list->items.push_back (std::move (first));

        while (! is (TokenTypes::closeParen))
        {
            expect (TokenTypes::comma);
            list->items.push_back (readExpression());
        }

        skip();
        return readSuffixes (std::move (list));
    }

    // The language has no literal of a boolean type here: true is the integer 1 and false is 0, in
    // line with the comparison that a logical not is turned into.
    if (acceptIf (TokenTypes::true_))
        return readSuffixes (integerLiteral (l, 1));

    if (acceptIf (TokenTypes::false_))
        return readSuffixes (integerLiteral (l, 0));

    if (acceptIf (TokenTypes::null_))
        return readSuffixes (make<LiteralValue> (l, juce::var()));

    if (acceptIf (TokenTypes::undefined))
        return readSuffixes (make<Expression> (l));

    if (is (TokenTypes::literal))
    {
        // A copy, since skip loads the next token into currentValue.
        auto v = currentValue;
        skip();
        return readSuffixes (make<LiteralValue> (l, v));
    }

    if (acceptIf (TokenTypes::openBrace))
        return readSuffixes (readObjectDeclaration());

    if (acceptIf (TokenTypes::openBracket))
        return readSuffixes (readArrayDeclaration());

    if (acceptIf (TokenTypes::function))
    {
        juce::Identifier name;
        auto f = readFunctionLiteral (name);

        if (! name.isNull())
            l.raiseError ("Inline functions definitions cannot have a name");

        auto* fo = dynamic_cast<FunctionObject*> (f.getObject());

        // Captured values are known only when the expression is evaluated, which needs a node of
        // its own. Without captures the function object made here is a plain literal, and each
        // evaluation yields the same object.
        if (fo != nullptr && ! fo->captureExpressions.empty())
            return readSuffixes (make<AnonymousFunctionWithCapture> (l, f));

        return readSuffixes (make<LiteralValue> (l, f));
    }

    if (is (TokenTypes::new_))
        l.raiseError ("new is not supported anymore");

    if (acceptIf (TokenTypes::isDefined))
    {
        expect (TokenTypes::openParen);
        auto e = readExpression();
        expect (TokenTypes::closeParen);
        // Returned without a look for suffixes, unlike the operands above.
        return make<IsDefinedTest> (l, std::move (e));
    }

    l.raiseError ("Found " + getTokenName (currentType) + " when expecting an expression");
}

// After "{".
Expression::Ptr Parser::readObjectDeclaration()
{
    auto o = make<ObjectDeclaration> (location);

    while (! is (TokenTypes::closeBrace))
    {
        juce::Identifier key;

        if (is (TokenTypes::literal) && currentValue.isString())
        {
            const auto text = currentValue.toString();
            // JUCE doesn't allow an identifier made from an empty string, so an empty key becomes
            // the null identifier.
            key = text.isEmpty() ? juce::Identifier() : juce::Identifier (text);
            skip();
        }
        else
        {
            key = readIdentifier();
        }

        expect (TokenTypes::colon);
        // The key and its colon have been consumed, and the value is a whole expression. A comma
        // before the closing brace is accepted, because the loop tests for the brace again.
        o->addMember (key, readExpression());

        if (! is (TokenTypes::closeBrace))
            expect (TokenTypes::comma);
    }

    expect (TokenTypes::closeBrace);
    return o;
}

// After "[".
Expression::Ptr Parser::readArrayDeclaration()
{
    auto a = make<ArrayDeclaration> (location);

    while (! is (TokenTypes::closeBracket))
    {
        a->elementExpressions.push_back (readExpression());

        if (! is (TokenTypes::closeBracket))
            expect (TokenTypes::comma);
    }

    expect (TokenTypes::closeBracket);
    return a;
}

//==============================================================================
// Name binding, at an identifier.

Expression::Ptr Parser::readName (JavascriptNamespace* namespaceArgument)
{
    // Binds a name to the first match in the order of the tests below, from loop variables and the
    // names of an inline function through namespaces, captures, inline functions, constants,
    // registers, API objects and globals to the names of a callback. Changing the order changes
    // which declaration a script means when names coincide. With a namespaceArgument the name is
    // the k of "N.k".
    const auto l = location;

    if (! is (TokenTypes::identifier))
        expect (TokenTypes::identifier);

    const juce::Identifier name (currentIdentifier());
    // Null when there is no namespace besides the root, so the searches below don't go through the
    // root twice. Where ns is set, it is searched first and the root after it, also for "N.k" if N
    // has no k.
    auto* ns = namespaceArgument != nullptr ? namespaceArgument : (currentNamespace != specialData ? currentNamespace : nullptr);

    // N.k inside N reads k.
    if (namespaceArgument == nullptr && currentNamespace != specialData && name == currentNamespace->id)
    {
        skip();
        expect (TokenTypes::dot);
        return readName (currentNamespace);
    }

    for (auto& record : forInIterators)
    {
        if (record.second == name)
        {
            // A record without a loop belongs to a header whose loop does not exist yet. Then the
            // name is no loop variable, and the other tests decide.
            if (record.first != nullptr)
            {
                skip();
                return make<LoopStatement::IteratorName> (l, record.first);
            }

            break;
        }
    }

    const auto capturedHere = [&]
    {
        if (currentFunction != nullptr)
            for (auto& e : currentFunction->captureExpressions)
                if (e->getVariableName() == name)
                    return true;

        return false;
    };

    // The parameters and locals of an inline function are not available to a function nested in
    // it, which may run after the inline function has returned. Capturing them is the way to use
    // them, so a captured name passes this test.
    if (enclosingInlineFunction != nullptr && ! capturedHere())
    {
        if (enclosingInlineFunction->parameters.contains (name))
            l.raiseError ("Can't reference inline function parameters in nested function body");

        if (inlineHoldsLocal (*enclosingInlineFunction, name))
            l.raiseError ("Can't reference local variables in nested function body");
    }

    if (currentInlineFunction != nullptr)
    {
        // A parameter is bound to its index, and it is tested before the locals: a local with the
        // name of a parameter is hidden by it.
        const auto index = currentInlineFunction->parameters.indexOf (name);

        if (index != -1)
        {
            skip();
            return make<InlineFunction::ParameterReference> (l, currentInlineFunction, index);
        }

        if (inlineHoldsLocal (*currentInlineFunction, name))
        {
            skip();
            return make<LocalReference> (l, currentInlineFunction, name);
        }
    }

    if (namespaceArgument == nullptr)
    {
        // A namespace is not a value, so a dot must follow its name. Inside "N.k" this test is
        // left out: k is not taken for another namespace.
        if (auto* other = findNamespace (name); other != nullptr && other != specialData)
        {
            skip();
            expect (TokenTypes::dot);
            return readName (other);
        }
    }

    // Before the constants and inline functions, so that a captured name means the captured value
    // even if the script has a constant of the same name.
    if (capturedHere())
    {
        skip();
        return make<UnqualifiedName> (l, name, false);
    }

    auto* inlineFunction = ns != nullptr ? findInlineFunction (*ns, name) : nullptr;

    if (inlineFunction == nullptr)
        inlineFunction = findInlineFunction (*specialData, name);

    // The name is still the current token, as readInlineFunctionCall takes its location from it.
    if (inlineFunction != nullptr)
        return readInlineFunctionCall (*inlineFunction);

    for (auto* in : { ns, static_cast<JavascriptNamespace*> (specialData) })
    {
        if (in == nullptr)
            continue;

        if (const auto position = findConstant (*in, name); position != -1)
        {
            skip();
            // Bound to the place and not to the value: while a script is being parsed, the entry
            // may still hold a text that the declaration replaces when it runs.
            return make<ConstReference> (l, in, position);
        }
    }

    for (auto* in : { ns, static_cast<JavascriptNamespace*> (specialData) })
    {
        if (in == nullptr)
            continue;

        const auto index = in->registerBank.indexOf (name);

        if (index != -1)
        {
            skip();
            // Bound to the address of the value, which saves a look-up at run time. The bank must
            // therefore keep its values where they are while such nodes exist.
            return make<RegisterName> (l, name, in->registerBank.getValuePointer (index));
        }
    }

    const auto apiIndex = specialData->apiIds.indexOf (name);

    // An id without an object doesn't count as an API name, and the search goes on. The name is
    // not skipped, because the reader starts at it.
    if (apiIndex != -1 && specialData->apiObjects[apiIndex] != nullptr)
        return readApiConstantOrCall (*specialData->apiObjects[apiIndex]);

    if (globalsHold (name))
    {
        skip();
        return make<GlobalReference> (l, name);
    }

    if (! currentCallback.isNull())
    {
        if (auto* callback = specialData->getCallback (currentCallback))
        {
            if (auto* slot = callback->findParameterSlot (name))
            {
                skip();
                return make<CallbackParameterReference> (l, slot);
            }

            if (callbackHoldsLocal (*callback, name))
            {
                skip();
                return make<CallbackLocalReference> (l, callback, name);
            }
        }
    }

    skip();

    // A parameter of the function being read is bound to its place in the
    // call's scope object (and in a frame, when the call runs on one).
    if (const auto slot = currentFunction != nullptr ? currentFunction->getCallSlot (name) : -1; slot > 0)
        return make<ParameterName> (l, name, slot);

    // A name that nothing above knows is no error while parsing. It is looked up when the
    // expression runs, by which time the statement that creates it may have been executed.
    return make<UnqualifiedName> (l, name, false);
}

// At the function's name.
Expression::Ptr Parser::readInlineFunctionCall (InlineFunction::Object& f)
{
    const auto l = location;
    skip();

    // Without parentheses the name stands for the function itself, for example to pass it on as an
    // argument.
    if (! acceptIf (TokenTypes::openParen))
        return make<InlineFunction::ValueReference> (l, f);

    auto call = make<InlineFunction::FunctionCall> (l, &f);

    while (! is (TokenTypes::closeParen))
    {
        call->argumentExpressions.push_back (readExpression());

        if (! is (TokenTypes::closeParen))
            expect (TokenTypes::comma);
    }

    // Checked while parsing, also for a call above the definition, since the pre-pass has read the
    // parameters. The number must match exactly. The closing parenthesis is still current, so the
    // error points at the end of the arguments.
    if ((int) call->argumentExpressions.size() != f.parameters.size())
        location.raiseError ("Inline function call " + f.name.toString() + ": parameter amount mismatch: "
                             + juce::String ((int) call->argumentExpressions.size()) + " (Expected: "
                             + juce::String (f.parameters.size()) + ")");

    expect (TokenTypes::closeParen);
    return call;
}

// At the object's name.
Expression::Ptr Parser::readApiConstantOrCall (ApiClass& api)
{
    const auto l = location;
    const auto objectName = readIdentifier();
    expect (TokenTypes::dot);
    const auto member = readIdentifier();

    const auto constantIndex = api.getConstantIndex (member);

    if (constantIndex != -1)
        return make<ApiConstant> (l, api.getConstantValue (constantIndex));

    const auto displayName = objectName.toString() + "." + member.toString();
    // Both are filled in by the query below: the index under which the object calls the function,
    // and the number of arguments it demands.
    int index = -1, expected = -1;

    if (! api.getIndexAndNumArgsForFunction (member, index, expected))
        l.raiseError ("Function / constant not found: " + displayName);

    auto call = make<ApiCall> (l, &api, index, expected, member);
    expect (TokenTypes::openParen);

    int numRead = 0;

    while (! is (TokenTypes::closeParen))
    {
        // Tested before the argument is read and stored, so numRead is below expected whenever it
        // is used as an index.
        if (numRead >= expected)
            location.raiseError ("Too many arguments in API call " + displayName + "(). Expected: " + juce::String (expected));

        call->arguments[numRead++] = readExpression();

        if (! is (TokenTypes::closeParen))
            expect (TokenTypes::comma);
    }

    // Too many arguments have been refused inside the loop, so what is caught here is too few.
    if (numRead != expected)
        location.raiseError ("Call to " + displayName + "(): argument number mismatch : " + juce::String (numRead)
                             + " (Expected : " + juce::String (expected) + ")");

    expect (TokenTypes::closeParen);
    return call;
}

//==============================================================================
juce::String Parser::removeUnneededNamespaces (const juce::String& code, int& counter)
{
    // Works in two passes: first the text of each namespace block is collected in order, then the
    // blocks whose name is not used after them are cut out. counter is increased by the number
    // removed and not reset, so a caller can add up several texts.
    juce::StringArray blocks;

    try
    {
        // Tokens and not a search for text, so that a brace or the word namespace inside a string
        // doesn't count.
        TokenIterator it (code, {});
        const auto start = code.getCharPointer();

        while (it.currentType != TokenTypes::eof)
        {
            if (it.currentType != TokenTypes::namespace_)
            {
                it.skip();
                continue;
            }

            const auto blockStart = it.location.position;
            it.skip();
            it.readIdentifier();
            it.expect (TokenTypes::openBrace);

            int depth = 1;

            // Ends behind the brace that closes the block, as the last turn also skips that brace.
            // An unclosed block ends with the text.
            while (depth > 0 && it.currentType != TokenTypes::eof)
            {
                if (it.currentType == TokenTypes::openBrace)
                    ++depth;
                else if (it.currentType == TokenTypes::closeBrace)
                    --depth;

                it.skip();
            }

            if (it.currentType == TokenTypes::semicolon)
                it.skip();

            juce::ignoreUnused (start);
            // The block runs to the start of the next token; the blanks in between are trimmed and
            // stay in the text.
            blocks.add (juce::String (blockStart, it.location.position).trimEnd());
        }
    }
    catch (const Error&)
    {
        // A text that can't be split into tokens is returned unchanged, with counter as it was.
        return code;
    }

    auto result = code;

    // From the last block to the first, so that removals carry over: if B uses A and nothing uses
    // B, B goes first, and then A has no user left and goes too.
    for (int i = blocks.size(); --i >= 0;)
    {
        const auto& block = blocks[i];
        // The block starts with its keyword, so the first occurrence is that keyword and the name
        // is what follows it.
        const auto words = block.fromFirstOccurrenceOf ("namespace", false, false).trimStart();
        const auto name = words.initialSectionContainingOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");

        // Searched anew for each block, because the positions noted in the original text no longer
        // hold once something was cut out.
        const auto position = result.indexOf (block);

        if (position < 0)
            continue;

        bool used = false;

        try
        {
            // Only the text after the block is looked at. Uses inside the block itself don't keep
            // it.
            TokenIterator rest (result.substring (position + block.length()), {});

            while (! used && rest.currentType != TokenTypes::eof)
            {
                // Compares identifiers, so the name in a string is no use. A member of some object
                // that happens to have the same name does count, which at worst keeps a block that
                // could have gone.
                used = rest.currentType == TokenTypes::identifier && rest.currentValue.toString() == name;
                rest.skip();
            }
        }
        catch (const Error&)
        {
        }

        if (used)
            continue;

        result = result.replace (block, {});
        ++counter;
    }

    return result;
}

} // namespace vantor

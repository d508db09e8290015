#pragma once

// The script parser. One Parser reads one text (the initialisation code, an
// included file, a function text, an evaluated expression) in a single
// recursive-descent pass with one token of look-ahead and turns it into the
// syntax tree (Statement.h and the node headers). Names are bound while
// parsing: from what the engine has registered when the name is read
// (namespaces, inline functions, constants, registers, API objects, globals,
// callback parameters and locals) the parser picks the node that reads the
// name; only names found nowhere are looked up at run time (UnqualifiedName).
//
// Before a text is parsed for real, preprocessDeclarations walks its tokens
// once and registers what later code may use before it is declared:
// namespaces, "const var" constants (holding "undeclared" until their
// statement runs), register variables and inline functions, also those of
// included files. Nested and duplicate namespaces, constants below the top
// level, a duplicate constant and an unclosed namespace are errors.
//
// Every error is a located error (CodeLocation.h) at the token at fault; the
// first one ends the parse and destroys what was built, while entries
// already made in namespaces, callbacks and the global storage stay.
//
// A text and the files it includes declare at most maxDeclarations names
// (each name of a var, const, reg, global or local declaration and of a
// for loop's header, each function, inline function and namespace, all of
// them together, each once whether the pre-pass or the parser finds it):
// the declaration past it is "Too many declarations: a script declares at
// most 65536 names". The names a parse looks up are indexed (NameIndex.h),
// so that reading stays linear in the text; the bound keeps what JUCE's
// property sets and its string pool spend on each new name (a search of
// what they hold) within a fraction of a second.
//
// Grammar notes: an expression statement begins with a name, a literal,
// "-", "(", "[", "++" or "--"; "{" at statement start is always a block.
// Precedence, lowest first: assignments (and "?", "=>", "in"; right
// associative), one level for "&&", "||", "&", "|", "^", one level for
// every comparison, shifts (whose right side is a whole expression), "+"
// "-", "*" "/" "%", the prefix forms, then primaries with their suffixes.
// Expressions that begin with the name Console evaluate to nothing.
//
// Threads: a parser lives on the stack of the thread that compiles (the
// script thread, or the thread that runs a script's exec or eval); it writes
// the engine's namespaces, callbacks and global storage without locks.

#include "scripting/engine/nodes/ControlFlowNodes.h"
#include "scripting/engine/FunctionObject.h"
#include "scripting/engine/parser/NameIndex.h"
#include "scripting/engine/parser/TokenIterator.h"
#include "scripting/engine/VantorSpecialData.h"

#include <utility>
#include <vector>

namespace vantor
{

class VantorJavascriptEngine::RootObject::Parser : public TokenIterator
{
public:
    // specialData and currentNamespace start at the root's special data.
    // With shareTokens the text's tokens (and those of the texts the
    // pre-pass reads) come from the process's shared lists
    // (TokenIterator.h): the initialisation code and the included files.
    Parser (const juce::String& code, const juce::String& externalFile, RootObject& root, bool shareTokens = false);

    // Registers the declarations of the code (and of the files it
    // includes) ahead of parsing. Nothing for an empty code.
    void preprocessDeclarations (const juce::String& code, const juce::String& fileName);

    // Statements up to "}" or the end of the text (neither is consumed).
    std::unique_ptr<BlockStatement> readBlock();

    Statement::Ptr readStatement();
    Expression::Ptr readExpression();

    // A primary with its suffixes.
    Expression::Ptr readPrimary();

    // Reads the parameter list and the body of a function (at "[" or "(").
    void readFunctionParametersAndBody (FunctionObject& f);

    // The name of a project script file with "{DEVICE}" replaced and quotes
    // removed, and its content: empty when there is none or, unless forced,
    // when a file of that name was included already.
    std::pair<juce::String, juce::String> resolveIncludeFile (const juce::String& reference, bool forced) const;

    // The code with every namespace block that nothing after it refers to
    // removed; counter grows by one per block removed.
    static juce::String removeUnneededNamespaces (const juce::String& code, int& counter);

    // The most names one text (with its includes) declares.
    static constexpr int maxDeclarations = 65536;

    RootObject& root;
    VantorSpecialData* specialData;
    JavascriptNamespace* currentNamespace;
    juce::Identifier currentCallback;
    FunctionObject* currentFunction = nullptr;
    InlineFunction::Object* enclosingInlineFunction = nullptr;
    InlineFunction::Object* currentInlineFunction = nullptr;

    // The names of enclosing for-in loops; a record without a loop is the
    // iterator of a loop header being read.
    std::vector<std::pair<LoopStatement*, juce::Identifier>> forInIterators;

    // Set while the first expression of a loop header is read: only there
    // does "x in list" name a loop variable ("in" elsewhere records none).
    bool readingLoopHeader = false;

    // Whether this parse and its pre-pass read shared token lists.
    const bool sharesTokens;

private:
    using StorageKind = VantorSpecialData::StorageKind;

    // Statements, expressions, prefix forms, operators and suffixes nest at
    // most this deep (the tree is walked recursively when it runs and when
    // it is destroyed): "Code nested too deeply". A level takes at most
    // about 0.5 KB of stack in a release build (typeof, whose call node
    // takes more, counts twice), when parsed and when run, so the deepest
    // text stays near 100 KB: within a 512 KB thread stack together with
    // the stack the nested calls may take (CallDepth.h) and a text that exec
    // or eval reads at their end.
    static constexpr int maxNesting = 200;
    int nesting = 0;

    // Counts levels of nesting while it lives.
    struct Nesting
    {
        explicit Nesting (Parser& p) : parser (p) { add(); }
        ~Nesting() { parser.nesting -= count; }
        void add();

        Parser& parser;
        int count = 0;

        JUCE_DECLARE_NON_COPYABLE (Nesting)
    };

    // Hides the loop variables of enclosing for-in loops while a body that
    // outlives the loop (a function, an inline function, a callback) is
    // read: its names do not bind to the loop.
    struct HiddenLoopVariables
    {
        explicit HiddenLoopVariables (Parser& p) : parser (p) { std::swap (saved, parser.forInIterators); }
        ~HiddenLoopVariables() { std::swap (saved, parser.forInIterators); }

        Parser& parser;
        std::vector<std::pair<LoopStatement*, juce::Identifier>> saved;

        JUCE_DECLARE_NON_COPYABLE (HiddenLoopVariables)
    };

    // The files the pre-pass read (each once, so that a file that includes
    // itself ends).
    juce::StringArray prePassFiles;

    // What one parse counts and indexes, shared with the parsers of the
    // files it includes: the names declared (by the pre-pass and by the
    // parser, each name once) and an index for each list it looks names up
    // in (by the list's address).
    struct DeclarationTables
    {
        NameIndex& of (const void* list) { return indexes[list]; }

        std::unordered_map<const void*, NameIndex> indexes;
        int numDeclared = 0;
    };

    DeclarationTables ownTables;
    DeclarationTables* tables = &ownTables;

    // The callback name of the text's locations (CodeLocation::
    // getCallbackName), read once.
    const juce::String& getCallbackNameOfText();
    juce::String callbackNameOfText;
    bool callbackNameRead = false;

    // Counts one declared name (of the parser or of the pre-pass: the
    // pre-pass counts namespaces, inline functions and the constants it
    // declares, the parser every other name); the one past maxDeclarations
    // raises the error at l.
    void noteDeclaration (const CodeLocation& l);

    // Look-ups through the indexes: the position of a name in a property
    // set (-1 when absent) and whether it holds it, the position of a
    // constant in its namespace's table, an inline function of a namespace,
    // a namespace by id (the root's own for "root"), whether the root, the
    // global storage or a callback holds a name.
    int positionIn (const juce::NamedValueSet& set, const juce::Identifier& name);
    bool holds (const juce::NamedValueSet& set, const juce::Identifier& name);
    int findConstant (JavascriptNamespace& ns, const juce::Identifier& name);
    InlineFunction::Object* findInlineFunction (JavascriptNamespace& ns, const juce::Identifier& name);
    JavascriptNamespace* findNamespace (const juce::Identifier& id);
    bool rootHolds (const juce::Identifier& name);
    bool globalsHold (const juce::Identifier& name);
    bool callbackHoldsLocal (Callback& callback, const juce::Identifier& name);
    bool inlineHoldsLocal (const InlineFunction::Object& f, const juce::Identifier& name);

    // Declares a local of the inline function being read (once per name).
    void addInlineLocal (InlineFunction::Object& f, const juce::Identifier& name);

    // The comment of a constant or register: an existing entry takes the
    // text, a new entry is made only for a text that is not empty (reading
    // an absent entry gives the empty text as well).
    void setComment (JavascriptNamespace& ns, const juce::Identifier& name, const juce::String& comment);

    bool is (TokenType t) const noexcept { return currentType == t; }

    Statement::Ptr finishDeclaration (Statement::Ptr declaration);
    Expression::Ptr readOptionalInitialiser();
    Statement::Ptr readVar();
    Statement::Ptr readVarDeclaration();
    Statement::Ptr readConst();
    Statement::Ptr readRegister();
    Statement::Ptr readGlobal();
    Statement::Ptr readLocal();
    Statement::Ptr readIf();
    Statement::Ptr readWhile();
    Statement::Ptr readDo();
    Statement::Ptr readFor();
    Statement::Ptr readReturn();
    Statement::Ptr readSwitch();
    Statement::Ptr readFunctionStatement();
    Statement::Ptr readCallbackBody();
    Statement::Ptr readInlineFunction();
    Statement::Ptr readNamespace();
    Statement::Ptr readInclude();
    Statement::Ptr readScopedStatement();
    std::unique_ptr<BlockStatement> readBracedBlock();

    juce::var readFunctionLiteral (juce::Identifier& name);
    Expression::Ptr readArrowFunction (Expression::Ptr parameters);
    // A left-associative run of one level's operators ("a + b - c + ..."):
    // its first steps become nested nodes, each a level of nesting (the
    // tree is walked recursively); from the runNodesBeforeChain-th on one
    // OperatorChain takes them, which nests no deeper however long the run
    // grows (a flat run of 10,000 "+" is no deep code).
    struct Run
    {
        Run (Parser& p, Expression::Ptr& first) : folds (p), value (first) {}

        // Counts the step about to be read as a level, until the chain
        // takes the steps.
        void countStep()
        {
            if (chain == nullptr)
                folds.add();
        }

        Nesting folds;
        Expression::Ptr& value;
        int nodes = 0;
        OperatorChain* chain = nullptr;
    };

    static constexpr int runNodesBeforeChain = 16;

    // value = value <Op> operand, as a node or a step of the run's chain.
    template <typename Op>
    void addToRun (Run& run, const CodeLocation& l, Expression::Ptr operand);

    Expression::Ptr readLogic();
    Expression::Ptr readComparison();
    Expression::Ptr readShift();
    Expression::Ptr readAdditive();
    Expression::Ptr readMultiplicative();
    Expression::Ptr readUnary();
    Expression::Ptr readFactor();
    Expression::Ptr readSuffixes (Expression::Ptr e);
    Expression::Ptr readPrefixIncrement (bool increment);
    Expression::Ptr readObjectDeclaration();
    Expression::Ptr readArrayDeclaration();
    Expression::Ptr readName (JavascriptNamespace* ns);
    Expression::Ptr readInlineFunctionCall (InlineFunction::Object& f);
    Expression::Ptr readApiConstantOrCall (ApiClass& api);
    void readArguments (std::vector<Expression::Ptr>& arguments);

    // Raises "Identifier <name> is already defined as <kind>" at l when a
    // declaration of newKind would give the name a second kind of storage: a
    // constant of the root namespace, a register of it, a global or a root
    // property (the first of these the name has). Variables, registers,
    // constants and globals exclude each other; other kinds are not checked.
    void checkDuplicate (const CodeLocation& l, StorageKind newKind, const juce::Identifier& name);

    // The pre-pass readers, on the pre-pass's own tokens.
    void preprocessRegister (TokenIterator& it, JavascriptNamespace& ns);
    void preprocessInlineFunction (TokenIterator& it, JavascriptNamespace& ns);

    JUCE_DECLARE_NON_COPYABLE (Parser)
};

} // namespace vantor

// The parser's statement and expression grammar, its name binding and the
// declaration pre-pass, driven through RootObject::execute and evaluate and,
// where the shape of the tree is the point, through a Parser directly.

#include "core/files/GlobalScriptCompileBroadcaster.h"
#include "scripting/engine/nodes/CallNodes.h"
#include "scripting/engine/nodes/LiteralNodes.h"
#include "scripting/engine/nodes/OperatorNodes.h"
#include "scripting/engine/parser/Parser.h"
#include "scripting/engine/nodes/StorageNodes.h"

#include "tests/support/counting/HeapCounting.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

// Under a sanitizer (HeapCounting.h) its allocator counts the heap; gcc
// ships no header that declares the call.
#if CORVANE_COUNTING_HOOKS
 #include <malloc.h>
#else
 #include <cstddef>
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace vantor
{

namespace
{

using RootObject = VantorJavascriptEngine::RootObject;
using Tokens = RootObject::TokenTypes;

struct Script
{
    Script() { root->getSpecialData().globals = new juce::DynamicObject(); }

    void run (const juce::String& code)
    {
        try
        {
            root->execute (code, true);
        }
        catch (const RootObject::Error& e)
        {
            ADD_FAILURE() << e.errorMessage << " at " << e.lineNumber << ":" << e.columnNumber << " of " << code;
        }
    }
    juce::var eval (const juce::String& code) { return root->evaluate (code); }

    // The error the code raises when it is compiled and run (empty: none).
    RootObject::Error errorOf (const juce::String& code)
    {
        try
        {
            root->execute (code, true);
        }
        catch (const RootObject::Error& e)
        {
            return e;
        }

        return {};
    }

    // The code parsed as one statement, after the pre-pass.
    RootObject::Statement::Ptr statement (const juce::String& code)
    {
        parser = std::make_unique<RootObject::Parser> (code, juce::String(), *root);
        parser->preprocessDeclarations (code, {});
        return parser->readStatement();
    }

    RootObject::Expression::Ptr expression (const juce::String& code)
    {
        parser = std::make_unique<RootObject::Parser> (code, juce::String(), *root);
        return parser->readExpression();
    }

    RootObject::Ptr root { new RootObject() };
    std::unique_ptr<RootObject::Parser> parser;
};

template <typename T>
T* as (RootObject::Statement* s)
{
    return dynamic_cast<T*> (s);
}

// The bytes the process holds on the heap now.
long long heapBytesInUse()
{
   #if CORVANE_COUNTING_HOOKS
    const auto info = mallinfo2();
    return (long long) (info.uordblks + info.hblkhd);
   #else
    return (long long) __sanitizer_get_current_allocated_bytes();
   #endif
}

} // namespace

//==============================================================================
TEST (ScriptParser, DeclarationListsAreBlocksOfDeclarations)
{
    Script s;

    auto vars = s.statement ("var a = 1, b = 2;");
    auto* block = as<RootObject::BlockStatement> (vars.get());
    ASSERT_NE (block, nullptr);
    ASSERT_EQ (block->statements.size(), 2u);
    EXPECT_EQ (as<RootObject::VarStatement> (block->statements[0].get())->name.toString(), "a");
    EXPECT_EQ (as<RootObject::VarStatement> (block->statements[1].get())->name.toString(), "b");

    // After a comma the rest of a constant's list are variables.
    auto consts = s.statement ("const var c = 1, d;");
    block = as<RootObject::BlockStatement> (consts.get());
    ASSERT_NE (block, nullptr);
    ASSERT_EQ (block->statements.size(), 2u);
    EXPECT_NE (as<RootObject::ConstVarStatement> (block->statements[0].get()), nullptr);
    EXPECT_NE (as<RootObject::VarStatement> (block->statements[1].get()), nullptr);
    EXPECT_TRUE (s.root->getSpecialData().constTable.contains ("c"));
    EXPECT_FALSE (s.root->getSpecialData().constTable.contains ("d"));
}

TEST (ScriptParser, AConstantIsUndeclaredAfterThePrePassUninitialisedAfterParsingAndSetWhenItRuns)
{
    Script s;
    const juce::String code = "const x = 5 var y = x;";
    RootObject::Parser parser (code, {}, *s.root);
    auto& constants = s.root->getSpecialData().constTable;

    parser.preprocessDeclarations (code, {});
    EXPECT_EQ (constants["x"].toString(), "undeclared");

    auto block = parser.readBlock();
    EXPECT_EQ (constants["x"].toString(), "uninitialised");
    EXPECT_EQ (block->statements.size(), 2u); // no semicolon needed after a constant

    block->perform (RootObject::Scope (nullptr, s.root, s.root.get()), nullptr);
    EXPECT_EQ (constants["x"], juce::var (5));
    EXPECT_EQ (s.root->getProperty ("y"), juce::var (5));
}

TEST (ScriptParser, ScopedStatementsStandAtTheStartOfTheirBlockAndDebugOnesAreDropped)
{
    Script s;
    s.run ("var v = 1;");

    auto kept = s.statement ("{ .set(v, 2)\n.lock(1)\nv; }");
    auto* block = as<RootObject::BlockStatement> (kept.get());
    ASSERT_NE (block, nullptr);
    EXPECT_EQ (block->scopedStatements.size(), 2u);

    auto dropped = s.statement ("{ .print(\"x\") }");
    EXPECT_TRUE (as<RootObject::BlockStatement> (dropped.get())->scopedStatements.empty());

    const auto e = s.errorOf ("{\n  v = 3;\n  .lock(1)\n}");
    EXPECT_EQ (e.errorMessage, "Scoped block statements must be added at the scope start.");
    EXPECT_EQ (e.lineNumber, 3);
    EXPECT_EQ (e.columnNumber, 3);

    EXPECT_EQ (s.errorOf ("{ .shout(1) }").errorMessage, "unknown scope statement type shout");
}

TEST (ScriptParser, MisplacedDeclarationsAndStatementStartsRaiseLocatedErrors)
{
    struct Case
    {
        const char* code;
        const char* message;
        int line, column;
    };

    const Case cases[] = {
        { "inline function f()\n{\n  local a, b;\n}", "Can't declare var statement in inline function", 3, 12 },
        { "local y;", "Cannot define local variables outside of inline functions or callbacks.", 1, 7 },
        { "var l = [];\nfor (var x in l) {}", "Found ')' when expecting ';'", 2, 16 },
        { "var x = 1;\n!x;", "Found '!' when expecting a statement", 2, 1 },
        { "var o = {1: 2};", "Found literal when expecting identifier", 1, 10 },
        { "var n = new Object();", "new is not supported anymore", 1, 9 },
        { "var f = function g() {};", "Inline functions definitions cannot have a name", 1, 9 },
        { "inline function f(a) { return a; }\nf(1, 2);", "Inline function call f: parameter amount mismatch: 2 (Expected: 1)", 2, 7 },
        { "function() {}", "Functions defined at statement-level must have a name", 1, 1 },
        { "inline function f() { inline function g() {} }", "No nested inline functions allowed.", 1, 23 },
        { "namespace Engine { }", "Illegal namespace ID", 1, 11 },
        { "inline function f(a) { local g = function() { return a; }; }", "Can't reference inline function parameters in nested function body", 1, 54 },
        { "reg r = 1;\nvar r = 2;", "Identifier r is already defined as register variable", 2, 5 },
        { "var q = 1 +;", "Found ';' when expecting an expression", 1, 12 },
        { "}", "Found '}' when expecting eof", 1, 1 },
    };

    for (const auto& c : cases)
    {
        Script s;
        const auto e = s.errorOf (c.code);
        EXPECT_EQ (e.errorMessage, c.message) << c.code;
        EXPECT_EQ (e.lineNumber, c.line) << c.code;
        EXPECT_EQ (e.columnNumber, c.column) << c.code;
    }
}

TEST (ScriptParser, StatementForms)
{
    Script s;
    s.run ("function f() { return; }\n"
           "function g() { return 1 }\n"
           "var count = 0;\n"
           "for (;;) { count++; if (count == 3) break; }\n"
           "var l = [1, 2, 3];\n"
           "var sum = 0;\n"
           "for (x in l) sum += x;\n"
           "var hits = 0; var others = 0;\n"
           "for (v = 1; v < 5; v++) switch (v) { case 1: case 2: hits += v; break; default: others++; }\n"
           "var d = 0;\n"
           "do { d++; } while (d < 5);\n");

    EXPECT_TRUE (s.eval ("f()").isUndefined());
    EXPECT_EQ (s.eval ("g()"), juce::var (1));
    EXPECT_EQ (s.eval ("count"), juce::var (3));
    EXPECT_EQ (s.eval ("sum"), juce::var (6));
    EXPECT_EQ (s.eval ("d"), juce::var (5));
    EXPECT_EQ (s.eval ("hits"), juce::var (3));
    EXPECT_EQ (s.eval ("others"), juce::var (2));

    auto loop = s.statement ("for (;;) {}");
    auto* forLoop = as<RootObject::LoopStatement> (loop.get());
    ASSERT_NE (forLoop, nullptr);
    EXPECT_TRUE (forLoop->condition->isConstant());
    EXPECT_EQ (forLoop->condition->getResult (RootObject::Scope (nullptr, s.root, s.root.get())), juce::var (true));
    EXPECT_EQ (typeid (*forLoop->iterator), typeid (RootObject::Statement));

    auto sw = s.statement ("switch (v) { case 1: case 2: f(); default: g(); }");
    auto* switchStatement = as<RootObject::SwitchStatement> (sw.get());
    ASSERT_NE (switchStatement, nullptr);
    ASSERT_EQ (switchStatement->cases.size(), 1u);
    EXPECT_NE (switchStatement->defaultCase, nullptr);
    EXPECT_NE (switchStatement->cases[0]->getChildStatement (1), nullptr); // two labels
    EXPECT_NE (as<RootObject::BlockStatement> (switchStatement->cases[0]->getChildStatement (2)), nullptr);
}

TEST (ScriptParser, TheThirtyThirdRegisterOfANamespaceIsAnError)
{
    Script s;
    juce::String code = "namespace N\n{\n";

    for (int i = 0; i < 33; ++i)
        code << "  reg r" << i << " = " << i << ";\n";

    code << "}\n";

    const auto e = s.errorOf (code);
    EXPECT_EQ (e.errorMessage, "N.r32: error at definition");
    EXPECT_EQ (e.lineNumber, 35);

    Script ok;
    ok.run (code.replace ("  reg r32 = 32;\n", ""));
    EXPECT_EQ (ok.eval ("N.r31"), juce::var (31));
}

TEST (ScriptParser, CompilingNeverRunsScriptCodeNorNestsWithoutEnd)
{
    Script s;
    EXPECT_EQ (s.errorOf ("var f = function() { return 1; };\n{ .lock(f()) }").errorMessage, "The lock type must be a constant");

    const std::pair<const char*, const char*> nestings[] = {
        { "var v = ", "(" }, { "var v = ", "- " }, { "var v = ", "!" }, { "var v = ", "[" },
        { "var v = a", ".a" }, { "var v = a", "[0]" }, { "", "{" }, { "", "if (1) " },
    };

    for (const auto& n : nestings)
    {
        juce::String deep (n.first);

        for (int i = 0; i < 5000; ++i)
            deep << n.second;

        EXPECT_EQ (s.errorOf (deep).errorMessage, "Code nested too deeply") << n.second;
    }

    // What nests within the limit compiles and runs.
    s.run ("var shallow = ((((((((((1))))))))));");
    EXPECT_EQ (s.eval ("shallow"), juce::var (1));
}

// A long run of one level's operators is no deep code: it parses and
// evaluates as JavaScript does, left to right (texts join from where the
// first text comes in, each operand is evaluated after the value so far),
// while real nesting (parentheses round such a run) still counts.
TEST (ScriptParser, LongOperatorRunsEvaluateLeftToRightWithoutNesting)
{
    Script s;
    const int terms = 10000;

    const auto run = [&] (const char* first, const std::function<juce::String (int)>& step)
    {
        juce::String code ("var v = ");
        code << first;

        for (int i = 1; i < terms; ++i)
            code << step (i);

        s.run (code + ";");
        return s.eval ("v");
    };

    EXPECT_EQ ((juce::int64) run ("1", [] (int) { return " + 1"; }), (juce::int64) terms);
    juce::int64 alternating = 0;

    for (int i = 1; i < terms; ++i)
        alternating += i % 2 == 0 ? 3 : -1;

    EXPECT_EQ ((juce::int64) run ("0", [] (int i) { return i % 2 == 0 ? " + 3" : " - 1"; }), alternating);
    EXPECT_EQ ((juce::int64) run ("1", [] (int) { return " * 1"; }), 1);

    // Numbers add up until a text comes in, from there on they join: 1 + 2
    // + ... + 9 + "x" + 10 + 11 ...
    juce::String expected (46);
    expected << "x";

    for (int i = 10; i < terms; ++i)
        expected << i;

    EXPECT_EQ (run ("1", [] (int i) { return i == 9 ? juce::String (" + 9 + \"x\"") : i < 9 ? " + " + juce::String (i) : " + " + juce::String (i); })
                   .toString(),
               expected);

    // Logical and comparison runs, and the order of evaluation.
    EXPECT_FALSE ((bool) run ("1", [] (int i) { return i == terms - 2 ? " && 0" : " && 1"; }));
    EXPECT_TRUE ((bool) run ("0", [] (int i) { return i == terms - 2 ? " || 1" : " || 0"; }));
    // Each operand is evaluated after the value so far: a value folded in
    // by every operand comes out as a fold in order does.
    s.run ("var seen = 0;");
    juce::int64 seen = 0, sum = 0;

    for (int i = 1; i < terms; ++i)
    {
        seen = (seen * 31 + i) % 1000003;
        sum += seen;
    }

    EXPECT_EQ ((juce::int64) run ("0", [] (int i) { return " + (seen = (seen * 31 + " + juce::String (i) + ") % 1000003)"; }), sum);
    EXPECT_EQ ((juce::int64) s.eval ("seen"), seen);

    // An error in a run is located at its operator's node, as before.
    EXPECT_EQ (s.errorOf ("var w = 1" + juce::String::repeatedString (" | 1", 100) + " | 2.5 | 1;").errorMessage,
               "'|' is not allowed on the Double type");

    // Nesting round the run still counts.
    juce::String nested ("var n = ");

    for (int i = 0; i < 5000; ++i)
        nested << "(1 + 2 + ";

    EXPECT_EQ (s.errorOf (nested).errorMessage, "Code nested too deeply");
}

TEST (ScriptParser, FunctionsKeepNoBindingToTheLoopsAroundThem)
{
    // The loop is gone once the code has run; the function stays and reads
    // its names at run time.
    Script s;
    s.run ("var l = [1, 2];\nvar later;\nfor (x in l) { later = function() { return x; }; }\n"
           "var arrow;\nfor (y in l) arrow = z => y;");

    EXPECT_TRUE (s.eval ("later()").isUndefined());
    EXPECT_TRUE (s.eval ("arrow(0)").isUndefined());
}

//==============================================================================
TEST (ScriptExpressions, PrecedenceAndGrouping)
{
    Script s;
    s.run ("var a = 10; var b = 3; var c = 2; var t = 1; var f = 0;");

    struct Case
    {
        const char* code;
        juce::var value;
    };

    const Case cases[] = {
        { "1 + 2 * 3", 7 },
        { "a - b - c", 5 },
        { "a / c / c", 2.5 },
        { "t ? 1 : f ? 2 : 3", 1 },
        { "f ? 1 : f ? 2 : 3", 3 },
        { "-a + 1", -9 },
        { "!f", true },
        { "!!a", true },
        { "true", 1 },
        { "false + 0", 0 },
        { "typeof a == \"number\"", true },
        { "typeof a + \"!\"", "number!" },
        { "1 << 1 + 1 == 2", 2 }, // 1 << ((1 + 1) == 2)
        { "1 === 1.0", false },
        { "\"1\" == 1", true },
        { "1 !== 1", false },
    };

    for (const auto& c : cases)
    {
        const auto v = s.eval (c.code);
        EXPECT_TRUE (v == c.value && ! (v.isBool() != c.value.isBool() && c.value.isBool())) << c.code << " gave " << v.toString().toStdString();
    }

    EXPECT_TRUE (s.eval ("true").isInt());
    EXPECT_TRUE (s.eval ("undefined").isUndefined());
    EXPECT_TRUE (s.eval ("null").isVoid());

    EXPECT_EQ (s.eval ("a = b = c"), juce::var (2));
    EXPECT_EQ (s.eval ("a"), juce::var (2));
}

TEST (ScriptExpressions, TreesGroupAsTheLevelsSay)
{
    using R = RootObject;
    Script s;

    auto e = s.expression ("a - b - c");
    auto* outer = as<R::SubtractionOp> (e.get());
    ASSERT_NE (outer, nullptr);
    EXPECT_NE (as<R::SubtractionOp> (outer->lhs.get()), nullptr);

    e = s.expression ("a == b < c");
    auto* less = as<R::LessThanOp> (e.get());
    ASSERT_NE (less, nullptr);
    EXPECT_NE (as<R::EqualsOp> (less->lhs.get()), nullptr);

    e = s.expression ("a && b | c");
    auto* orOp = as<R::BitwiseOrOp> (e.get());
    ASSERT_NE (orOp, nullptr);
    EXPECT_NE (as<R::LogicalAndOp> (orOp->lhs.get()), nullptr);

    e = s.expression ("a = b = c");
    auto* assignment = as<R::Assignment> (e.get());
    ASSERT_NE (assignment, nullptr);
    EXPECT_NE (as<R::Assignment> (assignment->newValue.get()), nullptr);

    e = s.expression ("a ? b : c ? d : e");
    auto* conditional = as<R::ConditionalOp> (e.get());
    ASSERT_NE (conditional, nullptr);
    EXPECT_NE (as<R::ConditionalOp> (conditional->falseBranch.get()), nullptr);

    e = s.expression ("-x");
    auto* minus = as<R::SubtractionOp> (e.get());
    ASSERT_NE (minus, nullptr);
    EXPECT_NE (as<R::LiteralValue> (minus->lhs.get()), nullptr);

    e = s.expression ("!x");
    auto* notOp = as<R::EqualsOp> (e.get());
    ASSERT_NE (notOp, nullptr);
    EXPECT_EQ (as<R::LiteralValue> (notOp->lhs.get())->value, juce::var (0));

    EXPECT_NE (as<R::PostAssignment> (s.expression ("x++").get()), nullptr);
    auto pre = s.expression ("++x");
    EXPECT_NE (as<R::SelfAssignment> (pre.get()), nullptr);
    EXPECT_EQ (as<R::PostAssignment> (pre.get()), nullptr);
}

TEST (ScriptExpressions, ConsoleExpressionsEvaluateNothing)
{
    Script s;
    s.run ("var n = 0;\nConsole.print(n = 5);\nConsole.clear();");
    EXPECT_EQ (s.eval ("n"), juce::var (0));
    EXPECT_TRUE (s.eval ("Console.print(n = 1)").isUndefined());
}

TEST (ScriptExpressions, ArrowFunctionsAreStoredInUnusedArrow)
{
    Script s;
    s.run ("var add = (a, b) => a + b;\nvar twice = x => { return x * 2; };");

    EXPECT_EQ (s.eval ("add(2, 3)"), juce::var (5));
    EXPECT_EQ (s.eval ("twice(4)"), juce::var (8));
    EXPECT_EQ (s.eval ("unusedArrow"), s.eval ("twice"));
    EXPECT_EQ (RootObject::getTypeName (s.eval ("add")), "function");
}

TEST (ScriptExpressions, ObjectAndArrayLiterals)
{
    Script s;
    const auto o = s.eval ("{\"a\": 1, b: 2,}");
    ASSERT_NE (o.getDynamicObject(), nullptr);
    EXPECT_EQ (o["a"], juce::var (1));
    EXPECT_EQ (o["b"], juce::var (2));
    EXPECT_EQ (s.eval ("[1, [2, 3],][1][0]"), juce::var (2));
}

// A text whose tokens are too many to be kept for the process: the parse
// and its declaration pre-pass read it once between them, and its names,
// interned in the order of their text rather than the text's order, are the
// same identifiers as those made elsewhere.
TEST (ScriptExpressions, ALiteralTooLargeToKeepReadsItsNamesAndDeclarations)
{
    juce::MemoryOutputStream code;
    code << "var o = {";

    constexpr int keys = 120000;

    for (int i = keys; --i >= 0;)
        code << "k" << i << ": " << i << ", ";

    code << juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9: 1, k7: 70, zz: 2, a: 3 };\n"));
    code << "namespace N { const var c = o.k7 + o.k119999; }\n"
            "const var after = N.c;\n";

    const auto text = code.toString();
    const auto kept = RootObject::TokenIterator::getSharingFigures().lists;

    Script s;
    s.run (text);

    EXPECT_EQ (RootObject::TokenIterator::getSharingFigures().lists, kept); // not kept
    EXPECT_EQ (s.eval ("after"), juce::var (70 + 119999));

    const auto o = s.eval ("o");
    ASSERT_NE (o.getDynamicObject(), nullptr);
    const auto& properties = o.getDynamicObject()->getProperties();
    EXPECT_EQ (properties.size(), keys + 3);
    EXPECT_EQ (properties.getName (0), juce::Identifier ("k119999")); // the order written
    EXPECT_EQ (properties[juce::Identifier ("k0")], juce::var (0));
    EXPECT_EQ (properties[juce::Identifier ("k7")], juce::var (70)); // the later value, its first place
    EXPECT_EQ (properties.indexOf (juce::Identifier ("k7")), keys - 1 - 7);
    EXPECT_EQ (properties[juce::Identifier (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9")))], juce::var (1));
    EXPECT_EQ (properties[juce::Identifier ("a")], juce::var (3));
}

// Names are told apart by all their bytes, also past the eighth and by
// length alone, and a name written again is the same name.
TEST (ScriptExpressions, LongNamesWithACommonStartAreDifferentNames)
{
    const struct
    {
        const char* name;
        int value;
    } names[] = {
        { "parameterA", 1 },
        { "parameterB", 2 },
        { "parameter", 3 },
        { "parameterAA", 4 },
        { "paramete", 5 },
        { "paramet", 6 },
        { "parameterAAAAAAAAAAAAAAAx", 7 },
        { "parameterAAAAAAAAAAAAAAAy", 8 },
        { "parameterAAAAAAAAAAAAAAA", 9 },
        { "parameter\xc3\xa9", 10 },
        { "parameter\xc3\xa8", 11 },
        { "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 12 },
        { "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 13 },
    };

    const auto text = [] (const char* name) { return juce::String (juce::CharPointer_UTF8 (name)); };

    juce::String code;

    for (const auto& n : names)
        code << "var " << text (n.name) << " = " << n.value << ";\n";

    // Each name written again, in the reverse order.
    for (int i = juce::numElementsInArray (names); --i >= 0;)
        code << text (names[i].name) << " = " << text (names[i].name) << " * 100;\n";

    Script s;
    s.run (code);

    for (const auto& n : names)
        EXPECT_EQ (s.eval (text (n.name)), juce::var (n.value * 100)) << text (n.name);
}

TEST (ScriptExpressions, NamesBindToTheirNamespaces)
{
    Script s;
    s.run ("const var k = 1;\n"
           "const var z = 7;\n"
           "namespace N\n"
           "{\n"
           "  const var k = 2;\n"
           "  const var inside = N.k * 10 + k;\n"
           "  reg r = 3;\n"
           "  inline function twice(x) { return x * 2; }\n"
           "}\n"
           "const var outside = N.k;\n"
           "const var fallback = N.z;\n");

    EXPECT_EQ (s.eval ("N.inside"), juce::var (22));
    EXPECT_EQ (s.eval ("outside"), juce::var (2));
    EXPECT_EQ (s.eval ("fallback"), juce::var (7));
    EXPECT_EQ (s.eval ("k"), juce::var (1));
    EXPECT_EQ (s.eval ("N.r + N.twice(4)"), juce::var (11));

    s.run ("inline function top(a, b) { return a; }");
    EXPECT_EQ (s.root->getSpecialData().getInlineFunctionNames(), (juce::StringArray { "top", "N.twice" }));
    EXPECT_EQ (s.root->getSpecialData().getInlineFunctionNames (1), juce::StringArray { "N.twice" });
}

TEST (ScriptExpressions, CallbackBodiesSeeTheirParametersAndLocals)
{
    Script s;
    RootObject::Callback::Ptr callback (new RootObject::Callback ("onNoteOn", 1, 10.0));
    s.root->getSpecialData().callbacks.add (callback.get());

    s.run ("global g = 0;\nfunction onNoteOn(note)\n{\n  local twice = note * 2;\n  g = twice + 1;\n}");
    EXPECT_EQ (callback->parameters[0].toString(), "note");
    ASSERT_NE (callback->getStatements(), nullptr);

    callback->setParameterValue (0, 5);
    callback->getStatements()->perform (RootObject::Scope (nullptr, s.root, s.root.get()), nullptr);
    EXPECT_EQ (s.root->getSpecialData().globals->getProperty ("g"), juce::var (11));
}

//==============================================================================
TEST (ScriptPrePass, RegistersNamespacesAndConstantsBeforeAnythingIsRead)
{
    Script s;
    RootObject::Parser parser ({}, {}, *s.root);
    parser.preprocessDeclarations ("namespace A\n{\n  const var x = 1;\n}\nconst var y = 2;\n"
                                   "extern \"C\" { const var e = 1; reg er; }\n"
                                   "reg top;\ninline function f(a, b : int) { }",
                                   {});

    auto& sd = s.root->getSpecialData();
    auto* a = sd.getNamespace ("A");
    ASSERT_NE (a, nullptr);
    EXPECT_EQ (a->constTable["x"].toString(), "undeclared");
    EXPECT_EQ (a->constDeclarationSites.size(), 1);
    EXPECT_EQ (a->location.charNumber, 10);
    EXPECT_TRUE (sd.constTable.contains ("y"));
    EXPECT_FALSE (sd.constTable.contains ("x"));
    EXPECT_FALSE (sd.constTable.contains ("e"));
    EXPECT_EQ (sd.registerBank.indexOf ("er"), -1);
    EXPECT_EQ (sd.registerBank.indexOf ("top"), 0);
    ASSERT_EQ (sd.inlineFunctionList.size(), 1);
    EXPECT_EQ (sd.inlineFunctionList[0]->parameters, (juce::Array<juce::Identifier> { "a", "b" }));
    EXPECT_EQ (&sd, sd.getNamespace ("root"));
}

TEST (ScriptPrePass, MalformedDeclarationsRaise)
{
    struct Case
    {
        const char* code;
        const char* message;
    };

    const Case cases[] = {
        { "namespace A { namespace B { } }", "Nesting of namespaces is not allowed" },
        { "namespace A { }\nnamespace A { }", "Duplicate namespace A" },
        { "function f() { const var c = 1; }", "const var declaration must be on global level" },
        { "const var ;", "Expected identifier for const var declaration" },
        { "const var c = 1;\nconst var c = 2;", "Duplicate const var declaration." },
        { "namespace A {", "Parsing error (open namespace)" },
    };

    for (const auto& c : cases)
    {
        Script s;
        EXPECT_EQ (s.errorOf (c.code).errorMessage, c.message) << c.code;
        EXPECT_EQ (s.root->getSpecialData().namespaces.size(), juce::String (c.code).startsWith ("namespace A {") ? 1 : 0) << c.code;
    }

    Script nested;
    nested.errorOf ("namespace A { namespace B { } }");
    EXPECT_EQ (nested.root->getSpecialData().getNamespace ("B"), nullptr);
}

// Each text is compiled into a root of its own, as a script compiled again
// is: what the pre-pass and the parser made goes with the root, also when an
// inline function names itself or another one as a value (the bodies would
// else hold the functions in a cycle) and when an error ends the compile
// after functions and namespaces were registered.
TEST (ScriptPrePass, CompilingAgainAndAgainKeepsNothingOfEarlierCompiles)
{
    struct Case
    {
        const char* code;
        const char* message; // empty: compiles and runs
        int line, column;
        bool asExpression = false; // evaluated instead of run
    };

    const char* namesItself = "namespace Voices\n{\n    const var sumnt = 4;\n    reg : int current = 0;\n"
                              "    inline function : int n(texstep : int)\n    {\n     step;\n        current = n % count;\n"
                              "        return current;\n    };\n}\n";

    const Case cases[] = {
        { namesItself, "", 0, 0 },
        { namesItself, "Found 'namespace' when expecting an expression", 1, 1, true },
        { "inline function a() { return b; }\ninline function b() { return a; }", "", 0, 0 },
        { "inline function f() { local g = function() { return f; }; return g; }", "", 0, 0 },
        { "inline function f() { return f; }\ninline function g(a b) { }", "Found identifier when expecting ','", 2, 21 },
        { "inline function f() { return [f, f + ]; }", "Found ']' when expecting an expression", 1, 38 },
        { "namespace N { inline function f() { return f; } }\nnamespace N { }", "Duplicate namespace N", 2, 11 },
    };

    // Each error as it stands in the text; then, compiled again and again,
    // the heap stays as it was.
    const auto compileAll = [&] (bool check)
    {
        for (const auto& c : cases)
        {
            RootObject::Ptr root (new RootObject());
            root->getSpecialData().globals = new juce::DynamicObject();
            juce::String message;
            int line = 0, column = 0;

            try
            {
                if (c.asExpression)
                    root->evaluate (c.code);
                else
                    root->execute (c.code, true);
            }
            catch (const RootObject::Error& e)
            {
                message = e.errorMessage;
                line = e.lineNumber;
                column = e.columnNumber;
            }

            if (check)
            {
                EXPECT_EQ (message, c.message) << c.code;
                EXPECT_EQ (line, c.line) << c.code;
                EXPECT_EQ (column, c.column) << c.code;
            }
        }
    };

    compileAll (true);

    // The first compiles also fill what stays for good (interned names).
    for (int i = 0; i < 10; ++i)
        compileAll (false);

    const auto before = heapBytesInUse();

    for (int i = 0; i < 1000; ++i)
        compileAll (false);

    // One lost function with its body is more than a kilobyte a compile.
    const auto after = heapBytesInUse();
    EXPECT_LT (after, before + 64 * 1024) << "the heap grew by " << (after - before) << " bytes";
}

TEST (ScriptParser, AnInlineFunctionNamedWithoutACallIsTheFunctionWhileItLives)
{
    RootObject::Ptr other (new RootObject());
    const RootObject::Scope scope (nullptr, other, other.get());
    RootObject::Expression::Ptr value;

    {
        Script s;
        s.run ("inline function f() { return 1; }");
        RootObject::Parser parser ("f", {}, *s.root);
        value = parser.readExpression();
        EXPECT_EQ (value->getResult (scope).getObject(), s.root->getSpecialData().inlineFunctionList[0].get());
    }

    EXPECT_TRUE (value->getResult (scope).isUndefined());
}

TEST (ScriptPrePass, TokenNames)
{
    EXPECT_EQ (RootObject::TokenIterator::getTokenName (Tokens::eof), "eof");
    EXPECT_EQ (RootObject::TokenIterator::getTokenName (Tokens::semicolon), "';'");
}

TEST (ScriptPrePass, IncludesReadProjectFilesOnce)
{
    GlobalScriptCompileBroadcaster files;
    juce::ValueTree collection ("ExternalScriptFiles");
    juce::ValueTree file ("Script");
    file.setProperty ("FileName", "Desktop/x.js", nullptr);
    file.setProperty ("Content", "const var fromFile = 4;\nvar counted = 1;", nullptr);
    collection.appendChild (file, nullptr);
    files.setExternalScriptData (collection);

    Script s;
    s.root->setExternalFileSource (&files);
    RootObject::Parser parser ({}, {}, *s.root);
    EXPECT_EQ (parser.resolveIncludeFile ("\"{DEVICE}/x.js\"", false).first, "Desktop/x.js");

    s.run ("include(\"{DEVICE}/x.js\");\ninclude(\"{DEVICE}/x.js\");\ninclude(\"missing.js\");\nvar total = fromFile + counted;");
    EXPECT_EQ (s.eval ("total"), juce::var (5));
    ASSERT_EQ (s.root->getSpecialData().includedFiles.size(), 1);
    EXPECT_EQ (s.root->getSpecialData().includedFiles[0]->name, "Desktop/x.js");
    EXPECT_TRUE (parser.resolveIncludeFile ("{DEVICE}/x.js", false).second.isEmpty());
    EXPECT_TRUE (parser.resolveIncludeFile ("{DEVICE}/x.js", true).second.isNotEmpty());

    // An error in the included text is located in that file.
    file.setProperty ("FileName", "bad.js", nullptr);
    file.setProperty ("Content", "var a = ;", nullptr);
    Script bad;
    bad.root->setExternalFileSource (&files);
    const auto e = bad.errorOf ("include(\"bad.js\");");
    EXPECT_EQ (e.externalLocation, "bad.js");
    EXPECT_EQ (e.columnNumber, 9);
    ASSERT_EQ (bad.root->getSpecialData().includedFiles.size(), 1);
    EXPECT_EQ (bad.root->getSpecialData().includedFiles[0]->errorMessage, e.errorMessage);
    EXPECT_TRUE (e.errorMessage.isNotEmpty());

    EXPECT_EQ (bad.errorOf ("namespace N { include(\"bad.js\"); }").errorMessage, "Including files inside namespaces is not supported");
}

TEST (ScriptPrePass, UnneededNamespacesAreRemoved)
{
    int counter = 0;
    const juce::String code = "var x = Used.a;\n"
                              "namespace Used { const var a = 1; }\n"
                              "namespace Unused { const var b = 2; }\n"
                              "namespace Later { const var c = 3; };\n"
                              "var y = Later.c;\n";

    const auto result = RootObject::Parser::removeUnneededNamespaces (code, counter);
    EXPECT_EQ (counter, 2);
    EXPECT_FALSE (result.contains ("namespace Used"));
    EXPECT_FALSE (result.contains ("namespace Unused"));
    EXPECT_TRUE (result.contains ("namespace Later { const var c = 3; };"));
    EXPECT_TRUE (result.contains ("var x = Used.a;"));
}

// Past the short lists that are searched, names are looked up through
// indexes that follow their lists as a text declares more: hundreds of
// namespaces, constants, inline functions, variables and callback locals
// bind as a few do, declared before or after their first use, and the
// duplicate checks still see every name.
TEST (ScriptParser, ManyNamesBindAsFewDo)
{
    constexpr int n = 300;
    Script s;
    RootObject::Callback::Ptr callback (new RootObject::Callback ("onNoteOn", 0, 10.0));
    s.root->getSpecialData().callbacks.add (callback.get());

    juce::String code, sum, locals;

    for (int i = 0; i < n; ++i)
    {
        const juce::String k (i);
        code << "namespace N" << k << " { const var c = " << k << "; inline function f() { return c + 1; } }\n"
             << "const var top" << k << " = N" << k << ".f() * 1000;\n"
             << "var v" << k << " = top" << k << " + " << k << ";\n";
        sum << "total += v" << k << ";\n";
        locals << "  local l" << k << " = " << k << ";\n";
    }

    code << "var total = 0;\n" << sum << "function onNoteOn()\n{\n" << locals << "  total = l0 + l" << (n - 1) << ";\n}\n";
    s.run (code);

    // Sum of (i + 1) * 1000 + i over i < n.
    EXPECT_EQ ((int) s.eval ("total"), 1000 * n * (n + 1) / 2 + n * (n - 1) / 2);
    EXPECT_EQ (s.eval ("N123.f()"), juce::var (124));
    EXPECT_EQ (s.eval ("v299"), juce::var (300299));
    EXPECT_EQ (callback->localProperties.size(), n);

    callback->getStatements()->perform (RootObject::Scope (nullptr, s.root, s.root.get()), nullptr);
    EXPECT_EQ (s.eval ("total"), juce::var (n - 1));

    struct Case
    {
        const char* code;
        const char* message;
    };

    const Case duplicates[] = {
        { "const var top250 = 1;", "Duplicate const var declaration." },
        { "var top17 = 1;", "Identifier top17 is already defined as const variable" },
        { "namespace N201 { }", "Duplicate namespace N201" },
    };

    for (const auto& c : duplicates)
        EXPECT_EQ (s.errorOf (c.code).errorMessage, c.message) << c.code;
}

// A text (with the files it includes) declares at most
// Parser::maxDeclarations names, counted by the parser and by the
// pre-pass: the name past the bound is refused with the located error, in
// the parse, before anything runs (so ten megabytes of var lines are
// refused at once instead of compiling for minutes; a long declaration
// list is one block, not a block per name). Up to the bound the text
// parses. How long a refusal and a text at the bound take is a figure of
// the compile benchmark (bench/scripting/ScriptCompileBench.cpp), not checked here.
//
// Each new name sorts after every name interned before it (a "z" prefix
// that grows from case to case, numbers with leading zeros): JUCE's shared
// name pool keeps its names in one sorted array and moves every name that
// sorts after a new one, so that names in any other order cost a square of
// the bound in moves (about 0.7 s a parse in a release build, minutes for
// the test in the AddressSanitizer build, where each move is a call). What
// is checked here is the count, not that cost.
TEST (ScriptParser, ATextDeclaresAtMostTheBoundOfNames)
{
    constexpr int bound = RootObject::Parser::maxDeclarations;
    const juce::String message = "Too many declarations: a script declares at most " + juce::String (bound) + " names";
    const auto number = [] (int i) { return juce::String (i).paddedLeft ('0', 7); };

    struct Case
    {
        const char* description;
        int count;
        int line; // of the error
        std::function<juce::String (int)> text;
    };

    const Case cases[] = {
        { "700,000 var lines (10 MB)", 700000, bound + 1,
          [&] (int i) { return "var zv" + number (i) + " = " + juce::String (i) + ";\n"; } },
        { "inline functions (the pre-pass)", bound + 1, bound + 1,
          [&] (int i) { return "inline function zw" + number (i) + "() { return 1; }\n"; } },
        { "a declaration list", bound + 1, 1, [&] (int i) { return (i == 0 ? "var " : ", ") + juce::String ("zx") + number (i); } },
        { "inline functions (the pre-pass), then names of for loop headers: one count", bound + 1, bound + 1, [&] (int i)
          {
              const auto k = number (i);
              return i < bound / 2 ? "inline function zy" + k + "() { return 1; }\n"
                                   : "for (var zz" + k + " = 0; zz" + k + " < 0; zz" + k + "++) {}\n";
          } },
    };

    for (const auto& c : cases)
    {
        juce::MemoryOutputStream text;

        for (int i = 0; i < c.count; ++i)
            text << c.text (i);

        Script s;
        const auto e = s.errorOf (text.toString() + ";\n");

        EXPECT_EQ (e.errorMessage, message) << c.description;
        EXPECT_EQ (e.lineNumber, c.line) << c.description;
        EXPECT_EQ (s.root->getProperties().size(), RootObject().getProperties().size()) << c.description << ": nothing ran";
    }

    // The bound itself is allowed.
    juce::MemoryOutputStream atBound;

    for (int i = 0; i < bound; ++i)
        atBound << "var zv" << number (i) << ";\n";

    Script s;
    RootObject::Parser parser (atBound.toString(), {}, *s.root);
    EXPECT_NO_THROW (parser.readBlock());
}

} // namespace vantor

namespace vantor
{

// An inline function's locals are declared through the parser's index (the
// function's one list of names) and every slot gets a value for each once
// the body is read: many locals, and loop names of its headers, bind, and a second
// thread (another slot) runs the function with all of them.
TEST (ScriptParser, AnInlineFunctionWithManyLocalsRunsOnEveryThread)
{
    // Past NameIndex::minIndexedSize, and a sum the parser nests no deeper
    // than it may.
    constexpr int n = 40;
    juce::String code ("inline function f(x)\n{\n"), sum ("  return x");

    for (int i = 0; i < n; ++i)
    {
        code << "  local l" << i << " = " << i << ";\n";
        sum << " + l" << i;
    }

    code << "  for (k = 0; k < 3; k++) { l0 = l0 + 1; }\n" << sum << " + k;\n}\nvar mine = f(1);\n";

    Script s;
    s.run (code);
    const juce::var expected (1 + n * (n - 1) / 2 + 3 + 3);
    EXPECT_EQ (s.eval ("mine"), expected);

    juce::var theirs;
    std::thread other ([&] { theirs = s.eval ("f(1)"); });
    other.join();
    EXPECT_EQ (theirs, expected);
}

} // namespace vantor

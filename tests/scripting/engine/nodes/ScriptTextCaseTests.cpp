// The node case tables again, this time from their script text: every step's
// text goes through the declaration pre-pass and the parser of the same root
// and must give the value, text and error location the hand-built nodes give.

#include "scripting/engine/parser/Parser.h"
#include "tests/scripting/engine/nodes/ValueNodeCases.h"
#include "ui/data/VariantBuffer.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantor::test
{

namespace
{

using Tokens = RootObject::TokenTypes;

// What a step's text runs in: the node cases' context, where the engine
// object is the root variable "Api", "Buffer" is the buffer factory and the
// texts are read as parts of the callback onNoteOn's body (so that they see
// its parameter and locals).
struct ScriptContext : public NodeCaseContext
{
    ScriptContext()
    {
        root->setProperty ("Api", juce::var (api.get()));
        root->setProperty ("Buffer", juce::var (new VariantBuffer::Factory()));
    }
};

// Where a text reads differently than the node the table builds for it.
struct ScriptReading
{
    const char* caseDescription;
    const char* code;
    std::function<Outcome()> outcome; // null: the case is left out
    const char* reason;
};

const std::vector<ScriptReading>& differentReadings()
{
    static const std::vector<ScriptReading> readings {
        { "where the parser allows it, an assignment creates a root property that later reads find", nullptr, nullptr,
          "only a for initialiser and an arrow function assign with the right to create a root variable" },
        { "with an empty constant list a constant reads void", nullptr, nullptr,
          "the node reads a constant by index; a name that is no constant reads undefined" },
        { "globals are declared, read and written; an unknown global reads void", "h",
          [] { return Outcome::is (juce::var::undefined()); }, "a name that is no global is looked up at run time" },
        { "callback locals are declared, read and written; an absent local reads void", "absent",
          [] { return Outcome::is (juce::var::undefined()); }, "a name that is no local is looked up at run time" },
        { "[1, 2.5, \"x\", [true]]", "[1, 2.5, \"x\", [true]]",
          [] { return Outcome::is (arrayOf ({ i64 (1), 2.5, "x", arrayOf ({ 1 }) })); }, "true is the integer 1 in a script" },
    };

    return readings;
}

const ScriptReading* findReading (const NodeCase& c, const CaseStep* step)
{
    for (const auto& r : differentReadings())
        if (juce::String (r.caseDescription) == c.description
            && (step == nullptr ? r.code == nullptr : (r.code != nullptr && step->code == r.code)))
            return &r;

    return nullptr;
}

StepResult runText (ScriptContext& context, const CaseStep& step)
{
    const auto& scope = scopeOf (context, step);
    const auto kind = step.expected.kind;
    // A statement cannot begin with an operand in parentheses or brackets
    // that an operator follows: such texts are read as expressions.
    const auto wantsValue = (kind != Outcome::Kind::none && kind != Outcome::Kind::error)
                            || (kind == Outcome::Kind::error && (step.code.startsWith ("(") || step.code.startsWith ("[")));
    return runCatchingErrors ([&]() -> juce::var
    {
        // A declaration ends with a semicolon in a script; the tables leave
        // it out.
        const auto code = wantsValue ? step.code : step.code + ";";
        RootObject::Parser parser (code, {}, *context.root);
        parser.currentCallback = context.callback->getName();

        // A constant that a later step declares again is a second script,
        // not a duplicate within one: its own statement enters it.
        if (! step.code.startsWith ("const"))
            parser.preprocessDeclarations (code, {});

        if (wantsValue)
        {
            auto e = parser.readExpression();
            parser.expect (Tokens::eof);
            return e->getResult (scope);
        }

        auto block = parser.readBlock();
        parser.expect (Tokens::eof);
        block->perform (scope, nullptr);
        return {};
    });
}

void runCasesAsText (const std::vector<NodeCase>& cases)
{
    for (const auto& c : cases)
    {
        if (findReading (c, nullptr) != nullptr)
            continue;

        ScriptContext context;

        for (auto s : c.steps)
        {
            if (auto* reading = findReading (c, &s))
                s.expected = reading->outcome();

            const auto failure = checkOutcome (context, s, runText (context, s));
            EXPECT_TRUE (failure.isEmpty()) << c.description << ": " << s.code << " (" << (s.inFunction ? "in a function" : "top level")
                                            << "): " << failure;
        }
    }
}

} // namespace

TEST (ScriptTextCases, Storage) { runCasesAsText (storageCases()); }
TEST (ScriptTextCases, Literals) { runCasesAsText (literalCases()); }
TEST (ScriptTextCases, MembersAndSubscripts) { runCasesAsText (memberCases()); }
TEST (ScriptTextCases, Operators) { runCasesAsText (operatorCases()); }
TEST (ScriptTextCases, Calls) { runCasesAsText (callCases()); }
TEST (ScriptTextCases, Functions) { runCasesAsText (functionCases()); }
TEST (ScriptTextCases, InlineFunctions) { runCasesAsText (inlineFunctionCases()); }
TEST (ScriptTextCases, ControlFlow) { runCasesAsText (controlFlowCases()); }
TEST (ScriptTextCases, BlockModifiers) { runCasesAsText (blockModifierCases()); }

} // namespace vantor::test

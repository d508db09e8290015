#include "scripting/engine/nodes/LiteralNodes.h"
#include "scripting/engine/nodes/OptimizationPass.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/engine/VantorSpecialData.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <gtest/gtest.h>

using namespace vantor;
using RootObject = VantorJavascriptEngine::RootObject;

namespace
{

// Replaces every literal 1 by a literal 2 (or, with asStatement, by a plain
// statement, which fits no expression slot).
class OneToTwo : public OptimizationPass
{
public:
    OneToTwo (juce::String passName, bool replaceWithStatement) : name (std::move (passName)), asStatement (replaceWithStatement) {}

    juce::String getPassName() const override { return name; }

    Statement::Ptr getOptimizedStatement (Statement*, Statement* child) override
    {
        auto* literal = dynamic_cast<RootObject::LiteralValue*> (child);

        if (literal == nullptr || ! (literal->value.isInt() || literal->value.isInt64()) || (int) literal->value != 1)
            return nullptr;

        if (asStatement)
            return std::make_unique<Statement> (child->location);

        return std::make_unique<RootObject::LiteralValue> (child->location, juce::var (2));
    }

    const juce::String name;
    const bool asStatement;
};

// Answers the child itself: no change.
class Same : public OptimizationPass
{
public:
    juce::String getPassName() const override { return "Same"; }
    Statement::Ptr getOptimizedStatement (Statement*, Statement* child) override { return Statement::Ptr (child); }
};

struct Script
{
    Script() : engine (&processor, nullptr) { engine.registerCallbackName ("onNoteOn", 0, 5.0); }

    void add (std::unique_ptr<OptimizationPass> pass)
    {
        engine.getRootObject()->getSpecialData().optimizationPasses.push_back (std::move (pass));
    }

    juce::Result compile()
    {
        // The literals stand where their parents can replace them (a
        // return statement replaces no child).
        return engine.executeCode ("inline function f() { return 0 + 1; }\n"
                                   "namespace N { inline function h() { return 0 + 1; } }\n"
                                   "var g = function() { return 0 + 1; };\n"
                                   "var before = f() + N.h() + g();\n"
                                   "function onNoteOn() { return 1 + f() + N.h() + g(); }",
                                   true);
    }

    ProcessorWithScriptingContent processor;
    VantorJavascriptEngine engine;
};

} // namespace

TEST (OptimizationPass, RewritesEveryKeptTreeAfterTheTopLevelRan)
{
    Script s;
    s.add (std::make_unique<OneToTwo> ("Twos", false));
    s.add (std::make_unique<OneToTwo> ("Unfitting", true));
    s.add (std::make_unique<Same>());
    s.add (std::make_unique<OneToTwo> ("", false));
    ASSERT_TRUE (s.compile().wasOk());

    EXPECT_EQ ((int) s.engine.evaluate ("before"), 3) << "the top-level code ran before the passes";

    juce::var returned;
    auto result = juce::Result::fail ("untouched");
    returned = s.engine.executeCallback (0, &result);
    EXPECT_TRUE (result.wasOk());
    EXPECT_EQ ((int) returned, 8) << "callback, inline function, namespace and function body were rewritten";

    // One line per pass with a name that replaced something: "Unfitting" and
    // "Same" replaced nothing, the nameless pass is not listed.
    const auto& report = s.processor.optimisationReport;
    EXPECT_TRUE (report.startsWith ("Twos: 4\nOptimization Duration: ")) << report;
    EXPECT_TRUE (report.endsWith ("ms")) << report;
}

TEST (OptimizationPass, NothingReplacedStoresNoReport)
{
    {
        Script s;
        s.processor.optimisationReport = "earlier";
        ASSERT_TRUE (s.compile().wasOk());
        EXPECT_EQ (s.processor.optimisationReport, "earlier") << "no pass registered";
    }

    Script s;
    s.processor.optimisationReport = "earlier";
    s.add (std::make_unique<Same>());
    s.add (std::make_unique<OneToTwo> ("Unfitting", true));
    ASSERT_TRUE (s.compile().wasOk());
    EXPECT_EQ (s.processor.optimisationReport, "earlier");
    EXPECT_EQ ((int) s.engine.executeCallback (0, nullptr), 4);
}

// Script code nested as deeply as the parser accepts, compiled, run and
// destroyed on a thread with a small stack (as a host's audio thread may
// have): the parser's nesting limit and the limit of nested calls must keep
// every form within it. A deeper text ends with "Code nested too deeply".

#include "scripting/engine/parser/Parser.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantor
{

namespace
{

using RootObject = VantorJavascriptEngine::RootObject;

// A host's audio thread may have 512 KB. Sanitizer builds take more stack
// per frame (and give nested calls more, CallDepth.h); they are given more.
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
constexpr size_t smallStack = 2048 * 1024;
#else
constexpr size_t smallStack = 512 * 1024;
#endif

// Runs the job on a thread of its own with the given stack and waits for it.
void runWithStack (size_t stackBytes, std::function<void()> job)
{
    struct Runner : juce::Thread
    {
        Runner (size_t bytes, std::function<void()> j) : juce::Thread ("script stack", bytes), work (std::move (j)) {}
        void run() override { work(); }
        std::function<void()> work;
    };

    Runner runner (stackBytes, std::move (job));
    ASSERT_TRUE (runner.startThread());
    ASSERT_TRUE (runner.waitForThreadToExit (120000));
}

juce::String repeat (const juce::String& s, int n)
{
    juce::String r;

    for (int i = 0; i < n; ++i)
        r << s;

    return r;
}

struct Form
{
    const char* name;
    std::function<juce::String (int)> make;
};

// The error of compiling and running the code ("" when none).
juce::String runCode (const juce::String& code)
{
    RootObject::Ptr root (new RootObject());

    try
    {
        root->execute (code, true);
    }
    catch (const RootObject::Error& e)
    {
        return e.errorMessage;
    }

    return {};
}

const std::vector<Form>& getForms()
{
    static const std::vector<Form> forms {
        { "blocks", [] (int n) { return repeat ("{", n) + repeat ("}", n); } },
        { "ifs", [] (int n) { return "var x = 0;\n" + repeat ("if (1) ", n) + "x = 1;"; } },
        { "typeof", [] (int n) { return "var x = " + repeat ("typeof ", n) + "1;"; } },
        { "minus", [] (int n) { return "var x = " + repeat ("- ", n) + "1;"; } },
        { "not", [] (int n) { return "var x = " + repeat ("!", n) + "1;"; } },
        { "parentheses", [] (int n) { return "var x = " + repeat ("(", n) + "1" + repeat (")", n) + ";"; } },
        { "arrays", [] (int n) { return "var x = " + repeat ("[", n) + repeat ("]", n) + ";"; } },
        // A flat run of sums is no nesting (one chain node); sums nested in
        // parentheses are.
        { "sums", [] (int n) { return "var x = " + repeat ("(1 + ", n) + "1" + repeat (")", n) + ";"; } },
        { "members", [] (int n) { return "var o = {};\nvar x = o" + repeat (".a", n) + ";"; } },
        { "calls", [] (int n) { return "function f(a) { return a; }\nvar x = " + repeat ("f(", n) + "1" + repeat (")", n) + ";"; } },
        { "conditionals", [] (int n) { return "var x = " + repeat ("1 ? ", n) + "1" + repeat (" : 0", n) + ";"; } },
        { "assignments", [] (int n) { return "var x = 0;\n" + repeat ("x = ", n) + "1;"; } },
        { "functions", [] (int n) { return "var x = " + repeat ("function() { return ", n) + "1" + repeat ("; }", n) + ";"; } },
    };

    return forms;
}

// The largest n the parser accepts for the form (0 if none up to the limit).
int findDeepestAccepted (const Form& form)
{
    int low = 0, high = 4096;

    while (low < high)
    {
        const auto mid = (low + high + 1) / 2;
        RootObject::Ptr root (new RootObject());
        RootObject::Parser parser (form.make (mid), {}, *root);

        try
        {
            auto block = parser.readBlock();
            low = mid;
        }
        catch (const RootObject::Error&)
        {
            high = mid - 1;
        }
    }

    return low;
}

} // namespace

TEST (ScriptStack, TheDeepestCodeTheParserAcceptsRunsOnASmallStack)
{
    for (const auto& form : getForms())
    {
        juce::String deepest, tooDeep;
        int accepted = 0;

        runWithStack (smallStack, [&]
        {
            accepted = findDeepestAccepted (form);
            deepest = runCode (form.make (accepted));
            tooDeep = runCode (form.make (accepted + 1));
        });

        EXPECT_GT (accepted, 0) << form.name;
        EXPECT_LT (accepted, 4096) << form.name;
        EXPECT_EQ (deepest, "") << form.name;
        EXPECT_EQ (tooDeep, "Code nested too deeply") << form.name;
    }
}

// Calls nested as deeply as allowed, each with a body nested deeply: the
// calls end with their error once they have taken their share of the stack.
TEST (ScriptStack, DeeplyNestedBodiesCalledRecursivelyEndWithAnError)
{
    for (const auto& body : { repeat ("typeof ", 85) + "f(n - 1)", repeat ("(", 20) + "f(n - 1)" + repeat (")", 20),
                              repeat ("[", 20) + "f(n - 1)" + repeat ("]", 20) })
    {
        juce::String error;

        runWithStack (smallStack, [&]
        {
            error = runCode ("function f(n) { return n > 0 ? " + body + " : 0; }\nvar x = f(1000);");
        });

        EXPECT_EQ (error, "Maximum call depth exceeded") << body.substring (0, 20);
    }

    // Within the limits the same recursion runs to its end.
    juce::String error;
    runWithStack (smallStack, [&] { error = runCode ("function f(n) { return n > 0 ? [f(n - 1)] : 0; }\nvar x = f(90);"); });
    EXPECT_EQ (error, "");
}

} // namespace vantor

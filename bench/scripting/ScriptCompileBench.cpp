// Compile time of scripts that declare many names, beside Debian's Duktape
// compiling and running the same text in JavaScript. Each shape repeats one
// declaration (and, where there is one, a use of it) a number of times: var
// lines, const var lines read back, inline functions called once each,
// namespaces holding a constant, functions, and locals of one callback, so
// that the text declares 4096, 16384 or 65,536 names (a namespace and its
// constant are two), and locals of one inline function. Our
// figure is the engine's compile of the text (pre-pass, parse, the
// top-level code run) and the rebuild of its debug list, as a script
// module's compile does ("ours_ms"); Duktape's is its eval of the text
// ("duktape_ms"); "ratio" is ours over Duktape's. Past 65,536 names a text is
// refused ("refused": 1), which the last figure shows for 700,000 var lines
// (about 10 MB).

#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/engine/parser/Parser.h"

#include <benchmark/benchmark.h>

#include <chrono>

#if CORVANE_HAVE_DUKTAPE
 #include <duktape.h>
#endif

namespace
{

using namespace vantor;

enum Shape
{
    varLines = 0,
    constantsRead,
    inlineFunctionsCalled,
    namespaces,
    functions,
    callbackLocals,
    inlineFunctionLocals,
    numShapes
};

const char* const shapeNames[] = { "var lines", "const var lines read back", "inline functions called",
                                   "namespaces", "functions", "locals of a callback", "locals of an inline function" };

// The names one repeat of a shape declares (a namespace and its constant:
// two).
int namesPerRepeat (Shape shape)
{
    return shape == namespaces ? 2 : 1;
}

// The text of a shape, ours and JavaScript's.
juce::String textOf (Shape shape, int count, bool javaScript)
{
    juce::MemoryOutputStream out;

    if (shape == callbackLocals)
        out << "function onNoteOn()\n{\n";
    else if (shape == inlineFunctionLocals)
        out << (javaScript ? "" : "inline ") << "function h()\n{\n";

    for (int i = 0; i < count; ++i)
    {
        switch (shape)
        {
            case varLines:
                out << "var v" << i << " = " << i << ";\n";
                break;
            case constantsRead:
                out << (javaScript ? "var" : "const var") << " c" << i << " = " << i << ";\nc" << i << " + 1;\n";
                break;
            case inlineFunctionsCalled:
                out << (javaScript ? "" : "inline ") << "function f" << i << "() { return " << i << "; }\nf" << i << "();\n";
                break;
            case namespaces:
                if (javaScript)
                    out << "var n" << i << " = { a: " << i << " };\n";
                else
                    out << "namespace n" << i << " { const var a = " << i << "; }\n";
                break;
            case functions:
                out << "function g" << i << "() { return " << i << "; }\n";
                break;
            case callbackLocals:
            case inlineFunctionLocals:
                out << (javaScript ? "var" : "local") << " l" << i << " = " << i << ";\n";
                break;
            case numShapes:
                break;
        }
    }

    if (shape == callbackLocals)
        out << "}\n" << (javaScript ? "onNoteOn();\n" : "");
    else if (shape == inlineFunctionLocals)
        out << "}\nh();\n";

    return out.toString();
}

void scriptCompile (benchmark::State& state)
{
    const auto shape = (Shape) state.range (0);
    const auto names = (int) state.range (1);
    const auto count = names / namesPerRepeat (shape);
    state.SetLabel (shapeNames[shape]);

    const auto ours = textOf (shape, count, false);
    double oursSeconds = 0.0;
    bool refused = false;

#if CORVANE_HAVE_DUKTAPE
    const auto theirs = textOf (shape, count, true);
    double dukSeconds = 0.0;
#endif

    using Clock = std::chrono::steady_clock;
    int turns = 0;

    for (auto _ : state)
    {
        {
            VantorJavascriptEngine engine (nullptr, nullptr);
            engine.registerCallbackName ("onNoteOn", 0, 10.0);
            engine.maximumExecutionTime = 600.0;

            const auto start = Clock::now();
            const auto r = engine.executeCode (ours, true);
            engine.rebuildDebugInformation();
            oursSeconds += std::chrono::duration<double> (Clock::now() - start).count();
            refused = r.failed() && r.getErrorMessage().contains ("Too many declarations");

            if (r.failed() && ! refused)
            {
                state.SkipWithError (r.getErrorMessage().toRawUTF8());
                break;
            }
        }

#if CORVANE_HAVE_DUKTAPE
        auto* ctx = duk_create_heap_default();
        const auto start = Clock::now();
        duk_peval_string_noresult (ctx, theirs.toRawUTF8());
        dukSeconds += std::chrono::duration<double> (Clock::now() - start).count();
        duk_destroy_heap (ctx);
#endif
        ++turns;
    }

    state.counters["names"] = count * namesPerRepeat (shape);
    state.counters["ours_ms"] = oursSeconds * 1000.0 / juce::jmax (1, turns);
    state.counters["refused"] = refused ? 1.0 : 0.0;
#if CORVANE_HAVE_DUKTAPE
    state.counters["duktape_ms"] = dukSeconds * 1000.0 / juce::jmax (1, turns);
    state.counters["ratio"] = dukSeconds > 0.0 ? oursSeconds / dukSeconds : 0.0;
#endif
}

void shapesAndSizes (benchmark::internal::Benchmark* b)
{
    for (int shape = 0; shape < numShapes; ++shape)
        for (const int count : { 4096, 16384, VantorJavascriptEngine::RootObject::Parser::maxDeclarations })
            b->Args ({ shape, count });

    b->Args ({ varLines, 700000 });
}

} // namespace

BENCHMARK (scriptCompile)->Apply (shapesAndSizes)->Iterations (1)->Unit (benchmark::kMillisecond);

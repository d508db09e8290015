// The script engine's note-callback work beside Debian's Duktape, the same
// code in both: (1) per note-on, a loop of 64 steps of arithmetic and reads
// of a 16-element array on the note and velocity parameters; (2) a loop of
// 10,000 calls of a small function, here once as an inline function and
// once as a plain function; (3) a typical note callback: the note read, a
// few arithmetic operations, an 8-step loop over the 16-element array and
// one call of a small inline function. Each benchmark times both engines in turns and
// reports ns per call of each ("ours_ns", "duktape_ns"), their ratio
// ("speedup": Duktape's time over ours) and whether the checksums agree
// ("same_checksum").

#include "scripting/engine/VantorJavascriptEngine.h"

#include <benchmark/benchmark.h>

#include <chrono>

#if CORVANE_HAVE_DUKTAPE
 #include <duktape.h>
#endif

namespace
{

using namespace vantor;

// Spliced into both engines' scripts, so the two sides read identical data. It holds 16 entries,
// which is why the bodies index it modulo 16.
const char* const tableCode = "[3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3]";

// The modulo keeps s small: at velocity 100 a step adds at most 900 + 63 to a value below 65536.
// For note 0 the first two steps give 3 * 100 + 0 = 300, then 300 + 1 * 100 + 1 = 401.
const juce::String noteBody = "{ local s = 0; for (i = 0; i < 64; i++) s = (s + table[(note + i) % 16] * velocity + i) % 65536; return s; }";
// Differs from the plain body only in the function called, so both must return the same value: 0 +
// 1 + ... + 9999 = 49995000, which modulo 65536 is 56568.
const juce::String inlineLoopBody = "{ local s = 0; for (j = 0; j < 10000; j++) s = addi(s, j) % 65536; return s; }";
const juce::String plainLoopBody = "{ local s = 0; for (j = 0; j < 10000; j++) s = addp(s, j) % 65536; return s; }";
// Worked for note 0 and velocity 100: n = 12, v = 60, the loop reads entries 12 to 15 and 0 to 3
// (sum 37), and the result is 37 * 60 + 12 = 2232.
const juce::String typicalBody = "{ local n = note + 12; local v = velocity * 0.5 + 10; local s = 0; "
                                 "for (k = 0; k < 8; k++) s += table[(n + k) % 16]; return addi(s * v, n) % 65536; }";

// The values serve as callback index in Ours, as index into the name array in Duktape and as
// benchmark argument, so their order must match the registrations and that array.
enum Case
{
    noteOn = 0,
    inlineCalls,
    plainCalls,
    typicalNote
};

struct Ours
{
    Ours() : engine (nullptr, nullptr)
    {
        // Registered in the order of Case, since run passes the case itself as the callback index.
        // The second argument is the parameter count.
        engine.registerCallbackName ("onNote", 2, 5.0);
        engine.registerCallbackName ("inlineLoop", 0, 5.0);
        engine.registerCallbackName ("plainLoop", 0, 5.0);
        engine.registerCallbackName ("typicalNote", 2, 5.0);
        const auto code = juce::String ("const var table = ") + tableCode + ";\n"
                          + "inline function addi(a, b) { return a + b; }\n"
                          + "function addp(a, b) { return a + b; }\n"
                          + "function onNote(note, velocity) " + noteBody + "\n"
                          + "function inlineLoop() " + inlineLoopBody + "\n"
                          + "function plainLoop() " + plainLoopBody + "\n"
                          + "function typicalNote(note, velocity) " + typicalBody + "\n";
        const auto r = engine.executeCode (code, true);
        jassert (r.wasOk());
        juce::ignoreUnused (r);
    }

    double run (Case c, int note)
    {
        // The two loop cases take no parameters, so note is ignored for them.
        if (c == noteOn || c == typicalNote)
        {
            engine.setCallbackParameter ((int) c, 0, note);
            engine.setCallbackParameter ((int) c, 1, 100);
        }

        return (double) engine.executeCallback ((int) c, nullptr);
    }

    VantorJavascriptEngine engine;
};

#if CORVANE_HAVE_DUKTAPE
struct Duktape
{
    Duktape() : ctx (duk_create_heap_default())
    {
        // The shared bodies are turned into JavaScript: local becomes var, and the loop counter
        // gets a var too, as it would otherwise be a global variable and make Duktape's loop
        // slower.
        const auto jsNote = noteBody.replace ("local s", "var s").replace ("for (i = 0", "for (var i = 0");
        const auto jsInline = inlineLoopBody.replace ("local s", "var s").replace ("for (j = 0", "for (var j = 0");
        const auto jsPlain = plainLoopBody.replace ("local s", "var s").replace ("for (j = 0", "for (var j = 0");
        const auto jsTypical = typicalBody.replace ("local ", "var ").replace ("for (k = 0", "for (var k = 0");
        const auto code = juce::String ("var table = ") + tableCode + ";\n"
                          + "function addi(a, b) { return a + b; }\n"
                          + "function addp(a, b) { return a + b; }\n"
                          + "function onNote(note, velocity) " + jsNote + "\n"
                          + "function inlineLoop() " + jsInline + "\n"
                          + "function plainLoop() " + jsPlain + "\n"
                          + "function typicalNote(note, velocity) " + jsTypical + "\n";
        // Runs the script once and leaves nothing on the value stack; the table and functions stay
        // behind as globals for run to look up.
        duk_peval_string_noresult (ctx, code.toRawUTF8());
    }

    ~Duktape() { duk_destroy_heap (ctx); }

    double run (Case c, int note)
    {
        static const char* const names[] = { "onNote", "inlineLoop", "plainLoop", "typicalNote" };
        // Duktape's stack order matters: the function first, then its arguments from left to
        // right.
        duk_get_global_string (ctx, names[c]);
        int numArgs = 0;

        if (c == noteOn || c == typicalNote)
        {
            duk_push_int (ctx, note);
            duk_push_int (ctx, 100);
            numArgs = 2;
        }

        // Replaces the function and its arguments with one result, which is popped after reading
        // so that the stack does not grow from call to call.
        duk_pcall (ctx, numArgs);
        const auto v = duk_get_number (ctx, -1);
        duk_pop (ctx);
        return v;
    }

    duk_context* ctx;
};
#endif

void scriptCase (benchmark::State& state)
{
    const auto c = (Case) state.range (0);
    // A note case runs 256 calls, so each note from 0 to 127 comes up twice per turn; a loop case
    // already makes 10,000 inner calls, so two are enough.
    const int callsPerTurn = c == noteOn || c == typicalNote ? 256 : 2;
    Ours ours;
    double oursSum = 0.0, oursSeconds = 0.0;
    int64_t calls = 0;

#if CORVANE_HAVE_DUKTAPE
    Duktape duk;
    double dukSum = 0.0, dukSeconds = 0.0;
#endif

    using Clock = std::chrono::steady_clock;

    // The benchmark's own time spans both engines' turns when Duktape is built in; the separate
    // clocks below tell them apart.
    for (auto _ : state)
    {
        auto start = Clock::now();

        for (int n = 0; n < callsPerTurn; ++n)
            oursSum += ours.run (c, n % 128);

        oursSeconds += std::chrono::duration<double> (Clock::now() - start).count();

#if CORVANE_HAVE_DUKTAPE
        start = Clock::now();

        for (int n = 0; n < callsPerTurn; ++n)
            dukSum += duk.run (c, n % 128);

        dukSeconds += std::chrono::duration<double> (Clock::now() - start).count();
#endif
        calls += callsPerTurn;
    }

    // The lower bound of 1 avoids a division by zero when no turn has run.
    state.counters["ours_ns"] = oursSeconds * 1.0e9 / (double) juce::jmax ((int64_t) 1, calls);
#if CORVANE_HAVE_DUKTAPE
    state.counters["duktape_ns"] = dukSeconds * 1.0e9 / (double) juce::jmax ((int64_t) 1, calls);
    state.counters["speedup"] = oursSeconds > 0.0 ? dukSeconds / oursSeconds : 0.0;
    // Exact comparison works because both sides add the same whole numbers below 65536, which a
    // double sums without rounding.
    state.counters["same_checksum"] = oursSum == dukSum ? 1.0 : 0.0;
#else
    state.SetLabel ("Duktape missing: run scripts/setup");
#endif
}

} // namespace

BENCHMARK (scriptCase)->ArgName ("noteOn_inline_plain_typical")->Arg (noteOn)->Arg (inlineCalls)->Arg (plainCalls)->Arg (typicalNote)->Unit (benchmark::kMicrosecond);

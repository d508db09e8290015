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
//
// A table of held notes, one note-on and note-off pair per step over 16
// held keys: kept in a fixed-layout stack of {note, id} records compared by
// note (insert; indexOf and removeElement), against the same table in a
// script array of objects (push of a new object; a loop over the objects
// and removeElement). Reports ns per event pair of each ("stack_ns",
// "array_ns") and "stack_over_array" (the target: at most 1).

#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/objects/fixobj/FixFactory.h"

#include <benchmark/benchmark.h>

#include <chrono>

#if CORVANE_HAVE_DUKTAPE
 #include <duktape.h>
#endif

namespace
{

using namespace vantor;

const char* const tableCode = "[3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3]";

const juce::String noteBody = "{ local s = 0; for (i = 0; i < 64; i++) s = (s + table[(note + i) % 16] * velocity + i) % 65536; return s; }";
const juce::String inlineLoopBody = "{ local s = 0; for (j = 0; j < 10000; j++) s = addi(s, j) % 65536; return s; }";
const juce::String plainLoopBody = "{ local s = 0; for (j = 0; j < 10000; j++) s = addp(s, j) % 65536; return s; }";
const juce::String typicalBody = "{ local n = note + 12; local v = velocity * 0.5 + 10; local s = 0; "
                                 "for (k = 0; k < 8; k++) s += table[(n + k) % 16]; return addi(s * v, n) % 65536; }";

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
        duk_peval_string_noresult (ctx, code.toRawUTF8());
    }

    ~Duktape() { duk_destroy_heap (ctx); }

    double run (Case c, int note)
    {
        static const char* const names[] = { "onNote", "inlineLoop", "plainLoop", "typicalNote" };
        duk_get_global_string (ctx, names[c]);
        int numArgs = 0;

        if (c == noteOn || c == typicalNote)
        {
            duk_push_int (ctx, note);
            duk_push_int (ctx, 100);
            numArgs = 2;
        }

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
    const int callsPerTurn = c == noteOn || c == typicalNote ? 256 : 2;
    Ours ours;
    double oursSum = 0.0, oursSeconds = 0.0;
    int64_t calls = 0;

#if CORVANE_HAVE_DUKTAPE
    Duktape duk;
    double dukSum = 0.0, dukSeconds = 0.0;
#endif

    using Clock = std::chrono::steady_clock;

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

    state.counters["ours_ns"] = oursSeconds * 1.0e9 / (double) juce::jmax ((int64_t) 1, calls);
#if CORVANE_HAVE_DUKTAPE
    state.counters["duktape_ns"] = dukSeconds * 1.0e9 / (double) juce::jmax ((int64_t) 1, calls);
    state.counters["speedup"] = oursSeconds > 0.0 ? dukSeconds / oursSeconds : 0.0;
    state.counters["same_checksum"] = oursSum == dukSum ? 1.0 : 0.0;
#else
    state.SetLabel ("Duktape missing: run scripts/setup");
#endif
}

} // namespace

BENCHMARK (scriptCase)->ArgName ("noteOn_inline_plain_typical")->Arg (noteOn)->Arg (inlineCalls)->Arg (plainCalls)->Arg (typicalNote)->Unit (benchmark::kMicrosecond);

namespace
{

// The note table's callbacks: 0 noteOn (note, id), 1 noteOff (note), in
// either form of the table.
struct NoteTable
{
    explicit NoteTable (bool useStack) : engine (nullptr, nullptr)
    {
        engine.registerCallbackName ("noteOn", 2, 5.0);
        engine.registerCallbackName ("noteOff", 1, 5.0);

        juce::String code;

        if (useStack)
        {
            factory = new vantor::fixobj::Factory (nullptr, juce::JSON::parse (R"({"note": 0, "id": -1})"));
            factory->setCompareFunction ("note");
            engine.registerNativeObject ("notes", factory->createStack (128));
            engine.registerNativeObject ("probe", factory->create());
            code = "function noteOn(note, id) { probe.note = note; probe.id = id; notes.insert(probe); }\n"
                   "function noteOff(note) { probe.note = note; local i = notes.indexOf(probe);\n"
                   "  if (i == -1) return -1; local id = notes[i].id; notes.removeElement(i); return id; }\n";
        }
        else
        {
            code = "const var held = [];\n"
                   "held.reserve(128);\n"
                   "function noteOn(note, id) { held.push({note: note, id: id}); }\n"
                   "function noteOff(note) { for (i = 0; i < held.length; i++) { if (held[i].note == note) {\n"
                   "  local id = held[i].id; held.removeElement(i); return id; } } return -1; }\n";
        }

        const auto r = engine.executeCode (code, true);
        jassert (r.wasOk());
        juce::ignoreUnused (r);

        // 16 keys held before the timing starts.
        for (int k = 0; k < 16; ++k)
            on (40 + k, k);
    }

    void on (int note, int id)
    {
        engine.setCallbackParameter (0, 0, note);
        engine.setCallbackParameter (0, 1, id);
        engine.executeCallback (0, nullptr);
    }

    double off (int note)
    {
        engine.setCallbackParameter (1, 0, note);
        return (double) engine.executeCallback (1, nullptr);
    }

    vantor::fixobj::Factory::Ptr factory;
    VantorJavascriptEngine engine;
};

void noteTable (benchmark::State& state)
{
    NoteTable stack (true), array (false);
    double stackSeconds = 0.0, arraySeconds = 0.0, stackSum = 0.0, arraySum = 0.0;
    int64_t pairs = 0;
    int step = 0;

    using Clock = std::chrono::steady_clock;

    for (auto _ : state)
    {
        // The key played is one of the 16 held keys' neighbours: released
        // (the oldest key goes) and played again.
        const int key = 40 + step % 16;

        for (auto* t : { &stack, &array })
        {
            const auto start = Clock::now();

            for (int n = 0; n < 64; ++n)
            {
                const auto id = t->off (key);
                t->on (key, (int) id + 1);
                (t == &stack ? stackSum : arraySum) += id;
            }

            (t == &stack ? stackSeconds : arraySeconds) += std::chrono::duration<double> (Clock::now() - start).count();
        }

        pairs += 64;
        ++step;
    }

    const auto perPair = [&] (double seconds) { return seconds * 1.0e9 / (double) juce::jmax ((int64_t) 1, pairs); };
    state.counters["stack_ns"] = perPair (stackSeconds);
    state.counters["array_ns"] = perPair (arraySeconds);
    state.counters["stack_over_array"] = arraySeconds > 0.0 ? stackSeconds / arraySeconds : 0.0;
    state.counters["same_checksum"] = stackSum == arraySum ? 1.0 : 0.0;
}

} // namespace

BENCHMARK (noteTable)->Unit (benchmark::kMicrosecond);

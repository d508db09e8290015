#pragma once

// The shapes of endless runs a script can take on the audio thread (shared
// by the engine's time-out test and bench/scripting/ScriptFaultBench.cpp): each is an
// onNoteOn body that never ends by itself, over the values that
// endlessRunSetup makes in onInit. Every one must end with a located
// "Execution timed out" within its block budget.

namespace vantor::test
{

struct EndlessRunShape
{
    const char* name;
    const char* body;
};

inline constexpr const char* endlessRunSetup =
    "var sorted = [];\nfor (i = 0; i < 100000; i++) sorted.push((i * 7919) % 100003);\n"
    "var big = [];\nbig[999999] = 1;\nvar c = [];\nvar g = [];\nvar nest = [];\n"
    "var i = 0;\nvar j = 0;\nvar k = 0;\n"
    "function down(n) { if (n < 100) { down(n + 1); down(n + 1); } }\n";

inline const EndlessRunShape endlessRunShapes[] = {
    { "an empty loop", "while (true) {}" },
    { "sort in a loop", "for (;;) sorted.sort();" },
    { "indexOf in a loop", "for (;;) big.indexOf(-1);" },
    { "concat in a loop", "for (;;) { c.clear(); c.concat(sorted); }" },
    { "join in a loop", "for (;;) sorted.join(\",\");" },
    { "nested short loops", "while (true) { for (i = 0; i < 62; i++) for (j = 0; j < 62; j++) for (k = 0; k < 62; k++) {} }" },
    { "recursion", "down(0);" },
    { "gaps to fill", "for (;;) { g = []; g[4000000] = 1; }" },
    { "nesting in a loop", "while (true) nest = [nest];" },
    { "callbacks in a loop", "for (;;) sorted.map(function(x) { return x; });" },
};

} // namespace vantor::test

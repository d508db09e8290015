#pragma once

// The misbehaving scripts of the script processor's fault tests, shared by
// the in-process tests (tests/frontend/presets/ScriptFaultPresetTests.cpp) and the
// test bundle's (tests/e2e/scripts/ScriptFaultE2ETests.cpp). Each case is the
// transposing preset (tools/data/test-script-transpose.json,
// ScriptTransposeSupport.h) with the script of its processor "Transpose"
// replaced: onInit code, then an onNoteOn that misbehaves on the first note
// of tools/data/midi/velocities.mid (the three after it must still sound: the
// direct callbacks rest then, or fail at once, and the notes pass unchanged).
// What the console must hold afterwards: the location ("onNoteOn() - Line "
// for the callback, "Line " for onInit) and one of the messages. The cases
// that exhaust memory run only where an address-space budget can be set (no
// sanitizer: they reserve address space of their own).

#include <juce_core/juce_core.h>

#include <functional>
#include <ostream>
#include <string>

namespace vantor::test
{

struct ScriptFaultCase
{
    const char* name;
    const char* onInit;
    const char* onNoteOn;
    const char* location;
    const char* messages[3];
    bool exhaustsMemory = false;
};

inline constexpr const char* timedOut = "Execution timed out";

// The nesting of the deep case: 300,000 levels; 100,000 in the sanitizer
// builds, whose scripts run several times slower and whose larger frames
// would end the stack of a release that recurses sooner. There the case's
// onInit first asks for a minute more than the compilation's 5 s limit
// (Engine.extendTimeOut, which a compilation grants): building the levels
// takes seconds there, more under load.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define CORVANE_FAULT_NESTING "100000"
 #define CORVANE_FAULT_ALLOWANCE "Engine.extendTimeOut(60000);\n"
#else
 #define CORVANE_FAULT_NESTING "300000"
 #define CORVANE_FAULT_ALLOWANCE ""
#endif

inline const ScriptFaultCase scriptFaultCases[] = {
    { "texts doubled in onNoteOn", "var s = \"\";", "s = \"x\";\nwhile (true)\n\ts = s + s;", "onNoteOn() - Line ",
      { "Text is too large", timedOut, "out of memory" } },
    { "values nested 300,000 deep",
      CORVANE_FAULT_ALLOWANCE "var i = 0;\nvar deep = [];\nfor (i = 0; i < " CORVANE_FAULT_NESTING "; i++) deep = [deep];\n"
      "var objects = {};\nfor (i = 0; i < " CORVANE_FAULT_NESTING "; i++) objects = { next: objects };",
      // Each pass wraps the deep array in one more level and unwraps it
      // again: the memory used stays as it is until the time limit.
      "while (true)\n{\n\tdeep = [deep];\n\tdeep = deep[0];\n}", "onNoteOn() - Line ", { timedOut } },
    { "sort in an endless loop", "var i = 0;\nvar a = [];\nfor (i = 0; i < 100000; i++) a.push((i * 7919) % 100003);",
      "for (;;) a.sort();", "onNoteOn() - Line ", { timedOut } },
    { "indexOf in an endless loop", "var a = [];\na[999999] = 1;", "for (;;) a.indexOf(-1);", "onNoteOn() - Line ", { timedOut } },
    { "concat in an endless loop", "var i = 0;\nvar a = [];\nfor (i = 0; i < 100000; i++) a.push(i);\nvar c = [];",
      "for (;;) { c.clear(); c.concat(a); }", "onNoteOn() - Line ", { timedOut } },
    { "join in an endless loop", "var i = 0;\nvar a = [];\nfor (i = 0; i < 100000; i++) a.push(i);",
      "for (;;) a.join(\",\");", "onNoteOn() - Line ", { timedOut } },
    { "nested short loops in while (true)", "var i = 0;\nvar j = 0;\nvar k = 0;",
      "while (true)\n{\n\tfor (i = 0; i < 62; i++)\n\t\tfor (j = 0; j < 62; j++)\n\t\t\tfor (k = 0; k < 62; k++) {}\n}",
      "onNoteOn() - Line ", { timedOut } },
    { "an element 16,000,000 places on", "var g = [];", "g[16000000] = 1;", "onNoteOn() - Line ",
      { "Array index 16000000 is too large" } },
    { "endless recursion", "function down(n)\n{\n\tif (n < 100)\n\t{\n\t\tdown(n + 1);\n\t\tdown(n + 1);\n\t}\n}",
      "down(0);", "onNoteOn() - Line ", { timedOut } },
    // The two below fill memory in onInit, first asking for a minute more
    // than the compilation's 5 s: copying the texts and arrays takes longer
    // on a loaded machine, and the case is about memory, not time.
    { "texts kept until memory runs out",
      "Engine.extendTimeOut(60000);\nvar keep = [];\nvar s = \"x\";\nwhile (s.length < 4000000) s = s + s;\nfor (;;) keep.push(s + keep.length);",
      "", "Line ", { "out of memory" }, true },
    { "arrays kept until memory runs out", "Engine.extendTimeOut(60000);\nvar keep = [];\nvar x = 0;\nfor (;;)\n{\n\tx = [];\n\tx.reserve(4000000);\n\tkeep.push(x);\n}",
      "", "Line ", { "out of memory" }, true },
};

inline std::ostream& operator<< (std::ostream& s, const ScriptFaultCase& c) { return s << c.name; }

// A case's name as a test name: its words run together, each capitalised.
inline std::string scriptFaultTestName (const ScriptFaultCase& c)
{
    std::string name;
    auto upper = true;

    for (const auto* p = c.name; *p != 0; ++p)
    {
        if (juce::CharacterFunctions::isLetterOrDigit (*p))
        {
            name += upper ? (char) juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) *p) : *p;
            upper = false;
        }
        else
        {
            upper = true;
        }
    }

    return name;
}

// The script of a case as the processor stores it: the onInit code, then
// the callbacks.
inline juce::String scriptOf (const ScriptFaultCase& c)
{
    return juce::String (c.onInit) + "\nfunction onNoteOn()\n{\n" + c.onNoteOn
           + "\n}\nfunction onNoteOff()\n{\n\t\n}\nfunction onController()\n{\n\t\n}\nfunction onTimer()\n{\n\t\n}\n"
             "function onControl(number, value)\n{\n\t\n}\n";
}

// Whether the console's text holds the case's located error.
inline bool holdsLocatedError (const juce::String& console, const ScriptFaultCase& c)
{
    for (const auto* message : c.messages)
    {
        if (message == nullptr)
            continue;

        for (int start = console.indexOf (c.location); start >= 0; start = console.indexOf (start + 1, c.location))
        {
            const auto line = console.substring (start).upToFirstOccurrenceOf ("\n", false, false);

            if (line.contains (", column ") && line.contains (message))
                return true;
        }
    }

    return false;
}

// The JSON of the transposing preset (read from its file) with the script
// of "Transpose" replaced.
inline juce::var transposePresetWithScript (const juce::File& presetFile, const juce::String& script)
{
    auto json = juce::JSON::parse (presetFile);

    std::function<bool (const juce::var&)> replace = [&] (const juce::var& node)
    {
        if (auto* properties = node["properties"].getDynamicObject(); properties != nullptr && properties->getProperty ("ID") == "Transpose")
        {
            properties->setProperty ("Script", script);
            return true;
        }

        if (auto* children = node["children"].getArray())
            for (const auto& child : *children)
                if (replace (child))
                    return true;

        return false;
    };

    replace (json);
    return json;
}

} // namespace vantor::test

#pragma once

// A scripted module in the product's instance (a fresh machine whose
// expansion folder the test fills) whose scripts see File objects made from
// C++ under names the test chooses, as the file system object will hand
// them out. The fixture compiles an onInit text, evaluates expressions in
// the compiled script and waits for the arrays that script callbacks fill.

#include "frontend/threads/LockHelpers.h"
#include "scripting/objects/files/ScriptExpansion.h"
#include "scripting/objects/files/ScriptFile.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/expansions/PackageTestSupport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vantor::test
{

// The elements of a script array as texts (none for anything else).
inline juce::StringArray toStrings (const juce::var& list)
{
    juce::StringArray s;

    if (auto* a = list.getArray())
        for (const auto& v : *a)
            s.add (v.toString());

    return s;
}

// A copy of a module's global of plain values, taken under the script lock
// (the script thread may be adding to it).
inline juce::var copyOfGlobal (ContentTestModule& module, const char* name)
{
    const LockHelpers::ScopedCheckedLock sl (module.getMainController(), LockHelpers::Type::ScriptLock);
    auto* engine = module.getEngine();
    const auto v = engine != nullptr ? engine->getRootObject()->getProperty (name) : juce::var();
    return juce::JSON::parse (juce::JSON::toString (v, true));
}

// The length of a module's global array, -1 for anything else.
inline int sizeOfGlobal (ContentTestModule& module, const char* arrayName)
{
    const auto v = copyOfGlobal (module, arrayName);
    return v.isArray() ? v.size() : -1;
}

// Waits until the module's global array holds at least n elements.
inline bool waitForGlobalEntries (ContentTestModule& module, const char* arrayName, int n, int timeoutMs)
{
    return pumpUntil ([&] { return sizeOfGlobal (module, arrayName) >= n; }, timeoutMs);
}

class ExpansionScriptModule : public ContentTestModule
{
public:
    using ContentTestModule::ContentTestModule;

    void registerApiObjects() override
    {
        ContentTestModule::registerApiObjects();

        for (const auto& [name, file] : files)
            getEngine()->registerNativeObject (name, juce::var (new ScriptingObjects::ScriptFile (this, file)));
    }

    std::vector<std::pair<juce::Identifier, juce::File>> files;
};

struct ExpansionScriptFixture
{
    // The File objects the scripts see (before compile).
    void addFile (const juce::Identifier& name, const juce::File& file) { module.files.emplace_back (name, file); }

    bool compile (const juce::String& onInit)
    {
        module.doc ("onInit").setTextNow (onInit);
        const auto r = compileAndWait (module);
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
        return r.r.wasOk();
    }

    // The value of a script expression, evaluated after onInit.
    juce::var eval (const juce::String& expression)
    {
        const auto r = module.run ("var evalResult = " + expression + ";");
        EXPECT_TRUE (r.wasOk()) << expression << ": " << r.getErrorMessage();
        return module.global ("evalResult");
    }

    juce::Result run (const juce::String& code) { return module.run (code); }

    juce::var copyOf (const char* name) { return copyOfGlobal (module, name); }
    int sizeOf (const char* arrayName) { return sizeOfGlobal (module, arrayName); }

    // Waits until the script's array holds at least n elements.
    bool waitForEntries (const char* arrayName, int n, int timeoutMs = 20000)
    {
        return waitForGlobalEntries (module, arrayName, n, timeoutMs);
    }

    LibraryMachine m;
    ExpansionScriptModule module { m.processor.get() };
};

} // namespace vantor::test

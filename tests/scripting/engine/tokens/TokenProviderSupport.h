#pragma once

// What the token provider's tests share: a scripted module with an API
// documentation tree and template objects of its own (the processors of
// the engine have neither), compilation through the module's own path, a
// debug entry whose class question runs a hook, and the texts of a list.

#include "scripting/engine/VantorSpecialData.h"
#include "scripting/engine/debug/DebugInformationObjects.h"
#include "scripting/engine/tokens/TokenProvider.h"
#include "tests/scripting/processors/ScriptModuleTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace vantor::test
{

class CompletionModule : public TestScriptModule
{
public:
    using TestScriptModule::TestScriptModule;

    juce::ValueTree getApiDocumentationTree() override { return apiTree; }
    std::vector<TemplateObject> getTemplateObjects() const override { return templates; }

    // The engine goes while the module stays (its life goes on).
    void dropEngine() { scriptEngine.reset(); }

    juce::ValueTree apiTree { "Api" };
    std::vector<TemplateObject> templates;
};

inline JavascriptProcessor::SnippetResult compileAndWait (JavascriptProcessor& m)
{
    std::optional<JavascriptProcessor::SnippetResult> result;
    m.compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { result.emplace (r); });
    EXPECT_TRUE (pumpUntil ([&] { return result.has_value(); })) << "waited for the compilation's callback";
    return result.value_or (JavascriptProcessor::SnippetResult (juce::Result::fail ("no result"), -1));
}

inline juce::ValueTree apiMethod (const juce::String& name, const juce::String& arguments)
{
    juce::ValueTree m ("method");
    m.setProperty ("name", name, nullptr);
    m.setProperty ("arguments", arguments, nullptr);
    m.setProperty ("description", "Does " + name + ".", nullptr);
    return m;
}

// A debug entry named and inserted as its name, of no class; its class
// question runs the hook (on the thread that asks).
struct HookedEntry : public SettableDebugInfo
{
    explicit HookedEntry (const juce::String& name)
    {
        nameText = name;
        lookupName = name;
        completable = false;
    }

    juce::String getTypeText() const override
    {
        if (hook)
            hook();

        return typeText;
    }

    std::function<void()> hook;
};

// Appends entries to the engine's debug list as a compilation would.
inline void addDebugEntries (VantorJavascriptEngine& engine, const juce::ReferenceCountedArray<DebugInformationBase>& entries)
{
    auto& data = engine.getRootObject()->getSpecialData();
    const juce::ScopedLock sl (data.debugLock);
    data.debugInformation.addArray (entries);
}

inline juce::StringArray textsOf (const mcl::TokenCollection::List& tokens)
{
    juce::StringArray s;

    for (auto* t : tokens)
        s.add (t->text);

    return s;
}

} // namespace vantor::test

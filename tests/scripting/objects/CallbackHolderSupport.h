#pragma once

// The fixture of the tests of callback holders: a scripted module on a
// controller whose engine may run, compiled with a script whose "record"
// keeps its arguments and the type of the pool task it runs in (through
// the probe object "Probe", which also offers "fail", a method that
// throws), and an engine object a holder can belong to.

#include "frontend/threads/LockHelpers.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/objects/WeakCallbackHolder.h"
#include "tests/scripting/processors/ScriptThreadPoolSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{

// The script the holders call into: "record" keeps its arguments and the
// type of the pool task it runs in (through the probe object).
inline const char* const recordingScript = R"(
var seen = [];
var seenType = -1;
var calls = 0;
function record(a, b, c)
{
    seen = [a, b, c];
    seenType = Probe.taskType();
    calls = calls + 1;
}
var kept = function(a) { calls = calls + 1; };
)";

// An engine object a holder can belong to and fall back to as its
// this-object.
struct OwnerObject : public ApiClass
{
    OwnerObject() : ApiClass (0) {}
    juce::Identifier getObjectName() const override { return "Owner"; }
};

struct HolderFixture : public PoolFixture
{
    HolderFixture()
    {
        EXPECT_TRUE (compile().wasOk());
    }

    juce::Result compile()
    {
        auto result = module.compile (recordingScript);

        juce::DynamicObject::Ptr probe (new juce::DynamicObject());
        probe->setMethod ("taskType", [this] (const juce::var::NativeFunctionArgs&)
                          { return juce::var ((int) pool.getRunningTaskType()); });
        probe->setMethod ("fail", [] (const juce::var::NativeFunctionArgs&) -> juce::var
                          { throw juce::String ("bad input"); });
        module.getEngine()->getRootObject()->setProperty ("Probe", juce::var (probe.get()));
        return result;
    }

    // Read under the script lock: queued calls write the script's
    // variables on the script thread.
    juce::var global (const char* name)
    {
        const LockHelpers::ScopedCheckedLock sl (&mc, LockHelpers::Type::ScriptLock);
        return module.getEngine()->getRootObject()->getProperty (name);
    }
    juce::var function (const char* name) { return global (name); }

    int numCalls() { return (int) global ("calls"); }
};

} // namespace vantor::test

// An engine object held in a constant whose own callback calls one of its
// methods (a timer stopping itself, a broadcaster's listener changing the
// broadcaster's listeners): once the call node has cached the method, the
// object still goes with the script that made it.

#include "scripting/objects/ScriptingBaseObjects.h"
#include "tests/scripting/content/ContentTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

struct SelfCallingCase
{
    const char* name;
    const char* onInit;
    const char* start; // run after the compilation; calls the callback
    const char* done;  // true once the callback ran (and called the object)
};

const SelfCallingCase selfCallingCases[] = {
    { "a timer whose callback stops it",
      "const var t = Engine.createTimerObject();\nvar ticks = 0;\n"
      "t.setTimerCallback(function() { ticks++; t.stopTimer(); });\n",
      "t.startTimer(20);", "ticks > 0 && !t.isTimerRunning()" },
    { "a broadcaster whose listener adds a listener",
      "const var t = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"v\"]});\nvar heard = 0;\n"
      "function other(v) {}\n"
      "t.addListener(0, \"a\", function(v) { heard++; if (heard == 1) t.addListener(0, \"b\", other); });\n",
      "t.sendSyncMessage(1);", "heard > 0" },
};

std::ostream& operator<< (std::ostream& s, const SelfCallingCase& c) { return s << c.name; }

class SelfCallingObjects : public ::testing::TestWithParam<SelfCallingCase> {};

TEST_P (SelfCallingObjects, GoWithTheScriptThatMadeThem)
{
    RunningContentFixture f (GetParam().onInit);
    juce::WeakReference<ConstScriptingObject> object (dynamic_cast<ConstScriptingObject*> (f.module.evaluate ("t").getObject()));
    ASSERT_NE (object.get(), nullptr);

    ASSERT_TRUE (f.module.run (GetParam().start).wasOk());
    ASSERT_TRUE (pumpUntil ([&] { return (bool) f.module.evaluate (GetParam().done); }, 5000))
        << "the callback did not run within 5 s";

    // A second call of the method from the callback's code goes through the
    // cached method.
    ASSERT_TRUE (f.module.run (GetParam().start).wasOk());

    // A new script: the old one's objects go.
    f.module.doc ("onInit").setTextNow ("var nothing = 0;\n");
    const auto r = compileAndWait (f.module);
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    EXPECT_TRUE (pumpUntil ([&] { return object.get() == nullptr; }, 5000))
        << "the object outlived the script that made it (held through its own callback)";
}

INSTANTIATE_TEST_SUITE_P (Objects, SelfCallingObjects, ::testing::ValuesIn (selfCallingCases));

} // namespace
} // namespace vantor::test

// The array bodies read a script's live array on the message thread while a
// callback on the script thread pushes to it (each push may move the
// elements): the ticks read under the script lock, tried, and skip a busy
// tick. Run under the sanitizers, the reads find no freed memory; once the
// script stopped, the next tick shows the last state.

#include "core/tree/ProcessorHelpers.h"
#include "editor/debug/VarBodies.h"
#include "scripting/objects/broadcasters/ScriptBroadcaster.h"
#include "tests/scripting/content/ContentTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

struct ModuleParent : public juce::Component,
                      public ProcessorHelpers::ObjectWithProcessor
{
    explicit ModuleParent (Processor* p) : ObjectWithProcessor (p) {}
};

TEST (BroadcasterDisplayThreads, ArrayBodiesTickWhileTheScriptThreadPushes)
{
    RunningContentFixture f ("var data = [0, 1];\n"
                             "var done = false;\n"
                             "var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"n\"]});\n"
                             "bc.addListener(0, \"pusher\", function(n) { if (n > 0) { for (i = 0; i < n; i++) data.push(i); done = true; } });\n");

    ModuleParent parent (&f.module);
    const auto data = f.module.global ("data");
    std::unique_ptr<ComponentWithPreferredSize> made (createPrimitiveArrayBody (&parent, data));
    auto* array = dynamic_cast<PrimitiveArrayDisplay*> (made.get());
    ASSERT_NE (array, nullptr);

    // The live body reads the array's length, with the script lock.
    LiveUpdateVarBody length (nullptr, "length", [data] { return data.getArray() != nullptr ? data.getArray()->size() : -1; },
                              &f.mc);

    ASSERT_TRUE (f.module.run ("bc.sendAsyncMessage(10000);").wasOk());

    // The ticks race the pushes until the script says it is done (on one
    // core the script may be done before the first tick).
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;

    do
    {
        array->timerCallback();
        length.timerCallback();
        juce::Thread::sleep (1);
    } while (! (bool) f.module.global ("done") && juce::Time::getMillisecondCounter() < deadline);

    ASSERT_TRUE ((bool) f.module.global ("done")) << "the script thread never finished its 10,000 pushes (waited 60 s)";

    array->timerCallback();
    length.timerCallback();
    ASSERT_EQ (array->getSnapshot().size(), 10002);
    EXPECT_EQ (array->getSnapshot()[10001], juce::var (9999));
    EXPECT_EQ (length.getText(), "10002");
}

} // namespace
} // namespace vantor::test

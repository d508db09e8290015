// The error handler's callback for an overlay message while a compilation
// holds the script lock: the broadcaster's delivery holds its listener lock,
// which the compilation takes to add or remove an overlay listener (making or
// releasing an error handler). The callback is posted out of the delivery,
// so the delivery never waits for the script lock.

#include "scripting/objects/ScriptErrorHandler.h"
#include "tests/scripting/objects/ScriptHandlerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vantor::test
{
namespace
{

struct SilentListener : public OverlayMessageBroadcaster::Listener
{
    void overlayMessageSent (int, const juce::String&) override {}
};

TEST (ScriptErrorHandlerThreads, AnOverlayDeliveryNeverWaitsForTheScriptLockOfACompilationThatAddsAListener)
{
    ScriptHandlerInstance f ("var calls = 0;\n"
                             "var eh = Engine.createErrorHandler();\n"
                             "eh.setErrorCallback(function(state, message) { calls += 1; });\n");

    SilentListener listener;

    EXPECT_TRUE (addsAListenerWhileADeliveryRuns (f, [&] { f.processor->addOverlayListener (&listener); },
                                                  [&] { f.processor->sendOverlayMessage (OverlayMessageBroadcaster::SamplesNotFound, {}); }))
        << "the delivery waited for the script lock while holding the listener lock";
    EXPECT_TRUE (f.waitFor ([&] { return (int) f.global ("calls") >= 1; })) << "the posted callback";

    f.processor->removeOverlayListener (&listener);
}

} // namespace
} // namespace vantor::test

// The error handler's callback for an overlay message while a compilation
// holds the script lock: the broadcaster's delivery holds its listener lock,
// which the compilation takes to add or remove an overlay listener (making or
// releasing an error handler). The callback is posted out of the delivery,
// so the delivery never waits for the script lock. And the 16 places in
// which texts an audio thread replaced wait for the message thread.

#include "frontend/threads/KillStateHandler.h"
#include "scripting/objects/handlers/ScriptErrorHandler.h"
#include "tests/scripting/objects/handlers/ScriptHandlerTestSupport.h"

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

// Texts an audio thread replaces wait in 16 places for the message thread,
// which frees them: with every place taken a further write there is
// dropped (the text shown stays), and once the message thread has run, a
// write there is taken again.
TEST (ScriptErrorHandlerThreads, AnAudioThreadsReplacedTextsWaitInSixteenPlacesForTheMessageThread)
{
    ScriptHandlerInstance f ("var eh = Engine.createErrorHandler();\n");
    juce::var handle;

    {
        const LockHelpers::ScopedCheckedLock sl (f.processor.get(), LockHelpers::Type::ScriptLock);
        handle = f.script->getEngine()->getRootObject()->getProperty ("eh");
    }

    auto* handler = dynamic_cast<ScriptingObjects::ScriptErrorHandler*> (handle.getObject());
    ASSERT_NE (handler, nullptr);

    f.processor->sendOverlayMessage (OverlayMessageBroadcaster::SamplesNotFound, {});
    ASSERT_TRUE (f.waitFor ([&] { return handler->getCurrentErrorLevel() == OverlayMessageBroadcaster::SamplesNotFound; }))
        << "the delivered state 10";

    // Made here: the audio thread only hands them on.
    juce::StringArray texts;

    for (int i = 0; i < 18; ++i)
        texts.add ("Text " + juce::String (i));

    const auto writeOnAnAudioThread = [&] (int first, int last)
    {
        std::thread audio ([&]
        {
            f.processor->getKillStateHandler().registerAudioThread();

            for (int i = first; i <= last; ++i)
                handler->setCustomMessageToShow (OverlayMessageBroadcaster::SamplesNotFound, texts[i]);

            f.processor->getKillStateHandler().unregisterAudioThread();
        });
        audio.join();
    };

    // The first write parks the empty text, the next 15 the texts before
    // them: the 17th finds no place.
    writeOnAnAudioThread (0, 16);
    EXPECT_EQ (handler->getErrorMessage(), texts[15]);

    EXPECT_TRUE (f.waitFor ([&]
    {
        writeOnAnAudioThread (17, 17);
        return handler->getErrorMessage() == texts[17];
    })) << "a write taken after the message thread freed the places: " << handler->getErrorMessage();
}

} // namespace
} // namespace vantor::test

// The audio thread tells the message thread apart without asking the message
// manager (whose answer takes a lock): the thread guard remembers the
// message thread, and learns it anew when a plug-in's message thread moves
// (a host attaching its run loop).

#include "tests/frontend/threads/EngineThreadsSupport.h"
#include "tests/frontend/controller/TestMainController.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

TEST (AudioThreadRegistryThreads, TheThreadLastKnownAsTheMessageThreadNeverRenders)
{
    test::TestMainController mc;
    auto& guard = mc.getKillStateHandler();
    test::ExecutorThread host;

    auto registersAsAudio = [&] (bool becomesMessageThread)
    {
        bool isAudio = false;

        // In one call, so that the controller's timer cannot tell the guard
        // about the real message thread in between.
        host.call ([&]
        {
            if (becomesMessageThread)
                guard.refreshMessageThread();

            guard.registerAudioThread();
            isAudio = guard.isAudioThread();
        });

        return isAudio;
    };

    // The host thread has become the message thread.
    EXPECT_FALSE (registersAsAudio (true));

    // The message thread moved back: the host thread renders.
    guard.refreshMessageThread();
    EXPECT_TRUE (registersAsAudio (false));

    guard.registerAudioThread();
    EXPECT_FALSE (guard.isAudioThread());
}

} // namespace
} // namespace vantor

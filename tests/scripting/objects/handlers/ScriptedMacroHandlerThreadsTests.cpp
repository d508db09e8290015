// The macro handler's connections replaced from a script 300 times while
// another thread drives the slot they go to, as an audio thread does: each
// new connection is built whole (its own range and inversion included)
// before it joins the slot's list, so the driving thread never reads a
// connection that is still being set up, and no write to a listed
// connection races with its reads.

#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/threads/KillStateHandler.h"
#include "scripting/objects/handlers/ScriptedMacroHandler.h"
#include "tests/scripting/objects/handlers/ScriptHandlerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{
namespace
{

TEST (ScriptedMacroHandlerThreads, ConnectionsReplacedWhileAnotherThreadDrivesTheSlotAreWholeWhenListed)
{
    juce::StringArray elements;

    for (const auto* module : { "Sine", "Sine2", "Sine", "Sine2" })
        elements.add ("{\"MacroIndex\": 0, \"Processor\": \"" + juce::String (module) + "\", \"Attribute\": \"Gain\", "
                      "\"FullStart\": 0, \"FullEnd\": 1, \"Start\": 0.25, \"End\": 0.75, \"Inverted\": true}");

    ScriptHandlerInstance f ("var mh = Engine.createMacroHandler();\nvar data = [" + elements.joinIntoString (", ") + "];\n");

    auto& slot = *f.processor->getRootChain()->getMacroControlData (0);
    f.processor->prepareToPlay (44100.0, 512);

    std::atomic<bool> stop { false };
    std::atomic<int> drives { 0 }, halfBuilt { 0 };

    std::thread audio ([&]
    {
        f.processor->getKillStateHandler().registerAudioThread();

        for (int i = 0; ! stop.load(); ++i)
        {
            slot.setValue ((float) (i % 128));

            if (slot.containsEntry ([] (const MacroControlBroadcaster::MacroControlledParameterData& p)
                {
                    const auto r = p.getMacroRange();
                    return r.start != 0.25 || r.end != 0.75 || ! p.isInverted();
                }))
                halfBuilt.fetch_add (1);

            drives.fetch_add (1);
        }

        f.processor->getKillStateHandler().unregisterAudioThread();
    });

    for (int round = 0; round < 300; ++round)
    {
        f.runOk ("mh.setMacroDataFromObject(data);");

        if (round % 50 == 0)
            pumpFor (1);
    }

    stop.store (true);
    audio.join();
    pumpFor (50);

    EXPECT_GT (drives.load(), 0) << "the slot driven while the connections were replaced";
    EXPECT_EQ (halfBuilt.load(), 0) << "times the driving thread found a listed connection without its range or inversion";

    ASSERT_EQ (slot.getNumParameters(), 4);

    for (int i = 0; i < 4; ++i)
    {
        const auto* p = slot.getParameter (i);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getMacroRange().start, 0.25);
        EXPECT_EQ (p->getMacroRange().end, 0.75);
        EXPECT_TRUE (p->isInverted());
    }
}

} // namespace
} // namespace vantor::test

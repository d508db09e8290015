// A global cable set from two other threads at once (as the audio thread
// and the OSC receive thread do) while the script attaches and removes
// macro and module-attribute targets and callbacks, and makes and drops
// references: every setter ends, no target is called after it went, and the
// last value reaches the targets that stay.

#include "scripting/objects/routing/GlobalCableTargets.h"
#include "tests/scripting/objects/routing/GlobalCableTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{

TEST (GlobalCableThreads, SettersAndScriptConnectionsMeetWithoutHarm)
{
    CableInstance f ("var syncCalls = 0;\ninline function g(v) { syncCalls += 1; }\n");
    auto& cable = f.cable();

    std::atomic<bool> stop { false };
    std::atomic<int> rounds[2] = { { 0 }, { 0 } };

    const auto setter = [&] (int index)
    {
        juce::Random r (index + 1);

        while (! stop.load())
        {
            cable.setValue (nullptr, r.nextDouble());
            rounds[index].fetch_add (1);
            std::this_thread::yield();
        }
    };

    std::thread audioLike (setter, 0), receiveLike (setter, 1);

    for (int i = 0; i < 40; ++i)
    {
        f.runOk ("c.connectToMacroControl(" + juce::String (i % 8) + ", true, " + (i % 2 == 0 ? "true" : "false") + ");"
                 "c.connectToModuleParameter(\"Sine\", \"Gain\", { \"SmoothingTime\": " + juce::String (i % 3 * 20) + " });"
                 "c.registerCallback(f, false);"
                 "c.registerCallback(g, SyncNotification);"
                 "var d = rm.getCable(\"a\"); d.registerCallback(f, false);"
                 "c.deregisterCallback(f); c.deregisterCallback(g); d = undefined;");

        if (i % 5 == 4)
            f.runOk ("c.connectToMacroControl(-1, true, false); c.connectToModuleParameter(\"\", -1, {});");

        // Ticks deliver the asynchronous values meanwhile.
        pumpFor (1);
    }

    // Both setters ran while the connections changed.
    EXPECT_TRUE (f.waitFor ([&] { return rounds[0].load() > 0 && rounds[1].load() > 0; })) << "both setters running";
    stop.store (true);
    audioLike.join();
    receiveLike.join();

    // What stays is one macro target and one attribute target, and the
    // last value reaches them.
    f.runOk ("c.connectToMacroControl(-1, true, false); c.connectToModuleParameter(\"\", -1, {});"
             "c.connectToMacroControl(2, true, false); c.connectToModuleParameter(\"Sine\", \"Gain\", {});");
    EXPECT_EQ (f.kept<MacroCableTarget>().size(), 1);
    EXPECT_EQ (f.kept<ProcessorParameterTarget>().size(), 1);
    cable.setValue (nullptr, 0.5);
    EXPECT_FLOAT_EQ (f.macro (2).getCurrentValue(), 63.5f);
    EXPECT_FLOAT_EQ (f.gain(), 0.5f);
}

} // namespace vantor::test

// The content from several threads (the thread sanitizer runs this suite):
// the module's parameter calls from another thread (a host asking for ids,
// indexes and defaults, a state being saved) while compilations on the
// script thread append components, and a restored design that lets go of
// control callbacks while another thread runs them.

#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/processors/ScriptThreadPoolSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantor::test
{
namespace
{

// Compiles the module numCompilations times, each time after the reading
// thread has finished one more round (rounds counts them; at most 5 s of
// waiting each): the number of compilations that succeeded.
int compileBetweenReaderRounds (ContentTestModule& module, const std::atomic<int>& rounds, int numCompilations)
{
    int compiled = 0;

    for (int i = 0; i < numCompilations; ++i)
    {
        const auto before = rounds.load();
        waitUntil ([&] { return rounds.load() > before; }, 5000);
        compiled += compileAndWait (module).r.wasOk() ? 1 : 0;
    }

    return compiled;
}

} // namespace

TEST (ScriptContentThreads, ParameterLookupsFromAnotherThreadWhileCompilationsAppendComponents)
{
    ScriptTestController mc;
    ContentTestModule module (&mc);

    // Every compilation appends three components of new names.
    module.doc ("onInit").setTextNow ("TestContent.addKnob(\"A\", 0, 0);\n"
                                      "for (var i = 0; i < 3; i++)\n"
                                      "    TestContent.addKnob(\"R\" + Math.random(), i, 0);\n");
    ASSERT_TRUE (compileAndWait (module).r.wasOk());

    std::atomic<bool> stop { false };
    std::atomic<int> rounds { 0 }, mismatches { 0 };
    auto& handler = module.getContentParameterHandler();

    std::thread reader ([&]
    {
        while (! stop.load())
        {
            // The list only grows here: every index below the count has a
            // component, whose name leads back to its index.
            const auto n = module.getNumParameters();

            for (int i = 0; i < n; ++i)
            {
                const auto id = module.getIdentifierForParameterIndex (i);

                if (! id.isValid() || module.getParameterIndexForIdentifier (id) != i || handler.getParameterId (i) != id
                    || handler.getParameterIndexForIdentifier (id) != i || module.getDefaultValue (i) != 0.0f)
                    mismatches.fetch_add (1);
            }

            if (module.getParameterIndexForIdentifier ("A") != 0 || module.getParameterIndexForIdentifier ("missing") != -1)
                mismatches.fetch_add (1);

            const auto state = module.exportAsValueTree().getChildWithName ("Content");

            if (state.getNumChildren() < n)
                mismatches.fetch_add (1);

            rounds.fetch_add (1);
        }
    });

    constexpr int numCompilations = 12;

    // The reader runs through the list at least once between compilations.
    const auto compiled = compileBetweenReaderRounds (module, rounds, numCompilations);

    stop.store (true);
    reader.join();

    EXPECT_EQ (compiled, numCompilations);
    EXPECT_GE (rounds.load(), numCompilations);
    EXPECT_EQ (mismatches.load(), 0);
    EXPECT_EQ (module.getNumParameters(), 1 + 3 * (numCompilations + 1));
}

// A restored design rebuilds the components on the restoring thread (here
// the message thread) and lets go of the old script's control callbacks,
// while another thread's control changes run the callback at once under the
// script lock, which the restore does not take: the callback is read and
// cleared without a race, and every change that found it ran it.
TEST (ScriptContentThreads, ARestoredDesignLetsGoOfCallbacksWhileAnotherThreadRunsThem)
{
    ScriptTestController mc;
    ContentTestModule module (&mc);
    module.doc ("onInit").setTextNow ("var calls = 0;\n"
                                      "const var a = TestContent.addKnob(\"A\", 0, 0);\n"
                                      "inline function cb(c, v) { calls = calls + 1; }\n"
                                      "a.setControlCallback(cb);");
    ASSERT_TRUE (compileAndWait (module).r.wasOk());

    std::atomic<bool> stop { false };
    std::atomic<int> writes { 0 };

    std::thread changer ([&]
    {
        juce::Random r (4);

        while (! stop.load())
        {
            module.writeControlValue (0, r.nextFloat());
            writes.fetch_add (1);
        }
    });

    constexpr int numRestores = 8;
    int compiled = 0;

    for (int i = 0; i < numRestores; ++i)
    {
        waitUntil ([&] { return writes.load() > 20 * (i + 1); }, 5000);
        module.setContentPropertyTree (module.content().getDesignTree().createCopy(), true);
        EXPECT_FALSE (module.content().getComponent (0)->hasControlCallback());

        // The next compilation sets the callback again (one writer of the
        // list at a time: the restore has finished).
        compiled += compileAndWait (module).r.wasOk() ? 1 : 0;
        EXPECT_TRUE (module.content().getComponent (0)->hasControlCallback());
    }

    stop.store (true);
    changer.join();

    EXPECT_EQ (compiled, numRestores);
    EXPECT_EQ (module.getNumParameters(), 1);
    EXPECT_GT (writes.load(), 20 * numRestores);
    EXPECT_TRUE (module.getLastControlError().isEmpty()) << module.getLastControlError();
}

// A restored design (a preset or a host state being loaded) while a
// compilation on another thread is still adding components: the restore
// waits for the compilation (both hold the script lock), so the list has one
// writer at a time. Once both are done the list is the restored design's,
// with no component of the compilation added after it.
TEST (ScriptContentThreads, ARestoredDesignWaitsForACompilationThatAddsComponents)
{
    ScriptTestController mc;
    ContentTestModule module (&mc);

    constexpr int numComponents = 1500;
    module.doc ("onInit").setTextNow ("TestContent.noteThread();\n"
                                      "for (var i = 0; i < " + juce::String (numComponents) + "; i++)\n"
                                      "    TestContent.addKnob(\"K\" + i, i, 0);\n");

    juce::ValueTree design ("ContentProperties");
    juce::ValueTree node ("Component");
    node.setProperty ("type", "ScriptButton", nullptr);
    node.setProperty ("id", "Restored", nullptr);
    node.setProperty ("x", 5, nullptr);
    node.setProperty ("y", 6, nullptr);
    design.appendChild (node, nullptr);

    std::atomic<bool> compiled { false };

    // Outside the message thread and before the engine runs, the
    // compilation runs at once on the calling thread.
    std::thread compiler ([&]
    {
        module.compileScript();
        compiled.store (true);
    });

    ASSERT_TRUE (waitUntil ([&] { return module.scriptThread.load() != nullptr; }, 10000));
    module.setContentPropertyTree (design, true);

    compiler.join();
    ASSERT_TRUE (compiled.load());
    pumpFor (50);

    auto& content = module.content();
    ASSERT_EQ (content.getNumComponents(), 1);
    EXPECT_EQ (content.getComponent (0)->getName(), juce::Identifier ("Restored"));
    EXPECT_EQ (content.getDesignTree().getNumChildren(), 1);
    EXPECT_EQ (module.getNumParameters(), 1);
}

// The script writes the components' properties (onInit gives them
// properties and takes others away, so the nodes' property lists grow and
// shrink, and adds a component of a new name each time) while another
// thread saves the module's state (which reads every component's
// "saveInPreset") and asks for defaults, parameter names beyond the list
// (read from the design) and the design's size: the readers take the
// design's read side, the script's writes its write side, so nothing races
// (the thread sanitizer runs this suite) and every read sees a whole value.
TEST (ScriptContentThreads, StateSavesAndParameterQueriesWhileTheScriptWritesProperties)
{
    ScriptTestController mc;
    ContentTestModule module (&mc);

    constexpr int numKnobs = 20;
    module.doc ("onInit").setTextNow ("for (var i = 0; i < " + juce::String (numKnobs) + "; i++)\n"
                                      "{\n"
                                      "    var k = TestContent.addKnob(\"K\" + i, i, 0);\n"
                                      "    k.set(\"locked\", true);\n"
                                      "    k.set(\"tooltip\", \"tip\" + Math.random());\n"
                                      "    k.set(\"text\", \"T\" + i);\n"
                                      "    k.set(\"defaultValue\", 0.5);\n"
                                      "    k.set(\"pluginParameterName\", \"p\" + Math.random());\n"
                                      "    k.set(\"locked\", false);\n"
                                      "    k.set(\"tooltip\", \"\");\n"
                                      "    k.set(\"saveInPreset\", i % 2 == 0);\n"
                                      "}\n"
                                      "TestContent.addKnob(\"N\" + Math.random(), 0, 0);\n");
    ASSERT_TRUE (compileAndWait (module).r.wasOk());

    std::atomic<bool> stop { false };
    std::atomic<int> rounds { 0 }, mismatches { 0 };

    std::thread reader ([&]
    {
        while (! stop.load())
        {
            const auto n = module.getNumParameters();

            for (int i = 0; i < numKnobs; ++i)
                if (module.getDefaultValue (i) != 0.5f)
                    mismatches.fetch_add (1);

            if (module.getIdentifierForParameterIndex (n + 1000).isValid())
                mismatches.fetch_add (1);

            if (module.countPropertyNodes() < n)
                mismatches.fetch_add (1);

            // The even knobs and every "N" component are saved.
            const auto state = module.exportAsValueTree().getChildWithName ("Content");

            if (state.getNumChildren() < numKnobs / 2 + 1)
                mismatches.fetch_add (1);

            rounds.fetch_add (1);
        }
    });

    constexpr int numCompilations = 12;

    const auto compiled = compileBetweenReaderRounds (module, rounds, numCompilations);

    stop.store (true);
    reader.join();

    EXPECT_EQ (compiled, numCompilations);
    EXPECT_EQ (mismatches.load(), 0);
    EXPECT_EQ (module.getNumParameters(), numKnobs + numCompilations + 1);
    EXPECT_EQ (module.content().getComponent (1)->getPropertyByName ("saveInPreset"), juce::var (false));
}

// Two threads set a component's value, one as a whole number, one as a
// double, while a third reads it: every read is one of the two values with
// its own kind (never the kind of one with the number of the other), and so
// is the value that stays.
TEST (ScriptContentThreads, NumbersOfTwoKindsFromTwoThreadsNeverMixKindAndNumber)
{
    ScriptComponent::Ptr c (new ScriptComponent (nullptr, nullptr, "C", "ScriptSlider"));

    auto isOneOfThem = [] (const juce::var& v)
    {
        return (v.isInt() && (int) v == 3) || (v.isDouble() && (double) v == 0.25);
    };

    c->setValue (3);
    std::atomic<bool> stop { false };
    std::atomic<int> mixed { 0 };
    constexpr int numWrites = 200000;

    std::thread reader ([&]
    {
        while (! stop.load())
            if (! isOneOfThem (c->getValue()))
                mixed.fetch_add (1);
    });

    std::thread ints ([&] { for (int i = 0; i < numWrites; ++i) c->setValue (3); });
    std::thread doubles ([&] { for (int i = 0; i < numWrites; ++i) c->setValue (0.25); });

    ints.join();
    doubles.join();
    stop.store (true);
    reader.join();

    EXPECT_EQ (mixed.load(), 0);
    EXPECT_TRUE (isOneOfThem (c->getValue())) << c->getValue().toString();
}

} // namespace vantor::test

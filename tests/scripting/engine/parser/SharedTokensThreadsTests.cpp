// The process-wide token lists of initialisation code read by several
// engines at once, as plug-in instances made on two threads read the same
// product scripts: one list is made for the text, each engine builds its
// own tree and values from it, and what one engine changes never reaches
// another, also one made after both that replays the list.

#include "scripting/engine/parser/Parser.h"

#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantor
{

namespace
{

using RootObject = VantorJavascriptEngine::RootObject;
using Tokens = RootObject::TokenIterator;

struct Engine
{
    Engine() { root->getSpecialData().globals = new juce::DynamicObject(); }

    // The error text of the run, empty when it ran.
    juce::String run (const juce::String& code)
    {
        try
        {
            root->execute (code, true);
        }
        catch (const RootObject::Error& e)
        {
            return e.errorMessage + " at " + juce::String (e.lineNumber);
        }

        return {};
    }

    juce::var eval (const juce::String& code) { return root->evaluate (code); }

    RootObject::Ptr root { new RootObject() };
};

// A text no other test of the process reads (the marker is new): its list
// is made here. It
// holds every kind of token whose value a list keeps (names, numbers,
// strings, a documentation comment) and values the engines change.
juce::String productLikeScript (const juce::String& marker)
{
    return "// run " + marker + "\n"
           "const var NAME = \"corvane-" + marker + "\";\n"
           "/** The layout. */\n"
           "namespace Layout\n"
           "{\n"
           "    const var table = { \"width\": 1145, \"height\": 594, \"list\": [1, 2] };\n"
           "    reg counter = 0;\n"
           "    inline function area() { return table.width * table.height; }\n"
           "}\n"
           "var label = NAME + \" \" + Layout.area();\n";
}

} // namespace

TEST (SharedTokensThreads, TwoEnginesReadingOneTextAtOnceShareItsTokensAndNothingTheyChange)
{
    const auto marker = juce::String::toHexString (juce::Random().nextInt64());
    const auto text = productLikeScript (marker);
    const auto before = Tokens::getSharingFigures();

    Engine engines[2];
    juce::String errors[2];
    test::StartGate gate;
    std::thread threads[2];

    for (int i = 0; i < 2; ++i)
    {
        threads[i] = std::thread ([&, i]
        {
            gate.arriveAndWait();
            errors[i] = engines[i].run (text);

            // Each engine changes its own values: a literal's object and
            // array, a namespace's variable and a global.
            if (errors[i].isEmpty())
                errors[i] = engines[i].run ("// " + marker + "\n"
                                            "Layout.table.width = " + juce::String (100 + i) + ";\n"
                                            "Layout.table.list[1] = " + juce::String (10 + i) + ";\n"
                                            "Layout.counter = " + juce::String (i + 1) + ";\n"
                                            "label = \"engine " + juce::String (i) + "\";\n");
        });
    }

    // The threads are joined before any check can leave the test: they use
    // its engines.
    const auto opened = gate.openWhenArrived (2);

    for (auto& t : threads)
        t.join();

    ASSERT_TRUE (opened) << "both engine threads at the gate";

    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE (errors[i].isEmpty()) << "engine " << i << ": " << errors[i];
        EXPECT_EQ (engines[i].eval ("Layout.table.width"), juce::var (100 + i)) << i;
        EXPECT_EQ (engines[i].eval ("Layout.table.list[1]"), juce::var (10 + i)) << i;
        EXPECT_EQ (engines[i].eval ("Layout.counter"), juce::var (i + 1)) << i;
        EXPECT_EQ (engines[i].eval ("label").toString(), "engine " + juce::String (i)) << i;
        EXPECT_EQ (engines[i].eval ("Layout.area()"), juce::var ((100 + i) * 594)) << i;
    }

    // One list for the common text, however the two readings met, and one
    // for each engine's own change.
    const auto after = Tokens::getSharingFigures();
    EXPECT_EQ (after.listsMade, before.listsMade + 3);

    // A later engine replays the list and sees the text as written.
    Engine later;
    ASSERT_TRUE (later.run (text).isEmpty());
    EXPECT_GT (Tokens::getSharingFigures().replays, after.replays);
    EXPECT_EQ (Tokens::getSharingFigures().listsMade, after.listsMade);
    EXPECT_EQ (later.eval ("Layout.table.width"), juce::var (1145));
    EXPECT_EQ (later.eval ("Layout.table.list[1]"), juce::var (2));
    EXPECT_EQ (later.eval ("Layout.counter"), juce::var (0));
    EXPECT_EQ (later.eval ("label").toString(), later.eval ("NAME").toString() + " " + juce::String (1145 * 594));

    // Two threads that replay the kept list at once, engine after engine,
    // each see the text as written and keep their own changes.
    test::StartGate replayGate;
    juce::String replayErrors[2];
    const auto beforeReplays = Tokens::getSharingFigures();

    for (int i = 0; i < 2; ++i)
    {
        threads[i] = std::thread ([&, i]
        {
            replayGate.arriveAndWait();

            for (int n = 0; n < 20 && replayErrors[i].isEmpty(); ++n)
            {
                Engine e;
                auto& error = replayErrors[i];
                error = e.run (text);

                if (error.isEmpty() && e.eval ("Layout.table.width") != juce::var (1145))
                    error = "width " + e.eval ("Layout.table.width").toString();

                e.eval ("Layout.table.width = " + juce::String (i));

                if (error.isEmpty() && e.eval ("Layout.area()") != juce::var (i * 594))
                    error = "area " + e.eval ("Layout.area()").toString();
            }
        });
    }

    const auto replayOpened = replayGate.openWhenArrived (2);

    for (auto& t : threads)
        t.join();

    ASSERT_TRUE (replayOpened) << "both replaying threads at the gate";

    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE (replayErrors[i].isEmpty()) << "thread " << i << ": " << replayErrors[i];

    EXPECT_GE (Tokens::getSharingFigures().replays, beforeReplays.replays + 40);
}

} // namespace vantor

// Script look-and-feels across threads: a script thread registering
// functions and setting style sheets while the message thread paints; a
// global object made on the script thread reaches the engine-wide
// look-and-feel on the message thread; a value-returning call answers the
// engine default while a compilation holds the script side.

#include "scripting/graphics/ScriptedLookAndFeel.h"

#include "frontend/controller/MainController.h"
#include "scripting/processors/JavascriptThreadPool.h"

#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{

using ScriptingObjects::ScriptedLookAndFeel;

TEST (ScriptedLookAndFeelThreads, RegisteringWhileTheMessageThreadPaintsTenThousandTimes)
{
    constexpr int numPaints = 10000;

    CompiledContentFixture f ("var laf = Content.createLocalLookAndFeel();\n"
                              "var red = function(g, obj) { g.fillAll(0xFFFF0000); };\n"
                              "var blue = function(g, obj) { g.fillAll(0xFF0000FF); };\n"
                              "laf.registerFunction(\"drawToggleButton\", red);\n");

    ScriptedLookAndFeel::Ptr object (dynamic_cast<ScriptedLookAndFeel*> (f.eval ("laf").getObject()));
    ASSERT_NE (object, nullptr);
    const juce::var functions[2] = { f.eval ("red"), f.eval ("blue") };

    ScriptedLookAndFeel::LocalLaf laf (object.get());
    juce::ToggleButton button ("b");
    button.setBounds (0, 0, 8, 8);
    button.setLookAndFeel (&laf);
    juce::Image image (juce::Image::ARGB, 8, 8, true, juce::SoftwareImageType());

    std::atomic<bool> stop { false };
    std::atomic<int> registrations { 0 };

    // Stands in for the script thread: new registries and emptied graphics
    // caches while the painting reads them.
    std::thread script ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            object->registerFunction ("drawToggleButton", functions[i % 2]);
            object->registerFunction ("name" + juce::String (i % 64), functions[0]);

            if (i % 16 == 0)
                object->setInlineStyleSheet ({});

            ++registrations;
        }
    });

    const Deadline deadline (120000);
    int paints = 0;
    int scriptColours = 0;

    // Until the other thread has changed the object too: it may start only
    // after the last read on a busy machine.
    for (; (paints < numPaints || registrations.load() == 0) && ! deadline.hasPassed(); ++paints)
    {
        image.clear (image.getBounds());
        juce::Graphics g (image);
        button.paintEntireComponent (g, false);
        const auto argb = image.getPixelAt (4, 4).getARGB();
        scriptColours += (argb == 0xFFFF0000 || argb == 0xFF0000FF) ? 1 : 0;
    }

    stop = true;
    script.join();
    button.setLookAndFeel (nullptr);

    EXPECT_GE (paints, numPaints) << "the paints did not finish before the deadline";
    EXPECT_GT (registrations.load(), 0);
    EXPECT_EQ (scriptColours, paints) << "every paint drew one of the script's colours";
    EXPECT_FALSE (object->hasFailed()) << object->getLastError();
}

TEST (ScriptedLookAndFeelThreads, AScriptChangesTheStyleObjectItAnswersWhileTheMessageThreadReadsIt)
{
    constexpr int numReads = 2000;

    // The style function answers an object the script keeps; script code
    // on another thread grows it and makes new ones while message windows
    // read their style from it.
    CompiledContentFixture f ("var laf = Engine.createGlobalScriptLookAndFeel();\n"
                              "var style = { textColour: 0xFFFF0000, fontSize: 16 };\n"
                              "var n = 0;\n"
                              "laf.registerFunction(\"getAlertWindowMarkdownStyleData\", function(obj) { return style; });\n");

    ScriptedLookAndFeel::Laf laf (&f.mc);
    std::atomic<bool> stop { false };
    std::atomic<int> changes { 0 };

    std::thread script ([&]
    {
        while (! stop.load())
        {
            f.run ("n = n + 1; style[\"k\" + n] = n; style.fontSize = 16; if (n % 64 == 0) style = { textColour: 0xFFFF0000, fontSize: 16 };");
            ++changes;
        }
    });

    const Deadline deadline (120000);
    int reads = 0;
    int styled = 0;

    // Until the other thread has changed the object too: it may start only
    // after the last read on a busy machine.
    for (; (reads < numReads || changes.load() == 0) && ! deadline.hasPassed(); ++reads)
    {
        const auto s = laf.getMessageStyle();

        // The engine's style while the script side stayed busy.
        if (s.customText)
        {
            ++styled;
            EXPECT_EQ (s.textColour.getARGB(), 0xFFFF0000u);
            EXPECT_EQ (s.fontSize, 16.0f);
        }
    }

    stop = true;
    script.join();

    EXPECT_GE (reads, numReads) << "the reads did not finish before the deadline";
    EXPECT_GT (changes.load(), 0);
    EXPECT_GT (styled, 0) << "no read reached the script";
}

TEST (ScriptedLookAndFeelThreads, AScriptChangesTheIconObjectItKeptWhileTheMessageThreadReadsItsType)
{
    constexpr int numIcons = 1000;

    // The icon function keeps its argument object; script code on another
    // thread rewrites its "type" while the message thread asks for icons
    // and reads the type back.
    CompiledContentFixture f ("var laf = Engine.createGlobalScriptLookAndFeel();\n"
                              "var kept = {};\n"
                              "var n = 0;\n"
                              "laf.registerFunction(\"drawAlertWindowIcon\", function(g, obj) { kept = obj; g.fillAll(0xFF0000FF); });\n");

    ScriptedLookAndFeel::Laf laf (&f.mc);
    std::atomic<bool> stop { false };
    std::atomic<int> changes { 0 };

    std::thread script ([&]
    {
        while (! stop.load())
        {
            f.run ("n = n + 1; kept.type = (n % 2 == 0) ? -1 : \"Warning\"; kept[\"k\" + (n % 32)] = n;");
            ++changes;
        }
    });

    const Deadline deadline (120000);
    int icons = 0;
    int drawn = 0;

    // Until the other thread has changed the object too: it may start only
    // after the last read on a busy machine.
    for (; (icons < numIcons || changes.load() == 0) && ! deadline.hasPassed(); ++icons)
    {
        const auto icon = laf.getIcon (MessageWithIcon::Warning);
        drawn += icon.isValid() ? 1 : 0;
    }

    stop = true;
    script.join();

    EXPECT_GE (icons, numIcons) << "the icons did not come before the deadline";
    EXPECT_GT (changes.load(), 0);
    EXPECT_EQ (drawn, icons) << "the type is read as the icon's own call left it (\"Warning\"), not as later script code set it";
    EXPECT_FALSE (laf.get()->hasFailed()) << laf.get()->getLastError();
}

TEST (ScriptedLookAndFeelThreads, AGlobalObjectMadeOnTheScriptThreadSwapsOnTheMessageThread)
{
    // Compiled again once the engine runs: the compilation goes to the
    // script thread.
    RunningContentFixture f ("var nothing = 0;");
    f.module.doc ("onInit").setTextNow ("TestContent.noteThread();\n"
                                        "var laf = Engine.createGlobalScriptLookAndFeel();\n"
                                        "laf.registerFunction(\"drawToggleButton\", function(g, obj) { g.fillAll(0xFF00FF00); });\n");
    ASSERT_TRUE (compileAndWait (f.module).r.wasOk());

    EXPECT_EQ (f.module.scriptThread.load(), f.guard.getScriptThread()) << "onInit ran on the script thread";
    EXPECT_NE (f.mc.getScriptLookAndFeel(), nullptr) << "the object is kept at once";

    ASSERT_TRUE (pumpUntil ([&] { return dynamic_cast<ScriptedLookAndFeel::Laf*> (&f.mc.getGlobalLookAndFeel()) != nullptr; }))
        << "the engine-wide look-and-feel never became the script-drawn one";

    juce::ToggleButton button ("b");
    button.setBounds (0, 0, 20, 20);
    button.setLookAndFeel (&f.mc.getGlobalLookAndFeel());
    const auto image = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
    button.setLookAndFeel (nullptr);
    EXPECT_EQ (image.getPixelAt (10, 10).getARGB(), 0xFF00FF00u);
}

TEST (ScriptedLookAndFeelThreads, AValueCallDuringALongCompilationGivesTheEngineDefault)
{
    CompiledContentFixture f ("var laf = Engine.createGlobalScriptLookAndFeel();\n"
                              "laf.registerFunction(\"getIdealPopupMenuItemSize\", function(obj) { return [300, 40]; });\n");

    ScriptedLookAndFeel::Laf laf (&f.mc);
    ScriptedLookAndFeel::Laf engine (nullptr);
    int engineWidth = 10, engineHeight = 0;
    engine.getIdealPopupMenuItemSize ("Item", false, 20, engineWidth, engineHeight);

    int w = 10, h = 0;
    laf.getIdealPopupMenuItemSize ("Item", false, 20, w, h);
    ASSERT_EQ (w, 300) << "the function answers while nothing compiles";

    auto& lock = f.mc.getJavascriptThreadPool().getCompilationLock();
    std::atomic<bool> holding { false }, release { false };

    // The compilation holds the write side until the value call returned.
    std::thread compilation ([&]
    {
        const SpinReadWriteLock::ScopedWrite sl (lock);
        holding = true;
        waitFor ([&] { return release.load(); }, Deadline (30000));
    });

    ASSERT_TRUE (waitFor ([&] { return holding.load(); }, Deadline (10000))) << "the compilation took the lock";

    w = 10;
    h = 0;
    laf.getIdealPopupMenuItemSize ("Item", false, 20, w, h);
    const bool stillHeld = ! release.load();
    release = true;
    compilation.join();

    EXPECT_TRUE (stillHeld);
    EXPECT_EQ (w, engineWidth);
    EXPECT_EQ (h, engineHeight);
}

} // namespace vantor::test

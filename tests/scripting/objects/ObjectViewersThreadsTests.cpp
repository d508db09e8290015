// The script objects' debug popups against the threads that change their
// objects (clean under AddressSanitizer and ThreadSanitizer): an FFT object
// that processes on a worker while its display paints, scripts recompiled
// on the script thread while the stack viewer and the task viewer tick and
// paint, and a script that changes and releases the objects under the
// script lock while they tick.

#include "scripting/objects/ScriptBackgroundTaskViewer.h"
#include "scripting/objects/analysis/ScriptFFTDisplay.h"
#include "scripting/objects/fixobj/FixStackViewer.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"
#include "tests/scripting/objects/ObjectViewerTestSupport.h"
#include "frontend/threads/LockHelpers.h"
#include "ui/data/VariantBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <optional>
#include <thread>

namespace vantor::test
{
namespace
{

using ScriptingObjects::ScriptBackgroundTask;
using ScriptingObjects::ScriptFFT;

TEST (ObjectViewersThreads, TheFFTDisplayPaintsWhileAWorkerProcesses)
{
    CompiledContentFixture f ("var fft = Engine.createFFT();\nfunction nothing(b, o) {}\n");
    ScriptFFT::Ptr fft (dynamic_cast<ScriptFFT*> (f.module.global ("fft").getObject()));
    ASSERT_NE (fft, nullptr);
    ASSERT_TRUE (stampLookupName (f.module, fft.get()));

    callApiMethod (*fft, "prepare", { 256, 1 });
    callApiMethod (*fft, "setMagnitudeFunction", { f.module.global ("nothing"), false });
    callApiMethod (*fft, "setEnableSpectrum2D", { true });
    callApiMethod (*fft, "setEnableInverseFFT", { true });

    VariantBuffer::Ptr input (new VariantBuffer (2048));

    for (int i = 0; i < 2048; ++i)
        input->setSample (i, (float) std::sin (0.1 * i));

    ScriptFFT::FFTDebugComponent display (*fft);
    std::atomic<int> processed { 0 };

    std::thread worker ([&]
    {
        for (int i = 0; i < 1000; ++i)
        {
            fft->process (juce::var (input.get()));
            processed.fetch_add (1);
        }
    });

    juce::Image image (juce::Image::ARGB, 200, 200, true);
    display.setSize (200, 200);
    int paints = 0;

    const auto finished = pumpUntil ([&]
    {
        display.timerCallback();
        juce::Graphics g (image);
        display.paintEntireComponent (g, false);
        ++paints;
        return processed.load() == 1000;
    }, 120000);

    worker.join();
    EXPECT_TRUE (finished) << "waited 120 s for the worker's 1000 processes, " << processed.load() << " done";
    EXPECT_GT (paints, 0);
}

TEST (ObjectViewersThreads, RecompilationsMeetTickingViewers)
{
    const juce::String script = "var factory = Engine.createFixObjectFactory({\"note\": 0, \"gain\": 0.5});\n"
                                "var stack = factory.createStack(8);\n"
                                "for (i = 0; i < 4; i++) { var r = factory.create(); r.note = i; stack.insert(r); }\n"
                                "var t = Engine.createBackgroundTask(\"Worker\");\n";

    CompiledContentFixture f (script);
    auto* stack = dynamic_cast<fixobj::Stack*> (f.module.global ("stack").getObject());
    auto* task = dynamic_cast<ScriptBackgroundTask*> (f.module.global ("t").getObject());
    ASSERT_NE (stack, nullptr);
    ASSERT_NE (task, nullptr);
    ASSERT_TRUE (stampLookupName (f.module, stack));
    ASSERT_TRUE (stampLookupName (f.module, task));

    fixobj::Stack::Viewer stackViewer (*stack);
    ScriptBackgroundTask::TaskViewer taskViewer (*task);
    juce::Image image (juce::Image::ARGB, 500, 200, true);

    for (int round = 0; round < 20; ++round)
    {
        // Every other script leaves the objects out.
        f.module.doc ("onInit").setTextNow (round % 2 == 0 ? juce::String ("var other = 1;") : script);

        std::optional<bool> compiled;
        f.module.compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { compiled = r.r.wasOk(); });

        const auto done = pumpUntil ([&]
        {
            stackViewer.timerCallback();
            taskViewer.timerCallback();
            juce::Graphics g (image);
            stackViewer.paintEntireComponent (g, false);
            taskViewer.paintEntireComponent (g, false);
            return compiled.has_value();
        }, 20000);

        ASSERT_TRUE (done) << "waited 20 s for compilation " << round;
        ASSERT_TRUE (*compiled) << round;
    }

    // The last script made them again: both viewers follow the new ones.
    stackViewer.refresh();
    ASSERT_EQ (stackViewer.getNumRows(), 8);
    EXPECT_TRUE (stackViewer.getRow (3)->active);
    EXPECT_FALSE (stackViewer.getRow (4)->active);

    double progress = 0.0;
    juce::String text;
    EXPECT_TRUE (taskViewer.readTask (progress, text));
}

// A script running a callback holds the script lock; the objects it uses may
// change or go (a variable given a new value drops the last reference to an
// object) at any moment of it. The viewers read nothing then and keep what
// they showed; they catch up once the lock is free.
TEST (ObjectViewersThreads, ViewersReadNothingWhileTheScriptLockIsHeld)
{
    CompiledContentFixture f ("var factory = Engine.createFixObjectFactory({\"note\": 0});\n"
                              "var stack = factory.createStack(4);\n"
                              "var t = Engine.createBackgroundTask(\"Worker\");\n");
    auto* stack = dynamic_cast<fixobj::Stack*> (f.module.global ("stack").getObject());
    auto* task = dynamic_cast<ScriptBackgroundTask*> (f.module.global ("t").getObject());
    ASSERT_NE (stack, nullptr);
    ASSERT_NE (task, nullptr);
    ASSERT_TRUE (stampLookupName (f.module, stack));
    ASSERT_TRUE (stampLookupName (f.module, task));

    fixobj::Stack::Viewer stackViewer (*stack);
    ScriptBackgroundTask::TaskViewer taskViewer (*task);
    stackViewer.refresh();

    double progress = -1.0;
    juce::String text;
    ASSERT_TRUE (taskViewer.readTask (progress, text));
    ASSERT_FALSE (stackViewer.getRow (0)->active);

    std::atomic<bool> changed { false }, ticked { false }, released { false };

    std::thread script ([&]
    {
        {
            const LockHelpers::ScopedCheckedLock sl (&f.mc, LockHelpers::Type::ScriptLock);
            f.run ("var r = factory.create(); r.note = 5; stack.insert(r); t.setProgress(0.5);");
            changed.store (true);

            const auto deadline = juce::Time::getMillisecondCounter() + 20000;

            while (! ticked.load() && juce::Time::getMillisecondCounter() < deadline)
                juce::Thread::sleep (1);
        }

        released.store (true);
    });

    const auto wasChanged = pumpUntil ([&] { return changed.load(); }, 20000);

    stackViewer.refresh();
    const auto activeWhileHeld = stackViewer.getRow (0)->active;
    double heldProgress = -1.0;
    juce::String heldText;
    const auto foundWhileHeld = taskViewer.readTask (heldProgress, heldText);

    ticked.store (true);
    const auto wasReleased = pumpUntil ([&] { return released.load(); }, 20000);
    script.join();

    ASSERT_TRUE (wasChanged) << "waited 20 s for the script thread to change the objects";
    ASSERT_TRUE (wasReleased) << "waited 20 s for the script thread to let the lock go";

    EXPECT_FALSE (activeWhileHeld) << "the stack was read while the script ran";
    EXPECT_TRUE (foundWhileHeld) << "a busy lock keeps the task shown";
    EXPECT_EQ (heldProgress, progress);
    EXPECT_EQ (heldText, text);

    stackViewer.refresh();
    ASSERT_TRUE (stackViewer.getRow (0)->active);
    EXPECT_EQ (stackViewer.getRow (0)->getText (0), "5");
    ASSERT_TRUE (taskViewer.readTask (progress, text));
    EXPECT_EQ (progress, 0.5);
}

// The script thread replaces the objects held in a script object again and
// again (dropping the last reference to the old ones) while viewers made for
// them tick and paint.
TEST (ObjectViewersThreads, ObjectsReleasedByTheScriptMeetTickingViewers)
{
    CompiledContentFixture f ("var factory = Engine.createFixObjectFactory({\"note\": 0, \"gain\": 0.5});\n"
                              "var box = {};\n"
                              "function renew() {\n"
                              "  box.stack = factory.createStack(8); var r = factory.create(); r.note = 3; box.stack.insert(r);\n"
                              "  box.t = Engine.createBackgroundTask(\"Worker\"); box.t.setProgress(0.25);\n"
                              "  box.fft = Engine.createFFT(); box.fft.setEnableSpectrum2D(true);\n"
                              "}\n"
                              "renew();\n");

    constexpr int numRounds = 200;
    std::atomic<int> rounds { 0 };
    std::atomic<bool> stop { false };

    std::thread script ([&]
    {
        for (int i = 0; i < numRounds && ! stop.load(); ++i)
        {
            f.run ("renew();");
            rounds.fetch_add (1);
        }
    });

    juce::Image image (juce::Image::ARGB, 500, 200, true);

    const auto finished = pumpUntil ([&]
    {
        // Viewers of the objects the box holds now; the script may release
        // them at any time after the references here go.
        std::unique_ptr<fixobj::Stack::Viewer> stackViewer;
        std::unique_ptr<ScriptBackgroundTask::TaskViewer> taskViewer;
        std::unique_ptr<ScriptFFT::FFTDebugComponent> fftDisplay;

        {
            const auto s = f.eval ("box.stack"), t = f.eval ("box.t"), d = f.eval ("box.fft");

            if (auto* o = dynamic_cast<fixobj::Stack*> (s.getObject()))
                stackViewer = std::make_unique<fixobj::Stack::Viewer> (*o);

            if (auto* o = dynamic_cast<ScriptBackgroundTask*> (t.getObject()))
                taskViewer = std::make_unique<ScriptBackgroundTask::TaskViewer> (*o);

            if (auto* o = dynamic_cast<ScriptFFT*> (d.getObject()))
                fftDisplay = std::make_unique<ScriptFFT::FFTDebugComponent> (*o);
        }

        for (int tick = 0; tick < 5; ++tick)
        {
            juce::Graphics g (image);

            if (stackViewer != nullptr)
            {
                stackViewer->timerCallback();
                stackViewer->paintEntireComponent (g, false);
            }

            if (taskViewer != nullptr)
                taskViewer->paintEntireComponent (g, false);

            if (fftDisplay != nullptr)
                fftDisplay->paintEntireComponent (g, false);
        }

        return rounds.load() == numRounds;
    }, 120000);

    stop.store (true);
    script.join();
    ASSERT_TRUE (finished) << "waited 120 s for the script's " << numRounds << " rounds, " << rounds.load() << " done";
}

} // namespace
} // namespace vantor::test

// The script objects' debug popups against the threads that change their
// objects (clean under AddressSanitizer and ThreadSanitizer): an FFT object
// that processes on a worker while its display paints, and scripts
// recompiled on the script thread while the stack viewer and the task
// viewer tick and paint.

#include "scripting/objects/ScriptBackgroundTaskViewer.h"
#include "scripting/objects/analysis/ScriptFFTDisplay.h"
#include "scripting/objects/fixobj/FixStackViewer.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"
#include "tests/scripting/objects/ObjectViewerTestSupport.h"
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

} // namespace
} // namespace vantor::test

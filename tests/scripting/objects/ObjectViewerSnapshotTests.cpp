// Pictures of the script objects' debug popups, compared with the stored
// PNGs of tests/scripting/data/ (per channel within 16, at most 0.2 % of
// the pixels outside; CORVANE_UPDATE_IMAGES=1 writes new references, to be
// looked at), each drawn over the popup's dark background: a stack viewer
// with two used rows, one of them flashing; a task viewer at progress 0.3
// while its worker runs; the FFT display of a 1 kHz sine.

#include "scripting/objects/ScriptBackgroundTaskViewer.h"
#include "scripting/objects/analysis/ScriptFFTDisplay.h"
#include "scripting/objects/fixobj/FixStackViewer.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"
#include "tests/scripting/objects/ObjectViewerTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "ui/data/VariantBuffer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor::test
{
namespace
{

using ScriptingObjects::ScriptBackgroundTask;
using ScriptingObjects::ScriptFFT;

constexpr ImageTolerance viewerTolerance { 16, 0.002, "CORVANE_UPDATE_IMAGES" };

juce::String matchesReference (juce::Component& c, const juce::String& name)
{
    const auto image = renderComponent (c, juce::Colour (0xff262626));
    return checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/scripting/data"),
                                  testHome().getChildFile ("object-viewers"), name, viewerTolerance);
}

TEST (ObjectViewerSnapshots, TheStackViewerWithTwoUsedRowsOneFlashing)
{
    CompiledContentFixture f ("var factory = Engine.createFixObjectFactory({\"note\": 0, \"gain\": 0.5, \"steps\": [0, 0]});\n"
                              "var stack = factory.createStack(5);\n"
                              "function add(n, g) { var r = factory.create(); r.note = n; r.gain = g; stack.insert(r); }\n"
                              "add(60, 0.5); add(64, 0.75);\n");
    auto* stack = dynamic_cast<fixobj::Stack*> (f.module.global ("stack").getObject());
    ASSERT_NE (stack, nullptr);

    fixobj::Stack::Viewer viewer (*stack);

    // The first row settles; the second changes its gain and flashes.
    for (int i = 0; i < 30; ++i)
        viewer.refresh();

    f.run ("stack[1].gain = 0.25;");
    viewer.refresh();
    ASSERT_EQ (viewer.getRow (1)->flash[1], 1.0f);
    ASSERT_EQ (viewer.getRow (0)->flash[0], 0.0f);

    EXPECT_EQ (matchesReference (viewer, "fixobject-stack-viewer"), "");
}

TEST (ObjectViewerSnapshots, TheTaskViewerWhileItsWorkerRuns)
{
    RunningContentFixture f ("var t = Engine.createBackgroundTask(\"Sample Scan\");\n"
                             "var looping = function(task) { while (!task.shouldAbort()) {} };\n");
    ScriptBackgroundTask::Ptr task (dynamic_cast<ScriptBackgroundTask*> (f.module.global ("t").getObject()));
    ASSERT_NE (task, nullptr);

    ScriptBackgroundTask::TaskViewer viewer (*task);
    ASSERT_TRUE (f.module.run ("t.setProgress(0.3); t.callOnBackgroundThread(looping);").wasOk());
    ASSERT_TRUE (pumpUntil ([&] { return task->isThreadRunning(); }, 10000)) << "waited for the worker to start";

    EXPECT_EQ (matchesReference (viewer, "background-task-viewer"), "");

    task->stopWorker (true);
}

TEST (ObjectViewerSnapshots, TheFFTDisplayOfASine)
{
    CompiledContentFixture f ("var fft = Engine.createFFT();\nfunction nothing(b, o) {}\n");
    ScriptFFT::Ptr fft (dynamic_cast<ScriptFFT*> (f.module.global ("fft").getObject()));
    ASSERT_NE (fft, nullptr);

    callApiMethod (*fft, "prepare", { 1024, 1 });
    callApiMethod (*fft, "setMagnitudeFunction", { f.module.global ("nothing"), false });
    callApiMethod (*fft, "setEnableSpectrum2D", { true });

    VariantBuffer::Ptr input (new VariantBuffer (44100));

    for (int i = 0; i < 44100; ++i)
        input->setSample (i, (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / 44100.0));

    fft->process (juce::var (input.get()));
    const auto spectrum = fft->getSpectrumImage (false);
    ASSERT_TRUE (spectrum.isValid());

    // Each row of the image is a time frame, each column a frequency
    // position (column k of n shows bin (n - 1) x the holder's map of
    // (n - 1 - k) / n): in a middle frame the brightest column is the 1 kHz
    // bin.
    const auto row = spectrum.getHeight() / 2;
    int brightest = 0;

    for (int x = 1; x < spectrum.getWidth(); ++x)
        if (spectrum.getPixelAt (x, row).getBrightness() > spectrum.getPixelAt (brightest, row).getBrightness())
            brightest = x;

    const auto binOf1kHz = 1000.0 * 1024 / 44100.0;
    const auto n = spectrum.getWidth();
    const auto binAtBrightest = (n - 1) * fft->mapFrequencyPosition ((double) (n - 1 - brightest) / n);
    EXPECT_NEAR (binAtBrightest, binOf1kHz, 1.5) << "column " << brightest;

    ScriptFFT::FFTDebugComponent display (*fft);
    display.setSize (400, 300);
    EXPECT_EQ (matchesReference (display, "fft-display"), "");
}

} // namespace
} // namespace vantor::test

// The analyser displays while another thread holds their buffer for a
// resize: a paint skips the frame instead of waiting.

#include "nodes/analyse/AnalyserDisplays.h"

#include "nodes/analyse/AnalyserNodes.h"

#include "tests/support/ThreadTestHelpers.h"
#include "tests/ui/views/displays/RingBufferDisplayTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace nodalis::test
{
namespace
{

using vantor::SimpleRingBuffer;
using vantor::test::RecordingDisplayLaf;

// Holds the write side of the buffer's data lock on a thread of its own (as
// a resize does) until released.
struct ResizeHolder
{
    explicit ResizeHolder (SimpleRingBuffer& rb)
        : thread ([this, &rb]
          {
              const vantor::SpinReadWriteLock::ScopedWrite sl (rb.getDataLock());
              holding = true;
              vantor::test::waitFor ([this] { return release.load(); }, 30000);
          })
    {
    }

    ~ResizeHolder()
    {
        release = true;
        thread.join();
    }

    std::atomic<bool> holding { false }, release { false };
    std::thread thread;
};

TEST (AnalyserDisplayThreads, APaintDrawsNothingWhileAResizeHoldsTheBufferAndDoesNotWait)
{
    auto oscBuffer = vantor::test::makeDisplayBuffer (new analyse::Helpers::Oscilloscope(), 1, 1024);
    auto gonBuffer = vantor::test::makeDisplayBuffer (new analyse::Helpers::GonioMeter(), 2, 512);
    auto fftBuffer = vantor::test::makeDisplayBuffer (new analyse::Helpers::FFT(), 1, 4096);
    vantor::test::fillReadBuffer (*oscBuffer, [] (int, int i) { return (float) (i % 100) / 100.0f; });
    vantor::test::fillReadBuffer (*fftBuffer, [] (int, int i) { return i == 40 ? 1.0f : 0.01f; });

    RecordingDisplayLaf oscLaf, gonLaf, fftLaf;
    analyse::ui::simple_osc_display osc;
    analyse::ui::simple_gon_display gon;
    analyse::ui::simple_fft_display fft;
    osc.setSpecialLookAndFeel (&oscLaf, false);
    gon.setSpecialLookAndFeel (&gonLaf, false);
    fft.setSpecialLookAndFeel (&fftLaf, false);
    osc.setComplexDataUIBase (oscBuffer.get());
    gon.setComplexDataUIBase (gonBuffer.get());
    fft.setComplexDataUIBase (fftBuffer.get());

    {
        ResizeHolder a (*oscBuffer), b (*gonBuffer), c (*fftBuffer);
        ASSERT_TRUE (vantor::test::waitFor ([&] { return a.holding && b.holding && c.holding; }))
            << "waited for the three threads to take the buffers' locks";

        // Each paint returns while the locks are still held.
        vantor::test::paintOnce (osc);
        vantor::test::paintOnce (gon);
        vantor::test::paintOnce (fft);
        EXPECT_FALSE (a.release || b.release || c.release);

        EXPECT_TRUE (oscLaf.calls.empty()) << oscLaf.names().joinIntoString (",");
        EXPECT_EQ (gonLaf.names().joinIntoString (","), "background") << "the display's own background only";
        EXPECT_EQ (gon.getCurrentShapeIndex(), 0) << "no dot set made";

        // The spectrum keeps its background and grid, without a spectrum.
        ASSERT_EQ (fftLaf.names().joinIntoString (","), "background,grid,path");
        EXPECT_TRUE (fftLaf.first ("path")->path.isEmpty());
    }

    oscLaf.calls.clear();
    gonLaf.calls.clear();
    vantor::test::paintOnce (osc);
    vantor::test::paintOnce (gon);
    EXPECT_EQ (oscLaf.names().joinIntoString (","), "background,grid,path");
    EXPECT_EQ (gonLaf.names().joinIntoString (","), "background,grid,dots,dots,dots,dots,dots,dots");
}

} // namespace
} // namespace nodalis::test

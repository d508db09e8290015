// The convolution node called directly, as the network calls it: its
// parameter declarations and callbacks, the impulse it takes from the view
// of its audio-file slot, and the refusal of frame processing.

#include "nodes/convolution/ConvolutionNode.h"
#include "tests/nodes/convolution/ConvolutionEngineTestSupport.h"
#include "tests/support/ConvolutionSignals.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace nodalis
{
namespace
{

using namespace vantor::test;
using vantor::MultiChannelAudioBuffer;

struct NodeFixture
{
    NodeFixture()
    {
        node.createParameters (parameters);
        file->loadFromEmbeddedData (spike (64, 0, 1.0f), 44100.0);
    }

    void set (int index, double value) { parameters.getReference (index).callback.call (value); }

    ostrin::ExternalData view() { return ostrin::ExternalData (file.get()); }

    filters::convolution node;
    ParameterDataList parameters;
    MultiChannelAudioBuffer::Ptr file { new MultiChannelAudioBuffer() };
};

TEST (ConvolutionNode, DeclaresItsFiveParametersWithTheirRangesAndDefaults)
{
    NodeFixture f;
    EXPECT_EQ (filters::convolution::getDescription(), "A convolution reverb node");
    EXPECT_EQ (filters::convolution::typeId().toString(), "convolution");
    ASSERT_EQ (f.parameters.size(), 5);

    struct Row { const char* name; float min, max, interval, defaultValue, middle; bool onOff; };
    const Row rows[] = { { "Gate", 0, 1, 1, 1, 0.5f, true }, { "Predelay", 0, 1000, 1, 0, 500, false },
                         { "Damping", -100, 0, 0.1f, 0, -12, false }, { "HiCut", 20, 20000, 1, 20000, 1000, false },
                         { "Multithread", 0, 1, 1, 0, 0.5f, true } };

    for (int i = 0; i < 5; ++i)
    {
        const auto& p = f.parameters.getReference (i);
        const auto& r = rows[i];
        SCOPED_TRACE (r.name);
        EXPECT_EQ (p.getId(), r.name);
        EXPECT_EQ (p.min, r.min);
        EXPECT_EQ (p.max, r.max);
        EXPECT_FLOAT_EQ (p.interval, r.interval);
        EXPECT_EQ (p.defaultValue, r.defaultValue);
        EXPECT_TRUE (p.callback.isValid());

        // The middle of the normalised range (without the interval).
        auto range = p.toRange();
        range.rng.interval = 0.0;
        EXPECT_NEAR (range.convertFrom0to1 (0.5, false), r.middle, std::abs (r.middle) * 1.0e-4 + 1.0e-4);
        EXPECT_EQ (p.valueNames, r.onOff ? juce::StringArray ({ "Off", "On" }) : juce::StringArray());
    }
}

TEST (ConvolutionNode, TheParameterCallbacksReachTheEngineWithTheirThresholds)
{
    NodeFixture f;
    f.node.prepare ({ 44100.0, 512, 2 });

    f.set (filters::convolution::Gate, 0.5);
    EXPECT_TRUE (f.node.getProcessInput());
    f.set (filters::convolution::Gate, 0.49);
    EXPECT_FALSE (f.node.getProcessInput());

    f.set (filters::convolution::Multithread, 0.5);
    EXPECT_FALSE (f.node.getUseBackgroundThread());
    f.set (filters::convolution::Multithread, 0.51);
    EXPECT_TRUE (f.node.getUseBackgroundThread());
    f.set (filters::convolution::Multithread, 0.0);

    f.set (filters::convolution::Predelay, 20.0);
    EXPECT_EQ (f.node.getPredelay(), 20.0f);

    // Damping from -100 dB straight to 0 dB asks for a reload (posted).
    f.node.setExternalData (f.view(), 0);
    f.set (filters::convolution::Damping, -100.0);
    EXPECT_EQ (f.node.getDamping(), 0.0f);
    vantor::test::pumpUntil ([&] { return ! f.node.isUpdatePending(); }, 5000);

    const int reloads = f.node.getNumReloads();
    f.set (filters::convolution::Damping, 0.0);
    EXPECT_EQ (f.node.getDamping(), 1.0f);
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return f.node.getNumReloads() == reloads + 1; }, 5000));

    // The same gain again asks for nothing.
    f.set (filters::convolution::Damping, 0.0);
    EXPECT_FALSE (f.node.isUpdatePending());

    f.set (filters::convolution::HiCut, 5000.0);
    EXPECT_EQ (f.node.getHiCut(), 5000.0);
    EXPECT_TRUE (f.node.isUpdatePending());
}

TEST (ConvolutionNode, ANewFileReloadsBeforeSetExternalDataReturnsAndOffersOnlySingleFiles)
{
    NodeFixture f;
    f.node.prepare ({ 44100.0, 512, 2 });
    EXPECT_EQ (f.node.getConvolver (0)->getImpulseLength(), 0);

    f.node.setExternalData (f.view(), 0);
    EXPECT_EQ (f.node.getConvolver (0)->getImpulseLength(), 1);
    EXPECT_EQ (f.node.getImpulseBufferBase().get(), f.file.get());

    const auto available = f.file->getAvailableXYZProviders();
    EXPECT_FALSE (available.contains ("SampleMap"));
    EXPECT_FALSE (available.contains ("SFZ"));

    // A view without data leaves the impulse.
    vantor::MultithreadedConvolver::Ptr current (f.node.getConvolver (0));
    f.node.setExternalData ({}, 0);
    EXPECT_EQ (f.node.getConvolver (0), current.get());

    // The node outputs half the convolution (dry 0, wet 1).
    f.node.setExternalData (f.view(), 0);
    playOutFade (f.node);
    f.node.reset();
    auto b = makeBuffer (2, 512, 1.0f);
    ProcessData d;
    d.channels = const_cast<float**> (b.getArrayOfWritePointers());
    d.numSamples = 512;
    d.numChannels = 2;
    f.node.process (d);
    EXPECT_NEAR (b.getSample (1, 300), 0.5f, 1.0e-6f);
}

// The slot hands the view over while it holds the file's write lock: the
// range is copied then, the impulse prepared and exchanged on the message
// thread once the lock is free.
TEST (ConvolutionNode, UnderTheFilesWriteLockOnlyTheCopyHappens)
{
    NodeFixture f;
    f.node.prepare ({ 44100.0, 512, 2 });
    const int before = f.node.getNumReloads();

    {
        const vantor::SpinReadWriteLock::ScopedWrite sl (f.file->getDataLock());
        f.node.setExternalData (f.view(), 0);
        EXPECT_EQ (f.node.getNumReloads(), before);
        EXPECT_TRUE (f.node.isUpdatePending());
    }

    // A later change of the file does not reach this reload: it works on
    // the copy.
    f.file->loadFromEmbeddedData (spike (300, 200, 1.0f), 44100.0);

    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return f.node.getNumReloads() == before + 1; }, 5000));
    EXPECT_EQ (f.node.getConvolver (0)->getImpulseLength(), 1);
}

TEST (ConvolutionNode, FrameProcessingIsRefusedWithError5)
{
    NodeFixture f;

    try
    {
        f.node.prepare ({ 44100.0, 1, 2 });
        FAIL() << "no error";
    }
    catch (const Error& e)
    {
        EXPECT_EQ (e.code, 5);
        EXPECT_EQ (e.actual, 0);
        EXPECT_EQ (e.expected, 0);
    }

    EXPECT_FALSE (f.node.isPrepared());
}

} // namespace
} // namespace nodalis

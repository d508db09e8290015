// The analyser nodes of the "analyse" library, their ring-buffer property
// objects and the ring buffer's registry of property classes.

#include "nodes/analyse/AnalyserNodes.h"

#include "frontend/events/VantorEvent.h"
#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/generators/OscillatorDisplay.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/graph/InterpretedNode.h"
#include "tests/nodes/network/NetworkTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace nodalis::test
{
namespace
{

using vantor::SimpleRingBuffer;
using display = data::dynamic::displaybuffer;
using FftNode = wrap::data<analyse::analyse_base<analyse::Helpers::FFT>, display>;
using ScopeNode = wrap::data<analyse::analyse_base<analyse::Helpers::Oscilloscope>, display>;
using GonioNode = wrap::data<analyse::analyse_base<analyse::Helpers::GonioMeter>, display>;

// The sine helper and the spectrum's ring share this rate, so the bins worked out in the tests
// hold for both.
constexpr double rate = 44100.0;

// A ring whose writer asked for the class index.
SimpleRingBuffer::Ptr ringFor (int classIndex, SimpleRingBuffer::WriterBase* writer = nullptr)
{
    // The order matters: the writer is set first so that the new object can be bound to it, the
    // index then names the class, and the refresh installs the object. Without the refresh the
    // ring would keep its plain object of class 0.
    SimpleRingBuffer::Ptr rb (new SimpleRingBuffer());
    rb->setCurrentWriter (writer);
    rb->setPropertyIndex (classIndex);
    rb->refreshPropertyObject();
    return rb;
}

int channelsOf (const SimpleRingBuffer& rb) { return rb.getWriteBuffer().getNumChannels(); }
int lengthOf (const SimpleRingBuffer& rb) { return rb.getWriteBuffer().getNumSamples(); }

// A network whose root chain holds the children.
struct AnalyserNetwork : public TestNetwork
{
    explicit AnalyserNetwork (std::initializer_list<juce::ValueTree> children, bool polyphonic = false)
        : TestNetwork (networkTree ("root", node ("root", "container.chain", children)), polyphonic)
    {
    }

    void prepare (double sampleRate, int blockSize, int numChannels)
    {
        // The channel count has to be set first, since prepareToPlay passes on the rate and the
        // block size alone.
        network->setNumChannels (numChannels);
        network->prepareToPlay (sampleRate, blockSize);
    }

    template <typename T>
    T& object (const juce::String& id) const
    {
        auto* n = dynamic_cast<InterpretedNode*> ((*this)[id]);
        EXPECT_NE (n, nullptr) << id;
        // The opaque node holds an untyped pointer, so this cast is not checked at run time: T has
        // to be the exact wrapped type of the node, such as FftNode for "fft".
        return *static_cast<T*> (n->getOpaqueNode().getObjectPtr());
    }

    template <typename T>
    SimpleRingBuffer& ring (const juce::String& id) const
    {
        auto* rb = object<T> (id).ringBuffer.get();
        EXPECT_NE (rb, nullptr) << id;
        return *rb;
    }
};

// A block of noise (reproducible) of channels x samples.
struct NoiseBlock
{
    NoiseBlock (int numChannels, int numSamples) : buffer (numChannels, numSamples)
    {
        juce::Random r (1234);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (c, i, r.nextFloat() * 2.0f - 1.0f);

        // The copy is taken after the filling and before any processing, because the network works
        // in place on the buffer.
        original.makeCopyOf (buffer);
        // The process data points into the buffer member, so it is valid as long as this block
        // lives and its buffer is not resized.
        data.channels = const_cast<float**> (buffer.getArrayOfWritePointers());
        data.numChannels = numChannels;
        data.numSamples = numSamples;
    }

    bool unchanged() const
    {
        // An exact comparison: the analysers have to pass the samples on bit for bit, not merely
        // within a tolerance.
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (buffer.getSample (c, i) != original.getSample (c, i))
                    return false;

        return true;
    }

    juce::AudioBuffer<float> buffer, original;
    ProcessData data;
};

// Whether the ring's channel holds the source's samples from index 0 on.
bool ringHolds (const SimpleRingBuffer& rb, int ringChannel, const juce::AudioBuffer<float>& source, int sourceChannel)
{
    // Counts from index 0 of the ring, so the ring must be new or cleared before the block is
    // written, and at least as long as the source.
    for (int i = 0; i < source.getNumSamples(); ++i)
        if (rb.getWriteBuffer().getSample (ringChannel, i) != source.getSample (sourceChannel, i))
            return false;

    return true;
}

// A sine of the frequency over n samples at the rate.
std::vector<float> sine (double hz, int n, float gain = 1.0f)
{
    std::vector<float> v ((size_t) n);

    for (int i = 0; i < n; ++i)
        v[(size_t) i] = gain * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate);

    return v;
}

// A spectrum object bound to a ring of its own.
struct SpectrumRig
{
    SpectrumRig() : rb (ringFor (analyse::Helpers::FFT::PropertyIndex))
    {
        // A plain pointer to the object the ring holds: it stays valid while the ring lives and
        // keeps that object.
        fft = dynamic_cast<analyse::Helpers::FFT*> (rb->getPropertyObject().get());
        rb->setSamplerate (rate);
    }

    // The transform of the samples (as many as the ring holds), as the ring
    // applies it to its read buffer.
    std::vector<float> transform (const std::vector<float>& samples)
    {
        juce::AudioSampleBuffer b (1, (int) samples.size());
        juce::FloatVectorOperations::copy (b.getWritePointer (0), samples.data(), b.getNumSamples());
        // Works in place and keeps its smoothing state in the object, so consecutive calls on one
        // rig build on each other.
        fft->transformReadBuffer (b);
        // The result can be shorter than the input: with an overlap of 0.5 the buffer has 12288
        // samples, but the spectrum has 8192 values.
        const auto n = fft->getSpectrum().getNumSamples();
        return std::vector<float> (b.getReadPointer (0), b.getReadPointer (0) + n);
    }

    SimpleRingBuffer::Ptr rb;
    analyse::Helpers::FFT* fft = nullptr;
};

int largestIndex (const std::vector<float>& v)
{
    // For equal largest values this is the first index, and for an empty vector it is 0.
    return (int) (std::max_element (v.begin(), v.end()) - v.begin());
}

} // namespace

//==============================================================================
TEST (RingBufferRegistry, EachClassIndexGivesItsObjectAndSizeRules)
{
    struct Case
    {
        int classIndex;
        int askedChannels, askedLength; // 0, 0: the size the object gives a new ring
        int channels, length;
    };

    // Class 1000 keeps one channel; 5000 goes up to 8192 and 200000 down to 131072, both powers of
    // two. Class 3003 forces two channels and limits the length to 512 to 32768, keeping 5000 as
    // it is. Class 3002 takes up to two channels and lengths from 128 to 65536, keeping 1000.
    // Class 3001 keeps one channel whatever is asked.
    for (const auto& c : { Case { 1000, 0, 0, 1, 4096 }, Case { 1000, 2, 5000, 1, 8192 }, Case { 1000, 1, 200000, 1, 131072 },
                           Case { 3003, 1, 512, 2, 512 }, Case { 3003, 1, 5000, 2, 5000 }, Case { 3003, 2, 32768, 2, 32768 },
                           Case { 3003, 2, 100, 2, 512 }, Case { 3003, 2, 40000, 2, 32768 },
                           Case { 3002, 0, 0, 1, 8192 }, Case { 3002, 2, 100, 2, 128 }, Case { 3002, 3, 70000, 2, 65536 },
                           Case { 3002, 1, 1000, 1, 1000 },
                           Case { 3001, 0, 0, 1, 8192 }, Case { 3001, 2, 8192, 1, 8192 } })
    {
        SCOPED_TRACE (juce::String (c.classIndex) + " " + juce::String (c.askedChannels) + "x" + juce::String (c.askedLength));
        auto rb = ringFor (c.classIndex);
        ASSERT_NE (rb->getPropertyObject(), nullptr);
        EXPECT_EQ (rb->getPropertyObject()->getClassIndex(), c.classIndex);

        if (c.askedLength > 0)
            rb->setRingBufferSize (c.askedChannels, c.askedLength);

        EXPECT_EQ (channelsOf (*rb), c.channels);
        EXPECT_EQ (lengthOf (*rb), c.length);
    }

    // Unknown indexes: no object, and the buffer takes a plain one bound to
    // its writer.
    for (const auto index : { 4, 2500, 0 - 1 })
    {
        EXPECT_EQ (SimpleRingBuffer::createPropertyObject (index, nullptr), nullptr) << index;

        // Declared before the ring, so the writer is destroyed after the ring that was given its
        // address.
        vantor::OscillatorDisplayProvider writer;
        auto rb = ringFor (index, &writer);
        ASSERT_NE (rb->getPropertyObject(), nullptr);
        EXPECT_EQ (rb->getPropertyObject()->getClassIndex(), 0);
        EXPECT_EQ (rb->getPropertyObject()->getWriter(), &writer);
    }
}

// Three routes to class 9000 are compared: a ring with a provider as its writer, an object created
// without a writer, and a ring whose provider has named the class but which has not been
// refreshed.
TEST (RingBufferRegistry, TheOscillatorsClassBindsTheWritersDisplayAndTheNodeGoesThroughTheRegistry)
{
    vantor::OscillatorDisplayProvider writer;
    auto rb = ringFor (9000, &writer);
    ASSERT_EQ (rb->getPropertyObject()->getClassIndex(), 9000);
    EXPECT_EQ (channelsOf (*rb), 1);
    EXPECT_EQ (lengthOf (*rb), 256);

    // Bound: the transform draws the writer's sine (a quarter cycle in at
    // sample 64); unbound (no oscillator as writer): nothing.
    juce::AudioSampleBuffer shown (1, 256);
    // New sample memory is undefined, so it is cleared to know that the sine comes from the
    // transform.
    shown.clear();
    rb->getPropertyObject()->transformReadBuffer (shown);
    EXPECT_NEAR (shown.getSample (0, 64), 1.0f, 1e-4f);

    auto unbound = SimpleRingBuffer::createPropertyObject (9000, nullptr);
    // Cleared again because the bound transform left its sine here, and the unbound one writes
    // nothing over it.
    shown.clear();
    unbound->transformReadBuffer (shown);
    EXPECT_EQ (shown.getMagnitude (0, 256), 0.0f);

    // The provider only names the class; the binding's refresh installs it.
    SimpleRingBuffer::Ptr plain (new SimpleRingBuffer());
    writer.initialiseRingBuffer (plain.get());
    EXPECT_EQ (plain->getPropertyIndex(), 9000);
    EXPECT_EQ (plain->getPropertyObject()->getClassIndex(), 0);
}

//==============================================================================
TEST (SpectrumProperties, OverlapAndBufferLengthSizeTheRingInWholeFrames)
{
    SpectrumRig r;
    EXPECT_EQ (lengthOf (*r.rb), 8192);

    r.rb->setProperty ("Overlap", 1.0);
    // The overlap is limited to 7/8: at 1.0 the step from one frame to the next would be zero.
    EXPECT_EQ ((float) r.rb->getProperty ("Overlap"), 0.875f);
    r.rb->setProperty ("BufferLength", 8192);
    // A frame of 8192 at an overlap of 0.875 steps by 1024. The ring holds one whole frame and
    // seven steps: 8192 + 7 * 1024 = 15360. The property still reports the frame length and not
    // the ring's.
    EXPECT_EQ (lengthOf (*r.rb), 15360);
    EXPECT_EQ (channelsOf (*r.rb), 1);
    EXPECT_EQ ((int) r.rb->getProperty ("BufferLength"), 8192);

    // Without overlap the ring is exactly one frame long, so the cases below can expect the same
    // number from the ring and from the property.
    r.rb->setProperty ("Overlap", 0.0);

    struct Case { int asked, length; };

    // Lengths go to the nearest power of two from 1024 to 32768: 6000 is 1904 away from 4096 but
    // 2192 from 8192, so it goes down, while 7000 goes up. 0 gives the largest length, not the
    // smallest.
    for (const auto& c : { Case { 100, 1024 }, Case { 5000, 4096 }, Case { 6000, 4096 }, Case { 7000, 8192 },
                           Case { 8192, 8192 }, Case { 100000, 32768 }, Case { 0, 32768 } })
    {
        r.rb->setProperty ("BufferLength", c.asked);
        EXPECT_EQ (lengthOf (*r.rb), c.length) << c.asked;
        EXPECT_EQ ((int) r.rb->getProperty ("BufferLength"), c.length) << c.asked;
    }

    // A ring that someone else resizes keeps whole frames of one channel.
    r.rb->setRingBufferSize (2, 5000);
    // 5000 becomes 4096 and the second channel is dropped: the object's rules also apply to a size
    // set on the ring directly.
    EXPECT_EQ (channelsOf (*r.rb), 1);
    EXPECT_EQ (lengthOf (*r.rb), 4096);
}

TEST (SpectrumProperties, SettingsAreLimitedAndAnUnlistedWindowKeepsTheWindow)
{
    SpectrumRig r;
    auto& fft = *r.fft;

    EXPECT_EQ (fft.getProperty ("WindowType").toString(), "Blackman Harris");
    fft.setProperty ("WindowType", "Hann");
    EXPECT_EQ (fft.getWindowType(), 3);
    fft.setProperty ("WindowType", "Gaussian");
    EXPECT_EQ (fft.getWindowType(), 3);
    EXPECT_EQ (fft.getProperty ("WindowType").toString(), "Hann");
    // The qualified call reads the base's stored text, while the object's own getProperty answers
    // with the name of the window in use. The two differ after an unlisted name.
    EXPECT_EQ (fft.PropertyObject::getProperty ("WindowType").toString(), "Gaussian") << "the text is stored";

    struct Case { const char* id; double value, stored; };

    // The pairs show the limits: YGamma from 0.1 to 32, Decay from 0 to 0.99999 and Overlap from 0
    // up. Decay stays below 1 because a held peak is multiplied by it per frame and would
    // otherwise not fall.
    for (const auto& c : { Case { "YGamma", 0.0, 0.1 }, Case { "YGamma", 40.0, 32.0 }, Case { "YGamma", 2.0, 2.0 },
                           Case { "Decay", 1.0, 0.99999 }, Case { "Decay", -1.0, 0.0 }, Case { "Overlap", -3.0, 0.0 },
                           Case { "Overlap", 0.5, 0.5 } })
    {
        fft.setProperty (c.id, c.value);
        EXPECT_FLOAT_EQ ((float) fft.getProperty (c.id), (float) c.stored) << c.id << " " << c.value;
    }

    // The upper end lies below the lower one here. It is raised to -60, so the range may become
    // empty but does not run backwards.
    fft.setProperty ("DecibelRange", juce::Array<juce::var> { -60.0, -80.0 });
    const auto range = fft.getProperty ("DecibelRange");
    ASSERT_EQ (range.size(), 2);
    EXPECT_EQ ((float) range[0], -60.0f);
    EXPECT_EQ ((float) range[1], -60.0f);

    // Not a pair: nothing changes.
    fft.setProperty ("DecibelRange", 5.0);
    EXPECT_EQ ((float) fft.getProperty ("DecibelRange")[1], -60.0f);

    // The list of every property, in order.
    const juce::StringArray expected { "BufferLength", "WindowType", "Overlap", "DecibelRange", "UsePeakDecay",
                                       "UseDecibelScale", "YGamma", "Decay", "UseLogarithmicFreqAxis" };
    juce::StringArray listed;

    for (const auto& id : analyse::Helpers::FFT().getPropertyList())
        listed.add (id.toString());

    // String arrays are compared in order, so a moved or added property fails as well as a missing
    // one.
    EXPECT_EQ (listed, expected);
}

TEST (SpectrumTransform, ASinePeaksAtItsBinAndTheSmoothingFollowsDecayAndPeakDecay)
{
    // 1 kHz at 44.1 kHz, 8192 points: bin 185.76, so 186 (index 185, the DC
    // bin is dropped) or its neighbour.
    {
        SpectrumRig r;
        r.fft->setProperty ("Decay", 0.0);
        const auto s = r.transform (sine (1000.0, 8192));
        ASSERT_EQ ((int) s.size(), 8192);
        const auto peak = largestIndex (s);
        EXPECT_TRUE (peak == 184 || peak == 185) << peak;
        // With the DC bin dropped, index i holds bin i + 1. Index 4095 is therefore bin 4096,
        // which is n/2, the first of the empty ones.
        EXPECT_EQ (s[4095], 0.0f) << "bins from n/2 on stay empty";
    }

    // Decay 0, no overlap, no peak decay: only the newest frame shows.
    {
        // One rig sees a 3 kHz frame first and the other does not. If their results for the same 1
        // kHz frame agree at every index, nothing of the earlier frame is left.
        SpectrumRig r, fresh;
        r.fft->setProperty ("Decay", 0.0);
        fresh.fft->setProperty ("Decay", 0.0);
        r.transform (sine (3000.0, 8192));
        const auto s = r.transform (sine (1000.0, 8192, 0.5f));
        const auto expected = fresh.transform (sine (1000.0, 8192, 0.5f));

        for (size_t i = 0; i < s.size(); ++i)
            ASSERT_FLOAT_EQ (s[i], expected[i]) << i;
    }

    // Peak decay: a peak is held and falls by the decay factor per frame.
    {
        SpectrumRig r;
        r.fft->setProperty ("UsePeakDecay", true);
        r.fft->setProperty ("Decay", 0.5);
        const auto first = r.transform (sine (1000.0, 8192));
        const auto peak = largestIndex (first);
        // A peak of zero would meet the halving checks below without showing anything, so it is
        // ruled out first.
        ASSERT_GT (first[(size_t) peak], 0.0f);

        const std::vector<float> silence (8192, 0.0f);
        // The silent frame has nothing above the held value, so the peak p falls to 0.5 p, and
        // after the next silent frame to 0.25 p.
        const auto second = r.transform (silence);
        EXPECT_FLOAT_EQ (second[(size_t) peak], first[(size_t) peak] * 0.5f);
        const auto third = r.transform (silence);
        EXPECT_FLOAT_EQ (third[(size_t) peak], first[(size_t) peak] * 0.25f);
    }

    // With overlap the frames of the read buffer all count: a frame of a
    // sine after silence shows, with decay 0.
    {
        SpectrumRig r;
        r.fft->setProperty ("Decay", 0.0);
        r.fft->setProperty ("Overlap", 0.5);
        // One frame of 8192 and one step of 4096. The lengths below are written out, so the test
        // stops here if the ring has another size.
        ASSERT_EQ (lengthOf (*r.rb), 12288);
        auto samples = sine (1000.0, 12288);
        // The frames start at 0 and 4096: the first is half silent, the second holds nothing but
        // the sine. The result has the length of one frame, not of the buffer.
        std::fill (samples.begin(), samples.begin() + 4096, 0.0f);
        const auto s = r.transform (samples);
        ASSERT_EQ ((int) s.size(), 8192);
        const auto peak = largestIndex (s);
        EXPECT_TRUE (peak == 184 || peak == 185) << peak;
    }
}

// Areas no path can be drawn in: under a pixel, or with a coordinate or a
// size that is not finite (an infinite width made an integer step of it).
static std::vector<juce::Rectangle<float>> nonDrawableAreas()
{
    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // In the last area both numbers are finite, but the right edge, 3e38 + 3e38, is beyond the
    // largest float of about 3.4e38 and becomes infinite. Checking x and width on their own would
    // miss it.
    return { { 0.0f, 0.0f, 0.5f, 100.0f }, { 0.0f, 0.0f, 200.0f, 0.5f }, { 0.0f, 0.0f, inf, 100.0f },
             { 0.0f, 0.0f, 200.0f, inf }, { inf, 0.0f, 200.0f, 100.0f }, { 0.0f, -inf, 200.0f, 100.0f },
             { nan, 0.0f, 200.0f, 100.0f }, { 0.0f, 0.0f, nan, 100.0f }, { 1e38f * 3.0f, 0.0f, 3e38f, 100.0f } };
}

TEST (SpectrumTransform, ThePathIsClosedFromTheBottomLeftAndStaysInTheArea)
{
    SpectrumRig r;
    // The read buffer as a display gets it: the ring's content, transformed.
    const auto samples = sine (1000.0, 8192, 0.8f);
    const float* channels[] = { samples.data() };
    // The steps have to run in this order: write the samples, read them into the read buffer,
    // transform that buffer in place, and then build the path from it.
    ASSERT_TRUE (r.rb->write (channels, 1, 8192));
    r.rb->read (r.rb->getReadBuffer());
    r.fft->transformReadBuffer (r.rb->getReadBuffer());

    const juce::Rectangle<float> area (10.0f, 20.0f, 300.0f, 100.0f);
    const auto path = r.fft->createPath ({}, {}, area, 0.0);
    ASSERT_FALSE (path.isEmpty());

    juce::Path::Iterator it (path);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.elementType, juce::Path::Iterator::startNewSubPath);
    EXPECT_FLOAT_EQ (it.x1, area.getX());
    EXPECT_FLOAT_EQ (it.y1, area.getBottom());

    auto closed = false, reachesUp = false;

    while (it.next())
    {
        // Checked before the closing is noted, so the closePath element itself passes and anything
        // following it fails.
        EXPECT_EQ (closed, false) << "nothing after the closing";

        if (it.elementType == juce::Path::Iterator::closePath)
        {
            closed = true;
            continue;
        }

        // A cubic element ends at its third point; the first two are control points, which may lie
        // off the curve and are not checked. A line has its end in the first point.
        const auto lastX = it.elementType == juce::Path::Iterator::cubicTo ? it.x3 : it.x1;
        const auto lastY = it.elementType == juce::Path::Iterator::cubicTo ? it.y3 : it.y1;
        EXPECT_LE (lastX, area.getRight() + 0.001f);
        EXPECT_GE (lastX, area.getX());
        // y grows downwards, so a value below the centre, 70 for this area from 20 to 120, lies in
        // the upper half.
        reachesUp = reachesUp || lastY < area.getCentreY();
    }

    EXPECT_TRUE (closed);
    EXPECT_TRUE (reachesUp) << "the sine's peak shows";

    // An area under a pixel, or one that is not finite: no spectrum.
    for (const auto& tiny : nonDrawableAreas())
        EXPECT_TRUE (r.fft->createPath ({}, {}, tiny, 0.0).isEmpty()) << tiny.toString();
}

//==============================================================================
TEST (OscilloscopeProperties, ThePathFollowsTheChannelsAndAnAreaUnderAPixelIsEmpty)
{
    auto rb = ringFor (analyse::Helpers::Oscilloscope::PropertyIndex);
    rb->setRingBufferSize (2, 1024);
    const auto left = sine (441.0, 1024, 0.5f), right = sine (882.0, 1024, 0.25f);
    const float* channels[] = { left.data(), right.data() };
    ASSERT_TRUE (rb->write (channels, 2, 1024));
    rb->read (rb->getReadBuffer());
    auto po = rb->getPropertyObject();

    // The path is inset by 2 pixels on both sides, so a width of 3.9 leaves nothing: 3.9 - 4 is
    // negative. These widths are tried apart from the list below, whose finite areas are under one
    // pixel.
    for (const auto width : { 0.0f, 1.0f, 3.9f })
        EXPECT_TRUE (po->createPath ({}, {}, { 0.0f, 0.0f, width, 100.0f }, 0.0).isEmpty()) << width;

    for (const auto& area : nonDrawableAreas())
        EXPECT_TRUE (po->createPath ({}, {}, area, 0.0).isEmpty()) << area.toString();

    EXPECT_TRUE (po->createPath ({}, {}, { 0.0f, 0.0f, 200.0f, 1.0f }, 0.0).isEmpty());

    // Two channels: the upper half and the lower half, inset by 2 px.
    const juce::Rectangle<float> area (0.0f, 0.0f, 200.0f, 100.0f);
    const auto path = po->createPath ({}, {}, area, 0.0);
    ASSERT_FALSE (path.isEmpty());
    const auto bounds = path.getBounds();
    EXPECT_NEAR (bounds.getX(), 2.0f, 0.01f);
    // 200 less the inset of 2 gives 198. Both horizontal edges are checked closely, the vertical
    // ones as limits, since the height depends on the signal.
    EXPECT_NEAR (bounds.getRight(), 198.0f, 0.01f);
    EXPECT_GE (bounds.getY(), 2.0f);
    EXPECT_LE (bounds.getBottom(), 99.01f);

    // One channel over the whole area.
    rb->setRingBufferSize (1, 1024);
    rb->write (channels, 1, 1024);
    rb->read (rb->getReadBuffer());
    const auto one = po->createPath ({}, {}, area, 0.0).getBounds();
    // A sine of gain 0.5 would fill half of the height at a fixed scale of -1 to 1. More than 90
    // of 100 pixels means that the curve is scaled up.
    EXPECT_GT (one.getHeight(), 90.0f);
}

//==============================================================================
TEST (AnalyserNodes, TheTypesHaveTheirDescriptionsFlagsAndOnlyOneVoiceBuild)
{
    // Declared first, so the registry outlives the networks and factories made in this test.
    const NodeTypeRegistry::Holder registry;

    struct Case { const char* id; const char* description; bool events; int classIndex; };

    for (const auto polyphonic : { false, true })
    {
        AnalyserNetwork net ({}, polyphonic);
        analyse::Factory library (net.network.get());

        for (const auto& c : { Case { "fft", "A FFT analyser", false, 3001 },
                               Case { "oscilloscope", "an oscilloscope with optional MIDI input sync", true, 3002 },
                               Case { "goniometer", "A goniometer (stereo correlation display).", false, 3003 } })
        {
            SCOPED_TRACE (juce::String (c.id) + (polyphonic ? " poly" : " mono"));
            // The polyphonic flag is passed on, yet the node has to come out as the one-voice
            // build in both rounds, as the two checks on isPolyphonic show.
            NodeBase::Ptr n (library.createNode (node (c.id, juce::String ("analyse.") + c.id), polyphonic));
            auto* in = dynamic_cast<InterpretedNode*> (n.get());
            ASSERT_NE (in, nullptr);
            auto& o = in->getOpaqueNode();
            EXPECT_EQ (o.description, c.description);
            EXPECT_FALSE (o.isPolyphonic());
            EXPECT_FALSE (n->isPolyphonic());
            EXPECT_EQ (o.processesEvents, c.events);
            EXPECT_EQ (o.getNumParameters(), 0);
            EXPECT_GT (in->getEditorDataOffset(), 0) << "the editor gets the data slot";

            // The embedded ring has the node's class.
            auto* slot = static_cast<display*> (static_cast<void*> (static_cast<char*> (o.getObjectPtr()) + in->getEditorDataOffset()));
            auto* rb = dynamic_cast<SimpleRingBuffer*> (slot->getCurrentData());
            ASSERT_NE (rb, nullptr);
            EXPECT_EQ (rb->getPropertyObject()->getClassIndex(), c.classIndex);
        }

        NodeBase::Ptr specs (library.createNode (node ("s", "analyse.specs"), polyphonic));
        EXPECT_NE (dynamic_cast<analyse::SpecNode*> (specs.get()), nullptr);
        EXPECT_TRUE (NodeTypeRegistry::hasProperty ("specs", "UncompileableNode"));
    }

    // A null network is enough here, because only the item lists are read and no node is created.
    analyse::Factory library (nullptr);
    const auto ids = [] (const NodeFactory::ItemList& list)
    {
        juce::StringArray s;

        for (const auto& item : list)
            s.add (item.id.toString());

        return s;
    };

    EXPECT_EQ (ids (library.monoNodes), juce::StringArray ({ "fft", "oscilloscope", "goniometer", "specs" }));
    // The polyphonic list holds the specs node alone, although the loop above got the other three
    // from a polyphonic network too.
    EXPECT_EQ (ids (library.polyNodes), juce::StringArray ({ "specs" }));
}

TEST (AnalyserNodes, TheAudioPassesUnchangedAndEachNodeRecordsItsChannels)
{
    AnalyserNetwork net ({ node ("fft", "analyse.fft"), node ("osc", "analyse.oscilloscope"),
                           node ("gon", "analyse.goniometer"), node ("specs", "analyse.specs") });

    // Before preparation the rings take their objects' sizes; nothing is
    // read past a block of any channel count.
    for (const auto numChannels : { 2, 1 })
    {
        SCOPED_TRACE (numChannels);
        // The same network is prepared again with one channel in the second round, so the rings
        // have to follow a change and not just the first preparation.
        net.prepare (rate, 512, numChannels);

        auto& fft = net.ring<FftNode> ("fft");
        auto& osc = net.ring<ScopeNode> ("osc");
        auto& gon = net.ring<GonioNode> ("gon");
        EXPECT_EQ (channelsOf (fft), 1);
        EXPECT_EQ (channelsOf (osc), numChannels);
        EXPECT_EQ (channelsOf (gon), 2);

        for (auto* rb : { &fft, &osc, &gon })
        {
            EXPECT_EQ (rb->getSamplerate(), rate);
            // Sets the write position back to 0, which the comparisons from index 0 and the
            // expected write index of 512 rely on.
            rb->clear();
        }

        NoiseBlock block (numChannels, 512);
        net->process (block.data);
        EXPECT_TRUE (block.unchanged());

        EXPECT_TRUE (ringHolds (fft, 0, block.original, 0));
        EXPECT_EQ (fft.getWriteIndex(), 512);
        EXPECT_TRUE (ringHolds (osc, 0, block.original, 0));
        EXPECT_TRUE (ringHolds (gon, 0, block.original, 0));
        // With two inputs this compares the right side with channel 1, with one input it compares
        // it with channel 0 again.
        EXPECT_TRUE (ringHolds (gon, 1, block.original, numChannels - 1)) << "one channel shows on both sides";

        // After a mono preparation the oscilloscope's ring has one channel, so there is no channel
        // 1 to read.
        if (numChannels == 2)
        {
            EXPECT_TRUE (ringHolds (osc, 1, block.original, 1));
        }

        // Reset clears the rings.
        net->reset();
        EXPECT_EQ (fft.getWriteIndex(), 0);
        // The range is the 512 samples written by the block, so it shows that the content is
        // cleared as well as the position.
        EXPECT_EQ (fft.getWriteBuffer().getMagnitude (0, 0, 512), 0.0f);
    }
}

// A frame container hands its children single frames instead of blocks. The three analysers must
// let those through unchanged and leave their rings alone.
TEST (AnalyserNodes, InsideAFrameContainerNothingIsRecorded)
{
    AnalyserNetwork net ({ node ("frame", "container.framex_block",
                                 { node ("fft", "analyse.fft"), node ("osc", "analyse.oscilloscope"), node ("gon", "analyse.goniometer") }) });
    net.prepare (rate, 256, 2);

    NoiseBlock block (2, 256);
    net->process (block.data);
    EXPECT_TRUE (block.unchanged());

    for (auto* rb : { &net.ring<FftNode> ("fft"), &net.ring<ScopeNode> ("osc"), &net.ring<GonioNode> ("gon") })
    {
        EXPECT_EQ (rb->getWriteIndex(), 0);
        // The write index alone would also be 0 after a full turn of the ring, so the available
        // count is checked as well.
        EXPECT_EQ (rb->getNumAvailable(), 0);
    }
}

TEST (AnalyserNodes, ANoteOnSetsOneOscilloscopePeriodAndOtherEventsLeaveIt)
{
    struct Case { double sampleRate, period; };

    // Note 69 is 440 Hz, so the period in samples is 44100 / 440 = 100.227 or 48000 / 440 =
    // 109.091. The visible length is that period rounded, 100 or 109.
    for (const auto& c : { Case { 44100.0, 100.227 }, Case { 48000.0, 109.091 } })
    {
        AnalyserNetwork net ({ node ("osc", "analyse.oscilloscope"), node ("fft", "analyse.fft") });
        net.prepare (c.sampleRate, 512, 2);
        auto& osc = net.ring<ScopeNode> ("osc");
        // -1 means that no period has been set yet; the spectrum's ring keeps this value below.
        EXPECT_EQ (osc.getWritePeriod(), -1.0);

        vantor::VantorEvent on (vantor::VantorEvent::Type::NoteOn, 69, 100, 1);
        net["osc"]->handleEvent (on);
        EXPECT_NEAR (osc.getWritePeriod(), c.period, 0.001);
        EXPECT_EQ (osc.getVisibleLength(), juce::roundToInt (c.period));

        // The note-off has another note number on purpose: if it were handled like a note-on, the
        // period would change to that of note 72, about 84 samples at 44100.
        vantor::VantorEvent off (vantor::VantorEvent::Type::NoteOff, 72, 0, 1);
        net["osc"]->handleEvent (off);
        EXPECT_NEAR (osc.getWritePeriod(), c.period, 0.001);

        // The spectrum ignores events.
        net["fft"]->handleEvent (on);
        EXPECT_EQ (net.ring<FftNode> ("fft").getWritePeriod(), -1.0);
    }
}

TEST (AnalyserNodes, ABoundBufferGetsTheNodesClassAndThePreparedSpecsAtOnce)
{
    AnalyserNetwork net ({ node ("gon", "analyse.goniometer"), node ("osc", "analyse.oscilloscope") });
    // Preparation comes before the binding, so the external buffer can get its rate and channel
    // count from nothing but the specs the node has kept.
    net.prepare (48000.0, 512, 1);

    for (const auto& id : { "gon", "osc" })
    {
        SCOPED_TRACE (id);
        SimpleRingBuffer::Ptr external (new SimpleRingBuffer());
        // The buffer starts with an object of another class, so the binding has to replace it and
        // not merely fill an empty place.
        external->setPropertyObject (new vantor::ModPlotterPropertyObject());
        ASSERT_EQ (external->getPropertyObject()->getClassIndex(), 1000);

        const auto isGonio = juce::String (id) == "gon";
        // The two node types differ, so both are cast to their common base to let the conditional
        // give one reference.
        data::base& object = isGonio ? static_cast<data::base&> (net.object<GonioNode> (id))
                                     : static_cast<data::base&> (net.object<ScopeNode> (id));
        object.setExternalData (ostrin::ExternalData (external.get()), 0);

        EXPECT_EQ (external->getPropertyObject()->getClassIndex(), isGonio ? 3003 : 3002);
        EXPECT_EQ (external->getSamplerate(), 48000.0);
        // The network is mono: the goniometer still makes two channels, the oscilloscope follows
        // with one.
        EXPECT_EQ (channelsOf (*external), isGonio ? 2 : 1);
        EXPECT_EQ (external->getCurrentWriter(), dynamic_cast<SimpleRingBuffer::WriterBase*> (&object));

        // The network's blocks now reach it.
        NoiseBlock block (1, 512);
        net->process (block.data);
        EXPECT_TRUE (ringHolds (*external, 0, block.original, 0));

        // Unbinds before the local reference to the buffer ends, so the node is not left pointing
        // at it in the next round.
        object.setExternalData ({}, 0);
    }
}

//==============================================================================
TEST (SpecsNode, ItKeepsTheSpecsTheExtremesOfEachChannelAndTheMidiState)
{
    AnalyserNetwork net ({ node ("specs", "analyse.specs") });
    net.prepare (rate, 256, 2);
    auto* specs = net.as<analyse::SpecNode> ("specs");
    ASSERT_NE (specs, nullptr);
    EXPECT_EQ (specs->getSpecs().sampleRate, rate);
    EXPECT_EQ (specs->getSpecs().blockSize, 256);
    EXPECT_EQ (specs->getSpecs().numChannels, 2);
    EXPECT_EQ (specs->getPositionInCanvas ({ 5, 7 }), juce::Rectangle<int> (5, 7, 256, 150));

    // Channel 0 from -0.8 to 0.5, channel 1 from -0.5 to 0.5 (equal
    // magnitudes: the maximum).
    juce::AudioBuffer<float> b (2, 256);

    for (int i = 0; i < 256; ++i)
    {
        // The ramp ends at -0.8 + 1.3 = 0.5. The larger magnitude is at the negative end, so the
        // value kept has to be -0.8 with its sign.
        b.setSample (0, i, -0.8f + 1.3f * (float) i / 255.0f);
        b.setSample (1, i, i % 2 == 0 ? -0.5f : 0.5f);
    }

    ProcessData d;
    d.channels = const_cast<float**> (b.getArrayOfWritePointers());
    d.numChannels = 2;
    d.numSamples = 256;
    net->process (d);
    EXPECT_FLOAT_EQ (specs->getLastValue (0), -0.8f);
    EXPECT_FLOAT_EQ (specs->getLastValue (1), 0.5f);
    EXPECT_GT (specs->getLastProcessTime(), 0u);

    // Both values are smaller in magnitude than those of the block, so finding them afterwards
    // shows that a frame replaces the last value and does not hold a peak.
    std::array<float, 2> frame { 0.25f, -0.125f };
    FrameData f;
    f.data = frame.data();
    f.numChannels = 2;
    specs->processFrame (f);
    EXPECT_EQ (specs->getLastValue (0), 0.25f);
    EXPECT_EQ (specs->getLastValue (1), -0.125f);

    specs->reset();

    // Goes through all channels the node can hold, not just the two used, so no old value may
    // remain in any of them.
    for (int c = 0; c < analyse::SpecNode::MaxChannels; ++c)
        EXPECT_EQ (specs->getLastValue (c), 0.0f) << c;

    // Events reach it only inside a MIDI chain without a "no_midi" between.
    EXPECT_FALSE (specs->isMidiProcessed());

    // The inner node lies within the MIDI chain as well, but the no_midi container between them
    // cuts it off. The nearer container decides.
    AnalyserNetwork midi ({ node ("m", "container.midichain", { node ("specs", "analyse.specs"),
                                                                node ("nm", "container.no_midi", { node ("inner", "analyse.specs") }) }) });
    midi.prepare (rate, 256, 2);
    EXPECT_TRUE (midi.as<analyse::SpecNode> ("specs")->isMidiProcessed());
    EXPECT_FALSE (midi.as<analyse::SpecNode> ("inner")->isMidiProcessed());
    // Missing MIDI is just a state the node reports: it must not show up in the network's error
    // list.
    EXPECT_TRUE (midi->getErrorList().getErrorsFor (midi["inner"]).isEmpty()) << "no node error";
}

} // namespace nodalis::test

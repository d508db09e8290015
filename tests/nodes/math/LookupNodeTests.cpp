// The transfer-function nodes of the "math" library: "map" (a clipped
// linear range map) and the lookups "table" and "pack" over their data
// slot's table or slider pack, the objects the library builds.

#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/math/LookupNodes.h"
#include "tests/nodes/generators/GeneratorTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

using namespace nodalis;
using namespace nodalis::test;

namespace
{
using Table = wrap::data<math::complex_data_lut<512>, data::dynamic::table>;
using Pack = wrap::data<math::complex_data_lut<0>, data::dynamic::sliderpack>;

// The block result and the frame results of the same inputs.
template <typename Node>
std::pair<std::vector<float>, std::vector<float>> run (Node& n, const std::vector<float>& in)
{
    SignalBlock b (1, (int) in.size());

    for (size_t i = 0; i < in.size(); ++i)
        b[0][(int) i] = in[i];

    n.process (b.data);
    std::vector<float> block (b[0], b[0] + in.size()), frames;

    // The frames read from "in", since the block's samples are results by now. One node serves
    // both passes, so comparing the two lists takes it that the first pass leaves nothing behind
    // that alters the second.
    for (auto x : in)
    {
        std::array<float, 1> f { x };
        n.processFrame (f);
        frames.push_back (f[0]);
    }

    return { block, frames };
}

// Declared first in a test, so it is destroyed last, after the networks and nodes that were built
// while it was held.
struct Registry
{
    NodeTypeRegistry::Holder holder;
};
} // namespace

//==============================================================================
TEST (MathLookupNodes, TheLibraryBuildsThemAsOneVoiceNodesWithTheirSlots)
{
    Registry registry;
    LibraryNetwork net (true);

    struct Row { const char* id; const char* description; int numParameters; bool slot; };
    const Row rows[] = {
        { "map", "A math operator that maps a signal from one range to another", 4, false },
        { "table", "Processes the signal with the table as LUT function", 0, true },
        { "pack", "Processes the signal with the slider pack as LUT function", 0, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto n = net.create<math::Factory> (juce::String ("math.") + row.id);
        ASSERT_NE (n, nullptr) << "a polyphonic network falls back to the 1-voice build";
        auto& o = opaqueNodeOf (n.get());
        EXPECT_FALSE (o.isPolyphonic());
        EXPECT_EQ (o.description, juce::String (row.description));
        EXPECT_EQ (n->getNumParameters(), row.numParameters);
        EXPECT_EQ (n->getValueTree().getChildWithName ("ComplexData").isValid(), row.slot);
    }

    auto map = net.create<math::Factory> ("math.map");
    const char* names[] = { "InputStart", "InputEnd", "OutputStart", "OutputEnd" };
    const float defaults[] = { 0, 1, 0, 1 };

    for (int i = 0; i < 4; ++i)
    {
        auto* d = findDeclaration (opaqueNodeOf (map.get()), names[i]);
        ASSERT_NE (d, nullptr);
        EXPECT_EQ (d->index, i);
        EXPECT_EQ (d->defaultValue, defaults[i]);
        EXPECT_EQ (d->min, 0.0f);
        EXPECT_EQ (d->max, 1.0f);
    }
}

//==============================================================================
TEST (MathLookupNodes, MapMapsAndClipsBlocksAndFramesAlike)
{
    struct Case
    {
        const char* what;
        float inStart, inEnd, outStart, outEnd;
        std::vector<std::pair<float, float>> samples; // input, expected
    };

    // In the first case 0.4 gives (0.4 - 0.2) / (0.6 - 0.2) = 0.5, while 0.1 and 0.9 end at the
    // nearer output limit. Equal input limits leave no width to divide by, and the output start
    // comes out. In the reversed case 1.25 gives 0.2 - 0.25 x 0.4 = 0.1, and 3 is held at one full
    // step: 0.2 - 0.4 = -0.2.
    const Case cases[] = {
        { "0.2 ... 0.6 to 0 ... 1", 0.2f, 0.6f, 0.0f, 1.0f, { { 0.4f, 0.5f }, { 0.1f, 0.0f }, { 0.9f, 1.0f }, { 0.2f, 0.0f } } },
        { "inverted output", 0.0f, 1.0f, 1.0f, 0.0f, { { 0.25f, 0.75f }, { -1.0f, 1.0f }, { 2.0f, 0.0f } } },
        { "empty input range", 0.5f, 0.5f, 0.3f, 0.9f, { { 0.0f, 0.3f }, { 0.5f, 0.3f }, { 1.0f, 0.3f } } },
        // Reversed: up to 1 the output start, above it start - min (s - 1, 1) x (end - start).
        { "reversed input", 1.0f, 0.0f, 0.2f, 0.6f,
          { { 0.0f, 0.2f }, { 0.7f, 0.2f }, { 1.0f, 0.2f }, { 1.25f, 0.2f - 0.25f * 0.4f }, { 3.0f, 0.2f - 0.4f } } },
        { "0 ... 1 to 0 ... 0.5 rectifies", 0.0f, 1.0f, 0.0f, 0.5f, { { -0.7f, 0.0f }, { 0.8f, 0.4f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        math::map m;
        m.setInputStart (c.inStart);
        m.setInputEnd (c.inEnd);
        m.setOutputStart (c.outStart);
        m.setOutputEnd (c.outEnd);

        std::vector<float> in;

        for (auto& s : c.samples)
            in.push_back (s.first);

        const auto [block, frames] = run (m, in);

        for (size_t i = 0; i < in.size(); ++i)
        {
            EXPECT_NEAR (block[i], c.samples[i].second, 1.0e-6f) << "input " << in[i];
            EXPECT_EQ (block[i], frames[i]) << "input " << in[i];
        }
    }

    // Values that are no numbers change nothing.
    math::map m;
    // With the default limits the scale is (1 - 0) / (1 - 0) = 1. A NaN that got through would
    // make the scale NaN, which equals nothing, so the check below would fail.
    m.setOutputEnd (std::nan (""));
    EXPECT_EQ ((float) m.scale, 1.0f);
}

//==============================================================================
TEST (MathLookupNodes, TableReadsItsValuesWithinTheTableAndPostsTheClippedInput)
{
    Registry registry;
    Table t;
    auto* table = dynamic_cast<vantor::SampleLookupTable*> (t.externalData.obj);
    ASSERT_NE (table, nullptr);

    // Values 1 + i / 512: a line that shows every index.
    auto* v = table->getLookupWritePointer();

    for (int i = 0; i < 512; ++i)
        v[i] = 1.0f + (float) i / 512.0f;

    const float last = v[511], first = v[0];

    struct Case { float in; float out; };
    // The position is the input times 512, held to index 511: 0.5 reads v[256], and 0.25 + 0.5 /
    // 512 falls on 128.5, halfway between two values. -1 / 1024 stands at -0.5, less than one
    // index below the start, and there the line through the first two values is carried on: 1 -
    // 0.5 / 512.
    const Case cases[] = {
        { 1.0f, last },                                 // index 511 for both neighbours
        { 511.0f / 512.0f, last },
        { 5.0f, last },
        { 0.5f, v[256] },
        { 0.25f + 0.5f / 512.0f, (v[128] + v[129]) * 0.5f },
        { -1.0f / 512.0f, first },
        { -3.0f, first },
        { -1.0f / 1024.0f, first - 0.5f * (v[1] - v[0]) }, // extrapolated below the first value
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in);
        const auto [block, frames] = run (t, { c.in });
        // Neighbouring values differ by 1 / 512, about 0.002, so a read that is off by one index
        // exceeds this tolerance.
        EXPECT_NEAR (block[0], c.out, 1.0e-5f);
        EXPECT_EQ (block[0], frames[0]);
    }

    // The posted position: the block's first input within 0 ... 1.
    for (auto [in, posted] : { std::pair { 0.3f, 0.3f }, { -0.5f, 0.0f }, { 1.7f, 1.0f } })
    {
        // Every other sample is 0.9, on both channels, so a position taken from a later sample or
        // from the second channel would not match.
        SignalBlock b (2, 4, 0.9f);
        b[0][0] = in;
        t.process (b.data);
        EXPECT_FLOAT_EQ (table->getUpdater().getLastDisplayIndex(), posted) << in;
    }
}

TEST (MathLookupNodes, PackReadsItsSlidersAndWithoutDataPassesTheSignal)
{
    Registry registry;
    LibraryNetwork net (false);
    auto n = net.create<math::Factory> ("math.pack");
    ASSERT_NE (n, nullptr);
    auto& p = wrappedObject<Pack> (n.get());
    auto* pack = dynamic_cast<vantor::SliderPackData*> (p.externalData.obj);
    ASSERT_NE (pack, nullptr);

    // One slider: its value for every input.
    pack->setNumSliders (1);
    pack->setValue (0, 0.3f, juce::dontSendNotification);
    ASSERT_EQ (p.externalData.numSamples, 1);

    for (auto x : { -1.0f, 0.0f, 0.5f, 1.0f, 7.0f })
        EXPECT_FLOAT_EQ (run (p, { x }).first[0], 0.3f) << x;

    // Four sliders 0, 0.2, 0.4, 0.6: the position is a slider index.
    pack->setNumSliders (4);

    for (int i = 0; i < 4; ++i)
        pack->setValue (i, 0.2f * (float) i, juce::dontSendNotification);

    // The input times 4 sliders gives the position: 0.125 falls on 0.5, between 0 and 0.2, so 0.1;
    // 0.5 falls on 2, so 0.4. An input of 1 would be index 4 and is held at 3, the last slider;
    // -0.5 is held at 0.
    const auto [block, frames] = run (p, { 0.125f, 0.5f, 1.0f, -0.5f });
    EXPECT_NEAR (block[0], 0.1f, 1.0e-6f);
    EXPECT_NEAR (block[1], 0.4f, 1.0e-6f);
    EXPECT_NEAR (block[2], 0.6f, 1.0e-6f);
    EXPECT_NEAR (block[3], 0.0f, 1.0e-6f);
    EXPECT_EQ (block, frames);

    // Unlike the table, which posts within 0 ... 1, the pack posts a slider position: 0.6 x 4 =
    // 2.4. An input of 2 is held at the last index, 3, and -1 at 0.
    for (auto [in, posted] : { std::pair { 0.6f, 2.4f }, { 2.0f, 3.0f }, { -1.0f, 0.0f } })
    {
        SignalBlock b (1, 2, 0.0f);
        b[0][0] = in;
        p.process (b.data);
        EXPECT_FLOAT_EQ (pack->getUpdater().getLastDisplayIndex(), posted) << in;
    }

    // No data: the signal passes and nothing is posted.
    math::complex_data_lut<0> bare;
    SignalBlock b (1, 3, 0.77f);
    bare.process (b.data);
    EXPECT_EQ (b[0][2], 0.77f);
}

TEST (MathLookupNodes, ATableOfFewerValuesIsNeverReadPastItsEnd)
{
    // A view of 128 values inside a guarded array: indexes past 127 would
    // read the guard values.
    std::vector<float> storage (512, 1000.0f);

    // The valid values run from 0 to 1. Against a guard of 1000 even a hundredth part of one wrong
    // neighbour adds about 10, far over the limit checked below.
    for (int i = 0; i < 128; ++i)
        storage[(size_t) i] = (float) i / 127.0f;

    auto table = new vantor::SampleLookupTable();
    vantor::ComplexDataUIBase::Ptr keep (table);
    ostrin::ExternalData view (table);
    // The node is built for 512 values, but this view has 128: the read has to be limited by the
    // view's count and not by the template argument.
    view.data = storage.data();
    view.numSamples = 128;

    math::complex_data_lut<512> lut;
    lut.setExternalData (view, 0);

    for (float x = -2.0f; x <= 2.0f; x += 1.0f / 64.0f)
    {
        const auto [block, frames] = run (lut, { x });
        EXPECT_LE (block[0], 1.0f + 1.0e-5f) << x;
        EXPECT_EQ (block[0], frames[0]);
    }

    // Its last value from (N - 1) / N on, N = 128.
    EXPECT_FLOAT_EQ (run (lut, { 127.0f / 128.0f }).first[0], 1.0f);

    // An empty view leaves the signal alone.
    lut.setExternalData ({}, 0);
    // With the 128 values still in place 0.5 would read 64 / 127, about 0.504, so the exact match
    // shows that the old view is gone.
    EXPECT_EQ (run (lut, { 0.5f }).first[0], 0.5f);
}

TEST (MathLookupNodes, ALookupWhileAnotherThreadHoldsTheWriteLockPassesTheBlock)
{
    Registry registry;
    LibraryNetwork net (false);
    auto n = net.create<math::Factory> ("math.pack");
    ASSERT_NE (n, nullptr);
    auto& p = wrappedObject<Pack> (n.get());
    auto* pack = dynamic_cast<vantor::SliderPackData*> (p.externalData.obj);
    ASSERT_NE (pack, nullptr);
    pack->setValue (0, 0.9f, juce::dontSendNotification);

    // "holding" tells the test that the lock is taken, "release" tells the writer to let go. Both
    // are atomic because two threads use them with no lock around them.
    std::atomic<bool> holding { false }, release { false };
    std::thread writer ([&]
    {
        const vantor::SpinReadWriteLock::ScopedWrite sl (pack->getDataLock());
        holding = true;

        while (! release.load())
            std::this_thread::yield();
    });

    ASSERT_TRUE (vantor::test::waitFor ([&] { return holding.load(); }, 5000)) << "the writer took the lock";

    const auto before = pack->getUpdater().getLastDisplayIndex();
    SignalBlock b (1, 4, 0.0f);
    b[0][0] = 0.5f;
    p.process (b.data);
    // The release has to come before the join: the writer loops until it sees the flag, and the
    // join would otherwise wait forever.
    release = true;
    writer.join();

    EXPECT_EQ (b[0][0], 0.5f) << "the block passed unchanged";
    EXPECT_EQ (pack->getUpdater().getLastDisplayIndex(), before) << "no position posted";

    // The writer's own thread reads on.
    {
        // This thread now holds the write lock itself, and the lookup still goes on: input 0 reads
        // slider 0, set to 0.9 above, where a passed block would stay 0.
        const vantor::SpinReadWriteLock::ScopedWrite sl (pack->getDataLock());
        SignalBlock c (1, 1, 0.0f);
        p.process (c.data);
        EXPECT_FLOAT_EQ (c[0][0], 0.9f);
    }
}

// A script thread resizes the slider pack of a "pack" node between 1 and
// 128 sliders while the audio thread runs the node over it: every block
// either passes (a resize held the pack) or reads the values that stand,
// never freed storage, so no output of a block that read the pack leaves
// the pack's value range.

#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/math/LookupNodes.h"
#include "tests/nodes/generators/GeneratorTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace nodalis;
using namespace nodalis::test;

TEST (MathLookupNodesThreads, APackResizedOnAnotherThreadIsNeverReadOutsideItsValues)
{
    NodeTypeRegistry::Holder registry;
    LibraryNetwork net (false);
    auto n = net.create<math::Factory> ("math.pack");
    ASSERT_NE (n, nullptr);

    using Pack = wrap::data<math::complex_data_lut<0>, data::dynamic::sliderpack>;
    auto& p = wrappedObject<Pack> (n.get());
    vantor::SliderPackData::Ptr pack (dynamic_cast<vantor::SliderPackData*> (p.externalData.obj));
    ASSERT_NE (pack, nullptr);

    std::atomic<bool> stop { false };
    std::atomic<int> resizes { 0 };

    // New sliders are 1; every value is set within 0.25 ... 1.
    std::thread script ([&]
    {
        juce::Random r (7);

        while (! stop.load())
        {
            const auto count = 1 + r.nextInt (128);
            pack->setNumSliders (count);

            for (int i = 0; i < count; i += 7)
                pack->setValue (i, 0.25f + 0.75f * r.nextFloat(), juce::sendNotificationAsync);

            resizes.fetch_add (1);
        }
    });

    ASSERT_TRUE (vantor::test::waitFor ([&] { return resizes.load() > 0; }, 5000)) << "the script thread resized the pack";

    int blocks = 0, outside = 0, lookedUp = 0;
    juce::Random r (3);
    SignalBlock b (2, 64);
    float inputs[2][64];
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (2);

    while (std::chrono::steady_clock::now() < end)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                b[c][i] = inputs[c][i] = r.nextFloat();

        p.process (b.data);

        // A block that passed is the input itself; any other block holds
        // only values between the pack's values (0.25 ... 1).
        bool passed = true;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                passed = passed && b[c][i] == inputs[c][i];

        if (! passed)
        {
            ++lookedUp;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 64; ++i)
                    if (! (b[c][i] >= 0.25f && b[c][i] <= 1.0f))
                        ++outside;
        }

        ++blocks;
    }

    stop = true;
    script.join();

    EXPECT_EQ (outside, 0) << "samples outside the pack's values";
    EXPECT_GT (blocks, 0);
    EXPECT_GT (lookedUp, 0) << "blocks that read the pack";
    EXPECT_GT (resizes.load(), 10) << "the pack was resized while the blocks ran";
}

#pragma once

// A harness preset of tools/data restored into an engine root chain and
// rendered block by block (the first block starts note 69, unless told
// otherwise).

#include "tests/core/tree/synth/RootChainTestSupport.h"
#include "tools/embedded_project/JsonTree.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantor::test
{

struct PresetRender
{
    static constexpr double rate = 44100.0;
    static constexpr int block = 512;

    // edit may change the tree before it is restored.
    explicit PresetRender (const char* name, const std::function<void (juce::ValueTree&)>& edit = {})
    {
        juce::ValueTree preset;
        const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data").getChildFile (name);
        const auto result = JsonTree::readFile (file, "Processor", preset);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();

        if (edit)
            edit (preset);

        mc.getRoot().restoreFromValueTree (preset);
        prepare();
    }

    void prepare()
    {
        startEngine (mc);
        mc.getRoot().prepareToPlay (rate, block);
    }

    juce::AudioSampleBuffer render (int numSamples, std::initializer_list<VantorEvent> firstEvents = { noteOnAt (69, 1, 0) })
    {
        juce::AudioSampleBuffer out (2, numSamples);

        for (int pos = 0; pos < numSamples; pos += block)
        {
            auto b = pos == 0 ? mc.renderRoot (block, firstEvents) : mc.renderRoot (block);

            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, pos, b, c, 0, juce::jmin (block, numSamples - pos));
        }

        return out;
    }

    RootTestController mc;
};

} // namespace vantor::test

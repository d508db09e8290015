#pragma once

// The sampler test preset (SamplerHarnessSupport.h) as the product's
// instrument: the processor made with it, its sampler and a held note
// rendered by the offline renderer.
//
// Threads: the message thread (the tests' main thread).

#include "frontend/processor/FrontendProcessor.h"
#include "sampler/module/ModulatorSampler.h"
#include "tests/frontend/presets/SamplerHarnessSupport.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/frontend/processor/TestRenderer.h"
#include "tools/embedded_project/JsonTree.h"

namespace vantor::test
{

struct HarnessInstrument
{
    // The product's processor with the preset as its instrument, prepared
    // at the material's rate.
    static std::unique_ptr<FrontendProcessor> create()
    {
        juce::ValueTree preset;
        const auto result = JsonTree::readFile (HarnessSampler::presetFile(), "Processor", preset);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();

        auto p = createProcessorWithPreset ([&] (juce::ValueTree& tree) { tree = preset; });
        p->prepareToPlay (HarnessSampler::sampleRate, 512);
        return p;
    }

    // The preset's sampler in the processor, or null.
    static ModulatorSampler* samplerOf (FrontendProcessor& p)
    {
        auto* root = p.getRootChain();
        return root->getNumChildSynths() == 1 ? dynamic_cast<ModulatorSampler*> (root->getChildSynth (0)) : nullptr;
    }

    // The note held a little longer than the sample, rendered offline.
    static juce::AudioBuffer<float> renderHeldNote (FrontendProcessor& p, int note = HarnessSampler::rootNote)
    {
        auto event = [note] (VantorEvent::Type type, int timestamp)
        {
            VantorEvent e (type, (std::uint8_t) note, type == VantorEvent::Type::NoteOn ? 100 : 0, 1);
            e.setTimestamp (timestamp);
            return e;
        };

        TestRenderer renderer (&p);
        renderer.addEvents ({ event (VantorEvent::Type::NoteOn, 0) });
        renderer.addEvents ({ event (VantorEvent::Type::NoteOff, HarnessSampler::length + 4800) });
        renderer.start();
        EXPECT_TRUE (renderer.finish());

        if (renderer.result.size() < 2)
            return {};

        juce::AudioBuffer<float> out (2, (int) renderer.result[0].size());

        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, 0, renderer.result[(size_t) c].data(), out.getNumSamples());

        return out;
    }
};

} // namespace vantor::test

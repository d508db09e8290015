/*
 * Takes a sampler's settings through a saved state: one built directly exports itself as a tree,
 * the tree goes into a preset's child list, and a second processor made from that preset must hold
 * a sampler with the same id, attributes and voice count.
 */
#include "sampler/module/ModulatorSampler.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

TEST (SamplerPreset, APresetNamingTheSamplerTypeRestoresItThroughTheFactories)
{
    // The state of a sampler made on one plug-in instance ...
    juce::ValueTree samplerState;

    {
        auto first = test::createProcessor();
        // Declared after its processor, so it is destroyed first; the exported tree is
        // reference-counted and outlives both.
        ModulatorSampler made (first.get(), "Keys", 8);
        made.setAttribute (ModulatorSampler::PreloadSize, 4096.0f, dispatch::dontSendNotification);
        made.setAttribute (ModulatorSampler::SamplerRepeatMode, 1.0f, dispatch::dontSendNotification);
        samplerState = made.exportAsValueTree();
    }

    ASSERT_EQ (samplerState["Type"].toString(), "StreamingSampler");

    // ... comes back as a sampler when a preset names it.
    auto p = test::createProcessorWithPreset ([&] (juce::ValueTree& preset)
    {
        preset.getChildWithName ("ChildProcessors").appendChild (samplerState, nullptr);
    });

    EXPECT_TRUE (p->getCurrentOverlayMessage().isEmpty()) << p->getCurrentOverlayMessage();

    auto* root = p->getRootChain();
    // Fatal on a mismatch, because child 0 is read next and the appended state must be the only
    // child.
    ASSERT_EQ (root->getNumChildSynths(), 1);
    auto* sampler = dynamic_cast<ModulatorSampler*> (root->getChildSynth (0));
    ASSERT_NE (sampler, nullptr);
    EXPECT_EQ (sampler->getId(), "Keys");
    EXPECT_EQ (sampler->getAttribute (ModulatorSampler::PreloadSize), 4096.0f);
    EXPECT_EQ (sampler->getAttribute (ModulatorSampler::SamplerRepeatMode), 1.0f);
    // The 8 was given to the constructor above, not set as an attribute.
    EXPECT_EQ (sampler->getNumVoices(), 8);
}

} // namespace
} // namespace vantor

#include "modules/generators/ModulatorSynthGroup.h"
#include "tests/sampler/module/SamplerTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

// A sampler child that starts twelve sounds for one note: a group voice's
// slot list takes eight of its voices, and the rest are not started.
TEST_F (SamplerFixture, TwelveSoundsOfOneNoteInAGroupStartEightVoicesAndNoMore)
{
    auto map = mapOf ({});

    for (int i = 0; i < 12; ++i)
        map.appendChild (sampleTree (path ("long.wav"), 0, 127), nullptr);

    sampler->getSampleMap()->load (map);

    ModulatorSynthGroup group (&mc, "Group", sampler->getVoiceAmount());
    auto* child = sampler.release();
    group.getHandler()->add (child, nullptr);
    ASSERT_EQ (group.getNumChildren(), 1);
    group.prepareToPlay (44100.0, 512);
    startEngine (mc);

    const auto first = renderBlock (group, 512, { noteOnAt (60, 1, 0) });
    EXPECT_EQ (child->collectSoundsToBeStarted (noteOnAt (60, 2, 0)), 12);
    EXPECT_EQ (child->getNumActiveVoices(), 8);

    auto* voice = static_cast<ModulatorSynthGroupVoice*> (group.getVoiceUnlocked (0));
    EXPECT_EQ (voice->getSlotList (0).count, ModulatorSynthGroupVoice::slotListSize);

    const auto second = renderBlock (group, 512);
    EXPECT_GT (second.getMagnitude (0, 0, 512), 0.0f);
    EXPECT_EQ (child->getNumActiveVoices(), 8);
}

} // namespace
} // namespace vantor::test

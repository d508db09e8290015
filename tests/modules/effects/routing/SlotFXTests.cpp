/*
 * Exercises a slot that hosts one effect at a time and falls back to a pass-through effect when it
 * is cleared or given a type it refuses. The fixture prepares a slot in a rig; tests choose
 * effects by type name, then check the hosted module, its id and parent, and the rendered audio.
 * Whether a change keeps, replaces or moves a module is told by comparing the module's address
 * before and after. Stored trees and a second slot cover restoring and swapping.
 */
#include "modules/effects/DelayEffect.h"
#include "modules/effects/routing/EmptyFX.h"
#include "modules/effects/GainEffect.h"
#include "modules/effects/routing/SlotFX.h"

#include "tests/modules/effects/MasterEffectRig.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

struct Slot : public ::testing::Test
{
    MasterEffectRig<SlotFX> rig;
    // Bound to the rig's effect, so the rig has to be declared first.
    SlotFX& slot = *rig.effect;

    // Asks the slot again on each call, because choosing or clearing an effect can replace the
    // module and leave an older pointer behind.
    Processor* hosted() { return slot.getChildProcessor (0); }

    // An empty slot still has a child, so callers need not handle null. The slot is a parameter
    // because some tests check a second one, whose id becomes part of the child's id.
    void expectEmpty (SlotFX& s)
    {
        EXPECT_TRUE (s.isClear());
        EXPECT_EQ (s.getCurrentEffectId(), "No Effect");
        EXPECT_EQ (s.getCurrentEffectIndex(), -1);
        ASSERT_NE (s.getChildProcessor (0), nullptr);
        EXPECT_EQ (s.getChildProcessor (0)->getType().toString(), "EmptyFX");
        EXPECT_EQ (s.getChildProcessor (0)->getId(), s.getId() + "_Empty");
    }
};

// Each sample of b is multiplied by the gain before an exact comparison. A failed ASSERT leaves
// only this function, so the calling test goes on.
void expectSameSamples (const juce::AudioSampleBuffer& a, const juce::AudioSampleBuffer& b, float gain = 1.0f)
{
    ASSERT_EQ (a.getNumChannels(), b.getNumChannels());

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i) * gain) << c << ", " << i;
}

TEST_F (Slot, ANewSlotHostsTheEmptyEffectAndPassesAudio)
{
    expectEmpty (slot);
    EXPECT_EQ (slot.getNumChildProcessors(), 1);
    EXPECT_EQ (slot.getAttribute (0), -1.0f);
    EXPECT_EQ (hosted()->getParentProcessor (false), &slot);

    const auto input = noiseSignal (2, 4 * MasterEffectRig<SlotFX>::blockSize);
    expectSameSamples (rig.render (input), input);

    // Soft bypass with the empty effect hosted changes nothing.
    slot.setBypassed (true);
    // The bypass must not start a fade in the hosted effect, which stays Active and passes the
    // samples unchanged.
    EXPECT_EQ (dynamic_cast<EmptyFX*> (hosted())->getSoftBypassState(), MasterEffectProcessor::Active);
    expectSameSamples (rig.render (input), input);
}

TEST_F (Slot, OnlyTheSevenRefusedTypesAreMissingFromItsList)
{
    const char* refused[] = { "PolyphonicFilter", "PolyshapeFX", "HarmonicFilter", "HarmonicFilterMono", "StereoFX", "RouteFX", "SlotFX" };
    SlotFX::Constrainer constrainer;
    EXPECT_EQ (constrainer.getDescription(), "No poly FX");

    for (const auto* type : refused)
    {
        SCOPED_TRACE (type);
        EXPECT_FALSE (constrainer.isAllowed (juce::Identifier (type)));
        EXPECT_FALSE (slot.getModuleList().contains (type));

        // An allowed effect is loaded first, so the check after the refusal proves that the slot
        // was emptied and not that it had been empty all along.
        ASSERT_TRUE (slot.setEffect ("SimpleGain", true));
        EXPECT_FALSE (slot.setEffect (type, true));
        expectEmpty (slot);
    }

    EXPECT_FALSE (slot.setEffect ("NoSuchEffect", true));
    expectEmpty (slot);

    // Every other effect type is offered, in the effect list's order.
    int n = 0;
    const auto* rows = ModuleTypeLists::getList (ModuleTypeLists::List::effects, n);
    juce::StringArray expected;

    for (int i = 0; i < n; ++i)
        if (constrainer.isAllowed (rows[i].getTypeId()))
            expected.add (rows[i].typeId);

    EXPECT_EQ (slot.getModuleList(), expected);
    EXPECT_TRUE (expected.contains ("SimpleGain"));
    // Along with the checks above, this shows that the refused types take up exactly seven rows of
    // the list, so none of them is absent or listed twice.
    EXPECT_EQ (expected.size(), n - 7);
}

TEST_F (Slot, AChosenEffectIsNamedAfterTheSlotAndProcesses)
{
    ASSERT_TRUE (slot.setEffect ("Delay", true));
    EXPECT_EQ (slot.getCurrentEffectId(), "Delay");
    EXPECT_FALSE (slot.isClear());
    ASSERT_NE (dynamic_cast<DelayEffect*> (hosted()), nullptr);
    EXPECT_EQ (hosted()->getId(), "FX_Delay");
    EXPECT_EQ (hosted()->getParentProcessor (false), &slot);
    EXPECT_EQ (hosted()->getSampleRate(), MasterEffectRig<SlotFX>::rate) << "prepared with the slot's rate";

    // The delay's echo: an impulse comes back later.
    const auto out = rig.render (impulse (2, 44100, 600));
    // The window covers samples 2000 to 41999 and so leaves out the start, where the dry impulse
    // lies.
    EXPECT_GT (out.getMagnitude (0, 2000, 40000), 0.01f);

    // A simple gain at -6 dB halves the signal.
    ASSERT_TRUE (slot.setEffect ("SimpleGain", true));
    hosted()->setAttribute (GainEffect::Gain, -6.0f, dispatch::dontSendNotification);
    hosted()->prepareToPlay (MasterEffectRig<SlotFX>::rate, MasterEffectRig<SlotFX>::blockSize);

    const auto input = sine (8192, 0.5f, 440.0);
    const auto gained = rig.render (input);
    // Only the second half is measured, which keeps a possible ramp at the start out of the
    // result. -6 dB is a factor of about 0.501.
    const auto ratio = gained.getRMSLevel (0, 4096, 4096) / input.getRMSLevel (0, 4096, 4096);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (ratio), -6.0f, 0.05f);
}

TEST_F (Slot, TheCurrentTypeKeepsItsModuleAndStateAlsoOnRestore)
{
    ASSERT_TRUE (slot.setEffect ("SimpleGain", true));
    auto* gain = hosted();
    gain->setAttribute (GainEffect::Gain, -12.0f, dispatch::dontSendNotification);

    // Choosing the type already hosted succeeds without building anything: address and gain both
    // stay.
    EXPECT_TRUE (slot.setEffect ("SimpleGain", true));
    EXPECT_EQ (hosted(), gain);
    EXPECT_EQ (gain->getAttribute (GainEffect::Gain), -12.0f);

    // A stored tree of the same type restores into the same module.
    auto tree = slot.exportAsValueTree();
    // A ValueTree is a handle to shared data, so edits to child also change tree. The stored -3
    // differs from the module's -12, which makes the restore visible.
    auto child = tree.getChildWithName ("ChildProcessors").getChild (0);
    ASSERT_EQ (child.getProperty ("Type").toString(), "SimpleGain");
    child.setProperty ("Gain", -3.0, nullptr);

    slot.restoreFromValueTree (tree);
    EXPECT_EQ (hosted(), gain);
    EXPECT_EQ (gain->getAttribute (GainEffect::Gain), -3.0f);

    // A fresh slot builds it from the tree.
    SlotFX copy (&rig.mc, "Copy");
    copy.restoreFromValueTree (tree);
    EXPECT_EQ (copy.getCurrentEffectId(), "SimpleGain");
    EXPECT_EQ (copy.getChildProcessor (0)->getId(), "Copy_SimpleGain");
    EXPECT_EQ (copy.getChildProcessor (0)->getAttribute (GainEffect::Gain), -3.0f);

    // No "ChildProcessors": the empty effect; a refused type: the same.
    auto bare = tree.createCopy();
    bare.removeChild (bare.getChildWithName ("ChildProcessors"), nullptr);
    copy.restoreFromValueTree (bare);
    expectEmpty (copy);

    child.setProperty ("Type", "StereoFX", nullptr);
    slot.restoreFromValueTree (tree);
    expectEmpty (slot);
}

TEST_F (Slot, AfterAClearTheOldTypeIsBuiltAgain)
{
    ASSERT_TRUE (slot.setEffect ("Delay", true));
    slot.clearEffect();
    expectEmpty (slot);

    // A chosen type that is already current is kept as it is. Clearing therefore has to forget the
    // old type too, or this call would leave the empty effect in place.
    ASSERT_TRUE (slot.setEffect ("Delay", true));
    EXPECT_FALSE (slot.isClear());
    EXPECT_EQ (slot.getCurrentEffectId(), "Delay");
    ASSERT_NE (dynamic_cast<DelayEffect*> (hosted()), nullptr);
    EXPECT_EQ (hosted()->getId(), "FX_Delay");
}

// Implements the same interface without being a slot, to show that swap() refuses a partner of
// another class.
struct NotASlot : public HotswappableProcessor
{
    bool setEffect (const juce::String&, bool) override { return false; }
    bool swap (HotswappableProcessor*) override { return false; }
    juce::StringArray getModuleList() const override { return {}; }
    Processor* getCurrentEffect() override { return nullptr; }
    juce::String getCurrentEffectId() const override { return {}; }
    juce::var getParameterProperties() const override { return {}; }
};

TEST_F (Slot, ASwapExchangesModulesIndexesAndClearFlags)
{
    SlotFX other (&rig.mc, "Other");
    ASSERT_TRUE (slot.setEffect ("SimpleGain", true));
    auto* gain = hosted();
    // Both addresses are taken before the swap, to show that the modules themselves move and none
    // is rebuilt. The parent has to follow, as the check on gain below shows.
    auto* empty = other.getChildProcessor (0);

    ASSERT_TRUE (slot.swap (&other));
    EXPECT_EQ (other.getChildProcessor (0), gain);
    EXPECT_EQ (hosted(), empty);
    EXPECT_EQ (other.getCurrentEffectId(), "SimpleGain");
    EXPECT_EQ (slot.getCurrentEffectId(), "No Effect");
    EXPECT_FALSE (other.isClear());
    EXPECT_TRUE (slot.isClear());
    EXPECT_EQ (gain->getParentProcessor (false), &other);

    NotASlot stranger;
    EXPECT_FALSE (slot.swap (&stranger));
    EXPECT_FALSE (slot.swap (nullptr));
    // Neither refused swap may disturb what the slot already hosts.
    EXPECT_EQ (hosted(), empty);
}

} // namespace
} // namespace vantor::test

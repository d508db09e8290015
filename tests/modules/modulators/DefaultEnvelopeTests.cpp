/*
 * Checks that a sound generator without an envelope is given a simple one, and that this envelope
 * ends its voices: a note is played and released through the root chain, and the voice count and
 * output level are read after set numbers of blocks.
 */
#include "modules/modulators/SimpleEnvelope.h"
#include "tests/core/tree/synth/RootChainTestSupport.h"
#include "tests/core/tree/synth/SynthTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

TEST (DefaultEnvelope, AGeneratorWithoutEnvelopeGetsASimpleEnvelopeThatFreesItsVoices)
{
    RootTestController mc;
    auto* sine = TestSynthFactory::createSine (&mc, "Sine", 8);
    auto* gain = sine->getGainChain();
    gain->setFactoryType (new ModulatorChainFactoryType (8, Modulation::GainMode, gain));

    sine->addDefaultEnvelope();
    ASSERT_EQ (gain->getNumChildProcessors(), 1);
    auto* env = dynamic_cast<SimpleEnvelope*> (gain->getChildProcessor (0));
    ASSERT_NE (env, nullptr);
    EXPECT_EQ (env->getId(), "DefaultEnvelope");
    EXPECT_EQ (env->getName(), "Simple Envelope");
    EXPECT_EQ (env->getDescription(), "The most simple envelope (only attack and release).");

    // A second call adds nothing.
    sine->addDefaultEnvelope();
    EXPECT_EQ (gain->getNumChildProcessors(), 1);

    mc.getRoot().getHandler()->add (sine, nullptr);
    startEngine (mc);
    mc.getRoot().prepareToPlay (44100.0, 512);

    auto out = mc.renderRoot (512, { noteOnAt (60, 1, 0) });
    EXPECT_EQ (sine->getNumActiveVoices(), 1);
    // Measured over the second half of the block, past the start of the attack.
    EXPECT_GT (out.getMagnitude (0, 256, 256), 0.1f);

    // 10 ms of release: after two more blocks the voice is free and silent.
    mc.renderRoot (512, { noteOffAt (60, 1, 0) });
    // The release lasts 441 samples at 44.1 kHz, less than one block. The block with the note-off
    // and this one cover 1024 samples, about 23 ms.
    mc.renderRoot (512);
    EXPECT_EQ (sine->getNumActiveVoices(), 0);
    EXPECT_EQ (mc.renderRoot (512).getMagnitude (0, 0, 512), 0.0f);
}

} // namespace
} // namespace vantor::test

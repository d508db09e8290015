/*
 * Checks the modules that replay a source held in a GlobalModulatorContainer: a voice-start, a
 * static time-variant, a time-variant and an envelope reader. Several tests build readers on a
 * bare TreeTestController and look at unconnected values, flags and stored trees. The others use a
 * GlobalModulatorRig: a reader connects by a "Container:Source" string, the rig is prepared and
 * rendered so that the container has values to hand out, and then the reader's raw block or the
 * rendered audio is compared. A reader picks up what the container last wrote, so the order of
 * rendering decides how fresh its value is.
 */
#include "modules/generators/ModulatorSynthGroup.h"
#include "modules/modulators/GlobalModulators.h"
#include "modules/modulators/LfoModulator.h"
#include "modules/modulators/SimpleEnvelope.h"
#include "tests/core/tree/modulation/ModulationTestSupport.h"
#include "tests/modules/generators/GlobalModulatorTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vantor::test
{
namespace
{

// The raw block of a time-variant module.
std::vector<float> rawBlock (TimeVariantModulator& m, int n = 64)
{
    // The scratch starts at -5, a value no test expects, so samples that render leaves untouched
    // fail the comparison instead of passing as ones or zeros.
    std::vector<float> destination ((size_t) n, 1.0f), scratch ((size_t) n, -5.0f);
    m.render (destination.data(), scratch.data(), 0, n);
    return scratch;
}

// Gives envelopes the same call as time-variant modules; they need the voice as well because their
// values are held per voice.
std::vector<float> rawBlock (EnvelopeModulator& m, int voice) { return rawEnvelopeBlock (m, voice); }

TEST (GlobalModulators, UnconnectedValues)
{
    TreeTestController mc;
    GlobalVoiceStartModulator vs (&mc, "vs", 8, Modulation::GainMode);
    GlobalStaticTimeVariantModulator st (&mc, "st", 8, Modulation::GainMode);
    GlobalTimeVariantModulator tv (&mc, "tv", Modulation::GainMode);
    GlobalEnvelopeModulator env (&mc, "env", 8, Modulation::GainMode);
    GlobalEnvelopeModulator panEnv (&mc, "pan", 8, Modulation::PanMode);

    for (auto* m : std::initializer_list<Processor*> { &vs, &st, &tv, &env })
        m->prepareToPlay (44100.0, 512);

    panEnv.prepareToPlay (44100.0, 512);

    const VantorEvent on (VantorEvent::Type::NoteOn, 60, 100, 1);
    EXPECT_EQ (vs.calculateVoiceStartValue (on), 1.0f);
    EXPECT_EQ (st.calculateVoiceStartValue (on), 1.0f);

    for (auto v : rawBlock (tv))
        ASSERT_EQ (v, 1.0f);

    EXPECT_EQ (env.startVoice (3), 1.0f);
    EXPECT_TRUE (env.isPlaying (3));
    env.stopVoice (3);
    EXPECT_FALSE (env.isPlaying (3));

    // Voice 3 was stopped just above, yet its block is still ones: without a connection the fill
    // does not depend on whether the voice plays.
    for (auto v : rawBlock (env, 3))
        ASSERT_EQ (v, 1.0f);

    // The neutral value follows the mode: 0 in pan mode, where gain mode gives 1. A fill with a
    // fixed 1 would pass the checks above and fail here.
    EXPECT_EQ (panEnv.startVoice (0), 0.0f);

    for (auto v : rawBlock (panEnv, 0))
        ASSERT_EQ (v, 0.0f);

    EXPECT_EQ (tv.getAttribute (5), -1.0f);
}

TEST (GlobalModulators, UseTableAndInvertedByVariant)
{
    TreeTestController mc;
    GlobalVoiceStartModulator vs (&mc, "vs", 8, Modulation::GainMode);
    GlobalStaticTimeVariantModulator st (&mc, "st", 8, Modulation::GainMode);
    GlobalTimeVariantModulator tv (&mc, "tv", Modulation::GainMode);
    GlobalEnvelopeModulator env (&mc, "env", 8, Modulation::GainMode);

    // onAt03 says whether 0.3 switches UseTable on. For the voice-start and time-variant modules
    // it does, while the static and envelope ones leave it off. Inverted is alike in the four: off
    // at 0.3, on at 0.6.
    struct Case { Processor* module; bool onAt03; };
    const Case cases[] = { { &vs, true }, { &tv, true }, { &st, false }, { &env, false } };

    for (const auto& c : cases)
    {
        c.module->setAttribute (GlobalModulator::UseTable, 0.3f, dispatch::dontSendNotification);
        // The getter returns the flag as 0 or 1, not the 0.3 that was passed in.
        EXPECT_EQ (c.module->getAttribute (GlobalModulator::UseTable), c.onAt03 ? 1.0f : 0.0f) << c.module->getId();
        c.module->setAttribute (GlobalModulator::Inverted, 0.3f, dispatch::dontSendNotification);
        EXPECT_EQ (c.module->getAttribute (GlobalModulator::Inverted), 0.0f);
        c.module->setAttribute (GlobalModulator::Inverted, 0.6f, dispatch::dontSendNotification);
        EXPECT_EQ (c.module->getAttribute (GlobalModulator::Inverted), 1.0f);
    }

    // Scripts address the envelope's flags at 0 and 1.
    EXPECT_EQ (env.getNumParameters(), 2);
    EXPECT_EQ (env.getIdentifierForParameterIndex (0).toString(), "UseTable");
    EXPECT_EQ (env.getIdentifierForParameterIndex (1).toString(), "Inverted");
    EXPECT_EQ (env.getDefaultValue (1), 1.0f);
}

// Fixture whose container already holds a time-variant module "Source" with the constant value
// 0.25. The value is deliberately not 0.5, since an inverted 0.5 could not be told from a plain
// one; here inversion gives 0.75.
struct ConnectedRig : public ::testing::Test
{
    GlobalModulatorRig rig;
    TestTimeVariantModulator* source = nullptr;

    void SetUp() override
    {
        auto* chain = rig.container->getGlobalModulatorChain();
        source = new TestTimeVariantModulator (&rig.mc, "Source", chain->getMode());
        source->source = [] (int) { return 0.25f; };
        chain->getHandler()->add (source, nullptr);
    }
};

TEST_F (ConnectedRig, TimeVariantReadsTheSourceBlockInvertedOnlyWithoutTable)
{
    auto* tv = rig.addToSine<GlobalTimeVariantModulator> ("GlobalTimeVariantModulator", "GTV");
    ASSERT_NE (tv, nullptr);
    EXPECT_TRUE (tv->connectToGlobalModulator ("Global:Source"));
    EXPECT_EQ (tv->getConnectionText(), "Global:Source");
    rig.prepare();
    // The container has to render before the reader has a block to copy, so a note and the warm-up
    // come before the first rawBlock.
    rig.render (512, { noteOnAt (60, 1, 0) });
    rig.warmUp();

    for (auto v : rawBlock (*tv))
        ASSERT_NEAR (v, 0.25f, 1e-6f);

    // The container is not rendered again, so the reader goes over the same stored block and the
    // flag acts at reading time: 1 - 0.25 = 0.75.
    tv->setAttribute (GlobalModulator::Inverted, 1.0f, dispatch::dontSendNotification);

    for (auto v : rawBlock (*tv))
        ASSERT_NEAR (v, 0.75f, 1e-6f);

    // With the default table the value passes (up to the table's
    // interpolation) and Inverted has no effect.
    tv->setAttribute (GlobalModulator::UseTable, 1.0f, dispatch::dontSendNotification);

    for (auto v : rawBlock (*tv))
        ASSERT_NEAR (v, 0.25f, 0.003f);

    // A source the container does not hold as time-variant: ones.
    auto* env = rig.addToContainer ("SimpleEnvelope", "Env");
    ASSERT_NE (env, nullptr);
    // Connecting succeeds for a source of any kind the container holds here, an envelope included;
    // the mismatch shows at rendering, where the reader falls back to its unconnected value.
    EXPECT_TRUE (tv->connectToGlobalModulator ("Global:Env"));

    for (auto v : rawBlock (*tv))
        ASSERT_EQ (v, 1.0f);
}

TEST_F (ConnectedRig, StaticVariantFreezesTheLastValue)
{
    // This module stays outside the tree and is not rendered. calculateVoiceStartValue fetches the
    // source's value from the container by itself, which is why the rig is prepared and warmed up
    // first.
    GlobalStaticTimeVariantModulator st (&rig.mc, "st", 8, Modulation::GainMode);
    ASSERT_TRUE (st.connectToGlobalModulator ("Global:Source"));
    rig.prepare();
    rig.warmUp();

    st.setAttribute (GlobalModulator::Inverted, 1.0f, dispatch::dontSendNotification);
    // The inversion is applied to the value fetched at the note-on: 1 - 0.25 = 0.75.
    EXPECT_NEAR (st.calculateVoiceStartValue (VantorEvent (VantorEvent::Type::NoteOn, 60, 100, 1)), 0.75f, 1e-6f);
}

TEST_F (ConnectedRig, PendingConnectionsRetryAtPrepareAndExportEmpty)
{
    GlobalTimeVariantModulator tv (&rig.mc, "tv", Modulation::GainMode);

    // Empty: connected to nothing, nothing pending.
    auto tree = tv.exportAsValueTree();
    EXPECT_EQ (tree.getProperty ("Connection").toString(), "");
    tv.restoreFromValueTree (tree);
    EXPECT_FALSE (tv.isConnected());
    EXPECT_EQ (tv.getPendingConnection(), "");

    // No container "Later" exists yet, so the restore keeps the name as pending instead of
    // dropping it.
    tree.setProperty ("Connection", "Later:LFO", nullptr);
    tv.restoreFromValueTree (tree);
    EXPECT_FALSE (tv.isConnected());
    EXPECT_EQ (tv.getPendingConnection(), "Later:LFO");
    // The export writes the live connection, not the pending one, so saving at this point yields
    // an empty property.
    EXPECT_EQ (tv.exportAsValueTree().getProperty ("Connection").toString(), "");

    // A retry that still finds no source must keep the pending name, or the later prepareToPlay
    // would have nothing left to look up.
    tv.prepareToPlay (44100.0, 512);
    EXPECT_EQ (tv.getPendingConnection(), "Later:LFO");

    // Both halves of "Later:LFO" have to match: the container's id here and the id given to the
    // LFO below.
    auto* later = new GlobalModulatorContainer (&rig.mc, "Later", 8);
    rig.mc.getRoot().getHandler()->add (later, nullptr);
    auto* f = later->getGlobalModulatorChain()->getFactoryType();
    later->getGlobalModulatorChain()->getHandler()->add (f->createProcessor (f->getTypeIndex ("LFO"), "LFO"), nullptr);

    tv.prepareToPlay (44100.0, 512);
    EXPECT_TRUE (tv.isConnected());
    EXPECT_EQ (tv.getPendingConnection(), "");
    EXPECT_EQ (tv.exportAsValueTree().getProperty ("Connection").toString(), "Later:LFO");

    // A deleted source reads as unconnected at once.
    std::unique_ptr<Processor> removed (tv.getOriginalModulator());
    // Passing false leaves the deletion to the unique_ptr, which destroys the source while tv was
    // still connected to it. The checks below hold if the reader notices that by itself, without
    // being disconnected.
    later->getGlobalModulatorChain()->getHandler()->remove (removed.get(), false);
    removed.reset();
    EXPECT_FALSE (tv.isConnected());

    for (auto v : rawBlock (tv))
        ASSERT_EQ (v, 1.0f);
}

TEST_F (ConnectedRig, EnvelopeVariantReadsItsVoiceAndFillsWhenThereIsNoData)
{
    auto* env = rig.addToContainer<SimpleEnvelope> ("SimpleEnvelope", "Env");
    // Without an attack the envelope is at its full value by the end of the two blocks below, so
    // the expected value is simply 1.
    env->setAttribute (SimpleEnvelope::Attack, 0.0f, dispatch::dontSendNotification);

    auto* reader = rig.addToSine<GlobalEnvelopeModulator> ("GlobalEnvelopeModulator", "GEnv");
    ASSERT_NE (reader, nullptr);
    ASSERT_TRUE (reader->connectToGlobalModulator ("Global:Env"));
    rig.prepare();

    rig.render (512, { noteOnAt (60, 1, 0) });
    rig.render (512);
    // The index comes from the container's own voice, since that is the voice whose data the
    // reader copies. It can be asked for after the note has started, when there is an active
    // voice.
    const auto voice = rig.container->getActiveVoices()[0]->getVoiceIndex();

    EXPECT_TRUE (reader->isPlaying (voice));

    for (auto v : rawBlock (*reader, voice))
        ASSERT_NEAR (v, 1.0f, 1e-6f);

    // A voice beyond the container's 256 and a source of another kind: the
    // unconnected value, not what the block held before.
    for (auto v : rawBlock (*reader, 300))
        ASSERT_EQ (v, 1.0f);

    ASSERT_TRUE (reader->connectToGlobalModulator ("Global:Source"));

    for (auto v : rawBlock (*reader, voice))
        ASSERT_EQ (v, 1.0f);
}

TEST (GlobalModulators, EnvelopeInAGroupChildReadsTheUnisonVoice)
{
    TreeTestController mc;
    ModulatorSynthGroup group (&mc, "Group", 16);
    group.setAttribute (ModulatorSynthGroup::UnisonoVoiceAmount, 4.0f, dispatch::dontSendNotification);

    auto* child = new SineSynth (&mc, "Child", 16);
    group.getHandler()->add (child, nullptr);

    auto* env = new GlobalEnvelopeModulator (&mc, "GEnv", 16, Modulation::GainMode);
    child->getGainChain()->getHandler()->add (env, nullptr);

    ASSERT_TRUE (child->isInGroup());
    // With 4 unison voices per note, child voices 8 to 11 belong to the third note, so voice 9
    // maps to 9 / 4 = 2 in whole numbers. Outside a group, as below, the index passes unchanged.
    EXPECT_EQ (env->getContainerVoiceIndex (9), 2);

    GlobalEnvelopeModulator alone (&mc, "alone", 16, Modulation::GainMode);
    EXPECT_EQ (alone.getContainerVoiceIndex (9), 9);
}

TEST (GlobalModulators, EnvelopeRestoresItsFlagsByName)
{
    TreeTestController mc;
    GlobalEnvelopeModulator env (&mc, "env", 8, Modulation::GainMode);

    auto tree = env.exportAsValueTree();
    EXPECT_TRUE (tree.hasProperty ("Monophonic"));
    EXPECT_TRUE (tree.hasProperty ("Retrigger"));
    EXPECT_EQ (tree.getProperty ("TableData").toString(), "");

    // The base's names are ignored: UseTable and Inverted come by name.
    tree.setProperty ("Monophonic", 0.0, nullptr);
    tree.setProperty ("Retrigger", 0.0, nullptr);
    tree.setProperty ("UseTable", true, nullptr);
    tree.setProperty ("Inverted", true, nullptr);
    env.restoreFromValueTree (tree);
    EXPECT_EQ (env.getAttribute (GlobalModulator::UseTable), 1.0f);
    EXPECT_EQ (env.getAttribute (GlobalModulator::Inverted), 1.0f);

    // The two rounds set the names in opposite ways: first Monophonic 0 with UseTable true, now 1
    // with false. A restore that took one for the other would fail in both.
    tree.setProperty ("Monophonic", 1.0, nullptr);
    tree.setProperty ("UseTable", false, nullptr);
    env.restoreFromValueTree (tree);
    EXPECT_EQ (env.getAttribute (GlobalModulator::UseTable), 0.0f);
    EXPECT_FALSE (env.isMonophonic());
}

TEST (GlobalModulators, TimeVariantFollowsTheLfoAsTheLfoItself)
{
    auto configure = [] (Processor* lfo)
    {
        lfo->setAttribute (LfoModulator::FadeIn, 0.0f, dispatch::dontSendNotification);
        lfo->setAttribute (LfoModulator::Frequency, 3.0f, dispatch::dontSendNotification);
    };

    auto renderWith = [] (GlobalModulatorRig& rig)
    {
        rig.prepare();
        juce::AudioSampleBuffer out (1, 512 * 20);

        for (int b = 0; b < 20; ++b)
        {
            auto block = b == 0 ? rig.render (512, { noteOnAt (69, 1, 0) }) : rig.render (512);
            out.copyFrom (0, b * 512, block, 0, 0, 512);
        }

        return out;
    };

    // The same LFO settings are rendered twice, once with the LFO directly in the sine's chain and
    // once in the container with a reader in its place, and the two outputs are compared sample by
    // sample.
    GlobalModulatorRig direct;
    configure (direct.addToSine ("LFO", "LFO"));
    const auto expected = renderWith (direct);

    GlobalModulatorRig global;
    configure (global.addToContainer ("LFO", "LFO"));
    auto* gtv = global.addToSine<GlobalTimeVariantModulator> ("GlobalTimeVariantModulator", "GTV");
    ASSERT_TRUE (gtv->connectToGlobalModulator ("Global:LFO"));
    const auto actual = renderWith (global);

    // After the intensity ramps of the first 50 ms.
    float worst = 0.0f;

    for (int i = 512 * 8; i < expected.getNumSamples(); ++i)
        worst = juce::jmax (worst, std::abs (expected.getSample (0, i) - actual.getSample (0, i)));

    EXPECT_LT (worst, 1e-4f);
    // Two silent renders would also differ by nothing, so the reference must be audible for the
    // comparison to count.
    EXPECT_GT (expected.getMagnitude (0, 0, expected.getNumSamples()), 0.1f);
}

TEST (GlobalModulators, AReaderBeforeTheContainerIsOneBlockLate)
{
    // The level of the second block's second half with the source's value
    // changed from 0.2 to 0.6 between the blocks.
    auto levelOfSecondBlock = [] (bool containerFirst)
    {
        // The flag decides whether the container is rendered before or after the sine that holds
        // the reader.
        GlobalModulatorRig rig (containerFirst);
        auto* chain = rig.container->getGlobalModulatorChain();
        float level = 0.2f;
        auto* source = new TestTimeVariantModulator (&rig.mc, "Source", chain->getMode());
        // The level is captured by reference, so the assignment between the blocks takes effect
        // without touching the module.
        source->source = [&level] (int) { return level; };
        chain->getHandler()->add (source, nullptr);

        auto* reader = rig.addToSine<GlobalTimeVariantModulator> ("GlobalTimeVariantModulator", "GTV");
        EXPECT_TRUE (reader->connectToGlobalModulator ("Global:Source"));
        rig.prepare();

        rig.render (512, { noteOnAt (69, 1, 0) });
        rig.warmUp();
        level = 0.6f;
        const auto out = rig.render (512);
        // The first 256 samples are left out, so a ramp from the old to the new level there does
        // not blur the measurement.
        return out.getMagnitude (0, 256, 256);
    };

    const auto sameBlock = levelOfSecondBlock (true);
    const auto late = levelOfSecondBlock (false);

    ASSERT_GT (sameBlock, 0.01f);
    // The sine's own loudness cancels in the ratio. The late reader still plays 0.2 while the
    // other already plays 0.6, which gives about 0.333; without the delay the ratio would be 1.
    EXPECT_NEAR (late / sameBlock, 0.2f / 0.6f, 0.02f);
}

} // namespace
} // namespace vantor::test

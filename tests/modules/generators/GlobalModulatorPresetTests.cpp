#include "modules/generators/GlobalModulatorContainer.h"
#include "modules/modulators/EventDataModulators.h"
#include "modules/modulators/GlobalModulators.h"
#include "core/tree/chains/ModuleTypeLists.h"
#include "modules/modulators/LfoModulator.h"
#include "tests/modules/generators/GlobalModulatorTestSupport.h"
#include "tests/modules/generators/PresetRender.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantor::test
{
namespace
{

// tools/data/test-global-mods.json: a global modulator container with a
// 3 Hz sine LFO (no fade-in) and a velocity modulator, then a sine generator
// whose gain chain holds an envelope and a GlobalTimeVariantModulator on the
// LFO. The tests add further modulators to the sine's chain.
constexpr const char* presetName = "test-global-mods.json";

struct GlobalPreset : public PresetRender
{
    using PresetRender::PresetRender;

    ModulatorSynth& sine() { return *dynamic_cast<ModulatorSynth*> (Processor::findProcessorWithId (&mc.getRoot(), "Sine")); }
    Processor& module (const char* id) { return *Processor::findProcessorWithId (&mc.getRoot(), id); }

    void setBypassed (const char* id, bool bypassed) { module (id).setBypassed (bypassed, dispatch::sendNotificationSync); }

    // A module made by the sine gain chain's factory, added, and the tree
    // prepared again.
    Processor& addToSine (const char* type, const char* id)
    {
        auto* p = addByType (sine().getGainChain(), type, id);
        prepare();
        return *p;
    }

    // The level of blocks 8 ... 15 (after the intensity ramps of the first
    // 50 ms) for a note of that velocity.
    float levelFor (int velocity)
    {
        const auto out = render (16 * block, { noteOnWithVelocity (69, velocity, 1) });
        return out.getMagnitude (0, 8 * block, 8 * block);
    }
};

TEST (GlobalModulatorPreset, RestoresConnectedAndFollowsTheLfoAsTheLfoItself)
{
    GlobalPreset global (presetName);
    auto* reader = dynamic_cast<GlobalModulator*> (&global.module ("GlobalLFO"));
    ASSERT_NE (reader, nullptr);
    EXPECT_TRUE (reader->isConnected());
    EXPECT_EQ (reader->getConnectionText(), "Global Modulator Container:LFO");

    // The same LFO placed in the sine's chain directly.
    GlobalPreset direct (presetName);
    direct.setBypassed ("GlobalLFO", true);
    auto& lfo = direct.addToSine ("LFO", "Direct");
    lfo.setAttribute (LfoModulator::FadeIn, 0.0f, dispatch::dontSendNotification);
    lfo.setAttribute (LfoModulator::Frequency, 3.0f, dispatch::dontSendNotification);

    const auto expected = direct.render (40 * PresetRender::block);
    const auto actual = global.render (40 * PresetRender::block);

    float worst = 0.0f;

    for (int i = 8 * PresetRender::block; i < expected.getNumSamples(); ++i)
        worst = juce::jmax (worst, std::abs (expected.getSample (0, i) - actual.getSample (0, i)));

    EXPECT_LT (worst, 1e-4f);

    // The LFO really moves the level: a third of a cycle holds a peak and a
    // trough.
    EXPECT_GT (expected.getMagnitude (0, 8 * PresetRender::block, 32 * PresetRender::block), 0.1f);
    EXPECT_LT (expected.getMagnitude (0, 16 * PresetRender::block, 2 * PresetRender::block)
                   / expected.getMagnitude (0, 8 * PresetRender::block, 32 * PresetRender::block),
               0.99f);
}

TEST (GlobalModulatorPreset, AContainerAfterTheGeneratorArrivesOneBlockLate)
{
    // The first values of the reader's blocks.
    auto firstValues = [] (bool containerLast)
    {
        GlobalPreset p (presetName, [containerLast] (juce::ValueTree& tree)
                        {
                            if (! containerLast)
                                return;

                            auto children = tree.getChildWithName ("ChildProcessors");
                            const auto last = children.getNumChildren() - 1;
                            const auto container = children.getChild (last - 1);
                            children.removeChild (container, nullptr);
                            children.addChild (container, -1, nullptr);
                        });

        std::vector<float> values;

        for (int b = 0; b < 12; ++b)
        {
            if (b == 0)
                p.mc.renderRoot (PresetRender::block, { noteOnAt (69, 1, 0) });
            else
                p.mc.renderRoot (PresetRender::block);

            values.push_back (p.module ("GlobalLFO").getDisplayValue (1));
        }

        return values;
    };

    const auto sameBlock = firstValues (false);
    const auto late = firstValues (true);

    for (size_t b = 2; b < sameBlock.size(); ++b)
        EXPECT_NEAR (late[b], sameBlock[b - 1], 1e-6f) << b;

    EXPECT_NE (sameBlock[6], sameBlock[5]);
}

TEST (GlobalModulatorPreset, TheGlobalVelocityScalesTheLevel)
{
    auto levelWith = [] (bool globalVelocity, int velocity)
    {
        GlobalPreset p (presetName);
        p.setBypassed ("GlobalLFO", true);

        if (globalVelocity)
        {
            auto* m = dynamic_cast<GlobalModulator*> (&p.addToSine ("GlobalVoiceStartModulator", "GlobalVelocity"));
            EXPECT_TRUE (m->connectToGlobalModulator ("Global Modulator Container:Velocity"));
        }

        return p.levelFor (velocity);
    };

    const auto plain = levelWith (false, 127);
    ASSERT_GT (plain, 0.1f);
    EXPECT_NEAR (levelWith (true, 127) / plain, 1.0f, 0.005f);
    EXPECT_NEAR (levelWith (true, 64) / plain, 64.0f / 127.0f, 0.005f * 64.0f / 127.0f);
}

TEST (GlobalModulatorPreset, EventDataWithoutDataRendersAtTheDefaultLevel)
{
    auto levelWith = [] (bool eventData)
    {
        GlobalPreset p (presetName);
        p.setBypassed ("GlobalLFO", true);
        if (eventData)
            p.addToSine ("EventDataModulator", "EventData").setAttribute (EventDataModulator::DefaultValue, 0.5f, dispatch::dontSendNotification);

        return p.levelFor (127);
    };

    const auto plain = levelWith (false);
    ASSERT_GT (plain, 0.1f);
    EXPECT_NEAR (levelWith (true) / plain, 0.5f, 0.0025f);
}

// The seven types are made by their rows with their own identities, and a
// made module restores from its own tree.
TEST (GlobalModulatorPreset, TheSevenRowsCreateTheirModules)
{
    RootTestController mc;
    const char* types[] = { "GlobalModulatorContainer", "GlobalVoiceStartModulator", "GlobalStaticTimeVariantModulator",
                            "GlobalTimeVariantModulator", "GlobalEnvelopeModulator", "EventDataModulator", "EventDataEnvelope" };

    for (const auto* type : types)
    {
        const auto* info = ModuleTypeLists::findType (type);
        ASSERT_NE (info, nullptr) << type;
        ASSERT_NE (info->create, nullptr) << type;

        ModuleCreationArgs args;
        args.controller = &mc;
        args.id = "made";
        args.numVoices = 8;
        std::unique_ptr<Processor> p (info->create (args));
        ASSERT_NE (p, nullptr) << type;
        EXPECT_EQ (p->getType().toString(), type);
        EXPECT_EQ (p->getName(), info->displayName) << type;
        EXPECT_EQ (p->getDescription(), info->description) << type;

        p->restoreFromValueTree (p->exportAsValueTree());
        EXPECT_EQ (p->getId(), "made");
    }
}

} // namespace
} // namespace vantor::test

#include "core/tree/chains/ModuleFactoryTypes.h"
#include "core/tree/chains/ModuleTypeLists.h"
#include "modules/modulators/AhdsrEnvelope.h"
#include "modules/modulators/LfoModulator.h"
#include "modules/modulators/SimpleEnvelope.h"
#include "modules/modulators/TableEnvelope.h"
#include "tests/core/tree/synth/RootChainTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace vantor::test
{
namespace
{

// The modulators of this area, with a non-default state for each.
struct Row
{
    const char* type;
    std::function<void (Processor&)> change;
};

const Row rows[] = {
    { "Constant", [] (Processor&) {} },
    { "Velocity", [] (Processor& p) { p.setAttribute (0, 1.0f, dispatch::dontSendNotification); p.setAttribute (2, 1.0f, dispatch::dontSendNotification); } },
    { "KeyNumber", [] (Processor& p) { dynamic_cast<LookupTableProcessor&> (p).getTable (0)->addTablePoint (0.5f, 0.2f); } },
    { "Random", [] (Processor& p) { p.setAttribute (0, 1.0f, dispatch::dontSendNotification); } },
    { "ArrayModulator", [] (Processor& p) { p.setAttribute (60, 0.25f, dispatch::dontSendNotification); } },
    { "LFO", [] (Processor& p)
      {
          p.setAttribute (LfoModulator::WaveFormType, 7.0f, dispatch::dontSendNotification);
          p.setAttribute (LfoModulator::FadeIn, 40.0f, dispatch::dontSendNotification);
          p.setAttribute (LfoModulator::LoopEnabled, 0.0f, dispatch::dontSendNotification);
      } },
    { "SimpleEnvelope", [] (Processor& p) { p.setAttribute (SimpleEnvelope::Attack, 70.0f, dispatch::dontSendNotification); } },
    { "TableEnvelope", [] (Processor& p) { p.setAttribute (TableEnvelope::Release, 300.0f, dispatch::dontSendNotification); } },
    { "AHDSR", [] (Processor& p)
      {
          p.setAttribute (AhdsrEnvelope::Hold, 35.0f, dispatch::dontSendNotification);
          p.setAttribute (AhdsrEnvelope::Sustain, -12.0f, dispatch::dontSendNotification);
          p.setAttribute (AhdsrEnvelope::AttackCurve, 0.7f, dispatch::dontSendNotification);
      } },
};

struct ModulatorPresets : public ::testing::Test
{
    RootTestController mc;
    SineSynth* sine = TestSynthFactory::createSine (&mc, "Sine", 8);
    std::unique_ptr<SineSynth> owned { sine };
    ModulatorChain* gain = sine->getGainChain();

    void SetUp() override { gain->setFactoryType (new ModulatorChainFactoryType (8, Modulation::GainMode, gain)); }

    std::unique_ptr<Processor> create (const char* type, const juce::String& id)
    {
        auto* f = gain->getFactoryType();
        return std::unique_ptr<Processor> (f->createProcessor (f->getTypeIndex (juce::Identifier (type)), id));
    }

    // A preset's tree of the gain chain with one child per type.
    juce::ValueTree presetTree (std::initializer_list<const char*> types)
    {
        auto tree = gain->exportAsValueTree();
        auto children = tree.getChildWithName ("ChildProcessors");

        for (auto* type : types)
        {
            juce::ValueTree child ("Processor");
            child.setProperty ("Type", type, nullptr);
            child.setProperty ("ID", juce::String (type) + "1", nullptr);
            children.addChild (child, -1, nullptr);
        }

        return tree;
    }
};

TEST_F (ModulatorPresets, EveryModuleAnswersItsRowAndRoundTripsItsValueTree)
{
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.type);
        auto p = create (r.type, "M");
        ASSERT_NE (p, nullptr);

        const auto* row = ModuleTypeLists::findType (r.type);
        ASSERT_NE (row, nullptr);
        EXPECT_EQ (p->getType().toString(), row->typeId);
        EXPECT_EQ (p->getName(), row->displayName);
        EXPECT_EQ (p->getDescription(), row->description);

        r.change (*p);
        const auto tree = p->exportAsValueTree();

        auto restored = create (r.type, "M");
        restored->restoreFromValueTree (tree);
        EXPECT_TRUE (restored->exportAsValueTree().isEquivalentTo (tree)) << tree.toXmlString();
    }
}

TEST_F (ModulatorPresets, EachEnvelopeNamesItsAttributesByIndexAndRestoresThemByName)
{
    struct Case { const char* type; std::vector<const char*> names; };
    const Case cases[] = {
        { "SimpleEnvelope", { "Monophonic", "Retrigger", "Attack", "Release", "LinearMode" } },
        { "TableEnvelope", { "Monophonic", "Retrigger", "Attack", "Release" } },
        { "AHDSR", { "Monophonic", "Retrigger", "Attack", "AttackLevel", "Hold", "Decay", "Sustain", "Release",
                     "AttackCurve", "DecayCurve", "EcoMode" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        auto p = create (c.type, "E");
        ASSERT_EQ (p->getNumParameters(), (int) c.names.size());

        for (int i = 0; i < (int) c.names.size(); ++i)
        {
            EXPECT_EQ (p->getIdentifierForParameterIndex (i).toString(), c.names[(size_t) i]) << i;
            EXPECT_EQ (p->getParameterIndexForIdentifier (c.names[(size_t) i]), i);
        }

        // A stored "Attack" lands in the attribute of that name.
        auto tree = p->exportAsValueTree();
        tree.setProperty ("Attack", 123.0, nullptr);
        auto restored = create (c.type, "E");
        restored->restoreFromValueTree (tree);
        EXPECT_FLOAT_EQ (restored->getAttribute (restored->getParameterIndexForIdentifier ("Attack")), 123.0f);
    }
}

TEST_F (ModulatorPresets, StoredNegativeTimesRestoreAsZero)
{
    struct Case { const char* type; int attack, release; };
    const Case cases[] = { { "SimpleEnvelope", SimpleEnvelope::Attack, SimpleEnvelope::Release },
                           { "TableEnvelope", TableEnvelope::Attack, TableEnvelope::Release } };

    for (const auto& c : cases)
    {
        auto p = create (c.type, "E");
        auto tree = p->exportAsValueTree();
        tree.setProperty ("Attack", -20.0, nullptr);
        tree.setProperty ("Release", -0.5, nullptr);

        auto restored = create (c.type, "E");
        restored->restoreFromValueTree (tree);
        EXPECT_EQ (restored->getAttribute (c.attack), 0.0f) << c.type;
        EXPECT_EQ (restored->getAttribute (c.release), 0.0f) << c.type;
        EXPECT_EQ ((double) restored->exportAsValueTree()["Attack"], 0.0) << c.type;
    }
}

TEST_F (ModulatorPresets, APresetNamingEveryModulatorRestoresThroughTheFactories)
{
    const auto tree = presetTree ({ "Constant", "Velocity", "KeyNumber", "Random", "ArrayModulator", "LFO",
                                    "SimpleEnvelope", "TableEnvelope", "AHDSR" });
    gain->restoreFromValueTree (tree);

    ASSERT_EQ (gain->getNumChildProcessors(), 9);
    int i = 0;

    for (auto* type : { "Constant", "Velocity", "KeyNumber", "Random", "ArrayModulator", "LFO", "SimpleEnvelope", "TableEnvelope", "AHDSR" })
    {
        auto* p = gain->getChildProcessor (i++);
        ASSERT_NE (p, nullptr) << type;
        EXPECT_EQ (p->getType().toString(), type);
        EXPECT_EQ (p->getId(), juce::String (type) + "1");
    }

    // Its envelopes are there: no default envelope joins.
    sine->addDefaultEnvelope();
    EXPECT_EQ (gain->getNumChildProcessors(), 9);
}

TEST_F (ModulatorPresets, AGainChainWithoutEnvelopeGetsTheDefaultEnvelope)
{
    gain->restoreFromValueTree (presetTree ({ "Velocity", "LFO" }));
    ASSERT_EQ (gain->getNumChildProcessors(), 2);

    sine->addDefaultEnvelope();
    ASSERT_EQ (gain->getNumChildProcessors(), 3);
    EXPECT_EQ (gain->getChildProcessor (2)->getId(), "DefaultEnvelope");
    EXPECT_EQ (gain->getChildProcessor (2)->getType().toString(), "SimpleEnvelope");
}


// A preset or module state may hold any number as a gain modulator's
// "Intensity": restored into a generator's gain chain, none makes the note
// louder than the generator plays it unmodulated (and none makes it less
// than a number).
TEST (ModulatorIntensity, NoStoredIntensityOfAGainModulatorRaisesTheLevel)
{
    const double values[] = { 1.0e30, -3.0e9, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() };

    // The peak of a note through the gain chain restored from `chainTree`.
    const auto peakOf = [] (const juce::ValueTree& chainTree)
    {
        RootTestController mc;
        auto* sine = TestSynthFactory::createSine (&mc, "Sine", 8);
        auto* gain = sine->getGainChain();
        gain->setFactoryType (new ModulatorChainFactoryType (8, Modulation::GainMode, gain));
        mc.getRoot().getHandler()->add (sine, nullptr);
        gain->restoreFromValueTree (chainTree);
        startEngine (mc);
        mc.getRoot().prepareToPlay (44100.0, 512);

        auto peak = 0.0f;

        for (int b = 0; b < 40; ++b)
        {
            const auto out = b == 0 ? mc.renderRoot (512, { noteOnAt (69, 1, 0) }) : mc.renderRoot (512);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    peak = std::isfinite (out.getSample (ch, i)) ? juce::jmax (peak, std::abs (out.getSample (ch, i)))
                                                                 : std::numeric_limits<float>::infinity();
        }

        return peak;
    };

    // The chain's tree with a modulator of the type, its "Intensity" set
    // (and, beside one that is no envelope, the envelope a voice needs).
    const auto chainWith = [] (const char* type, const juce::var& intensity)
    {
        RootTestController mc;
        std::unique_ptr<SineSynth> sine (TestSynthFactory::createSine (&mc, "Sine", 8));
        auto* gain = sine->getGainChain();
        gain->setFactoryType (new ModulatorChainFactoryType (8, Modulation::GainMode, gain));
        auto* f = gain->getFactoryType();
        auto* m = f->createProcessor (f->getTypeIndex (juce::Identifier (type)), "M");
        gain->getHandler()->add (m, nullptr);

        if (dynamic_cast<EnvelopeModulator*> (m) == nullptr)
            gain->getHandler()->add (f->createProcessor (f->getTypeIndex ("SimpleEnvelope"), "Env"), nullptr);

        auto tree = gain->exportAsValueTree();
        tree.getChildWithName ("ChildProcessors").getChild (0).setProperty ("Intensity", intensity, nullptr);
        return tree;
    };

    for (auto* type : { "AHDSR", "SimpleEnvelope", "TableEnvelope", "LFO", "Velocity" })
    {
        SCOPED_TRACE (type);
        const auto unmodulated = peakOf (chainWith (type, 0.0));
        EXPECT_GT (unmodulated, 0.2f);

        for (const auto v : values)
        {
            const auto peak = peakOf (chainWith (type, v));
            EXPECT_LE (peak, unmodulated * 1.0001f) << "Intensity " << v;
        }
    }

    // The chain itself is an envelope with an intensity of its own.
    auto chainTree = chainWith ("SimpleEnvelope", 1.0);
    const auto unmodulated = peakOf (chainTree);

    for (const auto v : values)
    {
        chainTree.setProperty ("Intensity", v, nullptr);
        EXPECT_LE (peakOf (chainTree), unmodulated * 1.0001f) << "chain intensity " << v;
    }
}


// A stored pitch intensity far beyond any instrument (1e30 octaves) would
// turn the pitch factors into infinities and the note into NaN: the note
// stays a finite signal at the generator's level.
TEST (ModulatorIntensity, AStoredPitchIntensityBeyondReachKeepsTheNoteFinite)
{
    RootTestController mc;
    auto& sine = mc.addSine ("Sine");
    auto* pitch = sine.getPitchChain();
    pitch->setFactoryType (new ModulatorChainFactoryType (8, Modulation::PitchMode, pitch));
    auto* f = pitch->getFactoryType();
    pitch->getHandler()->add (f->createProcessor (f->getTypeIndex ("LFO"), "Vibrato"), nullptr);

    auto tree = pitch->exportAsValueTree();
    tree.getChildWithName ("ChildProcessors").getChild (0).setProperty ("Intensity", 1.0e30, nullptr);
    pitch->restoreFromValueTree (tree);
    EXPECT_EQ (dynamic_cast<Modulation*> (pitch->getHandler()->getProcessor (0))->getIntensity(), Modulation::maxPitchIntensity);

    startEngine (mc);
    mc.getRoot().prepareToPlay (44100.0, 512);
    auto peak = 0.0f;

    for (int b = 0; b < 40; ++b)
    {
        const auto out = b == 0 ? mc.renderRoot (512, { noteOnAt (69, 1, 0) }) : mc.renderRoot (512);

        for (int i = 0; i < 512; ++i)
        {
            ASSERT_TRUE (std::isfinite (out.getSample (0, i))) << "block " << b << ", sample " << i;
            peak = juce::jmax (peak, std::abs (out.getSample (0, i)));
        }
    }

    EXPECT_GT (peak, 0.0f);
    EXPECT_LE (peak, 0.2501f);
}

} // namespace
} // namespace vantor::test

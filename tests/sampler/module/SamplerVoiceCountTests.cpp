#include "tests/sampler/module/SamplerTestSupport.h"

#include "modules/effects/StereoEffect.h"
#include "modules/effects/filters/HarmonicFilter.h"
#include "modules/effects/filters/PolyFilterEffect.h"
#include "modules/effects/shapers/PolyshapeFX.h"
#include "modules/modulators/AhdsrEnvelope.h"
#include "modules/modulators/SimpleEnvelope.h"
#include "modules/modulators/TableEnvelope.h"
#include "modules/modulators/VoiceStartModulators.h"
#include "frontend/controller/CodeHandler.h"

#include <gtest/gtest.h>

#include <functional>
#include "ui/data/SliderPackData.h"

namespace vantor::test
{

namespace
{
using MakeModulator = std::function<Modulator* (MainController*, int numVoices)>;

struct Kind
{
    const char* name;
    MakeModulator make;
    // A voice-start modulator alone ends a note at once: a hold envelope
    // (made with the sampler) keeps it playing.
    bool withHold = false;
};

// Modulators whose every voice changes the sound: envelopes with an attack
// and a release (the AHDSR's attack time also follows a voice-start
// modulator in its inner chain), a hold envelope and a voice-start modulator.
std::vector<Kind> kinds()
{
    return {
        { "AHDSR", [] (MainController* mc, int n) -> Modulator*
          {
              auto* e = new AhdsrEnvelope (mc, "Env", n, Modulation::GainMode);
              e->setAttribute (AhdsrEnvelope::Attack, 15.0f, dispatch::dontSendNotification);
              e->setAttribute (AhdsrEnvelope::Release, 20.0f, dispatch::dontSendNotification);

              // The attack time follows the velocity: a voice of the inner
              // chain's modulator without its value would attack otherwise.
              if (auto* attack = dynamic_cast<ModulatorChain*> (e->getChildProcessor (0)))
                  attack->getHandler()->add (new VelocityModulator (mc, "AttackVel", n, Modulation::GainMode), nullptr);

              return e;
          } },
        { "simple envelope", [] (MainController* mc, int n) -> Modulator*
          {
              auto* e = new SimpleEnvelope (mc, "Env", n, Modulation::GainMode);
              e->setAttribute (SimpleEnvelope::Attack, 15.0f, dispatch::dontSendNotification);
              e->setAttribute (SimpleEnvelope::Release, 20.0f, dispatch::dontSendNotification);
              return e;
          } },
        { "table envelope", [] (MainController* mc, int n) -> Modulator* { return new TableEnvelope (mc, "Env", n, Modulation::GainMode); } },
        { "hold envelope", [] (MainController* mc, int n) -> Modulator* { return new TestEnvelope (mc, "Env", n, Modulation::GainMode); } },
        { "velocity", [] (MainController* mc, int n) -> Modulator* { return new VelocityModulator (mc, "Vel", n, Modulation::GainMode); }, true },
    };
}

using MakeEffect = std::function<EffectProcessor* (MainController*, int numVoices)>;

struct EffectKind
{
    const char* name;
    MakeEffect make;
};

// A velocity modulator in one of an effect's chains: every voice its own
// value.
void addVelocity (MainController* mc, EffectProcessor& e, int chainIndex, int numVoices, Modulation::Mode mode)
{
    if (auto* chain = dynamic_cast<ModulatorChain*> (e.getChildProcessor (chainIndex)))
        chain->getHandler()->add (new VelocityModulator (mc, "FxVel", numVoices, mode), nullptr);
}

// Voice effects whose every voice sounds through state of its own: a
// resonant filter whose cutoff follows the velocity, harmonic bells tuned at
// each note, an oversampled shaper with a bias (the oversampler and the
// offset filter run per voice) and a velocity pan.
std::vector<EffectKind> effectKinds()
{
    return {
        { "poly filter", [] (MainController* mc, int n) -> EffectProcessor*
          {
              auto* e = new PolyFilterEffect (mc, "Filter", n);
              e->setAttribute (PolyFilterEffect::Frequency, 1200.0f, dispatch::dontSendNotification);
              e->setAttribute (PolyFilterEffect::Q, 6.0f, dispatch::dontSendNotification);
              addVelocity (mc, *e, PolyFilterEffect::FrequencyChain, n, Modulation::GainMode);
              return e;
          } },
        { "harmonic filter", [] (MainController* mc, int n) -> EffectProcessor*
          {
              auto* e = new HarmonicFilter (mc, "Harmonics", n);
              e->setAttribute (BaseHarmonicFilter::NumFilterBands, 3.0f, dispatch::dontSendNotification);
              e->setAttribute (BaseHarmonicFilter::Crossfade, 0.0f, dispatch::dontSendNotification);

              for (int i = 0; i < e->getSliderPack (BaseHarmonicFilter::PackA)->getNumSliders(); ++i)
                  e->getSliderPack (BaseHarmonicFilter::PackA)->setValue (i, i % 2 == 0 ? 18.0f : -12.0f, juce::dontSendNotification);

              return e;
          } },
        { "waveshaper", [] (MainController* mc, int n) -> EffectProcessor*
          {
              auto* e = new PolyshapeFX (mc, "Shaper", n);
              e->setAttribute (PolyshapeFX::Mode, 2.0f, dispatch::dontSendNotification);
              e->setAttribute (PolyshapeFX::Drive, 18.0f, dispatch::dontSendNotification);
              e->setAttribute (PolyshapeFX::Oversampling, 1.0f, dispatch::dontSendNotification);
              e->setAttribute (PolyshapeFX::Bias, 0.3f, dispatch::dontSendNotification);
              return e;
          } },
        { "stereo", [] (MainController* mc, int n) -> EffectProcessor*
          {
              auto* e = new StereoEffect (mc, "Stereo", n);
              addVelocity (mc, *e, StereoEffect::BalanceChain, n, Modulation::PanMode);
              return e;
          } },
    };
}

void expectVoiceAmountInTree (Processor& p, int expected)
{
    EXPECT_EQ (p.getVoiceAmount(), expected) << p.getId();

    for (int i = 0; i < p.getNumChildProcessors(); ++i)
        if (auto* c = p.getChildProcessor (i))
            expectVoiceAmountInTree (*c, expected);
}

constexpr int fewVoices = 16;
constexpr int manyVoices = 48;
constexpr int numNotes = 24;
// A voice limit far above every count used (the test controller scales the
// limit down).
constexpr int noLimit = 256;
} // namespace

struct SamplerVoiceCount : public SamplerFixture
{
    // A sampler of numVoices voices with only the modulator of the kind in
    // its gain chain (unless addLater), loaded and running.
    std::unique_ptr<ModulatorSampler> makeSampler (const Kind& kind, int numVoices, bool addLater)
    {
        auto s = std::make_unique<ModulatorSampler> (&mc, "Sampler", numVoices);

        if (kind.withHold)
            s->getGainChain()->getHandler()->add (new TestEnvelope (&mc, "Hold", numVoices, Modulation::GainMode), nullptr);

        if (! addLater)
            s->getGainChain()->getHandler()->add (kind.make (&mc, numVoices), nullptr);

        s->prepareToPlay (44100.0, 512);
        s->setAttribute (ModulatorSampler::PitchTracking, 0.0f, dispatch::dontSendNotification);
        s->setAttribute (ModulatorSampler::VoiceLimit, (float) noLimit, dispatch::dontSendNotification);

        auto map = mapOf ({ sampleTree (path ("long.wav"), 0, 127) });
        map.setProperty ("ID", "Test" + juce::String (++numMaps), nullptr);
        s->getSampleMap()->load (map);
        EXPECT_EQ (s->getNumSounds(), 1);
        waitUntilRunning ([] { return true; }, "the map loaded");
        return s;
    }

    // A sampler of numVoices voices with a hold envelope and the effect of
    // the kind (unless addLater), loaded and running.
    std::unique_ptr<ModulatorSampler> makeEffectSampler (const EffectKind& kind, int numVoices, bool addLater)
    {
        Kind hold { "hold", [] (MainController* m, int n) -> Modulator* { return new TestEnvelope (m, "Hold", n, Modulation::GainMode); } };
        auto s = makeSampler (hold, numVoices, false);

        if (! addLater)
            s->getEffectChain()->getHandler()->add (kind.make (&mc, numVoices), nullptr);

        return s;
    }

    void waitUntilRunning (std::function<bool()> also, const char* what)
    {
        auto& guard = mc.getKillStateHandler();
        EXPECT_TRUE (pumpUntil ([&]
        {
            guard.checkBeforeBlock();
            return also() && guard.getState() == MainController::KillStateHandler::KillState::Running;
        })) << what;
    }

    // The voice amount changed while the engine runs: the voices are made
    // again on the loading thread.
    void setVoiceAmount (ModulatorSampler& s, int amount)
    {
        s.setAttribute (ModulatorSampler::VoiceAmount, (float) amount, dispatch::dontSendNotification);
        waitUntilRunning ([&] { return s.getNumVoices() == amount; }, "the voices made again");
        // A smaller count lowered the limit: the voice count alone limits
        // the notes here.
        s.setAttribute (ModulatorSampler::VoiceLimit, (float) noLimit, dispatch::dontSendNotification);
    }

    struct Played
    {
        juce::AudioSampleBuffer audio;
        int playingWhileHeld = 0, playingAtTheEnd = 0;
    };

    // numNotes notes of different keys and velocities started together,
    // held for three blocks, then released over six.
    Played playChord (ModulatorSampler& s)
    {
        Played p;
        p.audio.setSize (2, 512 * 9);
        std::vector<VantorEvent> ons, offs;

        for (int i = 0; i < numNotes; ++i)
        {
            auto on = noteOnAt (30 + i, (std::uint16_t) (nextId + i), 0);
            on.setVelocity (40 + 3 * i);
            ons.push_back (on);
            offs.push_back (noteOffAt (30 + i, (std::uint16_t) (nextId + i), 0));
        }

        nextId = (std::uint16_t) (nextId + numNotes);

        for (int b = 0; b < 9; ++b)
        {
            VantorEventBuffer events;

            for (const auto& e : b == 0 ? ons : b == 3 ? offs : std::vector<VantorEvent>())
                events.addEvent (e);

            juce::AudioSampleBuffer out (2, 512);
            out.clear();
            s.renderNextBlockWithModulators (out, events);

            for (int c = 0; c < 2; ++c)
                p.audio.copyFrom (c, 512 * b, out, c, 0, 512);

            if (b == 2)
                p.playingWhileHeld = countPlaying (s);
        }

        p.playingAtTheEnd = countPlaying (s);
        return p;
    }

    static int countPlaying (ModulatorSampler& s)
    {
        int n = 0;

        for (int i = 0; i < s.getNumVoices(); ++i)
            if (auto* v = dynamic_cast<ModulatorSamplerVoice*> (s.getVoiceUnlocked (i)); v != nullptr && v->isActive() && ! v->isBeingKilled())
                ++n;

        return n;
    }

    // The chord sounds, with every note playing, as on a sampler that had
    // the voices from the start.
    void expectAsReference (const Played& p, const Played& reference, const char* what)
    {
        SCOPED_TRACE (what);
        EXPECT_EQ (reference.playingWhileHeld, numNotes);
        EXPECT_EQ (p.playingWhileHeld, numNotes);
        EXPECT_EQ (p.playingAtTheEnd, reference.playingAtTheEnd);
        EXPECT_GT (reference.audio.getMagnitude (0, 512, 512), 0.01f);

        float worst = 0.0f;
        int worstAt = -1;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < p.audio.getNumSamples(); ++i)
                if (const auto d = std::abs (p.audio.getSample (c, i) - reference.audio.getSample (c, i)); d > worst)
                {
                    worst = d;
                    worstAt = i;
                }

        EXPECT_LT (worst, 1.0e-4f) << "largest difference at sample " << worstAt;
    }

    std::uint16_t nextId = 1;
    int numMaps = 0;
};

//==============================================================================
TEST_F (SamplerVoiceCount, EveryModulatorKindGivesVoicesAddedLaterTheirOwnStates)
{
    struct Case
    {
        const char* name;
        bool addLater;      // the modulator added after the count grew
        int heldWhileRaised; // notes playing while the voices are made again
    };

    for (const auto& kind : kinds())
    {
        for (const auto& c : { Case { "raised", false, 0 },
                               Case { "raised while notes play", false, 8 },
                               Case { "added after the raise", true, 0 } })
        {
            SCOPED_TRACE (std::string (kind.name) + ", " + c.name);

            sampler.reset();
            auto reference = makeSampler (kind, manyVoices, false);
            const auto expected = playChord (*reference);
            reference.reset();

            sampler = makeSampler (kind, fewVoices, c.addLater);

            for (int i = 0; i < c.heldWhileRaised; ++i)
                renderBlock (*sampler, 512, { noteOnAt (80 + i, (std::uint16_t) (nextId++), 0) });

            setVoiceAmount (*sampler, manyVoices);

            if (c.addLater)
                sampler->getGainChain()->getHandler()->add (kind.make (&mc, fewVoices), nullptr);

            expectAsReference (playChord (*sampler), expected, "after the raise");

            // Fewer voices again, still enough for the chord, then more than
            // ever.
            setVoiceAmount (*sampler, numNotes + 4);
            expectAsReference (playChord (*sampler), expected, "lowered");

            setVoiceAmount (*sampler, manyVoices + 8);
            expectAsReference (playChord (*sampler), expected, "raised past the first raise");
        }
    }
}

// A module added after the count went down again reports the count the
// generator plays with (not the largest count its states were made for), and
// follows the next raise.
TEST_F (SamplerVoiceCount, AModuleAddedAfterALoweredCountTakesTheCurrentCount)
{
    const auto lowered = numNotes + 4;

    for (const auto& kind : kinds())
    {
        SCOPED_TRACE (kind.name);
        sampler.reset();
        sampler = makeSampler (kind, fewVoices, true);
        setVoiceAmount (*sampler, manyVoices);
        setVoiceAmount (*sampler, lowered);

        sampler->getGainChain()->getHandler()->add (kind.make (&mc, fewVoices), nullptr);
        sampler->getEffectChain()->getHandler()->add (effectKinds().front().make (&mc, fewVoices), nullptr);
        expectVoiceAmountInTree (*sampler, lowered);

        setVoiceAmount (*sampler, manyVoices + 8);
        expectVoiceAmountInTree (*sampler, manyVoices + 8);
    }
}

TEST_F (SamplerVoiceCount, EveryVoiceEffectKindGivesVoicesAddedLaterTheirOwnStates)
{
    struct Case
    {
        const char* name;
        bool addLater;       // the effect added after the count grew
        int heldWhileRaised; // notes playing while the voices are made again
    };

    for (const auto& kind : effectKinds())
    {
        for (const auto& c : { Case { "raised", false, 0 },
                               Case { "raised while notes play", false, 8 },
                               Case { "added after the raise", true, 0 } })
        {
            SCOPED_TRACE (std::string (kind.name) + ", " + c.name);

            sampler.reset();
            auto reference = makeEffectSampler (kind, manyVoices, false);
            const auto expected = playChord (*reference);
            reference.reset();

            sampler = makeEffectSampler (kind, fewVoices, c.addLater);

            for (int i = 0; i < c.heldWhileRaised; ++i)
                renderBlock (*sampler, 512, { noteOnAt (80 + i, (std::uint16_t) (nextId++), 0) });

            setVoiceAmount (*sampler, manyVoices);

            if (c.addLater)
                sampler->getEffectChain()->getHandler()->add (kind.make (&mc, fewVoices), nullptr);

            expectAsReference (playChord (*sampler), expected, "after the raise");
            expectVoiceAmountInTree (*sampler, manyVoices);

            setVoiceAmount (*sampler, numNotes + 4);
            expectAsReference (playChord (*sampler), expected, "lowered");
            expectVoiceAmountInTree (*sampler, numNotes + 4);

            setVoiceAmount (*sampler, manyVoices + 8);
            expectAsReference (playChord (*sampler), expected, "raised past the first raise");
        }
    }
}

// A modulator that cannot have the states of a larger count (its memory was
// not there): the sampler keeps the voice count it had, and no modulator
// grows alone.
TEST_F (SamplerVoiceCount, WhenAModulatorCannotGrowTheVoiceCountStaysAsItWas)
{
    struct Stuck : public TestEnvelope
    {
        Stuck (MainController* mc, int n) : Modulation (Modulation::GainMode), TestEnvelope (mc, "Stuck", n, Modulation::GainMode) {}
        bool prepareVoiceStates (int n) override { return n <= getNumVoices() && TestEnvelope::prepareVoiceStates (n); }
    };

    const auto allKinds = kinds();
    const auto& ahdsr = allKinds.front();
    sampler.reset();
    sampler = makeSampler (ahdsr, fewVoices, false);
    auto* grown = dynamic_cast<VoiceModulation*> (sampler->getGainChain()->getHandler()->getProcessor (0));
    ASSERT_NE (grown, nullptr);
    sampler->getGainChain()->getHandler()->add (new Stuck (&mc, fewVoices), nullptr);

    sampler->setAttribute (ModulatorSampler::VoiceAmount, (float) manyVoices, dispatch::dontSendNotification);
    waitUntilRunning ([] { return true; }, "the voices made again");

    EXPECT_EQ (sampler->getNumVoices(), fewVoices);
    EXPECT_EQ (sampler->getSamplerVoiceAmount(), fewVoices);
    EXPECT_EQ (grown->getNumVoices(), fewVoices) << "the others keep their states too";
    EXPECT_EQ (sampler->getGainChain()->getNumVoices(), fewVoices);

    // Every voice there still plays.
    for (int i = 0; i < fewVoices; ++i)
        renderBlock (*sampler, 512, { noteOnAt (40 + i, (std::uint16_t) (nextId++), 0) });

    EXPECT_EQ (countPlaying (*sampler), fewVoices);
}

// A module made for the first voice count, added to a chain of a sampler
// grown since, whose states for the larger count cannot have their memory:
// the chain stays as it was (the module is not added with voices it cannot
// serve), the console says so, and the chord sounds as on a sampler without
// the module.
TEST_F (SamplerVoiceCount, AModuleThatCannotGrowToTheChainsVoiceCountIsNotAdded)
{
    struct StuckEnvelope : public TestEnvelope
    {
        StuckEnvelope (MainController* mc, int n) : Modulation (Modulation::GainMode), TestEnvelope (mc, "StuckEnv", n, Modulation::GainMode) {}
        bool prepareVoiceStates (int n) override { return n <= getNumVoices() && TestEnvelope::prepareVoiceStates (n); }
    };

    struct StuckFilter : public PolyFilterEffect
    {
        StuckFilter (MainController* mc, int n) : PolyFilterEffect (mc, "StuckFilter", n), madeFor (n) {}
        bool prepareVoiceStates (int n) override { return n <= madeFor && PolyFilterEffect::prepareVoiceStates (n); }
        const int madeFor;
    };

    struct Case
    {
        const char* name;
        std::function<Chain::Handler* (ModulatorSampler&)> handler;
        std::function<Processor* (MainController*)> make;
    };

    const Case cases[] = {
        { "envelope in the gain chain", [] (ModulatorSampler& s) -> Chain::Handler* { return s.getGainChain()->getHandler(); },
          [] (MainController* m) -> Processor* { return new StuckEnvelope (m, fewVoices); } },
        { "voice effect in the effect chain", [] (ModulatorSampler& s) -> Chain::Handler* { return s.getEffectChain()->getHandler(); },
          [] (MainController* m) -> Processor* { return new StuckFilter (m, fewVoices); } },
    };

    const auto allKinds = kinds();
    const auto& ahdsr = allKinds.front();

    sampler.reset();
    auto reference = makeSampler (ahdsr, manyVoices, false);
    const auto expected = playChord (*reference);
    reference.reset();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sampler.reset();
        sampler = makeSampler (ahdsr, fewVoices, false);
        setVoiceAmount (*sampler, manyVoices);

        auto* handler = c.handler (*sampler);
        const auto before = handler->getNumProcessors();
        auto* module = c.make (&mc);
        const auto id = module->getId();
        handler->add (module, nullptr);

        EXPECT_EQ (handler->getNumProcessors(), before) << "the chain changed";

        for (int i = 0; i < handler->getNumProcessors(); ++i)
            EXPECT_NE (handler->getProcessor (i)->getId(), id) << "the module was added at index " << i;

        mc.getConsoleHandler().handleAsyncUpdate();
        const auto console = mc.getConsoleHandler().getConsoleData().getAllContent();
        EXPECT_TRUE (console.contains ("Not enough memory for the 48 voices of") && console.contains ("\"" + id + "\" not added")) << console;

        EXPECT_EQ (sampler->getNumVoices(), manyVoices);
        expectAsReference (playChord (*sampler), expected, "after the refused add");
    }
}

} // namespace vantor::test

/*
 * Tests a synth group, which plays its child generators from its own voices: each group voice
 * starts child voices, keeps them in slot lists and mixes them with gain, unison detune and pan,
 * or FM. GroupRig builds a group without a root chain; a test adds children, sets attributes,
 * calls start() and then renders note events in 512-sample blocks. Expectations are read from the
 * rendered audio and from voice states, with ConstantSynth making sums and render counts exact.
 * The thread tests set group attributes away from the test's main thread, and the last two render
 * whole presets through the engine. Unison amount, FM switches and child order work together:
 * carrier and modulator are given as child numbers starting at 1, with 0 for none.
 */
#include "core/tree/effects/EffectProcessorChain.h"
#include "core/tree/chains/SynthConstrainers.h"
#include "modules/effects/GainEffect.h"
#include "modules/effects/StereoEffect.h"
#include "modules/generators/BasicGenerators.h"
#include "modules/generators/ModulatorSynthGroup.h"
#include "modules/generators/WaveSynth.h"
#include "modules/modulators/VoiceStartModulators.h"
#include "frontend/controller/CodeHandler.h"
#include "platform/dialogs/DialogSeam.h"
#include "sampler/module/ModulatorSampler.h"
#include "tests/core/tree/synth/RootChainTestSupport.h"
#include "tests/modules/generators/GeneratorTestSupport.h"
#include "tests/modules/generators/PresetRender.h"
#include "tests/support/display/RecordingDialogs.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"
#include "tools/embedded_project/JsonTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace vantor::test
{
namespace
{

using Sine = vantor::SineSynth;
using UV = ModulatorSynthGroupVoice;

// Rate and block size shared by every rig here, so that rendered signals can be compared sample by
// sample.
constexpr double rate = 44100.0;
constexpr int block = 512;

// A generator whose voices output a constant (both channels), with as many
// sounds as asked for: every sound starts a voice of its own.
class ConstantSynth : public ModulatorSynth
{
public:
    // Writes the owner's value and counts its uptime in samples, scaled by pitch. Without pitch
    // modulation one 512-sample block adds exactly 512, so a test can tell from the uptime how
    // often a voice was rendered and how far FM slowed it.
    struct Voice : public ModulatorSynthVoice
    {
        using ModulatorSynthVoice::ModulatorSynthVoice;

        void startNote (int n, float v, juce::SynthesiserSound* s, int p) override
        {
            ModulatorSynthVoice::startNote (n, v, s, p);
            // Set after the base class has started the note, so the step is 1 per sample whatever
            // the note number is.
            uptimeDelta = 1.0;
        }

        void calculateBlock (int startSample, int numSamples) override
        {
            // The cast needs no check because these voices are created only in ConstantSynth's
            // constructor, with that synth as their owner.
            auto* owner = static_cast<ConstantSynth*> (getOwnerSynth());
            const auto* pitch = owner->getVoicePitchValues();

            for (int i = startSample; i < startSample + numSamples; ++i)
            {
                voiceBuffer.setSample (0, i, owner->value);
                voiceBuffer.setSample (1, i, owner->value);
                // The pitch values are indexed with the same absolute position as the voice
                // buffer, not relative to startSample. A null pointer means no pitch modulation
                // and counts as a factor of 1.
                uptime += uptimeDelta * (pitch != nullptr ? (double) pitch[i] : 1.0);
            }

            // Comes after the loop, so the modulation acts on the whole range just written.
            applyGainModulation (startSample, numSamples);
        }
    };

    ConstantSynth (MainController* mc, const juce::String& id, int numVoices, int numSounds = 1)
        : ModulatorSynth (mc, id, numVoices)
    {
        for (int i = 0; i < numVoices; ++i)
            addVoice (new Voice (this));

        // With numSounds = 2 one note takes two voices, so a child's voice indices stop matching
        // those of the group's voices. Some tests depend on that.
        for (int i = 0; i < numSounds; ++i)
            addSound (new SineSound());

        finaliseModulationChains();
    }

    juce::Identifier getType() const override { return "TestConstant"; }
    juce::String getDescription() const override { return "A constant for tests."; }

    // Read for every sample, so a test can change the level or sign of all voices after
    // construction.
    float value = 1.0f;
};

// A group on a test controller with children added by the test, rendered in
// 512-sample blocks.
struct GroupRig
{
    explicit GroupRig (int numVoices = 8)
    {
        group = std::make_unique<ModulatorSynthGroup> (&mc, "Group", numVoices);
    }

    // Creates the child with as many voices as the group, since another amount can run out of
    // voices or, for a sampler, raise a question. Its gain is set to 1 so that expected levels
    // follow from the group alone. The reference is only useful while the child is in the group: a
    // refused child may be deleted later.
    template <class G, typename... Args>
    G& add (const juce::String& id, Args... args)
    {
        auto* c = new G (&mc, id, group->getVoiceAmount(), args...);
        c->setInternalAttribute (ModulatorSynth::Gain, 1.0f);
        group->getHandler()->add (c, nullptr);
        return *c;
    }

    // Call this after adding the children and setting the attributes, because checkFmState()
    // judges the FM setup as it is at that moment. Tests that change carrier or modulator
    // afterwards call checkFmState() again.
    void start()
    {
        group->checkFmState();
        group->prepareToPlay (rate, block);
        startEngine (mc);
    }

    juce::AudioSampleBuffer render (int numSamples, std::initializer_list<VantorEvent> events = {})
    {
        return renderInBlocks (*group, numSamples, block, events);
    }

    // Gives a voice of the group itself; child voices are reached through its slot lists or
    // through the child generator.
    UV* voice (int i) const { return static_cast<UV*> (group->getVoiceUnlocked (i)); }

    // Declared before the group, so it is destroyed after it: the group was built with this
    // controller's address.
    TreeTestController mc;
    std::unique_ptr<ModulatorSynthGroup> group;
};

// Level in dB around a frequency in a power spectrum of 2^order samples. With order 16, 440 Hz
// falls at 440 * 65536 / 44100 = 653.87, so bins 651 to 657 are summed. The frequency must lie at
// least three bins from either end of p, as the index is not checked. The tiny addend keeps the
// logarithm finite for silence, at -300 dB.
double levelDb (const std::vector<double>& p, double frequency, int order)
{
    // The power of the window's main lobe around the frequency, which does
    // not depend on where the partial falls between two bins.
    const auto bin = (int) std::round (frequency * (double) (1 << order) / rate);
    double sum = 0.0;

    for (int i = bin - 3; i <= bin + 3; ++i)
        sum += p[(size_t) i];

    return 10.0 * std::log10 (sum + 1e-30);
}

//==============================================================================
// One waveform child: the group's output is the child's own output times its
// gain and balance, then the group's gain modulation and voice effects.
TEST (SynthGroup, OneChildPlaysAsItDoesAloneThroughTheGroupsGainModulationAndVoiceEffects)
{
    GroupRig rig;
    auto& wave = rig.add<WaveSynth> ("Wave");
    // Gain and balance belong to the child, so the reference synth below gets the same two values;
    // the velocity modulator belongs to the group and is accounted for as a factor instead.
    wave.setInternalAttribute (ModulatorSynth::Gain, 0.5f);
    wave.setInternalAttribute (ModulatorSynth::Balance, 0.3f);

    auto* velocity = new VelocityModulator (&rig.mc, "Velocity", 8, Modulation::GainMode);
    rig.group->getGainChain()->getHandler()->add (velocity, nullptr);
    auto* pan = new StereoEffect (&rig.mc, "Pan", 8);
    pan->setInternalAttribute (StereoEffect::Pan, 40.0f);
    rig.group->getEffectChain()->getHandler()->add (pan, nullptr);
    rig.start();

    GeneratorRig<WithHold<WaveSynth>> alone;
    alone.synth->setInternalAttribute (ModulatorSynth::Gain, 0.5f);
    alone.synth->setInternalAttribute (ModulatorSynth::Balance, 0.3f);
    // The same pan sits in the lone synth's own effect chain, while the group has it in the
    // group's chain. Equal results show that the group's voice effects act on the child's signal
    // the same way.
    auto* alonePan = new StereoEffect (&alone.mc, "Pan", 8);
    alonePan->setInternalAttribute (StereoEffect::Pan, 40.0f);
    alone.synth->getEffectChain()->getHandler()->add (alonePan, nullptr);
    alone.synth->prepareToPlay (rate, block);

    const auto grouped = rig.render (4096, { noteOnAt (60, 1, 0) });
    const auto reference = alone.render (4096, { noteOnAt (60, 1, 0) });
    // 100 / 127 is about 0.787, the one factor by which the grouped signal may differ from the
    // reference.
    const auto velocityGain = 100.0f / 127.0f;

    EXPECT_EQ (wave.getNumActiveVoices(), 1);
    ASSERT_TRUE (rig.voice (0)->isActive());
    EXPECT_EQ (rig.voice (0)->getSlotList (0).count, 1);
    EXPECT_FALSE (rig.voice (1)->isActive());
    // Guards the comparison below, which two silent buffers would pass as well.
    EXPECT_GT (reference.getMagnitude (0, 4096), 0.1f);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4096; ++i)
            ASSERT_NEAR (grouped.getSample (c, i), reference.getSample (c, i) * velocityGain, 1e-5) << c << " " << i;
}

// Which children a note starts: every one that is not bypassed (a bypass
// leaves playing voices alone), or only the carrier when one is set.
TEST (SynthGroup, NotesStartTheChildrenThatAreNotBypassedOrOnlyTheCarrier)
{
    GroupRig rig;
    auto& a = rig.add<Sine> ("A");
    auto& b = rig.add<Sine> ("B");
    rig.start();

    rig.render (512, { noteOnAt (60, 1, 0) });
    EXPECT_EQ (a.getNumActiveVoices(), 1);
    EXPECT_EQ (b.getNumActiveVoices(), 1);

    // The first note's voice in B is still held here, so the second note raises A to two voices
    // while B stays at one.
    b.setBypassed (true);
    rig.render (512, { noteOnAt (62, 2, 0) });
    EXPECT_EQ (a.getNumActiveVoices(), 2);
    EXPECT_EQ (b.getNumActiveVoices(), 1) << "the playing voice keeps the bypassed child";

    b.setBypassed (false);
    // Child numbers start at 1, so 2 selects B. FM stays invalid because EnableFM was never set,
    // which shows that a carrier alone already restricts which children start.
    rig.group->setAttribute (ModulatorSynthGroup::CarrierIndex, 2.0f, dispatch::dontSendNotification);
    rig.group->checkFmState();
    EXPECT_FALSE (rig.group->isFmValid());
    rig.render (512, { noteOnAt (64, 3, 0) });
    // The third note adds a voice to B only: A keeps its two, B goes from one to two.
    EXPECT_EQ (a.getNumActiveVoices(), 2);
    EXPECT_EQ (b.getNumActiveVoices(), 2);
}

TEST (SynthGroup, KillSecondVoicesLeavesTheTwoLatestVoicesOfAKey)
{
    GroupRig rig;
    rig.add<Sine> ("A");
    rig.group->setAttribute (ModulatorSynthGroup::KillSecondVoices, 1.0f, dispatch::dontSendNotification);
    rig.start();

    // Three notes on one key at samples 0, 8 and 16 take group voices 0, 1 and 2. The third start
    // kills voice 0, and the block ends soon enough after it to find the kill still under way.
    rig.render (512, { noteOnAt (60, 1, 0), noteOnAt (60, 2, 8), noteOnAt (60, 3, 16) });

    EXPECT_TRUE (rig.voice (0)->isBeingKilled());
    EXPECT_FALSE (rig.voice (1)->isBeingKilled());
    EXPECT_FALSE (rig.voice (2)->isBeingKilled());
    EXPECT_TRUE (rig.voice (1)->isActive());
    EXPECT_TRUE (rig.voice (2)->isActive());

    // Read as 0 by default but on in a new group.
    EXPECT_EQ (rig.group->getDefaultValue (ModulatorSynthGroup::KillSecondVoices), 0.0f);
    // A temporary group is asked, since the one in the rig had the attribute set by hand. The
    // default value and the value of a new group differ on purpose of this check.
    EXPECT_EQ (ModulatorSynthGroup (&rig.mc, "G", 4).getAttribute (ModulatorSynthGroup::KillSecondVoices), 1.0f);
}

// A child voice is found by the free-voice search, so its index need not be
// the group voice's: a note-off and a kill reach the child voices the group
// voice started (here a child with two sounds, whose voices 2 and 3 play the
// second note).
TEST (SynthGroup, NoteOffAndKillReachTheChildVoicesTheGroupVoiceStarted)
{
    GroupRig rig;
    auto& two = rig.add<ConstantSynth> ("Two", 2);
    // Sits in the child's own gain chain with one state per child voice, so it shows exactly which
    // child voices received the note-off.
    auto* env = new TestEnvelope (&rig.mc, "Hold", two.getVoiceAmount(), Modulation::GainMode);
    two.getGainChain()->getHandler()->add (env, nullptr);
    rig.start();

    // Note 60 takes child voices 0 and 1, note 62 takes 2 and 3: two notes with two sounds each
    // give the four voices asserted below.
    rig.render (512, { noteOnAt (60, 1, 0), noteOnAt (62, 2, 8) });
    ASSERT_EQ (two.getNumActiveVoices(), 4);
    // Establishes the premise of the test: group voice 1 holds child voice 2 first. If the indices
    // were equal, a note-off sent by index would pass unnoticed.
    ASSERT_EQ (rig.voice (1)->getSlotList (1).items[0].voice->getVoiceIndex(), 2);

    rig.render (512, { noteOffAt (62, 2, 0) });

    // Child voices 0 and 1 belong to the held note 60 and must go on playing; 2 and 3 must have
    // been released.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (env->isPlaying (i), i < 2) << "child voice " << i;

    // The kill marks the child voices at once, so the flags are read without rendering another
    // block.
    rig.group->killAllVoices();

    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (two.getVoiceUnlocked (i)->isBeingKilled()) << "child voice " << i;
}

// A child's voice limit makes the group kill its oldest voice. A voice
// being killed frees its child voices once it has faded: the group counts
// them as freed, so it fades out no more voices than the note needs and
// resets none abruptly.
TEST (SynthGroup, AChildsVoiceLimitFadesOutOnlyTheOldestGroupVoice)
{
    GroupRig rig;
    auto& sine = rig.add<Sine> ("Sine");
    // With a limit of 3 the third note is the one that makes the group kill its oldest voice; the
    // first two pass without a kill.
    sine.setInternalAttribute (ModulatorSynth::VoiceLimit, 3.0f);
    rig.start();

    rig.render (512, { noteOnAt (60, 1, 0) });
    rig.render (512, { noteOnAt (62, 2, 0) });
    rig.render (512, { noteOnAt (64, 3, 0) });

    EXPECT_TRUE (rig.voice (0)->isActive()) << "fading out, not reset";
    EXPECT_TRUE (rig.voice (0)->isBeingKilled());
    EXPECT_EQ (rig.voice (0)->getCurrentlyPlayingNote(), 60);
    EXPECT_FALSE (rig.voice (1)->isBeingKilled());
    EXPECT_FALSE (rig.voice (2)->isBeingKilled());
    // The count still includes the child voice that is fading out: two playing and one being
    // killed.
    EXPECT_EQ (sine.getNumActiveVoices(), 3);
}

TEST (SynthGroup, AChildWithoutAFreeVoiceResetsTheGroupAndARemovedChildSilencesIt)
{
    {
        GroupRig rig;
        // Two voices under a voice limit of 8: the group finds no voice to
        // kill for it and none free.
        auto* small = new Sine (&rig.mc, "Small", 2);
        // Small is built by hand because rig.add() would give it the group's eight voices. Its
        // limit exceeds its two voices, so the limit never triggers a kill before the voices run
        // out.
        small->setInternalAttribute (ModulatorSynth::VoiceLimit, 8.0f);
        rig.group->getHandler()->add (small, nullptr);
        auto& next = rig.add<Sine> ("Next");
        rig.start();

        // Two notes in two children make four child voices, which leaves Small with none free.
        rig.render (512, { noteOnAt (60, 1, 0), noteOnAt (62, 2, 8) });
        EXPECT_EQ (rig.group->getNumActiveVoices(), 4);

        // The third note finds no free voice in Small, and the whole group is reset, including the
        // two notes that were playing.
        rig.render (512, { noteOnAt (64, 3, 0) });

        for (int i = 0; i < 8; ++i)
            EXPECT_FALSE (rig.voice (i)->isActive()) << i;

        // The note starts nothing after the reset: no child voice is left
        // playing outside a group voice.
        EXPECT_EQ (small->getNumActiveVoices(), 0);
        // Next had free voices of its own, so a count of 0 shows that the failed note did not go
        // on to start the remaining children.
        EXPECT_EQ (next.getNumActiveVoices(), 0);
    }

    GroupRig rig;
    auto& a = rig.add<Sine> ("A");
    auto& b = rig.add<Sine> ("B");
    rig.start();
    rig.render (512, { noteOnAt (60, 1, 0) });
    // Shows that sound was playing before the removal, so that the silence checked afterwards has
    // a meaning.
    EXPECT_GT (rig.render (512).getMagnitude (0, 512), 0.5f);

    rig.group->getHandler()->remove (&b);
    // Checked before another block is rendered: removing B also stops the voices of A immediately,
    // without a fade.
    EXPECT_EQ (a.getNumActiveVoices(), 0);
    EXPECT_EQ (rig.group->getNumChildren(), 1);
    EXPECT_EQ (rig.render (512).getMagnitude (0, 512), 0.0f);
}

TEST (SynthGroup, ChildrenAreCheckedWhenTheyAreAdded)
{
    // Collects the messages in place of real windows. It is declared before the scope that
    // installs it, so it outlives that scope.
    RecordingDialogs dialogs;
    const platform::ScopedDialogHandler scope (dialogs);
    GroupRig rig;

    // Containers are refused by the child factory.
    auto* factory = rig.group->getFactoryType();
    ASSERT_NE (factory, nullptr);
    for (const auto* type : { "SynthChain", "SynthGroup", "GlobalModulatorContainer" })
        EXPECT_FALSE (factory->isTypeAllowed (juce::Identifier (type))) << type;
    EXPECT_TRUE (factory->isTypeAllowed (juce::Identifier ("SineSynth")));

    // A child with a master effect loses it, with the message.
    auto* child = new Sine (&rig.mc, "WithFx", 8);
    child->getEffectChain()->getHandler()->add (new GainEffect (&rig.mc, "Gain"), nullptr);
    child->getEffectChain()->getHandler()->add (new StereoEffect (&rig.mc, "Pan", 8), nullptr);
    rig.group->getHandler()->add (child, nullptr);

    // The gain effect came first in the chain and is the one removed, so the stereo effect has
    // moved up to index 0.
    ASSERT_EQ (child->getEffectChain()->getHandler()->getNumProcessors(), 1);
    EXPECT_NE (dynamic_cast<StereoEffect*> (child->getEffectChain()->getHandler()->getProcessor (0)), nullptr);
    ASSERT_EQ (dialogs.alerts.size(), 1u);
    EXPECT_EQ (dialogs.alerts[0].title, "Removed non-polyphonic FX");

    // From then on only polyphonic effects.
    auto* fxFactory = child->getEffectChain()->getFactoryType();
    // The restriction is now in the chain's factory, so it also covers effects created after the
    // child joined the group.
    EXPECT_FALSE (fxFactory->isTypeAllowed (juce::Identifier ("SimpleGain")));
    EXPECT_TRUE (fxFactory->isTypeAllowed (juce::Identifier ("StereoFX")));
    EXPECT_TRUE (fxFactory->isTypeAllowed (juce::Identifier ("PolyphonicFilter")));
    EXPECT_TRUE (child->isInGroup());

    // At most eight children.
    for (int i = 1; i < 9; ++i)
        rig.add<Sine> ("S" + juce::String (i));

    // The loop offers eight more children to the one already present, nine in all, so the last is
    // refused.
    EXPECT_EQ (rig.group->getNumChildren(), 8);

    // Child c is child-processor index c + 5.
    EXPECT_EQ (rig.group->getNumChildProcessors(), 14);
    // Child number 1 is at index 1 + 5 = 6. Indices 0 to 5 are the group's own chains, which with
    // eight children gives the 14 processors above.
    EXPECT_EQ (rig.group->getChildProcessor (6), child);
    EXPECT_EQ (rig.group->getChildProcessor (4)->getId(), "Detune Mod");
    EXPECT_EQ (rig.group->getChildProcessor (5)->getId(), "Spread Mod");
    EXPECT_EQ (rig.group->getChildByNumber (1), child);

    // What is not a sound generator is refused and handed to the controller,
    // which deletes it.
    auto* notAGenerator = new ConstantModulator (&rig.mc, "NotAGenerator", 8, Modulation::GainMode);
    // Taken before the add call, since afterwards the raw pointer may be dangling; the weak
    // reference turns null when the module is deleted.
    const juce::WeakReference<Processor> refused (notAGenerator);
    rig.group->getHandler()->add (notAGenerator, nullptr);
    EXPECT_EQ (rig.group->getNumChildren(), 8);
    // The deletion happens later and not inside add(), so messages are pumped until the reference
    // is null or the wait gives up.
    EXPECT_TRUE (pumpUntil ([&] { return refused == nullptr; })) << "the refused module was not deleted";
}

// The voice-amount question: Cancel refuses the sampler, OK resizes it, and
// off the message thread the answer is OK without a window.
TEST (SynthGroup, ASamplerChildWithAnotherVoiceAmountIsResizedOrRefused)
{
    RecordingDialogs dialogs;
    const platform::ScopedDialogHandler scope (dialogs);
    GroupRig rig (16);

    // Answer 0 stands for Cancel and 1 for OK; the recorder hands them out in place of a user.
    dialogs.alertAnswers = { 0 };
    rig.group->getHandler()->add (new ModulatorSampler (&rig.mc, "Refused", 8), nullptr);
    EXPECT_EQ (rig.group->getNumChildren(), 0);
    ASSERT_EQ (dialogs.alerts.size(), 1u);
    EXPECT_EQ (dialogs.alerts[0].title, "Different Voice Amount detected");

    dialogs.alertAnswers = { 1 };
    auto* resized = new ModulatorSampler (&rig.mc, "Resized", 8);
    rig.group->getHandler()->add (resized, nullptr);
    ASSERT_EQ (rig.group->getNumChildren(), 1);
    // The group has 16 voices and the sampler was made with 8, so the value read back proves the
    // resize.
    EXPECT_EQ (resized->getAttribute (ModulatorSampler::VoiceAmount), 16.0f);

    auto* loaded = new ModulatorSampler (&rig.mc, "Loaded", 4);
    // The loader thread stands in for any thread but the message thread. It is joined before the
    // checks, so nothing here reads the group while it changes.
    std::thread loader ([&] { rig.group->getHandler()->add (loaded, nullptr); });
    loader.join();
    EXPECT_EQ (rig.group->getNumChildren(), 2);
    EXPECT_EQ (loaded->getAttribute (ModulatorSampler::VoiceAmount), 16.0f);
    // Still the two questions from before: the add on the loader thread resized the sampler from 4
    // to 16 voices without asking.
    EXPECT_EQ (dialogs.alerts.size(), 2u);
}

// Without a display neither window is made: the FX message and the
// voice-amount question go to the console, the question answered OK (the
// sampler resized, as where no user can answer).
TEST (SynthGroup, WithoutADisplayTheChildChecksTellTheConsoleAndTheQuestionAnswersOK)
{
    platform::SystemDialogHandler system;
    const platform::ScopedDialogHandler useSystem (system);
    const platform::ScopedNoDisplay noDisplay;
    // An assertion that ends the test, not an expectation: if a window could be shown, the next
    // add would wait for an answer nobody gives.
    ASSERT_FALSE (platform::DialogSeam::canShowWindows()) << "a window would wait for a user";
    GroupRig rig (16);

    // Made with the group's 16 voices, so this child causes only the effect message and the
    // question below comes from the sampler alone.
    auto* child = new Sine (&rig.mc, "WithFx", 16);
    child->getEffectChain()->getHandler()->add (new GainEffect (&rig.mc, "Gain"), nullptr);
    rig.group->getHandler()->add (child, nullptr);

    auto* sampler = new ModulatorSampler (&rig.mc, "Sampler", 8);
    rig.group->getHandler()->add (sampler, nullptr);
    EXPECT_EQ (rig.group->getNumChildren(), 2);
    EXPECT_EQ (sampler->getAttribute (ModulatorSampler::VoiceAmount), 16.0f);

    // Console lines are delivered asynchronously; calling the handler directly writes the pending
    // ones now, without running the message loop.
    rig.mc.getConsoleHandler().handleAsyncUpdate();
    const auto console = juce::StringArray::fromLines (rig.mc.getConsoleHandler().getConsoleData().getAllContent());
    // The whole line is compared, so a change to a title or text in the group's checks has to be
    // repeated here.
    EXPECT_TRUE (console.contains ("Not shown (no display): message window \"Removed non-polyphonic FX\": A child of a synth group can only render polyphonic effects"))
        << console.joinIntoString ("\n");
    EXPECT_TRUE (console.contains ("Not shown (no display): question \"Different Voice Amount detected\": StreamingSamplers that are added to a SynthGroup "
                                   "must have the same voice number as the SynthGroup  Press OK to resize the voice amount. (answered OK)"))
        << console.joinIntoString ("\n");
}

TEST (SynthGroup, TheTreeRoundTripsItsSevenProperties)
{
    GroupRig rig;
    rig.add<Sine> ("A");
    rig.add<Sine> ("B");

    // Eight attributes are set but only seven are saved: ForceMono is last and must not appear in
    // the tree. KillSecondVoices is set to 0 because a new group already has 1, which would hide a
    // value that was not restored.
    const std::pair<int, float> values[] = { { ModulatorSynthGroup::EnableFM, 1.0f }, { ModulatorSynthGroup::CarrierIndex, 2.0f },
                                             { ModulatorSynthGroup::ModulatorIndex, 1.0f }, { ModulatorSynthGroup::UnisonoVoiceAmount, 3.0f },
                                             { ModulatorSynthGroup::UnisonoDetune, 0.25f }, { ModulatorSynthGroup::UnisonoSpread, 0.5f },
                                             { ModulatorSynthGroup::KillSecondVoices, 0.0f }, { ModulatorSynthGroup::ForceMono, 1.0f } };

    for (auto [index, value] : values)
        rig.group->setAttribute (index, value, dispatch::dontSendNotification);

    const auto tree = rig.group->exportAsValueTree();
    const char* names[] = { "EnableFM", "CarrierIndex", "ModulatorIndex", "UnisonoVoiceAmount", "UnisonoDetune", "UnisonoSpread", "KillSecondVoices" };

    for (auto* n : names)
        EXPECT_TRUE (tree.hasProperty (n)) << n;

    EXPECT_FALSE (tree.hasProperty ("ForceMono"));

    GroupRig copy;
    copy.group->restoreFromValueTree (tree);

    for (auto [index, value] : values)
    {
        if (index != ModulatorSynthGroup::ForceMono)
        {
            // Compared exactly; 0.25 and 0.5 have exact float values, so a trip through the tree
            // must not change them.
            EXPECT_EQ (copy.group->getAttribute (index), value) << index;
        }
    }

    // The copy began without children, so both come from the tree.
    EXPECT_EQ (copy.group->getNumChildren(), 2);

    // Missing properties read as 0 (one unison voice, no carrier).
    juce::ValueTree bare = tree.createCopy();
    for (auto* n : names)
        bare.removeProperty (n, nullptr);

    GroupRig old;
    old.group->restoreFromValueTree (bare);
    // The missing amount reads as 0 and is raised to 1, since a note needs at least one unison
    // voice.
    EXPECT_EQ (old.group->getAttribute (ModulatorSynthGroup::UnisonoVoiceAmount), 1.0f);
    EXPECT_EQ (old.group->getAttribute (ModulatorSynthGroup::CarrierIndex), 0.0f);
    // A tree without this property gives 0 although a newly constructed group has 1, so a restored
    // group does not keep the constructor's value.
    EXPECT_EQ (old.group->getAttribute (ModulatorSynthGroup::KillSecondVoices), 0.0f);
}

//==============================================================================
TEST (SynthGroupUnison, PositionsDetuneAndPanTheUnisonVoices)
{
    const auto s2 = std::sqrt (2.0f);
    struct Case
    {
        int k, U;
        float detune, gain, left, right;
    };

    // Detune, gain and pan expected for unison index k out of U with half a semitone of detune.
    // Two voices sit at the edges, with factors 2^(-0.5/12) = 0.9715 and 2^(0.5/12) = 1.0293. The
    // middle of three stays at 1 in both channels. The gain is 1 / sqrt(U), and an edge voice has
    // sqrt(2) on its own side and 0 on the other. Index 5 of 3 wraps to 5 % 3 = 2, the right edge.
    const Case cases[] = {
        { 0, 1, 1.0f, 1.0f, 1.0f, 1.0f },
        { 0, 2, std::pow (2.0f, -0.5f / 12.0f), 1.0f / s2, s2, 0.0f },
        { 1, 2, std::pow (2.0f, 0.5f / 12.0f), 1.0f / s2, 0.0f, s2 },
        { 1, 3, 1.0f, 1.0f / std::sqrt (3.0f), 1.0f, 1.0f },
        { 5, 3, std::pow (2.0f, 0.5f / 12.0f), 1.0f / std::sqrt (3.0f), 0.0f, s2 },
    };

    for (const auto& c : cases)
    {
        const auto v = UV::calculateUnisonValues (c.k, c.U, 0.5, 1.0f, 1.0f, 1.0f);
        EXPECT_NEAR (v.detune, c.detune, 1e-6) << c.k << "/" << c.U;
        EXPECT_NEAR (v.gain, c.gain, 1e-6) << c.k << "/" << c.U;
        EXPECT_NEAR (v.left, c.left, 1e-6) << c.k << "/" << c.U;
        EXPECT_NEAR (v.right, c.right, 1e-6) << c.k << "/" << c.U;
    }
}

TEST (SynthGroupUnison, TwoVoicesPlayDetunedHardLeftAndHardRight)
{
    GroupRig rig;
    rig.add<Sine> ("Sine");
    rig.group->setAttribute (ModulatorSynthGroup::UnisonoVoiceAmount, 2.0f, dispatch::dontSendNotification);
    rig.group->setAttribute (ModulatorSynthGroup::UnisonoDetune, 0.5f, dispatch::dontSendNotification);
    rig.start();

    // The long render gives the pitch measurement bins of 44100 / 65536 = 0.67 Hz, fine enough to
    // separate the two voices' pitches of about 427.5 and 452.9 Hz.
    const auto out = rig.render (1 << 16, { noteOnAt (69, 1, 0) });

    EXPECT_NEAR (peakFrequency (out.getReadPointer (0), 16, rate), 440.0 * std::pow (2.0, -0.5 / 12.0), 0.5);
    EXPECT_NEAR (peakFrequency (out.getReadPointer (1), 16, rate), 440.0 * std::pow (2.0, 0.5 / 12.0), 0.5);
    // Each channel holds a single voice: the unison gain 1 / sqrt(2) times the pan factor sqrt(2)
    // gives 1. The first 4096 samples are skipped so that the start of the note does not count.
    EXPECT_NEAR (out.getMagnitude (0, 4096, 4096), 1.0f, 1e-3);
    EXPECT_NEAR (out.getMagnitude (1, 4096, 4096), 1.0f, 1e-3);
}

TEST (SynthGroupUnison, TheVoiceAmountSetsTheVoiceLimitAndTheUnisonChains)
{
    GroupRig rig (256);
    // The limit is the group's 256 voices divided by the unison amount and rounded down: 256 / 3
    // gives 85. An amount of 0 counts as 1, and 1000 is cut to 256, which leaves 1; the limit
    // itself is then held at 2 or more.
    const std::pair<float, int> cases[] = { { 4.0f, 64 }, { 0.0f, 256 }, { 1.0f, 256 }, { 3.0f, 85 }, { 1000.0f, 1 } };

    for (auto [u, limit] : cases)
    {
        rig.group->setAttribute (ModulatorSynthGroup::UnisonoVoiceAmount, u, dispatch::dontSendNotification);
        EXPECT_EQ (rig.group->getVoiceLimit(), juce::jmax (2, limit)) << u;

        // Read back from the group instead of taken from u, because an amount of 0 is stored as 1
        // and must bypass the detune and spread chains too.
        const auto bypassed = rig.group->getAttribute (ModulatorSynthGroup::UnisonoVoiceAmount) == 1.0f;
        EXPECT_EQ (rig.group->getChildProcessor (ModulatorSynthGroup::DetuneModulation)->isBypassed(), bypassed) << u;
        EXPECT_EQ (rig.group->getChildProcessor (ModulatorSynthGroup::SpreadModulation)->isBypassed(), bypassed) << u;
    }

    // Left from the last case: 1000 was cut to the number of voices the group has.
    EXPECT_EQ (rig.group->getAttribute (ModulatorSynthGroup::UnisonoVoiceAmount), 256.0f);
}

// With more than 16 unison voices a slot list holds the voices of several
// unison voices: each of them still renders once per block.
TEST (SynthGroupUnison, ManyUnisonVoicesRenderOncePerBlock)
{
    // 32 unison voices share 16 slot lists, so each list holds two of them.
    GroupRig rig (32);
    auto& constant = rig.add<ConstantSynth> ("Constant");
    rig.group->setAttribute (ModulatorSynthGroup::UnisonoVoiceAmount, 32.0f, dispatch::dontSendNotification);
    // Without spread every voice is centred, so both channels carry the same sum.
    rig.group->setAttribute (ModulatorSynthGroup::UnisonoSpread, 0.0f, dispatch::dontSendNotification);
    rig.start();

    const auto out = rig.render (512, { noteOnAt (60, 1, 0) });
    ASSERT_EQ (constant.getNumActiveVoices(), 32);

    for (int i = 0; i < constant.getNumVoices(); ++i)
    {
        if (auto* v = constant.getVoiceUnlocked (i); v->isActive())
        {
            // A list rendered once for each unison voice in it would advance its voices twice and
            // read 1024 here.
            EXPECT_DOUBLE_EQ (v->getUptime(), 512.0) << "child voice " << i;
        }
    }

    // 32 voices at 1 / sqrt (32) each.
    EXPECT_NEAR (out.getSample (0, 100), std::sqrt (32.0f), 1e-4);
    EXPECT_NEAR (out.getSample (1, 100), std::sqrt (32.0f), 1e-4);
}

TEST (SynthGroupUnison, NotesStartTheirChildVoicesAtRandomOffsets)
{
    GroupRig rig;
    auto& sine = rig.add<Sine> ("Sine");
    rig.group->setAttribute (ModulatorSynthGroup::UnisonoVoiceAmount, 2.0f, dispatch::dontSendNotification);
    rig.start();

    juce::Array<int> offsets;

    for (int n = 0; n < 4; ++n)
    {
        // Event ids run from 1 to 4. The loop below filters on the current id, because voices of
        // earlier notes may still be active and would be counted again.
        rig.render (512, { noteOnAt (60, (std::uint16_t) (n + 1), 0) });

        for (int i = 0; i < sine.getNumVoices(); ++i)
            if (auto* v = sine.getVoiceUnlocked (i); v->isActive() && v->getStartEvent().getEventId() == n + 1)
                offsets.add (v->getStartEvent().getStartOffset());
    }

    // Four notes with two unison voices each; a smaller count would mean that some voice did not
    // start or had already ended.
    ASSERT_EQ (offsets.size(), 8);

    for (auto o : offsets)
        EXPECT_LE (o, 440);

    auto distinct = offsets;
    // Sorting puts equal offsets next to each other, so counting the changes between neighbours
    // counts the distinct values.
    distinct.sort();
    int numDistinct = 1;
    for (int i = 1; i < distinct.size(); ++i)
        numDistinct += distinct[i] != distinct[i - 1] ? 1 : 0;

    // Random offsets may coincide, so half of the eight being different is enough. Offsets that
    // were all fixed at one value would give 1.
    EXPECT_GE (numDistinct, 4);
}

//==============================================================================
TEST (SynthGroupFm, OnlyCarrierAndModulatorPlayAndTheModulatorSetsThePitch)
{
    GroupRig rig;
    auto& carrier = rig.add<Sine> ("Carrier");
    auto& modulator = rig.add<Sine> ("Modulator");
    auto& other = rig.add<Sine> ("Other");
    // Silences the modulation while the modulator still plays, so its voice can be counted and the
    // carrier's pitch stays unshifted.
    modulator.setInternalAttribute (ModulatorSynth::Gain, 0.0f);

    for (auto [index, value] : { std::pair<int, float> { ModulatorSynthGroup::EnableFM, 1.0f }, { ModulatorSynthGroup::CarrierIndex, 1.0f },
                                  { ModulatorSynthGroup::ModulatorIndex, 2.0f } })
        rig.group->setAttribute (index, value, dispatch::dontSendNotification);

    // Runs the FM check, so the three attributes above have to be set first.
    rig.start();
    ASSERT_TRUE (rig.group->isFmValid());

    const auto out = rig.render (1 << 16, { noteOnAt (69, 1, 0) });
    EXPECT_EQ (carrier.getNumActiveVoices(), 1);
    EXPECT_EQ (modulator.getNumActiveVoices(), 1);
    EXPECT_EQ (other.getNumActiveVoices(), 0);

    // Gain 0: F = 1, the carrier alone at its pitch.
    EXPECT_NEAR (peakFrequency (out.getReadPointer (0), 16, rate), 440.0, 0.5);
    EXPECT_NEAR (out.getMagnitude (0, 4096, 4096), 1.0f, 1e-3);

    // The same child twice, or one that is missing, keeps FM off.
    for (auto [c, m] : { std::pair<float, float> { 2.0f, 2.0f }, { 1.0f, 4.0f }, { 0.0f, 1.0f } })
    {
        // The pairs are the same child twice (2, 2), a modulator number 4 with only three
        // children, and carrier 0, which means none. The setters alone are not relied on here:
        // checkFmState() is called before the result is read.
        rig.group->setAttribute (ModulatorSynthGroup::CarrierIndex, c, dispatch::dontSendNotification);
        rig.group->setAttribute (ModulatorSynthGroup::ModulatorIndex, m, dispatch::dontSendNotification);
        rig.group->checkFmState();
        EXPECT_FALSE (rig.group->isFmValid()) << c << " " << m;
    }
}

// An FM switch set on an audio thread (host automation) is checked all the
// same: the message thread hands the check on after a voice kill, also while
// no editor is open (the interface's pooled updates rest then).
TEST (SynthGroupFmThreads, ASwitchSetOnAnAudioThreadIsCheckedThroughTheMessageThread)
{
    GroupRig rig;
    rig.add<Sine> ("Carrier");
    rig.add<Sine> ("Modulator");
    rig.group->setAttribute (ModulatorSynthGroup::CarrierIndex, 1.0f, dispatch::dontSendNotification);
    rig.group->setAttribute (ModulatorSynthGroup::ModulatorIndex, 2.0f, dispatch::dontSendNotification);
    rig.start();
    // Carrier and modulator are already valid, so the switch set on the audio thread is the only
    // thing still missing.
    ASSERT_FALSE (rig.group->isFmValid());

    rig.mc.getGlobalUIUpdater()->suspendTimer (true);
    // Restarts the updates at the end of the test; declared after the rig, it runs while the rig's
    // controller still exists.
    const juce::ScopeGuard resume { [&] { rig.mc.getGlobalUIUpdater()->suspendTimer (false); } };

    std::thread audio ([&]
    {
        rig.mc.getKillStateHandler().checkBeforeBlock();
        rig.group->setAttribute (ModulatorSynthGroup::EnableFM, 1.0f, dispatch::dontSendNotification);
    });
    // The thread is finished before the wait begins, so the FM check that follows has to come
    // through the messages pumped here.
    audio.join();

    EXPECT_TRUE (pumpUntil ([&] { return rig.group->isFmValid(); })) << "the FM check after the switch";
}

// The carrier setter asks whether the carrier is a sampler while another
// thread adds and removes children: it reads the children under the audio
// lock, so it never meets one that is being deleted (the sanitizer builds
// see any unguarded read).
TEST (SynthGroupFmThreads, TheCarrierSetterReadsTheChildrenWhileTheyChange)
{
    GroupRig rig;
    // Child number 1 for the whole test; the sines come and go as number 2.
    auto& sampler = rig.add<ModulatorSampler> ("Sampler");
    rig.start();
    rig.group->setLiveRecursive (true);

    // Lets the changer stop early once the setter has finished, as further adding and removing
    // would overlap with nothing.
    std::atomic<bool> setterDone { false };

    std::thread changer ([&]
    {
        for (int i = 0; i < 400 && ! setterDone.load(); ++i)
        {
            auto* sine = new Sine (&rig.mc, "Sine", rig.group->getVoiceAmount());
            rig.group->getHandler()->add (sine, nullptr);
            // Removes the child and deletes it, which is what makes an unguarded read in the
            // setter a use of freed memory.
            rig.group->getHandler()->remove (sine, true);
        }
    });

    std::thread setter ([&]
    {
        for (int i = 0; i < 400; ++i)
            rig.group->setAttribute (ModulatorSynthGroup::CarrierIndex, (float) (1 + i % 2), dispatch::dontSendNotification);

        // The loop ends with i = 399, which sets carrier 2, a child that may or may not exist
        // then. Setting 1 last makes the final checks independent of the timing.
        rig.group->setAttribute (ModulatorSynthGroup::CarrierIndex, 1.0f, dispatch::dontSendNotification);
        setterDone.store (true);
    });

    // Both threads are joined before the group is read, so the checks below see its final state:
    // the sampler alone.
    setter.join();
    changer.join();

    EXPECT_EQ (rig.group->getNumChildren(), 1);
    EXPECT_EQ (rig.group->getChildByNumber (1), &sampler);
    EXPECT_TRUE (rig.group->isCarrierSampler());
}

TEST (SynthGroupFm, AFullNegativeModulationAllButStopsTheCarrier)
{
    GroupRig rig;
    auto& carrier = rig.add<ConstantSynth> ("Carrier");
    auto& modulator = rig.add<ConstantSynth> ("Modulator");
    // A modulator at constant -1 and gain 1 takes the carrier's pitch factor from 1 down to almost
    // 0 on every sample.
    modulator.value = -1.0f;

    for (auto [index, value] : { std::pair<int, float> { ModulatorSynthGroup::EnableFM, 1.0f }, { ModulatorSynthGroup::CarrierIndex, 1.0f },
                                  { ModulatorSynthGroup::ModulatorIndex, 2.0f } })
        rig.group->setAttribute (index, value, dispatch::dontSendNotification);

    rig.start();
    rig.render (4096, { noteOnAt (60, 1, 0) });

    // A single note plays, so at most one carrier voice is active and the loop finds it whatever
    // its index is.
    ModulatorSynthVoice* cv = nullptr;
    for (int i = 0; i < carrier.getNumVoices(); ++i)
        if (carrier.getVoiceUnlocked (i)->isActive())
            cv = carrier.getVoiceUnlocked (i);

    ASSERT_NE (cv, nullptr);
    EXPECT_GT (cv->getUptime(), 0.0);
    // Unmodulated, the uptime would be 4096 after these samples; here it must stay below about
    // 0.0004. The check above it requires more than 0, so the pitch factor is kept slightly
    // positive and never stops or reverses the carrier.
    EXPECT_LT (cv->getUptime(), 4096.0 * 1.0e-7);
}

//==============================================================================
// Unbounded unison amounts and children that start many sounds per note fill
// a slot list: the list takes eight voices and no more.
TEST (SynthGroupMend, FullSlotListsTakeNoFurtherChildVoice)
{
    // 100 unison voices fit into the 16 lists of a voice, 200 do not.
    for (auto [u, started] : { std::pair<float, int> { 100.0f, 100 }, { 200.0f, 128 } })
    {
        GroupRig rig (256);
        auto& sine = rig.add<Sine> ("Sine");
        rig.group->setAttribute (ModulatorSynthGroup::UnisonoVoiceAmount, u, dispatch::dontSendNotification);
        rig.start();

        const auto out = rig.render (2048, { noteOnAt (60, 1, 0) });
        // 16 lists of 8 hold 128 voices. 100 fit, with 6 or 7 in a list; of 200 the remaining 72
        // are not started.
        EXPECT_EQ (sine.getNumActiveVoices(), started) << u;
        EXPECT_GT (out.getMagnitude (0, 1024, 1024), 0.0f) << u;

        for (int s = 0; s < UV::numSlotLists; ++s)
            EXPECT_LE (rig.voice (0)->getSlotList (s).count, UV::slotListSize) << u;
    }

    GroupRig rig;
    // Twelve sounds ask for twelve voices from one group voice without unison, and these all go to
    // the same list: eight start and four do not.
    auto& many = rig.add<ConstantSynth> ("Many", 12);
    rig.start();

    rig.render (512, { noteOnAt (60, 1, 0) });
    EXPECT_EQ (many.getNumActiveVoices(), 8);
    EXPECT_EQ (rig.voice (0)->getSlotList (0).count, 8);
    // Eight voices at a constant 1 add up to 8, so each voice in the full list is mixed exactly
    // once.
    EXPECT_NEAR (rig.render (512).getSample (0, 100), 8.0f, 1e-5);
}

//==============================================================================
// The two harness presets rendered through the engine: the unison partials
// left and right, the FM sidebands at the Bessel ratios.

TEST (SynthGroupPresets, UnisonPresetPeaksLeftBelowAndRightAbove)
{
    PresetRender preset ("test-synthgroup-unison.json");
    // The group has to be the root's first child, otherwise the measurements below would belong to
    // another module.
    ASSERT_NE (dynamic_cast<ModulatorSynthGroup*> (preset.mc.getRoot().getHandler()->getProcessor (0)), nullptr);

    const auto out = preset.render (1 << 16);
    // Half a semitone to each side of 440 Hz: 440 * 2^(-0.5/12) = 427.5 on the left and 440 *
    // 2^(0.5/12) = 452.9 on the right.
    EXPECT_NEAR (peakFrequency (out.getReadPointer (0, 0), 15, rate), 427.5, 0.5);
    EXPECT_NEAR (peakFrequency (out.getReadPointer (1, 0), 15, rate), 452.9, 0.5);
}

TEST (SynthGroupPresets, FmPresetHasItsSidebandsAtTheBesselRatios)
{
    PresetRender preset ("test-synthgroup-fm.json");
    auto* group = dynamic_cast<ModulatorSynthGroup*> (preset.mc.getRoot().getHandler()->getProcessor (0));
    ASSERT_NE (group, nullptr);
    EXPECT_TRUE (group->isFmValid());

    constexpr int order = 16;
    const auto out = preset.render (1 << order);
    const auto p = powerSpectrum (out.getReadPointer (0), order);

    // The modulation index is the peak deviation divided by the modulator frequency. The modulator
    // is seven semitones above the carrier at 659.3 Hz, so beta = 440 / 659.3 = 0.667.
    const auto beta = 440.0 / (440.0 * std::pow (2.0, 7.0 / 12.0));
    const auto j0 = std::cyl_bessel_j (0.0, beta), j1 = std::cyl_bessel_j (1.0, beta), j2 = std::cyl_bessel_j (2.0, beta);
    // Sidebands are measured relative to the carrier, so the preset's overall gain cancels out.
    const auto carrier = levelDb (p, 440.0, order);

    // First-order sidebands lie at 440 + 659.3 = 1099.3 Hz and at 440 - 659.3 = -219.3 Hz, which
    // appears at 219.3 Hz. Both should be about 9.0 dB below the carrier.
    EXPECT_NEAR (levelDb (p, 1099.3, order) - carrier, 20.0 * std::log10 (j1 / j0), 1.0);
    EXPECT_NEAR (levelDb (p, 219.3, order) - carrier, 20.0 * std::log10 (j1 / j0), 1.0);
    // Second order: 440 + 2 * 659.3 gives 1758.5 Hz, and 440 - 2 * 659.3 is folded to 878.5 Hz,
    // both about 24.4 dB below the carrier.
    EXPECT_NEAR (levelDb (p, 1758.5, order) - carrier, 20.0 * std::log10 (j2 / j0), 1.0);
    EXPECT_NEAR (levelDb (p, 878.5, order) - carrier, 20.0 * std::log10 (j2 / j0), 1.0);
}

} // namespace
} // namespace vantor::test

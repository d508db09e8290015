// The modules of the network voices: the voice killer (its flags, its
// delayed registration), the scripted synthesiser (chains, attributes, the
// voice start at a voice's first block, events to the voices, a voice ended
// through the killer, preparation) and the polyphonic script effect (voices
// of its generator, events by id, silence suspension, no network).

#include "tests/scripting/processors/NetworkVoiceTestSupport.h"
#include "tests/scripting/processors/ScriptProcessorTestSupport.h"

#include "core/tree/effects/EffectProcessorChain.h"
#include "frontend/controller/CodeHandler.h"
#include "core/tree/modulation/ModulatorChain.h"
#include "modules/modulators/NodalisVoiceKiller.h"
#include "scripting/processors/JavascriptPolyphonicEffect.h"
#include "scripting/processors/JavascriptSynthesiser.h"

#include <memory>
#include <thread>

namespace vantor::test
{
namespace
{

using Type = VantorEvent::Type;

// Makes the callback form of compileScript usable as a plain call: the lambda stores the result,
// and pumpUntil runs until it is there. When no result arrives, the expectation fails and a failed
// result with -1 is returned, so callers that test r.wasOk() take their failure path instead of
// reading an empty optional.
JavascriptProcessor::SnippetResult compileNow (JavascriptProcessor& p)
{
    std::optional<JavascriptProcessor::SnippetResult> result;
    p.compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { result.emplace (r); });
    EXPECT_TRUE (pumpUntil ([&] { return result.has_value(); })) << "the compilation's result on the message thread";
    return result.value_or (JavascriptProcessor::SnippetResult (juce::Result::fail ("no result"), -1));
}

// The steps of one kind, as (voice, event type).
std::vector<std::pair<int, Type>> stepsOf (char kind)
{
    // The order of recording is kept, so comparing with a literal list checks which voices were
    // reached and in which sequence. Resets and blocks are recorded with a default event, which is
    // why a reset shows up here as { voice, Type::Empty }.
    std::vector<std::pair<int, Type>> r;

    for (const auto& s : voiceSteps())
        if (s.kind == kind)
            r.push_back ({ s.voice, s.event.getType() });

    return r;
}

// The voice indices in the order of the list's slots, not sorted. Tests that compare with a
// literal therefore also check the slot order.
std::vector<int> listedVoices (const ActiveVoiceList& list)
{
    std::vector<int> v;

    for (int i = 0; i < list.getNumActiveVoices(); ++i)
        v.push_back (list.getEntry (i).voiceIndex);

    return v;
}

struct SynthFixture
{
    SynthFixture()
    {
        synth = new JavascriptSynthesiser (&mc, "Synth", 8);
        mc.getRootChain()->getHandler()->add (synth, nullptr);
        synth->prepareToPlay (44100.0, 512);
    }

    NodalisVoiceKiller* addKiller()
    {
        // The killer tracks voices by the generator's indices, so it is built with the generator's
        // own voice amount and not with a second literal.
        auto* k = new NodalisVoiceKiller (&mc, "Killer", synth->getVoiceAmount(), Modulation::GainMode);
        synth->getGainChain()->getHandler()->add (k, nullptr);
        return k;
    }

    // onInit, compiled (before the engine runs: at once).
    bool compile (const juce::String& onInit)
    {
        synth->getCallbackDocument (JavascriptSynthesiser::onInit)->setTextNow (onInit);
        return compileNow (*synth).r.wasOk();
    }

    // A network "dsp" of one probe that writes fill into each voice.
    nodalis::DspNetwork* buildNetwork (float fill = 0.25f)
    {
        // Null stands for a failed compile as well as for a script that left no active network;
        // the tests check for it before they use the network.
        if (! compile ("const var dsp = Engine.createDspNetwork(\"dsp\");"))
            return nullptr;

        auto* n = synth->getActiveNetwork();

        if (n != nullptr)
        {
            // The probe joins a generator that was already prepared in the constructor, so a
            // second prepare with the same rate and block size follows to take in the new node.
            // That prepare also registers a killer added beforehand.
            addVoiceProbe (*n, fill);
            synth->prepareToPlay (44100.0, 512);
        }

        // The list of steps is one static shared by all tests in the process. Clearing it last
        // drops what earlier tests, the compile and the prepare recorded, so a test sees just the
        // steps of its own rendering.
        voiceSteps().clear();
        return n;
    }

    // Declared before the synthesiser because the constructor passes its address on.
    ScriptTestController mc;
    JavascriptSynthesiser* synth = nullptr;
};

} // namespace

//==============================================================================
TEST (NodalisVoiceKiller, PlaysEachVoiceFromItsStartUntilTheNetworkResetsIt)
{
    ScriptTestController mc;
    NodalisVoiceKiller k (&mc, "Killer", 8, Modulation::GainMode);

    EXPECT_EQ (k.getType().toString(), "NodalisVoiceKiller");
    EXPECT_EQ (k.getName(), "Nodalis Voice Killer");
    EXPECT_EQ (k.getNumChildProcessors(), 0);
    EXPECT_TRUE (k.getStateFlag());

    // Monophonic stays off whichever way it is asked for: by the attribute here, and by a stored
    // property at the end of the test.
    k.setAttribute (EnvelopeModulator::Monophonic, 1.0f, dispatch::dontSendNotification);
    EXPECT_EQ (k.getAttribute (EnvelopeModulator::Monophonic), 0.0f);
    EXPECT_FALSE (k.isMonophonic());

    // The start value is 1, which in a gain chain leaves the voice's level unchanged. Voices 2, 3
    // and 5 are started with a gap at 4, so a count of 3 cannot come from simply taking the
    // highest index.
    EXPECT_EQ (k.startVoice (2), 1.0f);
    k.startVoice (3);
    k.startVoice (5);
    EXPECT_TRUE (k.isPlaying (2));
    EXPECT_FALSE (k.isPlaying (4));
    EXPECT_EQ (k.countActiveVoices(), 3);

    // Note-offs and events change nothing; a single reset one voice.
    k.stopVoice (2);
    k.handleVantorEvent (eventOf (Type::AllNotesOff, 0, 0, 1, 0));
    EXPECT_EQ (k.countActiveVoices(), 3);
    // The first argument chooses between one voice, named by the second argument, and all voices,
    // for which the index is passed as -1.
    k.handleVoiceReset (false, 3);
    EXPECT_FALSE (k.isPlaying (3));
    EXPECT_EQ (k.countActiveVoices(), 2);

    // The generator's own reset of a voice, then every voice at once.
    k.reset (2);
    // Of 2, 3 and 5 only voice 5 is left. Starting 2 again gives the reset of all voices more than
    // one to end.
    EXPECT_EQ (k.countActiveVoices(), 1);
    k.startVoice (2);
    k.handleVoiceReset (true, -1);
    EXPECT_EQ (k.countActiveVoices(), 0);

    // Out-of-range voices are ignored.
    k.handleVoiceReset (false, 99);
    // With 8 voices the indices run from 0 to 7. The query has to answer false for 99 just as the
    // reset before it has to do nothing.
    EXPECT_FALSE (k.isPlaying (99));

    // A stored "Monophonic" leaves it tracking voices.
    auto tree = k.exportAsValueTree();
    // The property is added to the killer's own exported state, so nothing else in the tree can
    // account for a difference after the restore.
    tree.setProperty ("Monophonic", 1.0, nullptr);
    k.restoreFromValueTree (tree);
    EXPECT_FALSE (k.isMonophonic());
}

TEST (NodalisVoiceKiller, RegistersOnlyInTheGainChainOfANetworkGenerator)
{
    SynthFixture f;
    auto plainSynth = std::make_unique<SineSynth> (&f.mc, "Sine", 4);

    // Two outcomes are kept apart: whether the killer counts as registered, and whether the
    // network generator uses it as its killer. The pitch chain row needs both, since a killer
    // there is registered but not used.
    struct Case
    {
        const char* what;
        Processor* parent;
        bool registered;
        bool becomesTheKiller;
    };

    const Case cases[] = {
        { "the gain chain of the network generator", f.synth->getGainChain(), true, true },
        { "its pitch chain", f.synth->getPitchChain(), true, false },
        { "the gain chain of a generator without networks", plainSynth->getGainChain(), false, false },
        { "no generator at all", nullptr, false, false },
    };

    for (const auto& c : cases)
    {
        // Empties the slot so that a match below can only come from this row's killer. The killers
        // are locals of the loop body and may get the same address in turn, so a pointer left from
        // an earlier row could compare equal.
        f.synth->setVoiceKillerToUse (nullptr);
        NodalisVoiceKiller k (&f.mc, "Killer", 8, Modulation::GainMode);
        k.setParentProcessor (c.parent);

        // The result of the wait is itself compared with the expectation. A row that expects no
        // registration has to sit out the whole time, twice the delay plus 400 ms, before its
        // false counts.
        EXPECT_TRUE (pumpUntil ([&] { return k.isRegistered(); }, 2 * NodalisVoiceKiller::registrationDelayMs + 400) == c.registered) << c.what;
        EXPECT_EQ (f.synth->getVoiceKiller() == &k, c.becomesTheKiller) << c.what;
        // The killer was only given a parent and never added to the chain's handler, so it still
        // belongs to this loop body. The link is taken back before it is destroyed.
        k.setParentProcessor (nullptr);
    }

    // Deleted before the delayed call: it does nothing.
    f.synth->setVoiceKillerToUse (nullptr);
    {
        NodalisVoiceKiller k (&f.mc, "Gone", 8, Modulation::GainMode);
        k.setParentProcessor (f.synth->getGainChain());
    }

    // The condition never holds, so this pumps messages for the full time, twice the delay, and a
    // call still pending from the deleted killer comes due within it.
    pumpUntil ([] { return false; }, 2 * NodalisVoiceKiller::registrationDelayMs);
    EXPECT_EQ (f.synth->getVoiceKiller(), nullptr);
}

//==============================================================================
TEST (ScriptSynth, HasSixChainsAndTheGeneratorsAttributesBeforeTheContents)
{
    SynthFixture f;
    auto* s = f.synth;

    EXPECT_EQ (s->getType().toString(), "ScriptSynth");
    EXPECT_EQ (s->getName(), "Nodalis Synthesiser");
    EXPECT_EQ (s->getDescription(), "A polyphonic scriptable synthesiser.");
    // An assertion and not an expectation, because children 4 and 5 are dereferenced below.
    ASSERT_EQ (s->getNumChildProcessors(), 6);
    EXPECT_EQ (s->getNumInternalChains(), 6);
    EXPECT_EQ (s->getChildProcessor (0), s->getMidiProcessorChain());
    EXPECT_EQ (s->getChildProcessor (1), s->getGainChain());
    EXPECT_EQ (s->getChildProcessor (2), s->getPitchChain());
    EXPECT_EQ (s->getChildProcessor (3), s->getEffectChain());
    EXPECT_EQ (s->getChildProcessor (4)->getId(), "Extra1");
    EXPECT_EQ (s->getChildProcessor (5)->getId(), "Extra2");
    EXPECT_EQ (s->getChildProcessor (6), nullptr);
    EXPECT_EQ (s->getNumCallbackDocuments(), 2);
    EXPECT_EQ (s->getCallbackDocument (1)->getParameterNames(), juce::StringArray ({ "number", "value" }));

    // The limit is cut to a whole number, not rounded: 7.9 gives 7, where rounding would give 8,
    // which is also the fixture's voice amount and would hide that the value was set.
    s->setAttribute (ModulatorSynth::VoiceLimit, 7.9f, dispatch::dontSendNotification);
    EXPECT_EQ (s->getVoiceLimit(), 7);
    EXPECT_EQ (s->getIdentifierForParameterIndex (2).toString(), "VoiceLimit");

    // Without a network, attributes from 4 on are the interface's.
    ASSERT_TRUE (f.compile ("const var k = Content.addKnob(\"K\", 0, 0);"));
    // The generator's own attributes take the indices 0 to 3, so the single knob K becomes index 4
    // and the total is 5. The lookups by name and by index have to agree on that offset.
    EXPECT_EQ (s->getNumParameters(), 5);
    EXPECT_EQ (s->getIdentifierForParameterIndex (4).toString(), "K");
    EXPECT_EQ (s->getParameterIndexForIdentifier ("K"), 4);
    EXPECT_EQ (s->getParameterIndexForIdentifier ("Gain"), 0);
    s->setAttribute (4, 0.5f, dispatch::dontSendNotification);
    EXPECT_FLOAT_EQ (s->getAttribute (4), 0.5f);
    EXPECT_EQ (s->getVoiceLimit(), 7) << "the content's parameter is not the generator's";

    // Extra chains are saved with the module.
    const auto tree = s->exportAsValueTree();
    EXPECT_TRUE (tree.getChildWithName ("ChildProcessors").getChildWithProperty ("ID", "Extra2").isValid());
}

TEST (ScriptSynth, WithoutANetworkVoicesStartAndStopSilently)
{
    SynthFixture f;
    startEngine (f.mc);

    const auto out = renderBlock (*f.synth, 512, { noteOnAt (60, 1, 0) });
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);
    // No note-off is sent. Without a network there is nothing to keep the voice alive, so it has
    // to be gone by the end of this second block.
    renderBlock (*f.synth, 512);
    EXPECT_EQ (f.synth->getNumActiveVoices(), 0);
    EXPECT_EQ (f.synth->getActiveVoiceList().getNumActiveVoices(), 0);
}

TEST (ScriptSynth, AVoiceStartsInTheNetworkAtItsFirstBlockAndEndsWhenTheNetworkResetsIt)
{
    SynthFixture f;
    // The killer has to be in the gain chain before buildNetwork runs, because the prepare at its
    // end is what the expectations below rely on for the registration.
    auto* killer = f.addKiller();
    auto* n = f.buildNetwork (0.25f);
    ASSERT_NE (n, nullptr);
    EXPECT_EQ (f.synth->getVoiceKiller(), killer) << "the prepare registered the killer";
    EXPECT_EQ (n->getRootVoiceHandler()->voiceResetter.get(), killer);
    startEngine (f.mc);

    // The note starts voice 0: reset, then the note-on, then its block.
    auto out = renderBlock (*f.synth, 512, { noteOnAt (60, 11, 0) });
    EXPECT_EQ (stepsOf ('r'), (std::vector<std::pair<int, Type>> { { 0, Type::Empty } }));
    EXPECT_EQ (stepsOf ('e'), (std::vector<std::pair<int, Type>> { { 0, Type::NoteOn } }));
    // A lower bound, since the number of processed blocks is not what is tested: one reset, one
    // event and at least one block. It also guards the three index accesses below.
    ASSERT_GE (voiceSteps().size(), 3u);
    EXPECT_EQ (voiceSteps()[0].kind, 'r');
    EXPECT_EQ (voiceSteps()[1].kind, 'e');
    EXPECT_EQ (voiceSteps()[2].kind, 'p');
    EXPECT_EQ (voiceSteps()[2].voice, 0);
    EXPECT_NEAR (out.getMagnitude (0, 512), 0.25f * f.synth->getAttribute (ModulatorSynth::Gain), 1.0e-3f)
        << "the network's sound through the killer's gain of 1 and the generator's gain";
    EXPECT_EQ (listedVoices (f.synth->getActiveVoiceList()), (std::vector<int> { 0 }));

    // A second note: voice 1. A note-off reaches the voice of its id only.
    renderBlock (*f.synth, 512, { noteOnAt (64, 12, 0) });
    voiceSteps().clear();
    // The note-off carries id 11, that of the first note, so it belongs to voice 0. Voice 1 was
    // started with id 12 and must record nothing.
    renderBlock (*f.synth, 512, { noteOffAt (60, 11, 0) });
    EXPECT_EQ (stepsOf ('e'), (std::vector<std::pair<int, Type>> { { 0, Type::NoteOff } }));

    // The killer holds the released voice until the network resets it.
    for (int i = 0; i < 20; ++i)
        renderBlock (*f.synth, 512);

    // Twenty blocks of 512 are 10240 samples, about 232 ms. Voice 0 has been released all that
    // time and still counts beside the held voice 1.
    EXPECT_EQ (f.synth->getNumActiveVoices(), 2);
    EXPECT_EQ (killer->countActiveVoices(), 2);

    {
        // The reset message takes no voice of its own: it means the one the handler names at that
        // moment. The setter names voice 0 for the length of this scope, and the braces end that
        // before rendering goes on.
        const nodalis::VoiceHandler::ScopedVoiceSetter voice (*n->getRootVoiceHandler(), 0);
        n->getRootVoiceHandler()->sendVoiceResetMessage();
    }

    // The generator lets go of the voice while it renders, so one more block is needed before its
    // count and its list are read.
    renderBlock (*f.synth, 512);
    EXPECT_EQ (f.synth->getNumActiveVoices(), 1);
    EXPECT_EQ (listedVoices (f.synth->getActiveVoiceList()), (std::vector<int> { 1 }));

    // A controller with only voice 1 listed, on its channel, reaches it.
    voiceSteps().clear();
    // Number 1, value 64, channel 1. No note id is set on this event, so it finds its voice by
    // channel and not by id as the note-offs do.
    VantorEvent cc (Type::Controller, 1, 64, 1);
    renderBlock (*f.synth, 512, { cc });
    EXPECT_EQ (stepsOf ('e'), (std::vector<std::pair<int, Type>> { { 1, Type::Controller } }));
}

// A note-off in the sub-block of its note-on, before the voice's first
// block: the voice starts in the network first, so the note-off finds it.
TEST (ScriptSynth, ANoteOffRightAfterItsNoteOnReachesTheVoice)
{
    SynthFixture f;
    auto* killer = f.addKiller();
    ASSERT_NE (f.buildNetwork(), nullptr);
    startEngine (f.mc);

    // Both events carry id 31, by which the note-off is matched to the voice that has just been
    // started.
    renderBlock (*f.synth, 512, { noteOnAt (60, 31, 0), noteOffAt (60, 31, 0) });
    EXPECT_EQ (stepsOf ('e'), (std::vector<std::pair<int, Type>> { { 0, Type::NoteOn }, { 0, Type::NoteOff } }));
    EXPECT_EQ (stepsOf ('r').size(), 1u) << "one start, not a second one at the voice's block";
    // A note-off does not end a voice in the killer, so the voice is still counted after its
    // release.
    EXPECT_EQ (killer->countActiveVoices(), 1);
}

TEST (ScriptSynth, ARateOfMinusOnePreparesTheGeneratorButNotTheNetwork)
{
    SynthFixture f;
    auto* n = f.buildNetwork();
    ASSERT_NE (n, nullptr);
    EXPECT_EQ (n->getPreparedSampleRate(), 44100.0);

    // A real rate was passed on by buildNetwork before, so an unchanged 44100 shows that the
    // network was left out and not merely unprepared.
    f.synth->prepareToPlay (-1.0, 256);
    EXPECT_EQ (n->getPreparedSampleRate(), 44100.0);

    // A valid rate afterwards reaches the network again: the -1 has no lasting effect.
    f.synth->prepareToPlay (48000.0, 256);
    EXPECT_EQ (n->getPreparedSampleRate(), 48000.0);
    EXPECT_EQ (n->getCurrentSpecs().numChannels, 2);
}

TEST (ScriptSynth, TheStateCarriesTheNetworksAndTheKillerIsRegisteredOnRestore)
{
    SynthFixture f;
    f.addKiller();
    ASSERT_NE (f.buildNetwork(), nullptr);
    const auto tree = f.synth->exportAsValueTree();
    ASSERT_TRUE (tree.getChildWithName ("Networks").isValid());

    // The restore replaces the chains' modules: the restored killer is the
    // one registered.
    SynthFixture g;
    // This second fixture got neither a killer nor a network, so whatever is found below has come
    // out of the tree.
    g.synth->restoreFromValueTree (tree);
    ASSERT_NE (g.synth->findVoiceKiller(), nullptr);
    // No messages are pumped after the restore, so the registration cannot have come from the
    // delayed call; the restore itself has to do it.
    EXPECT_EQ (g.synth->getVoiceKiller(), g.synth->findVoiceKiller());
    ASSERT_EQ (g.synth->getNumNetworks(), 1);
    // The probe's factory was registered in the first fixture's network only. The saved networks
    // still have to come through the second synthesiser unchanged.
    EXPECT_TRUE (g.synth->exportAsValueTree().getChildWithName ("Networks").isEquivalentTo (tree.getChildWithName ("Networks")));
}

//==============================================================================
namespace
{

// A sine generator with a hold envelope and the scripted effect in its effect chain. The effect
// gets the generator's voice amount because the generator addresses it by its own voice indices.
struct PolyFxFixture
{
    PolyFxFixture()
    {
        synth.addHoldEnvelope();
        fx = new JavascriptPolyphonicEffect (&mc, "PolyFX", synth.getVoiceAmount());
        synth.getEffectChain()->getHandler()->add (fx, nullptr);
        synth.prepareToPlay (44100.0, 512);
    }

    nodalis::DspNetwork* buildNetwork (bool suspend)
    {
        fx->getCallbackDocument (JavascriptPolyphonicEffect::onInit)->setTextNow ("const var dsp = Engine.createDspNetwork(\"dsp\");");

        if (! compileNow (*fx).r.wasOk())
            return nullptr;

        auto* n = fx->getActiveNetwork();

        if (n != nullptr)
        {
            // Set before the prepare below, so that the network is prepared with the suspension
            // setting the test asked for.
            n->getValueTree().setProperty (nodalis::PropertyIds::SuspendOnSilence, suspend, nullptr);
            // No fill value is given: this probe records its steps and leaves the generator's
            // sound in the blocks as it is.
            addVoiceProbe (*n);
            synth.prepareToPlay (44100.0, 512);
        }

        voiceSteps().clear();
        return n;
    }

    ScriptTestController mc;
    // Declared after the controller, whose address it is built with, and therefore destroyed
    // before it.
    SineSynth synth { &mc, "Sine", 8 };
    JavascriptPolyphonicEffect* fx = nullptr;
};

} // namespace

TEST (PolyScriptFX, WithoutANetworkItLeavesTheVoicesAlone)
{
    PolyFxFixture f;
    EXPECT_EQ (f.fx->getType().toString(), "PolyScriptFX");
    EXPECT_EQ (f.fx->getName(), "Polyphonic Script FX");
    EXPECT_EQ (f.fx->getNumCallbackDocuments(), 2);
    EXPECT_EQ (f.fx->getCallbackDocument (1)->getParameterNames(), juce::StringArray ({ "number", "value" }));
    EXPECT_TRUE (f.fx->isSuspendedOnSilence());
    EXPECT_FALSE (f.fx->hasTail());
    EXPECT_FALSE (f.fx->getStateFlag());
    startEngine (f.mc);

    const auto with = renderInBlocks (f.synth, 2048, 512, { noteOnAt (69, 1, 0) });

    PolyFxFixture plain;
    // The reference is the same fixture with the effect taken out again, so the effect is the one
    // difference between the two renderings. The fixture's fx pointer is not used after this.
    plain.synth.getEffectChain()->getHandler()->remove (plain.fx);
    startEngine (plain.mc);
    const auto without = renderInBlocks (plain.synth, 2048, 512, { noteOnAt (69, 1, 0) });

    // Without this, two silent buffers would compare equal and prove nothing.
    ASSERT_GT (without.getMagnitude (0, 2048), 0.1f);

    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (with.getSample (0, i), without.getSample (0, i)) << i;

    EXPECT_EQ (f.fx->getActiveVoiceList().getNumActiveVoices(), 0);
}

TEST (PolyScriptFX, RunsItsNetworkPerVoiceWithTheEventsOfThatVoice)
{
    PolyFxFixture f;
    auto* n = f.buildNetwork (false);
    ASSERT_NE (n, nullptr);
    EXPECT_EQ (n->getRootVoiceHandler()->voiceResetter.get(), f.fx) << "the effect ends its network's voices";
    startEngine (f.mc);

    renderBlock (f.synth, 512, { noteOnAt (60, 21, 0), noteOnAt (64, 22, 0) });
    EXPECT_EQ (stepsOf ('r'), (std::vector<std::pair<int, Type>> { { 0, Type::Empty }, { 1, Type::Empty } }));
    EXPECT_EQ (stepsOf ('e'), (std::vector<std::pair<int, Type>> { { 0, Type::NoteOn }, { 1, Type::NoteOn } }));
    EXPECT_GE (stepsOf ('p').size(), 2u);
    EXPECT_EQ (f.fx->countActiveVoices(), 2);

    voiceSteps().clear();
    renderBlock (f.synth, 512, { noteOffAt (64, 22, 0) });
    EXPECT_EQ (stepsOf ('e'), (std::vector<std::pair<int, Type>> { { 1, Type::NoteOff } }));

    // The network has no voice reset of its own: the released voice ended
    // with its generator.
    EXPECT_EQ (listedVoices (f.fx->getActiveVoiceList()), (std::vector<int> { 0 }));

    renderBlock (f.synth, 512, { noteOnAt (67, 23, 0) });
    // Which index the generator gives the new note is its own choice, so the test reads the listed
    // voices instead of assuming them and builds the expected events from them.
    const auto listed = listedVoices (f.fx->getActiveVoiceList());
    ASSERT_EQ (listed.size(), 2u);

    voiceSteps().clear();
    // The network does not see the AllNotesOff itself: each listed voice gets a NoteOff instead,
    // in the order of the list.
    renderBlock (f.synth, 512, { VantorEvent (Type::AllNotesOff, 0, 0, 1) });
    auto offs = stepsOf ('e');
    EXPECT_EQ (offs, (std::vector<std::pair<int, Type>> { { listed[0], Type::NoteOff }, { listed[1], Type::NoteOff } }));
    EXPECT_EQ (f.fx->countActiveVoices(), 0);

    // The network ends a voice: it leaves the list.
    f.fx->startVoice (0, noteOnAt (60, 31, 0));
    f.fx->startVoice (1, noteOnAt (62, 32, 0));
    // The two voices were started directly on the effect, without the generator. Ending voice 0
    // must leave voice 1 listed, before the reset of all voices ends that one too.
    f.fx->handleVoiceReset (false, 0);
    EXPECT_EQ (listedVoices (f.fx->getActiveVoiceList()), (std::vector<int> { 1 }));
    f.fx->handleVoiceReset (true, -1);
    EXPECT_EQ (f.fx->countActiveVoices(), 0);
}

TEST (PolyScriptFX, AResetOfAllVoicesFromAnotherThreadLeavesTheListToTheAudioThread)
{
    // A voice-manager panel's panic asks from the message thread while the
    // audio thread may be starting voices or walking the list's events: the
    // list reads empty at once, but only the audio thread's next call
    // empties its slots.
    PolyFxFixture f;
    ASSERT_NE (f.buildNetwork (false), nullptr);
    startEngine (f.mc);

    renderBlock (f.synth, 512, { noteOnAt (60, 21, 0), noteOnAt (64, 22, 0) });
    ASSERT_EQ (f.fx->countActiveVoices(), 2);
    // A reference to the live list, so the reads below show its slots as they are at that moment.
    const auto& list = f.fx->getActiveVoiceList();

    // Joined before anything is read, so the checks below see the finished request and do not run
    // beside it.
    std::thread panel ([&] { f.fx->handleVoiceReset (true, -1); });
    panel.join();

    EXPECT_EQ (f.fx->countActiveVoices(), 0);
    EXPECT_FALSE (list.contains (0));
    // The slots still hold the ids 21 and 22 although the count is already 0: the request was only
    // noted, not carried out on the asking thread.
    EXPECT_EQ (list.getEntry (0).event.getEventId(), 21) << "the asking thread wrote a slot";
    EXPECT_EQ (list.getEntry (1).event.getEventId(), 22) << "the asking thread wrote a slot";

    // The next voice start empties the list first, then lists its voice.
    renderBlock (f.synth, 512, { noteOnAt (67, 23, 0) });
    const auto listed = listedVoices (list);
    ASSERT_EQ (listed.size(), 1u);
    EXPECT_EQ (list.getEntry (0).event.getEventId(), 23);
    // Slot 1 is back to a default event. That shows the old entries were really emptied before the
    // new voice took slot 0, and not just hidden by a smaller count.
    EXPECT_EQ (list.getEntry (1).event, VantorEvent());
}

TEST (PolyScriptFX, AVoiceSilentForLongerThanTheLimitIsSkippedUntilItsInputSounds)
{
    PolyFxFixture f;
    auto* n = f.buildNetwork (true);
    ASSERT_NE (n, nullptr);
    ASSERT_TRUE (f.fx->isSuspendedOnSilence());

    f.fx->startVoice (0, noteOnAt (60, 1, 0));
    // At 44.1 kHz 500 ms are 22050 samples, about 43 blocks of 512. The lower bound of 10 makes
    // sure that the loop below covers a real stretch of silence.
    const auto limit = f.fx->getSuspensionBlockCount();
    ASSERT_GT (limit, 10) << "500 ms of 512-sample blocks";

    juce::AudioSampleBuffer silent (2, 512), loud (2, 512);
    silent.clear();
    loud.clear();
    // A single non-zero sample in one channel has to be enough for the whole block to count as
    // sounding.
    loud.setSample (0, 100, 0.5f);

    // Renders one block of voice 0 straight through the effect and tells whether the network saw
    // it. The steps are cleared first, so only a 'p' from this very block counts.
    auto processed = [&] (juce::AudioSampleBuffer& b)
    {
        voiceSteps().clear();
        f.fx->renderVoice (0, b, 0, 512);
        return ! stepsOf ('p').empty();
    };

    // The bound is inclusive: with a limit of 43, the blocks 0 to 43 are processed, 44 in all, and
    // the next silent one is the first to be skipped.
    for (int i = 0; i <= limit; ++i)
        ASSERT_TRUE (processed (silent)) << "silent block " << i << " is within the limit";

    EXPECT_FALSE (processed (silent));
    EXPECT_TRUE (f.fx->getVoiceSilenceState (0).suspended);
    EXPECT_FALSE (processed (silent));

    EXPECT_TRUE (processed (loud)) << "input resumes the voice";
    // Silence right after the loud block is processed again, because that block set the count of
    // silent blocks back.
    EXPECT_TRUE (processed (silent)) << "the count starts again";
    EXPECT_FALSE (f.fx->getVoiceSilenceState (0).suspended);
}

} // namespace vantor::test

namespace vantor::test
{

TEST (NetworkVoiceHosts, NodesThatRefuseTheRateGoToTheConsoleOnce)
{
    // Both hosts of polyphonic networks, as the master effect: the node
    // error of a midichain inside a modchain (which runs its children at an
    // eighth of the rate) is written to the console once, named by the
    // module, also when the module prepares again.
    const juce::String onInit (R"(
const var dsp = Engine.createDspNetwork("dsp");
const var mod = dsp.createAndAdd("container.modchain", "mod", "dsp");
const var midi = dsp.createAndAdd("container.midichain", "midi", mod);
)");
    // An eighth of 44100 is 5512.5, which the message shows as 5512.
    const juce::String expected ("midi - **Samplerate mismatch**:  \n`5512` (expected: `44100`)");

    const auto countInConsole = [] (ScriptTestController& mc, const juce::String& text)
    {
        const auto all = mc.getConsoleHandler().getConsoleData().getAllContent();
        int n = 0;

        // Each search starts one character after the last hit, so repeated messages are counted
        // one by one until indexOf returns -1.
        for (int i = all.indexOf (text); i >= 0; i = all.indexOf (i + 1, text))
            ++n;

        return n;
    };

    {
        SynthFixture f;
        f.addKiller();
        ASSERT_TRUE (f.compile (onInit));
        ASSERT_NE (f.synth->getActiveNetwork(), nullptr);
        EXPECT_EQ (f.synth->getActiveNetwork()->getErrorList().getErrorMessageForNode (nullptr), expected);
        f.synth->prepareToPlay (44100.0, 512);

        EXPECT_TRUE (pumpUntil ([&] { return countInConsole (f.mc, "Synth: " + expected) > 0; }, 2000))
            << f.mc.getConsoleHandler().getConsoleData().getAllContent();
        // The wait above ends at the first message. Pumping a little longer gives a duplicate time
        // to arrive, and the count then leaves out the module's name, so a repeat under another
        // prefix would be found as well.
        pumpFor (50);
        EXPECT_EQ (countInConsole (f.mc, expected), 1) << f.mc.getConsoleHandler().getConsoleData().getAllContent();
    }

    {
        PolyFxFixture f;
        f.fx->getCallbackDocument (JavascriptPolyphonicEffect::onInit)->setTextNow (onInit);
        ASSERT_TRUE (compileNow (*f.fx).r.wasOk());
        f.synth.prepareToPlay (44100.0, 512);
        ASSERT_NE (f.fx->getActiveNetwork(), nullptr);
        EXPECT_EQ (f.fx->getActiveNetwork()->getErrorList().getErrorMessageForNode (nullptr), expected);
        // The second prepare with the faulty network in place meets the same node error again and
        // must not add a second line.
        f.synth.prepareToPlay (44100.0, 512);

        EXPECT_TRUE (pumpUntil ([&] { return countInConsole (f.mc, "PolyFX: " + expected) > 0; }, 2000))
            << f.mc.getConsoleHandler().getConsoleData().getAllContent();
        pumpFor (50);
        EXPECT_EQ (countInConsole (f.mc, expected), 1) << f.mc.getConsoleHandler().getConsoleData().getAllContent();
    }
}

} // namespace vantor::test

namespace vantor::test
{

TEST (PolyScriptFX, AVoiceEndsWithItsGeneratorUnlessTheNetworkEndsItItself)
{
    // Six notes, released one after the other. The generator's envelope
    // stops playing at the note-off (and holds its value, so a voice kept
    // alive would go on sounding).
    const auto playAndRelease = [] (PolyFxFixture& f)
    {
        startEngine (f.mc);

        // The notes 60 to 65 get the ids 1 to 6, which the note-offs below repeat. Six notes fit
        // into the generator's 8 voices, so no voice has to be taken over.
        for (int i = 0; i < 6; ++i)
            renderBlock (f.synth, 512, { noteOnAt (60 + i, (std::uint16_t) (i + 1), 0) });

        EXPECT_EQ (f.fx->countActiveVoices(), 6);

        for (int i = 0; i < 6; ++i)
            renderBlock (f.synth, 512, { noteOffAt (60 + i, (std::uint16_t) (i + 1), 0) });
    };

    {
        // A network without a voice reset of its own: every voice ends with
        // its generator and leaves the list; nothing sounds after.
        PolyFxFixture f;
        f.fx->getCallbackDocument (JavascriptPolyphonicEffect::onInit)->setTextNow (R"(
const var dsp = Engine.createDspNetwork("dsp");
const var mul = dsp.createAndAdd("math.mul", "mul", "dsp");
dsp.setParameterDataFromJSON({ "mul.Value": 0.5 });
)");
        ASSERT_TRUE (compileNow (*f.fx).r.wasOk());
        f.synth.prepareToPlay (44100.0, 512);
        ASSERT_NE (f.fx->getActiveNetwork(), nullptr);
        EXPECT_FALSE (f.fx->getActiveNetwork()->endsVoicesItself());

        playAndRelease (f);
        const auto after = renderInBlocks (f.synth, 4096, 512);

        EXPECT_EQ (f.fx->countActiveVoices(), 0);
        EXPECT_EQ (f.synth.getNumActiveVoices(), 0);
        // Exactly 0, not merely quiet: the envelope holds its value after the note-off, so any
        // voice still alive would be heard.
        EXPECT_EQ (after.getMagnitude (0, 0, 4096), 0.0f);
    }

    {
        // A network whose gate output drives a voice manager: the listed
        // voices play on past the generator's end, until the network's
        // release is over and it ends them.
        PolyFxFixture f;
        f.fx->getCallbackDocument (JavascriptPolyphonicEffect::onInit)->setTextNow (R"(
const var dsp = Engine.createDspNetwork("dsp");
const var env = dsp.createAndAdd("envelope.ahdsr", "env", "dsp");
const var vm = dsp.createAndAdd("envelope.voice_manager", "vm", "dsp");
env.connectTo(vm.getParameter("Kill Voice"), 1);
dsp.setParameterDataFromJSON({ "env.Attack": 5.0, "env.Release": 1000.0 });
)");
        ASSERT_TRUE (compileNow (*f.fx).r.wasOk());
        f.synth.prepareToPlay (44100.0, 512);
        ASSERT_NE (f.fx->getActiveNetwork(), nullptr);
        EXPECT_TRUE (f.fx->getActiveNetwork()->endsVoicesItself());

        playAndRelease (f);
        // From the first note-off on, six blocks of 512 have been rendered, about 70 ms. That is
        // well short of the 1000 ms release, so all six voices must still be there.
        EXPECT_EQ (f.fx->countActiveVoices(), 6) << "kept for the network's release";
        EXPECT_GT (renderBlock (f.synth, 512).getMagnitude (0, 0, 512), 0.0f);

        // One more second. Even the voice released last has then had 512 + 512 + 44100 samples,
        // about 1023 ms, which is past its release.
        renderInBlocks (f.synth, 44100, 512);
        EXPECT_EQ (f.fx->countActiveVoices(), 0) << "ended by the network";
        EXPECT_EQ (f.synth.getNumActiveVoices(), 0);

        // Without the voice manager the network ends no voice any more.
        auto vm = f.fx->getActiveNetwork()->getNodeForId ("vm")->getValueTree();
        // Removing the node's tree is enough: the answer changes without another compile or
        // prepare, so it follows the network as it stands now.
        vm.getParent().removeChild (vm, nullptr);
        EXPECT_FALSE (f.fx->getActiveNetwork()->endsVoicesItself());
    }
}

} // namespace vantor::test

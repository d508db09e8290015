// The voice-manager panel and the specs text of a polyphonic network in the
// scripted synthesiser, whose gain chain holds the voice killer: the counts
// of held notes, and panic ending every held voice.

#include "tests/scripting/processors/NetworkVoiceTestSupport.h"
#include "tests/scripting/processors/ScriptProcessorTestSupport.h"

#include "core/tree/modulation/ModulatorChain.h"
#include "modules/modulators/NodalisVoiceKiller.h"
#include "nodes/analyse/SpecNodeComponent.h"
#include "nodes/envelope/EnvelopeEditors.h"
#include "nodes/network/WrapperNode.h"
#include "scripting/processors/JavascriptSynthesiser.h"

#include <memory>

namespace vantor::test
{
namespace
{

// Sets up a playing synthesiser whose compiled script creates the network with the voice manager
// and specs nodes, and hands out the voice manager's panel. The tests render blocks with notes,
// call the panel's timerCallback by hand and compare its text with the counts of the killer and
// the synthesiser. The order in the constructor matters: the network exists only after the
// compilation, and the engine starts last.
struct PanelSynth
{
    PanelSynth()
    {
        synth = new JavascriptSynthesiser (&mc, "Synth", 8);
        mc.getRootChain()->getHandler()->add (synth, nullptr);
        synth->prepareToPlay (44100.0, 512);

        // The killer gets the synthesiser's own voice amount, so both count over the same number
        // of voices.
        killer = new NodalisVoiceKiller (&mc, "Killer", synth->getVoiceAmount(), Modulation::GainMode);
        synth->getGainChain()->getHandler()->add (killer, nullptr);

        // A network of a probe that sounds, the voice manager and specs.
        synth->getCallbackDocument (JavascriptSynthesiser::onInit)
            ->setTextNow ("const var dsp = Engine.createDspNetwork(\"dsp\");\n"
                          "dsp.createAndAdd(\"envelope.voice_manager\", \"voices\", \"dsp\");\n"
                          "dsp.createAndAdd(\"analyse.specs\", \"specs\", \"dsp\");\n");

        // An optional tells "no result yet" from "failed", so the wait below ends for a failed
        // compilation too.
        std::optional<bool> ok;
        synth->compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { ok = r.r.wasOk(); });
        EXPECT_TRUE (pumpUntil ([&] { return ok.has_value(); })) << "the compilation's result on the message thread";
        EXPECT_TRUE (ok.value_or (false));

        network = synth->getActiveNetwork();

        // Null when the script did not create its network. A constructor cannot use the fatal
        // assertions, so each test asserts the network itself.
        if (network != nullptr)
        {
            addVoiceProbe (*network, 0.25f);
            // Prepared a second time because the network and its probe did not exist at the first
            // call.
            synth->prepareToPlay (44100.0, 512);
        }

        startEngine (mc);
    }

    // Gives the caller an editor of the concrete type, or null when the node is missing or makes
    // another kind of component.
    std::unique_ptr<nodalis::envelope::voice_manager_base::editor> panel() const
    {
        auto* n = dynamic_cast<nodalis::WrapperNode*> (network->getNodeForId ("voices"));
        std::unique_ptr<juce::Component> c (n != nullptr ? n->createExtraComponent() : nullptr);
        auto* e = dynamic_cast<nodalis::envelope::voice_manager_base::editor*> (c.get());

        // Ownership moves only after the cast succeeded; a component of another type stays with c
        // and is deleted on return.
        if (e != nullptr)
            c.release();

        return std::unique_ptr<nodalis::envelope::voice_manager_base::editor> (e);
    }

    ScriptTestController mc;
    // Plain pointers that are not deleted here: the synthesiser was added to the root chain and
    // the killer to the gain chain.
    JavascriptSynthesiser* synth = nullptr;
    NodalisVoiceKiller* killer = nullptr;
    nodalis::DspNetwork* network = nullptr;
};

} // namespace

TEST (VoiceManagerPanel, CountsTheHeldVoicesAtTheTickAfterARender)
{
    PanelSynth f;
    ASSERT_NE (f.network, nullptr);
    // The synthesiser has to find the killer in its gain chain by itself; nothing else here
    // connects the two.
    ASSERT_EQ (f.synth->getVoiceKiller(), f.killer);
    auto panel = f.panel();
    ASSERT_NE (panel, nullptr);

    panel->timerCallback();
    EXPECT_EQ (panel->getText(), "0 active voices");

    // Notes held: the count at the tick after the block.
    const std::pair<int, const char*> rows[] = { { 1, "1 active voice" }, { 2, "2 active voices" } };

    // No note is ever released, so the rows add up: note 61 gives one voice, note 62 gives two.
    // Before each tick the panel still shows the text of the row before.
    for (const auto& [notes, text] : rows)
    {
        renderBlock (*f.synth, 512, { noteOnAt (60 + notes, (std::uint16_t) (10 + notes), 0) });
        EXPECT_EQ (panel->getText(), notes == 1 ? "0 active voices" : "1 active voice") << "not before the tick";
        panel->timerCallback();
        EXPECT_EQ (panel->getText(), text);
        EXPECT_EQ (f.killer->countActiveVoices(), notes);
    }

    // The specs node of the same network: polyphonic, with the killer's count.
    auto* specs = dynamic_cast<nodalis::analyse::SpecNode*> (f.network->getNodeForId ("specs"));
    ASSERT_NE (specs, nullptr);
    const nodalis::analyse::SpecNode::Comp comp (specs, nullptr);
    const auto text = nodalis::analyse::SpecNode::Comp::createText (comp.readInput()).getText();
    // Both notes are still held, hence 2. The closing line break keeps a count such as 20 from
    // matching.
    EXPECT_TRUE (text.contains ("Polyphony: true\nNumActiveVoices: 2\n")) << text;
}

TEST (VoiceManagerPanel, PanicEndsEveryHeldVoiceWithinTheNextBlock)
{
    PanelSynth f;
    ASSERT_NE (f.network, nullptr);
    auto panel = f.panel();
    ASSERT_NE (panel, nullptr);

    renderBlock (*f.synth, 512, { noteOnAt (60, 11, 0), noteOnAt (64, 12, 0), noteOnAt (67, 13, 0) });

    // Four blocks without events, about 46 ms at 44.1 kHz, let a voice end that nothing holds.
    for (int i = 0; i < 4; ++i)
        renderBlock (*f.synth, 512);

    ASSERT_EQ (f.synth->getNumActiveVoices(), 3) << "the killer holds the voices";
    panel->timerCallback();
    EXPECT_EQ (panel->getText(), "3 active voices");
    EXPECT_FLOAT_EQ (panel->getTextAlpha(), 0.6f);

    panel->getPanicButton().triggerClick();
    // triggerClick only posts the click, so the message loop has to run before the reset happens.
    ASSERT_TRUE (pumpUntil ([&] { return f.killer->countActiveVoices() == 0; })) << "the click's reset of every voice";

    // The killer's count is already zero here, but the synthesiser gives up its voices only while
    // rendering.
    renderBlock (*f.synth, 512);
    EXPECT_EQ (f.synth->getNumActiveVoices(), 0) << "all three ended within the next block";
    panel->timerCallback();
    EXPECT_EQ (panel->getText(), "0 active voices");
}

} // namespace vantor::test

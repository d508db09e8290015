// The scripted master effect: processBlock on the block's channels (two,
// one and four of them), its errors, the prepareToPlay callback after each
// compilation, the networks it renders through (built by its script with
// Engine.createDspNetwork, re-prepared for the channel count, reset on
// un-bypass, their root parameters as the module's), its tail flags, and
// the Engine's network calls on modules that hold networks and on those
// that do not; the channel buffers and their views a script keeps end with
// the call.

#include "tests/scripting/processors/ScriptProcessorTestSupport.h"
#include "tests/nodes/containers/ContainerTestSupport.h"

#include "core/tree/effects/EffectProcessorChain.h"
#include "core/tree/chains/ModuleTypeLists.h"
#include "frontend/controller/CodeHandler.h"
#include "tests/modules/effects/MasterEffectRig.h"
#include "scripting/processors/JavascriptMasterEffect.h"

#include <future>
#include <thread>

namespace vantor::test
{
namespace
{

using FX = JavascriptMasterEffect;

struct ScriptFxFixture
{
    ScriptFxFixture()
    {
        // A child of the root, where the Engine's tree walks find it; it is
        // rendered here as an effect chain renders it.
        fx = new FX (&mc, "ScriptFX");
        mc.getRootChain()->getHandler()->add (fx, nullptr);
        fx->prepareToPlay (44100.0, 512);
    }

    void setCallback (FX& effect, int index, const juce::String& body)
    {
        auto* d = effect.getCallbackDocument (index);

        if (index == FX::onInit)
        {
            d->setTextNow (body);
            return;
        }

        d->setTextNow ("function " + d->getCallbackId().toString() + "(" + d->getParameterNames().joinIntoString (", ")
                       + ")\n{\n" + body + "\n}\n");
    }

    void setCallback (int index, const juce::String& body) { setCallback (*fx, index, body); }

    JavascriptProcessor::SnippetResult compile (JavascriptProcessor& p)
    {
        std::optional<JavascriptProcessor::SnippetResult> result;
        p.compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { result.emplace (r); });
        EXPECT_TRUE (pumpUntil ([&] { return result.has_value(); })) << "the compilation's result on the message thread";
        return result.value_or (JavascriptProcessor::SnippetResult (juce::Result::fail ("no result"), -1));
    }

    JavascriptProcessor::SnippetResult compile() { return compile (*fx); }

    // A script global of the effect (void when there is none).
    juce::var global (const char* name)
    {
        const juce::ScopedLock sl (mc.getJavascriptThreadPool().getLock());
        auto* engine = fx->getEngine();
        return engine != nullptr ? engine->getRootObject()->getProperty (name) : juce::var();
    }

    // The input rendered block by block as the effect chain renders a
    // master effect.
    juce::AudioSampleBuffer render (juce::AudioSampleBuffer input, int size = 512)
    {
        for (int pos = 0; pos < input.getNumSamples(); pos += size)
        {
            const auto n = juce::jmin (size, input.getNumSamples() - pos);
            juce::AudioSampleBuffer block (input.getArrayOfWritePointers(), input.getNumChannels(), pos, n);
            fx->renderAllChains (block, 0, n);
            fx->renderWholeBuffer (block);
        }

        return input;
    }

    static juce::AudioSampleBuffer ones (int numChannels, int numSamples)
    {
        juce::AudioSampleBuffer b (numChannels, numSamples);

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), 1.0f, numSamples);

        return b;
    }

    // The effect's matrix with n sources and destinations, i -> i.
    void routeChannels (int n)
    {
        auto& matrix = fx->getMatrix();
        matrix.setNumAllowedConnections (n == 2 ? 2 : -1);
        matrix.setNumDestinationChannels (n);
        matrix.setNumSourceChannels (n);

        for (int i = 0; i < n; ++i)
            matrix.addConnection (i, i);
    }

    // A script-built network "dsp" holding a probe "log" (null on failure).
    nodalis::test::ProbeLog* networkWithProbeLog()
    {
        setCallback (FX::onInit, "var dsp = Engine.createDspNetwork(\"dsp\");");
        auto* n = compile().r.wasOk() ? fx->getActiveNetwork() : nullptr;

        if (n == nullptr)
            return nullptr;

        n->registerOwnedFactory (new nodalis::test::ProbeFactory (n));
        n->createAndAdd ("probe.log", "log", "dsp");
        return dynamic_cast<nodalis::test::ProbeLog*> (n->getNodeForId ("log"));
    }

    ScriptTestController mc;
    FX* fx = nullptr;
};

const char* halveLeft = "numChannels = channels.length;\nlength = channels[0].length;\n"
                        "for (var i = 0; i < channels[0].length; i++)\n  channels[0][i] *= 0.5;";

} // namespace

TEST (ScriptMasterEffect, IsTheFactorysScriptFX)
{
    ScriptFxFixture f;
    EXPECT_EQ (f.fx->getType().toString(), "ScriptFX");
    EXPECT_EQ (f.fx->getName(), "Script FX");
    EXPECT_EQ (f.fx->getDescription(), "A scriptable audio effect.");
    EXPECT_EQ (f.fx->getNumCallbackDocuments(), 4);
    EXPECT_EQ (f.fx->getCallbackDocument (1)->getParameterNames(), juce::StringArray ({ "sampleRate", "blockSize" }));
    EXPECT_EQ (f.fx->getCallbackDocument (2)->getParameterNames(), juce::StringArray ("channels"));
    EXPECT_EQ (f.fx->getCallbackDocument (4), nullptr);
    EXPECT_EQ (f.fx->getChannelIndexes(), juce::Array<int> ({ 0, 1 }));

    EXPECT_NE (ModuleTypeLists::findType ("ScriptFX")->create, nullptr);
}

TEST (ScriptMasterEffect, ProcessBlockWritesIntoTheBlocksChannels)
{
    ScriptFxFixture f;

    // Before a compilation the block passes.
    EXPECT_TRUE (sameSamples (f.render (f.ones (2, 512)), f.ones (2, 512)));

    f.setCallback (FX::onInit, "var numChannels = 0;\nvar length = 0;");
    f.setCallback (FX::processBlockCallback, halveLeft);
    ASSERT_TRUE (f.compile().r.wasOk());

    const auto out = f.render (f.ones (2, 1024));
    EXPECT_EQ ((int) f.global ("numChannels"), 2);
    EXPECT_EQ ((int) f.global ("length"), 512);

    for (int i = 0; i < 1024; i += 97)
    {
        EXPECT_FLOAT_EQ (out.getSample (0, i), 0.5f) << i;
        EXPECT_FLOAT_EQ (out.getSample (1, i), 1.0f) << i;
    }
}

TEST (ScriptMasterEffect, OneChannelGetsOneBufferAndNoBypassRamp)
{
    ScriptFxFixture f;
    f.setCallback (FX::onInit, "var numChannels = 0;\nvar length = 0;");
    f.setCallback (FX::processBlockCallback, halveLeft);
    ASSERT_TRUE (f.compile().r.wasOk());

    // Two channels: the block after un-bypassing ramps the effect in.
    f.fx->setBypassed (true, dispatch::dontSendNotification);
    f.render (f.ones (2, 512 * 16));
    f.fx->setBypassed (false, dispatch::dontSendNotification);
    auto stereo = f.render (f.ones (2, 512));
    EXPECT_GT (stereo.getSample (0, 511), 0.0f);
    EXPECT_LT (stereo.getSample (0, 511), 0.5f) << "ramped in";

    // One channel: the script's one buffer, at once and without a ramp.
    f.routeChannels (1);
    ASSERT_EQ (f.fx->getChannelIndexes(), juce::Array<int> ({ 0 }));
    f.fx->setBypassed (true, dispatch::dontSendNotification);
    f.render (f.ones (1, 512 * 16));
    f.fx->setBypassed (false, dispatch::dontSendNotification);
    auto mono = f.render (f.ones (1, 512));
    EXPECT_EQ ((int) f.global ("numChannels"), 1);
    EXPECT_FLOAT_EQ (mono.getSample (0, 0), 0.5f);
    EXPECT_FLOAT_EQ (mono.getSample (0, 511), 0.5f);
}

// A channel buffer the script keeps, and views of it made with
// Buffer.referTo (a view of a view too), refer to nothing once processBlock
// returns, on the two-channel path and on the others: onControl and the next
// prepareToPlay read a length of 0, and a write is an index error that ends
// onControl and leaves the block's memory (still alive here) as it was.
TEST (ScriptMasterEffect, KeptChannelsAndTheirViewsReachNoBlockAfterTheCall)
{
    for (const int numChannels : { 2, 1, 4 })
    {
        SCOPED_TRACE (numChannels);
        ScriptFxFixture f;

        if (numChannels != 2)
            f.routeChannels (numChannels);

        f.setCallback (FX::onInit, "var kept = 0;\nvar view = 0;\nvar inner = 0;\nvar lengths = -1;\nvar prepared = -1;\nvar passed = -1;\n"
                                   "const var knob = Content.addKnob(\"Knob\", 0, 0);");
        f.setCallback (FX::processBlockCallback, "kept = channels[channels.length - 1];\n"
                                                 "view = Buffer.referTo(channels[0], 16);\n"
                                                 "inner = Buffer.referTo(view, 8, 4);\n"
                                                 "channels[0][0] = 0.5;");
        f.setCallback (FX::onControl, "passed = 0;\nlengths = kept.length + view.length + inner.length;\n"
                                      "if (value < 0.3) kept[0] = 7.0;\n"
                                      "else if (value < 0.6) view[0] = 7.0;\n"
                                      "else inner[0] = 7.0;\n"
                                      "passed = 1;");
        f.setCallback (FX::prepareToPlayCallback, "if (kept != 0) prepared = kept.length + view.length + inner.length;");
        ASSERT_TRUE (f.compile().r.wasOk()) << f.fx->getLastError();

        // The rendered buffer outlives its block: a write through a kept
        // buffer would land in it.
        const auto out = f.render (f.ones (numChannels, 512));
        ASSERT_TRUE (f.fx->getLastResult().wasOk()) << f.fx->getLastResult().getErrorMessage();
        ASSERT_FLOAT_EQ (out.getSample (0, 0), 0.5f) << "processBlock ran";
        juce::AudioSampleBuffer before;
        before.makeCopyOf (out);

        for (const float value : { 0.25f, 0.5f, 0.75f })
        {
            SCOPED_TRACE (value);
            f.fx->setAttribute (0, value, dispatch::dontSendNotification);
            EXPECT_EQ ((int) f.global ("lengths"), 0);
            EXPECT_TRUE (sameSamples (out, before)) << "a kept buffer wrote into a block that is over";
            EXPECT_EQ ((int) f.global ("passed"), 0) << "the write stops onControl with an index error";
        }

        f.fx->prepareToPlay (44100.0, 512);
        EXPECT_EQ ((int) f.global ("prepared"), 0);
    }
}

TEST (ScriptMasterEffect, AfterAnErrorTheInputPassesUntilTheNextCompilation)
{
    ScriptFxFixture f;
    f.setCallback (FX::onInit, "var runs = 0;");
    f.setCallback (FX::processBlockCallback, "runs++;\nchannels[0][0] = 0.0;\nchannels[0][100000] = 1.0;");
    ASSERT_TRUE (f.compile().r.wasOk());

    auto first = f.render (f.ones (2, 512));
    EXPECT_FLOAT_EQ (first.getSample (0, 0), 0.0f) << "the script ran up to its error";
    EXPECT_TRUE (f.fx->getLastResult().failed());

    for (int block = 0; block < 3; ++block)
        EXPECT_TRUE (sameSamples (f.render (f.ones (2, 512)), f.ones (2, 512)));

    EXPECT_EQ ((int) f.global ("runs"), 1);

    f.setCallback (FX::processBlockCallback, "runs++;\nchannels[0][0] = 0.0;");
    ASSERT_TRUE (f.compile().r.wasOk());
    EXPECT_TRUE (f.fx->getLastResult().wasOk());
    EXPECT_FLOAT_EQ (f.render (f.ones (2, 512)).getSample (0, 0), 0.0f);
    EXPECT_EQ ((int) f.global ("runs"), 1);
}

TEST (ScriptMasterEffect, PrepareToPlayRunsAgainAfterEachCompilation)
{
    ScriptFxFixture f;
    f.setCallback (FX::onInit, "var prepared = 0;\nvar rate = 0;\nvar size = 0;");
    f.setCallback (FX::prepareToPlayCallback, "prepared++;\nrate = sampleRate;\nsize = blockSize;");
    ASSERT_TRUE (f.compile().r.wasOk());

    EXPECT_EQ ((int) f.global ("prepared"), 1);
    EXPECT_DOUBLE_EQ ((double) f.global ("rate"), 44100.0);
    EXPECT_EQ ((int) f.global ("size"), 512);

    f.fx->prepareToPlay (48000.0, 256);
    EXPECT_EQ ((int) f.global ("prepared"), 2);
    EXPECT_DOUBLE_EQ ((double) f.global ("rate"), 48000.0);

    // A new engine: its globals start again and the callback runs once.
    ASSERT_TRUE (f.compile().r.wasOk());
    EXPECT_EQ ((int) f.global ("prepared"), 1);
    EXPECT_EQ ((int) f.global ("size"), 256);
}

TEST (ScriptMasterEffect, AScriptBuildsTheNetworkTheEffectRendersThrough)
{
    ScriptFxFixture f;
    f.setCallback (FX::onInit, R"(
var dsp = Engine.createDspNetwork("dsp");
var same = Engine.createDspNetwork("dsp") == dsp;
var outer = dsp.createAndAdd("container.chain", "outer", "dsp");
var inner = dsp.create("container.chain", "inner");
inner.setParent(outer, -1);
var made = dsp.createFromJSON({ "FactoryPath": "container.chain", "ID": "tail" }, "dsp");
var byName = dsp["outer"] == outer;
var missing = dsp[-1];
var children = dsp.get("dsp").getChildNodes(true).length;
var undone = dsp.undo();
var gain = dsp.get("dsp").getParameter("Gain");
gain.setRangeFromObject({ "MinValue": 0.0, "MaxValue": 2.0 });
gain.setValueSync(1.5);
var ref = Engine.getDspNetworkReference("ScriptFX", "dsp") == dsp;
var none = Engine.getDspNetworkReference("ScriptFX", "other");
)");
    f.setCallback (FX::processBlockCallback, "channels[0][0] = 7.0;");
    ASSERT_TRUE (f.compile().r.wasOk()) << f.fx->getLastError();

    ASSERT_EQ (f.fx->getNumNetworks(), 1);
    auto* n = f.fx->getActiveNetwork();
    ASSERT_NE (n, nullptr);
    EXPECT_TRUE ((bool) f.global ("same"));
    EXPECT_TRUE ((bool) f.global ("byName"));
    EXPECT_TRUE (f.global ("missing").isObject() && f.global ("missing").getObject() == nullptr);
    EXPECT_EQ ((int) f.global ("children"), 3);
    EXPECT_FALSE ((bool) f.global ("undone"));
    EXPECT_TRUE ((bool) f.global ("ref"));
    EXPECT_TRUE (f.global ("none").isVoid());
    EXPECT_EQ (f.fx->getNumNetworks(), 1) << "a reference creates nothing";
    EXPECT_EQ (n->getCurrentSpecs().numChannels, 2);
    EXPECT_TRUE (n->isInitialised());

    // The network renders, not the script; its root parameter is the
    // module's.
    EXPECT_TRUE (sameSamples (f.render (f.ones (2, 512)), f.ones (2, 512)));
    EXPECT_EQ (f.fx->getNumParameters(), 1);
    EXPECT_EQ (f.fx->getIdentifierForParameterIndex (0).toString(), "Gain");
    EXPECT_EQ (f.fx->getParameterIndexForIdentifier ("Gain"), 0);
    EXPECT_FLOAT_EQ (f.fx->getAttribute (0), 1.5f);
    f.fx->setAttribute (0, 0.25f, dispatch::dontSendNotification);
    EXPECT_FLOAT_EQ (f.fx->getAttribute (0), 0.25f);
    EXPECT_EQ (f.fx->getAttribute (-1), 0.0f);
    EXPECT_EQ (f.fx->getAttribute (1), 0.0f);

    // Its tail flags are the network's.
    EXPECT_TRUE (f.fx->hasTail());
    EXPECT_FALSE (f.fx->isSuspendedOnSilence());

    // Four routed channels prepare every network for four.
    f.routeChannels (4);
    EXPECT_EQ (f.fx->getChannelIndexes(), juce::Array<int> ({ 0, 1, 2, 3 }));
    EXPECT_EQ (n->getCurrentSpecs().numChannels, 4);
    EXPECT_TRUE (sameSamples (f.render (f.ones (4, 512)), f.ones (4, 512)));
}

TEST (ScriptMasterEffect, WithoutANetworkThereIsNoTailAndNoSuspension)
{
    ScriptFxFixture f;
    EXPECT_FALSE (f.fx->hasTail());
    EXPECT_FALSE (f.fx->isSuspendedOnSilence());
    EXPECT_EQ (f.fx->getNumParameters(), 0);
}

TEST (ScriptMasterEffect, UnbypassingResetsTheNetwork)
{
    ScriptFxFixture f;
    auto* log = f.networkWithProbeLog();
    ASSERT_NE (log, nullptr);

    f.render (f.ones (2, 512));
    EXPECT_EQ (log->blocks.size(), 1u);

    const auto resets = log->resets;
    f.fx->setBypassed (true, dispatch::dontSendNotification);
    EXPECT_EQ (log->resets, resets);
    f.fx->setBypassed (false, dispatch::dontSendNotification);
    EXPECT_EQ (log->resets, resets + 1);
}

// The readers of a sound generator's modulation refuse a master effect, each
// with its own text; the one shown (and written to the console) is the
// first reader's, whatever nodes are prepared after it.
TEST (ScriptMasterEffect, TheModulationReadersReportTheirOwnTextsInAMasterEffect)
{
    ScriptFxFixture f;
    f.setCallback (FX::onInit, R"(
var dsp = Engine.createDspNetwork("dsp");
dsp.createAndAdd("core.extra_mod", "extra", "dsp");
dsp.createAndAdd("core.pitch_mod", "pitch", "dsp");
dsp.createAndAdd("math.add", "add", "dsp");
)");
    ASSERT_TRUE (f.compile().r.wasOk()) << f.fx->getLastError();

    auto* n = f.fx->getActiveNetwork();
    ASSERT_NE (n, nullptr);
    auto& errors = n->getErrorList();
    EXPECT_EQ (errors.getNumErrors(), 2);
    EXPECT_EQ (errors.getErrorMessageForNode (n->getNodeForId ("extra")), "extra - the extra_mod node must only be used in a nodalis synthesiser");
    EXPECT_EQ (errors.getErrorMessageForNode (n->getNodeForId ("pitch")),
               "pitch - the pitch_mod node cannot be used in a container"); // the root chain's effect

    const juce::String expected ("extra - the extra_mod node must only be used in a nodalis synthesiser");
    EXPECT_EQ (errors.getErrorMessageForNode (nullptr), expected);
    EXPECT_TRUE (pumpUntil ([&] { return f.mc.getConsoleHandler().getConsoleData().getAllContent().contains (expected); }, 2000))
        << f.mc.getConsoleHandler().getConsoleData().getAllContent();
    EXPECT_FALSE (f.mc.getConsoleHandler().getConsoleData().getAllContent().contains ("(expected: `0`)"));
}

TEST (ScriptMasterEffect, ANodeErrorSilencesTheNetworkAndGoesToTheConsole)
{
    ScriptFxFixture f;
    f.setCallback (FX::onInit, R"(
var dsp = Engine.createDspNetwork("dsp");
var mod = dsp.createAndAdd("container.modchain", "mod", "dsp");
var midi = dsp.createAndAdd("container.midichain", "midi", mod);
)");
    f.setCallback (FX::processBlockCallback, "channels[0][0] = 7.0;");
    ASSERT_TRUE (f.compile().r.wasOk()) << f.fx->getLastError();

    auto* n = f.fx->getActiveNetwork();
    ASSERT_NE (n, nullptr);
    const juce::String expected ("midi - **Samplerate mismatch**:  \n`5512` (expected: `44100`)");
    EXPECT_EQ (n->getErrorList().getErrorMessageForNode (nullptr), expected);
    EXPECT_TRUE (pumpUntil ([&] { return f.mc.getConsoleHandler().getConsoleData().getAllContent().contains (expected); }, 2000))
        << f.mc.getConsoleHandler().getConsoleData().getAllContent();

    // Neither the network nor the script touches the block.
    EXPECT_TRUE (sameSamples (f.render (f.ones (2, 512)), f.ones (2, 512)));
}

TEST (ScriptMasterEffect, NetworksAreOnlyMadeWhereTheModuleRendersThroughThem)
{
    // On a script MIDI processor the Engine answers void and makes nothing.
    ScriptProcessorFixture midi;
    midi.setCallback (JavascriptMidiProcessor::onInit, "var dsp = Engine.createDspNetwork(\"n\");\nvar ran = 1;");
    ASSERT_TRUE (midi.compile().r.wasOk()) << midi.script->getLastError();
    EXPECT_EQ (midi.global ("ran"), 1);
    EXPECT_TRUE (midi.script->getEngine()->getRootObject()->getProperty ("dsp").isVoid());
    EXPECT_EQ (midi.script->getNumNetworks(), 0);
}

TEST (ScriptMasterEffect, TheFadeOutsResetLeavesAnEffectUnbypassedMeanwhile)
{
    ScriptFxFixture f;
    auto* log = f.networkWithProbeLog();
    ASSERT_NE (log, nullptr);

    // The end of a fade-out resets the network at the message thread's next
    // tick while the effect stays bypassed.
    {
        const int numChannels = 2;

        auto resets = log->resets;
        f.fx->setBypassed (true, dispatch::dontSendNotification);
        f.render (f.ones (numChannels, 512 * 16));
        ASSERT_TRUE (f.fx->isSoftBypassed());
        EXPECT_TRUE (pumpUntil ([&] { return log->resets == resets + 1; }, 2000)) << "the fade-out's reset";
        f.fx->setBypassed (false, dispatch::dontSendNotification);
        EXPECT_EQ (log->resets, resets + 2) << "un-bypassing resets";

        // Un-bypassed before the tick: un-bypassing resets it, the pending
        // reset of the fade-out does not hit the rendering network again.
        f.render (f.ones (numChannels, 512 * 16));
        resets = log->resets;
        f.fx->setBypassed (true, dispatch::dontSendNotification);
        f.render (f.ones (numChannels, 512 * 16));
        f.fx->setBypassed (false, dispatch::dontSendNotification);
        EXPECT_EQ (log->resets, resets + 1);
        pumpFor (150);
        EXPECT_EQ (log->resets, resets + 1) << "no reset after the effect renders again";
    }
}

TEST (ScriptMasterEffectThreads, ParametersAreSkippedWhileAnotherThreadChangesTheNetworks)
{
    ScriptFxFixture f;
    f.setCallback (FX::onInit, R"(
var dsp = Engine.createDspNetwork("dsp");
var gain = dsp.get("dsp").getParameter("Gain");
gain.setRangeFromObject({ "MinValue": 0.0, "MaxValue": 2.0 });
gain.setValueSync(1.5);
)");
    ASSERT_TRUE (f.compile().r.wasOk()) << f.fx->getLastError();
    ASSERT_FLOAT_EQ (f.fx->getAttribute (0), 1.5f);

    // Another thread holds the network lock for writing (as a network is
    // changed or deleted): the host's reads and writes from here neither
    // wait nor touch the networks.
    std::promise<void> locked, release;
    auto releaseFuture = release.get_future();
    std::thread writer ([&]
    {
        const SpinReadWriteLock::ScopedWrite sl (f.fx->getNetworkLock());
        locked.set_value();
        releaseFuture.wait_for (std::chrono::seconds (10));
    });

    const auto lockedInTime = locked.get_future().wait_for (std::chrono::seconds (10)) == std::future_status::ready;
    EXPECT_TRUE (lockedInTime) << "the writer thread taking the network lock";

    if (lockedInTime)
    {
        EXPECT_EQ (f.fx->getAttribute (0), 0.0f);
        EXPECT_EQ (f.fx->getNumParameters(), 0);
        EXPECT_EQ (f.fx->getParameterIndexForIdentifier ("Gain"), -1);
        EXPECT_TRUE (f.fx->getIdentifierForParameterIndex (0).isNull());
        f.fx->setAttribute (0, 0.25f, dispatch::dontSendNotification);
    }

    release.set_value();
    writer.join();

    EXPECT_FLOAT_EQ (f.fx->getAttribute (0), 1.5f) << "the write while busy was dropped";
    EXPECT_EQ (f.fx->getNumParameters(), 1);
    f.fx->setAttribute (0, 0.25f, dispatch::dontSendNotification);
    EXPECT_FLOAT_EQ (f.fx->getAttribute (0), 0.25f);
}

} // namespace vantor::test

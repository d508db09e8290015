// The scripted modulators: the envelope whose voices a network renders and
// resets, the time-variant modulator (network or processBlock, its errors,
// the block buffer lent only for the call) and the voice-start modulator
// (onVoiceStart's value per voice, onVoiceStop, pending values), and what
// the three share: identity, callback documents, editor states and state
// trees.

#include "tests/scripting/processors/NetworkVoiceTestSupport.h"
#include "tests/scripting/processors/ScriptProcessorTestSupport.h"

#include "core/tree/chains/ModuleTypeLists.h"
#include "core/tree/modulation/ModulatorChain.h"
#include "scripting/processors/JavascriptModulators.h"
#include "ui/data/VariantBuffer.h"

#include <cmath>
#include <future>
#include <limits>
#include <thread>

namespace vantor::test
{
namespace
{

using Type = VantorEvent::Type;

// Compiles and waits. The result arrives through a callback on the message thread, so the message
// loop is pumped until the optional is filled; an empty optional means not arrived yet, which
// differs from a failed compilation.
JavascriptProcessor::SnippetResult compileModule (JavascriptProcessor& p)
{
    std::optional<JavascriptProcessor::SnippetResult> result;
    p.compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { result.emplace (r); });
    EXPECT_TRUE (pumpUntil ([&] { return result.has_value(); })) << "the compilation's result on the message thread";
    // After a time-out the caller gets a failed result instead of an access to an empty optional.
    return result.value_or (JavascriptProcessor::SnippetResult (juce::Result::fail ("no result"), -1));
}

// The body of a callback (onInit: the whole text).
void setBody (JavascriptProcessor& p, int index, const juce::String& body)
{
    auto* d = p.getCallbackDocument (index);

    // onInit, index 0 in all three module types, is plain text. The other callbacks need a
    // function around the body, built from the document's own name and parameters: for
    // onVoiceStart it reads function onVoiceStart(voiceIndex) with the body in braces.
    if (index == 0)
    {
        d->setTextNow (body);
        return;
    }

    // Only the text changes here; a compilation has to follow before the module runs it.
    d->setTextNow ("function " + d->getCallbackId().toString() + "(" + d->getParameterNames().joinIntoString (", ") + ")\n{\n" + body
                   + "\n}\n");
}

// Reads a script variable under the script lock, which is taken before the engine pointer is
// fetched. Without an engine the result is a void var. An array comes back as a reference to the
// script's own array, not as a copy of its elements.
juce::var globalOf (MainController& mc, JavascriptProcessor& p, const char* name)
{
    const juce::ScopedLock sl (mc.getJavascriptThreadPool().getLock());
    auto* engine = p.getEngine();
    return engine != nullptr ? engine->getRootObject()->getProperty (name) : juce::var();
}

// A sine generator in the root chain with one scripted modulator in its gain
// chain, prepared at 44.1 kHz with blocks of 512.
template <class Module>
struct ModulatorFixture
{
    // The extra arguments go to the module's constructor behind the controller and the id: a voice
    // count and a mode for the envelope and the voice-start modulator, the mode alone for the
    // time-variant one.
    template <class... Args>
    explicit ModulatorFixture (Args... args)
    {
        synth = new SineSynth (&mc, "Sine", 8);
        // The chain takes over the generator, as the gain chain does with the module below; the
        // fixture keeps plain pointers and deletes neither.
        mc.getRootChain()->getHandler()->add (synth, nullptr);
        module = new Module (&mc, "Script", args...);
        synth->getGainChain()->getHandler()->add (module, nullptr);
        // Prepared last, when the module is already in the gain chain, so that the call reaches it
        // too.
        synth->prepareToPlay (44100.0, 512);
    }

    // For scripts that have to compile: a failure is reported here with the module's error and
    // also returned, so the caller can stop. A test that wants a failure calls compileModule
    // directly.
    bool compile()
    {
        const auto r = compileModule (*module);
        EXPECT_TRUE (r.r.wasOk()) << module->getLastError();
        return r.r.wasOk();
    }

    juce::var global (const char* name) { return globalOf (mc, *module, name); }

    ScriptTestController mc;
    SineSynth* synth = nullptr;
    Module* module = nullptr;
};

// A network "dsp" built by onInit with the extra lines, a probe that fills
// its blocks with fill.
template <class Module>
nodalis::DspNetwork* buildProbeNetwork (ModulatorFixture<Module>& f, juce::var fill, const juce::String& extra = {})
{
    // The network is created first, so the extra lines may already use dsp.
    setBody (*f.module, 0, "const var dsp = Engine.createDspNetwork(\"dsp\");\n" + extra);

    // Null tells the caller that there is no network; the tests assert on it before they go on.
    if (! f.compile())
        return nullptr;

    auto* n = f.module->getActiveNetwork();

    if (n != nullptr)
    {
        // The probe can only be added once the compilation has created the network. It has
        // therefore missed every earlier prepare, and the module is prepared again on the next
        // line.
        addVoiceProbe (*n, fill);
        f.module->prepareToPlay (44100.0, 512);
    }

    // The step log is shared, so whatever building and preparing left in it is dropped before the
    // test begins.
    voiceSteps().clear();
    return n;
}

// A block of 512 at the control rate, an eighth of the audio rate: 512 / 8 = 64 values.
constexpr int numValues = 64;

struct Values
{
    // Only scratch is filled here; destination has no values until one of the render helpers sets
    // it. A test picks a fill that differs from the expected result, so that values nobody wrote
    // are noticed.
    Values (float fill = 0.0f) { std::fill (std::begin (scratch), std::end (scratch), fill); }

    float scratch[numValues];
    float destination[numValues];
};

// One rendered block of a time-variant modulator: the raw values it left in
// scratch (prefilled with fill).
void renderInto (JavascriptTimeVariantModulator& m, Values& v, int start = 0, int n = numValues)
{
    // Reset to 1 for each call, so nothing from an earlier render is left in it. scratch is
    // deliberately not touched, as tests look at what stays there.
    std::fill (std::begin (v.destination), std::end (v.destination), 1.0f);
    // The arrays are passed from their beginning and start is the offset within them: a call with
    // start 10 and n 20 changes the values 10 to 29.
    m.render (v.destination, v.scratch, start, n);
}

// The same for one voice of the envelope, whose render also needs the voice index.
void renderVoiceInto (JavascriptEnvelopeModulator& m, int voice, Values& v, int start = 0, int n = numValues)
{
    std::fill (std::begin (v.destination), std::end (v.destination), 1.0f);
    m.render (voice, v.destination, v.scratch, start, n);
}

bool allEqual (const float* values, int n, float expected)
{
    for (int i = 0; i < n; ++i)
        if (std::abs (values[i] - expected) > 1.0e-6f)
            return false;

    return true;
}

// Used as a probe fill, to let a network produce a value that is not a number.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

using Env = JavascriptEnvelopeModulator;
using TimeVariant = JavascriptTimeVariantModulator;
using VoiceStart = JavascriptVoiceStartModulator;

} // namespace

//==============================================================================
// Identity, documents, editor states and state trees of the three.
TEST (ScriptModulators, IdentityDocumentsAndStatesOfTheThreeTypes)
{
    // Declared before the rows, so the controller outlives the modules that hold its address.
    ScriptTestController mc;

    struct Row
    {
        // These modules are in no chain, so the row owns its module.
        std::unique_ptr<Processor> module;
        const char* type;
        const char* name;
        const char* description;
        // Each pair is a callback's name and its parameter names joined by spaces; the position in
        // the vector is the callback's index.
        std::vector<std::pair<const char*, const char*>> documents;
        std::vector<const char*> editorStates;
    };

    Row rows[] = {
        { std::make_unique<Env> (&mc, "E", 4, Modulation::GainMode), "ScriptEnvelopeModulator", "Script Envelope Modulator",
          "Creates a scriptable polyphonic modulation signal.",
          { { "onInit", "" }, { "onControl", "number value" } },
          { "contentShown", "onInitOpen", "onControlOpen", "externalPopupShown" } },
        { std::make_unique<TimeVariant> (&mc, "T", Modulation::GainMode), "ScriptTimeVariantModulator", "Script Time Variant Modulator",
          "Creates a scriptable monophonic modulation signal.",
          { { "onInit", "" },
            { "prepareToPlay", "sampleRate samplesPerBlock" },
            { "processBlock", "buffer" },
            { "onNoteOn", "" },
            { "onNoteOff", "" },
            { "onController", "" },
            { "onControl", "number value" } },
          { "contentShown", "onInitOpen", "prepareToPlayOpen", "processBlockOpen", "onNoteOnOpen", "onNoteOffOpen", "onControllerOpen",
            "onControlOpen", "externalPopupShown" } },
        { std::make_unique<VoiceStart> (&mc, "V", 4, Modulation::GainMode), "ScriptVoiceStartModulator", "Script Voice Start Modulator",
          "Creates a scriptable modulation value at the start of the voice.",
          { { "onInit", "" }, { "onVoiceStart", "voiceIndex" }, { "onVoiceStop", "voiceIndex" }, { "onController", "" }, { "onControl", "number value" } },
          { "contentShown", "onInitOpen", "onVoiceStartOpen", "onVoiceStopOpen", "onControllerOpen", "onControlOpen", "externalPopupShown" } },
    };

    for (auto& row : rows)
    {
        auto* p = row.module.get();
        // The documents are reached through JavascriptProcessor, while names, texts and editor
        // states come from Processor.
        auto* script = dynamic_cast<JavascriptProcessor*> (p);
        ASSERT_NE (script, nullptr);

        EXPECT_EQ (p->getType().toString(), row.type);
        EXPECT_EQ (p->getName(), row.name);
        EXPECT_EQ (p->getDescription(), row.description);
        EXPECT_EQ (p->getNumChildProcessors(), 0);
        EXPECT_EQ (p->createEditor(), nullptr);
        EXPECT_FALSE (p->getSymbol().isEmpty()) << row.type;

        // An assert, because the loop below uses the same index for the documents and for the row.
        ASSERT_EQ (script->getNumCallbackDocuments(), (int) row.documents.size()) << row.type;

        for (int i = 0; i < (int) row.documents.size(); ++i)
        {
            EXPECT_EQ (script->getCallbackDocument (i)->getCallbackId().toString(), row.documents[(size_t) i].first) << row.type;
            EXPECT_EQ (script->getCallbackDocument (i)->getParameterNames().joinIntoString (" "), row.documents[(size_t) i].second)
                << row.type << " " << i;
        }

        // The first index past the end gives null.
        EXPECT_EQ (script->getCallbackDocument ((int) row.documents.size()), nullptr);

        // The module's editor states follow the modulator's own, in order.
        const auto first = p->getNumEditorStates() - (int) row.editorStates.size();
        ASSERT_GE (first, 0);

        for (int k = 0; k < (int) row.editorStates.size(); ++k)
            EXPECT_EQ (p->getEditorStateForIndex (first + k).toString(), row.editorStates[(size_t) k]) << row.type;

        // The module type lists create each.
        ModuleCreationArgs args;
        args.controller = &mc;
        args.id = "Made";
        args.numVoices = 4;
        const auto* info = ModuleTypeLists::findType (p->getType().toString());
        ASSERT_NE (info, nullptr) << row.type;
        // create is a pointer in the type's entry that can be null, so it is checked before it is
        // called.
        ASSERT_NE (info->create, nullptr) << row.type;
        std::unique_ptr<Processor> made (info->create (args));
        ASSERT_NE (made, nullptr);
        EXPECT_EQ (made->getType(), p->getType());
    }
}

TEST (ScriptModulators, ExportAndRestoreRecompileToTheSameValues)
{
    // A time-variant modulator whose processBlock writes a knob's value.
    // (Pan mode: the chain leaves the raw values in the scratch.)
    ModulatorFixture<TimeVariant> f (Modulation::PanMode);
    // The script sets the knob to 0.375, while the test later sets it to 0.625. Two different
    // values show which of them a render or a restore really uses.
    setBody (*f.module, TimeVariant::onInit, "const var knob = Content.addKnob(\"Level\", 0, 0);\nknob.setValue(0.375);\n");
    setBody (*f.module, TimeVariant::processBlockCallback, "for (var i = 0; i < buffer.length; i++) buffer[i] = knob.getValue();");
    ASSERT_TRUE (f.compile());
    f.module->setIntensity (0.5f);
    // Without a network attribute 0 is the first component of the content, here the knob.
    f.module->setAttribute (0, 0.625f, dispatch::dontSendNotification);

    Values a;
    renderInto (*f.module, a);
    EXPECT_TRUE (allEqual (a.scratch, numValues, 0.625f));

    const auto tree = f.module->exportAsValueTree();
    EXPECT_FLOAT_EQ ((float) tree["Intensity"], 0.5f);
    EXPECT_TRUE (tree.hasProperty ("Bipolar"));
    EXPECT_TRUE (tree.getChildWithName ("Content").isValid());
    EXPECT_TRUE (tree.getProperty ("Script").toString().contains ("knob.getValue()"));

    // Added to the same gain chain, which takes the copy over as it did the first module.
    auto* copy = new TimeVariant (&f.mc, "Copy", Modulation::PanMode);
    f.synth->getGainChain()->getHandler()->add (copy, nullptr);
    // Restored before the compilation, since the script that creates the knob comes out of the
    // tree.
    copy->restoreFromValueTree (tree);
    ASSERT_TRUE (compileModule (*copy).r.wasOk()) << copy->getLastError();
    // The copy joined the chain after the generator was prepared, so it needs a prepare of its own
    // before it renders.
    copy->prepareToPlay (44100.0, 512);

    EXPECT_FLOAT_EQ (copy->getIntensity(), 0.5f);
    // onInit ran again in the copy and set 0.375, yet the value is 0.625: the restored value wins
    // over the one the script sets.
    EXPECT_FLOAT_EQ (copy->getAttribute (0), 0.625f);
    Values b;
    renderInto (*copy, b);
    EXPECT_TRUE (allEqual (b.scratch, numValues, 0.625f));
}

TEST (ScriptModulators, DamagedOrScriptlessTreesRestoreWhatTheyCan)
{
    ModulatorFixture<VoiceStart> f (8, Modulation::GainMode);
    setBody (*f.module, VoiceStart::onInit, "const var knob = Content.addKnob(\"Level\", 0, 0);\nknob.setValue(0.5);\n");
    setBody (*f.module, VoiceStart::onVoiceStart, "return knob.getValue();");
    ASSERT_TRUE (f.compile());
    // The intact tree. Each case below damages its own deep copy, so the cases do not influence
    // each other.
    auto tree = f.module->exportAsValueTree();

    // Without "Script": an empty module.
    {
        auto stripped = tree.createCopy();
        stripped.removeProperty ("Script", nullptr);
        VoiceStart empty (&f.mc, "Empty", 8, Modulation::GainMode);
        empty.restoreFromValueTree (stripped);
        // Without the text no code is left from the exported module: the callback is there, but
        // inactive.
        EXPECT_FALSE (empty.getCallbackDocument (VoiceStart::onVoiceStart)->isActive());
    }

    // A damaged "Content" child: the script with the content's defaults.
    {
        auto damaged = tree.createCopy();
        auto content = damaged.getChildWithName ("Content");
        ASSERT_TRUE (content.isValid());

        // A ValueTree is a handle to shared data, so setting the property on the loop's copy
        // changes the damaged tree itself.
        for (auto child : content)
            child.setProperty ("value", "not a number", nullptr);

        // A child that matches no component must not keep the others from being restored.
        content.appendChild (juce::ValueTree ("Garbage"), nullptr);

        auto* restored = new VoiceStart (&f.mc, "Restored", 8, Modulation::GainMode);
        f.synth->getGainChain()->getHandler()->add (restored, nullptr);
        restored->restoreFromValueTree (damaged);
        ASSERT_TRUE (compileModule (*restored).r.wasOk()) << restored->getLastError();
        EXPECT_TRUE (restored->getCallbackDocument (VoiceStart::onVoiceStart)->isActive());
        // The text in place of the number must not turn into a value that is infinite or not a
        // number. Which finite value results is left open here.
        EXPECT_TRUE (std::isfinite (restored->getAttribute (0)));
    }
}

//==============================================================================
// The time-variant modulator.
TEST (ScriptTimeVariantModulator, ProcessBlockWritesTheValuesUnclippedAndNeverANonNumber)
{
    // 2.0 and -1.0 lie outside 0 to 1 and have to come through as they are. The divisions by zero
    // and the root of -1 give no finite number and end as 0.
    const std::pair<const char*, float> cases[] = {
        { "2.0", 2.0f }, { "0.5", 0.5f }, { "-1.0", -1.0f }, { "0.0 / 0.0", 0.0f }, { "1.0 / 0.0", 0.0f }, { "Math.sqrt(-1)", 0.0f },
    };

    for (const auto& [expression, expected] : cases)
    {
        // A new module for each expression, so no error or value of one case reaches the next.
        ModulatorFixture<TimeVariant> f (Modulation::GainMode);
        setBody (*f.module, TimeVariant::processBlockCallback,
                 juce::String ("for (var i = 0; i < buffer.length; i++) buffer[i] = ") + expression + ";");
        ASSERT_TRUE (f.compile());

        // 0.25 is none of the expected results, so a block that processBlock left alone would
        // fail.
        Values v (0.25f);
        renderInto (*f.module, v);
        EXPECT_TRUE (allEqual (v.scratch, numValues, expected)) << expression << " gave " << v.scratch[0];
    }
}

TEST (ScriptTimeVariantModulator, EachProcessBlockCallSeesOnlyItsPartOfTheValues)
{
    ModulatorFixture<TimeVariant> f (Modulation::GainMode);
    setBody (*f.module, TimeVariant::onInit, "var calls = 0;\nvar lengths = [];\n");
    // Each call writes its own number into its part, so the values show afterwards which call
    // wrote them.
    setBody (*f.module, TimeVariant::processBlockCallback,
             "calls++;\nlengths.push(buffer.length);\nfor (var i = 0; i < buffer.length; i++) buffer[i] = calls;");
    ASSERT_TRUE (f.compile());

    // A block split by two events: three calls.
    Values v (-5.0f);
    // The three parts, 10 + 20 + 34, make up the 64 values of the block without a gap.
    renderInto (*f.module, v, 0, 10);
    renderInto (*f.module, v, 10, 20);
    renderInto (*f.module, v, 30, 34);

    EXPECT_EQ ((int) f.global ("calls"), 3);
    // The pointer outlives the temporary var because the script's variable still holds the same
    // array. A new compilation would end that.
    auto* lengths = f.global ("lengths").getArray();
    ASSERT_NE (lengths, nullptr);
    EXPECT_EQ (*lengths, juce::Array<juce::var> ({ 10, 20, 34 }));
    // Values 0 to 9 hold 1, 10 to 29 hold 2 and 30 to 63 hold 3: no call wrote into the part of
    // another.
    EXPECT_TRUE (allEqual (v.scratch, 10, 1.0f));
    EXPECT_TRUE (allEqual (v.scratch + 10, 20, 2.0f));
    EXPECT_TRUE (allEqual (v.scratch + 30, 34, 3.0f));
}

TEST (ScriptTimeVariantModulator, ErrorsFreezeTheValuesUntilAnErrorFreeCallback)
{
    ModulatorFixture<TimeVariant> f (Modulation::GainMode);
    setBody (*f.module, TimeVariant::onInit, "var level = 0.75;\n");
    // The body fills the block first and then, while level is above 0.7, writes to index 100000,
    // far beyond the 64 values. With 0.75 each run fails after its values are written; with 0.25
    // it succeeds.
    setBody (*f.module, TimeVariant::processBlockCallback,
             "for (var i = 0; i < buffer.length; i++) buffer[i] = level;\nif (level > 0.7) buffer[100000] = 1.0;");
    setBody (*f.module, TimeVariant::onNoteOn, "level = 0.25;");
    ASSERT_TRUE (f.compile());

    // The failing run writes, then stops: later blocks leave the values.
    Values v (0.0f);
    renderInto (*f.module, v);
    // What was written before the error stays in the block.
    EXPECT_TRUE (allEqual (v.scratch, numValues, 0.75f));
    EXPECT_TRUE (f.module->getLastResult().failed());

    // A fresh fill: if processBlock still ran, the values would be 0.75 again and not 0.125.
    Values frozen (0.125f);
    renderInto (*f.module, frozen);
    EXPECT_TRUE (allEqual (frozen.scratch, numValues, 0.125f)) << "processBlock does not run while the error stands";

    // A callback without code (onNoteOff) leaves the error; an error-free
    // onNoteOn clears it.
    f.module->handleVantorEvent (noteOffAt (60, 1, 0));
    renderInto (*f.module, frozen);
    EXPECT_TRUE (allEqual (frozen.scratch, numValues, 0.125f));

    // This does two things: its success clears the error, and level drops to 0.25, so the next
    // processBlock no longer reaches the failing write.
    f.module->handleVantorEvent (noteOnAt (60, 2, 0));
    EXPECT_TRUE (f.module->getLastResult().wasOk());
    renderInto (*f.module, frozen);
    EXPECT_TRUE (allEqual (frozen.scratch, numValues, 0.25f));

    // A failed compilation keeps what the last good run wrote.
    setBody (*f.module, TimeVariant::onInit, "var level = 0.5;\nthis is no script");
    // Called directly, as the fixture's compile reports a failure as an error of the test.
    EXPECT_TRUE (compileModule (*f.module).r.failed());
    renderInto (*f.module, frozen);
    // The values were not filled again, so 0.25 is still that of the previous render. A 0.5 would
    // mean that the broken script had set level.
    EXPECT_TRUE (allEqual (frozen.scratch, numValues, 0.25f));
}

TEST (ScriptTimeVariantModulator, AKeptBufferRefersToNothingOutsideProcessBlock)
{
    ModulatorFixture<TimeVariant> f (Modulation::GainMode);
    // The lengths start at -1, which no buffer has, so a 0 later on proves that the callback ran
    // and found the buffer empty.
    setBody (*f.module, TimeVariant::onInit,
             "var stored = 0;\nvar storedLength = -1;\nvar controlLength = -1;\nconst var knob = Content.addKnob(\"Knob\", 0, 0);\n");
    // stored keeps the buffer object itself beyond the call, not a copy of its samples.
    setBody (*f.module, TimeVariant::processBlockCallback,
             "stored = buffer;\nfor (var i = 0; i < buffer.length; i++) buffer[i] = 0.5;");
    setBody (*f.module, TimeVariant::onController, "storedLength = stored.length;");
    setBody (*f.module, TimeVariant::onNoteOn, "stored[0] = 1.0;");
    setBody (*f.module, TimeVariant::onControl, "controlLength = stored.length;\nstored[0] = 1.0;");
    ASSERT_TRUE (f.compile());

    Values v;
    renderInto (*f.module, v);
    ASSERT_TRUE (allEqual (v.scratch, numValues, 0.5f));

    f.module->handleVantorEvent (eventOf (Type::Controller, 1, 64, 1, 0));
    EXPECT_TRUE (f.module->getLastResult().wasOk()) << f.module->getLastResult().getErrorMessage();
    // The object is still there, but its length is 0 and no longer 64.
    EXPECT_EQ ((int) f.global ("storedLength"), 0);

    // A write finds no sample to change: the buffer reports the index as a
    // script error and no value moves.
    f.module->handleVantorEvent (noteOnAt (60, 1, 0));
    EXPECT_TRUE (f.module->getLastResult().getErrorMessage().contains ("index")) << f.module->getLastResult().getErrorMessage();
    // v.scratch is the memory the buffer referred to during the render, so a write through a stale
    // reference would show here as 1.0.
    EXPECT_TRUE (allEqual (v.scratch, numValues, 0.5f)) << "a kept buffer writes no modulation value";

    // Nor does onControl, on the thread that changes a component.
    f.module->setAttribute (0, 0.25f, dispatch::dontSendNotification);
    EXPECT_EQ ((int) f.global ("controlLength"), 0);
    EXPECT_TRUE (allEqual (v.scratch, numValues, 0.5f)) << "a kept buffer written from onControl writes no modulation value";

    // A prepare does not point it at the values either.
    f.module->prepareToPlay (44100.0, 512);
    // The module's own buffer is asked here, not the script's variable: preparing may change
    // sizes, but the values are lent only by a render.
    EXPECT_EQ (VariantBuffer::getBuffer (f.module->getBufferValue())->getNumSamples(), 0);
}

// A view of the buffer made with Buffer.referTo ends with the call as the
// buffer does: kept in a variable it shows no samples afterwards and writes
// none into the chain's values.
TEST (ScriptTimeVariantModulator, AViewOfTheBufferEndsWithTheCall)
{
    ModulatorFixture<TimeVariant> f (Modulation::GainMode);
    setBody (*f.module, TimeVariant::onInit, "var view = 0;\nvar viewLength = -1;\nvar half = 0;\n");
    // half is a view made from a view, so the end of the call has to reach both levels and not
    // only the view taken from the buffer itself.
    setBody (*f.module, TimeVariant::processBlockCallback,
             "view = Buffer.referTo(buffer);\nhalf = Buffer.referTo(view, 32);\n"
             "for (var i = 0; i < buffer.length; i++) buffer[i] = 0.5;");
    // A length is never negative, so the sum is 0 only if both views are empty.
    setBody (*f.module, TimeVariant::onController, "viewLength = view.length + half.length;");
    setBody (*f.module, TimeVariant::onNoteOn, "view[0] = 1.0;");
    setBody (*f.module, TimeVariant::onNoteOff, "half[0] = 1.0;");
    ASSERT_TRUE (f.compile());

    Values v;
    renderInto (*f.module, v);
    ASSERT_TRUE (allEqual (v.scratch, numValues, 0.5f));

    f.module->handleVantorEvent (eventOf (Type::Controller, 1, 64, 1, 0));
    EXPECT_EQ ((int) f.global ("viewLength"), 0);

    f.module->handleVantorEvent (noteOnAt (60, 1, 0));
    EXPECT_TRUE (f.module->getLastResult().getErrorMessage().contains ("index")) << f.module->getLastResult().getErrorMessage();
    // The first view was tried by the note-on and has left an error behind. The note-off still
    // runs and tries the second view, so the message checked next comes from half.
    f.module->handleVantorEvent (noteOffAt (60, 1, 0));
    EXPECT_TRUE (f.module->getLastResult().getErrorMessage().contains ("index")) << f.module->getLastResult().getErrorMessage();
    EXPECT_TRUE (allEqual (v.scratch, numValues, 0.5f)) << "a kept view writes no modulation value";
}

TEST (ScriptTimeVariantModulator, ANetworkRendersClippedValuesAndProcessBlockNeverRuns)
{
    // With a network the range is 0 to 1: 2 becomes 1, -1 becomes 0, and a value that is not a
    // number becomes 0. processBlock, by contrast, may write 2 or -1 unchanged.
    const std::pair<float, float> cases[] = { { 2.0f, 1.0f }, { -1.0f, 0.0f }, { 0.5f, 0.5f }, { nan, 0.0f } };

    for (const auto& [fill, expected] : cases)
    {
        ModulatorFixture<TimeVariant> f (Modulation::GainMode);
        setBody (*f.module, TimeVariant::prepareToPlayCallback, "rate = sampleRate;\nblock = samplesPerBlock;");
        // 0.3 is none of the expected values, so a run of processBlock would show in the block as
        // well as in calls.
        setBody (*f.module, TimeVariant::processBlockCallback, "calls++;\nfor (var i = 0; i < buffer.length; i++) buffer[i] = 0.3;");
        // The three variables are declared in onInit because the callbacks assign to them.
        auto* n = buildProbeNetwork (f, fill, "var calls = 0;\nvar rate = 0;\nvar block = 0;\n");
        ASSERT_NE (n, nullptr);

        // Again a fill that no case expects, so values the network did not write are noticed.
        Values v (0.7f);
        renderInto (*f.module, v);
        EXPECT_TRUE (allEqual (v.scratch, numValues, expected)) << fill << " gave " << v.scratch[0];
        EXPECT_EQ ((int) f.global ("calls"), 0);

        // The script's prepareToPlay gets the audio rate; the network the
        // control rate, an eighth of the block and one channel.
        EXPECT_EQ ((double) f.global ("rate"), 44100.0);
        EXPECT_EQ ((int) f.global ("block"), 512);
        // 44100 / 8 = 5512.5, and 512 / 8 = 64 for the block size.
        EXPECT_DOUBLE_EQ (n->getCurrentSpecs().sampleRate, 5512.5);
        EXPECT_EQ (n->getCurrentSpecs().blockSize, 64);
        EXPECT_EQ (n->getCurrentSpecs().numChannels, 1);
    }
}

TEST (ScriptTimeVariantModulator, AttributesAreTheNetworksRootParameters)
{
    ModulatorFixture<TimeVariant> f (Modulation::GainMode);
    // The script asks the root node for A, B and C by name, and the module then has three
    // parameters: a name not there yet is added, and the indexes follow the order of the calls.
    setBody (*f.module, TimeVariant::onInit, R"(const var dsp = Engine.createDspNetwork("dsp");
var root = dsp.get("dsp");
root.getParameter("A").setValueSync(0.25);
root.getParameter("B").setValueSync(0.5);
root.getParameter("C").setValueSync(0.75);
)");
    ASSERT_TRUE (f.compile());
    ASSERT_EQ (f.module->getNumParameters(), 3);
    EXPECT_EQ (f.module->getNumAttributes(), 3);
    EXPECT_EQ (f.module->getIdentifierForParameterIndex (1).toString(), "B");
    EXPECT_EQ (f.module->getParameterIndexForIdentifier ("C"), 2);
    EXPECT_FLOAT_EQ (f.module->getAttribute (2), 0.75f);

    // Index 3 is outside the three: nothing changes.
    f.module->setAttribute (3, 1.0f, dispatch::dontSendNotification);

    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ (f.module->getAttribute (i), 0.25f * (float) (i + 1));

    // Reading outside the range gives 0.
    EXPECT_EQ (f.module->getAttribute (3), 0.0f);
}

//==============================================================================
// The voice-start modulator.
TEST (ScriptVoiceStartModulator, TheVoiceGetsWhatOnVoiceStartReturns)
{
    // Numbers pass unclipped, so 3 stays 3. Text, undefined, a result that is not finite and a
    // call that fails while running all give the voice 0.
    const std::pair<const char*, float> cases[] = {
        { "0.25", 0.25f }, { "3", 3.0f }, { "\"abc\"", 0.0f }, { "undefined", 0.0f }, { "0.0 / 0.0", 0.0f }, { "Math.sqrt(-1)", 0.0f },
        { "1.0 / 0.0", 0.0f }, { "undefinedFunction()", 0.0f },
    };

    for (const auto& [expression, expected] : cases)
    {
        ModulatorFixture<VoiceStart> f (8, Modulation::GainMode);
        setBody (*f.module, VoiceStart::onVoiceStart, juce::String ("return ") + expression + ";");
        ASSERT_TRUE (f.compile());

        // The note-on goes first, as it does when a generator starts a voice, but the value is
        // only worked out by startVoice.
        f.module->handleVantorEvent (noteOnAt (60, 1, 0));
        EXPECT_FLOAT_EQ (f.module->startVoice (2), expected) << expression;
        // The value is also kept for each voice, so it can be read again after the start.
        EXPECT_FLOAT_EQ (f.module->getVoiceStartValue (2), expected) << expression;
    }
}

TEST (ScriptVoiceStartModulator, VoicesCallItWithTheirIndexesAfterTheirScriptValuesAreReset)
{
    ModulatorFixture<VoiceStart> f (8, Modulation::GainMode);
    setBody (*f.module, VoiceStart::onInit, "var started = [];\nvar stopped = [];\nvar gains = [];\n");
    setBody (*f.module, VoiceStart::onVoiceStart, "started.push(voiceIndex);\nreturn 0.5;");
    setBody (*f.module, VoiceStart::onVoiceStop, "stopped.push(voiceIndex);");
    ASSERT_TRUE (f.compile());
    f.synth->addHoldEnvelope();
    // Prepared again, because the envelope was added after the fixture's own prepare.
    f.synth->prepareToPlay (44100.0, 512);
    startEngine (f.mc);

    for (int v = 0; v < 2; ++v)
    {
        // Neither value is the neutral 1.0, so the checks below can tell that the start of the
        // voice reset them.
        f.synth->voice (v)->setScriptGainValue (0.125f);
        f.synth->voice (v)->setScriptPitchValue (2.0f);
    }

    // Two voices started in one block.
    renderBlock (*f.synth, 512, { noteOnAt (60, 1, 0), noteOnAt (64, 2, 64) });
    auto* started = f.global ("started").getArray();
    ASSERT_NE (started, nullptr);
    EXPECT_EQ (*started, juce::Array<juce::var> ({ 0, 1 }));

    for (int v = 0; v < 2; ++v)
    {
        EXPECT_FLOAT_EQ (f.synth->voice (v)->getScriptGainValue(), 1.0f);
        EXPECT_FLOAT_EQ (f.synth->voice (v)->getScriptPitchValue(), 1.0f);
        EXPECT_FLOAT_EQ (f.module->getVoiceStartValue (v), 0.5f);
    }

    // Every note-off runs onVoiceStop with 0; a note-on alone runs nothing.
    renderBlock (*f.synth, 512, { noteOffAt (64, 2, 0) });
    f.module->handleVantorEvent (noteOffAt (60, 1, 0));
    f.module->handleVantorEvent (noteOnAt (70, 3, 0));
    // One 0 comes from the rendered note-off and one from the note-off handed over directly.
    EXPECT_EQ (*f.global ("stopped").getArray(), juce::Array<juce::var> ({ 0, 0 }));
    // Still the two starts from the render: the direct note-on started no voice, so onVoiceStart
    // did not run again.
    EXPECT_EQ (f.global ("started").getArray()->size(), 2);
}

TEST (ScriptVoiceStartModulator, WithoutCodeVoicesGetThePendingValue)
{
    ModulatorFixture<VoiceStart> f (8, Modulation::GainMode);
    ASSERT_TRUE (f.compile());

    // The pending value is 1.0 until something changes it, which leaves a gain as it is.
    EXPECT_FLOAT_EQ (f.module->startVoice (0), 1.0f);

    // The reset takes effect after the next start: voice 1 still gets 1.0, the pending value then
    // becomes -1.0, and voice 2 gets that.
    f.module->enablePendingValueReset();
    EXPECT_FLOAT_EQ (f.module->startVoice (1), 1.0f);
    EXPECT_FLOAT_EQ (f.module->getPendingValue(), -1.0f);
    EXPECT_FLOAT_EQ (f.module->startVoice (2), -1.0f);

    // Stopping writes the pending value into the voice's slot as well: voice 0 started with 1.0
    // and reads -1.0 now.
    f.module->stopVoice (0);
    EXPECT_FLOAT_EQ (f.module->getVoiceStartValue (0), -1.0f);
}

//==============================================================================
// The envelope.
TEST (ScriptEnvelopeModulator, VoicesPlayUntilTheNetworkResetsThem)
{
    ModulatorFixture<Env> f (8, Modulation::GainMode);
    auto* n = buildProbeNetwork (f, 1.0f);
    ASSERT_NE (n, nullptr);

    // The module is its networks' voice resetter.
    EXPECT_EQ (n->getRootVoiceHandler()->voiceResetter.get(), static_cast<ostrin::Types::VoiceResetter*> (f.module));

    // Indexes with gaps, so a list that only counted voices could not pass the checks for single
    // ones below.
    for (int v : { 1, 3, 5 })
        EXPECT_EQ (f.module->startVoice (v), 0.0f);

    // The module knows its playing voices in two ways, the list and the count. Every path that
    // ends a voice has to keep them in step.
    EXPECT_EQ (f.module->getActiveVoiceList().getNumActiveVoices(), 3);
    EXPECT_EQ (f.module->countActiveVoices(), 3);

    // A note-off alone ends nothing.
    f.module->handleVantorEvent (noteOffAt (60, 1, 0));
    // Like the note-off, stopVoice only begins the release; the end has to come from the network's
    // reset.
    f.module->stopVoice (1);
    EXPECT_TRUE (f.module->isPlaying (1));

    // A reset of one voice from the network ends it; the others play.
    n->getRootVoiceHandler()->voiceResetter->handleVoiceReset (false, 3);
    EXPECT_FALSE (f.module->isPlaying (3));
    EXPECT_FALSE (f.module->getActiveVoiceList().contains (3));
    EXPECT_EQ (f.module->countActiveVoices(), 2);

    // The chain's reset of a voice, then every voice at once.
    f.module->reset (5);
    EXPECT_FALSE (f.module->isPlaying (5));
    EXPECT_FALSE (f.module->getActiveVoiceList().contains (5));
    // Voice 1 is the only one left at this point. A second one is started so that the reset of all
    // voices has more than one to end.
    f.module->startVoice (2);
    // With true every voice ends, so the index is -1 and names none.
    f.module->handleVoiceReset (true, -1);
    EXPECT_EQ (f.module->countActiveVoices(), 0);
    EXPECT_EQ (f.module->getActiveVoiceList().getNumActiveVoices(), 0);
}

TEST (ScriptEnvelopeModulator, AStartingVoiceHandsTheNetworkTheLastNoteOn)
{
    ModulatorFixture<Env> f (8, Modulation::GainMode);
    auto* n = buildProbeNetwork (f, 1.0f);
    ASSERT_NE (n, nullptr);

    f.module->handleVantorEvent (noteOnAt (62, 7, 0));
    // The controller event comes after the note-on and must not replace it: what counts is the
    // last note-on, not the last event.
    f.module->handleVantorEvent (eventOf (Type::Controller, 1, 100, 1, 0));
    // Cleared here so that the log holds only what startVoice causes.
    voiceSteps().clear();
    f.module->startVoice (4);

    std::vector<VoiceStep> events;

    // Only the steps of kind e carry an event; the other steps of the start are left out.
    for (const auto& s : voiceSteps())
        if (s.kind == 'e')
            events.push_back (s);

    // Exactly one event: neither the controller nor the note a second time.
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].event.getType(), Type::NoteOn);
    EXPECT_EQ (events[0].event.getNoteNumber(), 62);
    // The event is handed over while voice 4 is current, so the network's nodes set up the state
    // of the voice that starts.
    EXPECT_EQ (events[0].voice, 4);
}

TEST (ScriptEnvelopeModulator, NetworkValuesAreUnclippedAndNeverANonNumber)
{
    // 1.5 stays as it is, unlike in the time-variant modulator, where the network's values are
    // limited to 1. A value that is not a number becomes 0 here too.
    const std::pair<float, float> cases[] = { { 1.5f, 1.5f }, { 0.25f, 0.25f }, { nan, 0.0f } };

    for (const auto& [fill, expected] : cases)
    {
        ModulatorFixture<Env> f (8, Modulation::GainMode);
        ASSERT_NE (buildProbeNetwork (f, fill), nullptr);
        f.module->startVoice (0);

        Values v (0.7f);
        renderVoiceInto (*f.module, 0, v);
        EXPECT_TRUE (allEqual (v.scratch, numValues, expected)) << fill << " gave " << v.scratch[0];
    }
}

TEST (ScriptEnvelopeModulator, WithoutANetworkValuesStayAndAttributesReachTheContent)
{
    ModulatorFixture<Env> f (8, Modulation::GainMode);
    setBody (*f.module, Env::onInit, "const var knob = Content.addKnob(\"Knob\", 0, 0);\n");
    ASSERT_TRUE (f.compile());

    f.module->startVoice (0);
    f.module->handleVantorEvent (noteOffAt (60, 1, 0));
    // With no network there is nothing to end the voice, and the note-off does not do it either.
    EXPECT_TRUE (f.module->isPlaying (0));

    Values v (0.375f);
    renderVoiceInto (*f.module, 0, v);
    // Without a network the render leaves the block as it got it.
    EXPECT_TRUE (allEqual (v.scratch, numValues, 0.375f));

    // Two attributes of the envelope's own, Monophonic and Retrigger, and then the knob, which is
    // why the content starts at index 2.
    EXPECT_EQ (f.module->getNumAttributes(), 3);
    EXPECT_EQ (f.module->getIdentifierForParameterIndex (2).toString(), "Knob");
    EXPECT_EQ (f.module->getParameterIndexForIdentifier ("Knob"), 2);
    f.module->setAttribute (2, 0.5f, dispatch::dontSendNotification);
    EXPECT_FLOAT_EQ (f.module->getAttribute (2), 0.5f);

    // The envelope's own attributes: above 0.5 is on.
    f.module->setAttribute (Env::Monophonic, 0.6f, dispatch::dontSendNotification);
    EXPECT_TRUE (f.module->isMonophonic());
    f.module->setAttribute (Env::Monophonic, 0.5f, dispatch::dontSendNotification);
    EXPECT_FALSE (f.module->isMonophonic());
    EXPECT_EQ (f.module->getIdentifierForParameterIndex (1).toString(), "Retrigger");
}

TEST (ScriptEnvelopeModulator, AttributesReachTheNetworkWhateverItForwards)
{
    ModulatorFixture<Env> f (8, Modulation::GainMode);
    // Forwarding is turned off in the script, which also adds one parameter to the network and two
    // knobs to the content. The different numbers show which of the two is being counted.
    setBody (*f.module, Env::onInit, R"(const var dsp = Engine.createDspNetwork("dsp");
dsp.setForwardControlsToParameters(false);
dsp.get("dsp").getParameter("Depth").setValueSync(0.25);
const var knob = Content.addKnob("Knob", 0, 0);
const var other = Content.addKnob("Other", 0, 0);
)");
    ASSERT_TRUE (f.compile());

    // The count follows the content (the network does not forward) ...
    EXPECT_EQ (f.module->getNumAttributes(), 4);

    // ... while attribute 2 is the network's parameter.
    EXPECT_FLOAT_EQ (f.module->getAttribute (2), 0.25f);
    f.module->setAttribute (2, 0.75f, dispatch::dontSendNotification);
    EXPECT_FLOAT_EQ (f.module->getAttribute (2), 0.75f);
    EXPECT_EQ (f.module->getIdentifierForParameterIndex (2).toString(), "Depth");

    f.module->getActiveNetwork()->setForwardControlsToParameters (true);
    // Now the network is counted: two of the envelope's own and Depth.
    EXPECT_EQ (f.module->getNumAttributes(), 3);
}

TEST (ScriptEnvelopeModulator, PreparesTheNetworkAtTheControlRateWithOneChannel)
{
    ModulatorFixture<Env> f (8, Modulation::GainMode);
    auto* n = buildProbeNetwork (f, 1.0f);
    ASSERT_NE (n, nullptr);

    // Two channels are asked for beforehand, so the prepare has to set the number back to one. A
    // modulation signal has a single channel.
    n->setNumChannels (2);
    f.module->prepareToPlay (48000.0, 512);
    // 48000 / 8 = 6000, with the block again 512 / 8 = 64.
    EXPECT_DOUBLE_EQ (n->getCurrentSpecs().sampleRate, 6000.0);
    EXPECT_EQ (n->getCurrentSpecs().blockSize, 64);
    EXPECT_EQ (n->getCurrentSpecs().numChannels, 1);
}

TEST (ScriptEnvelopeModulator, ABlockThatMeetsAWriterIsZeroed)
{
    ModulatorFixture<Env> f (8, Modulation::GainMode);
    ASSERT_NE (buildProbeNetwork (f, 1.0f), nullptr);
    f.module->startVoice (0);

    // Two signals in opposite directions: locked tells the test that the writer holds the lock,
    // release tells the writer to let go.
    std::promise<void> locked, release;
    auto releaseFuture = release.get_future();

    std::thread writer ([&]
    {
        // Held until the thread's function ends, that is until release is signalled or the ten
        // seconds are over.
        const SpinReadWriteLock::ScopedWrite sl (f.module->getNetworkLock());
        locked.set_value();
        releaseFuture.wait_for (std::chrono::seconds (10));
    });

    // Rendering before the lock is really held would meet no writer and test nothing.
    ASSERT_EQ (locked.get_future().wait_for (std::chrono::seconds (10)), std::future_status::ready) << "the writer's lock";

    Values v (0.5f);
    renderVoiceInto (*f.module, 0, v);
    // The fill was 0.5, so 0 means that the block was cleared and not just left alone. It also
    // shows that the render did not wait: after a wait it would have given the network's 1.0.
    EXPECT_TRUE (allEqual (v.scratch, numValues, 0.0f));

    release.set_value();
    writer.join();

    // The writer has ended, so the lock is free. The same voice renders 1.0 without a new start:
    // the zeroed block did not end it.
    renderVoiceInto (*f.module, 0, v);
    EXPECT_TRUE (allEqual (v.scratch, numValues, 1.0f));
}

} // namespace vantor::test

namespace vantor::test
{

// The voice of a generator whose gain envelope is the scripted one, its
// network's AHDSR gate driving a voice_manager: the note-off alone leaves
// the voice playing through the release; the network's reset then ends it
// in the envelope and in the generator.
TEST (ScriptEnvelopeModulator, TheNetworksVoiceManagerEndsTheGeneratorsVoice)
{
    ModulatorFixture<Env> f (8, Modulation::GainMode);
    // add supplies a constant 1.0, the envelope shapes it, and the voice manager comes last. The
    // connection to Kill Voice is what lets the end of the release end the voice.
    setBody (*f.module, Env::onInit, R"(const var dsp = Engine.createDspNetwork("dsp");
const var add = dsp.createAndAdd("math.add", "add", "dsp");
const var env = dsp.createAndAdd("envelope.ahdsr", "env", "dsp");
const var vm = dsp.createAndAdd("envelope.voice_manager", "vm", "dsp");
env.connectTo(vm.getParameter("Kill Voice"), 1);
dsp.setParameterDataFromJSON({ "add.Value": 1.0, "env.Attack": 5.0, "env.Sustain": 0.5, "env.Release": 200.0 });
)");
    ASSERT_TRUE (f.compile());
    ASSERT_NE (f.module->getActiveNetwork(), nullptr);
    // The network exists only since the compilation, so the generator is prepared again to bring
    // it to the right rate and block size.
    f.synth->prepareToPlay (44100.0, 512);
    startEngine (f.mc);

    renderBlock (*f.synth, 512, { noteOnAt (69, 1, 0) });
    EXPECT_EQ (f.module->countActiveVoices(), 1);
    EXPECT_EQ (f.module->getActiveVoiceList().getNumActiveVoices(), 1);

    // Four blocks are 2048 samples, about 46 ms, so the attack of 5 is long over when the note-off
    // comes.
    for (int i = 0; i < 4; ++i)
        renderBlock (*f.synth, 512);

    renderBlock (*f.synth, 512, { noteOffAt (69, 1, 0) });
    EXPECT_EQ (f.synth->getNumActiveVoices(), 1) << "the release still plays";

    // Starts at 1.0, so the last check fails if the loop never renders a block.
    float last = 1.0f;

    // The loop ends with the voice but stops after 40 blocks at the latest, 20480 samples or about
    // 464 ms. That is more than twice the release of 200, and it keeps a voice that never ends
    // from hanging the test.
    for (int i = 0; i < 40 && f.synth->getNumActiveVoices() > 0; ++i)
        last = renderBlock (*f.synth, 512).getMagnitude (0, 0, 512);

    EXPECT_EQ (f.synth->getNumActiveVoices(), 0) << "the network ended the voice";
    EXPECT_EQ (f.module->countActiveVoices(), 0);
    EXPECT_EQ (f.module->getActiveVoiceList().getNumActiveVoices(), 0);
    // last is the peak of the final block, so the voice had faded out when it ended and was not
    // cut off while it could be heard.
    EXPECT_LT (last, 0.01f);
}

} // namespace vantor::test

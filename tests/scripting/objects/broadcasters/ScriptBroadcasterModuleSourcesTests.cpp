// The broadcaster's sources on modules of the instrument tree: chosen
// parameters, the bypass state and a modulation's intensity, routing
// matrices, a sampler's map and its samples, and an equaliser's events. The
// modules sit in the root chain of a controller whose script thread runs;
// the dispatch system's flush is driven by hand.

#include "scripting/objects/modules/ScriptingSamplerSound.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"
#include "scripting/objects/broadcasters/ModuleConnectionViewer.h"
#include "tests/scripting/objects/broadcasters/BroadcasterModuleTestSupport.h"
#include "tests/support/display/ImageComparison.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>

namespace vantor::test
{
namespace
{

using Sources = ScriptBroadcaster::SamplemapListener;

//==============================================================================
TEST (ScriptBroadcasterModuleSources, TheSampleMapEventListNamesKindsAndPropertiesOfTheFullList)
{
    struct Case
    {
        juce::var value;
        unsigned int kind;
        const char* property;
    };

    const Case cases[] = {
        { "SampleMapChanged", 0, "" },
        { "SamplesAddedOrRemoved", 1, "" },
        { "SampleChanged", 3, "" },
        { "samplemapchanged", 3, "" },
        { 0, 2, "ID" },
        { 2, 2, "Root" },
        { 2.0, 2, "Root" },
        { 19, 2, "ReleaseStart" },
        { 20, 2, "LowerVelocityXFade" },
        { 24, 2, "NumQuarters" },
        { 25, 3, "" },
        { -1, 3, "" },
        { 2.5, 3, "" },
        { std::numeric_limits<double>::quiet_NaN(), 3, "" },
        { 1.0e300, 3, "" },
        { true, 3, "" },
        { juce::var(), 3, "" },
    };

    for (const auto& c : cases)
    {
        const auto e = Sources::parseEvent (c.value);
        EXPECT_EQ (e.kind, c.kind) << juce::JSON::toString (c.value, true);
        EXPECT_EQ (e.property.toString(), juce::String (c.property)) << juce::JSON::toString (c.value, true);
    }

    // One entry that is not valid drops the whole list.
    EXPECT_EQ (Sources::parseEventList (juce::Array<juce::var> { juce::var ("SampleMapChanged"), juce::var (2) }).size(), 2);
    EXPECT_TRUE (Sources::parseEventList (juce::Array<juce::var> { juce::var ("SampleMapChanged"), juce::var ("foo") }).isEmpty());
    EXPECT_TRUE (Sources::parseEventList (juce::Array<juce::var> { juce::var (2), juce::var (25) }).isEmpty());
    EXPECT_EQ (Sources::parseEventList ("SamplesAddedOrRemoved").size(), 1);
}

//==============================================================================
TEST (ScriptBroadcasterModuleSources, ParametersSendChangesAsGivenAndTheirStateAsIdentifierTexts)
{
    struct Case
    {
        const char* parameter; // as the script gives it, and as its messages carry it
    };

    for (const auto& c : { Case { "\"Gain\"" }, Case { "0" } })
    {
        SCOPED_TRACE (c.parameter);
        ModuleSources f (parameterBroadcaster);
        auto* sine = f.sines[0];
        sine->setAttribute (ModulatorSynth::Gain, 0.5f, dispatch::dontSendNotification);

        f.run (juce::String ("bc.attachToModuleParameter(\"Sine1\", ") + c.parameter + ", \"gain\");");
        EXPECT_EQ (f.log(), juce::String ("[\"Sine1\",") + c.parameter + ",0.5]");
        EXPECT_TRUE (f.bc().isQueueEnabled());

        // The stored last value again: nothing.
        f.clearLog();
        sine->setAttribute (ModulatorSynth::Gain, 0.5f, dispatch::sendNotificationAsync);
        f.flushDispatch();
        pumpFor (50);
        EXPECT_EQ (f.logSize(), 0) << f.log();

        sine->setAttribute (ModulatorSynth::Gain, 0.25f, dispatch::sendNotificationAsync);
        f.flushDispatch();
        ASSERT_TRUE (f.waitForLog (1)) << "the change never came";
        EXPECT_EQ (f.log(), juce::String ("[\"Sine1\",") + c.parameter + ",0.25]");

        // A later target: the identifier text, whatever the script gave.
        f.run ("var late = []; bc.addListener(0, \"late\", function(m, p, v) { late.push(trace([m, p, v])); });");
        EXPECT_EQ (f.log ("late"), "[\"Sine1\",\"Gain\",0.25]");

        auto* source = dynamic_cast<ScriptBroadcaster::ModuleParameterListener*> (f.bc().getSource (0));
        ASSERT_NE (source, nullptr);
        EXPECT_EQ (source->getTypeId().toString(), "ModuleParameter");
        EXPECT_EQ (source->getChildObjects()[0]["processorId"].toString(), "Sine1");
    }
}

TEST (ScriptBroadcasterModuleSources, TwoModulesOfOneTypeSendEqualChangesEach)
{
    ModuleSources f (parameterBroadcaster);

    for (auto* s : f.sines)
        s->setAttribute (ModulatorSynth::Gain, 1.0f, dispatch::dontSendNotification);

    f.run ("bc.attachToModuleParameter([\"Sine1\", \"Sine2\"], \"Gain\", \"both\");");
    EXPECT_EQ (f.log(), "[\"Sine1\",\"Gain\",1.0] [\"Sine2\",\"Gain\",1.0]");

    // The same values one after the other: the queue delivers both.
    f.clearLog();

    for (auto* s : f.sines)
        s->setAttribute (ModulatorSynth::Gain, 0.5f, dispatch::sendNotificationAsync);

    f.flushDispatch();
    ASSERT_TRUE (f.waitForLog (2)) << "only " << f.log();
    EXPECT_TRUE (f.log().contains ("[\"Sine1\",\"Gain\",0.5]") && f.log().contains ("[\"Sine2\",\"Gain\",0.5]")) << f.log();
}

TEST (ScriptBroadcasterModuleSources, BypassEntriesSendTheStateOrItsInverse)
{
    struct Case
    {
        const char* name;
        const char* whenOn;  // bypassed
        const char* whenOff; // enabled
    };

    for (const auto& c : { Case { "Enabled", "0.0", "1.0" }, Case { "Bypassed", "1.0", "0.0" } })
    {
        SCOPED_TRACE (c.name);
        ModuleSources f (parameterBroadcaster);
        const auto message = [&c] (const char* v) { return juce::String ("[\"Sine2\",\"") + c.name + "\"," + v + "]"; };

        f.run (juce::String ("bc.attachToModuleParameter(\"Sine2\", \"") + c.name + "\", \"bypass\");");
        EXPECT_EQ (f.log(), message (c.whenOff));

        f.clearLog();
        f.sines[1]->setBypassed (true, dispatch::sendNotificationAsync);
        f.flushDispatch();
        ASSERT_TRUE (f.waitForLog (1)) << "the bypass never came";
        EXPECT_EQ (f.log(), message (c.whenOn));

        f.sines[1]->setBypassed (false, dispatch::sendNotificationAsync);
        f.flushDispatch();
        ASSERT_TRUE (f.waitForLog (2)) << "the enabling never came: " << f.log();
        EXPECT_EQ (f.log(), message (c.whenOn) + " " + message (c.whenOff));
    }
}

TEST (ScriptBroadcasterModuleSources, AModulationsIntensityIsSentAtOnceAndOnEveryChange)
{
    ModuleSources f (parameterBroadcaster);
    f.lfo->setIntensity (0.75f);
    pumpFor (20);

    f.run ("bc.attachToModuleParameter(\"LFO\", \"Intensity\", \"intensity\");");
    EXPECT_EQ (f.log(), "[\"LFO\",\"Intensity\",0.75]");

    f.clearLog();
    f.lfo->setIntensity (0.5f);
    ASSERT_TRUE (f.waitForLog (1)) << "the intensity change never came";
    EXPECT_EQ (f.log(), "[\"LFO\",\"Intensity\",0.5]");

    f.run ("var late = []; bc.addListener(0, \"late\", function(m, p, v) { late.push(trace([m, p, v])); });");
    EXPECT_EQ (f.log ("late"), "[\"LFO\",\"Intensity\",0.5]");
}

TEST (ScriptBroadcasterModuleSources, MisusedModuleAndParameterIdsAreSkippedWithTheirTexts)
{
    ScopedMisuseTexts texts;
    ModuleSources f (parameterBroadcaster);

    // A module id that names nothing and a parameter the module lacks: the
    // found module and the known parameter remain.
    f.sines[0]->setAttribute (ModulatorSynth::Gain, 1.0f, dispatch::dontSendNotification);
    f.run ("bc.attachToModuleParameter([\"Nope\", \"Sine1\"], [\"Gain\", \"Foo\"], \"a\");");
    EXPECT_TRUE (texts.texts().contains ("Can't find module with ID Nope")) << texts.texts().joinIntoString ("|");
    EXPECT_TRUE (texts.texts().contains ("unknown parameter ID: Foo")) << texts.texts().joinIntoString ("|");
    EXPECT_EQ (f.log(), "[\"Sine1\",\"Gain\",1.0]");

    auto* source = dynamic_cast<ScriptBroadcaster::ModuleParameterListener*> (f.bc().getSource (0));
    ASSERT_NE (source, nullptr);
    ASSERT_EQ (source->getChildObjects().size(), 1);
    EXPECT_EQ (joinedEntries (source->getChildObjects()[0]["parameterIds"]), "Gain");

    // An index beyond the module's parameters has no entry either (the
    // others are then numbers).
    f.run ("log = []; bc.removeAllSources(); bc.attachToModuleParameter(\"Sine1\", [0, 999, 65535, -1], \"b\");");
    EXPECT_EQ (f.log(), "[\"Sine1\",0,1.0]");

    // Numbers that are no whole, finite index name no parameter (read as
    // integers they would watch the gain or the balance).
    {
        const LockHelpers::ScopedCheckedLock sl (&f.mc, LockHelpers::Type::ScriptLock);
        f.bc().removeAllSources();
        f.bc().attachToModuleParameter ("Sine1", juce::Array<juce::var> { std::numeric_limits<double>::quiet_NaN(), 1.5,
                                                                         std::numeric_limits<double>::infinity(), 1.0e300 },
                                        "notIndexes");
    }

    EXPECT_EQ (f.bc().getSource (0)->getNumInitialMessages(), 0);

    // Modules of two types; "Intensity" of a sine has no entry.
    f.run ("log = []; bc.removeAllSources(); bc.attachToModuleParameter([\"Sine1\", \"LFO\"], \"Gain\", \"mixed\");");
    EXPECT_TRUE (texts.texts().contains ("the modules must have the same type"));
    f.run ("log = []; bc.removeAllSources(); bc.attachToModuleParameter(\"Sine1\", \"Intensity\", \"noIntensity\");");
    EXPECT_EQ (f.logSize(), 0) << f.log();
    EXPECT_EQ (f.bc().getSource (0)->getNumInitialMessages(), 0);

    // Nothing at all found: a source without entries.
    f.run ("bc.removeAllSources(); bc.attachToModuleParameter(\"Nope\", \"Foo\", \"none\");");
    EXPECT_EQ (f.bc().getSource (0)->getNumInitialMessages(), 0);
    f.sines[0]->setAttribute (ModulatorSynth::Gain, 0.1f, dispatch::sendNotificationAsync);
    f.flushDispatch();
    pumpFor (30);
    EXPECT_EQ (f.logSize(), 0) << f.log();
}

//==============================================================================
TEST (ScriptBroadcasterModuleSources, RoutingMatrixChangesSendTheMatrixObject)
{
    ScopedMisuseTexts texts;
    ModuleSources f ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"processorId\", \"matrix\"]});\n"
                     "var lastMatrix;\n"
                     "bc.addListener(0, \"t\", function(id, m) { lastMatrix = m; note([id, m.getDestinationChannelForSource(0)]); });\n");

    // The LFO has no matrix: skipped, one initial message per sine.
    f.run ("bc.attachToRoutingMatrix([\"Sine1\", \"LFO\", \"Sine2\"], \"matrix\");");
    EXPECT_TRUE (texts.texts().contains ("the modules must have a routing matrix"));
    EXPECT_EQ (f.log(), "[\"Sine1\",0] [\"Sine2\",0]");
    EXPECT_TRUE (f.bc().isQueueEnabled());

    f.clearLog();
    f.run ("lastMatrix.addConnection(0, 1);");
    ASSERT_TRUE (f.waitForLog (1)) << "the matrix change never came";
    EXPECT_EQ (f.log(), "[\"Sine2\",1]");
}

//==============================================================================
TEST (ScriptBroadcasterModuleSources, SampleMapSourcesSendMapsCountsAndWatchedProperties)
{
    ScopedMisuseTexts texts;
    ModuleSources f ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"eventType\", \"samplerId\", \"data\"]});\n"
                     "var lastSound;\n"
                     "bc.addListener(0, \"t\", function(e, id, d) {\n"
                     "  if (e == \"SampleChanged\") { lastSound = d.sound; note([e, id, d.id, d.value]); }\n"
                     "  else note([e, id, d]); });\n");

    // The queue rules.
    struct QueueCase
    {
        const char* events;
        bool queue;
    };

    for (const auto& c : { QueueCase { "\"SampleMapChanged\"", false }, QueueCase { "[\"SampleMapChanged\", \"SamplesAddedOrRemoved\"]", true },
                           QueueCase { "2", true } })
    {
        f.run (juce::String ("bc.removeAllSources(); bc.attachToSampleMap(\"Sampler\", ") + c.events + ", \"q\");");
        EXPECT_EQ (f.bc().isQueueEnabled(), c.queue) << c.events;
    }

    // Invalid lists enable nothing.
    f.run ("log = []; bc.removeAllSources(); bc.attachToSampleMap(\"Sampler\", [\"SampleMapChanged\", \"foo\"], \"bad\");");
    EXPECT_TRUE (texts.texts().contains ("unknown eventTypes: [\"SampleMapChanged\", \"foo\"]")) << texts.texts().joinIntoString ("|");
    EXPECT_EQ (f.bc().getSource (0)->getNumInitialMessages(), 0);
    f.run ("bc.removeAllSources(); bc.attachToSampleMap(\"Sine1\", \"SampleMapChanged\", \"notASampler\");");
    EXPECT_TRUE (texts.texts().contains ("the modules must be samplers"));
    EXPECT_EQ (f.logSize(), 0) << f.log();

    // The map: one initial message, then every replacement and the clearing.
    f.run ("bc.removeAllSources(); bc.attachToSampleMap(\"Sampler\", \"SampleMapChanged\", \"map\");");
    EXPECT_EQ (f.log(), "[\"SampleMapChanged\",\"Sampler\",\"\"]");

    const auto mapFile = f.folder.getChildFile ("Other.xml");
    ASSERT_TRUE (mapFile.replaceWithText (ModuleSources::mapOf ({ f.sampleTree ("a.wav", 0, 60), f.sampleTree ("b.wav", 61, 127) }).toXmlString()));
    const auto reference = sampleMapFileReference (mapFile);

    // Loaded on the sample-loading thread, as a preset loads it; cleared as
    // the script's Sampler.clearSampleMap clears it.
    f.clearLog();
    f.sampler->callWithSampleLoadingRule ([&f, reference] { f.sampler->loadSampleMap (reference); });
    ASSERT_TRUE (f.waitForLog (1)) << "the new map never came";
    EXPECT_EQ (f.log(), "[\"SampleMapChanged\",\"Sampler\",\"" + reference.getReferenceString() + "\"]");

    f.sampler->getSampleMap()->clear (juce::sendNotificationAsync);
    ASSERT_TRUE (f.waitForLog (2)) << "the clearing never came: " << f.log();
    EXPECT_TRUE (f.log().endsWith ("[\"SampleMapChanged\",\"Sampler\",\"\"]")) << f.log();

    // The sample count.
    f.run ("log = []; bc.removeAllSources(); bc.attachToSampleMap(\"Sampler\", \"SamplesAddedOrRemoved\", \"count\");");
    EXPECT_EQ (f.log(), "[\"SamplesAddedOrRemoved\",\"Sampler\",0]");
    f.clearLog();
    f.sampler->callWithSampleLoadingRule ([&f]
    {
        f.sampler->getSampleMap()->addSampleTree (f.sampleTree ("a.wav", 0, 60));
        f.sampler->getSampleMap()->addSampleTree (f.sampleTree ("b.wav", 61, 127));
    });
    ASSERT_TRUE (pumpUntil ([&] { return f.log().contains ("[\"SamplesAddedOrRemoved\",\"Sampler\",2]"); }, 5000)) << f.log();
    ASSERT_EQ (f.sampler->getNumSounds(), 2);

    // The root through a Sample object: its index in the full list; the
    // volume is not watched.
    f.run ("log = []; bc.removeAllSources(); bc.attachToSampleMap(\"Sampler\", 2, \"root\");");
    EXPECT_EQ (f.logSize(), 0);
    juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptingSamplerSound> edited (
        new ScriptingObjects::ScriptingSamplerSound (&f.module, f.sampler, f.sampler->getSamplerSound (0)));
    edited->set (8, -6);
    edited->set (2, 62);
    ASSERT_TRUE (f.waitForLog (1)) << "the root change never came";
    pumpFor (50);
    EXPECT_EQ (f.log(), "[\"SampleChanged\",\"Sampler\",2,62]");

    auto* heard = dynamic_cast<ScriptingObjects::ScriptingSamplerSound*> (f.module.global ("lastSound").getObject());
    ASSERT_NE (heard, nullptr);
    EXPECT_TRUE (heard->refersToSameSample (juce::var (edited.get())));

    // A map loaded on the message thread (a state restored there) is
    // announced while it is built: the message still names its reference.
    f.run ("bc.removeAllSources(); bc.attachToSampleMap(\"Sampler\", \"SampleMapChanged\", \"messageThread\");");
    f.sampler->getSampleMap()->clear (juce::dontSendNotification);
    f.clearLog();
    f.audio.stopContinuous();
    f.sampler->loadSampleMap (reference);
    f.audio.startContinuous();
    ASSERT_TRUE (f.waitForLog (1)) << "the map loaded on the message thread never came";
    pumpFor (50);
    EXPECT_EQ (f.log(), "[\"SampleMapChanged\",\"Sampler\",\"" + reference.getReferenceString() + "\"]");
}

//==============================================================================
// Modules deleted after attachment: the sources on them go quiet, a later
// target hears only the modules that remain, and removing the sources
// afterwards touches nothing that went with the modules.
TEST (ScriptBroadcasterModuleSources, ModulesDeletedAfterAttachmentAreSkipped)
{
    ModuleSources f (juce::String (parameterBroadcaster)
                     + "var other = [];\n"
                       "var rm = Engine.createBroadcaster({\"id\": \"rm\", \"args\": [\"processorId\", \"matrix\"]});\n"
                       "rm.addListener(0, \"t\", function(id, m) { other.push(\"rm \" + id); });\n"
                       "var sm = Engine.createBroadcaster({\"id\": \"sm\", \"args\": [\"eventType\", \"samplerId\", \"data\"]});\n"
                       "sm.addListener(0, \"t\", function(e, id, d) { other.push(\"sm \" + e); });\n"
                       "var eb = Engine.createBroadcaster({\"id\": \"eb\", \"args\": [\"eventType\", \"value\"]});\n"
                       "eb.addListener(0, \"t\", function(e, v) { other.push(\"eb \" + e); });\n");

    for (auto* s : f.sines)
        s->setAttribute (ModulatorSynth::Gain, 1.0f, dispatch::dontSendNotification);

    f.run ("bc.attachToModuleParameter([\"Sine1\", \"Sine2\"], [\"Gain\", \"Bypassed\"], \"gains\");"
           "bc.attachToModuleParameter(\"LFO\", \"Intensity\", \"intensity\");"
           "rm.attachToRoutingMatrix([\"Sine1\", \"Sine2\"], \"matrices\");"
           "sm.attachToSampleMap(\"Sampler\", [\"SampleMapChanged\", \"SamplesAddedOrRemoved\"], \"map\");"
           "eb.attachToEqEvents(\"EQ\", [], \"eq\");");
    ASSERT_EQ (f.logSize(), 5) << f.log();
    ASSERT_EQ (f.logSize ("other"), 4) << f.log ("other");

    // The sampler's own loading work ends first.
    auto& sm = f.mc.getSampleManager();
    ASSERT_TRUE (pumpUntil ([&] { return ! sm.hasPendingFunction (f.sampler) && ! sm.isPreloading(); }, 10000))
        << "the sampler's loading work never ended";

    // Sine2 takes the equaliser with it, the LFO leaves Sine1's gain chain.
    auto* root = f.mc.getMainSynthChain();
    auto* sine2 = f.sines.removeAndReturn (1);
    root->getHandler()->remove (sine2);
    root->getHandler()->remove (std::exchange (f.sampler, nullptr));
    f.sines[0]->getGainChain()->getHandler()->remove (std::exchange (f.lfo, nullptr));
    f.eq = nullptr;
    pumpFor (30);

    f.run ("log = []; other = [];");
    f.sines[0]->setAttribute (ModulatorSynth::Gain, 0.5f, dispatch::sendNotificationAsync);
    f.flushDispatch();
    ASSERT_TRUE (f.waitForLog (1)) << "the remaining module's change never came";
    pumpFor (30);
    EXPECT_EQ (f.log(), "[\"Sine1\",\"Gain\",0.5]");

    // Later targets: the states of the modules that remain.
    f.run ("var late = []; bc.addListener(0, \"late\", function(m, p, v) { late.push(trace([m, p, v])); });"
           "rm.addListener(0, \"late\", function(id, m) { other.push(\"late rm \" + id); });"
           "sm.addListener(0, \"late\", function(e, id, d) { other.push(\"late sm \" + e); });");
    EXPECT_EQ (f.log ("late"), "[\"Sine1\",\"Bypassed\",0.0] [\"Sine1\",\"Gain\",0.5]");
    EXPECT_EQ (f.log ("other"), "laterm" "Sine1");

    f.run ("bc.removeAllSources(); rm.removeAllSources(); sm.removeAllSources(); eb.removeAllSources();");
    EXPECT_EQ (f.bc().getNumSources(), 0);
}

//==============================================================================
TEST (ScriptBroadcasterModuleSources, EqualiserEventsPassTheirTypesAndKeepNoState)
{
    ScopedMisuseTexts texts;
    ModuleSources f ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"eventType\", \"value\"]});\n"
                     "bc.setEnableQueue(true);\n"
                     "bc.addListener(0, \"t\", function(e, v) { note([e, v]); });\n");

    f.run ("bc.attachToEqEvents(\"EQ\", \"BandAdded\", \"added\");");
    f.eq->enableSpectrumAnalyser (true);
    f.eq->addFilterBand (1000.0, 1.0);
    ASSERT_TRUE (f.waitForLog (1)) << "the band never came";
    pumpFor (50);
    EXPECT_EQ (f.log(), "[\"BandAdded\",0]");

    // An empty list: all four.
    f.run ("log = []; bc.removeAllSources(); bc.attachToEqEvents([\"EQ\", \"Sine1\"], [], \"all\");");
    EXPECT_TRUE (texts.texts().contains ("Sine1 is not an EQ"));
    f.eq->addFilterBand (2000.0, 1.0);
    f.eq->sendBroadcasterMessage ("BandSelected", 1);
    f.eq->removeFilterBand (0);
    f.eq->enableSpectrumAnalyser (false);
    ASSERT_TRUE (f.waitForLog (4)) << "only " << f.log();
    EXPECT_EQ (f.log(), "[\"BandAdded\",1] [\"BandSelected\",1] [\"BandRemoved\",0] [\"FFTEnabled\",false]");

    // A later target hears nothing at once.
    f.run ("var late = []; bc.addListener(0, \"late\", function(e, v) { late.push(e); });");
    EXPECT_EQ (f.logSize ("late"), 0);

    // A band added on the script thread: the equaliser tells its listeners
    // under the audio lock, so the target runs after the call, not inside it
    // (where the script thread would run any script code at once).
    f.run ("log = [];");
    std::atomic<int> heardInside { -1 };
    const auto queued = f.pool.addJob (JavascriptThreadPool::Task::HighPriorityCallback, dynamic_cast<JavascriptProcessor*> (&f.module),
                                       [&f, &heardInside] (JavascriptProcessor&)
                                       {
                                           f.eq->addFilterBand (3000.0, 1.0);
                                           heardInside.store (f.logSize());
                                           return juce::Result::ok();
                                       });
    ASSERT_TRUE (queued);
    ASSERT_TRUE (f.waitForLog (1)) << "the band added on the script thread never came";
    EXPECT_EQ (heardInside.load(), 0) << "the target ran inside the equaliser's call, under its audio lock";

    f.run ("bc.attachToEqEvents(\"EQ\", \"Foo\", \"foo\");");
    EXPECT_TRUE (texts.texts().contains ("Foo is not a valid EQ event type. Supported Types: BandAdded, BandRemoved, BandSelected, FFTEnabled"));
}

//==============================================================================
// The map's view of a module-parameter source: one row per parameter the
// module knows ("Sine1.Gain: 0.50"), 24 high and its text's width plus 30;
// a changed value lights its row, which fades by 0.05 a tick; drawn over a
// dark ground it matches its stored render (in-process tolerance: 8 per
// channel, 0.5 % of the pixels).
TEST (ScriptBroadcasterModuleSources, TheConnectionViewerShowsOneBlinkingRowPerParameter)
{
    ModuleSources f (parameterBroadcaster);
    auto* sine = f.sines[0];
    sine->setAttribute (ModulatorSynth::Gain, 0.5f, dispatch::dontSendNotification);
    sine->setAttribute (ModulatorSynth::Balance, 0.0f, dispatch::dontSendNotification);
    f.run ("bc.attachToModuleParameter(\"Sine1\", [\"Gain\", \"Balance\"], \"gain\");");

    auto* source = dynamic_cast<ScriptBroadcaster::ModuleParameterListener*> (f.bc().getSource (0));
    ASSERT_NE (source, nullptr);
    const auto child = source->getChildObjects()[0];

    using Viewer = ScriptingObjects::ModuleConnectionViewer;
    Viewer viewer (f.mc.getMainSynthChain(), child, f.mc.getGlobalUIUpdater());
    ASSERT_EQ (viewer.getNumRows(), 2);
    EXPECT_EQ (viewer.getRow (0)->getText(), "Sine1.Gain: 0.50");
    EXPECT_EQ (viewer.getRow (1)->getText(), "Sine1.Balance: 0.00");

    for (int i = 0; i < 2; ++i)
    {
        auto* row = viewer.getRow (i);
        EXPECT_EQ (row->getHeight(), 24);
        EXPECT_EQ (row->getPreferredWidth(), Viewer::ParameterConnection::getRowFont().getStringWidth (row->getText()) + 30);
        EXPECT_EQ (row->getY(), 24 * i);
        EXPECT_EQ (row->getWidth(), viewer.getWidth()) << "the rows as wide as the widest";
        EXPECT_TRUE (row->isTimerRunning() || row->isStartRequested());
    }

    EXPECT_EQ (viewer.getHeight(), 48);
    EXPECT_EQ (viewer.getWidth(), juce::jmax (viewer.getRow (0)->getPreferredWidth(), viewer.getRow (1)->getPreferredWidth()));

    // Unknown names and indexes give no row; an index names its parameter.
    {
        juce::var other (new juce::DynamicObject());
        other.getDynamicObject()->setProperty ("processorId", "Sine1");
        other.getDynamicObject()->setProperty ("parameterIds", juce::Array<juce::var> { "Nothing", 0, 9999, -1, juce::var() });
        Viewer v (f.mc.getMainSynthChain(), other, f.mc.getGlobalUIUpdater());
        ASSERT_EQ (v.getNumRows(), 1);
        EXPECT_EQ (v.getRow (0)->getText(), "Sine1.Gain: 0.50");

        other.getDynamicObject()->setProperty ("processorId", "Missing");
        EXPECT_EQ (Viewer (f.mc.getMainSynthChain(), other, f.mc.getGlobalUIUpdater()).getNumRows(), 0);
    }

    // A change lights the row; each later tick fades it by 0.05.
    auto* gain = viewer.getRow (0);
    gain->timerCallback();
    EXPECT_EQ (gain->getBlinkLevel(), 0.0f);
    sine->setAttribute (ModulatorSynth::Gain, 0.25f, dispatch::dontSendNotification);
    gain->timerCallback();
    EXPECT_EQ (gain->getBlinkLevel(), 1.0f);
    EXPECT_EQ (gain->getText(), "Sine1.Gain: 0.25");

    for (int i = 0; i < 4; ++i)
        gain->timerCallback();

    EXPECT_NEAR (gain->getBlinkLevel(), 0.8f, 1.0e-5f);
    EXPECT_EQ (viewer.getRow (1)->getBlinkLevel(), 0.0f);

    // Drawn: the lit row brighter than the other.
    juce::Image image (juce::Image::ARGB, viewer.getWidth(), viewer.getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff1d1d1d));
        viewer.paintEntireComponent (g, true);
    }

    const auto folder = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/scripting/objects/broadcasters/images");
    EXPECT_EQ (checkAgainstReference (image, folder, testHome().getChildFile ("broadcaster-map"), "module-connection-viewer"), juce::String());
}

} // namespace
} // namespace vantor::test

// The host state chunk "ControlData": its layout, what survives the move to
// another instance, damaged chunks, the restore order of the state managers
// and the flags and timers around a restore; restores while another thread
// renders.

#include "core/files/FrontendHandler.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/processor/FrontendProcessor.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "frontend/presets/ModuleStateManager.h"
#include "frontend/threads/SampleManager.h"
#include "frontend/presets/UserPresetHandler.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <random>
#include <string>
#include <vector>

namespace vantor
{
namespace
{

using test::HostBlock;
using test::RecordingSynth;

juce::MemoryBlock chunkOf (FrontendProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (FrontendProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

std::vector<std::string> propertyNames (const juce::ValueTree& v)
{
    std::vector<std::string> names;

    for (int i = 0; i < v.getNumProperties(); ++i)
        names.push_back (v.getPropertyName (i).toString().toStdString());

    return names;
}

std::vector<std::string> childTypes (const juce::ValueTree& v)
{
    std::vector<std::string> types;

    for (const auto& c : v)
        types.push_back (c.getType().toString().toStdString());

    return types;
}

// Records, in a shared log, when it is restored or reset, and what the
// engine looked like at that moment.
struct RecordingManager : public UserPresetStateManager
{
    RecordingManager (FrontendProcessor& p, juce::Identifier i, std::vector<std::string>& l)
        : processor (p), id (std::move (i)), log (l)
    {
    }

    juce::ValueTree exportAsValueTree() const override { return juce::ValueTree (id).setProperty ("Saved", true, nullptr); }

    void restoreFromValueTree (const juce::ValueTree&) override { record ("restore"); }
    void resetState() override { record ("reset"); }
    juce::Identifier getStateId() const override { return id; }

    void record (const char* what)
    {
        log.push_back (id.toString().toStdString() + " " + what);
        restoringHostState = processor.getKillStateHandler().isRestoringHostState();
        internalLoad = processor.getUserPresetHandler().isInternalPresetLoad();
        timersSuspended = processor.areInterfaceTimersSuspended();
    }

    FrontendProcessor& processor;
    juce::Identifier id;
    std::vector<std::string>& log;
    bool restoringHostState = false, internalLoad = false, timersSuspended = true;
};

struct PresetListener : public MainController::UserPresetHandler::Listener
{
    void presetLoaded (const juce::File& f) override { loaded.push_back (f); }
    void presetListChanged() override {}

    juce::var saveCustomState (const juce::String&) override { return customState; }
    void loadCustomState (const juce::var& v) override { restoredCustomState = v; }

    std::vector<juce::File> loaded;
    juce::var customState;
    juce::var restoredCustomState;
};

class HostStateTest : public ::testing::Test
{
protected:
    // Both instances carry a generator with the same id, as two instances
    // of one instrument do.
    HostStateTest()
    {
        recorderA = &test::addGenerator<RecordingSynth> (*a, "Recorder");
        recorderB = &test::addGenerator<RecordingSynth> (*b, "Recorder");
    }

    // Learns CC 7 for the generator's balance with a range of -0.5 ... 0.5.
    static void learnBalance (FrontendProcessor& p, Processor* module, int cc = 7)
    {
        auto& handler = p.getMidiControlAutomationHandler();
        handler.beginLearning (module, ModulatorSynth::Balance, { -0.5, 0.5 });
        handler.completeLearning (cc);
    }

    std::unique_ptr<FrontendProcessor> a = test::createProcessor();
    std::unique_ptr<FrontendProcessor> b = test::createProcessor();
    RecordingSynth* recorderA = nullptr;
    RecordingSynth* recorderB = nullptr;
};

} // namespace

//==============================================================================
TEST_F (HostStateTest, TheChunkIsAnUncompressedControlDataTreeInItsFixedOrder)
{
    a->setGlobalBPM (133.0);
    learnBalance (*a, recorderA);

    {
        const auto v = juce::ValueTree::readFromData (chunkOf (*a).getData(), chunkOf (*a).getSize());

        ASSERT_TRUE (v.hasType ("ControlData"));

        // No expansion is current: no "CurrentExpansion". No module state is
        // stored: no "Modules".
        EXPECT_EQ (propertyNames (v), (std::vector<std::string> { "MidiChannelFilterData", "Program", "HostTempo", "UserPreset", "Version" }));
        EXPECT_EQ (childTypes (v), (std::vector<std::string> { "MidiAutomation", "InterfaceData", "MPEData" }));

        EXPECT_EQ ((int) v["MidiChannelFilterData"], 1);
        EXPECT_EQ ((int) v["Program"], 0);
        EXPECT_EQ ((double) v["HostTempo"], 133.0);
        EXPECT_EQ (v["UserPreset"].toString(), "");
        EXPECT_EQ (v["Version"].toString(), "1.0.1");
        EXPECT_EQ (v.getChildWithName ("MidiAutomation").getNumChildren(), 1);
    }

    // Stored module states and an interface with its own data model change
    // the children.
    a->getModuleStateManager().addModule ("Recorder", recorderA);
    a->getUserPresetHandler().enableCustomDataModel (true);

    PresetListener listener;
    auto* data = new juce::DynamicObject();
    data->setProperty ("page", 3);
    listener.customState = juce::var (data);
    a->getUserPresetHandler().addListener (&listener);

    const auto block = chunkOf (*a);
    const auto v = juce::ValueTree::readFromData (block.getData(), block.getSize());

    EXPECT_EQ (childTypes (v), (std::vector<std::string> { "Modules", "MidiAutomation", "CustomJSON", "MPEData" }));
    EXPECT_EQ ((int) v.getChildWithName ("CustomJSON")["page"], 3);
    EXPECT_EQ (v.getChildWithName ("Modules").getChild (0)["ID"].toString(), "Recorder");

    a->getUserPresetHandler().removeListener (&listener);
}

TEST_F (HostStateTest, AnotherInstanceKeepsTempoChannelFilterAndMidiAutomation)
{
    a->setGlobalBPM (133.0);

    auto* filter = a->getRootChain()->getActiveChannelData();
    filter->setEnableAllChannels (false);
    filter->setEnabled (0, true);
    filter->setEnabled (9, true);

    learnBalance (*a, recorderA);

    // The filter is the instance's: the machine's word for new instances
    // stays.
    const auto machineWord = b->getChannelData();
    restore (*b, chunkOf (*a));

    EXPECT_EQ (b->getGlobalBPM(), 133.0);
    EXPECT_EQ (b->getChannelData(), machineWord);
    EXPECT_EQ (b->getRootChain()->getActiveChannelData()->exportData(), 2 + 1024);

    auto& handler = b->getMidiControlAutomationHandler();
    ASSERT_EQ (handler.getNumMappings(), 1);

    const auto mapping = handler.getMappingAt (0);
    EXPECT_EQ (mapping.processor.get(), recorderB);
    EXPECT_EQ (mapping.attribute, (int) ModulatorSynth::Balance);
    EXPECT_EQ (mapping.controllerNumber, 7);
    EXPECT_EQ (mapping.range.start, -0.5);
    EXPECT_EQ (mapping.range.end, 0.5);
    EXPECT_TRUE (handler.hasActiveMappings());

    // The restored instance plays with it: its blocks run at the stored
    // tempo, and CC 7 moves the balance of its generator.
    test::TestPlayHead playHead;
    b->setPlayHead (&playHead);
    b->prepareToPlay (44100.0, 256);

    HostBlock block (256);
    block.midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 0);
    b->processBlock (block.audio, block.midi);

    EXPECT_EQ (b->getBpm(), 133.0);
    EXPECT_FLOAT_EQ (recorderB->getAttribute (ModulatorSynth::Balance), 0.5f);
}

// While the interface offers the macros in the front end the chunk carries
// the macro slots and another instance takes them (the connection found by
// module id, the value applied); without, the chunk holds none and a restore
// leaves the slots alone.
TEST_F (HostStateTest, FrontEndMacrosTravelWithTheChunk)
{
    auto& slotA = *a->getRootChain()->getMacroControlData (0);
    auto& slotB = *b->getRootChain()->getMacroControlData (0);
    slotA.addParameter (recorderA, ModulatorSynth::Gain, "Gain", { 0.0, 1.0 }, false, {}, false, dispatch::dontSendNotification);
    slotA.setValue (63.5f);

    {
        const auto block = chunkOf (*a);
        const auto v = juce::ValueTree::readFromData (block.getData(), block.getSize());
        EXPECT_FALSE (v.getChildWithName ("macro_controls").isValid());

        b->setMacroControlsInFrontEnd (true);
        restore (*b, block);
        EXPECT_EQ (slotB.getNumParameters(), 0);
    }

    a->setMacroControlsInFrontEnd (true);
    const auto block = chunkOf (*a);
    const auto v = juce::ValueTree::readFromData (block.getData(), block.getSize());
    EXPECT_EQ (childTypes (v), (std::vector<std::string> { "MidiAutomation", "InterfaceData", "MPEData", "macro_controls" }));
    EXPECT_EQ ((double) v.getChildWithName ("macro_controls").getChild (0)["value"], 63.5);

    b->setMacroControlsInFrontEnd (false);
    restore (*b, block);
    EXPECT_EQ (slotB.getNumParameters(), 0) << "not offered in b: not restored";

    b->setMacroControlsInFrontEnd (true);
    restore (*b, block);
    ASSERT_EQ (slotB.getNumParameters(), 1);
    EXPECT_EQ (slotB.getParameter (0)->getProcessor(), recorderB);
    EXPECT_EQ (slotB.getCurrentValue(), 63.5f);
    EXPECT_FLOAT_EQ (recorderB->getAttribute (ModulatorSynth::Gain), 0.5f);
}

// The restore asks for an all-notes-off (the MPE switch does in any case),
// which takes the place of the next block's events. An instance that gets
// the state before its first block (a project opened in the host) has
// sounded nothing: the note at the start of that block reaches the
// generator. One that has played ends what it played.
TEST_F (HostStateTest, TheFirstBlockKeepsItsNotesUnlessTheInstanceHasPlayed)
{
    const auto chunk = chunkOf (*a);

    for (const bool playedBefore : { false, true })
    {
        auto p = test::createProcessor();
        auto& recorder = test::addGenerator<RecordingSynth> (*p, "Recorder");
        p->prepareToPlay (44100.0, 256);

        if (playedBefore)
        {
            HostBlock before (256);
            p->processBlock (before.audio, before.midi);
            ASSERT_TRUE (p->getKillStateHandler().isInitialised());
        }

        recorder.blocks.clear();
        restore (*p, chunk);
        EXPECT_EQ (p->isAllNotesOffPending(), playedBefore) << "played before: " << playedBefore;

        HostBlock first (256);
        first.noteOn (0, 60);
        p->processBlock (first.audio, first.midi);

        std::vector<VantorEvent::Type> types;

        for (const auto& e : recorder.allEvents())
            types.push_back (e.getType());

        const auto expected = playedBefore ? std::vector<VantorEvent::Type> { VantorEvent::Type::AllNotesOff }
                                           : std::vector<VantorEvent::Type> { VantorEvent::Type::NoteOn };
        EXPECT_EQ (types, expected) << "played before: " << playedBefore;
    }
}

TEST_F (HostStateTest, DamagedChunksRestoreTheDefaults)
{
    const auto good = chunkOf (*a);

    std::mt19937 random (18);
    juce::MemoryBlock noise (4096);

    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) (random() & 0xff);

    // A tree whose child count claims two billion children.
    juce::MemoryOutputStream huge;
    huge.writeString ("ControlData");
    huge.writeCompressedInt (0);
    huge.writeCompressedInt (0x7fffffff);

    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
        bool nullPointer;
    };

    const std::vector<Case> cases {
        { "zero length", {}, false },
        { "null data", {}, true },
        { "truncated", juce::MemoryBlock (good.getData(), good.getSize() / 2), false },
        { "random", noise, false },
        { "text", juce::MemoryBlock ("hello", 5), false },
        { "huge child count", huge.getMemoryBlock(), false },
    };

    for (const auto& c : cases)
    {
        b->setGlobalBPM (150.0);
        b->getRootChain()->getActiveChannelData()->restoreFromData (2);
        learnBalance (*b, recorderB);
        ASSERT_EQ (b->getMidiControlAutomationHandler().getNumMappings(), 1);

        const auto machineWord = b->getChannelData();
        b->setStateInformation (c.nullPointer ? nullptr : c.data.getData(), (int) c.data.getSize());

        EXPECT_EQ (b->getGlobalBPM(), -1.0) << c.name;
        EXPECT_EQ (b->getChannelData(), machineWord) << c.name;
        EXPECT_EQ (b->getStoredProgramNumber(), 0) << c.name;
        EXPECT_EQ (b->getMidiControlAutomationHandler().getNumMappings(), 0) << c.name;
        EXPECT_FALSE (b->getKillStateHandler().isRestoringHostState()) << c.name;

        // Without "MidiChannelFilterData" the root chain keeps its filter.
        EXPECT_EQ (b->getRootChain()->getActiveChannelData()->exportData(), 2) << c.name;
    }
}

TEST_F (HostStateTest, MissingPropertiesTakeTheirDefaultsAndANonFiniteTempoCountsAsNone)
{
    juce::ValueTree v ("ControlData");
    v.setProperty ("HostTempo", std::numeric_limits<double>::infinity(), nullptr);
    v.setProperty ("Program", 4, nullptr);

    juce::MemoryOutputStream out;
    v.writeToStream (out);

    b->setGlobalBPM (150.0);
    const auto machineWord = b->getChannelData();
    restore (*b, out.getMemoryBlock());

    EXPECT_EQ (b->getGlobalBPM(), -1.0);
    EXPECT_EQ (b->getStoredProgramNumber(), 4);
    EXPECT_EQ (b->getChannelData(), machineWord);

    // A stored tempo is limited to 1 ... 1000 BPM; one that is no number is none.
    const std::pair<juce::var, double> tempos[] = {
        { std::numeric_limits<double>::quiet_NaN(), -1.0 },
        { 1.0e300, 1000.0 },
        { 1.0e-300, 1.0 },
        { "fast", -1.0 },
        { 0.0, 0.0 },
        { 133.0, 133.0 },
    };

    for (const auto& [stored, expected] : tempos)
    {
        juce::ValueTree t ("ControlData");
        t.setProperty ("HostTempo", stored, nullptr);
        juce::MemoryOutputStream tempoChunk;
        t.writeToStream (tempoChunk);
        restore (*b, tempoChunk.getMemoryBlock());

        // (Not printed through the var: JUCE prints a NaN with an undefined conversion.)
        EXPECT_EQ (b->getGlobalBPM(), expected) << (stored.isString() ? stored.toString() : juce::String ((double) stored));
    }
}

TEST_F (HostStateTest, TheStateManagersRestoreInTheirFixedOrderWhileTheEngineIsHeld)
{
    std::vector<std::string> log;
    auto& presets = b->getUserPresetHandler();

    // Registered in an order unlike the restore order.
    RecordingManager extra (*b, "Extra", log), mpe (*b, "MPEData", log), modules (*b, "Modules", log),
        custom (*b, "CustomJSON", log), automation (*b, "MidiAutomation", log);

    for (auto* m : { &extra, &mpe, &modules, &custom, &automation })
        presets.addStateManager (m);

    // The chunk: MIDI automation, module states, interface values, MPE data;
    // "AdditionalStates" are no part of it. The first instance stores no
    // module states, so that manager is reset.
    restore (*b, chunkOf (*a));
    EXPECT_EQ (log, (std::vector<std::string> { "MidiAutomation restore", "Modules reset", "MPEData restore" }));

    // The restore runs with audio held, as an internal load, with the
    // interface timers running although no editor is open.
    EXPECT_TRUE (automation.restoringHostState);
    EXPECT_TRUE (automation.internalLoad);
    EXPECT_FALSE (automation.timersSuspended);
    EXPECT_FALSE (b->getKillStateHandler().isRestoringHostState());
    EXPECT_FALSE (presets.isInternalPresetLoad());

    // 500 ms later the timers rest again.
    EXPECT_TRUE (b->isSuspensionRequested());
    EXPECT_TRUE (test::pumpUntil ([&] { return b->areInterfaceTimersSuspended(); }, 5000));

    // With a custom data model the chunk restores "CustomJSON" in place of
    // the interface values.
    log.clear();
    presets.enableCustomDataModel (true);
    restore (*b, chunkOf (*a));
    EXPECT_EQ (log, (std::vector<std::string> { "MidiAutomation restore", "Modules reset", "CustomJSON reset", "MPEData restore" }));

    // A custom data model that is not persistent stays as it is.
    log.clear();
    presets.enableCustomDataModel (false);
    restore (*b, chunkOf (*a));
    EXPECT_EQ (log, (std::vector<std::string> { "MidiAutomation restore", "Modules reset", "MPEData restore" }));
    presets.enableCustomDataModel (true);

    // A user preset restores the MIDI automation, the MPE data and then
    // every further manager, on the sample-loading thread.
    log.clear();
    juce::ValueTree preset ("Preset");
    preset.appendChild (juce::ValueTree ("Extra"), nullptr);
    presets.loadUserPresetFromValueTree (preset, {}, {}, false);

    // The product's interface takes the preset's module states and its
    // custom data first.
    ASSERT_TRUE (test::pumpUntil ([&] { return log.size() >= 5; }, 5000));
    EXPECT_EQ (log, (std::vector<std::string> { "Modules reset", "CustomJSON reset", "MidiAutomation reset", "MPEData reset", "Extra restore" }));
}

TEST_F (HostStateTest, ListenersHearOfTheRestoreLaterOnTheMessageThread)
{
    PresetListener listener;
    b->getUserPresetHandler().addListener (&listener);

    const auto elsewhere = test::testHome().getChildFile ("Elsewhere/Lead.preset");
    juce::ValueTree v ("ControlData");
    v.setProperty ("UserPreset", elsewhere.getFullPathName(), nullptr);

    juce::MemoryOutputStream out;
    v.writeToStream (out);
    restore (*b, out.getMemoryBlock());

    EXPECT_TRUE (listener.loaded.empty());
    ASSERT_TRUE (test::pumpUntil ([&] { return ! listener.loaded.empty(); }, 5000));
    EXPECT_EQ (listener.loaded.front(), elsewhere);

    b->getUserPresetHandler().removeListener (&listener);
}

TEST_F (HostStateTest, APresetNamedByTheChunkIsShownButSavesStayInTheUserPresetFolder)
{
    auto& presets = b->getUserPresetHandler();
    const auto folder = presets.getUserPresetFolder();
    ASSERT_NE (folder, juce::File());

    // A project file that names a preset outside the folder.
    const auto outside = test::testHome().getChildFile ("Elsewhere/Evil.preset");
    juce::ValueTree v ("ControlData");
    v.setProperty ("UserPreset", outside.getFullPathName(), nullptr);

    juce::MemoryOutputStream out;
    v.writeToStream (out);
    restore (*b, out.getMemoryBlock());

    EXPECT_EQ (presets.getCurrentlyLoadedFile(), outside);

    struct Case
    {
        juce::String name;
        juce::File expected;
    };

    const std::vector<Case> outsideCases {
        { "Mine", folder.getChildFile ("Mine.preset") },
        { "", {} },
        { "../Mine", {} },
        { "Sub/Mine", folder.getChildFile ("Sub/Mine.preset") },
        { "Sub/../../Mine", {} },
        { "..", {} },
        // Parts that start with "~" are plain names (not home folders).
        { "Bank/~corvane-no-such-user/Mine", juce::File (folder.getFullPathName() + "/Bank/~corvane-no-such-user/Mine.preset") },
        { "Bank/~/Mine", juce::File (folder.getFullPathName() + "/Bank/~/Mine.preset") },
        { "Bank/~Mine", juce::File (folder.getFullPathName() + "/Bank/~Mine.preset") },
    };

    for (const auto& c : outsideCases)
        EXPECT_EQ (presets.getSaveFileForName (c.name), c.expected) << c.name;

    // A current file inside the folder: saves go next to it.
    const auto inside = folder.getChildFile ("Bank/Pads/Warm.preset");
    presets.setCurrentlyLoadedFile (inside);

    EXPECT_EQ (presets.getSaveFileForName ("Cold"), inside.getSiblingFile ("Cold.preset"));
    EXPECT_EQ (presets.getSaveFileForName (""), inside);
    EXPECT_EQ (presets.getSaveFileForName ("../../Cold"), juce::File());
    EXPECT_EQ (presets.getSaveFileForName ("Soft\\Cold"), inside.getSiblingFile ("Soft").getChildFile ("Cold.preset"));

    // A relative name in the chunk is no file at all.
    juce::ValueTree relative ("ControlData");
    relative.setProperty ("UserPreset", "../../Evil.preset", nullptr);
    juce::MemoryOutputStream out2;
    relative.writeToStream (out2);
    restore (*b, out2.getMemoryBlock());
    EXPECT_EQ (presets.getCurrentlyLoadedFile(), inside);
}

//==============================================================================
namespace
{

// A recording generator that counts the blocks it renders and can hold the
// next voice kill until a condition holds. The thread guard kills the voices
// on the host's thread after the block's first check of the restore flag,
// with the audio lock held (tried), and the block tries that lock once more
// for its rendering afterwards.
struct GateSynth : public RecordingSynth
{
    using RecordingSynth::RecordingSynth;

    void killAllVoices() override
    {
        RecordingSynth::killAllVoices();

        if (! holdNextKill.exchange (false))
            return;

        held.store (true);
        releasedInTime.store (test::waitFor (releaseWhen));
    }

    // While armed the generator still sounds, so the held block renders.
    bool hasActiveVoicesOrTail() override { return sounding.load() || RecordingSynth::hasActiveVoicesOrTail(); }

    void renderNextBlockWithModulators (juce::AudioSampleBuffer& out, const VantorEventBuffer& events) override
    {
        numRendered.fetch_add (1);
        RecordingSynth::renderNextBlockWithModulators (out, events);
    }

    std::function<bool()> releaseWhen;
    std::atomic<bool> holdNextKill { false }, sounding { false }, held { false }, releasedInTime { false };
    std::atomic<int> numRendered { 0 };
};

// Restored first of all managers; runs a function at that moment.
struct FirstManager : public UserPresetStateManager
{
    juce::ValueTree exportAsValueTree() const override { return {}; }
    void restoreFromValueTree (const juce::ValueTree&) override { onRestore(); }
    void resetState() override { onRestore(); }
    juce::Identifier getStateId() const override { return "MidiAutomation"; }

    std::function<void()> onRestore;
};

// What became of a block that passed its first check of the restore flag
// just before a restore began.
struct HeldBlockOutcome
{
    bool wasHeld = false, releasedInTime = false, endedDuringRestore = false, silent = false;
    int numRendered = -1;
};

HeldBlockOutcome restoreWhileABlockIsPastItsFirstCheck()
{
    HeldBlockOutcome outcome;
    auto p = test::createProcessor();
    p->prepareToPlay (44100.0, 256);
    auto& gate = test::addGenerator<GateSynth> (*p, "Gate");
    p->getModuleStateManager().addModule ("Gate", &gate);

    HostBlock first (256), held (256);
    p->processBlock (first.audio, first.midi);
    const auto chunk = chunkOf (*p);
    const auto renderedBefore = gate.numRendered.load();

    // A module change asks for silence: the next block, past its first
    // check of the restore flag, kills the voices and stays there (holding
    // the guard's ticket list, so the ticket goes back only after the
    // block, and the audio lock) until the restore has raised its flag. The
    // restore then waits for the audio lock; the block, whose voices still
    // sound, goes on to try that lock for its rendering: before the restore
    // takes it, while it holds it or after it left it again.
    auto& guard = p->getKillStateHandler();
    gate.sounding = true;
    gate.releaseWhen = [&guard] { return guard.isRestoringHostState(); };
    gate.holdNextKill = true;
    const auto ticket = guard.requestTicket();

    std::atomic<bool> blockDone { false };
    std::thread host ([&]
    {
        p->processBlock (held.audio, held.midi);
        blockDone = true;
    });

    outcome.wasHeld = test::waitFor ([&] { return gate.held.load(); });

    // Once the restore changes state the block has ended (it never waits
    // for the restore).
    FirstManager probe;
    probe.onRestore = [&] { outcome.endedDuringRestore = test::waitFor ([&] { return blockDone.load(); }); };

    p->getUserPresetHandler().addStateManager (&probe);
    restore (*p, chunk);
    host.join();
    guard.removeTicket (ticket);
    p->getUserPresetHandler().removeStateManager (&probe);

    outcome.releasedInTime = gate.releasedInTime.load();
    outcome.numRendered = gate.numRendered.load() - renderedBefore;
    outcome.silent = held.isSilent();
    return outcome;
}

} // namespace

// Which of the three ways the block goes depends on the scheduler, so the
// race is run a few times; in each the block holds still and renders nothing.
TEST (HostStateThreads, ABlockThatPassedTheRestoreCheckBeforeTheRestoreBeganStillHolds)
{
    for (int round = 0; round < 8; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        const auto outcome = restoreWhileABlockIsPastItsFirstCheck();

        ASSERT_TRUE (outcome.wasHeld) << "the block never killed the voices";
        EXPECT_TRUE (outcome.releasedInTime) << "the held block waited in vain for the restore to begin";
        EXPECT_TRUE (outcome.endedDuringRestore) << "the restore waited in vain for the held block to end";
        EXPECT_EQ (outcome.numRendered, 0);
        ASSERT_TRUE (outcome.silent);
    }
}

TEST (HostStateThreads, RestoresRaceTenThousandBlocks)
{
    auto p = test::createProcessor();
    p->prepareToPlay (44100.0, 64);

    // The restore of the stored module states rebuilds the tone's chains
    // (its envelope is deleted and made anew) while blocks play notes.
    auto& tone = test::addTestTone (*p);
    p->getModuleStateManager().addModule ("Sine", &tone);
    const auto chunk = chunkOf (*p);

    std::atomic<bool> finished { false };
    std::thread host ([&]
    {
        for (int i = 0; i < 10000; ++i)
        {
            HostBlock b (64, 0.0f);

            if (i % 4 == 0)
                b.noteOn (0, 60 + i % 12);
            else if (i % 4 == 2)
                b.noteOff (32, 60 + (i - 2) % 12);

            p->processBlock (b.audio, b.midi);
        }

        finished = true;
    });

    int numRestores = 0;

    while (! finished.load())
    {
        restore (*p, chunk);
        ++numRestores;
    }

    host.join();
    EXPECT_GT (numRestores, 0);
    EXPECT_FALSE (p->getKillStateHandler().isRestoringHostState());
}

TEST_F (HostStateTest, SavesGoIntoTheFolderThatTheUserPresetFolderIsRedirectedTo)
{
    auto& presets = b->getUserPresetHandler();
    const auto own = b->getSampleManager().getProjectHandler().getSubDirectory (FileHandlerBase::UserPresets);
    const auto elsewhere = test::testHome().getChildFile ("Shared Presets");
    ASSERT_TRUE (own.createDirectory());
    ASSERT_TRUE (elsewhere.createDirectory());
    ASSERT_TRUE (FileHandlerBase::getLinkFile (own).replaceWithText (elsewhere.getFullPathName()));

    EXPECT_EQ (presets.getUserPresetFolder(), elsewhere);

    // A preset loaded from the redirected folder saves in place and beside it.
    const auto loaded = elsewhere.getChildFile ("Pads/Warm.preset");
    presets.setCurrentlyLoadedFile (loaded);

    EXPECT_EQ (presets.getSaveFileForName (""), loaded);
    EXPECT_EQ (presets.getSaveFileForName ("Cold"), loaded.getSiblingFile ("Cold.preset"));

    presets.setCurrentlyLoadedFile ({});
    EXPECT_EQ (presets.getSaveFileForName ("Cold"), elsewhere.getChildFile ("Cold.preset"));
    EXPECT_EQ (presets.getSaveFileForName ("../Cold"), juce::File());

    FileHandlerBase::getLinkFile (own).deleteFile();
}

} // namespace vantor

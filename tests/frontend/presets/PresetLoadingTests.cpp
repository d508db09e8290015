// Whole presets loaded, cleared and reset while no host renders (the thread
// guard is not initialised, so every load runs at once on the calling
// thread): the root chain's id, the order of the steps and status texts, a
// load that fails at any step, clearing and resetting the engine, and the
// first instrument's test preset loaded at run time and played as the test
// bundle plays it.

#include "tests/frontend/presets/PresetLoadingSupport.h"

#include "core/tree/chains/ModuleFactoryTypes.h"
#include "frontend/controller/CustomKeyboardState.h"
#include "frontend/threads/LockFreeDispatcher.h"
#include "frontend/presets/UserPresetHandler.h"
#include "tests/core/tree/synth/RootChainTestSupport.h"
#include "tests/frontend/threads/EngineThreadsSupport.h"
#include "tests/support/SignalTestSupport.h"

#include <complex>

namespace vantor
{
namespace
{

using test::ChangeKindRecorder;
using test::LoadObserver;
using test::Step;

struct CountingPresetListener : public MainController::LockFreeDispatcher::PresetLoadListener
{
    void onPresetLoaded() override { ++count; }
    int count = 0;
};

class PresetLoadingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = test::createProcessor();
        processor->prepareToPlay (48000.0, 512);
        ASSERT_FALSE (processor->getKillStateHandler().isInitialised());
    }

    juce::String consoleText() { return test::flushConsole (*processor); }

    std::unique_ptr<FrontendProcessor> processor;
};

//==============================================================================
TEST_F (PresetLoadingTest, TheRootChainTakesTheModuleTreesIdOrMainSynthChain)
{
    struct Case
    {
        const char* what;
        std::function<juce::ValueTree (juce::ValueTree)> make;
        const char* expectedId;
    };

    const Case cases[] = {
        { "the preset as it is", [] (juce::ValueTree p) { return p; }, "Test Wave Filter Gain" },
        { "without an ID", [] (juce::ValueTree p) { p.removeProperty ("ID", nullptr); return p; }, "MainSynthChain" },
        { "with an empty ID", [] (juce::ValueTree p) { p.setProperty ("ID", "", nullptr); return p; }, "MainSynthChain" },
        { "inside a holder, without an ID", [] (juce::ValueTree p)
          {
              p.removeProperty ("ID", nullptr);
              juce::ValueTree holder ("Preset");
              holder.appendChild (p, nullptr);
              return holder;
          }, "MainSynthChain" },
    };

    for (const auto& c : cases)
    {
        processor->loadPresetFromTree (c.make (test::filterGainPreset()));

        EXPECT_EQ (processor->getRootChain()->getId(), c.expectedId) << c.what;
        EXPECT_TRUE (test::hasTheWaveGenerator (*processor)) << c.what;
    }
}

TEST_F (PresetLoadingTest, WithoutAHostTheLoadRunsAtOnceThroughEveryStepAndPreloadingEndsBeforeItReturns)
{
    CountingPresetListener presetListener;
    processor->getLockFreeDispatcher().addPresetLoadListener (&presetListener);
    const auto notificationsBefore = presetListener.count;

    const LoadObserver observer (*processor);
    processor->loadPresetFromTree (test::filterGainPreset());

    EXPECT_TRUE (test::hasTheWaveGenerator (*processor));
    EXPECT_FALSE (processor->getSampleManager().isPreloading());
    EXPECT_FALSE (processor->isBuildingModules());

    const auto records = observer.getRecords();
    ASSERT_EQ ((int) records.size(), test::lastLoadStep);

    for (int i = 0; i < (int) records.size(); ++i)
    {
        EXPECT_EQ ((int) records[(size_t) i].step, test::firstLoadStep + i);
        EXPECT_EQ (records[(size_t) i].threadKind, test::GuardThreadKind::Message) << i;
    }

    const auto texts = observer.getStatusTexts();
    ASSERT_GE (texts.size(), 4) << texts.joinIntoString (", ");
    EXPECT_EQ (texts[0], "Closing...");
    EXPECT_EQ (texts[1], "Building modules...");
    EXPECT_EQ (texts[2], "Compiling scripts...");
    EXPECT_EQ (texts[3], "Initialising audio...");

    // The preset-load listeners heard of it on this thread, during the load.
    EXPECT_EQ (presetListener.count, notificationsBefore + 1);
    EXPECT_EQ (processor->getSampleManager().getStatusText(), "Done...");

    // The next block ends every note.
    EXPECT_TRUE (processor->isAllNotesOffPending());

    processor->getLockFreeDispatcher().removePresetLoadListener (&presetListener);
}

TEST_F (PresetLoadingTest, BeforeTheFirstPrepareTheLoadPreparesNothing)
{
    auto unprepared = test::createProcessor();
    const LoadObserver observer (*unprepared);

    unprepared->loadPresetFromTree (test::filterGainPreset());

    EXPECT_TRUE (test::hasTheWaveGenerator (*unprepared));
    EXPECT_EQ (unprepared->getProcessingBlockSize(), -1);
    EXPECT_FALSE (observer.getStatusTexts().contains ("Initialising audio..."));
}

//==============================================================================
// Whatever step throws, the load ends there: the flags and the preloading
// state are reset, the text is raised as overlay 12 and written to the
// console, and the next load builds the instrument.
TEST_F (PresetLoadingTest, AStepThatThrowsEndsTheLoadCleanlyAndTheNextLoadWorks)
{
    for (int failing = test::firstLoadStep; failing <= test::lastLoadStep; ++failing)
    {
        const auto text = "step " + juce::String (failing) + " failed";

        {
            const LoadObserver observer (*processor, [&] (Step s)
            {
                if ((int) s == failing)
                    throw juce::String (text);
            });

            processor->cancelAllNotesOffPending();
            processor->loadPresetFromTree (test::filterGainPreset());

            EXPECT_FALSE (observer.sawStep ((Step) (failing + 1))) << text;
        }

        EXPECT_FALSE (processor->isBuildingModules()) << text;
        EXPECT_FALSE (processor->getSampleManager().isPreloading()) << text;
        EXPECT_FALSE (processor->getSampleManager().isPreloadingDeferred()) << text;
        EXPECT_EQ (processor->getSampleManager().getStatusText(), "") << text;
        EXPECT_TRUE (processor->isAllNotesOffPending()) << text;
        EXPECT_EQ (processor->getCurrentOverlayState(), OverlayMessageBroadcaster::CustomErrorMessage) << text;
        EXPECT_EQ (processor->getCurrentOverlayMessage(), text);
        EXPECT_TRUE (consoleText().contains ("The preset could not be loaded: " + text)) << text;

        processor->loadPresetFromTree (test::filterGainPreset());
        EXPECT_TRUE (test::hasTheWaveGenerator (*processor)) << "after " << text;
        EXPECT_EQ (processor->getRootChain()->getId(), "Test Wave Filter Gain") << "after " << text;
    }
}

// A generator whose restore throws, as a damaged module state might.
class ThrowingSynth : public test::RecordingSynth
{
public:
    using RecordingSynth::RecordingSynth;

    juce::Identifier getType() const override { return "ThrowingSynth"; }

    void restoreFromValueTree (const juce::ValueTree&) override { throw juce::String ("The module state is damaged"); }
};

class ThrowingSynthFactory : public test::TestSynthFactory
{
public:
    explicit ThrowingSynthFactory (Processor* owner) : TestSynthFactory (owner), throwingIndex (typeList.size())
    {
        typeList.add ({ "ThrowingSynth", "Throwing Synth" });
    }

    Processor* createProcessor (int typeIndex, const juce::String& id) override
    {
        if (typeIndex != throwingIndex)
            return TestSynthFactory::createProcessor (typeIndex, id);

        setLastCreationResult (juce::Result::ok());
        return new ThrowingSynth (getOwner()->getMainController(), id);
    }

private:
    const int throwingIndex;
};

TEST_F (PresetLoadingTest, AModuleThatThrowsWhileItIsRestoredEndsTheLoadAndLeavesTheFlagsDown)
{
    auto* root = processor->getRootChain();
    root->setFactoryType (new ThrowingSynthFactory (root));

    auto preset = test::filterGainPreset();
    test::findModuleTree (preset, "Wave").setProperty ("Type", "ThrowingSynth", nullptr);

    const LoadObserver observer (*processor);
    processor->loadPresetFromTree (preset);

    EXPECT_FALSE (observer.sawStep (Step::connectGlobalModulators));
    EXPECT_FALSE (processor->isBuildingModules());
    EXPECT_FALSE (processor->getSampleManager().isPreloading());
    EXPECT_EQ (processor->getCurrentOverlayState(), OverlayMessageBroadcaster::CustomErrorMessage);
    EXPECT_EQ (processor->getCurrentOverlayMessage(), "The module state is damaged");

    processor->loadPresetFromTree (test::filterGainPreset());
    EXPECT_TRUE (test::hasTheWaveGenerator (*processor));
}

TEST_F (PresetLoadingTest, APresetWithoutAModuleTreeIsReportedAndLeavesAnEmptyInstrument)
{
    processor->loadPresetFromTree (test::filterGainPreset());

    juce::ValueTree holder ("Preset");
    holder.appendChild (juce::ValueTree ("MidiAutomation"), nullptr);
    processor->loadPresetFromTree (holder);

    EXPECT_TRUE (test::rootChainIsEmpty (*processor));
    EXPECT_EQ (processor->getCurrentOverlayState(), OverlayMessageBroadcaster::CustomErrorMessage);
    EXPECT_EQ (processor->getCurrentOverlayMessage(), "The preset holds no module tree");
}

//==============================================================================
TEST_F (PresetLoadingTest, ClearingLeavesAnEmptyRootChainAfterChangeKindsThreeThenTwo)
{
    processor->loadPresetFromTree (test::filterGainPreset());
    ASSERT_TRUE (test::hasTheWaveGenerator (*processor));
    test::pumpFor (100);

    ChangeKindRecorder recorder (*processor);
    processor->clearPreset();

    // Kind 3 at once on the message thread, kind 2 posted by the reset.
    EXPECT_EQ (recorder.kinds, std::vector<int> ({ 3 }));
    EXPECT_TRUE (test::pumpUntil ([&] { return recorder.kinds.size() == 2; }));
    EXPECT_EQ (recorder.kinds, std::vector<int> ({ 3, 2 }));

    EXPECT_TRUE (test::rootChainIsEmpty (*processor));
}

TEST_F (PresetLoadingTest, ResettingTheControllerReturnsItsServicesToAFreshEngine)
{
    processor->loadPresetFromTree (test::filterGainPreset());
    test::pumpFor (50);

    struct NoOp : public juce::UndoableAction
    {
        bool perform() override { return true; }
        bool undo() override { return true; }
    };

    auto& keyboard = processor->getKeyboardState();
    keyboard.setColourForSingleKey (60, juce::Colours::red);
    keyboard.setColourForSingleKey (126, juce::Colours::blue);
    processor->getScriptDataObject (0)->setProperty ("counter", 3);
    processor->getControlUndoManager()->perform (new NoOp());
    processor->setScriptLookAndFeel (new juce::DynamicObject());
    processor->getMasterClock().setSyncMode (MasterClock::SyncMode::InternalOnly);

    processor->resetController (0);

    EXPECT_TRUE (test::rootChainIsEmpty (*processor));
    EXPECT_FALSE (keyboard.hasColourForKey (60));
    EXPECT_FALSE (keyboard.hasColourForKey (126));
    EXPECT_EQ (processor->getScriptDataObject (0)->getProperties().size(), 0);
    EXPECT_FALSE (processor->getControlUndoManager()->canUndo());
    EXPECT_EQ (processor->getScriptLookAndFeel(), nullptr);
    EXPECT_FALSE (processor->getMasterClock().allowsInternalClock());

    // Still prepared as the host prepared it.
    EXPECT_EQ (processor->getProcessingBlockSize(), 512);
    EXPECT_EQ (processor->getEngineSampleRate(), 48000.0);
}

TEST_F (PresetLoadingTest, ResettingVoicesAfterALoadFollowsEveryGeneratorsBypassFlag)
{
    auto& playing = test::addGenerator<test::RecordingSynth> (*processor, "Playing");
    auto& bypassed = test::addGenerator<test::RecordingSynth> (*processor, "Bypassed");

    // Render states that disagree with the bypass flags, as a load leaves
    // them when the voices were never killed.
    bypassed.setBypassed (true, dispatch::dontSendNotification);
    playing.setRenderBypassed (true);
    bypassed.setRenderBypassed (false);

    processor->cancelAllNotesOffPending();
    processor->resetVoicesAfterLoad (false);
    EXPECT_TRUE (processor->isAllNotesOffPending());
    EXPECT_TRUE (playing.isRenderBypassed());

    processor->cancelAllNotesOffPending();
    processor->resetVoicesAfterLoad (true);
    EXPECT_TRUE (processor->isAllNotesOffPending());
    EXPECT_FALSE (playing.isRenderBypassed());
    EXPECT_TRUE (bypassed.isRenderBypassed());
}

TEST_F (PresetLoadingTest, RebuildingTheScriptsEmptiesTheGlobalVariablesAndKeepsTheDefaultPresetManager)
{
    processor->getScriptDataObject (0)->setProperty ("shared", 1);

    processor->rebuildAllScripts();

    EXPECT_EQ (processor->getScriptDataObject (0)->getProperties().size(), 0);

    // The product names no default user preset: the manager holds nothing,
    // also when it is offered a tree, and loads nothing.
    auto* manager = processor->getUserPresetHandler().getDefaultPresetManager();
    ASSERT_NE (manager, nullptr);
    processor->getUserPresetHandler().initDefaultPresetManager (juce::ValueTree ("Preset"));
    EXPECT_EQ (processor->getUserPresetHandler().getDefaultPresetManager(), manager);
    EXPECT_TRUE (manager->getDefaultPresetName().isEmpty());
    EXPECT_FALSE (manager->getDefaultPreset().isValid());
}

TEST_F (PresetLoadingTest, TheUserPresetServiceExportsEveryStateInRegistrationOrder)
{
    processor->loadPresetFromTree (test::filterGainPreset());

    juce::ValueTree all ("States");
    processor->getUserPresetHandler().exportAllStates (all);

    juce::ValueTree oneByOne ("States");

    for (const auto* id : { "MidiAutomation", "MPEData", "Modules" })
        processor->getUserPresetHandler().saveStateManagers (oneByOne, id);

    EXPECT_TRUE (all.isEquivalentTo (oneByOne)) << all.toXmlString() << oneByOne.toXmlString();
    EXPECT_TRUE (all.getChildWithName ("MidiAutomation").isValid());
    EXPECT_TRUE (all.getChildWithName ("MPEData").isValid());
}

//==============================================================================
// The first instrument loaded at run time and played as the test bundle's
// end-to-end test plays it (tests/e2e/product/TestBundleE2ETests.cpp): note 57 for
// one second at 48 kHz in blocks of 512, three times: as the preset is, with
// the filter bypassed and with the simple gain at 0 dB. A processor built
// as the plug-in builds it loads the preset through loadPresetFromTree.
constexpr double rate = 48000.0;

juce::AudioSampleBuffer playNote57 (const juce::ValueTree& preset)
{
    auto processor = test::createProcessor();
    processor->prepareToPlay (rate, 512);
    processor->loadPresetFromTree (preset);
    EXPECT_TRUE (test::hasTheWaveGenerator (*processor));

    // The first block after a load ends every note: the host plays on for a
    // block before the note starts.
    {
        test::HostBlock first (512, 0.0f);
        processor->processBlock (first.audio, first.midi);
    }

    const auto noteOff = (int) rate;
    const auto length = noteOff + (int) (rate * 0.25);
    const auto numBlocks = (length + 511) / 512;

    juce::AudioSampleBuffer out (2, numBlocks * 512);

    for (int b = 0; b < numBlocks; ++b)
    {
        test::HostBlock block (512, 0.0f);
        const auto start = b * 512;

        if (b == 0)
            block.noteOn (0, 57);

        if (noteOff >= start && noteOff < start + 512)
            block.noteOff (noteOff - start, 57);

        processor->processBlock (block.audio, block.midi);

        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, start, block.audio, c, 0, 512);
    }

    out.setSize (2, length, true);
    return out;
}

TEST (PresetLoadingApi, TheFirstInstrumentLoadedAtRunTimePlaysThroughItsFilterAndGain)
{
    const auto out = playNote57 (test::filterGainPreset());

    auto noFilter = test::filterGainPreset();
    test::findModuleTree (noFilter, "Filter").setProperty ("Bypassed", true, nullptr);
    const auto unfiltered = playNote57 (noFilter);

    auto zeroDecibels = test::filterGainPreset();
    test::findModuleTree (zeroDecibels, "Out Gain").setProperty ("Gain", 0.0, nullptr);
    const auto atZeroDecibels = playNote57 (zeroDecibels);

    const auto noteOff = (int) rate;
    const auto ms = [] (double t) { return (int) (t * rate / 1000.0); };
    const auto window = 1 << 15;
    const auto from = ms (250.0);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NEAR (test::measureFrequency (out.getReadPointer (ch), noteOff, rate), 220.0, 0.5) << ch;

        // The partials up to 5 kHz: filtered against unfiltered as the
        // low-pass's response says.
        for (int k = 1; k * 220 <= 5000; ++k)
        {
            const auto f = 220.0 * k;
            const auto filtered = test::amplitudeAt (out.getReadPointer (ch, from), window, f, rate);
            const auto plain = test::amplitudeAt (unfiltered.getReadPointer (ch, from), window, f, rate);
            ASSERT_GT (plain, 1.0e-4) << "partial " << k;
            EXPECT_NEAR (20.0 * std::log10 (filtered / plain), test::lowPassDecibels (f, 1000.0, rate), 1.0) << "channel " << ch << ", partial " << k;
        }

        // -6 dB against the same render at 0 dB.
        const auto rms = [&] (const juce::AudioSampleBuffer& b) { return b.getRMSLevel (ch, from, window); };
        EXPECT_NEAR (20.0 * std::log10 (rms (out) / rms (atZeroDecibels)), -6.0, 0.1) << ch;

        // The attack in the level: rising over its 100 ms, then held.
        const auto level = [&] (double t) { return out.getMagnitude (ch, ms (t), ms (5.0)); };
        const auto held = level (500.0);
        EXPECT_GT (held, 0.05f) << ch;
        EXPECT_LT (level (0.0), 0.2f * held) << ch;
        EXPECT_LT (level (20.0), level (60.0)) << ch;
        EXPECT_LT (level (60.0), level (95.0)) << ch;
        EXPECT_NEAR (level (150.0), held, 0.05f * held) << ch;

        // Silence after the release.
        const auto tail = (int) rate / 10;
        EXPECT_EQ (out.getMagnitude (ch, out.getNumSamples() - tail, tail), 0.0f) << ch;
    }
}

} // namespace
} // namespace vantor

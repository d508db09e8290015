// The MPE panel's edits in the state a host keeps: an instance of the
// instrument of tools/data/test-mod-mpe.json (MPE on, the pressure modulator
// "Press" connected) built in the test from the same engine as the plug-in,
// with an MPE panel open on its controller. The panel deletes the row and
// then adds the modulator again through its last row; the state chunk saved
// after each step is restored in the test bundle, where note 69 on channel
// 2 with pressure 64 plays at the unmodulated level without the connection
// and at 64/127 with it (within 1 %, measured as the player-control tests
// measure it).

#ifndef CORVANE_TEST_SOURCE_DIR
 #define CORVANE_TEST_SOURCE_DIR CORVANE_SOURCE_DIR
#endif

#include "tests/e2e/HostStateSupport.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/display/RecordingDialogs.h"
#include "tests/ui/floating/midi/MPEPanelSupport.h"

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

constexpr int noteStart = 24000;

float levelFrom (const juce::AudioBuffer<float>& b, int sample)
{
    if (b.getNumSamples() < sample + 4800)
        return -1.0f;

    return juce::jmax (b.getMagnitude (0, sample, 4800), b.getMagnitude (1, sample, 4800));
}

// The level of the pressed note in the test bundle restored from the chunk.
float pressedLevel (const juce::MemoryBlock& chunk, int connections)
{
    const ScopedTestPreset preset (dataFile ("test-mod-mpe.json").getFullPathName());
    auto plugin = load (testBundle());

    if (plugin == nullptr)
        return -1.0f;

    // The preset's own connection is made first; the chunk replaces it.
    EXPECT_TRUE (vantor::test::pumpUntil ([&]
    {
        return vantor::test::controlDataOf (plugin->getState()).getChildWithName ("MPEData").getNumChildren() == 1;
    }));

    plugin->setState (vantor::test::withComponentState (plugin->getState(), chunk));

    EXPECT_TRUE (vantor::test::pumpUntil ([&]
    {
        return vantor::test::controlDataOf (plugin->getState()).getChildWithName ("MPEData").getNumChildren() == connections;
    })) << "the restored connections";

    // The modulator's bypass change reaches its chain through the message
    // thread.
    vantor::test::pumpUntil ([] { return false; }, 300);

    juce::MidiMessageSequence seq;
    seq.addEvent (juce::MidiMessage::noteOn (2, 69, (juce::uint8) 127), noteStart);
    seq.addEvent (juce::MidiMessage::channelPressureChange (2, 64), noteStart + 4800);

    auto o = options (512);
    o.tailSeconds = 1.5;
    return levelFrom (plugin->render (seq, o), noteStart + 9600);
}

} // namespace

TEST (MPEPanelBundle, TheStatesAfterDeletingAndAddingAgainRestoreInThePlugin)
{
    using namespace vantor;

    juce::MemoryBlock deleted, added;
    {
        auto p = test::mpeProcessor();
        auto& data = p->getMidiControlAutomationHandler().getMPEData();
        auto* press = test::findMpeModulator (*p, "Press");
        ASSERT_NE (press, nullptr);

        test::MPEPanelHolder holder (*p);
        auto& panel = holder.panel();
        test::RecordingDialogs dialogs;
        const platform::ScopedDialogHandler scope (dialogs);

        test::BlockThread host (*p);

        ASSERT_NE (panel.getRowComponent (0), nullptr);
        panel.getRowComponent (0)->deleteButton.triggerClick();
        ASSERT_TRUE (test::pumpUntil ([&] { return data.getNumConnections() == 0 && panel.getLastRowComponent() != nullptr; }, 10000));
        p->getStateInformation (deleted);

        dialogs.menuAnswers.push_back (1);
        panel.getLastRowComponent()->addButton.triggerClick();
        ASSERT_TRUE (test::pumpUntil ([&] { return data.isConnected (press) && panel.getCurrentModulator() == press; }, 10000));
        p->getStateInformation (added);
    }

    const auto unmodulated = pressedLevel (deleted, 0);
    const auto modulated = pressedLevel (added, 1);

    EXPECT_NEAR (unmodulated, 1.0f, 0.01f);
    EXPECT_NEAR (modulated, 64.0f / 127.0f, 0.01f * 64.0f / 127.0f);
}

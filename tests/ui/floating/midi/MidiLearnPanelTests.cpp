// The "MidiLearnPanel" over the plug-in's MIDI automation handler: the row
// order across controllers, the texts (a script control's plug-in name),
// removal of every assignment of a parameter, a deleted module, a range
// edit that changes only its row, and a snapshot with three assignments.
// The rows come from a copy that the panel takes at the handler's change
// messages: painting never waits for the audio lock.

#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/frontend/processor/ScriptedParameterSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/floating/midi/MidiLearnPanel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{
namespace
{

using Range = juce::NormalisableRange<double>;

class MidiLearnPanelTest : public ::testing::Test
{
protected:
    MidiLearnPanelTest()
    {
        processor = createScriptedParameterProcessor();
        front = processor->findInterfaceScriptProcessor();
        synth = &addGenerator<RecordingSynth> (*processor, "Synth");
        tile = std::make_unique<FloatingTile> (processor.get(), nullptr, juce::JSON::parse (R"({"Type": "MidiLearnPanel"})"));
        tile->setSize (500, 300);
    }

    ~MidiLearnPanelTest() override { tile.reset(); }

    MidiControllerAutomationHandler& handler() { return processor->getMidiControlAutomationHandler(); }
    MidiLearnPanel& panel() { return *dynamic_cast<MidiLearnPanel*> (tile->getCurrentFloatingPanel()); }

    // The panel takes its rows anew at the handler's change message.
    void learn (Processor* p, int attribute, Range r, int cc)
    {
        handler().beginLearning (p, attribute, r);
        handler().completeLearning (cc);
        EXPECT_TRUE (pumpUntil ([&] { return panel().getNumRows() == handler().getNumMappings(); }, 5000))
            << "waited for the panel to take the new assignment";
    }

    int rows() { return panel().getNumRows(); }

    std::unique_ptr<FrontendProcessor> processor;
    JavascriptMidiProcessor* front = nullptr;
    RecordingSynth* synth = nullptr;
    std::unique_ptr<FloatingTile> tile;
};

TEST_F (MidiLearnPanelTest, EmptyWithoutAssignments)
{
    ASSERT_NE (tile->getCurrentFloatingPanel(), nullptr);
    EXPECT_EQ (panel().getTypeId(), juce::Identifier ("MidiLearnPanel"));
    EXPECT_EQ (dynamic_cast<juce::Component&> (panel()).getName(), "MIDI Control List");
    EXPECT_EQ (rows(), 0);

    panel().deleteKeyPressed (0);
    EXPECT_EQ (handler().getNumMappings(), 0);
    EXPECT_EQ (panel().getCellText (0, 1), "");
    EXPECT_EQ (panel().getRowRange (0).start, 0.0);
    EXPECT_EQ (panel().getRowRange (0).end, 1.0);
}

TEST_F (MidiLearnPanelTest, RowsRunOverTheControllersInStoredOrder)
{
    learn (synth, ModulatorSynth::Gain, { 0.0, 1.0 }, 7);
    learn (front, 2, { 0.0, 1.0 }, 7);
    learn (synth, ModulatorSynth::Balance, { -1.0, 1.0 }, 1);

    ASSERT_EQ (rows(), 3);

    const struct
    {
        const char* cc;
        const char* parameter;
    } expected[] = { { "1", "Balance" }, { "7", "Gain" }, { "7", "Skewed Knob" } };

    for (int r = 0; r < 3; ++r)
    {
        EXPECT_EQ (panel().getCellText (r, MidiLearnPanel::IndexColumn), expected[r].cc) << r;
        EXPECT_EQ (panel().getCellText (r, MidiLearnPanel::ParameterColumn), expected[r].parameter) << r;
        EXPECT_EQ (panel().getCellText (r, MidiLearnPanel::MinColumn), "") << r;
    }

    // A control without a plug-in name shows its id.
    learn (front, 0, { 0.0, 1.0 }, 9);
    EXPECT_EQ (rows(), 4);
    EXPECT_EQ (panel().getCellText (3, MidiLearnPanel::ParameterColumn), "Knob");
}

TEST_F (MidiLearnPanelTest, DeleteRemovesEveryAssignmentOfTheParameterAndRefreshesAtTheMessage)
{
    learn (synth, ModulatorSynth::Gain, { 0.0, 1.0 }, 7);
    learn (synth, ModulatorSynth::Gain, { 0.0, 1.0 }, 3);
    learn (synth, ModulatorSynth::Balance, { -1.0, 1.0 }, 5);

    auto& table = panel().getTable();
    table.updateContent();
    ASSERT_EQ (table.getNumRows(), 3);

    // Row 2 is the gain on controller 7: the one on 3 goes with it.
    panel().deleteKeyPressed (2);
    EXPECT_EQ (handler().getNumMappings(), 1);
    EXPECT_EQ (panel().getCellText (0, MidiLearnPanel::ParameterColumn), "Balance");

    // Removal from elsewhere reaches the table with the handler's message.
    handler().removeMapping (synth, ModulatorSynth::Balance, juce::sendNotification);
    EXPECT_TRUE (pumpUntil ([&] { return table.getNumRows() == 0; }, 5000)) << "waited for the table to refresh";
}

TEST_F (MidiLearnPanelTest, ADeletedModuleShowsEmptyTexts)
{
    auto& doomed = addGenerator<RecordingSynth> (*processor, "Doomed");
    learn (&doomed, ModulatorSynth::Gain, { 0.0, 1.0 }, 4);
    ASSERT_EQ (panel().getCellText (0, MidiLearnPanel::IndexColumn), "4");

    processor->getRootChain()->getHandler()->remove (&doomed, true);
    ASSERT_TRUE (pumpUntil ([&] { return handler().getMappingAt (0).processor.get() == nullptr; }, 5000));

    EXPECT_EQ (panel().getCellText (0, MidiLearnPanel::IndexColumn), "");
    EXPECT_EQ (panel().getCellText (0, MidiLearnPanel::ParameterColumn), "");
}

TEST_F (MidiLearnPanelTest, MaxChangesOnlyItsRowsUpperBound)
{
    learn (synth, ModulatorSynth::Gain, { 0.0, 1.0 }, 7);
    learn (synth, ModulatorSynth::Balance, { -1.0, 1.0 }, 7);
    learn (synth, ModulatorSynth::KillFadeTime, { 0.0, 20000.0 }, 2);
    ASSERT_EQ (rows(), 3);

    std::unique_ptr<juce::Component> cell (panel().refreshComponentForCell (1, MidiLearnPanel::MaxColumn, false, nullptr));
    auto* column = dynamic_cast<TableFloatingTileBase::ValueSliderColumn*> (cell.get());
    ASSERT_NE (column, nullptr);
    EXPECT_EQ (column->getSlider().getValue(), 1.0);

    column->getSlider().setValue (0.5, juce::sendNotificationSync);

    EXPECT_EQ (handler().getMappingAt (1).range.end, 0.5);
    EXPECT_EQ (handler().getMappingAt (1).range.start, 0.0);
    EXPECT_EQ (handler().getMappingAt (1).controllerNumber, 7);
    EXPECT_EQ (panel().getCellText (1, MidiLearnPanel::ParameterColumn), "Gain");
    EXPECT_EQ (handler().getMappingAt (2).range.end, 1.0);
    EXPECT_EQ (handler().getMappingAt (0).range.end, 20000.0);

    // Inversion is stored in the row's entry only.
    panel().setRowInverted (2, true);
    EXPECT_TRUE (handler().getMappingAt (2).inverted);
    EXPECT_FALSE (handler().getMappingAt (1).inverted);
}

// An assignment learnt before the panel has the handler's message moves
// the panel's rows in the handler: an edit of such a row stores nothing in
// whichever assignment now sits there, and the panel takes the rows anew.
TEST_F (MidiLearnPanelTest, AnEditOfARowTheHandlerMovedMeanwhileChangesNoOtherAssignment)
{
    learn (synth, ModulatorSynth::Gain, { 0.0, 1.0 }, 7);
    const auto gainRange = handler().getMappingAt (0).range;

    // Learnt on a lower controller: it comes first in the handler, the
    // panel's copy does not know it yet.
    handler().beginLearning (synth, ModulatorSynth::Balance, { -1.0, 1.0 });
    handler().completeLearning (1);
    ASSERT_EQ (rows(), 1) << "the change message has not come yet";
    ASSERT_EQ (handler().getMappingAt (0).controllerNumber, 1);

    EXPECT_FALSE (panel().setRowRange (0, { 0.2, 0.8 }));
    EXPECT_EQ (handler().getMappingAt (0).range.start, -1.0) << "CC 1 took the range of the CC 7 row";
    EXPECT_EQ (handler().getMappingAt (1).range.start, gainRange.start);
    EXPECT_EQ (handler().getMappingAt (1).range.end, gainRange.end);
    ASSERT_EQ (rows(), 2) << "the rows were taken anew";

    // Again for the inversion: the CC 7 row is the panel's row 1, where the
    // handler now keeps CC 1.
    handler().beginLearning (synth, ModulatorSynth::KillFadeTime, { 0.0, 20000.0 });
    handler().completeLearning (0);
    ASSERT_EQ (rows(), 2);
    panel().setRowInverted (1, true);
    EXPECT_FALSE (handler().getMappingAt (1).inverted) << "CC 1 took the inversion of the CC 7 row";
    EXPECT_FALSE (handler().getMappingAt (2).inverted);
    ASSERT_EQ (rows(), 3);

    // The rows are the handler's again: each edit reaches its row.
    EXPECT_EQ (panel().getCellText (2, MidiLearnPanel::IndexColumn), "7");
    EXPECT_TRUE (panel().setRowRange (2, { 0.2, 0.8 }));
    panel().setRowInverted (2, true);
    EXPECT_EQ (handler().getMappingAt (2).range.start, 0.2);
    EXPECT_TRUE (handler().getMappingAt (2).inverted);
    EXPECT_EQ (handler().getMappingAt (1).range.start, -1.0);
    EXPECT_FALSE (handler().getMappingAt (1).inverted);
}

using MidiLearnPanelThreads = MidiLearnPanelTest;

// Another thread holds the audio lock (as a block does) until the panel has
// painted all its rows, or at most 60 s: the paint must not wait for it.
TEST_F (MidiLearnPanelThreads, PaintingWhileAnotherThreadHoldsTheAudioLockNeverWaitsForIt)
{
    learn (synth, ModulatorSynth::Gain, { 0.0, 1.0 }, 7);
    learn (synth, ModulatorSynth::Balance, { -1.0, 1.0 }, 1);

    std::atomic<bool> holding { false }, painted { false }, releasedByDeadline { false };
    std::thread block ([&]
    {
        const juce::ScopedLock sl (processor->getAudioLockUnchecked());
        holding = true;

        if (! waitFor ([&] { return painted.load(); }, 60000))
            releasedByDeadline = true;
    });

    ASSERT_TRUE (waitFor ([&] { return holding.load(); }, 10000)) << "waited for the other thread to take the audio lock";

    juce::Image image (juce::Image::ARGB, tile->getWidth(), tile->getHeight(), true);
    {
        juce::Graphics g (image);
        tile->paintEntireComponent (g, false);
    }

    juce::StringArray texts;

    for (int r = 0; r < panel().getNumRows(); ++r)
        texts.add (panel().getCellText (r, MidiLearnPanel::IndexColumn) + " " + panel().getCellText (r, MidiLearnPanel::ParameterColumn)
                   + (panel().isRowValid (r) ? "" : " (invalid)"));

    painted = true;
    block.join();

    EXPECT_FALSE (releasedByDeadline.load()) << "the paint waited for the audio lock";
    EXPECT_EQ (texts, juce::StringArray ({ "1 Balance", "7 Gain" }));
}

TEST_F (MidiLearnPanelTest, SnapshotWithThreeAssignments)
{
    learn (synth, ModulatorSynth::Balance, { -1.0, 1.0 }, 1);
    learn (synth, ModulatorSynth::Gain, { 0.0, 1.0 }, 7);
    learn (front, 2, { 0.0, 1.0 }, 7);
    ASSERT_TRUE (panel().setRowRange (1, { 0.2, 0.8 }));
    panel().setRowInverted (1, true);

    auto& component = dynamic_cast<juce::Component&> (panel());
    tile->setSize (500, 300);
    component.setBounds (0, 0, 500, 300);
    panel().getTable().updateContent();
    panel().getTable().selectRow (1);

    // Over the dark backdrop a front interface gives it (the panel itself is
    // transparent); the tolerance is the in-process default (8 per channel,
    // 0.5 % of the pixels).
    juce::Image image (juce::Image::ARGB, 500, 300, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff202020));
        component.paintEntireComponent (g, true);
    }

    EXPECT_EQ (checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/floating/images"),
                                      testHome().getChildFile ("floating-renders"), "midi-learn-panel"),
               juce::String());
}

} // namespace
} // namespace vantor::test

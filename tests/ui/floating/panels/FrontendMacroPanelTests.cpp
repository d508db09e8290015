// The "FrontendMacroPanel" over the root chain's macro slots: nothing but
// its message while the front end offers no macros, rows in slot order,
// removal through the slot, a connection gone before the list was rebuilt,
// and range edits that keep the interval and skew.

#include "tests/core/tree/synth/RootChainTestSupport.h"
#include "tests/support/TestSupport.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/floating/panels/FrontendMacroPanel.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

using Range = juce::NormalisableRange<double>;

class FrontendMacroPanelTest : public ::testing::Test
{
protected:
    // Two synths with the same parameters, so a test can tell whether a change hit the right one.
    // The controller owns them and the pointers are only borrowed.
    FrontendMacroPanelTest()
    {
        sine = &mc.addSine ("Sine");
        other = &mc.addSine ("Other");
        tile = std::make_unique<FloatingTile> (&mc, nullptr, juce::JSON::parse (R"({"Type": "FrontendMacroPanel"})"));
        tile->setSize (500, 300);
    }

    // The panel goes before the controller whose slots it shows.
    ~FrontendMacroPanelTest() override { tile.reset(); }

    // Looked up on each call instead of stored, so it is the tile's current panel.
    FrontendMacroPanel& panel() { return *dynamic_cast<FrontendMacroPanel*> (tile->getCurrentFloatingPanel()); }
    // Slots count from 0 here, and an index without a slot must not be passed, as the result is
    // dereferenced.
    MacroControlBroadcaster::MacroControlData& slot (int i) { return *mc.getRoot().getMacroControlData (i); }

    RootTestController mc;
    SineSynth* sine = nullptr;
    SineSynth* other = nullptr;
    std::unique_ptr<FloatingTile> tile;
};

TEST_F (FrontendMacroPanelTest, OnlyTheMessageWhileTheFrontEndOffersNoMacros)
{
    // A connection exists from the start, so the 0 rows below come from the front end's setting
    // and not from an empty slot.
    slot (0).addParameter (sine, ModulatorSynth::Gain, "Gain", { 0.0, 1.0 }, false);
    ASSERT_EQ (panel().getTypeId(), juce::Identifier ("FrontendMacroPanel"));
    EXPECT_EQ (dynamic_cast<juce::Component&> (panel()).getName(), "Macro Edit Table");
    EXPECT_EQ (panel().getNumRows(), 0);

    auto& component = dynamic_cast<juce::Component&> (panel());
    component.setBounds (0, 0, 500, 300);
    const auto image = component.createComponentSnapshot (component.getLocalBounds());

    // The message in 0xff682222 about the middle; nothing in the corners
    // below the header.
    bool messageShown = false;

    // Searches a band of 20 rows around the middle of the 300 and stops at the first hit. The
    // exact colour is found only where a letter covers a pixel fully, so one fixed position would
    // depend on the font.
    for (int x = 100; x < 400 && ! messageShown; ++x)
        for (int y = 140; y < 160 && ! messageShown; ++y)
            messageShown = image.getPixelAt (x, y).getARGB() == 0xff682222;

    EXPECT_TRUE (messageShown);
    EXPECT_EQ (image.getPixelAt (5, 290).getAlpha(), 0);

    // Offered, the rows appear at the next content update.
    mc.setMacroControlsInFrontEnd (true);
    // The connection made at the start now counts. The table takes up the new number of rows only
    // when its content is updated.
    panel().getTable().updateContent();
    EXPECT_EQ (panel().getTable().getNumRows(), 1);
}

TEST_F (FrontendMacroPanelTest, RowsInSlotOrderWithTheSlotsNames)
{
    mc.setMacroControlsInFrontEnd (true);
    // Slot 5 is named and filled before slot 2, so rows in the order of adding would fail the
    // check below.
    slot (5).setMacroName ("Tone");
    slot (2).setMacroName ("Drive");
    slot (5).addParameter (sine, ModulatorSynth::Gain, "Gain", { 0.0, 1.0 }, false);
    slot (2).addParameter (other, ModulatorSynth::Balance, "Balance", { -1.0, 1.0 }, false);
    slot (2).addParameter (sine, ModulatorSynth::Balance, "Pan", { -1.0, 1.0 }, false);

    ASSERT_EQ (panel().getNumRows(), 3);

    // Within slot 2 the order of adding holds. "Pan" is the name given with the connection, shown
    // although the parameter behind it is Balance.
    const std::pair<const char*, const char*> expected[] = { { "Drive", "Balance" }, { "Drive", "Pan" }, { "Tone", "Gain" } };

    for (int r = 0; r < 3; ++r)
    {
        EXPECT_EQ (panel().getCellText (r, FrontendMacroPanel::IndexColumn), expected[r].first) << r;
        EXPECT_EQ (panel().getCellText (r, FrontendMacroPanel::ParameterColumn), expected[r].second) << r;
    }

    // Row 3 is one past the end and gives an empty text.
    EXPECT_EQ (panel().getCellText (3, FrontendMacroPanel::ParameterColumn), "");
}

TEST_F (FrontendMacroPanelTest, DeleteTakesTheConnectionOutOfItsSlot)
{
    mc.setMacroControlsInFrontEnd (true);
    slot (1).addParameter (sine, ModulatorSynth::Gain, "Gain", { 0.0, 1.0 }, false);
    // Both connections are called "Gain", so a removal that went by the name alone could hit the
    // wrong slot.
    slot (3).addParameter (other, ModulatorSynth::Gain, "Gain", { 0.0, 1.0 }, false);

    auto& table = panel().getTable();
    table.updateContent();
    ASSERT_EQ (table.getNumRows(), 2);

    // Row 1 is the connection in slot 3. Its slot and the table are both up to date when the call
    // returns, without pumping.
    panel().deleteKeyPressed (1);
    EXPECT_EQ (slot (3).getNumParameters(), 0);
    EXPECT_EQ (slot (1).getNumParameters(), 1);
    EXPECT_EQ (table.getNumRows(), 1);

    // A removal elsewhere comes in through the connection callback.
    slot (1).removeParameter ("Gain", sine, dispatch::sendNotificationAsync);
    EXPECT_TRUE (pumpUntil ([&] { return table.getNumRows() == 0; }, 5000)) << "waited for the connection callback";
}

TEST_F (FrontendMacroPanelTest, AConnectionGoneBeforeTheRebuildShowsNothingAndIgnoresEdits)
{
    mc.setMacroControlsInFrontEnd (true);
    slot (0).addParameter (sine, ModulatorSynth::Gain, "Gain", { 0.0, 1.0 }, false);
    ASSERT_EQ (panel().getNumRows(), 1);

    // Passing nullptr as the existing component makes the panel create a new cell, which the test
    // then owns.
    std::unique_ptr<juce::Component> cell (panel().refreshComponentForCell (0, FrontendMacroPanel::MinColumn, false, nullptr));
    auto* column = dynamic_cast<TableFloatingTileBase::ValueSliderColumn*> (cell.get());
    ASSERT_NE (column, nullptr);

    // Removed without a notification: the panel's list still has the row.
    ASSERT_TRUE (slot (0).removeParameter ("Gain", sine, dispatch::dontSendNotification));
    EXPECT_TRUE (panel().isRowValid (0));
    EXPECT_EQ (panel().getCellText (0, FrontendMacroPanel::IndexColumn), "");
    EXPECT_EQ (panel().getCellText (0, FrontendMacroPanel::ParameterColumn), "");
    EXPECT_FALSE (panel().isRowInverted (0));
    EXPECT_FALSE (panel().setRowRange (0, { 0.1, 0.2 }));

    // With no connection left to take the value, the slider goes back to 0.0 instead of keeping
    // 0.5.
    column->getSlider().setValue (0.5, juce::sendNotificationSync);
    EXPECT_EQ (column->getSlider().getValue(), 0.0);

    panel().setRowInverted (0, true);
    // The inversion before this has no entry to act on and must simply return. Removing the stale
    // row takes it off the panel's list, although its slot has nothing left to remove.
    panel().removeRow (0);
    EXPECT_EQ (panel().getNumRows(), 0);
}

TEST_F (FrontendMacroPanelTest, MinChangesOnlyTheStart)
{
    mc.setMacroControlsInFrontEnd (true);
    // An interval and a skew that differ from the defaults, so an edit that built a new range from
    // start and end alone would lose them visibly.
    slot (4).addParameter (sine, ModulatorSynth::KillFadeTime, "Kill", { 0.0, 100.0, 0.5, 0.3 }, false);
    // A second connection in the same slot, to show that an edit of row 0 stays in row 0.
    slot (4).addParameter (other, ModulatorSynth::Gain, "Gain", { 0.0, 1.0 }, false);
    ASSERT_EQ (panel().getNumRows(), 2);

    std::unique_ptr<juce::Component> cell (panel().refreshComponentForCell (0, FrontendMacroPanel::MinColumn, false, nullptr));
    auto* column = dynamic_cast<TableFloatingTileBase::ValueSliderColumn*> (cell.get());
    ASSERT_NE (column, nullptr);
    EXPECT_EQ (column->getSlider().getInterval(), 0.5);

    // 20 is a multiple of the interval 0.5, so the slider does not move it and the start can be
    // compared exactly.
    column->getSlider().setValue (20.0, juce::sendNotificationSync);

    const auto r = slot (4).getParameter (0)->getMacroRange();
    EXPECT_EQ (r.start, 20.0);
    EXPECT_EQ (r.end, 100.0);
    EXPECT_EQ (r.interval, 0.5);
    EXPECT_DOUBLE_EQ (r.skew, 0.3);
    // The edit narrows the part of the range the macro covers. The parameter's own range still
    // starts at 0.
    EXPECT_EQ (slot (4).getParameter (0)->getParameterRange().start, 0.0);
    EXPECT_EQ (slot (4).getParameter (1)->getMacroRange().start, 0.0);

    // The inversion reaches the slot's entry and the value it drives.
    panel().setRowInverted (1, true);
    EXPECT_TRUE (slot (4).getParameter (1)->isInverted());
    // 127 is the top of the slot's range. Inverted, it drives the parameter to the bottom of 0 to
    // 1, so the gain becomes 0.
    slot (4).setValue (127.0f);
    EXPECT_FLOAT_EQ (other->getAttribute (ModulatorSynth::Gain), 0.0f);
}

} // namespace
} // namespace vantor::test

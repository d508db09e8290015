// Pictures of the watch table, compared with the stored PNGs of
// tests/editor/data/ (per channel within 16, at most 0.2 % of the pixels
// outside; CORVANE_UPDATE_IMAGES=1 writes new references, to be looked at):
// the table on the fixture script with pinned rows (an array expanded
// below its pin), a selected row, a value that just changed and an open
// bubble; and the empty table without a provider.

#include "tests/editor/debug/WatchTableTestSupport.h"
#include "tests/support/display/ImageComparison.h"

namespace vantor::test
{
namespace
{

using ViewState = ScriptWatchTable::ViewState;

constexpr ImageTolerance watchTableTolerance { 16, 0.002, "CORVANE_UPDATE_IMAGES" };

juce::String matchesReference (juce::Component& c, const juce::String& name)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);

    {
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
    }

    return checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/editor/data"),
                                  testHome().getChildFile ("watch-table"), name, watchTableTolerance);
}

TEST (ScriptWatchTableSnapshots, TheTableLooksAsStored)
{
    CompiledContentFixture compiled (watchFixtureScript());
    ScriptWatchTable table (&compiled.module);
    table.setSize (620, 330);
    table.getViewState().setDataTypes ({ { DebugInformation::ApiClass, "API", false } });

    // Plain objects show their address as their value: the picture lists
    // only the pinned values, the array expanded below its pin.
    auto& state = table.getViewState();

    for (const auto* name : { "counter", "notes", "label" })
        state.toggle (*findNode (table, name), ViewState::pinnedList);

    table.mouseDown (watchMouseEvent (table.getList(), pointInRow (table, rowOf (table, "notes"), 10.0f)));
    state.setPinnedOnly (true);
    ASSERT_EQ (rowNames (table), "counter|notes| notes[0]| notes[1]| notes[2]|label");

    table.getList().selectRow (rowOf (table, " notes[1]"));
    compiled.run ("counter = 2;");
    table.refreshValues();
    ASSERT_FALSE (table.getChangedRows().isZero());

    // The bubble of the long label text, its wait over.
    const auto labelRow = rowOf (table, "label");
    ASSERT_NE (labelRow, -1);
    const auto cell = table.getList().getCellPosition (ScriptWatchTable::valueColumn, labelRow, true);
    table.mouseMove (watchMouseEvent (table.getList(), cell.getCentre().toFloat()));
    ASSERT_NE (table.getCurrentTooltip(), nullptr);
    const_cast<ScriptWatchTable::TooltipInfo*> (table.getCurrentTooltip())->timerCallback();

    EXPECT_EQ (matchesReference (table, "watch-table"), "");
}

TEST (ScriptWatchTableSnapshots, TheEmptyTableLooksAsStored)
{
    WatchHolder holder;
    holder.withProvider = false;
    ScriptWatchTable table (&holder);
    table.setSize (400, 200);
    ASSERT_EQ (table.getEmptyText(), "No data values");

    EXPECT_EQ (matchesReference (table, "watch-table-empty"), "");
}

} // namespace
} // namespace vantor::test

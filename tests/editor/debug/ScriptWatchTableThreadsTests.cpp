// The watch table reads a script's live values on the message thread while
// a callback on the script thread pushes to a watched array (each push may
// move the elements): the value tick, the rebuilds and the popup read under
// the script lock, tried, and skip what a busy lock refuses. Run under the
// sanitizers, the reads find no freed memory and race with no write; once
// the script is done, the next tick shows the last state.

#include "tests/editor/debug/WatchTableTestSupport.h"

namespace vantor::test
{
namespace
{

using ViewState = ScriptWatchTable::ViewState;

TEST (ScriptWatchTableThreads, TicksReadAnArrayWhileTheScriptThreadPushes)
{
    RunningContentFixture f ("var data = [0, 1];\n"
                             "var done = false;\n"
                             "var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"n\"]});\n"
                             "bc.addListener(0, \"pusher\", function(n) { if (n > 0) { for (i = 0; i < n; i++) data.push(i); done = true; } });\n");

    ScriptWatchTable table (&f.module);
    table.setSize (600, 4000);
    table.setRefreshRates (50, 4);

    // The array expanded and pinned: its elements are rows too.
    auto* data = findNode (table, "data");
    ASSERT_NE (data, nullptr);
    table.mouseDown (watchMouseEvent (table.getList(), pointInRow (table, rowOf (table, "data"), 10.0f)));
    table.getViewState().toggle (*findNode (table, "data"), ViewState::pinnedList);
    table.rebuildRows();
    ASSERT_NE (rowOf (table, " data[1]"), -1);

    ASSERT_TRUE (f.module.run ("bc.sendAsyncMessage(10000);").wasOk());

    // The ticks (values at each, the tree at every fourth) race the pushes
    // until the script says it is done (on one core the script may be done
    // before the first tick).
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    int ticks = 0;

    do
    {
        table.refreshValues();
        table.timerCallback();
        ++ticks;
        juce::Thread::sleep (1);
    } while (! (bool) f.module.global ("done") && juce::Time::getMillisecondCounter() < deadline);

    ASSERT_TRUE ((bool) f.module.global ("done")) << "the script thread never finished its 10,000 pushes (waited 60 s)";

    table.rebuildTree();
    table.refreshValues();
    const auto row = rowOf (table, "data");
    ASSERT_NE (row, -1);
    EXPECT_EQ (table.getTextForColumn (ScriptWatchTable::valueColumn, table.getRows()[row].get(), false), "[0, 1, 0, 1, (...)]");

    // The expansion held: the first 128 elements are listed.
    EXPECT_NE (rowOf (table, " data[127]"), -1);
    EXPECT_EQ (rowOf (table, " data[128]"), -1);
    EXPECT_GT (ticks, 0);
}

} // namespace
} // namespace vantor::test

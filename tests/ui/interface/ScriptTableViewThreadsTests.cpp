// A shown table viewport whose rows another thread replaces again and
// again (as a script does from its thread): the table reloads and paints
// its cells on the message thread meanwhile and ends with the last rows.

#include "scripting/content/components/controls/ScriptTableListModel.h"
#include "scripting/content/components/displays/ScriptedViewport.h"
#include "tests/ui/interface/InterfaceTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{

// Runs a writer thread that swaps the model's rows 200 times while the message thread pumps and
// paints the same table, then waits until the cells show the final rows. The writer touches only
// the model and the atomic counter; the table and its cell components are used from the test's own
// thread.
TEST (ScriptTableViewThreads, RowsReplacedFromAnotherThreadReloadTheShownCellsOnTheMessageThread)
{
    CompiledContentFixture f ("const var T = TestContent.add(\"ScriptedViewport\", \"T\", 0, 0);\n"
                              "T.set(\"width\", 300); T.set(\"height\", 200);\n"
                              "T.setTableMode({});\n"
                              "T.setTableColumns([{ID: \"name\"}, {ID: \"level\", Type: \"Slider\"}, "
                              "{ID: \"pick\", Type: \"ComboBox\", items: [\"a\", \"b\"]}, {ID: \"on\", Type: \"Button\", Toggle: true}]);\n"
                              "T.setTableRowData([{name: \"first\", level: {MaxValue: 5, Value: 1}, pick: 1, on: false}]);\n");
    auto* viewport = dynamic_cast<ScriptingApi::Content::ScriptedViewport*> (&f.module.component ("T"));
    ASSERT_NE (viewport, nullptr);
    auto model = viewport->getTableModel();
    ASSERT_NE (model, nullptr);

    auto cc = std::make_unique<ScriptContentComponent> (f.module);
    cc->setSize (300, 200);
    auto* table = dynamic_cast<juce::TableListBox*> (cc->getWrapper (0)->getComponent());
    ASSERT_NE (table, nullptr);

    constexpr int rounds = 200;
    std::atomic<int> done { 0 };

    std::thread writer ([&]
    {
        for (int i = 1; i <= rounds; ++i)
        {
            juce::Array<juce::var> rows;

            // The row count cycles through 1 to 5, so reloads both add and remove rows: round 4
            // gives 5 rows, round 5 gives 1.
            for (int r = 0; r < 1 + i % 5; ++r)
                rows.add (juce::JSON::parse ("{\"name\": \"n" + juce::String (i) + "\", \"level\": {\"MaxValue\": 10, \"Value\": "
                                             + juce::String (r) + "}, \"pick\": 2, \"on\": true}"));

            model->setRowData (rows);
            // Stored after the rows are handed over, so reading 200 means the last setRowData has
            // returned.
            done = i;
            std::this_thread::yield();
        }
    });

    // Paint and reload while the rows change.
    const auto finished = pumpUntil ([&]
    {
        // The component is never put on the desktop, so the snapshot is what forces the cells to
        // paint; its image is dropped.
        table->createComponentSnapshot (table->getLocalBounds());
        return done.load() == rounds;
    }, 60000);

    // Joined before the assertion, which returns on failure: destroying a joinable std::thread
    // would terminate the program.
    writer.join();
    ASSERT_TRUE (finished) << "the writer's rounds";

    // The last rows (1 + 200 % 5 = 1 row) once the last reload ran.
    auto lastRowsShown = [&]
    {
        // Looked up anew on each poll, since a reload may replace the cell components. The
        // starting table also had one row, but with maximum 5, pick 1 and the button off, so these
        // values tell the last rows from the first.
        auto* slider = dynamic_cast<juce::Slider*> (table->getCellComponent (2, 0));
        auto* box = dynamic_cast<juce::ComboBox*> (table->getCellComponent (3, 0));
        auto* button = dynamic_cast<juce::Button*> (table->getCellComponent (4, 0));
        return table->getNumRows() == 1 && slider != nullptr && slider->getMaximum() == 10.0 && box != nullptr
            && box->getSelectedId() == 2 && button != nullptr && button->getToggleState();
    };

    EXPECT_TRUE (pumpUntil (lastRowsShown)) << "the last rows in the cells";

    cc.reset();
}

} // namespace vantor::test

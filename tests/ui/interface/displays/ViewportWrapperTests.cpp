// The viewport wrapper in its three modes, built by the content component
// from compiled script viewports: the scroll container and its position
// properties, the list of items (rows, clicks, Return, colours) and the
// table set up and refreshed by the table model.

#include "tests/support/display/ImageComparison.h"
#include "tests/ui/interface/InterfaceTestSupport.h"
#include "tests/ui/support/PeerEvents.h"
#include "ui/interface/displays/ViewportWrapper.h"

#include <gtest/gtest.h>

namespace vantor::test
{

namespace
{
using ViewportWrapper = ScriptCreatedComponentWrappers::ViewportWrapper;

// The base compiles onInit, an optional second compile adds onControl, and only then is the
// content component built, so the wrappers are made from components whose script properties are
// already set. The module is inherited and cc is a member here, and the destructor drops cc first,
// so the wrappers go while the module they were built from still exists.
struct ViewportFixture : public CompiledContentFixture
{
    explicit ViewportFixture (const juce::String& onInit, const juce::String& onControl = {}) : CompiledContentFixture (onInit)
    {
        // An empty onControl leaves the module as the base compiled it. A given one takes a second
        // compile, which runs onInit again. Google Test's ASSERT macros cannot be used in a
        // constructor, so a failed compile is recorded and the set-up goes on.
        if (onControl.isNotEmpty())
        {
            module.doc ("onControl").setTextNow (onControlWith (onControl));
            const auto r = compileAndWait (module);
            EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
        }

        cc = std::make_unique<ScriptContentComponent> (module);
        cc->setSize (400, 300);
    }

    ~ViewportFixture() { cc.reset(); }

    // Tests pass the position in which the script added the component: with "Short" added before
    // "Long", they are 0 and 1.
    ViewportWrapper& wrapper (int index)
    {
        auto* w = dynamic_cast<ViewportWrapper*> (cc->getWrapper (index));
        EXPECT_NE (w, nullptr) << index;
        return *w;
    }

    // Reads the value held by the script's component, not the state of the JUCE component on
    // screen, so it shows whether a scroll was written back.
    double property (const char* component, const char* id) { return (double) module.component (component).getPropertyByName (id); }

    std::unique_ptr<ScriptContentComponent> cc;
};

} // namespace

//==============================================================================
TEST (ScriptViewportWrapper, AViewportOpensAtTheScriptsPositionAfterTheDelayAndWritesItsScrollBack)
{
    ViewportFixture f ("const var V = TestContent.add(\"ScriptedViewport\", \"V\", 0, 0);\n"
                       "V.set(\"width\", 200); V.set(\"height\", 100); V.set(\"viewPositionY\", 0.5);\n"
                       "V.set(\"scrollBarThickness\", 10);\n");
    auto& w = f.wrapper (0);
    ASSERT_EQ (w.getMode(), ViewportWrapper::Mode::Viewport);

    auto* v = dynamic_cast<juce::Viewport*> (w.getComponent());
    ASSERT_NE (v, nullptr);
    EXPECT_EQ (v->getName(), "V");
    EXPECT_EQ (v->getScrollBarThickness(), 10);
    ASSERT_NE (v->getViewedComponent(), nullptr);
    // The viewed component is far taller than the 100 pixel viewport, which leaves a long way to
    // scroll and makes the fractions below easy to tell apart.
    EXPECT_EQ (v->getViewedComponent()->getHeight(), 4000);

    // Before the initial position is applied, scroll moves write nothing.
    EXPECT_TRUE (w.isPositionPending());
    EXPECT_EQ (v->getViewPositionY(), 0);
    v->setViewPosition (0, 700);
    // The listener method is called by hand, so the check does not depend on when the scroll bar
    // notifies its listeners. A write here would replace 0.5 with about 0.18 (700 of some 3900
    // pixels).
    w.scrollBarMoved (&v->getVerticalScrollBar(), 700.0);
    EXPECT_DOUBLE_EQ (f.property ("V", "viewPositionY"), 0.5);

    ASSERT_TRUE (pumpUntil ([&] { return ! w.isPositionPending(); })) << "the initial positioning";
    // The position is a fraction of the distance the view can travel, not of the content height.
    // With a view 100 pixels high that is 4000 - 100 = 3900, so 0.5 stands for 1950 and 1.0 for
    // the very bottom.
    const auto maxY = 4000 - v->getViewHeight();
    // The delayed positioning replaces the 700 set above: the script's value wins over a scroll
    // made while the position was pending.
    EXPECT_EQ (v->getViewPositionY(), juce::roundToInt (0.5 * maxY));

    // Now a scroll move writes the fraction back.
    v->setViewPosition (0, maxY);
    w.scrollBarMoved (&v->getVerticalScrollBar(), (double) maxY);
    EXPECT_DOUBLE_EQ (f.property ("V", "viewPositionY"), 1.0);

    // The script's position arrives through the broadcaster.
    f.run ("V.set(\"viewPositionY\", 0.25);");
    ASSERT_TRUE (pumpUntil ([&] { return v->getViewPositionY() == juce::roundToInt (0.25 * maxY); })) << "the script's position";
}

TEST (ScriptViewportWrapper, AListWritesItsPositionOnlyWhenItCanScroll)
{
    // Two rows fit into the 200 pixels of "Short", while the 20 rows of "Long" do not fit into
    // 100. "Long" sets no position, so its expected 1.0 can only come from the scroll.
    ViewportFixture f ("const var Short = TestContent.add(\"ScriptedViewport\", \"Short\", 0, 0);\n"
                       "Short.set(\"useList\", true); Short.set(\"height\", 200); Short.set(\"items\", \"A\\nB\");\n"
                       "Short.set(\"viewPositionY\", 0.3);\n"
                       "const var Long = TestContent.add(\"ScriptedViewport\", \"Long\", 200, 0);\n"
                       "Long.set(\"useList\", true); Long.set(\"height\", 100);\n"
                       "var t = []; for (i = 0; i < 20; i++) t.push(\"Row \" + i);\n"
                       "Long.set(\"items\", t.join(\"\\n\"));\n");

    struct Case
    {
        int index;
        const char* name;
        double expected;
    };

    for (const auto& c : { Case { 0, "Short", 0.3 }, Case { 1, "Long", 1.0 } })
    {
        auto& w = f.wrapper (c.index);
        ASSERT_EQ (w.getMode(), ViewportWrapper::Mode::List) << c.name;
        // Unlike the plain viewport, a list has no position waiting after construction, so the
        // scroll below may write at once.
        EXPECT_FALSE (w.isPositionPending());

        auto* v = w.getScrolledViewport();
        ASSERT_NE (v, nullptr);
        // The position lies far past any content, so JUCE limits it to the last valid one: the
        // bottom for "Long", and still 0 for "Short", whose 0.3 must survive the call that
        // follows.
        v->setViewPosition (0, 100000);
        w.scrollBarMoved (&v->getVerticalScrollBar(), v->getVerticalScrollBar().getCurrentRangeStart());
        EXPECT_DOUBLE_EQ (f.property (c.name, "viewPositionY"), c.expected) << c.name;
    }
}

TEST (ScriptViewportWrapper, ListRowsFollowTheFontAndAClickOrReturnSetsTheValueAndRunsTheCallback)
{
    // The onControl code counts its runs and keeps the last value, so the test can tell a callback
    // that ran once from one that ran twice or not at all.
    ViewportFixture f ("var calls = 0;\nvar last = -1;\n"
                       "const var L = TestContent.add(\"ScriptedViewport\", \"L\", 0, 0);\n"
                       "L.set(\"useList\", true); L.set(\"width\", 200); L.set(\"height\", 250);\n"
                       "L.set(\"items\", \"A\\nB\\nC\\nD\\nE\\nF\"); L.set(\"fontSize\", 20);\n"
                       "L.set(\"bgColour\", 0xFF102030); L.set(\"itemColour\", 0xFFC04020); L.set(\"textColour\", 0xFFFFFFFF);\n",
                       "calls = calls + 1;\nlast = value;");
    auto& w = f.wrapper (0);
    auto* list = dynamic_cast<juce::ListBox*> (w.getComponent());
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->getRowHeight(), 35);
    EXPECT_EQ (list->getModel()->getNumRows(), 6);

    // A component only counts as showing inside a visible desktop window, so the content gets one
    // before the click.
    ShownOnDesktop shown (*f.cc);
    ASSERT_TRUE (pumpUntil ([&] { return f.cc->isShowing(); }));

    // A click on row 3 (the compilation ran the callback for the restored
    // value already).
    const auto calls0 = (int) f.eval ("calls");
    // Row 3 covers y 105 to 139, so 3 * 35 + 17 = 122 is its middle. All six rows take 210 of the
    // 250 pixels, so nothing is scrolled and the sum holds.
    ASSERT_TRUE (clickAt (*list, { 50, 3 * 35 + 17 }));
    EXPECT_DOUBLE_EQ (f.module.component ("L").getValueAsDouble(), 3.0);
    // The value is set as soon as the click returns, but the callback's effect is read only after
    // the module's pending updates have run.
    f.module.tickUpdates();
    EXPECT_EQ ((int) f.eval ("calls"), calls0 + 1);
    EXPECT_EQ ((int) f.eval ("last"), 3);

    // The selected row is drawn in "itemColour", the others in "bgColour".
    const auto image = list->createComponentSnapshot (list->getLocalBounds(), false);
    EXPECT_EQ (image.getPixelAt (5, 3 * 35 + 17), juce::Colour (0xFFC04020));
    EXPECT_EQ (image.getPixelAt (5, 1 * 35 + 17), juce::Colour (0xFF102030));

    // Return on row 5.
    list->selectRow (5);
    ASSERT_TRUE (list->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_DOUBLE_EQ (f.module.component ("L").getValueAsDouble(), 5.0);
    f.module.tickUpdates();
    EXPECT_EQ ((int) f.eval ("calls"), calls0 + 2);
    EXPECT_EQ ((int) f.eval ("last"), 5);

    // A value set by the script selects its row.
    f.run ("L.setValue(1);");
    f.module.tickUpdates();
    ASSERT_TRUE (pumpUntil ([&] { return list->getSelectedRow() == 1; })) << "the script's row";

    // The same items keep the model; others replace its items.
    auto* model = w.getListModel();
    w.updateItems();
    EXPECT_EQ (w.getListModel(), model);
    EXPECT_EQ (model->items, (juce::StringArray { "A", "B", "C", "D", "E", "F" }));
    f.run ("L.set(\"items\", \"X\\nY\");");
    f.module.tickUpdates();
    ASSERT_TRUE (pumpUntil ([&] { return model->items == juce::StringArray { "X", "Y" }; })) << "the new items";
    EXPECT_EQ (list->getModel()->getNumRows(), 2);
}

TEST (ScriptViewportWrapper, ATableIsSetUpByItsModelAndFollowsItsBroadcasts)
{
    // "Name" has no label and "Val" asks for a width below its own minimum, so the header checks
    // cover both the fallback to the ID and the limit on the width.
    ViewportFixture f ("const var T = TestContent.add(\"ScriptedViewport\", \"T\", 0, 0);\n"
                       "T.set(\"width\", 300); T.set(\"height\", 200); T.set(\"textColour\", 0xFF00FF00);\n"
                       "T.setTableMode({\"HeaderHeight\": 30, \"RowHeight\": 25, \"Sortable\": true, \"MultiSelection\": true});\n"
                       "T.setTableColumns([{\"ID\": \"Name\", \"Width\": 100, \"MaxWidth\": 150}, "
                       "{\"ID\": \"Val\", \"Label\": \"Value\", \"Width\": 50, \"MinWidth\": 60}]);\n"
                       "T.setTableRowData([{\"Name\": \"a\", \"Val\": 1}, {\"Name\": \"b\", \"Val\": 2}, {\"Name\": \"c\", \"Val\": 3}]);\n");
    auto& w = f.wrapper (0);
    ASSERT_EQ (w.getMode(), ViewportWrapper::Mode::Table);

    auto* table = dynamic_cast<juce::TableListBox*> (w.getComponent());
    ASSERT_NE (table, nullptr);
    auto* viewport = dynamic_cast<ScriptingApi::Content::ScriptedViewport*> (&f.module.component ("T"));
    auto model = viewport->getTableModel();
    EXPECT_EQ (table->getModel(), model.get());

    auto& header = table->getHeader();
    ASSERT_EQ (header.getNumColumns (true), 2);
    // JUCE numbers table columns from 1, as 0 is no valid column id, while getColumnPosition takes
    // an index from 0.
    EXPECT_EQ (header.getColumnName (1), "Name");
    EXPECT_EQ (header.getColumnName (2), "Value");
    EXPECT_EQ (header.getColumnWidth (1), 100);
    // The width of 50 is raised to the "MinWidth" of 60.
    EXPECT_EQ (header.getColumnWidth (2), 60);
    EXPECT_TRUE ((header.getColumnPosition (0).getWidth()) > 0);
    EXPECT_EQ (table->getHeaderHeight(), 30);
    EXPECT_EQ (table->getRowHeight(), 25);
    EXPECT_EQ (model->getDrawingData().textColour, 0xFF00FF00u);

    // Row 4 exists once the table holds five rows.
    const auto row4 = [table] { return table->getRowContainingPosition (10, 30 + 4 * 25 + 12); };
    EXPECT_EQ (table->getRowContainingPosition (10, 30 + 2 * 25 + 12), 2);
    EXPECT_EQ (row4(), -1);

    // New rows reach the table through the model's refresh broadcast.
    f.run ("T.setTableRowData([{\"Name\": \"a\"}, {\"Name\": \"b\"}, {\"Name\": \"c\"}, {\"Name\": \"d\"}, {\"Name\": \"e\"}]);");
    ASSERT_TRUE (pumpUntil ([&] { return row4() == 4; })) << "the refreshed table";

    // A column repaint for a column of the table and for one it lacks.
    model->getColumnRepaintBroadcaster().sendMessage (juce::sendNotificationSync, 2);
    model->getColumnRepaintBroadcaster().sendMessage (juce::sendNotificationSync, 9);
}

} // namespace vantor::test

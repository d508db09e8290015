// The script table's wrapper: its table editor on the component's table,
// the value popup above a dragged point and its fade, the script's popup
// text, the colours and snap values it passes on and the listeners it
// leaves behind when it goes.

#include "scripting/content/components/controls/ScriptTable.h"
#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "tests/ui/interface/ControlWrapperSupport.h"
#include "ui/interface/controls/TableWrapper.h"

#include "tests/ui/data/TablePoints.h"

#include <gtest/gtest.h>

namespace vantor::test
{

using ScriptCreatedComponentWrappers::TableWrapper;

namespace
{
// Adds a script table T of 400 by 200 at (10, 20), and reaches it from three sides: the wrapper,
// the editor it made and the table data both work on. The popup tests compute their positions from
// these four numbers.
struct TableWrapperFixture : public WrapperFixture
{
    // The size is set before the extra settings run, so a test's own script comes last.
    explicit TableWrapperFixture (const juce::String& settings = {})
        : WrapperFixture ("const var T = TestContent.add(\"ScriptTable\", \"T\", 10, 20);\n"
                          "T.set(\"width\", 400); T.set(\"height\", 200);\n" + settings)
    {
    }

    TableWrapper& tableWrapper() { return *wrapper<TableWrapper> ("T"); }
    TableEditor& editor() { return *widget<TableEditor> ("T"); }
    ScriptingApi::Content::ScriptTable& scriptTable() { return component<ScriptingApi::Content::ScriptTable> ("T"); }
    // The table is looked up through the component each time, so it is the data the component uses
    // at that moment. The pointer does not own it.
    Table& table() { return *dynamic_cast<Table*> (scriptTable().getCurrentData()); }

    // Makes a single click at the given point, which also serves as the mouse-down position. A
    // press or drag passes the left button, a release passes no modifiers.
    juce::MouseEvent event (juce::Point<float> at, juce::ModifierKeys mods)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &editor(), &editor(), now, at, now, 1, false);
    }
};

const auto left = juce::ModifierKeys::leftButtonModifier;
} // namespace

TEST (ScriptTableWrapper, TheEditorEditsTheComponentsTableWithoutItsOwnLabel)
{
    TableWrapperFixture f;
    ASSERT_NE (f.wrapper<TableWrapper> ("T"), nullptr);
    // The same object, not a copy: an edit in the editor is an edit of the component's data.
    EXPECT_EQ (f.editor().getEditedTable(), &f.table());
    EXPECT_EQ (f.editor().getName(), "T");
    // The wrapper shows the value in its own popup, so the editor's label would show it twice.
    EXPECT_FALSE (f.editor().isShowingValueLabel());
    EXPECT_EQ (f.editor().getBounds(), juce::Rectangle<int> (10, 20, 400, 200));
    EXPECT_NE (f.table().getUndoManager(), nullptr) << "the controller's control undo manager";
}

TEST (ScriptTableWrapper, ADraggedPointShowsThePopupAboveItWhichFadesAfterTheDrag)
{
    TableWrapperFixture f;
    // Each point is x, y and curve. The middle one at (0.5, 0.5) lies at pixel (200, 100) of the
    // 400 by 200 editor, exactly where the mouse goes down.
    f.table().setPoints (test::pointsOf ({ { 0.0f, 0.0f, 0.5f }, { 0.5f, 0.5f, 0.5f }, { 1.0f, 1.0f, 0.5f } }));
    // The table is handed to the editor again after its points changed, so that the press below
    // finds the middle point.
    f.editor().setEditedTable (&f.table());
    auto& w = f.tableWrapper();

    f.editor().mouseDown (f.event ({ 200.0f, 100.0f }, left));
    auto* popup = w.getValuePopup();
    ASSERT_NE (popup, nullptr);
    EXPECT_TRUE (popup->isVisible());
    EXPECT_EQ (popup->getText(), "50% | 50%") << "the editor's text with the table's converters";

    // The point's top left (193, 93) in the editor, 20 pixels up, in the content.
    EXPECT_EQ (popup->getPosition(), juce::Point<int> (10 + 193, 20 + 93 - 20));

    // Pixel (300, 50) is x = 300 / 400 = 0.75 and, as y grows upwards in the table, 1 - 50 / 200 =
    // 0.75. The point's top left follows to (293, 43), again 7 pixels before its centre.
    f.editor().mouseDrag (f.event ({ 300.0f, 50.0f }, left));
    // Asked for again instead of reusing the earlier pointer, because the popup belongs to the
    // wrapper.
    popup = w.getValuePopup();
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->getText(), "75% | 75%");
    EXPECT_EQ (popup->getPosition(), juce::Point<int> (10 + 293, 20 + 43 - 20));

    // Releasing does not hide the popup at once; it starts the handler's timer with an interval of
    // 200 ms.
    f.editor().mouseUp (f.event ({ 300.0f, 50.0f }, {}));
    EXPECT_TRUE (w.getValuePopupHandler().isTimerRunning());
    EXPECT_EQ (w.getValuePopupHandler().getTimerInterval(), 200);
    // The popup may be deleted or only hidden at the end of the fade, so both count.
    EXPECT_TRUE (pumpUntil ([&] { return w.getValuePopup() == nullptr || ! w.getValuePopup()->isVisible(); }))
        << "the popup fading after the drag";
}

TEST (ScriptTableWrapper, ACurveChangeShowsItsPercentage)
{
    TableWrapperFixture f;
    auto& w = f.tableWrapper();
    // Called directly, with no drag around it. The factor 0.254 is shown as a whole percentage,
    // 25%.
    w.curveChanged ({ 40, 30 }, 0.254f);
    EXPECT_EQ (w.getTextForValuePopup(), "25%");
    ASSERT_NE (w.getValuePopup(), nullptr);
    // The position is the given point plus the table's own, (10 + 40, 20 + 30), without the 20
    // pixels of lift that a dragged point gets.
    EXPECT_EQ (w.getValuePopup()->getPosition(), juce::Point<int> (50, 50));
    // No mouse release follows a curve change, so the fade has to start right away.
    EXPECT_TRUE (w.getValuePopupHandler().isTimerRunning());
}

TEST (ScriptTableWrapper, TheScriptsPopupFunctionGivesTheTextUnlessItThrows)
{
    {
        // Both numbers are exact in binary, so the script joins them into its text without
        // rounding digits. The block removes this fixture before the next one is made.
        TableWrapperFixture f ("T.setTablePopupFunction(function(x, y) { return \"at \" + x + \"/\" + y; });");
        ASSERT_NE (f.wrapper<TableWrapper> ("T"), nullptr);
        EXPECT_EQ (f.tableWrapper().getPopupText (0.25f, 0.5f), "at 0.25/0.5");
    }
    {
        // A button's popup data with a position that is no area throws.
        TableWrapperFixture f ("const var B = TestContent.addButton(\"B\", 0, 0);\n"
                               "T.setTablePopupFunction(function(x, y) { B.setPopupData({}, 5); return \"never\"; });");
        ASSERT_NE (f.wrapper<TableWrapper> ("T"), nullptr);
        // The function fails before its return, so the text falls back to the editor's: 0.25 and
        // 0.5 as percentages.
        EXPECT_EQ (f.tableWrapper().getPopupText (0.25f, 0.5f), "25% | 50%") << "the editor's own text";
    }
}

// The editor draws no label of its own under the wrapper: repainting it
// while a point is dragged does not run the script's popup function.
TEST (ScriptTableWrapper, RepaintsDuringADragDoNotRunThePopupFunction)
{
    // The script counts its own calls, and the count is read back through eval.
    TableWrapperFixture f ("var calls = 0;\n"
                           "T.setTablePopupFunction(function(x, y) { calls = calls + 1; return \"p\"; });");
    f.table().setPoints (test::pointsOf ({ { 0.0f, 0.0f, 0.5f }, { 0.5f, 0.5f, 0.5f }, { 1.0f, 1.0f, 0.5f } }));
    f.editor().setEditedTable (&f.table());

    f.editor().mouseDown (f.event ({ 200.0f, 100.0f }, left));
    // Without a dragged point the repaints below would prove nothing.
    ASSERT_NE (f.editor().getDraggedPoint(), nullptr);
    ASSERT_EQ (f.tableWrapper().getTextForValuePopup(), "p");
    const auto calls = (int) f.eval ("calls");
    // The press and the reading of the popup's text together make one call, so reading the text
    // does not run the function again.
    EXPECT_EQ (calls, 1) << "the popup's text at the drag's start";

    // A snapshot paints the editor immediately, so the count needs no wait for the message loop.
    for (int i = 0; i < 3; ++i)
        f.editor().createComponentSnapshot (f.editor().getLocalBounds());

    EXPECT_EQ ((int) f.eval ("calls"), calls);
    f.editor().mouseUp (f.event ({ 200.0f, 100.0f }, {}));
}

// A script's engine-wide look-and-feel that the editor draws with is
// deleted when the script clears it: the editor no longer asks it.
TEST (ScriptTableWrapper, TheEditorLetsGoOfTheEngineWideLookAndFeelWhenItIsSwapped)
{
    TableWrapperFixture f;
    // The look fills the whole table in green, a colour that makes any later use of it easy to see
    // in the snapshot.
    f.run ("var laf = Engine.createGlobalScriptLookAndFeel();\n"
           "laf.registerFunction(\"drawTablePath\", function(g, obj) { g.fillAll(0xFF00FF00); });");
    f.remake();
    // Checks the starting point: the editor must really draw with the script's look, or the swap
    // below would test nothing.
    ASSERT_NE (dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::Laf*> (&f.editor().getTableLookAndFeel()), nullptr)
        << "the editor drawn by the engine-wide script look-and-feel";

    // Clears the engine-wide look while the editor is still alive, so the editor must already have
    // let go of it when it is next asked or painted.
    f.mc.setScriptLookAndFeel (nullptr);
    ASSERT_EQ (dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::Laf*> (&f.mc.getGlobalLookAndFeel()), nullptr);

    EXPECT_EQ (dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::Laf*> (&f.editor().getTableLookAndFeel()), nullptr);
    // Painting goes through whatever look the editor now holds; the centre pixel would be green if
    // the old function still ran.
    const auto image = f.editor().createComponentSnapshot (f.editor().getLocalBounds());
    EXPECT_NE (image.getPixelAt (200, 100).getARGB(), 0xFF00FF00u) << "the deleted look's drawing";
}

TEST (ScriptTableWrapper, ColoursCustomColoursAndSnapValuesReachTheEditorButNotTheTextColour)
{
    // Each colour gets a distinct value, so a mix-up between background, fill and line would show.
    TableWrapperFixture f ("T.set(\"bgColour\", 0xFF111111); T.set(\"itemColour\", 0xFF222222);\n"
                           "T.set(\"itemColour2\", 0xFF333333); T.set(\"textColour\", 0xFF444444);\n"
                           "T.set(\"customColours\", true); T.setSnapValues([0.25, 0.5, 0.75]);\n"
                           "T.set(\"tooltip\", \"Curve\");");
    auto& e = f.editor();
    EXPECT_EQ (e.findColour (TableEditor::bgColour).getARGB(), 0xFF111111u);
    EXPECT_EQ (e.findColour (TableEditor::fillColour).getARGB(), 0xFF222222u);
    EXPECT_EQ (e.findColour (TableEditor::lineColour).getARGB(), 0xFF333333u);
    EXPECT_TRUE (e.isUsingFlatDesign());
    EXPECT_EQ (e.getTooltip(), "Curve");
    EXPECT_EQ (e.getSnapValues(), juce::Array<float> ({ 0.25f, 0.5f, 0.75f }));

    // Walks through the editor's colour ids, both ends included. The text colour must turn up
    // under none of them.
    for (int id = TableEditor::rulerColour; id <= TableEditor::labelBgColour; ++id)
        EXPECT_NE (e.findColour (id).getARGB(), 0xFF444444u) << id;
}

TEST (ScriptTableWrapper, DeletingTheWrapperDuringADragLeavesNoListenerBehind)
{
    TableWrapperFixture f;
    // Holds a reference of its own, so the table outlives the interface and can still be changed
    // and counted at the end.
    Table::Ptr table (&f.table());
    // Taken before the drag, with the editor's listener already included.
    const auto withEditor = table->getUpdater().getNumEventListeners();

    // Pixel (1, 199) is next to the table's first point in the bottom left corner, so the press
    // picks it up.
    f.editor().mouseDown (f.event ({ 1.0f, 199.0f }, left));
    ASSERT_NE (f.editor().getDraggedPoint(), nullptr);

    // The interface goes in the middle of the drag, without a mouse release that could tidy up
    // first.
    f.cc.reset();
    // Exactly one listener fewer: the editor's is gone, and the drag has left none of its own.
    EXPECT_EQ (table->getUpdater().getNumEventListeners(), withEditor - 1);

    // Changes after it reach nobody that went.
    table->setPoints (test::pointsOf ({ { 0.0f, 0.3f, 0.5f }, { 1.0f, 0.6f, 0.5f } }));
    // Notifications may arrive later through the message loop, so it runs for a moment to give a
    // forgotten listener the chance to be called.
    pumpFor (50);
}

} // namespace vantor::test

// A script table's header, rows and cells drawn by a script look-and-feel:
// the four callbacks' argument objects in order, the header's table style
// (the defaults outside a script table), a function that draws nothing
// counting as drawn, and the table's defaults without functions.

#include "tests/scripting/graphics/ScriptedLookAndFeelTestSupport.h"

#include "scripting/content/components/controls/ScriptTableListModel.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{
using Style = ScriptTableListModel::TableDrawingData;

// Runs the table hooks of a script look-and-feel in two ways: by painting real header components,
// and by calling the row and cell hooks directly on an image. The functions in tableScript record
// their argument objects; the header column and the cell also fill with a colour, while the header
// and row backgrounds draw nothing on purpose. Style values come from colouredStyle(), either
// through the model of sortedModel() or passed straight to a hook. The last test sends the
// scripted look-and-feel and the plain default methods through the same helper to compare their
// images.
const juce::String tableScript = juce::String (lafRecordingPrelude) + R"(
laf.registerFunction("drawTableHeaderBackground", function(g, obj) { count("drawTableHeaderBackground", obj); });
laf.registerFunction("drawTableHeaderColumn", function(g, obj) { count("drawTableHeaderColumn", obj); g.fillAll(0xFF0000FF); });
laf.registerFunction("drawTableRowBackground", function(g, obj) { count("drawTableRowBackground", obj); });
laf.registerFunction("drawTableCell", function(g, obj) { count("drawTableCell", obj); g.fillAll(0xFF00FF00); });
)";

juce::String namesOf (const juce::var& object) { return propertyNames (object).joinIntoString (","); }

// The four colours all differ, so two properties that were swapped would fail a check.
Style colouredStyle()
{
    Style d;
    d.textColour = 0xFFFFFFFF;
    d.bgColour = 0xFF202020;
    d.itemColour = 0xFF404080;
    d.itemColour2 = 0xFF101010;
    return d;
}

// A script table's model with the colours of colouredStyle, sorted
// backwards by its second column.
ScriptTableListModel::Ptr sortedModel()
{
    ScriptTableListModel::Ptr m (new ScriptTableListModel (nullptr, juce::JSON::parse (R"({"Sortable": true})")));
    // Column ids count from 1 in the table header, so "b" has id 2 and index 1.
    m->setTableColumns (juce::JSON::parse (R"([{"ID": "a", "Width": 80}, {"ID": "b", "Width": 80}])"));
    const auto d = colouredStyle();
    // Takes the text colour first, unlike the argument objects, which list it last of the four.
    m->setColours (juce::Colour (d.textColour), juce::Colour (d.bgColour), juce::Colour (d.itemColour), juce::Colour (d.itemColour2));
    m->sortOrderChanged (2, false);
    return m;
}

juce::Image headerSnapshot (juce::TableHeaderComponent& header)
{
    return header.createComponentSnapshot (header.getLocalBounds(), true, 1.0f);
}
} // namespace

TEST (TableViewCallbacks, HeaderObjectsCarryTheirTablesStyleOrTheDefaultsOutsideOne)
{
    ScriptedLookAndFeelFixture f (tableScript);

    // A header of no script table.
    juce::TableHeaderComponent lone;
    lone.addColumn ("First", 1, 80);
    lone.addColumn ("Second", 2, 80);
    lone.setSize (200, 24);
    lone.setLookAndFeel (&f.laf);
    headerSnapshot (lone);
    lone.setLookAndFeel (nullptr);

    const auto background = f.lastArgument ("drawTableHeaderBackground");
    // Cuts off the properties that the component adds itself, which start at "parentName", so that
    // only the hook's own names and their order are compared.
    EXPECT_EQ (namesOf (background).upToFirstOccurrenceOf (",parentName", false, false), "bgColour,itemColour,itemColour2,textColour,area");
    EXPECT_EQ (juce::JSON::toString (background["area"], true), "[0.0, 0.0, 200.0, 24.0]");

    auto column = f.lastArgument ("drawTableHeaderColumn");
    EXPECT_EQ (namesOf (column).upToFirstOccurrenceOf (",parentName", false, false),
               "bgColour,itemColour,itemColour2,textColour,text,columnIndex,hover,down,sortColumnId,sortForwards,area");
    // Columns are painted from left to right, so the last object recorded is that of the second
    // column: id 2, index 1.
    EXPECT_EQ (column["text"].toString(), "Second");
    EXPECT_EQ ((int) column["columnIndex"], 1);
    // No column has id 0, so it stands for no sorting. The direction then stays at its default,
    // forwards.
    EXPECT_EQ ((int) column["sortColumnId"], 0);
    EXPECT_TRUE ((bool) column["sortForwards"]);

    for (const auto* colour : { "bgColour", "itemColour", "itemColour2", "textColour" })
        EXPECT_EQ ((juce::int64) column[colour], 0) << colour;

    // The header of a script table: its model's style; the sort column's id
    // is one more than its index.
    auto model = sortedModel();
    juce::TableListBox table;
    model->setup (table);
    table.setBounds (0, 0, 200, 100);
    // Set on the table only: the header is its child and finds the look-and-feel through its
    // parent.
    table.setLookAndFeel (&f.laf);
    headerSnapshot (table.getHeader());

    column = f.lastArgument ("drawTableHeaderColumn");
    EXPECT_EQ ((int) column["sortColumnId"], 2);
    // The last column painted is also the sorted one. A script finds it by comparing columnIndex +
    // 1 with sortColumnId, here 1 + 1 = 2.
    EXPECT_EQ ((int) column["columnIndex"] + 1, 2);
    EXPECT_FALSE ((bool) column["sortForwards"]);
    EXPECT_EQ ((juce::int64) column["bgColour"], (juce::int64) 0xFF202020);
    EXPECT_EQ ((juce::int64) column["itemColour2"], (juce::int64) 0xFF101010);
    EXPECT_EQ ((juce::int64) column["textColour"], (juce::int64) 0xFFFFFFFF);

    // The script's header columns are blue.
    EXPECT_EQ (headerSnapshot (table.getHeader()).getPixelAt (10, 10).getARGB(), 0xFF0000FFu);
    table.setLookAndFeel (nullptr);
    // The table and the look-and-feel are parted from each other, and the model is taken off,
    // before the locals are destroyed.
    table.setModel (nullptr);
}

TEST (TableViewCallbacks, RowAndCellObjectsHoldTheirPropertiesInOrderAndNoComponent)
{
    ScriptedLookAndFeelFixture f (tableScript);
    const auto d = colouredStyle();
    juce::Image image (juce::Image::ARGB, 60, 20, true);

    {
        juce::Graphics g (image);
        // Row 3, selected and not under the mouse. The cell call below has row 3 and column id 2,
        // is not selected, but is clicked and hovered, so the flags differ between the two
        // objects.
        f.laf.drawTableRowBackground (g, d, 3, 60, 20, true, false);
        f.laf.drawTableCell (g, d, "Cell", 3, 2, 60, 20, false, true, true);
    }

    const auto row = f.lastArgument ("drawTableRowBackground");
    // Compared in full, unlike the header's names: the hook is given no component, so nothing may
    // follow "area".
    EXPECT_EQ (namesOf (row), "bgColour,itemColour,itemColour2,textColour,rowIndex,selected,hover,area");
    EXPECT_EQ ((int) row["rowIndex"], 3);
    EXPECT_TRUE ((bool) row["selected"]);
    EXPECT_FALSE ((bool) row["hover"]);
    EXPECT_EQ ((juce::int64) row["itemColour"], (juce::int64) 0xFF404080);

    const auto cell = f.lastArgument ("drawTableCell");
    EXPECT_EQ (namesOf (cell), "bgColour,itemColour,itemColour2,textColour,text,rowIndex,columnIndex,selected,clicked,hover,area");
    EXPECT_EQ (cell["text"].toString(), "Cell");
    // The hook was given column id 2 and hands the script an index one lower, as the header does.
    EXPECT_EQ ((int) cell["columnIndex"], 1) << "zero-based";
    EXPECT_TRUE ((bool) cell["clicked"]);
    EXPECT_EQ (juce::JSON::toString (cell["area"], true), "[0.0, 0.0, 60.0, 20.0]");
    EXPECT_EQ (image.getPixelAt (30, 10).getARGB(), 0xFF00FF00u) << "the script's cell";
}

TEST (TableViewCallbacks, AFunctionThatDrawsNothingCountsAsDrawnAndNoneDrawsTheDefault)
{
    const auto d = colouredStyle();

    // Takes the interface, so the scripted and the default drawing run through identical code. The
    // image starts out transparent, which lets a pixel with alpha 0 show that nothing was painted.
    auto rowImage = [&] (ScriptTableListModel::LookAndFeelMethods& m, int rowIndex)
    {
        juce::Image image (juce::Image::ARGB, 60, 20, true);
        juce::Graphics g (image);
        m.drawTableRowBackground (g, d, rowIndex, 60, 20, false, false);
        return image;
    };

    ScriptTableListModel::LookAndFeelMethods defaults;

    {
        ScriptedLookAndFeelFixture f (tableScript);
        const auto image = rowImage (f.laf, 0);
        // The count proves that the function ran. Without it, the empty image could also mean that
        // the hook did nothing at all.
        EXPECT_EQ (f.numCalls ("drawTableRowBackground"), 1);
        EXPECT_EQ (image.getPixelAt (30, 10).getAlpha(), 0) << "the script drew nothing and nothing else was drawn";
    }

    // Without functions the default: even rows shaded, odd ones filled.
    ScriptedLookAndFeelFixture none (lafRecordingPrelude);

    // One even and one odd row, as the default draws them differently.
    for (const auto r : { 0, 1 })
        EXPECT_TRUE (sameImages (rowImage (none.laf, r), rowImage (defaults, r))) << r;

    // Shows that the images compared above are not simply blank or alike, so the comparison does
    // cover both kinds of row.
    EXPECT_NE (rowImage (defaults, 0).getPixelAt (5, 5), rowImage (defaults, 1).getPixelAt (5, 5));
    EXPECT_EQ (rowImage (defaults, 1).getPixelAt (5, 5).getARGB(), d.bgColour);
}

} // namespace vantor::test

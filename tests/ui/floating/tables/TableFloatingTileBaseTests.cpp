// The table panel base over a model of its own: the columns and header, the
// colour drawing of rows and cells, the cell widgets, range edits that keep
// the lower bound below the upper one, double-clicks, typed texts through
// the converter, inversion and the Delete key.

#include "dialogs/css/parser/StyleSheetParser.h"
#include "tests/support/TestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/floating/tables/TableFloatingTileBase.h"
#include "ui/infrastructure/InterfaceFonts.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantor::test
{
namespace
{

using Range = juce::NormalisableRange<double>;

// A table model held entirely in memory. Every override reads or writes the public rows vector, so
// a test can change or drop rows behind the widgets' backs and then see how the base reacts.
// Queries for a row outside the vector give neutral values instead of failing, while stores and
// removed record what the base actually did.
class ThreeRowTable : public TableFloatingTileBase
{
public:
    struct Row
    {
        juce::String source, parameter;
        // The range is the part the user has chosen and full is the span it may move in. Four
        // initialisers mean start, end, interval and skew; with two, the interval is 0 and the
        // values are continuous.
        Range range, full;
        bool inverted = false;
        ValueToTextConverter converter;
    };

    explicit ThreeRowTable (FloatingTile* tile) : TableFloatingTileBase (tile)
    {
        // The three rows cover different needs: Gain is continuous and lies inside its full range,
        // Pitch moves in steps of 0.5, and Balance already fills its full range and is the one
        // that starts inverted.
        rows = { { "1", "Gain", { 0.2, 0.8 }, { 0.0, 1.0 } },
                 { "7", "Pitch", { -6.0, 6.0, 0.5, 1.0 }, { -12.0, 12.0, 0.5, 1.0 } },
                 { "7", "Balance", { -1.0, 1.0 }, { -1.0, 1.0 }, true } };
        // Called from this constructor rather than the base's, because virtual calls reach the
        // overrides of this class only once its own construction has begun. The rows are filled
        // first, so any query made from here finds them.
        initialiseTable();
    }

    // Detaches the model while rows and the overrides still exist. After this body the members are
    // destroyed, and a table that still held the model could call into a half-destroyed object.
    ~ThreeRowTable() override { getTable().setModel (nullptr); }

    juce::Identifier getTypeId() const override { return "ThreeRowTable"; }
    // Also refreshes the inherited numRows, so that copy follows a direct change to rows only at
    // the next call.
    int getNumRows() override { return numRows = (int) rows.size(); }

    // The one bounds check behind the overrides: with three rows 0 to 2 pass, while -1 and 3 fail.
    // With no rows every index fails.
    bool exists (int row) const { return juce::isPositiveAndBelow (row, (int) rows.size()); }

    // Needs an existing row, since erase() with an index outside the vector is undefined. The
    // index is logged before the erase, so removed holds positions as they were at the time of
    // each call.
    void removeRow (int row) override
    {
        removed.push_back (row);
        rows.erase (rows.begin() + row);
    }

    // Returns false for a missing row and leaves stores alone, so the counter rises once per
    // accepted write, even if the new range equals the old one.
    bool setRowRange (int row, Range r) override
    {
        if (! exists (row))
            return false;

        rows[(size_t) row].range = r;
        ++stores;
        return true;
    }

    // A missing row gives the default range, 0 to 1, which looks like a real one; isRowValid() is
    // what tells the two apart.
    Range getRowRange (int row) const override { return exists (row) ? rows[(size_t) row].range : Range(); }
    bool isRowValid (int row) const override { return exists (row); }
    bool isRowInverted (int row) const override { return exists (row) && rows[(size_t) row].inverted; }
    Range getRowFullRange (int row) const override { return exists (row) ? rows[(size_t) row].full : Range(); }
    ValueToTextConverter getRowConverter (int row) const override { return exists (row) ? rows[(size_t) row].converter : ValueToTextConverter(); }

    void setRowInverted (int row, bool b) override
    {
        if (exists (row))
            rows[(size_t) row].inverted = b;
    }

    juce::String getIndexColumnTitle() const override { return "CC #"; }

    juce::String getCellText (int row, int columnId) const override
    {
        if (! exists (row))
            return {};

        // Only the two text columns have a text here. The Inverted, Min and Max columns get an
        // empty string, as their content comes from widgets.
        return columnId == IndexColumn ? rows[(size_t) row].source : columnId == ParameterColumn ? rows[(size_t) row].parameter : juce::String();
    }

    std::vector<Row> rows;
    std::vector<int> removed;
    int stores = 0;
};

// GoogleTest builds a new fixture for each test, so edits to rows, stores and removed do not carry
// over from one test to the next.
class TableBaseTest : public ::testing::Test
{
protected:
    TableBaseTest()
    {
        // The tile owns the table, and the table is handed the tile's address; the tile member is
        // already constructed when this body runs.
        tile.setContent (std::make_unique<ThreeRowTable> (&tile));
        tile.setSize (500, 300);
    }

    // Looks the panel up anew at each call. The cast is dereferenced unchecked, so the tile's
    // current panel must be a ThreeRowTable.
    ThreeRowTable& table() { return *dynamic_cast<ThreeRowTable*> (tile.getCurrentFloatingPanel()); }

    // A fresh widget of the cell (owned by the caller).
    template <class Widget>
    std::unique_ptr<Widget> widget (int row, int column)
    {
        // Passing nullptr as the existing component asks for a new one, which then belongs to the
        // caller and not to the list box.
        auto* c = table().refreshComponentForCell (row, column, false, nullptr);
        auto* w = dynamic_cast<Widget*> (c);
        EXPECT_NE (w, nullptr) << "column " << column;

        // EXPECT_NE records the failure but does not leave the function, so a component of the
        // wrong type has to be freed here. The caller then gets a null pointer.
        if (w == nullptr)
            delete c;

        return std::unique_ptr<Widget> (w);
    }

    FloatingTile tile { nullptr, nullptr, {} };
};

TEST_F (TableBaseTest, ColumnsHeaderAndDefaults)
{
    auto& header = table().getTable().getHeader();
    ASSERT_EQ (header.getNumColumns (true), 5);

    const struct
    {
        int id;
        const char* title;
        int minimum, maximum;
    } columns[] = { { 1, "CC #", 30, 100000 }, { 2, "Parameter", 30, 100000 }, { 3, "Inverted", 70, 70 },
                    { 4, "Min", 70, 70 }, { 5, "Max", 70, 70 } };

    // The index column starts at its title's width in Lato 13 plus 20
    // (before the header stretches the columns to the panel).
    {
        // A second table outside any laid-out tile, as the fixture's 500 pixel width has already
        // stretched its columns. It is declared after its tile and so destroyed before it.
        FloatingTile unsized (nullptr, nullptr, {});
        ThreeRowTable fresh (&unsized);
        EXPECT_EQ (fresh.getTable().getHeader().getColumnWidth (1), getLatoRegular (13.0f).getStringWidth ("CC #") + 20);
        EXPECT_EQ (fresh.getTable().getHeader().getColumnWidth (2), 70);
    }

    for (const auto& c : columns)
    {
        EXPECT_EQ (header.getColumnName (c.id), c.title);
        // A width of 1 lies below every minimum, so the header must clamp it to 30 or 70. The
        // result is read at once, because with stretch-to-fit active, setting one column may
        // resize others.
        header.setColumnWidth (c.id, 1);
        EXPECT_EQ (header.getColumnWidth (c.id), c.minimum) << c.title;

        // The three widget columns have equal minimum and maximum, so 500 must also come back as
        // 70. The text columns have a limit of 100000 and are not tried from above.
        if (c.maximum == 70)
        {
            header.setColumnWidth (c.id, 500);
            EXPECT_EQ (header.getColumnWidth (c.id), 70) << c.title;
        }
    }

    EXPECT_TRUE (header.isStretchToFitActive());
    EXPECT_EQ (table().getTable().getHeaderHeight(), 22);
    EXPECT_EQ (table().getTable().getRowHeight(), 22);

    // Both start as true, so the false values below can only come from the call.
    bool self = true, children = true;
    header.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    EXPECT_FALSE (table().getTable().getViewport()->isHorizontalScrollBarShown());

    // Every colour starts at (and defaults to) 0x80ffffff, the background
    // transparent; only changed ones are written.
    EXPECT_EQ (table().getTextColour(), juce::Colour (0x80ffffff));
    EXPECT_EQ (table().getColour (FloatingTileContent::ColourHolder::bgColour), juce::Colour (0x00000000));
    EXPECT_EQ (table().getColourHolder().toDynamicObject().getDynamicObject()->getProperties().size(), 0);
}

TEST_F (TableBaseTest, SelectedRowFillAndCellTextInTheTextColour)
{
    table().fromDynamicObject (juce::JSON::parse (R"({"ColourData": {"textColour": "ffff0000"}})"));
    EXPECT_EQ (table().getTextColour(), juce::Colour (0xffff0000));

    // The image starts fully transparent, so any alpha found later was put there by the paint
    // call.
    juce::Image row (juce::Image::ARGB, 100, 22, true);
    {
        // The inner scope destroys the Graphics before the pixels are read, so that all drawing
        // has reached the image.
        juce::Graphics g (row);
        table().paintRowBackground (g, 0, 100, 22, true);
    }
    EXPECT_EQ (row.getPixelAt (50, 11).getARGB(), juce::Colour (0x33ffffff).getARGB());

    juce::Image unselected (juce::Image::ARGB, 100, 22, true);
    {
        juce::Graphics g (unselected);
        table().paintRowBackground (g, 0, 100, 22, false);
    }
    EXPECT_EQ (unselected.getPixelAt (50, 11).getAlpha(), 0);

    juce::Image cell (juce::Image::ARGB, 100, 22, true);
    {
        juce::Graphics g (cell);
        table().paintCell (g, 1, ThreeRowTable::ParameterColumn, 100, 22, false);
    }

    int firstColumn = -1;
    juce::uint8 strongestRed = 0;

    // The outer loop ends after the first column of pixels with any alpha, which gives the left
    // edge of the text.
    for (int x = 0; x < cell.getWidth() && firstColumn < 0; ++x)
        for (int y = 0; y < cell.getHeight(); ++y)
            if (cell.getPixelAt (x, y).getAlpha() > 0)
                firstColumn = x;

    for (int x = 0; x < cell.getWidth(); ++x)
        for (int y = 0; y < cell.getHeight(); ++y)
        {
            const auto c = cell.getPixelAt (x, y);
            // Antialiasing of a pure red text lowers the alpha at the glyph edges but adds no
            // green, so this holds for every pixel, empty ones included.
            EXPECT_EQ (c.getGreen(), 0);
            strongestRed = std::max (strongestRed, c.getRed());
        }

    EXPECT_GE (firstColumn, 2);
    EXPECT_LE (firstColumn, 4);
    EXPECT_EQ (strongestRed, 255);
}

TEST_F (TableBaseTest, WidgetsOfTheCells)
{
    // The index and parameter columns are painted as text through paintCell(), so they have no
    // widget.
    EXPECT_EQ (table().refreshComponentForCell (0, ThreeRowTable::IndexColumn, false, nullptr), nullptr);
    EXPECT_EQ (table().refreshComponentForCell (0, ThreeRowTable::ParameterColumn, false, nullptr), nullptr);

    auto min = widget<TableFloatingTileBase::ValueSliderColumn> (1, ThreeRowTable::MinColumn);
    auto& slider = min->getSlider();
    // The slider's limits and step come from the row's full range, -12 to 12 in steps of 0.5,
    // while its value is the start of the chosen range, -6.
    EXPECT_EQ (slider.getMinimum(), -12.0);
    EXPECT_EQ (slider.getMaximum(), 12.0);
    EXPECT_EQ (slider.getInterval(), 0.5);
    EXPECT_EQ (slider.getValue(), -6.0);
    EXPECT_EQ (slider.getDoubleClickReturnValue(), -12.0);
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::LinearBar);

    // A widget of the other kind is replaced; one of the same kind is reused.
    auto* reused = table().refreshComponentForCell (2, ThreeRowTable::MaxColumn, false, min.get());
    // The same pointer means that min still owns the widget and the slider reference stays valid.
    // The values now come from row 2: its upper bound and the end of its full range are both 1.0,
    // where row 1's lower bound had shown -6.
    EXPECT_EQ (reused, min.get());
    EXPECT_EQ (slider.getValue(), 1.0);
    EXPECT_EQ (slider.getDoubleClickReturnValue(), 1.0);

    auto inverted = widget<TableFloatingTileBase::InvertedButton> (2, ThreeRowTable::InvertedColumn);
    EXPECT_TRUE (inverted->getButton().getToggleState());
    EXPECT_EQ (inverted->getButton().getButtonText(), "Inverted");

    auto normal = widget<TableFloatingTileBase::InvertedButton> (0, ThreeRowTable::InvertedColumn);
    EXPECT_EQ (normal->getButton().getButtonText(), "Normal");
}

// Each case edits one bound through a real slider. With 0.2 to 0.8 stored, a minimum of 0.95 fits
// the slider's limits of 0 to 1 but passes the upper bound, so nothing is stored and the slider
// falls back to 0.8. A bound equal to the other one is not stored either.
TEST_F (TableBaseTest, RangeEditsKeepTheLowerBoundBelowTheUpperOne)
{
    const struct
    {
        const char* what;
        int row, column;
        double value;
        Range stored;
        // What the slider shows afterwards. In the refused cases this is the opposite bound and
        // not the value stored for the edited one.
        double shown;
    } cases[] = {
        { "min inside", 0, ThreeRowTable::MinColumn, 0.5, { 0.5, 0.8 }, 0.5 },
        { "min at the upper bound", 0, ThreeRowTable::MinColumn, 0.8, { 0.2, 0.8 }, 0.8 },
        { "min past the upper bound", 0, ThreeRowTable::MinColumn, 0.95, { 0.2, 0.8 }, 0.8 },
        { "max inside", 0, ThreeRowTable::MaxColumn, 0.6, { 0.2, 0.6 }, 0.6 },
        { "max at the lower bound", 0, ThreeRowTable::MaxColumn, 0.2, { 0.2, 0.8 }, 0.2 },
        { "max below the lower bound", 0, ThreeRowTable::MaxColumn, 0.05, { 0.2, 0.8 }, 0.2 },
        { "min down to the full start", 1, ThreeRowTable::MinColumn, -12.0, { -12.0, 6.0, 0.5, 1.0 }, -12.0 },
        { "max up to the full end", 1, ThreeRowTable::MaxColumn, 12.0, { -6.0, 12.0, 0.5, 1.0 }, 12.0 },
    };

    for (const auto& c : cases)
    {
        auto& r = table().rows[(size_t) c.row];
        // A copy, since r refers to the live row and its range changes with the edit.
        const auto before = r.range;
        const auto storesBefore = table().stores;

        auto column = widget<TableFloatingTileBase::ValueSliderColumn> (c.row, c.column);
        // The synchronous notification runs the edit inside setValue(), so the row and the slider
        // can be checked right after it.
        column->getSlider().setValue (c.value, juce::sendNotificationSync);

        EXPECT_EQ (r.range.start, c.stored.start) << c.what;
        EXPECT_EQ (r.range.end, c.stored.end) << c.what;
        EXPECT_EQ (r.range.interval, before.interval) << c.what;
        EXPECT_EQ (column->getSlider().getValue(), c.shown) << c.what;
        // Expects one write if a bound changed and none for a refused edit, so writing the old
        // range back again would fail here too.
        EXPECT_EQ (table().stores - storesBefore, (c.stored.start != before.start || c.stored.end != before.end) ? 1 : 0) << c.what;

        // Puts the row back, so that each case starts from the same range whatever the one before
        // it stored.
        r.range = before;
    }
}

TEST_F (TableBaseTest, DoubleClickGoesToTheFullRangesEnds)
{
    const auto now = juce::Time::getCurrentTime();

    for (const auto column : { (int) ThreeRowTable::MinColumn, (int) ThreeRowTable::MaxColumn })
    {
        // The first pass moves the start to -12. Without this reset the second pass would not find
        // the -6 it expects there.
        table().rows[1].range = { -6.0, 6.0, 0.5, 1.0 };
        auto c = widget<TableFloatingTileBase::ValueSliderColumn> (1, column);
        auto& slider = c->getSlider();
        c->setBounds (0, 0, 70, 22);

        // A left click with a click count of 2, handed straight to the slider, so no message loop
        // is needed.
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { 10.0f, 10.0f },
                                  juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &slider, &slider, now, { 10.0f, 10.0f }, now, 2, false);
        slider.mouseDoubleClick (e);

        const auto& stored = table().rows[1].range;
        // The Min column turns -6 to 6 into -12 to 6, and the Max column turns it into -6 to 12;
        // the other bound stays put.
        EXPECT_EQ (stored.start, column == ThreeRowTable::MinColumn ? -12.0 : -6.0);
        EXPECT_EQ (stored.end, column == ThreeRowTable::MinColumn ? 6.0 : 12.0);
    }
}

TEST_F (TableBaseTest, TypedTextsGoThroughTheRowsConverter)
{
    // Items are numbered from 0, so "Mid" stands for 2.0 in the range 0 to 3 with a step of 1.
    ValueToTextConverter items = ValueToTextConverter::createForItems ({ "Off", "Low", "Mid", "High" });

    ValueToTextConverter function;
    function.active = true;
    function.setFunctionsFromName ("Frequency");

    const struct
    {
        const char* what;
        ValueToTextConverter converter;
        Range full;
        const char* text;
        double value;
    } cases[] = {
        { "an item", items, { 0.0, 3.0, 1.0, 1.0 }, "Mid", 2.0 },
        { "a function", function, { 20.0, 20000.0 }, "1.0 kHz", 1000.0 },
        { "a plain number", ValueToTextConverter(), { 0.0, 1.0 }, "0.25", 0.25 },
    };

    for (const auto& c : cases)
    {
        table().rows[0].converter = c.converter;
        table().rows[0].full = c.full;
        // The chosen range equals the full one, so the row is consistent before its widget is
        // created.
        table().rows[0].range = c.full;

        auto column = widget<TableFloatingTileBase::ValueSliderColumn> (0, ThreeRowTable::MinColumn);
        EXPECT_NEAR (column->getSlider().getValueFromText (c.text), c.value, 1e-9) << c.what;
        // The way back is compared with the converter's own output, which ties the slider's text
        // to the row's converter without fixing its format here.
        EXPECT_EQ (column->getSlider().getTextFromValue (c.value), c.converter (c.value)) << c.what;
    }
}

TEST_F (TableBaseTest, AVanishedRowStoresNothingAndKeepsItsSlider)
{
    auto column = widget<TableFloatingTileBase::ValueSliderColumn> (2, ThreeRowTable::MaxColumn);
    // The widget was made for row 2, and now the indexes end at 1. The edit below therefore meets
    // an invalid row, and the slider returns from 0.5 to its former 1.0.
    table().rows.pop_back();

    column->getSlider().setValue (0.5, juce::sendNotificationSync);
    EXPECT_EQ (column->getSlider().getValue(), 1.0);
    EXPECT_EQ (table().stores, 0);

    auto button = widget<TableFloatingTileBase::InvertedButton> (0, ThreeRowTable::InvertedColumn);
    button->getButton().triggerClick();
    // triggerClick() posts the click as a message, so the loop has to run before the row and the
    // button text can change.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (table().rows[0].inverted);
    EXPECT_EQ (button->getButton().getButtonText(), "Inverted");

    button->getButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (table().rows[0].inverted);
    EXPECT_EQ (button->getButton().getButtonText(), "Normal");
}

TEST_F (TableBaseTest, DeleteRemovesTheValidRowOnly)
{
    table().getTable().updateContent();
    // Deletes the middle one of three rows and leaves two, with the valid indexes 0 and 1.
    table().deleteKeyPressed (1);
    ASSERT_EQ (table().removed, std::vector<int> { 1 });
    EXPECT_EQ (table().getTable().getNumRows(), 2);

    // Neither 5 nor -1 is a valid index. The base has to drop them before removeRow(), which would
    // log and erase without a check.
    table().deleteKeyPressed (5);
    table().deleteKeyPressed (-1);
    EXPECT_EQ (table().removed.size(), 1u);

    // An empty table paints no rows and shows no widgets.
    table().rows.clear();
    table().getTable().updateContent();
    table().deleteKeyPressed (0);
    EXPECT_EQ (table().removed.size(), 1u);

    auto& panel = dynamic_cast<juce::Component&> (table());
    panel.setBounds (0, 0, 500, 300);
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds());

    // Starts below the header's 22 pixels and samples every third pixel both ways. The assertion
    // stops at the first painted one, which avoids a flood of failures.
    for (int y = 22; y < 300; y += 3)
        for (int x = 0; x < 500; x += 3)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;

    EXPECT_EQ (table().getTable().getCellComponent (ThreeRowTable::MinColumn, 0), nullptr);
}

} // namespace
} // namespace vantor::test

namespace vantor::test
{

// Inside a style-sheet root the table takes its background, rows and cell
// texts from the sheets (compared with tests/ui/floating/images at the
// in-process tolerance, 8 per channel on all but 0.5 % of the pixels).
TEST (TableBaseStyleSheets, TheSheetsOfTheRootDrawTheTable)
{
    // The styled root has to be both a component, to be the parent of the tile, and a CSS root
    // that holds the sheet collection.
    struct Root : public juce::Component, public simple_css::CSSRootComponent
    {
    };

    Root root;
    FloatingTile tile { nullptr, nullptr, {} };
    tile.setContent (std::make_unique<ThreeRowTable> (&tile));
    root.setSize (400, 100);
    // The tile is a local object and the root does not own it; being declared later, it is
    // destroyed before the root.
    root.addAndMakeVisible (tile);
    tile.setBounds (0, 0, 400, 100);

    simple_css::StyleSheet::Parser parser ("table { background-color: #202040; }"
                                           " tr { background-color: #303060; margin: 1px; }"
                                           " tr:checked { background-color: #ff8000; }"
                                           " td { color: #ffff00; font-size: 14px; }");
    parser.parse();
    // Expansion needs the parsed sheets, so it follows parse(). It splits shorthands such as
    // "margin: 1px" into the properties of the single sides.
    root.getCollection() = parser.expandShorthands();

    auto* table = dynamic_cast<ThreeRowTable*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (table, nullptr);
    // Selecting the middle row makes it the one that matches "tr:checked", while its neighbours
    // keep the plain "tr" colour.
    table->getTable().selectRow (1);

    // A software image is drawn and read in memory, independent of the platform's native image
    // type.
    juce::Image image (juce::Image::ARGB, 400, 100, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        root.paintEntireComponent (g, true);
    }

    EXPECT_EQ (checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/floating/images"),
                                      testHome().getChildFile ("table-sheets"), "table-panel-styled"),
               "");

    // Below the three rows the table's background; the rows' own colours,
    // the selected one checked.
    EXPECT_EQ (image.getPixelAt (200, 95).getARGB(), 0xff202040u);
    // Rows are 22 pixels high below a header of 22, so 22 + 11 is the middle of row 0 and 44 + 11
    // that of row 1. The rows end at 88, which puts the background sample at 95 below them.
    EXPECT_EQ (image.getPixelAt (395, 22 + 11).getARGB(), 0xff303060u);
    EXPECT_EQ (image.getPixelAt (395, 44 + 11).getARGB(), 0xffff8000u);

    // A cell text in the "td" colour.
    bool yellow = false;

    for (int x = 0; x < 80; ++x)
        for (int y = 22; y < 44; ++y)
        {
            const auto c = image.getPixelAt (x, y);
            // The thresholds leave room for antialiasing. The row's own #303060 cannot pass, as
            // its red and green are only 48.
            yellow |= c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() < 100;
        }

    EXPECT_TRUE (yellow);
}

} // namespace vantor::test
